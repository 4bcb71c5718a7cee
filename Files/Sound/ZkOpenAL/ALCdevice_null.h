// The null output device: mixes in step with the engine clock and throws the
// result away. It keeps sources moving (and ending) when there is no sound
// output, so a game runs silently instead of filling its voice pool.
#pragma once

#include "Files/Sound/ZkOpenAL/ALc.h"

#include <cstdint>

struct ALCdevice_null final : ALCdevice_struct
{
    ALCdevice_null();
    // Joins the thread when it was started (stopPlayback asked it to stop
    // first), then frees the thread object and the mix block.
    ~ALCdevice_null() override;

    void openPlayback() override {}
    void closePlayback() override {}
    void resetPlayback() override {}
    // Starts "ALCdevice_null thread".
    void startPlayback() override;
    // Sets the stop request and returns at once; the destructor waits.
    void stopPlayback() override;
    void lock() override {}
    void unlock() override {}
    void openRecording() override {}
    void closeRecording() override {}
    void startRecording() override {}
    void stopRecording() override {}
    void readSamples(void*, int) override {}
    int availableSamples() override { return 0; }

    // Allocated and written only by the thread; freed after the join.
    void* mixBlock = nullptr;
    // Main thread only.
    bool threadStarted = false;
};

// The thread function; the device is the thread's argument.
void ALCdevice_null_ThreadProc(Thread* thread);
