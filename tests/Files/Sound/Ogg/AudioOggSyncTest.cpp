// Sync groups of the Ogg layer over the engine's mixer. The groups' threads
// are held (they run no passes of their own), so the test runs each pass and
// mixes each block itself: every decode and every mixed frame happens when
// the test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/Files/Sound/Ogg/OggSyncFixture.h"
#include "tests/Files/Sound/OggToneStereo.h"

namespace
{
using namespace oggsynctest;

// Sounds one group can hold. It has to match the capacity a new group reports, which the first
// table test checks.
constexpr int kSlots = 32;
constexpr int kThreadWaitSleeps = 20000; // 1 ms sleeps while the real thread is awaited

class AudioOggSyncTest : public oggsynctest::OggSyncFixture
{
  protected:
    // Asks the mixer and not the group's own fields, so a check made with it shows what a pass
    // really did to the source.
    static ALint SourceInt(int index, ALenum param)
    {
        ALint value = 0;
        alGetSourcei(G(index).source, param, &value);
        return value;
    }
};

// ---- The mix of one chunk -------------------------------------------------------------------

TEST(AudioOggSyncMix, SumsAreTruncatedAndClampedSymmetrically)
{
    struct Case
    {
        int16_t out;
        int16_t in;
        float gain;
        int16_t expected;
    };
    // The first row gives 60000, clamped to 32767. The negative limit is -32767 and not -32768, so
    // both sides clip alike. Half of 3 is 1.5 and becomes 1, while half of -3 becomes -1: the
    // fraction is dropped towards zero, where rounding down would give -2.
    const Case cases[] = {
        {30000, 30000, 1.0f, 32767},
        {-30000, -30000, 1.0f, -32767},
        {-32767, -32767, 1.0f, -32767},
        {0, 3, 0.5f, 1},
        {0, -3, 0.5f, -1},
        {100, -40, 1.0f, 60},
        {0, 32767, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // The mix is written in place, so it works on a copy and the case keeps its start value
        // for the failure message. Equal start and end gains make the gain constant.
        int16_t out = c.out;
        OggSync_AddScaled(&out, &c.in, 1, c.gain, c.gain);
        EXPECT_EQ(out, c.expected) << c.out << " + " << c.gain << " * " << c.in;
    }
}

TEST(AudioOggSyncMix, GainMovesLinearlyAcrossTheChunk)
{
    std::vector<int16_t> out(4, 0);
    const std::vector<int16_t> in(4, 10000);
    OggSync_AddScaled(out.data(), in.data(), 4, 1.0f, 0.0f);
    // Frame i gets the gain 1 - i / 4, so the factors are 1, 0.75, 0.5 and 0.25. The end gain of 0
    // would belong to frame 4, the first frame of the following chunk.
    EXPECT_EQ(out, (std::vector<int16_t>{10000, 7500, 5000, 2500}));
}

// ---- The table and the requests ------------------------------------------------------------

TEST_F(AudioOggSyncTest, GroupsTakeTheFirstEmptySlotAndTheCountNeverDrops)
{
    const int a = g_OggAudio.CreateSyncGroup(false);
    const int b = g_OggAudio.CreateSyncGroup(true);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(G(b).loop, 1);
    EXPECT_EQ(G(a).capacity, kSlots);
    // Creating a group already gives it a source, but nothing has played on it yet.
    EXPECT_EQ(SourceInt(a, AL_SOURCE_STATE), AL_INITIAL);
    g_OggAudio.DestroySyncGroup(a);
    EXPECT_EQ(g_OggAudio.SyncGroup(a), nullptr);
    // The count marks how far the table has been used, not how many groups live. An emptied slot
    // therefore stays below it and is reused before a new index is handed out, as the next
    // creation shows.
    EXPECT_EQ(g_OggAudio.syncGroupCount, 2);
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(false), 0);
    // Nine more than the two: the table grows past its first 8 slots.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(g_OggAudio.CreateSyncGroup(false), 2 + i);
    // Indices 2 to 10 bring the table to 11 groups, more than 8 slots can hold, so it has grown to
    // 16.
    EXPECT_EQ(g_OggAudio.syncGroupCapacity, 16);
    // Bad indices do nothing.
    for (int bad : {-1, 11, 1000})
    {
        // The indices are a negative one, the first unused one, which still lies within the 16
        // allocated slots, and one far past the table. Checking an index against the capacity
        // alone would let 11 through.
        g_OggAudio.PlaySyncGroup(bad);
        g_OggAudio.DestroySyncGroup(bad);
        // A position of -1 means no such group; a group that has not started answers 0 instead.
        EXPECT_EQ(g_OggAudio.GetSyncGroupPosition(bad), -1.0f);
        EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(bad));
        // With a bad group index PlaySound answers 0, not the -1 that a full group gives.
        EXPECT_EQ(g_OggAudio.PlaySound(Tone440(), nullptr, bad), 0);
    }
}

TEST_F(AudioOggSyncTest, AGroupWhoseThreadCannotStartIsRefused)
{
    OggSync_RefuseThreadsForTest(true);
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(false), -1);
    EXPECT_NE(m_console.text.find("Error -1 creating ogg thread\n"), std::string::npos);
    EXPECT_EQ(g_OggAudio.SyncGroup(0), nullptr);
    // The refusal holds until it is switched off, so it has to be lifted before the retry below
    // can succeed.
    OggSync_RefuseThreadsForTest(false);
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(false), 0) << "the slot was left free";
}

TEST_F(AudioOggSyncTest, TheThirtyThirdSoundIsRefusedAndDoesNotCount)
{
    const int index = g_OggAudio.CreateSyncGroup(false);
    // One sound is added again and again: each addition takes a slot of its own, even for a sound
    // that is already in the group. The result of PlaySound is that slot's number.
    CSoundAsset* sound = Tone440();
    for (int k = 0; k < kSlots; ++k)
        ASSERT_EQ(g_OggAudio.PlaySound(sound, nullptr, index), k);
    EXPECT_EQ(g_OggAudio.PlaySound(sound, nullptr, index), -1);
    // The counter stays at 32, so the refused sound leaves no trace in the group.
    EXPECT_EQ(G(index).soundsAdded.load(), kSlots);
    EXPECT_NE(m_console.text.find("Too many sounds added to sync group, not adding this one.\n"), std::string::npos);
}

TEST_F(AudioOggSyncTest, PlayingAnEmptyGroupDoesNothing)
{
    const int index = g_OggAudio.CreateSyncGroup(false);
    // With no sounds the request does not raise the playing flag, and the pass finds nothing to
    // start: the source stays in its initial state with an empty queue.
    g_OggAudio.PlaySyncGroup(index);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(index));
    EXPECT_EQ(G(index).Pass(), COggSyncGroup::PassResult::Sleep);
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(SourceInt(index, AL_BUFFERS_QUEUED), 0);
}

// ---- Playing --------------------------------------------------------------------------------

TEST_F(AudioOggSyncTest, StartQueuesTwoMixBuffersAndTheSecondPlayRequestIsIgnored)
{
    const int index = Group(false, {Tone440(), Tone660()});
    g_OggAudio.PlaySyncGroup(index);
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(index));
    EXPECT_EQ(G(index).Pass(), COggSyncGroup::PassResult::Sleep);
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(index, AL_BUFFERS_QUEUED), 2);
    // The mix takes its layout from the group's sounds: both tones are mono at 48000 Hz.
    EXPECT_EQ(G(index).mixFormat.load(), AL_FORMAT_MONO16);
    EXPECT_EQ(G(index).mixRate.load(), 48000);
    // Two chunks of each sound are in the two buffers.
    EXPECT_EQ(G(index).channels[0].syncPosition, 2 * kChunkFrames);
    EXPECT_EQ(G(index).channels[1].syncPosition, 2 * kChunkFrames);
    // The position counts frames decoded into buffers, not frames heard. It already stands at two
    // chunks although no block has been mixed.
    EXPECT_EQ(G(index).position.load(), 2 * kChunkFrames);
    float gain = 0.0f;
    alGetSourcef(G(index).source, AL_GAIN, &gain);
    // The source stays at full volume because each sound's gain is applied to its samples during
    // the mix.
    EXPECT_EQ(gain, 1.0f);

    g_OggAudio.PlaySyncGroup(index);
    // The pass answers Again where an ordinary one answers Sleep. The request was used up without
    // restarting the sounds.
    EXPECT_EQ(G(index).Pass(), COggSyncGroup::PassResult::Again);
    EXPECT_TRUE(G(index).FlushLog() == false);
    EXPECT_NE(m_console.text.find("ThreadIndex:(0): OggSyncThread already playing, ignoring new play request\n"),
              std::string::npos);
}

TEST_F(AudioOggSyncTest, LoopingSoundsEachWrapAtTheirOwnLengthAndStayInStep)
{
    const int index = Group(true, {Tone440(), Tone660()});
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    constexpr int kChunks = 9; // past both lengths more than once
    // The first pass has filled two buffers, and the run goes on until the ninth is filled.
    ASSERT_TRUE(RunUntil(index, [&] { return G(index).channels[0].buffersPlayed >= kChunks; }));
    const SOggChannel& a = G(index).channels[0];
    const SOggChannel& b = G(index).channels[1];
    EXPECT_EQ(a.buffersPlayed, b.buffersPlayed) << "both are mixed into every buffer";
    EXPECT_EQ(a.totalLength, kFrames440);
    EXPECT_EQ(b.totalLength, kFrames660);
    // The expected position uses exactly nine chunks, so the run must stop at the first buffer
    // that meets the condition; one buffer more would shift both remainders.
    EXPECT_EQ(a.syncPosition, (kChunks * kChunkFrames) % kFrames440);
    EXPECT_EQ(b.syncPosition, (kChunks * kChunkFrames) % kFrames660);
    EXPECT_EQ(a.state, OGG_STATE_LOOPING);
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(index));
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(AudioOggSyncTest, AGroupEndsWithItsLongestSoundAndStopsInTheNextPass)
{
    const int index = Group(false, {Tone440(), Tone660()});
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    // The shorter sound ends first; the group plays on.
    ASSERT_TRUE(RunUntil(index, [&] { return G(index).channels[0].active == 0; }));
    // A finished sound goes idle by itself and drops out of the mix, while the source plays on for
    // the remaining one.
    EXPECT_EQ(G(index).channels[0].state, OGG_STATE_IDLE);
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(index));
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PLAYING);
    // The longer one was decoded to its end when the flag drops.
    ASSERT_TRUE(RunUntil(index, [&] { return !g_OggAudio.IsSyncGroupPlaying(index); }));
    // Without looping the position stops at the sound's length instead of wrapping to 0, and the
    // group's position ends at the length of its longest sound.
    EXPECT_EQ(G(index).channels[1].syncPosition, kFrames660);
    EXPECT_EQ(G(index).position.load(), kFrames660);
    // The playing flag drops before the source halts. One further pass is needed to stop the
    // source and empty its queue.
    G(index).Pass();
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(index, AL_BUFFERS_QUEUED), 0);
}

TEST_F(AudioOggSyncTest, AGainChangeFadesOverTheNextBuffer)
{
    CSoundAsset* sound = Tone440();
    const int index = Group(true, {sound});
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    // A few buffers at full gain first, so the fade starts from a settled level.
    ASSERT_TRUE(RunUntil(index, [&] { return G(index).channels[0].buffersPlayed >= 3; }));
    sound->gain = 0.0f;
    g_OggAudio.TickSyncGroups(); // the frame's housekeeping hands the gain to the group
    // The fade lasts for one buffer, so the test has to stop exactly one buffer later to look at
    // it.
    const int before = G(index).channels[0].buffersPlayed;
    ASSERT_TRUE(RunUntil(index, [&] { return G(index).channels[0].buffersPlayed == before + 1; }));
    // The half just written: the tone's peak falls from full to nothing.
    const auto* fade = reinterpret_cast<const int16_t*>(G(index).mixHalves[G(index).currentMixHalf ^ 1]);
    // A single sample of a tone may lie near zero at any gain, so the level is judged by the
    // largest sample in a window. Widening to int first keeps the absolute value of -32768 in
    // range.
    auto peak = [&](int first, int count)
    {
        int p = 0;
        for (int i = first; i < first + count; ++i)
            p = std::max(p, std::abs(int(fade[i])));
        return p;
    };
    constexpr int kSpan = 1024;
    const int n = int(kChunkFrames);
    const int start = peak(0, kSpan);
    EXPECT_GT(start, 12000);
    // Halfway through the buffer the gain is about 0.5, so the peak is about half of that at the
    // start. The tenth of tolerance covers the change of gain within the window.
    EXPECT_NEAR(peak(n / 2 - kSpan / 2, kSpan), start / 2, start / 10);
    // The last window still begins at a gain of kSpan / n, so it is faint but not silent.
    EXPECT_LT(peak(n - kSpan, kSpan), start / 8);
    // The group keeps the end gain as the start of the next fade, so the next buffer goes from 0
    // to 0 and every sample in it is exactly 0.
    EXPECT_EQ(G(index).channels[0].gain, 0.0f);
    // The buffer after it is silent.
    ASSERT_TRUE(RunUntil(index, [&] { return G(index).channels[0].buffersPlayed == before + 2; }));
    const auto* next = reinterpret_cast<const int16_t*>(G(index).mixHalves[G(index).currentMixHalf ^ 1]);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(next[i], 0) << i;
}

TEST_F(AudioOggSyncTest, ASoundOfAnotherLayoutIsLeftOutOfTheMix)
{
    CSoundAsset* stereo = Compressed(kOggToneStereo44100, sizeof(kOggToneStereo44100), "stereo");
    const int index = Group(false, {Tone440(), stereo});
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    // The first sound sets the layout. The second has two channels at 44100 Hz and is left out,
    // not converted.
    EXPECT_EQ(G(index).mixFormat.load(), AL_FORMAT_MONO16);
    EXPECT_EQ(G(index).channels[1].active, 0);
    EXPECT_EQ(G(index).channels[1].state, OGG_STATE_IDLE);
    // The sound left out was not advanced at all, while the first one filled both buffers.
    EXPECT_EQ(G(index).channels[1].syncPosition, 0);
    EXPECT_EQ(G(index).channels[0].syncPosition, 2 * kChunkFrames);
    // The pass stores its messages in the group's log, so they are flushed before the console is
    // searched.
    G(index).FlushLog();
    EXPECT_NE(m_console.text.find("Sync group slot 1 has 2 channels at 44100 Hz, the group 1 channels at "
                                  "48000 Hz: not mixed\n"),
              std::string::npos);
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(index)) << "the first sound plays on";
}

TEST_F(AudioOggSyncTest, StopHaltsTheSourceAndPauseAndResumeActOnIt)
{
    const int index = Group(true, {Tone440()});
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    g_OggAudio.PauseSyncGroup(index);
    // A pause, resume or stop takes effect in the next pass and not in the call, which is why a
    // pass follows each request here.
    G(index).Pass();
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PAUSED);
    g_OggAudio.ResumeSyncGroup(index);
    G(index).Pass();
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PLAYING);
    g_OggAudio.StopSyncGroup(index);
    // Stop differs from the source's own state: the flag drops with the request, while the source
    // is halted only by the pass below.
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(index));
    G(index).Pass();
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(index, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(G(index).activeSpan, 0);
    // A later play starts every sound from its beginning.
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PLAYING);
    // Two chunks are what a first start gives. Had the sound gone on from its old place, the
    // position would be further along or wrapped.
    EXPECT_EQ(G(index).channels[0].syncPosition, 2 * kChunkFrames);
    // A stop followed by a new play is not counted as a restart.
    EXPECT_EQ(G(index).restartCount.load(), 0);
}

TEST_F(AudioOggSyncTest, PositionIsTheGroupPositionPlusTheSourceOffsetOverTheFirstRate)
{
    CSoundAsset* sound = Tone440();
    // The position in seconds is divided by the rate stored in the sound's record, so the test
    // sets that rate itself.
    sound->sampleRate = 48000;
    const int index = Group(true, {sound});
    EXPECT_EQ(g_OggAudio.GetSyncGroupPosition(index), 0.0f);
    g_OggAudio.PlaySyncGroup(index);
    G(index).Pass();
    Mix();
    const ALint offset = SourceInt(index, AL_SAMPLE_OFFSET);
    EXPECT_EQ(offset, ALint(kMixFrames));
    // The sum is divided as a double and narrowed to float at the end, so that a large frame count
    // loses no precision before the division.
    const float expected = float(double(G(index).position.load() + offset) / 48000.0);
    EXPECT_FLOAT_EQ(g_OggAudio.GetSyncGroupPosition(index), expected);
}

TEST_F(AudioOggSyncTest, ASoundThatCannotBeOpenedEndsTheGroupAndTickDestroysIt)
{
    // The block starts with the letters "not" and is zero after that. An Ogg page starts with
    // "OggS", so opening it as a stream fails.
    static const unsigned char kNotOgg[64] = {'n', 'o', 't'};
    const int index = Group(false, {Compressed(kNotOgg, sizeof(kNotOgg), "broken")});
    g_OggAudio.PlaySyncGroup(index);
    // End tells the group's thread to finish. The pass only marks the group as failed; its slot is
    // emptied by the tick on the main thread.
    EXPECT_EQ(G(index).Pass(), COggSyncGroup::PassResult::End);
    EXPECT_EQ(G(index).failed.load(), 1);
    g_OggAudio.TickSyncGroups();
    EXPECT_EQ(g_OggAudio.SyncGroup(index), nullptr);
    EXPECT_NE(m_console.text.find("failed to open stream file!"), std::string::npos);
}

TEST_F(AudioOggSyncTest, TheRealThreadPlaysTheGroup)
{
    // The hold has to be lifted before the group is created, so that its thread runs passes from
    // the start.
    OggSync_HoldThreadsForTest(false);
    const int index = Group(false, {Tone440()});
    g_OggAudio.PlaySyncGroup(index);
    // The thread's first pass starts the group; wait for it by its effect.
    bool playing = false;
    // Waits in steps of 1 ms and gives up after about 20 seconds at the least, so a thread that
    // never starts the source fails the test instead of hanging it.
    for (int i = 0; i < kThreadWaitSleeps && !playing; ++i)
    {
        playing = SourceInt(index, AL_SOURCE_STATE) == AL_PLAYING;
        if (!playing)
            Thread_SleepMs(1);
    }
    ASSERT_TRUE(playing);
    // No block is mixed in this test, so nothing uses up the two buffers before they are counted.
    EXPECT_EQ(SourceInt(index, AL_BUFFERS_QUEUED), 2);
    // Destroys the group while its thread is running and the source plays; the slot has to be
    // empty when the call returns.
    g_OggAudio.DestroySyncGroup(index);
    EXPECT_EQ(g_OggAudio.SyncGroup(index), nullptr);
}
} // namespace
