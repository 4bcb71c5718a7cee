/*
 * Does the work of a keyframe store that is the same for every key class, and turns a type number
 * into the store class that fits it. The template's AddKeyframe drives an insertion: IndexOfFrame
 * turns away a frame already taken, ReserveOne makes room, and only then does InsertKeyframe shift
 * the array and fill in the new keyframe. The inOrder flag decides whether these lookups halve or
 * scan. The store owns its pointer array, while the keyframes are left to the collector.
 */
#include "Files/TimeLine/KeyframeStore.h"

#include "Files/Code/GC.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceProperties.h"

#include <cstring>

IKeyframeStore::IKeyframeStore() : keyframes(nullptr), count(0), inOrder(true), capacity(0)
{
    kind = kObjectKindKeyframeStore;
    SequenceClass_ApplyKeyframeStore(this);
    SeqProp_AddStoreKeyframesMember(this);
}

// A pure virtual destructor still needs a body, because the derived destructor calls it; the array
// is already freed by then.
IKeyframeStore::~IKeyframeStore() = default;

namespace
{

// The first index in [0, count) whose keyframe's frame is above `frame`
// (`orEqual`: at or above it), for keyframes in ascending order.
int32_t FirstIndexAbove(Keyframe<int>* const* keyframes, int32_t count, float frame, bool orEqual)
{
    // The answer stays within [low, high]. For frames 0, 10, 20 and frame 10, orEqual ends at 1,
    // the keyframe itself; without it the search ends at 2, the place behind it.
    int32_t low = 0;
    int32_t high = count;
    while (low < high)
    {
        const int32_t mid = low + (high - low) / 2;
        const float at = keyframes[mid]->frame;
        if (at > frame || (orEqual && at == frame))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

} // namespace

int32_t IKeyframeStore::IndexOfFrame(float frame) const
{
    if (inOrder)
    {
        const int32_t at = FirstIndexAbove(keyframes, count, frame, true);
        // The search gives count when every frame is lower, so the bound is tested before the
        // entry is read.
        return at < count && keyframes[at]->frame == frame ? at : -1;
    }
    // Out of order: only a full scan is exact.
    for (int32_t i = 0; i < count; ++i)
    {
        if (keyframes[i]->frame == frame)
            return i;
    }
    return -1;
}

bool IKeyframeStore::KeyframesAscend() const
{
    for (int32_t i = 0; i < count; ++i)
    {
        // The negated comparison makes equal frames fail as well.
        if (keyframes[i] == nullptr || (i > 0 && !(keyframes[i - 1]->frame < keyframes[i]->frame)))
            return false;
    }
    return true;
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
    // Read once before the loop, so that each keyframe is passed the same stamp even if the
    // store's own changes meanwhile.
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
    if (inOrder)
    {
        at = FirstIndexAbove(keyframes, count, frame, false);
    }
    else
    {
        // Stops at the first greater frame even when lower ones follow: 20 put into 0, 30, 10
        // gives 0, 20, 30, 10.
        while (at < count && !(keyframes[at]->frame > frame))
            ++at;
    }
    // Source and target overlap, hence memmove. With count 3 and at 1, two pointers move up; an
    // append moves none.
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
    // Comes after ReplaceChannels, so that it works on the channels the keyframe keeps.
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
        // The list expands to one case per key class, here and in KeyframeStore_AddKeyframe.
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
