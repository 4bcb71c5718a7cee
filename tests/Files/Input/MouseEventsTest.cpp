// The mouse phase: button events under the point test and global ones, their
// order by data version, Mouse Enter and Mouse Leave from the pointer-over
// state, the wheel, the phase's hooks, and its place in the step.
#include "tests/Files/Input/InputEventsFixture.h"

#include "Files/Function/Function_GraphicsDisplay.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using namespace inputtest;
using Log = std::vector<std::string>;

// The version picks the order of the phase: with the newer one a button's press events come before
// the held events, with the older one after them.
constexpr uint32_t kMajorVersionOld = 1;
constexpr uint32_t kMajorVersionNew = 2;
constexpr int32_t kInsideX = 5; // inside the box of an instance at (0, 0)
constexpr int32_t kInsideY = 5;
// An instance placed here covers 100 to 109 on both axes, clear of the pointer at (5, 5).
constexpr float kFarAway = 100.0f;

// One frame's button flags, indexed left 0, right 1, middle 2. Entries left out of an initializer
// are zero, so {{}, {1, 0, 0}, {}} is a left press alone.
struct ButtonState
{
    uint8_t down[kMouseEventButtons];
    uint8_t pressed[kMouseEventButtons];
    uint8_t released[kMouseEventButtons];
};

// Writes the pointer and buttons straight into the frame input, so a test can set combinations
// without replaying them through the input layer. Expected logs read "type:number:instance", with
// instances numbered in creation order.
class MouseEvents : public InputEventsTest
{
  protected:
    // One object with the given Mouse sub-events; i0 of it under the pointer
    // at (0, 0), i1 away from it.
    void LoadOneObject(const std::vector<int32_t>& subs)
    {
        GameDataObject object = Obj("mouse");
        AddEvents(&object, kEventMouse, subs);
        LoadObjects({object});
        Place(0, 0, 0);
        Place(0, kFarAway, kFarAway);
        SetMouse(kInsideX, kInsideY);
    }

    static void SetButtons(const ButtonState& state)
    {
        // All three flags of each button are overwritten, so a case inherits no button state from
        // the one before it.
        FrameMouse& mouse = g_FrameInput.mouse[kMouseEventDevice];
        for (int32_t b = 0; b < kMouseEventButtons; ++b)
        {
            mouse.down[b] = state.down[b];
            mouse.pressed[b] = state.pressed[b];
            mouse.released[b] = state.released[b];
        }
    }
};

// Every per-instance and global button sub-event.
const std::vector<int32_t> kButtonSubs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 50, 51, 52, 53, 54, 55, 56, 57, 58};

// Sub-events that depend on the pointer appear for i0 alone, global ones for i0 and i1, which is
// how the two kinds are told apart. The same two instances serve all cases.
TEST_F(MouseEvents, ButtonEventsByStateAndDataVersion)
{
    struct Case
    {
        const char* name;
        uint32_t majorVersion;
        ButtonState buttons;
        Log expected;
    };
    // A press counts as held even when the down flag is clear, so "tapped, older" still raises 0
    // and 50. Sub-event 3 needs no button held or pressed; a release does not stop it, so "right
    // released" begins with 6:3:i0. With two buttons pressed in newer data, the press events of
    // both come first, then the held events of both.
    const Case cases[] = {
        {"nothing", kMajorVersionNew, {}, {"6:3:i0"}},
        {"left held", kMajorVersionNew, {{1, 0, 0}, {}, {}}, {"6:0:i0", "6:50:i0", "6:50:i1"}},
        {"middle held", kMajorVersionOld, {{0, 0, 1}, {}, {}}, {"6:2:i0", "6:52:i0", "6:52:i1"}},
        // Newer data: pressed before held.
        {"left pressed, newer",
         kMajorVersionNew,
         {{1, 0, 0}, {1, 0, 0}, {}},
         {"6:4:i0", "6:12:i0", "6:12:i1", "6:53:i0", "6:53:i1", "6:0:i0", "6:50:i0", "6:50:i1"}},
        // Older data: held before pressed.
        {"left pressed, older",
         kMajorVersionOld,
         {{1, 0, 0}, {1, 0, 0}, {}},
         {"6:0:i0", "6:50:i0", "6:50:i1", "6:4:i0", "6:12:i0", "6:12:i1", "6:53:i0", "6:53:i1"}},
        // Sub-event 12 once per pressed button, each followed by its own.
        {"left and right pressed",
         kMajorVersionNew,
         {{0, 0, 0}, {1, 1, 0}, {}},
         {"6:4:i0", "6:12:i0", "6:12:i1", "6:53:i0", "6:53:i1", "6:5:i0", "6:12:i0", "6:12:i1", "6:54:i0", "6:54:i1",
          "6:0:i0", "6:50:i0", "6:50:i1", "6:1:i0", "6:51:i0", "6:51:i1"}},
        {"right released",
         kMajorVersionNew,
         {{}, {}, {0, 1, 0}},
         {"6:3:i0", "6:8:i0", "6:13:i0", "6:13:i1", "6:57:i0", "6:57:i1"}},
        {"tapped, older",
         kMajorVersionOld,
         {{}, {1, 0, 0}, {1, 0, 0}},
         {"6:0:i0", "6:50:i0", "6:50:i1", "6:4:i0", "6:12:i0", "6:12:i1", "6:53:i0", "6:53:i1", "6:7:i0", "6:13:i0",
          "6:13:i1", "6:56:i0", "6:56:i1"}},
    };
    LoadOneObject(kButtonSubs);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseMajorVersion(c.majorVersion);
        SetButtons(c.buttons);
        HandleMouse();
        EXPECT_EQ(TakeLog(), c.expected);
    }
}

// Through the input layer: a click raises the instance's events only when
// the pointer is inside it; the global release fires on any release.
TEST_F(MouseEvents, ClickInsideAndOutside)
{
    LoadOneObject({4, 7, 56});
    struct Case
    {
        const char* name;
        int32_t x, y;
        Log pressed, released;
    };
    // The box of i0 covers pixels 0 to 9: -1 and 10 miss, 9 hits. The instance at (100, 100) is
    // hit at 105. Sub-event 56 ignores the position, so it is expected in each row.
    const Case cases[] = {
        {"inside", kInsideX, kInsideY, {"6:4:i0"}, {"6:7:i0", "6:56:i0", "6:56:i1"}},
        {"left of the box", -1, kInsideY, {}, {"6:56:i0", "6:56:i1"}},
        {"past the right edge", 10, kInsideY, {}, {"6:56:i0", "6:56:i1"}},
        {"last pixel", 9, 9, {"6:4:i0"}, {"6:7:i0", "6:56:i0", "6:56:i1"}},
        {"second instance", 105, 105, {"6:4:i1"}, {"6:7:i1", "6:56:i0", "6:56:i1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IO_SetMousePosition(c.x, c.y);
        // Button numbers start at 1 here, while the frame arrays start at 0: button 1 raises the
        // left events 4, 7 and 56.
        IO_MouseDown(1);
        // The update carries the queued position and button change into the frame that HandleMouse
        // reads, so it has to run first.
        IO_Update();
        HandleMouse();
        EXPECT_EQ(TakeLog(), c.pressed);
        IO_Update(); // held: nothing of these three
        HandleMouse();
        EXPECT_TRUE(TakeLog().empty());
        IO_MouseUp(1);
        IO_Update();
        HandleMouse();
        EXPECT_EQ(TakeLog(), c.released);
    }
}

// The pointer stays at (5, 5) with no button down, so sub-event 3 shows who is under it. Moved to
// (3, 3), i1 covers 3 to 12 and is hit; i0 moved to x 100 is not. A box kept from before the move
// would give the wrong log.
TEST_F(MouseEvents, MovedInstanceIsTestedWhereItIsNow)
{
    LoadOneObject({3});
    Move(m_instances[1], 3, 3);
    HandleMouse();
    EXPECT_EQ(TakeLog(), (Log{"6:3:i0", "6:3:i1"}));
    Move(m_instances[0], kFarAway, 0);
    HandleMouse();
    EXPECT_EQ(TakeLog(), (Log{"6:3:i1"}));
}

// The three objects share one position, so differences in the log come from their events alone: i0
// has both, i1 Leave, i2 Enter.
TEST_F(MouseEvents, EnterAndLeaveFollowThePointer)
{
    GameDataObject both = Obj("both");
    AddEvents(&both, kEventMouse, {kMouseEnter, kMouseLeave});
    GameDataObject leaveOnly = Obj("leave only");
    AddEvents(&leaveOnly, kEventMouse, {kMouseLeave});
    GameDataObject enterOnly = Obj("enter only");
    AddEvents(&enterOnly, kEventMouse, {kMouseEnter});
    LoadObjects({both, leaveOnly, enterOnly});
    const CInstance* i0 = Place(0, 0, 0);
    const CInstance* i1 = Place(1, 0, 0);
    Place(2, 0, 0);
    // Instances start as outside, which is why the first step, with the pointer away, is no change
    // and raises no Leave.
    EXPECT_EQ(i0->eventFlags, kPointerOutside);

    // The steps are one sequence, not separate cases: each expected log depends on the
    // pointer-over state left by the step before it.
    struct Step
    {
        const char* name;
        int32_t x, y;
        Log expected;
    };
    const Step steps[] = {
        // Outside at the first test: no change, nothing raised.
        {"outside", 50, 50, {}},
        {"comes over", kInsideX, kInsideY, {"6:10:i0", "6:10:i2"}},
        {"stays", kInsideX + 1, kInsideY, {}},
        {"leaves", 50, 50, {"6:11:i0", "6:11:i1"}},
        {"stays away", 60, 50, {}},
        {"comes back", 0, 0, {"6:10:i0", "6:10:i2"}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        SetMouse(s.x, s.y);
        HandleMouse();
        EXPECT_EQ(TakeLog(), s.expected);
    }
    // The object with only Mouse Leave is kept current too: inside, changed.
    constexpr int32_t kCameOver = kPointerInside | ((kPointerInside ^ kPointerOutside) << kPointerChangeShift);
    // Coming over logs nothing for i1, so its flags are the one place where the tracking shows:
    // the new state in the low bits and the changed bits above them.
    EXPECT_EQ(i1->eventFlags, kCameOver);
    EXPECT_EQ(i0->eventFlags, kCameOver);

    // A new instance under the pointer enters at its first test.
    Place(0, 0, 0);
    // The pointer is still at (0, 0), the first pixel of the box. The older instances were already
    // inside and stay silent, so i3 alone enters.
    HandleMouse();
    EXPECT_EQ(TakeLog(), (Log{"6:10:i3"}));
}

// The wheel events reach i1 as well, so they do not depend on the pointer. Enter is logged in the
// first case alone because the pointer stays over i0 afterwards.
TEST_F(MouseEvents, WheelAfterEnterAndLeaveForEveryInstance)
{
    LoadOneObject({kMouseEnter, kMouseWheelUp, kMouseWheelDown});
    struct Case
    {
        const char* name;
        uint8_t up, down;
        Log expected;
    };
    const Case cases[] = {
        {"both", 1, 1, {"6:10:i0", "6:60:i0", "6:60:i1", "6:61:i0", "6:61:i1"}},
        {"down", 0, 1, {"6:61:i0", "6:61:i1"}},
        {"none", 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_FrameInput.mouse[kMouseEventDevice].wheelUp = c.up;
        g_FrameInput.mouse[kMouseEventDevice].wheelDown = c.down;
        HandleMouse();
        EXPECT_EQ(TakeLog(), c.expected);
    }
}

// i2 is created while sub-event 53 is being dispatched. It is absent from the rest of that
// dispatch but takes part in 7, 56 and Enter later in the same phase.
TEST_F(MouseEvents, InstanceCreatedByAnEventMissesOnlyThatDispatch)
{
    LoadOneObject({4, 7, 53, 56, kMouseEnter});
    bool created = false;
    SetBody(0,
            [&](CInstance*, CInstance*)
            {
                const EventContext context = Event_GetContext();
                // The flag keeps the run of sub-event 53 for i1 from creating another instance.
                if (!created && context.type == kEventMouse && context.number == 53)
                {
                    created = true;
                    Place(0, 0, 0); // under the pointer
                }
            });
    UseMajorVersion(kMajorVersionNew);
    // Press and release in one frame put further dispatches after 53, where i2 can show up.
    SetButtons({{}, {1, 0, 0}, {1, 0, 0}});
    HandleMouse();
    EXPECT_EQ(TakeLog(), (Log{"6:4:i0", "6:53:i0", "6:53:i1", "6:7:i0", "6:7:i2", "6:56:i0", "6:56:i1", "6:56:i2",
                              "6:10:i0", "6:10:i2"}));
}

TEST_F(MouseEvents, DeactivatedAndDestroyedInstancesGetNothing)
{
    LoadOneObject({3, 12, kMouseEnter, kMouseLeave});
    CInstance* destroyed = Place(0, 0, 0);
    CInstance* deactivated = Place(0, 0, 0);
    // The flags are set directly on instances standing under the pointer, so their absence from
    // the log comes from the flags and not from their position.
    destroyed->instanceFlags |= kInstanceFlagDestroyed;
    deactivated->instanceFlags |= kInstanceFlagDeactivated;
    SetButtons({{}, {1, 0, 0}, {}});
    HandleMouse();
    EXPECT_EQ(TakeLog(), (Log{"6:12:i0", "6:12:i1", "6:10:i0"}));
    // Still outside: the pointer test passed them over too, rather than just withholding their
    // Enter event.
    EXPECT_EQ(destroyed->eventFlags, kPointerOutside);
    EXPECT_EQ(deactivated->eventFlags, kPointerOutside);
}

// ---- Hooks ------------------------------------------------------------------------------------

struct HookLog
{
    std::vector<std::string> calls;
    bool visible = true;
    // How many events had already run when the gesture hook was called; it must be zero.
    size_t eventsBeforeGestures = 0;
};
// At namespace scope because the hooks are plain functions and cannot capture a test's locals. A
// test that uses it has to reset it first.
HookLog s_hooks;

bool ProfilerOn()
{
    return true;
}
void ProfilerPush(int32_t id)
{
    s_hooks.calls.push_back("push " + std::to_string(id));
}
void ProfilerPop()
{
    s_hooks.calls.push_back("pop");
}
void Gestures()
{
    s_hooks.calls.push_back("gestures");
    s_hooks.eventsBeforeGestures = eventtest::Units().runs.size();
}
bool WindowVisible()
{
    return s_hooks.visible;
}

TEST_F(MouseEvents, GesturesFirstAndNothingWhileTheWindowIsHidden)
{
    s_hooks = HookLog{};
    LoadOneObject({3, 53});
    // Starts from the services in force and replaces the three profiler hooks, leaving the other
    // services as they are.
    InstanceLoopServices loop = InstanceLoop_Services();
    loop.profilerIsOn = ProfilerOn;
    loop.profilerPushPhase = ProfilerPush;
    loop.profilerPop = ProfilerPop;
    InstanceLoop_SetServices(&loop);
    const InputEventServices services = {Gestures, WindowVisible};
    InputEvents_SetServices(&services);

    HandleMouse();
    EXPECT_EQ(TakeLog(), (Log{"6:3:i0"}));
    // The point tests may open nodes of their own inside the phase's node.
    ASSERT_GE(s_hooks.calls.size(), 3u);
    EXPECT_EQ(s_hooks.calls[0], "push 9");
    EXPECT_EQ(s_hooks.calls[1], "gestures");
    EXPECT_EQ(s_hooks.calls.back(), "pop");
    // Pushes carry an id, so they are counted by prefix; equal counts mean that each opened node
    // was closed.
    EXPECT_EQ(std::count(s_hooks.calls.begin(), s_hooks.calls.end(), "pop"),
              std::count_if(s_hooks.calls.begin(), s_hooks.calls.end(),
                            [](const std::string& call) { return call.rfind("push", 0) == 0; }));
    EXPECT_EQ(s_hooks.eventsBeforeGestures, 0u);

    s_hooks.calls.clear();
    s_hooks.visible = false;
    // The press would raise 53 for both instances if the phase ran, so the empty log is due to the
    // hidden window.
    SetButtons({{}, {1, 0, 0}, {}});
    HandleMouse();
    EXPECT_TRUE(TakeLog().empty());
    // The profiler node is opened and closed even when hidden, but the gesture hook is skipped
    // along with the events.
    EXPECT_EQ(s_hooks.calls, (Log{"push 9", "pop"}));
}

// Uses the services the program wires instead of the test's hooks, to tie the visibility check to
// the display switch itself.
TEST_F(MouseEvents, AsWiredTheWindowVisibleSwitchGatesTheMousePhase)
{
    LoadOneObject({3, 53});
    Wire_InputEventServices();
    // The switches are global, so they are put back at the end. A failed EXPECT does not leave the
    // test body; an ASSERT would skip the restore and affect later tests.
    const DisplaySwitches saved = g_DisplaySwitches;
    g_DisplaySwitches.windowVisible = 0;
    HandleMouse();
    EXPECT_TRUE(TakeLog().empty());
    g_DisplaySwitches.windowVisible = 1;
    HandleMouse();
    EXPECT_EQ(TakeLog(), (Log{"6:3:i0"}));
    g_DisplaySwitches = saved;
}

} // namespace
