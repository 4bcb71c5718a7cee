// The sync group's thread pass: taking the requests, starting the group,
// refilling the two mix buffers and mixing every sound into them. Decoding
// and mixing run without the mutex; requests, active flags, the position and
// the playing flag take it.
#include <cstring>

#include "Files/Sound/AudioSound.h"
#include "Files/Sound/Audio_OggSync.h"

namespace
{
constexpr int kBytesPerSample = 2;

// Looping belongs to the group, so every sound in it wraps or none does.
bool Looping(const COggSyncGroup& group)
{
    return group.loop != 0;
}
} // namespace

// Adds `in` onto what `out` already holds, with the gain moving in a straight line from g0 towards
// g1 so that a volume change does not click. `count` is in samples, not frames. With count 4, g0 0
// and g1 1 the gains are 0, 0.25, 0.5 and 0.75; g1 itself is reached by the next chunk, which
// starts from it.
void OggSync_AddScaled(int16_t* out, const int16_t* in, int count, float g0, float g1)
{
    for (int i = 0; i < count; ++i)
    {
        float gain = g0 + (static_cast<float>(i) / static_cast<float>(count)) * (g1 - g0);
        float sum = static_cast<float>(out[i]) + gain * static_cast<float>(in[i]);
        int value = static_cast<int>(sum);
        // Clamped before the cast to 16 bits, where a loud sum would otherwise wrap round to the
        // opposite sign. The limit is the same on both sides.
        if (value > OGG_SYNC_SAMPLE_MAX)
            value = OGG_SYNC_SAMPLE_MAX;
        if (value < -OGG_SYNC_SAMPLE_MAX)
            value = -OGG_SYNC_SAMPLE_MAX;
        out[i] = static_cast<int16_t>(value);
    }
}

// Takes the mutex for the one store, so the pass can call it in the middle of decoding, which runs
// unlocked.
void COggSyncGroup::SetActive(SOggChannel& channel, uint8_t value)
{
    MutexLock lock(&mutex);
    channel.active = value;
}

// Takes a sound out of the mix for good: MixActiveInto skips an idle channel until StartGroup
// opens it again. The sound's slot and its syncPosition are left as they are.
void COggSyncGroup::CloseChannel(SOggChannel& channel)
{
    channel.CloseDecoder();
    channel.state = OGG_STATE_IDLE;
    channel.buffersPlayed = 0;
    SetActive(channel, 0);
}

void COggSyncGroup::UnqueueAll()
{
    // Stopping comes first: it marks every queued buffer as processed, and OpenAL refuses to
    // unqueue a buffer that is not.
    alSourceStop(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

// Brings the decoder to the channel's syncPosition before a chunk is read. In steady play the two
// already agree and no seek is made, which matters because a seek is costly.
void COggSyncGroup::PrepareChannel(SOggChannel& channel)
{
    channel.buffersPlayed += 1;
    // A position past the end cannot be sought to, so the decoder stays where it is.
    if (channel.syncPosition > channel.totalLength)
        return;
    if (ov_pcm_tell(&channel.stream) == channel.syncPosition)
        return;
    // A failed seek is logged and the chunk is then read from wherever the decoder stands.
    int result = ov_pcm_seek(&channel.stream, channel.syncPosition);
    if (result != 0)
        Log("ov_pcm_seek error %d\n", result);
}

// Decodes up to one half into the channel's own buffer, adds it to the mix and moves syncPosition
// on. Returns the bytes decoded; 0 tells MixFirstChunk to close the channel. A short count is
// normal at the end of a sound that does not loop, and the rest of the mix half is left untouched.
int COggSyncGroup::MixChannel(SOggChannel& channel, uint8_t* half)
{
    uint8_t* decoded = channel.halves[channel.currentHalf];
    int total = 0;
    bool wrapped = false;
    // ov_read may return far fewer bytes than asked for, so it is called until the half is full.
    while (total < OGG_HALF_BYTES)
    {
        int bitstream = 0;
        long got =
            ov_read(&channel.stream, reinterpret_cast<char*>(decoded + total), OGG_HALF_BYTES - total, &bitstream);
        // An error throws away what this call had decoded. The 0 that goes back closes the
        // channel, and the other sounds play on.
        if (got < 0)
        {
            Log("ov_read error: %d\n", static_cast<int>(got));
            total = 0;
            break;
        }
        if (got > 0)
        {
            total += static_cast<int>(got);
            // Data has come since the last wrap, so the next end of stream may wrap again. A sound
            // shorter than one half can wrap several times in a single call.
            wrapped = false;
            continue;
        }
        // End of stream: a looping group wraps, unless nothing came since the
        // last wrap (the stream would spin forever).
        if (!Looping(*this) || wrapped || channel.totalLength <= 0)
            break;
        // At the end the decoder's position equals the length, so the remainder is 0 and reading
        // goes on from the start.
        int result = ov_pcm_seek(&channel.stream, ov_pcm_tell(&channel.stream) % channel.totalLength);
        if (result != 0)
        {
            Log("ov_pcm_seek error %d\n", result);
            break;
        }
        wrapped = true;
    }
    if (total > 0)
    {
        float g0 = channel.gain;
        // The distance from the start of `channels` is the slot number, so `channel` must be an
        // element of that array and not a copy.
        float g1 = soundGains[&channel - channels].load(std::memory_order_acquire);
        OggSync_AddScaled(reinterpret_cast<int16_t*>(half), reinterpret_cast<const int16_t*>(decoded),
                          total / kBytesPerSample, g0, g1);
        // The next chunk's ramp starts where this one ended, so the gain has no step between
        // buffers.
        channel.gain = g1;
        // One 16-bit sample per channel: 4 bytes in stereo, so 8192 decoded bytes are 2048 frames.
        // Missing stream info counts as mono, which keeps the divisor above 0.
        int frameBytes =
            kBytesPerSample * (channel.info != nullptr && channel.info->channels > 0 ? channel.info->channels : 1);
        channel.syncPosition += total / frameBytes;
        // A wrap inside this call moved the decoder back but not the sum. With length 1000, a
        // position of 900 plus 2048 frames is 2948, which becomes 948, the place the decoder has
        // reached.
        if (Looping(*this) && channel.totalLength > 0)
            channel.syncPosition %= channel.totalLength;
    }
    channel.currentHalf ^= 1;
    return total;
}

void COggSyncGroup::MixFirstChunk(SOggChannel& channel, uint8_t* half)
{
    PrepareChannel(channel);
    if (MixChannel(channel, half) <= 0)
        CloseChannel(channel);
}

// Adds onto the half, so the caller must have cleared it, as StartGroup and Refill do.
void COggSyncGroup::MixActiveInto(uint8_t* half)
{
    for (int k = 0; k < activeSpan && k < capacity; ++k)
    {
        SOggChannel& channel = channels[k];
        if (channel.state == OGG_STATE_IDLE || channel.streamOpen == 0)
            continue;
        MixFirstChunk(channel, half);
    }
}

// The group's position is that of the sound furthest along, but not beyond the longest length.
// With positions 500 and 800 and lengths 600 and 1000 it is 800.
void COggSyncGroup::UpdatePosition()
{
    MutexLock lock(&mutex);
    int added = soundsAdded.load(std::memory_order_acquire);
    int64_t synced = 0;
    int64_t longest = 0;
    for (int k = 0; k < added && k < capacity; ++k)
    {
        if (channels[k].syncPosition > synced)
            synced = channels[k].syncPosition;
        if (channels[k].totalLength > longest)
            longest = channels[k].totalLength;
    }
    position.store(synced < longest ? synced : longest, std::memory_order_release);
}

// The group counts as playing while at least one added sound is active. When none is, it leaves a
// stop request that the next Pass picks up. It locks the mutex itself, so StartGroup, Refill and
// EndThread call it outside their own locked blocks.
void COggSyncGroup::UpdatePlaying()
{
    MutexLock lock(&mutex);
    int added = soundsAdded.load(std::memory_order_acquire);
    bool any = false;
    for (int k = 0; k < added && k < capacity; ++k)
        if (channels[k].active != 0)
            any = true;
    if (any)
    {
        playing.store(1, std::memory_order_release);
        return;
    }
    playing.store(0, std::memory_order_release);
    stopRequest = 1;
}

// Opens every current sound, mixes the first two halves and starts the source with both queued.
// Returns false as soon as one stream cannot be opened; `failed` is then set and Pass ends the
// thread. It runs on the group's thread, with the mutex taken just for the shared fields.
bool COggSyncGroup::StartGroup()
{
    // Clears both halves with one call, which relies on the second lying directly after the first
    // in memory.
    memset(mixHalves[0], 0, 2 * OGG_HALF_BYTES);
    activeSpan = 0;
    // The current sounds are this pass's snapshot of the pending ones.
    for (int k = 0; k < capacity; ++k)
        if (channels[k].currentSound != nullptr)
            activeSpan = k + 1;
    {
        MutexLock lock(&mutex);
        int added = soundsAdded.load(std::memory_order_acquire);
        // All sounds go back to frame 0 together; a position left from an earlier run would make
        // PrepareChannel seek one sound away from the others.
        for (int k = 0; k < added && k < capacity; ++k)
            channels[k].syncPosition = 0;
        position.store(0, std::memory_order_release);
    }
    currentMixHalf = 0;
    int firstChannels = 0;
    long firstRate = 0;
    for (int k = 0; k < activeSpan; ++k)
    {
        SOggChannel& channel = channels[k];
        if (channel.currentSound == nullptr)
            continue;
        // The ramp starts at the gain already asked for, so the first chunk does not fade in from
        // an old value.
        channel.gain = soundGains[k].load(std::memory_order_acquire);
        channel.CloseDecoder();
        char why[OGG_LOG_LINE_MAX + 1];
        if (channel.OpenDecoderQuiet(channel.currentSound, why, sizeof(why)) != 0)
        {
            Log("%s", why);
            Log("failed to open stream file!");
            failed.store(1, std::memory_order_release);
            return false;
        }
        channel.state = Looping(*this) ? OGG_STATE_LOOPING : OGG_STATE_ONCE;
        SetActive(channel, 1);
        channel.buffersPlayed = 0;
        channel.totalLength = ov_pcm_total(&channel.stream, -1);
        channel.currentHalf = 0;
        SyncSlotFigures& figures = slotFigures[k];
        figures.channels.store(channel.info->channels, std::memory_order_release);
        figures.rate.store(static_cast<int>(channel.info->rate), std::memory_order_release);
        figures.totalLength.store(channel.totalLength, std::memory_order_release);
        // Slot 0 sets the channel count and rate for the group. The samples are summed one for one
        // into a single buffer, so a sound with other figures would play at the wrong pitch or
        // with its channels mixed up; it is closed and the rest go on.
        if (k == 0)
        {
            firstChannels = channel.info->channels;
            firstRate = channel.info->rate;
        }
        else if (channel.info->channels != firstChannels || channel.info->rate != firstRate)
        {
            Log("Sync group slot %d has %d channels at %ld Hz, the group %d channels at %ld Hz: not mixed\n", k,
                channel.info->channels, channel.info->rate, firstChannels, firstRate);
            CloseChannel(channel);
            continue;
        }
        // Each sound gets its first chunk as soon as it is open. The second half is mixed further
        // down, once all are open.
        MixFirstChunk(channel, mixHalves[0]);
    }
    mixFormat.store(firstChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, std::memory_order_release);
    mixRate.store(static_cast<int>(firstRate), std::memory_order_release);
    UpdatePosition();
    UpdatePlaying();
    // OpenAL copies the data here, so the half can be written again while the buffer plays.
    alBufferData(mixBuffers[0], mixFormat.load(), mixHalves[0], OGG_HALF_BYTES, mixRate.load());
    currentMixHalf = 1;
    MixActiveInto(mixHalves[1]);
    UpdatePosition();
    UpdatePlaying();
    alBufferData(mixBuffers[1], mixFormat.load(), mixHalves[1], OGG_HALF_BYTES, mixRate.load());
    alSourceQueueBuffers(source, 2, mixBuffers);
    alSourcePlay(source);
    alSourcef(source, AL_GAIN, 1.0f);
    // Buffer 0 finishes first, so the next refill starts with half 0.
    currentMixHalf = 0;
    return true;
}

// Replaces each buffer the source has finished: unqueue, clear, mix, upload, queue again. The
// returned buffer keeps its place in the order, so the halves simply alternate. With nothing
// processed it does nothing.
void COggSyncGroup::Refill()
{
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        uint8_t* half = mixHalves[currentMixHalf];
        // Mixing adds to what is there, so without this the last round's samples would be heard
        // again.
        memset(half, 0, OGG_HALF_BYTES);
        MixActiveInto(half);
        UpdatePosition();
        UpdatePlaying();
        alBufferData(buffer, mixFormat.load(), half, OGG_HALF_BYTES, mixRate.load());
        currentMixHalf ^= 1;
        alSourceQueueBuffers(source, 1, &buffer);
    }
}

// One round of the group's thread. It takes the requests, then starts, stops, restarts or refills
// the source, and last handles pause and resume. The result tells the caller to end, to go round
// again or to sleep.
COggSyncGroup::PassResult COggSyncGroup::Pass()
{
    uint8_t stop = 0;
    uint8_t play = 0;
    uint8_t pause = 0;
    uint8_t resume = 0;
    {
        // Requests are copied and cleared in one locked step, so one made after this block waits
        // for the next pass and is not lost.
        MutexLock lock(&mutex);
        stop = stopRequest;
        play = playRequest;
        pause = pauseRequest;
        resume = resumeRequest;
        stopRequest = playRequest = pauseRequest = resumeRequest = 0;
        bool ending = quit != 0 || failed.load(std::memory_order_acquire) != 0;
        for (int k = 0; k < capacity; ++k)
        {
            SOggChannel& channel = channels[k];
            channel.command = 0;
            // The pass works from currentSound, so a change to pendingSound during the pass cannot
            // reach a decoder in use.
            channel.currentSound = channel.pendingSound;
            channel.startMs = static_cast<int>(channel.startSeconds * OGG_MS_PER_SECOND);
        }
        if (ending)
            return PassResult::End;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    bool startedNow = false;
    if (play != 0)
    {
        if (state == AL_PLAYING)
        {
            Log("OggSyncThread already playing, ignoring new play request\n");
            return PassResult::Again;
        }
        if (!StartGroup())
            return PassResult::End;
        startedNow = true;
    }
    if (stop != 0)
    {
        UnqueueAll();
        activeSpan = 0;
    }
    else if (activeSpan > 0 && state == AL_STOPPED && !startedNow)
    {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        if (processed > 0)
            Refill();
        alSourcePlay(source);
        // The debug header prints this number as its fails.
        restartCount.fetch_add(1, std::memory_order_acq_rel);
    }
    else if (state == AL_PLAYING)
    {
        Refill();
    }
    if (pause != 0 && state == AL_PLAYING)
        alSourcePause(source);
    if (resume != 0 && state == AL_PAUSED)
        alSourcePlay(source);
    return PassResult::Sleep;
}

// Frees the source's queue and closes every decoder still open. Idle channels are passed over.
void COggSyncGroup::EndThread()
{
    UnqueueAll();
    {
        MutexLock lock(&mutex);
        for (int k = 0; k < capacity; ++k)
        {
            SOggChannel& channel = channels[k];
            if (channel.state == OGG_STATE_IDLE)
                continue;
            channel.CloseDecoder();
            channel.buffersPlayed = 0;
            channel.state = OGG_STATE_IDLE;
            channel.active = 0;
        }
    }
    // Outside the block above, as it locks the mutex itself; with all flags now 0 it clears
    // `playing`.
    UpdatePlaying();
}
