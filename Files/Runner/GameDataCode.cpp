// The checks the code chunks share: use chains through the byte code and code
// ids, and forgetting what the loaders recorded.
#include "Files/Runner/GameDataCode.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameDataCodeParts.h"

#include <cstdio>

namespace
{

constexpr uint32_t kWordBits = 32;
constexpr uint32_t kWordSize = 4;
constexpr size_t kFailTextSize = 96;

// The low `bits` of a word as a signed number.
int64_t SignedLowBits(uint32_t word, uint32_t bits)
{
    const uint32_t shift = kWordBits - bits;
    return static_cast<int64_t>(static_cast<int32_t>(word << shift) >> shift);
}

uint32_t LoadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

bool GameData_PatchUseChain(GameDataReader* reader, uint32_t firstUse, uint32_t useCount, int32_t id,
                            const UseChainRule& rule)
{
    if (useCount == 0)
        return !reader->failed;
    // Each use is a word of its own: a longer chain can only be a loop.
    if (useCount > reader->imageSize / kWordSize)
    {
        GameDataReader_Fail(reader, "use count larger than the image");
        return false;
    }
    int64_t use = firstUse;
    for (uint32_t i = 0; i < useCount; ++i)
    {
        const int64_t wordAt = use + rule.wordOffset;
        if (wordAt > int64_t(UINT32_MAX))
        {
            GameDataReader_Fail(reader, "use offset outside the image");
            return false;
        }
        uint8_t* word = GameDataReader_Patch(reader, static_cast<uint32_t>(wordAt), kWordSize);
        if (word == nullptr)
            return false;
        const uint32_t old = LoadU32(word);
        GameData_StoreU32(word, (old & rule.keepMask) | (static_cast<uint32_t>(id) & rule.valueMask));
        use += SignedLowBits(old, rule.distanceBits);
        if (use < 0 && i + 1 < useCount)
        {
            GameDataReader_Fail(reader, "use offset outside the image");
            return false;
        }
    }
    return true;
}

bool GameData_CheckCodeId(GameDataReader* reader, int32_t codeId)
{
#ifdef NDEBUG
    (void)reader;
    (void)codeId;
    return true;
#else
    if (codeId == kCodeIdNone || !CompiledCode_IsInstalled())
        return true;
    const uint32_t index = static_cast<uint32_t>(codeId) & kCodeIdIndexMask;
    if (index < static_cast<uint32_t>(CompiledCode_Count()))
        return true;
    char what[kFailTextSize];
    std::snprintf(what, sizeof(what), "code id %d outside the compiled-code table of %d", codeId, CompiledCode_Count());
    GameDataReader_Fail(reader, what);
    return false;
#endif
}

void GameDataCode_Free()
{
    Strings_Reset();
    VARI_Reset();
    Code_Reset();
    VM_ForgetVerifiedCode();
    GameEnd_Reset();
    // Its names are copies; the table itself was read from the image.
    Code_FreeLocalsTable();
    // The code records the rooms and placements were given: bound to this
    // image's byte code and names, they must not outlive it (rooms only share
    // them and are freed first).
    Code_FreeTable();
    // Prepared byte code belongs to this image too.
    VM_PreparedCodeMap_Free();
}
