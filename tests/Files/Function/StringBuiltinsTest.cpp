/*
 * Checks the string built-ins by calling them by name through the registry with boxed values and
 * comparing the boxed result. The StringBuiltins fixture refills the registry before a test, and
 * most tests feed a table of cases to ExpectStrings or ExpectReals, which make the call, compare
 * and release the result. ErrorOf turns a thrown error into its message so that failures can be
 * compared as text. EnvScope lets the case-mapping tests change a locale variable and puts it
 * back. One test skips the registry and calls the C++ entry points directly on text blocks that it
 * frees itself.
 */
#include "Files/Function/Function_String.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include "tests/Files/Function/GameBuiltinCall.h"

#include <gtest/gtest.h>

#include "support/TestLocale.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <string>
#include <system_error>
#include <vector>
#include <wctype.h>

using gamebuiltins::GameCall;

namespace
{

// The registry holds the string rows alone while a test runs.
class StringBuiltins : public ::testing::Test
{
  protected:
    // The registry is emptied first so that ids start at 0; RowsAreRegisteredInTheirFixedOrder
    // compares ids with positions in its own list and would fail on rows left by another test.
    void SetUp() override
    {
        Builtin_FreeAll();
        String_RegisterStringBuiltin();
        String_RegisterBuiltins();
    }
    // The suppressed and raised flags outlive a single call, and SetSetByteAt-style cases switch
    // suppression on. Without the reset, a later test that expects an exception could see none.
    void TearDown() override
    {
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Builtin_FreeAll();
    }

    // The text of a string result ("<kind N>" for any other kind); the
    // result is released.
    static std::string Text(RValue result)
    {
        // The text is copied out before the reference is dropped, because the drop may free the
        // characters.
        std::string text;
        if (RValue_Kind(&result) == kRValueString)
            text = RValue_StringText(&result);
        else
            text = "<kind " + std::to_string(RValue_Kind(&result)) + ">";
        // Numbers and undefined own no reference, so the drop is made for reference kinds only.
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
        return text;
    }
    // A result of the wrong kind becomes "<kind N>", so a failed comparison shows which kind came
    // back.
    static std::string Str(const char* name, Args&& args) { return Text(GameCall(name, std::move(args))); }
    static double Real(const char* name, Args&& args)
    {
        // The number is taken out before any release, in the same order as in Text.
        RValue result = GameCall(name, std::move(args));
        const double real = gamebuiltins::RealOf(result);
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
        return real;
    }
    // Gives the message of the error that a call raises, or "<no error>" when it returns normally.
    // Only ZkVLSException is caught; another exception type escapes to the test framework and
    // fails the test.
    static std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            // Text is used here for its release of the result; the string it returns is not
            // needed.
            Text(GameCall(name, std::move(args)));
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "<no error>";
    }
};

// One call and the text it must give. The strings hold raw UTF-8 bytes as hex escapes, which keeps
// the expected bytes independent of the source file's encoding.
struct StrCase
{
    const char* name;
    std::vector<RValue> args;
    std::string expected;
};

// One call and the number it must give; the values in the tables are whole, so they compare
// exactly as doubles.
struct RealCase
{
    const char* name;
    std::vector<RValue> args;
    double expected;
};

// Runs the cases in order, naming the built-in on a mismatch. Several rows share a name, so the
// expected text in the failure output is what tells them apart.
void ExpectStrings(const std::vector<StrCase>& cases)
{
    for (const StrCase& c : cases)
    {
        // The table entry is const while GameCall takes its arguments as an rvalue, so each call
        // gets its own copy of the list.
        Args args(c.args);
        RValue result = GameCall(c.name, std::move(args));
        // The kind must be right before the value can be read as a string. A failed ASSERT leaves
        // this helper only, so the remaining rows are skipped while the calling test goes on.
        ASSERT_EQ(RValue_Kind(&result), uint32_t(kRValueString)) << c.name;
        EXPECT_EQ(std::string(RValue_StringText(&result)), c.expected) << c.name;
        RValue_DropRef(&result);
    }
}

void ExpectReals(const std::vector<RealCase>& cases)
{
    for (const RealCase& c : cases)
    {
        Args args(c.args);
        RValue result = GameCall(c.name, std::move(args));
        // An exact comparison: there is no tolerance, so a case with a fractional result that
        // rounds would not fit this table.
        EXPECT_EQ(gamebuiltins::RealOf(result), c.expected) << c.name;
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
    }
}

// Sets an environment variable for the scope and restores it.
class EnvScope
{
  public:
    // The old value is copied into m_old before setenv runs, because the pointer from getenv may
    // no longer be valid after the environment changes.
    EnvScope(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv(name, value, 1);
    }
    // A variable that did not exist before is removed again rather than left as an empty string,
    // since the two can mean different things to a reader of the environment.
    ~EnvScope()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

  private:
    std::string m_name;
    std::string m_old;
    // Tells a variable that was unset from one that was set to empty; m_old is empty in both
    // cases.
    bool m_had = false;
};

} // namespace

TEST_F(StringBuiltins, RowsAreRegisteredInTheirFixedOrder)
{
    // Each pair is a name and its declared argument count. The position in the list is the
    // expected id, so a new row in the middle shifts all the ids behind it.
    const std::vector<std::pair<const char*, int32_t>> rows = {
        {"string", 1},
        {"string_format", 3},
        {"chr", 1},
        {"ansi_char", 1},
        {"ord", 1},
        {"string_length", 1},
        {"string_pos", 2},
        {"string_pos_ext", 3},
        {"string_last_pos", 2},
        {"string_last_pos_ext", 3},
        {"string_copy", 3},
        {"string_char_at", 2},
        {"string_ord_at", 2},
        {"string_byte_length", 1},
        {"string_byte_at", 2},
        {"string_set_byte_at", 3},
        {"string_delete", 3},
        {"string_insert", 3},
        {"string_lower", 1},
        {"string_upper", 1},
        {"string_repeat", 2},
        {"string_letters", 1},
        {"string_digits", 1},
        {"string_lettersdigits", 1},
        {"string_replace", 3},
        {"string_replace_all", 3},
        {"string_count", 2},
        {"string_hash_to_newline", 1},
    };
    // An ASSERT, so that a wrong count stops the test before the loop compares shifted rows one
    // after the other.
    ASSERT_EQ(Builtin_Count(), static_cast<int32_t>(rows.size()));
    for (size_t id = 0; id < rows.size(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(int32_t(id), &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, rows[id].first) << id;
        EXPECT_EQ(entry->argumentCount, rows[id].second) << rows[id].first;
    }
}

TEST_F(StringBuiltins, TextFormOfValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    ExpectStrings({
        {"string", {R(3)}, "3"},
        {"string", {R(2.5)}, "2.50"},
        {"string", {R(-0.001)}, "-0.00"},
        {"string", {R(-0.0)}, "0"},
        {"string", {R(0.5)}, "0.50"},
        {"string", {R(1.0 / 3.0)}, "0.33"},
        {"string", {R(1e20)}, "100000000000000000000.00"},
        {"string", {R(std::nan(""))}, "NaN"},
        {"string", {R(inf)}, "inf"},
        {"string", {R(-inf)}, "-inf"},
        {"string", {RValue_MakeInt32(-7)}, "-7"},
        {"string", {RValue_MakeInt64(1234567890123LL)}, "1234567890123"},
        {"string", {RValue_MakeBool(true)}, "1"},
        {"string", {RValue_MakeUndefined()}, "undefined"},
        {"string", {S("h\xC3\xA9")}, "h\xC3\xA9"},
        // A number argument of a text built-in is read as its text.
        {"string_copy", {R(12345), R(2), R(3)}, "234"},
    });
    // The number is turned into "123" first, so the length is its three digits.
    EXPECT_EQ(Real("string_length", {R(123)}), 3.0);
}

// With decimals, the field width comes out as total + decimals + 1, the 1 being the point: 8 and 3
// give 12 columns, so "3.142" gets seven spaces in front. For -8 and 2 the sum is -5, hence "1.25"
// plus one space behind. Without decimals the total alone counts. Negative decimals act as 0, so
// 2.5 becomes "2", the tie going to the even digit. A string passes through unchanged.
TEST_F(StringBuiltins, FormatUsesWidthAndDecimals)
{
    ExpectStrings({
        {"string_format", {R(3.14159), R(8), R(3)}, "       3.142"},
        {"string_format", {R(5), R(0), R(0)}, "5"},
        {"string_format", {S("x"), R(3), R(2)}, "x"},
        {"string_format", {R(2.5), R(-4), R(-1)}, "2"},
        {"string_format", {R(-1.5), R(6), R(1)}, "    -1.5"},
        // A negative total with decimals gives a negative width: left-aligned.
        {"string_format", {R(1.25), R(-8), R(2)}, "1.25 "},
    });
    // Huge fields are cut, not overrun: the text is grown to fit.
    const std::string wide = Str("string_format", {R(1), R(2000), R(0)});
    // The full width with the digit still at the end shows that neither the padding nor the number
    // was cut.
    EXPECT_EQ(wide.size(), 2000u);
    EXPECT_EQ(wide.back(), '1');
    // 1e300 has 301 digits before the point; the point and two decimals bring it to 304, far
    // beyond the requested width of 3.
    EXPECT_EQ(Str("string_format", {R(1e300), R(0), R(2)}).size(), 304u);
}

// German writes a decimal comma, so a conversion that followed LC_NUMERIC would give "2,50" here.
TEST_F(StringBuiltins, FormatIgnoresTheProcessNumericLocale)
{
    TestLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Ok()) << german.Error();
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Both texts are made while the German setting is active. LC_NUMERIC goes back to "C" before
    // they are checked, so a mismatch cannot leave the setting behind for other tests.
    const std::string text = Str("string_format", {R(2.5), R(0), R(2)});
    const std::string value = Str("string", {R(-1.25)});
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "2.50");
    EXPECT_EQ(value, "-1.25");
}

TEST_F(StringBuiltins, CharactersAndBytes)
{
    // A zero byte ends a string, which is why chr(0) and ansi_char(256), whose low byte is 0, give
    // empty text. ansi_char keeps the low byte: 0x1E9 becomes 0xE9. In the malformed case 0xA9 is
    // taken as the lead of three bytes: 9, 1 and 2 from the low bits make 0x9042, which encodes as
    // E9 81 82.
    ExpectStrings({
        {"chr", {R(65)}, "A"},
        {"chr", {R(-1)}, "\x7F"},
        {"chr", {R(0)}, ""},
        {"chr", {R(0xE9)}, "\xC3\xA9"},
        {"chr", {R(0x20AC)}, "\xE2\x82\xAC"},
        {"chr", {R(0x1F600)}, "\xF0\x9F\x98\x80"},
        {"ansi_char", {R(0x1E9)}, "\xE9"},
        {"ansi_char", {R(256)}, ""},
        {"string_char_at", {S("h\xC3\xA9llo"), R(2)}, "\xC3\xA9"},
        {"string_char_at", {S("h\xC3\xA9llo"), R(0)}, "h"},
        {"string_char_at", {S("h\xC3\xA9llo"), R(6)}, ""},
        // A malformed character comes out re-encoded.
        {"string_char_at", {S("\xA9\x41\x42"), R(1)}, "\xE9\x81\x82"},
    });
    // Character and byte built-ins differ at the end of the text: string_ord_at gives -1 past the
    // last character, while string_byte_at clamps to the last byte, so index 10 in "abc" reads
    // 'c', 99. Below 1 both use the first. The mixed text has 4 characters in 1 + 2 + 3 + 4 = 10
    // bytes.
    ExpectReals({
        {"ord", {S("")}, 0},
        {"ord", {S("\xE2\x82\xAC!")}, 0x20AC},
        {"string_length", {S("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")}, 4},
        {"string_byte_length", {S("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")}, 10},
        {"string_ord_at", {S("abc"), R(4)}, -1},
        {"string_ord_at", {S("a\xC3\xA9"), R(2)}, 0xE9},
        {"string_ord_at", {S("abc"), R(-3)}, 'a'},
        {"string_byte_at", {S("abc"), R(10)}, 99},
        {"string_byte_at", {S("abc"), R(-5)}, 97},
        {"string_byte_at", {S("\xC3\xA9"), R(2)}, 0xA9},
        {"string_byte_at", {S(""), R(1)}, 0},
    });
}

TEST_F(StringBuiltins, SetByteAtChecksTheByteIndex)
{
    // Only the low byte of the value is stored: 0x158 becomes 0x58, 'X'. Storing 0 ends the text
    // at that byte, so "abc" with a zero at byte 2 reads back as "a".
    ExpectStrings({
        {"string_set_byte_at", {S("abc"), R(2), R(0x158)}, "aXc"},
        {"string_set_byte_at", {S("abc"), R(3), R(0)}, "ab"},
        {"string_set_byte_at", {S("abc"), R(2), R(0)}, "a"},
    });
    // Valid indices run from 1 to the byte length. Unlike string_byte_at, nothing is clamped: 0
    // and length + 1 both raise, and an empty string has no valid index.
    const char* message = "string_set_byte_at : index beyond end of string";
    EXPECT_EQ(ErrorOf("string_set_byte_at", {S("abc"), R(4), R(65)}), message);
    EXPECT_EQ(ErrorOf("string_set_byte_at", {S("abc"), R(0), R(65)}), message);
    EXPECT_EQ(ErrorOf("string_set_byte_at", {S(""), R(1), R(65)}), message);
    // With errors suppressed the same mistake returns normally, and the result is the unchanged
    // text. TearDown clears the flag again.
    Error_SetSuppressed(true);
    EXPECT_EQ(Str("string_set_byte_at", {S("abc"), R(9), R(65)}), "abc");
}

TEST_F(StringBuiltins, CopyDeleteInsert)
{
    // Out-of-range positions are treated differently by each built-in. string_copy reads position
    // 0 as 1, string_delete leaves the text alone for positions outside it, and string_insert
    // clamps to the front or the end. The overlong-zero literal is split in two because a hex
    // escape takes in all hex digits that follow, so "\x80cd" would be a single escape.
    ExpectStrings({
        {"string_copy", {S("abcdef"), R(0), R(3)}, "abc"},
        {"string_copy", {S("abc"), R(2), R(10)}, "bc"},
        {"string_copy", {S("abc"), R(10), R(2)}, ""},
        {"string_copy", {S("abc"), R(1), R(-2)}, ""},
        {"string_copy", {S("x\xC3\xA9y\xE2\x82\xAC"), R(2), R(3)}, "\xC3\xA9y\xE2\x82\xAC"},
        // An overlong zero ends the copy.
        {"string_copy",
         {S("ab\xC0\x80"
            "cd"),
          R(1), R(10)},
         "ab"},
        {"string_delete", {S("abcdef"), R(0), R(2)}, "abcdef"},
        {"string_delete", {S("abcdef"), R(5), R(10)}, "abcd"},
        {"string_delete", {S("abcdef"), R(2), R(2)}, "adef"},
        {"string_delete", {S("abcdef"), R(7), R(1)}, "abcdef"},
        {"string_delete", {S("abcdef"), R(2), R(0)}, "abcdef"},
        {"string_delete", {S("\xC3\xA9\xC3\xA8x"), R(2), R(1)}, "\xC3\xA9x"},
        // Characters after the cut are re-encoded, those before are not.
        {"string_delete", {S("\xA9\x41\x42z\xA9\x41\x42"), R(2), R(1)}, "\xA9\x41\x42\xE9\x81\x82"},
        {"string_insert", {S("X"), S("abc"), R(0)}, "Xabc"},
        {"string_insert", {S("X"), S("abc"), R(10)}, "abcX"},
        {"string_insert", {S("X"), S("abc"), R(2)}, "aXbc"},
        {"string_insert", {S("\xE2\x82\xAC"), S("\xC3\xA9\xC3\xA8"), R(2)}, "\xC3\xA9\xE2\x82\xAC\xC3\xA8"},
        {"string_insert", {S(""), S(""), R(1)}, ""},
    });
}

// Results are 1-based character positions, and 0 means not found. The third argument of
// string_pos_ext counts characters to skip: "a" in "aXa" with 1 finds position 3. For
// string_last_pos_ext it is the last position at which a match may start: with 2 the answer is 1,
// and 99 is cut to the end. An empty search text has its own answers, such as 0 from string_pos
// but start + 1 from string_pos_ext. string_count counts overlapping matches, so "aa" occurs 3
// times in "aaaa".
TEST_F(StringBuiltins, PositionSearches)
{
    ExpectReals({
        {"string_pos", {S(""), S("abc")}, 0},
        {"string_pos", {S("b"), S("")}, 0},
        {"string_pos", {S("c"), S("abcabc")}, 3},
        {"string_pos", {S("\xE2\x82\xAC"), S("\xC3\xA9x\xE2\x82\xAC")}, 3},
        {"string_pos", {S("zz"), S("abc")}, 0},
        {"string_pos_ext", {S(""), S("abc"), R(0)}, 1},
        {"string_pos_ext", {S(""), S("abc"), R(2)}, 3},
        {"string_pos_ext", {S("a"), S("aXa"), R(1)}, 3},
        {"string_pos_ext", {S("a"), S("aXa"), R(-1)}, 0},
        {"string_pos_ext", {S("a"), S("aXa"), R(3)}, 0},
        {"string_pos_ext", {S("a"), S("aXa"), R(0)}, 1},
        {"string_last_pos", {S("a"), S("aXa")}, 3},
        {"string_last_pos", {S(""), S("abc")}, 3},
        {"string_last_pos", {S("a"), S("")}, 0},
        {"string_last_pos", {S("ab"), S("abab")}, 3},
        {"string_last_pos", {S("abc"), S("ab")}, 0},
        {"string_last_pos", {S("\xC3\xA9"), S("\xC3\xA9x\xC3\xA9y")}, 3},
        {"string_last_pos_ext", {S("a"), S("aXa"), R(2)}, 1},
        {"string_last_pos_ext", {S("X"), S("aXa"), R(0)}, -1},
        {"string_last_pos_ext", {S("a"), S("aXa"), R(0)}, 0},
        {"string_last_pos_ext", {S("a"), S("aXa"), R(-1)}, 0},
        {"string_last_pos_ext", {S("X"), S("aXa"), R(1)}, 0},
        {"string_last_pos_ext", {S("a"), S("aXa"), R(99)}, 3},
        {"string_last_pos_ext", {S("aXaa"), S("aXa"), R(3)}, 0},
        {"string_last_pos_ext", {S(""), S("aXa"), R(99)}, 4},
        {"string_count", {S("aa"), S("aaaa")}, 3},
        {"string_count", {S("\xC3\xA9"), S("\xC3\xA9\xC3\xA9")}, 2},
        {"string_count", {S(""), S("abc")}, 3},
        {"string_count", {S("a"), S("")}, 0},
        {"string_count", {S("xyz"), S("xy")}, 0},
    });
}

TEST_F(StringBuiltins, Replacement)
{
    // The subject comes first here, while the position searches take it second. Matches are
    // consumed from left to right and do not overlap, unlike in string_count: "aaa" uses up its
    // first two letters for "b" and keeps the last, giving "ba". An empty search text changes
    // nothing.
    ExpectStrings({
        {"string_replace_all", {S("aaa"), S("aa"), S("b")}, "ba"},
        {"string_replace_all", {S("a.b.c"), S("."), S("::")}, "a::b::c"},
        {"string_replace_all", {S("abc"), S(""), S("x")}, "abc"},
        {"string_replace_all", {S(""), S("a"), S("x")}, ""},
        {"string_replace_all", {S("\xC3\xA9-\xC3\xA9"), S("\xC3\xA9"), S("e")}, "e-e"},
        {"string_replace", {S("abab"), S("b"), S("")}, "aab"},
        {"string_replace", {S("abab"), S("zz"), S("y")}, "abab"},
        // Before the match re-encoded; the rest after it copied as it is.
        {"string_replace", {S("\xA9\x41\x42-\xA9\x41\x42"), S("-"), S("+")}, "\xE9\x81\x82+\xA9\x41\x42"},
        {"string_replace_all", {S("\xA9\x41\x42-"), S("-"), S("+")}, "\xE9\x81\x82+"},
    });
    // Growth past the initial block keeps every byte.
    std::string many(500, 'a');
    std::string expected;
    for (int i = 0; i < 500; ++i)
        expected += "<bb>";
    // Each of the 500 letters becomes 4 bytes, so the result is 2000 bytes long, four times the
    // input.
    EXPECT_EQ(Str("string_replace_all", {S(many.c_str()), S("a"), S("<bb>")}), expected);
}

TEST_F(StringBuiltins, FiltersRepeatAndNewlines)
{
    // The filters keep ASCII letters and digits only, so the two bytes of the accented letter and
    // the underscore vanish. A repeat count of 0 or less gives empty text. Each free '#' turns
    // into the two bytes CR LF, and a backslash that protects a '#' stays in the output.
    ExpectStrings({
        {"string_letters", {S("a1B2\xC3\xA9_z")}, "aBz"},
        {"string_digits", {S("a1B2\xC3\xA9_9")}, "129"},
        {"string_lettersdigits", {S("a1B2\xC3\xA9_z!")}, "a1B2z"},
        {"string_repeat", {S("ab"), R(3)}, "ababab"},
        {"string_repeat", {S("ab"), R(0)}, ""},
        {"string_repeat", {S("ab"), R(-2)}, ""},
        {"string_repeat", {S(""), R(1000)}, ""},
        {"string_hash_to_newline", {S("a#b\\#c")}, "a\r\nb\\#c"},
        {"string_hash_to_newline", {S("##")}, "\r\n\r\n"},
        // A kept '#' clears the flag; only the character right after a
        // backslash is protected.
        {"string_hash_to_newline", {S("\\##")}, "\\#\r\n"},
        {"string_hash_to_newline", {S("\\x#")}, "\\x\r\n"},
        {"string_hash_to_newline", {R(12)}, "12"},
        {"string_hash_to_newline", {S("\xC3\xA9#")}, "\xC3\xA9\r\n"},
    });
}

TEST_F(StringBuiltins, CaseMappingAscii)
{
    // LC_ALL outranks LANG and the other LC_ variables, so the result does not depend on the
    // settings of the machine that runs the test.
    EnvScope all("LC_ALL", "C");
    ExpectStrings({
        {"string_lower", {S("HeLLo, World 42")}, "hello, world 42"},
        {"string_upper", {S("HeLLo, World 42")}, "HELLO, WORLD 42"},
        {"string_upper", {S("")}, ""},
    });
    // The call leaves the process locale as it was.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(StringBuiltins, CaseMappingFollowsTheEnvironmentLocale)
{
    // The locale must be usable on the machine before its mapping can be judged; an absent locale
    // fails here with its own message instead of as a wrong letter below.
    TestLocale available("C.UTF-8");
    ASSERT_TRUE(available.Ok()) << available.Error();
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(utf8, static_cast<locale_t>(0));
    // Probes one pair outside ASCII, U+00C9 to U+00E9, directly through the C library. This
    // separates a locale without such mappings from a built-in that ignores the locale.
    const bool maps = towlower_l(0xC9, utf8) == 0xE9;
    // Freed before the ASSERT, which would return from the test and leak the locale object.
    freelocale(utf8);
    ASSERT_TRUE(maps) << "this C.UTF-8 has no case mapping beyond ASCII";
    EnvScope all("LC_ALL", "C.UTF-8");
    // Both accented letters and a Greek one are mapped, each from two bytes to two bytes: CE B1
    // becomes CE 91.
    ExpectStrings({
        {"string_lower", {S("\xC3\x89T\xC3\x89")}, "\xC3\xA9t\xC3\xA9"},
        {"string_upper", {S("\xC3\xA9t\xC3\xA9 \xCE\xB1")}, "\xC3\x89T\xC3\x89 \xCE\x91"},
    });
    // The environment now names C.UTF-8, yet the process locale must still read "C": the mapping
    // may not switch it for other code. A null second argument only queries.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(StringBuiltins, MissingArgumentsReadAsUndefined)
{
    // The registry does not check counts: a short call must not read past
    // the caller's values, and the reader names the missing argument.
    EXPECT_EQ(ErrorOf("string_copy", {S("abc")}),
              "string_copy argument 2 incorrect type (undefined) expecting a Number (ZkGI32)");
    // Argument numbers in the messages count from 1, so with two values given the missing one is
    // argument 3.
    EXPECT_EQ(ErrorOf("string_pos_ext", {S("a"), S("abc")}),
              "string_pos_ext argument 3 incorrect type (undefined) expecting a Number (ZkGI32)");
    EXPECT_EQ(ErrorOf("string_replace", {S("a"), S("b")}),
              "string_replace argument 3 incorrect type (undefined) expecting a String (ZkGS)");
    EXPECT_EQ(ErrorOf("string_length", {}),
              "string_length argument 1 incorrect type (undefined) expecting a String (ZkGS)");
    // "string" accepts any kind here, so a missing argument is converted to its text instead of
    // raising.
    EXPECT_EQ(Str("string", {}), "undefined");
}

// A plain TEST without the fixture: these functions are called directly and need no registered
// rows.
TEST(StringEntryPoints, CompiledCodeForms)
{
    RValue real = RValue_MakeReal(2.5);
    // The returned text belongs to the caller. The same variable is then handed to the calls below
    // by address, so they can replace the block, and it is freed once at the end.
    char* text = String_FromValue(&real);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "2.50");

    // The same clamping as string_byte_at: the index is 1-based, 10 reads the last byte and 0 the
    // first, and an empty text gives 0.
    EXPECT_EQ(String_ByteAt("abc", 10), 'c');
    EXPECT_EQ(String_ByteAt("abc", 0), 'a');
    EXPECT_EQ(String_ByteAt("", 1), 0);

    // The start is 0-based here, unlike in string_copy: skipping 1 character of "x\xC3\xA9yz" and
    // taking 2 gives the accented letter and 'y', three bytes in all.
    String_CopyInto(&text, "x\xC3\xA9yz", 1, 2);
    EXPECT_STREQ(text, "\xC3\xA9y");
    // A start equal to the length leaves nothing to copy, and the old content is replaced by empty
    // text rather than kept.
    String_CopyInto(&text, "abc", 3, 2);
    EXPECT_STREQ(text, "");
    // Copied characters are decoded and encoded again, so the malformed bytes change just as they
    // do in string_char_at.
    String_CopyInto(&text, "\xA9\x41\x42", 0, 1);
    EXPECT_STREQ(text, "\xE9\x81\x82");

    String_AppendInto(&text, "tail");
    EXPECT_STREQ(text, "\xE9\x81\x82tail");
    ZK_FREE(text);

    char* fresh = nullptr;
    // A null destination counts as empty: the append creates the text, which the caller must then
    // free.
    String_AppendInto(&fresh, "abc");
    EXPECT_STREQ(fresh, "abc");
    // A null source appends nothing and keeps the existing text.
    String_AppendInto(&fresh, nullptr);
    EXPECT_STREQ(fresh, "abc");
    ZK_FREE(fresh);
}

// Missing continuation bytes count as zero bits. For a lone C3 the value is 3 << 6 = 0xC0, and for
// a lone F0 it is 0, so string_ord_at returns 0 there although the character exists.
TEST_F(StringBuiltins, CutSequencesNeverStepPastTheTerminator)
{
    // A lead byte whose sequence the terminator cuts short counts as one
    // character valued from the bytes present; no walk reads beyond the text.
    ExpectReals({
        {"string_length", {S("ab\xC3")}, 3},
        {"string_length", {S("\xF0\x9F")}, 1},
        {"ord", {S("\xC3")}, 0xC0},
        {"string_pos", {S("\xC3"), S("ab\xC3")}, 3},
        {"string_last_pos",
         {S("b"), S("\x80\x80"
                    "b\xE2")},
         2},
        {"string_last_pos", {S("z"), S("\x80\x80\x80")}, 0},
        {"string_count", {S("\xE2"), S("\xE2")}, 1},
        {"string_ord_at", {S("a\xF0"), R(2)}, 0},
    });
    // Encoding the cut characters again fills in the missing bytes, so the text can grow: E2 82 is
    // read as 0x2080 and written as E2 82 80, and a lone E2 becomes E2 80 80.
    ExpectStrings({
        {"string_char_at", {S("ab\xC3"), R(3)}, "\xC3\x80"},
        {"string_copy", {S("a\xE2\x82"), R(2), R(5)}, "\xE2\x82\x80"},
        {"string_upper", {S("a\xC3")}, "A\xC3\x80"},
        {"string_replace_all", {S("x\xE2"), S("x"), S("y")}, "y\xE2\x80\x80"},
    });
}
