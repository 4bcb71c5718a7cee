// Recording: the capture-device names, the recorders, and the delivery of
// what they captured as asynchronous events of kind 73, each carrying a new
// fast buffer of signed 16-bit mono samples at kRecorderSampleRate that the
// event machinery deletes after the event has run. Main thread only; the
// mixer's capture thread only fills each device's ring.
#pragma once

#include <cstdint>

struct ALCdevice_struct;

constexpr int32_t kRecorderSampleRate = 16000;
constexpr int32_t kRecorderFormat = 0x1101;       // mono 16-bit
constexpr int32_t kRecorderBufferSamples = 32000; // asked of the capture device
constexpr int32_t kRecorderDataFormat = 4;        // buffer_s16, in the device info
constexpr int32_t kRecorderChannels = 0;          // audio_mono, in the device info
// A recorder delivers once it holds more than this many seconds of sound.
constexpr double kRecorderDeliverSeconds = 0.1;

struct CAudioRecorder
{
    int32_t sampleRate = kRecorderSampleRate;
    int32_t format = kRecorderFormat;
    char* deviceName = nullptr; // owned copy of the name the device was opened with
    bool recording = false;
    ALCdevice_struct* device = nullptr; // the mixer's capture device
};

// Rebuilds the capture-device name table from the mixer's list; the count.
// 0 when the engine does not run.
int32_t Audio_GetRecorderCount();
// A new ds_map {"name", "index", "data_format", "sample_rate", "channels"}
// for a listed device; -1 with a console line otherwise.
int32_t Audio_GetRecorderInfo(int32_t device);
// The recorder index, or -1 with a console line.
int32_t Audio_StartRecording(int32_t device);
// 0, or -1 with "recorder %d is not currently recording".
int32_t Audio_StopRecording(int32_t recorder);
// Delivers what each recording recorder holds once it is more than a tenth
// of a second (Audio_Tick, while the engine runs and is not suspended).
void Audio_PollRecorders();
// Shutdown: Audio_StopRecording on every recorder slot (slots that do not
// record print the message), then the tables are emptied.
void Audio_StopAllRecorders();
// Tests: stops and frees every recorder and name quietly.
void Audio_FreeRecordersForTest();
