// Assets made while the game runs, end to end: the runtime_assets test
// program, run once by the real runner under a private X server on the
// virtual frame clock, loads sprites from PNG files of its bundle, edits a
// duplicate (merge, alpha from another sprite) and saves two of its frames,
// gives a sprite nine-slice borders and draws it stretched, adds a TrueType
// font file and draws a line with it, then saves the window. The cases
// read the saved files back and the program's log.
#include <gtest/gtest.h>

#include "support/GameFixture.h"
#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 120;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Pixels as words 0xAABBGGRR.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kCyan = 0xFFFFFF00u;
constexpr uint32_t kGrey = 0xFF404040u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kColour = 0x00FFFFFFu;

// strip.png: four 16 x 16 frames, red, green, blue, white.
constexpr int kFrame = 16;
constexpr int kStripFrames = 4;
// patch.png: 8 x 8, its top-left 4 x 4 yellow, the rest cyan.
constexpr int kPatch = 8;
// panel.png: 12 x 12, columns 0..3 red, 4..7 green, 8..11 blue; the game
// gives it 4-pixel borders and draws it 60 x 12 at (10, 10).
constexpr int kPanel = 12;
constexpr int kPanelBorder = 4;
constexpr int kPanelX = 10;
constexpr int kPanelY = 10;
constexpr int kPanelWidth = 60;
constexpr int kPanelHeight = 12;
// The text "Hello" is drawn white at (10, 40).
constexpr int kTextX = 10;
constexpr int kTextY = 40;

std::string PngOf(const std::vector<uint32_t>& pixels, int width, int height)
{
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), width, height, &png));
    return std::string(png.begin(), png.end());
}

std::string StripPng()
{
    const uint32_t frames[kStripFrames] = {kRed, kGreen, kBlue, kWhite};
    std::vector<uint32_t> pixels(size_t(kFrame * kStripFrames * kFrame));
    for (int y = 0; y < kFrame; ++y)
        for (int x = 0; x < kFrame * kStripFrames; ++x)
            pixels[size_t(y * kFrame * kStripFrames + x)] = frames[x / kFrame];
    return PngOf(pixels, kFrame * kStripFrames, kFrame);
}

std::string PatchPng()
{
    std::vector<uint32_t> pixels(size_t(kPatch * kPatch), kCyan);
    for (int y = 0; y < kPatch / 2; ++y)
        for (int x = 0; x < kPatch / 2; ++x)
            pixels[size_t(y * kPatch + x)] = kYellow;
    return PngOf(pixels, kPatch, kPatch);
}

// Left half white (alpha 255 from it), right half grey 0x40 (alpha 64).
std::string MaskPng()
{
    std::vector<uint32_t> pixels(size_t(kFrame * kFrame), kWhite);
    for (int y = 0; y < kFrame; ++y)
        for (int x = kFrame / 2; x < kFrame; ++x)
            pixels[size_t(y * kFrame + x)] = kGrey;
    return PngOf(pixels, kFrame, kFrame);
}

std::string PanelPng()
{
    const uint32_t columns[] = {kRed, kGreen, kBlue};
    std::vector<uint32_t> pixels(size_t(kPanel * kPanel));
    for (int y = 0; y < kPanel; ++y)
        for (int x = 0; x < kPanel; ++x)
            pixels[size_t(y * kPanel + x)] = columns[x / kPanelBorder];
    return PngOf(pixels, kPanel, kPanel);
}

// Older data without layers: one room of the window's size, black, holding
// obj_assets.
std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0});
    header.majorVersion = 1;
    CGameDataWriter writer =
        TestGame_Writer(header, {"vls_Object_Assets_Create", "vls_Object_Assets_Draw", "vls_Object_Assets_DrawGUIEnd"});

    GameDataObject assets = TestGame_Object("obj_assets");
    assets.events[kTestGameCreate] = {TestGame_On(0, "Assets_Create")};
    assets.events[kTestGameDraw] = {TestGame_On(kTestGameDrawNumber, "Assets_Draw"),
                                    TestGame_On(kTestGameDrawGUIEnd, "Assets_DrawGUIEnd")};
    writer.SetObjects({assets});

    GameDataRoom room;
    room.name = std::string("rm_assets");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0;
    room.recordVersion = 1;
    room.instances = {TestGame_Placement(0, 100001)};
    writer.SetRooms({room});
    return writer.Build();
}

class RuntimeAssetsGame : public ::testing::Test
{
  protected:
    // The one run every case reads.
    static void SetUpTestSuite()
    {
        TestGameRunSetup setup;
        setup.arguments = {"-virtualclock"};
        // Bundle names are lower case, as the game's packager writes them;
        // the game asks for "DejaVuSans.ttf".
        setup.files = {{"assets/strip.png", StripPng()},
                       {"assets/patch.png", PatchPng()},
                       {"assets/mask.png", MaskPng()},
                       {"assets/panel.png", PanelPng()},
                       {"assets/dejavusans.ttf", GameFixture_ReadFile(kFontFile)}};
        setup.savedPngs = {"frame0.png", "frame4.png", "screen.png"};
        s_run = std::make_unique<TestGameRun>(TestGame_Run("runtime_assets", GameImage(), setup));
    }

    static void TearDownTestSuite() { s_run.reset(); }

    static const GameRunResult& Result() { return s_run->result; }
    static const PngPicture& Frame0() { return s_run->Saved("frame0.png"); }
    static const PngPicture& Frame4() { return s_run->Saved("frame4.png"); }
    static const PngPicture& Screen() { return s_run->Saved("screen.png"); }

    static bool Logged(const std::string& line) { return s_run->Logged(line); }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> RuntimeAssetsGame::s_run;

TEST_F(RuntimeAssetsGame, TheRunnerEndsTheGameCleanly)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_TRUE(Logged("assets: saved the screen")) << Result().output;
}

TEST_F(RuntimeAssetsGame, AddedSpritesAndTheFontGetTheirIdsAndSizes)
{
    // Sprite ids follow the data's (none): strip, patch, mask, the copy,
    // then the panel.
    for (const char* line : {"assets: strip 0 frames 4 size 16 x 16", "assets: copy 3 frames 5",
                             "assets: panel 4 nine-slice left 4 enabled 1"})
        EXPECT_TRUE(Logged(line)) << line << "\n" << Result().output;
    EXPECT_NE(Result().output.find("assets: font 0 text "), std::string::npos) << Result().output;
}

// The copy's frames 0 (red from the strip) and 4 (the patch, doubled to the
// copy's size), each with the mask's alpha: opaque on the left, 64 on the
// right.
TEST_F(RuntimeAssetsGame, TheSavedFramesHoldTheMergedPixelsUnderTheMasksAlpha)
{
    struct Case
    {
        const char* what;
        const PngPicture* picture;
        int x;
        int y;
        uint32_t pixel;
    };
    constexpr uint32_t kAlpha64 = 0x40000000u;
    const Case cases[] = {
        {"frame 0, left half", &Frame0(), 2, 2, kRed},
        {"frame 0, right half", &Frame0(), 12, 13, (kRed & kColour) | kAlpha64},
        {"patch's yellow quarter doubled", &Frame4(), 7, 7, kYellow},
        {"patch's cyan below it", &Frame4(), 7, 8, kCyan},
        {"patch's cyan right of it, masked", &Frame4(), 8, 7, (kCyan & kColour) | kAlpha64},
        {"patch's far corner, masked", &Frame4(), 15, 15, (kCyan & kColour) | kAlpha64},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(c.picture->ok) << c.what << ": no saved file\n" << Result().output;
        ASSERT_EQ(c.picture->width, kFrame) << c.what;
        ASSERT_EQ(c.picture->height, kFrame) << c.what;
        EXPECT_EQ(TestGame_Hex(c.picture->Pixel(c.x, c.y)), TestGame_Hex(c.pixel))
            << c.what << " at " << c.x << ", " << c.y;
    }
}

// Drawn 60 wide, the 4-pixel borders keep their size and the centre column
// fills the rest; drawn without borders the three colours would be 20 wide.
TEST_F(RuntimeAssetsGame, TheNineSliceBordersKeepTheirColumnsWhenStretched)
{
    const PngPicture& screen = Screen();
    ASSERT_TRUE(screen.ok) << Result().output;
    ASSERT_EQ(screen.width, kWindowWidth);
    ASSERT_EQ(screen.height, kWindowHeight);
    const int right = kPanelX + kPanelWidth;
    const struct
    {
        const char* what;
        int x;
        uint32_t pixel;
    } columns[] = {
        {"left of the box", kPanelX - 1, kBlack},
        {"left border", kPanelX, kRed},
        {"left border's last column", kPanelX + kPanelBorder - 1, kRed},
        {"centre's first column", kPanelX + kPanelBorder, kGreen},
        {"centre where a plain stretch is still red", kPanelX + 15, kGreen},
        {"centre where a plain stretch is blue", right - 15, kGreen},
        {"centre's last column", right - kPanelBorder - 1, kGreen},
        {"right border", right - kPanelBorder, kBlue},
        {"right border's last column", right - 1, kBlue},
        {"right of the box", right, kBlack},
    };
    for (const int y : {kPanelY, kPanelY + kPanelHeight / 2, kPanelY + kPanelHeight - 1})
        for (const auto& c : columns)
            EXPECT_EQ(TestGame_Hex(screen.Pixel(c.x, y)), TestGame_Hex(c.pixel))
                << c.what << " at " << c.x << ", " << y;
    EXPECT_EQ(TestGame_Hex(screen.Pixel(kPanelX + kPanelBorder, kPanelY + kPanelHeight)), TestGame_Hex(kBlack))
        << "below the box";
}

// The text's pixels lie in its measured box at (10, 40), and only there.
TEST_F(RuntimeAssetsGame, TheFontsTextIsDrawnInsideItsMeasuredBox)
{
    const PngPicture& screen = Screen();
    ASSERT_TRUE(screen.ok) << Result().output;
    const std::string& log = Result().output;
    const size_t at = log.find("assets: font 0 text ");
    ASSERT_NE(at, std::string::npos) << log;
    int width = 0;
    int height = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "assets: font 0 text %d x %d", &width, &height), 2) << log;
    ASSERT_GT(width, 20) << "five letters of a 12-point font";
    ASSERT_GT(height, 8);

    int inside = 0;
    int outside = 0;
    int firstColumn = kWindowWidth;
    int lastColumn = -1;
    for (int y = kPanelY + kPanelHeight + 1; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
        {
            if ((screen.Pixel(x, y) & kColour) == 0)
                continue;
            const bool in = x >= kTextX && x < kTextX + width && y >= kTextY && y < kTextY + height;
            (in ? inside : outside)++;
            if (in)
            {
                firstColumn = std::min(firstColumn, x);
                lastColumn = std::max(lastColumn, x);
            }
        }
    EXPECT_EQ(outside, 0) << "lit pixels outside the text's box";
    EXPECT_GT(inside, width * 2) << "too few lit pixels for \"Hello\"";
    // The H starts near the left edge and the o ends near the right one.
    EXPECT_LE(firstColumn, kTextX + 3);
    EXPECT_GE(lastColumn, kTextX + width - 4);
}

} // namespace
