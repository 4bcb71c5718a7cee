// Sequences in a running game: the sequences test program, run once by the
// real runner under a private X server at its own frame rate, with the system
// sound library writing what it plays to a WAV file (AudioWaveCapture). The
// game data (SequencesGameData.h) places six sequence elements on an asset
// layer and lists sequences in the room record; the program logs broadcasts,
// moments, "event_step" calls and read-back pixels with the number of Step
// events run so far, so every check counts steps, never time. It also logs
// its sounds as assets, the audio emitters debug_event counts, and whether a
// struct that only the collector's extra roots hold outlives a collection.
#include <gtest/gtest.h>

#include "support/AudioWaveCapture.h"
#include "support/TestGameRun.h"
#include "tests/Linux/SequencesGameData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using namespace sequencesgame;

// A capture sample above this is sound.
constexpr float kSoundThreshold = 0.05f;
// The game runs 40 more frames (over a second at its own rate, paced by the
// runner, never faster) after the tone's key ends, so once the voice has
// stopped at least this much of the end of the capture is silence.
constexpr double kSilentTailSeconds = 0.4;
// Tones are looked for in windows of this many frames (a tenth of a second
// of the capture); a tone heard has at least the first amplitude in some
// window, one absent stays below the second in all.
constexpr size_t kToneWindow = 4800;
constexpr double kHeardAmplitude = 0.1;
constexpr double kAbsentAmplitude = 0.01;

// The steps, counted as Step events run before the line, at which the
// broadcasts of el_hello, its moments and its "event_step" calls come: the
// head moves one frame per step, so "hello" at 0.2 is passed in steps 1, 11,
// ... (0 and 10 Step events before) and the moment at 9.8 in steps 10, 20,
// ...; the element is paused after 20 Step events and played after 25, so
// its head stands still over steps 21 to 25.
const std::vector<int> kHelloBroadcasts = {0, 10, 25, 35, 45, 55};
const std::vector<int> kHelloMoments = {9, 19, 34, 44, 54};
constexpr int kPausedFirst = 20;
constexpr int kPausedLast = 24;
constexpr int kLastLoggedStep = 59;

class SequencesGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The library reads its configuration once: the set-up comes before
        // the run, whose child inherits it.
        s_capture = AudioWaveCapture_Install();
        if (s_capture != nullptr)
            std::remove(s_capture->wavePath.c_str());
        s_run = std::make_unique<TestGameRun>(
            TestGame_Run("sequences", GameImage(kAudioWaveCaptureRate), TestGameRunSetup{}));
        s_waveRead = s_capture != nullptr && CapturedWave_Read(s_capture->wavePath, &s_wave, &s_waveError);
    }
    static void TearDownTestSuite() { s_run.reset(); }
    static const GameRunResult& Result() { return s_run->result; }
    static const std::string& Output() { return s_run->result.output; }

    // The steps of the lines "<start><n> steps", in log order.
    static std::vector<int> StepsOf(const std::string& start)
    {
        std::vector<int> steps;
        for (size_t at = Output().find(start); at != std::string::npos; at = Output().find(start, at + 1))
            steps.push_back(std::atoi(Output().c_str() + at + start.size()));
        return steps;
    }

    // The probes' part of the pixel line logged after `steps` Step events;
    // "" when none was.
    static std::string PixelsAfter(int steps)
    {
        const std::string start = "sequences: pixels after " + std::to_string(steps) + " steps ";
        const size_t at = Output().find(start);
        if (at == std::string::npos)
            return "";
        const size_t from = at + start.size();
        return Output().substr(from, Output().find('\n', from) - from);
    }

    static size_t LinesStartingWith(const std::string& start)
    {
        size_t count = 0;
        for (size_t at = Output().find(start); at != std::string::npos; at = Output().find(start, at + 1))
            count += at == 0 || Output()[at - 1] == '\n' ? 1 : 0;
        return count;
    }

    static const AudioWaveCapture* s_capture;
    static std::unique_ptr<TestGameRun> s_run;
    static CapturedWave s_wave;
    static bool s_waveRead;
    static std::string s_waveError;
};

const AudioWaveCapture* SequencesGame::s_capture = nullptr;
std::unique_ptr<TestGameRun> SequencesGame::s_run;
CapturedWave SequencesGame::s_wave;
bool SequencesGame::s_waveRead = false;
std::string SequencesGame::s_waveError;

TEST_F(SequencesGame, TheGameRunsItsStepsAndEndsCleanly)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_EQ(Output().find("sequences: no built-in"), std::string::npos) << Output();
    for (const char* name : {"el_hello", "el_draw", "el_sound", "el_muted", "el_gc", "el_witness"})
        EXPECT_TRUE(s_run->Logged(std::string("sequences: element ") + name + " found")) << name << "\n" << Output();
}

TEST_F(SequencesGame, TheRoomsSequenceListMakesOneSequenceLayerWithAnElementPerExistingSequence)
{
    EXPECT_TRUE(s_run->Logged("sequences: Sequence layer depth 0 elements 1")) << Output();
    EXPECT_TRUE(s_run->Logged("sequences: Sequence layer element sequence 0 at 0 0")) << Output();
}

TEST_F(SequencesGame, MessagesAreBroadcastWithTheirMapAndMomentsCalledAtTheStepsTheHeadPassesThem)
{
    EXPECT_EQ(StepsOf("sequences: broadcast sequence event from el_hello message hello after "), kHelloBroadcasts)
        << Output();
    EXPECT_EQ(StepsOf("sequences: moment of el_hello after "), kHelloMoments) << Output();
    // No other element broadcasts, and el_hello nothing else.
    EXPECT_EQ(LinesStartingWith("sequences: broadcast "), kHelloBroadcasts.size()) << Output();
}

TEST_F(SequencesGame, TheSequencesEventStepRunsWhilePlayingAndNotWhilePaused)
{
    ASSERT_TRUE(s_run->Logged("sequences: paused el_hello after 20 steps")) << Output();
    ASSERT_TRUE(s_run->Logged("sequences: played el_hello after 25 steps")) << Output();
    const std::vector<int> steps = StepsOf("sequences: event_step after ");
    std::vector<int> expected;
    for (int step = 0; step <= kLastLoggedStep; ++step)
        if (step < kPausedFirst || step > kPausedLast)
            expected.push_back(step);
    EXPECT_EQ(steps, expected) << Output();
}

// Pixels of el_draw, drawn at (100, 100) with the sequence's origin (32, 32):
// the red sprite at sequence (32, 32) lands at room (100, 100); the two-frame
// sprite keyed from 10 shows blue at head 10 and yellow at 11, nothing
// before; the hidden track shows nothing.
TEST_F(SequencesGame, GraphicTracksDrawAtTheElementThroughTheOriginWithTheFrameOfTheirKey)
{
    const std::string before = "red ff0000 flip 000000 hidden 000000 outside 000000 ";
    const std::string first = "red ff0000 flip 0000ff hidden 000000 outside 000000 ";
    const std::string second = "red ff0000 flip ffff00 hidden 000000 outside 000000 ";
    EXPECT_EQ(PixelsAfter(9).substr(0, before.size()), before) << Output();
    EXPECT_EQ(PixelsAfter(10).substr(0, first.size()), first) << Output();
    EXPECT_EQ(PixelsAfter(11).substr(0, second.size()), second) << Output();
}

// el_draw's clip track is open and closed inside the asset layer's drawing:
// its mask (at room x 124..127) writes no colour, its subject (126..129)
// shows only inside the mask, and the instance's Draw event, after that
// layer, sees the states its Draw Begin event saw.
TEST_F(SequencesGame, AClipShowsItsSubjectInsideItsMaskAndLeavesTheRenderStatesAsTheyWere)
{
    const std::string pixels = PixelsAfter(10);
    const std::string clip = "mask 000000 clipin 00ff00 clipout 000000";
    ASSERT_GE(pixels.size(), clip.size()) << Output();
    EXPECT_EQ(pixels.substr(pixels.size() - clip.size()), clip) << Output();
    EXPECT_TRUE(s_run->Logged("sequences: clip states kept after 10 steps")) << Output();
}

TEST_F(SequencesGame, SpriteGetInfoOfASequenceSpriteListsItsMessagesInOrderAndItsSpeed)
{
    EXPECT_TRUE(s_run->Logged("sequences: info frame_speed 12 messages 0:first 1:second")) << Output();
}

// In step 4 el_gc's first moment destroys el_gc (and its sequence instance)
// and runs a collection while the pending list still holds el_gc's second
// moment and el_witness's: the second, whose instance is gone, is dropped
// without touching freed memory (the sanitizers watch the run), and the
// witness's still runs.
TEST_F(SequencesGame, AMomentThatDestroysItsElementAndCollectsLeavesTheNextMomentSafe)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_EQ(StepsOf("sequences: first gc moment after "), std::vector<int>{3}) << Output();
    EXPECT_EQ(StepsOf("sequences: second gc moment after "), std::vector<int>{}) << Output();
    EXPECT_EQ(StepsOf("sequences: witness gc moment after "), std::vector<int>{3}) << Output();
}

// snd_tone and snd_muted are sound assets 0 and 1 (type 2) by name, and the
// tag store names snd_muted back from its index.
TEST_F(SequencesGame, SoundsAreFoundByNameAndNamedByIndexAsAssets)
{
    EXPECT_TRUE(s_run->Logged("sequences: snd_tone index 0 type 2, snd_muted index 1 type 2, tagged quiet snd_muted"))
        << Output();
}

// debug_event("ResourceCounts") in the Create event, before and after two
// audio_emitter_create calls; the sequences make theirs only once they play.
TEST_F(SequencesGame, ResourceCountsCountTheAudioEmittersMade)
{
    const std::string start = "Audio Emitters: ";
    std::vector<int> counts;
    for (size_t at = Output().find(start); at != std::string::npos; at = Output().find(start, at + 1))
        counts.push_back(std::atoi(Output().c_str() + at + start.size()));
    EXPECT_EQ(counts, (std::vector<int>{0, 2})) << Output();
}

// The collector asks for its extra roots while a room is current: a struct
// they alone hold outlives the collection the Create event asked for.
TEST_F(SequencesGame, AStructHeldOnlyByExtraRootsOutlivesACollectionInTheRoom)
{
    EXPECT_TRUE(s_run->Logged("sequences: extra-rooted struct alive 1 after a collection in the room")) << Output();
}

// The amplitude of one frequency in frames [first, first + count) of
// channel 0, through a Hann window (whose low side lobes keep a loud tone
// nearby from showing at the frequency).
double ToneAmplitude(const CapturedWave& wave, double frequency, size_t first, size_t count)
{
    const double step = 2.0 * std::numbers::pi * frequency / wave.sampleRate;
    double re = 0.0;
    double im = 0.0;
    double weights = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double weight = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(count));
        const double sample = wave.At(first + i, 0) * weight;
        re += sample * std::cos(step * double(first + i));
        im += sample * std::sin(step * double(first + i));
        weights += weight;
    }
    return weights > 0.0 ? 2.0 * std::hypot(re, im) / weights : 0.0;
}

// The largest amplitude of the frequency over windows of kToneWindow frames
// stepped by half a window across the capture.
double LoudestTone(const CapturedWave& wave, double frequency)
{
    double loudest = 0.0;
    for (size_t first = 0; first + kToneWindow <= wave.Frames(); first += kToneWindow / 2)
        loudest = std::max(loudest, ToneAmplitude(wave, frequency, first, kToneWindow));
    return loudest;
}

TEST_F(SequencesGame, AnAudioTracksToneSoundsWhileItsKeyIsActiveAndStopsAfter)
{
    ASSERT_NE(s_capture, nullptr);
    ASSERT_TRUE(s_waveRead) << s_waveError;
    const size_t onset = CapturedWave_FirstFrameAbove(s_wave, 0, kSoundThreshold);
    ASSERT_NE(onset, kCapturedWaveAll) << "nothing reached the output";
    EXPECT_NEAR(CapturedWave_DominantFrequency(s_wave, 0, onset, kCapturedWaveMinWindow * 8), kToneHz, 5.0);
    const auto tail = size_t(kSilentTailSeconds * s_wave.sampleRate);
    ASSERT_GT(s_wave.Frames(), onset + tail);
    EXPECT_LT(CapturedWave_Peak(s_wave, 0, s_wave.Frames() - tail, tail), kSoundThreshold)
        << "still sounding at the end, at " << CapturedWave_DominantFrequency(s_wave, 0, s_wave.Frames() - tail, tail)
        << " Hz";
}

TEST_F(SequencesGame, ASequenceOfVolumeZeroPlaysItsToneSilently)
{
    ASSERT_TRUE(s_waveRead) << s_waveError;
    EXPECT_GT(LoudestTone(s_wave, kToneHz), kHeardAmplitude);
    EXPECT_LT(LoudestTone(s_wave, kMutedToneHz), kAbsentAmplitude);
}

} // namespace
