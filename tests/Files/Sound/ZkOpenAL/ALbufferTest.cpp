// Buffer records: names, data by reference, queries, labels and deletion.
#include "Platform/MemoryManager.h"
#include "tests/Files/Sound/ZkOpenAL/MixerContextFixture.h"
#include <cstring>

namespace
{
using MixerBufferTest = MixerContextFixture;
// Sample data for tests that need no memory of their own. Buffers keep a pointer to what they are
// given, so this must stay alive as long as they do; the largest size passed with it is 32 bytes.
uint8_t g_bytes[64];
} // namespace

TEST_F(MixerBufferTest, NamesGrowFromOneAndDeletedBuffersAreGone)
{
    ALuint names[3] = {};
    alGenBuffers(3, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[2], 3u);
    EXPECT_EQ(alIsBuffer(2), AL_TRUE);
    EXPECT_EQ(alIsBuffer(0), AL_FALSE);
    EXPECT_EQ(alIsBuffer(4), AL_FALSE);
    // Name 50 was never generated. It is skipped without an error and does not keep buffer 2 from
    // being deleted in the same call.
    const ALuint doomed[2] = {2, 50};
    alDeleteBuffers(2, doomed);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(alIsBuffer(2), AL_FALSE);
    EXPECT_EQ(alIsBuffer(3), AL_TRUE);
    EXPECT_EQ(GenBuffer(), 4u); // buffer names are never recycled
    EXPECT_STREQ(Buffer(4)->label, "test");
}

TEST_F(MixerBufferTest, DataChecksInOrder)
{
    ALuint buffer = GenBuffer();
    struct Case
    {
        ALuint name;
        ALenum format;
        ALsizei size;
        ALenum error;
    };
    // Rows with two faults pin the order of the checks. Size comes first: an unknown name with -4
    // bytes gives the value error. The name comes next: buffer + 1 with 0x7777 gives the name
    // error. Then comes the format, and last the whole frames: 6 bytes are 1.5 frames of 4-byte
    // stereo, and 24 bytes are 1.5 frames of 16-byte stereo doubles.
    const Case cases[] = {
        {buffer, AL_FORMAT_MONO16, 0, AL_INVALID_VALUE},   {buffer + 1, AL_FORMAT_MONO16, -4, AL_INVALID_VALUE},
        {0, AL_FORMAT_MONO16, 4, AL_INVALID_NAME},         {buffer + 1, 0x7777, 4, AL_INVALID_NAME},
        {buffer, AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},    {buffer, AL_FORMAT_QUAD16_LOKI, 8, AL_INVALID_ENUM},
        {buffer, AL_FORMAT_51CHN16, 12, AL_INVALID_ENUM},  {buffer, 0x7777, 4, AL_INVALID_ENUM},
        {buffer, AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE}, {buffer, AL_FORMAT_STEREO_DOUBLE_EXT, 24, AL_INVALID_VALUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        alBufferData(c.name, c.format, g_bytes, c.size, 44100);
        EXPECT_EQ(alGetError(), c.error);
        // Looks at the real buffer even for rows that name another one: no refused call may attach
        // g_bytes to it.
        EXPECT_EQ(Buffer(buffer)->data, nullptr);
    }
}

TEST_F(MixerBufferTest, FrameSizesOfTheAcceptedFormats)
{
    ALuint buffer = GenBuffer();
    struct Case
    {
        ALenum format;
        int frameSize;
    };
    const Case cases[] = {
        {AL_FORMAT_MONO8, 1},          {AL_FORMAT_MONO16, 2},
        {AL_FORMAT_MONO_FLOAT32, 4},   {AL_FORMAT_MONO_DOUBLE_EXT, 8},
        {AL_FORMAT_STEREO8, 2},        {AL_FORMAT_STEREO16, 4},
        {AL_FORMAT_STEREO_FLOAT32, 8}, {AL_FORMAT_STEREO_DOUBLE_EXT, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // 32 is a multiple of each frame size in the table, so the whole-frame check passes: 32
        // frames of 8-bit mono, 2 frames of stereo doubles. The same buffer is refilled on each
        // pass, which works because no source uses it.
        alBufferData(buffer, c.format, g_bytes, 32, 8000);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(Buffer(buffer)->frameSize, c.frameSize);
        EXPECT_EQ(Buffer(buffer)->frameCount, 32 / c.frameSize);
    }
}

TEST_F(MixerBufferTest, DataIsReferencedNotCopied)
{
    ALuint buffer = GenBuffer();
    int16_t samples[4] = {1, 2, 3, 4};
    // The size is in bytes: 8 bytes at 4 bytes per stereo frame give the frameCount of 2 checked
    // below.
    alBufferData(buffer, AL_FORMAT_STEREO16, samples, sizeof(samples), 32000);
    const MixerBuffer* record = Buffer(buffer);
    EXPECT_EQ(record->data, samples);
    // Changed after the call, so the record can show 99 only if it points at the caller's array.
    samples[3] = 99;
    EXPECT_EQ(static_cast<const int16_t*>(record->data)[3], 99);
    EXPECT_EQ(record->size, 8);
    EXPECT_EQ(record->sizeCopy, 8);
    EXPECT_EQ(record->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(record->formatCopy, AL_FORMAT_STEREO16);
    EXPECT_EQ(record->frequency, 32000);
    EXPECT_EQ(record->frameCount, 2);
    EXPECT_EQ(record->loopStart, 0);
}

TEST_F(MixerBufferTest, QueriesAndTheirErrors)
{
    ALuint buffer = GenBuffer();
    alBufferData(buffer, AL_FORMAT_STEREO8, g_bytes, 10, 11025);
    struct Case
    {
        ALenum param;
        ALint value;
    };
    const Case cases[] = {{AL_FREQUENCY, 11025}, {AL_BITS, 8}, {AL_CHANNELS, 2}, {AL_SIZE, 10}};
    for (const Case& c : cases)
    {
        // Reset on each pass, so a query that wrote nothing cannot pass on the value of the row
        // before.
        ALint value = -1;
        alGetBufferi(buffer, c.param, &value);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    ALint value = -1;
    alGetBufferi(buffer, 0x7777, &value);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alGetBufferi(0, AL_SIZE, &value);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetBufferi(buffer + 1, AL_SIZE, &value);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    // Both the name and the destination are bad here. The value error shows that the pointer is
    // checked before the name.
    alGetBufferi(buffer + 1, AL_SIZE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(value, -1);
}

TEST_F(MixerBufferTest, ABufferInUseKeepsItsDataAndIsNotDeleted)
{
    ALuint buffer = GenBuffer();
    // Set by hand in place of a source that holds the buffer; any count above zero should block
    // both new data and deletion.
    Buffer(buffer)->inUseCount = 1;
    alBufferData(buffer, AL_FORMAT_MONO8, g_bytes, 4, 8000);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alIsBuffer(buffer), AL_TRUE);
    // Back at zero, the same delete call that was refused above goes through.
    Buffer(buffer)->inUseCount = 0;
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alIsBuffer(buffer), AL_FALSE);
}

TEST_F(MixerBufferTest, OwnedDataAndLabelsAreFreedWithTheBuffer)
{
    // Taken before the buffer exists, so the comparison at the end covers its record, its data and
    // its labels.
    int64_t before = MixerLiveAllocations();
    ALuint buffer = GenBuffer();
    // Comes from the engine's allocator because the buffer is about to take over freeing it.
    void* data = ZK_ALLOC(16);
    alBufferData(buffer, AL_FORMAT_MONO16, data, 16, 8000);
    Mixer_SetBufferOwnsData(buffer);
    // Name 0 and an unknown name have no record to mark, and both calls must be harmless.
    Mixer_SetBufferOwnsData(0);
    Mixer_SetBufferOwnsData(buffer + 1);
    EXPECT_EQ(Buffer(buffer)->flags, MIXER_BUFFER_OWNS_DATA);

    char text[] = "music";
    Mixer_SetBufferLabel(buffer, text);
    text[0] = 'X';
    EXPECT_STREQ(Buffer(buffer)->label, "music"); // a copy
    // Replacing a label has to free the earlier copy, or the final allocation count would not
    // return to its start.
    Mixer_SetBufferLabel(buffer, "again");
    Mixer_SetBufferLabel(buffer + 1, "nobody");
    EXPECT_STREQ(Buffer(buffer)->label, "again");
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alIsBuffer(buffer), AL_FALSE);
    EXPECT_EQ(MixerLiveAllocations(), before);
}

TEST_F(MixerBufferTest, NewDataLeavesTheOwnershipFlagAlone)
{
    ALuint buffer = GenBuffer();
    void* data = ZK_ALLOC(8);
    alBufferData(buffer, AL_FORMAT_MONO8, data, 8, 8000);
    Mixer_SetBufferOwnsData(buffer);
    alBufferData(buffer, AL_FORMAT_MONO8, g_bytes, 8, 8000);
    // The flag belongs to the buffer, not to the pointer it was set for, so it now covers a static
    // array that must not be freed.
    EXPECT_EQ(Buffer(buffer)->flags, MIXER_BUFFER_OWNS_DATA);
    EXPECT_EQ(Buffer(buffer)->data, g_bytes);
    // The data owned before was not freed by the call; this test still holds it.
    Buffer(buffer)->flags = 0;
    // With the flag cleared, freeing the record leaves g_bytes alone, and the first block is
    // released here by hand.
    ZK_FREE(data);
}

// Deleting a buffer that a source still holds must not leave the source
// pointing at a freed record.
TEST_F(MixerBufferTest, DeletingABufferDetachesItFromSources)
{
    ALuint still = GenSource();
    ALuint queued = GenSource();
    ALuint buffers[3] = {};
    alGenBuffers(3, buffers);
    alSourcei(still, AL_BUFFER, static_cast<ALint>(buffers[0]));
    // The queue runs buffers[0], buffers[1], buffers[2], so buffers[0] is held by both sources at
    // once.
    alSourceQueueBuffers(queued, 3, buffers + 0);
    // buffers[0] is the current buffer of still and was not queued on queued.
    EXPECT_EQ(SourceInt(queued, AL_BUFFERS_QUEUED), 3);
    // Stopped first, then placed by hand in mid-queue: one buffer done, the second current, 9
    // frames into it.
    alSourceStop(queued);
    Source(queued)->buffersProcessed = 1;
    Source(queued)->currentBuffer = Buffer(buffers[1]);
    Source(queued)->positionFrames = 9;

    // The deleted buffer was the one already processed, so that count falls from 1 to 0 with the
    // queue length. The current buffer is untouched and keeps its 9 frames.
    alDeleteBuffers(1, &buffers[0]);
    EXPECT_EQ(Source(still)->currentBuffer, nullptr);
    EXPECT_EQ(SourceInt(queued, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(queued, AL_BUFFERS_PROCESSED), 0);
    EXPECT_EQ(Source(queued)->queueHead, Buffer(buffers[1]));
    EXPECT_EQ(Source(queued)->positionFrames, 9u);

    alDeleteBuffers(1, &buffers[1]); // the current buffer: playback goes on with the next
    EXPECT_EQ(Source(queued)->currentBuffer, Buffer(buffers[2]));
    EXPECT_EQ(Source(queued)->positionFrames, 0u);
    EXPECT_EQ(Source(queued)->queueHead, Buffer(buffers[2]));
    // The new head must lose its link to the deleted buffer, which would otherwise point at freed
    // memory.
    EXPECT_EQ(Buffer(buffers[2])->previousInQueue, nullptr);

    alDeleteSources(1, &queued); // deleted sources are detached too
    alDeleteBuffers(1, &buffers[2]);
    alGenSources(1, &queued);
    EXPECT_EQ(Source(queued)->currentBuffer, nullptr);
    EXPECT_EQ(Source(queued)->queueHead, nullptr);
    EXPECT_EQ(SourceInt(queued, AL_BUFFERS_QUEUED), 0);
}
