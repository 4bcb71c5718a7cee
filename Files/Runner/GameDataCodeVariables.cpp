// VARI: the game's variable names, entered into the variable registry, and
// the patching of each variable's uses in the byte code with its id.
#include "Files/Runner/GameDataCode.h"

#include "Files/Base/Console.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Runner/GameDataCodeParts.h"

namespace
{

constexpr uint32_t kWordSize = 4;
// Newer head: global count, instance-variable count, largest local count.
constexpr uint32_t kVariGlobalCountAt = 0;
constexpr uint32_t kVariInstanceCountAt = 4;
constexpr uint32_t kVariLocalCountAt = 8;
// Newer record: name, two words not read, use count, first use.
constexpr uint32_t kVariRecordUsesAt = 12;
constexpr uint32_t kVariRecordFirstUseAt = 16;
// Older record: name, use count, first use.
constexpr uint32_t kVariOldRecordUsesAt = 4;
constexpr uint32_t kVariOldRecordFirstUseAt = 8;
// The name tables are sized for (chunk length + this) / record length.
constexpr uint32_t kVariTableSizeRounding = 7;

struct VariableCounts
{
    int32_t globals;
    int32_t instances;
    int32_t locals;
    uint32_t chunkOffset;
    uint32_t chunkWords;
};
VariableCounts s_Counts = {};

bool ReportUnknown(const char* name)
{
    g_pConsole->Output(kLoadUnknownVariableText, name != nullptr ? name : "");
    return false;
}

// The three counts of the newer head; each sizes tables or the slots of new
// objects, so a count no game could have is refused.
bool RecordCounts(GameDataReader* reader)
{
    const uint32_t globals = GameDataReader_U32(reader, kVariGlobalCountAt);
    const uint32_t instances = GameDataReader_U32(reader, kVariInstanceCountAt);
    const uint32_t locals = GameDataReader_U32(reader, kVariLocalCountAt);
    if (reader->failed)
        return false;
    if (globals > kGameDataVariableCountLimit || instances > kGameDataVariableCountLimit ||
        locals > kGameDataVariableCountLimit)
    {
        GameDataReader_Fail(reader, "variable counts out of range");
        return false;
    }
    s_Counts.globals = static_cast<int32_t>(globals);
    s_Counts.instances = instances == 0 ? kVariDefaultInstanceCount : static_cast<int32_t>(instances);
    s_Counts.locals = static_cast<int32_t>(locals);
    ZkObjectBase_SetNewObjectSlotCount(s_Counts.instances);
    return true;
}

bool LoadNewLayout(GameDataReader* reader)
{
    if (!RecordCounts(reader))
        return false;
    Variable_InitTables(s_Counts.globals,
                        static_cast<int32_t>((reader->length + kVariTableSizeRounding) / kVariRecordLength));
    for (uint32_t at = kVariHeadLength; reader->length - at >= kVariRecordLength; at += kVariRecordLength)
    {
        const uint32_t nameOffset = GameDataReader_U32(reader, at);
        if (nameOffset == 0)
            break;
        const char* name = GameDataReader_String(reader, nameOffset);
        if (name == nullptr)
            return false;
        const int32_t id = Variable_FindOrAdd(name);
        if (id < 0)
            return ReportUnknown(name);
        if (!GameData_PatchUseChain(reader, GameDataReader_U32(reader, at + kVariRecordFirstUseAt),
                                    GameDataReader_U32(reader, at + kVariRecordUsesAt), id, kVariableChainNew))
            return false;
    }
    return !reader->failed;
}

bool LoadOldLayout(GameDataReader* reader)
{
    for (uint32_t at = 0; reader->length - at >= kVariOldRecordLength; at += kVariOldRecordLength)
    {
        const char* name = GameDataReader_String(reader, GameDataReader_U32(reader, at));
        if (reader->failed)
            return false;
        const int32_t id = name != nullptr ? Variable_Resolve(name) : -1;
        if (id < 0)
            return ReportUnknown(name);
        if (!GameData_PatchUseChain(reader, GameDataReader_U32(reader, at + kVariOldRecordFirstUseAt),
                                    GameDataReader_U32(reader, at + kVariOldRecordUsesAt), id, kVariableChainOld))
            return false;
    }
    return !reader->failed;
}

} // namespace

bool VARI_LoadLayout(const GameDataChunk& chunk, bool newLayout)
{
    g_pStartupConsole->Output("VARI_Load()\n");
    s_Counts.chunkOffset = chunk.dataOffset;
    s_Counts.chunkWords = chunk.length / kWordSize;
    if (chunk.length < kVariChunkMinimumLength)
    {
        Variable_InitTables(0, 0);
        return true;
    }
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    return newLayout ? LoadNewLayout(&reader) : LoadOldLayout(&reader);
}

bool VARI_Load(const GameDataChunk& chunk)
{
    return VARI_LoadLayout(chunk, GameData_IsFormatAbove14());
}

int32_t VARI_GlobalCount()
{
    return s_Counts.globals;
}

int32_t VARI_InstanceCount()
{
    return s_Counts.instances;
}

int32_t VARI_LocalCount()
{
    return s_Counts.locals;
}

uint32_t VARI_ChunkOffset()
{
    return s_Counts.chunkOffset;
}

uint32_t VARI_ChunkWords()
{
    return s_Counts.chunkWords;
}

void VARI_Reset()
{
    s_Counts = {};
    ZkObjectBase_SetNewObjectSlotCount(0);
}
