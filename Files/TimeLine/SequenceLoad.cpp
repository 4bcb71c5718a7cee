// The SEQN chunk and the sequence record (layout in SequenceLoad.h): the
// sequence's settings, its message and moment keyframes, its tracks and its
// event handlers.
#include "Files/TimeLine/SequenceLoad.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceLoadInternal.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Platform/MemoryManager.h"

using namespace seqload;

namespace
{

// SEQN: a word not read, the count, the record offsets.
constexpr uint32_t kChunkCount = 4;
constexpr uint32_t kChunkRecords = 8;
// The settings at the head of a sequence record.
constexpr uint32_t kRecordSettingsSize = 32;
// An event keyframe at most this far before the end is moved to the end.
constexpr float kEventFrameSnap = 0.0002f;
// Smallest records, for checking counts: a message or moment channel (its
// channel and count), a track head, an event handler.
constexpr uint32_t kEventChannelMinSize = 8;
constexpr uint32_t kTrackMinSize = 32;
constexpr uint32_t kHandlerSize = 8;
// An event handler with this index binds nothing.
constexpr int32_t kEventIndexNone = -1;

int32_t g_GameDataSequenceCount = 0;

// {channel, message count, message texts}.
CTrackKeyBase* TakeMessageChannel(GameDataReader* reader, uint32_t* at)
{
    const int32_t channel = TakeI32(reader, at);
    const int32_t count = TakeI32(reader, at);
    if (!CheckCount(reader, *at, count, kWord, "message count"))
        return nullptr;
    const char** texts = nullptr;
    if (count > 0)
    {
        texts = static_cast<const char**>(ZK_ALLOC_ZEROED(sizeof(const char*) * size_t(count)));
        if (texts == nullptr)
        {
            Refuse(reader, "messages out of memory");
            return nullptr;
        }
    }
    for (int32_t i = 0; i < count && !reader->failed; ++i)
        texts[i] = TakeText(reader, at);
    CMessageEventKey* key = nullptr;
    if (!reader->failed)
    {
        key = new CMessageEventKey();
        key->channel = channel;
        if (!key->SetMessages(texts, count))
            key = nullptr; // left to the collector
    }
    if (texts != nullptr)
        ZK_FREE(texts);
    if (key == nullptr)
        Refuse(reader, "messages out of memory");
    return key;
}

// {channel, count, function name only when count > 0}: one name at most.
CTrackKeyBase* TakeMomentChannel(GameDataReader* reader, uint32_t* at)
{
    const int32_t channel = TakeI32(reader, at);
    const int32_t count = TakeI32(reader, at);
    const char* name = count > 0 ? TakeText(reader, at) : nullptr;
    if (reader->failed)
        return nullptr;
    auto* key = new CMomentEventKey();
    key->channel = channel;
    if (!key->SetFunctionName(name))
    {
        Refuse(reader, "moment out of memory");
        return nullptr;
    }
    return key;
}

// A list of event keyframes into one of the sequence's two stores.
bool TakeEventKeyframes(CSequence* sequence, GameDataReader* reader, uint32_t* at, int32_t type)
{
    const int32_t count = TakeI32(reader, at);
    if (!CheckCount(reader, *at, count, kKeyframeHeadSize, "event keyframe count"))
        return false;
    const bool messages = type == kKeyTypeMessageEvent;
    IKeyframeStore* store = messages ? static_cast<IKeyframeStore*>(sequence->messageEventKeyframes)
                                     : static_cast<IKeyframeStore*>(sequence->momentKeyframes);
    const ChannelReader read = messages ? TakeMessageChannel : TakeMomentChannel;
    for (int32_t i = 0; i < count; ++i)
    {
        KeyframeHead head = {};
        if (!TakeKeyframeHead(reader, at, kEventChannelMinSize, &head))
            return false;
        head.length = 0.0f;
        if (sequence->length - kEventFrameSnap < head.frame && head.frame < sequence->length)
            head.frame = sequence->length;
        KeyChannelMap* map = TakeChannelMap(reader, at, head.channelCount, read);
        if (map == nullptr)
            return false;
        AddOrDropKeyframe(store, type, head, map);
    }
    return true;
}

bool TakeTracks(CSequence* sequence, GameDataReader* reader, uint32_t* at)
{
    const int32_t count = TakeI32(reader, at);
    if (!CheckCount(reader, *at, count, kTrackMinSize, "track count"))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        CSequenceBaseTrack* track = Sequence_LoadTrack(reader, at);
        if (track == nullptr)
            return false;
        sequence->AddTrack(track);
    }
    return true;
}

// {event index, function name}: an empty name is skipped, an unknown one
// counts but binds nothing.
bool TakeEventHandlers(CSequence* sequence, GameDataReader* reader, uint32_t* at)
{
    const int32_t count = TakeI32(reader, at);
    if (!CheckCount(reader, *at, count, kHandlerSize, "event handler count"))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t event = TakeI32(reader, at);
        const auto nameOffset = static_cast<uint32_t>(TakeI32(reader, at));
        if (reader->failed)
            return false;
        if (nameOffset == 0)
            return Refuse(reader, "event handler without a function name");
        const char* name = GameDataReader_String(reader, nameOffset);
        if (name == nullptr)
            return false;
        if (name[0] == '\0')
            continue;
        ++sequence->eventHandlerCount;
        int32_t function = kFunctionIdNone;
        if (event != kEventIndexNone && Function_FindByName(name, &function) &&
            !sequence->eventHandlers.Insert(event, function))
            return Refuse(reader, "event handlers out of memory");
    }
    return true;
}

void TakeSettings(CSequence* sequence, GameDataReader* reader, uint32_t* at)
{
    sequence->loopmode = TakeI32(reader, at);
    sequence->playbackSpeed = TakeF32(reader, at);
    sequence->playbackSpeedType = TakeI32(reader, at);
    sequence->length = TakeF32(reader, at);
    sequence->xorigin = static_cast<float>(TakeI32(reader, at));
    sequence->yorigin = static_cast<float>(TakeI32(reader, at));
    sequence->volume = TakeF32(reader, at);
}

// Takes the sequences this load made out of the table again.
void DropLoaded(CSequence* const* made, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        g_SequenceManager.DestroySequence(made[i]);
}

} // namespace

bool CSequence::Load(GameDataReader* reader, uint32_t record)
{
    if (reader == nullptr || record == 0)
        return true;
    if (!GameDataReader_CheckAt(reader, record, kRecordSettingsSize))
        return false;
    uint32_t at = record;
    if (!SetName(TakeText(reader, &at)))
        return Refuse(reader, "sequence name out of memory");
    TakeSettings(this, reader, &at);
    return !reader->failed && TakeEventKeyframes(this, reader, &at, kKeyTypeMessageEvent) &&
           TakeTracks(this, reader, &at) && TakeEventHandlers(this, reader, &at) &&
           TakeEventKeyframes(this, reader, &at, kKeyTypeMomentEvent);
}

bool Sequence_Load(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, kChunkCount);
    if (reader.failed || !GameDataReader_CheckCount(&reader, kChunkRecords, count, kWord))
        return false;
    auto** made = static_cast<CSequence**>(ZK_ALLOC_ZEROED(sizeof(CSequence*) * (size_t(count) + 1)));
    if (made == nullptr)
        return Refuse(&reader, "sequence list out of memory");
    bool loaded = true;
    for (uint32_t i = 0; i < count && loaded; ++i)
    {
        const uint32_t record = GameDataReader_U32(&reader, kChunkRecords + i * kWord);
        CSequence* sequence = g_SequenceManager.NewSequence();
        if (sequence == nullptr)
        {
            loaded = Refuse(&reader, "sequence table out of memory");
            break;
        }
        made[i] = sequence;
        sequence->fromGameData = true;
        loaded = !reader.failed && sequence->Load(&reader, record);
    }
    if (!loaded)
        DropLoaded(made, static_cast<int32_t>(count));
    else
        g_GameDataSequenceCount = static_cast<int32_t>(count);
    ZK_FREE(made);
    return loaded;
}

int32_t Sequence_GameDataCount()
{
    return g_GameDataSequenceCount;
}
