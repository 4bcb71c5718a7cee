// Gestures from played input: the gestures test program runs under a private
// X server on the virtual frame clock with a "-playback" file (read from the program's directory, where it runs) of one
// tap and one held drag of device 0 (the file carries only that device), over its 32 x 32 block at the room's corner.
// Its gesture events log their number and event data; the case reads the log in order.
#include <gtest/gtest.h>

#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"
#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 120;
constexpr int kBlock = 32;
constexpr int32_t kEventGesture = 13;
constexpr int32_t kGlobalOffset = 64;
constexpr int32_t kTap = 0;
constexpr int32_t kDragStart = 2;
constexpr int32_t kDragging = 3;
constexpr int32_t kDragEnd = 4;
constexpr const char* kPlaybackFile = "input.play";
constexpr const char* kLinePrefix = "gestures: step ";

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0}); // newer data: gestures need it
    CGameDataWriter writer = TestGame_Writer(header, {"vls_Object_Gestures_Step", "vls_Object_Gestures_Event"});

    std::vector<uint32_t> pixels(size_t(kBlock * kBlock), 0xFFFFFFFFu);
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kBlock, kBlock, &png));
    writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(TestGame_PageEntry("block", 0, 0, kBlock, kBlock));
    GameDataSprite sprite;
    sprite.name = std::string("spr_block");
    sprite.width = sprite.height = kBlock;
    sprite.bboxRight = sprite.bboxBottom = kBlock - 1;
    sprite.frames = {"block"};
    writer.SetSprites({sprite});

    GameDataObject gestures = TestGame_Object("obj_gestures");
    gestures.sprite = 0;
    gestures.events[3] = {TestGame_On(0, "Gestures_Step")};
    for (int32_t sub : {kTap, kDragStart, kDragging, kDragEnd})
        for (int32_t number : {sub, sub + kGlobalOffset})
            gestures.events[kEventGesture].push_back(TestGame_On(number, "Gestures_Event"));
    writer.SetObjects({gestures});
    writer.SetRooms({TestGame_OneInstanceRoom("rm_gestures", kWindowWidth, kWindowHeight)});
    return writer.Build();
}

// The played input, one frame a step: device 0 at (x, y), its left button
// down or not, pressed and released on the changes.
class Playback
{
  public:
    void Hold(int32_t frames, int32_t x, int32_t y, bool down)
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            FrameInput frame = {};
            frame.mouseX = frame.mouse[0].x = x;
            frame.mouseY = frame.mouse[0].y = y;
            frame.mouse[0].down[0] = down ? 1 : 0;
            frame.mouse[0].pressed[0] = (down && !m_down) ? 1 : 0;
            frame.mouse[0].released[0] = (!down && m_down) ? 1 : 0;
            m_down = down;
            uint8_t bytes[kInputFileFrameSize];
            InputFile_EncodeFrame(frame, bytes);
            m_bytes.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
    }

    const std::string& Bytes() const { return m_bytes; }

  private:
    bool m_down = false;
    std::string m_bytes;
};

// A tap at (10, 10); half a second later a press there held still for a
// quarter of a second (longer than the drag time), three moves of 10 pixels
// right, a still step and the release. Idle steps pad the file past the
// program's last step.
std::string PlayedInput()
{
    Playback play;
    play.Hold(5, 10, 10, false);
    play.Hold(1, 10, 10, true);
    play.Hold(30, 10, 10, false);
    play.Hold(15, 10, 10, true);
    for (int32_t x : {20, 30, 40})
        play.Hold(1, x, 10, true);
    play.Hold(1, 40, 10, true);
    play.Hold(60, 40, 10, false);
    return play.Bytes();
}

// The logged gesture lines without their step numbers.
std::vector<std::string> GestureLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind(kLinePrefix, 0) != 0)
            continue;
        const size_t event = line.find(" event ");
        lines.push_back(event == std::string::npos ? line : line.substr(event + 1));
    }
    return lines;
}

// The line the program logs for one event; -1 for a key the map lacks.
std::string EventLine(int32_t number, int32_t posX, int32_t diffX, int32_t tapCount, int32_t isFlick)
{
    return "event " + std::to_string(number) + " touch 0 posX " + std::to_string(posX) + " posY 10 rawposX " +
           std::to_string(posX) + " diffX " + std::to_string(diffX) + " rawstartposX 10 tapcount " +
           std::to_string(tapCount) + " isflick " + std::to_string(isFlick);
}

class GesturesGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        TestGameRunSetup setup;
        setup.arguments = {"-virtualclock", "-playback", kPlaybackFile};
        setup.files = {{kPlaybackFile, PlayedInput()}};
        s_run = std::make_unique<TestGameRun>(TestGame_Run("gestures", GameImage(), setup));
    }

    static void TearDownTestSuite() { s_run.reset(); }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> GesturesGame::s_run;

TEST_F(GesturesGame, ATapAndAHeldDragReachTheInstanceAndGlobalEventsWithTheirMaps)
{
    TestGame_ExpectEndedCleanly(s_run->result);
    EXPECT_TRUE(s_run->Logged("gestures: done")) << s_run->result.output;
    EXPECT_EQ(s_run->result.output.find("gestures: no built-in"), std::string::npos) << s_run->result.output;

    std::vector<std::string> expected;
    for (int32_t number : {kTap, kTap + kGlobalOffset})
        expected.push_back(EventLine(number, 10, 0, 1, -1));
    for (int32_t number : {kDragStart, kDragStart + kGlobalOffset})
        expected.push_back(EventLine(number, 10, 0, -1, -1));
    for (int32_t x : {20, 30, 40})
        for (int32_t number : {kDragging, kDragging + kGlobalOffset})
            expected.push_back(EventLine(number, x, 10, -1, -1));
    for (int32_t number : {kDragEnd, kDragEnd + kGlobalOffset})
        expected.push_back(EventLine(number, 40, 0, -1, 0));
    EXPECT_EQ(GestureLines(s_run->result.output), expected) << s_run->result.output;
}

} // namespace
