// FUNC: the function names the byte code calls, resolved to ids and patched
// into each call, and the code-locals table; GLOB and VLEN: the code ids of
// the global-initialisation and game-end code.
#include "Files/Runner/GameDataCode.h"

#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameDataCodeParts.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr uint32_t kWordSize = 4;
// Record: name, use count, first use.
constexpr uint32_t kFuncRecordUsesAt = 4;
constexpr uint32_t kFuncRecordFirstUseAt = 8;

struct CodeIdList
{
    int32_t* ids; // engine allocator
    int32_t count;
};
CodeIdList s_GameEnd = {};

bool ReportUnknown(const char* name)
{
    g_pConsole->Output(kLoadUnknownFunctionText, name != nullptr ? name : "");
    return false;
}

bool LoadRecord(GameDataReader* reader, uint32_t at, const UseChainRule& rule)
{
    const char* name = GameDataReader_String(reader, GameDataReader_U32(reader, at));
    if (reader->failed)
        return false;
    int32_t id = kFunctionIdNone;
    if (!Function_FindByName(name, &id) || id < 0)
        return ReportUnknown(name);
    return GameData_PatchUseChain(reader, GameDataReader_U32(reader, at + kFuncRecordFirstUseAt),
                                  GameDataReader_U32(reader, at + kFuncRecordUsesAt), id, rule);
}

bool LoadNewLayout(GameDataReader* reader)
{
    const uint32_t count = GameDataReader_U32(reader, 0);
    if (!GameDataReader_CheckCount(reader, kWordSize, count, kFuncRecordLength))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!LoadRecord(reader, kWordSize + i * kFuncRecordLength, kFunctionChainNew))
            return false;
    }
    // The rest of the chunk is the code-locals table, which bounds its own
    // reads by the size given.
    const uint32_t tableAt = kWordSize + count * kFuncRecordLength;
    Code_LoadLocalsTable(reader->image + reader->start + tableAt, reader->length - tableAt, reader->image,
                         reader->imageSize);
    return true;
}

bool LoadOldLayout(GameDataReader* reader)
{
    for (uint32_t at = 0; reader->length - at >= kFuncRecordLength; at += kFuncRecordLength)
    {
        if (!LoadRecord(reader, at, kFunctionChainOld))
            return false;
    }
    return true;
}

// The count word and the ids after it, each checked as a code id. The list is
// a new engine allocation (null when empty); false on bad data.
bool ReadCodeIds(const GameDataChunk& chunk, CodeIdList* list)
{
    *list = {};
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (!GameDataReader_CheckCount(&reader, kWordSize, count, kWordSize))
        return false;
    if (count == 0)
        return true;
    auto* ids = static_cast<int32_t*>(ZK_ALLOC(sizeof(int32_t) * count));
    if (ids == nullptr)
    {
        GameDataReader_Fail(&reader, "code id list: out of memory");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ids[i] = GameDataReader_I32(&reader, kWordSize + i * kWordSize);
        if (!GameData_CheckCodeId(&reader, ids[i]))
        {
            ZK_FREE(ids);
            return false;
        }
    }
    *list = {ids, static_cast<int32_t>(count)};
    return true;
}

} // namespace

bool Function_LoadReferencesLayout(const GameDataChunk& chunk, bool newLayout)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    return newLayout ? LoadNewLayout(&reader) : LoadOldLayout(&reader);
}

bool Function_LoadReferences(const GameDataChunk& chunk)
{
    return Function_LoadReferencesLayout(chunk, GameData_IsFormatAbove14());
}

bool GlobalInit_Load(const GameDataChunk& chunk)
{
    CodeIdList list = {};
    if (!ReadCodeIds(chunk, &list))
        return false;
    Script_SetGlobalInitCodes(list.ids, list.count);
    ZK_FREE(list.ids);
    return true;
}

bool GameEnd_Load(const GameDataChunk& chunk)
{
    GameEnd_Reset();
    return ReadCodeIds(chunk, &s_GameEnd);
}

int32_t GameEnd_Count()
{
    return s_GameEnd.count;
}

int32_t GameEnd_CodeId(int32_t index)
{
    if (index < 0 || index >= s_GameEnd.count)
        return kCodeIdNone;
    return s_GameEnd.ids[index];
}

void GameEnd_Reset()
{
    ZK_FREE(s_GameEnd.ids);
    s_GameEnd = {};
}
