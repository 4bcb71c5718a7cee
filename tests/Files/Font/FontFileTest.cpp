// Fonts from font files: the glyph table against FreeType's own answers for
// DejaVuSans, the character range, a missing file, the sizing of the glyph
// cache, recycling its cells, the copy of rendered pixels into a cell, the
// face of a style found in a font or a collection built from DejaVu faces,
// and text drawn with a file font in a real window.
#include "Files/Font/Font.h"
#include "Files/Font/FontGlyphCache.h"
#include "Files/Font/FontRuntime.h"

#include <gtest/gtest.h>

#include <ft2build.h>
// after ft2build.h
#include <freetype/freetype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Wiring.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "support/GraphicsWindow.h"

namespace
{

// Tests fonts made from font files, mostly by comparing them with an independent source: FreeType
// opened directly on the same face, hand-worked layout figures, or fonts patched in memory. The
// fixture shares one window across its tests and gives each test its own file areas, font list
// reset and capturing console. A font's glyph records exist before their pixels do; FindGlyph
// renders a glyph on demand into a cell of the font's cache texture, taking over an older cell
// when none is free. The cache copy tests use a small cache without a font, and the style tests
// work on raw file bytes.
constexpr const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontName = "dejavusans.ttf"; // bundle names are lower case
// In points: at 96 dpi this is 16 x 96 / 72, about 21.3 pixels to the em.
constexpr float kSize = 16.0f;
constexpr int kWindowWidth = 128;
constexpr int kWindowHeight = 64;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kClear = kFontCacheClear;
constexpr uint32_t kWhiteOpaque = 0xFFFFFFFFu;

// FreeType measures in 1/64 pixel; this rounds up to whole pixels. 64 gives 1 and 65 gives 2,
// while -65 gives -1, because negative values also round towards the larger number.
int32_t Px(FT_Pos v)
{
    return int32_t((v + 63) >> 6);
}

// DejaVuSans opened by FreeType directly at the size the fonts use.
class ReferenceFace
{
  public:
    ReferenceFace()
    {
        // The face is opened only once the library has started, so a failure at either step leaves
        // m_face null, which Open reports. A width of 0 means the same as the height, and sizes
        // are given in 1/64 point.
        if (FT_Init_FreeType(&m_library) == 0 && FT_New_Face(m_library, kDejaVuPath, 0, &m_face) == 0)
            FT_Set_Char_Size(m_face, 0, FT_F26Dot6(kSize * 64), 96, 96);
    }
    ~ReferenceFace()
    {
        // The face goes first: closing the library also frees the faces it still owns, and m_face
        // would then dangle.
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }
    bool Open() const { return m_face != nullptr; }
    int32_t Advance(uint32_t code) const
    {
        // Each load overwrites the face's single glyph slot, so the advance is read before
        // anything else is loaded. The default flags keep hinting on, which affects the advance.
        FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, code), FT_LOAD_DEFAULT);
        return Px(m_face->glyph->metrics.horiAdvance);
    }
    int32_t LineHeight() const { return Px(m_face->size->metrics.height); }
    int32_t Kerning(uint32_t left, uint32_t right) const
    {
        // The answer is the move along the line for this ordered pair; left and right cannot be
        // swapped.
        FT_Vector k = {};
        FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, left), FT_Get_Char_Index(m_face, right), FT_KERNING_DEFAULT,
                       &k);
        return Px(k.x);
    }

  private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// The console lines of the font code (the file layer logs its save path).
std::string FreeTypeLines(const std::string& text)
{
    std::string lines;
    for (size_t at = 0; at < text.size();)
    {
        // A last line without a newline makes find return npos; the minimum then picks the last
        // character and the end becomes the text's size. For "ab" that is min(npos, 1) + 1 = 2,
        // which ends the loop. The loop body never sees an empty text, so size() - 1 cannot wrap.
        const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        if (text.compare(at, 10, "FreeType :") == 0)
            lines += text.substr(at, end - at);
        at = end;
    }
    return lines;
}

// The glyph record of a code, without rendering it.
const FontGlyphInfo* RecordOf(const CFontVL& font, uint32_t code)
{
    // Reads the table directly because FindGlyph would render the glyph and take a cell. Going
    // from the end, it returns the last record if a code occurs twice.
    for (int32_t i = font.m_glyphCount - 1; i >= 0; --i)
        if (font.m_ppGlyphs[i]->code == code)
            return font.m_ppGlyphs[i];
    return nullptr;
}

// Each test starts with reset fonts and an empty batch, and its console output goes to m_console.
// Only the window is shared, so drawing state that a test depends on has to be set in SetUp.
class FontFileTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(640, 480, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        ASSERT_TRUE(std::filesystem::exists(kDejaVuPath)) << "fonts-dejavu-core is not installed";
        ASSERT_TRUE(m_areas.Enter("fontfiletest"));
        // The copy needs the bundle directory that Enter has just set up, and it takes the
        // lower-case name by which the tests ask for it.
        std::filesystem::copy_file(kDejaVuPath, m_areas.BundleDir() / kFontName);
        Wire_FontRuntimeServices();
        Font_Reset();
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;

        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        VertexBatch_Reset();
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        // The global points at a member of this fixture, so it is put back before the fixture is
        // destroyed.
        g_pConsole = m_oldConsole;
        Font_Reset();
        Font_SetRuntimeServices(nullptr);
        m_areas.Leave();
    }

    CFontVL* AddFont(int32_t first, int32_t last)
    {
        // The size stands between the first and last codes in the argument list, which is easy to
        // get wrong as all three are numbers.
        const int32_t handle = Font_AddFromFile(kFontName, false, false, first, kSize, last, true);
        return Font_Get(handle);
    }

    static TestGraphicsWindow* s_window;
    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
};
TestGraphicsWindow* FontFileTest::s_window = nullptr;

TEST_F(FontFileTest, AdvancesAndKerningAreFreeTypesAnswersAt96Dpi)
{
    ReferenceFace reference;
    ASSERT_TRUE(reference.Open());
    CFontVL* font = AddFont(32, 127);
    ASSERT_NE(font, nullptr) << m_console.text;
    // The last two codes lie outside the 32 to 127 asked for and still need records: the range
    // does not limit which glyphs the font has.
    for (uint32_t code : {U' ', U'A', U'V', U'i', U'W', U'1', U'g', U'\u00E9', U'\u0416'})
    {
        const FontGlyphInfo* glyph = RecordOf(*font, code);
        ASSERT_NE(glyph, nullptr) << code;
        // The record is compared before GetGlyphAdvance is called, so the advance is checked both
        // as stored at load time and after rendering.
        EXPECT_EQ(glyph->shift, reference.Advance(code)) << code;
        EXPECT_EQ(font->GetGlyphAdvance(code), reference.Advance(code)) << code << " once rendered";
    }
    const int32_t av = reference.Kerning('A', 'V');
    ASSERT_NE(av, 0) << "DejaVuSans kerns A before V";
    // A pair is kept on the right-hand glyph and found by the code to its left, so "AV" is looked
    // up on V.
    const FontKerningPair* pair = RecordOf(*font, 'V')->FindKerning('A');
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->amount, av);
    EXPECT_EQ(RecordOf(*font, 'V')->FindKerning('V'), nullptr) << "only non-zero pairs are kept";
    EXPECT_EQ(font->m_height, reference.LineHeight());
}

TEST_F(FontFileTest, NoPairsForAGlyphAboveTheRange)
{
    // The range ends at 'U', one code before 'V'. V still has a record, but the A-V pair, which
    // the wider range keeps, is absent.
    CFontVL* font = AddFont(32, 'U');
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(RecordOf(*font, 'V')->kerningCount, 0);
    EXPECT_EQ(RecordOf(*font, 'V')->FindKerning('A'), nullptr);
}

TEST_F(FontFileTest, RangeIsClampedAndKerningStaysInsideIt)
{
    // The upper limit of 1000 is cut to 255, and the lower limit of 0 stays.
    CFontVL* font = AddFont(0, 1000);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFirst(), 0);
    EXPECT_EQ(font->GetLast(), 255);
    ASSERT_NE(RecordOf(*font, 0x0416), nullptr) << "glyphs for every mapped code below 0x10000";
    int32_t pairs = 0;
    for (int32_t i = 0; i < font->m_glyphCount; ++i)
    {
        const FontGlyphInfo* glyph = font->m_ppGlyphs[i];
        if (glyph->code > 255)
        {
            EXPECT_EQ(glyph->kerningCount, 0) << glyph->code;
        }
        // Both sides of a pair have to be within 255: the glyph's own code, checked above, and the
        // code stored in the pair.
        for (int32_t p = 0; p < glyph->kerningCount; ++p)
            EXPECT_LE(glyph->Pairs()[p].code, 255);
        pairs += glyph->kerningCount;
    }
    // Without this, a font that stored no pairs at all would pass the loop above.
    EXPECT_GT(pairs, 0);
    for (int32_t i = 1; i < font->m_glyphCount; ++i)
        EXPECT_LE(font->m_ppGlyphs[i - 1]->code, font->m_ppGlyphs[i]->code) << "sorted by code";
}

TEST_F(FontFileTest, MissingFileIsReportedAndAddsNothing)
{
    const int32_t before = Font_Count();
    EXPECT_EQ(Font_AddFromFile("nosuch.ttf", false, false, 32, kSize, 127, true), -1);
    EXPECT_EQ(FreeTypeLines(m_console.text), "FreeType :: unable to find font file nosuch.ttf\n");
    EXPECT_EQ(Font_Count(), before);
}

TEST_F(FontFileTest, BrokenFileIsReportedAndAddsNothing)
{
    // The file exists in the bundle, so the search succeeds and the failure comes from FreeType
    // opening it.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "broken.ttf", "not a font at all");
    EXPECT_EQ(Font_AddFromFile("broken.ttf", false, false, 32, kSize, 127, true), -1);
    // FreeType's error, in hex and in decimal.
    const std::string line = FreeTypeLines(m_console.text);
    // The starting values disagree, so numbers that were never read could not pass the comparison
    // below.
    unsigned hex = 0;
    int decimal = -1;
    char name[32] = {};
    // The widths bound the reads: at most eight hex digits, and 31 characters plus the terminator
    // in name.
    ASSERT_EQ(
        sscanf(line.c_str(), "FreeType :: error = %8x(%d) :: Unable to open font file %31s", &hex, &decimal, name), 3)
        << line;
    EXPECT_NE(hex, 0u);
    EXPECT_EQ(int(hex), decimal);
    EXPECT_STREQ(name, "broken.ttf");
    // sscanf accepts a number without leading zeros and ignores what follows the name. The exact
    // length catches both: eight hex digits, the decimal number as long as it prints, and one
    // newline at the end.
    EXPECT_EQ(line.size(), strlen("FreeType :: error = 00000000(") + std::to_string(decimal).size() +
                               strlen(") :: Unable to open font file broken.ttf\n"));
}

TEST_F(FontFileTest, SaveAreaFileIsPreferredToTheBundle)
{
    // The bundle holds a good font under the same name, so only reading this copy can make the
    // load fail.
    TestFileAreas::WriteFile(m_areas.SaveDir() / kFontName, "not a font at all");
    EXPECT_EQ(Font_AddFromFile(kFontName, false, false, 32, kSize, 127, true), -1);
    EXPECT_NE(m_console.text.find("Unable to open font file"), std::string::npos) << m_console.text;
}

// The first line holds the inputs, the second the layout expected from them.
struct PlanRow
{
    int32_t entries, lineHeight, maxAdvance;
    int32_t side, cellWidth, cellHeight, cellCount;
};

TEST(FontCachePlanTest, SideHalvesToAboutFourLineBoxesACode)
{
    // In the first row every code gets a cell, so the count is 31. In the second, 31 columns by 42
    // rows make 1302 cells for 6001 codes, so the count stops at what the texture holds and cells
    // have to be reused.
    const PlanRow rows[] = {
        // 30 codes and the space, 24 x 16 boxes: 128 holds 42 boxes, not above 124.
        {31, 20, 12, 128, 12, 23, 31},
        // A large face keeps 1024; the count is the capacity.
        {6001, 19, 30, 1024, 30, 22, 31 * 42},
        // A tiny face stops at the smallest side that still holds one cell.
        {1, 2, 2, 16, 2, 3, 1},
        // A cell larger than the texture is cut down to it; one cell.
        {1, 2000, 2000, 1024, 1020, 1020, 1},
    };
    for (const PlanRow& row : rows)
    {
        // The third figure is in 1/64 pixel, unlike the two before it: a line height of 20 is
        // passed there as 1280.
        const FontCacheMetrics metrics = {row.lineHeight, row.maxAdvance, row.lineHeight * 64, row.entries};
        const FontCacheLayout layout = FontCache_Plan(metrics);
        EXPECT_EQ(layout.side, row.side) << row.entries << " codes";
        EXPECT_EQ(layout.cellWidth, row.cellWidth) << row.entries << " codes";
        EXPECT_EQ(layout.cellHeight, row.cellHeight) << row.entries << " codes";
        EXPECT_EQ(layout.cellCount, row.cellCount) << row.entries << " codes";
    }
}

TEST_F(FontFileTest, CellsLieInsideTheTextureWithoutOverlapping)
{
    CFontVL* font = AddFont(32, 127);
    ASSERT_NE(font, nullptr);
    const FontGlyphCache& cache = *font->m_pGlyphCache;
    EXPECT_EQ(font->m_ownTexture, cache.textureId);
    EXPECT_EQ(font->m_quadPadding, 0.0f);
    int32_t cells = 0;
    std::set<std::pair<int32_t, int32_t>> corners;
    // Follows the cache's own linked list, so the count compared after the loop also shows that no
    // cell is missing from it.
    for (const FontGlyphCacheCell* cell = cache.head; cell != nullptr; cell = cell->next, ++cells)
    {
        EXPECT_GE(cell->x, kFontCachePadding);
        EXPECT_LE(cell->x + cache.cellWidth, cache.textureWidth);
        EXPECT_LE(cell->y + cache.cellHeight, cache.textureHeight);
        // insert reports false for a corner already in the set, which means two cells start at the
        // same place.
        EXPECT_TRUE(corners.insert({cell->x, cell->y}).second);
    }
    EXPECT_EQ(cells, cache.cellCount);
}

// Codes of glyphs not rendered yet, in table order.
std::vector<uint16_t> UnrenderedCodes(const CFontVL& font)
{
    std::vector<uint16_t> codes;
    // A record's x doubles as the mark for "not rendered". The space is left out because the test
    // needs codes that take a cell.
    for (int32_t i = 0; i < font.m_glyphCount; ++i)
        if (font.m_ppGlyphs[i]->x == kFontGlyphNotRendered && font.m_ppGlyphs[i]->code != kFontSpaceCode)
            codes.push_back(font.m_ppGlyphs[i]->code);
    return codes;
}

// Puts some vertices in the batch, as text drawn earlier in the frame would.
void QueueVertices(GPUTexture* texture)
{
    VertexBatch_Reserve(kPrimitiveTriangleList, texture, kVertexStrideTextured, 6);
}

TEST_F(FontFileTest, MoreGlyphsThanCellsRecycleTheLongestAssignedCell)
{
    CFontVL* font = AddFont(32, 127);
    ASSERT_NE(font, nullptr);
    FontGlyphCache& cache = *font->m_pGlyphCache;
    const std::vector<uint16_t> codes = UnrenderedCodes(*font);
    // The test uses every cell and then two more codes, at indexes cellCount and cellCount + 1.
    ASSERT_GT(codes.size(), size_t(cache.cellCount) + 2);
    ASSERT_TRUE(Start_Frame());
    std::vector<const FontGlyphInfo*> glyphs;
    // Each lookup renders one glyph and assigns it a cell, so the order of codes is also the order
    // in which cells will be given up.
    for (int32_t i = 0; i < cache.cellCount; ++i)
        glyphs.push_back(font->FindGlyph(codes[size_t(i)]));
    // Copied now, because losing its cell resets the position in this same record.
    const int16_t firstX = glyphs[0]->x;
    const int16_t firstY = glyphs[0]->y;
    ASSERT_NE(firstX, kFontGlyphNotRendered);
    // Used a moment ago, yet still the longest assigned: its cell goes, and
    // since it was used this frame the queued quads are drawn first.
    EXPECT_EQ(font->FindGlyph(codes[0]), glyphs[0]);
    QueueVertices(cache.texture);
    // Read after the vertices are queued, so a flush made by the reservation itself is not
    // counted.
    const int flushes = g_VertexBatchFlushCount;
    const FontGlyphInfo* extra = font->FindGlyph(codes[size_t(cache.cellCount)]);
    EXPECT_EQ(extra->x, firstX);
    EXPECT_EQ(extra->y, firstY);
    EXPECT_EQ(glyphs[0]->x, kFontGlyphNotRendered);
    EXPECT_EQ(glyphs[0]->y, kFontGlyphNotRendered);
    // Queued quads refer to places in the texture, not to pixels. Had the cell been overwritten
    // before they were drawn, they would have shown the new glyph.
    EXPECT_EQ(g_VertexBatchFlushCount, flushes + 1);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    End_Frame(false);

    // In a later frame the next cell in line was last used in an earlier one:
    // nothing is flushed.
    ASSERT_TRUE(Start_Frame());
    QueueVertices(cache.texture);
    // The second glyph assigned is now the oldest, so its cell is taken; the first code's old cell
    // was assigned afresh above and moved to the back of the line.
    const FontGlyphInfo* later = font->FindGlyph(codes[size_t(cache.cellCount) + 1]);
    EXPECT_EQ(glyphs[1]->x, kFontGlyphNotRendered);
    EXPECT_NE(later->x, kFontGlyphNotRendered);
    EXPECT_EQ(g_VertexBatch.vertexCount, 6);
    VertexBatch_Reset();
    End_Frame(false);
}

// ---- Copying rendered pixels into a cell ------------------------------------------------------

// A 16 x 16 cache with one 4 x 4 cell at (2, 2).
class FontCacheCopyTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(FontCache_Create(&m_cache, {16, 4, 4, 1})); }
    void TearDown() override
    {
        // The cells and the texture are released separately; the cache itself is a plain member of
        // the fixture.
        FontCache_FreeCells(&m_cache);
        Texture_Delete(m_cache.textureId);
    }
    uint32_t Texel(int32_t x, int32_t y) const
    {
        // Reads the texture's pixels in memory, with rows texture->width texels apart, so nothing
        // has to be drawn or uploaded first.
        return reinterpret_cast<const uint32_t*>(m_cache.texture->pixels)[y * m_cache.texture->width + x];
    }
    FontGlyphCache m_cache = {};
};

TEST_F(FontCacheCopyTest, BitmapLargerThanTheCellIsClippedToIt)
{
    const std::vector<uint8_t> full(8 * 8, 0xFF);
    // The bitmap is given as data, rows, width, bytes per row and mode. Starting at row 1, only 4
    // x 3 of its 8 x 8 pixels fit, and all 256 texels are checked so that a write outside the cell
    // shows up.
    FontCache_CopyBitmap(&m_cache, *m_cache.head, {full.data(), 8, 8, 8, FT_PIXEL_MODE_GRAY}, 1);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 6; // from row 1 of the cell down
            EXPECT_EQ(Texel(x, y), inside ? kWhiteOpaque : kClear) << x << "," << y;
        }
}

// alpha may be shorter than width: pixels past its end are expected to stay clear. The BGRA row
// uses this, with an empty list, for a mode that writes nothing.
struct ModeRow
{
    int pixelMode;
    std::vector<uint8_t> row;
    int32_t width;
    std::vector<uint8_t> alpha;
};

TEST_F(FontCacheCopyTest, EachPixelModeGivesItsCoverage)
{
    // Packed pixels are read from the high bits down: 0xA0 starts 1, 0, 1; 0xE4 holds the levels
    // 3, 2, 1, 0, and 3 x 63 is 189; 0xF7 holds 15 and 7, giving 105 and 49.
    const ModeRow rows[] = {
        {FT_PIXEL_MODE_MONO, {0xA0}, 3, {255, 0, 255}},
        // 2-bit and 4-bit levels are scaled by 63 and 7: the top levels give 189 and 105.
        {FT_PIXEL_MODE_GRAY2, {0xE4}, 4, {189, 126, 63, 0}},
        {FT_PIXEL_MODE_GRAY4, {0xF7}, 2, {105, 49}},
        {FT_PIXEL_MODE_GRAY, {0, 128, 255}, 3, {0, 128, 255}},
        {FT_PIXEL_MODE_LCD, {10, 20, 30}, 3, {10, 20, 30}},
        {FT_PIXEL_MODE_BGRA, {9, 9, 9, 9}, 1, {}},
    };
    for (const ModeRow& row : rows)
    {
        // All modes share the one cell, so it is cleared each time; otherwise the BGRA row would
        // find the texel the LCD row left behind.
        std::fill_n(reinterpret_cast<uint32_t*>(m_cache.texture->pixels), 16 * m_cache.texture->width, kClear);
        FontCache_CopyBitmap(&m_cache, *m_cache.head,
                             {row.row.data(), 1, row.width, int32_t(row.row.size()), row.pixelMode}, 0);
        for (int32_t x = 0; x < row.width; ++x)
        {
            // Colour stays white and only the top byte carries coverage, so 128 becomes
            // 0x80FFFFFF.
            const uint32_t expected =
                x < int32_t(row.alpha.size()) ? (0x00FFFFFFu | uint32_t(row.alpha[size_t(x)]) << 24) : kClear;
            EXPECT_EQ(Texel(2 + x, 2), expected) << "mode " << row.pixelMode << " pixel " << x;
        }
    }
}

TEST_F(FontCacheCopyTest, UpwardRowsAreReadFromTheBottom)
{
    // Two rows stored bottom first: the top row on screen is the second in memory.
    const uint8_t rows[] = {0x11, 0x22};
    // A negative row size marks the upward order. The pointer is still the lowest address, so the
    // top row is found one byte further on.
    FontCache_CopyBitmap(&m_cache, *m_cache.head, {rows, 2, 1, -1, FT_PIXEL_MODE_GRAY}, 0);
    EXPECT_EQ(Texel(2, 2) >> 24, 0x22u);
    EXPECT_EQ(Texel(2, 3) >> 24, 0x11u);
}

// ---- Faces found by their style -------------------------------------------------------------

constexpr const char* kDejaVuBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Font file layout: the table count, then 16-byte table records (tag,
// checksum, offset from the file's start, length).
constexpr size_t kSfntTableCountAt = 4;
// Record t starts at 12 + 16t and its offset field 8 bytes later, so record 2 is at 44 and its
// offset at 52.
constexpr size_t kSfntRecordsAt = 12;
constexpr size_t kSfntRecordSize = 16;
constexpr size_t kSfntRecordOffsetAt = 8;
// FreeType takes a face's italic and bold bits from the OS/2 table's
// selection flags.
constexpr size_t kOs2SelectionAt = 62;
constexpr uint32_t kSelectionItalic = 1;
// A collection: "ttcf", version 1.0, the font count and one offset a font.
constexpr uint32_t kCollectionVersion = 0x00010000u;
// Tag, version and font count, four bytes each; the list of font offsets follows directly.
constexpr size_t kCollectionHeaderSize = 12;
constexpr size_t kCollectionAlign = 4;

// Font files store numbers with the high byte first: the bytes 01 02 read with width 2 give
// 0x0102. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended into the result.
uint32_t ReadBig(const std::string& bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// Fills from the last byte backwards, shifting the value down each time; bits that do not fit in
// width bytes are dropped.
void WriteBig(std::string& bytes, size_t at, size_t width, uint32_t value)
{
    for (size_t i = width; i-- > 0; value >>= 8)
        bytes[at + i] = char(value & 0xFF);
}

void AppendBig32(std::string& bytes, uint32_t value)
{
    bytes.append(4, '\0');
    WriteBig(bytes, bytes.size() - 4, 4, value);
}

// The font with its OS/2 table saying italic.
std::string MarkedItalic(std::string font)
{
    // The font is passed by value, so the caller's bytes stay unchanged.
    const size_t tables = ReadBig(font, kSfntTableCountAt, 2);
    for (size_t t = 0; t < tables; ++t)
    {
        const size_t record = kSfntRecordsAt + t * kSfntRecordSize;
        if (font.compare(record, 4, "OS/2") != 0)
            continue;
        const size_t selection = ReadBig(font, record + kSfntRecordOffsetAt, 4) + kOs2SelectionAt;
        // The flag is added to those already set, so a bold font becomes bold italic and a regular
        // one italic. The table's stored checksum is not updated.
        WriteBig(font, selection, 2, ReadBig(font, selection, 2) | kSelectionItalic);
    }
    return font;
}

// A collection of the fonts in order: each copied whole, its table offsets
// moved by where it lands.
std::string Collection(const std::vector<std::string>& fonts)
{
    std::string out = "ttcf";
    AppendBig32(out, kCollectionVersion);
    AppendBig32(out, uint32_t(fonts.size()));
    std::vector<size_t> starts;
    // The first font starts after the header and one four-byte offset for each font: with three
    // fonts, at 12 + 12 = 24.
    size_t at = kCollectionHeaderSize + 4 * fonts.size();
    for (const std::string& font : fonts)
    {
        starts.push_back(at);
        // Rounds up to a multiple of four, so a font of 10 bytes takes 12.
        at += (font.size() + kCollectionAlign - 1) / kCollectionAlign * kCollectionAlign;
    }
    for (const size_t start : starts)
        AppendBig32(out, uint32_t(start));
    for (size_t f = 0; f < fonts.size(); ++f)
    {
        std::string font = fonts[f];
        const size_t tables = ReadBig(font, kSfntTableCountAt, 2);
        for (size_t t = 0; t < tables; ++t)
        {
            const size_t offset = kSfntRecordsAt + t * kSfntRecordSize + kSfntRecordOffsetAt;
            // Table offsets count from the start of the whole file, even inside a collection. Left
            // unchanged, they would point near the collection's beginning instead of into this
            // font.
            WriteBig(font, offset, 4, ReadBig(font, offset, 4) + uint32_t(starts[f]));
        }
        out += font;
        // Pads with zero bytes up to the start worked out earlier, which keeps the written offsets
        // true. The last font has nothing after it and is not padded.
        out.resize(f + 1 < starts.size() ? starts[f + 1] : out.size());
    }
    return out;
}

int32_t FaceByStyle(const std::string& file, int32_t styleBits)
{
    return Font_FindFaceByStyle(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()), styleBits);
}

constexpr int32_t kRegular = 0;
constexpr int32_t kItalic = kFontStyleItalic;
constexpr int32_t kBold = kFontStyleBold;
constexpr int32_t kBoldItalic = kFontStyleItalic | kFontStyleBold;

struct StyleCase
{
    const char* file;
    int32_t styleBits;
    int32_t face;
};

TEST_F(FontFileTest, TheFirstFaceOfTheAskedStyleIsFound)
{
    ASSERT_TRUE(std::filesystem::exists(kDejaVuBoldPath)) << "fonts-dejavu-core is not installed";
    const std::string regular = TestFileAreas::ReadFile(kDejaVuPath);
    const std::string bold = TestFileAreas::ReadFile(kDejaVuBoldPath);
    const std::map<std::string, std::string> files = {
        {"regular", regular},
        {"bold", bold},
        // Two bold faces: the first counts. No bold italic face.
        {"regular bold italic bold", Collection({regular, bold, MarkedItalic(regular), bold})},
        // The only regular face is the last one.
        {"bold bold-italic regular", Collection({bold, MarkedItalic(bold), regular})},
    };
    // Faces are numbered from 0 in file order, and a style has to match exactly: asking for italic
    // does not find the bold italic face.
    const StyleCase cases[] = {
        {"regular", kRegular, 0},
        {"regular", kBold, -1},
        {"regular", kItalic, -1},
        {"bold", kBold, 0},
        {"bold", kRegular, -1},
        {"regular bold italic bold", kRegular, 0},
        {"regular bold italic bold", kBold, 1},
        {"regular bold italic bold", kItalic, 2},
        {"regular bold italic bold", kBoldItalic, -1},
        // Only the italic and bold bits are style bits.
        {"regular bold italic bold", 4, -1},
        {"regular bold italic bold", kBold | 4, -1},
        {"bold bold-italic regular", kRegular, 2},
        {"bold bold-italic regular", kBoldItalic, 1},
        {"bold bold-italic regular", kItalic, -1},
    };
    for (const StyleCase& c : cases)
        EXPECT_EQ(FaceByStyle(files.at(c.file), c.styleBits), c.face) << c.file << ", style " << c.styleBits;
}

TEST_F(FontFileTest, BytesThatAreNoFontHaveNoFace)
{
    const std::string regular = TestFileAreas::ReadFile(kDejaVuPath);
    // A collection header whose one font would start past the end.
    std::string pastTheEnd = "ttcf";
    AppendBig32(pastTheEnd, kCollectionVersion);
    AppendBig32(pastTheEnd, 1);
    AppendBig32(pastTheEnd, uint32_t(regular.size()));
    // The second entry is only the 12-byte header, which announces tables whose records are cut
    // off. The third is 16 bytes long, with an offset far beyond that.
    const std::string files[] = {"not a font at all", regular.substr(0, kSfntRecordsAt), pastTheEnd};
    for (const std::string& file : files)
        for (const int32_t style : {kRegular, kItalic, kBold, kBoldItalic})
            EXPECT_EQ(FaceByStyle(file, style), -1) << file.size() << " bytes, style " << style;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(regular.data());
    EXPECT_EQ(Font_FindFaceByStyle(nullptr, int32_t(regular.size()), kRegular), -1);
    EXPECT_EQ(Font_FindFaceByStyle(bytes, 0, kRegular), -1);
    // The control case: with the pointer and size both right, the same data has a face, so the two
    // failures above come from the arguments.
    EXPECT_EQ(Font_FindFaceByStyle(bytes, int32_t(regular.size()), kRegular), 0) << "the same bytes, whole";
}

// ---- Drawing ---------------------------------------------------------------------------------

TEST_F(FontFileTest, TextDrawnWithAFileFontLightsPixels)
{
    CFontVL* font = AddFont(32, 127);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(Start_Frame());
    Draw_Clear(kBlack);
    const uint32_t text[] = {'H', 'H', 0};
    font->Draw(text, 0xFFFFFF, 10, 10, 1.0f);
    // Draw only queues quads, so they have to reach the window before its pixels are read.
    VertexBatch_Flush();
    int32_t lit = 0;
    for (int32_t y = 0; y < kWindowHeight; ++y)
        for (int32_t x = 0; x < kWindowWidth; ++x)
        {
            const uint32_t pixel = TestGraphicsWindow::BackBufferPixel(x, y);
            // Only the lowest colour byte is tested, which is enough for white on black; faint
            // smoothed edges at or below half brightness do not count as lit.
            if ((pixel & 0xFF) > 0x80)
            {
                ++lit;
                EXPECT_GE(x, 10) << "left of the pen";
                // Two advances from the pen bound the text on the right; the vertical limits leave
                // a pixel of slack above and below the line.
                EXPECT_LT(x, 10 + 2 * font->GetGlyphAdvance('H')) << "past the text";
                EXPECT_GE(y, 9);
                EXPECT_LT(y, 10 + font->m_height + 1);
            }
        }
    // Each H: two stems and a bar, a few pixels wide and about 12 high.
    EXPECT_GT(lit, 40);
    End_Frame(false);
}

} // namespace
