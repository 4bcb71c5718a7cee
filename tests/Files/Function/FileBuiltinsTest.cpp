// Text and binary file handles.
#include "tests/Files/Function/FileBuiltinsFixture.h"

#include "Files/IO/LoadSave.h"

#include <cstring>
#include <string>
#include <vector>

namespace filebuiltins
{
namespace
{

using TextFileTest = FileBuiltinsTest;
using BinaryFileTest = FileBuiltinsTest;

constexpr const char* kTooMany = "Cannot open another file (maximum exceeded).";

TEST_F(TextFileTest, ThirtyOneHandlesPerTableAndTheTablesAreSeparate)
{
    // Handles count up from 1 to 31, and the next open raises an error rather than returning -1 as
    // a failed open does.
    for (int i = 1; i <= 31; ++i)
        ASSERT_EQ(Real("file_text_open_from_string", {S("x")}), i);
    EXPECT_EQ(ErrorOf("file_text_open_from_string", {S("x")}), kTooMany);

    // The binary table is counted on its own.
    for (int i = 1; i <= 31; ++i)
        ASSERT_EQ(Real("file_bin_open", {S(("b" + std::to_string(i)).c_str()), R(1)}), i);
    EXPECT_EQ(ErrorOf("file_bin_open", {S("b32"), R(1)}), kTooMany);

    // A closed slot is handed out again, lowest first.
    Call("file_text_close", {R(7)});
    EXPECT_EQ(Real("file_text_open_from_string", {S("y")}), 7);
}

TEST_F(TextFileTest, ReadsLinesPieceByPiece)
{
    Bundle("lines.txt", "ab\r\ncd");
    const double h = Real("file_text_open_read", {S("lines.txt")});
    ASSERT_EQ(h, 1);
    // read_string stops in front of the line end and leaves it unread, so eoln is true while eof
    // is not. readln then has only the "\r\n" left to return.
    EXPECT_EQ(Str("file_text_read_string", {R(h)}), "ab");
    EXPECT_EQ(Real("file_text_eoln", {R(h)}), 1);
    EXPECT_EQ(Real("file_text_eof", {R(h)}), 0);
    EXPECT_EQ(Str("file_text_readln", {R(h)}), "\r\n");
    EXPECT_EQ(Str("file_text_read_string", {R(h)}), "cd");
    EXPECT_EQ(Real("file_text_eof", {R(h)}), 1);
    // The end of the file counts as the end of a line too, so a loop that waits for eoln also
    // stops on a last line without a break.
    EXPECT_EQ(Real("file_text_eoln", {R(h)}), 1);
    // Past the end the layer's end byte comes back.
    EXPECT_EQ(Str("file_text_read_string", {R(h)}), "\xFF");
    EXPECT_EQ(Str("file_text_readln", {R(h)}), "\xFF");
}

TEST_F(TextFileTest, ReadlnKeepsTheLineEnd)
{
    Bundle("lf.txt", "ab\ncd");
    const double h = Real("file_text_open_read", {S("lf.txt")});
    EXPECT_EQ(Str("file_text_readln", {R(h)}), "ab\n");
    // The last line has no break in the file and none is added, so the returned text shows whether
    // the line was terminated.
    EXPECT_EQ(Str("file_text_readln", {R(h)}), "cd");
}

TEST_F(TextFileTest, LongLinesGrowTheText)
{
    const std::string line(5000, 'q');
    Bundle("long.txt", line + "\n" + line);
    const double h = Real("file_text_open_read", {S("long.txt")});
    // The text stops short of the break, so the first readln returns just "\n" and the second one
    // takes the whole next line of 5000 characters.
    EXPECT_EQ(Str("file_text_read_string", {R(h)}), line);
    EXPECT_EQ(Str("file_text_readln", {R(h)}), "\n");
    EXPECT_EQ(Str("file_text_readln", {R(h)}), line);
}

TEST_F(TextFileTest, ByteOrderMarkIsPassedOver)
{
    // The first three bytes are the UTF-8 byte order mark. The hex escape ends at the h because
    // that is no hex digit; a text starting with a to f would be drawn into the escape.
    Bundle("bom.txt", "\xEF\xBB\xBFhello\nx");
    const double h = Real("file_text_open_read", {S("bom.txt")});
    EXPECT_EQ(Str("file_text_read_string", {R(h)}), "hello");
}

TEST_F(TextFileTest, SaveAreaCopyWinsOverTheBundle)
{
    Bundle("both.txt", "bundle");
    Save("both.txt", "save");
    // The two copies share a name and differ in content, so the text read tells which area was
    // searched first.
    const double h = Real("file_text_open_read", {S("both.txt")});
    EXPECT_EQ(Str("file_text_read_string", {R(h)}), "save");
}

TEST_F(TextFileTest, ReadRealStopsAfterTheNumber)
{
    const double h = Real("file_text_open_from_string", {S("  12.5abc\n7")});
    // Leading spaces are skipped and reading stops at the first character that cannot belong to
    // the number, so "abc" is still there for the next call.
    EXPECT_EQ(Real("file_text_read_real", {R(h)}), 12.5);
    EXPECT_EQ(Str("file_text_read_string", {R(h)}), "abc");
    // No number: 0, nothing consumed but the white space.
    const double g = Real("file_text_open_from_string", {S("x1")});
    EXPECT_EQ(Real("file_text_read_real", {R(g)}), 0);
    EXPECT_EQ(Str("file_text_read_string", {R(g)}), "x1");
}

TEST_F(TextFileTest, WritesReachTheDiskOnlyOnCloseWithCrLf)
{
    const double h = Real("file_text_open_write", {S("dir/out.txt")});
    ASSERT_EQ(h, 1);
    Call("file_text_write_string", {R(h), S("a\nb")});
    // This text already holds "\r\n", which must stay as it is, while the lone "\n" of the call
    // before becomes "\r\n". Converting each "\n" blindly would give "\r\r\n" here.
    Call("file_text_write_string", {R(h), S("|c\r\nd|")});
    Call("file_text_write_real", {R(h), R(1.5)});
    Call("file_text_writeln", {R(h)});
    // Written text is held in memory until the handle is closed, so neither the file nor its
    // folder content is visible yet.
    EXPECT_FALSE(SaveHas("dir/out.txt"));
    Call("file_text_close", {R(h)});
    // A real is written with a space after it, as in "1.5 ", which keeps numbers written one after
    // another apart.
    EXPECT_EQ(SavedBytes("dir/out.txt"), "a\r\nb|c\r\nd|1.5 \r\n");
}

TEST_F(TextFileTest, OpenWriteStartsEmpty)
{
    Save("old.txt", "old content");
    const double h = Real("file_text_open_write", {S("old.txt")});
    Call("file_text_write_string", {R(h), S("new")});
    Call("file_text_close", {R(h)});
    // Opening for writing drops the old text at once; had it been overwritten in place, "new
    // content" would remain.
    EXPECT_EQ(SavedBytes("old.txt"), "new");
}

TEST_F(TextFileTest, AppendStartsFromTheBundleCopyAndLeavesTheBundleAlone)
{
    Bundle("log.txt", "first\r\n");
    // There is no copy in the save area yet, so the text starts from the bundle's copy. The result
    // is written to the save area, and the bundle is only read.
    const double h = Real("file_text_open_append", {S("log.txt")});
    ASSERT_EQ(h, 1);
    Call("file_text_write_string", {R(h), S("second\n")});
    Call("file_text_close", {R(h)});
    EXPECT_EQ(SavedBytes("log.txt"), "first\r\nsecond\r\n");
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.BundleDir() / "log.txt"), "first\r\n");

    // Now the save area has its own copy and that one is continued. Starting from the bundle again
    // would give "first\r\nthird" and lose the second line.
    const double g = Real("file_text_open_append", {S("log.txt")});
    Call("file_text_write_string", {R(g), S("third")});
    Call("file_text_close", {R(g)});
    EXPECT_EQ(SavedBytes("log.txt"), "first\r\nsecond\r\nthird");
}

TEST_F(TextFileTest, StateErrors)
{
    const double reader = Real("file_text_open_from_string", {S("abc")});
    const double writer = Real("file_text_open_write", {S("w.txt")});
    EXPECT_EQ(ErrorOf("file_text_write_string", {R(reader), S("x")}), "File not opened for writing.");
    EXPECT_EQ(ErrorOf("file_text_writeln", {R(reader)}), "File not opened for writing.");
    EXPECT_EQ(ErrorOf("file_text_write_real", {R(reader), R(1)}), "File not opened for writing.");
    for (const char* name :
         {"file_text_read_string", "file_text_readln", "file_text_read_real", "file_text_eof", "file_text_eoln"})
    {
        EXPECT_EQ(ErrorOf(name, {R(writer)}), "File is not opened for reading.") << name;
        // Handle 31 is in range but was not opened, and -1 is out of range; reading treats both
        // like a handle of the wrong mode and raises the same message.
        EXPECT_EQ(ErrorOf(name, {R(31)}), "File is not opened for reading.") << name;
        EXPECT_EQ(ErrorOf(name, {R(-1)}), "File is not opened for reading.") << name;
    }
    // Closing is stricter about the range than about the state: 0 and 32 lie outside 1 to 31 and
    // raise an error, while an unused slot inside it does not.
    EXPECT_EQ(ErrorOf("file_text_close", {R(0)}), "Trying to close text file that has not been opened.");
    EXPECT_EQ(ErrorOf("file_text_close", {R(32)}), "Trying to close text file that has not been opened.");
    // A closed slot in range closes quietly.
    EXPECT_EQ(ErrorOf("file_text_close", {R(30)}), "");
    EXPECT_EQ(ErrorOf("file_text_close", {R(reader)}), "");
    EXPECT_EQ(ErrorOf("file_text_close", {R(reader)}), "");
}

TEST_F(TextFileTest, FailedOpensGiveMinusOneAndAConsoleLine)
{
    EXPECT_EQ(Real("file_text_open_read", {S("missing.txt")}), -1);
    EXPECT_NE(m_console.text.find("ERROR!!! :: Failed to open file: missing.txt\n"), std::string::npos);
    // A number in place of the text is reported on the console and gives -1; it does not raise a
    // script error.
    EXPECT_EQ(Real("file_text_open_from_string", {R(5)}), -1);
    EXPECT_NE(m_console.text.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
    // Failed opens leave every slot free.
    EXPECT_EQ(Real("file_text_open_from_string", {S("")}), 1);
}

TEST_F(TextFileTest, NamesThatClimbOutOfTheSaveAreaAreRefused)
{
    // The target exists before the read is tried, so that a refusal is not confused with a file
    // that is simply absent.
    TestFileAreas::WriteFile(m_areas.Root() / "outside.txt", "secret");
    EXPECT_EQ(Real("file_text_open_read", {S("../../../../outside.txt")}), -1);
    const double h = Real("file_text_open_write", {S("../../../../escaped.txt")});
    EXPECT_EQ(h, -1);
    EXPECT_EQ(Real("file_text_open_append", {S("../../../../escaped.txt")}), -1);
    EXPECT_FALSE(std::filesystem::exists(m_areas.Root() / "escaped.txt"));
}

TEST_F(TextFileTest, MissingArgumentsAreReaderErrors)
{
    // A missing argument is raised as an error, unlike a missing file, which gives -1. The message
    // counts arguments from 1.
    const std::string error = ErrorOf("file_text_open_read", {});
    EXPECT_NE(error.find("file_text_open_read argument 1 incorrect type"), std::string::npos) << error;
    const double h = Real("file_text_open_write", {S("m.txt")});
    // A missing text writes nothing.
    EXPECT_EQ(ErrorOf("file_text_write_string", {R(h)}), "");
    Call("file_text_close", {R(h)});
    EXPECT_EQ(SavedBytes("m.txt"), "");
}

TEST_F(BinaryFileTest, SizeAndPositionFollowWritesAndNothingReachesDiskBeforeClose)
{
    const double h = Real("file_bin_open", {S("data.bin"), R(1)});
    ASSERT_EQ(h, 1);
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 0);
    // Values are cut to their low eight bits: 258 is 256 + 2 and is stored as 2, and -1 is stored
    // as 0xFF. None of them is an error, and each moves the position by one byte.
    for (int value : {1, 258, -1})
        Call("file_bin_write_byte", {R(h), R(value)});
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 3);
    EXPECT_EQ(Real("file_bin_position", {R(h)}), 3);
    EXPECT_FALSE(SaveHas("data.bin"));
    Call("file_bin_close", {R(h)});
    EXPECT_EQ(SavedBytes("data.bin"), std::string("\x01\x02\xFF", 3));
}

TEST_F(BinaryFileTest, ReadingPastTheEndIsAnError)
{
    Save("two.bin", std::string("\x07\xF0", 2));
    const double h = Real("file_bin_open", {S("two.bin"), R(0)});
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 7);
    // Bytes come back unsigned, so 0xF0 is 240 and not -16.
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 240);
    EXPECT_EQ(ErrorOf("file_bin_read_byte", {R(h)}), "Error reading byte.");
    // Seeking back reads again.
    Call("file_bin_seek", {R(h), R(1)});
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 240);
}

TEST_F(BinaryFileTest, ReadOnlyHandlesWriteNothingAndWriteHandlesReadNothing)
{
    Save("ro.bin", "abc");
    const double h = Real("file_bin_open", {S("ro.bin"), R(0)});
    // Mode 0 is read-only. The write is dropped without an error, since one thrown from Call would
    // fail the test, and closing leaves the file as it was.
    Call("file_bin_write_byte", {R(h), R('z')});
    Call("file_bin_close", {R(h)});
    EXPECT_EQ(SavedBytes("ro.bin"), "abc");

    const double w = Real("file_bin_open", {S("wo.bin"), R(1)});
    Call("file_bin_write_byte", {R(w), R(1)});
    // The seek puts the position on the byte just written, so the read fails because of the write
    // mode and not because the end was reached.
    Call("file_bin_seek", {R(w), R(0)});
    EXPECT_EQ(ErrorOf("file_bin_read_byte", {R(w)}), "Error reading byte.");
}

TEST_F(BinaryFileTest, ReadWriteModeKeepsTheContent)
{
    Bundle("rw.bin", "abcd");
    // With mode 7 the handle both reads and writes, and it starts with the existing four bytes at
    // position 0.
    const double h = Real("file_bin_open", {S("rw.bin"), R(7)});
    EXPECT_EQ(Real("file_bin_position", {R(h)}), 0);
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 4);
    EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 'a');
    Call("file_bin_write_byte", {R(h), R('X')});
    // The read and the write share one position: 'a' is read at 0 and 'X' replaces the byte at 1.
    // The seek then goes past the end at 4, and the gap at 4 and 5 is filled with zero bytes
    // before 'Z' lands at 6.
    Call("file_bin_seek", {R(h), R(6)});
    Call("file_bin_write_byte", {R(h), R('Z')});
    Call("file_bin_close", {R(h)});
    // The length is given because the content holds zero bytes, and a plain literal would end at
    // the first one.
    EXPECT_EQ(SavedBytes("rw.bin"), std::string("aXcd\0\0Z", 7));
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.BundleDir() / "rw.bin"), "abcd");
}

TEST_F(BinaryFileTest, RewriteEmptiesTheFileAndSwitchesToWriting)
{
    Save("re.bin", "old");
    // The handle is opened read-only on purpose: a write would be dropped in this mode, so the 'n'
    // on disk proves that the rewrite changed the mode.
    const double h = Real("file_bin_open", {S("re.bin"), R(0)});
    Call("file_bin_rewrite", {R(h)});
    EXPECT_EQ(Real("file_bin_size", {R(h)}), 0);
    Call("file_bin_write_byte", {R(h), R('n')});
    Call("file_bin_close", {R(h)});
    EXPECT_EQ(SavedBytes("re.bin"), "n");
}

// A rewrite that cannot open its file again gives the handle up: later calls
// find it not opened. Here the game's name changed while the file was open,
// and its old save path no longer fits under the new save area.
TEST_F(BinaryFileTest, ARewriteThatCannotReopenGivesTheHandleUp)
{
    // Prefix and name together stay 8 characters below the path limit, so the file opens under the
    // present game name but leaves little room for a longer one.
    const size_t length = kLoadSavePathSize - 8 - strlen(GetSavePrefix());
    std::string name;
    while (length - name.size() > 200)
        name += std::string(150, 'd') + "/";
    // Each pass adds 151 characters and the loop stops once 200 or fewer are left, so the last
    // part is 50 to 200 long when the loop has run. Common file systems refuse a single part above
    // 255.
    name += std::string(length - name.size(), 'f');
    const double h = Real("file_bin_open", {S(name.c_str()), R(1)});
    ASSERT_GE(h, 0) << m_console.text;

    // The longer name is set before the prefix is reset, so that the save path is worked out from
    // the new name when the rewrite opens its file.
    LoadSave_SetGameName("FileGameRenamed");
    LoadSave_ResetSavePrefix();
    Call("file_bin_rewrite", {R(h)});
    // The rewrite itself raises nothing and only prints to the console; the script notices at its
    // next use of the handle.
    EXPECT_NE(m_console.text.find("Error opening binary file"), std::string::npos);
    EXPECT_EQ(ErrorOf("file_bin_size", {R(h)}), "File is not opened.");
    EXPECT_EQ(ErrorOf("file_bin_write_byte", {R(h), R(1)}), "File is not opened.");
}

TEST_F(BinaryFileTest, ClosedHandleErrors)
{
    for (const char* name : {"file_bin_position", "file_bin_size", "file_bin_read_byte"})
    {
        // Slot 1 is in range but closed and 99 is out of range; here both give the same message.
        EXPECT_EQ(ErrorOf(name, {R(1)}), "File is not opened.") << name;
        EXPECT_EQ(ErrorOf(name, {R(99)}), "File is not opened.") << name;
    }
    EXPECT_EQ(ErrorOf("file_bin_seek", {R(1), R(0)}), "File is not opened.");
    EXPECT_EQ(ErrorOf("file_bin_write_byte", {R(1), R(0)}), "File is not opened.");
    // Closing and rewriting have messages of their own, so they stand outside the loop above.
    EXPECT_EQ(ErrorOf("file_bin_close", {R(1)}), "Trying to close unopened file.");
    EXPECT_EQ(ErrorOf("file_bin_rewrite", {R(0)}), "Trying to rewrite unopened file.");
}

TEST_F(BinaryFileTest, FailedOpenPrintsTheScriptsName)
{
    EXPECT_EQ(Real("file_bin_open", {S("nothere.bin"), R(0)}), -1);
    // The console line carries the name as the script gave it, not the full path that was tried.
    EXPECT_NE(m_console.text.find("Error opening binary file nothere.bin\n"), std::string::npos);
    EXPECT_EQ(Real("file_bin_open", {S("../../../../x.bin"), R(1)}), -1);
}

TEST_F(BinaryFileTest, ShutdownReleasesHandlesWithoutWritingThem)
{
    const double h = Real("file_bin_open", {S("late.bin"), R(1)});
    Call("file_bin_write_byte", {R(h), R(1)});
    // Unlike file_bin_close, this drops the buffered byte instead of writing it. The slot is freed
    // as well, so the later close finds nothing open.
    File_CloseBinaryFilesAtShutdown();
    EXPECT_FALSE(SaveHas("late.bin"));
    EXPECT_EQ(ErrorOf("file_bin_close", {R(h)}), "Trying to close unopened file.");
}

} // namespace
} // namespace filebuiltins
