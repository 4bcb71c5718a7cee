/*
 * Turns a table of letter shapes written as text into a proportional font, then measures and draws
 * text with it. Building parses each shape, trims it to its inked columns and copies the result
 * into an atlas slot; the position in the table fixes both the slot and the place in the glyph
 * list. Lookup is a binary search over that list. Measuring and drawing share one fallback rule
 * and the same advances, so a drawn line is as wide as its measured width times the scale. Text is
 * read byte by byte, so a multi-byte UTF-8 character shows as several fallback glyphs.
 */
#include "tools/assets/PixelFont.h"

#include <algorithm>
#include <cstddef>

namespace
{

// Each glyph as up to nine rows of five columns ('#' ink), rows separated
// by blanks; missing rows are blank. Rows 0..6 stand above the baseline,
// rows 7 and 8 hold descenders. Capitals use the full 7 rows, lower case
// letters a 5-row x-height (rows 2..6).
struct GlyphShape
{
    uint16_t code;
    const char* rows;
};

// Keep the entries in ascending code order, because PixelFont_Find searches the glyphs made from
// them with lower_bound. An entry inserted in the middle moves all later glyphs to other atlas
// slots.
constexpr GlyphShape kShapes[] = {
    {' ', ""},
    {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
    {'"', ".#.#. .#.#."},
    {'#', ".#.#. ##### .#.#. .#.#. ##### .#.#."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."},
    {'%', "##..# ##..# ...#. ..#.. .#... #..## #..##"},
    {'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#"},
    {'\'', "..#.. ..#.."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."},
    {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'*', "..... ..#.. #.#.# .###. #.#.# ..#.."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.."},
    {',', "..... ..... ..... ..... ..... ..#.. ..#.. .#..."},
    {'-', "..... ..... ..... ####."},
    {'.', "..... ..... ..... ..... ..... ..... ..#.."},
    {'/', "....# ....# ...#. ..#.. .#... #.... #...."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."},
    {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {':', "..... ..... ..#.. ..... ..... ..#.."},
    {';', "..... ..... ..#.. ..... ..... ..#.. ..#.. .#..."},
    {'<', "...#. ..#.. .#... #.... .#... ..#.. ...#."},
    {'=', "..... ..... ##### ..... ##### "},
    {'>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..."},
    {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'@', ".###. #...# #.### #.#.# #.##. #.... .####"},
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "###.. #..#. #...# #...# #...# #..#. ###.."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {'\\', "#.... #.... .#... ..#.. ...#. ....# ....#"},
    {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'^', "..#.. .#.#. #...#"},
    {'_', "..... ..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.."},
    {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."},
    {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"},
    {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."},
    {'g', "..... ..... .#### #...# #...# #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"},
    {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##.."},
    {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'m', "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"},
    {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... ####. #...# #...# #...# ####. #.... #...."},
    {'q', "..... ..... .#### #...# #...# #...# .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."},
    {'s', "..... ..... .#### #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."},
    {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."},
    {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"},
    {'y', "..... ..... #...# #...# #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"},
    {'{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..."},
    {'~', "..... ..... .#... #.#.# ...#."},
    {0x25AF, "####. #..#. #..#. #..#. #..#. #..#. ####."},
};
constexpr size_t kShapeCount = sizeof(kShapes) / sizeof(kShapes[0]);
constexpr uint32_t kInk = AssetImage_Pack(255, 255, 255, 255);

// The shape as a grid: grid[row][column], true where there is ink.
struct Grid
{
    bool ink[kPixelFontGridRows][kPixelFontGridWidth] = {};
};

// Walks the string with a row and column cursor: a blank ends the row, any other character fills
// one cell. Rows the string leaves out stay false from the grid's initialiser, so an empty string
// gives a grid without ink.
Grid ParseShape(const char* rows)
{
    Grid grid;
    int32_t row = 0;
    int32_t column = 0;
    for (const char* p = rows; *p != '\0' && row < kPixelFontGridRows; ++p)
    {
        if (*p == ' ')
        {
            // A trailing blank, as in the shape of '=', only moves on to a row that stays empty.
            ++row;
            column = 0;
            continue;
        }
        // Characters beyond the fifth column are dropped instead of being written past the row.
        if (column < kPixelFontGridWidth)
            grid.ink[row][column] = (*p == '#');
        ++column;
    }
    return grid;
}

bool ColumnHasInk(const Grid& grid, int32_t column)
{
    for (int32_t row = 0; row < kPixelFontGridRows; ++row)
        if (grid.ink[row][column])
            return true;
    return false;
}

// Keeps only the span from the first to the last inked column, so '!' becomes 1 pixel wide, '1'
// becomes 3 and 'A' stays 5. Blank columns inside the span, as in '"', are kept.
PixelFontGlyph MakeGlyph(const GlyphShape& shape, size_t slot)
{
    const Grid grid = ParseShape(shape.rows);
    int32_t first = kPixelFontGridWidth;
    int32_t last = -1;
    for (int32_t column = 0; column < kPixelFontGridWidth; ++column)
    {
        if (ColumnHasInk(grid, column))
        {
            first = std::min(first, column);
            last = column;
        }
    }
    // Without ink, last is still -1 and there is no span to measure, so the space glyph takes a
    // fixed width of 3 and returns below before any pixel is set.
    const bool blank = last < 0;
    const int32_t width = blank ? kPixelFontSpaceWidth : last - first + 1;

    PixelFontGlyph glyph;
    glyph.code = shape.code;
    // 'A' is entry 33, so it sits in slot column 33 % 16 = 1 and slot row 33 / 16 = 2, which puts
    // its cell at x = 1 * 8 + 1 = 9 and y = 2 * 12 + 1 = 25.
    glyph.x = static_cast<int16_t>(int32_t(slot) % kPixelFontSlotsPerRow * kPixelFontSlotWidth + kPixelFontSlotMargin);
    glyph.y = static_cast<int16_t>(int32_t(slot) / kPixelFontSlotsPerRow * kPixelFontSlotHeight + kPixelFontSlotMargin);
    glyph.width = static_cast<int16_t>(width);
    glyph.height = static_cast<int16_t>(kPixelFontCellHeight);
    glyph.shift = static_cast<int16_t>(width + kPixelFontLetterGap);
    glyph.offset = 0;
    glyph.bitmap = AssetImage_Make(width, kPixelFontCellHeight);
    if (blank)
        return glyph;
    // Grid row 0 goes to bitmap row 1, which leaves the cell's top row blank, and the first inked
    // column goes to bitmap column 0.
    for (int32_t row = 0; row < kPixelFontGridRows; ++row)
        for (int32_t column = first; column <= last; ++column)
            if (grid.ink[row][column])
                glyph.bitmap.rgba[size_t(row + 1) * size_t(width) + size_t(column - first)] = kInk;
    return glyph;
}

// Copies without bounds checks. That holds because a glyph of at most 5 x 10 pixels, placed 1
// pixel into its slot, ends inside the 8 x 12 slot; a larger grid or margin needs larger slots.
void Blit(AssetImage& atlas, const PixelFontGlyph& glyph)
{
    for (int32_t y = 0; y < glyph.bitmap.height; ++y)
        for (int32_t x = 0; x < glyph.bitmap.width; ++x)
            atlas.rgba[size_t(glyph.y + y) * size_t(atlas.width) + size_t(glyph.x + x)] =
                glyph.bitmap.rgba[size_t(y) * size_t(glyph.bitmap.width) + size_t(x)];
}

} // namespace

PixelFont PixelFont_Make()
{
    PixelFont font;
    font.lineHeight = kPixelFontCellHeight;
    font.glyphs.reserve(kShapeCount);
    for (size_t i = 0; i < kShapeCount; ++i)
        font.glyphs.push_back(MakeGlyph(kShapes[i], i));
    // Rounds up to whole rows: 96 shapes give (96 + 15) / 16 = 6 rows and an atlas of 128 x 72,
    // and a 97th shape would open a seventh row.
    const int32_t slotRows = (int32_t(kShapeCount) + kPixelFontSlotsPerRow - 1) / kPixelFontSlotsPerRow;
    font.atlas = AssetImage_Make(kPixelFontSlotsPerRow * kPixelFontSlotWidth, slotRows * kPixelFontSlotHeight);
    for (const PixelFontGlyph& glyph : font.glyphs)
        Blit(font.atlas, glyph);
    return font;
}

const PixelFontGlyph* PixelFont_Find(const PixelFont& font, uint32_t code)
{
    const auto it = std::lower_bound(font.glyphs.begin(), font.glyphs.end(), code,
                                     [](const PixelFontGlyph& g, uint32_t c) { return g.code < c; });
    // lower_bound finds the first code that is not less than the wanted one, which may be a
    // different glyph: a search for 200 lands on 0x25AF. Hence the test for equality.
    if (it == font.glyphs.end() || it->code != code)
        return nullptr;
    // The pointer refers into font.glyphs, so it lasts only as long as that vector is neither
    // changed nor destroyed.
    return &*it;
}

namespace
{

// Still returns null when the font lacks the fallback glyph as well, as a default-constructed
// PixelFont does. Both callers then skip the byte without moving on.
const PixelFontGlyph* GlyphOrFallback(const PixelFont& font, unsigned char byte)
{
    const PixelFontGlyph* glyph = PixelFont_Find(font, byte);
    return glyph != nullptr ? glyph : PixelFont_Find(font, kPixelFontFallbackCode);
}

} // namespace

int32_t PixelFont_TextWidth(const PixelFont& font, std::string_view text)
{
    int32_t width = 0;
    for (const char c : text)
    {
        const PixelFontGlyph* glyph = GlyphOrFallback(font, static_cast<unsigned char>(c));
        if (glyph != nullptr)
            width += glyph->shift;
    }
    // "Hi" adds 6 for 'H' and 4 for 'i', and taking off the last gap gives 9. Empty text must not
    // end up at -1.
    return width > 0 ? width - kPixelFontLetterGap : 0;
}

// Overwrites pixels without blending, so the alpha of `colour` is stored as given. The glyph
// bitmap only decides which blocks are painted. There is no line breaking: a newline byte has no
// glyph and is drawn as the fallback.
void PixelFont_DrawText(const PixelFont& font, AssetImage& image, int32_t x, int32_t y, std::string_view text,
                        int32_t scale, uint32_t colour)
{
    if (scale <= 0)
        return;
    int32_t pen = x;
    for (const char c : text)
    {
        const PixelFontGlyph* glyph = GlyphOrFallback(font, static_cast<unsigned char>(c));
        if (glyph == nullptr)
            continue;
        const AssetImage& bitmap = glyph->bitmap;
        for (int32_t gy = 0; gy < bitmap.height; ++gy)
        {
            for (int32_t gx = 0; gx < bitmap.width; ++gx)
            {
                if (AssetImage_Alpha(bitmap.rgba[size_t(gy) * size_t(bitmap.width) + size_t(gx)]) == 0)
                    continue;
                for (int32_t sy = 0; sy < scale; ++sy)
                {
                    for (int32_t sx = 0; sx < scale; ++sx)
                    {
                        // With the pen at 10 and scale 4, font column 2 covers image columns 18 to
                        // 21.
                        const int32_t px = pen + (glyph->offset + gx) * scale + sx;
                        const int32_t py = y + gy * scale + sy;
                        // Clipping works per pixel, so text may start at negative coordinates or
                        // run off the image and still show the part that fits.
                        if (px >= 0 && py >= 0 && px < image.width && py < image.height)
                            image.rgba[size_t(py) * size_t(image.width) + size_t(px)] = colour;
                    }
                }
            }
        }
        pen += glyph->shift * scale;
    }
}
