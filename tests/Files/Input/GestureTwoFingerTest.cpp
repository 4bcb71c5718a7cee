// Two-finger gestures by injection on devices 0 and 1: pinches (apart, the
// same way, from one point) and rotations (start, turning, crossing angle 0).
#include "tests/Files/Input/GestureFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace gesturetest;
using Subs = std::vector<int32_t>;

// Far from the instance, so only the global events run.
constexpr int32_t kCentreX = 300;
constexpr int32_t kCentreY = 300;

class GestureTwoFinger : public GestureTest
{
  protected:
    void SetUp() override
    {
        GestureTest::SetUp();
        LoadListener(AllSubs());
    }

    // The runs of the pinch (70..73) or rotate (74..76) global events.
    static std::vector<GestureRun> Only(const std::vector<GestureRun>& runs, int32_t low, int32_t high)
    {
        std::vector<GestureRun> kept;
        for (const GestureRun& run : runs)
            if (run.number >= low && run.number <= high)
                kept.push_back(run);
        return kept;
    }

    static std::vector<GestureRun> Pinch(const std::vector<GestureRun>& runs) { return Only(runs, 70, 73); }
    static std::vector<GestureRun> Rotate(const std::vector<GestureRun>& runs) { return Only(runs, 74, 76); }

    // Both fingers placed, then moved through the given x positions (y
    // fixed); the pinch runs of all steps.
    std::vector<GestureRun> MoveBoth(const std::vector<std::pair<int32_t, int32_t>>& xs)
    {
        std::vector<GestureRun> all;
        for (const auto& [a, b] : xs)
        {
            Finger(0, a, kCentreY);
            Finger(1, b, kCentreY);
            for (const GestureRun& run : Pinch(Step()))
                all.push_back(run);
        }
        return all;
    }

    // Finger 0 at the centre, finger 1 at `radius` pixels from it, the line
    // between them at `degrees` as the window sees it (y down, so the
    // angle grows clockwise on screen); one step.
    std::vector<GestureRun> Turn(double degrees, double radius = 200.0)
    {
        const double r = degrees * std::numbers::pi / 180.0;
        Finger(0, kCentreX, kCentreY);
        Finger(1, kCentreX + int32_t(std::lround(radius * std::cos(r))),
               kCentreY + int32_t(std::lround(radius * std::sin(r))));
        return Rotate(Step());
    }
};

TEST_F(GestureTwoFinger, MovingApartPinchesOutAndLiftingEndsIt)
{
    std::vector<GestureRun> runs = MoveBoth({{290, 310}, {280, 320}, {270, 330}, {260, 340}});
    ASSERT_EQ(Numbers(runs), (Subs{70, 72}));
    EXPECT_EQ(runs[0].data.at("relativescale"), 1.0);
    EXPECT_GT(runs[1].data.at("relativescale"), 1.0);
    EXPECT_NEAR(runs[1].data.at("absolutescale"), 80.0 / 60.0, 1e-6);
    EXPECT_EQ(runs[1].keys.size(), 23u);
    EXPECT_EQ(runs[1].data.at("touch2"), 1.0);
    // The midpoint stays that of the start.
    EXPECT_EQ(runs[1].data.at("rawmidpointX"), 300.0);

    // Together again: pinch in.
    runs = MoveBoth({{280, 320}});
    ASSERT_EQ(Numbers(runs), (Subs{71}));
    EXPECT_LT(runs[0].data.at("relativescale"), 1.0);

    Lift(1);
    runs = Pinch(Step());
    ASSERT_EQ(Numbers(runs), (Subs{73}));
    EXPECT_EQ(runs[0].data.at("relativescale"), 1.0);
    EXPECT_EQ(runs[0].data.at("absolutescale"), 1.0);
}

TEST_F(GestureTwoFinger, MovingTheSameWayStartsNoPinch)
{
    const std::vector<GestureRun> runs = MoveBoth({{290, 310}, {300, 320}, {310, 330}, {320, 340}, {330, 350}});
    EXPECT_TRUE(runs.empty());
}

TEST_F(GestureTwoFinger, FingersAtOnePointWhenThePinchStartsNeverScale)
{
    // Finger 0 runs onto finger 1, then away again.
    std::vector<GestureRun> runs = MoveBoth({{200, 340}, {300, 340}, {340, 340}, {300, 340}, {250, 340}});
    EXPECT_EQ(Numbers(runs), (Subs{70}));
    Lift(0);
    runs = Pinch(Step());
    EXPECT_EQ(Numbers(runs), (Subs{73}));
}

TEST_F(GestureTwoFinger, TurningStartsARotationAfterTheRotateTime)
{
    std::vector<GestureRun> runs;
    // Two degrees a step: 5 degrees are passed within three steps, but no
    // rotation starts before 0.16 s of history.
    int step = 0;
    for (; step < 9; ++step)
        EXPECT_TRUE(Turn(90.0 + 2.0 * step).empty()) << step;
    for (; step < 14 && runs.empty(); ++step)
        runs = Turn(90.0 + 2.0 * step);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(Numbers(runs), (Subs{74}));
    EXPECT_EQ(runs[0].data.at("absoluteangle"), 0.0);
    EXPECT_EQ(runs[0].keys.size(), 23u);

    runs = Turn(90.0 + 2.0 * step);
    ASSERT_EQ(Numbers(runs), (Subs{75}));
    EXPECT_NEAR(runs[0].data.at("relativeangle"), 2.0, 0.5);
    EXPECT_NEAR(runs[0].data.at("absoluteangle"), 2.0, 0.5);

    Lift(0);
    runs = Rotate(Step());
    ASSERT_EQ(Numbers(runs), (Subs{76}));
    EXPECT_NEAR(runs[0].data.at("absoluteangle"), 2.0, 0.5);
}

TEST_F(GestureTwoFinger, TurningThroughAngleZeroHasNoJump)
{
    std::vector<GestureRun> runs;
    for (int step = 0; step < 30; ++step)
        for (const GestureRun& run : Turn(-30.0 + 2.0 * step))
            runs.push_back(run);
    ASSERT_FALSE(runs.empty());
    double last = 0.0;
    for (const GestureRun& run : runs)
    {
        if (run.number != 75)
            continue;
        EXPECT_NEAR(run.data.at("relativeangle"), 2.0, 0.5);
        last = run.data.at("absoluteangle");
    }
    EXPECT_GT(last, 20.0);
    EXPECT_LT(last, 60.0);
}

} // namespace
