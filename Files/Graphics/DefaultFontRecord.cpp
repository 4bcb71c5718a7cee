// The built-in font description of newer game data: glyph records and a PNG
// atlas drawn from the runner's pixel glyphs, made once.
#include "Files/Font/Font.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/DefaultFont.h"
#include "Linux/EmbeddedImages.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Codes 32 to 126, then the box.
constexpr int32_t kPixelGlyphCount = kDefaultFontLast - kDefaultFontFirst + 1;
// 95 codes and the box make 96 glyphs.
constexpr int32_t kGlyphCount = kPixelGlyphCount + 1;
constexpr int32_t kCellsPerRow = kDefaultFontAtlasWidth / kDefaultFontCellWidth;
constexpr int kRgba = 4;
constexpr uint8_t kOpaque = 255;
// The box: an outline as tall and wide as the pictures.
constexpr uint8_t kBoxColumns[kPixelGlyphColumns] = {0x7F, 0x41, 0x41, 0x41, 0x7F};

// The scaled picture and a blank texel on either side must fit a cell, or neighbours would bleed
// into each other: at 16 texels up to 7 columns fit, 7 * 2 + 2.
static_assert(kPixelGlyphColumns * kDefaultFontScale + 2 * kDefaultFontGlyphInset <= kDefaultFontCellWidth);
static_assert(kPixelGlyphRows * kDefaultFontScale <= kDefaultFontLineHeight);
static_assert(kDefaultFontLineHeight + 2 * kDefaultFontGlyphInset <= kDefaultFontCellHeight);
// The glyph count is rounded up to whole rows: (96 + 15) / 16 = 6 rows of 20 texels take 120 of
// the 128 available.
static_assert((kGlyphCount + kCellsPerRow - 1) / kCellsPerRow * kDefaultFontCellHeight <= kDefaultFontAtlasHeight);

// The columns of a picture that hold a pixel.
struct UsedColumns
{
    // An empty picture, such as a space, is {0, 0}.
    int first;
    int count;
};

UsedColumns UsedColumnsOf(const uint8_t* columns)
{
    // Blank columns are trimmed only at the sides. Columns 0, 0x41, 0, 0x7F, 0 give first 1 and
    // last 3, so a count of 3 with the gap inside it.
    int first = -1;
    int last = -1;
    for (int c = 0; c < kPixelGlyphColumns; ++c)
    {
        if (columns[c] == 0)
            continue;
        if (first < 0)
            first = c;
        last = c;
    }
    return first < 0 ? UsedColumns{0, 0} : UsedColumns{first, last - first + 1};
}

const uint8_t* ColumnsAt(int32_t index)
{
    // The index past the last code is the box, here and in CodeAt; the two must agree, or a
    // picture would be filed under the wrong code.
    return index < kPixelGlyphCount ? EmbeddedImages_GlyphColumns(kDefaultFontFirst + index) : kBoxColumns;
}

uint16_t CodeAt(int32_t index)
{
    return index < kPixelGlyphCount ? static_cast<uint16_t>(kDefaultFontFirst + index) : kDefaultFontBoxCode;
}

// Opaque texels for the used columns, from (x, y) on; the rest of the atlas
// is transparent white.
void DrawPicture(uint8_t* rgba, const uint8_t* columns, UsedColumns used, int x, int y)
{
    for (int c = 0; c < used.count; ++c)
        for (int r = 0; r < kPixelGlyphRows; ++r)
        {
            // Each byte is one column of the picture, with bit 0 as its top row.
            if (((columns[used.first + c] >> r) & 1) == 0)
                continue;
            for (int dy = 0; dy < kDefaultFontScale; ++dy)
                for (int dx = 0; dx < kDefaultFontScale; ++dx)
                {
                    // Example: pixel column 0, row 1 of a glyph at (1, 1) begins at atlas row 1 +
                    // 1 * 2 = 3, column 1, so at texel 3 * 256 + 1 = 769, and covers a 2 x 2 block
                    // from there.
                    const size_t texel = static_cast<size_t>(y + r * kDefaultFontScale + dy) * kDefaultFontAtlasWidth +
                                         static_cast<size_t>(x + c * kDefaultFontScale + dx);
                    // Only alpha is written, as MakeRecord has already made every texel white.
                    rgba[texel * kRgba + 3] = kOpaque;
                }
        }
}

FontBuiltinGlyph GlyphAt(int32_t index, UsedColumns used, int x, int y)
{
    // Three used columns give a width of 6 and a shift of 6 + 2 = 8. A blank glyph has width 0, so
    // it needs the fixed shift to advance at all.
    const auto width = static_cast<int16_t>(used.count * kDefaultFontScale);
    const auto shift = static_cast<int16_t>(used.count == 0 ? kDefaultFontSpaceShift : width + kDefaultFontGap);
    return FontBuiltinGlyph{CodeAt(index),
                            static_cast<int16_t>(x),
                            static_cast<int16_t>(y),
                            width,
                            static_cast<int16_t>(kDefaultFontLineHeight),
                            shift,
                            0,
                            0,
                            nullptr};
}

// The record points into glyphs and at png, so all of it lives together in static storage and must
// not be moved or freed while a font may read it.
struct RecordStore
{
    FontBuiltinGlyph glyphs[kGlyphCount];
    uint8_t* png;
    FontBuiltinRecord record;
    bool made;
};
// Zeroed at start, so made is false until MakeRecord has run.
RecordStore s_Store = {};

void MakeRecord()
{
    // 256 * 128 = 32768 texels, at four bytes each 131072 bytes.
    const size_t texels = static_cast<size_t>(kDefaultFontAtlasWidth) * kDefaultFontAtlasHeight;
    auto* rgba = static_cast<uint8_t*>(ZK_ALLOC(texels * kRgba));
    // White everywhere, so that filtering at the edges stays white.
    memset(rgba, kOpaque, texels * kRgba);
    // Clearing alpha alone leaves the white in place under the transparent texels.
    for (size_t i = 0; i < texels; ++i)
        rgba[i * kRgba + 3] = 0;
    for (int32_t i = 0; i < kGlyphCount; ++i)
    {
        // The index runs along the rows of cells. Code 65 has index 33, so column 1 and row 2, and
        // its glyph starts at (17, 41); the box, index 95, starts at (241, 101).
        const int x = (i % kCellsPerRow) * kDefaultFontCellWidth + kDefaultFontGlyphInset;
        const int y = (i / kCellsPerRow) * kDefaultFontCellHeight + kDefaultFontGlyphInset;
        const uint8_t* columns = ColumnsAt(i);
        const UsedColumns used = UsedColumnsOf(columns);
        DrawPicture(rgba, columns, used, x, y);
        s_Store.glyphs[i] = GlyphAt(i, used, x, y);
    }
    int pngSize = 0;
    s_Store.png = Bitmap_MakePNG(rgba, kDefaultFontAtlasWidth, kDefaultFontAtlasHeight, &pngSize);
    // The raw texels are needed only for the encoding; the PNG stays allocated because the record
    // refers to it.
    ZK_FREE(rgba);
    s_Store.record = FontBuiltinRecord{kDefaultFontAssetName,
                                       kDefaultFontFamily,
                                       kDefaultFontSize,
                                       0,
                                       0,
                                       static_cast<uint32_t>(kDefaultFontFirst),
                                       kDefaultFontLast,
                                       1.0f,
                                       1.0f,
                                       kGlyphCount,
                                       s_Store.glyphs,
                                       0,
                                       static_cast<uint32_t>(pngSize),
                                       s_Store.png};
    // Set last, once every part of the record is filled in.
    s_Store.made = true;
}

} // namespace

const FontBuiltinRecord& DefaultFont_Record()
{
    // There is no lock around this test, which is why the font must be asked for on the main
    // thread only.
    if (!s_Store.made)
        MakeRecord();
    return s_Store.record;
}

CFontVL* DefaultFont_Make()
{
    // Each call makes another font, but all of them are built from the one shared description.
    return new CFontVL(DefaultFont_Record());
}
