/*
 * Pins down the INI text format, edits in memory and writing to disk. Parsing builds linked lists
 * of sections and keys with the newest at the head; the find and read calls search them, while
 * setting or deleting marks the ini dirty. Serialise turns the lists into text and, if the ini is
 * dirty and was opened by name, also writes the save area file. Tests that parse strings need no
 * files; the others run inside sandboxed file areas.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files/Support/IniFile.h"
#include "Platform/MemoryManager.h"
#include "support/FileAreaSandbox.h"

namespace fs = std::filesystem;

namespace
{

// Serialise hands its buffer to the caller, so the text is copied and then released with ZK_FREE.
// The parameter is not const because serialising a dirty, named ini also writes its file.
std::string Serialised(IniFile& ini)
{
    char* text = ini.Serialise();
    std::string result(text);
    ZK_FREE(text);
    return result;
}

// Runs each test in a private pair of file areas (see TestFileAreas).
class IniFileAreaTest : public ::testing::Test
{
  protected:
    // A failed Enter skips the test body, so no test touches files without its private areas.
    void SetUp() override { ASSERT_TRUE(m_areas.Enter("IniGame")); }
    void TearDown() override { m_areas.Leave(); }

    TestFileAreas m_areas;
};

} // namespace

TEST(IniFileParse, Lookups)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* section;
        const char* key;
        const char* expected; // null: no such key
    };
    // An empty value depends on what follows it. In "k=\nj=2" the line end drops k, yet j still
    // reads 2; "k=" at the very end of the text keeps k with an empty value; after a lone CR the
    // value comes from the next line. Quotes protect comment marks, and whatever follows the
    // closing quote on that line is ignored.
    const Case cases[] = {
        {"comment after value", "[a]\nx = 1 ; note\ny=\"two ; three\"\n", "a", "x", "1"},
        {"quoted value keeps comment marks", "[a]\nx = 1 ; note\ny=\"two ; three\"\n", "a", "y", "two ; three"},
        {"single quotes", "[a]\nq='v # w'\n", "a", "q", "v # w"},
        {"rest of line after closing quote ignored", "[a]\nq=\"v\" junk\nr=2\n", "a", "q", "v"},
        {"line after closing quote still read", "[a]\nq=\"v\" junk\nr=2\n", "a", "r", "2"},
        {"unclosed quote runs to line end", "[a]\nu=\"abc\nv=1\n", "a", "u", "abc"},
        {"line after unclosed quote still read", "[a]\nu=\"abc\nv=1\n", "a", "v", "1"},
        {"empty value then line end drops key", "[a]\nk=\nj=2\n", "a", "k", nullptr},
        {"key after dropped key", "[a]\nk=\nj=2\n", "a", "j", "2"},
        {"comment as value drops key", "[a]\nk= # c\nj=2\n", "a", "k", nullptr},
        {"key after comment value", "[a]\nk= # c\nj=2\n", "a", "j", "2"},
        {"empty value at end of text", "[a]\nk=", "a", "k", ""},
        {"lone CR: value from next line", "[a]\nk=\rv\n", "a", "k", "v"},
        {"trailing blanks cut", "[a]\nx=  v w \t \n", "a", "x", "v w"},
        {"blanks before = cut", "[a]\nname \t=v\n", "a", "name", "v"},
        {"key before any section ignored", "k=1\n[a]\nm=2\n", "a", "k", nullptr},
        {"key after first section", "k=1\n[a]\nm=2\n", "a", "m", "2"},
        {"LF file, comment right before section", "[a]\nx=1\n;c\n[b]\ny=2\n", "b", "y", "2"},
        {"CR LF file", "[a]\r\nx=1\r\n;c\r\n[b]\r\ny=2\r\n", "b", "y", "2"},
        {"byte-order mark skipped", "\xEF\xBB\xBF[a]\nx=1\n", "a", "x", "1"},
        {"no escapes", "[a]\nx=\"a\\nb\"\n", "a", "x", "a\\nb"},
        {"section name not trimmed", "[ s ]\nx=1\n", " s ", "x", "1"},
        {"names are case-sensitive", "[a]\nX=1\n", "a", "x", nullptr},
        {"hash comment line", "[a]\n# x=1\ny=2\n", "a", "x", nullptr},
        {"unterminated section ends parse", "[a]\nx=1\n[b\ny=2\n", "a", "x", "1"},
        {"value stops at CR", "[a]\r\nx=1\r\n", "a", "x", "1"},
    };
    for (const Case& c : cases)
    {
        IniFile ini;
        ASSERT_TRUE(ini.OpenFromString(c.text)) << c.what;
        // Parsing leaves no text pointer behind, so lookups work from the lists alone.
        EXPECT_EQ(ini.m_pText, nullptr) << c.what;
        IniKey* key = ini.FindKey(c.section, c.key);
        if (c.expected == nullptr)
        {
            EXPECT_EQ(key, nullptr) << c.what;
        }
        else
        {
            ASSERT_NE(key, nullptr) << c.what;
            EXPECT_STREQ(key->pValue, c.expected) << c.what;
        }
    }
}

TEST(IniFileParse, SectionsFoundOrNot)
{
    IniFile ini;
    // The byte-order mark is not part of the first section's name. "[b" has no closing bracket, so
    // parsing stops there and no section b appears.
    ini.OpenFromString("\xEF\xBB\xBF[first]\nx=1\n[b\ny=2\n");
    ASSERT_NE(ini.FindSection("first"), nullptr);
    EXPECT_EQ(ini.FindSection("b"), nullptr);
    EXPECT_EQ(ini.FindSection("\xEF\xBB\xBF[first]"), nullptr);

    IniFile noSections;
    // Keys ahead of any section have nowhere to go, so the section list stays null.
    noSections.OpenFromString("x=1\ny=2\n");
    EXPECT_EQ(noSections.m_pSections, nullptr);

    IniFile none;
    EXPECT_FALSE(none.OpenFromString(nullptr));
}

// Each new section or key goes in at the head, so walking the lists gives the reverse of the
// text's order.
TEST(IniFileParse, NewestEntriesFirst)
{
    IniFile ini;
    ini.OpenFromString("[a]\nx=1\ny=2\n[b]\nz=3\n");
    ASSERT_NE(ini.m_pSections, nullptr);
    EXPECT_STREQ(ini.m_pSections->pName, "b");
    IniSection* a = ini.FindSection("a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->pKeys->pName, "y");
    EXPECT_STREQ(a->pKeys->pNext->pName, "x");
}

// Writing walks from the newest entry and parsing reverses again, so a, b becomes b, a after one
// pass and a, b after two. The output has quoted values and CR LF line ends even though the input
// had neither.
TEST(IniFileSerialise, RoundTripReversesOrder)
{
    IniFile first;
    first.OpenFromString("[a]\nx=1\ny=two\n[b]\nz=3\n");
    const std::string once = Serialised(first);
    EXPECT_EQ(once, "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"two\"\r\nx=\"1\"\r\n");

    IniFile second;
    second.OpenFromString(once.c_str());
    EXPECT_EQ(Serialised(second), "[a]\r\nx=\"1\"\r\ny=\"two\"\r\n[b]\r\nz=\"3\"\r\n");
}

// No sections still gives a real, empty string rather than null, which the helper could not copy.
TEST(IniFileSerialise, EmptyIniGivesEmptyText)
{
    IniFile ini;
    EXPECT_EQ(Serialised(ini), "");
}

TEST(IniFileEdit, SetKeyCreatesAtHeadAndReplaces)
{
    IniFile ini;
    ini.OpenFromString("[a]\nx=1\n");
    // Parsing does not count as a change; only the edits below set the flag.
    EXPECT_EQ(ini.m_Dirty, 0);

    EXPECT_EQ(ini.SetKey("a", "x", "5"), 1);
    EXPECT_EQ(ini.m_Dirty, 1);
    EXPECT_STREQ(ini.ReadString("a", "x", "d"), "5");
    EXPECT_EQ(ini.ReadInt("a", "x", -1), 5);

    // A null value is stored as an empty string, so the key exists and the default "d" is not
    // returned.
    EXPECT_EQ(ini.SetKey("a", "y", nullptr), 1);
    EXPECT_STREQ(ini.ReadString("a", "y", "d"), "");
    EXPECT_STREQ(ini.FindSection("a")->pKeys->pName, "y");

    // Setting a key in an unknown section creates the section, also at the head.
    EXPECT_EQ(ini.SetKey("new", "k", "v"), 1);
    EXPECT_STREQ(ini.m_pSections->pName, "new");
    EXPECT_STREQ(ini.ReadString("new", "k", "d"), "v");

    // A null key name is refused with 0, while the successful calls above return 1.
    EXPECT_EQ(ini.SetKey("a", nullptr, "v"), 0);
    EXPECT_STREQ(ini.ReadString("missing", "k", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInt("a", "missing", 42), 42);
    // ReadInt takes the leading digits, so "12abc" reads as 12.
    ini.SetKey("a", "n", "12abc");
    EXPECT_EQ(ini.ReadInt("a", "n", 0), 12);
}

// A delete that finds nothing returns 0 and leaves the ini clean, so it causes no later write.
TEST(IniFileEdit, DeleteKeyAndSection)
{
    IniFile ini;
    ini.OpenFromString("[a]\nx=1\ny=2\n[b]\nz=3\n");
    EXPECT_EQ(ini.DeleteKey("a", "nope"), 0);
    EXPECT_EQ(ini.DeleteKey("nope", "x"), 0);
    EXPECT_EQ(ini.m_Dirty, 0);

    EXPECT_EQ(ini.DeleteKey("a", "x"), 1);
    EXPECT_EQ(ini.m_Dirty, 1);
    EXPECT_EQ(ini.FindKey("a", "x"), nullptr);
    EXPECT_NE(ini.FindKey("a", "y"), nullptr);

    EXPECT_EQ(ini.DeleteSection("b"), 1);
    EXPECT_EQ(ini.FindSection("b"), nullptr);
    EXPECT_EQ(ini.DeleteSection("b"), 0);
    EXPECT_EQ(Serialised(ini), "[a]\r\ny=\"2\"\r\n");
}

// This section name is reserved for commands. SetKey reports 1 even for an unknown command, but no
// section is created.
TEST(IniFileEdit, SystemCommandStoresNothing)
{
    IniFile ini;
    ini.OpenFromString("[a]\nx=1\n");
    EXPECT_EQ(ini.SetKey("SYSTEM_COMMAND", "OTHER", "1"), 1);
    EXPECT_EQ(ini.SetKey("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"), 1);
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

TEST_F(IniFileAreaTest, FlushWritesSaveAreaFileWithDirectories)
{
    IniFile ini;
    // Neither area has this file, so the ini keeps the name and starts empty.
    ini.Open("cfg/x.ini", true);
    EXPECT_STREQ(ini.m_pFileName, "cfg/x.ini");
    EXPECT_EQ(ini.m_pSections, nullptr);

    ini.SetKey("s", "k", "v");
    // Edits stay in memory until a flush, which then creates the missing cfg directory as well as
    // the file and clears the dirty flag.
    EXPECT_FALSE(fs::exists(m_areas.SaveDir() / "cfg" / "x.ini"));
    ini.SetKey("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "cfg" / "x.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(ini.m_Dirty, 0);
    // The raw name is not created relative to the working directory.
    EXPECT_FALSE(fs::exists(m_areas.Root() / "work" / "cfg"));
}

TEST_F(IniFileAreaTest, SerialiseWritesOnlyWhenDirty)
{
    IniFile ini;
    ini.Open("opts.ini", true);
    // Only the side effect on disk matters here, so the returned text is freed at once.
    ZK_FREE(ini.Serialise());
    EXPECT_FALSE(fs::exists(m_areas.SaveDir() / "opts.ini"));

    ini.SetKey("s", "k", "v");
    ZK_FREE(ini.Serialise());
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "opts.ini"), "[s]\r\nk=\"v\"\r\n");

    // A text parsed from a string has no name and is never written.
    IniFile fromString;
    fromString.OpenFromString("[a]\nx=1\n");
    fromString.SetKey("a", "x", "2");
    ZK_FREE(fromString.Serialise());
    // With no file to write to, the change stays pending and the flag stays set.
    EXPECT_EQ(fromString.m_Dirty, 1);
}

TEST_F(IniFileAreaTest, OpenPrefersSaveAreaOverBundle)
{
    // both.ini exists in the two areas with different values, so the value read tells which file
    // was opened.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "both.ini", "[a]\nx=bundle\n");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "both.ini", "[a]\nx=save\n");
    TestFileAreas::WriteFile(m_areas.BundleDir() / "bundled.ini", "\xEF\xBB\xBF[a]\r\nx=bundle only\r\n");

    IniFile both;
    both.Open("both.ini", false);
    EXPECT_STREQ(both.ReadString("a", "x", ""), "save");

    IniFile bundled;
    // The capital B still finds bundled.ini, and with no save copy the bundle is used.
    bundled.Open("Bundled.ini", true);
    EXPECT_STREQ(bundled.ReadString("a", "x", ""), "bundle only");
    EXPECT_EQ(bundled.m_pText, nullptr);
}
