#include "Files/TimeLine/KeyframeStore.h"

#include "Files/Code/GC.h"
#include "Files/TimeLine/SequenceClasses.h"

#include <cstring>

IKeyframeStore::IKeyframeStore() : keyframes(nullptr), count(0), capacity(0)
{
    kind = kObjectKindKeyframeStore;
    SequenceClass_ApplyKeyframeStore(this);
}

IKeyframeStore::~IKeyframeStore() = default;

int32_t IKeyframeStore::IndexOfFrame(float frame) const
{
    // A plain scan: exact even when a script has put the keyframes out of
    // order, and insertion moves the array anyway.
    for (int32_t i = 0; i < count; ++i)
    {
        if (keyframes[i]->frame == frame)
            return i;
    }
    return -1;
}

bool IKeyframeStore::MarkKeyframes(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    for (int32_t i = 0; i < count; ++i)
        MarkChild(keyframes[i]);
    return true;
}

void IKeyframeStore::RefreshFromKeyframes()
{
    const int32_t since = modifiedStamp;
    // The count is read again after each keyframe.
    for (int32_t i = 0; i < count; ++i)
        TakeStampOf(keyframes[i], since);
}

void IKeyframeStore::FreeKeyframeArray()
{
    if (keyframes != nullptr)
        ZK_FREE(keyframes);
    keyframes = nullptr;
    count = 0;
    capacity = 0;
}

bool IKeyframeStore::ReserveOne()
{
    return GC_GrowArray(keyframes, capacity, count);
}

bool IKeyframeStore::InsertKeyframe(Keyframe<int>* keyframe, KeyChannelMap* channels, float frame, float length,
                                    bool stretch)
{
    // Before the first keyframe with a greater frame.
    int32_t at = 0;
    while (at < count && !(keyframes[at]->frame > frame))
        ++at;
    std::memmove(&keyframes[at + 1], &keyframes[at], sizeof(Keyframe<int>*) * size_t(count - at));
    keyframes[at] = keyframe;
    ++count;

    keyframe->frame = frame;
    keyframe->length = length;
    keyframe->stretch = stretch;
    keyframe->disabled = false;
    if (channels != nullptr)
        keyframe->ReplaceChannels(channels);
    GC_WriteBarrier(this, keyframe);
    keyframe->LinkChannelData();
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

// ---- Construction by type --------------------------------------------------------------

IKeyframeStore* KeyframeStore_New(int32_t type)
{
    switch (type)
    {
#define ZK_NEW_STORE(type, Key)                                                                                        \
    case type:                                                                                                         \
        return new CKeyFrameStore<Key*>();
        SEQUENCE_KEY_CLASSES(ZK_NEW_STORE)
#undef ZK_NEW_STORE
    default:
        return nullptr;
    }
}

bool KeyframeStore_AddKeyframe(IKeyframeStore* store, int32_t type, float frame, float length, bool stretch,
                               KeyChannelMap* channels)
{
    switch (type)
    {
#define ZK_ADD_KEYFRAME(type, Key)                                                                                     \
    case type:                                                                                                         \
    {                                                                                                                  \
        auto* typed = dynamic_cast<CKeyFrameStore<Key*>*>(store);                                                      \
        return typed != nullptr && typed->AddKeyframe(frame, length, stretch, channels);                               \
    }
        SEQUENCE_KEY_CLASSES(ZK_ADD_KEYFRAME)
#undef ZK_ADD_KEYFRAME
    default:
        return false;
    }
}
