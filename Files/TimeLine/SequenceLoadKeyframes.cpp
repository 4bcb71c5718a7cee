// Keyframe lists of tracks in the game data (layout in SequenceLoad.h): one
// channel-record reader per keyed track type, and the list around them,
// which real and colour tracks open with their interpolation.
#include "Files/Code/GC.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceLoadInternal.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceTrack.h"

using namespace seqload;

namespace
{

// The list starts on a multiple of this, counted from the start of the file.
constexpr uint32_t kListAlignment = 4;
// Channel records with two, four and five words.
constexpr uint32_t kIndexRecordSize = 8;
constexpr uint32_t kParameterRecordSize = 16;
constexpr uint32_t kAudioRecordSize = 16;
constexpr uint32_t kTextRecordSize = 20;
// A text key wraps only for exactly this word.
constexpr int32_t kTextWrapOn = 1;
// A bool key keeps the low byte of its word.
constexpr uint32_t kBoolByteMask = 0xFFu;

// The fields of one fixed-size channel record, read in order after its size
// has been checked (so no read below fails).
class Fields
{
  public:
    Fields(GameDataReader* reader, uint32_t* at) : m_reader(reader), m_at(at) {}
    int32_t Int() { return TakeI32(m_reader, m_at); }
    float Real() { return TakeF32(m_reader, m_at); }
    const char* Text() { return TakeText(m_reader, m_at); }

  private:
    GameDataReader* m_reader;
    uint32_t* m_at;
};

// Checks the record's size and makes its key with the channel read.
template <typename K> K* Begin(GameDataReader* reader, uint32_t* at, uint32_t size)
{
    if (!GameDataReader_CheckAt(reader, *at, size))
        return nullptr;
    auto* key = new K();
    key->channel = TakeI32(reader, at);
    return key;
}

CTrackKeyBase* TakeGraphicKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CGraphicTrackKey>(reader, at, kIndexRecordSize);
    if (key != nullptr)
        key->spriteIndex = Fields(reader, at).Int();
    return key;
}

CTrackKeyBase* TakeInstanceKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CInstanceTrackKey>(reader, at, kIndexRecordSize);
    if (key != nullptr)
        key->objectIndex = Fields(reader, at).Int();
    return key;
}

CTrackKeyBase* TakeSequenceKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CSequenceTrackKey>(reader, at, kIndexRecordSize);
    if (key != nullptr)
        key->sequence = Fields(reader, at).Int();
    return key;
}

CTrackKeyBase* TakeSpriteFramesKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CSpriteFramesTrackKey>(reader, at, kIndexRecordSize);
    if (key != nullptr)
        key->imageIndex = Fields(reader, at).Int();
    return key;
}

CTrackKeyBase* TakeAudioKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CAudioTrackKey>(reader, at, kAudioRecordSize);
    if (key == nullptr)
        return nullptr;
    Fields fields(reader, at);
    key->soundIndex = fields.Int();
    key->emitterIndex = fields.Int();
    key->playbackMode = fields.Int();
    return key;
}

CTrackKeyBase* TakeBoolKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CBoolTrackKey>(reader, at, kIndexRecordSize);
    if (key != nullptr)
        key->value = (static_cast<uint32_t>(Fields(reader, at).Int()) & kBoolByteMask) != 0;
    return key;
}

CTrackKeyBase* TakeStringKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CStringTrackKey>(reader, at, kIndexRecordSize);
    if (key == nullptr)
        return nullptr;
    const char* value = Fields(reader, at).Text();
    if (reader->failed)
        return nullptr;
    if (!key->SetValue(value))
    {
        Refuse(reader, "string key out of memory");
        return nullptr;
    }
    return key;
}

CTrackKeyBase* TakeTextKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CTextTrackKey>(reader, at, kTextRecordSize);
    if (key == nullptr)
        return nullptr;
    Fields fields(reader, at);
    const char* text = fields.Text();
    key->wrap = fields.Int() == kTextWrapOn;
    key->alignment = fields.Int();
    key->fontIndex = fields.Int();
    if (reader->failed)
        return nullptr;
    if (!key->SetText(text))
    {
        Refuse(reader, "text key out of memory");
        return nullptr;
    }
    return key;
}

// The embedded curve after a real or colour record whose flag is set.
template <typename K> K* AttachEmbeddedCurve(K* key, GameDataReader* reader, uint32_t* at)
{
    if (key->embedded == 0)
        return key;
    CAnimCurve* curve = AnimCurve_ReadEmbedded(reader, at, reader->tag);
    if (curve == nullptr)
        return nullptr;
    key->embeddedCurve = curve;
    GC_WriteBarrier(key, curve);
    return key;
}

CTrackKeyBase* TakeRealKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CRealTrackKey>(reader, at, kParameterRecordSize);
    if (key == nullptr)
        return nullptr;
    Fields fields(reader, at);
    key->value = fields.Real();
    key->embedded = fields.Int();
    key->curve = fields.Int();
    return AttachEmbeddedCurve(key, reader, at);
}

CTrackKeyBase* TakeColourKey(GameDataReader* reader, uint32_t* at)
{
    auto* key = Begin<CColorTrackKey>(reader, at, kParameterRecordSize);
    if (key == nullptr)
        return nullptr;
    Fields fields(reader, at);
    key->colour = static_cast<uint32_t>(fields.Int());
    key->embedded = fields.Int();
    key->curve = fields.Int();
    return AttachEmbeddedCurve(key, reader, at);
}

struct ChannelFormat
{
    int32_t type;
    uint32_t minSize; // the record without an embedded curve
    ChannelReader read;
};

// The keyed track types and their channel records.
constexpr ChannelFormat kChannelFormats[] = {
    {kTrackTypeGraphic, kIndexRecordSize, TakeGraphicKey},
    {kTrackTypeInstance, kIndexRecordSize, TakeInstanceKey},
    {kTrackTypeSequence, kIndexRecordSize, TakeSequenceKey},
    {kTrackTypeAudio, kAudioRecordSize, TakeAudioKey},
    {kTrackTypeText, kTextRecordSize, TakeTextKey},
    {kTrackTypeBool, kIndexRecordSize, TakeBoolKey},
    {kTrackTypeString, kIndexRecordSize, TakeStringKey},
    {kTrackTypeSpriteFrames, kIndexRecordSize, TakeSpriteFramesKey},
    {kTrackTypeColour, kParameterRecordSize, TakeColourKey},
    {kTrackTypeReal, kParameterRecordSize, TakeRealKey},
};

const ChannelFormat* FormatOf(int32_t type)
{
    for (const ChannelFormat& format : kChannelFormats)
    {
        if (format.type == type)
            return &format;
    }
    return nullptr;
}

// Moves the cursor up to the list's alignment.
bool Align(GameDataReader* reader, uint32_t* at)
{
    const uint64_t aligned = (uint64_t(*at) + kListAlignment - 1) / kListAlignment * kListAlignment;
    if (aligned > reader->imageSize)
        return Refuse(reader, "keyframe list past the end of the image");
    *at = static_cast<uint32_t>(aligned);
    return true;
}

// The count and the keyframes, into the store of the end of the track's
// link chain.
bool TakeKeyframeList(CSequenceBaseTrack* track, const ChannelFormat& format, GameDataReader* reader, uint32_t* at)
{
    const int32_t count = TakeI32(reader, at);
    if (!CheckCount(reader, *at, count, kKeyframeHeadSize, "keyframe count"))
        return false;
    IKeyframeStore* store = track->GetLinkedKeyframeStore();
    for (int32_t i = 0; i < count; ++i)
    {
        KeyframeHead head = {};
        if (!TakeKeyframeHead(reader, at, format.minSize, &head))
            return false;
        KeyChannelMap* map = TakeChannelMap(reader, at, head.channelCount, format.read);
        if (map == nullptr)
            return false;
        AddOrDropKeyframe(store, format.type, head, map);
    }
    return true;
}

// A parameter track's list: its own interpolation, then the keyframes.
bool TakeParameterList(CSequenceParameterTrack* track, GameDataReader* reader, uint32_t* at)
{
    if (!Align(reader, at))
        return false;
    track->interpolation = TakeI32(reader, at);
    return !reader->failed && TakeKeyframeList(track, *FormatOf(track->type), reader, at);
}

} // namespace

bool CSequenceBaseTrack::LoadKeyframes(GameDataReader* reader, uint32_t* at)
{
    const ChannelFormat* format = FormatOf(type);
    if (format == nullptr)
        return true;
    return Align(reader, at) && TakeKeyframeList(this, *format, reader, at);
}

bool CSequenceRealTrack::LoadKeyframes(GameDataReader* reader, uint32_t* at)
{
    return TakeParameterList(this, reader, at);
}

bool CSequenceColorTrack::LoadKeyframes(GameDataReader* reader, uint32_t* at)
{
    return TakeParameterList(this, reader, at);
}
