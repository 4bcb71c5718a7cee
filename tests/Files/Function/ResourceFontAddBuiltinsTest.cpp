// The built-ins that make fonts at run time: font_add reads its six
// arguments in order and reports a missing file; the sprite forms check the
// font and the sprite first and answer the new index or the replacement.
#include "tests/Files/Function/ResourceBuiltinCall.h"
#include "tests/Files/Object/CollisionFixture.h"

#include <filesystem>

#include "Files/Font/Font.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Run/Wiring.h"
#include "Files/Sprite/Sprite.h"
#include "support/FileAreaSandbox.h"

namespace
{
using namespace resourcebuiltins;

// Checks fonts made at run time by calling the built-ins by name, then reading the fonts back
// through the font_get built-ins and directly from the font table. The fixture resets that table
// around each test, so the first font made has index 0 and the second 1. It also supplies sprites
// whose frame entries live in the fixture, because the sprite forms measure their glyphs from
// those frames. kMissing is an index that none of these tests fills with a font or sprite.
constexpr int32_t kMissing = 57;

class ResourceFontAddTest : public collisiontest::CollisionTest
{
  protected:
    void SetUp() override
    {
        collisiontest::CollisionTest::SetUp();
        Wire_FontRuntimeServices();
        // Starts each test with an empty font table; the expected indices 0 and 1 and the font
        // counts rest on this.
        Font_Reset();
    }
    void TearDown() override
    {
        // The fonts go while the services are still set, then the services, then the base fixture:
        // the reverse of SetUp.
        Font_Reset();
        Font_SetRuntimeServices(nullptr);
        collisiontest::CollisionTest::TearDown();
    }

    // A two-frame 8 x 8 sprite with frame entries.
    int32_t AddFrameSprite()
    {
        const int32_t index = AddBoxSprite(8, 8, 0, 0, 2);
        CSprite* sprite = SpriteAt(index);
        // Only the pointer array is allocated. The entries it points to are members of the
        // fixture, so they must not be freed through the sprite.
        sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(sizeof(TexturePageEntry*) * 2));
        for (int i = 0; i < 2; ++i)
        {
            // Clears the entry before use. A second call within one test would reset and share the
            // same two entries, so two such sprites are not independent.
            m_entries[i] = {};
            m_entries[i].width = 8;
            m_entries[i].height = 8;
            sprite->frames[i] = &m_entries[i];
        }
        return index;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the names can be
    // called throughout both.
    ResourceRegistry m_registry;
    TexturePageEntry m_entries[2] = {};
};

TEST_F(ResourceFontAddTest, FontAddReadsNameSizeStyleAndRange)
{
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("fontaddtest"));
    // The copy must come before font_add, which is given only the bare file name. Where the system
    // font is not installed, copy_file throws and the test fails.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", areas.BundleDir() / "sans.ttf");
    const double font = Call("font_add", Args{S("sans.ttf"), R(16), R(1), R(0), R(0), R(1000)}).Real();
    ASSERT_EQ(font, 0.0) << m_console.text;
    EXPECT_EQ(Call("font_get_size", Args{R(font)}).Real(), 16.0);
    EXPECT_EQ(Call("font_get_bold", Args{R(font)}).Real(), 1.0);
    EXPECT_EQ(Call("font_get_italic", Args{R(font)}).Real(), 0.0);
    EXPECT_EQ(Call("font_get_first", Args{R(font)}).Real(), 0.0);
    // The range was asked for as 0 to 1000, but the last character reads back as 255.
    EXPECT_EQ(Call("font_get_last", Args{R(font)}).Real(), 255.0);
    EXPECT_EQ(Call("font_get_fontname", Args{R(font)}).Text(), "sans.ttf");
    EXPECT_EQ(Call("font_get_name", Args{R(font)}).Text(), "__newfont0");
    EXPECT_EQ(Font_Get(0)->m_antialias, 3);

    // The setting applies to fonts added after it: the first font keeps 3, the next one gets 0. It
    // is switched back on before the assertion, which could leave the test early and carry the
    // setting into later tests.
    Call("font_add_enable_aa", Args{R(0)});
    const double plain = Call("font_add", Args{S("sans.ttf"), R(12), R(0), R(1), R(32), R(127)}).Real();
    Call("font_add_enable_aa", Args{R(1)});
    ASSERT_EQ(plain, 1.0);
    EXPECT_EQ(Font_Get(1)->m_antialias, 0);
}

TEST_F(ResourceFontAddTest, FontAddOfAMissingFileAnswersMinusOne)
{
    EXPECT_EQ(Call("font_add", Args{S("nosuch.ttf"), R(16), R(0), R(0), R(32), R(127)}).Real(), -1.0);
    EXPECT_EQ(m_console.text, "FreeType :: unable to find font file nosuch.ttf\n");
    // The failed load must not leave a font behind in the table.
    EXPECT_EQ(Font_Count(), 0);
}

TEST_F(ResourceFontAddTest, MissingFontsAndSpritesRaiseTheirErrors)
{
    // One real sprite and one real font are made first, so that each call below has exactly one
    // missing index and the message can only be about that one.
    const int32_t sprite = AddFrameSprite();
    const double font = Call("font_add_sprite", Args{R(sprite), R('0'), R(0), R(0)}).Real();
    ASSERT_EQ(font, 0.0);
    EXPECT_EQ(Raises("font_add_sprite", Args{R(kMissing), R('0'), R(0), R(0)}),
              "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Raises("font_add_sprite_ext", Args{R(kMissing), S("ab"), R(0), R(0)}),
              "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Raises("font_replace_sprite", Args{R(kMissing), R(sprite), R('0'), R(0), R(0)}),
              "Trying to replace non-existing font.");
    EXPECT_EQ(Raises("font_replace_sprite_ext", Args{R(kMissing), R(sprite), S("ab"), R(0), R(0)}),
              "Trying to replace non-existing font.");
    EXPECT_EQ(Raises("font_replace_sprite", Args{R(font), R(kMissing), R('0'), R(0), R(0)}),
              "Trying to replace font from non-existing sprite.");
    EXPECT_EQ(Raises("font_replace_sprite_ext", Args{R(font), R(kMissing), S("ab"), R(0), R(0)}),
              "Trying to replace font from non-existing sprite.");
    // Only the font made at the start is there: none of the refused calls added one.
    EXPECT_EQ(Font_Count(), 1);
}

TEST_F(ResourceFontAddTest, SpriteFormsAnswerTheNewIndexOrTheReplacement)
{
    const int32_t sprite = AddFrameSprite();
    EXPECT_EQ(Call("font_add_sprite_ext", Args{R(sprite), S("xy"), R(1), R(2)}).Real(), 0.0);
    EXPECT_EQ(Call("font_add_sprite", Args{R(sprite), R('A'), R(0), R(0)}).Real(), 1.0);
    // The first character reads back as a space although 'A' was passed as the start.
    EXPECT_EQ(Call("font_get_first", Args{R(1)}).Real(), ' ');
    // The glyph is 8 wide and the separation is 2, so the advance is 10.
    EXPECT_EQ(Font_Get(0)->GetGlyphAdvance('x'), 8 + 2) << "proportional, separation 2";

    // Replacing answers 1 for success, not the font's index: font 0 is replaced here and the
    // answer is still 1. The new separation is 0, so 'q' advances by just its width of 8.
    EXPECT_EQ(Call("font_replace_sprite_ext", Args{R(0), R(sprite), S("q"), R(0), R(0)}).Real(), 1.0);
    EXPECT_EQ(Font_Get(0)->GetGlyphAdvance('q'), 8);
    EXPECT_EQ(Call("font_replace_sprite", Args{R(1), R(sprite), R('a'), R(0), R(5)}).Real(), 1.0);
    // The two frames stand for 'a' and 'b', counted up from the start character, so 'b' exists and
    // advances by 8 + 5 = 13.
    EXPECT_EQ(Font_Get(1)->GetGlyphAdvance('b'), 8 + 5);

    // A sprite without frame entries exists but has no images to make glyphs from. Adding answers
    // -1 and replacing answers 0, with no error raised, and the old font stays as it was.
    const int32_t frameless = AddBoxSprite(8, 8);
    EXPECT_EQ(Call("font_add_sprite", Args{R(frameless), R('0'), R(0), R(0)}).Real(), -1.0);
    EXPECT_EQ(Call("font_replace_sprite", Args{R(0), R(frameless), R('0'), R(0), R(0)}).Real(), 0.0);
    EXPECT_EQ(Font_Get(0)->GetGlyphAdvance('q'), 8) << "unchanged";
}

} // namespace
