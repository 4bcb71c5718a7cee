/*
 * Tests file access over two areas: a bundle of shipped files, which is read, and a save area in
 * the user's configuration directory, which takes the writes unless the sandbox is off or a name
 * is whitelisted. A name is lower-cased, its slashes are unified, and it is mapped into an area or
 * refused if it climbs out. Whole-file calls and LoadSave_fopen both rest on that mapping. A
 * handle works on a buffer in memory, and LoadSave_fclose writes it to disk if it was opened for
 * writing, so the tests close a handle before they check the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "support/FailingAllocations.h"
#include "support/FileAreaSandbox.h"

namespace fs = std::filesystem;

namespace
{

constexpr const char* kGame = "LoadSaveGame";

// Runs each test in a private pair of file areas (see TestFileAreas).
class FileAreaTest : public ::testing::Test
{
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs outside its
    // private areas.
    void SetUp() override { ASSERT_TRUE(m_areas.Enter(kGame)); }
    void TearDown() override { m_areas.Leave(); }

    // Reports a refused name as a failure, so tests of refusals call LoadSave_MakeSavePath
    // directly.
    static std::string SavePath(const char* name)
    {
        char out[kLoadSavePathSize];
        EXPECT_TRUE(LoadSave_MakeSavePath(out, sizeof(out), name)) << name;
        return out;
    }

    static std::string BundlePath(const char* name)
    {
        char out[kLoadSavePathSize];
        EXPECT_TRUE(LoadSave_MakeBundlePath(out, sizeof(out), name)) << name;
        return out;
    }

    // Everything a handle holds from its position to the end.
    static std::string Rest(LoadSaveHandle* h)
    {
        std::string out;
        // LoadSave_fgetc gives 255 both for a 0xFF byte and past the end, so its result cannot end
        // the loop. LoadSave_feof has to be asked first.
        while (!LoadSave_feof(h))
            out += char(LoadSave_fgetc(h));
        return out;
    }

    TestFileAreas m_areas;
};

} // namespace

// ---------------------------------------------------------------------------
// Save prefix

TEST_F(FileAreaTest, SavePrefixIsGameDirectoryUnderConfig)
{
    const std::string prefix = GetSavePrefix();
    const std::string expected = (m_areas.Root() / "home" / ".config" / kGame).string() + "/";
    EXPECT_EQ(prefix.substr(0, expected.size()), expected);
    // Further slashes may follow the game directory, but nothing else.
    EXPECT_EQ(prefix.find_first_not_of('/', expected.size()), std::string::npos) << prefix;
    EXPECT_TRUE(fs::is_directory(m_areas.SaveDir()));
    // Cached: the same text, even after HOME changes.
    setenv("HOME", "/nonexistent-home", 1);
    EXPECT_EQ(GetSavePrefix(), prefix);
}

TEST_F(FileAreaTest, SavePrefixEmptyWithoutHomeOrNameAndNotCached)
{
    // Drops the cached prefix first, as the missing HOME would otherwise go unnoticed.
    LoadSave_ResetSavePrefix();
    unsetenv("HOME");
    EXPECT_STREQ(GetSavePrefix(), "");
    setenv("HOME", (m_areas.Root() / "home").c_str(), 1);
    LoadSave_SetGameName("");
    EXPECT_STREQ(GetSavePrefix(), "");
    LoadSave_SetGameName(nullptr);
    EXPECT_STREQ(GetSavePrefix(), "");
    LoadSave_SetGameName(kGame);
    // An empty result is not kept, so restoring HOME and the name is enough and no second reset is
    // needed.
    EXPECT_STRNE(GetSavePrefix(), "");
}

// ---------------------------------------------------------------------------
// Path mapping

TEST_F(FileAreaTest, MapsNamesIntoBothAreas)
{
    const std::string prefix = GetSavePrefix();
    struct Case
    {
        const char* name;
        const char* bundle;
        std::string save;
    };
    // Backslashes become slashes, ASCII letters are lower-cased and the area's prefix goes in
    // front. A leading "assets/" is taken off first, so it is not doubled in the bundle path and
    // does not appear in the save path. A leading slash stays, which gives "assets//tmp", and ".."
    // is kept as text. The bytes C3 84, an upper-case letter outside ASCII, do not change.
    const Case cases[] = {
        {"Data\\Level1.TXT", "assets/data/level1.txt", prefix + "data/level1.txt"},
        {"assets/Foo.png", "assets/foo.png", prefix + "foo.png"},
        {"/tmp/Out.txt", "assets//tmp/out.txt", prefix + "/tmp/out.txt"},
        {"a/../B.txt", "assets/a/../b.txt", prefix + "a/../b.txt"},
        {"\xC3\x84/X.TXT", "assets/\xC3\x84/x.txt", prefix + "\xC3\x84/x.txt"},
        {"", "assets/", prefix},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BundlePath(c.name), c.bundle) << c.name;
        EXPECT_EQ(SavePath(c.name), c.save) << c.name;
    }

    // A name already in the save area keeps it, with the rest lower-cased.
    const std::string inSave = prefix + "Sub\\X.TXT";
    // The prefix contains capitals (LoadSaveGame), so it must be recognised before lower-casing
    // and left as it is. Otherwise it would be changed or added a second time.
    EXPECT_EQ(SavePath(inSave.c_str()), prefix + "sub/x.txt");
}

// Null succeeds with an empty path, unlike "", which gives the bare prefix. The buffer starts as
// "junk" to show that it is written.
TEST_F(FileAreaTest, NullNameGivesEmptyText)
{
    char out[16] = "junk";
    EXPECT_TRUE(LoadSave_MakeBundlePath(out, sizeof(out), nullptr));
    EXPECT_STREQ(out, "");
    strcpy(out, "junk");
    EXPECT_TRUE(LoadSave_MakeSavePath(out, sizeof(out), nullptr));
    EXPECT_STREQ(out, "");
}

// With the sandbox off, letter case and ".." are kept and just the slashes are unified. The
// "assets/" prefix still selects the save area and lower-casing.
TEST_F(FileAreaTest, SandboxOffUsesNamesUnchanged)
{
    LoadSave_SetSandboxOff(true);
    const std::string prefix = GetSavePrefix();
    EXPECT_EQ(SavePath("/tmp/Out.txt"), "/tmp/Out.txt");
    EXPECT_EQ(SavePath("Dir\\F.Txt"), "Dir/F.Txt");
    EXPECT_EQ(SavePath("../Up.txt"), "../Up.txt");
    // Prefixed names still go to the save area.
    EXPECT_EQ(SavePath("assets/Foo.png"), prefix + "foo.png");

    // A full path with capitals, so the check below also shows that the file is written under the
    // exact name given.
    const std::string outside = (m_areas.Root() / "Out" / "File.TXT").string();
    LoadSaveHandle* h = LoadSave_fopen(outside.c_str(), "w");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadSave_fputs(h, "hello"), 5);
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(outside), "hello");
}

TEST_F(FileAreaTest, SandboxOnMapsAbsoluteNameIntoSaveArea)
{
    LoadSaveHandle* h = LoadSave_fopen("/tmp/Out.txt", "w");
    ASSERT_NE(h, nullptr);
    LoadSave_fputs(h, "x");
    LoadSave_fclose(h);
    // The mapped path holds a double slash, prefix + "/tmp/out.txt", which the file system treats
    // as one. The file therefore lands inside the save directory.
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "tmp" / "out.txt"), "x");
}

TEST_F(FileAreaTest, RefusesNamesClimbingOutOfSaveArea)
{
    const std::string prefix = GetSavePrefix();
    const std::string viaPrefix = prefix + "../escaped.txt";
    // The names climb out in different ways: at once, after going down first, with backslashes,
    // behind the "assets/" prefix, and behind the save prefix itself. "a/b/../../../" goes down
    // two levels and up three.
    const char* names[] = {
        "../escaped.txt",
        "a/../../escaped.txt",
        "..\\escaped.txt",
        "assets/../../escaped.txt",
        viaPrefix.c_str(),
        "a/b/../../../escaped.txt",
        "..",
        // Over-long encodings of "." and "/" that decode to a climbing name.
        "\xC0\xAE\xC0\xAE\xC0\xAF"
        "escaped.txt",
    };
    // Each name is tried on the path builder and on the calls that read, write, test, delete and
    // open, so none of them can skip the check.
    for (const char* name : names)
    {
        char out[kLoadSavePathSize] = "junk";
        EXPECT_FALSE(LoadSave_MakeSavePath(out, sizeof(out), name)) << name;
        EXPECT_STREQ(out, "") << name;
        EXPECT_EQ(LoadSave_WriteSaveFile(name, "x", 1), 0) << name;
        EXPECT_EQ(LoadSave_ReadSaveFile(name, nullptr), nullptr) << name;
        EXPECT_FALSE(LoadSave_SaveFileExists(name)) << name;
        EXPECT_FALSE(LoadSave_DeleteSaveFile(name)) << name;
        EXPECT_EQ(LoadSave_fopen(name, "w"), nullptr) << name;
        EXPECT_EQ(LoadSave_fopen(name, "a"), nullptr) << name;
    }
    // The save directory is home/.config/LoadSaveGame. One level up is .config and two levels up
    // is home, which is where the names above would have put the file.
    EXPECT_FALSE(fs::exists(m_areas.SaveDir().parent_path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(m_areas.Root() / "home" / "escaped.txt"));

    // ".." that stays inside is fine.
    EXPECT_EQ(LoadSave_WriteSaveFile("a/./b/../../inside.txt", "y", 1), 1);
    // The name goes down two levels and back up two, so it ends in the save directory without
    // having left it.
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "inside.txt"), "y");
}

TEST_F(FileAreaTest, RefusesPathsThatDoNotFit)
{
    // "assets/abc" is 10 characters, and with its terminator it fills the 11 bytes exactly. "abcd"
    // needs 12 and is refused, with the buffer emptied so that no shortened path is left in it.
    char small[11];
    EXPECT_TRUE(LoadSave_MakeBundlePath(small, sizeof(small), "abc"));
    EXPECT_STREQ(small, "assets/abc");
    EXPECT_FALSE(LoadSave_MakeBundlePath(small, sizeof(small), "abcd"));
    EXPECT_STREQ(small, "");

    // "assets/" + name + terminator must fit the path buffer.
    const size_t room = kLoadSavePathSize - 1 - strlen(kBundlePrefix);
    const std::string fits(room, 'a');
    const std::string tooLong(room + 1, 'a');
    char out[kLoadSavePathSize];
    EXPECT_TRUE(LoadSave_MakeBundlePath(out, sizeof(out), fits.c_str()));
    EXPECT_FALSE(LoadSave_MakeBundlePath(out, sizeof(out), tooLong.c_str()));
    EXPECT_EQ(LoadSave_ReadBundleFile(tooLong.c_str(), nullptr), nullptr);

    const std::string huge(3 * kLoadSavePathSize, 'b');
    EXPECT_FALSE(LoadSave_MakeSavePath(out, sizeof(out), huge.c_str()));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(LoadSave_WriteSaveFile(huge.c_str(), "x", 1), 0);
    EXPECT_EQ(LoadSave_fopen(huge.c_str(), "w"), nullptr);

    // Names that are not mapped have to fit the buffer as well.
    LoadSave_SetSandboxOff(true);
    EXPECT_FALSE(LoadSave_MakeSavePath(out, sizeof(out), huge.c_str()));
}

// ---------------------------------------------------------------------------
// Whitelist

TEST_F(FileAreaTest, WhitelistedDirectoryBypassesMapping)
{
    // The flag makes the entry a directory, which matches any name that begins with it. Without
    // the flag the whole name must match, so "Single.TXT2" is still mapped.
    LoadSave_WhitelistAdd(&g_pFileWhitelist, "exports/", true);
    LoadSave_WhitelistAdd(&g_pFileWhitelist, "Single.TXT", false);
    const std::string prefix = GetSavePrefix();

    EXPECT_EQ(SavePath("exports/A.txt"), "exports/A.txt");
    EXPECT_EQ(SavePath("export.txt"), prefix + "export.txt");
    EXPECT_EQ(SavePath("Single.TXT"), "Single.TXT");
    EXPECT_EQ(SavePath("Single.TXT2"), prefix + "single.txt2");

    EXPECT_TRUE(LoadSave_WhitelistMatch(g_pFileWhitelist, "exports/sub/B"));
    EXPECT_TRUE(LoadSave_WhitelistDirectoryMatch(g_pFileWhitelist, "exports/sub/B"));
    EXPECT_FALSE(LoadSave_WhitelistDirectoryMatch(g_pFileWhitelist, "Single.TXT"));
    // The entry ends in a slash, so the directory's own name without one does not match.
    EXPECT_FALSE(LoadSave_WhitelistMatch(g_pFileWhitelist, "exports"));
    EXPECT_FALSE(LoadSave_WhitelistMatch(g_pFileWhitelist, nullptr));
    // The second list is separate.
    EXPECT_FALSE(LoadSave_WhitelistMatch(g_pFileWhitelist2, "exports/A.txt"));

    // A whitelisted name is used as it stands, capitals included. Being relative, it is taken from
    // the working directory, which is "work" in the test's private root.
    EXPECT_EQ(LoadSave_WriteSaveFile("exports/A.txt", "abc", 3), 1);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.Root() / "work" / "exports" / "A.txt"), "abc");

    // Frees the list and sets the pointer to null, after which the same name is mapped into the
    // save area again.
    LoadSave_WhitelistFree(&g_pFileWhitelist);
    EXPECT_EQ(g_pFileWhitelist, nullptr);
    EXPECT_EQ(SavePath("exports/A.txt"), prefix + "exports/a.txt");
}

// ---------------------------------------------------------------------------
// Whole-file operations

TEST_F(FileAreaTest, WriteReadDeleteSaveFile)
{
    // The zero byte and the lone newline show that the given length decides and that no line end
    // is converted, unlike in LoadSave_fputs.
    const char data[] = {'a', '\0', 'b', '\n', 'c'};
    EXPECT_EQ(LoadSave_WriteSaveFile("Dir\\Sub/F.BIN", data, int(sizeof(data))), 1);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "dir" / "sub" / "f.bin"), std::string(data, sizeof(data)));
    EXPECT_TRUE(LoadSave_SaveFileExists("dir/sub/f.bin"));
    EXPECT_FALSE(LoadSave_BundleFileExists("dir/sub/f.bin"));

    int length = -1;
    char* block = LoadSave_ReadSaveFile("dir/sub/F.bin", &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, int(sizeof(data)));
    EXPECT_EQ(memcmp(block, data, sizeof(data)), 0);
    // The block has a terminating zero after the data that the length does not count, so text can
    // be used as a C string. The caller owns the block and frees it with ZK_FREE.
    EXPECT_EQ(block[sizeof(data)], '\0');
    ZK_FREE(block);

    EXPECT_TRUE(LoadSave_DeleteSaveFile("dir/sub/f.bin"));
    // The second call finds no file and says so, which also proves that the first one removed it.
    EXPECT_FALSE(LoadSave_DeleteSaveFile("dir/sub/f.bin"));
    EXPECT_FALSE(LoadSave_SaveFileExists("dir/sub/f.bin"));

    EXPECT_EQ(LoadSave_WriteSaveFile(nullptr, "x", 1), 0);
    EXPECT_EQ(LoadSave_WriteSaveFile("neg.bin", "x", -1), 0);
}

TEST_F(FileAreaTest, ReadFileEdgeCases)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "empty.txt", "");
    int length = -1;
    char* block = LoadSave_ReadBundleFile("Empty.txt", &length);
    // An empty file gives a block holding just the terminator, so null is kept for files that
    // could not be read.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(block[0], '\0');
    ZK_FREE(block);
    EXPECT_TRUE(LoadSave_BundleFileExists("EMPTY.TXT"));

    EXPECT_EQ(LoadSave_ReadBundleFile("missing.txt", &length), nullptr);
    EXPECT_EQ(LoadSave_ReadFile(nullptr, &length), nullptr);
    // A directory is no file to read.
    EXPECT_EQ(LoadSave_ReadFile(m_areas.BundleDir().c_str(), &length), nullptr);
}

// ---------------------------------------------------------------------------
// File handles

TEST_F(FileAreaTest, ReadOnlyOpenPrefersBundleCopy)
{
    // Both areas hold a file of the same name with different text, so the text read tells which
    // copy was opened.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "both.txt", "bundle");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "both.txt", "save");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "saveonly.txt", "mine");

    LoadSaveHandle* h = LoadSave_fopen("Both.txt", "r");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->write);
    // A handle opened for reading has nothing to write back, so it keeps no name.
    EXPECT_EQ(h->pFileName, nullptr);
    EXPECT_EQ(Rest(h), "bundle");
    LoadSave_fclose(h);

    h = LoadSave_fopen("saveonly.txt", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Rest(h), "mine");
    LoadSave_fclose(h);

    EXPECT_EQ(LoadSave_fopen("nowhere.txt", "r"), nullptr);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "both.txt"), "save");
}

// A file whose bytes do not fit a buffer (the buffer's block cannot be had)
// is not opened in any mode, so no later write-back can replace it with
// less.
TEST_F(FileAreaTest, AFileThatDoesNotFitItsBufferIsNotOpened)
{
    const std::string bytes(40000, 'x');
    TestFileAreas::WriteFile(m_areas.SaveDir() / "big.txt", bytes);
    for (const char* mode : {"r", "a", "r+"})
    {
        SCOPED_TRACE(mode);
        LoadSaveHandle* h = nullptr;
        {
            // The file's bytes are read; the buffer's block is refused.
            FailingAllocations noBuffer(bytes.size(), 1);
            // The inner braces end the forced failure here, so the checks after them run with
            // normal allocation.
            h = LoadSave_fopen("big.txt", mode);
        }
        EXPECT_EQ(h, nullptr);
        // The check above does not stop the test. A handle that was opened by mistake is closed,
        // so that the file comparison below would reveal what closing wrote.
        if (h != nullptr)
            LoadSave_fclose(h);
        EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "big.txt"), bytes);
    }
}

TEST_F(FileAreaTest, WritingModesReadSaveCopyFirst)
{
    // In a writing mode the save copy comes first, the reverse of plain reading, so that changes
    // build on the player's own version.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "notes.txt", "shipped");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "notes.txt", "edited");

    LoadSaveHandle* h = LoadSave_fopen("notes.txt", "a");
    ASSERT_NE(h, nullptr);
    // Append starts at the end of the six bytes of "edited".
    EXPECT_EQ(LoadSave_ftell(h), 6);
    LoadSave_fputs(h, "+more");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "notes.txt"), "edited+more");

    h = LoadSave_fopen("notes.txt", "r+");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadSave_ftell(h), 0);
    EXPECT_EQ(LoadSave_fgetc(h), 'e');
    // Reading 'e' moved the position to 1. Going back to 0 lets the write replace that letter, and
    // the rest of the buffer stays.
    LoadSave_fseek(h, 0, 0);
    LoadSave_fputs(h, "E");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "notes.txt"), "Edited+more");

    h = LoadSave_fopen("notes.txt", "rw");
    ASSERT_NE(h, nullptr);
    // "rw" counts as a writing mode: it reads the save copy, where plain "r" would have found
    // "shipped" in the bundle.
    EXPECT_EQ(Rest(h), "Edited+more");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.BundleDir() / "notes.txt"), "shipped");
}

TEST_F(FileAreaTest, WritingModesFallBackToBundleCopy)
{
    // With no save copy the buffer is filled from the bundle, and closing writes the result to the
    // save area. The bundle file keeps its text.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "level.txt", "shipped");
    LoadSaveHandle* h = LoadSave_fopen("level.txt", "a");
    ASSERT_NE(h, nullptr);
    LoadSave_fputs(h, "!");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "level.txt"), "shipped!");
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.BundleDir() / "level.txt"), "shipped");

    // A missing file starts empty in the writing modes.
    h = LoadSave_fopen("fresh.txt", "r+");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(LoadSave_feof(h));
    LoadSave_fputs(h, "new");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "fresh.txt"), "new");
}

TEST_F(FileAreaTest, WriteModeStartsEmptyAndWritesOnlyOnClose)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "out.txt", "old contents");
    LoadSaveHandle* h = LoadSave_fopen("Out.txt", "w");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->write);
    // The handle keeps the name as it was given, although the file written is out.txt.
    EXPECT_STREQ(h->pFileName, "Out.txt");
    EXPECT_TRUE(LoadSave_feof(h));
    LoadSave_fputs(h, "new");
    // The old file is untouched while the handle is open, since the new text is still in memory.
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "out.txt"), "old contents");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "out.txt"), "new");

    // A lone "+" is enough to open for writing and to create the file.
    h = LoadSave_fopen("plus.txt", "+");
    ASSERT_NE(h, nullptr);
    LoadSave_fputs(h, "p");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "plus.txt"), "p");
}

TEST_F(FileAreaTest, OpenRejectsBadArguments)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "f.txt", "x");
    // A mode needs r, w, a or +. "b" alone just describes how to read and opens nothing.
    EXPECT_EQ(LoadSave_fopen("f.txt", "x"), nullptr);
    EXPECT_EQ(LoadSave_fopen("f.txt", "b"), nullptr);
    EXPECT_EQ(LoadSave_fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(LoadSave_fopen("f.txt", nullptr), nullptr);
    LoadSave_fclose(nullptr);
}

// A newline without a carriage return before it gains one, and an existing pair is not doubled. In
// "\r\n\n" the second newline follows a newline, so it gets its own carriage return.
TEST_F(FileAreaTest, FputsWritesCrLf)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"a\nb\r\n", "a\r\nb\r\n"},
        {"\nx", "\r\nx"},
        {"\r\n\n", "\r\n\r\n"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
    {
        LoadSaveHandle* h = LoadSave_fopen("lines.txt", "w");
        ASSERT_NE(h, nullptr);
        // The result counts the bytes written and not the characters given: the five of "a\nb\r\n"
        // become six.
        EXPECT_EQ(LoadSave_fputs(h, c.text), int(strlen(c.written))) << c.text;
        EXPECT_EQ(LoadSave_fputs(h, ""), 0);
        LoadSave_fclose(h);
        EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "lines.txt"), c.written);
    }
}

TEST_F(FileAreaTest, FgetcPastEndGives255)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "ab.bin", std::string("a\xFF", 2));
    LoadSaveHandle* h = LoadSave_fopen("ab.bin", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(LoadSave_feof(h));
    EXPECT_EQ(LoadSave_fgetc(h), 'a');
    // A real 0xFF byte looks just like the result past the end, so LoadSave_feof is what tells
    // them apart.
    EXPECT_EQ(LoadSave_fgetc(h), 0xFF);
    EXPECT_TRUE(LoadSave_feof(h));
    EXPECT_EQ(LoadSave_fgetc(h), 255);
    // Reading past the end still moves the position: the file has two bytes, yet it goes to 3 and
    // then 4. LoadSave_feof must therefore hold beyond the end and not just at it.
    EXPECT_EQ(LoadSave_ftell(h), 3);
    EXPECT_TRUE(LoadSave_feof(h));
    EXPECT_EQ(LoadSave_fgetc(h), 255);
    EXPECT_EQ(LoadSave_ftell(h), 4);
    LoadSave_fclose(h);
}

// The mark is skipped when the mode has a 't', which leaves the position at 3, as positions count
// from the start of the file. The same file opened with "rb" yields the mark's first byte.
TEST_F(FileAreaTest, TextModeSkipsByteOrderMark)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "bom.txt", "\xEF\xBB\xBFhi");
    TestFileAreas::WriteFile(m_areas.BundleDir() / "short.txt", "\xEF\xBB");

    LoadSaveHandle* h = LoadSave_fopen("bom.txt", "rt");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->textMode);
    EXPECT_EQ(LoadSave_ftell(h), 3);
    EXPECT_EQ(Rest(h), "hi");
    LoadSave_fclose(h);

    h = LoadSave_fopen("bom.txt", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadSave_fgetc(h), 0xEF);
    LoadSave_fclose(h);

    h = LoadSave_fopen("short.txt", "rt");
    ASSERT_NE(h, nullptr);
    // Two of the mark's three bytes are no mark, so nothing is skipped.
    EXPECT_EQ(LoadSave_ftell(h), 0);
    LoadSave_fclose(h);
}

TEST_F(FileAreaTest, SeekTellAndEndOfLine)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "seek.txt", "ab\r\ncd");
    LoadSaveHandle* h = LoadSave_fopen("seek.txt", "r");
    ASSERT_NE(h, nullptr);
    struct Step
    {
        int offset;
        int origin;
        int position;
    };
    // Origin 0 is the start, 1 the current position and 2 the end. From the end the offset counts
    // backwards, unlike in C: {2, 2} in this six-byte file gives 4. An unknown origin, such as 7,
    // leaves the position where it was.
    const Step steps[] = {{4, 0, 4}, {1, 1, 5}, {-2, 1, 3}, {2, 2, 4}, {0, 2, 6}, {1, 7, 6}, {0, 0, 0}};
    for (const Step& s : steps)
    {
        EXPECT_EQ(LoadSave_fseek(h, s.offset, s.origin), s.position) << s.offset << "/" << s.origin;
        EXPECT_EQ(LoadSave_ftell(h), s.position);
    }
    EXPECT_FALSE(LoadSave_feoln(h));
    // Positions 2 and 3 are the carriage return and the newline, and both count as the end of a
    // line. So does the end of the file.
    LoadSave_fseek(h, 2, 0);
    EXPECT_TRUE(LoadSave_feoln(h));
    LoadSave_fseek(h, 3, 0);
    EXPECT_TRUE(LoadSave_feoln(h));
    LoadSave_fseek(h, 0, 2);
    EXPECT_TRUE(LoadSave_feoln(h));
    EXPECT_TRUE(LoadSave_feof(h));
    LoadSave_fclose(h);
}

TEST_F(FileAreaTest, FgetrealReadsNumbers)
{
    struct Case
    {
        const char* text;
        double value;
        int used;
        int position; // after the read
    };
    // The used count leaves out white space before the number, but the position includes it: "
    // 12.5abc" uses 4 characters and ends at 2 + 4 = 6. Without a number the value is 0. "abc"
    // leaves the position at 0, while three spaces are still consumed.
    const Case cases[] = {
        {"  12.5abc", 12.5, 4, 6}, {"\n\t-3e2 7", -300.0, 4, 6}, {"abc", 0.0, 0, 0},
        {"   ", 0.0, 0, 3},        {"42", 42.0, 2, 2},
    };
    for (const Case& c : cases)
    {
        TestFileAreas::WriteFile(m_areas.BundleDir() / "num.txt", c.text);
        LoadSaveHandle* h = LoadSave_fopen("num.txt", "r");
        ASSERT_NE(h, nullptr);
        // Starts at -1 so that a result of 0 is seen to have been written.
        double value = -1.0;
        EXPECT_EQ(LoadSave_fgetreal(h, &value), c.used) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(LoadSave_ftell(h), c.position) << c.text;
        LoadSave_fclose(h);
    }

    // A long run without white space is read whole.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "long.txt", "1" + std::string(400, '0') + "e-400x");
    LoadSaveHandle* h = LoadSave_fopen("long.txt", "r");
    ASSERT_NE(h, nullptr);
    double value = 0.0;
    // The number is a 1, 400 zeros and "e-400", so 1 + 400 + 5 = 406 characters. Its value is 1 if
    // the run is read whole, and something else if it is cut short.
    EXPECT_EQ(LoadSave_fgetreal(h, &value), 406);
    EXPECT_DOUBLE_EQ(value, 1.0);
    LoadSave_fclose(h);
}

TEST_F(FileAreaTest, BinaryWriteThenRead)
{
    const unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF, 0x10, 0x20, 0x30};
    LoadSaveHandle* h = LoadSave_fopen("data.bin", "wb");
    ASSERT_NE(h, nullptr);
    // The result is in bytes, 2 * 4 = 8, and not in items as with the C library's fwrite.
    EXPECT_EQ(LoadSave_fwrite(bytes, 2, 4, h), int(sizeof(bytes)));
    LoadSave_fclose(h);

    h = LoadSave_fopen("data.bin", "rb");
    ASSERT_NE(h, nullptr);
    unsigned char back[8] = {};
    EXPECT_EQ(LoadSave_fread(back, 1, 8, h), int(sizeof(back)));
    EXPECT_EQ(memcmp(back, bytes, sizeof(bytes)), 0);
    EXPECT_TRUE(LoadSave_feof(h));
    LoadSave_fclose(h);
}

TEST_F(FileAreaTest, ReadOnlyHandleWritesNothingBack)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "keep.txt", "keep");
    LoadSaveHandle* h = LoadSave_fopen("keep.txt", "r");
    ASSERT_NE(h, nullptr);
    // Whatever this does to the handle, closing it must not change the file, since the handle was
    // opened for reading.
    LoadSave_fputs(h, "XX");
    LoadSave_fclose(h);
    EXPECT_EQ(TestFileAreas::ReadFile(m_areas.SaveDir() / "keep.txt"), "keep");
}
