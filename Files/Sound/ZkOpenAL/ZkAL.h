// The mixer's AL-style interface: OpenAL 1.1 names, argument lists and
// constant values, implemented by the engine's own software mixer.
//
// Semantics that differ from a stock AL and that callers rely on:
//  - alBufferData references the caller's bytes; it does not copy them.
//  - A source's distance model is a per-source parameter (AL_ZK_DISTANCE_MODEL).
//  - Deleted sources are recycled unchanged (state, buffer, queue and all).
//  - alSourcePlay does not rewind; alSourcePlayv rewinds unless paused.
//
// The system OpenAL library is never reached through these names: the output
// devices look its entry points up with dlsym into pointers of their own.
// Never include the system AL headers next to this one.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------
// Types
using ALboolean = char;
using ALchar = char;
using ALbyte = signed char;
using ALubyte = unsigned char;
using ALshort = short;
using ALushort = unsigned short;
using ALint = int;
using ALuint = unsigned int;
using ALsizei = int;
using ALenum = int;
using ALfloat = float;
using ALdouble = double;
using ALvoid = void;

using ALCboolean = char;
using ALCchar = char;
using ALCint = int;
using ALCuint = unsigned int;
using ALCsizei = int;
using ALCenum = int;
using ALCvoid = void;

struct ALCdevice_struct;  // device base, Files/Sound/ZkOpenAL/ALc.h
struct ALCcontext_struct; // context record, Files/Sound/ZkOpenAL/ALc.h
using ALCdevice = ALCdevice_struct;
using ALCcontext = ALCcontext_struct;

struct MixerSource; // Files/Sound/ZkOpenAL/ALsource.h
struct MixerBuffer; // Files/Sound/ZkOpenAL/ALbuffer.h

// ---------------------------------------------------------------------------
// Constants
constexpr ALboolean AL_FALSE = 0;
constexpr ALboolean AL_TRUE = 1;
constexpr ALCboolean ALC_FALSE = 0;
constexpr ALCboolean ALC_TRUE = 1;
constexpr ALenum AL_NONE = 0;

// Errors: these four are the only codes the mixer ever produces.
constexpr ALenum AL_NO_ERROR = 0;
constexpr ALenum AL_INVALID_NAME = 0xA001;
constexpr ALenum AL_INVALID_ENUM = 0xA002;
constexpr ALenum AL_INVALID_VALUE = 0xA003;
constexpr ALenum AL_INVALID_OPERATION = 0xA004; // never produced; callers may test for it
constexpr ALenum AL_OUT_OF_MEMORY = 0xA005;     // never produced
constexpr ALCenum ALC_NO_ERROR = 0;

// Source states.
constexpr ALenum AL_INITIAL = 0x1011;
constexpr ALenum AL_PLAYING = 0x1012;
constexpr ALenum AL_PAUSED = 0x1013;
constexpr ALenum AL_STOPPED = 0x1014;

// Source, listener and buffer parameters.
constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
constexpr ALenum AL_PITCH = 0x1003;
constexpr ALenum AL_POSITION = 0x1004;
constexpr ALenum AL_DIRECTION = 0x1005;
constexpr ALenum AL_VELOCITY = 0x1006;
constexpr ALenum AL_LOOPING = 0x1007;
constexpr ALenum AL_BUFFER = 0x1009;
constexpr ALenum AL_GAIN = 0x100A;
constexpr ALenum AL_MIN_GAIN = 0x100D;
constexpr ALenum AL_MAX_GAIN = 0x100E;
constexpr ALenum AL_ORIENTATION = 0x100F;
constexpr ALenum AL_SOURCE_STATE = 0x1010;
constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
constexpr ALenum AL_MAX_DISTANCE = 0x1023;
constexpr ALenum AL_SEC_OFFSET = 0x1024;
constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
constexpr ALenum AL_BYTE_OFFSET = 0x1026;
constexpr ALenum AL_SOURCE_TYPE = 0x1027;
constexpr ALenum AL_STATIC = 0x1028;
constexpr ALenum AL_STREAMING = 0x1029;
constexpr ALenum AL_UNDETERMINED = 0x1030;
constexpr ALenum AL_FREQUENCY = 0x2001;
constexpr ALenum AL_BITS = 0x2002;
constexpr ALenum AL_CHANNELS = 0x2003;
constexpr ALenum AL_SIZE = 0x2004;

// The mixer's own source parameters.
constexpr ALenum AL_ZK_DOPPLER_SCALE = 0xC000;  // float, 0..1
constexpr ALenum AL_ZK_DISTANCE_MODEL = 0xD000; // integer, stored unchanged
constexpr ALenum AL_ZK_NO_SPATIALISE = 0xE000;  // integer, 0 or not 0; not readable

// Sample formats accepted by alBufferData.
constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
// Formats known only to Mixer_FormatChannels / Mixer_FormatBytes.
constexpr ALenum AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr ALenum AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;

// Distance models (0xD007 and 0xD008 are the mixer's own).
constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr ALenum AL_ZK_DISTANCE_MODEL_7 = 0xD007;
constexpr ALenum AL_ZK_DISTANCE_MODEL_8 = 0xD008;

// ALC parameters.
constexpr ALCenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr ALCenum ALC_CAPTURE_SAMPLES = 0x312;
constexpr ALCenum ALC_DEVICE_SPECIFIER = 0x1005;

// ---------------------------------------------------------------------------
// Format helpers: channel count and bytes per sample of a format code;
// 0 and 0 for a code they do not know.
int Mixer_FormatChannels(ALenum format);
int Mixer_FormatBytes(ALenum format);

// ---------------------------------------------------------------------------
// The exported interface. Every listener, source and buffer function takes the
// current context's recursive mutex for its whole body. A current context is
// a precondition; without one, alGenSources does nothing, alIsBuffer answers
// 0 and every other listener/source/buffer function returns without effect.
extern "C"
{
    ALenum alGetError(void);

    void alListenerf(ALenum param, ALfloat value);
    void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z);
    void alListenerfv(ALenum param, const ALfloat* values);
    void alDistanceModel(ALenum model);

    void alGenSources(ALsizei n, ALuint* sources);
    void alDeleteSources(ALsizei n, const ALuint* sources);
    void alSourcePlay(ALuint source);
    void alSourcePlayv(ALsizei n, const ALuint* sources);
    void alSourcePause(ALuint source);
    void alSourceStop(ALuint source);
    void alSourcef(ALuint source, ALenum param, ALfloat value);
    void alSourcei(ALuint source, ALenum param, ALint value);
    void alSource3f(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z);
    void alGetSourcei(ALuint source, ALenum param, ALint* value);
    void alGetSourcef(ALuint source, ALenum param, ALfloat* value);
    void alSourceQueueBuffers(ALuint source, ALsizei n, const ALuint* buffers);
    void alSourceUnqueueBuffers(ALuint source, ALsizei n, ALuint* buffers);

    void alGenBuffers(ALsizei n, ALuint* buffers);
    void alDeleteBuffers(ALsizei n, const ALuint* buffers);
    void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq);
    void alGetBufferi(ALuint buffer, ALenum param, ALint* value);
    ALboolean alIsBuffer(ALuint buffer);

    // Defined with the output devices (ALCdevice_*.cpp): an output device, or the
    // null device when the output device cannot be started; never null.
    ALCdevice* alcOpenDevice(const ALCchar* deviceName);
    // stopPlayback, closePlayback, then the device is deleted. Answers 1.
    ALCboolean alcCloseDevice(ALCdevice* device);
    ALCenum alcGetError(ALCdevice* device);
    ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes);
    ALCboolean alcMakeContextCurrent(ALCcontext* context);
    ALCcontext* alcGetCurrentContext(void);
    ALCdevice* alcGetContextsDevice(ALCcontext* context);
    void alcProcessContext(ALCcontext* context);
    void alcSuspendContext(ALCcontext* context);
    void alcDestroyContext(ALCcontext* context);
    const ALCchar* alcGetString(ALCdevice* device, ALCenum param);
    void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values);

    // Capture (ALCdevice_capture.cpp): a capture device of the system library
    // at 16000 Hz, mono, 16-bit, whatever frequency, format and size are
    // asked; a device is returned even when the system device did not open
    // (it then never has samples). The others forward to the device's
    // recording operations; a null device does nothing.
    ALCdevice* alcCaptureOpenDevice(const ALCchar* deviceName, ALCuint frequency, ALCenum format, ALCsizei bufferSize);
    // Stops and closes the device (its thread, ring and system capture
    // device) and deletes it. Answers 1.
    ALCboolean alcCaptureCloseDevice(ALCdevice* device);
    void alcCaptureStart(ALCdevice* device);
    void alcCaptureStop(ALCdevice* device);
    void alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples);
}

// ---------------------------------------------------------------------------
// Internal entry points for the audio engine (not part of the AL names).

// Sets the current context's listener mask (no lock); no effect without a
// current context.
void Mixer_SetListenerMask(uint32_t mask);
// Each takes the context mutex. An unknown source name sets AL_INVALID_NAME.
void Mixer_SetSourceListenerMask(ALuint source, uint32_t mask);
// Stores a copy of text as the buffer's label; name 0 or unknown: no effect.
void Mixer_SetBufferLabel(ALuint buffer, const char* text);
// Marks the buffer as owning its sample data (freed with the buffer).
void Mixer_SetBufferOwnsData(ALuint buffer);
