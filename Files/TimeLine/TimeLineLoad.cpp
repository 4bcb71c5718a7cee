// The TMLN chunk: {count, count offsets of timeline records (0: empty
// slot)}, each record {name offset, moment count n, n x {step, offset of the
// moment's code record (0: none)}}, a code record being one word, the code
// id. Every offset and count is checked against the image before it is used;
// a bad one fails the load with the reader's "bad game data: TMLN" line and
// leaves the table empty.
#include "Files/Code/CodeRecord.h"
#include "Files/Object/Object.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/TimeLine/TimeLineTableInternal.h"

namespace
{
constexpr uint32_t kWord = 4;
// Record fields, by byte offset.
constexpr uint32_t kRecordName = 0;
constexpr uint32_t kRecordMomentCount = 4;
constexpr uint32_t kRecordMoments = 8;
constexpr uint32_t kMomentSize = 8;
// Timeline moments belong to no object.
constexpr int32_t kMomentOwner = -1;

// The handler of one moment's code record (offset 0: no code), or null with
// the reader failed.
CEventHandler* LoadMomentCode(GameDataReader* reader, uint32_t record)
{
    int32_t codeId = kCodeIdNone;
    if (record != 0)
    {
        codeId = GameDataReader_I32At(reader, record);
        if (reader->failed || !GameData_CheckCodeId(reader, codeId))
            return nullptr;
    }
    auto* handler = new CEventHandler(kMomentOwner);
    handler->LoadCode(codeId);
    return handler;
}

// The timeline of one record, or null with the reader failed.
CTimeLine* LoadRecord(GameDataReader* reader, uint32_t record)
{
    const int32_t count = GameDataReader_I32At(reader, record + kRecordMomentCount);
    if (reader->failed)
        return nullptr;
    if (count < 0)
    {
        GameDataReader_Fail(reader, "timeline moment count below zero");
        return nullptr;
    }
    const uint32_t moments = record + kRecordMoments;
    if (!GameDataReader_CheckAt(reader, moments, uint64_t(count) * kMomentSize))
        return nullptr;
    auto* timeline = new CTimeLine();
    if (!timeline->ReserveForLoad(count))
    {
        GameDataReader_Fail(reader, "timeline moments out of memory");
        delete timeline;
        return nullptr;
    }
    for (int32_t k = 0; k < count; k++)
    {
        const uint32_t moment = moments + uint32_t(k) * kMomentSize;
        const int32_t step = GameDataReader_I32At(reader, moment);
        CEventHandler* handler = LoadMomentCode(reader, GameDataReader_U32At(reader, moment + kWord));
        if (handler == nullptr)
        {
            delete timeline;
            return nullptr;
        }
        timeline->AppendLoaded(step, handler);
    }
    return timeline;
}

bool Fail()
{
    TimeLine_FreeAll();
    return false;
}
} // namespace

bool TimeLine_Load(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (reader.failed || !GameDataReader_CheckCount(&reader, kWord, count, kWord))
        return Fail();
    if (!TimeLineTable_SizeForLoad(static_cast<int32_t>(count)))
    {
        GameDataReader_Fail(&reader, "timeline table out of memory");
        return Fail();
    }
    for (uint32_t i = 0; i < count; i++)
    {
        const uint32_t record = GameDataReader_U32(&reader, kWord + i * kWord);
        if (record == 0)
            continue;
        const char* name = GameDataReader_String(&reader, GameDataReader_U32At(&reader, record + kRecordName));
        CTimeLine* timeline = reader.failed ? nullptr : LoadRecord(&reader, record);
        if (timeline == nullptr)
            return Fail();
        TimeLineTable_SetLoaded(static_cast<int32_t>(i), timeline, name);
    }
    return true;
}
