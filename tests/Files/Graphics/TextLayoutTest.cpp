// Text state, the line splitter (breaks, legacy '#', wrapping between words,
// the unable-to-fit report), measuring, and the paragraph layout, measured
// with the test font (advance 4, 'W' 5, line height 8).
#include "Files/Graphics/TextDraw.h"

#include "Files/Base/Console.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Support/Support.h"
#include "support/CapturingConsole.h"
#include "tests/Files/Graphics/TextTestFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::string> LinesOf(const TextLines& lines)
{
    std::vector<std::string> out;
    for (const TextLine* line = lines.first; line != nullptr; line = line->next)
    {
        std::string text;
        for (const uint32_t* c = line->text; *c != 0; ++c)
            text += static_cast<char>(*c);
        out.push_back(text);
    }
    return out;
}

class TextLayoutTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_newer = g_fNewerGameData;
        g_fNewerGameData = true;
        TPE_ResetTable();
        texttestfont::Install();
        Text_SetFont(kTextNoFont);
        Text_SetHAlign(kTextAlignLeft);
        Text_SetVAlign(kTextAlignLeft);
    }
    void TearDown() override
    {
        TextLines_Free(&m_lines);
        texttestfont::Remove();
        TPE_ResetTable();
        g_fNewerGameData = m_newer;
    }

    std::vector<std::string> Split(const char* text, int32_t wrap)
    {
        Text_SplitLines(text, wrap, &m_lines);
        EXPECT_EQ(m_lines.count, static_cast<int32_t>(LinesOf(m_lines).size()));
        return LinesOf(m_lines);
    }

    TextLines m_lines = {};
    bool m_newer = false;
};

using Lines = std::vector<std::string>;

struct SplitCase
{
    const char* text;
    int32_t wrap;
    Lines expected;
};

TEST_F(TextLayoutTest, SplitsAtBreaksAndWrapsBetweenWords)
{
    const SplitCase cases[] = {
        {"", -1, {}},
        {"one", -1, {"one"}},
        {"a\r\nb", -1, {"a", "b"}},
        {"a\n\rb", -1, {"a", "b"}},
        {"a\n\nb", -1, {"a", "", "b"}},
        {"a\rb\n", -1, {"a", "b"}},
        {"a#b", -1, {"a#b"}}, // newer data keeps '#'
        // Without wrapping spaces are kept as they are.
        {"  ab   cd", -1, {"  ab   cd"}},
        // Wrapping: leading spaces skipped, the break walks back to a space.
        {"MM MM", 12, {"MM", "MM"}},
        {"  ab", 100, {"ab"}},
        {"ab   cd", 100, {"ab   cd"}},
        // The sum passes the width on a space: trailing spaces trimmed.
        {"ab   cd", 10, {"ab", "cd"}},
        {"ab\tcd", 8, {"ab", "cd"}},
        // A word wider than the width stays whole up to the next whitespace.
        {"MMMMMM xy", 12, {"MMMMMM", "xy"}},
        {"MMMMMM", 12, {"MMMMMM"}},
        {"ab cd\r\nef", 100, {"ab cd", "ef"}},
        {"ab\n\ncd", 100, {"ab", "", "cd"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Split(c.text, c.wrap), c.expected) << '"' << c.text << "\" wrap " << c.wrap;
}

TEST_F(TextLayoutTest, LegacyDataTurnsHashIntoALineBreak)
{
    g_fNewerGameData = false;
    EXPECT_EQ(Split("a#b", -1), (Lines{"a", "b"}));
    EXPECT_EQ(Split("a\\#b", -1), (Lines{"a#b"}));
}

TEST_F(TextLayoutTest, NonAsciiTextIsSplitByCodePoint)
{
    // U+3000 is whitespace for wrapping, U+00A0 is not.
    Text_SplitLines("ab\xE3\x80\x80" "cd", 8, &m_lines);
    ASSERT_EQ(m_lines.count, 2);
    EXPECT_EQ(m_lines.first->next->text[0], uint32_t('c'));
    EXPECT_TRUE(Text_IsWhitespace(0x3000));
    EXPECT_TRUE(Text_IsWhitespace(0x2028));
    EXPECT_FALSE(Text_IsWhitespace(0xA0));
    EXPECT_FALSE(Text_IsWhitespace(0x2007));
    EXPECT_FALSE(Text_IsWhitespace('a'));
}

TEST_F(TextLayoutTest, AWordThatCannotFitStopsTheSplitWithAReport)
{
    CapturingConsole console;
    tagIConsole* old = g_pConsole;
    g_pConsole = &console;
    const Lines lines = Split("ab\ncd", 0);
    const Lines later = Split("xy MMMM", 3);
    g_pConsole = old;
    EXPECT_EQ(lines, Lines{});
    EXPECT_EQ(later, Lines{});
    EXPECT_NE(console.text.find("string \"ab\ncd\" with width 0 - unable to fit\ncallstack - "), std::string::npos)
        << console.text;
    EXPECT_NE(console.text.find("string \"xy MMMM\" with width 3 - unable to fit"), std::string::npos);
    // Lines made before the word that cannot fit are kept.
    g_pConsole = &console;
    const Lines partial = Split("a\nWW", 4);
    g_pConsole = old;
    EXPECT_EQ(partial, (Lines{"a"}));
}

TEST_F(TextLayoutTest, MeasuresTheWidestLineAndTheLineBlock)
{
    EXPECT_EQ(Text_GetWidth("MM\nMMMM", -1), 16);
    EXPECT_EQ(Text_GetWidth("WW", -1), 10);
    EXPECT_EQ(Text_GetWidth("MM MM", 12), 8);
    EXPECT_EQ(Text_GetWidth("", -1), 0);
    EXPECT_EQ(Text_GetHeight("a\nb", -1, -1), 16); // twice the line height
    EXPECT_EQ(Text_GetHeight("a\nb\nc", 10, -1), 8 + 20);
    EXPECT_EQ(Text_GetHeight("a", 30, -1), 8);
    EXPECT_EQ(Text_GetHeight("", -1, -1), 0);
    EXPECT_EQ(Text_GetHeight("MM MM", -1, 12), 16);
}

TEST_F(TextLayoutTest, FontAndAlignmentSettings)
{
    Text_SetHAlign(2);
    Text_SetVAlign(1);
    EXPECT_EQ(Text_GetHAlign(), 2);
    EXPECT_EQ(Text_GetVAlign(), 1);
    Text_SetHAlign(3);
    Text_SetVAlign(-1);
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(Text_GetVAlign(), 0);
    // No font table: every index is unknown and selects the default font.
    Text_SetFont(5);
    EXPECT_EQ(Text_GetFont(), kTextNoFont);
    ASSERT_NE(Text_FontInUse(), nullptr);
    EXPECT_EQ(Text_FontInUse()->GetGlyphAdvance('W'), 5);
    Text_SetHAlign(1);
    Text_ResetState();
    EXPECT_EQ(Text_GetHAlign(), 0);
}

TEST_F(TextLayoutTest, WithoutAFontSourceTextMeasuresAsNothing)
{
    texttestfont::Remove();
    EXPECT_EQ(Text_FontInUse(), nullptr);
    EXPECT_EQ(Text_GetWidth("abc", -1), 0);
    EXPECT_EQ(Text_GetHeight("abc", -1, -1), 0);
    Text_Draw("abc", -1, -1, 0, 0); // draws nothing, does not crash
}

TEST_F(TextLayoutTest, LayoutWrapsParagraphsAndJustifies)
{
    float width = 0.0f;
    float height = 0.0f;
    // Two paragraphs (a run of breaks is one); runs of spaces become one.
    const int32_t h = Text_LayoutText("ab   cd ef\n\n\nMM", &m_lines, 24.0f, 0.0f, 0.0f, 2.0f, 3.0f,
                                      kTextAlignJustify, true, &width, &height);
    EXPECT_EQ(h, kTextAlignJustify);
    ASSERT_EQ(LinesOf(m_lines), (Lines{"ab cd", "ef", "MM"}));
    const TextLine* l1 = m_lines.first;
    const TextLine* l2 = l1->next;
    const TextLine* l3 = l2->next;
    EXPECT_FLOAT_EQ(l1->width, 20.0f);
    EXPECT_EQ(l1->wordCount, 2);
    EXPECT_FLOAT_EQ(l1->wordSpacing, 4.0f); // (24 - 20) / (2 - 1)
    EXPECT_EQ(l1->lastOfParagraph, 0);
    EXPECT_EQ(l2->lastOfParagraph, 1);
    EXPECT_FLOAT_EQ(l2->wordSpacing, 0.0f); // a paragraph's last line is not justified
    // Line step 8 + 2; the paragraph spacing 3 follows each paragraph.
    EXPECT_FLOAT_EQ(l1->y, 0.0f);
    EXPECT_FLOAT_EQ(l2->y, 10.0f);
    EXPECT_FLOAT_EQ(l3->y, 23.0f);
    EXPECT_FLOAT_EQ(width, 20.0f);
    EXPECT_FLOAT_EQ(height, 36.0f - 2.0f - 3.0f);
}

TEST_F(TextLayoutTest, LayoutAlignsInTheBox)
{
    float width = 0.0f;
    float height = 0.0f;
    // Centre horizontally, bottom vertically in a 40-high box.
    Text_LayoutText("ab cd ef", &m_lines, 24.0f, 40.0f, 0.0f, 0.0f, 0.0f, (2 << 8) | kTextAlignCentre, true, &width,
                    &height);
    ASSERT_EQ(LinesOf(m_lines), (Lines{"ab cd", "ef"}));
    EXPECT_FLOAT_EQ(height, 16.0f);
    EXPECT_FLOAT_EQ(m_lines.first->y, 24.0f);
    EXPECT_FLOAT_EQ(m_lines.first->xOffset, 2.0f);
    EXPECT_FLOAT_EQ(m_lines.first->next->xOffset, 8.0f);
    // Letter spacing lies between codes: "ab cd" is 20 + 4 x 1.
    Text_LayoutText("ab cd ef", &m_lines, 24.0f, 0.0f, 1.0f, 0.0f, 0.0f, kTextAlignRight, true, &width, &height);
    ASSERT_EQ(LinesOf(m_lines), (Lines{"ab cd", "ef"}));
    EXPECT_FLOAT_EQ(m_lines.first->width, 24.0f);
    EXPECT_FLOAT_EQ(m_lines.first->next->xOffset, 24.0f - 9.0f);
}

TEST_F(TextLayoutTest, LayoutWithoutWrapMakesOneLinePerParagraph)
{
    float width = 0.0f;
    float height = 0.0f;
    Text_LayoutText("ab cd ef\r\nMM", &m_lines, 4.0f, 100.0f, 0.0f, 1.0f, 5.0f, (1 << 8) | kTextAlignCentre, false,
                    &width, &height);
    ASSERT_EQ(LinesOf(m_lines), (Lines{"ab cd ef", "MM"}));
    EXPECT_EQ(m_lines.first->lastOfParagraph, 0);
    EXPECT_EQ(m_lines.first->next->lastOfParagraph, 1);
    EXPECT_FLOAT_EQ(width, 32.0f);
    EXPECT_FLOAT_EQ(height, 18.0f + 5.0f - 1.0f - 5.0f); // two steps of 9 and the paragraph spacing, less both spacings
    // No vertical alignment without wrap; centred against the widest line.
    EXPECT_FLOAT_EQ(m_lines.first->y, 0.0f);
    EXPECT_FLOAT_EQ(m_lines.first->next->y, 9.0f);
    EXPECT_FLOAT_EQ(m_lines.first->next->xOffset, 12.0f);
}

} // namespace
