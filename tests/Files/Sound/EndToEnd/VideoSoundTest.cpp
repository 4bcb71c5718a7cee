// A video's sound on the whole road: decoded by video_draw, resampled and
// queued on a play queue, mixed, and written by the system library.
#include "tests/Files/Sound/EndToEnd/AudioRoadFixture.h"

#include "Files/Video/VideoBuiltins.h"
#include "tools/video/TestClipLayout.h"

#include <cmath>
#include <filesystem>

namespace audioroad
{
namespace
{

constexpr int kMeasureMs = 250;
constexpr double kFrequencyTolerance = 8.0;
constexpr double kAudibleLevel = 0.02;
// Draws before the measurement: the queue then holds more sound than the
// measured span.
constexpr int kDraws = 20;

WaveCheck Tone(double frequency)
{
    return [frequency](const CapturedWave& wave)
    {
        return std::fabs(CapturedWave_DominantFrequency(wave, 0) - frequency) < kFrequencyTolerance &&
               CapturedWave_Level(wave, 0) > kAudibleLevel;
    };
}

double CallVideo(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args)
{
    RValue result = RValue_MakeUndefined();
    handler(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    const double value = RValue_Kind(&result) == kRValueReal ? result.val : 0.0;
    RValue_DropRef(&result);
    for (RValue& arg : args)
        RValue_DropRef(&arg);
    return value;
}

class VideoSound : public AudioRoad
{
  protected:
    void TearDown() override
    {
        Video_Reset();
        AudioRoad::TearDown();
    }
};

TEST_F(VideoSound, TheClipsToneReachesTheOutput)
{
    std::filesystem::copy_file(std::filesystem::path(ZK_TEST_CLIP_DIR) / testclip::kClipFile,
                               m_areas.BundleDir() / testclip::kClipFile);
    const size_t mark = MixedFrames();
    ASSERT_EQ(CallVideo(F_VideoOpen, {S(testclip::kClipFile)}), 0.0);
    for (int draw = 0; draw < kDraws; ++draw)
    {
        CallVideo(F_VideoDraw, {});
        Frames(1);
    }
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Tone(testclip::kToneHz)));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Tone(testclip::kToneHz)));
}

} // namespace
} // namespace audioroad
