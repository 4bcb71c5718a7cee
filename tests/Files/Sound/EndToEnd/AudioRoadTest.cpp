// Scripts' sound calls on the whole road: built-in, engine, voice, mixer,
// output device, system library, captured WAV.
#include "tests/Files/Sound/EndToEnd/AudioRoadFixture.h"

#include "tests/Files/IO/AsyncTestSupport.h"

#include "Files/IO/Async.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace audioroad
{
namespace
{

// Game frames that pass between calls, so the engine's update runs between them.
constexpr int kSettleFrames = 30;
// The span measured at the end of the capture or the mix.
constexpr int kMeasureMs = 250;
// Narrow enough to tell the fixture's tones apart: the closest two, such as 440 and 550 Hz, lie
// 110 Hz from each other.
constexpr double kFrequencyTolerance = 8.0;
constexpr double kAudibleLevel = 0.02;
// Silence is judged by the peak, so one sample at 0.002 or above refuses the span. Between this
// and kAudibleLevel lies a range that is neither silent nor audible, so a span that is still
// changing can fail both checks and is polled again.
constexpr double kSilentPeak = 0.002;
constexpr double kFirstVoiceHandle = 400001.0;

// The span holds the tone at `frequency`, audibly.
WaveCheck Tone(double frequency)
{
    // The frequency is captured by value because the check is kept in a std::function and called
    // after Tone has returned.
    return [frequency](const CapturedWave& wave)
    {
        // Both conditions are needed: the frequency alone could be met by a trace too faint to
        // hear, and the level alone by any other tone.
        return std::fabs(CapturedWave_DominantFrequency(wave, 0) - frequency) < kFrequencyTolerance &&
               CapturedWave_Level(wave, 0) > kAudibleLevel;
    };
}

bool Audible(const CapturedWave& wave)
{
    return CapturedWave_Level(wave, 0) > kAudibleLevel;
}

bool Silent(const CapturedWave& wave)
{
    return CapturedWave_Peak(wave, 0) < kSilentPeak;
}

TEST_F(AudioRoad, PlayedSoundReachesTheOutputAtItsPitch)
{
    // Taken before the play call, so the measured mix can't include frames from before it.
    const size_t mark = MixedFrames();
    const double handle = Call("audio_play_sound", {R(kToneA), R(1), R(1)});
    ASSERT_GE(handle, kFirstVoiceHandle);
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Tone(440.0)));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Tone(440.0)));
    // The sound is only 2 s long, but the third argument makes it loop, so the voice is still
    // there however long the two waits took.
    EXPECT_EQ(Call("audio_is_playing", {R(handle)}), 1.0);
    soundtest::Held name(soundtest::SoundCall("audio_get_name", Args{R(handle)}));
    EXPECT_EQ(name.Text(), "snd_tone_a");
}

TEST_F(AudioRoad, MasterGainZeroSilencesWhileTheVoiceKeepsPlaying)
{
    size_t mark = MixedFrames();
    const double handle = Call("audio_play_sound", {R(kToneB), R(1), R(1)});
    ASSERT_GE(handle, kFirstVoiceHandle);
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Audible));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Audible));

    // A fresh mark makes the wait need 250 ms mixed after this point, so the span judged lies
    // wholly on the new side of the gain change.
    mark = MixedFrames();
    Call("audio_master_gain", {R(0.0)});
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Silent));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Silent));
    // 30 frames of 16 ms give the engine about half a second of updates in which a muted voice
    // could have been ended by mistake.
    Frames(kSettleFrames);
    EXPECT_EQ(Call("audio_is_playing", {R(handle)}), 1.0);
    EXPECT_EQ(Call("audio_get_master_gain", {R(0)}), 0.0);

    mark = MixedFrames();
    Call("audio_master_gain", {R(1.0)});
    // No new play call was made, so hearing 660 Hz again shows that the original voice ran on
    // through the silence.
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Tone(660.0)));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Tone(660.0)));
}

TEST_F(AudioRoad, StopAllEndsEveryVoiceAndSilencesTheOutput)
{
    size_t mark = MixedFrames();
    const double a = Call("audio_play_sound", {R(kToneA), R(1), R(1)});
    const double b = Call("audio_play_sound", {R(kToneB), R(1), R(1)});
    ASSERT_GE(a, kFirstVoiceHandle);
    ASSERT_GE(b, kFirstVoiceHandle);
    // Two tones sound at once here, so the test asks only for a level and not for one dominant
    // frequency.
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Audible));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Audible));

    mark = MixedFrames();
    Call("audio_stop_all", {});
    Frames(kSettleFrames);
    EXPECT_EQ(Call("audio_is_playing", {R(a)}), 0.0);
    EXPECT_EQ(Call("audio_is_playing", {R(b)}), 0.0);
    // The same built-in is asked by sound id this time, not by voice handle.
    EXPECT_EQ(Call("audio_is_playing", {R(kToneA)}), 0.0);
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Silent));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Silent));
}

TEST_F(AudioRoad, OggSoundLoopsWithoutAGap)
{
    const size_t mark = MixedFrames();
    const double handle = Call("audio_play_sound", {R(kOggLoop), R(1), R(1)});
    ASSERT_GE(handle, kFirstVoiceHandle);
    // From the tone's onset in the mix, over two passes of the one-second
    // sound, so the measured span holds at least one seam.
    constexpr int kLoopMeasureMs = 1500;
    // Skipping the first 50 ms keeps the start of the sound out of the level measurements below.
    constexpr int kOnsetMarginMs = 50;
    constexpr float kOnsetPeak = 0.05f;
    CapturedWave loop;
    const bool mixed = FramesUntil(
        [&]
        {
            const CapturedWave mix = MixSince(mark);
            const size_t onset = CapturedWave_FirstFrameAbove(mix, 0, kOnsetPeak);
            // At a rate of 48000, for instance, the margin is 2400 frames and the span 72000. When
            // no onset was found this sum means nothing, which is why the condition below tests
            // the onset first.
            const size_t first = onset + size_t(mix.sampleRate) * kOnsetMarginMs / 1000;
            const size_t span = size_t(mix.sampleRate) * kLoopMeasureMs / 1000;
            if (onset == kCapturedWaveAll || mix.Frames() < first + span)
                return false;
            loop.channels = mix.channels;
            loop.sampleRate = mix.sampleRate;
            // Samples are interleaved stereo, so frame positions are doubled to index them. The
            // span is copied out because the mix is a local snapshot, taken anew at each poll.
            loop.samples.assign(mix.samples.begin() + std::ptrdiff_t(first * 2),
                                mix.samples.begin() + std::ptrdiff_t((first + span) * 2));
            return true;
        },
        kUntilLimitMs);
    ASSERT_TRUE(mixed) << "the loop never played for " << kLoopMeasureMs << " ms";
    EXPECT_EQ(Call("audio_is_playing", {R(handle)}), 1.0);
    EXPECT_NEAR(CapturedWave_DominantFrequency(loop, 0), 440.0, kFrequencyTolerance);
    // Every 10 ms stretch keeps the tone's level: a gap at the seam would
    // show as a quiet stretch.
    const size_t stretch = size_t(loop.sampleRate) / 100;
    const double whole = CapturedWave_Level(loop, 0);
    ASSERT_GT(whole, kAudibleLevel);
    double quietest = whole;
    // The 1500 ms span gives 150 stretches, and a partial one at the end would be left out. Each
    // holds 4.4 cycles of 440 Hz, so the level varies little from one to the next unless sound is
    // missing.
    for (size_t first = 0; first + stretch <= loop.Frames(); first += stretch)
        quietest = std::min(quietest, CapturedWave_Level(loop, 0, first, stretch));
    EXPECT_GT(quietest, 0.5 * whole);
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Tone(440.0)));
}

TEST_F(AudioRoad, LoopFlagIsAnIntegerAndAShortSoundEnds)
{
    // 0.9 reads as 0: not looping, so the 0.2 s sound ends by itself.
    const double handle = Call("audio_play_sound", {R(kShortTone), R(1), R(0.9)});
    ASSERT_GE(handle, kFirstVoiceHandle);
    // Had 0.9 counted as looping, the voice would never end and this wait would run out after 2000
    // ms.
    EXPECT_TRUE(FramesUntil([&] { return Call("audio_is_playing", {R(handle)}) == 0.0; }, 2000));
}

TEST_F(AudioRoad, HigherPriorityStealsTheFirstLowestVoice)
{
    // The smallest pool there is: four channels.
    Call("audio_channel_num", {R(4)});
    std::vector<double> handles;
    for (int i = 0; i < 4; ++i)
    {
        // All four loop at priority 2, so the pool stays full: none can end by itself and leave a
        // channel free for the next call.
        handles.push_back(Call("audio_play_sound", {R(kToneA), R(2), R(1)}));
        ASSERT_GE(handles.back(), kFirstVoiceHandle);
    }
    Frames(2);
    // Priority is read as a real: 2.7 is above 2 and takes the first voice.
    const double stealer = Call("audio_play_sound", {R(kToneB), R(2.7), R(1)});
    ASSERT_GE(stealer, kFirstVoiceHandle);
    EXPECT_EQ(Call("audio_is_playing", {R(stealer)}), 1.0);
    // The four voices tie at priority 2, and the one started first gives way while the other three
    // play on.
    EXPECT_EQ(Call("audio_is_playing", {R(handles[0])}), 0.0);
    for (size_t i = 1; i < handles.size(); ++i)
        EXPECT_EQ(Call("audio_is_playing", {R(handles[i])}), 1.0) << i;
    // Nothing plays below 1: no voice to take.
    EXPECT_EQ(Call("audio_play_sound", {R(kToneA), R(1), R(1)}), -1.0);
}

// The group event reaches the asynchronous phase with its map.
struct SeenGroupEvent
{
    int kind = 0;
    std::string type;
    double groupId = -1.0;
};
// The hook is a plain function pointer and can carry no state, so what it sees is gathered in a
// global that the test clears first.
std::vector<SeenGroupEvent> g_seen;

// Events of every kind are recorded, so the test's count of exactly one also shows that nothing
// else was posted.
void RecordEvent(int kind, int32_t map)
{
    SeenGroupEvent seen;
    seen.kind = kind;
    seen.type = AsyncTest_MapString(map, "type");
    seen.groupId = AsyncTest_MapReal(map, "group_id");
    g_seen.push_back(seen);
}

TEST_F(AudioRoad, GroupLoadPostsItsEventAndMakesItsSoundsPlayable)
{
    constexpr int kAudioGroupEvent = 72;
    g_seen.clear();
    const AsyncEventHook saved = Async_GetEventHook();
    Async_SetEventHook(RecordEvent);

    soundtest::Held groupName(soundtest::SoundCall("audio_group_name", Args{R(kFixtureGroup)}));
    EXPECT_EQ(groupName.Text(), "music");
    EXPECT_EQ(Call("audio_group_is_loaded", {R(0)}), 1.0);
    EXPECT_EQ(Call("audio_group_is_loaded", {R(kFixtureGroup)}), 0.0);
    // Until its group is loaded the sound is refused with -1 and gets no voice handle.
    EXPECT_EQ(Call("audio_play_sound", {R(kGroupTone), R(1), R(0)}), -1.0);

    EXPECT_EQ(Call("audio_group_load", {R(kFixtureGroup)}), 1.0);
    // A second request for the same group returns 0, and the single event counted below shows that
    // it posted none of its own.
    EXPECT_EQ(Call("audio_group_load", {R(kFixtureGroup)}), 0.0);
    const bool loaded = FramesUntil(
        []
        {
            // Requests are processed on each poll because the frame loop itself doesn't do it.
            Async_ProcessRequests();
            return Call("audio_group_is_loaded", {R(kFixtureGroup)}) == 1.0;
        },
        5000);
    // The group may turn out loaded just after the poll's own processing, so one more pass
    // delivers an event still waiting while the recording hook is in place.
    Async_ProcessRequests();
    // Restored ahead of the assertions, since a failed ASSERT leaves the test at once and would
    // skip it.
    Async_SetEventHook(saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Call("audio_group_load_progress", {R(kFixtureGroup)}), 100.0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].kind, kAudioGroupEvent);
    EXPECT_EQ(g_seen[0].type, "audiogroup_load");
    EXPECT_EQ(g_seen[0].groupId, double(kFixtureGroup));

    const size_t mark = MixedFrames();
    const double handle = Call("audio_play_sound", {R(kGroupTone), R(1), R(1)});
    ASSERT_GE(handle, kFirstVoiceHandle);
    // Only the group's own file holds the 880 Hz tone, so hearing it shows that the file's audio
    // was really loaded.
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Tone(880.0)));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Tone(880.0)));
}

} // namespace
} // namespace audioroad
