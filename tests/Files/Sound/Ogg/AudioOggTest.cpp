// Ogg Vorbis streaming and whole decoding over the engine's mixer. The
// streams are served from the test thread (thread creation refused) and the
// mixer is driven by hand through a device that is never started, so every
// pass and every mixed frame happens when the test says so. One case runs the
// real streaming thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Sound/Audio_OggInternal.h"
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "OggMixerFixture.h"
#include "tests/Files/Sound/OggToneMono.h"
#include "tests/Files/Sound/OggToneStereo.h"

namespace
{
// Enough for two channels on each of the four streaming threads.
constexpr int kPoolSources = 8;
// At 22050 Hz this is about 45 ms, far less than one streaming buffer holds, which makes the tone
// fit for the short loop test.
constexpr int kMonoFrames = 1000;
constexpr int kMonoRate = 22050;
constexpr int kStereoRate = 44100;
// As many frames as the rate, so the tone lasts exactly one second.
constexpr int kStereoFrames = 44100;
constexpr uint32_t kMixFrames = kOggTestMixFrames;
constexpr int kMixBudget = 400; // mixes before a test gives up (far more than any stream needs)

class AudioOggTest : public OggMixerFixture
{
  protected:
    void SetUp() override
    {
        // Set before the mixer starts, so no streaming thread can come into being and the passes
        // are left to the test.
        OggThread_RefuseCreationForTest(true);
        StartMixer(kPoolSources);
    }

    void TearDown() override
    {
        // Streaming is shut down first because its passes use the voices and sources that are
        // taken away next. The table is cleared after the voices are deleted, so it keeps no
        // pointers to them, and thread creation is allowed again at the end for whatever runs
        // afterwards.
        g_OggAudio.Shutdown();
        for (CAudioVoice* voice : m_voices)
            delete voice;
        g_Audio.voices.Clear();
        StopMixer();
        OggThread_RefuseCreationForTest(false);
    }

    CSoundAsset* Mono() { return Compressed(kOggToneMono1000, sizeof(kOggToneMono1000), "mono"); }
    CSoundAsset* Stereo() { return Compressed(kOggToneStereo44100, sizeof(kOggToneStereo44100), "stereo"); }

    // A streamed voice on pooled source `source`, placed in the voice table at
    // its source's position.
    CAudioVoice* Voice(int source, bool loop)
    {
        auto* voice = new CAudioVoice();
        voice->sourceIndex = source;
        voice->streamed = 1;
        voice->loop = loop ? 1 : 0;
        voice->active.store(1);
        if (g_Audio.voices.count <= source)
            g_Audio.voices.Resize(source + 1);
        g_Audio.voices.items[source] = voice;
        // The fixture owns the voices through this list, not through the voice table. A test may
        // ask twice for the same source, which overwrites the table entry, and the earlier voice
        // is still deleted.
        m_voices.push_back(voice);
        return voice;
    }

    // Sources are dealt out to the threads in turn: the remainder picks the thread and the
    // quotient the channel. With four threads source 3 is channel 0 of thread 3, and source 5 is
    // channel 1 of thread 1.
    static COggThread& ThreadOf(int source) { return g_OggAudio.threads[source % OGG_THREAD_COUNT]; }
    static SOggChannel& ChannelOf(int source) { return ThreadOf(source).channels[source / OGG_THREAD_COUNT]; }
    static ALuint SourceName(int source) { return g_Audio.sources[source]; }

    static ALint SourceInt(int source, ALenum param)
    {
        ALint value = 0;
        alGetSourcei(SourceName(source), param, &value);
        return value;
    }

    // One streaming pass of the source's thread, as the main-thread polling does.
    static void Pass(int source) { OggThread_ServicePass(&ThreadOf(source)); }

    std::vector<CAudioVoice*> m_voices;
};

// Zero crossings per second of one channel of interleaved stereo.
double CrossingRate(const std::vector<int16_t>& stereo, size_t first, size_t frames, int rate)
{
    // Counts sign changes between neighbouring frames of the left channel, which sits at the even
    // indices. The count starts one frame late because each step looks back at the frame before.
    int crossings = 0;
    for (size_t i = first + 1; i < first + frames; ++i)
        if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0))
            ++crossings;
    // A tone crosses zero twice in each period, hence the division by two, which turns the result
    // into Hz. With 1000 crossings in 24000 frames at 48000 Hz this gives 1000 * 48000 / 24000 / 2
    // = 1000.
    return crossings * static_cast<double>(rate) / static_cast<double>(frames) / 2.0;
}

// ---- Memory callbacks ---------------------------------------------------------------------

TEST(AudioOggMemory, ReadSeekTellFollowTheBytesAndRefuseToPassTheEnd)
{
    // Each byte holds its own index, so a value read back shows where the read took place.
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SOggChannel channel;
    channel.Reset();
    channel.memoryData = bytes;
    channel.memoryLength = sizeof(bytes);

    uint8_t out[16] = {};
    // Two times three bytes are asked for and the answer is 6: the callback counts bytes, where
    // fread would count the 3 items.
    EXPECT_EQ(OggMem_Read(out, 2, 3, &channel), 6u);
    EXPECT_EQ(out[5], 5);
    EXPECT_EQ(OggMem_Tell(&channel), 6);
    EXPECT_EQ(OggMem_Read(out, 1, 16, &channel), 4u) << "only what is left";
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(OggMem_Read(out, 1, 16, &channel), 0u);

    struct Case
    {
        int whence;
        ogg_int64_t offset;
        int result;
        long position;
    };
    // The cases share one channel and depend on their order: 3, then 3 + 2 = 5, then 10 - 1 = 9.
    // Offset 10, just past the last byte, is a valid place to stand, 11 is not. A refused seek
    // leaves the position as it was.
    const Case cases[] = {
        {SEEK_SET, 3, 0, 3},   {SEEK_CUR, 2, 0, 5},    {SEEK_END, -1, 0, 9},
        {SEEK_SET, 10, 0, 10}, {SEEK_SET, 11, -1, 10}, {SEEK_CUR, 100, -1, 10},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(OggMem_Seek(&channel, c.offset, c.whence), c.result) << c.whence << " " << c.offset;
        EXPECT_EQ(OggMem_Tell(&channel), c.position) << c.whence << " " << c.offset;
    }
    EXPECT_EQ(OggMem_Seek(&channel, 0, 7), -1) << "unknown whence";
    EXPECT_EQ(OggMem_Close(&channel), 0);
}

// ---- Whole decoding and probing -------------------------------------------------------------

TEST_F(AudioOggTest, DecompressMonoGivesOneBufferOfEveryFrame)
{
    CSoundAsset* sound = Mono();
    ALuint buffer = DecompressOgg(sound);
    ASSERT_NE(buffer, 0u);
    ASSERT_TRUE(alIsBuffer(buffer));
    ALint size = 0, channels = 0, frequency = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    // Each mono frame is one 16-bit sample, so 1000 frames make 2000 bytes.
    EXPECT_EQ(size, 2 * kMonoFrames);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(frequency, kMonoRate);
    EXPECT_NE(m_console.text.find("Decoding ogg mono ...\n"), std::string::npos);
    EXPECT_EQ(m_console.text.find("unexpected"), std::string::npos);
    Mixer_SetBufferOwnsData(buffer);
    alDeleteBuffers(1, &buffer);
}

TEST_F(AudioOggTest, DecompressRefusesMissingAndBrokenData)
{
    CSoundAsset* empty = Compressed(nullptr, 0, "empty");
    // Failure is told by the buffer name 0, which is not a valid buffer.
    EXPECT_EQ(DecompressOgg(empty), 0u);
    EXPECT_EQ(m_console.text, "") << "nothing to decode: no log";

    static const unsigned char garbage[64] = {'n', 'o', 't', ' ', 'o', 'g', 'g'};
    CSoundAsset* broken = Compressed(garbage, sizeof(garbage), "broken");
    EXPECT_EQ(DecompressOgg(broken), 0u);
    EXPECT_NE(m_console.text.find("opening ogg stream for broken\n"), std::string::npos) << m_console.text;
    // The line "Decoding ogg broken ..." with its newline is 24 characters long, so this checks
    // that the first error message follows it directly.
    EXPECT_EQ(m_console.text.find("Error "), m_console.text.find("Decoding ogg broken ...\n") + 24);
}

TEST_F(AudioOggTest, ProbeFillsLengthRateAndChannels)
{
    CSoundAsset* mono = Mono();
    g_OggAudio.ProbeStream(mono);
    EXPECT_EQ(mono->sampleRate, kMonoRate);
    EXPECT_EQ(mono->channels, 1);
    // 1000 / 22050 is about 0.04535 seconds. The probe fills the record without any streaming
    // pass.
    EXPECT_NEAR(mono->length, static_cast<float>(kMonoFrames) / kMonoRate, 1e-6);

    CSoundAsset* stereo = Stereo();
    g_OggAudio.ProbeStream(stereo);
    EXPECT_EQ(stereo->sampleRate, kStereoRate);
    EXPECT_EQ(stereo->channels, 2);
    EXPECT_NEAR(stereo->length, 1.0f, 1e-6);
}

TEST_F(AudioOggTest, ProbeOfAMissingFileLogsAndLeavesTheRecord)
{
    // Built by hand instead of through Compressed, so the record has a file name but no bytes in
    // memory, and the probe has to look for the file.
    auto* sound = new CSoundAsset();
    m_sounds.push_back(sound);
    sound->streamed = 1;
    sound->fileName = MemoryManager_CopyText("nowhere.ogg");
    g_OggAudio.ProbeStream(sound);
    EXPECT_NE(m_console.text.find("can't find file for nowhere.ogg at \n"), std::string::npos) << m_console.text;
    EXPECT_EQ(sound->sampleRate, 0);
}

// ---- Channels and commands ------------------------------------------------------------------

TEST_F(AudioOggTest, SourcesMapToThreadAndChannel)
{
    // The eight sources made in SetUp are too few here, so streaming is shut down and the pool is
    // made anew with 64, which gives 64 / 4 = 16 channels for each thread.
    g_OggAudio.Shutdown();
    Audio_CreateSources(64);
    struct Case
    {
        int source;
        int thread;
        int channel;
    };
    // The first source, one in the middle and the last: 13 % 4 = 1 and 13 / 4 = 3, while 63 % 4 =
    // 3 and 63 / 4 = 15.
    for (const Case& c : {Case{0, 0, 0}, Case{13, 1, 3}, Case{63, 3, 15}})
    {
        // Starts at a value no case expects, so a call that failed to write the channel number
        // would be noticed.
        int channel = -1;
        COggThread* thread = g_OggAudio.GetThread(c.source, &channel);
        ASSERT_NE(thread, nullptr) << c.source;
        EXPECT_EQ(thread->threadIndex, c.thread) << c.source;
        EXPECT_EQ(channel, c.channel) << c.source;
        EXPECT_EQ(thread->channelCount, 16);
        EXPECT_EQ(thread->channels[channel].sourceIndex, c.source);
        EXPECT_EQ(thread->channels[channel].source, g_Audio.sources[c.source]);
    }
    EXPECT_EQ(g_OggAudio.channelTotal, 64);
}

// The first source that needs a thread starts all four, whichever source it
// is: what streaming holds does not depend on the sources voices get.
TEST_F(AudioOggTest, TheFirstThreadNeededStartsAllFour)
{
    g_OggAudio.Shutdown();
    Audio_CreateSources(64);
    // Creating the sources does not start a thread by itself. This is the state the test needs
    // before it asks for one.
    for (int t = 0; t < OGG_THREAD_COUNT; ++t)
        ASSERT_EQ(g_OggAudio.threads[t].started, 0) << t;
    int channel = -1;
    // Source 13 belongs to thread 1, so the other three start only because one start brings up all
    // of them.
    ASSERT_NE(g_OggAudio.GetThread(13, &channel), nullptr);
    for (int t = 0; t < OGG_THREAD_COUNT; ++t)
    {
        const COggThread& thread = g_OggAudio.threads[t];
        EXPECT_EQ(thread.started, 1) << t;
        EXPECT_EQ(thread.threadIndex, t);
        EXPECT_EQ(thread.channelCount, 16) << t;
        // The last channel of thread t serves source 15 * 4 + t, so the four threads end with
        // sources 60 to 63.
        EXPECT_EQ(thread.channels[15].sourceIndex, t + 60) << t;
    }
}

TEST_F(AudioOggTest, SourcesBeyondTheChannelTotalHaveNoChannel)
{
    g_OggAudio.Init(OGG_THREAD_COUNT, 6); // 6 sources: channels for 0..3 only
    // 6 / 4 rounds down to one channel for each thread, which leaves sources 4 and 5 without one.
    EXPECT_EQ(g_OggAudio.channelTotal, 4);
    // Source 5 would be channel 1 of thread 1, and that thread has only channel 0.
    CAudioVoice* voice = Voice(5, false);
    EXPECT_EQ(g_OggAudio.PlaySound(Mono(), voice, -1), -1);
    EXPECT_EQ(g_OggAudio.FindChannel(5, -1), nullptr);
    g_OggAudio.StopSound(5); // touches nothing
    g_OggAudio.SetPosition(-1, 1.0f);
}

TEST_F(AudioOggTest, QueuedCommandsCoalesce)
{
    // The expected command is a set of bits: 0x01 starts the stream, a looping voice adds 0x02 and
    // an offset other than 0 adds 0x10, so both together give 0x13.
    struct Case
    {
        float offset;
        bool loop;
        uint8_t command;
    };
    for (const Case& c :
         {Case{0.0f, false, 0x01}, Case{0.0f, true, 0x03}, Case{1.5f, false, 0x11}, Case{1.5f, true, 0x13}})
    {
        CSoundAsset* sound = Mono();
        sound->startOffset = c.offset;
        CAudioVoice* voice = Voice(1, c.loop);
        EXPECT_EQ(g_OggAudio.PlaySound(sound, voice, -1), 0);
        SOggChannel& channel = ChannelOf(1);
        EXPECT_EQ(channel.command, c.command) << c.offset << " " << c.loop;
        EXPECT_EQ(channel.active, 1);
        EXPECT_EQ(channel.startSeconds, c.offset);
        Pass(1);
        // The seconds are stored by PlaySound and turned into whole milliseconds by the pass, so
        // 1.5 becomes 1500. That lies beyond the end of the 45 ms tone; only the conversion is
        // checked here.
        EXPECT_EQ(channel.startMs, static_cast<int>(c.offset * 1000));
        // Every round uses the same source. The stop and the pass after it empty the channel, so
        // no bits are carried over into the next case.
        g_OggAudio.StopSound(1);
        Pass(1);
    }
    // A seek ORs its bit into whatever is pending; a stop replaces it.
    CAudioVoice* voice = Voice(1, false);
    g_OggAudio.PlaySound(Mono(), voice, -1);
    g_OggAudio.SetPosition(1, 0.25f);
    // 0x01 for the pending start and 0x10 for the seek.
    EXPECT_EQ(ChannelOf(1).command, 0x11);
    g_OggAudio.PauseSound(1); // not started yet: the start-paused bit
    // Pausing adds 0x04, so the stream will start in the paused state: 0x11 | 0x04 = 0x15. The
    // resume that follows takes this bit out again and leaves the start and the seek.
    EXPECT_EQ(ChannelOf(1).command, 0x15);
    g_OggAudio.ResumeSound(1, voice);
    EXPECT_EQ(ChannelOf(1).command, 0x11);
    g_OggAudio.StopSound(1);
    EXPECT_EQ(ChannelOf(1).command, OGG_CMD_STOP);
}

TEST_F(AudioOggTest, StopInTheSameFrameCancelsThePlay)
{
    CAudioVoice* voice = Voice(2, false);
    ASSERT_EQ(g_OggAudio.PlaySound(Stereo(), voice, -1), 0);
    // No pass runs between play and stop, so the pass finds only the stop: nothing is decoded or
    // queued.
    g_OggAudio.StopSound(2);
    Pass(2);
    EXPECT_EQ(ChannelOf(2).state, OGG_STATE_IDLE);
    EXPECT_EQ(ChannelOf(2).active, 0);
    EXPECT_EQ(SourceInt(2, AL_BUFFERS_QUEUED), 0);
    EXPECT_NE(SourceInt(2, AL_SOURCE_STATE), AL_PLAYING);
}

// ---- Streaming through the mixer ------------------------------------------------------------

TEST_F(AudioOggTest, OneShotStreamPlaysEveryFrameThenEndsItsVoice)
{
    CAudioVoice* voice = Voice(0, false);
    ASSERT_EQ(g_OggAudio.PlaySound(Stereo(), voice, -1), 0);
    // The first pass opens the stream, fills both buffers and starts the source.
    Pass(0);
    SOggChannel& channel = ChannelOf(0);
    ASSERT_EQ(channel.state, OGG_STATE_ONCE);
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(0, AL_LOOPING), 0);

    std::vector<int16_t> out;
    int mixes = 0;
    bool drained = false;
    // Mixing comes first because it uses up the buffers that the pass then takes back and refills.
    // The budget ends the loop if the voice is never released.
    while (voice->active.load() != 0 && mixes < kMixBudget)
    {
        Mix(&out);
        Pass(0);
        ++mixes;
        // Draining is a passing state between the last decoded frame and the end, so it is looked
        // for in each round; afterwards the channel is already idle.
        drained = drained || channel.state == OGG_STATE_DRAINING;
    }
    ASSERT_EQ(voice->active.load(), 0) << "the stream never ended";
    EXPECT_TRUE(drained) << "the end is reached through draining";
    EXPECT_EQ(channel.state, OGG_STATE_IDLE);
    EXPECT_EQ(channel.active, 0);
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 0);
    // One second of source at 44100 Hz is about one second of output at the
    // device's 48000 Hz.
    const double seconds = static_cast<double>(mixes) * kMixFrames / MIXER_OUTPUT_FREQUENCY;
    // The lower limit would catch lost audio, and the upper one leaves room for whole mixed blocks
    // and for the passes that notice the end. The tone check below reads from 0.1 to 0.6 seconds
    // of this output, clear of the start and the end.
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 1.4);
    // The tone is the 1000 Hz the fixture holds.
    EXPECT_NEAR(CrossingRate(out, MIXER_OUTPUT_FREQUENCY / 10, MIXER_OUTPUT_FREQUENCY / 2, MIXER_OUTPUT_FREQUENCY),
                1000.0, 30.0);
}

TEST_F(AudioOggTest, ShortLoopFillsEachBufferWithRepeatedCopies)
{
    CAudioVoice* voice = Voice(3, true);
    ASSERT_EQ(g_OggAudio.PlaySound(Mono(), voice, -1), 0);
    Pass(3);
    SOggChannel& channel = ChannelOf(3);
    ASSERT_EQ(channel.state, OGG_STATE_LOOPING);
    ALint size = 0;
    alGetBufferi(channel.buffers[0], AL_SIZE, &size);
    // The buffer is full although the sound has only 2000 bytes: 16384 bytes take eight whole
    // copies and 384 bytes of a ninth.
    EXPECT_EQ(size, OGG_HALF_BYTES);
    const int soundBytes = 2 * kMonoFrames;
    // The second copy, and below it the fifth, must equal the first byte for byte, so no gap or
    // extra frame slips in where the loop wraps.
    EXPECT_EQ(std::memcmp(channel.halves[0], channel.halves[0] + soundBytes, soundBytes), 0);
    EXPECT_EQ(std::memcmp(channel.halves[0], channel.halves[0] + 4 * soundBytes, soundBytes), 0);

    // It never drains: many mixes later the voice still plays.
    for (int i = 0; i < 60; ++i)
    {
        Mix();
        Pass(3);
    }
    EXPECT_EQ(channel.state, OGG_STATE_LOOPING);
    EXPECT_EQ(voice->active.load(), 1);
    EXPECT_EQ(SourceInt(3, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_GT(channel.buffersPlayed, 4);
}

TEST_F(AudioOggTest, RepositionKeepsAPausedStreamPausedAndIgnoresIdleChannels)
{
    // The channel has no stream yet, so the seek must not start one.
    g_OggAudio.SetPosition(0, 0.5f); // idle channel: nothing happens
    Pass(0);
    EXPECT_EQ(ChannelOf(0).state, OGG_STATE_IDLE);

    CAudioVoice* voice = Voice(0, false);
    ASSERT_EQ(g_OggAudio.PlaySound(Stereo(), voice, -1), 0);
    Pass(0);
    for (int i = 0; i < 5; ++i)
    {
        Mix();
        Pass(0);
    }
    // On a stream that has started, the pause acts on the source within the call and needs no
    // pass. The seek that follows is only queued and is carried out by the next pass.
    g_OggAudio.PauseSound(0);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PAUSED);
    g_OggAudio.SetPosition(0, 0.75f);
    Pass(0);
    EXPECT_EQ(ChannelOf(0).state, OGG_STATE_ONCE);
    // The count is 0 although two buffers are queued: the seek starts it afresh, and the buffers
    // filled at the start are not part of it.
    EXPECT_EQ(ChannelOf(0).buffersPlayed, 0);
    // The seek stops and refills the source, so the paused state has to be carried over or the
    // sound would start by itself.
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PAUSED);
    EXPECT_EQ(SourceInt(0, AL_BUFFERS_QUEUED), 2);
    // The decoder stands after the two buffers it has filled: 0.75 * 44100 = 33075, plus 8192
    // frames gives 41267, with a tolerance of 2205.
    EXPECT_NEAR(static_cast<double>(ov_pcm_tell(&ChannelOf(0).stream)), 0.75 * kStereoRate + 2.0 * 4096,
                kStereoRate * 0.05);

    g_OggAudio.ResumeSound(0, voice);
    EXPECT_EQ(SourceInt(0, AL_SOURCE_STATE), AL_PLAYING);
    // From 0.75 s the rest (a quarter second) plays out well before a full second.
    int mixes = 0;
    while (voice->active.load() != 0 && mixes < kMixBudget)
    {
        Mix();
        Pass(0);
        ++mixes;
    }
    EXPECT_EQ(voice->active.load(), 0);
    // A quarter of a second is about 12000 output frames and the limit is 24000. A stream that had
    // gone back to its start would need about 48000.
    EXPECT_LT(mixes * kMixFrames, MIXER_OUTPUT_FREQUENCY / 2);
}

TEST_F(AudioOggTest, StartOffsetDecodesFromThere)
{
    CSoundAsset* sound = Stereo();
    sound->startOffset = 0.5f;
    CAudioVoice* voice = Voice(0, false);
    ASSERT_EQ(g_OggAudio.PlaySound(sound, voice, -1), 0);
    Pass(0);
    EXPECT_EQ(ChannelOf(0).startMs, 500);
    // Two halves of 4096 stereo frames each were decoded after the seek.
    EXPECT_NEAR(static_cast<double>(ov_pcm_tell(&ChannelOf(0).stream)), 0.5 * kStereoRate + 2.0 * 4096,
                kStereoRate * 0.05);
}

TEST_F(AudioOggTest, BrokenStreamLeavesTheChannelIdleAndTickEndsTheVoice)
{
    static const unsigned char garbage[256] = {1, 2, 3};
    CSoundAsset* sound = Compressed(garbage, sizeof(garbage), "bad");
    CAudioVoice* voice = Voice(0, false);
    // The request is accepted because there are bytes to stream. That they are no Ogg data comes
    // to light in the pass, when the stream is opened.
    ASSERT_EQ(g_OggAudio.PlaySound(sound, voice, -1), 0);
    Pass(0);
    EXPECT_EQ(ChannelOf(0).active, 0);
    EXPECT_EQ(ChannelOf(0).state, OGG_STATE_IDLE);
    EXPECT_EQ(voice->active.load(), 1) << "the pass itself leaves the voice to the frame";
    g_OggAudio.Tick();
    EXPECT_EQ(voice->active.load(), 0) << "the frame's housekeeping releases it";
    EXPECT_NE(m_console.text.find("ThreadIndex:(0): ov_open_callbacks error "), std::string::npos) << m_console.text;
}

TEST_F(AudioOggTest, StreamFromAMissingFileFailsAtOnce)
{
    auto* sound = new CSoundAsset();
    m_sounds.push_back(sound);
    sound->streamed = 1;
    sound->fileName = MemoryManager_CopyText("music.ogg");
    CAudioVoice* voice = Voice(0, false);
    // Here the failure is known at once, so the caller gets -1 and no voice has to be ended later.
    EXPECT_EQ(g_OggAudio.PlaySound(sound, voice, -1), -1);
    EXPECT_NE(m_console.text.find("COggAudio::PlaySound- could not find audio file for sound music.ogg\n"),
              std::string::npos);
}

TEST_F(AudioOggTest, DeferredLogIsCappedAndPrintedByTheFrame)
{
    int channel = 0;
    COggThread* thread = g_OggAudio.GetThread(0, &channel);
    ASSERT_NE(thread, nullptr);
    // With its newline each entry has 201 characters, so twenty of them make 4020, more than the
    // log can take.
    std::string long200(200, 'x');
    for (int i = 0; i < 20; ++i)
        thread->Log("%s\n", long200.c_str());
    // One byte is kept for the closing zero, so text past the limit is cut off and the log stays a
    // valid string.
    EXPECT_EQ(std::strlen(thread->logText), static_cast<size_t>(OGG_LOG_BYTES - 1));
    m_console.text.clear();
    thread->Poll();
    // A backward search from position 0 can match only at the very start, so this tests that the
    // text begins with the prefix.
    EXPECT_EQ(m_console.text.rfind("ThreadIndex:(0): ", 0), 0u);
    EXPECT_EQ(m_console.text.size(), std::strlen("ThreadIndex:(0): ") + OGG_LOG_BYTES - 1);
    m_console.text.clear();
    // The first poll emptied the log, so a second one prints nothing, not even the prefix.
    thread->Poll();
    EXPECT_EQ(m_console.text, "");
}

TEST_F(AudioOggTest, RealStreamingThreadPlaysAndStopsOnShutdown)
{
    // Lifts the refusal made in SetUp. It has to happen before PlaySound, which is what brings up
    // the threads.
    OggThread_RefuseCreationForTest(false);
    CAudioVoice* voice = Voice(1, true);
    ASSERT_EQ(g_OggAudio.PlaySound(Mono(), voice, -1), 0);
    EXPECT_FALSE(g_OggAudio.ServesFromMainThread());
    SOggChannel& channel = ChannelOf(1);
    // Mix until the thread has started the looping stream and refilled it a few times.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        Mix();
        int played = 0;
        {
            // The streaming thread changes this counter while it runs, so it is read under the
            // thread's mutex. The lock ends before the sleep, or the thread could not make the
            // progress being waited for.
            MutexLock lock(&ThreadOf(1).mutex);
            played = channel.buffersPlayed;
        }
        if (played >= 3 || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        MutexLock lock(&ThreadOf(1).mutex);
        // Checked again because the loop also ends at the deadline, and then fewer buffers have
        // been played.
        EXPECT_GE(channel.buffersPlayed, 3);
        EXPECT_EQ(channel.active, 1);
    }
    g_OggAudio.Suspend();
    EXPECT_NE(m_console.text.find("Ogg thread 1 suspended\n"), std::string::npos);
    g_OggAudio.Resume();
    g_OggAudio.Shutdown(); // joins; the quit pass stops the stream
    // The source can still be asked after the shutdown because the mixer is stopped only in
    // TearDown, which also calls Shutdown a second time.
    EXPECT_EQ(SourceInt(1, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(1, AL_BUFFERS_QUEUED), 0);
}
} // namespace
