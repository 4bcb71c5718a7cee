// A video's sound on the whole road: decoded by video_draw, resampled and
// queued on a play queue, mixed, and written by the system library.
#include "tests/Files/Sound/EndToEnd/AudioRoadFixture.h"

#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Video/VideoBuiltins.h"
#include "Files/Video/VideoPlayer.h"
#include "support/CapturingConsole.h"
#include "tools/video/TestClipLayout.h"

#include <cmath>
#include <filesystem>
#include <string>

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

// The video's frames are timed by a clock of the test's own.
int64_t& VideoClockUs()
{
    static int64_t now = 0;
    return now;
}

int64_t VideoTestClock()
{
    return VideoClockUs();
}

// Whether a voice of any play queue is heard (playing, or paused at the mixer).
bool AQueueVoiceSounds()
{
    for (int32_t slot = 0; slot < g_Audio.queues.count; ++slot)
    {
        if (g_Audio.queues.items[slot] != nullptr && Audio_IsPlaying(kSoundIdQueueBase + slot))
            return true;
    }
    return false;
}

// Buffers waiting on the voice of any play queue, started or not.
int32_t QueuedOnQueueVoices()
{
    int32_t queued = 0;
    for (int32_t slot = 0; slot < g_Audio.queues.count; ++slot)
    {
        const CAudioVoice* voice =
            g_Audio.queues.items[slot] != nullptr ? Audio_FindVoiceOfSound(kSoundIdQueueBase + slot) : nullptr;
        ALint count = 0;
        if (voice != nullptr)
            alGetSourcei(AudioVoice_Source(voice), AL_BUFFERS_QUEUED, &count);
        queued += count;
    }
    return queued;
}

size_t Occurrences(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++count;
    return count;
}

class VideoSound : public AudioRoad
{
  protected:
    void SetUp() override
    {
        AudioRoad::SetUp();
        VideoClockUs() = 1000000;
        Video_SetClock(VideoTestClock);
    }
    void TearDown() override
    {
        Video_Reset();
        Video_SetClock(nullptr);
        AudioRoad::TearDown();
    }

    void OpenClip()
    {
        std::filesystem::copy_file(std::filesystem::path(ZK_TEST_CLIP_DIR) / testclip::kClipFile,
                                   m_areas.BundleDir() / testclip::kClipFile);
        ASSERT_EQ(CallVideo(F_VideoOpen, {S(testclip::kClipFile)}), 0.0);
    }

    // Draws `count` frames of the clip, one clip frame apart on the video clock.
    static void DrawFrames(int count)
    {
        for (int draw = 0; draw < count; ++draw)
        {
            CallVideo(F_VideoDraw, {});
            VideoClockUs() += 1000000 / testclip::kFramesPerSecond;
            Frames(1);
        }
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

TEST_F(VideoSound, APausedVideoStaysSilentThroughASeekAndSoundsAgainOnResume)
{
    OpenClip();
    DrawFrames(kDraws);
    ASSERT_TRUE(AQueueVoiceSounds());

    CallVideo(F_VideoPause, {});
    EXPECT_FALSE(AQueueVoiceSounds());
    Frames(2);
    const size_t pausedMark = MixedFrames();
    // The seek decodes sound at the new position into a new play queue.
    CallVideo(F_VideoSeekTo, {R(500)});
    EXPECT_FALSE(AQueueVoiceSounds());
    EXPECT_GT(QueuedOnQueueVoices(), 0); // waiting for the resume
    DrawFrames(3);
    EXPECT_FALSE(AQueueVoiceSounds());
    const size_t silentFrames = size_t(kCaptureRate) * kMeasureMs / 1000;
    ASSERT_TRUE(FramesUntil([&] { return MixSince(pausedMark).Frames() >= silentFrames; }, kUntilLimitMs));
    EXPECT_LT(CapturedWave_Peak(MixSince(pausedMark), 0), kAudibleLevel);

    const size_t mark = MixedFrames();
    CallVideo(F_VideoResume, {});
    EXPECT_TRUE(AQueueVoiceSounds());
    DrawFrames(kDraws);
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Tone(testclip::kToneHz)));
}

// The sound a seek queues while paused waits on a voice that was never
// started; the ring still counts it, so only the new queue's first piece
// finds nothing queued.
TEST_F(VideoSound, ASeekWhilePausedCountsTheSoundWaitingOnTheQueue)
{
    OpenClip();
    DrawFrames(kDraws);
    CallVideo(F_VideoPause, {});
    CapturingConsole console;
    tagIConsole* const oldConsole = g_pConsole;
    g_pConsole = &console;
    CallVideo(F_VideoSeekTo, {R(500)});
    g_pConsole = oldConsole;
    EXPECT_GT(QueuedOnQueueVoices(), 1);
    EXPECT_EQ(Occurrences(console.text, "Possible audio buffer underflow"), 1u) << console.text;
}

} // namespace
} // namespace audioroad
