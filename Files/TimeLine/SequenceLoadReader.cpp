// The reading helpers of the sequence loaders (SequenceLoadInternal.h).
#include "Files/TimeLine/SequenceLoadInternal.h"

namespace seqload
{

bool Refuse(GameDataReader* reader, const char* what)
{
    GameDataReader_Fail(reader, what);
    return false;
}

bool CheckCount(GameDataReader* reader, uint32_t at, int32_t count, uint32_t minSize, const char* what)
{
    if (reader->failed)
        return false;
    const uint64_t room = at <= reader->imageSize ? uint64_t(reader->imageSize) - at : 0;
    if (count < 0 || uint64_t(count) * minSize > room)
        return Refuse(reader, what);
    return true;
}

int32_t TakeI32(GameDataReader* reader, uint32_t* at)
{
    const int32_t value = GameDataReader_I32At(reader, *at);
    // A successful read ends inside the image, so the cursor cannot wrap.
    if (!reader->failed)
        *at += kWord;
    return value;
}

float TakeF32(GameDataReader* reader, uint32_t* at)
{
    const float value = GameDataReader_F32At(reader, *at);
    if (!reader->failed)
        *at += kWord;
    return value;
}

const char* TakeText(GameDataReader* reader, uint32_t* at)
{
    const uint32_t offset = static_cast<uint32_t>(TakeI32(reader, at));
    return reader->failed ? nullptr : GameDataReader_String(reader, offset);
}

bool TakeKeyframeHead(GameDataReader* reader, uint32_t* at, uint32_t channelSize, KeyframeHead* head)
{
    if (!GameDataReader_CheckAt(reader, *at, kKeyframeHeadSize))
        return false;
    head->frame = TakeF32(reader, at);
    head->length = TakeF32(reader, at);
    head->stretch = TakeI32(reader, at) != 0;
    TakeI32(reader, at); // not read: every keyframe starts enabled
    head->channelCount = TakeI32(reader, at);
    return CheckCount(reader, *at, head->channelCount, channelSize, "keyframe channel count");
}

KeyChannelMap* TakeChannelMap(GameDataReader* reader, uint32_t* at, int32_t count, ChannelReader read)
{
    KeyChannelMap* map = KeyChannelMap_New();
    if (map == nullptr)
    {
        Refuse(reader, "keyframe channels out of memory");
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        CTrackKeyBase* key = read(reader, at);
        if (key == nullptr || !map->Insert(key->channel, key))
        {
            // A key that was made but not kept is the collector's.
            if (key != nullptr)
                Refuse(reader, "keyframe channels out of memory");
            KeyChannelMap::Destroy(map);
            return nullptr;
        }
    }
    return map;
}

void AddOrDropKeyframe(IKeyframeStore* store, int32_t type, const KeyframeHead& head, KeyChannelMap* map)
{
    // Refused for a frame the store holds already (or one that is not a
    // number): the map is still ours, its key data the collector's.
    if (!KeyframeStore_AddKeyframe(store, type, head.frame, head.length, head.stretch, map))
        KeyChannelMap::Destroy(map);
}

} // namespace seqload
