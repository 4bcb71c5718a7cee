// The sprite element built-ins: a new element in the live room and in a
// stored room, every setter read back through its getter, the defaults for
// ids of other kinds, finding by name, existence, and the argument-count
// messages.
#include "tests/Files/Room/LayerBuiltinsFixture.h"

#include "Files/Code/IdCounters.h"

#include <gtest/gtest.h>

namespace
{

// Puts one empty layer in the live room before each test; elements go onto it either through the
// built-in or directly with Add.
class LayerSpriteBuiltinsTest : public LayerBuiltinsTest
{
  protected:
    void SetUp() override
    {
        LayerBuiltinsTest::SetUp();
        m_layer = Layer("actors");
    }

    CLayerRecord* m_layer = nullptr;
};

TEST_F(LayerSpriteBuiltinsTest, CreatePlacesTheSpriteWithThePoolsDefaults)
{
    // The layer was made as \"actors\" and is asked for as \"ACTORS\", so this also shows that
    // letter case does not matter in a layer's name.
    const double id = Real("layer_sprite_create", {S("ACTORS"), R(10.5), R(-20), R(7)});
    ASSERT_GE(id, 0.0);
    ASSERT_EQ(m_layer->elements.count, 1);
    // In the live room the element is started as part of its creation, unlike in a stored room,
    // where this stays 0.
    EXPECT_EQ(m_layer->elements.first->initialised, 1);
    // Sprite and position come from the call; the rest are a new element's own values. The blend
    // is 0xFFFFFFFF read as an unsigned number, so it comes back as 4294967295 and not as -1.
    const GetterCase cases[] = {
        {"layer_sprite_get_sprite", 7},
        {"layer_sprite_get_index", 0},
        {"layer_sprite_get_speed", 1},
        {"layer_sprite_get_xscale", 1},
        {"layer_sprite_get_yscale", 1},
        {"layer_sprite_get_angle", 0},
        {"layer_sprite_get_blend", 4294967295.0},
        {"layer_sprite_get_alpha", 1},
        {"layer_sprite_get_x", 10.5},
        {"layer_sprite_get_y", -20},
    };
    ExpectGetters(id, cases);
}

// Past the last id the element ids start again from the first, skipping the
// ids the room's elements hold: no id names two elements of one room.
TEST_F(LayerSpriteBuiltinsTest, ElementIdsPastTheLastStartAgainAndSkipTheRoomsOwn)
{
    // Takes one id to learn where the counter stands and notes the one after it. If the call gives
    // 500, the counter is later put back to 501.
    const int32_t resume = RoomLayers_NewElementId(nullptr) + 1;
    RoomLayers_SetNextElementId(kLayerFirstElementId);
    const double first = Real("layer_sprite_create", {S("actors"), R(1), R(0), R(7)});
    // One before the last id, so the next two creations use up the range and the third has to
    // start again.
    RoomLayers_SetNextElementId(kIdCounterLast - 1);
    const double nearEnd = Real("layer_sprite_create", {S("actors"), R(2), R(0), R(7)});
    const double last = Real("layer_sprite_create", {S("actors"), R(3), R(0), R(7)});
    const double again = Real("layer_sprite_create", {S("actors"), R(4), R(0), R(7)});
    // Put back before the checks begin, because the counter is shared by the whole process and a
    // failed ASSERT would leave the test without reaching a later line.
    RoomLayers_SetNextElementId(resume);

    EXPECT_EQ(first, double(kLayerFirstElementId));
    EXPECT_EQ(nearEnd, double(kIdCounterLast - 1));
    EXPECT_EQ(last, double(kIdCounterLast));
    EXPECT_EQ(again, double(kLayerFirstElementId + 1)) << "the first id is held by the room";
    ASSERT_EQ(m_layer->elements.count, 4);
    // In order of creation, so that entry i belongs to the element made with x = i + 1. Reading
    // each x back shows that the four ids lead to four different elements.
    const double made[] = {first, nearEnd, last, again};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Real("layer_sprite_get_x", {R(made[i])}), double(i + 1)) << "element " << made[i];
}

TEST_F(LayerSpriteBuiltinsTest, InAStoredRoomTheElementWaitsForTheRoomToStart)
{
    // The stored room's layer has the same name as the live room's, so the room acted on alone
    // decides which of them gets the element.
    CLayerRecord* stored = Layer("actors", 0, &m_stored);
    LayerTargetRoom = kStoredRoom;
    const double id = Real("layer_sprite_create", {S("actors"), R(1), R(2), R(3)});
    ASSERT_GE(id, 0.0);
    ASSERT_EQ(stored->elements.count, 1);
    EXPECT_EQ(stored->elements.first->initialised, 0);
    EXPECT_EQ(m_layer->elements.count, 0);
    EXPECT_EQ(Real("layer_sprite_get_x", {R(id)}), 1.0);
    // -1 means the live room again. The id is unknown there, so the getter answers with its
    // default 0 and not with the 1 stored in the element.
    LayerTargetRoom = -1;
    EXPECT_EQ(Real("layer_sprite_get_x", {R(id)}), 0.0) << "not in the live room";
}

TEST_F(LayerSpriteBuiltinsTest, EachSetterWritesWhatItsGetterReads)
{
    // The layer is given by id here, not by name, and the sprite starts as -1 so that the change
    // to 4 can be seen.
    const double id = Real("layer_sprite_create", {R(m_layer->id), R(0), R(0), R(-1)});
    // Holds the setter's return value apart from the value read back: layer_sprite_index returns
    // 0, the others -1. A blend of -1 is stored as 32 bits and read back unsigned, as 4294967295.
    const struct
    {
        const char* setter;
        double value;
        double result;
        const char* getter;
        double expected;
    } cases[] = {
        {"layer_sprite_change", 4, -1, "layer_sprite_get_sprite", 4},
        {"layer_sprite_index", 2.5, 0, "layer_sprite_get_index", 2.5},
        {"layer_sprite_speed", -2, -1, "layer_sprite_get_speed", -2},
        {"layer_sprite_xscale", 3, -1, "layer_sprite_get_xscale", 3},
        {"layer_sprite_yscale", 0.5, -1, "layer_sprite_get_yscale", 0.5},
        {"layer_sprite_angle", 90, -1, "layer_sprite_get_angle", 90},
        {"layer_sprite_blend", 0x0000FF, -1, "layer_sprite_get_blend", 0x0000FF},
        {"layer_sprite_blend", -1, -1, "layer_sprite_get_blend", 4294967295.0},
        {"layer_sprite_alpha", 0.75, -1, "layer_sprite_get_alpha", 0.75},
        {"layer_sprite_x", -8, -1, "layer_sprite_get_x", -8},
        {"layer_sprite_y", 64, -1, "layer_sprite_get_y", 64},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Real(c.setter, {R(id), R(c.value)}), c.result) << c.setter;
        EXPECT_EQ(Real(c.getter, {R(id)}), c.expected) << c.setter << " " << c.value;
    }
}

// A tile's id and an unknown id are treated alike: getters give fixed defaults, setters do
// nothing, and neither writes to the console.
TEST_F(LayerSpriteBuiltinsTest, IdsOfOtherKindsKeepTheDefaults)
{
    TileElement* tile = RoomLayers_NewTileElement();
    const int32_t tileId = Add(m_layer, tile);
    // The defaults differ by property: -1 for the sprite and its index, 1 for the scales and 0 for
    // the rest, so the speed reads 0 here although a new sprite has 1.
    const GetterCase cases[] = {
        {"layer_sprite_get_sprite", -1}, {"layer_sprite_get_index", -1}, {"layer_sprite_get_speed", 0},
        {"layer_sprite_get_xscale", 1},  {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 0},
        {"layer_sprite_get_blend", 0},   {"layer_sprite_get_alpha", 0},  {"layer_sprite_get_x", 0},
        {"layer_sprite_get_y", 0},
    };
    for (const double id : {double(tileId), 999.0})
    {
        ExpectGetters(id, cases);
        // layer_sprite_index returns 0 here just as it does when it works, so its result does not
        // tell a script whether the id was right.
        EXPECT_EQ(Real("layer_sprite_index", {R(id), R(3)}), 0.0);
        EXPECT_EQ(Real("layer_sprite_x", {R(id), R(3)}), -1.0);
        EXPECT_EQ(Real("layer_sprite_blend", {R(id), R(3)}), -1.0);
    }
    // The setters were given 3, so a write that ignored the element's kind would show in the
    // tile's position or colour.
    EXPECT_EQ(tile->x, 0.0f);
    EXPECT_EQ(tile->colour, kLayerColourWhite);
    EXPECT_TRUE(m_console.text.empty()) << m_console.text;
}

TEST_F(LayerSpriteBuiltinsTest, GetIdAndExistsByLayerAndName)
{
    const int32_t hero = Add(m_layer, Sprite("Hero"));
    Add(m_layer, Sprite("wall")); // behind the newer background of that name
    // The search by name stops at the newest element called \"wall\" and looks at its kind
    // afterwards. That one is a background, so the answer is -1 although a sprite of that name
    // lies behind it.
    BackgroundElement* wall = RoomLayers_NewBackgroundElement();
    wall->name = "wall";
    const int32_t wallId = Add(m_layer, wall);
    const struct
    {
        const char* layer; // null: the layer's id
        const char* name;
        double id;
    } cases[] = {
        {"actors", "HERO", double(hero)}, {nullptr, "hero", double(hero)}, {"actors", "wall", -1},
        {"actors", "nobody", -1},         {"props", "hero", -1},
    };
    for (const auto& c : cases)
    {
        const RValue layer = c.layer != nullptr ? S(c.layer) : R(m_layer->id);
        EXPECT_EQ(Real("layer_sprite_get_id", {layer, S(c.name)}), c.id) << c.name;
    }
    EXPECT_EQ(Real("layer_sprite_exists", {S("actors"), R(hero)}), 1.0);
    // The background is on this layer, so it is its kind and not its place that makes the answer
    // 0.
    EXPECT_EQ(Real("layer_sprite_exists", {S("actors"), R(wallId)}), 0.0);
    EXPECT_EQ(Real("layer_sprite_exists", {S("props"), R(hero)}), 0.0);
}

TEST_F(LayerSpriteBuiltinsTest, CreateNeedsTheLayer)
{
    EXPECT_EQ(ErrorOf("layer_sprite_create", {S("props"), R(0), R(0), R(0)}),
              "layer_sprite_create() - could not find specified layer in current room\n");
    // The room still has its one empty layer, so the error comes before any element is added.
    EXPECT_EQ(Dump(), "0:\n");
}

TEST_F(LayerSpriteBuiltinsTest, WrongArgumentCountsRaiseEachFunctionsMessage)
{
    // Finding and checking take two arguments, creating four, destroying and the getters one, and
    // the setters two. Each case is one argument short or one over.
    const CountCase cases[] = {
        {"layer_sprite_get_id", 1},     {"layer_sprite_exists", 3},    {"layer_sprite_create", 3},
        {"layer_sprite_destroy", 2},    {"layer_sprite_change", 1},    {"layer_sprite_index", 1},
        {"layer_sprite_speed", 1},      {"layer_sprite_xscale", 1},    {"layer_sprite_yscale", 1},
        {"layer_sprite_angle", 1},      {"layer_sprite_blend", 1},     {"layer_sprite_alpha", 1},
        {"layer_sprite_x", 1},          {"layer_sprite_y", 3},         {"layer_sprite_get_sprite", 0},
        {"layer_sprite_get_index", 0},  {"layer_sprite_get_speed", 0}, {"layer_sprite_get_xscale", 0},
        {"layer_sprite_get_yscale", 0}, {"layer_sprite_get_angle", 0}, {"layer_sprite_get_blend", 0},
        {"layer_sprite_get_alpha", 0},  {"layer_sprite_get_x", 0},     {"layer_sprite_get_y", 2},
    };
    ExpectCountMessages(cases);
}

} // namespace
