// Fonts made while the game runs: from a font file rasterised by FreeType
// (glyphs get pixels in the font's glyph cache when first looked up), or from
// a sprite whose frames are the characters. Both kinds join the common font
// table and are looked up, measured and drawn like data fonts.
//
// Main thread only.
#pragma once

#include <cstdint>

class CFontVL;

// ---- Table helpers -------------------------------------------------------------------
// Each appends the new font as "__newfont<handle>" and returns its handle, or
// -1 when the font could not be built (nothing is added then).

// `antialias`: the switch of font_add_enable_aa.
int32_t Font_AddFromFile(const char* fileName, bool bold, bool italic, int32_t first, float size, int32_t last,
                         bool antialias);
// Characters first, first + 1, ... for as many as the sprite has frames.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// `characters` (UTF-8) names the frames in order.
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
// For a handle inside the table: when the new sprite font is valid it takes
// the slot (the old font is destroyed, the asset name stays) and the answer
// is true; otherwise the slot is unchanged. False outside the table.
bool Font_ReplaceSprite(int32_t handle, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t handle, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);

// ---- Faces of a font file ------------------------------------------------------------

// Style bits of a face: FreeType's style flags.
constexpr int32_t kFontStyleItalic = 1;
constexpr int32_t kFontStyleBold = 2;
// Index of the first face of the font file (`length` bytes; one font or a
// collection) whose italic and bold bits equal `styleBits`; -1 when no face
// has that style or the bytes hold no font. Each face is opened and closed
// in turn.
int32_t Font_FindFaceByStyle(const uint8_t* bytes, int32_t length, int32_t styleBits);

// ---- Services of the font table (FontRuntimeServices, Files/Font/Font.h) ------------------

// Starts FreeType once: 0, or FreeType's error code.
int FontRuntime_InitLibrary();
// Closes a file font's face and frees the glyph records it allocated.
void FontRuntime_ReleaseFace(CFontVL* font);
// Frees the cells of the font's glyph cache and the cache record.
void FontRuntime_FreeCacheCells(CFontVL* font);
// Renders the glyph at `index` into the cache when it has no pixels and
// stamps its cell with the graphics frame counter.
void FontRuntime_TouchGlyph(CFontVL* font, int32_t index);
