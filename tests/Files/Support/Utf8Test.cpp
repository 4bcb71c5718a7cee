/*
 * Checks a lenient UTF-8 library from both ends: byte strings are decoded and compared with
 * expected code points, and code points are encoded and compared with expected bytes. The two
 * local helpers wrap the cursor-style calls, which advance the caller's pointer, so that tests can
 * work with vectors and strings. The later tests build on that decoding rule: length, comparison,
 * search, ASCII and 16-bit conversion are each tried with text that a strict decoder would reject
 * or with null or empty text. Results that the library allocates are released with ZK_FREE.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace
{

// "aé€😀": 1 + 2 + 3 + 4 bytes.
const char kMixed[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

// The loop looks at the raw byte before each decode, so it ends at the terminator without stepping
// over it. An overlong zero such as C0 80 would be stored as 0 and the walk would go on.
std::vector<int32_t> DecodeAll(const char* text)
{
    std::vector<int32_t> out;
    while (*text != 0)
        out.push_back(Utf8_DecodeChar(&text));
    return out;
}

// The result is cut at the cursor and not at the first zero byte, so its length is exactly what
// the encoder wrote.
std::string Encode(int32_t cp)
{
    char buffer[kUtf8MaxCharBytes + 1] = {};
    char* cursor = buffer;
    Utf8_EncodeChar(&cursor, cp);
    // Utf8_CharSize gives 1 for negative values, but the encoder writes four bytes for them.
    // 0x10000 stands in for a negative input because its size is 4.
    EXPECT_EQ(cursor - buffer, Utf8_CharSize(cp < 0 ? 0x10000 : cp));
    return std::string(buffer, static_cast<size_t>(cursor - buffer));
}

} // namespace

TEST(Utf8, DecodesAndReencodesMixedText)
{
    EXPECT_EQ(std::strlen(kMixed), 10u);
    EXPECT_EQ(Utf8_Length(kMixed), 4);
    const std::vector<int32_t> cps = DecodeAll(kMixed);
    ASSERT_EQ(cps, (std::vector<int32_t>{0x61, 0xE9, 0x20AC, 0x1F600}));

    std::string round;
    for (int32_t cp : cps)
        round += Encode(cp);
    EXPECT_EQ(round, std::string(kMixed));
}

TEST(Utf8, DecodeAtTerminatorGivesZeroAndStepsOneByte)
{
    const char text[] = "";
    const char* cursor = text;
    EXPECT_EQ(Utf8_DecodeChar(&cursor), 0);
    EXPECT_EQ(cursor, text + 1);
}

TEST(Utf8, LenientStepRuleTable)
{
    // The lead byte alone picks the length, and each following byte gives its low six bits whether
    // or not it is a continuation byte. For 80 41 that is (0x80 & 0x1F) << 6 | (0x41 & 0x3F) = 1,
    // two bytes long.
    struct Case
    {
        const char* bytes;
        int32_t value;
        int length;
    };
    const Case cases[] = {
        {"\x80\x41", 0x01, 2},                                 // stray continuation: a 2-byte lead
        {"\xA9xy", (0x09 << 12) | (0x38 << 6) | 0x39, 3},      // 0xA9 has bit 5 set: 3 bytes
        {"\xF8\x41\x42", (0x8 << 12) | (0x01 << 6) | 0x02, 3}, // 0xF8 is not the 4-byte pattern
        {"\xC0\x80", 0, 2},                                    // overlong forms give their small value
        {"\xED\xA0\x80", 0xD800, 3},                           // surrogates are not rejected
        {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const char* cursor = c.bytes;
        EXPECT_EQ(Utf8_PeekChar(c.bytes), c.value);
        EXPECT_EQ(Utf8_DecodeChar(&cursor), c.value);
        EXPECT_EQ(cursor - c.bytes, c.length);
    }
}

TEST(Utf8, TruncatedSequenceStopsAtTerminatorEverywhere)
{
    // A text ending in a lone 3-byte lead: it counts as one character made
    // of the bytes present, and no walk passes the terminator.
    const char text[] = "ab\xE2\x82";
    const char* cursor = text + 2;
    // The missing third byte counts as zero bits: 0x2000 | 0x80 = 0x2080. The cursor moves by the
    // two bytes that exist and rests on the terminator, so a following loop test still sees the
    // end.
    EXPECT_EQ(Utf8_DecodeChar(&cursor), (0x2 << 12) | (0x02 << 6));
    EXPECT_EQ(cursor, text + 4);
    EXPECT_EQ(*cursor, 0);
    EXPECT_EQ(Utf8_Length(text), 3);
    EXPECT_EQ(Utf8_Length("\xF0"), 1);
    // After "ab" the other text is at its end, which counts as 0, so the difference is the whole
    // partial code point.
    EXPECT_EQ(Utf8_Compare(text, "ab"), (0x2 << 12) | (0x02 << 6));
    EXPECT_EQ(Utf8_Find(text, "z"), nullptr);
    char* ascii = Utf8_ToAscii(text);
    ASSERT_NE(ascii, nullptr);
    EXPECT_STREQ(ascii, "ab");
    ZK_FREE(ascii);
}

// Each pair sits on the two sides of a size limit: 0x7F/0x80, 0x7FF/0x800 and 0xFFFF/0x10000.
TEST(Utf8, EncodingBoundaries)
{
    EXPECT_EQ(Encode(0x7F), "\x7F");
    EXPECT_EQ(Encode(0x80), "\xC2\x80");
    EXPECT_EQ(Encode(0x7FF), "\xDF\xBF");
    EXPECT_EQ(Encode(0x800), "\xE0\xA0\x80");
    EXPECT_EQ(Encode(0xFFFF), "\xEF\xBF\xBF");
    EXPECT_EQ(Encode(0x10000), "\xF0\x90\x80\x80");
    // Above 0x1FFFFF the high bits are lost; negative values use 4 bytes.
    EXPECT_EQ(Encode(0x200041), "\xF0\x80\x81\x81");
    EXPECT_EQ(Encode(-1), "\xF7\xBF\xBF\xBF");
}

TEST(Utf8, CharSizeUsesSignedCompares)
{
    // As an unsigned number -5 would be huge and need four bytes; the signed compare puts it below
    // 0x80.
    EXPECT_EQ(Utf8_CharSize(-5), 1);
    EXPECT_EQ(Utf8_CharSize(0x7F), 1);
    EXPECT_EQ(Utf8_CharSize(0x80), 2);
    EXPECT_EQ(Utf8_CharSize(0xFFFF), 3);
    EXPECT_EQ(Utf8_CharSize(0x10000), 4);
}

TEST(Utf8, LengthOfEmptyAndNull)
{
    EXPECT_EQ(Utf8_Length(""), 0);
    EXPECT_EQ(Utf8_Length(nullptr), 0);
}

// The result is the difference of the first code points that differ, with the end of a text
// counting as 0. So "ab" against "abc" gives 0 - 'c', and callers may rely on more than the sign.
TEST(Utf8, CompareTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"abc", "abc", 0}, {"ab", "abc", -'c'},           {"abc", "ab", 'c'},
        {"", "", 0},       {"\xC3\xA9", "e", 0xE9 - 'e'}, {"a\xE2\x82\xAC", "a\xC3\xA9", 0x20AC - 0xE9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Utf8_Compare(c.a, c.b), c.expected);
    }
}

TEST(Utf8, CompareNoCaseFoldsSingleByteOnly)
{
    EXPECT_EQ(Utf8_CompareNoCase("Save.DAT", "save.dat"), 0);
    // The result is the difference of the unmapped code points.
    EXPECT_EQ(Utf8_CompareNoCase("Ab", "aC"), 'b' - 'C');
    EXPECT_EQ(Utf8_CompareNoCase("A", "ab"), -'b');
    // Only the single-byte letters fold: wider code points compare as they are.
    EXPECT_NE(Utf8_CompareNoCase("\xC3\x89", "\xC3\xA9"), 0);
    EXPECT_EQ(Utf8_CompareNoCase("\xC4\x80", "\xC4\x81"), 0x100 - 0x101);
}

// The count is in code points, and the end of either text stops the walk early, so a count of 100
// gives the same answer as 4 for "abcX" and "abcY".
TEST(Utf8, CompareNTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int count;
        int expected;
    };
    const Case cases[] = {
        {"abcX", "abcY", 3, 0},        {"abcX", "abcY", 4, 'X' - 'Y'}, {"abcX", "abcY", 100, 'X' - 'Y'},
        {"abc", "xyz", 0, 0},          {"abc", "abd", -1, 0}, // a negative count compares the first code points only
        {"abc", "bbc", -1, 'a' - 'b'}, {"", "abc", 2, -'a'},           {"abc", "", 5, 'a'},
        {"ab", "abc", 2, 0},           {"ab", "abc", 3, -'c'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " n=" + std::to_string(c.count));
        EXPECT_EQ(Utf8_CompareN(c.a, c.b, c.count), c.expected);
    }
}

TEST(Utf8, FindLastOf)
{
    const char path[] = "dir/sub\\file.txt";
    EXPECT_EQ(Utf8_FindLastOf(path, '/', '\\'), path + 7);
    EXPECT_EQ(Utf8_FindLastOf(path, '.', '.'), path + 12);
    EXPECT_EQ(Utf8_FindLastOf("plain", '/', '\\'), nullptr);
    EXPECT_EQ(Utf8_FindLastOf("", '/', '\\'), nullptr);
    EXPECT_EQ(Utf8_FindLastOf(static_cast<const char*>(nullptr), '/', '\\'), nullptr);
    // The 0x80 of "À" must not be taken for a character of its own.
    EXPECT_EQ(Utf8_FindLastOf("dir\xC3\x80o", '/', '\\'), nullptr);
    const char first[] = "/abc";
    EXPECT_EQ(Utf8_FindLastOf(first, '/', '\\'), first);
    // The wide character stands at bytes 0 and 4. The match is reported at its lead byte, and the
    // later of the two wins.
    const char wide[] = "\xE2\x82\xAC"
                        "a\xE2\x82\xAC";
    EXPECT_EQ(Utf8_FindLastOf(wide, 0x20AC, 0x20AC), wide + 4);
}

TEST(Utf8, Find)
{
    const char text[] = "h\xC3\xA9llo h\xC3\xA9llo";
    EXPECT_EQ(Utf8_Find(text, "llo"), text + 3);
    EXPECT_EQ(Utf8_Find(text, "\xC3\xA9"), text + 1);
    EXPECT_EQ(Utf8_Find(text, "o h"), text + 5);
    EXPECT_EQ(Utf8_Find(text, "lloo"), nullptr);
    // An empty search text matches at the start, but only when the searched text has at least one
    // character; the next line shows null for two empty texts.
    EXPECT_EQ(Utf8_Find(text, ""), text);
    EXPECT_EQ(Utf8_Find("", ""), nullptr);
    EXPECT_EQ(Utf8_Find("", "a"), nullptr);
    EXPECT_EQ(Utf8_Find("ab", "abc"), nullptr);
}

TEST(Utf8, ToAsciiDropsWideCharacters)
{
    char* ascii = Utf8_ToAscii("a\xC3\xA9"
                               "b\xE2\x82\xAC"
                               "c\xC1\x81");
    ASSERT_NE(ascii, nullptr);
    // The overlong form C1 81 is 'A' and comes out as that byte.
    EXPECT_STREQ(ascii, "abcA");
    ZK_FREE(ascii);
    // Empty input gives null and not an allocated empty string, so callers must test the result
    // before they read it.
    EXPECT_EQ(Utf8_ToAscii(""), nullptr);
    EXPECT_EQ(Utf8_ToAscii(nullptr), nullptr);
}

TEST(Utf8, CopyIncludesTerminator)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(Utf8_Copy(buffer, "\xC3\xA9z"), buffer);
    EXPECT_STREQ(buffer, "\xC3\xA9z");
    // Three text bytes and the terminator fill places 0 to 3; the next byte must be untouched.
    EXPECT_EQ(buffer[4], 'x');
}

TEST(Utf8, Units16FormKeepsLowPartThenHighPart)
{
    struct Case
    {
        const char* text;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {0x61, 0x62, 0x63}},
        // U+1F600 gives its low 16 bits, then the rest: not a surrogate pair.
        {kMixed, {0x61, 0xE9, 0x20AC, 0xF600, 0x0001}},
        // An overlong zero ends the text like the terminator.
        {"a\xC0\x80"
         "b",
         {0x61}},
    };
    for (const Case& c : cases)
    {
        // Utf8_ToUnits16 is given no buffer size, so a wrong count has to stop the test here,
        // before anything is written into a buffer sized from the expected units.
        ASSERT_EQ(Utf8_CountUnits16(c.text), static_cast<int>(c.units.size())) << c.text;
        // The spare last unit holds 0xAAAA beforehand, so a zero found there was written by the
        // conversion. The count itself leaves that terminating unit out.
        std::vector<uint16_t> out(c.units.size() + 1, 0xAAAA);
        Utf8_ToUnits16(c.text, out.data());
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end() - 1), c.units) << c.text;
        EXPECT_EQ(out.back(), 0) << "terminating unit of " << c.text;
    }
    EXPECT_EQ(Utf8_CountUnits16(nullptr), 0);
}
