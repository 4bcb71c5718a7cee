// The INI functions over the one open INI.
#include "tests/Files/Function/FileBuiltinsFixture.h"

#include <string>

namespace filebuiltins
{
namespace
{

using IniBuiltinsTest = FileBuiltinsTest;

// The default argument comes back when the key or section is absent. A key that is present but not
// numeric reads as 0, so word="abc" gives 0 and not the default 9.
TEST_F(IniBuiltinsTest, ReadsWithDefaults)
{
    Call("ini_open_from_string", {S("[s]\r\nword=\"abc\"\r\nnum=\"2.5x\"\r\n")});
    EXPECT_EQ(Real("ini_read_real", {S("s"), S("word"), R(9)}), 0);
    // Reading a number takes the leading numeric part and ignores the rest, so "2.5x" gives 2.5.
    EXPECT_EQ(Real("ini_read_real", {S("s"), S("num"), R(9)}), 2.5);
    EXPECT_EQ(Real("ini_read_real", {S("s"), S("missing"), R(5)}), 5);
    EXPECT_EQ(Str("ini_read_string", {S("s"), S("word"), S("d")}), "abc");
    EXPECT_EQ(Str("ini_read_string", {S("s"), S("missing"), R(3)}), "3");
    // A real default is converted to text for a string read: a whole number has no decimals (3
    // gives "3"), a fraction gets two (1.5 gives "1.50").
    EXPECT_EQ(Str("ini_read_string", {S("s"), S("missing"), R(1.5)}), "1.50");
    EXPECT_EQ(Str("ini_read_string", {S("nosection"), S("k"), S("dflt")}), "dflt");
}

TEST_F(IniBuiltinsTest, WritesAndCloseGivesTheText)
{
    Call("ini_open_from_string", {S("")});
    // A written real is stored as text with six decimals, unlike the two decimals of a real
    // default above.
    Call("ini_write_real", {S("Sound"), S("volume"), R(1.5)});
    Call("ini_write_string", {S("sound"), S("name"), S("x")});
    EXPECT_EQ(Str("ini_read_string", {S("Sound"), S("volume"), S("")}), "1.500000");
    // Names are case-sensitive: two sections.
    EXPECT_EQ(Real("ini_key_exists", {S("Sound"), S("name")}), 0);
    EXPECT_EQ(Real("ini_key_exists", {S("sound"), S("name")}), 1);
    EXPECT_EQ(Real("ini_section_exists", {S("SOUND")}), 0);
    const std::string text = Str("ini_close", {});
    EXPECT_NE(text.find("[Sound]\r\nvolume=\"1.500000\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[sound]\r\nname=\"x\"\r\n"), std::string::npos) << text;
    // An INI from a text has no file and writes nothing.
    EXPECT_TRUE(!std::filesystem::exists(m_areas.SaveDir()) || std::filesystem::is_empty(m_areas.SaveDir()));
    // The first close left no INI open, so a second one returns an empty text and raises nothing.
    EXPECT_EQ(Str("ini_close", {}), "");
}

TEST_F(IniBuiltinsTest, DeletionsRemoveKeysAndSections)
{
    // Bare \n line ends and unquoted values are accepted as input too.
    Call("ini_open_from_string", {S("[a]\nk=1\nj=2\n[b]\nm=3\n")});
    Call("ini_key_delete", {S("a"), S("k")});
    EXPECT_EQ(Real("ini_key_exists", {S("a"), S("k")}), 0);
    EXPECT_EQ(Real("ini_key_exists", {S("a"), S("j")}), 1);
    Call("ini_section_delete", {S("b")});
    EXPECT_EQ(Real("ini_section_exists", {S("b")}), 0);
    // Deleting from a section that does not exist has no effect, and section a stays because it
    // still holds j.
    Call("ini_key_delete", {S("nope"), S("k")});
    Call("ini_section_delete", {S("nope")});
    EXPECT_EQ(Real("ini_section_exists", {S("a")}), 1);
}

TEST_F(IniBuiltinsTest, FileIniIsWrittenToTheSaveAreaWhenClosedOrReplaced)
{
    Bundle("cfg/settings.ini", "[game]\r\nlevel=\"3\"\r\n");
    Call("ini_open", {S("cfg/settings.ini")});
    EXPECT_EQ(Real("ini_read_real", {S("game"), S("level"), R(0)}), 3);
    Call("ini_write_real", {S("game"), S("level"), R(4)});
    // The write has changed the INI in memory so far; the save area gets it at close.
    EXPECT_FALSE(SaveHas("cfg/settings.ini"));
    // Opening another INI closes (and writes) this one.
    Call("ini_open", {S("other.ini")});
    EXPECT_NE(SavedBytes("cfg/settings.ini").find("level=\"4.000000\""), std::string::npos);
    Call("ini_close", {});
    // An unchanged INI is not written.
    EXPECT_FALSE(SaveHas("other.ini"));

    // The bundled text still says level 3, so reading 4 here shows that the saved copy is
    // preferred on reopening.
    Call("ini_open", {S("cfg/settings.ini")});
    EXPECT_EQ(Real("ini_read_real", {S("game"), S("level"), R(0)}), 4);
}

TEST_F(IniBuiltinsTest, EmptyNameKeepsTheOpenIni)
{
    Call("ini_open_from_string", {S("[s]\nk=v\n")});
    // Neither an empty name nor a missing argument closes or replaces the INI, so k is still
    // readable afterwards.
    Call("ini_open", {S("")});
    Call("ini_open", {});
    EXPECT_EQ(Str("ini_read_string", {S("s"), S("k"), S("")}), "v");
}

TEST_F(IniBuiltinsTest, FlushCommandWritesAtOnce)
{
    Call("ini_open", {S("flush.ini")});
    Call("ini_write_string", {S("a"), S("b"), S("c")});
    // This section, key and value together act as a command: the file is written while the INI
    // stays open, and the triple itself is not stored as data.
    Call("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
    EXPECT_NE(SavedBytes("flush.ini").find("b=\"c\""), std::string::npos);
    EXPECT_EQ(Real("ini_section_exists", {S("SYSTEM_COMMAND")}), 0);
}

TEST_F(IniBuiltinsTest, EveryAccessNeedsAnOpenIni)
{
    struct Case
    {
        const char* name;
        int argc;
        const char* message;
    };
    const Case cases[] = {
        {"ini_read_string", 3, "Trying to read from undefined INI file"},
        {"ini_read_real", 3, "Trying to read from undefined INI file"},
        {"ini_key_exists", 2, "Trying to read from undefined INI file"},
        {"ini_section_exists", 1, "Trying to read from undefined INI file"},
        {"ini_write_string", 3, "Trying to write to undefined INI file"},
        {"ini_write_real", 3, "Trying to write to undefined INI file"},
        {"ini_key_delete", 2, "Trying to change undefined INI file"},
        {"ini_section_delete", 1, "Trying to change undefined INI file"},
    };
    for (const Case& c : cases)
    {
        std::vector<RValue> values;
        // Index 2 is the default or the value to write, and a real is passed there for the string
        // functions too. The earlier arguments are section and key names.
        for (int i = 0; i < c.argc; ++i)
            values.push_back(i == 2 ? R(1) : S("k"));
        EXPECT_EQ(ErrorOf(c.name, Args(values)), c.message) << c.name;
    }
    // Closing is the exception: with no INI open it gives no error.
    EXPECT_EQ(ErrorOf("ini_close", {}), "");
}

} // namespace
} // namespace filebuiltins
