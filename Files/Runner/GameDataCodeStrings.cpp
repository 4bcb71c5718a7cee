// STRG: the game's string table. Each entry is the file offset of a 32-bit
// length followed by the text and its NUL; the table is read in place.
#include "Files/Runner/GameDataCode.h"

#include "Files/Base/Console.h"
#include "Files/Runner/GameDataCodeParts.h"

#include <cstdio>

namespace
{

constexpr uint32_t kWordSize = 4;
constexpr size_t kFailTextSize = 64;

struct StringTable
{
    int32_t count;
    uint32_t offsetsAt; // file offset of the first entry
};
StringTable s_Strings = {};

uint32_t ImageU32(uint32_t at)
{
    const uint8_t* p = g_GameDataImage.base + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The entry's length word, text and NUL lie inside the image and the NUL is
// where the length says.
bool CheckEntry(GameDataReader* reader, uint32_t index, uint32_t entryAt)
{
    const uint32_t length = GameDataReader_U32At(reader, entryAt);
    const uint64_t textAt = uint64_t(entryAt) + kWordSize;
    if (!reader->failed && textAt <= UINT32_MAX &&
        GameDataReader_CheckAt(reader, static_cast<uint32_t>(textAt), uint64_t(length) + 1) &&
        reader->image[textAt + length] == 0)
        return true;
    char what[kFailTextSize];
    std::snprintf(what, sizeof(what), "string %u is not a terminated text", index);
    GameDataReader_Fail(reader, what);
    return false;
}

} // namespace

bool Strings_FirstPass(const GameDataChunk& chunk)
{
    g_pStartupConsole->Output("ID_STRG\n");
    Strings_Reset();
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (!GameDataReader_CheckCount(&reader, kWordSize, count, kWordSize))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!CheckEntry(&reader, i, GameDataReader_U32(&reader, kWordSize + i * kWordSize)))
            return false;
    }
    s_Strings.count = static_cast<int32_t>(count);
    s_Strings.offsetsAt = chunk.dataOffset + kWordSize;
    return true;
}

int32_t Strings_Count()
{
    return g_GameDataImage.base != nullptr ? s_Strings.count : 0;
}

const char* Strings_Get(int32_t index, uint32_t* length)
{
    if (length != nullptr)
        *length = 0;
    if (index < 0 || index >= Strings_Count())
        return nullptr;
    const uint32_t entryAt = ImageU32(s_Strings.offsetsAt + static_cast<uint32_t>(index) * kWordSize);
    if (length != nullptr)
        *length = ImageU32(entryAt);
    return reinterpret_cast<const char*>(g_GameDataImage.base + entryAt + kWordSize);
}

void Strings_Reset()
{
    s_Strings = {};
}
