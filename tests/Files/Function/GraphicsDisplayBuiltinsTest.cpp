// The display, window and drawing-switch built-ins without a window: the
// switches they own, the fixed answers and stubs, the short-call guard, and
// what the window operations answer before a window exists.
#include "Files/Function/Function_GraphicsDisplay.h"

#include <gtest/gtest.h>

#include "Files/Code/Array.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/GameState.h"
#include "Linux/X11Window.h"
#include "tests/Files/Graphics/CameraBuiltinsTestSupport.h"

#include <string>

using camerabuiltintest::CallInto;
using camerabuiltintest::CallReal;
using camerabuiltintest::ErrorOf;
using camerabuiltintest::Result;

namespace
{

// The registry holds this group alone; every global the group writes is put
// back afterwards.
class GraphicsDisplayBuiltinsTest : public ::testing::Test
{
  protected:
    // Saves the globals that the group can write before any test runs. The registry is emptied
    // first, so names resolve to this group's built-ins and nothing left over from another suite.
    void SetUp() override
    {
        Builtin_FreeAll();
        GraphicsDisplay_RegisterBuiltins();
        DisplaySwitches_Reset();
        m_sleepMargin = g_RunnerOptions.sleepMargin;
        m_automaticDraw = g_GameState.automaticDraw;
        m_resetCountdown = g_GraphicsResetCountdown;
        m_vsync = g_GfxVerticalSync;
        m_colour = Window_GetColour();
        // Starts from zero so that the tests of display_reset can tell that the call itself set
        // the countdown.
        g_GraphicsResetCountdown = 0;
    }
    // Runs after a failed test as well, so changed globals do not reach other suites in the same
    // process. The colour goes back through its setter, the others by direct assignment.
    void TearDown() override
    {
        Builtin_FreeAll();
        DisplaySwitches_Reset();
        g_RunnerOptions.sleepMargin = m_sleepMargin;
        g_GameState.automaticDraw = m_automaticDraw;
        g_GraphicsResetCountdown = m_resetCountdown;
        g_GfxVerticalSync = m_vsync;
        Window_SetColour(m_colour);
    }

  private:
    double m_sleepMargin = 0;
    bool m_automaticDraw = true;
    int m_resetCountdown = 0;
    bool m_vsync = false;
    uint32_t m_colour = 0;
};

// The two invalid values are tried from opposite states. 2 is given while the method is 0 and -1
// while it is 1, so clamping either one to the nearest method would change the answer and fail the
// test.
TEST_F(GraphicsDisplayBuiltinsTest, TimingMethodIsKeptInverted)
{
    EXPECT_EQ(CallReal("display_get_timing_method"), 1.0);
    CallReal("display_set_timing_method", Args{R(0)});
    EXPECT_EQ(CallReal("display_get_timing_method"), 0.0);
    CallReal("display_set_timing_method", Args{R(2)}); // not a method: nothing changes
    EXPECT_EQ(CallReal("display_get_timing_method"), 0.0);
    CallReal("display_set_timing_method", Args{R(1)});
    EXPECT_EQ(CallReal("display_get_timing_method"), 1.0);
    CallReal("display_set_timing_method", Args{R(-1)});
    EXPECT_EQ(CallReal("display_get_timing_method"), 1.0);
}

// Values outside the range are clamped, not rejected: 5 is stored as 1 and -1 as 0.
TEST_F(GraphicsDisplayBuiltinsTest, SwfAALevelIsClampedToZeroOne)
{
    EXPECT_EQ(CallReal("draw_get_swf_aa_level"), 1.0);
    const struct
    {
        double given;
        double stored;
    } cases[] = {{5.0, 1.0}, {-1.0, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {0.0, 0.0}};
    for (const auto& c : cases)
    {
        CallReal("draw_set_swf_aa_level", Args{R(c.given)});
        EXPECT_EQ(CallReal("draw_get_swf_aa_level"), c.stored) << c.given;
        // The script getter and the reader used by native code must agree. The stored values are
        // all exact in float, so plain equality works.
        EXPECT_EQ(DrawSwitch_SwfAALevel(), static_cast<float>(c.stored));
    }
}

// Sets each switch through its built-in and then looks where native code reads it, because a
// getter alone would not show that the value arrives there.
TEST_F(GraphicsDisplayBuiltinsTest, SwitchesReachTheirReaders)
{
    CallReal("shader_enable_corner_id", Args{R(1)});
    EXPECT_TRUE(DrawSwitch_CornerIdsEnabled());
    // Both directions are tried, so a switch stuck at one value cannot pass.
    CallReal("shader_enable_corner_id", Args{R(0)});
    EXPECT_FALSE(DrawSwitch_CornerIdsEnabled());

    // The step's drawing phase follows the draw-events switch.
    CallReal("draw_enable_drawevent", Args{R(0)});
    EXPECT_FALSE(g_GameState.automaticDraw);
    CallReal("draw_enable_drawevent", Args{R(1)});
    EXPECT_TRUE(g_GameState.automaticDraw);

    CallReal("draw_enable_swf_aa", Args{R(1)});
    EXPECT_EQ(g_DisplaySwitches.swfAA, 1);

    CallReal("display_set_sleep_margin", Args{R(25)});
    EXPECT_EQ(CallReal("display_get_sleep_margin"), 25.0);
    // The margin is kept in the runner's options and not among the display switches, which is why
    // the fixture saves it separately.
    EXPECT_EQ(g_RunnerOptions.sleepMargin, 25.0);
}

// Fixed answers that do not depend on any window.
TEST_F(GraphicsDisplayBuiltinsTest, FixedAnswers)
{
    // Despite its name, the args column holds the value of the single argument and not a count; 0
    // means the call is made with no argument. A row with 40 therefore asks about view 40.
    const struct
    {
        const char* name;
        int args;
        double expected;
    } cases[] = {
        {"display_get_frequency", 0, 60.0},
        {"display_get_orientation", 0, 0.0},
        {"display_set_ui_visibility", 1, 0.0},
        {"display_set_windows_alternate_sync", 1, 0.0},
        {"window_get_showborder", 0, 0.0},
        {"window_get_showicons", 0, 0.0},
        {"window_get_stayontop", 0, 0.0},
        {"window_get_sizeable", 0, 0.0},
        {"window_get_visible", 0, 1.0},
        // No view 40 and no view -1: the view mouse reads 0.
        {"window_view_mouse_get_x", 40, 0.0},
        {"window_view_mouse_get_y", 40, 0.0},
        {"window_view_mouse_get_x", -1, 0.0},
    };
    for (const auto& c : cases)
    {
        const double value = c.args == 0 ? CallReal(c.name) : CallReal(c.name, Args{R(c.args)});
        EXPECT_EQ(value, c.expected) << c.name << " " << c.args;
    }
}

// The setter stubs read nothing and leave the caller's result alone.
TEST_F(GraphicsDisplayBuiltinsTest, SetterStubsLeaveTheResultAndChangeNothing)
{
    const char* const stubs[] = {"window_set_visible",     "window_set_showborder", "window_set_showicons",
                                 "window_set_stayontop",   "window_set_sizeable",   "window_default",
                                 "window_views_mouse_set", "window_view_mouse_set"};
    for (const char* name : stubs)
    {
        Result result;
        // A marker that no stub would produce by itself: if it is still there after the call, the
        // stub wrote nothing to the result.
        result.value = RValue_MakeReal(123.0);
        Args none{};
        CallInto(result, name, none);
        EXPECT_EQ(result.Real(), 123.0) << name;
    }
    // The getter answers are fixed, so a setter given the opposite value must not move them: the
    // border still reads 0 and visibility still reads 1.
    CallReal("window_set_showborder", Args{R(1)});
    EXPECT_EQ(CallReal("window_get_showborder"), 0.0);
    CallReal("window_set_visible", Args{R(0)});
    EXPECT_EQ(CallReal("window_get_visible"), 1.0);
}

TEST_F(GraphicsDisplayBuiltinsTest, VisibleRectsAreAnEmptyArray)
{
    Result result;
    Args args{R(0), R(0), R(100), R(100)};
    CallInto(result, "window_get_visible_rects", args);
    // The kind is checked fatally first, because the value may be read as an array only if it
    // holds one.
    ASSERT_EQ(RValue_Kind(&result.value), static_cast<uint32_t>(kRValueArray));
    EXPECT_EQ(Array_Length(RValue_GetArray(&result.value)), 0);
}

TEST_F(GraphicsDisplayBuiltinsTest, WindowColourKeepsOnlyTheLowThreeBytes)
{
    // 0xAB123456 loses its top byte and is kept as 0x123456. The number is passed as a double,
    // which holds any 32-bit value exactly.
    CallReal("window_set_colour", Args{R(static_cast<double>(0xAB123456u))});
    EXPECT_EQ(CallReal("window_get_colour"), static_cast<double>(0x123456));
    // The other spelling writes and reads the same colour, so it replaces the one set above.
    CallReal("window_set_color", Args{R(0x00FF00)});
    EXPECT_EQ(CallReal("window_get_color"), static_cast<double>(0x00FF00));
}

TEST_F(GraphicsDisplayBuiltinsTest, CaptionIsKeptAsAString)
{
    CallReal("window_set_caption", Args{S("Level 3")});
    Result result;
    Args none{};
    CallInto(result, "window_get_caption", none);
    ASSERT_EQ(RValue_Kind(&result.value), static_cast<uint32_t>(kRValueString));
    // Read through the native getter, so the text is known to have reached the window code; the
    // script getter is checked for its kind only.
    EXPECT_STREQ(Window_GetCaption(), "Level 3");
}

// Before the window exists the position and pointer queries answer 0 and
// the window changes do nothing.
TEST_F(GraphicsDisplayBuiltinsTest, WithoutAWindowQueriesAnswerZero)
{
    // Precondition of the whole test: the display pointer is a global of the process, and with a
    // window open the zeros below would prove nothing.
    ASSERT_EQ(g_X11Window.pMainDisplay, nullptr);
    const char* const queries[] = {"window_get_x", "window_get_y", "display_mouse_get_x", "display_mouse_get_y"};
    for (const char* name : queries)
        EXPECT_EQ(CallReal(name), 0.0) << name;
    // Only the lack of an error can be observed here, as there is no window whose position could
    // be compared.
    EXPECT_EQ(ErrorOf("window_set_position", Args{R(10), R(10)}), "<no error>");
    EXPECT_EQ(ErrorOf("window_center", Args{}), "<no error>");
    EXPECT_EQ(ErrorOf("window_mouse_set", Args{R(1), R(1)}), "<no error>");
    EXPECT_EQ(ErrorOf("display_mouse_set", Args{R(1), R(1)}), "<no error>");
    EXPECT_EQ(CallReal("window_get_fullscreen"), 0.0);
}

// display_reset's row records one argument though it reads two: vsync is
// off when the call gives only the level.
TEST_F(GraphicsDisplayBuiltinsTest, DisplayResetWithOneArgumentKeepsVsyncOff)
{
    // Set to true beforehand, so that the false read below must come from the call with its
    // missing second argument.
    g_GfxVerticalSync = true;
    EXPECT_EQ(ErrorOf("display_reset", Args{R(4)}), "<no error>");
    EXPECT_FALSE(g_GfxVerticalSync);
    // The call only starts the countdown; the reset itself has not happened when it returns.
    EXPECT_EQ(g_GraphicsResetCountdown, 1);

    // Cleared again, or the second check would pass on the value left by the first call.
    g_GraphicsResetCountdown = 0;
    CallReal("display_reset", Args{R(0), R(1)});
    EXPECT_TRUE(g_GfxVerticalSync);
    EXPECT_EQ(g_GraphicsResetCountdown, 1);
}

// A call with fewer arguments than the handler reads meets the reader's own
// error on the missing one rather than reading past the caller's array.
TEST_F(GraphicsDisplayBuiltinsTest, MissingArgumentsReadAsUndefined)
{
    // Each row gives one argument fewer than the first one reported missing: three values for
    // window_set_rectangle make argument 4 the one complained about.
    const struct
    {
        const char* name;
        int given;
        int missing; // 1-based number of the first missing argument
    } cases[] = {
        {"window_set_position", 1, 2},      {"window_set_size", 0, 1},    {"window_set_rectangle", 3, 4},
        {"display_mouse_set", 1, 2},        {"window_set_caption", 0, 1}, {"draw_set_swf_aa_level", 0, 1},
        {"window_get_visible_rects", 2, 3},
    };
    for (const auto& c : cases)
    {
        std::vector<RValue> values;
        // The values supplied are valid reals, so the first argument that can fail is the missing
        // one.
        for (int i = 0; i < c.given; ++i)
            values.push_back(R(1));
        const std::string error = ErrorOf(c.name, Args(values));
        const std::string expected = std::string(c.name) + " argument " + std::to_string(c.missing) + " incorrect type";
        // Tests that the message starts with the expected text: the search is held to position 0,
        // and whatever follows the prefix is left open.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    }
}

// Each spelling has its own row and id in the registry, but both rows point to one handler, so the
// two names cannot drift apart in behaviour.
TEST_F(GraphicsDisplayBuiltinsTest, ColourAndColorSpellingsShareAHandler)
{
    int32_t colourId = kFunctionIdNone;
    int32_t colorId = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("window_set_colour", &colourId));
    ASSERT_TRUE(Function_FindByName("window_set_color", &colorId));
    BuiltinHandler colour = nullptr;
    BuiltinHandler color = nullptr;
    ASSERT_TRUE(Builtin_Get(colourId, nullptr, &colour, nullptr));
    ASSERT_TRUE(Builtin_Get(colorId, nullptr, &color, nullptr));
    EXPECT_NE(colourId, colorId);
    EXPECT_EQ(colour, color);
}

} // namespace
