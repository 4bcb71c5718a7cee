// The device layer on replayed devices: probing, events, hats, axis
// correction, mapping, hot-plug and the devices that are not gamepads.
#include "Files/IO/Linux/GamepadDevices.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Files/IO/GamepadMapping.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/Linux/GamepadSource.h"
#include "Files/IO/Linux/GamepadSourceReplay.h"
#include "Files/Run/Wiring.h"
#include "tests/Files/IO/GamepadTestSupport.h"

namespace
{

// Identities no mapping database knows: raw pads.
constexpr const char* kRawPadId = "0003 1209 5a01 0001";
// Only the product field differs from kRawPadId, so two raw pads with different guids can be
// plugged in side by side.
constexpr const char* kOtherRawPadId = "0003 1209 5a03 0001";

// The number in the path is also the pad's slot: a recording plugged in at PathOf(5) is reported
// with pad index 5.
std::string PathOf(int slot)
{
    return "/dev/input/event" + std::to_string(slot);
}

// The tests drive the device layer through a replay source in place of real device nodes. Plug
// places a recording at a path, Gamepad_Init probes and opens it, and a later Gamepad_Poll
// announces the pad and applies waiting events. Between polls, Step on the replay queues the next
// recorded frame and Send queues a single raw event. The source is a member of the fixture, so the
// device layer must let go of it before the fixture is destroyed.
class GamepadDevicesTest : public ::testing::Test
{
  protected:
    GamepadTestScope scope;
    GamepadReplaySource replay;

    void SetUp() override { Gamepad_SetDeviceSource(&replay); }
    void TearDown() override
    {
        // Shutdown comes first so that open handles are closed through the source that issued
        // them.
        Gamepad_Shutdown();
        Gamepad_SetDeviceSource(nullptr);
    }
    void Plug(int slot, const std::string& recording)
    {
        std::string error;
        // A fatal assertion returns from this helper only; the calling test carries on after a
        // failed plug.
        ASSERT_TRUE(replay.Plug(PathOf(slot), recording, &error)) << error;
    }
    static void Poll(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            Gamepad_Poll();
    }
    // Plugs a raw pad in at slot 0, starts and announces it.
    CGamepad* StartRawPad()
    {
        // The raw identity matters: with a mapping found, the indices below would be those of the
        // standard layout instead of the recording's own.
        Plug(0, GamepadTest_WithId(kWiredPadRecording, kRawPadId));
        Gamepad_Init();
        // Init only probes, so this poll is what connects the pad. Its discovery event stays in
        // the queue; a test that counts events has to take it first.
        Poll();
        CGamepad* pad = Gamepad_Get(0);
        EXPECT_TRUE(pad->connected);
        EXPECT_EQ(pad->Mapping(), nullptr);
        return pad;
    }
};

TEST_F(GamepadDevicesTest, ProbeLogsTheDeviceAndItsGuid)
{
    Plug(0, kWiredPadRecording);
    Gamepad_Init();
    const std::string& log = scope.console.text;
    EXPECT_NE(log.find("GAMEPAD: Initialising Ubuntu support\n"), std::string::npos);
    EXPECT_NE(log.find("Attempting to set gamepadcount to 32\n"), std::string::npos);
    EXPECT_NE(log.find("GAMEPAD: Enumerating "), std::string::npos);
    // The version is printed in decimal, so 276 is the 0x0114 that shows up as 1401 in the guid.
    EXPECT_NE(log.find("Joystick: Test Wired Pad, bustype = 3, vendor = 0x045e, product = 0x028e, version = 276\n"),
              std::string::npos);
    // Each field of the guid is stored low byte first: vendor 0x045e becomes 5e04 and product
    // 0x028e becomes 8e02, each followed by two zero bytes.
    EXPECT_NE(log.find("looks like a joystick with guid : 030000005e0400008e02000014010000\n"), std::string::npos);
    EXPECT_NE(log.find("Joystick has button: 0x130\n"), std::string::npos);
    EXPECT_NE(log.find("Joystick has button: 0x13e\n"), std::string::npos);
    EXPECT_NE(log.find("Joystick has absolute axis: 0x05\n"), std::string::npos);
    // The numbers follow the order of input_absinfo: value, minimum, maximum, fuzz, flat.
    EXPECT_NE(log.find("Values = { 0, -32768, 32767, 16, 128 }\n"), std::string::npos);
    EXPECT_NE(log.find("Joystick has hat 0\nValues = { 0, -1, 1, 0, 0 }\n"), std::string::npos);
    // This text opens the line logged on rejection, so it must be absent for an accepted device.
    EXPECT_EQ(log.find("!!!!!Hmmmm"), std::string::npos);

    const GamepadDeviceSlot* slot = Gamepad_Slot(0);
    EXPECT_EQ(slot->buttonCount, 11);
    EXPECT_EQ(slot->axisCount, 6);
    EXPECT_EQ(slot->hatCount, 1);
    // Probed, announced by the next poll.
    CGamepad* pad = Gamepad_Get(0);
    EXPECT_FALSE(pad->connected);
    EXPECT_TRUE(GamepadTest_TakeEvents().empty());
    Poll();
    EXPECT_TRUE(pad->connected);
    ASSERT_NE(pad->guidText, nullptr);
    EXPECT_STREQ(pad->guidText, "030000005e0400008e02000014010000");
    const auto events = GamepadTest_TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kAsyncEventSystem);
    EXPECT_EQ(events[0].type, "gamepad discovered");
    EXPECT_EQ(events[0].padIndex, 0);
}

// With both vendor and product present, the guid is built from the ids and the name is ignored. If
// either is 0, the name fills the 12 bytes after the bus: a long one is cut, as in "Wireless Con",
// and a short one is padded with zeros.
TEST_F(GamepadDevicesTest, GuidTakesTheNameWithoutVendorOrProduct)
{
    const struct
    {
        input_id id;
        const char* name;
        const char* guid;
    } cases[] = {
        {{3, 0x045e, 0x028e, 0x0114}, "ignored", "030000005e0400008e02000014010000"},
        {{5, 0, 0x028e, 0x0001}, "Wireless Controller X", "05000000576972656c65737320436f6e"},
        {{3, 0x1234, 0, 0x0001}, "Pad", "03000000506164000000000000000000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t guid[kGamepadGuidBytes];
        Gamepad_MakeGuid(c.id, c.name, guid);
        // Each byte takes two digits, plus one terminator at the end. The terminator written by
        // each snprintf is overwritten by the next byte's digits.
        char text[2 * kGamepadGuidBytes + 1] = {};
        for (int i = 0; i < kGamepadGuidBytes; ++i)
            snprintf(text + 2 * i, 3, "%02x", guid[i]);
        EXPECT_STREQ(text, c.guid);
    }
}

TEST_F(GamepadDevicesTest, RawPadFollowsTheRecordingStepByStep)
{
    CGamepad* pad = StartRawPad();
    EXPECT_NE(scope.console.text.find("Unable to find mapping for device \"Test Wired Pad\"\n"), std::string::npos);
    EXPECT_STREQ(pad->description, "Test Wired Pad");
    EXPECT_EQ(pad->buttonCount, 11);
    EXPECT_EQ(pad->axisCount, 6);
    EXPECT_EQ(pad->hatCount, 1);

    // Step only queues the frame; the pad sees nothing of it until the poll.
    ASSERT_TRUE(replay.Step(PathOf(0))); // south down
    Poll();
    EXPECT_TRUE(pad->ButtonPressed(0));
    EXPECT_TRUE(pad->ButtonDown(0));
    Poll(); // held: down, no longer pressed
    EXPECT_FALSE(pad->ButtonPressed(0));
    EXPECT_TRUE(pad->ButtonDown(0));

    ASSERT_TRUE(replay.Step(PathOf(0))); // hat up-left
    Poll();
    EXPECT_EQ(pad->HatValue(0), kGamepadHatUp | kGamepadHatLeft);
    EXPECT_EQ(pad->HatValue(0), 9);
    ASSERT_TRUE(replay.Step(PathOf(0))); // X released
    Poll();
    EXPECT_EQ(pad->HatValue(0), kGamepadHatUp);

    ASSERT_TRUE(replay.Step(PathOf(0))); // south up, stick right
    Poll();
    EXPECT_TRUE(pad->ButtonReleased(0));
    EXPECT_FALSE(pad->ButtonDown(0));
    // Raw values are divided by 32768, so full right ends just below 1 while full left is exactly
    // -1.
    EXPECT_FLOAT_EQ(pad->AxisValue(0), 32767.0f / 32768.0f);
    // The recording has four frames, all used above, so a further step reports that nothing is
    // left.
    EXPECT_FALSE(replay.Step(PathOf(0)));
}

TEST_F(GamepadDevicesTest, AutoStepDeliversOneFramePerPoll)
{
    Plug(0, GamepadTest_WithId(kWiredPadRecording, kRawPadId));
    // From here each poll plays the next frame itself, without calls to Step.
    replay.SetAutoStep(PathOf(0), true);
    Gamepad_Init();
    CGamepad* pad = Gamepad_Get(0);
    // One poll both connects the pad and applies the first frame, so the press is already visible.
    Poll();
    EXPECT_TRUE(pad->ButtonPressed(0));
    EXPECT_EQ(pad->HatValue(0), 0);
    Poll();
    EXPECT_EQ(pad->HatValue(0), 9);
    EXPECT_TRUE(pad->ButtonDown(0));
    Poll();
    EXPECT_EQ(pad->HatValue(0), 1);
    Poll();
    EXPECT_TRUE(pad->ButtonReleased(0));
    EXPECT_FLOAT_EQ(pad->AxisValue(0), 32767.0f / 32768.0f);
    // Without new events the axis keeps its last value, but the release edge ends because both
    // steps now have the button up.
    Poll(); // the recording is over: nothing changes
    EXPECT_FALSE(pad->ButtonReleased(0));
    EXPECT_FLOAT_EQ(pad->AxisValue(0), 32767.0f / 32768.0f);
}

TEST_F(GamepadDevicesTest, AxisCorrectionMapsTheRangeAroundTheFlat)
{
    // The output is measured from the middle of the range. For 0 to 255 the middle is 127.5, so
    // 128 lies 0.5 above it, and 0.5 / 127.5 * 32768 is about 128.5, cut to 128. For -32768 to
    // 32767 the middle is -0.5, so a flat of 128 covers -128 to 127 and -129 is the first value
    // outside. Values beyond the range saturate at the 16-bit limits.
    const struct
    {
        int32_t minimum, maximum, flat, value;
        int16_t expected;
    } cases[] = {
        {-32768, 32767, 0, 32767, 32767},
        {-32768, 32767, 0, -32768, -32768},
        {-32768, 32767, 0, 0, 0},
        {-32768, 32767, 128, 100, 0},  // inside the flat range
        {-32768, 32767, 128, -128, 0}, // its edges
        {-32768, 32767, 128, 127, 0},
        {-32768, 32767, 128, -129, -1},
        {-32768, 32767, 4096, 32767, 32767},
        {0, 255, 0, 255, 32767},
        {0, 255, 0, 0, -32768},
        {0, 255, 0, 128, 128},
        {-1, 1, 0, 1, 32767},
        {-1, 1, 0, 100, 32767}, // beyond the range: w * c2 passes 32 bits
        {-1, 1, 0, -100, -32768},
        {-1, 1, 0, INT32_MAX, 32767},
        {-1, 1, 0, INT32_MIN, -32768},
        {0, 0, 0, 1234, 1234},                           // min == max: raw
        {0, 0, 0, 70000, 32767},                         // raw, clamped to 16 bits
        {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0}, // extreme ranges stay defined
        {5, 5 + 4 * 10, 10, 20, 0},                      // no range outside the flat: c2 = 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " flat " << c.flat << " v " << c.value);
        input_absinfo info = {};
        info.minimum = c.minimum;
        info.maximum = c.maximum;
        info.flat = c.flat;
        GamepadAxisCorrection correction;
        // The correction is derived once from the axis limits and then applied to each value.
        GamepadAxis_SetUp(&correction, info);
        EXPECT_EQ(GamepadAxis_Correct(correction, c.value), c.expected);
    }
}

TEST_F(GamepadDevicesTest, AxisRestingInsideItsFlatRangeReadsZero)
{
    // The replaced line gives axis 0 a flat of 4096, so 3000 falls inside it.
    Plug(0, GamepadTest_WithAxis(GamepadTest_WithId(kWiredPadRecording, kRawPadId), "00 -32768 32767 16 4096 0"));
    Gamepad_Init();
    CGamepad* pad = Gamepad_Get(0);
    replay.Send(PathOf(0), EV_ABS, ABS_X, 3000);
    replay.Send(PathOf(0), EV_SYN, SYN_REPORT, 0);
    Poll();
    EXPECT_EQ(pad->AxisValue(0), 0.0f);
    // The rest of the range is stretched over the full output, so the minimum still gives -1
    // despite the wide flat. No SYN_REPORT follows, and the value arrives all the same.
    replay.Send(PathOf(0), EV_ABS, ABS_X, -32768);
    Poll();
    EXPECT_FLOAT_EQ(pad->AxisValue(0), -1.0f);
}

TEST_F(GamepadDevicesTest, AxisWithMinimumEqualToMaximumPassesRawValues)
{
    // An axis with equal limits has no range to scale by, so the raw value is only divided by
    // 32768.
    Plug(0, GamepadTest_WithAxis(GamepadTest_WithId(kWiredPadRecording, kRawPadId), "00 0 0 0 0 0"));
    Gamepad_Init();
    CGamepad* pad = Gamepad_Get(0);
    replay.Send(PathOf(0), EV_ABS, ABS_X, 1234);
    Poll();
    EXPECT_FLOAT_EQ(pad->AxisValue(0), 1234.0f / 32768.0f);
}

TEST_F(GamepadDevicesTest, CodesOutsideTheDeviceTablesAreIgnored)
{
    CGamepad* pad = StartRawPad();
    // Not every axis rests at 0 (axis 5 starts at -32768), so the axes are compared with a copy
    // and not with 0.
    const std::vector<float> axesBefore(pad->axes, pad->axes + pad->axisCount);
    // The events mix codes past the kernel's limits, valid codes this pad lacks, such as KEY_A and
    // the second hat, and types other than keys and axes. None may be used as an index unchecked.
    const struct
    {
        uint16_t type, code;
        int32_t value;
    } events[] = {
        {EV_KEY, KEY_MAX, 1},    {EV_KEY, 0xffff, 1},     {EV_KEY, KEY_A, 1},      {EV_ABS, ABS_MAX, 30000},
        {EV_ABS, 0xffff, 30000}, {EV_ABS, ABS_HAT1X, -1}, {EV_ABS, ABS_HAT3Y, 1},  {EV_ABS, ABS_MISC, 30000},
        {EV_REL, REL_X, 3},      {0xffff, 0xffff, -1},    {EV_SYN, SYN_REPORT, 0},
    };
    for (const auto& e : events)
        replay.Send(PathOf(0), e.type, e.code, e.value);
    Poll();
    for (int i = 0; i < pad->buttonCount; ++i)
        EXPECT_FLOAT_EQ(pad->buttons[i], 0.0f) << i;
    EXPECT_EQ(pad->HatValue(0), 0);
    for (int i = 0; i < pad->axisCount; ++i)
        EXPECT_FLOAT_EQ(pad->axes[i], axesBefore[size_t(i)]) << i;
}

TEST_F(GamepadDevicesTest, AxesAreReReadAfterOpeningAndAfterDroppedEvents)
{
    StartRawPad();
    // Events report only changes, so the resting position of an axis has to be queried after
    // opening. The check that no SYN_DROPPED line was logged shows that this read comes from
    // opening.
    EXPECT_NE(scope.console.text.find("Joystick : Re-read Axis 0 (0) val= 0\n"), std::string::npos);
    EXPECT_NE(scope.console.text.find("Joystick : Re-read Axis 5 (5) val= -32768\n"), std::string::npos);
    EXPECT_EQ(scope.console.text.find("Event SYN_DROPPED detected"), std::string::npos);
    replay.Send(PathOf(0), EV_ABS, ABS_RX, 32767);
    // The kernel sends SYN_DROPPED when its buffer overran and events were lost, so the axis
    // values are queried afresh instead of trusting the stream.
    replay.Send(PathOf(0), EV_SYN, SYN_DROPPED, 0);
    Poll();
    EXPECT_NE(scope.console.text.find("Event SYN_DROPPED detected\n"), std::string::npos);
    EXPECT_NE(scope.console.text.find("Joystick : Re-read Axis 3 (3) val= 32767\n"), std::string::npos);
}

TEST_F(GamepadDevicesTest, MappingPutsRawControlsIntoTheStandardLayout)
{
    // b200, a9 and h3 name controls the pad does not have: they read 0.
    const char* guid = "03000000091200000"
                       "25a000001000000";
    // The left side of each pair is the standard control and the right side the raw one: bN is a
    // button, aN an axis, and hN.M the bits M of hat N. So dpleft:h0.8 is pressed while hat 0 has
    // the left bit set.
    const std::string line = std::string(guid) +
                             ",Test Mapped Pad,a:b0,b:b200,x:b1,back:b10,leftx:a0,lefty:a9,lefttrigger:a2,"
                             "dpup:h0.1,dpleft:h0.8,dpdown:h3.4,platform:Linux,";
    // The line must be in the list before the device is probed and announced, so that its guid
    // finds it.
    ASSERT_EQ(GamepadMappings_AddLine(line.c_str()), 1);
    Plug(0, GamepadTest_WithId(kWiredPadRecording, "0003 1209 5a02 0001"));
    Gamepad_Init();
    Poll();
    CGamepad* pad = Gamepad_Get(0);
    ASSERT_NE(pad->Mapping(), nullptr);
    EXPECT_STREQ(pad->description, "Test Mapped Pad");
    // 17 + the 8 raw buttons no binding uses, 4 + the 4 raw axes.
    EXPECT_EQ(pad->buttonCount, kGamepadStandardButtons + 8);
    // The bindings use b0, b1 and b10 of the 11 buttons and a0 and a2 of the 6 axes, leaving 8 and
    // 4. Bindings to controls the pad lacks use up nothing.
    EXPECT_EQ(pad->axisCount, kGamepadStandardAxes + 4);
    EXPECT_EQ(pad->hatCount, 1);
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetLeftTrigger), 0.0f);      // Z at its minimum
    // The unbound axes 1, 3, 4 and 5 are appended in that order, so raw axis 5 is the fourth, at
    // offset 3.
    EXPECT_FLOAT_EQ(pad->AxisValue(kGamepadStandardAxes + 3), -1.0f); // RZ, appended

    replay.Step(PathOf(0));                        // south down
    replay.Step(PathOf(0));                        // hat up-left
    replay.Send(PathOf(0), EV_KEY, BTN_THUMBR, 1); // raw 10: back
    replay.Send(PathOf(0), EV_KEY, BTN_NORTH, 1);  // raw 2: unbound, first appended
    replay.Send(PathOf(0), EV_ABS, ABS_Z, 255);
    replay.Send(PathOf(0), EV_ABS, ABS_Y, 32767); // raw axis 1: unbound
    // Both frames and the four single events are applied by this one poll.
    Poll();
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetA), 1.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetB), 0.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetX), 0.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetDpUp), 1.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetDpLeft), 1.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetDpDown), 0.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(16), 1.0f); // back
    EXPECT_FLOAT_EQ(pad->ButtonValue(kGamepadStandardButtons), 1.0f);
    // The trigger axis runs from -1 to 1 and is brought to 0 to 1 here. Its top, 32767 / 32768,
    // falls just short of 1, hence the tolerance.
    EXPECT_NEAR(pad->ButtonValue(kTargetLeftTrigger), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(pad->AxisValue(1), 0.0f); // lefty: a9
    EXPECT_NEAR(pad->AxisValue(kGamepadStandardAxes), 1.0f, 1e-4f);
    // The hat is still reported as such, next to the d-pad buttons bound to it.
    EXPECT_EQ(pad->HatValue(0), 9);

    replay.Step(PathOf(0)); // hat X released
    replay.Step(PathOf(0)); // south up, stick X right
    Poll();
    EXPECT_FLOAT_EQ(pad->AxisValue(0), 32767.0f / 32768.0f);
    EXPECT_TRUE(pad->ButtonReleased(kTargetA));
    EXPECT_FLOAT_EQ(pad->ButtonValue(kTargetDpLeft), 0.0f);

    // Without its mapping the pad reads raw values from the next step.
    pad->SetMapping(nullptr);
    Poll();
    EXPECT_EQ(pad->buttonCount, 11);
    EXPECT_EQ(pad->axisCount, 6);
    // BTN_NORTH is still held from before. It now reads at its raw index 2, no longer at the first
    // appended place.
    EXPECT_FLOAT_EQ(pad->ButtonValue(2), 1.0f);
}

TEST_F(GamepadDevicesTest, UnplugAndReplugGiveLostThenDiscoveredWithin32Steps)
{
    StartRawPad();
    // Drops the discovery event from StartRawPad, so that only the loss is counted next.
    GamepadTest_TakeEvents();
    replay.Unplug(PathOf(0));
    Poll();
    auto events = GamepadTest_TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "gamepad lost");
    EXPECT_EQ(events[0].padIndex, 0);
    EXPECT_FALSE(Gamepad_Get(0)->connected);
    EXPECT_EQ(replay.OpenHandles(), 0); // its descriptor was closed

    Plug(0, GamepadTest_WithId(kWiredPadRecording, kRawPadId));
    int steps = 0;
    // Each poll retries one closed slot out of 32, so slot 0 may have to wait a whole round. The
    // limit of 40 only stops the loop if the pad never returns.
    while (!Gamepad_Get(0)->connected && steps < 40)
    {
        Poll();
        ++steps;
    }
    EXPECT_LE(steps, 33); // opened on its turn, announced by the next poll
    events = GamepadTest_TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "gamepad discovered");
    EXPECT_EQ(events[0].padIndex, 0);
    EXPECT_EQ(replay.OpenHandles(), 1);
}

TEST_F(GamepadDevicesTest, ClosedSlotIsRetriedOnlyOnItsTurn)
{
    Gamepad_Init();
    // Init tries every slot once, including empty ones, which gives the starting count of 1.
    EXPECT_EQ(replay.OpenCalls(PathOf(2)), 1);
    Plug(2, GamepadTest_WithId(kWiredPadRecording, kRawPadId));
    Poll(); // poll 1: slot 1's turn
    EXPECT_EQ(replay.OpenCalls(PathOf(2)), 1);
    Poll(); // poll 2: slot 2's turn, probed
    EXPECT_EQ(replay.OpenCalls(PathOf(2)), 2);
    EXPECT_FALSE(Gamepad_Get(2)->connected);
    Poll();
    EXPECT_TRUE(Gamepad_Get(2)->connected);
    // A whole round passes slot 2 again, but an open device is not opened a second time.
    Poll(32);
    EXPECT_EQ(replay.OpenCalls(PathOf(2)), 2);
}

TEST_F(GamepadDevicesTest, DevicesThatAreNotGamepadsAreNeverAnnounced)
{
    // The two listed cases reuse the wired pad's recording with another id. Its controls would
    // pass as a gamepad, so only the id can be the cause of the rejection.
    const struct
    {
        const char* what;
        int slot;
        std::string recording;
        const char* reason;
    } cases[] = {
        {"keyboard", 3, kKeyboardRecording, "Something not big enough 2\n"},
        {"listed id", 4, GamepadTest_WithId(kWiredPadRecording, "0003 045e 0745 0001"), "GAMEPAD: Enumerating"},
        {"listed tablet", 6, GamepadTest_WithId(kWiredPadRecording, "0003 056a 00d1 0001"), "GAMEPAD: Enumerating"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared so that the counts below cover this case alone.
        scope.console.text.clear();
        Plug(c.slot, c.recording);
        Gamepad_Init();
        // Taken after Init as the baseline, since only opens made by later polls matter here.
        const int opened = replay.OpenCalls(PathOf(c.slot));
        // Two full rounds give the slot two turns, at which a forgotten rejection would show as
        // another open.
        Poll(64);
        EXPECT_FALSE(Gamepad_Get(c.slot)->connected);
        EXPECT_TRUE(GamepadTest_TakeEvents().empty());
        const std::string& log = scope.console.text;
        EXPECT_EQ(GamepadTest_Count(log, "!!!!!Hmmmm we don't think this is a joystick!!!!!\n"), 1u);
        EXPECT_NE(log.find(c.reason), std::string::npos);
        EXPECT_EQ(log.find("looks like a joystick"), std::string::npos);
        // Closed at once and not probed again while it is there.
        EXPECT_EQ(replay.OpenCalls(PathOf(c.slot)), opened);
        EXPECT_EQ(replay.OpenHandles(), 0);

        // Gone and back: probed again (and rejected again).
        replay.Unplug(PathOf(c.slot));
        // The slot's turn has to come while the device is gone, or its return would go unnoticed
        // and the rejection would stand.
        Poll(32);
        Plug(c.slot, c.recording);
        Poll(32);
        EXPECT_GT(replay.OpenCalls(PathOf(c.slot)), opened);
        // The log is a reference to the live console text, so it holds both rejections by now.
        EXPECT_EQ(GamepadTest_Count(log, "!!!!!Hmmmm"), 2u);
        EXPECT_EQ(replay.OpenHandles(), 0);
        EXPECT_TRUE(GamepadTest_TakeEvents().empty());
        replay.Unplug(PathOf(c.slot));
    }
}

// The replay source with one query made to fail.
class FailingSource final : public GamepadSource
{
  public:
    GamepadReplaySource replay;
    // Bits fails for this event type only. Types start at 0, so -1 makes none fail, and 0 picks
    // the query for the supported types.
    int failingBitsType = -1;
    bool failName = false;
    bool failId = false;

    int Open(const char* path) override { return replay.Open(path); }
    void Close(int handle) override { replay.Close(handle); }
    bool Exists(const char* path) override { return replay.Exists(path); }
    int Bits(int handle, int type, void* bits, size_t size) override
    {
        return type == failingBitsType ? -1 : replay.Bits(handle, type, bits, size);
    }
    int Name(int handle, char* name, size_t size) override { return failName ? -1 : replay.Name(handle, name, size); }
    int Id(int handle, input_id* id) override { return failId ? -1 : replay.Id(handle, id); }
    int Abs(int handle, int code, input_absinfo* info) override { return replay.Abs(handle, code, info); }
    int SetNonBlocking(int handle) override { return replay.SetNonBlocking(handle); }
    ssize_t Read(int handle, void* buffer, size_t size) override { return replay.Read(handle, buffer, size); }
};

TEST_F(GamepadDevicesTest, AFailedQueryRejectsTheDeviceWithItsLine)
{
    // The counts in the log are bytes returned per query: 96 bytes hold 768 key bits and 8 bytes
    // hold 64 axis bits. The other counts are still filled in when one query fails, and a failed
    // name does not keep the id from being queried.
    const struct
    {
        const char* what;
        int failingBitsType;
        bool failName;
        bool failId;
        const char* line;
    } cases[] = {
        {"type bits", 0, false, false, "Something not big enough 1 : nEVBIT=-1, nKEYBIT=96, nABSBIT=8\n"},
        {"axis bits", EV_ABS, false, false, "Something not big enough 1 : nEVBIT=4, nKEYBIT=96, nABSBIT=-1\n"},
        {"name", -1, true, false, "Nae name\n"},
        {"id", -1, false, true, "no EBIOCGID\n"},
        {"name and id", -1, true, true, "Nae name\nno EBIOCGID\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        scope.console.text.clear();
        FailingSource source;
        source.failingBitsType = c.failingBitsType;
        source.failName = c.failName;
        source.failId = c.failId;
        std::string error;
        ASSERT_TRUE(source.replay.Plug(PathOf(0), GamepadTest_WithId(kWiredPadRecording, kRawPadId), &error));
        Gamepad_SetDeviceSource(&source);
        Gamepad_Init();
        // Forty polls take slot 0 through its turn again, and the rejection must still be logged
        // only once.
        Poll(40);
        EXPECT_NE(scope.console.text.find(c.line), std::string::npos) << scope.console.text;
        EXPECT_EQ(GamepadTest_Count(scope.console.text, "!!!!!Hmmmm we don't think this is a joystick!!!!!\n"), 1u);
        EXPECT_FALSE(Gamepad_Get(0)->connected);
        EXPECT_TRUE(GamepadTest_TakeEvents().empty());
        EXPECT_EQ(source.replay.OpenHandles(), 0);
        // The source is local to this iteration, so its device is shut down and the fixture's
        // source put back before it is destroyed.
        Gamepad_Shutdown();
        Gamepad_SetDeviceSource(&replay);
    }
}

TEST_F(GamepadDevicesTest, ReportConnectedAnnouncesEveryConnectedPadAgain)
{
    Plug(0, GamepadTest_WithId(kWiredPadRecording, kRawPadId));
    Plug(5, GamepadTest_WithId(kWiredPadRecording, kOtherRawPadId));
    Gamepad_Init();
    Poll();
    // Taking the events empties the queue, so the next count covers the repeated announcements
    // alone.
    EXPECT_EQ(GamepadTest_TakeEvents().size(), 2u);
    // The events are posted without any change of state and in slot order, 0 before 5.
    Gamepad_ReportConnected();
    const auto events = GamepadTest_TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, "gamepad discovered");
    EXPECT_EQ(events[0].padIndex, 0);
    EXPECT_EQ(events[1].type, "gamepad discovered");
    EXPECT_EQ(events[1].padIndex, 5);
}

TEST_F(GamepadDevicesTest, ShutdownClosesEveryDeviceAndEmptiesTheTable)
{
    Plug(0, GamepadTest_WithId(kWiredPadRecording, kRawPadId));
    Plug(7, GamepadTest_WithId(kWiredPadRecording, kOtherRawPadId));
    Gamepad_Init();
    Poll();
    EXPECT_EQ(replay.OpenHandles(), 2);
    Gamepad_Shutdown();
    EXPECT_EQ(replay.OpenHandles(), 0);
    EXPECT_EQ(Gamepad_Count(), 0);
    EXPECT_NE(scope.console.text.find("Attempting to set gamepadcount to 0\n"), std::string::npos);
    Poll(40); // nothing to poll
    // With the table empty there is no connected pad to report, so this adds no event.
    Gamepad_ReportConnected();
    EXPECT_EQ(replay.OpenHandles(), 0);
    EXPECT_EQ(GamepadTest_TakeEvents().size(), 2u); // the two discoveries only
}

TEST_F(GamepadDevicesTest, InstallingAnotherSourceReprobesEverySlot)
{
    StartRawPad();
    GamepadTest_TakeEvents();
    GamepadReplaySource other;
    std::string error;
    ASSERT_TRUE(other.Plug(PathOf(1), GamepadTest_WithId(kWiredPadRecording, kOtherRawPadId), &error)) << error;
    // The call returns the source that was installed before. It closes the old handles and probes
    // the new source at once, as the open handle shows before any poll.
    EXPECT_EQ(Gamepad_SetDeviceSource(&other), &replay);
    EXPECT_EQ(Gamepad_DeviceSource(), &other);
    EXPECT_EQ(replay.OpenHandles(), 0);
    EXPECT_EQ(other.OpenHandles(), 1);
    // The events wait for the poll. Slot 0 lost its device and slot 1 gained one, reported in slot
    // order.
    Poll();
    const auto events = GamepadTest_TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, "gamepad lost");
    EXPECT_EQ(events[0].padIndex, 0);
    EXPECT_EQ(events[1].type, "gamepad discovered");
    EXPECT_EQ(events[1].padIndex, 1);
    // The other source is a local object, so its handles are closed and the fixture's source is
    // back before it goes out of scope.
    Gamepad_Shutdown();
    EXPECT_EQ(other.OpenHandles(), 0);
    Gamepad_SetDeviceSource(&replay);
}

TEST_F(GamepadDevicesTest, TheWiringInstallsThePollAndShutdownHooks)
{
    Wire_FrameServices();
    Plug(0, GamepadTest_WithId(kWiredPadRecording, kRawPadId));
    Gamepad_Init();
    // The poll is reached through the installed hook here, with no direct call to Gamepad_Poll.
    IO_Update();
    EXPECT_TRUE(Gamepad_Get(0)->connected);
    // The shutdown hook does the work of Gamepad_Shutdown: the table is emptied and the handle
    // closed.
    IO_End();
    EXPECT_EQ(Gamepad_Count(), 0);
    EXPECT_EQ(replay.OpenHandles(), 0);
    // The hooks outlive the fixture, so they are removed to keep later tests from reaching the
    // gamepad layer through IO_Update or IO_End.
    IO_SetGamepadHooks(nullptr, nullptr);
}

} // namespace
