// Buffer sounds and play queues over a mixer context without a device: the
// mixer's progress through a queue is set on the source by hand, so each
// case decides exactly which buffers have finished.
#include "tests/Files/Sound/AudioVoiceFixture.h"

#include <string>
#include <vector>

#include "Files/Buffer/BufferManager.h"
#include "Files/IO/Async.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Sound/AudioQueue.h"
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "support/CapturingConsole.h"
#include "support/RuntimeErrorOf.h"
#include "tests/Files/IO/AsyncTestSupport.h"

namespace
{

using voicetest::AudioVoiceFixture;

// One delivered event with its map values copied out, so a case can check them after
// Async_ProcessRequests has returned.
struct QueueEvent
{
    int kind;
    double queueId;
    // The index of the engine buffer passed to Audio_QueueSound, not the id of the buffer sound
    // that the call makes from it.
    double bufferId;
    // 0 when the mixer finished the buffer, 1 when it came back because its queue was freed or its
    // voice stopped.
    double shutdown;
};
// Global because the event hook is a plain function with no pointer to the fixture. SetUp clears
// it, so events from one case don't count in the next.
std::vector<QueueEvent> g_queueEvents;

// Keeps events of whatever kind in the order they arrive. The size checks in the cases therefore
// also notice an event that should not have been posted.
void RecordQueueEvent(int kind, int32_t map)
{
    g_queueEvents.push_back({kind, AsyncTest_MapReal(map, "queue_id"), AsyncTest_MapReal(map, "buffer_id"),
                             AsyncTest_MapReal(map, "queue_shutdown")});
}

constexpr int kAlignment = 1;

// Adds real play queues, engine buffers and async events to the voice fixture. Finished buffers
// are reported in two steps: Tick notices them and posts events, then Async_ProcessRequests hands
// those events to the hook. A case has to run both before it looks at g_queueEvents.
class AudioQueueTest : public AudioVoiceFixture
{
  protected:
    // The base SetUp has to run first: it resets both service tables and wires the voice members,
    // which would wipe out a member set earlier. It also makes the mixer context that the pool's
    // sources belong to.
    void SetUp() override
    {
        AudioVoiceFixture::SetUp();
        AsyncTest_Start();
        g_queueEvents.clear();
        Async_SetEventHook(RecordQueueEvent);
        // Changes one member in a copy of the table, so the members wired by the base fixture stay
        // as they are. Nothing needs undoing here, because the base TearDown puts the saved table
        // back.
        AudioVoiceServices voices = AudioVoice_Services();
        voices.queueReportShutdown = AudioQueue_ReportShutdown;
        AudioVoice_SetServices(&voices);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        MakePool(kPool);
    }

    // The order matters: sounds go before the buffers they read from, pending events are delivered
    // while the hook is still set, and the mixer context goes last, in the base TearDown.
    void TearDown() override
    {
        // Buffer sounds point straight into the bytes of engine buffers, so they must be gone
        // before the loop below deletes those buffers.
        AudioQueue_FreeAll();
        for (int32_t index : m_buffers)
            Buffer_Delete(index);
        // Delivers events a case left pending, so that they don't turn up in the next case.
        Async_ProcessRequests();
        Async_SetEventHook(nullptr);
        g_pConsole = m_savedConsole;
        AudioVoiceFixture::TearDown();
    }

    // A buffer of `size` bytes (type 0 fixed unless asked), `used` of them
    // written with a rising byte pattern.
    int32_t MakeBuffer(int size, int used, int type = 0)
    {
        const int32_t index = Buffer_Create(size, type, kAlignment);
        std::vector<uint8_t> bytes(static_cast<size_t>(used));
        // The cast wraps, so the pattern repeats after 256 bytes: byte 255 holds 255 and byte 256
        // holds 0 again.
        for (int i = 0; i < used; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        // With `used` 0 nothing is written and the buffer keeps its size but holds no data, which
        // is the state the empty-buffer case needs.
        if (used > 0)
            Buffer_WriteBytesAt(index, bytes.data(), used);
        // Remembered so that TearDown can delete it; a case must not delete the buffer itself.
        m_buffers.push_back(index);
        return index;
    }

    // Gives null when the id names no sound, so cases assert on the result before they read its
    // fields.
    MixerBuffer* MixerBufferOf(int32_t soundId)
    {
        CSoundAsset* sound = Audio_GetSound(soundId);
        return sound != nullptr ? Mixer_FindBuffer(m_context, static_cast<ALuint>(sound->mixerBuffer)) : nullptr;
    }

    // The queue must exist, since its record is read without a null check. Fetch the voice again
    // after a step that may replace it, such as a channel change or queuing after the queue ran
    // dry.
    CAudioVoice* QueueVoiceOf(int32_t queueId) { return Audio_GetSound(queueId)->queueVoice; }

    // Marks the first `count` queued buffers of the voice's source finished,
    // as the mixer does when it moves past them.
    void FinishBuffers(CAudioVoice* voice, int count) { SourceOf(voice)->buffersProcessed = count; }

    // Small enough for a case to use up: NoVoiceFreesTheNewBufferSound occupies all four sources.
    static constexpr int32_t kPool = 4;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    std::vector<int32_t> m_buffers;
};

// ---- Buffer sounds -------------------------------------------------------------------------

TEST_F(AudioQueueTest, LengthCountsChannelsAndSampleBytes)
{
    struct Case
    {
        int bytes;
        int type;
        int channels;
        float seconds;
    };
    // Seconds are bytes / (rate * channels * sample bytes). The first row gives 192000 / (48000 *
    // 2 * 2) = 1.0 and the last 48000 / (48000 * 2 * 1) = 0.5. The 96000-byte row lasts a full
    // second only if a 3D sound counts as one channel.
    const Case cases[] = {
        {192000, kAudioBufferS16, kAudioChannelsStereo, 1.0f},
        {48000, kAudioBufferU8, kAudioChannelsMono, 1.0f},
        {96000, kAudioBufferS16, kAudioChannels3D, 1.0f},
        {48000, kAudioBufferU8, kAudioChannelsStereo, 0.5f},
    };
    for (const Case& c : cases)
    {
        const int32_t buffer = MakeBuffer(c.bytes, c.bytes);
        const int32_t id = Audio_CreateBufferSound(buffer, c.type, 48000, 0, 0, c.channels);
        // A refused request returns -1, which is below the base; the captured console text then
        // shows the reason.
        ASSERT_GE(id, kSoundIdBufferBase) << m_console.text;
        EXPECT_FLOAT_EQ(Audio_GetSound(id)->length, c.seconds) << c.bytes << " bytes, type " << c.type;
        EXPECT_EQ(Audio_GetSound(id)->channels, c.channels == kAudioChannelsStereo ? 2 : 1);
    }
}

TEST_F(AudioQueueTest, MixerFormatFollowsTypeAndChannels)
{
    struct Case
    {
        int type;
        int channels;
        ALenum format;
    };
    // 3D sounds share the mono formats; only stereo gets a two-channel format.
    const Case cases[] = {
        {kAudioBufferU8, kAudioChannelsStereo, AL_FORMAT_STEREO8},
        {kAudioBufferU8, kAudioChannelsMono, AL_FORMAT_MONO8},
        {kAudioBufferU8, kAudioChannels3D, AL_FORMAT_MONO8},
        {kAudioBufferS16, kAudioChannelsStereo, AL_FORMAT_STEREO16},
        {kAudioBufferS16, kAudioChannelsMono, AL_FORMAT_MONO16},
        {kAudioBufferS16, kAudioChannels3D, AL_FORMAT_MONO16},
    };
    // 64 bytes divide evenly into the largest frame here, 4 bytes for 16-bit stereo, so the mixer
    // accepts each format. The six sounds share this one buffer.
    const int32_t buffer = MakeBuffer(64, 64);
    for (const Case& c : cases)
    {
        const int32_t id = Audio_CreateBufferSound(buffer, c.type, 22050, 0, 0, c.channels);
        ASSERT_NE(MixerBufferOf(id), nullptr);
        EXPECT_EQ(MixerBufferOf(id)->format, c.format) << c.type << "/" << c.channels;
    }
}

TEST_F(AudioQueueTest, RateIsClampedToTheMixerRange)
{
    const int32_t buffer = MakeBuffer(100, 100);
    // Each pair is the requested rate and the rate the mixer buffer must have. Values outside 1000
    // to 48000 move to the nearer end, so even -3 becomes 1000 instead of being refused.
    const int rates[][2] = {{500, 1000}, {96000, 48000}, {22050, 22050}, {-3, 1000}};
    for (const auto& rate : rates)
    {
        const int32_t id = Audio_CreateBufferSound(buffer, kAudioBufferU8, rate[0], 0, 0, kAudioChannelsMono);
        ASSERT_NE(MixerBufferOf(id), nullptr);
        EXPECT_EQ(MixerBufferOf(id)->frequency, rate[1]) << rate[0];
    }
}

TEST_F(AudioQueueTest, OffsetAndLengthPickTheBytesWithoutCopying)
{
    const int32_t buffer = MakeBuffer(100, 100);
    // Kept to compare addresses: if the mixer buffer holds this same pointer, it reads the engine
    // buffer's own memory and no copy was made.
    const uint8_t* data = Buffer_Get(buffer)->m_pData;

    const int32_t negative = Audio_CreateBufferSound(buffer, kAudioBufferU8, 48000, -5, 20, kAudioChannelsMono);
    ASSERT_NE(MixerBufferOf(negative), nullptr);
    EXPECT_EQ(MixerBufferOf(negative)->data, data) << "offset -5 is used as 0";
    EXPECT_EQ(MixerBufferOf(negative)->size, 20);

    const int32_t rest = Audio_CreateBufferSound(buffer, kAudioBufferU8, 48000, 10, 0, kAudioChannelsMono);
    ASSERT_NE(MixerBufferOf(rest), nullptr);
    EXPECT_EQ(MixerBufferOf(rest)->data, data + 10);
    EXPECT_EQ(MixerBufferOf(rest)->size, 90) << "length 0 takes bytes 10 to 99";
}

TEST_F(AudioQueueTest, BadRequestsAreRefusedWithTheirMessages)
{
    const int32_t fixed = MakeBuffer(100, 100);
    // Has room for 100 bytes but none written. It is refused because of the written amount, not
    // the size.
    const int32_t empty = MakeBuffer(100, 0);
    const int32_t grow = MakeBuffer(100, 100, kBufferGrow);
    struct Case
    {
        int32_t buffer;
        int32_t offset;
        int32_t length;
        std::string line;
    };
    // Offset 50 with length 51 ends at byte 101, one past the 100 written. Length 0 means the rest
    // of the buffer, but -1 does not and is refused. The last two messages carry no newline, and
    // the comparison is exact.
    const Case cases[] = {
        {9999, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 9999\n"},
        {grow, 0, 0, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, 0, 0, "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) + " is empty\n"},
        {fixed, 50, 51,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 50 length 51"},
        {fixed, 0, -1, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -1"},
    };
    for (const Case& c : cases)
    {
        // The text accumulates over calls, so it is emptied to compare the message of this one
        // call.
        m_console.text.clear();
        EXPECT_EQ(Audio_CreateBufferSound(c.buffer, kAudioBufferU8, 48000, c.offset, c.length, kAudioChannelsMono), -1);
        EXPECT_EQ(m_console.text, c.line);
    }
    // A refused request must not leave a hold on the buffer.
    EXPECT_EQ(Buffer_Get(fixed)->m_InUse, 0);

    // A wrong format or channel value raises a runtime error, unlike the data problems above,
    // which print a line and return -1.
    EXPECT_EQ(RuntimeErrorOf([&] { Audio_CreateBufferSound(fixed, 2, 48000, 0, 0, kAudioChannelsMono); }),
              "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    EXPECT_EQ(RuntimeErrorOf([&] { Audio_CreateBufferSound(fixed, kAudioBufferU8, 48000, 0, 0, 3); }),
              "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
}

TEST_F(AudioQueueTest, MixerRefusalUndoesTheHalfMadeSound)
{
    const int32_t buffer = MakeBuffer(99, 99);
    // 99 bytes are not a whole number of 16-bit frames.
    EXPECT_EQ(Audio_CreateBufferSound(buffer, kAudioBufferS16, 48000, 0, 0, kAudioChannelsMono), -1);
    EXPECT_NE(m_console.text.find("(Audio_CreateBufferSound(2))"), std::string::npos) << m_console.text;
    EXPECT_NE(m_console.text.find("audio_create_buffer_sound: can't create buffer from this data - please check "
                                  "the parameters"),
              std::string::npos);
    // This case made no other sound, so slot 0 is the one the failed call would have filled.
    EXPECT_EQ(g_Audio.bufferSounds.At(0), nullptr);
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
}

TEST_F(AudioQueueTest, FreeingTwiceGivesOneThenZeroAndGivesTheBufferBack)
{
    const int32_t buffer = MakeBuffer(100, 100);
    const int32_t id = Audio_CreateBufferSound(buffer, kAudioBufferU8, 48000, 0, 0, kAudioChannelsMono);
    // m_InUse counts the sounds made over the buffer, so it has to fall back to 0 once this one is
    // freed.
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 1);
    const int32_t handle = Audio_PlaySimpleSound(id, 1, 0);
    ASSERT_NE(Voice(handle), nullptr);

    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_EQ(Voice(handle), nullptr) << "its voice stops at once";
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
    // A repeated free is harmless and returns 0, as does an id just below the buffer sound range.
    EXPECT_EQ(Audio_FreeBufferSound(id), 0);
    EXPECT_EQ(Audio_FreeBufferSound(kSoundIdBufferBase - 1), 0);

    // Ids are handed out again, so an id kept after the free may later name a different sound.
    const int32_t again = Audio_CreateBufferSound(buffer, kAudioBufferU8, 48000, 0, 0, kAudioChannelsMono);
    EXPECT_EQ(again, id) << "the empty slot is reused";
}

// ---- Play queues ---------------------------------------------------------------------------

TEST_F(AudioQueueTest, CreatePlayQueueChecksAndNumbers)
{
    // The rate of 500 is raised to 1000, the same lower limit as for buffer sounds. The id is the
    // base plus the slot number, so slot 0 gives 200000.
    const int32_t first = Audio_CreatePlayQueue(kAudioBufferS16, 500, kAudioChannelsStereo);
    EXPECT_EQ(first, kSoundIdQueueBase);
    EXPECT_EQ(m_console.text, "create queue 200000\n");
    EXPECT_EQ(Audio_GetSound(first)->sampleRate, 1000);
    EXPECT_EQ(Audio_GetSound(first)->singleInstance, 1);
    EXPECT_EQ(Audio_CreatePlayQueue(kAudioBufferU8, 96000, kAudioChannelsMono), kSoundIdQueueBase + 1);
    EXPECT_EQ(Audio_GetSound(kSoundIdQueueBase + 1)->sampleRate, 48000);

    EXPECT_EQ(RuntimeErrorOf([] { Audio_CreatePlayQueue(kAudioBufferS16, 48000, -1); }),
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(RuntimeErrorOf([] { Audio_CreatePlayQueue(5, 48000, kAudioChannelsMono); }),
              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");

    // Slot 1 is still taken when slot 0 is freed, so the next queue shows that a gap is filled
    // before the table grows.
    EXPECT_EQ(Audio_FreePlayQueue(first), 1);
    EXPECT_EQ(Audio_FreePlayQueue(first), 0);
    EXPECT_EQ(Audio_CreatePlayQueue(kAudioBufferS16, 48000, kAudioChannelsMono), first) << "slot reused";
}

TEST_F(AudioQueueTest, QueueSoundRefusesABadQueueOrBuffer)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    // Drops the "create queue" line, so that the exact comparison below sees just the refusal.
    m_console.text.clear();
    EXPECT_EQ(Audio_QueueSound(queue + 1, MakeBuffer(10, 10), 0, 0), -1);
    EXPECT_EQ(m_console.text, "audio_queue_buffer_sound : Invalid queue id: 200001\n");
    m_console.text.clear();
    // The buffer sound is made first and prints its own message. Its -1 is then reported by the
    // queue call as an invalid sound id, hence two lines.
    EXPECT_EQ(Audio_QueueSound(queue, 777, 0, 0), -1);
    EXPECT_EQ(m_console.text, "audio_create_buffer_sound: Invalid buffer id: 777\n"
                              "audio_queue_buffer_sound : Invalid buffer sound id: -1\n");
}

TEST_F(AudioQueueTest, QueuedBuffersChainOnOneVoiceWithoutPlaying)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferS16, 48000, kAudioChannelsStereo);
    const int32_t buffer = MakeBuffer(400, 400);
    // Each half is 200 bytes, or 50 frames of 16-bit stereo. Both calls make a buffer sound of
    // their own over the same buffer, which is why m_InUse reaches 2 below.
    const int32_t first = Audio_QueueSound(queue, buffer, 0, 200);
    const int32_t second = Audio_QueueSound(queue, buffer, 200, 200);
    ASSERT_GE(first, kVoiceHandleFirst);
    EXPECT_EQ(second, first) << "the queue keeps its voice and handle";
    CAudioVoice* voice = QueueVoiceOf(queue);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->soundId, queue);
    EXPECT_FLOAT_EQ(voice->priority, kAudioQueuePriority);
    EXPECT_EQ(SourceOf(voice)->buffersQueued, 2);
    EXPECT_NE(SourceOf(voice)->state, AL_PLAYING) << "queuing does not start playback";
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 2);

    const int32_t played = Audio_PlaySimpleSound(queue, 0, 0);
    EXPECT_GT(played, first) << "playing gives the queue voice a new handle";
    EXPECT_EQ(SourceOf(voice)->state, AL_PLAYING);
    EXPECT_EQ(Audio_PlaySimpleSound(queue, 0, 0), -1) << "a playing queue is not played twice";
}

TEST_F(AudioQueueTest, EachFinishedBufferPostsOneEvent)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    const int32_t a = MakeBuffer(100, 100);
    const int32_t b = MakeBuffer(100, 100);
    Audio_QueueSound(queue, a, 0, 0);
    Audio_QueueSound(queue, b, 0, 0);
    Audio_PlaySimpleSound(queue, 0, 0);
    // Valid for the rest of the case, as the queue keeps its voice while buffers remain on it.
    CAudioVoice* voice = QueueVoiceOf(queue);

    Tick();
    Async_ProcessRequests();
    EXPECT_TRUE(g_queueEvents.empty()) << "nothing has finished";

    FinishBuffers(voice, 1);
    // The first tick takes the finished buffer off the source and posts its event; the second must
    // not report the same buffer again.
    Tick();
    Tick();
    Async_ProcessRequests();
    ASSERT_EQ(g_queueEvents.size(), 1u);
    EXPECT_EQ(g_queueEvents[0].kind, kAsyncEventAudioQueue);
    EXPECT_EQ(g_queueEvents[0].queueId, queue);
    EXPECT_EQ(g_queueEvents[0].bufferId, a);
    EXPECT_EQ(g_queueEvents[0].shutdown, 0);
    EXPECT_EQ(Buffer_Get(a)->m_InUse, 0) << "the finished buffer sound is freed";
    EXPECT_EQ(Buffer_Get(b)->m_InUse, 1);
    EXPECT_EQ(SourceOf(voice)->buffersQueued, 1);

    // Buffer a has left the source, so b is now at the front and a count of 1 means b.
    FinishBuffers(voice, 1);
    Tick();
    Async_ProcessRequests();
    ASSERT_EQ(g_queueEvents.size(), 2u);
    EXPECT_EQ(g_queueEvents[1].bufferId, b);
    // Running dry is not a shutdown: the last buffer also ended normally.
    EXPECT_EQ(g_queueEvents[1].shutdown, 0);
}

TEST_F(AudioQueueTest, FreeingAQueueReportsEveryQueuedBufferAsShutdown)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    const int32_t a = MakeBuffer(100, 100);
    const int32_t b = MakeBuffer(100, 100);
    Audio_QueueSound(queue, a, 0, 0);
    Audio_QueueSound(queue, b, 0, 0);
    Audio_PlaySimpleSound(queue, 0, 0);

    // No buffer was marked finished and no tick runs, so both events come from the free itself.
    // They arrive in the order the buffers were queued.
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    Async_ProcessRequests();
    ASSERT_EQ(g_queueEvents.size(), 2u);
    EXPECT_EQ(g_queueEvents[0].bufferId, a);
    EXPECT_EQ(g_queueEvents[1].bufferId, b);
    for (const QueueEvent& event : g_queueEvents)
    {
        EXPECT_EQ(event.queueId, queue);
        EXPECT_EQ(event.shutdown, 1);
    }
    EXPECT_EQ(Buffer_Get(a)->m_InUse, 0);
    EXPECT_EQ(Buffer_Get(b)->m_InUse, 0);
    EXPECT_EQ(g_Audio.bufferSounds.At(0), nullptr);
    EXPECT_EQ(g_Audio.bufferSounds.At(1), nullptr);
}

TEST_F(AudioQueueTest, StoppingTheQueueVoiceReportsAsShutdown)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    const int32_t a = MakeBuffer(100, 100);
    Audio_QueueSound(queue, a, 0, 0);
    Audio_PlaySimpleSound(queue, 0, 0);

    // The stop goes through the voice layer here, not through Audio_FreePlayQueue. The
    // queueReportShutdown member set in SetUp connects that layer to the queue code.
    Audio_StopVoice(QueueVoiceOf(queue), true);
    Async_ProcessRequests();
    ASSERT_EQ(g_queueEvents.size(), 1u);
    EXPECT_EQ(g_queueEvents[0].bufferId, a);
    EXPECT_EQ(g_queueEvents[0].shutdown, 1);
    EXPECT_EQ(Buffer_Get(a)->m_InUse, 0);
}

// A queue whose voice went to another sound after the queue ran dry must
// not queue onto that sound's source.
TEST_F(AudioQueueTest, QueueWhoseVoiceWasTakenGetsANewVoice)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    const int32_t buffer = MakeBuffer(100, 100);
    Audio_QueueSound(queue, buffer, 0, 0);
    CAudioVoice* queueVoice = QueueVoiceOf(queue);
    FinishBuffers(queueVoice, 1);
    Tick(); // the queue runs dry: its voice holds no buffer any more

    const int32_t other = AddSound("snd_other");
    const int32_t otherHandle = Audio_PlaySimpleSound(other, 1, 0);
    ASSERT_EQ(Voice(otherHandle), queueVoice) << "the idle queue voice is reused";
    // The mixer name of the other sound's buffer, kept to prove further down that its source still
    // holds the same buffer.
    const int32_t otherBuffer = Audio_GetSound(other)->mixerBuffer;

    // The queue still has to cope with its old voice, which now belongs to the other sound. It
    // must notice this and take a fresh one.
    const int32_t handle = Audio_QueueSound(queue, buffer, 0, 0);
    ASSERT_GE(handle, kVoiceHandleFirst);
    CAudioVoice* fresh = QueueVoiceOf(queue);
    ASSERT_NE(fresh, queueVoice);
    EXPECT_EQ(fresh->soundId, queue);
    EXPECT_EQ(SourceOf(fresh)->buffersQueued, 1);
    EXPECT_EQ(SourceOf(queueVoice)->buffersQueued, 0) << "the other sound's source is left alone";
    ASSERT_NE(SourceOf(queueVoice)->currentBuffer, nullptr);
    EXPECT_EQ(SourceOf(queueVoice)->currentBuffer->name, static_cast<ALuint>(otherBuffer));
    EXPECT_EQ(Voice(otherHandle), queueVoice) << "the other sound still plays";
}

TEST_F(AudioQueueTest, QueueVoiceFreedByAChannelChangeIsReplaced)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    const int32_t buffer = MakeBuffer(100, 100);
    Audio_QueueSound(queue, buffer, 0, 0);
    Audio_SetChannelCount(8); // frees every voice record
    // Delivers the events posted by the stop before the buffer is queued again.
    Async_ProcessRequests();
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0) << "the stop reported the queued buffer";
    EXPECT_GE(Audio_QueueSound(queue, buffer, 0, 0), kVoiceHandleFirst);
    // Read only now, since a voice pointer taken before the channel change would refer to a freed
    // record.
    CAudioVoice* voice = QueueVoiceOf(queue);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(SourceOf(voice)->buffersQueued, 1);
}

// Without a voice for the queue, the buffer sound made for the call would
// hold its engine buffer for ever: it is freed again.
TEST_F(AudioQueueTest, NoVoiceFreesTheNewBufferSound)
{
    // Occupies all kPool sources, so the queue has no voice to take.
    for (int i = 0; i < kPool; ++i)
        Audio_PlaySimpleSound(AddSound("snd_busy"), 1, 50);
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    const int32_t buffer = MakeBuffer(100, 100);
    EXPECT_EQ(Audio_QueueSound(queue, buffer, 0, 0), -1);
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
    EXPECT_EQ(g_Audio.bufferSounds.At(0), nullptr);
}

TEST_F(AudioQueueTest, FreeAllGivesEveryBufferBackWithoutEvents)
{
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    const int32_t a = MakeBuffer(100, 100);
    const int32_t b = MakeBuffer(100, 100);
    Audio_QueueSound(queue, a, 0, 0);
    Audio_PlaySimpleSound(queue, 0, 0);
    // A playing sound outside the queue, so the free is checked for queued and standalone buffer
    // sounds alike.
    const int32_t loose = Audio_CreateBufferSound(b, kAudioBufferU8, 48000, 0, 0, kAudioChannelsMono);
    Audio_PlaySimpleSound(loose, 1, 0);

    AudioQueue_FreeAll();
    // Events reach the hook only when requests are processed; without this call the empty check
    // would pass even if some had been posted.
    Async_ProcessRequests();
    EXPECT_TRUE(g_queueEvents.empty());
    EXPECT_EQ(Buffer_Get(a)->m_InUse, 0);
    EXPECT_EQ(Buffer_Get(b)->m_InUse, 0);
    // The tables themselves are emptied, whereas freeing a single sound leaves a null slot for
    // reuse. TearDown calls AudioQueue_FreeAll again, so it must also work on empty tables.
    EXPECT_EQ(g_Audio.queues.count, 0);
    EXPECT_EQ(g_Audio.bufferSounds.count, 0);
}

// The runner's shutdown deletes every buffer; its release step just before
// that frees the sounds that point into them.
TEST_F(AudioQueueTest, ShutdownReleasesBufferSoundsBeforeTheBuffers)
{
    // Wire_RunnerServices fills a table shared by the whole process, so a copy is kept and put
    // back at the end of the case.
    const RunnerServices savedRunner = Runner_Services();
    Wire_RunnerServices();
    const int32_t buffer = MakeBuffer(100, 100);
    const int32_t queue = Audio_CreatePlayQueue(kAudioBufferU8, 48000, kAudioChannelsMono);
    Audio_QueueSound(queue, buffer, 0, 0);
    const int32_t sound = Audio_CreateBufferSound(buffer, kAudioBufferU8, 48000, 0, 0, kAudioChannelsMono);
    Audio_PlaySimpleSound(sound, 1, 0);
    // One hold comes from the queued sound and one from the standalone sound.
    ASSERT_EQ(Buffer_Get(buffer)->m_InUse, 2);

    ASSERT_NE(Runner_Services().release[kReleaseBufferSounds], nullptr);
    // Called through the table, so the case checks the wiring of the release step as well as the
    // function behind it.
    Runner_Services().release[kReleaseBufferSounds]();
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
    EXPECT_EQ(g_Audio.bufferSounds.count, 0);
    EXPECT_EQ(g_Audio.queues.count, 0);
    EXPECT_EQ(m_context->firstBuffer, nullptr) << "no mixer buffer is left over the bytes";
    Runner_Services() = savedRunner;
}

} // namespace
