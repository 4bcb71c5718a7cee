// The PATH chunk: {count, count record offsets (0: empty slot)}, each record
// {name offset, kind, closed, precision, point count n, n x {x, y, speed}}.
// Every offset and count is checked against the image before it is used; a
// bad one fails the load with the reader's "bad game data" message and leaves
// the table empty.
#include "Files/Path/Path.h"
#include "Files/Path/PathTableInternal.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr uint32_t kWord = 4;
// Record fields, by byte offset.
constexpr uint32_t kRecordName = 0;
constexpr uint32_t kRecordKind = 4;
constexpr uint32_t kRecordClosed = 8;
constexpr uint32_t kRecordPrecision = 12;
constexpr uint32_t kRecordPointCount = 16;
constexpr uint32_t kRecordPoints = 20;
constexpr uint32_t kPointSize = 12;
static_assert(kPointSize == sizeof(PathPoint));

// The path of one record, or null with the reader failed.
CPathData* LoadRecord(GameDataReader* reader, uint32_t record)
{
    if (!GameDataReader_CheckAt(reader, record, kRecordPoints))
        return nullptr;
    const int32_t kind = GameDataReader_I32At(reader, record + kRecordKind);
    const bool closed = GameDataReader_I32At(reader, record + kRecordClosed) != 0;
    const int32_t precision = GameDataReader_I32At(reader, record + kRecordPrecision);
    const int32_t count = GameDataReader_I32At(reader, record + kRecordPointCount);
    if (count < 0)
    {
        GameDataReader_Fail(reader, "path point count below zero");
        return nullptr;
    }
    const uint32_t at = record + kRecordPoints;
    if (!GameDataReader_CheckAt(reader, at, uint64_t(count) * kPointSize))
        return nullptr;
    PathPoint* points = nullptr;
    if (count > 0)
    {
        points = static_cast<PathPoint*>(ZK_ALLOC(size_t(count) * sizeof(PathPoint)));
        if (points == nullptr)
        {
            GameDataReader_Fail(reader, "path points out of memory");
            return nullptr;
        }
        for (int32_t i = 0; i < count; i++)
        {
            const uint32_t point = at + uint32_t(i) * kPointSize;
            points[i] = {GameDataReader_F32At(reader, point), GameDataReader_F32At(reader, point + kWord),
                         GameDataReader_F32At(reader, point + 2 * kWord)};
        }
    }
    auto* path = new CPathData();
    path->SetLoaded(kind, closed, precision, points, count);
    ZK_FREE(points);
    if (path->GetPointCount() != count)
    {
        GameDataReader_Fail(reader, "path points out of memory");
        delete path;
        return nullptr;
    }
    return path;
}
} // namespace

bool Path_Load(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (reader.failed || !GameDataReader_CheckCount(&reader, kWord, count, kWord))
    {
        Path_FreeAll();
        return false;
    }
    if (!PathTable_SizeForLoad(static_cast<int32_t>(count)))
    {
        GameDataReader_Fail(&reader, "path table out of memory");
        Path_FreeAll();
        return false;
    }
    for (uint32_t i = 0; i < count; i++)
    {
        const uint32_t record = GameDataReader_U32(&reader, kWord + i * kWord);
        if (record == 0)
            continue;
        const char* name = GameDataReader_String(&reader, GameDataReader_U32At(&reader, record + kRecordName));
        CPathData* path = reader.failed ? nullptr : LoadRecord(&reader, record);
        if (path == nullptr)
        {
            Path_FreeAll();
            return false;
        }
        PathTable_SetLoaded(static_cast<int32_t>(i), path, PathTable_CopyName(name));
    }
    return true;
}
