// Play queues on the whole road: buffers filled by the script are queued,
// played back to back through the mixer into the system library, and each
// finished buffer comes back as an asynchronous event.
#include "tests/Files/Sound/EndToEnd/AudioRoadFixture.h"

#include "tests/Files/IO/AsyncTestSupport.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/IO/Async.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace audioroad
{
namespace
{

constexpr int kQueuedBuffers = 3;
constexpr int kBufferFrames = 12000; // 0.25 s at the capture rate
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.5;
constexpr double kBufferS16 = 4.0;
constexpr double kMono = 0.0;
constexpr double kFrequencyTolerance = 8.0;
constexpr float kOnsetLevel = 0.05f;
// A sine of this amplitude at 440 Hz moves by far more than this between two
// output frames, except right at a zero crossing: a longer quiet run is a gap.
constexpr float kQuietLevel = 0.004f;
constexpr size_t kLongestQuietRun = 3;

struct SeenQueueEvent
{
    double queueId;
    double bufferId;
    double shutdown;
};
std::vector<SeenQueueEvent> g_queueSeen;

void RecordQueueEvent(int kind, int32_t map)
{
    if (kind == kAsyncEventAudioQueue)
        g_queueSeen.push_back({AsyncTest_MapReal(map, "queue_id"), AsyncTest_MapReal(map, "buffer_id"),
                               AsyncTest_MapReal(map, "queue_shutdown")});
}

class AudioQueueRoad : public AudioRoad
{
  protected:
    void SetUp() override
    {
        AudioRoad::SetUp();
        g_queueSeen.clear();
        m_savedHook = Async_GetEventHook();
        Async_SetEventHook(RecordQueueEvent);
    }

    void TearDown() override
    {
        AudioRoad::TearDown();
        Async_ProcessRequests();
        Async_SetEventHook(m_savedHook);
        for (int32_t index : m_buffers)
            Buffer_Delete(index);
    }

    // One stretch of a continuous sine: frames [first, first + count) of it,
    // signed 16-bit mono, in a fixed buffer.
    int32_t ToneBuffer(int first, int count)
    {
        std::vector<int16_t> samples(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const double t = double(first + i) / kCaptureRate;
            samples[static_cast<size_t>(i)] =
                int16_t(std::lround(kToneAmplitude * std::sin(2.0 * M_PI * kToneHz * t) * 32767.0));
        }
        const int bytes = count * int(sizeof(int16_t));
        const int32_t index = Buffer_Create(bytes, 0, 1);
        Buffer_WriteBytesAt(index, samples.data(), bytes);
        m_buffers.push_back(index);
        return index;
    }

    std::vector<int32_t> m_buffers;
    AsyncEventHook m_savedHook = nullptr;
};

// The longest run of frames in [first, end) whose channel-0 sample is quiet.
size_t LongestQuietRun(const CapturedWave& wave, size_t first, size_t end)
{
    size_t longest = 0;
    size_t run = 0;
    for (size_t frame = first; frame < end && frame < wave.Frames(); ++frame)
    {
        run = std::fabs(wave.At(frame, 0)) < kQuietLevel ? run + 1 : 0;
        longest = run > longest ? run : longest;
    }
    return longest;
}

size_t LastFrameAbove(const CapturedWave& wave, float level)
{
    for (size_t frame = wave.Frames(); frame > 0; --frame)
        if (std::fabs(wave.At(frame - 1, 0)) > level)
            return frame - 1;
    return kCapturedWaveAll;
}

TEST_F(AudioQueueRoad, QueuedToneBuffersPlayBackToBackAndComeBackAsEvents)
{
    const double queue = Call("audio_create_play_queue", {R(kBufferS16), R(kCaptureRate), R(kMono)});
    ASSERT_EQ(queue, 200000.0);
    std::vector<int32_t> buffers;
    for (int i = 0; i < kQueuedBuffers; ++i)
    {
        buffers.push_back(ToneBuffer(i * kBufferFrames, kBufferFrames));
        ASSERT_GE(Call("audio_queue_sound", {R(queue), R(buffers.back()), R(0), R(0)}), 400001.0);
    }
    const size_t mark = MixedFrames();
    const size_t captureMark = CapturedFrames();
    ASSERT_GE(Call("audio_play_sound", {R(queue), R(0), R(0)}), 400001.0);

    const bool finished = FramesUntil(
        []
        {
            Async_ProcessRequests();
            return g_queueSeen.size() >= size_t(kQueuedBuffers);
        },
        kUntilLimitMs);
    ASSERT_TRUE(finished) << g_queueSeen.size() << " events";
    ASSERT_EQ(g_queueSeen.size(), size_t(kQueuedBuffers));
    for (int i = 0; i < kQueuedBuffers; ++i)
    {
        EXPECT_EQ(g_queueSeen[size_t(i)].queueId, queue);
        EXPECT_EQ(g_queueSeen[size_t(i)].bufferId, double(buffers[size_t(i)])) << "in queue order";
        EXPECT_EQ(g_queueSeen[size_t(i)].shutdown, 0.0);
        EXPECT_EQ(Buffer_Get(buffers[size_t(i)])->m_InUse, 0);
    }

    // The mix holds the three stretches as one unbroken tone of their length.
    const CapturedWave mix = MixSince(mark);
    const size_t onset = CapturedWave_FirstFrameAbove(mix, 0, kOnsetLevel);
    ASSERT_NE(onset, kCapturedWaveAll);
    const size_t last = LastFrameAbove(mix, kOnsetLevel);
    const size_t total = size_t(kQueuedBuffers) * size_t(kBufferFrames);
    const size_t slack = size_t(kCaptureRate / 1000); // a millisecond of edge
    EXPECT_NEAR(double(last - onset), double(total), double(slack));
    EXPECT_LE(LongestQuietRun(mix, onset, onset + total - slack), kLongestQuietRun);
    EXPECT_NEAR(CapturedWave_DominantFrequency(mix, 0, onset, total), kToneHz, kFrequencyTolerance);

    // And the tone reached the system library's wave file (which holds what
    // earlier tests played before the mark).
    Frames(2);
    const CapturedWave captured = CaptureSince(captureMark);
    const size_t heard = CapturedWave_FirstFrameAbove(captured, 0, kOnsetLevel);
    ASSERT_NE(heard, kCapturedWaveAll);
    EXPECT_NEAR(CapturedWave_DominantFrequency(captured, 0, heard, size_t(kBufferFrames)), kToneHz,
                kFrequencyTolerance);
}

TEST_F(AudioQueueRoad, FreePlayQueueReadsItsIdOnlyWhenGiven)
{
    const double queue = Call("audio_create_play_queue", {R(kBufferS16), R(kCaptureRate), R(kMono)});
    EXPECT_EQ(Call("audio_free_play_queue", {}), 0.0) << "no argument frees nothing";
    EXPECT_EQ(Call("audio_exists", {R(queue)}), 1.0);
    EXPECT_EQ(Call("audio_free_play_queue", {R(queue)}), 1.0);
    EXPECT_EQ(Call("audio_free_play_queue", {R(queue)}), 0.0);
}

TEST_F(AudioQueueRoad, BufferSoundBuiltinsMakeFreeAndPlay)
{
    const int32_t buffer = ToneBuffer(0, kBufferFrames);
    const double sound =
        Call("audio_create_buffer_sound", {R(buffer), R(kBufferS16), R(kCaptureRate), R(0), R(0), R(kMono)});
    ASSERT_EQ(sound, 100000.0);
    EXPECT_NEAR(Call("audio_sound_length", {R(sound)}), 0.25, 1e-6);
    const size_t mark = MixedFrames();
    ASSERT_GE(Call("audio_play_sound", {R(sound), R(0), R(1)}), 400001.0);
    EXPECT_TRUE(FramesUntilMixed(mark, 100,
                                 [](const CapturedWave& wave) {
                                     return std::fabs(CapturedWave_DominantFrequency(wave, 0) - kToneHz) <
                                            kFrequencyTolerance;
                                 }));
    EXPECT_EQ(Call("audio_free_buffer_sound", {R(sound)}), 1.0);
    EXPECT_EQ(Call("audio_free_buffer_sound", {R(sound)}), 0.0);
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
}

} // namespace
} // namespace audioroad
