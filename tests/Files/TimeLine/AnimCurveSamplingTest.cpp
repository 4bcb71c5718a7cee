// Curve channels: the sample tables of the three channel types (sizes, hand
// computed samples, the smooth type's value normalisation and x clamp), the
// interpolation with its clamp, extrapolation and equal-x interval, tables
// too small to search, the console lines of channels with too few points,
// and the lazy rebuild by change stamps.
#include "AnimCurveTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

using curvetest::CurveTest;
using curvetest::NewChannel;
using curvetest::PointSpec;
using curvetest::SamplesOf;

constexpr const char* kSmoothMessage =
    "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n";
constexpr const char* kBezierMessage = "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n";

// n points spread over [0, 1] with values 0, 1, 2 ...
std::vector<PointSpec> Spread(int32_t n)
{
    std::vector<PointSpec> points;
    for (int32_t i = 0; i < n; ++i)
        points.push_back({n > 1 ? float(i) / float(n - 1) : 0.0f, float(i)});
    return points;
}

// ---- Sample tables ----------------------------------------------------------------------

using CurveSamplesTest = CurveTest;

TEST_F(CurveSamplesTest, TableSizeFollowsTypeIterationsAndPointCount)
{
    struct Case
    {
        int32_t type;
        int32_t iterations;
        int32_t points;
        int32_t samples;
    };
    const Case cases[] = {
        {kCurveChannelBezier, 16, 3, 65}, // 2k(n - 1) + 1
        {kCurveChannelBezier, 1, 2, 3},   //
        {kCurveChannelBezier, 0, 4, 1},   // no steps: the last point only
        {kCurveChannelBezier, -3, 4, 1},  //
        {kCurveChannelSmooth, 16, 3, 33}, // k(n - 1) + 1
        {kCurveChannelSmooth, 5, 2, 6},   //
        {kCurveChannelSmooth, 0, 3, 1},   // the last point only
        {kCurveChannelSmooth, -1, 3, 1},  //
        {kCurveChannelLinear, 16, 3, 3},  // one per point
        {kCurveChannelLinear, 16, 1, 1},  //
        {7, 16, 4, 4},                    // an unknown type samples as linear
        {-1, 16, 2, 2},                   //
    };
    for (const Case& c : cases)
    {
        CAnimCurveChannel* channel = NewChannel(c.type, c.iterations, Spread(c.points));
        const std::vector<CurveSample> samples = SamplesOf(channel);
        ASSERT_EQ(int32_t(samples.size()), c.samples) << "type " << c.type << " k " << c.iterations;
        EXPECT_EQ(samples.back().x, float(c.points > 1 ? 1.0f : 0.0f)) << "type " << c.type;
        EXPECT_EQ(samples.back().y, float(c.points - 1)) << "type " << c.type;
    }
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(CurveSamplesTest, LinearSamplesAreThePointsInOrder)
{
    CAnimCurveChannel* channel = NewChannel(kCurveChannelLinear, 16, {{0.0f, 2.0f}, {0.25f, -4.0f}, {1.0f, 10.0f}});
    const std::vector<CurveSample> samples = SamplesOf(channel);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[1].x, 0.25f);
    EXPECT_EQ(samples[1].y, -4.0f);
}

TEST_F(CurveSamplesTest, BezierPiecesFollowTheHandlesAsOffsetsFromTheirPoints)
{
    // One piece, two steps: t = 0 and t = 0.5, then the last point. At
    // t = 0.5 the cubic is (P0 + 3 C1 + 3 C2 + P3) / 8 with C1 = (0.25, 1)
    // and C2 = (0.75, 1).
    CAnimCurveChannel* channel =
        NewChannel(kCurveChannelBezier, 1, {{0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 1.0f}, {1.0f, 0.0f, -0.25f, 1.0f}});
    const std::vector<CurveSample> samples = SamplesOf(channel);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].x, 0.0f);
    EXPECT_EQ(samples[0].y, 0.0f);
    EXPECT_EQ(samples[1].x, 0.5f);
    EXPECT_EQ(samples[1].y, 0.75f);
    EXPECT_EQ(samples[2].x, 1.0f);
    EXPECT_EQ(samples[2].y, 0.0f);

    // With three points each piece starts at its own first point.
    CAnimCurveChannel* three = NewChannel(kCurveChannelBezier, 2, {{0.0f, 1.0f}, {0.5f, 3.0f}, {1.0f, 2.0f}});
    const std::vector<CurveSample> table = SamplesOf(three);
    ASSERT_EQ(table.size(), 9u);
    EXPECT_EQ(table[4].x, 0.5f);
    EXPECT_EQ(table[4].y, 3.0f);
}

// ---- Smooth sampling ------------------------------------------------------------------------

// Four points one unit apart once the values are normalised make the middle
// piece's knots uniform, where the curve is the plain Catmull-Rom spline:
// at u = 1/4 the weights are (-9, 111, 29, -3) / 128, at u = 1/2
// (-1, 9, 9, -1) / 16. The fifth point only sets the value range.
TEST_F(CurveSamplesTest, SmoothNormalisesWideValueRangesAndMapsTheResultBack)
{
    struct Case
    {
        const char* what;
        float offset; // added to every value
    };
    const Case cases[] = {{"from 0", 0.0f}, {"from 3", 3.0f}, {"from -20", -20.0f}};
    for (const Case& c : cases)
    {
        // Normalised: (0, 0), (0.6, 0.8), (1.6, 0.8), (2.2, 0), (3.2, 1).
        const float o = c.offset;
        CAnimCurveChannel* channel = NewChannel(
            kCurveChannelSmooth, 4, {{0.0f, o}, {0.6f, o + 8.0f}, {1.6f, o + 8.0f}, {2.2f, o}, {3.2f, o + 10.0f}});
        const std::vector<CurveSample> samples = SamplesOf(channel);
        ASSERT_EQ(samples.size(), 17u) << c.what;
        EXPECT_NEAR(samples[4].x, 0.6f, 1e-6) << c.what;
        EXPECT_NEAR(samples[4].y, o + 8.0f, 1e-4) << c.what;
        EXPECT_NEAR(samples[5].x, 0.83125f, 1e-5) << c.what;
        EXPECT_NEAR(samples[5].y, o + 8.75f, 1e-4) << c.what;
        EXPECT_NEAR(samples[6].x, 1.1f, 1e-5) << c.what;
        EXPECT_NEAR(samples[6].y, o + 9.0f, 1e-4) << c.what;
        EXPECT_NEAR(samples[7].x, 1.36875f, 1e-5) << c.what;
        EXPECT_NEAR(samples[7].y, o + 8.75f, 1e-4) << c.what;
    }
}

TEST_F(CurveSamplesTest, SmoothShiftsButDoesNotScaleRangesUpToOne)
{
    // The same shape with values 5 + (0, 0.8, 0.8, 0): scaling the range 0.8
    // up to 1 would change the knots and bend the piece differently.
    CAnimCurveChannel* channel =
        NewChannel(kCurveChannelSmooth, 4, {{0.0f, 5.0f}, {0.6f, 5.8f}, {1.6f, 5.8f}, {2.2f, 5.0f}});
    const std::vector<CurveSample> samples = SamplesOf(channel);
    ASSERT_EQ(samples.size(), 13u);
    EXPECT_NEAR(samples[5].x, 0.83125f, 1e-5);
    EXPECT_NEAR(samples[5].y, 5.875f, 1e-5);
    EXPECT_NEAR(samples[6].y, 5.9f, 1e-5);
}

TEST_F(CurveSamplesTest, SmoothOnCollinearPointsStaysOnTheirLineAndStartsEachPieceAtItsPoint)
{
    CAnimCurveChannel* channel = NewChannel(kCurveChannelSmooth, 8, {{0.0f, 0.0f}, {0.5f, 5.0f}, {1.0f, 10.0f}});
    const std::vector<CurveSample> samples = SamplesOf(channel);
    ASSERT_EQ(samples.size(), 17u);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(samples[i].y, 10.0f * samples[i].x, 1e-4) << "sample " << i;
    EXPECT_EQ(samples[0].x, 0.0f);
    EXPECT_NEAR(samples[8].x, 0.5f, 1e-6);
    EXPECT_NEAR(samples[8].y, 5.0f, 1e-5);
    EXPECT_EQ(samples[16].x, 1.0f);
    EXPECT_EQ(samples[16].y, 10.0f);
}

TEST_F(CurveSamplesTest, SmoothSampleXNeverGoesBackNorPassesThePieceEnd)
{
    // Points close in x with large value jumps: unclamped, the curve turns
    // back in x inside the first two pieces and overshoots their ends.
    const std::vector<std::vector<PointSpec>> shapes = {
        {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.15f, 0.0f}, {1.0f, 1.0f}},
        {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.52f, 0.0f}, {1.0f, 1.0f}},
        {{0.0f, 0.0f}, {0.2f, 10.0f}, {0.25f, -10.0f}, {0.3f, 10.0f}, {1.0f, 0.0f}},
    };
    constexpr int32_t kIterations = 16;
    for (size_t s = 0; s < shapes.size(); ++s)
    {
        const std::vector<PointSpec>& points = shapes[s];
        CAnimCurveChannel* channel = NewChannel(kCurveChannelSmooth, kIterations, points);
        const std::vector<CurveSample> samples = SamplesOf(channel);
        ASSERT_EQ(samples.size(), (points.size() - 1) * kIterations + 1) << "shape " << s;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const size_t piece = std::min(i / kIterations, points.size() - 2);
            EXPECT_GE(samples[i].x, points[piece].posx) << "shape " << s << " sample " << i;
            EXPECT_LE(samples[i].x, points[piece + 1].posx) << "shape " << s << " sample " << i;
            if (i > 0)
            {
                EXPECT_GE(samples[i].x, samples[i - 1].x) << "shape " << s << " sample " << i;
            }
        }
    }
}

// ---- Evaluation -------------------------------------------------------------------------------

using CurveEvaluateTest = CurveTest;

TEST_F(CurveEvaluateTest, InterpolatesBetweenTheSamplesFoundByTheSearch)
{
    // Nine samples y = (8x)^2: every interval, hit at its ends and middle,
    // takes the search down every branch.
    std::vector<PointSpec> points;
    for (int32_t i = 0; i <= 8; ++i)
        points.push_back({float(i) / 8.0f, float(i * i)});
    CAnimCurveChannel* channel = NewChannel(kCurveChannelLinear, 16, points);
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(channel->Evaluate(float(i) / 8.0f), float(i * i)) << "at point " << i;
        EXPECT_EQ(channel->Evaluate((float(i) + 0.5f) / 8.0f), float(i * i + (i + 1) * (i + 1)) / 2.0f)
            << "inside interval " << i;
    }
    EXPECT_EQ(channel->Evaluate(1.0f), 64.0f);
}

TEST_F(CurveEvaluateTest, ClampsXToTheUnitRangeAndExtrapolatesBeyondTheSamples)
{
    struct Case
    {
        const char* what;
        std::vector<PointSpec> points;
        float x;
        float expected;
    };
    const std::vector<PointSpec> unit = {{0.0f, 2.0f}, {0.25f, 4.0f}, {1.0f, 10.0f}};
    const std::vector<PointSpec> inner = {{0.25f, 1.0f}, {0.5f, 3.0f}, {0.75f, 4.0f}};
    const Case cases[] = {
        {"below 0 reads as 0", unit, -0.5f, 2.0f},
        {"above 1 reads as 1", unit, 2.0f, 10.0f},
        {"inside", unit, 0.625f, 7.0f},
        {"before the first sample", inner, 0.0f, -1.0f},
        {"below 0 before the first sample", inner, -3.0f, -1.0f},
        {"after the last sample", inner, 1.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        CAnimCurveChannel* channel = NewChannel(kCurveChannelLinear, 16, c.points);
        EXPECT_FLOAT_EQ(channel->Evaluate(c.x), c.expected) << c.what;
    }
}

TEST_F(CurveEvaluateTest, AnIntervalOfTwoSamplesAtOneXGivesTheFirstValue)
{
    struct Case
    {
        const char* what;
        std::vector<PointSpec> points;
        float x;
        float expected;
    };
    const std::vector<PointSpec> step = {{0.0f, 1.0f}, {0.5f, 2.0f}, {0.5f, 7.0f}};
    const std::vector<PointSpec> column = {{0.3f, 4.0f}, {0.3f, 9.0f}};
    const Case cases[] = {
        {"right of a step", step, 0.75f, 2.0f},  {"at the step", step, 0.5f, 2.0f},
        {"left of the step", step, 0.25f, 1.5f}, {"a column, left", column, 0.0f, 4.0f},
        {"a column, right", column, 1.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        CAnimCurveChannel* channel = NewChannel(kCurveChannelLinear, 16, c.points);
        const float value = channel->Evaluate(c.x);
        EXPECT_FALSE(std::isnan(value)) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

TEST_F(CurveEvaluateTest, TablesTooSmallToSearchGiveTheirOnlyValueOrZero)
{
    struct Case
    {
        const char* what;
        int32_t type;
        int32_t iterations;
        std::vector<PointSpec> points;
        int32_t samples;
        float expected;
    };
    const Case cases[] = {
        {"linear, no points", kCurveChannelLinear, 16, {}, 0, 0.0f},
        {"linear, one point", kCurveChannelLinear, 16, {{0.3f, 7.0f}}, 1, 7.0f},
        {"smooth, one point", kCurveChannelSmooth, 16, {{0.3f, 7.0f}}, 0, 0.0f},
        {"bezier, no points", kCurveChannelBezier, 16, {}, 0, 0.0f},
        {"smooth, no iterations", kCurveChannelSmooth, 0, {{0.0f, 1.0f}, {1.0f, -6.0f}}, 1, -6.0f},
        {"bezier, no iterations", kCurveChannelBezier, 0, {{0.0f, 1.0f}, {0.5f, 2.5f}}, 1, 2.5f},
    };
    for (const Case& c : cases)
    {
        CAnimCurveChannel* channel = NewChannel(c.type, c.iterations, c.points);
        for (const float x : {-1.0f, 0.0f, 0.3f, 0.9f, 2.0f})
            EXPECT_EQ(channel->Evaluate(x), c.expected) << c.what << " at " << x;
        EXPECT_EQ(channel->sampleCount, c.samples) << c.what;
    }
    TakeConsole();
}

TEST_F(CurveEvaluateTest, SmoothAndBezierWithTooFewPointsSayWhyOnEveryRebuild)
{
    struct Case
    {
        int32_t type;
        int32_t points;
        const char* message;
    };
    const Case cases[] = {
        {kCurveChannelSmooth, 0, kSmoothMessage},
        {kCurveChannelSmooth, 1, kSmoothMessage},
        {kCurveChannelBezier, 0, kBezierMessage},
        {kCurveChannelBezier, 1, kBezierMessage},
        {kCurveChannelLinear, 0, ""},
        {kCurveChannelLinear, 1, ""},
    };
    for (const Case& c : cases)
    {
        CAnimCurveChannel* channel = NewChannel(c.type, 16, Spread(c.points));
        channel->Evaluate(0.5f);
        int32_t count = -1;
        channel->GetSamples(&count);
        const std::string twice = std::string(c.message) + c.message;
        EXPECT_EQ(TakeConsole(), twice) << "type " << c.type << ", " << c.points << " points";
        EXPECT_EQ(count, c.type == kCurveChannelLinear ? c.points : 0);
    }
}

TEST_F(CurveEvaluateTest, ChannelsNeedingTooManySamplesKeepNoneAndSaySo)
{
    CAnimCurveChannel* channel = NewChannel(kCurveChannelBezier, 0x40000000, Spread(3));
    EXPECT_EQ(channel->Evaluate(0.5f), 0.0f);
    EXPECT_EQ(channel->sampleCount, 0);
    EXPECT_EQ(TakeConsole(),
              "Animation curve channel would need 4294967297 samples, more than 4194304; it keeps none\n");

    CAnimCurveChannel* smooth = NewChannel(kCurveChannelSmooth, 0x7FFFFFFF, Spread(2));
    EXPECT_EQ(smooth->Evaluate(0.5f), 0.0f);
    EXPECT_EQ(TakeConsole(),
              "Animation curve channel would need 2147483648 samples, more than 4194304; it keeps none\n");
}

// The same number, NaN matching NaN.
bool SameValue(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Points holding numbers that are not finite still give full tables, and
// every evaluation answers with what float arithmetic makes of them: a
// linear channel carries the point's value between its neighbours, and the
// other types, whose sampling mixes every point, answer NaN everywhere.
// Nothing is converted to an integer on the way (the sanitizer build checks
// every conversion).
TEST_F(CurveEvaluateTest, NonFiniteNumbersGiveFullTablesAndAnAnswer)
{
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    const float odd[] = {nan, inf, -inf};
    constexpr float kBetween = 0.25f; // between the finite first point and the odd second
    for (const int32_t type : {kCurveChannelLinear, kCurveChannelSmooth, kCurveChannelBezier})
    {
        for (const float bad : odd)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " with " << bad);
            CAnimCurveChannel* channel =
                NewChannel(type, 4, {{0.0f, 1.0f}, {0.5f, bad, bad, bad, bad, bad}, {bad, 2.0f}, {1.0f, bad}});
            const int32_t expected = type == kCurveChannelLinear ? 4 : type == kCurveChannelSmooth ? 13 : 25;
            for (const float x : {nan, inf, -inf})
                EXPECT_TRUE(std::isnan(channel->Evaluate(x))) << "at " << x;
            const float between = channel->Evaluate(kBetween);
            EXPECT_TRUE(SameValue(between, type == kCurveChannelLinear ? bad : nan)) << between;
            EXPECT_EQ(channel->sampleCount, expected);
        }
    }
}

// On finite points an infinite position is held at the nearer end; a
// position that is NaN answers NaN.
TEST_F(CurveEvaluateTest, InfinitePositionsHoldAtTheEndsAndNaNAnswersNaN)
{
    for (const int32_t type : {kCurveChannelLinear, kCurveChannelSmooth, kCurveChannelBezier})
    {
        SCOPED_TRACE(type);
        CAnimCurveChannel* channel = NewChannel(type, 4, {{0.0f, 1.0f}, {0.5f, 3.0f}, {1.0f, 2.0f}});
        EXPECT_EQ(channel->Evaluate(-HUGE_VALF), 1.0f);
        EXPECT_EQ(channel->Evaluate(HUGE_VALF), 2.0f);
        EXPECT_TRUE(std::isnan(channel->Evaluate(std::nanf(""))));
    }
}

// ---- Lazy rebuild ------------------------------------------------------------------------------

using CurveRebuildTest = CurveTest;

// A rebuild is seen by a marker value written into the first sample: it
// survives exactly as long as the table is not rebuilt.
constexpr float kMarker = 12345.0f;

TEST_F(CurveRebuildTest, APointChangeRebuildsOnceAtTheNextEvaluation)
{
    CAnimCurveChannel* channel = NewChannel(kCurveChannelLinear, 16, {{0.0f, 1.0f}, {1.0f, 3.0f}});
    CCurvePoint* first = channel->points[0];
    EXPECT_EQ(channel->Evaluate(0.5f), 2.0f);
    const int32_t built = channel->modifiedStamp;
    channel->samples[0].y = kMarker;

    // Nothing changed: neither evaluation touches the table.
    channel->Evaluate(0.5f);
    channel->Evaluate(0.25f);
    EXPECT_EQ(channel->samples[0].y, kMarker);
    EXPECT_EQ(channel->modifiedStamp, built);

    // Another object's change moves the counter; the points are asked again,
    // and none of them changed.
    auto* other = new CCurvePoint();
    other->MarkChanged();
    channel->Evaluate(0.5f);
    EXPECT_EQ(channel->samples[0].y, kMarker);

    // The point changes right after the check: the next evaluation rebuilds.
    first->value = 5.0f;
    first->MarkChanged();
    EXPECT_EQ(channel->Evaluate(0.5f), 4.0f);
    EXPECT_GT(channel->modifiedStamp, built);
    EXPECT_GE(channel->modifiedStamp, first->modifiedStamp);

    // ... once.
    channel->samples[0].y = kMarker;
    channel->Evaluate(0.5f);
    channel->Evaluate(0.75f);
    EXPECT_EQ(channel->samples[0].y, kMarker);
}

TEST_F(CurveRebuildTest, AChangeRightAfterTheFirstBuildIsSeen)
{
    CAnimCurveChannel* channel = NewChannel(kCurveChannelLinear, 16, {{0.0f, 0.0f}, {1.0f, 2.0f}});
    EXPECT_EQ(channel->Evaluate(1.0f), 2.0f);
    channel->points[1]->value = 6.0f;
    channel->points[1]->MarkChanged();
    EXPECT_EQ(channel->Evaluate(1.0f), 6.0f);
}

TEST_F(CurveRebuildTest, GetSamplesBringsTheTableUpToDateAsEvaluateDoes)
{
    CAnimCurveChannel* channel = NewChannel(kCurveChannelSmooth, 2, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    int32_t count = 0;
    const CurveSample* samples = channel->GetSamples(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(samples[2].y, 1.0f);

    channel->points[1]->value = 0.5f;
    channel->points[1]->MarkChanged();
    samples = channel->GetSamples(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(samples[2].y, 0.5f);

    // An emptied table (a new type or iteration count) is built again.
    channel->iterations = 4;
    channel->ClearSamples();
    samples = channel->GetSamples(&count);
    EXPECT_EQ(count, 5);
}

TEST_F(CurveRebuildTest, TheCurvesChangeQueryRebuildsAChangedChannelAndTakesItsStamp)
{
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    ASSERT_NE(curve, nullptr);
    CAnimCurveChannel* channel = NewChannel(kCurveChannelLinear, 16, {{0.0f, 0.0f}, {1.0f, 2.0f}});
    CAnimCurveChannel* const list[] = {nullptr, channel};
    ASSERT_TRUE(curve->SetChannels(list, 2));
    channel->Evaluate(0.5f);
    curve->HasChangedSince(0);
    const int32_t seen = curve->modifiedStamp;
    EXPECT_FALSE(curve->HasChangedSince(seen));
    channel->samples[0].y = kMarker;

    CCurvePoint* point = channel->points[0];
    point->value = 1.0f;
    point->MarkChanged();
    EXPECT_TRUE(curve->HasChangedSince(seen));
    EXPECT_EQ(curve->modifiedStamp, point->modifiedStamp);
    EXPECT_EQ(channel->modifiedStamp, point->modifiedStamp);
    // The query rebuilt the samples; evaluating does not do it again.
    EXPECT_EQ(channel->samples[0].y, 1.0f);
    channel->samples[0].y = kMarker;
    EXPECT_EQ(channel->Evaluate(1.0f), 2.0f);
    EXPECT_EQ(channel->samples[0].y, kMarker);
}

} // namespace
