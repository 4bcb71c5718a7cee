// Mixer updates: exact output samples, resampling steps, start delays, gain
// ramps, loops, queues, clamping and the end of a source's data.
#include "ALuTestFixture.h"

#include "Files/Support/Linux/Timing.h"
#include "support/CapturingConsole.h"

#include <string>

namespace
{

// 16-bit full scale is 32768, so this is 0.5.
constexpr int16_t kHalfScale = 16384;
// A centred mono source: 0.5 full scale at 1/sqrt(2) in each channel.
constexpr int16_t kCentredHalf = 11585;

// A block holds interleaved stereo, so frame 3 has its left sample at index 6 and its right one at
// 7. The frame must lie inside the block, as the index is not checked.
int16_t Left(const std::vector<int16_t>& block, size_t frame)
{
    return block[frame * 2];
}
int16_t Right(const std::vector<int16_t>& block, size_t frame)
{
    return block[frame * 2 + 1];
}

} // namespace

TEST_F(ALuTest, ConstantCentredMonoGivesEqualChannelsAtOneOverRootTwo)
{
    // The 4800 frames outlast one block of 1600, so the end of the data plays no part. With the
    // default arguments the source is spatialised, which is where the 1/sqrt(2) comes from.
    PlayStatic(MakeMono16(std::vector<int16_t>(4800, kHalfScale)));
    const std::vector<int16_t> block = Update();
    for (size_t frame = 0; frame < kBlock; ++frame)
    {
        ASSERT_EQ(Left(block, frame), kCentredHalf) << frame;
        ASSERT_EQ(Right(block, frame), kCentredHalf) << frame;
    }
}

TEST_F(ALuTest, NoCurrentContextLeavesBlockAndSourcesUntouched)
{
    const ALuint source = PlayStatic(MakeMono16(std::vector<int16_t>(4800, kHalfScale)));
    // The time and the 0x5555 fill are markers: without a current context, neither the mix nor the
    // advance may replace them. Even silence written to the block would fail the check.
    g_LastMixTime.store(1234);
    alcMakeContextCurrent(nullptr);
    std::vector<int16_t> block(kBlock * 2, 0x5555);
    Mixer_MixSources(m_device, block.data(), kBlock, MIXER_MIX_RAMPED);
    Mixer_AdvanceSources(m_device, kBlock);
    // The context must be current again before the source's record is checked.
    alcMakeContextCurrent(m_context);
    for (int16_t sample : block)
        ASSERT_EQ(sample, 0x5555);
    EXPECT_EQ(g_LastMixTime.load(), 1234);
    EXPECT_EQ(Source(source)->positionFrames, 0u);
    // The source still counts as unmixed, so its first real mix would start without a ramp.
    EXPECT_EQ(Source(source)->firstMix, 1);
}

// The step is the number of source frames per output frame with 14 fraction bits, so 16384 means
// exactly one.
struct StepCase
{
    ALsizei frequency;
    float pitch;
    uint32_t step;
};

TEST_F(ALuTest, ResamplingStepIsFourteenBitFixedPointTruncated)
{
    // The output runs at 48000 Hz. For 44100 Hz the step is 44100 / 48000 * 16384 = 15052.8, and
    // the expected 15052 shows that it is cut rather than rounded. 22050 Hz at pitch 2 must land
    // on the same value.
    const StepCase cases[] = {
        {44100, 1.0f, 15052}, {48000, 1.0f, 16384}, {48000, 0.5f, 8192},
        {24000, 1.0f, 8192},  {96000, 1.0f, 32768}, {22050, 2.0f, 15052},
    };
    for (const StepCase& c : cases)
    {
        const ALuint source = PlayStatic(MakeMono16(std::vector<int16_t>(96000, 0), c.frequency), c.pitch);
        Update();
        MixerSource* record = Source(source);
        EXPECT_EQ(Mixer_SourceStep(record, record->currentBuffer, m_device), c.step) << c.frequency << " " << c.pitch;
        // The advance is checked against the same fixed-point sum. With step 15052, 1600 frames
        // move 24083200 units, which is 1469 whole frames and a fraction of 15104.
        const uint64_t moved = static_cast<uint64_t>(kBlock) * c.step;
        EXPECT_EQ(record->positionFrames, moved >> MIXER_FRACTION_BITS);
        EXPECT_EQ(record->positionFraction, moved & MIXER_FRACTION_MASK);
        // Stopping the source keeps it out of the updates made for the later cases.
        alSourceStop(source);
    }
}

TEST_F(ALuTest, LinearInterpolationBetweenFramesAtHalfPitch)
{
    // Frames alternate 0 and 8192: at half speed every other output frame is
    // the midpoint.
    std::vector<int16_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 2 == 0) ? 0 : 8192;
    // The third argument turns looping on and the fourth turns spatialising off, so samples reach
    // both channels at their own level. At step 8192, output frame 1 falls at source position 0.5,
    // giving (0 + 8192) / 2 = 4096.
    PlayStatic(MakeMono16(samples), 0.5f, false, true);
    const std::vector<int16_t> block = Update();
    EXPECT_EQ(Left(block, 0), 0);
    EXPECT_EQ(Left(block, 1), 4096);
    EXPECT_EQ(Left(block, 2), 8192);
    EXPECT_EQ(Left(block, 3), 4096);
    EXPECT_EQ(Left(block, 4), 0);
}

TEST_F(ALuTest, EightBitMonoIsNotInterpolated)
{
    // 8-bit frames 0.5, -0.5, ...: at half speed each value is held for two
    // output frames (a staircase), with no midpoint.
    std::vector<uint8_t> samples(2000);
    // Unsigned 8-bit samples are centred on 128: 192 gives 64 / 128 = 0.5, or 16384 in the output,
    // and 64 gives -16384.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 2 == 0) ? 192 : 64;
    PlayStatic(MakeBuffer(AL_FORMAT_MONO8, samples, 48000), 0.5f, false, true);
    const std::vector<int16_t> block = Update();
    const int16_t expected[] = {16384, 16384, -16384, -16384, 16384, 16384};
    for (size_t frame = 0; frame < 6; ++frame)
        EXPECT_EQ(Left(block, frame), expected[frame]) << frame;
}

TEST_F(ALuTest, StereoLayoutsKeepTheirChannelsApart)
{
    // The three buffers encode the same pair, 0.25 on the left and -0.125 on the right. The
    // channels differ in sign and size, so a swap or a blend would show in any layout.
    std::vector<int16_t> stereo16;
    for (int i = 0; i < 3200; ++i)
    {
        stereo16.push_back(8192);
        stereo16.push_back(-4096);
    }
    std::vector<float> stereoFloat;
    for (int i = 0; i < 3200; ++i)
    {
        stereoFloat.push_back(0.25f);
        stereoFloat.push_back(-0.125f);
    }
    std::vector<uint8_t> stereo8;
    for (int i = 0; i < 3200; ++i)
    {
        stereo8.push_back(160); // +0.25
        stereo8.push_back(112); // -0.125
    }
    const ALuint buffers[] = {MakeBuffer(AL_FORMAT_STEREO16, Bytes(stereo16), 48000),
                              MakeBuffer(AL_FORMAT_STEREO_FLOAT32, Bytes(stereoFloat), 48000),
                              MakeBuffer(AL_FORMAT_STEREO8, stereo8, 48000)};
    for (ALuint buffer : buffers)
    {
        const ALuint source = PlayStatic(buffer, 1.0f, false, true);
        const std::vector<int16_t> block = Update();
        EXPECT_EQ(Left(block, 10), 8192) << buffer;
        EXPECT_EQ(Right(block, 10), -4096) << buffer;
        // Sources that play together are summed, so the last one has to stop before the next
        // layout is measured.
        alSourceStop(source);
    }
}

TEST_F(ALuTest, MonoFloatReadsFullScaleOne)
{
    PlayStatic(MakeBuffer(AL_FORMAT_MONO_FLOAT32, Bytes(std::vector<float>(3200, -0.5f)), 48000), 1.0f, false, true);
    const std::vector<int16_t> block = Update();
    // Float samples are scaled by 32768, so -0.5 comes out as -16384.
    EXPECT_EQ(Left(block, 100), -16384);
    EXPECT_EQ(Right(block, 100), -16384);
}

TEST_F(ALuTest, TwoFullScaleSourcesClampAtSixteenBitLimits)
{
    // The sum is 65534. Cut down to 16 bits without a clamp it would wrap round to -2.
    PlayStatic(MakeMono16(std::vector<int16_t>(3200, 32767)), 1.0f, false, true);
    PlayStatic(MakeMono16(std::vector<int16_t>(3200, 32767)), 1.0f, false, true);
    const std::vector<int16_t> high = Update();
    EXPECT_EQ(Left(high, 5), 32767);
    EXPECT_EQ(Right(high, 5), 32767);

    // A new context drops the two loud positive sources, which would otherwise cancel the negative
    // ones. The old one stops being current before it is destroyed, and m_context is replaced so
    // that the fixture goes on with a live context.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    m_context = alcCreateContext(m_device, nullptr);
    alcMakeContextCurrent(m_context);
    PlayStatic(MakeMono16(std::vector<int16_t>(3200, -32768)), 1.0f, false, true);
    PlayStatic(MakeMono16(std::vector<int16_t>(3200, -32768)), 1.0f, false, true);
    const std::vector<int16_t> low = Update();
    EXPECT_EQ(Left(low, 5), -32768);
    EXPECT_EQ(Right(low, 5), -32768);
}

TEST_F(ALuTest, StartTimeAfterLastMixDelaysTheSourceIntoTheBlock)
{
    // Times are in microseconds. The value must be in place before the play call, which stamps it
    // on the source as its start time.
    g_AudioFrameTime.store(1000000 + 10000); // 10 ms after the last mix
    const ALuint source = PlayStatic(MakeMono16(std::vector<int16_t>(48000, kHalfScale)), 1.0f, false, true);
    g_LastMixTime.store(1000000);
    const std::vector<int16_t> block = Update();
    // 10 ms at 48000 Hz is 480 frames of silence before the first sample.
    for (size_t frame = 0; frame < 480; ++frame)
        ASSERT_EQ(Left(block, frame), 0) << frame;
    for (size_t frame = 480; frame < kBlock; ++frame)
        ASSERT_EQ(Left(block, frame), kHalfScale) << frame;
    // The delay does not use up source data: only the 1120 frames that were heard are counted.
    EXPECT_EQ(Source(source)->positionFrames, kBlock - 480);
}

TEST_F(ALuTest, StartTimeBeyondTheBlockMixesTheWholeBlock)
{
    // A delay that does not fit in the block is ignored rather than carried over, so the source
    // starts at frame 0 of this block.
    g_AudioFrameTime.store(1000000 + 50000); // 2400 frames away: more than a block
    const ALuint source = PlayStatic(MakeMono16(std::vector<int16_t>(48000, kHalfScale)), 1.0f, false, true);
    g_LastMixTime.store(1000000);
    const std::vector<int16_t> block = Update();
    EXPECT_EQ(Left(block, 0), kHalfScale);
    EXPECT_EQ(Source(source)->positionFrames, kBlock);
}

TEST_F(ALuTest, FirstMixIsUnrampedAndAGainChangeRampsAcrossTheNextBlock)
{
    const ALuint source = PlayStatic(MakeMono16(std::vector<int16_t>(48000, kHalfScale)), 1.0f, false, true);
    const std::vector<int16_t> first = Update();
    // Equal first and last frames show that the first mix applies the gain at once, with no
    // fade-in.
    EXPECT_EQ(Left(first, 0), kHalfScale);
    EXPECT_EQ(Left(first, kBlock - 1), kHalfScale);
    float gain = 0.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    alSourcef(source, AL_GAIN, 0.5f);
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f); // the applied gain of the last mix
    const std::vector<int16_t> second = Update();
    for (size_t frame = 0; frame < kBlock; frame += 100)
    {
        // The gain falls in a straight line from 1.0 to 0.5 over the block: at frame 800 it is
        // 0.75, giving 12288. The tolerance of 2 leaves room for rounding.
        const double expected = 16384.0 * (1.0 - 0.5 * static_cast<double>(frame) / kBlock);
        EXPECT_NEAR(Left(second, frame), expected, 2.0) << frame;
    }
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    const std::vector<int16_t> third = Update();
    // Once the target is reached the gain holds still, so both ends of the third block are 16384 *
    // 0.5.
    EXPECT_EQ(Left(third, 0), 8192);
    EXPECT_EQ(Left(third, kBlock - 1), 8192);
}

TEST_F(ALuTest, LoopingSourceWrapsInsideTheBlockAndKeepsPlaying)
{
    std::vector<int16_t> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i * 100);
    const ALuint source = PlayStatic(MakeMono16(ramp), 1.0f, true, true);
    const std::vector<int16_t> block = Update();
    // The step is exactly one frame, so samples come through without interpolation. Output frame
    // 150 is frame 50 of the second pass, with the value 5000.
    EXPECT_EQ(Left(block, 99), 9900);
    EXPECT_EQ(Left(block, 100), 0);
    EXPECT_EQ(Left(block, 150), 5000);
    EXPECT_EQ(Left(block, 1599), 9900);
    EXPECT_EQ(State(source), AL_PLAYING);
    EXPECT_EQ(Source(source)->positionFrames, 0u); // 1600 is a whole number of loops
}

TEST_F(ALuTest, LoopingStepLargerThanTheLoopStaysInside)
{
    // A 3-frame loop read at 4 frames per output frame.
    const ALuint source =
        PlayStatic(MakeBuffer(AL_FORMAT_MONO16, Bytes(std::vector<int16_t>{100, 200, 300}), 192000), 1.0f, true, true);
    const std::vector<int16_t> block = Update(8);
    const int16_t expected[] = {100, 200, 300, 100, 200, 300, 100, 200};
    for (size_t frame = 0; frame < 8; ++frame)
        EXPECT_EQ(Left(block, frame), expected[frame]) << frame;
    EXPECT_EQ(Source(source)->positionFrames, 32u % 3u);
    EXPECT_EQ(State(source), AL_PLAYING);
}

TEST_F(ALuTest, StaticSourceStopsAtTheEndOfItsDataAndKeepsItsBuffer)
{
    const ALuint source = PlayStatic(MakeMono16(std::vector<int16_t>(1000, kHalfScale)), 1.0f, false, true);
    const std::vector<int16_t> block = Update();
    EXPECT_EQ(Left(block, 998), kHalfScale);
    // The frame on which the data ran out is not counted; the rest is silent.
    for (size_t frame = 999; frame < kBlock; ++frame)
        ASSERT_EQ(Left(block, frame), 0) << frame;
    EXPECT_EQ(State(source), AL_STOPPED);
    // Reaching the end rewinds the source, which alSourceStop does not do.
    EXPECT_EQ(Source(source)->positionFrames, 0u);
    ALint hasBuffer = 0;
    alGetSourcei(source, AL_BUFFER, &hasBuffer);
    // A buffer set through AL_BUFFER stays attached at the end, whereas a finished queue leaves no
    // current buffer.
    EXPECT_EQ(hasBuffer, 1);
}

TEST_F(ALuTest, QueuedSourceInterpolatesAcrossBuffersAndCountsThemProcessed)
{
    const ALuint first = MakeMono16(std::vector<int16_t>(500, 8192));
    const ALuint second = MakeMono16(std::vector<int16_t>(500, -8192));
    const ALuint source = MakeSource();
    const ALuint queue[] = {first, second};
    alSourceQueueBuffers(source, 2, queue);
    // At half pitch, output frame 998 reads source frame 499 and frame 999 reads 499.5. The
    // midpoint of 8192 and -8192 is 0, so interpolation must look ahead into the next buffer.
    alSourcef(source, AL_PITCH, 0.5f);
    alSourcei(source, AL_ZK_NO_SPATIALISE, 1);
    alSourcePlay(source);
    const std::vector<int16_t> block = Update();
    EXPECT_EQ(Left(block, 998), 8192); // frame 499 of the first buffer
    EXPECT_EQ(Left(block, 999), 0);    // halfway to the second buffer's first frame
    EXPECT_EQ(Left(block, 1000), -8192);
    EXPECT_EQ(Left(block, 1599), -8192);

    MixerSource* record = Source(source);
    // The block uses 800 source frames: 500 finish the first buffer and 300 are taken from the
    // second. The finished buffer stays queued and is only counted.
    EXPECT_EQ(record->buffersProcessed, 1);
    EXPECT_EQ(record->currentBuffer, Mixer_FindBuffer(m_context, second));
    EXPECT_EQ(record->positionFrames, 300u);
    EXPECT_EQ(State(source), AL_PLAYING);

    Update(); // 300 + 800 runs past the second buffer: the queue is done
    EXPECT_EQ(State(source), AL_STOPPED);
    EXPECT_EQ(record->currentBuffer, nullptr);
    EXPECT_EQ(record->buffersProcessed, 2);
    EXPECT_EQ(record->positionFrames, 0u);
}

TEST_F(ALuTest, QueueOfMixedFormatsNeverReadsPastABuffer)
{
    // A 16-bit buffer followed by a shorter 8-bit one: the 16-bit reader must
    // stay inside the second buffer's bytes.
    const ALuint first = MakeMono16(std::vector<int16_t>(100, 8192));
    // 51 is odd on purpose: read as 16-bit samples, these bytes hold 25 whole frames with one byte
    // left over, so a bound taken from the 8-bit frame count would overrun.
    const ALuint second = MakeBuffer(AL_FORMAT_MONO8, std::vector<uint8_t>(51, 200), 48000);
    const ALuint source = MakeSource();
    const ALuint queue[] = {first, second};
    alSourceQueueBuffers(source, 2, queue);
    alSourcePlay(source);
    Update();
    Update();
    EXPECT_EQ(State(source), AL_STOPPED);
}

// The offset setter accepts positions past the end, so the mixer has to check them before it
// reads. A plain source then ends, while a looping one is brought back inside its 100 frames and
// goes on playing.
TEST_F(ALuTest, OffsetPastTheEndIsNotReadAndEndsTheSource)
{
    const ALuint buffer = MakeMono16(std::vector<int16_t>(100, kHalfScale));
    const ALuint stopped = MakeSource();
    alSourcei(stopped, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(stopped, AL_SAMPLE_OFFSET, 5000.0f);
    alSourcePlay(stopped);
    const ALuint looped = MakeSource();
    alSourcei(looped, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(looped, AL_LOOPING, 1);
    alSourcef(looped, AL_SAMPLE_OFFSET, 5050.0f);
    alSourcePlay(looped);
    Update();
    EXPECT_EQ(State(stopped), AL_STOPPED);
    EXPECT_EQ(State(looped), AL_PLAYING);
    EXPECT_LT(Source(looped)->positionFrames, 100u);
}

TEST_F(ALuTest, UnmixableLayoutLogsEachUpdateAndStillRunsToItsEnd)
{
    CapturingConsole console;
    // The console is a local object, so the global pointer must be put back before the test
    // returns. That happens before the last checks.
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    // Stereo double, 2400 frames: two updates reach its end.
    const ALuint source = PlayStatic(
        MakeBuffer(AL_FORMAT_STEREO_DOUBLE_EXT, Bytes(std::vector<double>(4800, 0.5)), 48000), 1.0f, false, true);
    const std::vector<int16_t> first = Update();
    // The first update covers 1600 of the 2400 frames. The position therefore advances although
    // nothing is mixed, and the second update passes the end.
    EXPECT_EQ(State(source), AL_PLAYING);
    EXPECT_EQ(Left(first, 0), 0);
    Update();
    g_pConsole = saved;
    const std::string line = "no mixing function for 2 source channels 8 source bytes\n";
    // Two updates give two identical lines: the message is not limited to the first failure.
    EXPECT_EQ(console.text, line + line);
    EXPECT_EQ(State(source), AL_STOPPED);
}

TEST_F(ALuTest, SourceTheDeviceDoesNotHearIsSilentButStillEnds)
{
    const ALuint source = MakeSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(MakeMono16(std::vector<int16_t>(2000, kHalfScale))));
    // The source takes on the mask in force when it is played. Going back to 1 before the update
    // does not make it audible, so the later change does not reach a source already started.
    Mixer_SetListenerMask(2);
    alSourcePlay(source);
    Mixer_SetListenerMask(1);
    const std::vector<int16_t> block = Update();
    for (int16_t sample : block)
        ASSERT_EQ(sample, 0);
    // Advancing does not depend on being heard. 1600 of 2000 frames are used here, and the next
    // update reaches the end.
    EXPECT_EQ(Source(source)->positionFrames, kBlock);
    Update();
    EXPECT_EQ(State(source), AL_STOPPED);
}

TEST_F(ALuTest, PausedAndStoppedSourcesAreNeitherMixedNorAdvanced)
{
    const ALuint paused = PlayStatic(MakeMono16(std::vector<int16_t>(4800, kHalfScale)), 1.0f, false, true);
    const ALuint stopped = PlayStatic(MakeMono16(std::vector<int16_t>(4800, kHalfScale)), 1.0f, false, true);
    // This update brings both sources to frame 1600. The second one must leave them there, and
    // stopping must not rewind.
    Update();
    alSourcePause(paused);
    alSourceStop(stopped);
    const std::vector<int16_t> block = Update();
    EXPECT_EQ(Left(block, 0), 0);
    EXPECT_EQ(Source(paused)->positionFrames, kBlock);
    EXPECT_EQ(Source(stopped)->positionFrames, kBlock);
}

TEST_F(ALuTest, UpdateRecordsTheEngineClockAsTheLastMixTime)
{
    EXPECT_EQ(g_LastMixTime.load(), 0);
    // The clock is read just before the update, so a mix time taken from the same clock cannot be
    // earlier.
    const int64_t before = Timing_Time();
    Update();
    EXPECT_GE(g_LastMixTime.load(), before);
}
