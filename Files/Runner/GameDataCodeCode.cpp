// CODE: the code entries of the byte code. The first pass hands the entry
// table to the code records (only when the scripts are not compiled in); the
// main pass converts byte code of the older instruction set in place.
#include "Files/Runner/GameDataCode.h"

#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameDataCodeParts.h"

#include <cstdio>

namespace
{

constexpr uint32_t kWordSize = 4;
constexpr size_t kFailTextSize = 64;

// Instruction word: opcode in bits 24 to 28, operand flag bit 30, operand
// type in bits 16 to 23, comparison kind in bits 8 to 15.
constexpr uint32_t kOpcodeShift = 24;
constexpr uint32_t kOpcodeMask = 0x1Fu;
constexpr uint32_t kOperandFlag = 1u << 30;
constexpr uint32_t kOperandTypeShift = 16;
constexpr uint32_t kOperandTypeMask = 0xFFu;
constexpr uint32_t kCompareKindShift = 8;
constexpr uint32_t kCompareKindMask = 0xFFu;
constexpr uint32_t kTopByteShift = 24;
// The newer set has one comparison instruction; the older set's six
// comparisons 17..22 become it, their kind being the old top byte minus this.
constexpr uint32_t kCompareOpcode = 21;
constexpr uint32_t kCompareKindBase = 16;
// Older opcode -> newer opcode.
constexpr uint8_t kOldOpcodeMap[kOpcodeMask + 1] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                    20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

bool s_CodePresent = false;

uint32_t LoadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The scripts are compiled in when the installed link record carries a code
// table. A program whose link record has none (a byte-code game's) runs the
// byte code of the entries.
bool ScriptsCompiledIn()
{
    return CompiledCode_IsInstalled();
}

// One older entry {name, length} with its byte code right after it.
bool ConvertEntry(GameDataReader* reader, uint32_t index, uint32_t entryAt)
{
    const uint64_t codeAt = uint64_t(entryAt) + kCodeEntrySizeOld;
    if (!GameDataReader_CheckAt(reader, entryAt, kCodeEntrySizeOld) || codeAt > UINT32_MAX)
    {
        char what[kFailTextSize];
        std::snprintf(what, sizeof(what), "code entry %u outside the image", index);
        GameDataReader_Fail(reader, what);
        return false;
    }
    const uint32_t length = GameDataReader_U32At(reader, entryAt + kCodeEntryLengthOffset);
    if (length == 0)
        return !reader->failed;
    uint8_t* code = GameDataReader_Patch(reader, static_cast<uint32_t>(codeAt), length);
    if (code == nullptr)
        return false;
    Code_ConvertOldByteCode(code, length);
    return true;
}

} // namespace

void Code_ConvertOldByteCode(uint8_t* code, uint32_t length)
{
    uint32_t at = 0;
    while (length - at >= kWordSize)
    {
        const uint32_t word = LoadU32(code + at);
        const uint32_t opcode = kOldOpcodeMap[(word >> kOpcodeShift) & kOpcodeMask];
        uint32_t converted = (word & ~(kOpcodeMask << kOpcodeShift)) | (opcode << kOpcodeShift);
        if (opcode == kCompareOpcode)
        {
            const uint32_t kind = ((word >> kTopByteShift) - kCompareKindBase) & kCompareKindMask;
            converted = (converted & ~(kCompareKindMask << kCompareKindShift)) | (kind << kCompareKindShift);
        }
        GameData_StoreU32(code + at, converted);
        at += kWordSize;
        if ((word & kOperandFlag) == 0)
            continue;
        const auto operand =
            static_cast<uint32_t>(Code_TypeSize(static_cast<int32_t>((word >> kOperandTypeShift) & kOperandTypeMask)));
        if (length - at < operand)
            break;
        at += operand;
    }
}

bool Code_FirstPassVersion(const GameDataChunk& chunk, int32_t formatVersion)
{
    g_pStartupConsole->Output("Code_Load()\n");
    s_CodePresent = true;
    if (ScriptsCompiledIn())
        return true;
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (!GameDataReader_CheckCount(&reader, kWordSize, count, kWordSize))
        return false;
    const CodeChunkView view = {reader.image, reader.imageSize, reader.image + chunk.dataOffset + kWordSize,
                                static_cast<int32_t>(count), formatVersion};
    CodeData_SetChunk(&view);
    return true;
}

bool Code_FirstPass(const GameDataChunk& chunk)
{
    return Code_FirstPassVersion(chunk, GameData_FormatVersion());
}

bool Code_LoadLayout(const GameDataChunk& chunk, bool newLayout)
{
    if (newLayout)
        return true;
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (!GameDataReader_CheckCount(&reader, kWordSize, count, kWordSize))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!ConvertEntry(&reader, i, GameDataReader_U32(&reader, kWordSize + i * kWordSize)))
            return false;
    }
    return true;
}

bool Code_Load(const GameDataChunk& chunk)
{
    return Code_LoadLayout(chunk, GameData_IsFormatAbove14());
}

bool Code_ChunkPresent()
{
    return s_CodePresent;
}

void Code_Reset()
{
    s_CodePresent = false;
    CodeData_SetChunk(nullptr);
}
