// Buffer sounds and play queues.
//
// A buffer sound plays a range of an engine buffer's bytes. The mixer keeps a
// pointer to those bytes and never copies them, so every buffer sound holds
// one in-use count on its engine buffer for as long as it lives; the buffer
// built-ins refuse to delete or resize a buffer while that count is above 0.
//
// A play queue chains buffer sounds on one voice. Each queued buffer sound
// belongs to the queue: it is freed when the mixer reports it processed, and
// an asynchronous event (kind 74) tells the script which engine buffer is
// free again. Everything here runs on the main thread.
#pragma once

#include <cstdint>

struct CAudioVoice;

// Sample data types a buffer sound takes (the buffer data type codes).
constexpr int32_t kAudioBufferU8 = 1;
constexpr int32_t kAudioBufferS16 = 4;
// Channel codes.
constexpr int32_t kAudioChannelsMono = 0;
constexpr int32_t kAudioChannelsStereo = 1;
constexpr int32_t kAudioChannels3D = 2; // plays as mono
// Sample rates are clamped to this range.
constexpr int32_t kAudioBufferMinRate = 1000;
constexpr int32_t kAudioBufferMaxRate = 48000;
// A queue's voice is taken with this priority.
constexpr float kAudioQueuePriority = 10.0f;
// "buffer_id" of a finished buffer that matched no buffer sound.
constexpr int32_t kAudioQueueNoBuffer = -1;

// Sound id (kSoundIdBufferBase + slot) or -1. Bad type and channel codes are
// runtime errors; a bad, growing or empty buffer and too little data are
// console lines.
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channelCode);
// 1 when a buffer sound was freed (its voices stopped at once, its engine
// buffer's in-use count lowered), else 0.
int32_t Audio_FreeBufferSound(int32_t soundId);

// Queue id (kSoundIdQueueBase + slot) or -1.
int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channelCode);
// Queues `length` bytes of the buffer from `offset` (0: the rest) on the
// queue's voice, taking a voice first when the queue has none or its voice
// now plays another sound. The voice's handle, or -1; a buffer sound made for
// a call that fails is freed again.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length);
// 1 when freed (every queued buffer reported with the shutdown mark and the
// voice stopped at once), else 0.
int32_t Audio_FreePlayQueue(int32_t queueId);

// Unqueues the processed buffers of the voice's source, frees their buffer
// sounds and, when the voice plays a queue, posts one event per buffer.
void Audio_ProcessQueue(CAudioVoice* voice, int32_t queueId, int32_t shutdown);
// The per-frame step: each queue's first voice with stop counter 0 reports
// its finished buffers.
void AudioQueue_Tick();
// CAudioVoice::Release's report: the voice's finished buffers with the
// shutdown mark.
void AudioQueue_ReportShutdown(CAudioVoice* voice);
// Before the engine buffers go: every queue and buffer sound is freed (no
// events), so no mixer buffer is left pointing at their bytes.
void AudioQueue_FreeAll();
