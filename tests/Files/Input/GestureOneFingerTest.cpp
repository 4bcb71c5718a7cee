// One-finger gestures: taps with and without tap counting, double taps,
// drags and flicks, their event data, and the phase's gates (older data, no
// listener).
#include "tests/Files/Input/GestureFixture.h"

#include "Files/Function/Function_Interaction.h"

#include <gtest/gtest.h>

namespace
{

using namespace gesturetest;
using Subs = std::vector<int32_t>;

class GestureOneFinger : public GestureTest
{
  protected:
    // Press, one step held, release: the runs of the release step.
    std::vector<GestureRun> Tap(int32_t x = kOnX, int32_t y = kOnY)
    {
        Finger(0, x, y);
        EXPECT_TRUE(Step().empty());
        Lift(0);
        return Step();
    }
};

TEST_F(GestureOneFinger, TapCountingOnCountsEveryReleaseAndRaisesADoubleTap)
{
    LoadListener(AllSubs());
    const std::vector<GestureRun> first = Tap();
    ASSERT_EQ(Numbers(first), (Subs{0, 64}));
    EXPECT_EQ(first[0].data.at("tapcount"), 1.0);
    // Within 0.1 s and 0.1 inch of the first.
    const std::vector<GestureRun> second = Tap(kOnX + 3, kOnY);
    ASSERT_EQ(Numbers(second), (Subs{0, 64, 1, 65}));
    EXPECT_EQ(second[0].data.at("tapcount"), 2.0);
    // The tap finishes once the double-tap time has passed.
    StepAt(m_now + 200000);
    EXPECT_EQ(Gestures_RecogniserCount(), 0);
}

TEST_F(GestureOneFinger, TapCountingOffWaitsForTheDoubleTapTime)
{
    LoadListener(AllSubs());
    Gesture_Settings().tapCount = false;
    EXPECT_TRUE(Tap().empty());
    const int64_t released = m_now;
    EXPECT_TRUE(StepAt(released + 100000).empty()); // not yet more than 0.1 s
    const std::vector<GestureRun> late = StepAt(released + 100001 + kStepMicroseconds);
    ASSERT_EQ(Numbers(late), (Subs{0, 64}));
    EXPECT_EQ(late[0].data.at("tapcount"), 1.0);

    // A second tap in time and near: only the double tap.
    EXPECT_TRUE(Tap().empty());
    Finger(0, kOnX + 2, kOnY + 2);
    EXPECT_TRUE(Step().empty());
    Lift(0);
    EXPECT_EQ(Numbers(Step()), (Subs{1, 65}));
    EXPECT_TRUE(StepAt(m_now + 500000).empty());

    // A second press 0.1 inch or more away gives the first tap at once.
    EXPECT_TRUE(Tap().empty());
    Finger(0, kOnX + 10, kOnY);
    EXPECT_EQ(Numbers(Step()), (Subs{64}));
}

TEST_F(GestureOneFinger, HoldingStartsADragAndAFastReleaseFlicks)
{
    struct Case
    {
        const char* name;
        int32_t lastStepPixels;
        Subs end;
        double isFlick;
    };
    // 2 inches per second at 96 dpi over a 16 ms step is about 3 pixels.
    const Case cases[] = {
        {"fast", 40, {4, 68, 5, 69}, 1.0},
        {"slow", 1, {4, 68}, 0.0},
    };
    LoadListener(AllSubs());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Finger(0, kOnX, kOnY);
        EXPECT_TRUE(Step().empty());
        EXPECT_TRUE(StepAt(m_now + 150000).empty()); // still within the drag time
        const std::vector<GestureRun> start = StepAt(m_now + 20000);
        ASSERT_EQ(Numbers(start), (Subs{2, 66}));
        EXPECT_EQ(start[0].data.at("rawposX"), kOnX);
        Finger(0, kOnX + c.lastStepPixels, kOnY);
        const std::vector<GestureRun> moved = Step();
        ASSERT_EQ(Numbers(moved), (Subs{3, 67}));
        EXPECT_EQ(moved[0].data.at("rawdiffX"), c.lastStepPixels);
        Lift(0);
        const std::vector<GestureRun> end = Step();
        ASSERT_EQ(Numbers(end), c.end);
        EXPECT_EQ(end[0].data.at("isflick"), c.isFlick);
        Step();
        EXPECT_EQ(Gestures_TouchCount(), 0);
        EXPECT_EQ(Gestures_RecogniserCount(), 0);
    }
}

TEST_F(GestureOneFinger, MovingMoreThanTheDragDistanceStartsADragAtOnce)
{
    LoadListener(AllSubs());
    Finger(0, kOnX, kOnY);
    Step();
    Finger(0, kOnX + 10, kOnY); // 10 px is more than 0.1 inch
    const std::vector<GestureRun> runs = Step();
    ASSERT_EQ(Numbers(runs), (Subs{2, 66}));
    // The drag starts where the finger went down.
    EXPECT_EQ(runs[0].data.at("rawposX"), kOnX);
    EXPECT_EQ(runs[0].data.at("rawstartposX"), kOnX);
}

TEST_F(GestureOneFinger, EventDataHoldsTheTwentyKeysAndTheExtraOne)
{
    LoadListener(AllSubs());
    Finger(3, kOnX, kOnY);
    Step();
    Lift(3);
    const std::vector<GestureRun> runs = Step();
    ASSERT_EQ(Numbers(runs), (Subs{0, 64}));
    std::vector<std::string> expected = {
        "gesture",      "touch",        "posX",          "posY",          "rawposX",      "rawposY",
        "guiposX",      "guiposY",      "diffX",         "diffY",         "rawdiffX",     "rawdiffY",
        "guidiffX",     "guidiffY",     "rawstartposX",  "rawstartposY",  "guistartposX", "guistartposY",
        "viewstartposX", "viewstartposY", "tapcount"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(runs[0].keys, expected);
    EXPECT_EQ(runs[1].keys, expected); // the global event reads the same map
    EXPECT_EQ(runs[0].data.at("touch"), 3.0);
    EXPECT_EQ(runs[0].data.at("rawposX"), kOnX);
    EXPECT_EQ(runs[0].data.at("rawposY"), kOnY);
    EXPECT_EQ(runs[0].data.at("rawdiffX"), 0.0);
    // Outside the events nothing is event data.
    EXPECT_EQ(EventData_Get(), kEventDataNone);
}

TEST_F(GestureOneFinger, OnlyInstancesUnderTheGestureGetTheInstanceEvent)
{
    LoadListener(AllSubs());
    const std::vector<GestureRun> runs = Tap(100, 100); // away from the instance
    EXPECT_EQ(Numbers(runs), (Subs{64}));
}

TEST_F(GestureOneFinger, OlderDataHasNoGestureEventsOrBuiltins)
{
    LoadListener(AllSubs(), 1);
    EXPECT_TRUE(Tap().empty());
    EXPECT_EQ(Gestures_TouchCount(), 0);
    Interaction_RegisterBuiltins();
    int32_t id = kFunctionIdNone;
    EXPECT_FALSE(Function_FindByName("gesture_drag_time", &id));
    EXPECT_FALSE(Function_FindByName("gesture_get_tap_count", &id));
}

// The cheap path: without a listener the phase tracks no touch, runs no
// recogniser and queues no event (so makes no map).
TEST_F(GestureOneFinger, WithoutAListenerNothingIsTracked)
{
    GameDataObject object = inputtest::Obj("mouse only");
    inputtest::AddEvents(&object, kEventMouse, {4});
    LoadObjects({object});
    UseMajorVersion(2);
    Finger(0, kOnX, kOnY);
    Step();
    StepAt(m_now + 500000);
    EXPECT_EQ(Gestures_TouchCount(), 0);
    EXPECT_EQ(Gestures_RecogniserCount(), 0);
    Lift(0);
    Step();
    EXPECT_EQ(Gestures_QueuedEventCount(), 0);
}

TEST_F(GestureOneFinger, BuiltinsStoreAndReadTheSettingsInOrder)
{
    UseMajorVersion(2);
    Builtin_FreeAll();
    Interaction_RegisterBuiltins();
    const char* const names[] = {
        "gesture_drag_time",           "gesture_drag_distance",           "gesture_flick_speed",
        "gesture_double_tap_time",     "gesture_double_tap_distance",     "gesture_pinch_distance",
        "gesture_pinch_angle_towards", "gesture_pinch_angle_away",        "gesture_rotate_time",
        "gesture_rotate_angle",        "gesture_tap_count",               "gesture_get_drag_time",
        "gesture_get_drag_distance",   "gesture_get_flick_speed",         "gesture_get_double_tap_time",
        "gesture_get_double_tap_distance", "gesture_get_pinch_distance", "gesture_get_pinch_angle_towards",
        "gesture_get_pinch_angle_away", "gesture_get_rotate_time",        "gesture_get_rotate_angle",
        "gesture_get_tap_count"};
    int32_t first = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName(names[0], &first));
    for (int32_t i = 0; i < 22; ++i)
    {
        BuiltinRecord* record = nullptr;
        int32_t count = -1;
        ASSERT_TRUE(Builtin_Get(first + i, &record, nullptr, &count));
        EXPECT_STREQ(record->name, names[i]);
        EXPECT_EQ(count, i < 11 ? 1 : 0);
    }

    struct Case
    {
        int32_t setter;
        double value;
        double read;
    };
    const Case cases[] = {
        {0, 0.5, 0.5}, {3, 0.25, 0.25}, {8, 1.0000019, 1.000001}, {1, 0.25, 0.25}, {10, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(names[c.setter]);
        BuiltinHandler set = nullptr;
        BuiltinHandler get = nullptr;
        ASSERT_TRUE(Builtin_Get(first + c.setter, nullptr, &set, nullptr));
        ASSERT_TRUE(Builtin_Get(first + c.setter + 11, nullptr, &get, nullptr));
        RValue arg = RValue_MakeReal(c.value);
        RValue result = RValue_MakeUndefined();
        set(result, nullptr, nullptr, 1, &arg);
        get(result, nullptr, nullptr, 0, nullptr);
        EXPECT_DOUBLE_EQ(RValue_ToReal(&result), c.read);
    }
    EXPECT_FALSE(Gesture_Settings().tapCount);
}

} // namespace
