// Script text: the current font and alignment, splitting UTF-8 text into
// lines (at line breaks and, with a wrap width, between words), measuring,
// and handing each placed line to the font's glyph drawing. A second,
// paragraph-aware layout (letter, line and paragraph spacing, justification)
// serves text elements on room layers.
//
// Main thread only.
#pragma once

#include <cstdint>

class CFontVL;

// ---- Limits and texts -------------------------------------------------------------

constexpr int32_t kTextNoFont = -1;
constexpr int32_t kTextAlignLeft = 0;    // also top
constexpr int32_t kTextAlignCentre = 1;  // also middle
constexpr int32_t kTextAlignRight = 2;   // also bottom
constexpr int32_t kTextAlignJustify = 3; // layout only
// A negative wrap width means no wrapping; this limit stands in for it.
constexpr int32_t kTextNoWrapLimit = 10000000;
constexpr uint32_t kTextOverlayColour = 0xFFFF00;
constexpr const char* kTextOverlayName = "Text";
constexpr const char* kTextUnableToFitFormat = "string \"%s\" with width %d - unable to fit\ncallstack - %s\n";

// ---- Line lists ---------------------------------------------------------------------

// One line: `text` points into the list's code-point array and is
// zero-terminated there. The layout fields are set by Text_LayoutText only.
struct TextLine
{
    TextLine* next;
    uint32_t* text;
    float xOffset;
    float y;
    float wordSpacing;
    float width;
    uint8_t lastOfParagraph;
    int32_t wordCount;
};

struct TextLines
{
    TextLine* first;
    int32_t count;
    uint32_t* codes; // owned, engine allocator
};

void TextLines_Free(TextLines* lines);

// ---- State --------------------------------------------------------------------------

void Text_SetFont(int32_t font);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
// Font -1, both alignments 0, draw colour to the game's default, alpha 255.
void Text_ResetState();
void Text_Shutdown();
// The current font when valid, else the default font (made on first use;
// null only when no default font can be made).
CFontVL* Text_FontInUse();

bool Text_IsWhitespace(uint32_t code);

// ---- Measuring, splitting and drawing ----------------------------------------------

// `text` may be null (no lines).
void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines* lines);
int32_t Text_GetWidth(const char* text, int32_t wrapWidth);
int32_t Text_GetHeight(const char* text, int32_t separation, int32_t wrapWidth);

void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y);
void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xScale,
                          float yScale, float angle);
void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, uint32_t colour1,
                     uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xScale,
                                float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                                uint32_t colour4, float alpha);

// The paragraph-aware layout. `alignment` holds the horizontal alignment in
// its low byte (0..3) and the vertical one above it; returns the horizontal
// alignment.
int32_t Text_LayoutText(const char* text, TextLines* lines, float wrapWidth, float boxHeight, float letterSpacing,
                        float lineSpacing, float paragraphSpacing, int32_t alignment, bool wrap, float* outWidth,
                        float* outHeight);
void Text_DrawLayout(const TextLines* lines, float x, float y, float spacing);

// ---- Services of the default font's sources ------------------------------------------

// Where the built-in fonts come from, filled by Wire_TextFontServices
// (Files/Run/Wiring.h). The default font is made once, at its first use, from
// the sources of the game data's format (the header's major version above 1
// is the newer format). Every member may be null: then no default font can
// be made for that format and text measures and draws as nothing.
struct TextFontServices
{
    // Newer game data: the font built from the built-in default font record.
    CFontVL* (*makeDefaultFont)();
    // Older game data: the back end's 256 x 128 debug glyph texture id (made
    // and registered by the callee; -1 when none) and its glyph table (4
    // bytes per code from 32 to 136).
    int32_t (*debugGlyphTexture)();
    const uint8_t* (*debugGlyphRects)();
    // Forgets the debug glyph texture at shutdown.
    void (*forgetDebugGlyphTexture)();
};
void Text_SetFontServices(const TextFontServices* services);
const TextFontServices& Text_FontServices();

// interface settled
