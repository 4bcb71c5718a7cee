// Name-based file functions and the file family's registration.
#include "tests/Files/Function/FileBuiltinsFixture.h"

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Runner.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace filebuiltins
{
namespace
{

using FileSystemTest = FileBuiltinsTest;

// A built-in's id is its position in registration order, so the test walks the ids from 0 and
// compares each record with two parallel tables. Adding, removing or moving a built-in of the
// family means changing both tables at the same index.
TEST_F(FileSystemTest, RegistersTheFamilyInItsOrder)
{
    const std::vector<std::string> expected = {"file_bin_open",
                                               "file_bin_rewrite",
                                               "file_bin_close",
                                               "file_bin_position",
                                               "file_bin_size",
                                               "file_bin_seek",
                                               "file_bin_read_byte",
                                               "file_bin_write_byte",
                                               "file_text_open_from_string",
                                               "file_text_open_read",
                                               "file_text_open_write",
                                               "file_text_open_append",
                                               "file_text_close",
                                               "file_text_read_string",
                                               "file_text_read_real",
                                               "file_text_readln",
                                               "file_text_eof",
                                               "file_text_eoln",
                                               "file_text_write_string",
                                               "file_text_write_real",
                                               "file_text_writeln",
                                               "file_exists",
                                               "file_delete",
                                               "file_rename",
                                               "file_copy",
                                               "directory_exists",
                                               "directory_create",
                                               "directory_destroy",
                                               "file_find_first",
                                               "file_find_next",
                                               "file_find_close",
                                               "file_attributes",
                                               "filename_name",
                                               "filename_path",
                                               "filename_dir",
                                               "filename_drive",
                                               "filename_ext",
                                               "filename_change_ext",
                                               "parameter_count",
                                               "parameter_string",
                                               "environment_get_variable",
                                               "ini_open_from_string",
                                               "ini_open",
                                               "ini_close",
                                               "ini_read_string",
                                               "ini_read_real",
                                               "ini_write_string",
                                               "ini_write_real",
                                               "ini_key_exists",
                                               "ini_section_exists",
                                               "ini_key_delete",
                                               "ini_section_delete",
                                               "http_post_string",
                                               "http_get",
                                               "http_get_file",
                                               "http_request",
                                               "http_get_request_crossorigin",
                                               "http_set_request_crossorigin",
                                               "json_encode",
                                               "json_decode",
                                               "json_stringify",
                                               "json_parse",
                                               "zip_unzip",
                                               "load_csv"};
    // counts[i] belongs to expected[i]: index 0 is file_bin_open with 2 arguments, and index 29 is
    // file_find_next with 0.
    const std::vector<int> counts = {2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1,
                                     1, 2, 2, 1, 1, 1, 2, 0, 0, 2, 1, 1, 1, 1, 1, 2, 0, 1, 1, 1, 1, 0,
                                     3, 3, 3, 3, 2, 1, 2, 1, 2, 1, 2, 4, 0, 1, 1, 1, 1, 1, 2, 1};
    // Both sizes are asserted before the loop, because a mismatch would make it index past the end
    // of a vector.
    ASSERT_EQ(Builtin_Count(), int32_t(expected.size()));
    ASSERT_EQ(counts.size(), expected.size());
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_EQ(entry->name, expected[size_t(id)]);
        EXPECT_EQ(entry->argumentCount, counts[size_t(id)]) << entry->name;
        // A row with the right name but no handler would pass the other two checks and still not
        // be callable.
        EXPECT_NE(entry->handler, nullptr) << entry->name;
    }
}

// Lookups see the save area and the bundle together, while deletion works on the save area alone.
// A name found only in the bundle exists yet can't be deleted.
TEST_F(FileSystemTest, ExistsDeleteAndTheBundle)
{
    Bundle("shipped.txt", "x");
    Save("mine.txt", "y");
    EXPECT_EQ(Real("file_exists", {S("shipped.txt")}), 1);
    EXPECT_EQ(Real("file_exists", {S("mine.txt")}), 1);
    EXPECT_EQ(Real("file_exists", {S("none.txt")}), 0);
    // The answer is 0, as for a missing file, and the next check makes sure the bundled file is
    // still on disk.
    EXPECT_EQ(Real("file_delete", {S("shipped.txt")}), 0);
    EXPECT_TRUE(std::filesystem::exists(m_areas.BundleDir() / "shipped.txt"));
    EXPECT_EQ(Real("file_delete", {S("mine.txt")}), 1);
    EXPECT_FALSE(SaveHas("mine.txt"));
    // Deleting the same name again gives 0, so the result tells whether a file was removed by this
    // call.
    EXPECT_EQ(Real("file_delete", {S("mine.txt")}), 0);
}

TEST_F(FileSystemTest, NamesOutsideTheSaveAreaAreNeverTouched)
{
    // Planted at Root, outside the save area, with known content so that any change to it can be
    // seen afterwards.
    const auto outside = m_areas.Root() / "outside.txt";
    TestFileAreas::WriteFile(outside, "keep");
    const char* escape = "../../../../outside.txt";
    EXPECT_EQ(Real("file_exists", {S(escape)}), 0);
    EXPECT_EQ(Real("file_delete", {S(escape)}), 0);
    Save("a.txt", "a");
    // The escaping name is tried as a rename target, then a copy target, then a copy source. A
    // refused rename gives 0 and a refused copy gives -1.
    EXPECT_EQ(Real("file_rename", {S("a.txt"), S(escape)}), 0);
    EXPECT_EQ(Real("file_copy", {S("a.txt"), S("../../../../copied.txt")}), -1);
    EXPECT_EQ(Real("file_copy", {S(escape), S("in.txt")}), -1);
    // Checked after all the calls, so one comparison covers the delete, the rename and both
    // copies.
    EXPECT_EQ(TestFileAreas::ReadFile(outside), "keep");
    EXPECT_FALSE(std::filesystem::exists(m_areas.Root() / "copied.txt"));
    EXPECT_FALSE(SaveHas("in.txt"));
}

TEST_F(FileSystemTest, RenameOnlyInTheSaveArea)
{
    Bundle("b.txt", "b");
    // The source exists only in the bundle, and the result stays undefined instead of becoming 0.
    // Result is used here because the kind itself is being tested.
    const RValue untouched = Result("file_rename", {S("b.txt"), S("c.txt")});
    EXPECT_EQ(RValue_Kind(&untouched), kRValueUndefined);
    Save("from.txt", "data");
    // With the source in the save area the answer is 1, and the bytes move with the name.
    EXPECT_EQ(Real("file_rename", {S("from.txt"), S("to.txt")}), 1);
    EXPECT_FALSE(SaveHas("from.txt"));
    EXPECT_EQ(SavedBytes("to.txt"), "data");
}

TEST_F(FileSystemTest, CopyMakesDirectoriesAndReportsMissingSources)
{
    Bundle("src.txt", "payload");
    // The source is found in the bundle and the copy lands in the save area. Neither sub nor
    // sub/dir exists beforehand, so the copy has to create both.
    EXPECT_EQ(Real("file_copy", {S("src.txt"), S("sub/dir/dst.txt")}), 0);
    EXPECT_EQ(SavedBytes("sub/dir/dst.txt"), "payload");

    EXPECT_EQ(Real("file_copy", {S("nothing.txt"), S("x.txt")}), -1);
    // The message carries the name as the script gave it, not a resolved path.
    EXPECT_NE(m_console.text.find("Unable to open source file nothing.txt\n"), std::string::npos);

    // A copy onto itself keeps the file.
    Save("same.txt", "same");
    // Opening the target for writing before reading the source would empty the file, so this case
    // needs its own handling to keep the four bytes.
    EXPECT_EQ(Real("file_copy", {S("same.txt"), S("same.txt")}), 0);
    EXPECT_EQ(SavedBytes("same.txt"), "same");
}

// A directory is no source: copying one, from the save area or the bundle,
// answers -1 and makes no file, not even an empty one.
TEST_F(FileSystemTest, CopyingADirectoryMakesNoFile)
{
    // One directory in each area, as a source name can resolve to either. On Linux a directory can
    // be opened for reading and fail only at the read, by which time a careless copy would already
    // have made its target.
    std::filesystem::create_directories(m_areas.SaveDir() / "saved_dir");
    std::filesystem::create_directories(m_areas.BundleDir() / "bundled_dir");
    for (const char* source : {"saved_dir", "bundled_dir"})
    {
        SCOPED_TRACE(source);
        EXPECT_EQ(Real("file_copy", {S(source), S("copy.txt")}), -1);
        EXPECT_FALSE(SaveHas("copy.txt"));
    }
}

TEST_F(FileSystemTest, Directories)
{
    EXPECT_EQ(Real("directory_exists", {S("d")}), 0);
    // Creates d as well as d/e, since neither exists yet.
    EXPECT_EQ(Real("directory_create", {S("d/e")}), 1);
    EXPECT_TRUE(std::filesystem::is_directory(m_areas.SaveDir() / "d" / "e"));
    EXPECT_EQ(Real("directory_exists", {S("d/e")}), 1);
    std::filesystem::create_directories(m_areas.BundleDir() / "shippeddir");
    // A directory that exists only in the bundle counts too, matching how file_exists treats
    // files.
    EXPECT_EQ(Real("directory_exists", {S("shippeddir")}), 1);
    Call("directory_destroy", {S("d/e")});
    // directory_destroy leaves the directory in place; this pins that behaviour, and the call's
    // result isn't looked at.
    EXPECT_TRUE(std::filesystem::is_directory(m_areas.SaveDir() / "d" / "e"));
    // A name that climbs out is refused with 0, and the next line checks that nothing was made at
    // Root.
    EXPECT_EQ(Real("directory_create", {S("../../../../made")}), 0);
    EXPECT_FALSE(std::filesystem::exists(m_areas.Root() / "made"));
}

// Save-area matches come first, then bundle matches not already listed. With a and c saved and b
// and c bundled, the answers are a.sav, c.sav, b.sav; the bundled c.sav is skipped as a duplicate
// and other.txt doesn't fit the pattern.
TEST_F(FileSystemTest, FindListsEachNameOnceAcrossBothAreas)
{
    Save("a.sav", "");
    Save("c.sav", "");
    Bundle("b.sav", "");
    Bundle("c.sav", "");
    Bundle("other.txt", "");
    EXPECT_EQ(Str("file_find_first", {S("*.sav"), R(0)}), "a.sav");
    EXPECT_EQ(Str("file_find_next", {}), "c.sav");
    EXPECT_EQ(Str("file_find_next", {}), "b.sav");
    EXPECT_EQ(Str("file_find_next", {}), "");
    // Asking again after the end keeps giving an empty string, so a script loop may safely
    // overrun.
    EXPECT_EQ(Str("file_find_next", {}), "");
    Call("file_find_close", {});
    // After the close there is no search to continue, and the answer is the same empty string
    // rather than an error.
    EXPECT_EQ(Str("file_find_next", {}), "");
    EXPECT_EQ(Str("file_find_first", {S("*.none"), R(0)}), "");
}

TEST_F(FileSystemTest, FindNeverListsNamesAboveTheAreas)
{
    // Files are planted above the areas so that a search that climbs has something to find.
    TestFileAreas::WriteFile(m_areas.SaveDir().parent_path() / "neighbour.txt", "");
    TestFileAreas::WriteFile(m_areas.Root() / "work" / "beside.txt", "");
    // The wildcard is in the directory part: ".*" would also match the entry "..", which leads to
    // the parent folder, so matching must not follow it.
    EXPECT_EQ(Str("file_find_first", {S(".*/*.txt"), R(0)}), "");
    Save("sub/in.txt", "");
    // A written ".." that stays inside the area is still accepted. The answer is the bare file
    // name, without the directory part of the pattern.
    EXPECT_EQ(Str("file_find_first", {S("sub/../sub/*.txt"), R(0)}), "in.txt");
    Call("file_find_close", {});
}

// One row of the table below: calling function with name as its single argument must give
// expected. filename_change_ext takes two arguments and so is checked separately.
struct NameCase
{
    const char* function;
    const char* name;
    const char* expected;
};

TEST_F(FileSystemTest, FileNameParts)
{
    // Both slash and backslash separate: "a/b\\c.txt" gives "c.txt". The extension search doesn't
    // stop at a slash, so "a.b/c" gives ".b/c". filename_path keeps the trailing slash and
    // filename_dir drops it, which leaves nothing for "/f.txt".
    const NameCase cases[] = {
        {"filename_name", "a/b\\c.txt", "c.txt"},
        {"filename_name", "plain", "plain"},
        {"filename_ext", "a.b/c", ".b/c"},
        {"filename_ext", "noext", ""},
        {"filename_path", "dir/sub/f.txt", "dir/sub/"},
        {"filename_path", "", ""},
        {"filename_path", "unknown.txt", ""},
        {"filename_dir", "dir/sub/f.txt", "dir/sub"},
        {"filename_dir", "unknown.txt", ""},
        {"filename_dir", "/f.txt", ""},
        {"filename_drive", "c:/x", "c:/x"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(Str(c.function, {S(c.name)}), c.expected) << c.function << " " << c.name;

    // When the name has a dot, it is cut together with the old extension and the new text is
    // appended as given, so "x.png" with "jpg" becomes "xjpg". When it has none, a missing dot is
    // supplied, so "x" with "jpg" becomes "x.jpg".
    EXPECT_EQ(Str("filename_change_ext", {S("x.png"), S(".jpg")}), "x.jpg");
    EXPECT_EQ(Str("filename_change_ext", {S("x"), S("jpg")}), "x.jpg");
    EXPECT_EQ(Str("filename_change_ext", {S("x.png"), S("jpg")}), "xjpg");
    EXPECT_EQ(Str("filename_change_ext", {S("x"), S(".jpg")}), "x.jpg");
    EXPECT_EQ(Str("filename_change_ext", {S("x"), S("")}), "x");
    // An undefined name gives an empty string here, and so does a missing argument to
    // filename_name; neither raises an error.
    EXPECT_EQ(Str("filename_change_ext", {RValue_MakeUndefined(), S("a")}), "");
    EXPECT_EQ(Str("filename_name", {}), "");
}

TEST_F(FileSystemTest, FileNamePathsOfResolvedNames)
{
    // The file has to exist: a bare name that resolves gives the folder it was found in, whereas
    // "unknown.txt" in the test above gives an empty string.
    Save("here.txt", "");
    const std::string saveDir = m_areas.SaveDir().string();
    const std::string path = Str("filename_path", {S("here.txt")});
    EXPECT_EQ(path.back(), '/');
    // Appending an empty path adds a trailing separator, so both sides still end in one after
    // normalising.
    EXPECT_EQ(std::filesystem::path(path).lexically_normal(), (m_areas.SaveDir() / "").lexically_normal());
    const std::string dir = Str("filename_dir", {S("here.txt")});
    EXPECT_NE(dir.back(), '/');
    EXPECT_EQ(std::filesystem::path(dir).lexically_normal(), std::filesystem::path(saveDir).lexically_normal());

    // Unlike filename_name, these two raise an error when called without an argument, and the text
    // names the function.
    EXPECT_EQ(ErrorOf("filename_path", {}), "null string passed to filename_path");
    EXPECT_EQ(ErrorOf("filename_dir", {}), "null string passed to filename_dir");
}

// The result is 0 whether or not the file exists and whatever the second argument is, so scripts
// can't use it to test for a file.
TEST_F(FileSystemTest, AttributesAreAlwaysZero)
{
    Save("f.txt", "");
    EXPECT_EQ(Real("file_attributes", {S("f.txt"), R(0)}), 0);
    EXPECT_EQ(Real("file_attributes", {S("missing"), R(16)}), 0);
}

TEST_F(FileSystemTest, CommandLineParametersAndEnvironment)
{
    ParseCommandLine("-game data.unx extra");
    const int32_t count = CommandLine_TokenCount();
    EXPECT_EQ(Real("parameter_count", {}), count);
    // Asserted because count - 1 is used as an index next; the command line alone supplies three
    // tokens.
    ASSERT_GE(count, 3);
    // Valid indexes run from 0 to count - 1. The two calls after this one try the values just
    // outside, -1 and count, and get empty strings.
    EXPECT_EQ(Str("parameter_string", {R(count - 1)}), "extra");
    EXPECT_EQ(Str("parameter_string", {R(-1)}), "");
    EXPECT_EQ(Str("parameter_string", {R(count)}), "");
    // The tokens are global state, so they are freed before another test can see them.
    CommandLine_FreeTokens();

    // The last argument overwrites a value already in the environment, so the result doesn't
    // depend on how the tests were started.
    setenv("ZK_FILE_TEST_VARIABLE", "value 1", 1);
    EXPECT_EQ(Str("environment_get_variable", {S("ZK_FILE_TEST_VARIABLE")}), "value 1");
    unsetenv("ZK_FILE_TEST_VARIABLE");
    // An unset variable reads as an empty string, the same as one set to nothing.
    EXPECT_EQ(Str("environment_get_variable", {S("ZK_FILE_TEST_VARIABLE")}), "");
}

TEST_F(FileSystemTest, LoadCsv)
{
    // A number in place of a name raises an error, while a well-formed name with no file behind it
    // just answers -1.
    EXPECT_EQ(ErrorOf("load_csv", {R(3)}), "load_csv - parameter should be a filename");
    EXPECT_EQ(Real("load_csv", {S("missing.csv")}), -1);
    Bundle("t.csv", "a,b\nc,d\n");
    // Grid indexes start at 0, so 0 is a success and the check is not "greater than".
    EXPECT_GE(Real("load_csv", {S("t.csv")}), 0);
    // Frees the grid that was just loaded, which would otherwise outlive this test.
    Ds_FreeAll();
}

} // namespace
} // namespace filebuiltins
