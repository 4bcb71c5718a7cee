// Fonts made from sprites: characters mapped to frames in string order, the
// appended space, proportional advances from each frame's cropped region,
// adding and replacing in the font table, and drawing through the sprite
// renderer.
#include "Files/Font/Font.h"
#include "Files/Font/FontRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsWindow.h"

namespace
{

// Checks fonts whose characters are the frames of a sprite. A test builds a sprite with AddSprite,
// makes a font of it from a first code or a character string, then reads the glyph table back or
// draws text and inspects the vertex batch. Fonts, sprites and the batch are global state, so the
// fixture resets them around each test, while one window serves the whole suite. The frame entries
// live in the fixture, so a font is usable only while its test runs and its entries are not
// reused.
constexpr int kMaxFrames = 10;
constexpr int32_t kSpriteWidth = 16;
constexpr int32_t kSpriteHeight = 8;
constexpr int32_t kPageWidth = 64;

struct GlyphRow
{
    uint16_t code;
    // Filled from the glyph's width field, which holds the frame index in a sprite font.
    int16_t frame;
};

class FontSpriteTest : public ::testing::Test
{
  protected:
    // A failed start is not reported here; SetUp checks Started before each test and shows the
    // window's own error.
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(640, 480, 128, 64);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        Font_Reset();
        Sprite_Init();
        // 64 x 8 pixels make 512 values of 4 bytes, so 2048 bytes are passed on below.
        const std::vector<uint32_t> pixels(kPageWidth * kSpriteHeight, 0xFFFFFFFFu);
        m_texture = Texture_CreateFromPixels(kPageWidth, kSpriteHeight, reinterpret_cast<const uint8_t*>(pixels.data()),
                                             uint32_t(pixels.size() * 4));
        // Uploaded now, so that no draw below flushes the batch to upload it.
        GPUTexture_Prefetch(Texture_GetObject(m_texture));
        Gfx_SetViewport(0, 0, 128, 64);
        Gfx_SetViewMatrices2D(0, 0, 128, 64, 0);
        Gfx_SetDepth(0);
        g_SpriteNoCull = 1;
        // The drawing tests compare vertex counts with exact numbers, so the batch has to start
        // empty.
        VertexBatch_Reset();
    }

    // The texture goes last, after the fonts and sprites whose frames name it by id.
    void TearDown() override
    {
        VertexBatch_Reset();
        g_SpriteNoCull = 0;
        Font_Reset();
        Sprite_Init();
        Texture_Delete(m_texture);
    }

    // A sprite whose frame i is stored at page x 6i with width widths[i],
    // lying xOffsets[i] pixels into the 16 x 8 frame.
    int32_t AddSprite(const std::vector<int16_t>& widths, const std::vector<int16_t>& xOffsets = {})
    {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(index);
        const size_t count = widths.size();
        // The pointer array is allocated for the sprite, but the entries it points to remain in
        // m_entries.
        sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(sizeof(TexturePageEntry*) * count));
        for (size_t i = 0; i < count; ++i)
        {
            // Moving m_used on keeps the sprites of one test apart. There is room for 20 frames
            // before a test has to set it back to 0.
            TexturePageEntry& e = m_entries[m_used++];
            // An entry may be in use for the second time, so values from an earlier sprite are
            // cleared first.
            e = {};
            e.x = int16_t(6 * i);
            e.width = widths[i];
            e.height = kSpriteHeight;
            e.xOffset = i < xOffsets.size() ? xOffsets[i] : 0;
            e.drawnWidth = widths[i];
            e.drawnHeight = kSpriteHeight;
            e.frameWidth = kSpriteWidth;
            e.frameHeight = kSpriteHeight;
            e.texturePage = int16_t(m_texture);
            sprite->frames[i] = &e;
        }
        sprite->frameCount = int32_t(count);
        sprite->width = kSpriteWidth;
        sprite->height = kSpriteHeight;
        return index;
    }

    // Keeps the order of the table, so comparing the result with a literal list also checks the
    // sorting by code.
    static std::vector<GlyphRow> Glyphs(const CFontVL& font)
    {
        std::vector<GlyphRow> rows;
        for (int32_t i = 0; i < font.m_glyphCount; ++i)
            rows.push_back({font.m_ppGlyphs[i]->code, font.m_ppGlyphs[i]->width});
        return rows;
    }

    // Null when the font has no glyph for the code.
    static const FontGlyphInfo* Glyph(const CFontVL& font, uint16_t code)
    {
        for (int32_t i = 0; i < font.m_glyphCount; ++i)
            if (font.m_ppGlyphs[i]->code == code)
                return font.m_ppGlyphs[i];
        return nullptr;
    }

    static TestGraphicsWindow* s_window;
    int32_t m_texture = kNoTextureId;
    TexturePageEntry m_entries[2 * kMaxFrames] = {};
    int m_used = 0;
};
TestGraphicsWindow* FontSpriteTest::s_window = nullptr;

bool operator==(const GlyphRow& a, const GlyphRow& b)
{
    return a.code == b.code && a.frame == b.frame;
}
std::ostream& operator<<(std::ostream& out, const GlyphRow& row)
{
    return out << "{" << row.code << ", frame " << row.frame << "}";
}

// Digit d is d + 1 pixels wide, except that 5 is 10 wide and 9 is 6 wide. The widest digit
// therefore sits in the middle, and taking the last or the first one for the space would show.
TEST_F(FontSpriteTest, DigitsFromAFirstCodeAndASpaceAsWideAsTheWidest)
{
    const int32_t sprite = AddSprite({1, 2, 3, 4, 5, 10, 7, 8, 9, 6});
    const int32_t handle = Font_AddSprite(sprite, '0', true, 1);
    ASSERT_EQ(handle, 0);
    const CFontVL& font = *Font_Get(handle);
    EXPECT_STREQ(Font_GetName(handle), "__newfont0");
    EXPECT_STREQ(font.GetFontName(), Sprite_GetName(sprite));
    // Ten digits and the appended space.
    ASSERT_EQ(font.m_glyphCount, 11);
    for (int16_t d = 0; d < 10; ++d)
    {
        const FontGlyphInfo* glyph = Glyph(font, uint16_t('0' + d));
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->width, d) << "frame of " << d;
        // The advance is the cropped width plus the separation of 1: digit 5 gives 10 + 1 = 11,
        // digit 9 gives 6 + 1 = 7.
        EXPECT_EQ(glyph->shift, (d == 5 ? 10 : d == 9 ? 6 : d + 1) + 1) << d;
    }
    EXPECT_EQ(Glyph(font, ' ')->shift, 11) << "the widest digit's advance";
    EXPECT_EQ(font.GetFirst(), ' ');
    // This is the first code plus the glyph count, 32 + 11 = 43, and not the highest code in the
    // font, which is '9' at 57.
    EXPECT_EQ(font.GetLast(), ' ' + 11);
    EXPECT_EQ(font.m_height, kSpriteHeight);
    EXPECT_EQ(font.m_spriteIndex, sprite);
}

struct MapRow
{
    const char* map;
    int frames;
    std::vector<GlyphRow> glyphs; // sorted by code
};

TEST_F(FontSpriteTest, CharacterMapsNameFramesInStringOrder)
{
    // An appended space takes the number of kept characters as its frame: 2 after "ab", 0 for an
    // empty string. In the UTF-8 row that is 2 although the sprite has only frames 0 and 1.
    const MapRow rows[] = {
        // Letter, space, letter on two frames: the second letter is dropped, no space added.
        {"a b", 2, {{' ', 1}, {'a', 0}}},
        // No space in the string: one is appended after the kept codes.
        {"ab", 3, {{' ', 2}, {'a', 0}, {'b', 1}}},
        // A space beyond the kept codes still counts.
        {"abc d", 2, {{'a', 0}, {'b', 1}}},
        // The map is UTF-8.
        {"\xC3\xA9\xE2\x82\xAC", 2, {{' ', 2}, {0xE9, 0}, {0x20AC, 1}}},
        {"", 1, {{' ', 0}}},
    };
    for (const MapRow& row : rows)
    {
        const int32_t sprite = AddSprite(std::vector<int16_t>(size_t(row.frames), 4));
        const int32_t handle = Font_AddSpriteExt(sprite, row.map, false, 0);
        ASSERT_GE(handle, 0) << row.map;
        EXPECT_EQ(Glyphs(*Font_Get(handle)), row.glyphs) << row.map;
        // The next sprite reuses these entries, so fonts of earlier rows must not be read after
        // this.
        m_used = 0;
    }
}

TEST_F(FontSpriteTest, EmptyMapGivesASpaceWithoutWidth)
{
    // No character is kept, so there is no widest one for the space to follow. The exact advance
    // is pinned with a separation of 3.
    const int32_t handle = Font_AddSpriteExt(AddSprite({4}), "", true, 3);
    EXPECT_EQ(Glyph(*Font_Get(handle), ' ')->shift, -999);
}

struct AdvanceRow
{
    bool proportional;
    int16_t offset;
    int16_t shift;
    float drawnAt;
};

TEST_F(FontSpriteTest, ProportionalFontsAdvanceByTheCroppedFrame)
{
    // The pen is at 10 and the crop begins 3 pixels in. The proportional font draws at 10 - 3 + 3
    // = 10 and advances 5 + 2 = 7; the other draws at 10 + 3 = 13 and advances 16 + 2 = 18.
    const AdvanceRow rows[] = {
        // Frame 0 starts 3 pixels into the frame and is 5 wide: it is moved 3
        // left, so its first visible column lands on the pen.
        {true, -3, 5 + 2, 10.0f},
        {false, 0, kSpriteWidth + 2, 13.0f},
    };
    for (const AdvanceRow& row : rows)
    {
        const int32_t handle = Font_AddSpriteExt(AddSprite({5}, {3}), "A", row.proportional, 2);
        CFontVL& font = *Font_Get(handle);
        const FontGlyphInfo* glyph = Glyph(font, 'A');
        EXPECT_EQ(glyph->offset, row.offset) << row.proportional;
        EXPECT_EQ(glyph->shift, row.shift) << row.proportional;
        const uint32_t text[] = {'A', 0};
        font.Draw(text, 0xFFFFFF, 10, 20, 1.0f);
        // One character is one quad of two triangles, six vertices, and the first of them lies on
        // the left edge.
        ASSERT_EQ(g_VertexBatch.vertexCount, 6);
        EXPECT_NEAR(reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer)[0].x, row.drawnAt, 1e-3);
        VertexBatch_Reset();
        m_used = 0;
    }
}

struct DrawRow
{
    std::vector<uint32_t> text;
    float pageX; // where the last character's frame lies on the page
    float x;     // where its quad starts
};

TEST_F(FontSpriteTest, DrawnTextUsesEachCharactersFrame)
{
    // Not proportional and without separation, so each character advances by the full 16 pixels
    // although its crop is 4 wide.
    const int32_t handle = Font_AddSprite(AddSprite({4, 4, 4}), '0', false, 0);
    const float texel = Texture_GetSlot(m_texture)->texelWidth;
    // Frame i lies at page x 6i, so '2' is found at 12. In the third row '0' starts at 10 + 16 +
    // 16 = 42. A pageX of -1 marks text that draws no quad.
    const DrawRow rows[] = {
        {{'2', 0}, 12, 10},
        {{'1', 0}, 6, 10},
        // After '2' and the space (as wide as the widest character).
        {{'2', ' ', '0', 0}, 0, 10 + 2 * kSpriteWidth},
        {{' ', 0}, -1, 0},
    };
    for (const DrawRow& row : rows)
    {
        VertexBatch_Reset();
        Font_Get(handle)->Draw(row.text.data(), 0xFFFFFF, 10, 20, 1.0f);
        if (row.pageX < 0)
        {
            EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "spaces only advance";
            continue;
        }
        // Stops the test before the step back by six vertices could leave the buffer.
        ASSERT_GE(g_VertexBatch.vertexCount, 6);
        // The cast comes before the addition, so the offset counts vertices and not bytes.
        const auto* last = reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer) + g_VertexBatch.vertexCount - 6;
        EXPECT_FLOAT_EQ(last[0].u, row.pageX * texel) << row.text[0];
        EXPECT_NEAR(last[0].x, row.x, 1e-3) << row.text[0];
    }
}

TEST_F(FontSpriteTest, SpritesThatCannotServeAddNothing)
{
    const int32_t noFrames = Sprite_AddEmpty();
    // The sprite table was reset in SetUp and holds one sprite, so 57 names none.
    EXPECT_EQ(Font_AddSprite(57, '0', false, 0), -1);
    EXPECT_EQ(Font_AddSpriteExt(noFrames, "a", false, 0), -1);
    EXPECT_EQ(Font_Count(), 0);
}

TEST_F(FontSpriteTest, ReplacingKeepsTheSlotAndItsName)
{
    const int32_t first = Font_AddSpriteExt(AddSprite({4, 4}), "ab", false, 0);
    const int32_t other = AddSprite({4});
    ASSERT_TRUE(Font_ReplaceSpriteExt(first, other, "z", false, 0));
    EXPECT_STREQ(Font_GetName(first), "__newfont0");
    // The glyph list is rebuilt for the new string: the space moves from frame 2 to frame 1 as
    // only 'z' comes before it.
    EXPECT_EQ(Glyphs(*Font_Get(first)), (std::vector<GlyphRow>{{' ', 1}, {'z', 0}}));
    EXPECT_EQ(Font_Get(first)->m_spriteIndex, other);

    // Comparing the pointer shows that a refused replacement leaves the same font object in the
    // slot.
    const CFontVL* kept = Font_Get(first);
    EXPECT_FALSE(Font_ReplaceSprite(first, 57, '0', false, 0)) << "missing sprite";
    EXPECT_EQ(Font_Get(first), kept);
    // The table holds one font, so 1 is the first handle past its end.
    EXPECT_FALSE(Font_ReplaceSprite(1, other, '0', false, 0)) << "outside the table";
    EXPECT_FALSE(Font_ReplaceSprite(-1, other, '0', false, 0));
    EXPECT_EQ(Font_Count(), 1);
}

} // namespace
