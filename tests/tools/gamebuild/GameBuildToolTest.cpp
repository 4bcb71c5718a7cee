// The builder's building blocks and the build_game program: unit names to events,
// the Ogg check, the atlas packer, a refused input naming itself, and the
// same bytes on every run.
#include "tests/tools/gamebuild/GameBuildFile.h"
#include "tools/gamebuild/GameBuildSounds.h"
#include "tools/gamebuild/GameBuildSprites.h"
#include "tools/gamebuild/GameBuildTables.h"
#include "tools/gamebuild/GameBuildUnits.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// ---- Unit names ---------------------------------------------------------------------

TEST(GameBuildUnits, AnEventUnitNamesItsOwnObjectOnly)
{
    struct Case
    {
        const char* unit;
        const char* object;
        bool matches;
        int32_t type;
        int32_t number;
    };
    // Refused rows carry 0, 0 only as filler, since type and number are compared for matches
    // alone. The last three rows cover a missing number, a non-digit, and a number too large for
    // int32_t.
    const Case cases[] = {
        {"vls_Object_CTRL_Create_0", "CTRL", true, 0, 0},
        {"vls_Object_CTRL_Alarm_1", "CTRL", true, 2, 1},
        {"vls_Object_obj_title_KeyPress_13", "obj_title", true, 9, 13},
        {"vls_Object_obj_OLDTVFilter_PresetBase_Draw_75", "obj_OLDTVFilter_PresetBase", true, 8, 75},
        {"vls_Object_obj_arrowup_PreCreate_0", "obj_arrowup", true, 14, 0},
        // A longer object name sharing the prefix is another object.
        {"vls_Object_obj_OLDTVFilter_Scanline_Only_Create_0", "obj_OLDTVFilter_Scanline", false, 0, 0},
        // Methods and scripts are no events.
        {"vls_Script_press_vls_Object_obj_shader_Create_0", "obj_shader", false, 0, 0},
        {"vls_Object_CTRL_Unknown_3", "CTRL", false, 0, 0},
        {"vls_Object_CTRL_Step_", "CTRL", false, 0, 0},
        {"vls_Object_CTRL_Step_x1", "CTRL", false, 0, 0},
        {"vls_Object_CTRL_Step_99999999999", "CTRL", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        const std::optional<GameBuildEventKey> key = GameBuild_EventOfUnit(c.unit, c.object);
        // ASSERT leaves the test at the first row whose match result is wrong, so the key below is
        // read only when the row expects one.
        ASSERT_EQ(key.has_value(), c.matches);
        if (key)
        {
            EXPECT_EQ(key->type, c.type);
            EXPECT_EQ(key->number, c.number);
        }
    }
}

TEST(GameBuildUnits, TheTableIsTheManifestInOrder)
{
    const std::vector<std::string>& units = GameBuild_UnitNames();
    // The exact count pins the table's size, and it must hold before units[13] can be indexed.
    ASSERT_EQ(units.size(), 137u);
    EXPECT_EQ(units.front(), "vls_Script_scr_artistArrayOverworld");
    EXPECT_EQ(units[13], "vls_Object_CTRL_Create_0");
    EXPECT_EQ(units.back(), "vls_Object_obj_OLDTVFilter_Logo_PreCreate_0");
}

// ---- The Ogg check ------------------------------------------------------------------------

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    // The buffer starts empty and the read's own result is not passed on, so a test that depends
    // on the content asserts that it is not empty.
    std::vector<uint8_t> bytes;
    GameBuild_ReadFile(path.string(), bytes);
    return bytes;
}

const fs::path kTitleOgg = fs::path(ZK_GAME_OGG_DIR) / "snd_title.ogg";

TEST(GameBuildOgg, AWholeStreamPasses)
{
    const std::vector<uint8_t> bytes = ReadBytes(kTitleOgg);
    ASSERT_FALSE(bytes.empty()) << kTitleOgg;
    std::string error;
    EXPECT_TRUE(GameBuild_CheckOgg(bytes, error)) << error;
}

TEST(GameBuildOgg, DamageIsFoundWhereverItIs)
{
    const std::vector<uint8_t> whole = ReadBytes(kTitleOgg);
    // The cuts and the flip below need room: end() - 100 on a shorter vector would be undefined
    // behaviour.
    ASSERT_GT(whole.size(), 4096u);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<uint8_t> flipped = whole;
    // XOR changes exactly one bit whatever the byte holds, whereas assigning a fixed value might
    // leave the byte as it was.
    flipped[whole.size() / 2] ^= 0x20;
    std::vector<uint8_t> badHeader = whole;
    // An Ogg page opens with the bytes OggS, so overwriting the first one leaves no page to
    // recognise at offset 0.
    badHeader[0] = 'X';
    std::vector<uint8_t> trailing = whole;
    trailing.push_back(0);
    // Ten bytes end inside the first page's fixed 27-byte header, while dropping the last 100
    // leaves the headers before the cut readable and the data short.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"cut in a page body", std::vector<uint8_t>(whole.begin(), whole.end() - 100), "cut short"},
        {"cut in a page header", std::vector<uint8_t>(whole.begin(), whole.begin() + 10), "cut short"},
        {"a flipped bit", flipped, "checksum"},
        {"no capture pattern", badHeader, "no page header"},
        {"bytes after the end", trailing, "after the end"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(GameBuild_CheckOgg(c.bytes, error));
        // The reason is matched as a substring, which proves that the intended check refused the
        // bytes while leaving the rest of the message free to change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// ---- The atlas packer ---------------------------------------------------------------------

TEST(GameBuildAtlas, RowsWrapAndPagesBreakWithoutOverlap)
{
    std::vector<GameBuildAtlasItem> items;
    for (int i = 0; i < 9; ++i)
        items.push_back({"boss" + std::to_string(i), 240, 176});
    items.push_back({"wide", kGameBuildAtlasWidth, 10});
    std::vector<int32_t> heights;
    // Packing writes page, x and y back into the items and yields one height per page. With a gap
    // of 2, a fifth boss would start at 968 and end at 1208, past 1024, so it wraps to y = 178. A
    // third row would start at 356 and end at 532, past 400, so items[8] opens page 1.
    ASSERT_TRUE(GameBuild_PackAtlas(items, 400, heights));
    // Four bosses a row (4 x 242 <= 1024), two rows a 400-high page.
    EXPECT_EQ(items[0].x, 0);
    EXPECT_EQ(items[1].x, 240 + kGameBuildAtlasGap);
    EXPECT_EQ(items[4].y, 176 + kGameBuildAtlasGap);
    EXPECT_EQ(items[8].page, 1);
    EXPECT_EQ(items[8].y, 0);
    EXPECT_EQ(items[9].page, 1);
    // The full-width item cannot share the row with items[8], so it goes below it at y = 178 on
    // the same page.
    EXPECT_EQ(items[9].y, 176 + kGameBuildAtlasGap);
    // Heights stop at the bottom of the last row, without a trailing gap and not at the 400 limit:
    // 354 for page 0 and 188 for page 1.
    EXPECT_EQ(heights, (std::vector<int32_t>{2 * 176 + kGameBuildAtlasGap, 176 + kGameBuildAtlasGap + 10}));
    for (const GameBuildAtlasItem& a : items)
        EXPECT_LE(a.y + a.height, heights[size_t(a.page)]) << a.name;
}

TEST(GameBuildAtlas, APictureLargerThanAPageIsRefused)
{
    std::vector<int32_t> heights;
    // One column too wide, one row too tall for the 400 limit, and a zero width; each is packed
    // alone so that a refusal can only come from that item.
    for (GameBuildAtlasItem item : {GameBuildAtlasItem{"wide", kGameBuildAtlasWidth + 1, 4},
                                    GameBuildAtlasItem{"tall", 4, 401}, GameBuildAtlasItem{"empty", 0, 4}})
    {
        std::vector<GameBuildAtlasItem> items = {item};
        EXPECT_FALSE(GameBuild_PackAtlas(items, 400, heights)) << item.name;
    }
}

// ---- The program ----------------------------------------------------------------------------

class BuildGameProgram : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        m_dir = fs::temp_directory_path() / ("build_game_test_" + std::to_string(::getpid()));
        // Leftovers under a reused process id must go first, because copy_file fails when the
        // target already exists. Removing a directory that is not there is no error.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "ogg");
        fs::create_directories(m_dir / "shaders");
        for (const auto& file : fs::directory_iterator(ZK_GAME_OGG_DIR))
            fs::copy_file(file.path(), m_dir / "ogg" / file.path().filename());
        for (const auto& file : fs::directory_iterator(fs::path(ZK_ASSETS_DIR) / "shaders"))
            fs::copy_file(file.path(), m_dir / "shaders" / file.path().filename());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs build_game with the copied inputs; the exit status, standard error
    // in `errors`.
    int Run(std::string& errors, const std::string& arguments = "")
    {
        const fs::path log = m_dir / "stderr.txt";
        // An empty argument string selects the complete, valid command line over the copied
        // inputs; any other string replaces it whole.
        const std::string args = arguments.empty() ? "--ogg-dir " + (m_dir / "ogg").string() + " --shaders " +
                                                         (m_dir / "shaders").string() + " --out " + Out().string()
                                                   : arguments;
        // The shell handles the 2> redirection, and system() waits for the program to finish, so
        // the log is complete when it is read back. The value returned is a wait status, not an
        // exit code.
        const int status = std::system((std::string(ZK_BUILD_GAME_EXE) + " " + args + " 2>" + log.string()).c_str());
        std::ifstream in(log);
        errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A command that did not exit normally gives -1, which equals neither the 0 nor the 1 the
        // tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path Out() const { return m_dir / "game.unx"; }

    fs::path m_dir;
};

TEST_F(BuildGameProgram, BuildsTheSameBytesAsTheBuildTreeHolds)
{
    std::string errors;
    ASSERT_EQ(Run(errors), 0) << errors;
    EXPECT_EQ(errors, "");
    const std::vector<uint8_t> built = ReadBytes(ZK_GAME_UNX);
    // Without this, two empty vectors would compare equal and the test would pass on nothing.
    ASSERT_FALSE(built.empty());
    // Comparing inside EXPECT_TRUE keeps the file's bytes out of the failure message.
    EXPECT_TRUE(ReadBytes(Out()) == built) << "two runs gave different bytes";
    EXPECT_FALSE(fs::exists(Out().string() + ".part"));
}

TEST_F(BuildGameProgram, ABrokenOrMissingInputFailsNamingIt)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each one works
        // only on the directory it is given.
        void (*damage)(const fs::path& dir);
        const char* message;
    };
    const Case cases[] = {
        {"missing music", [](const fs::path& d) { fs::remove(d / "ogg" / "snd_map.ogg"); }, "cannot read"},
        {"truncated music",
         [](const fs::path& d)
         { fs::resize_file(d / "ogg" / "snd_dungeon.ogg", fs::file_size(d / "ogg" / "snd_dungeon.ogg") / 2); },
         "snd_dungeon.ogg is not a whole Ogg stream"},
        {"corrupted music",
         [](const fs::path& d)
         {
             // Opening with in and out together keeps the existing content, where out alone would
             // truncate it. One byte at offset 5000 is then overwritten and the length stays the
             // same.
             std::fstream f(d / "ogg" / "snd_special.ogg", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(5000);
             f.put('\x5a');
         },
         "snd_special.ogg is not a whole Ogg stream"},
        {"missing shader", [](const fs::path& d) { fs::remove(d / "shaders" / "shd_tube.fsh"); }, "shd_tube.fsh"},
        {"empty shader", [](const fs::path& d) { fs::resize_file(d / "shaders" / "shd_noise.vsh", 0); },
         "shd_noise.vsh is empty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row starts from fresh copies; otherwise the damage of earlier rows would remain and
        // the program could fail on the wrong file. The fixture's own SetUp has already run, so
        // the old directory is removed first.
        TearDown();
        SetUp();
        c.damage(m_dir);
        std::string errors;
        EXPECT_EQ(Run(errors), 1);
        // rfind with position 0 can only match at the very start, so this tests for a prefix.
        EXPECT_EQ(errors.rfind("build_game: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(Out())) << "no partial file";
    }
}

TEST_F(BuildGameProgram, ABadCommandLineShowsTheUsage)
{
    // In turn: an option without its value, a command line lacking --ogg-dir, and a full set
    // followed by an unknown option.
    for (const std::string& arguments : {std::string("--ogg-dir"), std::string("--out x --shaders y"),
                                         std::string("--ogg-dir a --shaders b --out c --frobnicate d")})
    {
        SCOPED_TRACE(arguments);
        std::string errors;
        EXPECT_EQ(Run(errors, arguments), 1);
        EXPECT_NE(errors.find("usage: build_game"), std::string::npos) << errors;
    }
}

} // namespace

namespace
{

TEST(GameBuildScripts, AScriptOffItsTablePositionIsRefused)
{
    struct Case
    {
        std::vector<std::string> units;
        bool ok;
        size_t scripts;
    };
    // A script's place among the scripts must equal its index in the whole list. In the first row
    // a and b sit at 0 and 1, and the two later units are not counted, giving 2. In the second, a
    // is the first script but sits at 1; in the third, b is the second script but sits at 2.
    const Case cases[] = {
        {{"vls_Script_a", "vls_Script_b", "vls_GlobalScript_a", "vls_Script_m_vls_Object_o_Create_0"}, true, 2},
        {{"vls_GlobalScript_a", "vls_Script_a"}, false, 0},
        {{"vls_Script_a", "vls_Object_o_Create_0", "vls_Script_b"}, false, 0},
    };
    for (const Case& c : cases)
    {
        GameDataScripts scripts;
        std::string error;
        EXPECT_EQ(GameBuild_Scripts(c.units, scripts, error), c.ok) << c.units.back();
        if (c.ok)
        {
            // The count is checked only on success; a refused list is judged by its message
            // instead.
            EXPECT_EQ(scripts.size(), c.scripts);
        }
        else
        {
            EXPECT_NE(error.find("table position"), std::string::npos) << error;
        }
    }
}

} // namespace
