/*
 * Exercises the helpers for paths, directories, environment variables, legacy newlines and line
 * splitting, mostly with tables of cases. Tests that touch the disk use SupportDirTest, which
 * moves into a fresh temporary directory so that relative paths stay inside it. The working
 * directory, the environment and g_fNewerGameData are shared by the whole process, so tests that
 * change them put them back at the end. Texts returned by the helpers belong to the caller, and
 * Take copies and frees them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

namespace
{

// Takes an engine text, frees it and gives its contents ("<null>" for null).
std::string Take(char* text)
{
    if (text == nullptr)
        return "<null>";
    std::string result(text);
    ZK_FREE(text);
    return result;
}

// Asks the system directly, so the checks on created directories do not depend on
// Support_DirectoryExists, which is itself under test.
bool IsDirectory(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs each test inside a fresh temporary directory and returns to the
// original working directory afterwards.
class SupportDirTest : public ::testing::Test
{
  protected:
    // The old directory is recorded before anything changes. Each member is filled only once its
    // step has succeeded, which tells TearDown what there is to undo if an ASSERT stops this
    // method halfway.
    void SetUp() override
    {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_oldDir = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "zk_support_XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so it needs a writable, terminated
        // buffer. The final name is read back from that buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        m_tempDir = buffer.data();
        ASSERT_EQ(chdir(m_tempDir.c_str()), 0);
    }

    void TearDown() override
    {
        // Leaves the temporary directory before deleting it, so the process does not stay in a
        // directory that no longer exists.
        if (!m_oldDir.empty())
        {
            EXPECT_EQ(chdir(m_oldDir.c_str()), 0);
        }
        if (!m_tempDir.empty())
        {
            // With an error_code, remove_all reports a failed clean-up there instead of throwing
            // out of TearDown.
            std::error_code error;
            std::filesystem::remove_all(m_tempDir, error);
        }
    }

    // Support_CreateDirectories on a writable copy; `after` gets the text.
    int Create(const std::string& path, std::string* after = nullptr)
    {
        // The function shortens the text it is given, so it gets a terminated copy, and the
        // caller's string stays as it was.
        std::vector<char> text(path.begin(), path.end());
        text.push_back(0);
        const int result = Support_CreateDirectories(text.data());
        if (after != nullptr)
            *after = text.data();
        return result;
    }

    std::string m_oldDir;
    std::string m_tempDir;
};

} // namespace

TEST(Support, GetEnv)
{
    // The value holds a two-byte UTF-8 character, which must come back unchanged.
    ASSERT_EQ(setenv("ZK_SUPPORT_TEST_VAR", "va\xC3\xA9lue", 1), 0);
    EXPECT_EQ(Take(Support_GetEnv("ZK_SUPPORT_TEST_VAR")), "va\xC3\xA9lue");
    ASSERT_EQ(unsetenv("ZK_SUPPORT_TEST_VAR"), 0);
    EXPECT_EQ(Take(Support_GetEnv("ZK_SUPPORT_TEST_VAR")), "<null>");
    EXPECT_EQ(Take(Support_GetEnv(nullptr)), "<null>");
}

TEST(Support, GetDirectoryTable)
{
    struct Case
    {
        const char* path;
        bool keep;
        const char* expected;
    };
    // The last slash or backslash ends the directory part, and keep decides whether that separator
    // stays. For "/c.txt" without it nothing is left, so the root comes back as empty text.
    // Earlier separators are not converted, and null gives empty text instead of null.
    const Case cases[] = {
        {"a/b/c.txt", true, "a/b/"},
        {"a/b/c.txt", false, "a/b"},
        {"c.txt", true, ""},
        {"c.txt", false, ""},
        {"/c.txt", true, "/"},
        {"/c.txt", false, ""},
        {"a\\b/c\\d", false, "a\\b/c"},
        {"a/b\\", true, "a/b\\"},
        {"d\xC3\xA9/f\xC3\x80", false, "d\xC3\xA9"},
        {"", true, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        EXPECT_EQ(Take(Support_GetDirectory(c.path, c.keep)), c.expected);
    }
}

TEST(Support, GetFileNameAndExtension)
{
    EXPECT_EQ(Take(Support_GetFileName("a/b/c.txt")), "c.txt");
    EXPECT_EQ(Take(Support_GetFileName("a\\b\\c.txt")), "c.txt");
    EXPECT_EQ(Take(Support_GetFileName("c.txt")), "c.txt");
    // A path that ends in a separator has an empty name, not a null one.
    EXPECT_EQ(Take(Support_GetFileName("dir/")), "");
    EXPECT_EQ(Take(Support_GetFileName(nullptr)), "");

    // The extension starts at the last dot and includes it. A leading dot counts too, so ".hidden"
    // is all extension, and "name." gives just the dot.
    EXPECT_EQ(Take(Support_GetExtension("a.b.png")), ".png");
    EXPECT_EQ(Take(Support_GetExtension("noext")), "");
    EXPECT_EQ(Take(Support_GetExtension(".hidden")), ".hidden");
    EXPECT_EQ(Take(Support_GetExtension("name.")), ".");
    EXPECT_EQ(Take(Support_GetExtension("\xC3\xA9t\xC3\xA9.\xC3\xA9")), ".\xC3\xA9");
    EXPECT_EQ(Take(Support_GetExtension(nullptr)), "");
}

TEST(Support, CopyPathAndTempDirectory)
{
    const char path[] = "some/where";
    char* copy = Support_CopyPath(path);
    ASSERT_NE(copy, nullptr);
    // The copy must be a separate allocation because Take frees it on the next line.
    EXPECT_NE(copy, path);
    EXPECT_EQ(Take(copy), path);
    EXPECT_EQ(Support_CopyPath(nullptr), nullptr);
    EXPECT_EQ(Support_GetTempDirectory(), nullptr);
}

TEST_F(SupportDirTest, DirectoryExists)
{
    EXPECT_TRUE(Support_DirectoryExists("."));
    EXPECT_TRUE(Support_DirectoryExists(m_tempDir.c_str()));
    // The temporary ofstream is destroyed at the end of the statement, so the file exists and is
    // closed before the check. An existing path that is a plain file must not count as a
    // directory.
    std::ofstream("file.txt") << "x";
    EXPECT_FALSE(Support_DirectoryExists("file.txt"));
    EXPECT_FALSE(Support_DirectoryExists("missing"));
    EXPECT_FALSE(Support_DirectoryExists(nullptr));
}

TEST_F(SupportDirTest, CreatesEveryLevelAndTrimsTheCallersText)
{
    std::string after;
    EXPECT_EQ(Create("x/y/z/", &after), 1);
    // The trailing separator is cut from the caller's own buffer, so the change is visible after
    // the call.
    EXPECT_EQ(after, "x/y/z");
    EXPECT_TRUE(IsDirectory("x"));
    EXPECT_TRUE(IsDirectory("x/y"));
    EXPECT_TRUE(IsDirectory("x/y/z"));
    struct stat info
    {
    };
    ASSERT_EQ(stat("x/y/z", &info), 0);
    // Looks only at the owner's bits, because the process umask may clear those for group and
    // others.
    EXPECT_EQ(info.st_mode & 0700u, 0700u);
}

TEST_F(SupportDirTest, CreateDirectoriesCases)
{
    struct Case
    {
        std::string path;
        int result;
        std::string after;
        // The directory to look for afterwards, relative to the temporary directory even when path
        // is absolute.
        std::string made;
    };
    // The cases run in order in one directory, so the second "x" finds the one made by the first
    // and must still succeed. Doubled separators are left in the text although a single level is
    // made from them.
    const Case cases[] = {
        {"x", 1, "x", "x"},         // short names are made too
        {"a\\", 1, "a", "a"},       // a trailing backslash is removed
        {"m//n", 1, "m//n", "m/n"}, // doubled separators
        {"x", 1, "x", "x"},         // already there
        {".", 1, ".", "."},
        {"/", 1, "/", "/"}, // too short to trim
        {m_tempDir + "/abs/olute/", 1, m_tempDir + "/abs/olute", "abs/olute"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string after;
        EXPECT_EQ(Create(c.path, &after), c.result);
        EXPECT_EQ(after, c.after);
        EXPECT_TRUE(IsDirectory(c.made));
    }
}

TEST_F(SupportDirTest, CreateDirectoriesFailures)
{
    EXPECT_EQ(Support_CreateDirectories(nullptr), 0);
    // A writable array, because the function takes a non-const char* and may edit it.
    char empty[] = "";
    EXPECT_EQ(Support_CreateDirectories(empty), 0);

    std::ofstream("blocker") << "x";
    // A plain file blocks the path both as its last level and as a parent of it.
    EXPECT_EQ(Create("blocker"), 0);
    EXPECT_EQ(Create("blocker/inner"), 0);
    // Levels are made from left to right, so "ok/blocker2" exists by the time the ".." behind it
    // has to be resolved.
    EXPECT_EQ(Create("ok/blocker2/../x"), 1);

    // Without write permission on "locked", its owner cannot create the first level inside it.
    ASSERT_EQ(mkdir("locked", 0500), 0);
    if (geteuid() != 0) // root ignores the permission bits
    {
        EXPECT_EQ(Create("locked/a/b"), 0);
    }
    // Gives the owner write access again before TearDown removes the tree.
    chmod("locked", 0700);
}

TEST_F(SupportDirTest, DeepPathsDoNotRecurse)
{
    std::string path;
    // A thousand levels in 2000 characters: deep enough to strain a recursive solution, yet below
    // the 4096-byte path limit of Linux.
    for (int i = 0; i < 1000; ++i)
        path += "d/";
    EXPECT_EQ(Create(path), 1);
    EXPECT_TRUE(IsDirectory(path));
}

TEST_F(SupportDirTest, RemoveDirectoryLeavesItAlone)
{
    ASSERT_EQ(Create("keep"), 1);
    // The call has no effect on the disk, even for an existing, empty directory.
    Support_RemoveDirectory("keep");
    EXPECT_TRUE(IsDirectory("keep"));
}

TEST_F(SupportDirTest, PathGetDirectoryCreatesTheDirectoryPart)
{
    EXPECT_EQ(Path_GetDirectory("p/q/file.txt"), 1);
    EXPECT_TRUE(IsDirectory("p/q"));
    // Only the part before the last separator is created; the file name is neither created nor
    // mistaken for a level.
    EXPECT_FALSE(std::filesystem::exists("p/q/file.txt"));

    // The last backslash wins over any slash.
    EXPECT_EQ(Path_GetDirectory("r\\s/file"), 1);
    // The directory part ends at the backslash and is just "r"; "s/file" counts as the name, so no
    // "s" is made.
    EXPECT_TRUE(IsDirectory("r"));
    EXPECT_FALSE(std::filesystem::exists("r\\s"));

    // Nothing to create.
    EXPECT_EQ(Path_GetDirectory("file.txt"), 1);
    // The separator is the first character, so the part before it is empty. That counts as
    // success, like a path with no separator and a null path.
    EXPECT_EQ(Path_GetDirectory("/file.txt"), 1);
    EXPECT_EQ(Path_GetDirectory(nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists("file.txt"));

    std::ofstream("plain") << "x";
    EXPECT_EQ(Path_GetDirectory("plain/sub/file"), 0);
}

TEST_F(SupportDirTest, FileExistsLooksInBothAreas)
{
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ASSERT_EQ(setenv("HOME", m_tempDir.c_str(), 1), 0);
    LoadSave_SetGameName("supporttest");
    // Called after HOME and the game name are set, so that a prefix worked out from here on uses
    // both and lands in the temporary directory.
    LoadSave_ResetSavePrefix();

    ASSERT_TRUE(std::filesystem::create_directory("assets"));
    std::ofstream("assets/bundled.txt") << "b";
    const char saved[] = "saved";
    // Five bytes: the text without its terminator.
    ASSERT_EQ(LoadSave_WriteSaveFile("saved.txt", saved, 5), 1);

    EXPECT_TRUE(Support_FileExists("bundled.txt"));
    EXPECT_TRUE(Support_FileExists("saved.txt"));
    EXPECT_FALSE(Support_FileExists("neither.txt"));
    EXPECT_FALSE(Support_FileExists(nullptr));

    LoadSave_SetGameName(nullptr);
    LoadSave_ResetSavePrefix();
    // Tells a HOME that was missing from one that was empty: the first is unset again, the second
    // is set back to empty text.
    if (oldHome != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(Support, ConvertLegacyNewlines)
{
    struct Case
    {
        const char* in;
        const char* out;
        int characters;
    };
    // A '#' becomes a newline and a backslash before '#' is dropped to give a plain '#'; other
    // backslashes stay. For two backslashes and '#', the first stays and the second escapes, which
    // leaves two characters. The result counts UTF-8 characters, not bytes: the accented letter,
    // the newline and the euro sign make 3.
    const Case cases[] = {
        {"a#b", "a\nb", 3},   {"a\\#b", "a#b", 3}, {"\\\\#", "\\#", 2},
        {"\\x#", "\\x\n", 3}, {"##", "\n\n", 2},   {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC", 3},
        {"", "", 0},          {"ab\\", "ab\\", 3},
    };
    // The conversion depends on this flag, so the table holds only while it is off.
    ASSERT_FALSE(g_fNewerGameData);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        EXPECT_EQ(String_ConvertLegacyNewlines(text.data()), c.characters);
        EXPECT_STREQ(text.c_str(), c.out);
    }
    EXPECT_EQ(String_ConvertLegacyNewlines(nullptr), 0);
}

TEST(Support, NewerDataKeepsHashes)
{
    g_fNewerGameData = true;
    // Six bytes but five characters. With the flag on, the count is still given while the text,
    // its escape included, stays as it is.
    std::string text = "\xC3\xA9#b\\#";
    EXPECT_EQ(String_ConvertLegacyNewlines(text.data()), 5);
    EXPECT_EQ(text, "\xC3\xA9#b\\#");
    g_fNewerGameData = false;
}

TEST(Support, SplitLinesTable)
{
    struct Case
    {
        const char* name;
        std::string text;
        int maxLines;
        int64_t length; // -1: the whole text
        std::vector<std::string> lines;
    };
    // A run of line breaks acts as one, so blank lines vanish, but a break at the end still starts
    // a last empty line. Once the array is full, the last entry keeps the rest, breaks included.
    // With length 2 only the first break of "a\nb\nc" is in range, so the second line is "b\nc".
    const Case cases[] = {
        {"blank lines", "ab\r\n\r\ncd", 4, -1, {"ab", "cd"}},
        {"final break", "x\n", 4, -1, {"x", ""}},
        {"empty", "", 3, -1, {""}},
        {"mixed breaks", "a\rb\n\nc\r\n", 8, -1, {"a", "b", "c", ""}},
        {"array full", "a\nb\nc", 2, -1, {"a", "b\nc"}},
        {"length limit", "a\nb\nc", 4, 2, {"a", "b\nc"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        const int64_t length = c.length < 0 ? static_cast<int64_t>(text.size()) : c.length;
        char** lines = Support_SplitLines(text.data(), c.maxLines, length);
        ASSERT_NE(lines, nullptr);
        int count = 0;
        // A full array has no null entry behind its last line, so the count must also stop at
        // maxLines.
        while (count < c.maxLines && lines[count] != nullptr)
            ++count;
        ASSERT_EQ(count, static_cast<int>(c.lines.size()));
        for (int k = 0; k < count; ++k)
        {
            // The lines point into the text, which was cut in place. The text must therefore
            // outlive them, and only the array is freed.
            EXPECT_GE(lines[k], text.data());
            EXPECT_LE(lines[k], text.data() + text.size());
            EXPECT_EQ(std::string(lines[k]), c.lines[static_cast<size_t>(k)]);
        }
        ZK_FREE(lines);
    }
}

TEST(Support, SplitLinesEdgeArguments)
{
    char text[] = "a\nb";
    // With no room for a line the result is null and the text must not be cut, which the next
    // check confirms.
    EXPECT_EQ(Support_SplitLines(text, 0, 3), nullptr);
    EXPECT_STREQ(text, "a\nb");
    // Null text still gives an array, with no lines in it, and the caller has to free it.
    char** lines = Support_SplitLines(nullptr, 2, 10);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines[0], nullptr);
    ZK_FREE(lines);
}

TEST(Support, NextPowerOfTwo)
{
    // Zero stays zero and a power of two maps to itself. Above 0x80000000 the next power would
    // need a 33rd bit, so the result is 0, which callers must be ready for.
    const uint32_t cases[][2] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 4},
        {5, 8},
        {64, 64},
        {65, 128},
        {0x40000001u, 0x80000000u},
        {0x80000000u, 0x80000000u},
        {0x80000001u, 0},
        {0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(Support, PlatformIsLittleEndian)
{
    EXPECT_FALSE(Platform_IsBigEndian());
}
