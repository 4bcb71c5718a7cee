/*
 * Keeps a table of capture-device names and a table of recorders, and turns captured sound into
 * asynchronous events. Audio_GetRecorderCount fills the name table; Audio_GetRecorderInfo and
 * Audio_StartRecording look devices up in it, so a device index has a meaning only after that call
 * and until the next one. Starting a recording opens the device and gives the recorder a slot in
 * g_Audio.recorders, and that slot number is what the script passes to stop it.
 * Audio_PollRecorders moves waiting samples from each recording device into a new buffer and posts
 * it with the recorder's slot.
 */
#include "Files/Sound/AudioRecord.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/IO/Async.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_MainInternal.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Support/AsyncMaps.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kNoDevice = -1;
constexpr int32_t kFastBufferAlignment = 0;
constexpr int32_t kSampleBytes = 2;
// Must match the number of key, number, text groups passed to DsMap_CreateWithValues in
// Audio_GetRecorderInfo; kEventEntries does the same for Deliver.
constexpr int32_t kInfoEntries = 5;
constexpr int32_t kEventEntries = 3;

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(length));
    std::memcpy(copy, text, length);
    return copy;
}

// The texts are owned copies made by CopyText, so they are freed one by one before the table
// forgets them.
void FreeDeviceNames()
{
    AudioTable<char>& names = g_Audio.recorderDeviceNames;
    for (int32_t i = 0; i < names.count; ++i)
        ZK_FREE(names.items[i]);
    names.Clear();
}

// Does not close the capture device, so a caller with an open device closes it first. The slot is
// set to null instead of being removed, which keeps the indexes of the other recorders valid.
void FreeRecorder(int32_t slot)
{
    CAudioRecorder* recorder = g_Audio.recorders.items[slot];
    ZK_FREE(recorder->deviceName);
    delete recorder;
    g_Audio.recorders.items[slot] = nullptr;
}

// The name of a listed device; null for an empty slot or one outside the table.
const char* DeviceName(int32_t device)
{
    return g_Audio.recorderDeviceNames.At(device);
}

// Compares the text and not the device index, because a rebuilt name table can give the same
// device another index.
bool AlreadyRecording(const char* name)
{
    for (int32_t i = 0; i < g_Audio.recorders.count; ++i)
    {
        const CAudioRecorder* recorder = g_Audio.recorders.items[i];
        if (recorder != nullptr && recorder->deviceName != nullptr && std::strcmp(recorder->deviceName, name) == 0)
            return true;
    }
    return false;
}

int32_t FindRecorder(const CAudioRecorder* recorder)
{
    for (int32_t i = 0; i < g_Audio.recorders.count; ++i)
        if (g_Audio.recorders.items[i] == recorder)
            return i;
    return kNoDevice;
}

// Takes the waiting samples into a new fast buffer and posts the event.
void Deliver(int32_t slot, CAudioRecorder* recorder, int32_t samples)
{
    // Two bytes for each mono sample: 1601 samples make a buffer of 3202 bytes.
    const int32_t bytes = samples * kSampleBytes;
    const int32_t bufferId = Buffer_Create(bytes, kBufferFast, kFastBufferAlignment);
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr)
        return;
    // The count is in samples, not bytes. Captured samples leave the device's ring here, so the
    // next poll counts only newer ones.
    alcCaptureSamples(recorder->device, buffer->m_pData, samples);
    buffer->m_UsedSize = std::min(bytes, buffer->m_Size);
    const char* none = nullptr;
    const int32_t map = DsMap_CreateWithValues(kEventEntries, "buffer_id", double(bufferId), none, "channel_index",
                                               double(slot), none, "data_len", double(bytes), none);
    Async_PostEventWithBuffer(map, bufferId, kAsyncEventAudioRecording);
}

// Delivery needs strictly more than kRecorderDeliverSeconds: at 16000 samples a second, 1600
// waiting samples are exactly 0.1 s and stay in the ring, while 1601 are delivered.
void Poll(int32_t slot, CAudioRecorder* recorder)
{
    // If the query writes nothing, the count stays at -1, the quotient is negative and nothing is
    // delivered.
    ALCint samples = -1;
    alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    if (double(samples) / double(recorder->sampleRate) > kRecorderDeliverSeconds)
        Deliver(slot, recorder, samples);
}
} // namespace

int32_t Audio_GetRecorderCount()
{
    // The old names go even when the engine does not run, so no outdated table outlives a count of
    // 0.
    FreeDeviceNames();
    if (!Audio_IsRunning())
        return 0;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (list == nullptr)
        return 0;
    // The mixer returns the names back to back, each ended by a zero byte, with an empty name
    // closing the list: "A\0B\0\0" gives two entries.
    for (const char* name = list; *name != '\0'; name += std::strlen(name) + 1)
        g_Audio.recorderDeviceNames.Insert(CopyText(name));
    return g_Audio.recorderDeviceNames.count;
}

int32_t Audio_GetRecorderInfo(int32_t device)
{
    if (!Audio_IsRunning())
        return -1;
    const int32_t count = g_Audio.recorderDeviceNames.count;
    if (device < 0 || device > count)
    {
        g_pConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    const char* name = DeviceName(device);
    if (name == nullptr)
    {
        g_pConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    // Each map entry is a key, a number and a text; the null text marks the entries whose value is
    // the number.
    const char* none = nullptr;
    return DsMap_CreateWithValues(kInfoEntries, "name", 0.0, name, "index", double(device), none, "data_format",
                                  double(kRecorderDataFormat), none, "sample_rate", double(kRecorderSampleRate), none,
                                  "channels", double(kRecorderChannels), none);
}

int32_t Audio_StartRecording(int32_t device)
{
    if (!Audio_IsRunning())
        return -1;
    const int32_t count = g_Audio.recorderDeviceNames.count;
    if (device < 0 || device > count)
    {
        g_pConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    const char* name = DeviceName(device);
    if (name == nullptr)
    {
        g_pConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    // Checked before a recorder is made, so a refused call leaves the recorder table as it was.
    if (AlreadyRecording(name))
    {
        g_pConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    auto* recorder = new CAudioRecorder();
    const int32_t slot = g_Audio.recorders.Insert(recorder);
    recorder->device = alcCaptureOpenDevice(name, kRecorderSampleRate, kRecorderFormat, kRecorderBufferSamples);
    Audio_ReportMixerError("alcCaptureOpenDevice");
    if (recorder->device == nullptr)
    {
        // The recorder has no device to close yet and its deviceName is still null. The name
        // printed below belongs to the device table, so it outlives the recorder.
        FreeRecorder(slot);
        g_pConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
        return -1;
    }
    // A copy of its own, since the next Audio_GetRecorderCount frees the texts of the name table
    // while this recorder may still run.
    recorder->deviceName = CopyText(name);
    alcCaptureStart(recorder->device);
    Audio_ReportMixerError("alcCaptureStart");
    recorder->recording = true;
    const int32_t index = FindRecorder(recorder);
    if (index < 0)
        g_pConsole->Output("audio_start_recording: error finding recording device\n");
    return index;
}

int32_t Audio_StopRecording(int32_t recorderIndex)
{
    CAudioRecorder* recorder = g_Audio.recorders.At(recorderIndex);
    if (recorder == nullptr || !recorder->recording)
    {
        g_pConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorderIndex);
        return -1;
    }
    // Capture is stopped and the device closed before the recorder is freed, because the recorder
    // holds the only pointer to the device kept here.
    alcCaptureStop(recorder->device);
    alcCaptureCloseDevice(recorder->device);
    recorder->device = nullptr;
    FreeRecorder(recorderIndex);
    return 0;
}

void Audio_PollRecorders()
{
    if (!Audio_IsRunning() || g_Audio.suspended)
        return;
    for (int32_t i = 0; i < g_Audio.recorders.count; ++i)
    {
        CAudioRecorder* recorder = g_Audio.recorders.items[i];
        if (recorder != nullptr && recorder->recording)
            Poll(i, recorder);
    }
}

void Audio_StopAllRecorders()
{
    for (int32_t i = 0; i < g_Audio.recorders.count; ++i)
        Audio_StopRecording(i);
    // Stopping left null slots behind; only now is the table itself emptied, so the loop above
    // runs over a table of constant length.
    g_Audio.recorders.Clear();
    FreeDeviceNames();
}

void Audio_FreeRecordersForTest()
{
    for (int32_t i = 0; i < g_Audio.recorders.count; ++i)
        if (g_Audio.recorders.items[i] != nullptr)
        {
            alcCaptureCloseDevice(g_Audio.recorders.items[i]->device);
            FreeRecorder(i);
        }
    g_Audio.recorders.Clear();
    FreeDeviceNames();
}
