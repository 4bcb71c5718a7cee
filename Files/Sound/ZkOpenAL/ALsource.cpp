// Source records of the AL interface: names and recycling, play / pause /
// stop, and buffer queues.
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include "Files/Sound/ZkOpenAL/ALbuffer.h"

namespace
{
// Keeps a context's source records on two lists and runs their life cycle. Records in use stand on
// a doubly linked list from firstSource to lastSource; deleted ones go to freeSources, which is
// followed through next alone and is used up before new records are allocated. Play, pause and
// stop write only fields of the record, which the mixer acts on in a later update. A queue is a
// chain through links inside the buffers themselves. The AL functions hold the context mutex while
// they walk or change these lists.
void AppendSource(ALCcontext_struct* context, MixerSource* source)
{
    source->next = nullptr;
    source->previous = context->lastSource;
    if (context->lastSource != nullptr)
        context->lastSource->next = source;
    else
        context->firstSource = source;
    context->lastSource = source;
}

// The source must stand on the in-use list. A missing neighbour means it is at an end, so
// firstSource or lastSource moves instead; removing the sole source leaves both null. Its own
// links are left for the caller to reset.
void UnlinkSource(ALCcontext_struct* context, MixerSource* source)
{
    if (source->previous != nullptr)
        source->previous->next = source->next;
    else
        context->firstSource = source->next;
    if (source->next != nullptr)
        source->next->previous = source->previous;
    else
        context->lastSource = source->previous;
}

// A recycled source keeps every field it had when it was deleted.
MixerSource* TakeSource(ALCcontext_struct* context)
{
    // The free list is last in, first out, and a record keeps its name: with 1, 2 and 3 in use,
    // deleting 2 makes the next alGenSources hand out 2 again.
    MixerSource* source = context->freeSources;
    if (source != nullptr)
    {
        context->freeSources = source->next;
        return source;
    }
    source = new MixerSource();
    source->name = context->nextSourceName++;
    return source;
}

bool NameListed(ALuint name, ALsizei count, const ALuint* names)
{
    for (ALsizei i = 0; i < count; ++i)
        if (names[i] == name)
            return true;
    return false;
}

// Leaves the play position alone; a caller that wants to start from the beginning resets it first,
// as alSourcePlayv does.
void StartSource(ALCcontext_struct* context, MixerSource* source, int64_t startTime)
{
    source->state = AL_PLAYING;
    // Overwrites a mask given through Mixer_SetSourceListenerMask, so a mask of its own has to be
    // set after play.
    source->listenerMask = context->listenerMask;
    // Makes the next mix take its gains at once instead of ramping from those of an earlier play.
    source->firstMix = 1;
    source->framesMixedThisUpdate = 0;
    source->startTime = startTime;
}

void FreeSourceList(MixerSource* source)
{
    while (source != nullptr)
    {
        MixerSource* next = source->next;
        delete source;
        source = next;
    }
}

// Runs body on the named source under the context mutex; an unknown name
// sets AL_INVALID_NAME. Without a current context nothing happens.
template <typename Body> void WithSource(ALuint name, Body body)
{
    MixerContextLock lock;
    if (lock.context() == nullptr)
        return;
    MixerSource* source = Mixer_FindSource(lock.context(), name);
    if (source == nullptr)
        return Mixer_SetError(AL_INVALID_NAME);
    body(lock.context(), source);
}

void AppendToQueue(MixerSource* source, MixerBuffer* buffer)
{
    buffer->nextInQueue = nullptr;
    buffer->previousInQueue = source->queueTail;
    if (source->queueTail != nullptr)
        source->queueTail->nextInQueue = buffer;
    else
        source->queueHead = buffer;
    source->queueTail = buffer;
    ++source->buffersQueued;
}

bool HeadsAQueue(const MixerSource* list, const MixerBuffer* buffer)
{
    for (const MixerSource* source = list; source != nullptr; source = source->next)
        if (source->queueHead == buffer)
            return true;
    return false;
}

bool BufferInAnyQueue(const ALCcontext_struct* context, const MixerBuffer* buffer)
{
    // The sole buffer of a queue has two null links, so the links alone cannot clear it and the
    // queue heads are compared as well. Deleted sources are searched too, because they keep their
    // queues.
    if (buffer->previousInQueue != nullptr || buffer->nextInQueue != nullptr)
        return true;
    return HeadsAQueue(context->firstSource, buffer) || HeadsAQueue(context->freeSources, buffer);
}

// The queue must not be empty, since the head is used unchecked; alSourceUnqueueBuffers tests
// queueHead before each call.
MixerBuffer* PopQueueHead(MixerSource* source)
{
    MixerBuffer* buffer = source->queueHead;
    source->queueHead = buffer->nextInQueue;
    if (source->queueHead != nullptr)
        source->queueHead->previousInQueue = nullptr;
    else
        source->queueTail = nullptr;
    // With both links cleared BufferInAnyQueue sees the buffer as free, so it can be queued again.
    buffer->nextInQueue = nullptr;
    buffer->previousInQueue = nullptr;
    --source->buffersQueued;
    // Both counts drop because the removed buffer is a processed one: 3 queued and 2 processed
    // become 2 and 1.
    --source->buffersProcessed;
    if (source->currentBuffer == buffer)
        source->currentBuffer = nullptr;
    return buffer;
}
} // namespace

MixerSource* Mixer_FindSource(ALCcontext_struct* context, ALuint name)
{
    for (MixerSource* source = context->firstSource; source != nullptr; source = source->next)
        if (source->name == name)
            return source;
    return nullptr;
}

// Deletes the records but not the buffers they point to. The list pointers are cleared so that the
// context keeps no pointer to a deleted record.
void Mixer_FreeSources(ALCcontext_struct* context)
{
    FreeSourceList(context->firstSource);
    FreeSourceList(context->freeSources);
    context->firstSource = nullptr;
    context->lastSource = nullptr;
    context->freeSources = nullptr;
}

void Mixer_SetSourceListenerMask(ALuint name, uint32_t mask)
{
    WithSource(name, [mask](ALCcontext_struct*, MixerSource* source) { source->listenerMask = mask; });
}

extern "C"
{

    void alGenSources(ALsizei n, ALuint* sources)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr || n <= 0)
            return;
        if (sources == nullptr)
            return Mixer_SetError(AL_INVALID_VALUE);
        for (ALsizei i = 0; i < n; ++i)
        {
            MixerSource* source = TakeSource(context);
            AppendSource(context, source);
            sources[i] = source->name;
        }
    }

    void alDeleteSources(ALsizei n, const ALuint* sources)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr || n <= 0 || sources == nullptr)
            return;
        MixerSource* source = context->firstSource;
        while (source != nullptr)
        {
            // Read before the source moves to the free list, where next is redirected; otherwise
            // the walk would go on through deleted records.
            MixerSource* next = source->next;
            // The walk goes over the sources rather than the names, so unknown names are ignored
            // and a name listed twice cannot put a record on the free list twice.
            if (NameListed(source->name, n, sources))
            {
                UnlinkSource(context, source);
                source->previous = nullptr;
                source->next = context->freeSources;
                context->freeSources = source;
            }
            source = next;
        }
    }

    void alSourcePlay(ALuint name)
    {
        WithSource(name, [](ALCcontext_struct* context, MixerSource* source)
                   { StartSource(context, source, g_AudioFrameTime.load()); });
    }

    void alSourcePlayv(ALsizei n, const ALuint* names)
    {
        MixerContextLock lock;
        ALCcontext_struct* context = lock.context();
        if (context == nullptr || n <= 0)
            return;
        if (names == nullptr)
            return Mixer_SetError(AL_INVALID_VALUE);
        // Read once, so that the whole batch shares one start time even if the clock moves during
        // the loop.
        int64_t startTime = g_AudioFrameTime.load();
        for (ALsizei i = 0; i < n; ++i)
        {
            MixerSource* source = Mixer_FindSource(context, names[i]);
            // Sources listed before the unknown name have been started by now and stay so; those
            // after it are not reached.
            if (source == nullptr)
                return Mixer_SetError(AL_INVALID_NAME);
            // A paused source goes on where it stood; one in another state, even playing, begins
            // again at frame 0.
            if (source->state != AL_PAUSED)
            {
                source->positionFrames = 0;
                source->positionFraction = 0;
            }
            StartSource(context, source, startTime);
        }
    }

    void alSourcePause(ALuint name)
    {
        WithSource(name, [](ALCcontext_struct*, MixerSource* source) { source->state = AL_PAUSED; });
    }

    void alSourceStop(ALuint name)
    {
        WithSource(name,
                   [](ALCcontext_struct*, MixerSource* source)
                   {
                       source->state = AL_STOPPED;
                       // Counts the whole queue as processed, which lets alSourceUnqueueBuffers
                       // hand back all of it.
                       source->buffersProcessed = source->buffersQueued;
                   });
    }

    // A buffer already standing in a queue is skipped: it has one pair of queue
    // links, and relinking it would corrupt the queue it stands in.
    void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* buffers)
    {
        WithSource(name,
                   [n, buffers](ALCcontext_struct* context, MixerSource* source)
                   {
                       for (ALsizei i = 0; buffers != nullptr && i < n; ++i)
                       {
                           MixerBuffer* buffer = buffers[i] != 0 ? Mixer_FindBuffer(context, buffers[i]) : nullptr;
                           // Tested after the earlier names of this call were linked, so a name
                           // listed twice is queued once. Unknown names are skipped without an
                           // error.
                           if (buffer != nullptr && !BufferInAnyQueue(context, buffer))
                               AppendToQueue(source, buffer);
                       }
                       if (source->currentBuffer == nullptr)
                           source->currentBuffer = source->queueHead;
                   });
    }

    void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* buffers)
    {
        WithSource(name,
                   [n, buffers](ALCcontext_struct*, MixerSource* source)
                   {
                       // Tested before anything is removed, so asking for 3 buffers with 2
                       // processed takes none.
                       if (n > source->buffersProcessed)
                           return Mixer_SetError(AL_INVALID_VALUE);
                       if (n > 0 && buffers == nullptr)
                           return Mixer_SetError(AL_INVALID_VALUE);
                       for (ALsizei i = 0; i < n && source->queueHead != nullptr; ++i)
                           buffers[i] = PopQueueHead(source)->name;
                   });
    }

} // extern "C"
