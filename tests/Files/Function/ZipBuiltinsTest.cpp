// zip_unzip and the extraction behind it: where the archive is found, what
// is written, and entry names that try to leave the destination.
#include "Files/Function/Function_Zip.h"

#include "Files/Base/Console.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Zip.h"

#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using gamebuiltins::GameCall;
namespace fs = std::filesystem;

namespace
{

// Writes real archives with libzip into a sandbox, extracts them and compares the files on disk,
// the returned entry count and the console text. Most tests go through the registered zip_unzip by
// way of Unzip; the name check and the name list are tested by calling their functions directly.
// The fixture swaps the global console for a capturing one, and this has to happen after the save
// prefix is made, or its log line would mix with the extraction messages.
struct Entry
{
    std::string name; // a trailing '/' makes a directory entry
    std::string bytes;
};

// Writes a zip archive holding the entries, in order. The entry texts must
// outlive the call (libzip reads them when the archive is closed).
bool WriteArchive(const fs::path& path, const std::vector<Entry>& entries)
{
    fs::create_directories(path.parent_path());
    int error = 0;
    // With both flags a missing file is created and an existing one is replaced, so the archive
    // holds just the given entries.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        return false;
    for (const Entry& entry : entries)
    {
        if (!entry.name.empty() && entry.name.back() == '/')
        {
            if (zip_dir_add(zip, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                return zip_discard(zip), false;
            continue;
        }
        // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees
        // it, which is why the entries must outlive the call.
        zip_source_t* source = zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0);
        // libzip takes over the source only when the add succeeds; after a failure it must be
        // freed here. Discarding the archive then drops it without writing a file.
        if (source == nullptr || zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
        {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    // The archive is written at this point, so a failure to read a source or write the file shows
    // up only in this result.
    return zip_close(zip) == 0;
}

class ZipTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("zipgame"));
        // The save prefix logs itself once when first made.
        GetSavePrefix();
        // The swap follows GetSavePrefix so that tests can compare the captured text exactly, even
        // with an empty string.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        Builtin_FreeAll();
        Builtin_Register("zip_unzip", F_ZipUnzip, 2, 0);
    }
    // The previous console goes back before the fixture, which owns m_console, is destroyed;
    // otherwise g_pConsole would point to a dead object.
    void TearDown() override
    {
        Builtin_FreeAll();
        g_pConsole = m_saved;
        m_areas.Leave();
    }
    // Runs the built-in through the registry with script values and returns its number: the entry
    // count, or 0 when nothing could be extracted.
    double Unzip(const char* archive, const char* destination)
    {
        RValue result = GameCall("zip_unzip", Args{S(archive), S(destination)});
        EXPECT_EQ(RValue_Kind(&result), kRValueReal);
        return result.val;
    }
    // Every regular file below the temporary root, relative to it.
    std::vector<std::string> FilesUnderRoot() const
    {
        std::vector<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(m_areas.Root()))
        {
            // Directories are left out, so an extra empty directory does not show in the list.
            if (item.is_regular_file())
                files.push_back(fs::relative(item.path(), m_areas.Root()).string());
        }
        // Iteration order is unspecified; sorting allows comparison with a fixed list, which must
        // be in sorted order as well.
        std::sort(files.begin(), files.end());
        return files;
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

// The result 4 counts archive entries and not files written: the directory and the empty file are
// included, although only a.txt and dir/b.txt end up as files.
TEST_F(ZipTest, ExtractsFilesAndCountsEveryEntry)
{
    ASSERT_TRUE(WriteArchive(m_areas.SaveDir() / "pack.zip",
                             {{"a.txt", "alpha"}, {"dir/", ""}, {"dir/b.txt", "beta"}, {"empty.txt", ""}}));
    EXPECT_EQ(Unzip("pack.zip", "out"), 4.0);
    const fs::path out = m_areas.SaveDir() / "out";
    EXPECT_EQ(TestFileAreas::ReadFile(out / "a.txt"), "alpha");
    EXPECT_EQ(TestFileAreas::ReadFile(out / "dir" / "b.txt"), "beta");
    // Entries of size 0 are not written.
    EXPECT_FALSE(fs::exists(out / "empty.txt"));
    EXPECT_EQ(m_console.text, "");
}

// The archive is found in the bundle, but the relative destination still resolves to the save
// area, and the bundle stays as it was.
TEST_F(ZipTest, AnArchiveOnlyInTheBundleIsExtractedIntoTheSaveArea)
{
    ASSERT_TRUE(WriteArchive(m_areas.BundleDir() / "bundled.zip", {{"x.txt", "from the bundle"}}));
    EXPECT_EQ(Unzip("bundled.zip", "dest"), 1.0);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "dest" / "x.txt"), "from the bundle");
    EXPECT_FALSE(fs::exists(m_areas.BundleDir() / "dest"));
}

TEST_F(ZipTest, AMissingArchiveGivesZeroAndSaysSo)
{
    EXPECT_EQ(Unzip("missing.zip", "out"), 0.0);
    const std::string path = (m_areas.SaveDir() / "missing.zip").string();
    // The message names the save-area path, and the destination is not created when the archive
    // cannot be opened.
    EXPECT_EQ(m_console.text, "Unable to open " + path + " for decompression\n");
    EXPECT_FALSE(fs::exists(m_areas.SaveDir() / "out"));
}

// Names that would land outside the destination are logged and skipped; the
// other entries are still written, and nothing appears outside it.
TEST_F(ZipTest, EntriesThatLeaveTheDestinationAreSkipped)
{
    // Six of the eight names are refused. For example, x/../../deep.txt under out would end up
    // beside it in the save directory. ./dot.txt would stay inside but is refused as well, because
    // it has a "." component.
    const std::vector<Entry> entries = {
        {"../escape.txt", "no"},
        {"/abs.txt", "no"},
        {"x/../../deep.txt", "no"},
        {"..\\back.txt", "no"},
        {"./dot.txt", "no"},
        {"safe/ok.txt", "yes"},
        {"..", "no"},
        {"fine.txt", "yes"},
    };
    ASSERT_TRUE(WriteArchive(m_areas.SaveDir() / "evil.zip", entries));
    // Skipped entries count too, so the result is 8 although two files are written; the number
    // does not tell a script that names were refused.
    EXPECT_EQ(Unzip("evil.zip", "out"), double(entries.size()));
    const fs::path out = m_areas.SaveDir() / "out";
    EXPECT_EQ(TestFileAreas::ReadFile(out / "safe" / "ok.txt"), "yes");
    EXPECT_EQ(TestFileAreas::ReadFile(out / "fine.txt"), "yes");
    const std::string saveRelative = fs::relative(m_areas.SaveDir(), m_areas.Root()).string();
    const std::vector<std::string> expected = {saveRelative + "/evil.zip", saveRelative + "/out/fine.txt",
                                               saveRelative + "/out/safe/ok.txt"};
    // Comparing the whole sandbox root, and not just out, also catches a file written beside or
    // above the destination.
    EXPECT_EQ(FilesUnderRoot(), expected);
    for (const char* name : {"../escape.txt", "/abs.txt", "x/../../deep.txt", "..\\back.txt", "./dot.txt", ".."})
        EXPECT_NE(m_console.text.find(std::string("unsafe name: ") + name + "\n"), std::string::npos) << name;
}

// The destination itself climbs out of the save area, so the harmless entry is not written either,
// and the result is 0 as for a missing archive.
TEST_F(ZipTest, ADestinationOutsideTheSaveAreaExtractsNothing)
{
    ASSERT_TRUE(WriteArchive(m_areas.SaveDir() / "pack.zip", {{"a.txt", "alpha"}}));
    EXPECT_EQ(Unzip("pack.zip", "../../outside"), 0.0);
    const std::string saveRelative = fs::relative(m_areas.SaveDir(), m_areas.Root()).string();
    EXPECT_EQ(FilesUnderRoot(), std::vector<std::string>{saveRelative + "/pack.zip"});
}

TEST_F(ZipTest, EntryNameCheck)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
    // Names are judged by component: "." and ".." are refused anywhere in the path, while dots
    // inside a longer component, as in a..b or ..a, are accepted. A leading slash, a backslash and
    // an empty name are refused; a trailing slash, as directory entries have, is accepted.
    const Case cases[] = {
        {"a.txt", true}, {"a/b/c.txt", true}, {"dir/", true},   {"a..b", true},    {"..a/b", true},
        {"", false},     {"/a", false},       {"../a", false},  {"a/../b", false}, {"a/..", false},
        {"a\\b", false}, {"./a", false},      {"a/./b", false}, {"..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zip_EntryNameIsSafe(c.name), c.safe) << c.name;
    EXPECT_FALSE(Zip_EntryNameIsSafe(nullptr));
}

TEST_F(ZipTest, NameListHoldsTheOutputPaths)
{
    const fs::path archive = m_areas.SaveDir() / "names.zip";
    ASSERT_TRUE(WriteArchive(archive, {{"one.txt", "1"}, {"../bad.txt", "2"}, {"three.txt", "3"}}));
    const std::string destination = (m_areas.SaveDir() / "n").string();
    constexpr int kStride = 512;
    // Room for two names of 512 bytes each. The x filling makes sure that an empty slot was
    // written by the extraction and was not empty from the start.
    std::vector<char> names(2 * kStride, 'x');
    // Three entries meet a list of two slots: the limit cuts the list but not the extraction, so
    // three.txt is written and counted. Slots follow entry positions, so the refused second entry
    // leaves slot 1 empty and three.txt does not move up into it.
    EXPECT_EQ(Command_ZipExtract(archive.c_str(), destination.c_str(), 2, kStride, names.data()), 3);
    EXPECT_EQ(std::string(names.data()), destination + "/one.txt");
    EXPECT_EQ(std::string(names.data() + kStride), ""); // refused
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "n" / "three.txt"), "3");
}

} // namespace
