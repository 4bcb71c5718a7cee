// Panning setup, per-source gains and pitch, distance models, cones and the
// ramped accumulation.
#include "ALuTestFixture.h"

#include <cmath>

namespace
{

constexpr float kRootHalf = 0.70710678f;
constexpr float kTolerance = 1e-4f;

// The gains expected at one index of the panning table. The cases below lie a quarter turn apart,
// 128 entries each, going clockwise from straight ahead.
struct PanCase
{
    int entry;
    float left;
    float right;
};

// One direct call of Mixer_DistanceFactor and the factor it must return; no source, listener or
// gain limit takes part.
struct DistanceCase
{
    ALenum model;
    float dist, ref, max, rolloff;
    float factor;
};

} // namespace

TEST_F(ALuTest, SetupGivesStereoMapAndPanningByDirection)
{
    EXPECT_EQ(m_device->outputChannels, 2);
    EXPECT_EQ(m_device->speakerToChannel[0], MIXER_FRONT_LEFT);
    EXPECT_EQ(m_device->speakerToChannel[1], MIXER_FRONT_RIGHT);
    const PanCase cases[] = {
        {0, kRootHalf, kRootHalf},   // ahead
        {128, 0.0f, 1.0f},           // right
        {256, kRootHalf, kRootHalf}, // behind
        {384, 1.0f, 0.0f},           // left
    };
    for (const PanCase& c : cases)
    {
        EXPECT_NEAR(m_device->panningTable[c.entry][MIXER_FRONT_LEFT], c.left, kTolerance) << c.entry;
        EXPECT_NEAR(m_device->panningTable[c.entry][MIXER_FRONT_RIGHT], c.right, kTolerance) << c.entry;
        // The channels past the stereo pair are compared exactly, because nothing at all may be
        // panned into them; a small rounding residue would already fail.
        for (int channel = MIXER_FRONT_CENTER; channel < MIXER_MAX_CHANNELS; ++channel)
            EXPECT_EQ(m_device->panningTable[c.entry][channel], 0.0f);
    }
    // Every entry keeps constant power across the two speakers.
    for (int i = 0; i < MIXER_PANNING_ENTRIES; ++i)
    {
        const float l = m_device->panningTable[i][0];
        const float r = m_device->panningTable[i][1];
        ASSERT_NEAR(l * l + r * r, 1.0f, kTolerance) << i;
    }
}

TEST_F(ALuTest, ArrangeSpeakersSortsByAngleCarryingTheMap)
{
    // Ascending order is -2.0, 0.5, 1.0, so the entries move from places 1, 2, 0 and their
    // channels 7, 8, 9 must end up as 8, 9, 7. Sorting the angles alone would send sound to the
    // wrong speakers.
    float angles[] = {1.0f, -2.0f, 0.5f};
    int32_t map[] = {7, 8, 9};
    Mixer_ArrangeSpeakers(angles, map, 3);
    EXPECT_FLOAT_EQ(angles[0], -2.0f);
    EXPECT_FLOAT_EQ(angles[2], 1.0f);
    EXPECT_EQ(map[0], 8);
    EXPECT_EQ(map[1], 9);
    EXPECT_EQ(map[2], 7);
}

TEST_F(ALuTest, SourceGainsFollowPositionAroundTheListener)
{
    const ALuint name = MakeSource();
    MixerSource* source = Source(name);
    float out[MIXER_PARAM_COUNT];

    // The 0.8 is the volume handed in for this call. At distance zero there is no direction to pan
    // by, and the result is the even split: 0.7071 * 0.8 = 0.566 on each side.
    Mixer_CalcSourceParams(source, m_context, m_device, out, 0.8f, MIXER_MIX_RAMPED);
    EXPECT_NEAR(out[0], kRootHalf * 0.8f, kTolerance); // on the listener
    EXPECT_NEAR(out[1], kRootHalf * 0.8f, kTolerance);
    EXPECT_FLOAT_EQ(out[MIXER_PARAM_PITCH], 1.0f);
    for (int channel = 2; channel < MIXER_MAX_CHANNELS; ++channel)
        EXPECT_EQ(out[channel], 0.0f);

    // At the reference distance the attenuation is 1, so the whole 0.8 arrives on the right and
    // the check sees panning alone.
    alSource3f(name, AL_POSITION, 1.0f, 0.0f, 0.0f); // right, at the reference distance
    Mixer_CalcSourceParams(source, m_context, m_device, out, 0.8f, MIXER_MIX_RAMPED);
    EXPECT_NEAR(out[0], 0.0f, kTolerance);
    EXPECT_NEAR(out[1], 0.8f, kTolerance);

    // The listener turned to face +x: the same source is now straight ahead.
    const float orientation[] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    Mixer_CalcSourceParams(source, m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    EXPECT_NEAR(out[0], kRootHalf, kTolerance);
    EXPECT_NEAR(out[1], kRootHalf, kTolerance);

    // Source-relative positions ignore the listener entirely: (-1, 0, 0) is left.
    alSourcei(name, AL_SOURCE_RELATIVE, 1);
    // The listener still faces +x from the step before. Were its orientation applied, this
    // position would be behind it and split evenly, so a full left gain shows that the listener is
    // left out.
    alSource3f(name, AL_POSITION, -1.0f, 0.0f, 0.0f);
    Mixer_CalcSourceParams(source, m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    EXPECT_NEAR(out[0], 1.0f, kTolerance);
    EXPECT_NEAR(out[1], 0.0f, kTolerance);
}

TEST_F(ALuTest, GainIsLimitedThenScaledByTheListenerGain)
{
    const ALuint name = MakeSource();
    // Without spatialisation both outputs get the plain gain. This keeps the 0.7071 of an even pan
    // out of the numbers below.
    alSourcei(name, AL_ZK_NO_SPATIALISE, 1);
    alSourcef(name, AL_MAX_GAIN, 0.6f);
    alListenerf(AL_GAIN, 0.5f);
    float out[MIXER_PARAM_COUNT];
    // The order of the steps shows in the result: 2.0 is first cut to the maximum 0.6, then halved
    // by the listener to 0.3. Scaling first would give 1.0, cut to 0.6.
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 2.0f, MIXER_MIX_RAMPED);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[1], 0.3f);
    EXPECT_FLOAT_EQ(out[MIXER_PARAM_PITCH], 1.0f);

    // The lower limit works the same way: a volume of 0 is raised to 0.4 and then halved to 0.2.
    // The listener gain can therefore bring the output below the source's minimum.
    alSourcef(name, AL_MIN_GAIN, 0.4f);
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 0.0f, MIXER_MIX_RAMPED);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
}

TEST_F(ALuTest, DopplerRaisesThePitchOfAnApproachingSource)
{
    const ALuint name = MakeSource();
    alSource3f(name, AL_POSITION, 10.0f, 0.0f, 0.0f);
    // The source sits at +10 on x and moves towards the origin at a tenth of 343.3, the speed of
    // sound, which gives a pitch of 343.3 / 308.97 = 1.111.
    alSource3f(name, AL_VELOCITY, -34.33f, 0.0f, 0.0f);
    float out[MIXER_PARAM_COUNT];
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    EXPECT_NEAR(out[MIXER_PARAM_PITCH], 343.3f / (343.3f - 34.33f), kTolerance);

    // A scale of 0 takes the velocity out of the calculation, although the source is still moving.
    alSourcef(name, AL_ZK_DOPPLER_SCALE, 0.0f);
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    EXPECT_FLOAT_EQ(out[MIXER_PARAM_PITCH], 1.0f);

    // A source faster than sound is held just below it: the pitch stays finite.
    alSourcef(name, AL_ZK_DOPPLER_SCALE, 1.0f);
    alSource3f(name, AL_VELOCITY, -1000.0f, 0.0f, 0.0f);
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    // The expected value is 343.3 / (343.3 - 342.3), a source held one unit below the speed of
    // sound. The tolerance is wider here since the difference of two nearly equal floats carries a
    // rounding error that the division multiplies by about 343.
    EXPECT_NEAR(out[MIXER_PARAM_PITCH], 343.3f, 0.01f);
    // Such a pitch on a fast buffer is held at the largest step.
    MixerBuffer fast;
    fast.frequency = 96000;
    // The step is worked out from the pitch stored in the source, so the extreme value is put
    // there by hand before the call.
    Source(name)->effectivePitchFactor = out[MIXER_PARAM_PITCH];
    EXPECT_EQ(Mixer_SourceStep(Source(name), &fast, m_device), MIXER_MAX_STEP);
}

TEST_F(ALuTest, DistanceModelsGiveTheirFactors)
{
    // A maximum distance so large that it has no effect on the cases that use it.
    const float far = 1e30f;
    // Linear cases follow 1 - rolloff * (dist - ref) / (max - ref), so 6 between 1 and 11 gives 1
    // - 5 / 10 = 0.5. Inverse cases follow ref / (ref + rolloff * (dist - ref)), and exponent
    // cases (dist / ref) to the power -rolloff: 4 to the power -0.5 is 0.5. Clamped models first
    // limit the distance, so 16 with a maximum of 4 also gives 0.5. Ranges that would divide by
    // zero or make no sense return 1, as do AL_NONE and an unknown model.
    const DistanceCase cases[] = {
        {AL_LINEAR_DISTANCE, 6.0f, 1.0f, 11.0f, 1.0f, 0.5f},
        {AL_LINEAR_DISTANCE, 6.0f, 11.0f, 11.0f, 1.0f, 1.0f}, // ref = max
        {AL_LINEAR_DISTANCE_CLAMPED, 20.0f, 1.0f, 11.0f, 1.0f, 0.0f},
        {AL_LINEAR_DISTANCE_CLAMPED, 6.0f, 12.0f, 11.0f, 1.0f, 1.0f}, // ref > max
        {AL_INVERSE_DISTANCE, 2.0f, 1.0f, far, 1.0f, 0.5f},
        {AL_INVERSE_DISTANCE, 2.0f, 0.0f, far, 1.0f, 1.0f}, // ref <= 0
        {AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1.0f, far, 1.0f, 1.0f},
        {AL_INVERSE_DISTANCE_CLAMPED, 4.0f, 1.0f, far, 1.0f, 0.25f},
        {AL_EXPONENT_DISTANCE, 4.0f, 1.0f, far, 0.5f, 0.5f},
        {AL_EXPONENT_DISTANCE, 0.0f, 1.0f, far, 0.5f, 1.0f}, // u <= 0
        {AL_EXPONENT_DISTANCE_CLAMPED, 16.0f, 1.0f, 4.0f, 0.5f, 0.5f},
        {AL_ZK_DISTANCE_MODEL_7, 11.0f, 1.0f, 11.0f, 1.0f, 0.0f},
        {AL_ZK_DISTANCE_MODEL_7, 1.0f, 1.0f, 11.0f, 1.0f, 1.0f},
        {AL_ZK_DISTANCE_MODEL_8, 20.0f, 1.0f, 11.0f, 1.0f, 0.0f},
        {AL_ZK_DISTANCE_MODEL_8, 5.0f, 11.0f, 11.0f, 1.0f, 1.0f}, // ref >= max
        {AL_NONE, 100.0f, 1.0f, 11.0f, 1.0f, 1.0f},
        {0x1234, 100.0f, 1.0f, 11.0f, 1.0f, 1.0f},
    };
    for (const DistanceCase& c : cases)
    {
        EXPECT_NEAR(Mixer_DistanceFactor(c.model, c.dist, c.ref, c.max, c.rolloff), c.factor, kTolerance)
            << std::hex << c.model << std::dec << " at " << c.dist;
    }
}

TEST_F(ALuTest, SourceDistanceModelReachesItsGains)
{
    const ALuint name = MakeSource();
    alSourcei(name, AL_ZK_DISTANCE_MODEL, AL_LINEAR_DISTANCE);
    alSourcef(name, AL_MAX_DISTANCE, 11.0f);
    // With the reference distance at 1, this is the first row of the table above, 1 - 5 / 10 =
    // 0.5, now reached through the source's own model and limits.
    alSource3f(name, AL_POSITION, 6.0f, 0.0f, 0.0f);
    float out[MIXER_PARAM_COUNT];
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    // Half the gain, fully to the right.
    EXPECT_NEAR(out[0], 0.0f, kTolerance);
    EXPECT_NEAR(out[1], 0.5f, kTolerance);

    // A steep linear rolloff goes negative; the minimum gain (0) clamps it.
    alSourcef(name, AL_ROLLOFF_FACTOR, 2.0f);
    // The raw factor is now 1 - 2 * (6 - 1) / (3 - 1) = -4. Without the clamp a negative gain
    // would reach the mix and play the sound with inverted sign.
    alSourcef(name, AL_MAX_DISTANCE, 3.0f);
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST_F(ALuTest, ConeFactorsInsideAcrossAndOutsideTheCone)
{
    EXPECT_FLOAT_EQ(Mixer_ConeFactor(10.0f, 30.0f, 90.0f, 0.2f), 1.0f);
    // 60 is halfway between 30 and 90, so the factor is halfway between 1 and the outer gain: 1 -
    // 0.8 * 0.5 = 0.6.
    EXPECT_FLOAT_EQ(Mixer_ConeFactor(60.0f, 30.0f, 90.0f, 0.2f), 0.6f);
    EXPECT_FLOAT_EQ(Mixer_ConeFactor(120.0f, 30.0f, 90.0f, 0.2f), 0.2f);
    // Inner and outer angles that meet: no band to interpolate across, no NaN.
    EXPECT_FLOAT_EQ(Mixer_ConeFactor(90.0f, 90.0f, 90.0f, 0.2f), 1.0f);

    // A source without a direction sees the listener at 90 degrees; the
    // default 360-degree cone leaves it alone.
    const ALuint name = MakeSource();
    // An outer gain of 0 makes the check sharp: if the cone took any part of the sound away, the
    // output would fall below 1.
    alSourcef(name, AL_CONE_OUTER_GAIN, 0.0f);
    alSourcei(name, AL_ZK_NO_SPATIALISE, 1);
    float out[MIXER_PARAM_COUNT];
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    // Facing away from the listener with a narrow cone: the outer gain.
    alSource3f(name, AL_POSITION, 0.0f, 0.0f, -5.0f);
    // The listener at the origin lies towards +z from the source, which points to -z. The angle
    // between them is 180 degrees, well outside the outer angle set below.
    alSource3f(name, AL_DIRECTION, 0.0f, 0.0f, -1.0f);
    alSourcef(name, AL_CONE_INNER_ANGLE, 30.0f);
    alSourcef(name, AL_CONE_OUTER_ANGLE, 90.0f);
    alSourcef(name, AL_CONE_OUTER_GAIN, 0.25f);
    // With distance attenuation off, the 5 units between source and listener cannot add a factor
    // of their own to the 0.25.
    alSourcei(name, AL_ZK_DISTANCE_MODEL, AL_NONE);
    Mixer_CalcSourceParams(Source(name), m_context, m_device, out, 1.0f, MIXER_MIX_RAMPED);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
}

TEST_F(ALuTest, MixWithRampRampsThenHoldsAndSkipsNearSilence)
{
    // Samples of 1.0 make the output equal to the gain applied, so the ramp can be read straight
    // from it.
    const float scratch[] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float output[12] = {};
    const float from[MIXER_MAX_CHANNELS] = {0.0f, 0.0005f};
    const float to[MIXER_MAX_CHANNELS] = {1.0f, 0.0005f};
    // One source channel goes to two outputs, with a ramp over 4 frames out of 6. Frame k gets the
    // gain k / 4, so the ramp starts exactly at the old gain, reaches the new one at frame 4 and
    // stays there.
    Mixer_MixWithRamp(1, scratch, 2, output, from, to, 4, 6);
    const float left[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_FLOAT_EQ(output[k * 2], left[k]) << k;
        EXPECT_EQ(output[k * 2 + 1], 0.0f) << k; // 0.0005 is below the silence threshold
    }

    // A stereo source feeds each output channel from its own channel only.
    const float stereo[] = {0.5f, -0.25f};
    float mixed[2] = {};
    const float unity[MIXER_MAX_CHANNELS] = {1.0f, 1.0f};
    // A ramp of 0 frames applies the target gain from the first frame on. This is also the case
    // where dividing by the ramp length has to be avoided.
    Mixer_MixWithRamp(2, stereo, 2, mixed, unity, unity, 0, 1);
    EXPECT_FLOAT_EQ(mixed[0], 0.5f);
    EXPECT_FLOAT_EQ(mixed[1], -0.25f);
    EXPECT_EQ(Mixer_ChannelMapGain(2, 0, 1), 0.0f);
    // A mono source has one channel to offer, so it feeds the second output at full gain where a
    // stereo source's first channel gives nothing.
    EXPECT_EQ(Mixer_ChannelMapGain(1, 0, 1), 1.0f);
}

TEST_F(ALuTest, FetchTableCoversOnlyMonoAndStereoUpToFourBytes)
{
    // The arguments are the channel count and the bytes per sample; 4 bytes means float samples.
    EXPECT_EQ(Mixer_GetFetchFunction(1, 1), &Mixer_FetchMono8);
    EXPECT_EQ(Mixer_GetFetchFunction(1, 2), &Mixer_FetchMono16);
    EXPECT_EQ(Mixer_GetFetchFunction(1, 4), &Mixer_FetchMonoFloat);
    EXPECT_EQ(Mixer_GetFetchFunction(2, 1), &Mixer_FetchStereo8);
    EXPECT_EQ(Mixer_GetFetchFunction(2, 2), &Mixer_FetchStereo16);
    EXPECT_EQ(Mixer_GetFetchFunction(2, 4), &Mixer_FetchStereoFloat);
    // Sizes and channel counts outside the table, zero included, give a null pointer, so a caller
    // has to check the result before calling through it.
    EXPECT_EQ(Mixer_GetFetchFunction(1, 8), nullptr);
    EXPECT_EQ(Mixer_GetFetchFunction(2, 8), nullptr);
    EXPECT_EQ(Mixer_GetFetchFunction(4, 2), nullptr);
    EXPECT_EQ(Mixer_GetFetchFunction(0, 0), nullptr);
}
