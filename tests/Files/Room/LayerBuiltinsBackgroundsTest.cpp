// The background element built-ins: a new element's record, every setter
// read back through its getter, the frame wrapped into the sprite's frames,
// the defaults for ids of other kinds, finding by the layer's name,
// existence and destruction, and the argument-count messages.
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Room/LayerBuiltinsFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Adds a four-frame sprite and an empty layer named "sky" to the shared fixture. The base is set
// up first and torn down last, so the sprites are dealt with while the base state still exists.
class LayerBackgroundBuiltinsTest : public LayerBuiltinsTest
{
  protected:
    void SetUp() override
    {
        LayerBuiltinsTest::SetUp();
        Sprite_Init();
        m_fourFrames = Sprite_AddEmpty();
        // Setting the count directly gives the frame tests a known number to wrap by, with no
        // images loaded.
        Sprite_Get(m_fourFrames)->frameCount = 4;
        m_layer = Layer("sky");
    }

    void TearDown() override
    {
        Sprite_Init();
        LayerBuiltinsTest::TearDown();
    }

    int32_t m_fourFrames = -1;
    // Points at the record Layer returned. The tests use it but never delete it.
    CLayerRecord* m_layer = nullptr;
};

TEST_F(LayerBackgroundBuiltinsTest, CreateFillsTheRecordTheGettersRead)
{
    // The layer may be named or given by id, and names match regardless of case: "SKY" finds
    // "sky".
    const double id = Real("layer_background_create", {S("SKY"), R(m_fourFrames)});
    ASSERT_GE(id, 0.0);
    ASSERT_EQ(m_layer->elements.count, 1);
    EXPECT_EQ(m_layer->elements.first->initialised, 1) << "the live room starts it at once";
    // These are the values of a fresh element. The blend colour has all 32 bits set and is read
    // back as unsigned, hence 4294967295 and not -1.
    const GetterCase cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", double(m_fourFrames)},
        {"layer_background_get_htiled", 0},  {"layer_background_get_vtiled", 0},
        {"layer_background_get_xscale", 1},  {"layer_background_get_yscale", 1},
        {"layer_background_get_stretch", 0}, {"layer_background_get_blend", 4294967295.0},
        {"layer_background_get_alpha", 1},   {"layer_background_get_index", 0},
        {"layer_background_get_speed", 1},
    };
    ExpectGetters(id, cases);
    // The foreground flag is not among the getters above, so it is read from the record. The cast
    // is valid because the new background is the layer's sole element.
    EXPECT_EQ(static_cast<BackgroundElement*>(m_layer->elements.first)->data->foreground, 0);
}

TEST_F(LayerBackgroundBuiltinsTest, EachSetterWritesWhatItsGetterReads)
{
    const double id = Real("layer_background_create", {R(m_layer->id), R(m_fourFrames)});
    // Each row holds a setter, the value passed, a getter and the value expected back. Flags are
    // reduced to 0 or 1, so vtiled 2 reads as 1, and blend -1 reads as its unsigned 32-bit form.
    // The fractions 2.5, -0.5 and 0.25 are exact in binary, so they compare equal even if stored
    // as float. Sprites 12 and 13 are not added by this fixture, yet both ids are stored.
    // layer_background_change sets the same field as layer_background_sprite.
    const SetterCase cases[] = {
        {"layer_background_visible", 0, "layer_background_get_visible", 0},
        {"layer_background_htiled", 1, "layer_background_get_htiled", 1},
        {"layer_background_vtiled", 2, "layer_background_get_vtiled", 1},
        {"layer_background_xscale", 2.5, "layer_background_get_xscale", 2.5},
        {"layer_background_yscale", -0.5, "layer_background_get_yscale", -0.5},
        {"layer_background_stretch", 1, "layer_background_get_stretch", 1},
        {"layer_background_blend", 0x00FF8040, "layer_background_get_blend", 0x00FF8040},
        {"layer_background_blend", -1, "layer_background_get_blend", 4294967295.0},
        {"layer_background_alpha", 0.25, "layer_background_get_alpha", 0.25},
        {"layer_background_speed", -3, "layer_background_get_speed", -3},
        {"layer_background_sprite", 12, "layer_background_get_sprite", 12},
        {"layer_background_change", 13, "layer_background_get_sprite", 13},
    };
    ExpectSettersRead(id, cases);
}

TEST_F(LayerBackgroundBuiltinsTest, TheFrameIsTruncatedAndWrappedIntoTheSpritesFrames)
{
    const double fourFrames = Real("layer_background_create", {R(m_layer->id), R(m_fourFrames)});
    // With sprite -1 there is no frame count to wrap by, so 7.9 is stored as 7 and -1.5 stays
    // negative as -1.
    const double noSprite = Real("layer_background_create", {R(m_layer->id), R(-1)});
    const struct
    {
        double element;
        double frame;
        double stored;
    } cases[] = {
        {fourFrames, 7.9, 3}, {fourFrames, -1, 3},   {fourFrames, 9, 1},
        {fourFrames, 2, 2},   {fourFrames, -4.5, 0}, {noSprite, 7.9, 7}, // no frames: kept, truncated
        {noSprite, -1.5, -1},
    };
    for (const auto& c : cases)
    {
        Real("layer_background_index", {R(c.element), R(c.frame)});
        EXPECT_EQ(Real("layer_background_get_index", {R(c.element)}), c.stored) << c.frame;
    }
}

TEST_F(LayerBackgroundBuiltinsTest, IdsOfOtherKindsKeepTheDefaults)
{
    SpriteElement* sprite = Sprite("stamp");
    const int32_t spriteId = Add(m_layer, sprite);
    BackgroundElement* bare = RoomLayers_NewBackgroundElement(); // no record
    const int32_t bareId = Add(m_layer, bare);
    // Several defaults differ from a fresh element's values: blend and alpha are 0, not 4294967295
    // and 1, the index is -1, not 0, and the speed is 0, not 1. Code that depends on either set
    // must not mix them up.
    const GetterCase cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1}, {"layer_background_get_htiled", 0},
        {"layer_background_get_vtiled", 0},  {"layer_background_get_xscale", 1},  {"layer_background_get_yscale", 1},
        {"layer_background_get_stretch", 0}, {"layer_background_get_blend", 0},   {"layer_background_get_alpha", 0},
        {"layer_background_get_index", -1},  {"layer_background_get_speed", 0},
    };
    // Three ways to miss: an element of another kind, a background without its record, and an id
    // that belongs to nothing.
    for (const double id : {double(spriteId), double(bareId), 999.0})
    {
        ExpectGetters(id, cases);
        EXPECT_EQ(Real("layer_background_sprite", {R(id), R(5)}), -1.0);
        EXPECT_EQ(Real("layer_background_xscale", {R(id), R(5)}), -1.0);
    }
    // A setter that treated the sprite element as a background would have written into it. Its own
    // fields must be untouched after the calls above.
    EXPECT_EQ(sprite->sprite, -1);
    EXPECT_EQ(sprite->xScale, 1.0f);
    // A wrong id is passed over silently: the calls return -1 and print nothing.
    EXPECT_TRUE(m_console.text.empty()) << m_console.text;
}

TEST_F(LayerBackgroundBuiltinsTest, GetIdFindsTheElementNamedAsItsLayer)
{
    const double id = Real("layer_background_create", {R(m_layer->id), R(m_fourFrames)});
    LayerElement* background = RoomLayers_FindElement(&m_room, int32_t(id), nullptr);
    // The lookup compares the element's name with that of its layer, again ignoring case: "Sky"
    // matches "sky".
    background->name = "Sky";
    EXPECT_EQ(Real("layer_background_get_id", {S("sky")}), id);
    EXPECT_EQ(Real("layer_background_get_id", {R(m_layer->id)}), id);

    // The first element of that name decides: a sprite element there hides
    // the background.
    // (A new element goes in front of the older ones.)
    CLayerRecord* clouds = Layer("clouds", 10);
    BackgroundElement* behind = RoomLayers_NewBackgroundElement();
    behind->name = "clouds";
    // The record is supplied so that the -1 expected below comes from the sprite element in front
    // and not from a background lacking its data.
    behind->data = static_cast<BackgroundLayerData*>(ZK_ALLOC_ZEROED(sizeof(BackgroundLayerData)));
    Add(clouds, behind);
    // Added last, so it stands in front and is the first match for the name, in spite of its
    // capitals.
    Add(clouds, Sprite("CLOUDS"));
    EXPECT_EQ(Real("layer_background_get_id", {S("clouds")}), -1.0);

    // A layer without a name, or none, gives -1.
    CLayerRecord* unnamed = Layer(nullptr, 20);
    // Neither the layer nor the element is given a name here, and two missing names must not count
    // as a match.
    Add(unnamed, RoomLayers_NewBackgroundElement());
    EXPECT_EQ(Real("layer_background_get_id", {R(unnamed->id)}), -1.0);
    EXPECT_EQ(Real("layer_background_get_id", {S("nowhere")}), -1.0);
}

TEST_F(LayerBackgroundBuiltinsTest, ExistsAndDestroyAcrossKinds)
{
    const double background = Real("layer_background_create", {R(m_layer->id), R(m_fourFrames)});
    const double sprite = Add(m_layer, Sprite("stamp"));
    EXPECT_EQ(Real("layer_background_exists", {S("sky"), R(background)}), 1.0);
    // The id exists on this layer, but it belongs to a sprite element, so the answer is 0.
    EXPECT_EQ(Real("layer_background_exists", {S("sky"), R(sprite)}), 0.0);
    // An unknown layer simply gives 0 here, whereas layer_background_create raises an error for
    // it.
    EXPECT_EQ(Real("layer_background_exists", {S("ground"), R(background)}), 0.0);

    // Destruction does not look at the kind.
    EXPECT_EQ(Real("layer_sprite_destroy", {R(background)}), -1.0);
    EXPECT_EQ(Real("layer_background_exists", {S("sky"), R(background)}), 0.0);
    EXPECT_EQ(Dump(), "0: sstamp\n");
    EXPECT_EQ(Real("layer_background_destroy", {R(sprite)}), -1.0);
    // Destroying an id that is already gone returns -1, just as a successful call does. The result
    // therefore tells nothing, and the dump is what shows the effect.
    EXPECT_EQ(Real("layer_background_destroy", {R(sprite)}), -1.0);
    EXPECT_EQ(Dump(), "0:\n");

    // An emptied managed layer goes with its last element.
    CLayerRecord* managed = RoomLayers_CreateManagedLayer(&m_room, 50);
    const double last = Add(managed, Sprite("last"));
    Real("layer_background_destroy", {R(last)});
    EXPECT_EQ(Dump(), "0:\n");
}

TEST_F(LayerBackgroundBuiltinsTest, CreateNeedsTheLayer)
{
    // The missing layer has to be noticed before an element is made, and the error must not fall
    // back on another layer: "sky" stays empty.
    EXPECT_EQ(ErrorOf("layer_background_create", {S("ground"), R(0)}),
              "layer_background_create() - could not find specified layer in current room");
    EXPECT_EQ(m_layer->elements.count, 0);
}

TEST_F(LayerBackgroundBuiltinsTest, WrongArgumentCountsRaiseEachFunctionsMessage)
{
    // Each row gives a function, an argument count it does not accept and the exact message. Both
    // too few and too many are refused: layer_background_vtiled takes two and is tried with three.
    // layer_background_change reports itself as layer_background_sprite, so its message carries
    // the other name.
    const CountCase cases[] = {
        {"layer_background_get_id", 2, "layer_background_get_id() - wrong number of arguments"},
        {"layer_background_exists", 1, "layer_background_exists() - wrong number of arguments"},
        {"layer_background_create", 3, "layer_background_create() - wrong number of arguments"},
        {"layer_background_destroy", 0, "layer_background_destroy() - wrong number of arguments"},
        {"layer_background_visible", 1, "layer_background_visible() - wrong number of arguments"},
        {"layer_background_htiled", 1, "layer_background_htiled() - wrong number of arguments"},
        {"layer_background_vtiled", 3, "layer_background_vtiled() - wrong number of arguments"},
        {"layer_background_xscale", 1, "layer_background_xscale() - wrong number of arguments"},
        {"layer_background_yscale", 1, "layer_background_yscale() - wrong number of arguments"},
        {"layer_background_stretch", 1, "layer_background_stretch() - wrong number of arguments"},
        {"layer_background_blend", 1, "layer_background_blend() - wrong number of arguments"},
        {"layer_background_alpha", 1, "layer_background_alpha() - wrong number of arguments"},
        {"layer_background_index", 1, "layer_background_index() - wrong number of arguments"},
        {"layer_background_speed", 1, "layer_background_speed() - wrong number of arguments"},
        {"layer_background_sprite", 1, "layer_background_sprite() - wrong number of arguments"},
        {"layer_background_change", 1, "layer_background_sprite() - wrong number of arguments"},
        {"layer_background_get_visible", 0, "layer_background_get_visible() - wrong number of arguments"},
        {"layer_background_get_sprite", 2, "layer_background_get_sprite() - wrong number of arguments"},
        {"layer_background_get_htiled", 0, "layer_background_get_htiled() - wrong number of arguments"},
        {"layer_background_get_vtiled", 0, "layer_background_get_vtiled() - wrong number of arguments"},
        {"layer_background_get_xscale", 0, "layer_background_get_xscale() - wrong number of arguments"},
        {"layer_background_get_yscale", 0, "layer_background_get_yscale() - wrong number of arguments"},
        {"layer_background_get_stretch", 0, "layer_background_get_stretch() - wrong number of arguments"},
        {"layer_background_get_blend", 0, "layer_background_get_blend() - wrong number of arguments"},
        {"layer_background_get_alpha", 0, "layer_background_get_alpha() - wrong number of arguments"},
        {"layer_background_get_index", 0, "layer_background_get_index() - wrong number of arguments"},
        {"layer_background_get_speed", 0, "layer_background_get_speed() - wrong number of arguments"},
    };
    ExpectCountMessages(cases);
    // The count is checked before any work is done, so the refused create call leaves no element
    // behind.
    EXPECT_EQ(m_layer->elements.count, 0);
}

} // namespace
