// The game's text font (font 1): a crisp proportional pixel font drawn on a
// 5 x 9 grid (7 rows above the baseline, 2 for descenders), covering the
// printable ASCII codes 32..126 plus U+25AF, the engine's stand-in for a
// character the font lacks.
//
// Every glyph shares one cell height (kPixelFontCellHeight: a blank top row
// and the 9 grid rows), so the font's line height is that height. A glyph's
// width is its ink width; it is drawn at the pen (offset 0) and advances the
// pen by its width plus one blank column. Ink is white, fully opaque; the
// engine tints it with the draw colour.
#pragma once

#include "tools/assets/AssetImage.h"

#include <cstdint>
#include <string_view>
#include <vector>

constexpr int32_t kPixelFontFirstCode = 32;
constexpr int32_t kPixelFontLastCode = 126;
constexpr int32_t kPixelFontFallbackCode = 0x25AF;
constexpr int32_t kPixelFontGridWidth = 5;
constexpr int32_t kPixelFontGridRows = 9;
constexpr int32_t kPixelFontBaselineRow = 7; // cell row of the baseline's ink (1 + 6)
constexpr int32_t kPixelFontCellHeight = kPixelFontGridRows + 1;
constexpr int32_t kPixelFontSpaceWidth = 3;
constexpr int32_t kPixelFontLetterGap = 1;
// Atlas: glyphs in slots of 8 x 12 pixels, 16 a row, each glyph at (1, 1)
// of its slot, so at least two blank columns and rows separate neighbours
// (the engine samples one texel around each cell).
constexpr int32_t kPixelFontSlotWidth = 8;
constexpr int32_t kPixelFontSlotHeight = 12;
constexpr int32_t kPixelFontSlotsPerRow = 16;
constexpr int32_t kPixelFontSlotMargin = 1;

struct PixelFontGlyph
{
    uint16_t code = 0;
    int16_t x = 0; // cell in the atlas
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t shift = 0;  // advance of the pen
    int16_t offset = 0; // drawing offset from the pen
    AssetImage bitmap;  // width x height, the glyph's own pixels
};

struct PixelFont
{
    int32_t lineHeight = 0;
    std::vector<PixelFontGlyph> glyphs; // ascending by code
    AssetImage atlas;
};

// The whole font; the same bytes on every call.
PixelFont PixelFont_Make();
// The glyph for `code`, or null when the font has none.
const PixelFontGlyph* PixelFont_Find(const PixelFont& font, uint32_t code);
// Width in pixels of one line of text at scale 1: the sum of the advances,
// less the trailing letter gap. Bytes without a glyph count as the fallback.
int32_t PixelFont_TextWidth(const PixelFont& font, std::string_view text);
// Draws text with its top-left corner at (x, y), each font pixel a
// scale x scale block of `colour`; pixels outside the image are dropped.
void PixelFont_DrawText(const PixelFont& font, AssetImage& image, int32_t x, int32_t y, std::string_view text,
                        int32_t scale, uint32_t colour);
