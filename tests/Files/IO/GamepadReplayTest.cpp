// Device recordings and the replay source: the evemu text format, frames,
// handles and unplugging.
#include "Files/IO/Linux/GamepadSourceReplay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/Files/IO/GamepadTestSupport.h"

namespace
{

constexpr const char* kPath = "/dev/input/event9";

TEST(GamepadRecordingTest, ReadsTheDescriptionAndTheEvents)
{
    GamepadRecording recording;
    std::string error;
    ASSERT_TRUE(GamepadRecording_Parse(kWiredPadRecording, &recording, &error)) << error;
    EXPECT_EQ(recording.name, "Test Wired Pad");
    EXPECT_EQ(recording.id.bustype, 3);
    EXPECT_EQ(recording.id.vendor, 0x045e);
    EXPECT_EQ(recording.id.product, 0x028e);
    EXPECT_EQ(recording.id.version, 0x0114);
    EXPECT_EQ(recording.bitBytes[EV_SYN], 8);
    EXPECT_EQ(recording.bits[EV_SYN][0], 0x1b);
    EXPECT_EQ(recording.bitBytes[EV_KEY], 96); // twelve lines of eight
    EXPECT_EQ(recording.bits[EV_KEY][BTN_SOUTH / 8], 0xdb);
    EXPECT_EQ(recording.bits[EV_KEY][BTN_SOUTH / 8 + 1], 0x7c);
    EXPECT_EQ(recording.bits[EV_ABS][0], 0x3f);
    EXPECT_TRUE(recording.hasAbs[ABS_HAT0Y]);
    EXPECT_FALSE(recording.hasAbs[ABS_HAT1X]);
    EXPECT_EQ(recording.abs[ABS_X].minimum, -32768);
    EXPECT_EQ(recording.abs[ABS_X].maximum, 32767);
    EXPECT_EQ(recording.abs[ABS_X].fuzz, 16);
    EXPECT_EQ(recording.abs[ABS_X].flat, 128);
    EXPECT_EQ(recording.abs[ABS_Z].maximum, 255);
    ASSERT_EQ(recording.events.size(), 10u);
    EXPECT_EQ(recording.events[0].type, EV_KEY);
    EXPECT_EQ(recording.events[0].code, BTN_SOUTH);
    EXPECT_EQ(recording.events[0].value, 1);
    EXPECT_EQ(recording.events[2].code, ABS_HAT0X);
    EXPECT_EQ(recording.events[2].value, -1);
    EXPECT_EQ(recording.events[2].time.tv_sec, 0);
    EXPECT_EQ(recording.events[2].time.tv_usec, 16000);
    EXPECT_EQ(recording.events[8].value, 32767);
}

TEST(GamepadRecordingTest, AcceptsCommentsOptionalResolutionAndOtherLineKinds)
{
    const char* text = "# EVEMU 1.3\n"
                       "N: Pad # 2\n"
                       "I: 0005 054c 09cc 8100 # bluetooth\n"
                       "P: 00 00 00 00 00 00 00 00\n"
                       "L: 00 00\n"
                       "\n"
                       "A: 00 0 255 0 15\r\n"
                       "A: 01 0 255 0 15 12\n"
                       "E: 12.000500 0003 0001 200\n";
    GamepadRecording recording;
    std::string error;
    ASSERT_TRUE(GamepadRecording_Parse(text, &recording, &error)) << error;
    EXPECT_EQ(recording.name, "Pad # 2");
    EXPECT_EQ(recording.id.vendor, 0x054c);
    EXPECT_EQ(recording.abs[ABS_X].flat, 15);
    EXPECT_EQ(recording.abs[ABS_Y].resolution, 12);
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(recording.events[0].time.tv_sec, 12);
    EXPECT_EQ(recording.events[0].time.tv_usec, 500);
}

TEST(GamepadRecordingTest, RejectsMalformedLinesWithTheirNumber)
{
    const std::string head = "N: Pad\nI: 0003 0001 0002 0003\n";
    std::string tooLongMask = head + "B: 01";
    for (int i = 0; i <= KEY_CNT / 8; ++i)
        tooLongMask += " ff";
    tooLongMask += "\n";
    const struct
    {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"no name", "I: 0003 0001 0002 0003\n", "recording has no N: line"},
        {"no id", "N: Pad\n", "recording has no I: line"},
        {"short id", "N: Pad\nI: 0003 0001 0002\n", "recording line 2 is malformed"},
        {"id beyond 16 bits", "N: Pad\nI: 10000 0001 0002 0003\n", "line 2"},
        {"id not hex", "N: Pad\nI: 0003 zz 0002 0003\n", "line 2"},
        {"type beyond the types", head + "B: 20 00\n", "line 3"},
        {"byte beyond 8 bits", head + "B: 01 100\n", "line 3"},
        {"mask too long", tooLongMask, "line 3"},
        {"axis beyond the axes", head + "A: 40 0 1 0 0\n", "line 3"},
        {"axis missing its flat", head + "A: 00 0 1 0\n", "line 3"},
        {"axis bound beyond 32 bits", head + "A: 00 0 4294967296 0 0\n", "line 3"},
        {"axis with extra fields", head + "A: 00 0 1 0 0 0 7\n", "line 3"},
        {"event without time", head + "E: 0003 0000 5\n", "line 3"},
        {"event time without dot", head + "E: 12 0003 0000 5\n", "line 3"},
        {"event micros too big", head + "E: 0.1000000 0003 0000 5\n", "line 3"},
        {"event negative time", head + "E: -1.0 0003 0000 5\n", "line 3"},
        {"event type beyond 16 bits", head + "E: 0.0 10000 0000 5\n", "line 3"},
        {"event value not a number", head + "E: 0.0 0003 0000 x\n", "line 3"},
        {"event value beyond 32 bits", head + "E: 0.0 0003 0000 2147483648\n", "line 3"},
        {"stray text", head + "hello\n", "line 3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GamepadRecording recording;
        std::string error;
        EXPECT_FALSE(GamepadRecording_Parse(c.text, &recording, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

class GamepadReplaySourceTest : public ::testing::Test
{
  protected:
    GamepadReplaySource replay;
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(replay.Plug(kPath, kWiredPadRecording, &error)) << error;
    }
    // Reads whatever is waiting, as (type, code, value) triples.
    std::vector<input_event> ReadAll(int handle)
    {
        std::vector<input_event> all;
        input_event events[4];
        ssize_t bytes;
        while ((bytes = replay.Read(handle, events, sizeof(events))) > 0)
            all.insert(all.end(), events, events + size_t(bytes) / sizeof(input_event));
        return all;
    }
};

TEST_F(GamepadReplaySourceTest, AnswersTheProbeQueriesFromTheRecording)
{
    EXPECT_TRUE(replay.Exists(kPath));
    EXPECT_FALSE(replay.Exists("/dev/input/event8"));
    EXPECT_EQ(replay.Open("/dev/input/event8"), -1);
    const int handle = replay.Open(kPath);
    ASSERT_GE(handle, 0);
    uint8_t bits[96] = {};
    EXPECT_EQ(replay.Bits(handle, EV_KEY, bits, sizeof(bits)), 96);
    EXPECT_EQ(bits[BTN_SOUTH / 8], 0xdb);
    EXPECT_EQ(replay.Bits(handle, EV_CNT, bits, sizeof(bits)), -1);
    char name[8];
    EXPECT_EQ(replay.Name(handle, name, sizeof(name)), 8);
    EXPECT_STREQ(name, "Test Wi"); // cut to the buffer
    input_id id = {};
    EXPECT_EQ(replay.Id(handle, &id), 0);
    EXPECT_EQ(id.product, 0x028e);
    input_absinfo info = {};
    EXPECT_EQ(replay.Abs(handle, ABS_Z, &info), 0);
    EXPECT_EQ(info.maximum, 255);
    EXPECT_EQ(replay.Abs(handle, ABS_MISC, &info), -1);
    EXPECT_EQ(replay.Abs(handle, ABS_CNT, &info), -1);
    EXPECT_EQ(replay.Abs(handle, -1, &info), -1);
    EXPECT_EQ(replay.SetNonBlocking(handle), 0);
    EXPECT_EQ(replay.OpenCalls(kPath), 1);
    EXPECT_EQ(replay.OpenCalls("/dev/input/event8"), 1);
    replay.Close(handle);
    EXPECT_EQ(replay.OpenHandles(), 0);
    EXPECT_EQ(replay.Id(handle, &id), -1);
}

TEST_F(GamepadReplaySourceTest, StepDeliversOneFrameToEveryOpenHandle)
{
    const int early = replay.Open(kPath);
    EXPECT_TRUE(ReadAll(early).empty());
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_TRUE(replay.Step(kPath));
    const int late = replay.Open(kPath); // sees only what comes after it
    ASSERT_TRUE(replay.Step(kPath));
    const auto first = ReadAll(early);
    ASSERT_EQ(first.size(), 5u); // two frames
    EXPECT_EQ(first[0].code, BTN_SOUTH);
    EXPECT_EQ(first[1].type, EV_SYN);
    EXPECT_EQ(first[2].code, ABS_HAT0X);
    EXPECT_EQ(ReadAll(late).size(), 3u);
    // Abs reports what was delivered.
    input_absinfo info = {};
    replay.Abs(early, ABS_HAT0Y, &info);
    EXPECT_EQ(info.value, -1);
    EXPECT_TRUE(replay.Step(kPath));
    EXPECT_TRUE(replay.Step(kPath));
    EXPECT_FALSE(replay.Step(kPath)); // the recording is over
    EXPECT_FALSE(replay.Step("/dev/input/event8"));
}

TEST_F(GamepadReplaySourceTest, ReadsOnlyWholeEventsThatFit)
{
    const int handle = replay.Open(kPath);
    replay.Send(kPath, EV_KEY, BTN_EAST, 1);
    input_event event;
    EXPECT_EQ(replay.Read(handle, &event, sizeof(event) - 1), -1);
    EXPECT_EQ(replay.Read(handle, &event, sizeof(event)), ssize_t(sizeof(event)));
    EXPECT_EQ(event.code, BTN_EAST);
}

TEST_F(GamepadReplaySourceTest, AutoStepDeliversAFrameAtTheStartOfEachReadBurst)
{
    replay.SetAutoStep(kPath, true);
    const int handle = replay.Open(kPath);
    EXPECT_EQ(ReadAll(handle).size(), 2u);
    EXPECT_EQ(ReadAll(handle).size(), 3u);
    EXPECT_EQ(ReadAll(handle).size(), 2u);
    EXPECT_EQ(ReadAll(handle).size(), 3u);
    EXPECT_TRUE(ReadAll(handle).empty());
}

TEST_F(GamepadReplaySourceTest, UnplugMakesThePathGoAndOpenHandlesFail)
{
    const int handle = replay.Open(kPath);
    replay.Unplug(kPath);
    EXPECT_FALSE(replay.Exists(kPath));
    input_event event;
    EXPECT_EQ(replay.Read(handle, &event, sizeof(event)), -1);
    EXPECT_EQ(errno, ENODEV);
    input_id id;
    EXPECT_EQ(replay.Id(handle, &id), -1);
    EXPECT_FALSE(replay.Send(kPath, EV_KEY, BTN_EAST, 1));
    // A new device at the path is not reached through the old handle.
    std::string error;
    ASSERT_TRUE(replay.Plug(kPath, kWiredPadRecording, &error));
    EXPECT_EQ(replay.Id(handle, &id), -1);
    replay.Close(handle);
    EXPECT_EQ(replay.OpenHandles(), 0);
}

TEST_F(GamepadReplaySourceTest, PlugsFromAFileAndKeepsTheOldDeviceOnABadRecording)
{
    char name[] = "/tmp/gamepad-recording-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream file(name);
        file << GamepadTest_WithId(kWiredPadRecording, "0003 1209 5a09 0001");
    }
    std::string error;
    ASSERT_TRUE(replay.PlugFile("/dev/input/event4", name, &error)) << error;
    remove(name);
    const int handle = replay.Open("/dev/input/event4");
    input_id id = {};
    replay.Id(handle, &id);
    EXPECT_EQ(id.product, 0x5a09);
    EXPECT_FALSE(replay.PlugFile("/dev/input/event5", name, &error));
    EXPECT_NE(error.find("cannot read recording"), std::string::npos);
    EXPECT_FALSE(replay.Plug(kPath, "N: broken\n", &error));
    EXPECT_TRUE(replay.Exists(kPath));
}

} // namespace
