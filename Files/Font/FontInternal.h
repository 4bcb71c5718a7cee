// What the font files share among themselves.
#pragma once

#include <cstdint>

class CFontVL;
struct FontGlyphInfo;

// The packed range word of a FONT record (first code, charset, antialias
// level + 1): sets the first code, and the charset and antialias level when
// their bytes are not 0.
void FontRange_Apply(CFontVL* font, uint32_t range);

// Gradient colours over a measured width W: c1 to c2 along the top, c4 to c3
// along the bottom.
struct FontGradient
{
    uint32_t c1, c2, c3, c4;
    float width;
};
// The corner colours (top-left, top-right, bottom-right, bottom-left) of a
// glyph whose left pen distance from the start is a and whose advance is d.
void FontGradient_Colours(const FontGradient& gradient, float a, float d, uint32_t out[4]);

// Sprite fonts: each glyph's width field is a frame of the font's sprite.
// `spacing` moves the pen after each found glyph; with a gradient, non-space
// glyphs get its colours and `colour` is unused.
struct FontSpriteLine
{
    float x, y;
    float lift; // the pen starts this far above (x, y), turned with the text
    float xScale, yScale;
    float angle; // degrees; below the rotation threshold the text is not turned
    float alpha;
    float spacing;
    uint32_t colour;
    const FontGradient* gradient;
};
void FontSprite_DrawLine(CFontVL& font, const uint32_t* codes, const FontSpriteLine& line);

// Empties the table and sizes it to `count` empty slots (count = capacity).
void FontTable_Resize(int32_t count);
// Fills an empty slot; the table takes both the font and the name.
void FontTable_Set(int32_t handle, CFontVL* font, char* name);
// Appends a font to the table (growing it by 5 slots when full) under the
// name "__newfont<handle>"; returns the handle, or -1 (the font is
// destroyed) when the table cannot grow.
int32_t FontTable_Append(CFontVL* font);
// Puts a font in a slot inside the table, destroying the one there; the
// slot's name stays.
void FontTable_Replace(int32_t handle, CFontVL* font);
