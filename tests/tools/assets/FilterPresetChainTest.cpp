// Every preset's whole pass chain on a game-like picture: the result is the
// same picture seen on an old television (its shapes and brightness kept,
// steady from tick to tick), not noise; the black-and-white preset is grey
// apart from the fringes of its chromatic pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/assets/FilterPresetChain.h"

namespace
{

// With these sizes the measured window is columns 128 to 511 and rows 72 to 287, which makes 48 x
// 27 = 1296 blocks. The test picture's bright lines (rows 30 to 60) and its checkerboard (from row
// 288) lie outside it, so the figures below rest on sky, ground and coloured blocks.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int32_t kBlock = 8;
// The middle of the picture, away from the tube's dark border.
constexpr int32_t kLeft = kWidth / 5;
constexpr int32_t kRight = kWidth * 4 / 5;
constexpr int32_t kTop = kHeight / 5;
constexpr int32_t kBottom = kHeight * 4 / 5;

// Mean luma of each kBlock square in the middle.
std::vector<double> BlockLuma(const Picture& picture)
{
    // Averaging over 64 pixels evens out grain and fine line patterns, leaving the larger shapes.
    // Blocks come row by row, so the same index means the same place in two pictures of the same
    // size.
    std::vector<double> blocks;
    for (int32_t by = kTop; by + kBlock <= kBottom; by += kBlock)
    {
        for (int32_t bx = kLeft; bx + kBlock <= kRight; bx += kBlock)
        {
            double sum = 0;
            for (int32_t y = by; y < by + kBlock; y++)
                for (int32_t x = bx; x < bx + kBlock; x++)
                    sum += picture.Luma(x, y);
            blocks.push_back(sum / (kBlock * kBlock));
        }
    }
    return blocks;
}

double Mean(const std::vector<double>& v)
{
    // The list must not be empty, or this divides zero by zero.
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / double(v.size());
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    // Pearson's coefficient: subtracting the means and dividing by the spreads makes it blind to
    // overall brightness and contrast. {1, 2, 3} against {10, 20, 30} gives 20 / sqrt(2 * 200) =
    // 1. Both lists need the same length, and a completely flat one gives NaN, which fails a
    // greater-than check.
    const double ma = Mean(a);
    const double mb = Mean(b);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); i++)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

double GreyShare(const Picture& picture, int tolerance)
{
    int grey = 0;
    int total = 0;
    for (int32_t y = kTop; y < kBottom; y++)
    {
        for (int32_t x = kLeft; x < kRight; x++)
        {
            const uint8_t* p = picture.At(x, y);
            // The gap between the strongest and weakest channel measures colour: (100, 110, 125)
            // has a spread of 25 and counts as grey at tolerance 30.
            const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            grey += spread <= tolerance;
            total++;
        }
    }
    return double(grey) / total;
}

// The GL context, the loaded shaders and the input picture are shared by the whole suite, since
// starting them compiles seven shaders. Tests read s_input and must not change it.
class FilterPresetChain : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_started = FilterShaders_Start(s_error);
        if (s_started)
            s_input = new Picture(FilterPreset_TestPicture(kWidth, kHeight));
    }
    static void TearDownTestSuite()
    {
        // Runs after a failed start as well: s_input is then still null, and FilterShaders_Stop
        // undoes whatever part of the start was reached.
        delete s_input;
        s_input = nullptr;
        FilterShaders_Stop();
    }
    // A fatal failure here makes GoogleTest skip the test body, so no test dereferences s_input
    // after a failed start.
    void SetUp() override { ASSERT_TRUE(s_started) << s_error; }

    static Picture Run(const FilterPresetValues& preset, double offset, bool kernelPositive)
    {
        return FilterPreset_Run(*s_input, FilterPreset_Passes(preset, kWidth, kHeight, offset, kernelPositive));
    }

    static bool s_started;
    static std::string s_error;
    static Picture* s_input;
};

bool FilterPresetChain::s_started = false;
std::string FilterPresetChain::s_error;
Picture* FilterPresetChain::s_input = nullptr;

TEST_F(FilterPresetChain, EveryPresetKeepsThePictureRecognisableAndSteady)
{
    const std::vector<double> original = BlockLuma(*s_input);
    for (const FilterPresetValues& preset : kFilterPresets)
    {
        SCOPED_TRACE(preset.name);
        const Picture frame = Run(preset, 3.7, true);
        // Both things that change between ticks differ here, the noise offset and the sign of the
        // kernel.
        const Picture next = Run(preset, 8.1, false); // a tick later
        const std::vector<double> blocks = BlockLuma(frame);
        // The bare defaults (never shown: every preset lowers the chromatic
        // strength from 0.5) separate the colours much more.
        const double least = std::string(preset.name) == "Defaults" ? 0.8 : 0.9;
        EXPECT_GT(Correlation(original, blocks), least) << "shapes and shading survive";
        // Correlation ignores overall level, so a picture dimmed evenly to a tenth would still
        // score 1; this ratio is what catches it.
        const double brightness = Mean(blocks) / Mean(original);
        EXPECT_GT(brightness, 0.6) << "not blacked out";
        EXPECT_LT(brightness, 1.25) << "not washed out";
        const std::vector<double> nextBlocks = BlockLuma(next);
        // The mean absolute change per block, in luma levels of 0..255. Absolute values keep
        // brighter and darker blocks from cancelling out.
        double flicker = 0;
        for (size_t i = 0; i < blocks.size(); i++)
            flicker += std::fabs(blocks[i] - nextBlocks[i]);
        EXPECT_LT(flicker / double(blocks.size()), 6.0) << "a tick does not make the picture jump";
        EXPECT_NE(frame.rgba, s_input->rgba) << "the filter does something";
    }
}

TEST_F(FilterPresetChain, BlackAndWhiteIsGreyApartFromColourFringes)
{
    const FilterPresetValues* bw = nullptr;
    const FilterPresetValues* base = nullptr;
    for (const FilterPresetValues& preset : kFilterPresets)
    {
        if (std::string(preset.name) == "BW")
            bw = &preset;
        if (std::string(preset.name) == "PresetBase")
            base = &preset;
    }
    ASSERT_NE(bw, nullptr);
    ASSERT_NE(base, nullptr);
    const Picture grey = Run(*bw, 3.7, true);
    EXPECT_GT(GreyShare(grey, 30), 0.85);
    // The chromatic pass comes after the television pass, so the zero saturation does not reach
    // the colour it separates. A share of exactly 1.0 would mean that this pass had no visible
    // effect.
    EXPECT_LT(GreyShare(grey, 30), 1.0) << "the chromatic pass still fringes edges";
    // The control for the checks above: without it, a chain that turned everything grey would pass
    // them.
    EXPECT_LT(GreyShare(Run(*base, 3.7, true), 30), 0.5) << "the colour presets keep colour";
}

} // namespace
