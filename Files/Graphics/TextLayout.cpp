// The paragraph-aware layout of room-layer text elements: paragraphs at runs
// of line breaks, word wrapping with letter spacing, line and paragraph
// spacing, alignment in a box and justification.
#include "Files/Font/Font.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TextDrawInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

// Lays text out as paragraphs and draws the result. Text_LayoutText decodes the text, cuts it at
// runs of line breaks and, when wrapping, fills lines word by word; LayoutBuilder carries the
// running y and the widest line through this. Only when all lines exist is the total height known,
// so a second pass over the list applies vertical shift, horizontal offsets and justification.
// Text_DrawLayout then adds these stored positions to an origin. It needs the same font and letter
// spacing as the layout, because the offsets were computed from them.
constexpr uint32_t kCodeSpace = 32;
constexpr int32_t kAlignmentMask = 0xFF;
constexpr int32_t kVerticalShift = 8;

bool IsBreak(uint32_t c)
{
    return c == 10 || c == 13;
}

struct LayoutBuilder
{
    TextLines* lines;
    TextLine* tail;
    CFontVL* font;
    float letterSpacing;
    // The y at which the next line goes, relative to the top of the text. Add reads it but does
    // not advance it; the callers add the line step and paragraph spacing.
    float total;
    float widest;

    TextLine* Add(uint32_t* text, float width, int32_t words)
    {
        auto* line = static_cast<TextLine*>(ZK_ALLOC_ZEROED(sizeof(TextLine)));
        line->text = text;
        line->y = total;
        line->width = width;
        line->wordCount = words;
        if (tail != nullptr)
            tail->next = line;
        else
            lines->first = line;
        tail = line;
        ++lines->count;
        if (width > widest)
            widest = width;
        return line;
    }

    // Letter spacing goes between the counted codes only, as a whole line's
    // width has it.
    float Measure(const uint32_t* from, int32_t count) const
    {
        if (font == nullptr || count < 1)
            return 0.0f;
        const float width = font->MeasurePrefix(from, count, letterSpacing);
        // The code after the prefix is read too. That stays inside the array even for a prefix
        // reaching the end of the text, where it is the terminator.
        return from[count] != 0 ? width - letterSpacing : width;
    }
};

// Reduces runs of spaces between words to one and drops spaces at both
// ends, in place; the new length.
int32_t CompactSpaces(uint32_t* text, int32_t length)
{
    // Writing in place works because `out` cannot pass `i`: a space is written only after at least
    // one was skipped. The 7 codes of "  a  b " become "a b", length 3; the trailing space stays
    // pending and is not written.
    int32_t out = 0;
    bool pendingSpace = false;
    for (int32_t i = 0; i < length; ++i)
    {
        if (text[i] == kCodeSpace)
        {
            pendingSpace = out > 0;
            continue;
        }
        if (pendingSpace)
            text[out++] = kCodeSpace;
        pendingSpace = false;
        text[out++] = text[i];
    }
    for (int32_t i = out; i < length; ++i)
        text[i] = 0;
    return out;
}

// Fills lines word by word within the wrap width; the paragraph's last
// line is returned.
TextLine* WrapParagraph(LayoutBuilder& b, uint32_t* text, int32_t length, float wrapWidth, float lineStep)
{
    length = CompactSpaces(text, length);
    TextLine* last = nullptr;
    int32_t start = 0;
    // The second condition forces one line even for an empty paragraph, so the result is not null
    // and the caller can mark it as the last.
    while (start < length || last == nullptr)
    {
        int32_t end = start;
        int32_t words = 0;
        while (end < length)
        {
            // After the first word the search starts past the single space that compaction left
            // between words.
            int32_t wordEnd = end == start ? end : end + 1;
            while (wordEnd < length && text[wordEnd] != kCodeSpace)
                ++wordEnd;
            // The first word is accepted whatever its width, so an overlong word gets a line to
            // itself and the loop moves on. With 10 units per code, no letter spacing and a width
            // of 50, "ab cd ef" gives "ab cd", an exact fit, then "ef".
            if (words > 0 && b.Measure(text + start, wordEnd - start) > wrapWidth)
                break;
            end = wordEnd;
            ++words;
        }
        const float width = b.Measure(text + start, end - start);
        if (end < length)
            text[end] = 0; // the space before the word that starts the next line
        last = b.Add(text + start, width, words);
        b.total += lineStep;
        start = end + 1;
    }
    return last;
}

} // namespace

int32_t Text_LayoutText(const char* text, TextLines* lines, float wrapWidth, float boxHeight, float letterSpacing,
                        float lineSpacing, float paragraphSpacing, int32_t alignment, bool wrap, float* outWidth,
                        float* outHeight)
{
    TextLines_Free(lines);
    int32_t length = 0;
    lines->codes = TextCodes_Decode(text, &length);
    uint32_t* codes = lines->codes;
    CFontVL* font = Text_FontInUse();
    LayoutBuilder b = {lines, nullptr, font, letterSpacing, 0.0f, 0.0f};
    const float lineStep = (font != nullptr ? static_cast<float>(font->GetLineHeight()) : 0.0f) + lineSpacing;

    int32_t i = 0;
    while (i < length)
    {
        const int32_t start = i;
        while (i < length && !IsBreak(codes[i]))
            ++i;
        const int32_t end = i;
        // A whole run of breaks ends one paragraph, so blank lines between paragraphs vanish. The
        // zeros must be written before measuring, since the unwrapped path measures up to the
        // terminator.
        while (i < length && IsBreak(codes[i]))
            codes[i++] = 0;
        if (wrap)
        {
            TextLine* last = WrapParagraph(b, codes + start, end - start, wrapWidth, lineStep);
            last->lastOfParagraph = 1;
            b.total += paragraphSpacing;
        }
        else
        {
            const float width = font != nullptr ? static_cast<float>(font->MeasureWidth(codes + start, letterSpacing))
                                                : 0.0f;
            b.Add(codes + start, width, 0);
            b.total += lineStep;
        }
    }
    // Unwrapped text has no given width to align in, so the widest line takes its place. Paragraph
    // spacing is added once, only to balance its subtraction in the height below.
    if (!wrap)
    {
        if (b.tail != nullptr)
            b.tail->lastOfParagraph = 1;
        b.total += paragraphSpacing;
        wrapWidth = b.widest;
    }
    // Takes off the spacing after the last line. Two wrapped one-line paragraphs with line height
    // 20, line spacing 4 and paragraph spacing 10 total 68, so the height is 54.
    const float height = lines->count > 0 ? b.total - lineSpacing - paragraphSpacing : 0.0f;

    // For example, 0x0102 means vertically centred and right-aligned.
    const int32_t vertical = alignment >> kVerticalShift;
    const int32_t horizontal = alignment & kAlignmentMask;
    // Becomes negative when the text is taller than the box: a height of 140 centred in 100 shifts
    // by -20 and overflows equally at both ends.
    float shift = 0.0f;
    if (wrap && vertical == kTextAlignCentre)
        shift = (boxHeight - height) / 2.0f;
    else if (wrap && vertical == kTextAlignRight)
        shift = boxHeight - height;
    for (TextLine* line = lines->first; line != nullptr; line = line->next)
    {
        line->y += shift;
        // Justifying spreads the free width over the gaps: 170 wide in 200 with 4 words adds 10 to
        // each of 3 gaps. A paragraph's last line keeps its natural spacing, and the word count
        // test avoids dividing by zero. Unwrapped lines have a word count of 0 and so are not
        // justified.
        if (horizontal == kTextAlignCentre)
            line->xOffset = (wrapWidth - line->width) / 2.0f;
        else if (horizontal == kTextAlignRight)
            line->xOffset = wrapWidth - line->width;
        else if (horizontal == kTextAlignJustify && line->lastOfParagraph == 0 && line->wordCount > 1)
            line->wordSpacing = (wrapWidth - line->width) / static_cast<float>(line->wordCount - 1);
    }
    // The widest line as measured, without the space that justification adds.
    if (outWidth != nullptr)
        *outWidth = b.widest;
    if (outHeight != nullptr)
        *outHeight = height;
    return horizontal;
}

void Text_DrawLayout(const TextLines* lines, float x, float y, float spacing)
{
    CFontVL* font = Text_FontInUse();
    if (font == nullptr || lines == nullptr)
        return;
    for (const TextLine* line = lines->first; line != nullptr; line = line->next)
        font->DrawSpaced(line->text, Draw_GetColour(), x + line->xOffset, y + line->y, Draw_GetAlpha(), spacing,
                         line->wordSpacing);
}
