/*
 * Holds what keyframes of all key classes share: the life of the channel map, lookups in it,
 * marking and change stamps. The Keyframe<K*> overrides of Mark and RefreshChangeStamp forward to
 * MarkWithChannelData and RefreshFromChannelData here. The map may be null, so the methods that
 * read it test for that first.
 */
#include "Files/TimeLine/SequenceKeyframe.h"

#include "Files/Code/GC.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceProperties.h"

KeyChannelMap* KeyChannelMap_New()
{
    return KeyChannelMap::Create(kKeyChannelMapInitialCapacity);
}

Keyframe<int>::Keyframe() : frame(0.0f), length(0.0f), stretch(false), disabled(false), channels(nullptr)
{
    kind = kObjectKindKeyframe;
    channels = KeyChannelMap_New();
    const SequencePropertyTable table = SequenceProperties_Keyframe();
    SequenceClass_Apply(this, kSequenceClassKeyframe, table.rows, table.count);
}

Keyframe<int>::~Keyframe()
{
    KeyChannelMap::Destroy(channels);
    channels = nullptr;
}

bool Keyframe<int>::Mark(uint32_t*, int32_t)
{
    return false;
}

CTrackKeyBase* Keyframe<int>::FindChannelData(int32_t channel) const
{
    if (channels == nullptr)
        return nullptr;
    const KeyChannelMap::Entry* entry = channels->Find(channel);
    return entry != nullptr ? entry->value : nullptr;
}

CTrackKeyBase* Keyframe<int>::FirstChannelData() const
{
    if (channels == nullptr)
        return nullptr;
    // Returns in the first pass; the order is that of the map's buckets, not of the channel
    // numbers.
    for (const KeyChannelMap::Entry& entry : *channels)
        return entry.value;
    return nullptr;
}

void Keyframe<int>::ReplaceChannels(KeyChannelMap* map)
{
    // Without this test, handing the keyframe its own map would free it and then keep the dangling
    // pointer.
    if (map == channels)
        return;
    KeyChannelMap::Destroy(channels);
    channels = map;
}

// ReplaceChannels does not do this itself.
void Keyframe<int>::LinkChannelData()
{
    if (channels == nullptr)
        return;
    for (const KeyChannelMap::Entry& entry : *channels)
        GC_WriteBarrier(this, entry.value);
}

bool Keyframe<int>::MarkWithChannelData(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    if (channels != nullptr)
    {
        for (const KeyChannelMap::Entry& entry : *channels)
            MarkChild(entry.value);
    }
    return true;
}

void Keyframe<int>::RefreshFromChannelData()
{
    if (channels == nullptr)
        return;
    // Read once before the loop, so all entries are measured against the same starting stamp even
    // if taking one moves modifiedStamp.
    const int32_t since = modifiedStamp;
    for (const KeyChannelMap::Entry& entry : *channels)
        TakeStampOf(entry.value, since);
}

Keyframe<int>* Keyframe_New(int32_t type)
{
    switch (type)
    {
#define ZK_NEW_KEYFRAME(type, Key)                                                                                     \
    case type:                                                                                                         \
        return new Keyframe<Key*>();
        SEQUENCE_KEY_CLASSES(ZK_NEW_KEYFRAME)
#undef ZK_NEW_KEYFRAME
    default:
        return nullptr;
    }
}
