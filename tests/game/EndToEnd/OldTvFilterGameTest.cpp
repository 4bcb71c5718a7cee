// The old-TV filter end to end: the oldtv_filter test program runs the game's
// filter units on game data with the real shaders and pattern sprites, under
// a private X server; its probe paints a known picture, lets the preset
// placed in the room filter it, and writes the window out.
// - Without a preset the window shows the painted picture exactly.
// - Each preset changes the picture the way its passes say: the tube pass
//   darkens the corners, the scanline pass darkens rows periodically, BW's
//   television pass turns the colour bars grey, the others keep their hues.
// - One preset's filtered window matches its golden picture pixel for pixel
//   (the passes' plumbing, their targets, blending and copies, may change
//   only what it costs).
// - Hundreds of filtered frames run without a sanitizer report.
// - A filter shader that does not compile is reported in the log, and the
//   game still runs and draws.
#include <gtest/gtest.h>

#include "Files/Graphics/PngReadback.h"
#include "game/EndToEnd/OldTvFilterGameData.h"
#include "games/oldtv_filter/OldTvFilterProbe.h"
#include "support/GameFixture.h"
#include "support/SanitizerReports.h"
#include "tools/gamedata/GameDataPng.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr auto kRunLimit = 180s;
constexpr int kChannels = 3;

// ---- Pictures -----------------------------------------------------------------------

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb FromBgr(uint32_t colour)
{
    return Rgb{int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
}

int Luma(const Rgb& c)
{
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}

int Chroma(const Rgb& c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

class Picture
{
  public:
    // Binary PPM as the probe writes it; empty on any mismatch.
    static Picture FromPpm(const std::string& bytes)
    {
        Picture picture;
        std::istringstream in(bytes);
        std::string magic;
        int width = 0;
        int height = 0;
        int maximum = 0;
        in >> magic >> width >> height >> maximum;
        in.get();
        if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0)
            return picture;
        const size_t size = size_t(width) * size_t(height) * kChannels;
        const size_t start = size_t(in.tellg());
        if (bytes.size() < start + size)
            return picture;
        picture.m_width = width;
        picture.m_height = height;
        picture.m_rgb.assign(bytes.begin() + long(start), bytes.begin() + long(start + size));
        return picture;
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_rgb.empty(); }

    Rgb At(int x, int y) const
    {
        const size_t at = (size_t(y) * size_t(m_width) + size_t(x)) * kChannels;
        return Rgb{m_rgb[at], m_rgb[at + 1], m_rgb[at + 2]};
    }

    // Mean colour of the rectangle [x0, x1) x [y0, y1).
    Rgb Mean(int x0, int y0, int x1, int y1) const
    {
        long sum[kChannels] = {0, 0, 0};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const Rgb c = At(x, y);
                sum[0] += c.r;
                sum[1] += c.g;
                sum[2] += c.b;
            }
        const long n = long(x1 - x0) * long(y1 - y0);
        return Rgb{int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
    }

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_rgb;
};

// What the painter draws at a window pixel.
Rgb Painted(int x, int y)
{
    if (y >= kOldTvBarsTop && y < kOldTvBarsBottom && x >= kOldTvBarsLeft &&
        x < kOldTvBarsLeft + kOldTvBarCount * kOldTvBarWidth)
        return FromBgr(kOldTvBarColours[(x - kOldTvBarsLeft) / kOldTvBarWidth]);
    if (y >= kOldTvBlocksTop && y < kOldTvBlocksBottom)
        for (const OldTvBlock& block : kOldTvBlocks)
            if (x >= block.left && x < block.right)
                return FromBgr(block.colour);
    return FromBgr(kOldTvPictureBackground);
}

// Probe points: the centre of each bar, half a bar square around it.
constexpr int kBarSample = kOldTvBarWidth / 4;
int BarCentreX(int bar)
{
    return kOldTvBarsLeft + bar * kOldTvBarWidth + kOldTvBarWidth / 2;
}
constexpr int kBarCentreY = (kOldTvBarsTop + kOldTvBarsBottom) / 2;

// ---- Running the program -------------------------------------------------------------

// The end of a long log, where the game's own lines are.
std::string Tail(const std::string& text)
{
    constexpr size_t kTail = 3000;
    return text.size() > kTail ? text.substr(text.size() - kTail) : text;
}

struct FilterRun
{
    GameRunResult result;
    Picture picture;
};

FilterRun RunFilterGame(const OldTvFilterGameOptions& options, int frames)
{
    FilterRun run;
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(OldTvFilterGame_Build(options, &image, &error)) << error;
    TestGameDirectory game;
    EXPECT_TRUE(game.Create(std::string(ZK_TEST_GAMES_DIR) + "/oldtv_filter")) << game.Error();
    EXPECT_TRUE(game.WriteGameData(image));
    EXPECT_TRUE(game.WriteFile(kOldTvProbeConfigFile, "frames " + std::to_string(frames) + "\nbench 0\n"));
    // The pictures depend on frames, not on pacing: frames run back to back.
    run.result = game.Run({"-virtualclock"}, kRunLimit);
    EXPECT_TRUE(run.result.started) << run.result.error;
    EXPECT_TRUE(run.result.exited) << "the game did not end by itself\n"
                                   << Tail(run.result.output) << "\nlog:\n"
                                   << Tail(run.result.debugLog) << "\nerrors:\n"
                                   << Tail(run.result.errors);
    EXPECT_EQ(SanitizerReports_Own(run.result.errors), "") << run.result.errors;
    EXPECT_EQ(run.result.exitStatus, 0) << Tail(run.result.output) << run.result.errors;
    EXPECT_NE(run.result.output.find(kOldTvProbeDoneLine), std::string::npos) << Tail(run.result.output);
    run.picture = Picture::FromPpm(GameFixture_ReadFile(game.Directory() / kOldTvProbePictureFile));
    EXPECT_EQ(run.picture.Width(), kOldTvPictureWidth) << Tail(run.result.output) << "\nlog:\n"
                                                       << Tail(run.result.debugLog) << run.result.errors;
    EXPECT_EQ(run.picture.Height(), kOldTvPictureHeight);
    return run;
}

OldTvFilterGameOptions Options(int32_t presetObject)
{
    OldTvFilterGameOptions options;
    options.assetsDir = ZK_ASSETS_DIR;
    options.presetObject = presetObject;
    return options;
}

// ---- What each preset's passes do to the picture -----------------------------------

// Mean luma of each row of a band: by default the middle of the grey block
// around the window's centre, where the tube's curve keeps rows straight.
constexpr int kRowsLeft = 300;
constexpr int kRowsRight = 340;
// The white block's inner part.
constexpr int kWhiteLeft = 96;
constexpr int kWhiteRight = 224;
constexpr int kRowsTop = 288;
constexpr int kRowsBottom = 576;
// Window rows per emulated line (672 rows, 224 lines).
constexpr size_t kRowsPerLine = 3;

std::vector<int> RowLumas(const Picture& picture, int left = kRowsLeft, int right = kRowsRight)
{
    std::vector<int> rows;
    for (int y = kRowsTop; y < kRowsBottom; ++y)
        rows.push_back(Luma(picture.Mean(left, y, right, y + 1)));
    return rows;
}

// The mean step between neighbouring rows: 0 for the unfiltered block.
double MeanRowStep(const std::vector<int>& rows)
{
    long sum = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        sum += std::abs(rows[i] - rows[i - 1]);
    return double(sum) / double(rows.size() - 1);
}

constexpr int kCornerSize = 6;
constexpr int kDarkCorner = 48;

void ExpectDarkCorners(const Picture& picture, const char* preset)
{
    const int right = picture.Width() - kCornerSize;
    const int bottom = picture.Height() - kCornerSize;
    const int corners[4][2] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
    for (const auto& corner : corners)
        EXPECT_LT(Luma(picture.Mean(corner[0], corner[1], corner[0] + kCornerSize, corner[1] + kCornerSize)),
                  kDarkCorner)
            << preset << ": corner at " << corner[0] << ", " << corner[1] << " (painted luma "
            << Luma(FromBgr(kOldTvPictureBackground)) << ")";
}

void ExpectBrightCorners(const Picture& picture, const char* preset)
{
    EXPECT_GT(Luma(picture.Mean(0, 0, kCornerSize, kCornerSize)), kDarkCorner * 2) << preset;
}

// The unfiltered band has no steps; the weakest scanlines of the presets
// (magnitude 0.5 after the television pass) make steps of about 13.
constexpr double kScanlineStep = 8.0;
constexpr double kNoScanlineStep = 2.0;

void ExpectScanlines(const Picture& picture, const char* preset)
{
    EXPECT_GT(MeanRowStep(RowLumas(picture)), kScanlineStep) << preset << ": no alternating rows in the white block";
}

void ExpectNoScanlines(const Picture& picture, const char* preset)
{
    EXPECT_LT(MeanRowStep(RowLumas(picture)), kNoScanlineStep) << preset;
}

constexpr int kGreyChroma = 40;
constexpr int kColourChroma = 60;
// Bars far enough from the sides that the tube's curve keeps them in place.
constexpr int kInnerBarFirst = 1;
constexpr int kInnerBarLast = kOldTvBarCount - 2;

void ExpectGreyBars(const Picture& picture, const char* preset)
{
    for (int bar = kInnerBarFirst; bar <= kInnerBarLast; ++bar)
    {
        const int x = BarCentreX(bar);
        for (int y = kBarCentreY - kBarSample; y < kBarCentreY + kBarSample; y += 2)
            for (int dx = -kBarSample; dx < kBarSample; dx += 2)
            {
                const Rgb c = picture.At(x + dx, y);
                ASSERT_LE(Chroma(c), kGreyChroma) << preset << ": bar " << bar << " at " << x + dx << ", " << y
                                                  << " is " << c.r << ", " << c.g << ", " << c.b;
            }
    }
}

// The bar keeps colour and its strongest channel stays the painted one (for
// the bars with one strongest channel: red, green, blue).
void ExpectColourBars(const Picture& picture, const char* preset)
{
    for (int bar = kInnerBarFirst; bar <= kInnerBarLast; ++bar)
    {
        const int x = BarCentreX(bar);
        const Rgb c = picture.Mean(x - kBarSample, kBarCentreY - kBarSample, x + kBarSample, kBarCentreY + kBarSample);
        EXPECT_GE(Chroma(c), kColourChroma) << preset << ": bar " << bar << " is " << c.r << ", " << c.g << ", " << c.b;
    }
    const Rgb green = picture.Mean(BarCentreX(1) - kBarSample, kBarCentreY - kBarSample, BarCentreX(1) + kBarSample,
                                   kBarCentreY + kBarSample);
    EXPECT_GT(green.g, std::max(green.r, green.b)) << preset;
    const Rgb blue = picture.Mean(BarCentreX(2) - kBarSample, kBarCentreY - kBarSample, BarCentreX(2) + kBarSample,
                                  kBarCentreY + kBarSample);
    EXPECT_GT(blue.b, std::max(blue.r, blue.g)) << preset;
}

// Where the picture is left alone (no pass touches it), it is the painting.
constexpr int kCentreTolerance = 24;

void ExpectCentreKept(const Picture& picture, const char* preset)
{
    const int cx = kOldTvPictureWidth / 2;
    const int cy = kOldTvPictureHeight / 2;
    const Rgb c = picture.Mean(cx - 8, cy - 8, cx + 8, cy + 8);
    EXPECT_NEAR(Luma(c), Luma(Painted(cx, cy)), kCentreTolerance) << preset;
}

enum class Tube
{
    kOn,
    kOff
};
enum class Scanlines
{
    kOn,
    kOff
};
enum class Bars
{
    kGrey,
    kColour
};

struct PresetCase
{
    int32_t object;
    const char* name;
    Tube tube;
    Scanlines scanlines;
    Bars bars;
    bool centreKept; // only passes that leave the centre alone run
};

// From the flags each preset writes: tube and scanline passes, and the
// television saturation (0 for BW: grey; 0.5 and up: colour kept).
const PresetCase kPresetCases[] = {
    {6, "PresetBase", Tube::kOn, Scanlines::kOn, Bars::kColour, false},
    {8, "BW", Tube::kOn, Scanlines::kOn, Bars::kGrey, false},
    {11, "VHS", Tube::kOn, Scanlines::kOn, Bars::kColour, false},
    {12, "Composite", Tube::kOn, Scanlines::kOn, Bars::kColour, false},
    {13, "RGB", Tube::kOn, Scanlines::kOn, Bars::kColour, false},
    {15, "SVideo", Tube::kOn, Scanlines::kOn, Bars::kColour, false},
    {19, "Scanline_Only", Tube::kOff, Scanlines::kOn, Bars::kColour, false},
    {20, "Tube_Only", Tube::kOn, Scanlines::kOff, Bars::kColour, true},
    {26, "Logo", Tube::kOn, Scanlines::kOn, Bars::kColour, false},
};

void PrintTo(const PresetCase& preset, std::ostream* out)
{
    *out << preset.name;
}

class OldTvFilterPreset : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P(OldTvFilterPreset, ChangesThePictureTheWayItsPassesSay)
{
    const PresetCase& preset = GetParam();
    const FilterRun run = RunFilterGame(Options(preset.object), kOldTvProbeDefaultFrames);
    ASSERT_FALSE(run.picture.Empty());
    const Picture& picture = run.picture;
    if (preset.tube == Tube::kOn)
        ExpectDarkCorners(picture, preset.name);
    else
        ExpectBrightCorners(picture, preset.name);
    if (preset.scanlines == Scanlines::kOn)
        ExpectScanlines(picture, preset.name);
    else
        ExpectNoScanlines(picture, preset.name);
    if (preset.bars == Bars::kGrey)
        ExpectGreyBars(picture, preset.name);
    else
        ExpectColourBars(picture, preset.name);
    if (preset.centreKept)
        ExpectCentreKept(picture, preset.name);
}

INSTANTIATE_TEST_SUITE_P(Presets, OldTvFilterPreset, ::testing::ValuesIn(kPresetCases),
                         [](const ::testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });

TEST(OldTvFilterGame, WithoutAPresetTheWindowShowsThePaintedPicture)
{
    const FilterRun run = RunFilterGame(Options(-1), kOldTvProbeDefaultFrames);
    ASSERT_FALSE(run.picture.Empty());
    for (int y = 0; y < run.picture.Height(); y += 3)
        for (int x = 0; x < run.picture.Width(); x += 3)
        {
            const Rgb want = Painted(x, y);
            const Rgb got = run.picture.At(x, y);
            ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
                << "at " << x << ", " << y << ": " << got.r << ", " << got.g << ", " << got.b << " instead of "
                << want.r << ", " << want.g << ", " << want.b;
        }
}

TEST(OldTvFilterGame, TheScanlinePassDarkensRowsPeriodicallyAndKeepsTheHue)
{
    // Window height 672 for 224 scanlines: one period every three rows.
    const FilterRun run = RunFilterGame(Options(19), kOldTvProbeDefaultFrames);
    ASSERT_FALSE(run.picture.Empty());
    const std::vector<int> rows = RowLumas(run.picture, kWhiteLeft, kWhiteRight);
    const int white = Luma(FromBgr(kOldTvBlocks[0].colour));
    for (size_t i = kRowsPerLine; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i], rows[i - kRowsPerLine], 4) << "row " << kRowsTop + int(i) << " breaks the period";
    const auto [darkest, brightest] = std::minmax_element(rows.begin(), rows.end());
    // The rows sample the line pattern a sixth of a line from its dark
    // edge, in its bright middle, and a sixth from the other edge.
    EXPECT_LT(*darkest, white * 92 / 100);
    EXPECT_GT(*brightest, *darkest + 16);
    // Each row is one shade across the block.
    for (int y = kRowsTop; y < kRowsBottom; y += 7)
        EXPECT_NEAR(Luma(run.picture.At(kWhiteLeft, y)), Luma(run.picture.At(kWhiteRight - 1, y)), 4) << "row " << y;
    // Scanlines scale brightness only: the red bar stays red.
    const Rgb red = run.picture.Mean(BarCentreX(0) - kBarSample, kBarCentreY - kBarSample, BarCentreX(0) + kBarSample,
                                     kBarCentreY + kBarSample);
    EXPECT_GT(red.r, 100);
    EXPECT_LT(red.g + red.b, 20);
}

// ---- The golden picture -------------------------------------------------------------

// PresetBase runs every pass (noise, composite, bleeding, television,
// chromatic, scanline, tube). On its third frame no tick has run yet, so the
// noise offset and the composite kernel are their set-up values and the
// picture is the same on every run.
constexpr int32_t kGoldenPreset = 6;
constexpr const char* kGoldenFile = "OldTvFilterPresetBase.png";
// The largest channel difference allowed, and how many pixels may reach it:
// none. Every pass samples its input at the same places whatever target it
// draws into, so the picture stays exact.
constexpr int kGoldenTolerance = 0;

std::filesystem::path GoldenPath()
{
    return std::filesystem::path(ZK_TEST_SOURCE_DIR) / "game" / "EndToEnd" / kGoldenFile;
}

// Writes the picture as a PNG beside the run's files, for a look or to
// replace the golden after an intended change; answers the path.
std::string KeepPicture(const Picture& picture, const std::filesystem::path& directory)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
        {
            const Rgb c = picture.At(x, y);
            rgba.insert(rgba.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
        }
    std::vector<uint8_t> png;
    const std::filesystem::path path = directory / kGoldenFile;
    if (!GameDataPng_Encode(rgba.data(), picture.Width(), picture.Height(), &png))
        return "(cannot encode the picture)";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return out ? path.string() : "(cannot write " + path.string() + ")";
}

TEST(OldTvFilterGame, APresetFiltersThePictureToItsGoldenPixelForPixel)
{
    const FilterRun run = RunFilterGame(Options(kGoldenPreset), kOldTvProbeDefaultFrames);
    ASSERT_FALSE(run.picture.Empty());
    const PngPicture golden = ReadPngFile(GoldenPath().string());
    const std::filesystem::path keep = std::filesystem::temp_directory_path();
    ASSERT_TRUE(golden.ok) << "no golden picture at " << GoldenPath() << "; this run's picture is at "
                           << KeepPicture(run.picture, keep);
    ASSERT_EQ(golden.width, run.picture.Width());
    ASSERT_EQ(golden.height, run.picture.Height());
    int differing = 0;
    int largest = 0;
    std::string first;
    for (int y = 0; y < golden.height; ++y)
        for (int x = 0; x < golden.width; ++x)
        {
            const uint32_t want = golden.Pixel(x, y);
            const Rgb got = run.picture.At(x, y);
            const int channels[kChannels][2] = {
                {int(want & 0xFF), got.r}, {int((want >> 8) & 0xFF), got.g}, {int((want >> 16) & 0xFF), got.b}};
            int difference = 0;
            for (const auto& channel : channels)
                difference = std::max(difference, std::abs(channel[0] - channel[1]));
            if (difference <= kGoldenTolerance)
                continue;
            if (differing++ == 0)
                first = std::to_string(x) + ", " + std::to_string(y);
            largest = std::max(largest, difference);
        }
    EXPECT_EQ(differing, 0) << "first at " << first << ", largest channel difference " << largest
                            << "; this run's picture is at " << KeepPicture(run.picture, keep);
}

TEST(OldTvFilterGame, HundredsOfFilteredFramesRunCleanly)
{
    OldTvFilterGameOptions options = Options(6);
    constexpr int kFrames = 300;
    const FilterRun run = RunFilterGame(options, kFrames);
    ASSERT_FALSE(run.picture.Empty());
    EXPECT_EQ(run.result.output.find("Error compiling shader"), std::string::npos) << Tail(run.result.output);
    EXPECT_EQ(run.result.output.find("Error linking program"), std::string::npos);
    ExpectDarkCorners(run.picture, "PresetBase after 300 frames");
}

TEST(OldTvFilterGame, AFilterShaderThatDoesNotCompileIsReportedAndTheGameDrawsOn)
{
    OldTvFilterGameOptions options = Options(6);
    options.brokenShader = 3; // the television pass
    const FilterRun run = RunFilterGame(options, kOldTvProbeDefaultFrames);
    EXPECT_NE(run.result.output.find("Error compiling shader"), std::string::npos) << Tail(run.result.output);
    ASSERT_FALSE(run.picture.Empty());
    // The other passes still ran: the tube still darkens the corners.
    ExpectDarkCorners(run.picture, "PresetBase without its television pass");
}

} // namespace
