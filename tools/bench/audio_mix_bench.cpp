// Mixer benchmark: N looping voices, each at its own pitch, mixed for 10 s
// of audio in the null device's update size (1600 frames at 48000 Hz).
// Half the voices play a mono 16-bit buffer, half a stereo one, both at
// 44100 Hz so every voice is resampled. The updates are run back to back on
// this thread (the device's own thread would pace them to the clock) and the
// process CPU time they take is divided by the audio time they produce.
//
// Usage: audio_mix_bench [voices...]   (default: 64 256)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <vector>

#include "Files/Sound/ZkOpenAL/ALCdevice_null.h"
#include "Files/Sound/ZkOpenAL/ALu.h"

namespace
{
constexpr int kDefaultVoiceCounts[] = {64, 256};
constexpr double kAudioSeconds = 10.0;
constexpr int kBufferRate = 44100;
constexpr size_t kBufferFrames = kBufferRate; // one second, looped
constexpr double kToneHz = 440.0;
constexpr double kAmplitude = 0.25;
constexpr float kLowestPitch = 0.5f;
constexpr float kPitchSpread = 1.5f; // pitches run from 0.5 to 2.0
constexpr int kPitchSteps = 37;      // a prime, so neighbouring voices differ

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<int16_t> Tone(int channels)
{
    std::vector<int16_t> samples(kBufferFrames * static_cast<size_t>(channels));
    for (size_t i = 0; i < kBufferFrames; ++i)
    {
        const double v =
            kAmplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) / kBufferRate);
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(std::lround(v));
    }
    return samples;
}

void Run(int voices, const std::vector<int16_t>& mono, const std::vector<int16_t>& stereo)
{
    ALCdevice_null device; // never started: the updates run here
    Mixer_SetupDevice(&device);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);

    ALuint buffers[2] = {};
    alGenBuffers(2, buffers);
    alBufferData(buffers[0], AL_FORMAT_MONO16, mono.data(), static_cast<ALsizei>(mono.size() * sizeof(int16_t)),
                 kBufferRate);
    alBufferData(buffers[1], AL_FORMAT_STEREO16, stereo.data(), static_cast<ALsizei>(stereo.size() * sizeof(int16_t)),
                 kBufferRate);
    std::vector<ALuint> sources(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (int i = 0; i < voices; ++i)
    {
        const ALuint source = sources[static_cast<size_t>(i)];
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers[i % 2]));
        alSourcei(source, AL_LOOPING, 1);
        alSourcef(source, AL_PITCH,
                  kLowestPitch + kPitchSpread * static_cast<float>(i % kPitchSteps) / (kPitchSteps - 1));
        alSourcef(source, AL_GAIN, 1.0f / static_cast<float>(voices));
        alSourcePlay(source);
    }

    const uint32_t update = device.updateSize;
    const int updates = static_cast<int>(kAudioSeconds * device.outputFrequency / update);
    std::vector<int16_t> block(static_cast<size_t>(update) * 2);
    const double start = CpuSeconds();
    for (int u = 0; u < updates; ++u)
    {
        Mixer_MixSources(&device, block.data(), update, MIXER_MIX_RAMPED);
        Mixer_AdvanceSources(&device, update);
    }
    const double cpu = CpuSeconds() - start;

    int playing = 0;
    for (ALuint source : sources)
    {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        playing += state == AL_PLAYING ? 1 : 0;
    }
    const double audio = static_cast<double>(updates) * update / device.outputFrequency;
    std::printf("voices %4d: %.4f CPU s per audio s (%.3f ms per %u-frame update; %d of %d still playing)\n", voices,
                cpu / audio, cpu * 1000.0 / updates, update, playing, voices);

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<int16_t> mono = Tone(1);
    const std::vector<int16_t> stereo = Tone(2);
    if (argc > 1)
    {
        for (int i = 1; i < argc; ++i)
            Run(std::atoi(argv[i]), mono, stereo);
        return 0;
    }
    for (int voices : kDefaultVoiceCounts)
        Run(voices, mono, stereo);
    return 0;
}
