// The fonts text falls back on when no valid font is selected.
//
// Older game data: the runner's built-in 256 x 128 glyph image (the one the
// debug overlay draws with), registered as a texture of its own, with the
// overlay's glyph rectangles for codes 32 to 136.
//
// Newer game data: a font made from the runner's built-in font description,
// "default" of size 12: the same pixel glyphs drawn at twice their size but
// trimmed to their own width (proportional, two texels apart), a line
// 16 texels high, and a box glyph at U+25AF that stands for every character
// the font lacks. Its atlas is a PNG made once, the first time it is asked
// for.
//
// Main thread only.
#pragma once

#include <cstdint>

class CFontVL;
struct FontBuiltinRecord;

// The texture id of the built-in glyph image, made and registered on first
// use; -1 when it cannot be made (no graphics).
int32_t DefaultFont_DebugGlyphTexture();
// Four bytes per code from 32 to 136: x, y, width and height in the image.
const uint8_t* DefaultFont_DebugGlyphRects();
// Drops the remembered id; the texture itself belongs to the texture table.
void DefaultFont_ForgetDebugGlyphTexture();

// ---- The built-in font description ----------------------------------------------------

constexpr const char* kDefaultFontAssetName = "__default_font";
constexpr const char* kDefaultFontFamily = "default";
constexpr int32_t kDefaultFontSize = 12;
constexpr int32_t kDefaultFontFirst = 32;
constexpr int32_t kDefaultFontLast = 126;
constexpr uint16_t kDefaultFontBoxCode = 0x25AF;
// Texels per pixel of a glyph picture.
constexpr int32_t kDefaultFontScale = 2;
// Every glyph's height: the picture and two blank rows below it.
constexpr int32_t kDefaultFontLineHeight = 16;
// Texels from the end of one glyph's picture to the next one's start.
constexpr int32_t kDefaultFontGap = 2;
constexpr int32_t kDefaultFontSpaceShift = 8;
// The atlas: cells of 16 x 20 texels, 16 to a row, the glyph at (1, 1) in
// its cell, so that every glyph has a blank border for the quads' one-texel
// margin.
constexpr int32_t kDefaultFontAtlasWidth = 256;
constexpr int32_t kDefaultFontAtlasHeight = 128;
constexpr int32_t kDefaultFontCellWidth = 16;
constexpr int32_t kDefaultFontCellHeight = 20;
constexpr int32_t kDefaultFontGlyphInset = 1;

// The description, made on first use; it lives until the process ends.
const FontBuiltinRecord& DefaultFont_Record();
// A new font from it (the text module's default font of newer game data).
CFontVL* DefaultFont_Make();
