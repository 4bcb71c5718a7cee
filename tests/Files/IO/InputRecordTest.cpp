/*
 * Feeds the input layer made-up device events, lets IO_Update() turn them into a frame, and
 * compares what the script queries return with what a recording gives back. Two forms are covered:
 * a raw file of fixed-size frames, selected through options that are set before IO_Init(), and a
 * zlib-packed replay driven by recorder calls, which also carries the random generator's state.
 * The fixture gives each test a sandbox for its files and resets the process-wide state (options,
 * recorder, frame, hooks) around it. Console lines and stop events are collected at file scope,
 * and several tests compare the whole log in order.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"
#include "Files/Support/Random.h"
#include "support/FileAreaSandbox.h"

namespace fs = std::filesystem;

namespace
{

constexpr const char* kGame = "InputRecordGame";
// These are key symbols as the device side delivers them, not script key codes: kXLeft held down
// is seen by scripts as key 37.
constexpr unsigned long kXLeft = 0xFF51;
constexpr unsigned long kXUp = 0xFF52;

// The log and the counter live outside the fixture because the hooks that fill them are lambdas
// without captures, which cannot reach a test object.
std::vector<std::string> s_log;
int s_stopEvents;

// What a step shows the scripts, for comparing a recording with its playback.
struct Observed
{
    std::vector<uint8_t> down, pressed, released;
    int key, lastKey, lastChar;
    std::string text;
    std::vector<int> mouse; // per button: down, pressed, released; then button, last button, wheels, x, y
    // The defaulted comparison covers each member, so a new field takes part as soon as Observe()
    // fills it.
    bool operator==(const Observed&) const = default;
};

// Goes through the query functions and not g_FrameInput, so a comparison covers what scripts see.
// Call it after IO_Update(); of the mice, only device 0 is read.
Observed Observe()
{
    Observed o;
    for (int k = 0; k < kIOKeyCount; ++k)
    {
        o.down.push_back(uint8_t(IO_KeyCheck(k)));
        o.pressed.push_back(uint8_t(IO_KeyCheckPressed(k)));
        o.released.push_back(uint8_t(IO_KeyCheckReleased(k)));
    }
    o.key = IO_GetKey();
    o.lastKey = IO_GetLastKey();
    o.lastChar = IO_GetLastChar();
    o.text = IO_GetKeyboardString();
    // The queries count buttons from 1 while the frame's arrays count from 0: button 2 here is
    // down[1] in the frame.
    for (int b = 1; b <= kIOMouseButtons; ++b)
        o.mouse.insert(o.mouse.end(),
                       {IO_MouseButtonDown(b, 0), IO_MouseButtonPressed(b, 0), IO_MouseButtonReleased(b, 0)});
    o.mouse.insert(o.mouse.end(), {IO_GetMouseButton(0), IO_GetMouseLastButton(0), IO_MouseWheelUp(0),
                                   IO_MouseWheelDown(0), IO_GetMouseX(0), IO_GetMouseY(0)});
    return o;
}

// A short session of live input, one entry per step.
void FeedStep(int step)
{
    switch (step)
    {
    // The left key stays down until step 3, so the session holds a key across several frames.
    case 0:
        IO_KeyDown(kXLeft, 0);
        IO_SetMousePosition(10, 20);
        break;
    case 1:
        IO_CharInput(0, 'h');
        IO_CharInput(0, 'i');
        IO_MouseDown(1);
        break;
    // The up key goes down and up again before a single IO_Update(), so both events have to fit
    // into one frame.
    case 2:
        IO_KeyDown(kXUp, 0);
        IO_KeyUp(kXUp, 0);
        IO_MouseDown(4);
        IO_SetMousePosition(30, 40);
        break;
    case 3:
        IO_KeyUp(kXLeft, 0);
        IO_MouseUp(1);
        IO_MouseDown(9);
        break;
    // Steps 4 and 5 feed nothing, which puts idle frames into the recording too.
    default:
        break;
    }
}
// Four steps with input and two idle ones. The replay test expects the literal text "6 frames" in
// the log, so that text has to change along with this number.
constexpr int kSessionSteps = 6;

class InputRecordTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Comes first because the tests' files live in the sandbox. If it fails, SetUp() returns
        // here and the test body is skipped, but TearDown() still runs.
        ASSERT_TRUE(m_areas.Enter(kGame));
        s_log.clear();
        s_stopEvents = 0;
        // The save area's one-time set-up line is not ours.
        Console_SetForwardHook(
            [](const char* text)
            {
                // Dropped by prefix, since tests that compare s_log as a whole would otherwise
                // depend on which test touched the save area first.
                if (strncmp(text, "SavePrePend", strlen("SavePrePend")) != 0)
                    s_log.emplace_back(text);
            });
        InputRecorder_SetStopEventPoster([] { ++s_stopEvents; });
        InputRecord_ClearOptions();
        InputRecorder_Reset();
    }
    void TearDown() override
    {
        // Input ends before the sandbox is left, because an input file inside it may still be in
        // use.
        IO_End();
        InputRecord_ClearOptions();
        InputRecorder_Reset();
        InputRecorder_SetStopEventPoster(nullptr);
        Console_SetForwardHook(nullptr);
        IO_Clear();
        // Each device is put back by hand: one test writes straight into device 7, and replays
        // fill device 0.
        for (FrameMouse& m : g_FrameInput.mouse)
            m = FrameMouse{};
        m_areas.Leave();
    }

    // Starts input as the runner does. A snapshot is taken at once (without
    // touching the input file) so that the process's first snapshot, which
    // drops earlier input, is behind us.
    static void StartInput()
    {
        // Record and playback files must be chosen before this call; tests ask right after it
        // whether the file is recording or playing.
        IO_Init();
        IO_SnapshotFrame();
        IO_Clear();
    }
    fs::path TempFile(const char* name) const { return m_areas.Root() / name; }
    // Matches whole lines, so the expected text needs its exact trailing space and newline, as in
    // "frames \n".
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : s_log)
        {
            if (line == text)
                return true;
        }
        return false;
    }
    // Writes `bytes` zlib-compressed into the save area under `name`.
    void WriteReplay(const char* name, const std::vector<uint8_t>& bytes) const
    {
        // compressBound() gives the worst-case size. compress() takes packedLength as the room
        // available and replaces it with the real size, to which the string is then cut; otherwise
        // the file would end in padding.
        uLongf packedLength = compressBound(uLong(bytes.size()));
        std::string packed(packedLength, '\0');
        ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength, bytes.data(), uLong(bytes.size())),
                  Z_OK);
        packed.resize(packedLength);
        TestFileAreas::WriteFile(m_areas.SaveDir() / name, packed);
    }
    // The decompressed contents of a saved replay.
    std::vector<uint8_t> ReadReplay(const char* name) const
    {
        const std::string packed = TestFileAreas::ReadFile(m_areas.SaveDir() / name);
        // Unpacking has 1 MiB of room; a larger replay would make uncompress() fail. The check is
        // an EXPECT because ASSERT cannot be used in a function that returns a value.
        std::vector<uint8_t> out(1 << 20);
        uLongf length = uLongf(out.size());
        EXPECT_EQ(uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())),
                  Z_OK);
        out.resize(length);
        return out;
    }
    // Appends the four bytes in the host's own order, matching the memcpy() reads used elsewhere
    // in these tests.
    static void Put(std::vector<uint8_t>* bytes, int32_t value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes->insert(bytes->end(), p, p + 4);
    }
    // A replay header with the given version, flags and frame count.
    static std::vector<uint8_t> Header(int32_t version, int32_t flags, int32_t frames, const char* name = "")
    {
        // Version, seed and index take bytes 0 to 11, the generator words 12 to 75, and three more
        // fields 76 to 87. The name starts at 88, so an empty one makes the header 89 bytes long.
        std::vector<uint8_t> bytes;
        Put(&bytes, version);
        Put(&bytes, 77); // seed
        Put(&bytes, 3);  // index
        for (int i = 0; i < kRandomStateWords; ++i)
            Put(&bytes, 1000 + i);
        Put(&bytes, 0);
        Put(&bytes, frames);
        Put(&bytes, flags);
        // The extra byte copies the terminator, which is part of the format: a replay without it
        // is refused.
        bytes.insert(bytes.end(), name, name + strlen(name) + 1);
        return bytes;
    }

    TestFileAreas m_areas;
};

} // namespace

// ---------------------------------------------------------------------------
// Input file

TEST(InputFileFrame, FieldsSitAtTheirOffsets)
{
    // Indices differ from array to array, so a wrong stride or two swapped tables would put a
    // value at the wrong offset.
    FrameInput frame{};
    frame.lastChar = 0x11111111;
    frame.text[0] = 'A';
    // Slot 1024 is the last of the text: 4 + 1025 * 4 = 4104, which is where lastKey begins.
    frame.text[1024] = 0x2222;
    frame.lastKey = 0x33;
    frame.key = 0x44;
    frame.keyDown[1] = 1;
    frame.keyReleased[2] = 1;
    frame.keyPressed[3] = 1;
    frame.mouse[1].lastButton = 5;
    frame.mouse[2].button = 6;
    frame.mouse[3].down[4] = 1;
    frame.mouse[4].released[0] = 1;
    frame.mouse[5].pressed[1] = 1;
    frame.mouse[6].wheelUp = 1;
    frame.mouse[7].wheelDown = 1;
    frame.reserved[7] = 9;
    frame.mouseX = 640;
    frame.mouseY = -480;
    uint8_t bytes[kInputFileFrameSize];
    InputFile_EncodeFrame(frame, bytes);
    // Copies the bytes out instead of casting a pointer, as the layout is packed: mouseX sits at
    // 5138, which is not a multiple of four.
    auto word = [&](int offset)
    {
        int32_t v = 0;
        memcpy(&v, bytes + offset, 4);
        return v;
    };
    EXPECT_EQ(word(0), 0x11111111);
    EXPECT_EQ(word(4), 'A');
    EXPECT_EQ(word(4 + 1024 * 4), 0x2222);
    EXPECT_EQ(word(4104), 0x33);
    EXPECT_EQ(word(4108), 0x44);
    EXPECT_EQ(bytes[4112 + 1], 1);
    EXPECT_EQ(bytes[4368 + 2], 1);
    EXPECT_EQ(bytes[4624 + 3], 1);
    // One four-byte value per device for ten devices: 4880 + 40 gives 4920, the start of the next
    // table.
    EXPECT_EQ(word(4880 + 4), 5);
    EXPECT_EQ(word(4920 + 8), 6);
    // Button tables hold five bytes per device, so device 3, button 4 is byte 4960 + 19 = 4979.
    // Ten devices take 50 bytes, which leads to 5010, 5060 and 5110.
    EXPECT_EQ(bytes[4960 + 3 * 5 + 4], 1);
    EXPECT_EQ(bytes[5010 + 4 * 5 + 0], 1);
    EXPECT_EQ(bytes[5060 + 5 * 5 + 1], 1);
    EXPECT_EQ(bytes[5110 + 6], 1);
    EXPECT_EQ(bytes[5120 + 7], 1);
    EXPECT_EQ(bytes[5130 + 7], 9);
    EXPECT_EQ(word(5138), 640);
    EXPECT_EQ(word(5142), -480);

    FrameInput back{};
    InputFile_DecodeFrame(bytes, &back);
    EXPECT_EQ(back.text[1024], 0) << "the last text slot always ends the text";
    // Decoding is not an exact inverse: it ends the text and copies the position to device 0. Both
    // effects are undone before encoding again, so the two buffers can be compared byte for byte.
    back.text[1024] = 0x2222;
    EXPECT_EQ(back.mouse[0].x, 640) << "device 0 follows the stored position";
    back.mouse[0].x = back.mouse[0].y = 0;
    uint8_t again[kInputFileFrameSize];
    InputFile_EncodeFrame(back, again);
    EXPECT_EQ(memcmp(bytes, again, sizeof bytes), 0);
}

// Plays a recorded session back while different live events arrive, so a match can only come from
// the file.
TEST_F(InputRecordTest, RecordGrowsByOneFramePerStepAndPlaybackReproducesIt)
{
    const fs::path file = TempFile("session.rec");
    InputRecord_SetRecordFile(file.c_str());
    StartInput();
    ASSERT_TRUE(InputFile_IsRecording());
    std::vector<Observed> recorded;
    for (int step = 0; step < kSessionSteps; ++step)
    {
        FeedStep(step);
        IO_Update();
        recorded.push_back(Observe());
        // The size is checked while recording is still going on, so each frame has to reach the
        // file during its own IO_Update() and not only at IO_End().
        EXPECT_EQ(fs::file_size(file), uintmax_t(kInputFileFrameSize) * uintmax_t(step + 1)) << step;
    }
    IO_End();

    InputRecord_ClearOptions();
    InputRecord_SetPlaybackFile(file.c_str());
    StartInput();
    ASSERT_TRUE(InputFile_IsPlaying());
    for (int step = 0; step < kSessionSteps; ++step)
    {
        IO_KeyDown(0x0061, 'a'); // live input does not reach the frame
        IO_MouseDown(3);
        IO_Update();
        EXPECT_TRUE(Observe() == recorded[step]) << "step " << step;
    }
    // Key 65 and button 3 are what the live events in the loop were aimed at.
    EXPECT_EQ(IO_KeyCheck(65), 0);
    EXPECT_EQ(IO_MouseButtonDown(3, 0), 0);
    // Past the end nothing more is read: the last frame stays, without its
    // one-step pressed and released state.
    IO_Update();
    Observed last = recorded.back();
    EXPECT_EQ(Observe().down, last.down);
    EXPECT_EQ(Observe().key, last.key);
    // Playback, including the step past the end, must not have added to the file.
    EXPECT_EQ(fs::file_size(file), uintmax_t(kInputFileFrameSize) * kSessionSteps);
}

// The frames are built by hand, so playback is tested without relying on a recording.
TEST_F(InputRecordTest, PlaybackOfAGeneratedFile)
{
    std::string bytes;
    for (int step = 0; step < 3; ++step)
    {
        FrameInput frame{};
        // Key 65 goes through a full cycle: pressed in frame 0, held in frame 1, released in frame
        // 2.
        frame.keyDown[65] = step < 2;
        frame.keyPressed[65] = step == 0;
        frame.keyReleased[65] = step == 2;
        frame.key = step < 2 ? 65 : 0;
        frame.lastKey = 65;
        frame.mouse[0].down[1] = step == 1;
        frame.mouse[0].pressed[1] = step == 1;
        frame.mouse[0].button = step == 1 ? 2 : 0;
        frame.text[0] = 'x';
        frame.mouseX = 5 * step;
        uint8_t out[kInputFileFrameSize];
        InputFile_EncodeFrame(frame, out);
        bytes.append(reinterpret_cast<const char*>(out), sizeof out);
    }
    // Half a frame more: a short tail is never played.
    bytes.append(kInputFileFrameSize / 2, '\x01');
    const fs::path file = TempFile("generated.rec");
    TestFileAreas::WriteFile(file, bytes);
    InputRecord_SetPlaybackFile(file.c_str());
    StartInput();
    struct Expect
    {
        int down, pressed, released, key, button2, mouseX;
    };
    // Three rows for the three frames and a fourth for a step past the end. There the released
    // flag has dropped to 0, while mouse x keeps its last value, 5 * 2 = 10.
    const Expect steps[] = {{1, 1, 0, 65, 0, 0}, {1, 0, 0, 65, 1, 5}, {0, 0, 1, 0, 0, 10}, {0, 0, 0, 0, 0, 10}};
    for (const Expect& e : steps)
    {
        IO_Update();
        // The index comes from the element's address, so `e` has to remain a reference into
        // `steps`.
        const int step = int(&e - steps);
        EXPECT_EQ(IO_KeyCheck(65), e.down) << step;
        EXPECT_EQ(IO_KeyCheckPressed(65), e.pressed) << step;
        EXPECT_EQ(IO_KeyCheckReleased(65), e.released) << step;
        EXPECT_EQ(IO_GetKey(), e.key) << step;
        EXPECT_EQ(IO_MouseButtonDown(2, 0), e.button2) << step;
        EXPECT_EQ(IO_GetMouseX(0), e.mouseX) << step;
        EXPECT_STREQ(IO_GetKeyboardString(), "x");
    }
    EXPECT_EQ(IO_KeyCheck(1), 0) << "the short tail was not read into the frame";
}

TEST_F(InputRecordTest, BothOptionsOnlyReadTheFile)
{
    const fs::path file = TempFile("both.rec");
    FrameInput frame{};
    frame.keyDown[40] = 1;
    uint8_t out[kInputFileFrameSize];
    InputFile_EncodeFrame(frame, out);
    const std::string original(reinterpret_cast<const char*>(out), sizeof out);
    TestFileAreas::WriteFile(file, original);
    // Both orders are tried because playback must win whichever option was set first.
    for (bool playbackFirst : {true, false})
    {
        InputRecord_ClearOptions();
        if (playbackFirst)
            InputRecord_SetPlaybackFile(file.c_str());
        InputRecord_SetRecordFile(file.c_str());
        if (!playbackFirst)
            InputRecord_SetPlaybackFile(file.c_str());
        StartInput();
        EXPECT_TRUE(InputFile_IsPlaying());
        EXPECT_FALSE(InputFile_IsRecording());
        // Three updates on a file of one frame: key 40 is still down after the data has run out.
        for (int i = 0; i < 3; ++i)
            IO_Update();
        EXPECT_EQ(IO_KeyCheck(40), 1);
        // Input is ended before the file is read back, so a write made on closing would show up as
        // well.
        IO_End();
        EXPECT_EQ(TestFileAreas::ReadFile(file), original);
    }
}

TEST_F(InputRecordTest, MissingPlaybackFileLeavesTheDevicesLive)
{
    // A playback file that cannot be opened is no hard error: input starts as usual and live keys
    // reach the frame.
    InputRecord_SetPlaybackFile(TempFile("absent.rec").c_str());
    StartInput();
    EXPECT_FALSE(InputFile_IsPlaying());
    IO_KeyDown(kXLeft, 0);
    IO_Update();
    EXPECT_EQ(IO_KeyCheck(37), 1);
}

TEST_F(InputRecordTest, UnwritableRecordFileWritesNothing)
{
    // The parent directory does not exist, so opening fails. Recording stays off, and the
    // directory must not be created either.
    InputRecord_SetRecordFile((m_areas.Root() / "no-such-dir" / "x.rec").c_str());
    StartInput();
    EXPECT_FALSE(InputFile_IsRecording());
    IO_Update();
    EXPECT_FALSE(fs::exists(m_areas.Root() / "no-such-dir"));
}

// ---------------------------------------------------------------------------
// Replay recorder

TEST_F(InputRecordTest, ReplayOfTheKeyboardOnlyLeavesTheMouseLive)
{
    // One number is drawn after seeding, so the state to be restored is not simply the one that
    // seeding gives.
    Random_SetSeed(1234);
    Random_Next();
    uint32_t words[kRandomStateWords];
    uint32_t index = 0;
    Random_CopyState(words, &index);

    StartInput();
    InputRecorder_StartRecording(kReplayFlagKeyboard);
    ASSERT_TRUE(g_InputRecorder.recording);
    std::vector<Observed> recorded;
    for (int step = 0; step < kSessionSteps; ++step)
    {
        FeedStep(step);
        IO_Update();
        recorded.push_back(Observe());
    }
    InputRecorder_Save("replay.dat");
    EXPECT_FALSE(g_InputRecorder.recording);
    // Saving ends the recording and gives up the buffer, so a new recording may start afterwards.
    EXPECT_EQ(g_InputRecorder.pRecord, nullptr);
    const std::vector<uint8_t> data = ReadReplay("replay.dat");
    const size_t header = 88 + 1;
    ASSERT_EQ(data.size(), header + kSessionSteps * size_t(InputRecorder_FrameRecordSize(kReplayFlagKeyboard)));
    int32_t field[3];
    // Reads the three fields that follow the generator state: the frame count is at byte 80 and
    // the flags at byte 84.
    memcpy(field, data.data() + 76, sizeof field);
    EXPECT_EQ(field[1], kSessionSteps) << "the frame count is filled in when saved";
    EXPECT_EQ(field[2], kReplayFlagKeyboard);
    uint32_t seed = 0;
    memcpy(&seed, data.data() + 4, 4);
    EXPECT_EQ(seed, 1234u);

    Random_SetSeed(999); // the load must put the recorded generator back
    IO_Clear();
    InputRecorder_Load("replay.dat");
    EXPECT_TRUE(Logged("Found input playback of 6 frames \n"));
    uint32_t restoredWords[kRandomStateWords];
    uint32_t restoredIndex = 0;
    Random_CopyState(restoredWords, &restoredIndex);
    EXPECT_EQ(Random_GetSeed(), 1234u);
    EXPECT_EQ(restoredIndex, index);
    EXPECT_EQ(memcmp(restoredWords, words, sizeof words), 0);
    InputRecorder_StartPlayback();
    ASSERT_TRUE(g_InputRecorder.playing);
    for (int step = 0; step < kSessionSteps; ++step)
    {
        IO_KeyDown(0x0061, 'a'); // the replay overrides the live keys
        // The position changes with each step, so a replay that wrote to the mouse would be
        // noticed.
        IO_SetMousePosition(step, step);
        IO_Update();
        const Observed now = Observe();
        // Only key state is compared; the whole Observed would differ, because the mouse is live
        // during playback.
        EXPECT_EQ(now.down, recorded[step].down) << step;
        EXPECT_EQ(now.pressed, recorded[step].pressed) << step;
        EXPECT_EQ(now.released, recorded[step].released) << step;
        EXPECT_EQ(now.key, recorded[step].key) << step;
        EXPECT_EQ(IO_GetMouseX(0), step) << "the mouse stays live";
    }
    EXPECT_EQ(g_InputRecorder.framesHandled, kSessionSteps);
    // The six records are used up, so this seventh update finds no data, ends playback and posts
    // the stop event. The position it logs equals the full unpacked size.
    IO_Update();
    EXPECT_FALSE(g_InputRecorder.playing);
    EXPECT_EQ(s_stopEvents, 1);
    EXPECT_TRUE(
        Logged("Ending playback as we have reached the end of the buffer " + std::to_string(data.size()) + "\n"));
}

TEST_F(InputRecordTest, ReplayOfAllMiceRecordsTenDevices)
{
    StartInput();
    InputRecorder_StartRecording(kReplayFlagMouse | kReplayFlagAllMice);
    g_FrameInput.mouse[7].x = 99; // a touch device nothing feeds here
    // Called directly, with no IO_Update() in between, so the value just written into the frame is
    // what gets recorded.
    InputRecorder_RecordFrame();
    InputRecorder_RecordFrame();
    EXPECT_EQ(g_InputRecorder.frameCount, 2);
    InputRecorder_Save("mice.dat");
    const std::vector<uint8_t> data = ReadReplay("mice.dat");
    // A device takes 21 four-byte values, 84 bytes; ten devices make 840 per frame.
    EXPECT_EQ(InputRecorder_FrameRecordSize(3), 10 * 21 * 4);
    EXPECT_EQ(InputRecorder_FrameRecordSize(1), 21 * 4);
    ASSERT_EQ(data.size(), size_t(89 + 2 * 10 * 21 * 4));
    int32_t x7 = 0;
    // Skips the 89-byte header and seven devices, to byte 677 in the first record. The first value
    // of a device is its x.
    memcpy(&x7, data.data() + 89 + 7 * 21 * 4, 4);
    EXPECT_EQ(x7, 99);
}

TEST_F(InputRecordTest, PlaybackEndsWithSixteenBytesLeftOrNoWholeRecord)
{
    // Mouse of device 0: records of 84 bytes after the header. Playback ends
    // once 16 bytes or fewer are left, and also when what is left holds no
    // whole record (it is never read past the data).
    struct Case
    {
        int records;
        int tail;
        int played;
    };
    // With 17 or 83 bytes left the 16-byte limit is not reached, but no 84-byte record fits
    // either. In the last case the tail is itself a whole record and is played although the header
    // announces one frame: the data left decides, not the frame count.
    const Case cases[] = {{2, 0, 2}, {1, 16, 1}, {1, 17, 1}, {1, 83, 1}, {1, 84, 2}};
    StartInput();
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = Header(kReplayVersion, kReplayFlagMouse, c.records);
        for (int r = 0; r < c.records; ++r)
        {
            for (int v = 0; v < 21; ++v)
                Put(&bytes, v == 0 ? 100 + r : 0);
        }
        bytes.insert(bytes.end(), size_t(c.tail), 0);
        WriteReplay("tail.dat", bytes);
        // Drops the previous case's buffer and counters, as all cases share one recorder and one
        // file name.
        InputRecorder_Reset();
        s_stopEvents = 0;
        InputRecorder_Load("tail.dat");
        InputRecorder_StartPlayback();
        int played = 0;
        // The limit of five steps keeps a playback that never ends from hanging the test.
        for (int step = 0; step < 5 && g_InputRecorder.playing; ++step)
        {
            IO_Update();
            // The update that ends playback handles no record, so it is not counted.
            if (!g_InputRecorder.playing)
                break;
            // A record made from the tail is all zeros, so its x is not checked.
            if (played < c.records)
            {
                EXPECT_EQ(IO_GetMouseX(0), 100 + played);
            }
            ++played;
        }
        EXPECT_EQ(played, c.played) << c.records << " records, tail " << c.tail;
        EXPECT_EQ(g_InputRecorder.framesHandled, c.played);
        EXPECT_EQ(s_stopEvents, 1);
    }
}

TEST_F(InputRecordTest, VersionMismatchIsRefused)
{
    StartInput();
    std::vector<uint8_t> bytes = Header(20816, kReplayFlagKeyboard, 1);
    // The body is filled with ones, so a frame played by mistake would show keys as down.
    for (int v = 0; v < 2 + 256 * 3 + 3; ++v)
        Put(&bytes, 1);
    WriteReplay("old.dat", bytes);
    InputRecorder_Load("old.dat");
    EXPECT_TRUE(Logged("Version mismatch in input playback 20816 to 20817 \n"));
    EXPECT_EQ(g_InputRecorder.pPlayback, nullptr);
    EXPECT_EQ(g_InputRecorder.name, nullptr);
    InputRecorder_StartPlayback();
    s_log.clear();
    IO_Update();
    IO_Update();
    EXPECT_EQ(IO_KeyCheck(1), 0) << "no garbage frame was played";
    // Exactly one line per update: the missing buffer is reported each time and nothing else is
    // logged.
    EXPECT_EQ(s_log, std::vector<std::string>(2, "Unable to find PlayBuffer, can't playback frame\n"));
}

TEST_F(InputRecordTest, DamagedReplaysAreRefused)
{
    StartInput();
    std::vector<uint8_t> noName = Header(kReplayVersion, 1, 0, "name");
    // The name now runs to the very end of the data with no zero byte to stop at.
    noName.pop_back(); // the name's terminator
    std::vector<uint8_t> shortHeader = Header(kReplayVersion, 1, 0);
    // 50 bytes end in the middle of the generator words, well short of the 88 that come before the
    // name.
    shortHeader.resize(50);
    WriteReplay("noname.dat", noName);
    WriteReplay("short.dat", shortHeader);
    WriteReplay("tiny.dat", {1, 2});
    TestFileAreas::WriteFile(m_areas.SaveDir() / "plain.dat", "not a zlib stream at all");
    for (const char* name : {"noname.dat", "short.dat", "tiny.dat", "plain.dat", "absent.dat"})
    {
        // Cleared for each file, so the comparison below proves that a single line was logged.
        // Unpacking errors, bad headers and an absent file all give the same message.
        s_log.clear();
        InputRecorder_Load(name);
        EXPECT_EQ(g_InputRecorder.pPlayback, nullptr) << name;
        EXPECT_EQ(s_log,
                  std::vector<std::string>{"Unable to load file unable to playback input " + std::string(name) + "\n"})
            << name;
    }
}

TEST_F(InputRecordTest, ReplayFromTheBundleAreaWinsAndKeepsItsName)
{
    StartInput();
    std::vector<uint8_t> bytes = Header(kReplayVersion, kReplayFlagMouse, 1, "level one");
    // One record of 21 values and 20 further bytes that hold no whole record.
    for (int v = 0; v < 21 + 5; ++v)
        Put(&bytes, 7);
    uLongf packedLength = compressBound(uLong(bytes.size()));
    std::string packed(packedLength, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength, bytes.data(), uLong(bytes.size()));
    packed.resize(packedLength);
    TestFileAreas::WriteFile(m_areas.BundleDir() / "b.dat", packed);
    // The save area gets a replay of the same name with version 1, which would be refused, so a
    // successful load shows that the bundle's copy was taken.
    WriteReplay("b.dat", Header(1, 0, 0));
    InputRecorder_Load("b.dat");
    ASSERT_NE(g_InputRecorder.pPlayback, nullptr);
    EXPECT_STREQ(g_InputRecorder.name, "level one");
    // The length counts unpacked bytes: 88 + 10 for the name + 26 * 4 = 202.
    EXPECT_EQ(g_InputRecorder.playbackLength, int(bytes.size()));
    InputRecorder_StartPlayback();
    IO_Update();
    EXPECT_EQ(IO_GetMouseX(0), 7);
    // The stored button value is 7, yet the script sees 1.
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 1) << "bytes travel as four-byte values";
}

TEST_F(InputRecordTest, RecorderRefusesConflictingRequests)
{
    StartInput();
    InputRecorder_StartRecording(kReplayFlagKeyboard);
    InputRecorder_StartRecording(kReplayFlagKeyboard);
    InputRecorder_StartPlayback();
    InputRecorder_PlayFrame();
    EXPECT_FALSE(g_InputRecorder.playing);
    // Stopping keeps the buffer for a later save, so the start that follows is refused with
    // "Record buffer already set".
    InputRecorder_StopRecording();
    InputRecorder_StartRecording(kReplayFlagKeyboard);
    // Saving without a name still gives up the buffer and logs nothing; the next two calls then
    // find none.
    InputRecorder_Save(nullptr);
    EXPECT_EQ(g_InputRecorder.pRecord, nullptr);
    InputRecorder_Save("x.dat");
    InputRecorder_RecordFrame();
    // This start is accepted even though no replay was loaded, which is why the two calls after it
    // are refused.
    InputRecorder_StartPlayback();
    InputRecorder_StartPlayback();
    InputRecorder_StartRecording(kReplayFlagKeyboard);
    InputRecorder_StopPlayback();
    EXPECT_FALSE(g_InputRecorder.playing);
    EXPECT_EQ(s_stopEvents, 1);
    const std::vector<std::string> expected = {
        "Input already recording, can't record\n",
        "Input already recording, can't playback\n",
        "Recording, can't playback frame\n",
        "Record buffer already set, can't record\n",
        "Unable to find RecordBuffer, can't save recording\n",
        "Unable to find RecordBuffer, can't record frame\n",
        "Input already playing back\n",
        "Input already playing back, can't record\n",
    };
    // Compares the whole log in order, so the calls that are accepted must stay silent.
    EXPECT_EQ(s_log, expected);
}
