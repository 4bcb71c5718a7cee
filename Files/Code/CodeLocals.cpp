// The code-locals table: per code unit, the names of its locals, loaded from
// the function-reference chunk. Kept until exit; nothing reads it yet.
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"

#include <cstring>

CodeLocalsEntry* g_pCodeLocals;
int32_t g_CodeLocalsCount;

namespace
{

constexpr size_t kWordSize = 4;

struct LocalsReader
{
    const uint8_t* data;
    size_t size;
    size_t position;
    const uint8_t* base;
    size_t baseSize;

    bool Word(uint32_t* out)
    {
        if (size - position < kWordSize)
            return false;
        *out = uint32_t(data[position]) | uint32_t(data[position + 1]) << 8 | uint32_t(data[position + 2]) << 16 |
               uint32_t(data[position + 3]) << 24;
        position += kWordSize;
        return true;
    }

    // A copy of the text at `offset` of the image; null for offset 0, and for
    // an offset whose text does not end inside the image.
    char* Text(uint32_t offset) const
    {
        if (offset == 0 || base == nullptr || offset >= baseSize)
            return nullptr;
        const void* end = memchr(base + offset, 0, baseSize - offset);
        if (end == nullptr)
            return nullptr;
        return String_Duplicate(reinterpret_cast<const char*>(base + offset));
    }
};

bool ReadEntry(LocalsReader* reader, CodeLocalsEntry* entry)
{
    uint32_t count = 0;
    uint32_t nameOffset = 0;
    if (!reader->Word(&count) || !reader->Word(&nameOffset))
        return false;
    // Each local takes two words; a count the data cannot hold is refused.
    if (count > (reader->size - reader->position) / (2 * kWordSize))
        return false;
    entry->codeName = reader->Text(nameOffset);
    entry->count = int32_t(count);
    entry->localNames = count > 0 ? static_cast<char**>(Code_MemAlloc(sizeof(char*) * count)) : nullptr;
    for (uint32_t j = 0; j < count; ++j)
    {
        uint32_t localIndex = 0;
        uint32_t localName = 0;
        reader->Word(&localIndex);
        reader->Word(&localName);
        // The pair's own index is not kept: the j-th pair names local j.
        if (entry->localNames != nullptr)
            entry->localNames[j] = reader->Text(localName);
    }
    if (entry->localNames == nullptr)
        entry->count = 0;
    return true;
}

} // namespace

void Code_FreeLocalsTable()
{
    for (int32_t i = 0; i < g_CodeLocalsCount; ++i)
    {
        CodeLocalsEntry& entry = g_pCodeLocals[i];
        for (int32_t j = 0; j < entry.count; ++j)
            Code_MemFree(entry.localNames[j]);
        Code_MemFree(entry.localNames);
        Code_MemFree(entry.codeName);
    }
    Code_MemFree(g_pCodeLocals);
    g_pCodeLocals = nullptr;
    g_CodeLocalsCount = 0;
}

void Code_LoadLocalsTable(const uint8_t* table, size_t tableSize, const uint8_t* base, size_t baseSize)
{
    Code_FreeLocalsTable();
    LocalsReader reader{table, table != nullptr ? tableSize : 0, 0, base, baseSize};
    uint32_t count = 0;
    // Every entry takes at least two words.
    if (!reader.Word(&count) || count == 0 || count > (reader.size - reader.position) / (2 * kWordSize))
        return;
    g_pCodeLocals = static_cast<CodeLocalsEntry*>(Code_MemAlloc(sizeof(CodeLocalsEntry) * count));
    if (g_pCodeLocals == nullptr)
        return;
    memset(g_pCodeLocals, 0, sizeof(CodeLocalsEntry) * count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!ReadEntry(&reader, &g_pCodeLocals[i]))
            break;
        ++g_CodeLocalsCount;
    }
}
