// The tile element built-ins: a new tile, every setter read back through its
// getter, the colour's conversion, existence by id alone or by layer, the
// logged creation on a missing layer, the defaults for ids of other kinds,
// and the argument-count messages (most quote the name).
#include "Files/Code/Array.h"
#include "tests/Files/Room/LayerBuiltinsFixture.h"

#include <gtest/gtest.h>

namespace
{

// Calls the layer_tile built-ins by name against one layer, "tiles", and checks what they store,
// return, log or raise. Each test starts from the empty layer SetUp makes and usually adds a tile
// through CreateTile, whose returned id then feeds the getters and setters. Results are read
// through the matching getter, through Region for the four-part region, or straight from the
// element in m_room when the stored value itself matters. Console text gathers in the fixture
// during a test, so a test that expects silence checks it once at the end.
class LayerTileElementBuiltinsTest : public LayerBuiltinsTest
{
  protected:
    void SetUp() override
    {
        LayerBuiltinsTest::SetUp();
        m_layer = Layer("tiles");
    }

    // The arguments are layer, x, y, sprite, then the region's four numbers. Nearly every value
    // differs, so two swapped arguments would show up in a getter.
    double CreateTile()
    {
        return Real("layer_tile_create", {S("tiles"), R(12.5), R(-3), R(2), R(16), R(32), R(8), R(4)});
    }

    // The region a getter gives as text, or "not an array".
    static std::string Region(double id)
    {
        // The returned value may hold a reference to an array, so this function must release it
        // once the text is built.
        RValue region = Call("layer_tile_get_region", {R(id)});
        std::string text = "not an array";
        // When the built-in answers with a plain number there is no array, and the starting text
        // stays as the result.
        if (RefDynamicArrayOfRValue* array = RValue_GetArray(&region))
        {
            text.clear();
            for (int32_t i = 0; i < Array_Length(array); ++i)
                text += (i > 0 ? "," : "") + std::to_string(int(Array_ElementAt(array, i)->val));
        }
        // Only reference kinds are dropped, and only after the loop, because the array is read
        // through this value. A plain number has nothing to release.
        if (RValue_IsRefKind(RValue_Kind(&region)))
            RValue_DropRef(&region);
        return text;
    }

    CLayerRecord* m_layer = nullptr;
};

TEST_F(LayerTileElementBuiltinsTest, CreateCutsTheRegionAndPlacesTheTile)
{
    const double id = CreateTile();
    // A refused creation gives -1, so the test stops here and does not read elements that do not
    // exist.
    ASSERT_GE(id, 0.0);
    ASSERT_EQ(m_layer->elements.count, 1);
    EXPECT_EQ(m_layer->elements.first->initialised, 1);
    // The position keeps its fraction and sign. The new tile's blend has all 32 bits set and reads
    // as the unsigned 4294967295, not as -1.
    const GetterCase cases[] = {
        {"layer_tile_get_sprite", 2}, {"layer_tile_get_xscale", 1},
        {"layer_tile_get_yscale", 1}, {"layer_tile_get_blend", 4294967295.0},
        {"layer_tile_get_alpha", 1},  {"layer_tile_get_x", 12.5},
        {"layer_tile_get_y", -3},     {"layer_tile_get_visible", 1},
    };
    ExpectGetters(id, cases);
    EXPECT_EQ(Region(id), "16,32,8,4");
}

TEST_F(LayerTileElementBuiltinsTest, EachSetterWritesWhatItsGetterReads)
{
    const double id = CreateTile();
    // The blend rows show the conversion to an unsigned 32-bit colour: below zero becomes 0, a
    // fraction is cut (1234.9 gives 1234) and 1e12 stops at 4294967295. Visibility counts 0.25 as
    // on, so it is not rounded or compared with a half.
    const SetterCase cases[] = {
        {"layer_tile_change", 9, "layer_tile_get_sprite", 9},
        {"layer_tile_xscale", 2, "layer_tile_get_xscale", 2},
        {"layer_tile_yscale", -1, "layer_tile_get_yscale", -1},
        {"layer_tile_blend", 0x00FF00, "layer_tile_get_blend", 0x00FF00},
        {"layer_tile_blend", -1, "layer_tile_get_blend", 0},
        {"layer_tile_blend", 1234.9, "layer_tile_get_blend", 1234},
        {"layer_tile_blend", 1e12, "layer_tile_get_blend", 4294967295.0},
        {"layer_tile_alpha", 0.5, "layer_tile_get_alpha", 0.5},
        {"layer_tile_x", 100, "layer_tile_get_x", 100},
        {"layer_tile_y", -100, "layer_tile_get_y", -100},
        {"layer_tile_visible", 0, "layer_tile_get_visible", 0},
        {"layer_tile_visible", 0.25, "layer_tile_get_visible", 1},
    };
    ExpectSettersRead(id, cases);
    // The region takes four values at once and so does not fit the setter table. The call itself
    // returns -1 even though it succeeds.
    EXPECT_EQ(Real("layer_tile_region", {R(id), R(1), R(2), R(3), R(4)}), -1.0);
    EXPECT_EQ(Region(id), "1,2,3,4");
}

TEST_F(LayerTileElementBuiltinsTest, SpriteAndTileBlendsTreatMinusOneDifferently)
{
    const double tile = CreateTile();
    const double sprite = Real("layer_sprite_create", {S("tiles"), R(0), R(0), R(0)});
    Real("layer_tile_blend", {R(tile), R(-1)});
    Real("layer_sprite_blend", {R(sprite), R(-1)});
    // The stored fields are compared directly. The casts hold because each id comes from the
    // create function of that kind.
    EXPECT_EQ(static_cast<TileElement*>(RoomLayers_FindElement(&m_room, int32_t(tile), nullptr))->colour, 0u);
    EXPECT_EQ(static_cast<SpriteElement*>(RoomLayers_FindElement(&m_room, int32_t(sprite), nullptr))->colour,
              kLayerColourWhite);
}

TEST_F(LayerTileElementBuiltinsTest, ExistsWithOneArgumentAsksForAnyKind)
{
    const double tile = CreateTile();
    const double sprite = Add(m_layer, Sprite("stamp"));
    Layer("other", 5);
    // With one argument the sprite counts as existing; with the layer given, the same sprite id
    // answers 0 because only tiles match.
    const struct
    {
        std::vector<double> args; // a layer id of -2 stands for the name "tiles"
        double expected;
    } cases[] = {
        {{sprite}, 1}, {{tile}, 1}, {{999}, 0}, {{-2, tile}, 1}, {{-2, sprite}, 0}, {{-2, 999}, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<RValue> values;
        for (const double v : c.args)
            values.push_back(v == -2 ? S("tiles") : R(v));
        Args args(values);
        EXPECT_EQ(Real("layer_tile_exists", static_cast<Args&&>(args)), c.expected) << c.args.back();
    }
    // The tile exists, but on "tiles", so asking through another layer must answer 0. A missing
    // layer gives the same answer without logging.
    EXPECT_EQ(Real("layer_tile_exists", {S("other"), R(tile)}), 0.0);
    EXPECT_EQ(Real("layer_tile_exists", {S("nowhere"), R(tile)}), 0.0);
    EXPECT_TRUE(m_console.text.empty()) << m_console.text;
}

TEST_F(LayerTileElementBuiltinsTest, CreateOnAMissingLayerLogsAndDestroyRemoves)
{
    EXPECT_EQ(Real("layer_tile_create", {S("nowhere"), R(0), R(0), R(0), R(0), R(0), R(8), R(8)}), -1.0);
    EXPECT_EQ(m_console.text, "layer_tile_create() - could not find specified layer in current room\n");
    const double tile = CreateTile();
    EXPECT_EQ(Real("layer_tile_destroy", {R(tile)}), -1.0);
    // The layer itself stays, with no elements listed: the refused creation added nothing and the
    // destroyed tile is gone.
    EXPECT_EQ(Dump(), "0:\n");
}

TEST_F(LayerTileElementBuiltinsTest, IdsOfOtherKindsKeepTheDefaults)
{
    SpriteElement* sprite = Sprite("stamp");
    const double id = Add(m_layer, sprite);
    // These fallbacks are not a new tile's values: blend and alpha are 0 here, while only the
    // scales stay 1.
    const GetterCase cases[] = {
        {"layer_tile_get_sprite", -1}, {"layer_tile_get_xscale", 1},  {"layer_tile_get_yscale", 1},
        {"layer_tile_get_blend", 0},   {"layer_tile_get_alpha", 0},   {"layer_tile_get_x", 0},
        {"layer_tile_get_y", 0},       {"layer_tile_get_visible", 0},
    };
    ExpectGetters(id, cases);
    EXPECT_EQ(Region(id), "not an array");
    // For an element of another kind the region getter returns the number -1, which is why Region
    // found no array.
    EXPECT_EQ(Real("layer_tile_get_region", {R(id)}), -1.0);
    Real("layer_tile_x", {R(id), R(50)});
    Real("layer_tile_region", {R(id), R(1), R(2), R(3), R(4)});
    // The setters must check the kind before writing; otherwise the 50 could have landed in the
    // sprite.
    EXPECT_EQ(sprite->x, 0.0f);
}

TEST_F(LayerTileElementBuiltinsTest, WrongArgumentCountsRaiseEachFunctionsMessage)
{
    // The existence check accepts one or two arguments, so it is tried on both sides of that
    // range. The messages are matched exactly, quotes included.
    const CountCase cases[] = {
        {"layer_tile_exists", 0, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_create", 7, "layer_tile_create() - wrong number of arguments"},
        {"layer_tile_destroy", 2, "layer_tile_destroy() - wrong number of arguments"},
        {"layer_tile_region", 4, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_get_region", 0, "layer_tile_get_region() - wrong number of arguments"},
        {"layer_tile_change", 1, "\"layer_tile_change\"() - wrong number of arguments"},
        {"layer_tile_xscale", 1, "\"layer_tile_xscale\"() - wrong number of arguments"},
        {"layer_tile_yscale", 1, "\"layer_tile_yscale\"() - wrong number of arguments"},
        {"layer_tile_blend", 1, "\"layer_tile_blend\"() - wrong number of arguments"},
        {"layer_tile_alpha", 1, "\"layer_tile_alpha\"() - wrong number of arguments"},
        {"layer_tile_x", 1, "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_y", 3, "\"layer_tile_y\"() - wrong number of arguments"},
        {"layer_tile_visible", 1, "\"layer_tile_visible\"() - wrong number of arguments"},
        {"layer_tile_get_sprite", 0, "\"layer_tile_get_sprite\"() - wrong number of arguments"},
        {"layer_tile_get_xscale", 0, "\"layer_tile_get_xscale\"() - wrong number of arguments"},
        {"layer_tile_get_yscale", 0, "\"layer_tile_get_yscale\"() - wrong number of arguments"},
        {"layer_tile_get_blend", 0, "\"layer_tile_get_blend\"() - wrong number of arguments"},
        {"layer_tile_get_alpha", 0, "\"layer_tile_get_alpha\"() - wrong number of arguments"},
        {"layer_tile_get_x", 0, "\"layer_tile_get_x\"() - wrong number of arguments"},
        {"layer_tile_get_y", 2, "\"layer_tile_get_y\"() - wrong number of arguments"},
        {"layer_tile_get_visible", 0, "\"layer_tile_get_visible\"() - wrong number of arguments"},
    };
    ExpectCountMessages(cases);
    // A wrong count is raised as an error and leaves nothing in the console.
    EXPECT_TRUE(m_console.text.empty()) << m_console.text;
}

} // namespace
