// The sprite and font built-ins of the resource family: the information
// rows, the origin and bounding-box settings with the marking of the
// sprite's instances, playback speed, deletion and the argument-count check.
#include "tests/Files/Function/ResourceBuiltinCall.h"
#include "tests/Files/Object/CollisionFixture.h"

#include "Files/Font/Font.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Sprite/Sprite.h"

namespace
{
using namespace resourcebuiltins;

// Far above the indices of the few sprites a test adds. The expected console texts spell the
// number out, so they must change together with it.
constexpr int32_t kMissingSprite = 57;

// Tests add a sprite with known values, call the built-ins by their script names, and compare the
// answers with the sprite's fields, the instances' flags or the captured console text.
class ResourceSpriteTest : public collisiontest::CollisionTest
{
  protected:
    // A 20x10 sprite with origin (4, 5), 3 frames and the box
    // (3.7, -1.9, 18.2, 9.99) in mode `mode`.
    int32_t AddInfoSprite(int32_t mode = kSpriteBBoxManual)
    {
        const int32_t index = AddBoxSprite(20, 10, 4, 5, 3);
        CSprite* sprite = SpriteAt(index);
        sprite->bboxMode = mode;
        // The fractions tell the ways of rounding apart. The built-ins must answer 3, -1, 18 and
        // 9, which is truncation toward zero: rounding down would turn -1.9 into -2, and rounding
        // to nearest would turn 3.7 into 4.
        sprite->bboxLeft = 3.7f;
        sprite->bboxTop = -1.9f;
        sprite->bboxRight = 18.2f;
        sprite->bboxBottom = 9.99f;
        // Written straight into the fields, so the reading built-ins are tested without relying on
        // sprite_set_speed.
        sprite->playbackSpeed = 15.0f;
        sprite->playbackSpeedType = 1;
        return index;
    }

    ResourceRegistry m_registry;
};

struct InfoRow
{
    const char* name;
    double expected;
};

TEST_F(ResourceSpriteTest, InformationRowsReadTheSpriteAndGiveMinusOneWithoutOne)
{
    const int32_t sprite = AddInfoSprite();
    const InfoRow rows[] = {
        {"sprite_get_number", 3},      {"sprite_get_width", 20},      {"sprite_get_height", 10},
        {"sprite_get_xoffset", 4},     {"sprite_get_yoffset", 5},     {"sprite_get_bbox_mode", kSpriteBBoxManual},
        {"sprite_get_bbox_left", 3},   {"sprite_get_bbox_top", -1},   {"sprite_get_bbox_right", 18},
        {"sprite_get_bbox_bottom", 9}, {"sprite_get_speed", 15},      {"sprite_get_speed_type", 1},
    };
    // Each row is read three times: from a real sprite, from an index with no sprite and from a
    // negative index. The last two must both answer -1.
    for (const InfoRow& row : rows)
    {
        EXPECT_EQ(Call(row.name, Args{R(sprite)}).Real(), row.expected) << row.name;
        EXPECT_EQ(Call(row.name, Args{R(kMissingSprite)}).Real(), -1.0) << row.name;
        EXPECT_EQ(Call(row.name, Args{R(-1)}).Real(), -1.0) << row.name;
    }
    // Kept out of the table because the answer without a sprite is 0 here and a text for
    // sprite_get_name, not -1.
    EXPECT_EQ(Call("sprite_exists", Args{R(sprite)}).Real(), 1.0);
    EXPECT_EQ(Call("sprite_exists", Args{R(kMissingSprite)}).Real(), 0.0);
    EXPECT_EQ(Call("sprite_get_name", Args{R(kMissingSprite)}).Text(), "<undefined>");
    EXPECT_EQ(Call("sprite_get_name", Args{R(sprite)}).Text(), Sprite_GetName(sprite));
}

TEST_F(ResourceSpriteTest, DeletedSlotCountsAsNoSprite)
{
    const int32_t sprite = AddInfoSprite();
    EXPECT_EQ(Call("sprite_delete", Args{R(sprite)}).Real(), 1.0);
    // The second deletion finds no sprite and answers -1, so deleting twice does no harm to the
    // result of the first.
    EXPECT_EQ(Call("sprite_delete", Args{R(sprite)}).Real(), -1.0);
    EXPECT_EQ(Call("sprite_exists", Args{R(sprite)}).Real(), 0.0);
    EXPECT_EQ(Call("sprite_get_width", Args{R(sprite)}).Real(), -1.0);
}

TEST_F(ResourceSpriteTest, SpeedLookupsOfAMissingSpritePrintTheirLine)
{
    EXPECT_EQ(Call("sprite_get_speed", Args{R(kMissingSprite)}).Real(), -1.0);
    Call("sprite_set_speed", Args{R(kMissingSprite), R(5), R(0)});
    // The getter and the setter print the same line once each; the console text adds up over both
    // calls.
    EXPECT_EQ(m_console.text, "Sprite id 57 not found\nSprite id 57 not found\n");

    const int32_t sprite = AddInfoSprite();
    // Replaces both the 15 and the type 1 of the fixture sprite, so neither check below can pass
    // on old values.
    Call("sprite_set_speed", Args{R(sprite), R(2.5), R(0)});
    EXPECT_EQ(Call("sprite_get_speed", Args{R(sprite)}).Real(), 2.5);
    EXPECT_EQ(Call("sprite_get_speed_type", Args{R(sprite)}).Real(), 0.0);
}

TEST_F(ResourceSpriteTest, BoxSettingsFollowTheModeAndMarkTheSpritesInstances)
{
    const int32_t sprite = AddInfoSprite(kSpriteBBoxAutomatic);
    const int32_t other = AddBoxSprite(8, 8);
    // Object 0 shows the sprite under test and object 1 another one, so the marking can be seen to
    // reach the first instance and spare the second.
    LoadShapes({{"obj_user", sprite}, {"obj_other", other}});
    CInstance* user = Place(0, 10, 10);
    CInstance* stranger = Place(1, 50, 50);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(stranger, nullptr);
    // Both flags are cleared first; otherwise a mark left from placing the instances would hide
    // whether the built-in set it.
    user->instanceFlags &= ~kInstanceFlagBBoxDirty;
    stranger->instanceFlags &= ~kInstanceFlagBBoxDirty;

    // Mode 0: the box is not stored, but the instances are still marked.
    Call("sprite_set_bbox", Args{R(sprite), R(1), R(2), R(3), R(4)});
    // The call asked for a left edge of 1, but in automatic mode the old 3.7 stays.
    EXPECT_FLOAT_EQ(SpriteAt(sprite)->bboxLeft, 3.7f);
    EXPECT_NE(user->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    EXPECT_EQ(stranger->instanceFlags & kInstanceFlagBBoxDirty, 0u);

    // The same box call is repeated after the switch to manual mode, and now its values are
    // stored.
    Call("sprite_set_bbox_mode", Args{R(sprite), R(kSpriteBBoxManual)});
    Call("sprite_set_bbox", Args{R(sprite), R(1), R(2), R(3), R(4)});
    EXPECT_EQ(Call("sprite_get_bbox_left", Args{R(sprite)}).Real(), 1.0);
    EXPECT_EQ(Call("sprite_get_bbox_bottom", Args{R(sprite)}).Real(), 4.0);

    // Only the three modes exist: any other value leaves the mode alone.
    for (const double mode : {-1.0, 3.0, -7.0})
    {
        // The value 3 lies just above the valid modes and -1 just below them.
        Call("sprite_set_bbox_mode", Args{R(sprite), R(mode)});
        EXPECT_EQ(SpriteAt(sprite)->bboxMode, kSpriteBBoxManual) << mode;
    }
}

TEST_F(ResourceSpriteTest, SetOffsetMovesTheOriginAndTheCullRadius)
{
    const int32_t sprite = AddInfoSprite();
    Call("sprite_set_offset", Args{R(sprite), R(0), R(0)});
    // In a 20x10 sprite the farthest corner is about 22.4 pixels from the origin (0, 0) but only
    // about 11.2 from (10, 5), so the radius must shrink. The test compares the two and does not
    // fix a value.
    const int32_t radiusAtCorner = SpriteAt(sprite)->cullRadius;
    // The fraction is dropped, not rounded: 10.9 becomes 10.
    Call("sprite_set_offset", Args{R(sprite), R(10.9), R(5)});
    EXPECT_EQ(Call("sprite_get_xoffset", Args{R(sprite)}).Real(), 10.0);
    EXPECT_EQ(Call("sprite_get_yoffset", Args{R(sprite)}).Real(), 5.0);
    EXPECT_LT(SpriteAt(sprite)->cullRadius, radiusAtCorner);
}

TEST_F(ResourceSpriteTest, CollisionMaskRefusesOtherSpriteTypes)
{
    const int32_t sprite = AddInfoSprite();
    // The type is changed on a finished bitmap sprite, which is enough to reach the refusal.
    SpriteAt(sprite)->spriteType = kSpriteTypeVector;
    EXPECT_EQ(Raises("sprite_collision_mask", Args{R(sprite), R(0), R(0), R(0), R(0), R(1), R(1), R(0), R(0)}),
              "sprite_collision_mask: not supported for vector sprites");
    // A missing sprite is no error.
    EXPECT_EQ(Raises("sprite_collision_mask",
                     Args{R(kMissingSprite), R(0), R(0), R(0), R(0), R(1), R(1), R(0), R(0)}),
              "");
}

TEST_F(ResourceSpriteTest, TooFewArgumentsRaiseTheCountErrorAndReadNothing)
{
    const int32_t sprite = AddInfoSprite();
    EXPECT_EQ(Raises("sprite_get_width", Args{}), "sprite_get_width() - wrong number of arguments");
    // Three of the five arguments are there, including a valid sprite. The count error must come
    // before any of them is used.
    EXPECT_EQ(Raises("sprite_set_bbox", Args{R(sprite), R(1), R(2)}),
              "sprite_set_bbox() - wrong number of arguments");
    EXPECT_EQ(Raises("sprite_collision_mask", Args{R(sprite), R(0)}),
              "sprite_collision_mask() - wrong number of arguments");
    // The exact comparison of floats is sound here because the value must be the very one stored
    // by AddInfoSprite.
    EXPECT_EQ(SpriteAt(sprite)->bboxRight, 18.2f);
}

TEST_F(ResourceSpriteTest, FontRowsWithoutAFont)
{
    // Empties the font table so that index 3 is sure to have no font.
    Font_Reset();
    EXPECT_EQ(Call("font_exists", Args{R(3)}).Real(), 0.0);
    EXPECT_EQ(Call("font_get_name", Args{R(3)}).Text(), "<undefined>");
    // The two names differ without a font: font_get_name answers "<undefined>", this one an empty
    // text.
    EXPECT_EQ(Call("font_get_fontname", Args{R(3)}).Text(), "");
    EXPECT_EQ(Call("font_get_size", Args{R(3)}).Real(), 0.0);
    EXPECT_EQ(Call("font_get_first", Args{R(3)}).Real(), -1.0);
    // Reading a missing font gives a default value, but deleting one raises an error.
    EXPECT_EQ(Raises("font_delete", Args{R(3)}), "Trying to delete non-existing font.");

    // Both values are set and read back, so the checks do not rest on the setting's starting
    // value.
    Call("font_add_enable_aa", Args{R(0)});
    EXPECT_EQ(Call("font_add_get_enable_aa", Args{}).Real(), 0.0);
    Call("font_add_enable_aa", Args{R(1)});
    EXPECT_EQ(Call("font_add_get_enable_aa", Args{}).Real(), 1.0);
}

TEST_F(ResourceSpriteTest, PrefetchOfMissingAndVectorSprites)
{
    const int32_t bitmap = AddInfoSprite(); // frames without textures: nothing to fetch
    const int32_t vector = AddInfoSprite();
    SpriteAt(vector)->spriteType = kSpriteTypeVector;
    // A missing sprite prints a line yet answers 0, while a vector sprite answers -1.
    EXPECT_EQ(Call("sprite_prefetch", Args{R(kMissingSprite)}).Real(), 0.0);
    EXPECT_EQ(Call("sprite_prefetch", Args{R(vector)}).Real(), -1.0);
    // The bitmap sprite must add nothing to the console, as the exact text below holds only the
    // lines of the other two.
    EXPECT_EQ(Call("sprite_prefetch", Args{R(bitmap)}).Real(), 0.0);
    EXPECT_EQ(m_console.text, "sprite_prefetch: Sprite id 57 not found\n"
                              "sprite_prefetch: not supported for vector sprites (sprite id " +
                                  std::to_string(vector) + ")\n");
}

TEST_F(ResourceSpriteTest, PrefetchMultiSkipsMissingSpritesAndStopsAtAVectorOne)
{
    const int32_t bitmap = AddInfoSprite();
    const int32_t vector = AddInfoSprite();
    SpriteAt(vector)->spriteType = kSpriteTypeVector;
    RValue walk = RValue_MakeUndefined();
    // The missing sprite stands before the vector one on purpose: both messages can appear only if
    // the walk goes on past the missing entry. The vector entry then ends it with -1.
    RValue_MakeRealArray(&walk, 4, double(bitmap), double(kMissingSprite), double(vector), double(bitmap));
    EXPECT_EQ(Call("sprite_prefetch_multi", Args{walk}).Real(), -1.0);
    EXPECT_EQ(m_console.text, "sprite_prefetch_multi: Sprite id 57 not found\n"
                              "sprite_prefetch_multi: not supported for vector sprites (sprite id " +
                                  std::to_string(vector) + ")\n");
    m_console.text.clear();

    RValue whole = RValue_MakeUndefined();
    // Without a vector sprite in the list, a missing entry costs a message but the result stays 0.
    RValue_MakeRealArray(&whole, 2, double(bitmap), double(kMissingSprite));
    EXPECT_EQ(Call("sprite_prefetch_multi", Args{whole}).Real(), 0.0);
    RValue empty = RValue_MakeUndefined();
    // An empty array and a plain number both answer -1, but each has its own message.
    RValue_MakeRealArray(&empty, 0);
    EXPECT_EQ(Call("sprite_prefetch_multi", Args{empty}).Real(), -1.0);
    EXPECT_EQ(Call("sprite_prefetch_multi", Args{R(bitmap)}).Real(), -1.0);
    EXPECT_EQ(m_console.text, "sprite_prefetch_multi: Sprite id 57 not found\n"
                              "sprite_prefetch_multi: array parameter invalid\n"
                              "sprite_prefetch_multi: parameter should be array of sprite indices\n");
}

TEST_F(ResourceSpriteTest, TextureGroupsThatDoNotExist)
{
    // Frees the groups so that the name "ui" cannot be found.
    TextureGroups_Free();
    // A negative number gives 0 without a message: the expected text starts with the line for the
    // name "ui".
    EXPECT_EQ(Call("texture_is_ready", Args{R(-1)}).Real(), 0.0);
    EXPECT_EQ(Call("texture_is_ready", Args{S("ui")}).Real(), 0.0);
    EXPECT_EQ(Call("texture_prefetch", Args{S("ui")}).Real(), -1.0);
    EXPECT_EQ(m_console.text, "texture_is_ready(): Texture group ui not found\n"
                              "texture_prefetch(): Texture group ui not found\n");
    // An unknown group gives an empty array and not -1, so a script can loop over the result
    // without a special case.
    Result fonts = Call("texturegroup_get_fonts", Args{S("ui")});
    EXPECT_EQ(RValue_Kind(&fonts.value), kRValueArray);
    EXPECT_TRUE(fonts.Reals().empty());
    EXPECT_EQ(Raises("texturegroup_get_fonts", Args{}), "texturegroup_get_fonts() - needs the name of the texture group");
}

TEST_F(ResourceSpriteTest, TextureLogNamesUngroupedTexturesOnlyFromLevelTwo)
{
    TextureGroups_Free();
    GPUTexture texture{};
    texture.textureId = 3;
    texture.width = 64;
    texture.height = 32;
    // At level 1 a texture that belongs to no group is left out; level 2 logs it with the group
    // name None.
    Call("texture_debug_messages", Args{R(1)});
    Texture_LogUnpacked(&texture);
    EXPECT_EQ(m_console.text, "");
    Call("texture_debug_messages", Args{R(2)});
    Texture_LogFlushed(&texture);
    // A null texture, and below it one whose id is -1, must print nothing even at level 2. The
    // exact text proves that only the flush was logged.
    Texture_LogUnpacked(nullptr);
    texture.textureId = -1;
    Texture_LogUnpacked(&texture);
    EXPECT_EQ(m_console.text, "Texture flushed - Group: None, Texture ID: 3, Width: 64, Height 32\n");
    // The level outlives the test, so it is put back to 0 to keep later tests quiet.
    Call("texture_debug_messages", Args{R(0)});
}

} // namespace
