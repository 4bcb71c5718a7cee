// Mixer object model: the device base every output (and capture) device
// derives from, the context record, and the process-wide mixer state.
#pragma once
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/Thread.h"
#include <atomic>
#include <cstdint>

constexpr int MIXER_MAX_CHANNELS = 9;      // channel identifiers 0..8
constexpr int MIXER_PANNING_ENTRIES = 512; // directions around the listener
constexpr ALenum MIXER_OUTPUT_FORMAT = AL_FORMAT_STEREO16;
constexpr uint32_t MIXER_OUTPUT_FREQUENCY = 48000;
constexpr uint32_t MIXER_UPDATE_SIZE = 1600; // frames per update
constexpr uint32_t MIXER_NUM_UPDATES = 1;
constexpr float MIXER_DEVICE_UNUSED_FLOAT = 0.25f;
constexpr uint32_t MIXER_DEFAULT_LISTENER_MASK = 1;

// Channel identifiers of the speaker map and the panning table.
enum MixerChannel : int
{
    MIXER_FRONT_LEFT = 0,
    MIXER_FRONT_RIGHT = 1,
    MIXER_FRONT_CENTER = 2,
    MIXER_LFE = 3,
    MIXER_BACK_LEFT = 4,
    MIXER_BACK_RIGHT = 5,
    MIXER_BACK_CENTER = 6,
    MIXER_SIDE_LEFT = 7,
    MIXER_SIDE_RIGHT = 8,
};

// Base of every device. Each device class implements every operation; the
// base constructor sets the fields every device starts with.
struct ALCdevice_struct
{
    ALCdevice_struct();
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    virtual void openPlayback() = 0;
    virtual void closePlayback() = 0;
    virtual void resetPlayback() = 0;
    virtual void startPlayback() = 0;
    virtual void stopPlayback() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void openRecording() = 0;
    virtual void closeRecording() = 0;
    virtual void startRecording() = 0;
    virtual void stopRecording() = 0;
    virtual void readSamples(void* destination, int sampleCount) = 0;
    virtual int availableSamples() = 0; // output devices answer 0

    uint32_t lastError = ALC_NO_ERROR; // never changed
    ALenum outputFormat = MIXER_OUTPUT_FORMAT;
    uint32_t outputFrequency = MIXER_OUTPUT_FREQUENCY;
    uint32_t updateSize = MIXER_UPDATE_SIZE;
    uint32_t numUpdates = MIXER_NUM_UPDATES;       // not read
    float unusedFloat = MIXER_DEVICE_UNUSED_FLOAT; // not read
    uint32_t listenerMask = MIXER_DEFAULT_LISTENER_MASK;
    // Filled by Mixer_SetupDevice.
    uint8_t duplicateStereo = 0; // not read by mixing
    int32_t outputChannels = 0;
    float channelMatrix[MIXER_MAX_CHANNELS][MIXER_MAX_CHANNELS] = {}; // not read by mixing
    int32_t speakerToChannel[MIXER_MAX_CHANNELS] = {};
    float panningTable[MIXER_PANNING_ENTRIES][MIXER_MAX_CHANNELS] = {};
    // The device's own thread, created by the device class; null when it has none.
    Thread* outputThread = nullptr;
};

constexpr float MIXER_SPEED_OF_SOUND = 343.3f;
constexpr const char* MIXER_CONTEXT_MUTEX_NAME = "ALC";

// One context per device; owns its source and buffer records (deleted
// sources stay on the free list, deleted buffers are freed).
struct ALCcontext_struct
{
    uint32_t reserved = 0;
    ALenum lastError = AL_NO_ERROR; // written with every error, read by nothing
    ALenum distanceModel = AL_NONE; // set by alDistanceModel; not used by mixing
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float unitScale = 1.0f; // not used by any result
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = MIXER_SPEED_OF_SOUND;
    uint32_t listenerMask = MIXER_DEFAULT_LISTENER_MASK; // given to each source that starts playing
    Mutex* mutex = nullptr; // recursive, "ALC"; serialises every AL call and every mix update
    MixerSource* firstSource = nullptr;
    MixerSource* lastSource = nullptr;
    ALuint nextSourceName = 1;
    MixerSource* freeSources = nullptr; // deleted sources, most recently deleted first
    MixerBuffer* firstBuffer = nullptr;
    MixerBuffer* lastBuffer = nullptr;
    ALuint nextBufferName = 1;
    ALCdevice_struct* device = nullptr; // not owned
};

// Process-wide mixer state. Plain globals as far as the AL model goes; the
// error word is atomic because the device threads and the streaming threads
// call into the mixer too.
extern std::atomic<ALenum> g_ALLastError;
extern std::atomic<ALCcontext_struct*> g_CurrentContext;
// The engine clock (µs) at the start of the frame's audio update; Audio_Tick
// writes it, alSourcePlay stamps sources with it.
extern std::atomic<int64_t> g_AudioFrameTime;

// Stores an error in g_ALLastError and in the current context's last error.
void Mixer_SetError(ALenum error);

// Holds the current context's mutex for a scope. context() is null when no
// context is current (nothing is locked then).
class MixerContextLock
{
  public:
    MixerContextLock();
    ~MixerContextLock();
    MixerContextLock(const MixerContextLock&) = delete;
    MixerContextLock& operator=(const MixerContextLock&) = delete;
    ALCcontext_struct* context() const { return m_context; }

  private:
    ALCcontext_struct* m_context;
};

// The text alcGetString gives for ALC_DEVICE_SPECIFIER with a device.
constexpr const char* MIXER_DEVICE_NAME = "ZkOpenAL Device";

// Answers the system library's capture device list for alcGetString(null,
// ALC_CAPTURE_DEVICE_SPECIFIER); null when the library is not loaded. The
// output devices install it (they hold the system library table).
using MixerSystemCaptureListHook = const ALCchar* (*)();
void Mixer_SetSystemCaptureListHook(MixerSystemCaptureListHook hook);
