// Buffer records of the AL interface: creation, deletion, data and queries.
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "Files/Code/SharedString.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr int BITS_PER_BYTE = 8;
constexpr int MAX_BUFFER_CHANNELS = 2; // alBufferData takes mono and stereo only

// Adds at the tail. The new record's next link is still null from construction, so it ends the
// list; an empty list gets the record as both first and last.
void AppendBuffer(ALCcontext_struct* context, MixerBuffer* buffer)
{
    buffer->previous = context->lastBuffer;
    if (context->lastBuffer != nullptr)
        context->lastBuffer->next = buffer;
    else
        context->firstBuffer = buffer;
    context->lastBuffer = buffer;
}

// Works for the first, last or sole record, where a missing neighbour means the context's own end
// pointer has to move. The record's own links are left stale, as its only caller frees it straight
// afterwards.
void UnlinkBuffer(ALCcontext_struct* context, MixerBuffer* buffer)
{
    if (buffer->previous != nullptr)
        buffer->previous->next = buffer->next;
    else
        context->firstBuffer = buffer->next;
    if (buffer->next != nullptr)
        buffer->next->previous = buffer->previous;
    else
        context->lastBuffer = buffer->previous;
}

// Index of buffer in the source's queue, or -1.
int QueueIndex(const MixerSource* source, const MixerBuffer* buffer)
{
    int index = 0;
    for (const MixerBuffer* entry = source->queueHead; entry != nullptr; entry = entry->nextInQueue, ++index)
        if (entry == buffer)
            return index;
    return -1;
}

// Takes the buffer out of the middle or either end of the queue; index must be its position before
// the unlinking, as QueueIndex returned it.
void RemoveFromQueue(MixerSource* source, MixerBuffer* buffer, int index)
{
    if (buffer->previousInQueue != nullptr)
        buffer->previousInQueue->nextInQueue = buffer->nextInQueue;
    else
        source->queueHead = buffer->nextInQueue;
    if (buffer->nextInQueue != nullptr)
        buffer->nextInQueue->previousInQueue = buffer->previousInQueue;
    else
        source->queueTail = buffer->previousInQueue;
    // A buffer has a single pair of queue links, so they are cleared to leave no path from it back
    // into this queue.
    buffer->nextInQueue = nullptr;
    buffer->previousInQueue = nullptr;
    --source->buffersQueued;
    // Processed buffers are the ones at the head of the queue, so the count drops only when one of
    // them goes. With 5 queued and 2 processed, removing index 1 leaves 4 and 1, while removing
    // index 3 leaves 4 and 2.
    if (index < source->buffersProcessed)
        --source->buffersProcessed;
}

// A deleted buffer must not stay reachable from a source, or the next mix
// would read a freed record: it leaves every queue and every source that
// has it as current buffer loses it.
void DetachFromSource(MixerSource* source, MixerBuffer* buffer)
{
    int index = QueueIndex(source, buffer);
    // Read before the removal, which nulls nextInQueue. A buffer that is not queued has no
    // successor here, so a source holding it only as current buffer ends up with none.
    MixerBuffer* following = index >= 0 ? buffer->nextInQueue : nullptr;
    if (index >= 0)
        RemoveFromQueue(source, buffer, index);
    if (source->currentBuffer == buffer)
    {
        // Playback goes on with the buffer that followed it in the queue.
        source->currentBuffer = following;
        // The old position counted frames of the deleted buffer, so the following one starts from
        // its first frame.
        source->positionFrames = 0;
        source->positionFraction = 0;
    }
}

void DetachFromSources(ALCcontext_struct* context, MixerBuffer* buffer)
{
    for (MixerSource* source = context->firstSource; source != nullptr; source = source->next)
        DetachFromSource(source, buffer);
    // Deleted sources keep their records on the free list, and such a record could still point at
    // the buffer.
    for (MixerSource* source = context->freeSources; source != nullptr; source = source->next)
        DetachFromSource(source, buffer);
}

// Releases what the record owns and then the record. It touches no list and no source, so the
// caller must have unlinked and detached the buffer, or be discarding the whole list.
void FreeBufferRecord(MixerBuffer* buffer)
{
    // Without the flag the samples belong to whoever passed them to alBufferData and are left
    // alone.
    if ((buffer->flags & MIXER_BUFFER_OWNS_DATA) != 0)
        ZK_FREE(const_cast<void*>(buffer->data));
    // Compares addresses, not text: the default label is a string literal that was not allocated
    // and must not be freed.
    if (buffer->label != MIXER_BUFFER_DEFAULT_LABEL)
        Code_MemFree(const_cast<char*>(buffer->label));
    delete buffer;
}

bool NameListed(ALuint name, ALsizei count, const ALuint* names)
{
    for (ALsizei i = 0; i < count; ++i)
        if (names[i] == name)
            return true;
    return false;
}

// Frame size of a format alBufferData accepts; 0 for any other code.
int BufferFrameSize(ALenum format)
{
    // Channels times bytes per sample: 16-bit stereo gives 2 * 2 = 4. The 0 for other formats lets
    // alBufferData refuse them before it divides by the frame size.
    int channels = Mixer_FormatChannels(format);
    if (channels < 1 || channels > MAX_BUFFER_CHANNELS)
        return 0;
    return channels * Mixer_FormatBytes(format);
}
} // namespace

MixerBuffer* Mixer_FindBuffer(ALCcontext_struct* context, ALuint name)
{
    for (MixerBuffer* buffer = context->firstBuffer; buffer != nullptr; buffer = buffer->next)
        if (buffer->name == name)
            return buffer;
    return nullptr;
}

// Does not detach the buffers from sources, so any source still pointing at one would be left
// dangling; alcDestroyContext therefore frees the sources first. Both list ends are null
// afterwards.
void Mixer_FreeBuffers(ALCcontext_struct* context)
{
    MixerBuffer* buffer = context->firstBuffer;
    while (buffer != nullptr)
    {
        // The link has to be read before the record holding it is freed.
        MixerBuffer* next = buffer->next;
        FreeBufferRecord(buffer);
        buffer = next;
    }
    context->firstBuffer = nullptr;
    context->lastBuffer = nullptr;
}

void Mixer_SetBufferLabel(ALuint name, const char* text)
{
    MixerContextLock lock;
    if (lock.context() == nullptr || name == 0)
        return;
    MixerBuffer* buffer = Mixer_FindBuffer(lock.context(), name);
    if (buffer == nullptr)
        return;
    // Duplicated before the old label is freed, so text may even be the buffer's present label. If
    // no copy is returned, the label falls back to the default.
    char* copy = String_Duplicate(text);
    if (buffer->label != MIXER_BUFFER_DEFAULT_LABEL)
        Code_MemFree(const_cast<char*>(buffer->label));
    buffer->label = copy != nullptr ? copy : MIXER_BUFFER_DEFAULT_LABEL;
}

// From this call on, freeing the record also passes its data pointer to ZK_FREE, so the memory
// must come from the matching allocator and must not be freed by the caller as well. An unknown
// name is ignored without an error.
void Mixer_SetBufferOwnsData(ALuint name)
{
    MixerContextLock lock;
    if (lock.context() == nullptr || name == 0)
        return;
    MixerBuffer* buffer = Mixer_FindBuffer(lock.context(), name);
    if (buffer != nullptr)
        buffer->flags |= MIXER_BUFFER_OWNS_DATA;
}

extern "C"
{

    // Hands out names from a counter that is not turned back on deletion: a new context asked for
    // 3 gives 1, 2 and 3, and the next call starts at 4 even if those were deleted. A count of
    // zero or less returns without an error, while a null array sets AL_INVALID_VALUE.
    void alGenBuffers(ALsizei n, ALuint* buffers)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr || n <= 0)
            return;
        if (buffers == nullptr)
        {
            Mixer_SetError(AL_INVALID_VALUE);
            return;
        }
        for (ALsizei i = 0; i < n; ++i)
        {
            auto* buffer = new MixerBuffer();
            buffer->name = context->nextBufferName++;
            AppendBuffer(context, buffer);
            buffers[i] = buffer->name;
        }
    }

    // Walks the context's records and looks each up in the caller's array, not the other way
    // round. Zero, unknown and repeated names therefore need no special handling: they match no
    // record, or the same record once, and no error is set.
    void alDeleteBuffers(ALsizei n, const ALuint* buffers)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr || n <= 0 || buffers == nullptr)
            return;
        MixerBuffer* buffer = context->firstBuffer;
        while (buffer != nullptr)
        {
            // Saved first, since the record may be freed in this pass.
            MixerBuffer* next = buffer->next;
            if (buffer->inUseCount == 0 && NameListed(buffer->name, n, buffers))
            {
                // Detaching needs the buffer's queue links and unlinking needs its list links, so
                // both come before the record is freed.
                DetachFromSources(context, buffer);
                UnlinkBuffer(context, buffer);
                FreeBufferRecord(buffer);
            }
            buffer = next;
        }
    }

    // Points the buffer at the caller's samples without copying them, so that memory must stay
    // valid and unmoved for as long as the buffer can be mixed. All checks come before the first
    // assignment, so a rejected call leaves the earlier data in place.
    void alBufferData(ALuint name, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr)
            return;
        if (size <= 0)
            return Mixer_SetError(AL_INVALID_VALUE);
        MixerBuffer* buffer = name != 0 ? Mixer_FindBuffer(context, name) : nullptr;
        if (buffer == nullptr)
            return Mixer_SetError(AL_INVALID_NAME);
        if (buffer->inUseCount != 0)
            return Mixer_SetError(AL_INVALID_VALUE);
        int frameSize = BufferFrameSize(format);
        if (frameSize == 0)
            return Mixer_SetError(AL_INVALID_ENUM);
        // Only whole frames are accepted. For 16-bit stereo, 3200 bytes make 800 frames, but 3202
        // leave a remainder of 2 and are refused.
        if (size % frameSize != 0)
            return Mixer_SetError(AL_INVALID_VALUE);
        buffer->data = data;
        buffer->size = size;
        buffer->format = format;
        buffer->frequency = freq;
        buffer->formatCopy = format;
        buffer->sizeCopy = size;
        buffer->frameSize = frameSize;
        buffer->frameCount = size / frameSize;
        buffer->loopStart = 0;
    }

    // Answers from the fields alBufferData stored. On any error *value is left untouched, so a
    // caller must not read it without having set it beforehand.
    void alGetBufferi(ALuint name, ALenum param, ALint* value)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr)
            return;
        if (value == nullptr)
            return Mixer_SetError(AL_INVALID_VALUE);
        MixerBuffer* buffer = name != 0 ? Mixer_FindBuffer(context, name) : nullptr;
        if (buffer == nullptr)
            return Mixer_SetError(AL_INVALID_NAME);
        switch (param)
        {
        case AL_FREQUENCY:
            *value = buffer->frequency;
            break;
        // Bits per sample, not per frame: 16-bit stereo gives 2 * 8 = 16.
        case AL_BITS:
            *value = Mixer_FormatBytes(buffer->format) * BITS_PER_BYTE;
            break;
        case AL_CHANNELS:
            *value = Mixer_FormatChannels(buffer->format);
            break;
        case AL_SIZE:
            *value = buffer->size;
            break;
        default:
            Mixer_SetError(AL_INVALID_ENUM);
            break;
        }
    }

    // Name 0 is never a buffer, as names start at 1. Without a current context the answer is
    // AL_FALSE and no error is set.
    ALboolean alIsBuffer(ALuint name)
    {
        MixerContextLock lock;
        if (lock.context() == nullptr || name == 0)
            return AL_FALSE;
        return Mixer_FindBuffer(lock.context(), name) != nullptr ? AL_TRUE : AL_FALSE;
    }

} // extern "C"
