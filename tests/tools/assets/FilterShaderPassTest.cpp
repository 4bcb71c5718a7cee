// What each filter pass does to a known picture, run through the engine's
// shader, surface and texture built-ins with the values the filter uploads
// for a 640 x 360 window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/tools/assets/FilterShaderFixture.h"

namespace
{

// Every test picture has this size, and the fixed coordinates in the tests (edges, sample points,
// windows) are chosen for it. Changing it means working those out again.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr double kLines = 224;
// kLines is a double so that this divides as floating point and gives about 0.622. As integers,
// 224 / 360 would be 0 and the texel sizes below would divide by zero.
constexpr double kRatio = kLines / kHeight;
// Texel sizes of the composite, bleeding and television passes.
constexpr double kPixelAcross = 1.0 / (kWidth * kRatio);
// 360 * 0.622 is 224, so one step is 1/224 of the height; the step across is 1/398.2 of the width
// by the same ratio.
constexpr double kLineDown = 1.0 / (kHeight * kRatio);

// Signed change of one channel, a minus b: positive where a is brighter. Measure relies on the
// sign to tell brightening from darkening.
int Diff(const Picture& a, const Picture& b, int32_t x, int32_t y, int c)
{
    return int(a.At(x, y)[c]) - int(b.At(x, y)[c]);
}

// Compares red with green and green with blue, but not red with blue, so those two may lie up to
// twice the tolerance apart: 100, 102, 104 passes with tolerance 2.
bool Grey(const uint8_t* p, int tolerance)
{
    return std::abs(int(p[0]) - int(p[1])) <= tolerance && std::abs(int(p[1]) - int(p[2])) <= tolerance;
}

// Largest channel difference over the picture.
int MaxDifference(const Picture& a, const Picture& b)
{
    int worst = 0;
    // Every fourth byte is alpha and is skipped. The loop runs over the size of a, so b must be at
    // least as large.
    for (size_t i = 0; i < a.rgba.size(); i++)
        if (i % 4 != 3)
            worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

Picture ColourBars()
{
    Picture picture = Picture::Filled(kWidth, kHeight, 0, 0, 0);
    // Saturated colours from bright to dark, then a muted dark brown as the last bar.
    const uint8_t bars[][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {90, 60, 30}};
    // Multiplying before dividing keeps the bars gapless, since each one ends where the next
    // begins: bar 1 covers 80 to 160, bar 7 covers 560 to 640.
    for (int32_t i = 0; i < 8; i++)
        picture.FillRect(i * kWidth / 8, 0, (i + 1) * kWidth / 8, kHeight, bars[i][0], bars[i][1], bars[i][2]);
    return picture;
}

class FilterShaderPass : public ::testing::Test
{
  protected:
    // Runs once for the whole suite. The result is stored rather than asserted here, so that SetUp
    // can report it for each test.
    static void SetUpTestSuite() { s_started = FilterShaders_Start(s_error); }
    static void TearDownTestSuite() { FilterShaders_Stop(); }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no pass is run when the
    // start has failed.
    void SetUp() override { ASSERT_TRUE(s_started) << s_error; }

    // The arguments are the values the shader receives, not preset settings. Neutral is contrast 1
    // and 0 for the rest; saturation 1 gives grey and -1 strengthens colour. Brightness comes last
    // here, unlike in the upload list, so that it can be left out.
    static FilterPass Television(double contrast, double saturation, double sharpness, double brightness = 0)
    {
        return {kShdTelevision,
                {},
                {{"f_screenWidth", {kPixelAcross}},
                 {"f_brightness", {brightness}},
                 {"f_contrast", {contrast}},
                 {"f_saturation", {saturation}},
                 {"f_sharpness", {sharpness}}}};
    }
    // A larger kept means weaker lines: 1 leaves the picture as it was, 0 gives the darkest gaps.
    static FilterPass Scanline(double count, double kept)
    {
        // The width is scaled by the same factor as the height. With count 90 the factor is 0.25,
        // so the shader gets 160 by 90, four window pixels per unit both ways.
        return {
            kShdScanline,
            {{"t_texScanline", FilterShaders_PatternTexture(0)}},
            {{"f_screenWidth", {kWidth * (count / kHeight)}}, {"f_screenHeight", {count}}, {"f_magnetude", {kept}}}};
    }
    static FilterPass Tube(double distortion)
    {
        return {kShdTube, {{"t_texMask", FilterShaders_PatternTexture(29)}}, {{"f_magnetudeTube", {distortion}}}};
    }
    // The magnitude goes up as given, so the caller does the squaring: a preset value of 0.15 is
    // passed as 0.0225.
    static FilterPass Chromatic(double magnitude)
    {
        return {kShdChromatic,
                {{"t_texChromatic", FilterShaders_PatternTexture(20)}},
                {{"f_magnetudeChromatic", {magnitude}}}};
    }
    // One pass carries three independent layers, and a strength of 0 switches a layer off, which
    // lets a test look at one alone. Only the grain's offset can be varied; the static's stays at
    // 0. Static and dirt strengths are passed already squared.
    static FilterPass Noise(double noise, double offset, double staticMagnitude, double dirt)
    {
        return {kShdNoise,
                {{"t_texNoise", FilterShaders_PatternTexture(34)},
                 {"t_texStatic", FilterShaders_PatternTexture(32)},
                 {"t_texDirt", FilterShaders_PatternTexture(34)}},
                {{"f_magnetudeNoise", {noise}},
                 {"f_offsetNoise", {offset}},
                 {"f_magnetudeStatic", {staticMagnitude}},
                 {"f_offsetStatic", {0}},
                 {"f_magnetudeDirt", {dirt}}}};
    }
    // The two kernels are exact negatives of each other, so swapping them flips the sign of
    // whatever is scaled by them and leaves the rest alone.
    static FilterPass Composite(double distortion, double artifact, double fringing, bool positive)
    {
        return {kShdComposite,
                {},
                {{"f_screenWidth", {kPixelAcross}},
                 {"f_screenHeight", {kLineDown}},
                 {"f_distortion", {distortion}},
                 {"f_artifact", {artifact}},
                 {"f_fringing", {fringing}},
                 {"a_kernel", positive ? std::vector<double>{-1, 2, -1} : std::vector<double>{1, -2, 1}}}};
    }
    // Strength 0 must give the input back within rounding, and 1 is the strength used to look for
    // the trail.
    static FilterPass Bleeding(double bleeding)
    {
        return {kShdBleeding,
                {},
                {{"f_screenWidth", {kPixelAcross}}, {"f_screenHeight", {kLineDown}}, {"f_bleeding", {bleeding}}}};
    }

    // Static because SetUpTestSuite runs before there is any fixture object; the values are shared
    // by all tests of the suite.
    static bool s_started;
    static std::string s_error;
};

bool FilterShaderPass::s_started = false;
std::string FilterShaderPass::s_error;

// ---- television ----

TEST_F(FilterShaderPass, TelevisionAtSaturationOneGivesGrey)
{
    // The black-and-white preset's uploads: contrast 0.12 and saturation 0.
    const Picture output = FilterShaders_Run(ColourBars(), Television(1.25, 1.0, -1.0));
    // Checked first, and fatally, because the loop below reads pixels by window coordinates.
    ASSERT_EQ(output.rgba.size(), ColourBars().rgba.size());
    // A coarse grid is enough on flat vertical bars: a step of 3 across still lands many times in
    // each 80-pixel bar and close to its borders.
    for (int32_t y = 0; y < kHeight; y += 9)
        for (int32_t x = 0; x < kWidth; x += 3)
            ASSERT_TRUE(Grey(output.At(x, y), 2)) << x << "," << y;
    // Bars of different luma stay apart.
    EXPECT_GT(output.At(40, 100)[0], output.At(kWidth - 40, 100)[0] + 100) << "white above dark brown";
}

TEST_F(FilterShaderPass, TelevisionWithNeutralControlsChangesNothing)
{
    // The tolerance of 1 leaves room for rounding on the way through floating point and back to
    // bytes.
    const Picture input = ColourBars();
    EXPECT_LE(MaxDifference(FilterShaders_Run(input, Television(1.0, 0.0, 0.0)), input), 1);
}

TEST_F(FilterShaderPass, TelevisionContrastBrightnessAndSaturationAct)
{
    Picture input = Picture::Filled(kWidth, kHeight, 64, 64, 64);
    input.FillRect(kWidth / 2, 0, kWidth, kHeight, 192, 192, 192);
    // Painted last, over both halves, so row 30 shows the muted colour while row 200 still shows
    // the two greys.
    input.FillRect(0, 0, kWidth, 60, 150, 110, 100); // a muted colour
    const Picture contrast = FilterShaders_Run(input, Television(1.25, 0.0, 0.0));
    EXPECT_NEAR(contrast.At(100, 200)[0], 48, 2) << "(64 - 127.5) * 1.25 + 127.5";
    // The same formula on the bright side: (192 - 127.5) * 1.25 + 127.5 = 208.1. Testing both
    // sides shows that contrast turns about mid-grey and is not a plain gain.
    EXPECT_NEAR(contrast.At(500, 200)[0], 208, 2);
    const Picture brighter = FilterShaders_Run(input, Television(1.0, 0.0, 0.0, 0.1));
    // Brightness is a fraction of full scale: 0.1 adds 25.5, so 64 becomes about 89.5.
    EXPECT_NEAR(brighter.At(100, 200)[0], 64 + 25.5, 2);
    // Saturation 1 uploads -1: colour moves away from grey.
    const Picture vivid = FilterShaders_Run(input, Television(1.0, -1.0, 0.0));
    // Red and blue start 50 apart and should end about 100 apart, with 4 allowed for rounding. The
    // colour is muted so that doubling its distance from grey cannot hit 0 or 255, which would
    // shrink the gap.
    EXPECT_GT(vivid.At(100, 30)[0] - vivid.At(100, 30)[2], 2 * (150 - 100) - 4);
    EXPECT_TRUE(Grey(vivid.At(100, 200), 1)) << "grey stays grey";
}

TEST_F(FilterShaderPass, TelevisionSharpnessBlursBelowZeroAndSharpensAboveIt)
{
    // The edge lies between columns 319 and 320. The levels 64 and 192 leave room below and above,
    // so that undershoot and overshoot are not clipped away.
    Picture input = Picture::Filled(kWidth, kHeight, 64, 64, 64);
    input.FillRect(kWidth / 2, 0, kWidth, kHeight, 192, 192, 192);
    const Picture soft = FilterShaders_Run(input, Television(1.0, 0.0, -1.0));
    EXPECT_GT(soft.At(kWidth / 2 - 1, 100)[0], 64 + 10) << "the bright side spreads left";
    EXPECT_LT(soft.At(kWidth / 2, 100)[0], 192 - 10);
    EXPECT_NEAR(soft.At(100, 100)[0], 64, 1) << "flat areas keep their value";
    const Picture sharp = FilterShaders_Run(input, Television(1.0, 0.0, 0.3));
    EXPECT_LT(sharp.At(kWidth / 2 - 1, 100)[0], 64 - 5) << "undershoot before the edge";
    EXPECT_GT(sharp.At(kWidth / 2, 100)[0], 192 + 5) << "overshoot after it";
}

// ---- scanlines ----

TEST_F(FilterShaderPass, ScanlinesDarkenPeriodicRows)
{
    const Picture input = Picture::Filled(kWidth, kHeight, 128, 128, 128);
    // 90 lines on 360 rows: a period of exactly four rows.
    const Picture output = FilterShaders_Run(input, Scanline(90, 0.25));
    // Near the left edge, in the middle and near the right edge, so lines that held only in part
    // of the width would be caught.
    for (int32_t x : {5, 320, 631})
    {
        int darkest = 255;
        int brightest = 0;
        // Eighty rows are twenty whole periods, so the darkest and brightest phase are both met.
        // The comparison four rows on reads as far as row 123, well inside the picture.
        for (int32_t y = 40; y < 120; y++)
        {
            const int v = output.At(x, y)[0];
            ASSERT_NEAR(v, output.At(x, y + 4)[0], 2) << "period of four rows at " << x << "," << y;
            ASSERT_TRUE(Grey(output.At(x, y), 1));
            darkest = std::min(darkest, v);
            brightest = std::max(brightest, v);
        }
        EXPECT_GE(brightest, 120) << "the middle of a line keeps its brightness";
        // The bound is relative: with a brightest value of 120 the gap must be below 90.
        EXPECT_LT(darkest, brightest * 3 / 4) << "the gap between lines is dark";
    }
    // Nothing is left of the lines at magnitude 0 (upload 1).
    EXPECT_LE(MaxDifference(FilterShaders_Run(input, Scanline(90, 1.0)), input), 1);
    // Full scanlines (upload 0) are darker in the gaps than the preset's.
    const Picture full = FilterShaders_Run(input, Scanline(90, 0.0));
    int fullDarkest = 255;
    int presetDarkest = 255;
    // Four rows are one whole period, so the minimum finds the gap whatever its phase.
    for (int32_t y = 40; y < 44; y++)
    {
        // The explicit int is needed because the pixel is a uint8_t and std::min cannot deduce one
        // type from two.
        fullDarkest = std::min<int>(fullDarkest, full.At(320, y)[0]);
        presetDarkest = std::min<int>(presetDarkest, output.At(320, y)[0]);
    }
    EXPECT_LT(fullDarkest, presetDarkest);
}

// ---- tube ----

TEST_F(FilterShaderPass, TubeDarkensTheCornersAndBulgesThePicture)
{
    Picture input = Picture::Filled(kWidth, kHeight, 255, 255, 255);
    // This also makes the left corners black from the start, so the darkness checks below use only
    // points on the right, where the input is white.
    input.FillRect(0, 0, 128, kHeight, 0, 0, 0); // a boundary at 0.2 of the width
    const Picture output = FilterShaders_Run(input, Tube(0.3));
    for (auto [x, y] : {std::pair{kWidth - 3, 2}, {kWidth - 3, kHeight - 3}, {kWidth - 1, kHeight / 2}})
        EXPECT_LT(output.At(x, y)[0], 8) << x << "," << y;
    EXPECT_GT(output.At(kWidth / 2, kHeight / 2)[0], 245) << "the middle stays lit";
    EXPECT_LT(output.At(kWidth - 60, 40)[0], output.At(kWidth / 2, kHeight / 2)[0]) << "darker towards a corner";

    // The boundary (x 128) is drawn nearer the centre, about 133.
    auto boundary = [](const Picture& picture)
    {
        // Scans the middle row from the left for the first lit pixel. The result is -1 if there is
        // none, which fails the range checks below.
        for (int32_t x = 0; x < kWidth / 2; x++)
            if (picture.At(x, kHeight / 2)[0] > 100)
                return x;
        return -1;
    };
    // The edge starts 192 pixels left of the centre at 320; drawn at 133 it is 187 away. The range
    // leaves a few pixels for filtering.
    EXPECT_GE(boundary(output), 131);
    EXPECT_LE(boundary(output), 136);
    EXPECT_NEAR(boundary(FilterShaders_Run(input, Tube(0.0))), 128, 1) << "no bulge without distortion";
}

// ---- chromatic aberration ----

TEST_F(FilterShaderPass, ChromaticAberrationFringesEdgesWithColour)
{
    Picture input = Picture::Filled(kWidth, kHeight, 0, 0, 0);
    // The block is centred on (320, 180), so its left and right edges lie equally far from the
    // middle of the picture.
    input.FillRect(280, 140, 360, 220, 255, 255, 255);
    // The strongest preset value (0.15, sent squared).
    const Picture output = FilterShaders_Run(input, Chromatic(0.15 * 0.15));
    // Strongest red to blue gap on the middle row, from inclusive and to exclusive. Each window
    // used below reaches 8 pixels to either side of an edge, at 280 and 360.
    auto fringe = [&](int32_t from, int32_t to)
    {
        int strongest = 0;
        for (int32_t x = from; x < to; x++)
            strongest = std::max(strongest, std::abs(int(output.At(x, 180)[0]) - int(output.At(x, 180)[2])));
        return strongest;
    };
    EXPECT_GT(fringe(272, 288), 80) << "left edge";
    EXPECT_GT(fringe(352, 368), 80) << "right edge";
    EXPECT_TRUE(Grey(output.At(320, 180), 2)) << "inside stays white";
    // Grey alone would also accept black, so the level is checked as well; the same goes for the
    // point outside.
    EXPECT_GT(output.At(320, 180)[1], 250);
    EXPECT_TRUE(Grey(output.At(100, 180), 2)) << "far outside stays black";
    EXPECT_LT(output.At(100, 180)[0], 3);
    EXPECT_LE(MaxDifference(FilterShaders_Run(input, Chromatic(0.0)), input), 1);
}

// ---- noise, static, dirt ----

struct Change
{
    double meanAbsolute = 0;
    int largest = 0;
    int darkest = 0;   // most negative change
    int brightest = 0; // most positive change
    bool mono = true;  // equal in the three channels
    // Share of pixels, 0 to 1, whose red channel moved by more than 1.
    double changedShare = 0;
};

// Collects the figures from the red channel alone; green and blue serve only to decide mono. They
// describe all three channels only where mono is true, so tests check it beside them. Either
// argument may be a filtered picture, as when two outputs are compared.
Change Measure(const Picture& output, const Picture& input)
{
    Change change;
    double sum = 0;
    int changed = 0;
    for (int32_t y = 0; y < kHeight; y++)
    {
        for (int32_t x = 0; x < kWidth; x++)
        {
            const int d = Diff(output, input, x, y, 0);
            // Once one pixel fails, this stays false for the rest of the picture. The margin of 1
            // covers channels rounding differently.
            change.mono = change.mono && std::abs(d - Diff(output, input, x, y, 1)) <= 1 &&
                          std::abs(d - Diff(output, input, x, y, 2)) <= 1;
            sum += std::abs(d);
            change.largest = std::max(change.largest, std::abs(d));
            change.darkest = std::min(change.darkest, d);
            change.brightest = std::max(change.brightest, d);
            // Adds 1 when the comparison holds. A change of 1 counts as rounding, not as an
            // effect.
            changed += std::abs(d) > 1;
        }
    }
    change.meanAbsolute = sum / (kWidth * kHeight);
    change.changedShare = double(changed) / (kWidth * kHeight);
    return change;
}

TEST_F(FilterShaderPass, NoiseChangesPixelsByAboutItsMagnitude)
{
    const Picture input = Picture::Filled(kWidth, kHeight, 128, 128, 128);
    // Both signs are tried, and the limits use the absolute value, so a negative magnitude has to
    // give grain of the same strength.
    for (double magnitude : {0.32, -0.2, 0.125})
    {
        SCOPED_TRACE(magnitude);
        // For 0.32 the swing is 81.6: the mean change must lie between 9.8 and 28.6 and the
        // largest between 24.5 and 42.8. Evenly spread grain of half a swing either way would
        // average a quarter of it. From 128 none of this reaches black or white.
        const double swing = std::fabs(magnitude) * 255;
        const Change change = Measure(FilterShaders_Run(input, Noise(magnitude, 3.7, 0, 0)), input);
        EXPECT_TRUE(change.mono) << "grain is grey";
        EXPECT_GT(change.meanAbsolute, 0.12 * swing);
        EXPECT_LT(change.meanAbsolute, 0.35 * swing);
        EXPECT_LE(change.largest, 0.5 * swing + 2);
        EXPECT_GE(change.largest, 0.3 * swing);
        EXPECT_GT(change.changedShare, 0.5);
    }
    // A new offset (every tick) moves the grain; the same offset repeats it.
    const Picture a = FilterShaders_Run(input, Noise(0.32, 3.7, 0, 0));
    const Picture b = FilterShaders_Run(input, Noise(0.32, 8.1, 0, 0));
    // Compared byte for byte, without tolerance: equal uploads must give an identical picture.
    EXPECT_EQ(a.rgba, FilterShaders_Run(input, Noise(0.32, 3.7, 0, 0)).rgba);
    EXPECT_GT(Measure(a, b).changedShare, 0.5);
    // Nothing at all with every strength 0.
    EXPECT_LE(MaxDifference(FilterShaders_Run(input, Noise(0, 3.7, 0, 0)), input), 1);
}

TEST_F(FilterShaderPass, StaticOnlyBrightensAndDirtOnlyDarkens)
{
    const Picture input = Picture::Filled(kWidth, kHeight, 128, 128, 128);
    // The presets' static 0.1 and dirt 0.35, sent squared.
    const Change streaks = Measure(FilterShaders_Run(input, Noise(0, 3.7, 0.01, 0)), input);
    // The -1 allows for rounding only; static must not darken. The upper limit on the share keeps
    // it to streaks instead of lifting the whole picture.
    EXPECT_GE(streaks.darkest, -1);
    EXPECT_GE(streaks.brightest, 8);
    EXPECT_GT(streaks.changedShare, 0.01);
    EXPECT_LT(streaks.changedShare, 0.5);
    EXPECT_TRUE(streaks.mono);

    // 0.35 squared is 0.1225. The checks mirror those for static, with the sign turned round.
    const Change dirt = Measure(FilterShaders_Run(input, Noise(0, 3.7, 0, 0.35 * 0.35)), input);
    EXPECT_LE(dirt.brightest, 1);
    EXPECT_LE(dirt.darkest, -10);
    EXPECT_GT(dirt.changedShare, 0.01);
    EXPECT_LT(dirt.changedShare, 0.6) << "blotches, not a veil";
    EXPECT_TRUE(dirt.mono);
}

// ---- composite and bleeding ----

TEST_F(FilterShaderPass, CompositeSmearsChromaAcrossNeighbouringPixels)
{
    Picture input = Picture::Filled(kWidth, kHeight, 0, 0, 0);
    input.FillRect(kWidth / 2, 0, kWidth, kHeight, 200, 0, 0);
    const Picture output = FilterShaders_Run(input, Composite(0, 0, 0, true));
    // Column 318 is black in the input, so any red there has come across the edge at 320.
    const uint8_t* before = output.At(kWidth / 2 - 2, 180);
    EXPECT_GT(int(before[0]) - int(before[1]), 15) << "red reaches left of the edge";
    // Columns 60 and 580 are far from the edge, one on each side; flat colour must come through
    // nearly unchanged.
    for (int32_t x : {60, kWidth - 60})
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(output.At(x, 180)[c], input.At(x, 180)[c], 3) << x;
}

TEST_F(FilterShaderPass, CompositeFringesLumaEdgesAndItsArtefactsCrawlWithTheKernel)
{
    Picture edge = Picture::Filled(kWidth, kHeight, 0, 0, 0);
    edge.FillRect(kWidth / 2, 0, kWidth, kHeight, 255, 255, 255);
    const Picture plain = FilterShaders_Run(edge, Composite(0, 0, 0, true));
    const Picture fringed = FilterShaders_Run(edge, Composite(0, 0, 0.7, true));
    int plainColour = 0;
    int fringeColour = 0;
    // Sixteen columns, 312 to 327, centred on the edge. The same window measures both pictures, so
    // only the fringing value differs between the two maxima.
    for (int32_t x = kWidth / 2 - 8; x < kWidth / 2 + 8; x++)
    {
        plainColour = std::max(plainColour, std::abs(int(plain.At(x, 180)[0]) - int(plain.At(x, 180)[2])));
        fringeColour = std::max(fringeColour, std::abs(int(fringed.At(x, 180)[0]) - int(fringed.At(x, 180)[2])));
    }
    EXPECT_LE(plainColour, 3) << "a grey edge stays grey without fringing";
    EXPECT_GT(fringeColour, 30);

    // Fine detail: the artefacts change sign when the kernel alternates.
    Picture stripes = Picture::Filled(kWidth, kHeight, 0, 0, 0);
    // Three white and three black columns in turn give luma detail across the whole width, so a
    // kernel change shows in many pixels and not just at one edge.
    for (int32_t x = 0; x < kWidth; x += 6)
        stripes.FillRect(x, 0, x + 3, kHeight, 255, 255, 255);
    const Picture positive = FilterShaders_Run(stripes, Composite(0, 0.2, 0, true));
    const Picture negative = FilterShaders_Run(stripes, Composite(0, 0.2, 0, false));
    EXPECT_GT(Measure(positive, negative).changedShare, 0.2);
    // This also shows that the difference above comes from the artefact value, as the kernel is
    // the only other thing that varies.
    EXPECT_EQ(FilterShaders_Run(stripes, Composite(0, 0, 0, true)).rgba,
              FilterShaders_Run(stripes, Composite(0, 0, 0, false)).rgba)
        << "without artefacts or distortion the kernel changes nothing";
}

TEST_F(FilterShaderPass, BleedingTrailsChromaToTheRightAndKeepsLuma)
{
    Picture input = Picture::Filled(kWidth, kHeight, 128, 128, 128);
    // The block covers columns 200 to 279, reddish on mid-grey, so the surroundings can take on
    // colour in either direction without clipping.
    input.FillRect(200, 0, 280, kHeight, 200, 40, 40);
    const Picture output = FilterShaders_Run(input, Bleeding(1.0));
    // Columns 284 and 196 are each about four pixels outside the block, one on either side, so the
    // two checks compare like with like.
    const uint8_t* after = output.At(284, 180);
    const uint8_t* before = output.At(196, 180);
    EXPECT_GT(int(after[0]) - int(after[1]), 15) << "red trails to the right";
    EXPECT_LE(std::abs(int(before[0]) - int(before[1])), 4) << "not to the left";
    // The grey here may turn reddish but not much brighter or darker: only the colour part moves.
    EXPECT_NEAR(output.Luma(284, 180), input.Luma(284, 180), 6);
    // Column 203 is just inside the block, where colour is drawn from the grey to its left, so red
    // must fall below 190.
    EXPECT_LT(output.At(203, 180)[0], input.At(203, 180)[0] - 10) << "the block's left edge gives up colour";
    EXPECT_LE(MaxDifference(FilterShaders_Run(input, Bleeding(0.0)), input), 2);
}

} // namespace
