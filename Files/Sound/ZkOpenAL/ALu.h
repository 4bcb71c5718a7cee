// The mixer: turns the playing sources of the current context into blocks of
// interleaved 16-bit stereo for a device, and moves the sources on.
//
// A device thread runs, once per update and with the same frame count:
//   Mixer_MixSources(device, block, frames, MIXER_MIX_RAMPED);
//   Mixer_AdvanceSources(device, frames);
// Both take the current context's recursive mutex for their whole run, so an
// AL call never sees a half-done update. Without a current context both do
// nothing (the block is left untouched).
#pragma once
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include <atomic>
#include <cstdint>

constexpr uint32_t MIXER_FRACTION_MASK = MIXER_FRACTION_ONE - 1;
// The last argument of Mixer_MixSources / Mixer_CalcSourceParams: gains ramp
// across the block and panning uses the device's table. The only mode there is.
constexpr int MIXER_MIX_RAMPED = 1;
// Mixer_CalcSourceParams writes one gain per channel identifier, then the
// pitch (doppler) factor.
constexpr int MIXER_PARAM_PITCH = MIXER_MAX_CHANNELS;
constexpr int MIXER_PARAM_COUNT = MIXER_MAX_CHANNELS + 1;
// Channels of a layout the fetch functions can read.
constexpr int MIXER_MAX_FETCH_CHANNELS = 2;
// A start time lying at least this far (in µs x Hz) after the last mix delays
// a freshly started source into the block.
constexpr int64_t MIXER_START_DELAY_MIN = 1000000;
constexpr int64_t MIXER_MICROSECONDS_PER_SECOND = 1000000;
// Gains at or below this contribute nothing outside a ramp.
constexpr float MIXER_SILENT_GAIN = 0.001f;
// A ramp step at or below this is no ramp.
constexpr float MIXER_RAMP_EPSILON = 1.1920929e-7f;
constexpr float MIXER_SAMPLE_SCALE = 32768.0f;
// Largest resampling step: 255 source frames per output frame. Larger pitch
// products (an extreme doppler shift, a huge sample rate) are held here so the
// fixed-point arithmetic never overflows.
constexpr uint32_t MIXER_MAX_STEP = 255u << MIXER_FRACTION_BITS;
// Allocation tags of the two working buffers.
constexpr const char* MIXER_ALLOC_TAG = "Files/Sound/ZkOpenAL/ALu";
constexpr int MIXER_MIX_BUFFER_LINE = 464;
constexpr int MIXER_SCRATCH_LINE = 470;
constexpr const char* MIXER_NO_FETCH_MESSAGE = "no mixing function for %d source channels %d source bytes\n";

// Working buffers: floats, only ever grown; used only under the context mutex.
extern float* g_MixBuffer;
extern float* g_SourceScratch;
// Engine clock (µs) at the end of the last mix; 0 until then. Audio_Tick sets
// it to the clock while it is still 0.
extern std::atomic<int64_t> g_LastMixTime;

// Fills the device's output channel count, speaker map and panning table for
// its output format (stereo). Called once when the device is opened.
void Mixer_SetupDevice(ALCdevice_struct* device);
// Mixes `frames` frames of the playing sources into `output` (frames x 2
// signed 16-bit samples).
void Mixer_MixSources(ALCdevice_struct* device, void* output, uint32_t frames, int mode);
// Moves every playing source on by the frames it was mixed in (or `frames`),
// through loops and queues; stops sources that run out of data.
void Mixer_AdvanceSources(ALCdevice_struct* device, uint32_t frames);

// ---------------------------------------------------------------------------
// Internal steps, exposed for tests.

// Per-channel gains (indices 0..8, by output channel) and the pitch factor
// (index MIXER_PARAM_PITCH) of a source heard by the context's listener.
void Mixer_CalcSourceParams(const MixerSource* source, const ALCcontext_struct* context, const ALCdevice_struct* device,
                            float* out, float gain, int mode);
// Distance factor of a source's distance model (1 when the model does not attenuate).
float Mixer_DistanceFactor(ALenum model, float dist, float ref, float max, float rolloff);
// Cone factor for a listener seen at `angle` degrees off the source's direction.
float Mixer_ConeFactor(float angle, float inner, float outer, float outerGain);
// The resampling step of a source reading `buffer`, in 14-bit fixed point.
uint32_t Mixer_SourceStep(const MixerSource* source, const MixerBuffer* buffer, const ALCdevice_struct* device);

// Adds n scratch frames (sourceChannels wide) into `output` (outputChannels
// wide, already offset to the first frame), ramping each output channel from
// currentGains to newGains over rampLength frames.
void Mixer_MixWithRamp(int sourceChannels, const float* scratch, int outputChannels, float* output,
                       const float* currentGains, const float* newGains, uint32_t rampLength, uint32_t n);
// 1 when source channel i feeds output channel j of a `channels`-wide source.
float Mixer_ChannelMapGain(int channels, int i, int j);
// Sorts speakers by angle, ascending, carrying the speaker map along.
void Mixer_ArrangeSpeakers(float* angles, int32_t* speakerMap, int count);
// Configuration lookups of the panning setup: every key answers its default.
const char* Mixer_GetConfigString(const char* key, const char* defaultValue);
int Mixer_GetConfigInt(const char* key, int defaultValue);

// A fetch function resamples `count` output frames of the source, starting at
// its position in `buffer`, into `scratch` (count x the layout's channels);
// it follows loops and queued buffers and returns the frames produced. It
// reads the source and buffers and changes nothing.
using MixerFetchFunction = uint32_t (*)(float* scratch, uint32_t count, const MixerBuffer* buffer,
                                        const MixerSource* source, const ALCdevice_struct* device);
uint32_t Mixer_FetchMono8(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                          const ALCdevice_struct* device);
uint32_t Mixer_FetchMono16(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                           const ALCdevice_struct* device);
uint32_t Mixer_FetchMonoFloat(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                              const ALCdevice_struct* device);
uint32_t Mixer_FetchStereo8(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                            const ALCdevice_struct* device);
uint32_t Mixer_FetchStereo16(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                             const ALCdevice_struct* device);
uint32_t Mixer_FetchStereoFloat(float* scratch, uint32_t count, const MixerBuffer* buffer, const MixerSource* source,
                                const ALCdevice_struct* device);
// The fetch function for a layout, or null when none reads it.
MixerFetchFunction Mixer_GetFetchFunction(int channels, int bytesPerSample);
