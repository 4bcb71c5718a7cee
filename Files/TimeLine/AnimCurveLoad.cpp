// The ACRV chunk (layout in SequenceLoad.h) and the registered embedded
// curves of track resources.
//
// Curve i of the chunk has id i: key data name table curves by that index.
// Chunks that come earlier in the file (sprites' sequences, SEQN) may have
// registered track-resource curves in those slots already, so the loader
// first moves them to later slots (their ids following) and then places
// curve i in slot i.
#include "Files/Runner/GameData.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceLoad.h"
#include "Files/TimeLine/SequenceLoadInternal.h"

#include <cstdio>

using namespace seqload;

namespace
{

// ACRV: a word not read, the count, the record offsets.
constexpr uint32_t kChunkCount = 4;
constexpr uint32_t kChunkRecords = 8;
constexpr size_t kMessageSize = 64;

int32_t g_GameDataCurveCount = 0;

// The curve of the record at `record`: its name, then an embedded curve.
CAnimCurve* LoadRecord(GameDataReader* reader, uint32_t record)
{
    uint32_t at = record;
    const char* name = TakeText(reader, &at);
    if (reader->failed)
        return nullptr;
    CAnimCurve* curve = AnimCurve_ReadEmbedded(reader, &at, reader->tag);
    if (curve == nullptr)
        return nullptr;
    if (!curve->SetName(name))
    {
        Refuse(reader, "curve name out of memory");
        return nullptr;
    }
    curve->fromGameData = true;
    return curve;
}

// Curve `index` into its slot; false with the reader failed.
bool LoadCurve(GameDataReader* reader, int32_t index)
{
    const uint32_t record = GameDataReader_U32(reader, kChunkRecords + uint32_t(index) * kWord);
    if (reader->failed)
        return false;
    if (record == 0)
    {
        char message[kMessageSize];
        std::snprintf(message, sizeof message, "curve %d has no record", static_cast<int>(index));
        return Refuse(reader, message);
    }
    CAnimCurve* curve = LoadRecord(reader, record);
    if (curve == nullptr)
        return false;
    // ClearLowSlots emptied the slot; nothing else fills it during the load.
    if (!g_AnimCurveManager.PlaceAt(index, curve))
        return Refuse(reader, "curve slot taken");
    return true;
}

// Takes the curves this load placed out of the table again.
void DropLoaded(int32_t count)
{
    for (int32_t slot = 0; slot < count; ++slot)
        g_AnimCurveManager.Unregister(g_AnimCurveManager.GetCurve(slot));
}

} // namespace

bool AnimCurve_Load(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, kChunkCount);
    if (reader.failed || !GameDataReader_CheckCount(&reader, kChunkRecords, count, kWord))
        return false;
    const auto slots = static_cast<int32_t>(count);
    if (!g_AnimCurveManager.ClearLowSlots(slots))
        return Refuse(&reader, "curve table out of memory");
    for (int32_t i = 0; i < slots; ++i)
    {
        if (!LoadCurve(&reader, i))
        {
            DropLoaded(i);
            return false;
        }
    }
    g_GameDataCurveCount = slots;
    return true;
}

CAnimCurve* AnimCurve_LoadEmbedded(GameDataReader* reader, uint32_t* at)
{
    if (reader == nullptr || at == nullptr || reader->failed)
        return nullptr;
    CAnimCurve* curve = AnimCurve_ReadEmbedded(reader, at, reader->tag);
    if (curve == nullptr)
        return nullptr;
    if (!g_AnimCurveManager.Register(curve))
    {
        Refuse(reader, "curve table out of memory");
        return nullptr;
    }
    return curve;
}

int32_t AnimCurve_GameDataCount()
{
    return g_GameDataCurveCount;
}
