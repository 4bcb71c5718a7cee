// Sync groups and file streams through the scripts' built-ins, on the whole
// road to the captured WAV: streams made from Ogg files of the file areas,
// layered in a group that mixes them on its own thread and source.
#include "tests/Files/Sound/EndToEnd/AudioRoadFixture.h"

#include "support/CapturingConsole.h"
#include "tests/Files/Sound/OggTone440Mono48k.h"
#include "tests/Files/Sound/OggTone660Mono48k.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace audioroad
{
namespace
{

// At 250 ms the span holds 110 whole periods of 440 Hz and 165 of 660 Hz. Its bins are about 4 Hz
// apart, so the two tones lie far enough from each other to be measured separately.
constexpr int kMeasureMs = 250;
constexpr double kPresent = 0.05; // the tones are written at half scale
// A level between kAbsent and kPresent counts as neither, so a half-faded tone fails both kinds of
// check.
constexpr double kAbsent = 0.01;
constexpr double kTwoPi = 6.283185307179586;
// Lowest id a stream can have. A refused stream gives -1, so comparing with this base also catches
// a failed creation.
constexpr double kStreamBase = 300000.0;

// Amplitude of the component at `frequency` in channel 0 (Hann window, one
// Goertzel bin).
double ToneAmplitude(const CapturedWave& wave, double frequency)
{
    const size_t n = wave.Frames();
    if (n == 0 || wave.sampleRate <= 0)
        return 0.0;
    const double w = kTwoPi * frequency / double(wave.sampleRate);
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // The window falls to zero at both ends, so a span cut in the middle of a period leaks
        // little of one tone into the measurement of the other.
        const double window = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / double(n - 1));
        // Goertzel recurrence: the two previous states are enough to gather the whole bin, so no
        // spectrum is stored.
        const double s0 = window * double(wave.At(i, 0)) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A sums to about A * n / 4 under this window (half for the sine, half for
    // the window's mean), so 4 / n gives A back. Rounding can push a near-zero power below zero,
    // hence the max before the root.
    return 4.0 * std::sqrt(std::max(power, 0.0)) / double(n);
}

// Both tones are judged every time: a tone that is not wanted must be below kAbsent, so
// Tones(true, false) fails while 660 Hz is still heard. The flags are captured by value because
// the check outlives this call.
WaveCheck Tones(bool with440, bool with660)
{
    return [with440, with660](const CapturedWave& wave)
    {
        const double a = ToneAmplitude(wave, 440.0);
        const double b = ToneAmplitude(wave, 660.0);
        return (with440 ? a > kPresent : a < kAbsent) && (with660 ? b > kPresent : b < kAbsent);
    };
}

class AudioSyncRoad : public AudioRoad
{
  protected:
    void WriteTones(const std::filesystem::path& dir)
    {
        // The length is passed explicitly because binary data may hold zero bytes, where a string
        // built from the pointer alone would end.
        TestFileAreas::WriteFile(dir / "tone440.ogg", std::string(reinterpret_cast<const char*>(kOggTone440Mono48k),
                                                                  sizeof(kOggTone440Mono48k)));
        TestFileAreas::WriteFile(dir / "tone660.ogg", std::string(reinterpret_cast<const char*>(kOggTone660Mono48k),
                                                                  sizeof(kOggTone660Mono48k)));
    }

    // Returns the script's result as it is, -1 for a refused file included, so callers compare it
    // with kStreamBase before using the id.
    static double Stream(const char* name)
    {
        return soundtest::Held(soundtest::SoundCall("audio_create_stream", Args{S(name)})).Real();
    }
};

TEST_F(AudioSyncRoad, TwoLayersReachTheOutputTogetherAndGainZeroLeavesOne)
{
    WriteTones(m_areas.BundleDir());
    const double a = Stream("tone440.ogg");
    const double b = Stream("tone660.ogg");
    ASSERT_GE(a, kStreamBase);
    ASSERT_GE(b, kStreamBase);
    const double group = Call("audio_create_sync_group", {R(1)});
    ASSERT_GE(group, 0.0);
    // The result is the track's place in the group: 0 for the first layer, 1 for the second. Since
    // an unknown group also gives 0, it is the 1 that shows both layers share this group.
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(group), R(a), R(0), R(0)}), 0.0);
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(group), R(b), R(0), R(0)}), 1.0);

    // Taken before the start, so the mix is judged from the group's first sound on.
    size_t mark = MixedFrames();
    Call("audio_start_sync_group", {R(group)});
    EXPECT_EQ(Call("audio_sync_group_is_playing", {R(group)}), 1.0);
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Tones(true, true)));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Tones(true, true)));
    EXPECT_GT(Call("audio_sync_group_get_track_pos", {R(group)}), 0.0);

    // A fresh mark is needed because the mix before it still holds the 660 Hz layer.
    mark = MixedFrames();
    // The gain is set on the stream's id, not on a voice handle, and still has to reach the layer
    // inside the group's own mix.
    Call("audio_sound_gain", {R(b), R(0.0), R(0)});
    EXPECT_TRUE(FramesUntilMixed(mark, kMeasureMs, Tones(true, false)));
    EXPECT_TRUE(FramesUntilCaptured(kMeasureMs, Tones(true, false)));
    // Muting a layer does not end it or the group.
    EXPECT_EQ(Call("audio_sync_group_is_playing", {R(group)}), 1.0);

    Call("audio_stop_sync_group", {R(group)});
    EXPECT_EQ(Call("audio_sync_group_is_playing", {R(group)}), 0.0);
    Call("audio_destroy_sync_group", {R(group)});
    EXPECT_EQ(g_OggAudio.SyncGroup(int(group)), nullptr);
    // -1 marks a group that is gone, as distinct from a position of 0.
    EXPECT_EQ(Call("audio_sync_group_get_track_pos", {R(group)}), -1.0);
}

TEST_F(AudioSyncRoad, AStreamIsTakenFromTheSaveAreaFirstAndAMissingFileIsRefused)
{
    ConsoleCapture console;
    EXPECT_EQ(Stream("nowhere.ogg"), -1.0);
    EXPECT_NE(console.Text().find("audio_create_stream : could not file file 'nowhere.ogg'\n"), std::string::npos);

    WriteTones(m_areas.BundleDir());
    // This text is not Ogg data, yet the stream is still created: the test is about which path is
    // chosen, not about decoding.
    TestFileAreas::WriteFile(m_areas.SaveDir() / "tone440.ogg", "save copy");
    const double id = Stream("tone440.ogg");
    ASSERT_GE(id, kStreamBase);
    EXPECT_NE(console.Text().find("create stream " + std::to_string(int(id)) + "\n"), std::string::npos);
    const CSoundAsset* stream = Audio_GetSound(int32_t(id));
    ASSERT_NE(stream, nullptr);
    const std::string saved = (m_areas.SaveDir() / "tone440.ogg").string();
    EXPECT_EQ(std::string(stream->path), saved);
    EXPECT_EQ(std::string(stream->fileName), saved);
    EXPECT_EQ(stream->streamed, 1);
    EXPECT_EQ(stream->compressed, 1);

    const double bundleOnly = Stream("tone660.ogg");
    ASSERT_GE(bundleOnly, kStreamBase);
    // Compares the files themselves, so another spelling of the same path also passes.
    EXPECT_TRUE(
        std::filesystem::equivalent(Audio_GetSound(int32_t(bundleOnly))->path, m_areas.BundleDir() / "tone660.ogg"));
}

TEST_F(AudioSyncRoad, ADestroyedStreamLastsUntilHousekeepingThenItsSlotIsReused)
{
    WriteTones(m_areas.BundleDir());
    const double id = Stream("tone440.ogg");
    ASSERT_GE(id, kStreamBase);
    // Played looped, so the voice cannot run out by itself before the stream is destroyed. Voice
    // handles lie above 400000, clear of the stream ids.
    const double handle = Call("audio_play_sound", {R(id), R(1), R(1)});
    EXPECT_GE(handle, 400001.0);

    ConsoleCapture console;
    // Destroying only marks the stream at first: its id still exists and a second destroy succeeds
    // too, but a new play is already refused.
    EXPECT_EQ(Call("audio_destroy_stream", {R(id)}), 1.0);
    EXPECT_EQ(Call("audio_exists", {R(id)}), 1.0);
    EXPECT_EQ(Call("audio_destroy_stream", {R(id)}), 1.0);
    EXPECT_EQ(Call("audio_play_sound", {R(id), R(1), R(0)}), 0.0);
    EXPECT_NE(console.Text().find("Error: no sound exists for soundid " + std::to_string(int(id))), std::string::npos);

    // Housekeeping frees it once its streaming channel has stopped; the voice
    // ends with that channel.
    EXPECT_TRUE(FramesUntil(
        [&] { return Call("audio_exists", {R(id)}) == 0.0 && Call("audio_is_playing", {R(handle)}) == 0.0; },
        kUntilLimitMs));
    // The captured text keeps growing, so silence is shown by comparing it with this copy.
    const std::string before = console.Text();
    EXPECT_EQ(Call("audio_destroy_stream", {R(id)}), -1.0);
    EXPECT_EQ(console.Text(), before) << "an empty slot is refused silently";
    // The freed slot is handed out again, so an old id can come to mean another file.
    EXPECT_EQ(Stream("tone660.ogg"), id);

    // One id far below the stream range, one just under its start and one just past its end.
    // Unlike an empty slot inside the range, these are reported on the console.
    for (double bad : {12.0, 299999.0, 400000.0})
    {
        EXPECT_EQ(Call("audio_destroy_stream", {R(bad)}), -1.0);
        EXPECT_NE(console.Text().find("audio_destroy_stream : Invalid stream id: " + std::to_string(int(bad)) + "\n"),
                  std::string::npos);
    }
}

// Housekeeping keeps a destroyed stream while a sync group still mixes it,
// and frees it once the group is gone.
TEST_F(AudioSyncRoad, ADestroyedStreamStaysWhileASyncGroupHoldsIt)
{
    WriteTones(m_areas.BundleDir());
    const double id = Stream("tone440.ogg");
    ASSERT_GE(id, kStreamBase);
    const double group = Call("audio_create_sync_group", {R(1)});
    ASSERT_GE(group, 0.0);
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(group), R(id), R(0), R(0)}), 0.0);
    Call("audio_start_sync_group", {R(group)});

    EXPECT_EQ(Call("audio_destroy_stream", {R(id)}), 1.0);
    // Gives housekeeping 30 frames in which it could wrongly free the stream.
    Frames(30);
    EXPECT_EQ(Call("audio_exists", {R(id)}), 1.0) << "freed while the group still holds it";

    // The group is destroyed while still playing, so this call alone must release its hold on the
    // stream.
    Call("audio_destroy_sync_group", {R(group)});
    EXPECT_TRUE(FramesUntil([&] { return Call("audio_exists", {R(id)}) == 0.0; }, kUntilLimitMs));
}

TEST_F(AudioSyncRoad, OnlyCompressedSoundsThatExistJoinAGroup)
{
    const double group = Call("audio_create_sync_group", {R(0)});
    ASSERT_GE(group, 0.0);
    ConsoleCapture console;
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(group), R(kToneA), R(0), R(0)}), -1.0);
    EXPECT_NE(console.Text().find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos);
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(group), R(99999), R(0), R(0)}), -1.0);
    EXPECT_NE(console.Text().find("Error: no sound exists for soundid 99999\n"), std::string::npos);
    // Gets place 0, which shows that the two refused sounds took no place in the group.
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(group), R(kOggLoop), R(0), R(0)}), 0.0);
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(-1), R(kOggLoop), R(0), R(0)}), 0.0) << "no such group";
    Call("audio_destroy_sync_group", {R(group)});
}

TEST_F(AudioSyncRoad, SyncGroupDebugReplacesTheOverlayFlags)
{
    const double group = Call("audio_create_sync_group", {R(0)});
    ASSERT_GE(group, 0.0);
    // Two other flags are set first, so the check can tell replacing the flags from adding one to
    // them.
    g_DebugOverlayFlags = kOverlayFlagFps | kOverlayFlagAudio;
    Call("audio_sync_group_debug", {R(group)});
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayFlagSyncGroup);
    EXPECT_EQ(g_OggAudio.debugSyncGroup, int(group));
    // A group of -1 switches the display off and leaves no flags set; the earlier ones do not come
    // back.
    Call("audio_sync_group_debug", {R(-1)});
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
    EXPECT_EQ(g_OggAudio.debugSyncGroup, -1);
    Call("audio_destroy_sync_group", {R(group)});
}

} // namespace
} // namespace audioroad
