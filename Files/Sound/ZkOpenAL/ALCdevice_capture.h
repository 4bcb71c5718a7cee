// The capture device: opens a capture device of the system OpenAL library
// (always 16000 Hz, mono, 16-bit) and moves what it has captured into a ring
// on a thread of its own, in chunks of kCaptureChunkSamples. The main thread
// takes samples out of the ring through alcGetIntegerv (ALC_CAPTURE_SAMPLES)
// and alcCaptureSamples.
//
// The capture thread stores whole samples only: when the ring is nearly full
// it writes the even number of bytes that fits and drops the rest of the
// chunk, so every later sample stays aligned. alcCaptureCloseDevice stops the
// thread, frees the ring, closes the system capture device and deletes the
// device record.
#pragma once

#include "Files/Sound/ZkOpenAL/ALCdevice_openal.h"
#include "Files/Sound/ZkOpenAL/RingBuffer.h"

#include <atomic>
#include <cstdint>

constexpr ALCuint kCaptureFrequency = 16000;
constexpr ALCenum kCaptureFormat = AL_FORMAT_MONO16;
constexpr ALCsizei kCaptureSystemBufferSamples = 65536; // asked of the system device
constexpr uint32_t kCaptureRingBytes = 64000;           // 31999 whole samples
constexpr uint32_t kCaptureChunkSamples = 1024;         // moved per pass of the thread
constexpr uint32_t kCaptureSampleBytes = 2;
constexpr int kCapturePollMs = 10;

struct ALCdevice_capture_openal final : ALCdevice_struct
{
    // Makes the thread object; opens nothing.
    ALCdevice_capture_openal();
    // When still opened, does what closeRecording does first.
    ~ALCdevice_capture_openal() override;

    void openPlayback() override {}
    void closePlayback() override {}
    void resetPlayback() override {}
    void startPlayback() override {}
    void stopPlayback() override {}
    void lock() override {}
    void unlock() override {}
    // A ring of kCaptureRingBytes and the capture thread.
    void openRecording() override;
    // Stops, ends the thread, frees the ring and closes the system device.
    void closeRecording() override;
    void startRecording() override;
    void stopRecording() override;
    // Up to sampleCount samples from the ring; the rest of the destination
    // stays as it was. Nothing once closed.
    void readSamples(void* destination, int sampleCount) override;
    // Whole samples waiting in the ring; 0 once closed.
    int availableSamples() override;

    RingBuffer* ring = nullptr;              // null after closeRecording
    SystemALCdevice* systemDevice = nullptr; // this device's system capture device; may be null
    std::atomic<bool> recording{false};      // written by the main thread, read by the capture thread
    bool opened = false;
    bool threadStarted = false;
};

// The capture thread; the device is the thread's argument.
void ALCdevice_capture_openal_ThreadProc(Thread* thread);

// One pass's store: the largest whole number of samples of `block` (length
// bytes) that fits in the ring; answers the bytes stored, always a multiple
// of kCaptureSampleBytes.
uint32_t Capture_StoreWholeSamples(RingBuffer* ring, const void* block, uint32_t length);
