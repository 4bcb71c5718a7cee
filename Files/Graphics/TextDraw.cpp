// Text state, the simple line splitter, measuring and drawing.
#include "Files/Graphics/TextDraw.h"

#include "Files/Base/Console.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StackTrace.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/TextDrawInternal.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/Support.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace
{

// Turns script text into placed lines and hands them to a font. The text is decoded into one
// code-point array, which the splitters cut into lines by writing zeros over breaks and spaces, so
// a line is just a pointer into that array and lives as long as its list. Measuring and drawing
// share this path through PreparedText or Text_SplitLines. Font, alignment and the lazily made
// default font sit in one static state that the draws read when called. The list must start out
// zeroed, because splitting first frees what it held.
constexpr uint32_t kCodeLineFeed = 10;
constexpr uint32_t kCodeCarriageReturn = 13;
constexpr uint32_t kCodeSpace = 32;
constexpr int32_t kDebugFontFirst = 32;
constexpr int32_t kDebugFontLast = 136;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// The whitespace set: single codes and inclusive ranges.
struct CodeRange
{
    uint32_t first;
    uint32_t last;
};
// Zero counts as whitespace, so scans for the end of a word also stop at the terminator. Codes 160
// and 8199, the no-break and figure spaces, lie outside the ranges and so do not end a word.
constexpr CodeRange kWhitespace[] = {{0, 0},       {9, 13},      {32, 32},      {133, 133},
                                     {5760, 5760}, {6158, 6158}, {8192, 8198},  {8200, 8205},
                                     {8232, 8233}, {8287, 8287}, {12288, 12288}};

struct TextState
{
    int32_t font = kTextNoFont;
    int32_t hAlign = kTextAlignLeft;
    int32_t vAlign = kTextAlignLeft;
    // Owned here and made at most once per set of services. The flag below records that an attempt
    // was made, so a failed attempt is not repeated on each measure or draw.
    CFontVL* defaultFont = nullptr;
    bool defaultFontTried = false;
    TextFontServices services = {};
};
TextState s_Text;

bool IsBreak(uint32_t c)
{
    return c == kCodeLineFeed || c == kCodeCarriageReturn;
}

// Ends a line at the break at codes[at] (a CR LF or LF CR pair is one
// break); the index after the break.
int32_t EndAtBreak(uint32_t* codes, int32_t at)
{
    const uint32_t c = codes[at];
    codes[at] = 0;
    const uint32_t partner = c == kCodeLineFeed ? kCodeCarriageReturn : kCodeLineFeed;
    // Reading one past the break stays inside the array, since a zero follows the last code. Two
    // equal breaks are not a pair: LF LF ends two lines, the second of them empty, while CR LF
    // ends one.
    if (codes[at + 1] == partner)
    {
        codes[at + 1] = 0;
        return at + 2;
    }
    return at + 1;
}

// Appends through the caller's tail pointer, so adding a line needs no walk of the list. The
// allocation is zeroed, which leaves the next pointer null and the layout fields at zero. The line
// borrows its text and does not own it.
void AddLine(TextLines* lines, TextLine** tail, uint32_t* text)
{
    auto* line = static_cast<TextLine*>(ZK_ALLOC_ZEROED(sizeof(TextLine)));
    line->text = text;
    if (*tail != nullptr)
        (*tail)->next = line;
    else
        lines->first = line;
    *tail = line;
    ++lines->count;
}

// Trims whitespace before `end` (down to `start`) and terminates there.
void TrimAndTerminate(uint32_t* codes, int32_t start, int32_t end)
{
    while (end > start && Text_IsWhitespace(codes[end - 1]))
        --end;
    codes[end] = 0;
}

// Cuts at breaks only and keeps inner empty lines: "a", LF, LF, "b" gives "a", "" and "b". A break
// at the very end adds no empty line after it, and empty text gives no lines.
void SplitUnwrapped(TextLines* lines, uint32_t* codes, int32_t length)
{
    TextLine* tail = nullptr;
    int32_t start = 0;
    int32_t i = 0;
    while (i < length)
    {
        if (!IsBreak(codes[i]))
        {
            ++i;
            continue;
        }
        const int32_t next = EndAtBreak(codes, i);
        AddLine(lines, &tail, codes + start);
        start = i = next;
    }
    if (start < length)
        AddLine(lines, &tail, codes + start);
}

char* CallStackText()
{
    int count = 0;
    char** stackLines = StackTrace_CollectLines(&count);
    // One byte for the terminator, then each line plus its line feed: lines of 3 and 5 characters
    // need 1 + 4 + 6 = 11. The zeroed buffer is already an empty string, which the first strcat
    // relies on. The caller releases the result with ZK_FREE.
    size_t bytes = 1;
    for (int i = 0; i < count; ++i)
        bytes += strlen(stackLines[i]) + 1;
    auto* text = static_cast<char*>(ZK_ALLOC_ZEROED(bytes));
    for (int i = 0; i < count; ++i)
    {
        strcat(text, stackLines[i]);
        strcat(text, "\n");
    }
    StackTrace_FreeLines(stackLines, count);
    return text;
}

void ReportUnableToFit(const char* text, int32_t wrapWidth)
{
    char* stack = CallStackText();
    g_pConsole->Output(kTextUnableToFitFormat, text, wrapWidth, stack);
    ZK_FREE(stack);
}

// Greedy wrapping: each pass measures as many codes as fit, then ends the line at a break, at
// whitespace or at the last space that fitted. With 10 units per code and a width of 35, "ab cd"
// runs to 40 at the fourth code, steps back to "c", finds the space before it and yields "ab",
// then "cd". The original text is passed only for the error report, since the codes have been cut
// up by then.
void SplitWrapped(TextLines* lines, uint32_t* codes, int32_t length, int32_t wrapWidth, CFontVL* font, const char* text)
{
    TextLine* tail = nullptr;
    int32_t start = 0;
    while (start < length)
    {
        // Leading spaces are dropped on every line, including the first. The terminator stops this
        // loop when only spaces remain, and no line is added for them.
        while (codes[start] == kCodeSpace)
            ++start;
        int32_t at = start;
        int32_t sum = 0;
        while (codes[at] != 0 && !IsBreak(codes[at]))
        {
            // Without a font every advance counts as 0, so a positive width causes no wrapping and
            // only breaks split the text.
            sum += font != nullptr ? font->GetGlyphAdvance(codes[at]) : 0;
            ++at;
            if (sum >= wrapWidth)
                break;
        }
        // Only an overshoot gives the last code back. On an exact fit `at` stays just past it, so
        // a space or break that follows can end the line without costing a word.
        if (sum > wrapWidth)
            --at;
        const uint32_t c = codes[at];
        if (IsBreak(c))
        {
            const int32_t next = EndAtBreak(codes, at);
            AddLine(lines, &tail, codes + start);
            start = next;
            continue;
        }
        // The rest of the text fitted. The terminator is already in place, so nothing has to be
        // cut.
        if (c == 0)
        {
            if (at > start)
                AddLine(lines, &tail, codes + start);
            return;
        }
        // Breaks and the terminator were handled above, so this means the first code alone is
        // wider than the wrap width. Splitting stops here: lines already added remain and the rest
        // of the text is dropped.
        if (at == start)
        {
            ReportUnableToFit(text, wrapWidth);
            return;
        }
        // The limit fell exactly between two words, so the whole measured stretch is kept. Further
        // spaces after this one are skipped at the top of the next pass.
        if (Text_IsWhitespace(c))
        {
            TrimAndTerminate(codes, start, at);
            AddLine(lines, &tail, codes + start);
            start = at + 1;
            continue;
        }
        // The limit fell inside a word, so look back for a space. Only code 32 counts here, not
        // the other whitespace codes, and `start` itself is no candidate because it would leave an
        // empty line.
        int32_t space = at - 1;
        while (space > start && codes[space] != kCodeSpace)
            --space;
        if (space > start)
        {
            TrimAndTerminate(codes, start, space);
            AddLine(lines, &tail, codes + start);
            start = space + 1;
            continue;
        }
        // No space to break at: the word stays whole.
        while (!Text_IsWhitespace(codes[at]))
            ++at;
        // The overlong word ran up to a line break, which must be consumed as a pair where it is
        // one. Treating it as plain whitespace would turn CR LF into an extra empty line.
        if (IsBreak(codes[at]))
        {
            const int32_t next = EndAtBreak(codes, at);
            AddLine(lines, &tail, codes + start);
            start = next;
            continue;
        }
        // Remember the terminator before overwriting the position: past it there is no text, and
        // `start` must not move beyond the end.
        const bool atEnd = codes[at] == 0;
        codes[at] = 0;
        AddLine(lines, &tail, codes + start);
        if (atEnd)
            return;
        start = at + 1;
    }
}

// Width of the widest line; the font may be null (nothing measures).
int32_t WidestLine(const TextLines& lines, CFontVL* font)
{
    int32_t widest = 0;
    for (const TextLine* line = lines.first; line != nullptr; line = line->next)
    {
        const int32_t w = font != nullptr ? font->MeasureWidth(line->text, 0.0f) : 0;
        if (w > widest)
            widest = w;
    }
    return widest;
}

// Shift from the anchor to the line's left edge. Halving is in whole units, so a centred width of
// 15 moves by -7, whereas the rotated path uses -7.5.
int32_t HorizontalOffset(int32_t width)
{
    if (s_Text.hAlign == kTextAlignCentre)
        return -(width / 2);
    if (s_Text.hAlign == kTextAlignRight)
        return -width;
    return 0;
}

// Opens the overlay timing bar for the length of a drawing operation.
class TextTimingScope
{
  public:
    TextTimingScope() { Overlay_TimingBegin(kTextOverlayColour, kTextOverlayName); }
    ~TextTimingScope() { Overlay_TimingEnd(); }
    TextTimingScope(const TextTimingScope&) = delete;
    TextTimingScope& operator=(const TextTimingScope&) = delete;
};

// Splits the text with the font in use; the separation resolved.
struct PreparedText
{
    TextLines lines = {};
    CFontVL* font = nullptr;
    int32_t separation = 0;
    // A negative separation asks for the font's line height. The list is zeroed by its initialiser
    // before Text_SplitLines frees its old contents, and the destructor frees the new ones on
    // every way out of the caller.
    PreparedText(const char* text, int32_t separation, int32_t wrapWidth)
    {
        font = Text_FontInUse();
        Text_SplitLines(text, wrapWidth, &lines);
        this->separation = separation < 0 && font != nullptr ? font->GetLineHeight() : separation;
    }
    ~PreparedText() { TextLines_Free(&lines); }
    PreparedText(const PreparedText&) = delete;
    PreparedText& operator=(const PreparedText&) = delete;
};

float VerticalStart(float y, const PreparedText& p)
{
    const int32_t block = p.separation * p.lines.count;
    if (s_Text.vAlign == kTextAlignCentre)
        return y - static_cast<float>(block / 2);
    if (s_Text.vAlign == kTextAlignRight)
        return y - static_cast<float>(block);
    return y;
}

// The colour form of a draw: four corner colours and an alpha, or none.
struct CornerColours
{
    bool used;
    uint32_t c[4];
    float alpha;
};

void DrawUpright(const char* text, int32_t separation, int32_t wrapWidth, float x, float y,
                 const CornerColours& colours)
{
    // Declared before the prepared text, so it is destroyed after it and the timing covers
    // splitting, drawing and freeing, also when the function returns early without a font.
    TextTimingScope timing;
    PreparedText p(text, separation, wrapWidth);
    if (p.font == nullptr)
        return;
    float lineY = VerticalStart(y, p);
    for (const TextLine* line = p.lines.first; line != nullptr; line = line->next)
    {
        // An empty line skips the draw but still advances y below, which keeps blank lines visible
        // as gaps.
        if (line->text[0] != 0)
        {
            const float lineX = x + static_cast<float>(HorizontalOffset(p.font->MeasureWidth(line->text, 0.0f)));
            if (colours.used)
                p.font->DrawColour(line->text, colours.c[0], colours.c[1], lineX, lineY, colours.alpha, colours.c[2],
                                   colours.c[3]);
            else
                p.font->Draw(line->text, Draw_GetColour(), lineX, lineY, Draw_GetAlpha());
        }
        lineY += static_cast<float>(p.separation);
    }
}

// The angle is in degrees and y grows downwards, so a positive angle turns the text
// counter-clockwise. Alignment cannot be a plain x or y shift here: vertical alignment moves the
// anchor along the line-step vector and horizontal alignment moves each line along its own
// direction.
void DrawRotated(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xScale, float yScale,
                 float angle, const CornerColours& colours)
{
    TextTimingScope timing;
    PreparedText p(text, separation, wrapWidth);
    if (p.font == nullptr)
        return;
    const float c = static_cast<float>(cos(angle * kDegreesToRadians));
    const float s = static_cast<float>(sin(angle * kDegreesToRadians));
    // The step from one line to the next is the downward separation turned by the angle. At 0
    // degrees it is (0, separation * yScale); at 90 degrees it is (separation * yScale, 0), so
    // later lines lie to the right.
    const float stepX = s * yScale * static_cast<float>(p.separation);
    const float stepY = c * yScale * static_cast<float>(p.separation);
    const float lines = static_cast<float>(p.lines.count);
    if (s_Text.vAlign == kTextAlignCentre)
    {
        x -= stepX * lines / 2.0f;
        y -= stepY * lines / 2.0f;
    }
    else if (s_Text.vAlign == kTextAlignRight)
    {
        x -= stepX * lines;
        y -= stepY * lines;
    }
    // The font's own scale is folded into the scale handed to the draw, while the measured width
    // below is multiplied by the caller's xScale alone.
    const float fontXScale = p.font->m_xScale * xScale;
    const float fontYScale = p.font->m_yScale * yScale;
    for (const TextLine* line = p.lines.first; line != nullptr; line = line->next)
    {
        if (line->text[0] != 0)
        {
            const float width = static_cast<float>(p.font->MeasureWidth(line->text, 0.0f)) * xScale;
            float d = 0.0f;
            if (s_Text.hAlign == kTextAlignCentre)
                d = -(width / 2.0f);
            else if (s_Text.hAlign == kTextAlignRight)
                d = -width;
            // `d` runs along the rotated baseline. At 90 degrees a right-aligned width of 40 gives
            // d = -40 and starts the line at y + 40, from where it runs up to the anchor.
            const float lineX = x + d * c;
            const float lineY = y - d * s;
            if (colours.used)
                p.font->DrawTransformedColour(line->text, colours.c[0], colours.c[1], lineX, lineY, fontXScale,
                                              fontYScale, angle, colours.alpha, colours.c[2], colours.c[3]);
            else
                p.font->DrawTransformed(line->text, Draw_GetColour(), lineX, lineY, fontXScale, fontYScale, angle,
                                        Draw_GetAlpha());
        }
        x += stepX;
        y += stepY;
    }
}

} // namespace

// ---- Line lists ----------------------------------------------------------------------

void TextLines_Free(TextLines* lines)
{
    // Null is accepted, and the list is reset at the end, so freeing twice or refilling the same
    // list works. Line texts are not freed one by one because they point into `codes`.
    if (lines == nullptr)
        return;
    TextLine* line = lines->first;
    while (line != nullptr)
    {
        TextLine* next = line->next;
        ZK_FREE(line);
        line = next;
    }
    if (lines->codes != nullptr)
        ZK_FREE(lines->codes);
    *lines = TextLines{};
}

uint32_t* TextCodes_Decode(const char* text, int32_t* outLength)
{
    // Newline conversion edits the string in place, so it works on a copy. Null becomes an empty
    // string and gives length 0.
    char* copy = String_Duplicate(text != nullptr ? text : "");
    String_ConvertLegacyNewlines(copy);
    // Every code point takes at least one byte, so the byte count bounds it.
    const size_t bytes = strlen(copy);
    // Zeroed memory supplies the terminator and the spare zero without writing them. A two-byte
    // character gives bytes = 2, so 4 entries for a length of 1. The caller owns the array.
    auto* codes = static_cast<uint32_t*>(ZK_ALLOC_ZEROED(sizeof(uint32_t) * (bytes + 2)));
    const char* cursor = copy;
    int32_t length = 0;
    while (*cursor != 0)
        codes[length++] = static_cast<uint32_t>(Utf8_DecodeChar(&cursor));
    ZK_FREE(copy);
    *outLength = length;
    return codes;
}

// ---- State -----------------------------------------------------------------------------

namespace
{
// Newer game data: the built-in default font description; older data: the
// debug glyph image. Null when the sources are missing.
CFontVL* CreateDefaultFont()
{
    const TextFontServices& sv = s_Text.services;
    if (GameData_IsMajorVersion2())
        return sv.makeDefaultFont != nullptr ? sv.makeDefaultFont() : nullptr;
    if (sv.debugGlyphTexture == nullptr || sv.debugGlyphRects == nullptr)
        return nullptr;
    const int32_t texture = sv.debugGlyphTexture();
    const uint8_t* rects = sv.debugGlyphRects();
    if (texture < 0 || rects == nullptr)
        return nullptr;
    // Ownership passes to the text state, which deletes the default font at shutdown or when the
    // services change.
    return new CFontVL(rects, kDebugFontFirst, kDebugFontLast, texture);
}
} // namespace

CFontVL* Text_FontInUse()
{
    // Validity is tested on each call, so a font that has since become invalid falls back to the
    // default while Text_GetFont still returns the old id.
    if (Font_IsValid(s_Text.font))
        return Font_Get(s_Text.font);
    if (s_Text.defaultFont == nullptr && !s_Text.defaultFontTried)
    {
        s_Text.defaultFontTried = true;
        s_Text.defaultFont = CreateDefaultFont();
    }
    return s_Text.defaultFont;
}

void Text_SetFont(int32_t font)
{
    if (Font_IsValid(font))
    {
        s_Text.font = font;
        return;
    }
    // An invalid id selects no font, and the default font is made right away rather than at the
    // first draw.
    s_Text.font = kTextNoFont;
    Text_FontInUse();
}

int32_t Text_GetFont()
{
    return s_Text.font;
}

namespace
{
int32_t KnownAlignment(int32_t value)
{
    // Any other value, including the layout's justify, becomes left or top.
    return value == kTextAlignCentre || value == kTextAlignRight ? value : kTextAlignLeft;
}
} // namespace

void Text_SetHAlign(int32_t value)
{
    s_Text.hAlign = KnownAlignment(value);
}

void Text_SetVAlign(int32_t value)
{
    s_Text.vAlign = KnownAlignment(value);
}

int32_t Text_GetHAlign()
{
    return s_Text.hAlign;
}

int32_t Text_GetVAlign()
{
    return s_Text.vAlign;
}

void Text_ResetState()
{
    // The field is set directly: going through Text_SetFont would make the default font, which
    // Text_Shutdown has just deleted.
    s_Text.font = kTextNoFont;
    s_Text.hAlign = kTextAlignLeft;
    s_Text.vAlign = kTextAlignLeft;
    Draw_SetAlpha(1.0f);
    Draw_RestoreDefaultColour();
}

void Text_Shutdown()
{
    // Fonts set by script are not touched. Clearing the tried flag as well as the pointer lets a
    // later use make the default font again.
    delete s_Text.defaultFont;
    s_Text.defaultFont = nullptr;
    s_Text.defaultFontTried = false;
    if (s_Text.services.forgetDebugGlyphTexture != nullptr)
        s_Text.services.forgetDebugGlyphTexture();
    Text_ResetState();
}

const TextFontServices& Text_FontServices()
{
    return s_Text.services;
}

void Text_SetFontServices(const TextFontServices* services)
{
    // Null clears the services. The old default font came from the old sources, so it is dropped
    // and the next use builds one from the new ones; pointers obtained earlier from Text_FontInUse
    // may then dangle.
    s_Text.services = services != nullptr ? *services : TextFontServices{};
    delete s_Text.defaultFont;
    s_Text.defaultFont = nullptr;
    s_Text.defaultFontTried = false;
}

bool Text_IsWhitespace(uint32_t code)
{
    for (const CodeRange& r : kWhitespace)
        if (code >= r.first && code <= r.last)
            return true;
    return false;
}

// ---- Splitting and measuring ---------------------------------------------------------------

void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines* lines)
{
    // A list can be reused from call to call, but a new one must be zeroed first. A width of 0
    // still wraps; only negative widths turn wrapping off.
    TextLines_Free(lines);
    int32_t length = 0;
    lines->codes = TextCodes_Decode(text, &length);
    if (wrapWidth < 0)
        SplitUnwrapped(lines, lines->codes, length);
    else
        SplitWrapped(lines, lines->codes, length, wrapWidth, Text_FontInUse(), text);
}

int32_t Text_GetWidth(const char* text, int32_t wrapWidth)
{
    CFontVL* font = Text_FontInUse();
    TextLines lines = {};
    Text_SplitLines(text, wrapWidth, &lines);
    const int32_t widest = WidestLine(lines, font);
    TextLines_Free(&lines);
    return widest;
}

int32_t Text_GetHeight(const char* text, int32_t separation, int32_t wrapWidth)
{
    PreparedText p(text, separation, wrapWidth);
    if (p.lines.count == 0)
        return 0;
    // Separation applies between lines only: three lines with line height 16 and separation 20
    // give 16 + 2 * 20 = 56.
    const int32_t lineHeight = p.font != nullptr ? p.font->GetLineHeight() : 0;
    return lineHeight + p.separation * (p.lines.count - 1);
}

// ---- Drawing ---------------------------------------------------------------------------------

void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y)
{
    // With `used` false the zero colours and alpha are ignored, and each line takes the current
    // draw colour and alpha.
    DrawUpright(text, separation, wrapWidth, x, y, CornerColours{false, {}, 0.0f});
}

void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xScale,
                          float yScale, float angle)
{
    DrawRotated(text, separation, wrapWidth, x, y, xScale, yScale, angle, CornerColours{false, {}, 0.0f});
}

void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, uint32_t colour1,
                     uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha)
{
    DrawUpright(text, separation, wrapWidth, x, y, CornerColours{true, {colour1, colour2, colour3, colour4}, alpha});
}

void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xScale,
                                float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                                uint32_t colour4, float alpha)
{
    DrawRotated(text, separation, wrapWidth, x, y, xScale, yScale, angle,
                CornerColours{true, {colour1, colour2, colour3, colour4}, alpha});
}
