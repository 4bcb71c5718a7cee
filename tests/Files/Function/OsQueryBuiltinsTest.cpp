// The OS, display and device queries and the platform routines behind them.
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/CapturingConsole.h"

#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_GraphicsDisplay.h"
#include "Files/Function/Function_OS.h"
#include "Files/Function/Zekko_Functions.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/DsMap.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"

#include <gtest/gtest.h>

#include "support/GLTestContext.h"
#include "support/TestLocale.h"

#include <GL/gl.h>

#include "Platform/MemoryManager.h"
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

namespace
{

// Fixture for tests that call builtins by name against a registry holding what
// Platform_RegisterBuiltins adds. It swaps in a capturing console and puts the console, GUI
// settings, application surface settings, query services and pause state back afterwards. Other
// globals, such as g_display and g_GUITransform, are outside its care, so a test that changes them
// saves and restores them itself.
class OsQueries : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The copies are taken before any global is changed, because TearDown writes them back as
        // they are.
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        m_gui = g_GUISettings;
        m_surface = g_AppSurfaceSettings;
        DsMutex_Init();
        // Rows left by an earlier test would otherwise still be in the global registry when this
        // family is added.
        Builtin_FreeAll();
        Platform_RegisterBuiltins();
    }
    void TearDown() override
    {
        Builtin_FreeAll();
        g_GUISettings = m_gui;
        g_AppSurfaceSettings = m_surface;
        // Assigning a fresh object drops whatever a test installed, be it FixedGLString or the
        // wired services.
        Os_QueryServices() = OsQueryServices{};
        // Ends a registration or a running pause, which is global state. It runs while the
        // capturing console is still in place, since pause changes write lines to the console.
        Platform_SetPauseEvent(false);
        // m_console dies with the fixture, so the global pointer has to leave it here or it would
        // dangle.
        g_pConsole = m_oldConsole;
    }
    // Calls a builtin without arguments and copies its text into a std::string before dropping the
    // reference, so the result outlives the RValue. An answer that is not a string fails the
    // expectation and yields "", and its text is not read.
    static std::string Text(const char* name)
    {
        RValue v = GameCall(name, Args{});
        EXPECT_EQ(RValue_Kind(&v), kRValueString) << name;
        std::string text = RValue_Kind(&v) == kRValueString ? RValue_StringText(&v) : "";
        if (RValue_Kind(&v) == kRValueString)
            RValue_DropRef(&v);
        return text;
    }

    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
    GUISettings m_gui{};
    AppSurfaceSettings m_surface{};
};

TEST_F(OsQueries, FixedAnswersOfThisPlatform)
{
    struct Row
    {
        const char* name;
        double value;
    };
    const Row rows[] = {
        {"Zekko_GetPlatform", 6},  {"Zekko_GetDevice", -1},  {"Zekko_GetCPUDetails", 0},
        {"code_is_compiled", 1},   {"device_get_tilt_x", 0}, {"device_get_tilt_y", 0},
        {"device_get_tilt_z", 0},  {"Zekko_GetTiltZ", 0},    {"device_is_keypad_open", 0},
        {"Zekko_IsKeypadOpen", 0}, {"window_has_focus", 1},  {"os_is_network_connected", 1},
        {"os_is_paused", 0},
    };
    // The answers are small whole numbers, which a double holds exactly, so plain equality is
    // enough. The streamed name tells which row failed.
    for (const Row& r : rows)
        EXPECT_EQ(RealOf(GameCall(r.name, Args{})), r.value) << r.name;
    // The argument of the permission queries is not read.
    EXPECT_EQ(RealOf(GameCall("os_request_permission", Args{})), 0.0);
    EXPECT_EQ(RealOf(GameCall("os_check_permission", Args{R(1)})), 0.0);
    EXPECT_EQ(RealOf(GameCall("os_lock_orientation", Args{R(1)})), 0.0);
    // The C++ side has to agree with the script side: this is the same 6 that Zekko_GetPlatform
    // answers in the table.
    EXPECT_EQ(GetOsType(), 6);
    EXPECT_EQ(GetDisplayOrientation(), 0);
}

TEST_F(OsQueries, TextAnswers)
{
    // The header is global, so it is reset first to keep the expected answers independent of what
    // an earlier test left in it.
    GameHeader_Reset();
    EXPECT_EQ(Text("os_get_region"), "us");
    EXPECT_EQ(Text("os_get_config"), "Default");
    EXPECT_EQ(Text("Zekko_GetConfig"), "Default");
}

TEST_F(OsQueries, TimerCountsMicrosecondsAndNeverGoesBack)
{
    // The first reading comes from get_timer and the next 1000 from Zekko_GetTimer, so both names
    // must read the same clock: one with a later starting point would fail the first comparison.
    double last = RealOf(GameCall("get_timer", Args{}));
    for (int i = 0; i < 1000; ++i)
    {
        const double now = RealOf(GameCall("Zekko_GetTimer", Args{}));
        // Equal readings pass, since two calls can fall within one tick. The assertion ends the
        // test at the first step back instead of reporting up to 1000 failures.
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(OsVersion, ReadsTheNumberAfterTheLabel)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // The label may be followed by a tab or by spaces, and the number ends at the first character
    // that cannot belong to it, so "3.5beta" gives 3.5. Text without a number, or no text, gives
    // 0.
    const Case cases[] = {
        {"Release:\t22.04\n", 22.04}, {"Release:\tn/a\n", 0.0},    {"", 0.0},
        {"Release:\t12\n", 12.0},     {"Release:   3.5beta", 3.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Platform_ParseOsVersion(c.text), c.value) << c.text;
    // Whatever the machine prints, the answer is a number (0 without the
    // command), and it is read once.
    EXPECT_EQ(Platform_GetOsVersionCached(), Platform_GetOsVersionCached());
}

// ---- Language ---------------------------------------------------------------------------------

class LanguageEnvironment : public ::testing::Test
{
  protected:
    // Saves the variables and then unsets them, so that LANG alone picks the locale in the test. A
    // value of LC_ALL or LC_MESSAGES on the machine would take precedence over it.
    void SetUp() override
    {
        for (const char* name : kNames)
        {
            const char* value = getenv(name);
            // nullopt stands for a variable that was not set, which differs from one set to an
            // empty text. The value is copied because the pointer from getenv need not survive
            // later changes to the environment.
            m_saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        // m_saved was filled in the order of kNames, so index i names the same variable in both.
        for (size_t i = 0; i < m_saved.size(); ++i)
        {
            if (m_saved[i])
                setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    std::vector<std::optional<std::string>> m_saved;
};

TEST_F(LanguageEnvironment, TakesTheLocalesLanguageWithoutChangingTheProcessLocale)
{
    // With nullptr setlocale only reports the current locale. The text is copied at once, since a
    // later setlocale call may overwrite it.
    const std::string processLocale = setlocale(LC_ALL, nullptr);
    // This also sets the text that the next step expects to be kept.
    setenv("LANG", "C", 1);
    EXPECT_STREQ(Platform_GetLanguage(), "C");
    // A locale that is not installed keeps the previous text.
    setenv("LANG", "xx_NOWHERE.UTF-8", 1);
    EXPECT_STREQ(Platform_GetLanguage(), "C");

    TestLocale german("de_DE.UTF-8");
    // Without the locale, Platform_GetLanguage would keep answering "C", so the test stops here
    // with the reason.
    ASSERT_TRUE(german.Ok()) << german.Error();
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_STREQ(Platform_GetLanguage(), "de");
    EXPECT_EQ(processLocale, setlocale(LC_ALL, nullptr));
    // German writes a decimal comma. Had the process locale been switched, this would print
    // "1,50", and strtod below would stop at the point and return 2.
    char text[16];
    snprintf(text, sizeof(text), "%.2f", 1.5);
    EXPECT_STREQ(text, "1.50");
    EXPECT_EQ(strtod("2.25", nullptr), 2.25);
}

// ---- Device id and os_get_info ------------------------------------------------------------

const char* FixedGLString(uint32_t name)
{
    switch (name)
    {
    case GL_VENDOR:
        return "Vendor X";
    case GL_RENDERER:
        return "Renderer Y";
    default:
        // GL_VERSION ends up here, which gives the info map test a driver string that is null.
        return nullptr;
    }
}

// Returns a map entry as text and its kind through the last parameter. A missing map and a missing
// key both give "" and kind -1, so callers check the kind to tell an empty string from no entry.
// Reals go through std::to_string, so 1.0 comes back as "1.000000".
std::string MapText(int32_t map, const char* key, int* kind)
{
    RValue k = S(key);
    CDS_Map* m = DsMap_Find(map);
    DsMapPair* pair = m != nullptr ? m->Find(&k) : nullptr;
    // The key was needed only for the lookup. The pair belongs to the map and stays usable after
    // the key is dropped.
    RValue_DropRef(&k);
    *kind = pair != nullptr ? int(RValue_Kind(&pair->value)) : -1;
    if (pair == nullptr)
        return "";
    if (RValue_Kind(&pair->value) == kRValueString)
        return RValue_StringText(&pair->value);
    return std::to_string(pair->value.val);
}

TEST_F(OsQueries, AsWiredTheGLInfoMapCarriesTheDriversStrings)
{
    // glGetString needs a current context, both for the map and for the direct calls below.
    TestGLContext gl;
    ASSERT_TRUE(gl.Start(32, 32)) << gl.Error();
    // Installs the program's own services instead of a fake, so the wiring itself is under test.
    Wire_OsQueryServices();
    const int32_t map = Platform_GetGLInfo();
    ASSERT_GE(map, 0);
    const struct
    {
        const char* key;
        GLenum name;
    } rows[] = {{"gl_vendor_string", GL_VENDOR}, {"gl_renderer_string", GL_RENDERER}, {"gl_version_string", GL_VERSION}};
    for (const auto& row : rows)
    {
        const char* driver = reinterpret_cast<const char*>(glGetString(row.name));
        ASSERT_NE(driver, nullptr) << row.key;
        int kind = 0;
        EXPECT_EQ(MapText(map, row.key, &kind), driver) << row.key;
        EXPECT_EQ(kind, kRValueString) << row.key;
    }
}

TEST_F(OsQueries, InfoMapHoldsTheGLStringsAHashedDeviceIdAndThe64BitFlag)
{
    // The fake replaces the driver, so this test needs no GL context and knows the strings in
    // advance.
    Os_QueryServices().glString = FixedGLString;
    const int32_t map = static_cast<int32_t>(RealOf(GameCall("os_get_info", Args{})));
    ASSERT_GE(map, 0);
    int kind = 0;
    EXPECT_EQ(MapText(map, "gl_vendor_string", &kind), "Vendor X");
    EXPECT_EQ(MapText(map, "gl_renderer_string", &kind), "Renderer Y");
    // The fake returns null for the version, yet the key must be there with an empty string. The
    // kind check that follows proves it, because MapText returns "" for a missing key as well.
    EXPECT_EQ(MapText(map, "gl_version_string", &kind), "");
    EXPECT_EQ(kind, kRValueString);
    EXPECT_EQ(MapText(map, "is64bit", &kind), std::to_string(1.0));
    EXPECT_EQ(kind, kRValueReal);

    char* machineId = Platform_GetDeviceId();
    ASSERT_NE(machineId, nullptr);
    // Platform_GetDeviceId hands over a buffer that the caller frees with ZK_FREE, so the text is
    // copied first.
    const std::string raw = machineId;
    ZK_FREE(machineId);
    const std::string udid = MapText(map, "udid", &kind);
    // Without a machine id the map has no "udid" entry at all, rather than an empty or placeholder
    // one.
    if (raw == kDeviceIdUnsupported)
        EXPECT_EQ(kind, -1);
    else
    {
        EXPECT_EQ(udid.size(), size_t(kDeviceIdHashHexLength));
        EXPECT_EQ(udid.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The start of the raw machine id must not show up in what the game receives.
        EXPECT_EQ(udid.find(raw.substr(0, 8)), std::string::npos);
        char again[kDeviceIdHashHexLength + 1];
        // Hashing the same raw id again must give the map's value, which ties the entry to this
        // function and shows that the result is repeatable. The buffer has one character more than
        // the digits, for the terminator.
        Platform_DeviceIdForGame(raw.c_str(), again);
        EXPECT_EQ(udid, again);
    }
    DsMap_Destroy(map);
}

TEST(DeviceId, KeyedHashIsStablePerGameAndDiffersBetweenGames)
{
    // The line break is part of the hashed text, in keeping with Platform_GetDeviceId, which hands
    // on the file's bytes without trimming them.
    const char* id = "0123456789abcdef0123456789abcdef\n";
    char a1[kDeviceIdHashHexLength + 1], a2[kDeviceIdHashHexLength + 1], b[kDeviceIdHashHexLength + 1];
    Platform_HashDeviceId(id, "game A", 6, a1);
    Platform_HashDeviceId(id, "game A", 6, a2);
    Platform_HashDeviceId(id, "game B", 6, b);
    EXPECT_STREQ(a1, a2);
    EXPECT_STRNE(a1, b);
    // HMAC-SHA1 (RFC 2202 case 2).
    char known[kDeviceIdHashHexLength + 1];
    // The arguments are the message, the key and the key's length, here 4 for "Jefe". SHA-1 yields
    // 20 bytes, hence the 40 hex digits expected below.
    Platform_HashDeviceId("what do ya want for nothing?", "Jefe", 4, known);
    EXPECT_STREQ(known, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(DeviceId, ReadsTheMachineIdFileUnchanged)
{
    char* id = Platform_GetDeviceId();
    ASSERT_NE(id, nullptr);
    std::ifstream file(kMachineIdPath, std::ios::binary);
    // The fallback path is tried only when the first file cannot be opened. A successful open
    // clears the stream's earlier failure, so the test below sees a good stream.
    if (!file)
        file.open(kMachineIdFallbackPath, std::ios::binary);
    if (file)
    {
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The id is cut at kMachineIdMaxBytes, so a longer file is compared only up to there.
        EXPECT_EQ(std::string(id), text.substr(0, kMachineIdMaxBytes));
    }
    else
        EXPECT_STREQ(id, kDeviceIdUnsupported);
    ZK_FREE(id);
}

// ---- Display and GUI --------------------------------------------------------------------------

TEST_F(OsQueries, DensityIs96UntilTheDisplayGivesOne)
{
    // The fixture does not cover g_display, so the test keeps the old densities itself.
    const float oldX = g_display.DisplayDpiX, oldY = g_display.DisplayDpiY;
    g_display.DisplayDpiX = 0.0f;
    g_display.DisplayDpiY = 0.0f;
    EXPECT_EQ(RealOf(GameCall("display_get_dpi_x", Args{})), 96.0);
    // The two axes get different values, so a query that read the wrong one would fail.
    g_display.DisplayDpiX = 120.0f;
    g_display.DisplayDpiY = 90.0f;
    EXPECT_EQ(RealOf(GameCall("display_get_dpi_x", Args{})), 120.0);
    EXPECT_EQ(RealOf(GameCall("display_get_dpi_y", Args{})), 90.0);
    g_display.DisplayDpiX = oldX;
    g_display.DisplayDpiY = oldY;
}

TEST_F(OsQueries, GuiSizeFollowsTheSurfaceOnASideSetToMinusOne)
{
    g_AppSurfaceSettings.requestedWidth = 640;
    g_AppSurfaceSettings.requestedHeight = 360;
    // Maximise and a scale of 3 are set first, so the checks below show that setting a size resets
    // both.
    g_GUISettings.maximise = true;
    g_GUISettings.scaleX = 3.0f;
    // The width of -1 follows the requested surface width, 640. The height of 480 is taken as
    // given and wins over the surface's 360.
    EXPECT_EQ(RealOf(GameCall("display_set_gui_size", Args{R(-1), R(480)})), 0.0);
    EXPECT_EQ(RealOf(GameCall("display_get_gui_width", Args{})), 640.0);
    EXPECT_EQ(RealOf(GameCall("display_get_gui_height", Args{})), 480.0);
    EXPECT_FALSE(g_GUISettings.maximise);
    EXPECT_EQ(g_GUISettings.scaleX, 1.0f);
    EXPECT_EQ(g_GUISettings.offsetX, kGUIOffsetUnset);
}

TEST_F(OsQueries, GuiMaximiseTakesValuesByArgumentCount)
{
    struct Case
    {
        std::vector<double> values;
        float scaleX, scaleY, offsetX, offsetY;
    };
    // A pair of -1 gives scale 1 on both axes, but a single -1 is stored as it is: {-1, 2} keeps
    // -1 and 2. A missing scale becomes 1 and a missing offset stays unset, so {2, 2, 10} sets
    // only the x offset.
    const Case cases[] = {
        {{-1, -1}, 1, 1, kGUIOffsetUnset, kGUIOffsetUnset},
        {{-1, 2}, -1, 2, kGUIOffsetUnset, kGUIOffsetUnset},
        {{3}, 3, 1, kGUIOffsetUnset, kGUIOffsetUnset},
        {{2, 2, 10}, 2, 2, 10, kGUIOffsetUnset},
        {{2, 3, 10, 20}, 2, 3, 10, 20},
        {{}, 1, 1, kGUIOffsetUnset, kGUIOffsetUnset},
    };
    for (const Case& c : cases)
    {
        // Starts from a real width, so the -1 checked below must come from the call.
        g_GUISettings.width = 100;
        std::vector<RValue> values;
        for (double v : c.values)
            values.push_back(R(v));
        RValue result = GameCall("display_set_gui_maximise", Args(values));
        EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
        EXPECT_TRUE(g_GUISettings.maximise);
        EXPECT_EQ(g_GUISettings.width, -1);
        EXPECT_EQ(g_GUISettings.height, -1);
        EXPECT_EQ(g_GUISettings.scaleX, c.scaleX) << c.values.size();
        EXPECT_EQ(g_GUISettings.scaleY, c.scaleY) << c.values.size();
        EXPECT_EQ(g_GUISettings.offsetX, c.offsetX) << c.values.size();
        EXPECT_EQ(g_GUISettings.offsetY, c.offsetY) << c.values.size();
    }
}

TEST_F(OsQueries, TransformToGuiAppliesTheWindowToGuiMatrix)
{
    // The fixture does not restore the transform, so the whole struct is copied here and put back
    // at the end.
    const GUITransform old = g_GUITransform;
    Matrix& m = g_GUITransform.windowToGUI;
    // Clearing all the elements first means that only the six set below can contribute to the
    // result.
    for (float& f : m.m)
        f = 0.0f;
    m.m[0] = 2.0f;   // m00
    m.m[4] = 0.5f;   // m01
    m.m[12] = 10.0f; // m02
    m.m[1] = 0.25f;  // m10
    m.m[5] = 3.0f;   // m11
    m.m[13] = -4.0f; // m12
    float x = 0, y = 0;
    // The point (8, 4) gives x = 16 + 2 + 10 = 28 and y = 2 + 12 - 4 = 10. The six factors all
    // differ, so swapped rows or columns would show.
    TransformToGui(&x, &y, 8.0f, 4.0f);
    EXPECT_FLOAT_EQ(x, 2.0f * 8 + 0.5f * 4 + 10);
    EXPECT_FLOAT_EQ(y, 0.25f * 8 + 3.0f * 4 - 4);
    g_GUITransform = old;
}

TEST_F(OsQueries, ApplicationSurfaceSwitches)
{
    g_AppSurfaceSettings.enabled = true;
    g_AppSurfaceSettings.requestedWidth = 320;
    g_AppSurfaceSettings.requestedHeight = 200;
    // Switching the surface off also stores the requested size, 320 by 200, in the saved fields.
    GameCall("application_surface_enable", Args{R(0)});
    EXPECT_FALSE(g_AppSurfaceSettings.enabled);
    EXPECT_EQ(g_AppSurfaceSettings.savedWidth, 320);
    EXPECT_EQ(g_AppSurfaceSettings.savedHeight, 200);
    EXPECT_EQ(RealOf(GameCall("application_surface_is_enabled", Args{})), 0.0);
    GameCall("application_surface_enable", Args{R(1)});
    EXPECT_EQ(RealOf(GameCall("application_surface_is_enabled", Args{})), 1.0);
    // The switch does not simply test for non-zero: 0.4 counts as off and 0.6 as on.
    GameCall("application_surface_draw_enable", Args{R(0.4)});
    EXPECT_FALSE(g_AppSurfaceSettings.drawEnabled);
    GameCall("application_surface_draw_enable", Args{R(0.6)});
    EXPECT_TRUE(g_AppSurfaceSettings.drawEnabled);

    RValue rect = GameCall("application_get_position", Args{});
    // Must hold before the value is read as an array, so a wrong kind ends the test here.
    ASSERT_EQ(RValue_Kind(&rect), kRValueArray);
    EXPECT_EQ(Array_Length(RValue_GetArray(&rect)), 4);
    RValue_DropRef(&rect);
}

// ---- Pause events ---------------------------------------------------------------------------

TEST_F(OsQueries, AFocusLossPausesForExactlyOneStep)
{
    // Registering the event does not pause anything yet; the next poll does.
    Platform_SetPauseEvent(true);
    EXPECT_EQ(RealOf(GameCall("os_is_paused", Args{})), 0.0);
    // The first poll uses up the pending event and starts the pause, and the second ends it. The
    // third must change nothing, which the console text confirms by holding each line just once.
    Platform_PollPauseEvent();
    EXPECT_EQ(RealOf(GameCall("os_is_paused", Args{})), 1.0);
    EXPECT_FALSE(PauseEventPending);
    Platform_PollPauseEvent();
    EXPECT_EQ(RealOf(GameCall("os_is_paused", Args{})), 0.0);
    Platform_PollPauseEvent();
    EXPECT_EQ(m_console.text, std::string(kPauseRegisteredText) + kPauseUnregisteredText);

    // Clearing the registration clears a pause too.
    Platform_SetPauseEvent(true);
    Platform_PollPauseEvent();
    Platform_SetPauseEvent(false);
    EXPECT_FALSE(Platform_IsPaused());
}

} // namespace
