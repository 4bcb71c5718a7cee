// Source records: names and recycling, play / pause / stop, parameters and
// buffer queues.
#include "tests/Files/Sound/ZkOpenAL/MixerContextFixture.h"
#include <cfloat>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using MixerSourceTest = MixerContextFixture;

// One row drives one pass of FloatParametersAcceptTheirRangeOnly: the accepted value must raise no
// error, and the rejected one must give AL_INVALID_VALUE.
struct SetFloatCase
{
    ALenum param;
    float accepted;
    float rejected; // out of range
};
// The rows run in order on one source, so an accepted value stays in force for the rows after it.
// Some accepted values sit exactly on a limit, such as 360.0 against 360.5 for the inner cone
// angle, which pins the limit as part of the range. The last row repeats AL_GAIN because infinity
// passes a lower bound and needs a check of its own.
const SetFloatCase kFloatRows[] = {
    {AL_CONE_INNER_ANGLE, 360.0f, 360.5f},
    {AL_CONE_OUTER_ANGLE, 0.0f, -1.0f},
    {AL_PITCH, 2.0f, -1.0f},
    {AL_GAIN, 3.0f, -0.5f},
    {AL_MIN_GAIN, 1.0f, 1.5f},
    {AL_MAX_GAIN, 0.0f, -0.1f},
    {AL_REFERENCE_DISTANCE, 50.0f, -1.0f},
    {AL_ROLLOFF_FACTOR, 0.0f, -2.0f},
    {AL_CONE_OUTER_GAIN, 0.5f, 2.0f},
    {AL_MAX_DISTANCE, 1000.0f, -3.0f},
    {AL_SEC_OFFSET, 0.0f, -1.0f},
    {AL_SAMPLE_OFFSET, 5.0f, -1.0f},
    {AL_BYTE_OFFSET, 9.0f, -1.0f},
    {AL_ZK_DOPPLER_SCALE, 1.0f, 1.01f},
    {AL_GAIN, 1.0f, INFINITY},
};

// Tells which of alGetSourcei and alGetSourcef must answer for a parameter; a getter that does not
// must leave AL_INVALID_ENUM.
enum Readable
{
    BOTH,
    INT_ONLY,
    FLOAT_ONLY,
    NEITHER,
};
struct GetCase
{
    ALenum param;
    Readable readable;
};
// Being settable does not make a parameter readable: AL_ZK_NO_SPATIALISE goes through alSourcei
// and AL_POSITION through alSource3f, yet neither scalar getter returns them. A new parameter
// needs a row here that matches both getters.
const GetCase kGetRows[] = {
    {AL_SOURCE_RELATIVE, INT_ONLY},
    {AL_CONE_INNER_ANGLE, BOTH},
    {AL_CONE_OUTER_ANGLE, BOTH},
    {AL_PITCH, FLOAT_ONLY},
    {AL_LOOPING, INT_ONLY},
    {AL_BUFFER, INT_ONLY},
    {AL_GAIN, FLOAT_ONLY},
    {AL_MIN_GAIN, FLOAT_ONLY},
    {AL_MAX_GAIN, FLOAT_ONLY},
    {AL_SOURCE_STATE, INT_ONLY},
    {AL_BUFFERS_QUEUED, INT_ONLY},
    {AL_BUFFERS_PROCESSED, INT_ONLY},
    {AL_REFERENCE_DISTANCE, BOTH},
    {AL_ROLLOFF_FACTOR, BOTH},
    {AL_CONE_OUTER_GAIN, FLOAT_ONLY},
    {AL_MAX_DISTANCE, BOTH},
    {AL_SEC_OFFSET, BOTH},
    {AL_SAMPLE_OFFSET, BOTH},
    {AL_BYTE_OFFSET, BOTH},
    {AL_SOURCE_TYPE, INT_ONLY},
    {AL_ZK_DOPPLER_SCALE, BOTH},
    {AL_ZK_DISTANCE_MODEL, INT_ONLY},
    {AL_ZK_NO_SPATIALISE, NEITHER},
    {AL_POSITION, NEITHER},
    {0x7777, NEITHER},
};

// As AL_FORMAT_MONO16 this is 8 frames in 16 bytes. It has static storage, so the thread worker
// further down can use it without a capture.
const int16_t kSamples[8] = {0, 1, 2, 3, 4, 5, 6, 7};
} // namespace

// Freed sources form a last-in, first-out list that alGenSources empties before it issues a fresh
// name. Names 1 and then 3 are deleted, so the next three names are 3, 1 and 4.
TEST_F(MixerSourceTest, NamesStartAtOneAndDeletedSourcesComeBackLastDeletedFirst)
{
    ALuint names[3] = {};
    alGenSources(3, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[1], 2u);
    EXPECT_EQ(names[2], 3u);

    // Playing the source before its deletion leaves a mark on the record, which shows further down
    // that recycling does not reset it.
    alSourcePlay(names[0]);
    alDeleteSources(1, &names[0]);
    alDeleteSources(1, &names[2]);
    // An unknown name in alDeleteSources is skipped without an error, unlike in the play and get
    // calls.
    const ALuint unknown = 99;
    alDeleteSources(1, &unknown);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(Source(names[0]), nullptr); // deleted sources are not looked up
    // -12345 is what the helper gives back when the getter writes nothing, so a failed read cannot
    // be mistaken for a real state.
    EXPECT_EQ(SourceInt(names[0], AL_SOURCE_STATE), -12345);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);

    ALuint again[3] = {};
    alGenSources(3, again);
    EXPECT_EQ(again[0], 3u);
    EXPECT_EQ(again[1], 1u);
    EXPECT_EQ(again[2], 4u);
    // A recycled source is handed back as it was deleted: still playing.
    EXPECT_EQ(SourceInt(1, AL_SOURCE_STATE), AL_PLAYING);
    // Name 4 had no record to reuse, so it starts from the initial values.
    EXPECT_EQ(SourceInt(4, AL_SOURCE_STATE), AL_INITIAL);
}

TEST_F(MixerSourceTest, NewSourceHoldsItsInitialValues)
{
    ALuint source = GenSource();
    const MixerSource* record = Source(source);
    // The assertion ends the test here on null, because the lines below dereference the record.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, AL_INITIAL);
    EXPECT_EQ(record->distanceModel, 0xD002);
    EXPECT_EQ(record->sourceType, 0x1030);
    // FLT_MAX does not fit an integer; IntegerGetterTruncatesFloatsInsideTheIntegerRange covers
    // how alGetSourcei reports it.
    EXPECT_EQ(record->maxDistance, FLT_MAX);
    EXPECT_FLOAT_EQ(record->coneInnerAngle, 360.0f);
    EXPECT_FLOAT_EQ(record->pitch, 1.0f);
    EXPECT_FLOAT_EQ(record->dopplerScale, 1.0f);
    EXPECT_EQ(record->currentBuffer, nullptr);
    // The same two values are read again through the public getter, which ties the record's fields
    // to their parameters.
    EXPECT_EQ(SourceInt(source, AL_SOURCE_TYPE), 0x1030);
    EXPECT_EQ(SourceInt(source, AL_ZK_DISTANCE_MODEL), 0xD002);
}

TEST_F(MixerSourceTest, PlayStampsTheFrameTimeAndDoesNotRewind)
{
    ALuint source = GenSource();
    MixerSource* record = Source(source);
    // The position is planted straight in the record, since no mix runs here to move it. A rewind
    // in play or stop would turn the 40 into 0.
    record->positionFrames = 40;
    record->positionFraction = 100;
    // alSourcePlay copies this global into startTime, so it has to be set before the call.
    g_AudioFrameTime.store(123456);
    alSourcePlay(source);
    EXPECT_EQ(record->state, AL_PLAYING);
    EXPECT_EQ(record->startTime, 123456);
    // A set firstMix marks a source that has not been mixed since it was played.
    EXPECT_EQ(record->firstMix, 1);
    EXPECT_EQ(record->positionFrames, 40u);
    EXPECT_EQ(record->positionFraction, 100u);

    alSourceStop(source);
    EXPECT_EQ(record->state, AL_STOPPED);
    EXPECT_EQ(record->positionFrames, 40u);
    // Pause works from AL_STOPPED too: the state calls do not require the source to be playing.
    alSourcePause(source);
    EXPECT_EQ(record->state, AL_PAUSED);
    // The clock is a global that outlives the test, so it goes back to 0 for the tests that
    // follow.
    g_AudioFrameTime.store(0);
}

// alSourcePlayv works through its list in order and gives up at the first unknown name. Sources
// before that name stay started, so a failed call can leave a partial result.
TEST_F(MixerSourceTest, PlayvRewindsUnlessPausedAndStopsAtAnUnknownName)
{
    ALuint names[3] = {};
    alGenSources(3, names);
    for (ALuint name : names)
        Source(name)->positionFrames = 10;
    // Only the second source is paused, so it resumes at frame 10 while the first, still initial,
    // goes back to 0. Plain alSourcePlay rewinds neither.
    alSourcePause(names[1]);
    g_AudioFrameTime.store(555);
    const ALuint list[4] = {names[0], names[1], 42, names[2]};
    alSourcePlayv(4, list);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    EXPECT_EQ(Source(names[0])->positionFrames, 0u);
    EXPECT_EQ(Source(names[1])->positionFrames, 10u);
    EXPECT_EQ(Source(names[0])->startTime, 555);
    EXPECT_EQ(Source(names[1])->state, AL_PLAYING);
    EXPECT_EQ(Source(names[2])->state, AL_INITIAL); // after the unknown name
    EXPECT_EQ(Source(names[2])->positionFrames, 10u);
    g_AudioFrameTime.store(0);
}

TEST_F(MixerSourceTest, StateCallsOnAnUnknownNameChangeNothing)
{
    ALuint source = GenSource();
    // One source exists, so source + 1 is unknown to all three calls. Reading the error inside the
    // loop also clears it, which gives each call its own check.
    for (void (*call)(ALuint) : {alSourcePlay, alSourcePause, alSourceStop})
    {
        call(source + 1);
        EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    }
    Mixer_SetSourceListenerMask(source + 1, 4);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    EXPECT_EQ(Source(source)->state, AL_INITIAL);
    // The same mask is then set on the real name, showing that the error came from the name and
    // not from the value 4.
    Mixer_SetSourceListenerMask(source, 4);
    EXPECT_EQ(Source(source)->listenerMask, 4u);
}

TEST_F(MixerSourceTest, FloatParametersAcceptTheirRangeOnly)
{
    ALuint source = GenSource();
    for (const SetFloatCase& c : kFloatRows)
    {
        SCOPED_TRACE(c.param);
        // Clearing the flag for each row proves that this row's setter raised it, not an earlier
        // one.
        Source(source)->changed = 0;
        alSourcef(source, c.param, c.accepted);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(Source(source)->changed, 1);
        alSourcef(source, c.param, c.rejected);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        // NaN fails every ordered comparison, so a test of the form "below minimum or above
        // maximum" would let it in. The range check has to ask whether the value lies inside.
        alSourcef(source, c.param, NAN);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        alSourcei(source, c.param, 1); // float rows are not integer rows
        EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    }
    // These are the accepted values of their rows, so the rejected -3.0 and 2.0, and the NaN after
    // them, did not overwrite what was stored.
    EXPECT_FLOAT_EQ(Source(source)->maxDistance, 1000.0f);
    EXPECT_FLOAT_EQ(Source(source)->coneOuterGain, 0.5f);
}

TEST_F(MixerSourceTest, EachParameterAnswersOnlyItsGetters)
{
    ALuint source = GenSource();
    for (const GetCase& c : kGetRows)
    {
        SCOPED_TRACE(c.param);
        // The returned value is of no interest here, only the error. It must be fetched before the
        // float getter runs, or the two results could not be told apart.
        SourceInt(source, c.param);
        ALenum intError = alGetError();
        SourceFloat(source, c.param);
        ALenum floatError = alGetError();
        bool intAnswers = c.readable == BOTH || c.readable == INT_ONLY;
        bool floatAnswers = c.readable == BOTH || c.readable == FLOAT_ONLY;
        EXPECT_EQ(intError, intAnswers ? AL_NO_ERROR : AL_INVALID_ENUM);
        EXPECT_EQ(floatError, floatAnswers ? AL_NO_ERROR : AL_INVALID_ENUM);
    }
}

TEST_F(MixerSourceTest, GettersCheckTheOutputThenTheName)
{
    ALuint source = GenSource();
    // Both the name and the pointer are bad in this call. AL_INVALID_VALUE rather than
    // AL_INVALID_NAME shows that the pointer is checked first.
    alGetSourcei(source + 5, AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alGetSourcef(source + 5, AL_GAIN, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(source + 5, AL_SOURCE_STATE), -12345);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    // Setters with an unknown name return silently.
    alSourcef(source + 5, AL_GAIN, -1.0f);
    // The arguments are wrong as well: a gain of -1, a looping value of 7 and an unknown
    // parameter. No error appears, so the name lookup comes before any check of parameter or
    // value.
    alSourcei(source + 5, AL_LOOPING, 7);
    alSource3f(source + 5, 0x7777, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixerSourceTest, PitchBelowTheMinimumIsStoredAsTheMinimum)
{
    ALuint source = GenSource();
    // Zero is inside the accepted range but is raised to 0.001, which keeps the resampling step
    // from being based on a pitch of zero. A negative pitch is refused instead and leaves the
    // stored 0.001 alone.
    alSourcef(source, AL_PITCH, 0.0f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 0.001f);
    alSourcef(source, AL_PITCH, -1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 0.001f);
}

// The setter writes gain while the getter reads appliedGain, so a new gain does not show until a
// mix has run. A fresh source reads 1.0.
TEST_F(MixerSourceTest, GainReadsTheGainOfTheLastMix)
{
    ALuint source = GenSource();
    alSourcef(source, AL_GAIN, 0.5f);
    EXPECT_FLOAT_EQ(Source(source)->gain, 0.5f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 1.0f);
    Source(source)->appliedGain = 0.5f; // what a mix does
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.5f);
}

TEST_F(MixerSourceTest, IntegerGetterTruncatesFloatsInsideTheIntegerRange)
{
    ALuint source = GenSource();
    // The stored FLT_MAX is clamped to INT_MAX; converting it directly would be undefined
    // behaviour in C++.
    EXPECT_EQ(SourceInt(source, AL_MAX_DISTANCE), INT_MAX);
    alSourcef(source, AL_REFERENCE_DISTANCE, 2.9f);
    EXPECT_EQ(SourceInt(source, AL_REFERENCE_DISTANCE), 2);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_SOURCE_STATE), -12345.0f); // integer only
    // Reading the error discards the AL_INVALID_ENUM that the refused float read left behind.
    alGetError();
}

TEST_F(MixerSourceTest, IntegerParameters)
{
    ALuint source = GenSource();
    struct Case
    {
        ALenum param;
        ALint value;
        ALenum error;
    };
    // The cases share one source, and each refused value follows an accepted one where the field
    // is checked later: looping takes 1, refuses -1 and must still hold 1. AL_ZK_DISTANCE_MODEL
    // has no range check, so even 12345 is stored. AL_SOURCE_STATE is read-only, and trying to set
    // it leaves the source initial.
    const Case cases[] = {
        {AL_SOURCE_RELATIVE, 1, AL_NO_ERROR},
        {AL_SOURCE_RELATIVE, 2, AL_INVALID_VALUE},
        {AL_LOOPING, 1, AL_NO_ERROR},
        {AL_LOOPING, -1, AL_INVALID_VALUE},
        {AL_ZK_DISTANCE_MODEL, 12345, AL_NO_ERROR},
        {AL_ZK_NO_SPATIALISE, 5, AL_NO_ERROR},
        {AL_SOURCE_STATE, AL_PLAYING, AL_INVALID_ENUM},
        {AL_GAIN, 1, AL_INVALID_ENUM},
        {0x7777, 0, AL_INVALID_ENUM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.param);
        alSourcei(source, c.param, c.value);
        EXPECT_EQ(alGetError(), c.error);
    }
    const MixerSource* record = Source(source);
    EXPECT_EQ(record->sourceRelative, 1);
    EXPECT_EQ(record->changed, 1);
    EXPECT_EQ(record->looping, 1);
    // The value given was 5, so this parameter is reduced to a flag rather than range-checked as
    // AL_LOOPING is.
    EXPECT_EQ(record->noSpatialise, 1);
    EXPECT_EQ(record->state, AL_INITIAL);
    EXPECT_EQ(SourceInt(source, AL_ZK_DISTANCE_MODEL), 12345);
    EXPECT_EQ(SourceInt(source, AL_LOOPING), 1);
    alSourcef(source, AL_LOOPING, 0.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(MixerSourceTest, VectorParameters)
{
    ALuint source = GenSource();
    alSource3f(source, AL_POSITION, 1, 2, 3);
    alSource3f(source, AL_VELOCITY, 4, 5, 6);
    alSource3f(source, AL_DIRECTION, 7, 8, 9);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    const MixerSource* record = Source(source);
    // A different component is checked for each vector, so swapped components or mixed-up vectors
    // would show.
    EXPECT_FLOAT_EQ(record->position[2], 3.0f);
    EXPECT_FLOAT_EQ(record->velocity[1], 5.0f);
    EXPECT_FLOAT_EQ(record->direction[0], 7.0f);
    alSource3f(source, AL_GAIN, 1, 1, 1);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(MixerSourceTest, BufferIsSetOnlyWhileInitialOrStopped)
{
    ALuint source = GenSource();
    ALuint buffer = GenBuffer();
    alBufferData(buffer, AL_FORMAT_MONO16, kSamples, sizeof(kSamples), 22050);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(Source(source)->currentBuffer, Buffer(buffer));
    EXPECT_EQ(SourceInt(source, AL_BUFFER), 1);        // not the buffer's name
    EXPECT_TRUE(Source(source)->queueHead == nullptr); // the queue is untouched

    // Playing and paused sources both refuse a change of buffer, even to 0, and keep the one they
    // have. The source has to be stopped first.
    alSourcePlay(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(Source(source)->currentBuffer, Buffer(buffer));
    alSourcePause(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);

    alSourceStop(source);
    // These values are planted so that the resets made by clearing the buffer can be seen.
    Source(source)->buffersProcessed = 3;
    Source(source)->positionFrames = 5;
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(Source(source)->currentBuffer, nullptr);
    EXPECT_EQ(Source(source)->buffersProcessed, 0);
    EXPECT_EQ(Source(source)->positionFrames, 0u);
    EXPECT_EQ(SourceInt(source, AL_BUFFER), 0);

    Source(source)->positionFrames = 5;
    Source(source)->buffersProcessed = 2;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    EXPECT_EQ(Source(source)->positionFrames, 0u);  // the loop start
    EXPECT_EQ(Source(source)->buffersProcessed, 2); // unchanged with a buffer
    alSourcei(source, AL_BUFFER, 4242);             // unknown: cleared, no error
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(Source(source)->currentBuffer, nullptr);
}

TEST_F(MixerSourceTest, OffsetsMoveThePositionAndReadOnlyWhilePlayingOrPaused)
{
    ALuint source = GenSource();
    ALuint buffer = GenBuffer();
    alBufferData(buffer, AL_FORMAT_MONO16, kSamples, sizeof(kSamples), 22050);
    // The fraction is planted to show that setting an offset moves whole frames only and leaves
    // the fraction as it was.
    Source(source)->positionFraction = 77;

    // Seconds need a buffer's frequency to become frames. Without one the call still reports
    // success but does nothing.
    alSourcef(source, AL_SEC_OFFSET, 0.5f); // no current buffer: unchanged
    EXPECT_EQ(Source(source)->positionFrames, 0u);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_SEC_OFFSET, 0.5f);
    // 0.5 s at 22050 Hz is 11025 frames, although the buffer holds 8. The setter does not compare
    // the offset with the buffer's length; the mixer has to cope with a position past the end.
    EXPECT_EQ(Source(source)->positionFrames, 11025u);
    EXPECT_EQ(Source(source)->positionFraction, 77u);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_SEC_OFFSET), 0.0f); // initial: 0
    EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), 0);

    alSourcePlay(source);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_SEC_OFFSET), 0.5f);
    EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), 11025);
    // The fractional part is dropped, so 3.9 becomes frame 3.
    alSourcef(source, AL_SAMPLE_OFFSET, 3.9f);
    EXPECT_EQ(Source(source)->positionFrames, 3u);
    alSourcePause(source);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_SAMPLE_OFFSET), 3.0f);
    // A byte offset is accepted but has no effect, and it reads back as 0 even with the position
    // at frame 3.
    alSourcef(source, AL_BYTE_OFFSET, 2.0f);
    EXPECT_EQ(Source(source)->positionFrames, 3u);
    EXPECT_EQ(SourceInt(source, AL_BYTE_OFFSET), 0);

    // Offsets far past any buffer stay inside the 32-bit frame range.
    alSourcef(source, AL_SEC_OFFSET, 1e30f);
    EXPECT_EQ(Source(source)->positionFrames, UINT32_MAX);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Frame 3 replaces the clamped maximum, so the check after the infinite offset can tell an
    // untouched position from a clamped one.
    alSourcef(source, AL_SAMPLE_OFFSET, 3.0f);
    alSourcef(source, AL_SAMPLE_OFFSET, INFINITY); // not a number of frames
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(Source(source)->positionFrames, 3u);
}

TEST_F(MixerSourceTest, QueueSkipsZeroAndUnknownNamesAndSetsTheCurrentBuffer)
{
    ALuint source = GenSource();
    ALuint buffers[3] = {};
    alGenBuffers(3, buffers);
    // Of the five entries, 0 and 99 are passed over without an error, so three buffers are linked.
    // The first valid one becomes the current buffer because the queue was empty.
    const ALuint list[5] = {buffers[0], 0, 99, buffers[1], buffers[2]};
    alSourceQueueBuffers(source, 5, list);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 3);
    EXPECT_EQ(Source(source)->currentBuffer, Buffer(buffers[0]));
    // The link skips the two bad entries: the second real buffer points straight back to the
    // first.
    EXPECT_EQ(Buffer(buffers[1])->previousInQueue, Buffer(buffers[0]));
    EXPECT_EQ(Source(source)->queueTail, Buffer(buffers[2]));

    alSourceQueueBuffers(source + 1, 1, list);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(MixerSourceTest, UnqueueTakesOnlyProcessedBuffersFromTheHead)
{
    ALuint source = GenSource();
    ALuint buffers[2] = {};
    alGenBuffers(2, buffers);
    alSourceQueueBuffers(source, 2, buffers);
    // Stands in for the mixer, which raises this count when it finishes a queued buffer.
    Source(source)->buffersProcessed = 1;

    ALuint out[2] = {0, 0};
    // The call is all or nothing. Two are asked for and one is processed, so nothing is removed
    // and the output array is not written.
    alSourceUnqueueBuffers(source, 2, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(out[0], 0u);

    alSourceUnqueueBuffers(source, 0, out);
    alSourceUnqueueBuffers(source, -1, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2);

    // Stopping marks the whole queue as processed, which is what lets both buffers be taken off at
    // once.
    alSourceStop(source); // processed = queued
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_PROCESSED), 2);
    alSourceUnqueueBuffers(source, 2, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], buffers[0]);
    EXPECT_EQ(out[1], buffers[1]);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_PROCESSED), 0);
    EXPECT_EQ(Source(source)->currentBuffer, nullptr);
    EXPECT_EQ(Source(source)->queueTail, nullptr);
    // The links must be cleared on removal, since a buffer that still looks linked could not be
    // queued again.
    EXPECT_EQ(Buffer(buffers[1])->previousInQueue, nullptr);

    alSourceUnqueueBuffers(source + 9, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

// A buffer record carries a single pair of queue links, so it can stand in one queue at a time.
// Linking it a second time would overwrite those links and join or cut the lists.
TEST_F(MixerSourceTest, ABufferStandingInAQueueIsNotQueuedTwice)
{
    ALuint first = GenSource();
    ALuint second = GenSource();
    ALuint buffers[2] = {};
    alGenBuffers(2, buffers);
    alSourceQueueBuffers(first, 1, &buffers[0]);
    alSourceQueueBuffers(second, 2, buffers); // the first is already in a queue
    // The repeat is dropped without an error even though the buffer stands in this same source's
    // queue.
    alSourceQueueBuffers(second, 1, &buffers[1]);
    EXPECT_EQ(SourceInt(first, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(SourceInt(second, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(Source(second)->queueHead, Buffer(buffers[1]));
    EXPECT_EQ(Buffer(buffers[0])->nextInQueue, nullptr);
}

// Streaming threads and the main thread call in at once; the context mutex
// keeps the lists whole (a torn list shows up as a sanitizer report or a
// wrong count).
TEST_F(MixerSourceTest, CallsFromSeveralThreadsKeepTheListsWhole)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    // Each round creates, uses and deletes its own objects, so a thread holds at most one live
    // source. That bounds the number of source names by the number of threads.
    auto worker = []()
    {
        for (int round = 0; round < kRounds; ++round)
        {
            ALuint source = 0;
            ALuint buffers[2] = {};
            alGenSources(1, &source);
            alGenBuffers(2, buffers);
            alBufferData(buffers[0], AL_FORMAT_MONO16, kSamples, sizeof(kSamples), 8000);
            alSourceQueueBuffers(source, 2, buffers);
            alSourcePlay(source);
            // Unqueueing needs processed buffers, and no mixer runs here; the stop supplies them.
            // Without it out would stay zero and the buffers would not be deleted.
            alSourceStop(source);
            ALuint out[2] = {};
            alSourceUnqueueBuffers(source, 2, out);
            alDeleteBuffers(2, out);
            alDeleteSources(1, &source);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(m_context->firstSource, nullptr);
    EXPECT_EQ(m_context->firstBuffer, nullptr);
    int recycled = 0;
    for (MixerSource* source = m_context->freeSources; source != nullptr; source = source->next)
        ++recycled;
    // nextSourceName is one past the highest name issued, so the free list must hold every source
    // made, once each. A lost or doubled entry changes the count.
    EXPECT_EQ(recycled, static_cast<int>(m_context->nextSourceName) - 1);
    EXPECT_LE(recycled, kThreads);
    // Buffer names are not reused as source names are: 4 threads, 500 rounds and 2 buffers give
    // 4000 names, so the next one is 4001.
    EXPECT_EQ(m_context->nextBufferName, static_cast<ALuint>(kThreads * kRounds * 2 + 1));
}
