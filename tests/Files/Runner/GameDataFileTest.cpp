// Finding and reading the game-data file, the options file and the debug
// companion, and the native library named by the options file.
#include "Files/Runner/GameDataFile.h"
#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Extension/Extension_LibraryEntry.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A small valid container.
std::vector<uint8_t> SmallImage()
{
    // One STAT chunk of four data bytes: the FORM length 12 is 4 for the tag, 4 for the length and
    // 4 for the data, and the file has 12 + 8 = 20 bytes. Its first data byte is at offset 16.
    return {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'S', 'T', 'A', 'T', 4, 0, 0, 0, 1, 2, 3, 4};
}

// The carried-data link source of one test.
const std::vector<uint8_t> kCarried = SmallImage();
CompiledCodeLink* CarryingSource(CompiledCodeLink* record)
{
    record->embeddedData = kCarried.data();
    record->embeddedDataSize = int32_t(kCarried.size());
    return record;
}

int g_PhysicsInstalls = 0;
void CountPhysicsInstall()
{
    ++g_PhysicsInstalls;
}

class GameDataFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("gamedata_file_test"));
        m_savedMain = g_pConsole;
        m_savedQuiet = g_pStartupConsole;
        g_pConsole = &m_main;
        g_pStartupConsole = &m_quiet;
        m_savedOptions = g_RunnerOptions;
        g_PhysicsInstalls = 0;
        g_pInstallPhysicsErrorHandler = CountPhysicsInstall;
        DisplayOrientation_Set({0, 0, 0, 0});
    }

    void TearDown() override
    {
        // The image is freed while the consoles are still captured and the test's file areas still
        // exist. The real consoles come back after the frees, and the areas are left at the end.
        GameData_Free();
        CompiledCode_SetLinkSource(nullptr);
        SetGameFile(nullptr);
        ZK_FREE(g_run.Settings.pIniDisplayName);
        g_run.Settings.pIniDisplayName = nullptr;
        g_pInstallPhysicsErrorHandler = nullptr;
        g_RunnerOptions = m_savedOptions;
        DisplayOrientation_Set({0, 0, 0, 0});
        g_pConsole = m_savedMain;
        g_pStartupConsole = m_savedQuiet;
        m_areas.Leave();
    }

    static void SetGameFile(const char* name)
    {
        // The setting owns its text, so the name is copied with the allocator that ZK_FREE belongs
        // to, and null leaves no name set. The old text is freed before the copy is made: the
        // argument must not point into it.
        ZK_FREE(g_run.Settings.pGameFile);
        g_run.Settings.pGameFile = nullptr;
        if (name != nullptr)
        {
            g_run.Settings.pGameFile = static_cast<char*>(ZK_ALLOC(strlen(name) + 1));
            memcpy(g_run.Settings.pGameFile, name, strlen(name) + 1);
        }
    }

    void WriteBundle(const std::string& name, const std::string& bytes)
    {
        TestFileAreas::WriteFile(m_areas.BundleDir() / name, bytes);
    }

    TestFileAreas m_areas;
    CapturingConsole m_main;
    CapturingConsole m_quiet;
    tagIConsole* m_savedMain = nullptr;
    tagIConsole* m_savedQuiet = nullptr;
    RunnerOptions m_savedOptions = {};
};

// No name is an ordinary state rather than an error, so the answer is false with nothing on the
// main console, unlike the missing file below.
TEST_F(GameDataFileTest, WithoutANameThereIsNothingToLoadAndNoMessage)
{
    SetGameFile(nullptr);
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_EQ(m_main.text, "");
    EXPECT_EQ(GameData_FileName(), nullptr);
}

// Shows the path of a failed search: the bundle is tried first, then the failed read is logged,
// and the message names the file as it was asked for, without a directory.
TEST_F(GameDataFileTest, AMissingFileShowsUnableToFindGame)
{
    SetGameFile("nothere.unx");
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_NE(m_quiet.text.find("not in bundle\n"), std::string::npos);
    EXPECT_NE(m_main.text.find("FAILED to load File "), std::string::npos);
    EXPECT_NE(m_main.text.find("Unable to find game!!: nothere.unx"), std::string::npos) << m_main.text;
    EXPECT_EQ(g_GameDataImage.base, nullptr);
}

TEST_F(GameDataFileTest, ReadsTheBundleFileWhole)
{
    WriteBundle("game.unx", Bytes(SmallImage()));
    SetGameFile("game.unx");
    ASSERT_TRUE(RunnerLoadGame()) << m_main.text;
    ASSERT_NE(g_GameDataImage.base, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(g_GameDataImage.base, g_GameDataImage.base + g_GameDataImage.size), SmallImage());
    EXPECT_STREQ(GameData_FileName(), "assets/game.unx");
    // The order matters: the options file is looked for before the game data is read. The 20 in
    // brackets is the size of SmallImage() in bytes.
    const char* lines[] = {"RunnerLoadGame: game.unx\n",
                           "RunnerLoadGame() - assets/game.unx\n",
                           "Checking if INIFile exists at assets/options.ini\n",
                           "Reading File assets/game.unx\n",
                           "Loaded File assets/game.unx(20)\n",
                           "IFF wad found\n"};
    size_t from = 0;
    for (const char* line : lines)
    {
        const size_t at = m_quiet.text.find(line, from);
        EXPECT_NE(at, std::string::npos) << line << "in:\n" << m_quiet.text;
        from = at == std::string::npos ? from : at;
    }
    EXPECT_EQ(m_quiet.text.find("INIFile assets/options.ini Exists"), std::string::npos);
    EXPECT_TRUE(GameData_FirstPass(g_GameDataImage.base, g_GameDataImage.size));
    GameData_Free();
    EXPECT_EQ(g_GameDataImage.base, nullptr);
    EXPECT_EQ(GameData_FileName(), nullptr);
}

// The save area is tried after the bundle, which is why the bundle's miss is logged even though
// the load succeeds.
TEST_F(GameDataFileTest, FallsBackToTheSaveArea)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "saved.unx", Bytes(SmallImage()));
    SetGameFile("saved.unx");
    ASSERT_TRUE(RunnerLoadGame()) << m_main.text;
    EXPECT_NE(m_quiet.text.find("not in bundle\n"), std::string::npos);
    EXPECT_EQ(g_GameDataImage.size, SmallImage().size());
    EXPECT_NE(std::string(GameData_FileName()).find(".config/gamedata_file_test/saved.unx"), std::string::npos);
}

// No ignored.unx is written anywhere, so the load can succeed only from the data in the link
// record.
TEST_F(GameDataFileTest, CarriedDataIsCopiedIntoAWritableImage)
{
    CompiledCode_SetLinkSource(CarryingSource);
    SetGameFile("ignored.unx");
    ASSERT_TRUE(RunnerLoadGame()) << m_main.text;
    ASSERT_NE(g_GameDataImage.base, nullptr);
    EXPECT_NE(static_cast<const void*>(g_GameDataImage.base), static_cast<const void*>(kCarried.data()));
    EXPECT_EQ(std::vector<uint8_t>(g_GameDataImage.base, g_GameDataImage.base + g_GameDataImage.size), kCarried);
    // Offset 16 is the first data byte, 1 in kCarried. Writing 9 here and finding 1 at the end
    // shows that the image is separate memory.
    g_GameDataImage.base[16] = 9; // loaders patch the image
    ASSERT_NE(CompiledCode_Link(), nullptr);
    EXPECT_EQ(CompiledCode_Link()->embeddedData, kCarried.data());
    EXPECT_NE(m_quiet.text.find("Loaded File "), std::string::npos);
    GameData_Free();
    // Freeing the game data also drops the link record, so a pointer from CompiledCode_Link() must
    // not be kept past it.
    EXPECT_EQ(CompiledCode_Link(), nullptr);
    EXPECT_EQ(kCarried[16], 1);
}

TEST_F(GameDataFileTest, ANameOfNoDataGivesTheMessageEvenWithALinkRecord)
{
    CompiledCode_SetLinkSource([](CompiledCodeLink* record) { return record; });
    SetGameFile("absent.unx");
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_NE(m_main.text.find("Unable to find game!!: absent.unx"), std::string::npos);
    EXPECT_EQ(CompiledCode_Link(), nullptr) << "a failed load keeps no link record";
}

// Data that is there but cannot be read keeps the message and gives the
// reason on the next line. A pipe is refused before it is opened (the test
// holds its writing end open, so that a regression fails instead of waiting).
TEST_F(GameDataFileTest, UnreadableDataGivesTheReasonOnTheNextLine)
{
    namespace fs = std::filesystem;
    // Each plants "game.unx" and answers a descriptor to close afterwards (-1: none).
    struct Case
    {
        const char* what;
        int (*plant)(const fs::path& bundle, const fs::path& save);
        const char* reason;
    };
    const Case cases[] = {
        {"a directory",
         [](const fs::path& bundle, const fs::path&)
         {
             fs::create_directories(bundle / "game.unx");
             return -1;
         },
         "is a directory"},
        {"a device",
         [](const fs::path& bundle, const fs::path&)
         {
             fs::create_symlink("/dev/null", bundle / "game.unx");
             return -1;
         },
         "is not a regular file"},
        {"a pipe",
         [](const fs::path& bundle, const fs::path&)
         {
             const fs::path pipe = bundle / "game.unx";
             // Opened for reading and writing, a pipe on Linux does not wait for a second party;
             // -1 tells the loop that there is nothing to close.
             return mkfifo(pipe.c_str(), 0600) == 0 ? open(pipe.c_str(), O_RDWR | O_NONBLOCK) : -1;
         },
         "is not a regular file"},
        // A link to itself is in neither area; the save area's is read.
        {"a link loop",
         [](const fs::path&, const fs::path& save)
         {
             fs::create_directories(save);
             // The target is relative, so the link names itself and following it ends in ELOOP.
             fs::create_symlink("game.unx", save / "game.unx");
             return -1;
         },
         "Too many levels of symbolic links"},
        {"missing", [](const fs::path&, const fs::path&) { return -1; }, "No such file or directory"},
    };
    for (const Case& c : cases)
    {
        // Entered again for each row: the last one expects no game.unx at all, so nothing planted
        // by the rows before may remain.
        ASSERT_TRUE(m_areas.Enter("gamedata_file_test")) << c.what;
        m_main.text.clear();
        const int descriptor = c.plant(m_areas.BundleDir(), m_areas.SaveDir());
        SetGameFile("game.unx");
        EXPECT_FALSE(RunnerLoadGame()) << c.what;
        if (descriptor >= 0)
            close(descriptor);
        EXPECT_NE(m_main.text.find(std::string("ShowMessage: Unable to find game!!: game.unx\n") + c.reason + "\n"),
                  std::string::npos)
            << c.what << ":\n"
            << m_main.text;
        EXPECT_EQ(g_GameDataImage.base, nullptr) << c.what;
    }
}

// ---- options.ini ----------------------------------------------------------------------

TEST_F(GameDataFileTest, OptionsFileKeysOfTheLinuxSection)
{
    WriteBundle("game.unx", Bytes(SmallImage()));
    WriteBundle("options.ini", "[Linux]\nDisplayName=Marsh Run\nOrientLandscape=True\nOrientPortrait=False\n"
                               "OrientPortraitFlipped=7\nDebug=1\nTrace=1\n[Other]\nDebug=0\n");
    // The start values are the opposite of what the file asks for, so each key has to act:
    // landscape goes from 0 to 1, portrait from 1 to 0, and portrait flipped from 0 to 1 by the
    // number 7. Landscape flipped has no key and starts at 1, so a reset to 0 would show.
    DisplayOrientation_Set({0, 1, 1, 0}); // portrait and landscape flipped set before
    SetGameFile("game.unx");
    g_RunnerOptions.debugOverlayFlags = 0;
    g_RunnerOptions.trace = false;
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_NE(m_quiet.text.find("INIFile assets/options.ini Exists, loading....\n"), std::string::npos);
    EXPECT_STREQ(g_run.Settings.pIniDisplayName, "Marsh Run");
    EXPECT_NE(m_main.text.find("INI DisplayName=Marsh Run\n"), std::string::npos);
    const DisplayOrientation orientation = DisplayOrientation_Get();
    EXPECT_EQ(orientation.landscape, 1);
    EXPECT_EQ(orientation.portrait, 0);
    EXPECT_EQ(orientation.landscapeFlipped, 1) << "an absent key keeps its value";
    EXPECT_EQ(orientation.portraitFlipped, 1) << "a non-zero number is 1";
    EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, kDebugOverlayFps);
    EXPECT_EQ(g_PhysicsInstalls, 1);
    EXPECT_TRUE(g_RunnerOptions.trace);
}

// The two keys treat 0 differently. Debug=0 leaves the audio overlay flag set before and installs
// nothing, while Trace=0 is written through and turns a true trace into false.
TEST_F(GameDataFileTest, ZeroDebugChangesNothingAndZeroTraceSwitchesTracingOff)
{
    WriteBundle("game.unx", Bytes(SmallImage()));
    WriteBundle("options.ini", "[Linux]\nDebug=0\nTrace=0\n");
    SetGameFile("game.unx");
    g_RunnerOptions.debugOverlayFlags = kDebugOverlayAudio;
    g_RunnerOptions.trace = true;
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, kDebugOverlayAudio);
    EXPECT_EQ(g_PhysicsInstalls, 0);
    EXPECT_FALSE(g_RunnerOptions.trace);
    EXPECT_EQ(g_run.Settings.pIniDisplayName, nullptr);
    EXPECT_EQ(m_main.text.find("INI DisplayName"), std::string::npos);
}

TEST_F(GameDataFileTest, AnOptionsFileInTheSaveAreaIsReadToo)
{
    WriteBundle("game.unx", Bytes(SmallImage()));
    TestFileAreas::WriteFile(m_areas.SaveDir() / "options.ini", "[Linux]\nDisplayName=Saved\n");
    SetGameFile("game.unx");
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_STREQ(g_run.Settings.pIniDisplayName, "Saved");
}

// PreGraphicsInitFile is taken from each section, not just [Linux]. A refusal is a line on the
// main console and does not fail the load. The name sub/../three.so would end up inside the
// bundle, yet it is refused as well, because it contains "..".
TEST_F(GameDataFileTest, LibrariesNamedOutsideTheBundleAreRefusedInFileOrder)
{
    WriteBundle("game.unx", Bytes(SmallImage()));
    WriteBundle("options.ini",
                "[First]\nPreGraphicsInitFile=/tmp/one.so\nPreGraphicsInitArg=x\n"
                "[Second]\nPreGraphicsInitFile=../two.so\n[Linux]\nPreGraphicsInitFile=sub/../three.so\n");
    SetGameFile("game.unx");
    ASSERT_TRUE(RunnerLoadGame());
    const size_t one = m_main.text.find("Refusing to load native library /tmp/one.so");
    const size_t two = m_main.text.find("Refusing to load native library ../two.so");
    const size_t three = m_main.text.find("Refusing to load native library sub/../three.so");
    ASSERT_NE(one, std::string::npos) << m_main.text;
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(three, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
}

// ---- The library entry ------------------------------------------------------------------

// The path of the C library this process already has loaded: a link to it
// in the bundle opens the same library again.
std::string LoadedLibcPath()
{
    // dladdr finds the shared object holding a known glibc function. canonical() then gives an
    // absolute path without links, since the link made from it sits in another directory.
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info) == 0 || info.dli_fname == nullptr)
        return "";
    return std::filesystem::canonical(info.dli_fname).string();
}

class LibraryEntryTest : public GameDataFileTest
{
  protected:
    // Puts a link to the C library in the bundle under the wanted name. The dynamic loader
    // recognises a file it already has open, so entries called through it act on this process's
    // own environment and getenv can see the result.
    void LinkLibc(const std::string& name)
    {
        const std::string libc = LoadedLibcPath();
        ASSERT_FALSE(libc.empty());
        std::filesystem::create_directories(m_areas.BundleDir());
        std::filesystem::create_symlink(libc, m_areas.BundleDir() / name);
    }
};

TEST_F(LibraryEntryTest, CallsAPlainEntryOfABundleLibraryWithTheText)
{
    LinkLibc("libentry.so");
    // Removed first, so a value inherited from the shell cannot pass for the call's effect.
    unsetenv("ZK_LIBRARY_ENTRY_TEST");
    EXPECT_EQ(Extension_CallLibraryEntry("libentry.so", "putenv", "ZK_LIBRARY_ENTRY_TEST=called"), kLibraryEntryCalled);
    const char* value = getenv("ZK_LIBRARY_ENTRY_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "called");
    unsetenv("ZK_LIBRARY_ENTRY_TEST");
}

// The names are tried in order: variant.dll as given, then libvariant.so with the extension cut,
// then libvariant_linux.so, which exists. The entry, unsetenv on a variable that is not set,
// succeeds and changes nothing.
TEST_F(LibraryEntryTest, TriesTheNameVariantsWithoutTheExtension)
{
    LinkLibc("libvariant_linux.so");
    EXPECT_EQ(Extension_CallLibraryEntry("variant.dll", "unsetenv", "ZK_LIBRARY_ENTRY_NONE"), kLibraryEntryCalled);
    // One line for the plain name and each variant tried before the one found.
    EXPECT_NE(m_main.text.find("error trying to load assets/variant.dll - "), std::string::npos) << m_main.text;
    EXPECT_NE(m_main.text.find("error trying to load assets/libvariant.so - "), std::string::npos);
    EXPECT_EQ(m_main.text.find("libvariant_linux.so -"), std::string::npos);
}

// A library that opens but lacks the entry gives the same answer as a library that is not there,
// so a caller cannot tell the two apart by the result.
TEST_F(LibraryEntryTest, MissingLibrariesAndEntriesAnswerMinusOne)
{
    LinkLibc("libentry.so");
    EXPECT_EQ(Extension_CallLibraryEntry("libentry.so", "NoSuchEntryPoint", ""), kLibraryEntryMissing);
    EXPECT_EQ(Extension_CallLibraryEntry("absent", "putenv", ""), kLibraryEntryMissing) << "no '.': no variants";
    EXPECT_EQ(Extension_CallLibraryEntry(nullptr, "putenv", ""), kLibraryEntryMissing);
}

// Game data and options.ini fall back to the save area; native libraries do not. The link here
// would open if that directory were searched, so the missing answer comes from where the search
// looks.
TEST_F(LibraryEntryTest, TheSaveAreaIsNeverSearched)
{
    std::filesystem::create_directories(m_areas.SaveDir());
    std::filesystem::create_symlink(LoadedLibcPath(), m_areas.SaveDir() / "libsaved.so");
    EXPECT_EQ(Extension_CallLibraryEntry("libsaved.so", "unsetenv", "ZK_LIBRARY_ENTRY_NONE"), kLibraryEntryMissing);
}

// No file is made, so the names alone decide. A leading slash or backslash is refused, as is a
// ".." part at the start or further in, and an empty or null name; a subdirectory is allowed.
TEST(LibraryNameTest, OnlyRelativeNamesThatStayInTheBundle)
{
    struct Case
    {
        const char* name;
        bool allowed;
    };
    const Case cases[] = {
        {"lib.so", true},
        {"plugins/lib.so", true},
        {"/usr/lib/lib.so", false},
        {"\\lib.so", false},
        {"../lib.so", false},
        {"a/../../lib.so", false},
        {"..", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Extension_IsBundleLibraryName(c.name), c.allowed) << (c.name != nullptr ? c.name : "(null)");
}

// ---- The debug companion -------------------------------------------------------------------

std::string CompanionFile(bool sound)
{
    std::vector<uint8_t> bytes = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    auto word = [&](uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    auto chunk = [&](const char* tag, std::vector<uint32_t> words)
    {
        bytes.insert(bytes.end(), tag, tag + 4);
        word(uint32_t(words.size() * 4));
        for (uint32_t w : words)
            word(w);
    };
    chunk("SCPT", {2, 100, 200});
    chunk("INST", {1, 300});
    // The count can be made false on its own: 3 matches the three words that follow, while 30
    // would need 4 + 120 = 124 bytes in a chunk of 16.
    chunk("DBGI", {sound ? 3u : 30u, 1, 2, 3});
    const uint32_t length = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(length >> (8 * i));
    return Bytes(bytes);
}

TEST_F(GameDataFileTest, TheDebugCompanionTablesAreKept)
{
    WriteBundle("game.unx", Bytes(SmallImage()));
    // The companion is found by the game's name with its extension replaced by .zkdebug; the test
    // sets no name for it.
    WriteBundle("game.zkdebug", CompanionFile(true));
    SetGameFile("game.unx");
    ASSERT_TRUE(RunnerLoadGame());
    const DebugCompanion& companion = GameData_DebugCompanion();
    ASSERT_NE(companion.bytes, nullptr);
    EXPECT_EQ(companion.scripts.count, 2u);
    EXPECT_EQ(companion.instances.count, 1u);
    EXPECT_EQ(companion.debugInfo.count, 3u);
    ASSERT_NE(companion.instances.entries, nullptr);
    // 300 is 0x012C, so the bytes are 44 and then 1. The entries begin after the count word and
    // are kept as raw little-endian bytes.
    EXPECT_EQ(companion.instances.entries[0], 300 & 0xFF);
    EXPECT_EQ(companion.instances.entries[1], 300 >> 8);
    EXPECT_NE(m_quiet.text.find("Process Chunk: INST   8\n"), std::string::npos) << m_quiet.text;
    GameData_Free();
    EXPECT_EQ(GameData_DebugCompanion().bytes, nullptr);
}

// A companion whose SCPT and DBGI tables point at source texts and line
// tables by code index, some of them damaged.
class CompanionBuilder
{
  public:
    // Returns the word's offset from the start of the file, the same measure the tables use for
    // texts and line tables, so a result can be patched straight into an entry.
    size_t Word(uint32_t value)
    {
        const size_t at = m_bytes.size();
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(value >> (8 * i)));
        return at;
    }
    void Patch(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
    // A chunk whose table has `count` words, patched later; returns where
    // the words start.
    size_t Table(const char* tag, uint32_t count)
    {
        // Entries start as 0, which stands for no text or table. Entry i is at the returned offset
        // + 4 * i, and the chunk stays open, so texts added next belong to it.
        Begin(tag);
        Word(count);
        const size_t words = m_bytes.size();
        for (uint32_t i = 0; i < count; ++i)
            Word(0);
        return words;
    }
    uint32_t Text(const std::string& text, bool terminated = true)
    {
        const auto at = uint32_t(m_bytes.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        // Without a NUL there is no padding either, so the last letter can be the last byte of the
        // file.
        if (terminated)
            m_bytes.push_back(0);
        while (terminated && m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
        return at;
    }
    uint32_t Words(const std::vector<uint32_t>& words)
    {
        const auto at = uint32_t(m_bytes.size());
        for (uint32_t word : words)
            Word(word);
        return at;
    }
    void Begin(const char* tag)
    {
        End();
        m_bytes.insert(m_bytes.end(), tag, tag + 4);
        m_lengthAt = Word(0);
    }
    std::string Finish()
    {
        End();
        Patch(4, uint32_t(m_bytes.size() - 8));
        return Bytes(m_bytes);
    }

  private:
    void End()
    {
        // An open chunk's length word is never at 0, because the container head fills the first 8
        // bytes, so 0 can mean that no chunk is open. The length counts the bytes after the length
        // word.
        if (m_lengthAt != 0)
            Patch(m_lengthAt, uint32_t(m_bytes.size() - m_lengthAt - 4));
        m_lengthAt = 0;
    }
    std::vector<uint8_t> m_bytes = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    size_t m_lengthAt = 0;
};

// The statements begin at text offsets 0, 7 and 14; the good line table points at the first and
// the last.
constexpr const char* kCompanionSource = "a = 1;\nb = 2;\nc = 3;";

std::string CompanionWithTexts()
{
    CompanionBuilder file;
    // Four entries by code index: 0 is the good text, 1 stays 0, 2 has no NUL and 3 lies outside
    // the file.
    const size_t scripts = file.Table("SCPT", 4);
    const uint32_t source = file.Text(kCompanionSource);
    const size_t tables = file.Table("DBGI", 5);
    // The first word counts the words that follow, two for each pair of code position and text
    // offset: here (0, 0) and (8, 14).
    const uint32_t lines = file.Words({4, 0, 0, 8, 14});
    // Claims 40 words, 160 bytes, from offset 112 of a file of 152 bytes.
    const uint32_t tooLong = file.Words({40, 0, 0});
    const uint32_t odd = file.Words({3, 0, 0, 8});
    // The unterminated text must end the file, or a zero byte after it would serve as its NUL.
    file.Begin("TAIL");
    const uint32_t unterminated = file.Text("abcd", false);
    file.Patch(scripts, source);
    file.Patch(scripts + 8, unterminated);
    file.Patch(scripts + 12, 0x7FFFFFF0u);
    file.Patch(tables, lines);
    // Two bytes into a good table: inside the file but not at a multiple of four.
    file.Patch(tables + 4, lines + 2);
    file.Patch(tables + 8, tooLong);
    file.Patch(tables + 12, odd);
    file.Patch(tables + 16, 0x7FFFFFF0u);
    return file.Finish();
}

TEST_F(GameDataFileTest, TheCompanionGivesSourceTextsAndLineTablesByCodeIndex)
{
    WriteBundle("game.zkdebug", CompanionWithTexts());
    ASSERT_TRUE(GameData_LoadDebugCompanion("game.zkdebug"));
    EXPECT_STREQ(GameData_DebugSourceText(0), kCompanionSource);
    const uint8_t* table = GameData_DebugLineTable(0);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(GameData_IsInDebugCompanion(table));
    // Same letters, different memory: the question is about the address.
    EXPECT_FALSE(GameData_IsInDebugCompanion(kCompanionSource));

    struct Missing
    {
        const char* what;
        int32_t index;
    };
    const Missing texts[] = {{"offset 0", 1},
                             {"no NUL before the end", 2},
                             {"outside the file", 3},
                             {"index past the table", 4},
                             {"negative index", -1}};
    for (const Missing& m : texts)
        EXPECT_EQ(GameData_DebugSourceText(m.index), nullptr) << m.what;
    const Missing tables[] = {{"not on a word", 1},    {"count past the file", 2},  {"half a pair", 3},
                              {"outside the file", 4}, {"index past the table", 5}, {"negative index", -1}};
    for (const Missing& m : tables)
        EXPECT_EQ(GameData_DebugLineTable(m.index), nullptr) << m.what;
}

TEST_F(GameDataFileTest, ALineTableOfTheCompanionGivesTheSourceLineOfAPosition)
{
    WriteBundle("game.zkdebug", CompanionWithTexts());
    ASSERT_TRUE(GameData_LoadDebugCompanion("game.zkdebug"));
    const uint8_t* table = GameData_DebugLineTable(0);
    ASSERT_NE(table, nullptr);
    uint32_t words = 0;
    memcpy(&words, table, sizeof(words));
    // The pairs follow the count word, word-aligned inside the companion.
    const auto* pairs = reinterpret_cast<const DebugInfoPair*>(table + 4);
    // Position 12 has no pair of its own, so the last pair at or before it, (8, 14), is the one
    // wanted. Dividing by 2 turns the count of 4 words into two pairs.
    const DebugInfoPair* entry = DebugInfo_FindEntry(pairs, int32_t(words / 2), 12);
    ASSERT_NE(entry, nullptr);
    // Two newlines stand before text offset 14, so the line is 3.
    EXPECT_EQ(SourceMap_GetLine(entry, GameData_DebugSourceText(0), nullptr), 3);
    EXPECT_STREQ(SourceLine_GetText(entry, GameData_DebugSourceText(0)), "c = 3;");
}

// SCPT and INST are sound here, yet the script count is 0 as well: one bad table drops the whole
// companion.
TEST_F(GameDataFileTest, ACompanionWithATableLongerThanItsChunkIsDropped)
{
    WriteBundle("game.unx", Bytes(SmallImage()));
    WriteBundle("game.zkdebug", CompanionFile(false));
    SetGameFile("game.unx");
    ASSERT_TRUE(RunnerLoadGame()) << "the companion serves a debugger; the game still loads";
    EXPECT_EQ(GameData_DebugCompanion().bytes, nullptr);
    EXPECT_EQ(GameData_DebugCompanion().scripts.count, 0u);
    EXPECT_NE(m_main.text.find("bad game data: DBGI"), std::string::npos);
}

} // namespace
