// The platform family's registration, its fixed-value stubs, the other
// platforms' services that have no effect here, and its variables.
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/FileAreaSandbox.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Zekko_Functions.h"
#include "Files/Function/Zekko_FunctionsInternal.h"
#include "Files/IO/Async.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

namespace
{

// The whole start-up order of the family: the push stubs, the family (which
// ends with the specials) and the Windows-store stubs.
class PlatformFamily : public ::testing::Test
{
  protected:
    // Registers the rows under two capturing consoles: m_startup receives the line printed by
    // InitPushFunctions and m_console what the builtins print when called. Both are in place
    // before registration, because registering already prints.
    void SetUp() override
    {
        m_oldConsole = g_pConsole;
        m_oldStartup = g_pStartupConsole;
        g_pConsole = &m_console;
        g_pStartupConsole = &m_startup;
        Builtin_FreeAll();
        // The order of these three calls fixes the ids. The push rows start at 0, the platform
        // family at kPushRowCount, and the Windows-store rows come last.
        InitPushFunctions();
        Platform_RegisterBuiltins();
        Win8_RegisterBuiltins();
    }
    void TearDown() override
    {
        Builtin_FreeAll();
        // Removes the recording functions a test may have set, so later calls do not reach them.
        Platform_ServiceHooks() = PlatformServiceHooks{};
        // Both captured consoles are members of the fixture, so the global pointers must be put
        // back before it is destroyed.
        g_pConsole = m_oldConsole;
        g_pStartupConsole = m_oldStartup;
    }

    // Rows of that name, with their argument counts.
    static std::vector<int32_t> RowsNamed(const char* name)
    {
        // Returns a list because a name can be registered more than once. An empty list means that
        // there is no such row, and its length gives the number of rows.
        std::vector<int32_t> counts;
        for (int32_t id = 0; id < Builtin_Count(); ++id)
        {
            BuiltinRecord* row = nullptr;
            if (Builtin_Get(id, &row, nullptr, nullptr) && std::string(row->name) == name)
                counts.push_back(row->argumentCount);
        }
        return counts;
    }
    // Returns the id of the first row with the name, or -1 when there is none.
    static int32_t IdOf(const char* name)
    {
        for (int32_t id = 0; id < Builtin_Count(); ++id)
        {
            BuiltinRecord* row = nullptr;
            if (Builtin_Get(id, &row, nullptr, nullptr) && std::string(row->name) == name)
                return id;
        }
        return -1;
    }

    // Counts rows by the function behind them, which is how the tests check the size of a stub
    // group without listing its names.
    static int32_t RowsWithHandler(BuiltinHandler handler)
    {
        int32_t n = 0;
        for (int32_t id = 0; id < Builtin_Count(); ++id)
        {
            BuiltinHandler h = nullptr;
            if (Builtin_Get(id, nullptr, &h, nullptr) && h == handler)
                ++n;
        }
        return n;
    }
    // The message of the runtime error the call raises; "" when none.
    static std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            // The named parameter is an lvalue, so the cast is needed to pass it on as an rvalue.
            GameCall(name, static_cast<Args&&>(args));
        }
        catch (const ZkVLSException& e)
        {
            return e.Message();
        }
        return "";
    }

    CapturingConsole m_console;
    CapturingConsole m_startup;
    tagIConsole* m_oldConsole = nullptr;
    tagIConsole* m_oldStartup = nullptr;
};

TEST_F(PlatformFamily, RegistersEveryRowOnceInItsPlaceWithItsCount)
{
    // The family ends with the special builtins, so these are registered alone first to learn
    // their number. The registry is then emptied again and filled in start-up order.
    Builtin_FreeAll();
    Special_RegisterBuiltins();
    const int32_t specials = Builtin_Count();
    Builtin_FreeAll();
    // SetUp has already printed the start-up line once. Clearing it lets the check below expect
    // exactly one copy.
    m_startup.text.clear();
    InitPushFunctions();
    Platform_RegisterBuiltins();
    Win8_RegisterBuiltins();

    // 505 family rows less the names the registry cannot hold (longer than
    // its limit).
    int32_t tooLong = 0;
    for (int32_t i = 0; i < kMinusOneStubRowsCount; ++i)
        tooLong += strlen(kMinusOneStubRows[i].name) > size_t(kBuiltinNameMaxLength) ? 1 : 0;
    EXPECT_EQ(tooLong, 1); // switch_irsensor_moment_config_set_preprocess_intensity_threshold
    // The total is the sum of the four groups less the name that does not fit, so a row lost or
    // added in one of them shows up here.
    EXPECT_EQ(Builtin_Count(), kPushRowCount + kPlatformFamilyRowCount - tooLong + specials + kWin8RowCount);
    // The name that is too long belongs to a stub answering -1, so the registry holds one fewer of
    // them: 358.
    EXPECT_EQ(RowsWithHandler(F_StubMinusOne), 359 - tooLong);
    // The push rows share this handler with 45 rows of the family.
    EXPECT_EQ(RowsWithHandler(F_StubZero), 45 + kPushRowCount);
    EXPECT_EQ(RowsWithHandler(F_Win8Unsupported), 33);
    EXPECT_EQ(RowsWithHandler(F_UwpUnsupported), 21);
    // The name is registered twice with one argument each, and both rows must stay.
    EXPECT_EQ(RowsNamed("psn_account_id_for_pad"), std::vector<int32_t>({1, 1}));
    // The name really contains a space, so a lookup has to spell it the same way.
    EXPECT_EQ(RowsNamed("switch_controller_get_default joycon_assignment"), std::vector<int32_t>({0}));
    EXPECT_EQ(m_startup.text, "InitPushFunctions...");

    // The push rows come first and the family starts with the virtual keys.
    BuiltinRecord* row = nullptr;
    ASSERT_TRUE(Builtin_Get(0, &row, nullptr, nullptr));
    EXPECT_STREQ(row->name, "push_local_notification");
    // Ids start at 0, so the first family row has an id equal to the number of push rows.
    ASSERT_TRUE(Builtin_Get(kPushRowCount, &row, nullptr, nullptr));
    EXPECT_STREQ(row->name, "Zekko_AddVirtualKey");
    ASSERT_TRUE(Builtin_Get(Builtin_Count() - 1, &row, nullptr, nullptr));
    EXPECT_STREQ(row->name, "uwp_device_touchscreen_available");

    struct Expected
    {
        const char* name;
        int32_t count;
    };
    // A sample from across the family, the push rows and the Windows-store rows. Comparing whole
    // lists also shows that each name has just one row. The count -1 is stored for builtins that
    // take a varying number of arguments.
    const Expected rows[] = {
        {"cloud_file_save", 2},
        {"url_open_full", 3},
        {"url_get_domain", 1},
        {"shop_leave_rating", 4},
        {"display_set_gui_maximize", 2},
        {"device_mouse_y_to_gui", 1},
        {"window_has_focus", 0},
        {"sha1_file", 1},
        {"analytics_event_ext", -1},
        {"vls_release_mode", 1},
        {"application_get_position", 0},
        {"extension_stubfunc_string", 0},
        {"tfc_input_playback", 1},
        {"xboxlive_matchmaking_create", -1},
        {"switch_mask_profanity", 1},
        {"achievement_send_challenge", 5},
        {"winphone_tile_cycle_images", -1},
        {"push_set_application_badge_number", 1},
        {"win8_secondarytile_pin", 8},
        {"uwp_appbar_add_element", 7},
    };
    for (const Expected& e : rows)
        EXPECT_EQ(RowsNamed(e.name), std::vector<int32_t>({e.count})) << e.name;
    EXPECT_EQ(RowsNamed("@@NewVLSObject@@").size(), 1u);

    // The video rows follow the 14 stub rows after the input-playback rows.
    const char* const videoRows[] = {
        "video_open",       "video_close",       "video_draw",       "video_set_volume",   "video_pause",
        "video_resume",     "video_enable_loop", "video_seek_to",    "video_get_duration", "video_get_position",
        "video_get_status", "video_get_format",  "video_is_looping", "video_get_volume"};
    // Runs parallel to videoRows: the count at index i belongs to the name at index i.
    const int32_t videoArgs[] = {1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    const int32_t playback = IdOf("tfc_input_playback");
    ASSERT_GE(playback, 0);
    for (int32_t i = 0; i < 14; ++i)
    {
        // The 14 stub rows take playback + 1 to playback + 14, so video_open is at playback + 15
        // and video_get_volume at playback + 28.
        EXPECT_EQ(IdOf(videoRows[i]), playback + 15 + i) << videoRows[i];
        EXPECT_EQ(RowsNamed(videoRows[i]), std::vector<int32_t>({videoArgs[i]})) << videoRows[i];
    }
    for (int32_t i = 0; i < kMinusOneStubRowsCount; ++i)
    {
        const BuiltinRow& stub = kMinusOneStubRows[i];
        if (strlen(stub.name) <= size_t(kBuiltinNameMaxLength))
        {
            // Only presence is checked, since a name may have more than one row.
            EXPECT_FALSE(RowsNamed(stub.name).empty()) << stub.name;
        }
    }
}

TEST_F(PlatformFamily, StubsAnswerTheirValueWhateverTheArguments)
{
    const char* minusOne[] = {"ps4_share_screenshot_enable", "xboxone_fire_event", "switch_mask_profanity",
                              "psn_account_id_for_pad"};
    const char* zero[] = {"achievement_login", "clickable_add_ext", "extension_stubfunc_real",
                          "push_get_application_badge_number"};
    for (const char* name : minusOne)
    {
        EXPECT_EQ(RealOf(GameCall(name, Args{})), -1.0) << name;
        // Five arguments of mixed kinds go beyond what these stubs are registered with, and the
        // answer stays the same.
        EXPECT_EQ(RealOf(GameCall(name, Args{S("x"), R(3), S("y"), R(4), R(5)})), -1.0) << name;
    }
    for (const char* name : zero)
    {
        EXPECT_EQ(RealOf(GameCall(name, Args{})), 0.0) << name;
        EXPECT_EQ(RealOf(GameCall(name, Args{S("x"), R(3), S("y")})), 0.0) << name;
    }
    // Unlike the Windows-store stubs, these answer without printing a line.
    EXPECT_EQ(m_console.text, "");
}

TEST_F(PlatformFamily, WindowsStoreStubsPrintTheirLineAtEveryCall)
{
    EXPECT_EQ(RealOf(GameCall("win8_share_url", Args{S("a"), S("b"), S("c")})), 0.0);
    EXPECT_EQ(RealOf(GameCall("win8_share_url", Args{})), 0.0);
    // Two calls give two lines, so the message is not limited to the first use. The call without
    // arguments prints it as well.
    EXPECT_EQ(m_console.text, std::string(kWin8UnsupportedText) + kWin8UnsupportedText);
    m_console.text.clear();
    EXPECT_EQ(RealOf(GameCall("uwp_livetile_badge_clear", Args{})), 0.0);
    EXPECT_EQ(m_console.text, kUwpUnsupportedText);
}

TEST_F(PlatformFamily, FixedStringAnswers)
{
    RValue domain = GameCall("url_get_domain", Args{R(12)});
    ASSERT_EQ(RValue_Kind(&domain), kRValueString);
    EXPECT_STREQ(RValue_StringText(&domain), "localhost");
    // The returned string holds a reference that the caller has to drop, and only after the text
    // has been compared.
    RValue_DropRef(&domain);
    RValue empty = GameCall("extension_stubfunc_string", Args{});
    ASSERT_EQ(RValue_Kind(&empty), kRValueString);
    EXPECT_STREQ(RValue_StringText(&empty), "");
    RValue_DropRef(&empty);
}

// ---- Cloud saving ---------------------------------------------------------------------

std::string g_CloudData;
std::string g_CloudDescription;
// Takes the place of the cloud service and keeps the texts as copies, so they can be checked after
// the call. The third argument is ignored.
void RecordCloudSave(const char* data, const char* description, int32_t)
{
    g_CloudData = data;
    g_CloudDescription = description;
}

TEST_F(PlatformFamily, CloudFileSaveReportsMissingFilesAndAnswersTheRequestCounter)
{
    // The sandbox supplies separate bundle and save folders, so the test can put different files
    // under one name.
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("CloudGame"));
    m_console.text.clear();
    Platform_ServiceHooks().cloudSave = RecordCloudSave;

    // A missing file is answered with 0 and a console line, not with a runtime error.
    EXPECT_EQ(RealOf(GameCall("cloud_file_save", Args{S("missing.txt"), S("d")})), 0.0);
    // (The save area announces its prefix on first use.)
    const std::string line = "ERROR!!! :: Failed to open file: missing.txt\n";
    // Needed before the subtraction below: with a shorter text the unsigned difference would wrap
    // and substr would throw. Only the end is compared, because other text may come first.
    ASSERT_GE(m_console.text.size(), line.size());
    EXPECT_EQ(m_console.text.substr(m_console.text.size() - line.size()), line);

    // Both areas get a slot.txt with different contents. The recorded text "saved copy" shows that
    // the save area is looked at before the bundle.
    TestFileAreas::WriteFile(areas.BundleDir() / "slot.txt", "bundled");
    TestFileAreas::WriteFile(areas.SaveDir() / "slot.txt", "saved copy");
    // The savers answer this number without using it up, so two saves in a row give the same
    // value, and so do the string save and the synchronise call. The last check reads it once more
    // to confirm.
    const double counter = Async_NextRequestId();
    EXPECT_EQ(RealOf(GameCall("cloud_file_save", Args{S("slot.txt"), S("my save")})), counter);
    EXPECT_EQ(RealOf(GameCall("cloud_file_save", Args{S("slot.txt"), S("my save")})), counter);
    EXPECT_EQ(g_CloudData, "saved copy");
    EXPECT_EQ(g_CloudDescription, "my save");
    EXPECT_EQ(RealOf(GameCall("cloud_string_save", Args{S("text"), S("desc")})), counter);
    EXPECT_EQ(g_CloudData, "text");
    EXPECT_EQ(RealOf(GameCall("cloud_synchronise", Args{})), counter);
    EXPECT_EQ(Async_NextRequestId(), counter);
}

TEST_F(PlatformFamily, CloudSaversCheckCountAndKinds)
{
    // Exactly two arguments are accepted: one is too few here, and three are too many on the next
    // line.
    EXPECT_EQ(ErrorOf("cloud_file_save", Args{S("a")}), "Illegal argument count");
    EXPECT_EQ(ErrorOf("cloud_string_save", Args{S("a"), S("b"), S("c")}), "Illegal argument count");
    EXPECT_EQ(ErrorOf("cloud_string_save", Args{R(1), R(2)}), "Illegal argument type");
    // One string suffices.
    EXPECT_EQ(RealOf(GameCall("cloud_string_save", Args{R(1), S("b")})), double(Async_NextRequestId()));
}

// ---- Analytics ------------------------------------------------------------------------

std::vector<std::string> g_AnalyticsCalls;
void RecordEvent(const char* name)
{
    g_AnalyticsCalls.push_back(std::string("plain ") + name);
}
// Turns a call into one line of text, so a test can compare name, keys, values and order together.
// The values are cut to int to keep the text short, so 3.0 appears as "n=3".
void RecordEventExt(const char* name, const char* const* keys, const double* values, int32_t count)
{
    std::string call = std::string("ext ") + name;
    for (int32_t i = 0; i < count; ++i)
        call += std::string(" ") + keys[i] + "=" + std::to_string(int(values[i]));
    g_AnalyticsCalls.push_back(call);
}

TEST_F(PlatformFamily, AnalyticsPairsAreCheckedAndHandedOn)
{
    Platform_ServiceHooks().analyticsEvent = RecordEvent;
    Platform_ServiceHooks().analyticsEventExt = RecordEventExt;
    // The list is global and would otherwise still hold the calls of an earlier run.
    g_AnalyticsCalls.clear();
    GameCall("analytics_event", Args{S("start")});
    // After the event name the arguments are read as pairs of key and value. The last "odd" has no
    // value, so it is left out and two pairs are handed on.
    GameCall("analytics_event_ext", Args{S("level"), S("n"), R(3), S("score"), R(40), S("odd")});
    // With no complete pair left the event goes to the plain function, hence "plain alone" rather
    // than an "ext" line without pairs.
    GameCall("analytics_event_ext", Args{S("alone"), S("odd")});
    EXPECT_EQ(g_AnalyticsCalls, std::vector<std::string>({"plain start", "ext level n=3 score=40", "plain alone"}));

    const std::string pairError = kAnalyticsPairError;
    // Each half of a pair is checked: a key must be a string, which fails here, and a value must
    // be a number, which fails on the next line.
    EXPECT_EQ(ErrorOf("analytics_event_ext", Args{S("e"), R(1), R(2)}), pairError);
    EXPECT_EQ(ErrorOf("analytics_event_ext", Args{S("e"), S("k"), S("v")}), pairError);
}

TEST_F(PlatformFamily, ReleaseModeSwitchesTheDebugChecks)
{
    // The checks are a global switch, so the old state is kept and put back at the end.
    const bool before = Ds_GetDebugChecks();
    // The sense is reversed: release mode 1 turns the debug checks off and 0 turns them on.
    GameCall("vls_release_mode", Args{R(1)});
    EXPECT_FALSE(Ds_GetDebugChecks());
    GameCall("vls_release_mode", Args{R(0)});
    EXPECT_TRUE(Ds_GetDebugChecks());
    Ds_SetDebugChecks(before);
}

// ---- Variables ---------------------------------------------------------------------------

TEST(PlatformVariables, ReadOnlyRowsReadTheirValues)
{
    // The variable table is apart from the builtin registry. This test uses no fixture, so it sets
    // the table up here and frees it at the end.
    BuiltinVariables_Init();
    Platform_RegisterVariables();
    struct Row
    {
        const char* name;
        double value;
    };
    const Row fixed[] = {{"os_type", 6}, {"os_device", -1}, {"os_browser", -1}};
    for (const Row& r : fixed)
    {
        const BuiltinVariableRecord* row = BuiltinVariable_Row(BuiltinVariable_Find(r.name));
        // An unknown name must end the test here, because the getter is called through this
        // pointer next.
        ASSERT_NE(row, nullptr) << r.name;
        RValue out = RValue_MakeUndefined();
        ASSERT_TRUE(row->getter(nullptr, 0, &out)) << r.name;
        EXPECT_EQ(RealOf(out), r.value) << r.name;
    }
    // The version and the browser sizes have no fixed value to compare with, so this pass checks
    // only that each variable is read-only and answers a real.
    for (const char* name : {"os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height"})
    {
        const BuiltinVariableRecord* row = BuiltinVariable_Row(BuiltinVariable_Find(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->canSet, 0) << name;
        RValue out = RValue_MakeUndefined();
        EXPECT_TRUE(row->getter(nullptr, 0, &out)) << name;
        EXPECT_EQ(RValue_Kind(&out), kRValueReal) << name;
    }
    // Both the accessors and the rows are global, so both are cleared before another test
    // registers variables.
    BuiltinVariableAccessors_Reset();
    BuiltinVariable_FreeAll();
}

} // namespace
