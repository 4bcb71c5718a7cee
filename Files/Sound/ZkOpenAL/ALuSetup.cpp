// The one-time panning setup of a device: speaker layout and the table of
// per-direction channel gains.
#include "Files/Sound/ZkOpenAL/ALu.h"

#include <cmath>

namespace
{

constexpr double kPiD = 3.14159265358979323846;
constexpr float kPi = static_cast<float>(kPiD);
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kTwoPi = kPi * 2.0f;
constexpr int kQuarter = MIXER_PANNING_ENTRIES / 4;

struct StereoSpeaker
{
    int32_t channel;
    float angle; // radians, 0 straight ahead, positive to the right
};

// The output layout: left speaker at -90 degrees, right at +90.
constexpr StereoSpeaker kStereoSpeakers[] = {
    {MIXER_FRONT_LEFT, -kHalfPi},
    {MIXER_FRONT_RIGHT, kHalfPi},
};
constexpr int kStereoSpeakerCount = static_cast<int>(sizeof(kStereoSpeakers) / sizeof(kStereoSpeakers[0]));

// Direction of panning entry i: a quarter turn per kQuarter entries, each
// quarter mapped through atan so that entries are evenly spaced on a square.
float EntryAngle(int i)
{
    const int quarter = i / kQuarter;
    const int offset = i - quarter * kQuarter;
    const float base =
        static_cast<float>(std::atan(static_cast<double>(offset) / static_cast<double>(kQuarter - offset)));
    switch (quarter)
    {
    case 0:
        return base;
    case 1:
        return base + kHalfPi;
    case 2:
        return base - kPi;
    default:
        return base - kHalfPi;
    }
}

void FillEntry(float* entry, float t, const float* angles, const int32_t* map, int n)
{
    for (int c = 0; c < MIXER_MAX_CHANNELS; ++c)
        entry[c] = 0.0f;
    for (int s = 0; s + 1 < n; ++s)
    {
        if (angles[s] <= t && t < angles[s + 1])
        {
            const float x = (t - angles[s]) * kHalfPi / (angles[s + 1] - angles[s]);
            entry[map[s]] = std::cos(x);
            entry[map[s + 1]] = std::sin(x);
            return;
        }
    }
    const float wrapped = t < angles[0] ? t + kTwoPi : t;
    const float x = (wrapped - angles[n - 1]) * kHalfPi / (angles[0] + kTwoPi - angles[n - 1]);
    entry[map[n - 1]] = std::cos(x);
    entry[map[0]] = std::sin(x);
}

} // namespace

const char* Mixer_GetConfigString(const char* /*key*/, const char* defaultValue)
{
    return defaultValue;
}

int Mixer_GetConfigInt(const char* /*key*/, int defaultValue)
{
    return defaultValue;
}

void Mixer_ArrangeSpeakers(float* angles, int32_t* speakerMap, int count)
{
    // Insertion sort: at most nine speakers.
    for (int i = 1; i < count; ++i)
    {
        const float angle = angles[i];
        const int32_t channel = speakerMap[i];
        int j = i - 1;
        for (; j >= 0 && angles[j] > angle; --j)
        {
            angles[j + 1] = angles[j];
            speakerMap[j + 1] = speakerMap[j];
        }
        angles[j + 1] = angle;
        speakerMap[j + 1] = channel;
    }
}

void Mixer_SetupDevice(ALCdevice_struct* device)
{
    if (device == nullptr)
        return;
    // Every device here outputs stereo; the configuration keys answer their
    // defaults, so no speaker is moved, nothing is duplicated or scaled.
    (void)Mixer_GetConfigString("layout", "");
    device->duplicateStereo = static_cast<uint8_t>(Mixer_GetConfigInt("stereodup", 0) != 0);
    (void)Mixer_GetConfigInt("scalemix", 0);

    float angles[MIXER_MAX_CHANNELS] = {};
    device->outputChannels = kStereoSpeakerCount;
    for (int s = 0; s < MIXER_MAX_CHANNELS; ++s)
        device->speakerToChannel[s] = 0;
    for (int s = 0; s < kStereoSpeakerCount; ++s)
    {
        device->speakerToChannel[s] = kStereoSpeakers[s].channel;
        angles[s] = kStereoSpeakers[s].angle;
    }
    for (int i = 0; i < MIXER_MAX_CHANNELS; ++i)
        for (int j = 0; j < MIXER_MAX_CHANNELS; ++j)
            device->channelMatrix[i][j] = i == j ? 1.0f : 0.0f;
    Mixer_ArrangeSpeakers(angles, device->speakerToChannel, kStereoSpeakerCount);

    for (int i = 0; i < MIXER_PANNING_ENTRIES; ++i)
        FillEntry(device->panningTable[i], EntryAngle(i), angles, device->speakerToChannel, kStereoSpeakerCount);
}
