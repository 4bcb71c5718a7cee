// Pad records: defaults, reading controls by code, dead zone, edges between
// steps, the connection events and the value arrays.
#include "Files/IO/Gamepad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Files/IO/GamepadMapping.h"
#include "tests/Files/IO/GamepadTestSupport.h"

namespace
{

// Each test works on a two-pad table that SetUp creates and TearDown empties. Values enter through
// Step, which calls CGamepad::Update as a device would, and come back out through ButtonValue,
// ButtonDown, AxisValue and HatValue. Tests of pressed and released depend on the exact number and
// order of Step calls, because an edge compares the latest step with the one before it. Connection
// changes are observed through the queue that GamepadTest_TakeEvents empties. A few tests use a
// pad on the stack instead, to see how one behaves outside the table.
class GamepadClassTest : public ::testing::Test
{
  protected:
    GamepadTestScope scope;
    void SetUp() override { Gamepad_SetCount(2); }
    void TearDown() override { Gamepad_SetCount(0); }

    // One step of values: buttons then axes (counts as the pad has them).
    static void Step(CGamepad* pad, std::initializer_list<float> buttons, std::initializer_list<float> axes)
    {
        // Both vectors take their size from the pad, so Update can read a full set even when a
        // test lists fewer values; the rest are 0. A list must not be longer than the pad's count,
        // since std::copy checks no bounds.
        std::vector<float> b(size_t(pad->buttonCount), 0.0f);
        std::vector<float> a(size_t(pad->axisCount), 0.0f);
        std::copy(buttons.begin(), buttons.end(), b.begin());
        std::copy(axes.begin(), axes.end(), a.begin());
        // Handing the pad its own hats leaves them unchanged by a step.
        pad->Update(b.data(), a.data(), pad->hats);
    }
};

TEST_F(GamepadClassTest, NewPadHasTheDefaultLayoutAndSettings)
{
    CGamepad pad;
    EXPECT_FALSE(pad.connected);
    EXPECT_EQ(pad.buttonCount, kGamepadDefaultButtons);
    EXPECT_EQ(pad.axisCount, kGamepadDefaultAxes);
    EXPECT_EQ(pad.hatCount, 0);
    EXPECT_FLOAT_EQ(pad.buttonThreshold, 0.5f);
    EXPECT_FLOAT_EQ(pad.axisDeadZone, 0.0f);
    EXPECT_STREQ(pad.description, "");
    EXPECT_EQ(pad.guidText, nullptr);
    EXPECT_EQ(pad.Mapping(), nullptr);
    EXPECT_EQ(pad.optionCount, 0);
    // Building a pad does not enter it in the table, which still holds the two from SetUp.
    EXPECT_EQ(Gamepad_Count(), 2);
}

TEST_F(GamepadClassTest, ControlCodesReadButtonsAndAxisHalves)
{
    CGamepad* pad = Gamepad_Get(0);
    // With 4 buttons, code 4 is the first past the end; with 8 axes, index 7 is the last valid one
    // and 8 the first beyond.
    pad->Resize(4, 8, 0);
    Step(pad, {1.0f, 0.25f}, {0.0f, 0.0f, 0.7f, 0.0f, 0.0f, -0.6f, 0.0f, -0.9f});
    // Codes without bit 0x1000 are button indices. With it, the low bits are an axis index and
    // 0x2000 selects the negative half: 0x3005 is the negative half of axis 5, which holds -0.6
    // and so reads 0.6, while 0x1005 reads 0.
    const struct
    {
        int code;
        float value;
        bool down;
    } cases[] = {
        {0, 1.0f, true},       // button 0
        {1, 0.25f, false},     // below the threshold
        {3, 0.0f, false},      // last button
        {4, 0.0f, false},      // beyond the buttons
        {-1, 0.0f, false},     // names nothing
        {0x1002, 0.7f, true},  // axis 2, positive half
        {0x3002, 0.0f, false}, // axis 2, negative half
        {0x5002, 0.7f, true},  // the trigger bit changes nothing
        {0x3005, 0.6f, true},  // axis 5, negative half: |v|
        {0x1005, 0.0f, false}, // axis 5, positive half
        {0x3007, 0.9f, true},  // axis 7, negative half
        {0x1008, 0.0f, false}, // beyond the axes
        {0x7fff, 0.0f, false}, // every bit set: beyond the axes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_FLOAT_EQ(pad->ButtonValue(c.code), c.value);
        EXPECT_EQ(pad->ButtonDown(c.code), c.down);
    }
    // A control that names nothing is never down, even at threshold 0.
    pad->buttonThreshold = 0.0f;
    // Button 3 holds 0 and still counts as down, so a value equal to the threshold is enough. The
    // codes below also read 0, so they must be turned away before the comparison.
    EXPECT_TRUE(pad->ButtonDown(3));
    EXPECT_FALSE(pad->ButtonDown(-1));
    EXPECT_FALSE(pad->ButtonDown(4));
    EXPECT_FALSE(pad->ButtonDown(0x1008));
    EXPECT_FALSE(pad->ButtonPressed(4));
    EXPECT_FALSE(pad->ButtonReleased(4));
}

TEST_F(GamepadClassTest, AxisHalvesUseTheDeadZone)
{
    CGamepad* pad = Gamepad_Get(0);
    pad->axisDeadZone = 0.5f;
    // Against a dead zone of 0.5, 0.4 reads 0 and 0.6 passes unscaled. AxisValue would rescale the
    // same 0.6 to (0.6 - 0.5) / 0.5 = 0.2.
    Step(pad, {}, {0.4f, -0.4f, 0.6f, -0.6f});
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x1000), 0.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x3001), 0.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x1002), 0.6f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x3003), 0.6f);
}

TEST_F(GamepadClassTest, AxisValueAppliesTheDeadZone)
{
    // Outside the dead zone d the result is (|raw| - d) / (1 - d) with the sign of raw, so output
    // starts at 0 at the edge and still reaches 1. At d = 1 that divisor would be 0, hence the
    // separate rule in the last two cases.
    const struct
    {
        float deadZone;
        float raw;
        float expected;
    } cases[] = {
        {0.25f, 0.5f, (0.5f - 0.25f) / 0.75f}, // a third
        {0.25f, -0.5f, -(0.5f - 0.25f) / 0.75f},
        {0.25f, 0.2f, 0.0f},   // inside
        {0.25f, 1.0f, 1.0f},   // full stays full
        {0.0f, 0.3f, 0.3f},    // no dead zone
        {-0.5f, -0.3f, -0.3f}, // none either
        {1.0f, 0.3f, 0.0f},    // everything inside but the ends
        {1.0f, -1.0f, -1.0f},  // d >= 1: the sign alone
    };
    CGamepad* pad = Gamepad_Get(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.deadZone << " " << c.raw);
        pad->axisDeadZone = c.deadZone;
        Step(pad, {}, {0.0f, c.raw});
        EXPECT_FLOAT_EQ(pad->AxisValue(1), c.expected);
    }
    EXPECT_FLOAT_EQ(pad->AxisValue(-1), 0.0f);
    EXPECT_FLOAT_EQ(pad->AxisValue(4), 0.0f);
}

TEST_F(GamepadClassTest, AxisValueOfAHalfCodeReadsTheButton)
{
    CGamepad* pad = Gamepad_Get(0);
    // The axes all hold 0.5, so 0.75 can only come from button 2. For AxisValue the low bits of a
    // 0x1000 code are a button index, whereas for ButtonValue they are an axis index.
    Step(pad, {0.0f, 0.0f, 0.75f}, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FLOAT_EQ(pad->AxisValue(0x1002), 0.75f);
    EXPECT_FLOAT_EQ(pad->AxisValue(0x1000 | 99), 0.0f);
}

TEST_F(GamepadClassTest, PressedAndReleasedCompareTwoSteps)
{
    CGamepad* pad = Gamepad_Get(0);
    // The previous values of a new pad are 0, so a control already held in the first step counts
    // as pressed.
    Step(pad, {1.0f}, {0.0f, 0.0f, 0.9f});
    EXPECT_TRUE(pad->ButtonPressed(0));
    EXPECT_TRUE(pad->ButtonPressed(0x1002));
    Step(pad, {1.0f}, {0.0f, 0.0f, 0.9f});
    EXPECT_FALSE(pad->ButtonPressed(0));
    EXPECT_TRUE(pad->ButtonDown(0));
    EXPECT_FALSE(pad->ButtonPressed(0x1002));
    EXPECT_TRUE(pad->ButtonDown(0x1002));
    EXPECT_FALSE(pad->ButtonReleased(0));
    // The axis need not return to 0: going from 0.9 to 0.1 crosses the 0.5 threshold, and that is
    // a release.
    Step(pad, {0.0f}, {0.0f, 0.0f, 0.1f});
    EXPECT_TRUE(pad->ButtonReleased(0));
    EXPECT_TRUE(pad->ButtonReleased(0x1002));
    EXPECT_FALSE(pad->ButtonDown(0));
    // Button 0 is now up in both steps, so the release lasted for one step only.
    Step(pad, {0.0f}, {});
    EXPECT_FALSE(pad->ButtonReleased(0));
}

TEST_F(GamepadClassTest, HatValueOutsideTheHatsIsZero)
{
    CGamepad* pad = Gamepad_Get(0);
    pad->Resize(pad->buttonCount, pad->axisCount, 2);
    const int hats[] = {kGamepadHatUp | kGamepadHatLeft, kGamepadHatDown};
    pad->Update(pad->buttons, pad->axes, hats);
    // Hat directions are bits that add up: up is 1 and left is 8, giving 9 for the diagonal.
    EXPECT_EQ(pad->HatValue(0), 9);
    EXPECT_EQ(pad->HatValue(1), 4);
    EXPECT_EQ(pad->HatValue(2), 0);
    EXPECT_EQ(pad->HatValue(-1), 0);
}

TEST_F(GamepadClassTest, ConnectingAndLosingPostSystemEventsWithTheSlot)
{
    CGamepad* pad = Gamepad_Get(1);
    pad->SetConnected(true);
    pad->SetConnected(true); // unchanged: nothing
    // Nonzero values are needed here, or the clearing checked at the end would prove nothing.
    Step(pad, {1.0f}, {0.5f});
    pad->SetConnected(false);
    auto events = GamepadTest_TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, kAsyncEventSystem);
    EXPECT_EQ(events[0].type, "gamepad discovered");
    EXPECT_EQ(events[0].padIndex, 1);
    EXPECT_EQ(events[1].kind, kAsyncEventSystem);
    EXPECT_EQ(events[1].type, "gamepad lost");
    EXPECT_EQ(events[1].padIndex, 1);
    // Losing cleared the values, current and previous.
    EXPECT_FLOAT_EQ(pad->buttons[0], 0.0f);
    // With both arrays at 0, a button held when the pad was lost yields no release edge
    // afterwards.
    EXPECT_FLOAT_EQ(pad->buttonsPrevious[0], 0.0f);
    EXPECT_FLOAT_EQ(pad->axes[0], 0.0f);
}

TEST_F(GamepadClassTest, SwitchingOffAnUnconnectedPadOnlyClearsIt)
{
    CGamepad* pad = Gamepad_Get(0);
    Step(pad, {1.0f}, {});
    // The state does not change, so no event is posted, yet the values are cleared all the same.
    pad->SetConnected(false);
    EXPECT_TRUE(GamepadTest_TakeEvents().empty());
    EXPECT_FLOAT_EQ(pad->buttons[0], 0.0f);
}

TEST_F(GamepadClassTest, APadOutsideTheTableReportsIndexMinusOne)
{
    CGamepad pad;
    // The event is posted even though no slot holds this pad; -1 takes the place of the slot
    // number.
    pad.SetConnected(true);
    auto events = GamepadTest_TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].padIndex, -1);
}

TEST_F(GamepadClassTest, ResizeKeepsValuesAndZeroesNewOnes)
{
    CGamepad* pad = Gamepad_Get(0);
    Step(pad, {1.0f, 1.0f}, {0.5f});
    pad->Resize(20, 6, 1);
    EXPECT_EQ(pad->buttonCount, 20);
    EXPECT_EQ(pad->axisCount, 6);
    EXPECT_EQ(pad->hatCount, 1);
    EXPECT_FLOAT_EQ(pad->buttons[1], 1.0f);
    EXPECT_FLOAT_EQ(pad->buttons[19], 0.0f);
    EXPECT_FLOAT_EQ(pad->axes[0], 0.5f);
    EXPECT_FLOAT_EQ(pad->axes[5], 0.0f);
    EXPECT_EQ(pad->hats[0], 0);
    // Shrinking keeps the values that still fit. With no axes left the array pointer is null, so
    // the reads below must check the count before touching it.
    pad->Resize(1, 0, 0);
    EXPECT_FLOAT_EQ(pad->buttons[0], 1.0f);
    EXPECT_EQ(pad->axes, nullptr);
    EXPECT_FLOAT_EQ(pad->AxisValue(0), 0.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x1000), 0.0f);
}

TEST_F(GamepadClassTest, DescriptionIsCutToItsBuffer)
{
    CGamepad* pad = Gamepad_Get(0);
    pad->SetDescription("Pad");
    EXPECT_STREQ(pad->description, "Pad");
    const std::string longName(kGamepadDescriptionSize + 40, 'x');
    pad->SetDescription(longName.c_str());
    // One character of the buffer is reserved for the terminator, hence the size minus 1.
    EXPECT_EQ(std::string(pad->description), longName.substr(0, kGamepadDescriptionSize - 1));
    pad->SetDescription(nullptr);
    EXPECT_STREQ(pad->description, "");
}

TEST_F(GamepadClassTest, VibrationIsClampedToZeroToOne)
{
    // NaN fails every ordered comparison, so it could slip through a clamp written only as limits
    // on both sides; it has to come out as 0.
    const struct
    {
        float in;
        float kept;
    } cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    CGamepad* pad = Gamepad_Get(0);
    for (const auto& c : cases)
    {
        // The right side gets the complement, so mixed-up sides would show: for -1.0 the left
        // keeps 0 and the right keeps 1.
        pad->SetVibration(c.in, 1.0f - c.kept);
        EXPECT_FLOAT_EQ(pad->vibrationLeft, c.kept);
        EXPECT_FLOAT_EQ(pad->vibrationRight, 1.0f - c.kept);
    }
}

TEST_F(GamepadClassTest, PadsCarryNoOptions)
{
    CGamepad* pad = Gamepad_Get(0);
    EXPECT_EQ(pad->FindOption("light"), -1);
    EXPECT_EQ(pad->FindOption(nullptr), -1);
    EXPECT_FALSE(pad->SetOption("light", RValue_MakeReal(1.0)));
}

TEST_F(GamepadClassTest, ADatabaseMappingIsNeverDeletedByThePad)
{
    // Static storage outlives the pads and was never allocated with new, so a delete by a pad
    // would be an error.
    static GamepadMapping shared;
    shared.database = true;
    {
        CGamepad pad;
        pad.SetMapping(&shared);
        EXPECT_EQ(pad.Mapping(), &shared);
        pad.SetMapping(nullptr);
        // Set once more so that the pad's destructor, and not just SetMapping(nullptr), meets a
        // database record.
        pad.SetMapping(&shared);
    }
    // The pad is gone; the record is intact (ASan would report a free).
    EXPECT_TRUE(shared.database);
}

TEST_F(GamepadClassTest, APadOwnsAMappingOutsideTheDatabase)
{
    const char* line = "0300000009120000ff5a000001000000,Own Pad,a:b1,platform:Linux,";
    CGamepad* pad = Gamepad_Get(0);
    GamepadMapping* first = GamepadMapping_Parse(line);
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->database);
    pad->SetMapping(first);
    // If this deleted the old record before comparing pointers, the pad would be left holding
    // freed memory.
    pad->SetMapping(first); // the same record: kept
    EXPECT_EQ(pad->Mapping(), first);
    EXPECT_STREQ(pad->Mapping()->name, "Own Pad");
    // Replacing deletes the old record and removing the new one (the leak
    // checker reports a record left behind, ASan one freed twice).
    pad->SetMapping(GamepadMapping_Parse(line));
    EXPECT_NE(pad->Mapping(), nullptr);
    pad->SetMapping(nullptr);
    EXPECT_EQ(pad->Mapping(), nullptr);
    // A pad that goes deletes its own record too.
    pad->SetMapping(GamepadMapping_Parse(line));
}

TEST_F(GamepadClassTest, SetGuidStoresTheTextAndPicksTheNewestMapping)
{
    // The mapping list is process-wide: start from none, and leave none once
    // the pads that point into it are gone.
    GamepadMappings_FreeAll();
    // As a destructor this also runs when an ASSERT leaves the test early. The pads go first
    // because they may still point at records in the list.
    struct FreeMappings
    {
        ~FreeMappings()
        {
            Gamepad_SetCount(0);
            GamepadMappings_FreeAll();
        }
    } freeMappings;
    const uint8_t guid[kGamepadGuidBytes] = {0x03, 0, 0, 0, 0x09, 0x12, 0, 0, 0xfe, 0x5a, 0, 0, 0x01, 0, 0, 0};
    CGamepad* pad = Gamepad_Get(0);
    pad->SetGuid(guid);
    EXPECT_STREQ(pad->guidText, "0300000009120000fe5a000001000000");
    EXPECT_EQ(pad->Mapping(), nullptr);
    ASSERT_EQ(GamepadMappings_AddLine("0300000009120000FE5A000001000000,Older,a:b0,platform:Linux,"), 1);
    ASSERT_EQ(GamepadMappings_AddLine("0300000009120000fe5a000001000000,Newer,a:b2,platform:Linux,"), 1);
    // The guid is set again so that the lookup runs with both lines in the list. Both carry the
    // same guid, and the one added last wins.
    pad->SetGuid(guid);
    ASSERT_NE(pad->Mapping(), nullptr);
    EXPECT_STREQ(pad->Mapping()->name, "Newer");
    EXPECT_TRUE(pad->Mapping()->database);
}

TEST_F(GamepadClassTest, TheTableLogsEveryChangeOfItsCount)
{
    // The table holds 2 pads from SetUp, so this is a change and is logged; repeating 5 is not,
    // which is why the line is counted once.
    Gamepad_SetCount(5);
    Gamepad_SetCount(5);
    Gamepad_SetCount(3);
    EXPECT_EQ(GamepadTest_Count(scope.console.text, "Attempting to set gamepadcount to 5\n"), 1u);
    EXPECT_EQ(GamepadTest_Count(scope.console.text, "Attempting to set gamepadcount to 3\n"), 1u);
    // After shrinking to 3 the valid slots are 0 to 2, so 3 is the first that gives null.
    EXPECT_EQ(Gamepad_Get(3), nullptr);
    EXPECT_EQ(Gamepad_Get(-1), nullptr);
    EXPECT_EQ(Gamepad_IndexOf(Gamepad_Get(1)), 1);
    EXPECT_EQ(Gamepad_IndexOf(nullptr), -1);
}

} // namespace
