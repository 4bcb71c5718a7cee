// Reading the TAGS chunk, and the console dump of the store.
#include "Files/Base/Console.h"
#include "Files/Tags/Tags.h"
#include "Files/Tags/TagsInternal.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Builds the store from the chunk and prints it for debugging. Tags_Load empties the store, checks
// the version, then moves one position through the chunk's name table and asset table, whose
// entries are offsets into the image. A bad read ends in Corrupt, which empties the store again
// and so discards a half-done load. The names stay in the image and are not copied, so the image
// must outlive the store's contents.
constexpr uint32_t kWordSize = 4;
// An asset record's fixed words: key and tag count.
constexpr uint32_t kAssetRecordHead = 2 * kWordSize;

// Bounds-checked little-endian reads over one byte range.
struct WordReader
{
    const uint8_t* bytes;
    size_t size;

    bool Read(size_t offset, uint32_t* out) const
    {
        // Subtracting avoids the overflow that offset + 4 could have. With size 10, offset 8
        // leaves only 2 bytes and fails.
        if (offset > size || size - offset < kWordSize)
            return false;
        memcpy(out, bytes + offset, kWordSize);
        return true;
    }
};

// A NUL-terminated name at `offset` inside the image, or null.
const char* NameAt(const WordReader& image, uint32_t offset)
{
    // An offset equal to the size is refused too, since even an empty name needs its NUL byte.
    if (offset >= image.size)
        return nullptr;
    const void* end = memchr(image.bytes + offset, '\0', image.size - offset);
    return end != nullptr ? reinterpret_cast<const char*>(image.bytes + offset) : nullptr;
}

// Reports the fault and leaves the store empty; always false.
bool Corrupt(const char* what)
{
    g_pConsole->Output("TAGS chunk is corrupt: %s\n", what);
    Tags_Reset();
    return false;
}

int32_t CorruptChunk(const char* what)
{
    Corrupt(what);
    return 0;
}

bool LoadNames(const WordReader& chunk, const WordReader& image, size_t* at)
{
    uint32_t count = 0;
    if (!chunk.Read(*at, &count))
        return Corrupt("tag count");
    *at += kWordSize;
    // A count larger than the chunk can hold fails at the first read past the end, so it needs no
    // check of its own. With 2 names the count sits at 4, the offsets at 8 and 12, and the loop
    // leaves *at on 16, where the asset count follows.
    for (uint32_t i = 0; i < count; ++i, *at += kWordSize)
    {
        uint32_t offset = 0;
        if (!chunk.Read(*at, &offset))
            return Corrupt("tag name table");
        const char* name = NameAt(image, offset);
        if (name == nullptr)
            return Corrupt("tag name");
        // An equal name entered before keeps its entry; the image pointer is
        // never freed either way.
        if (g_TagNames.Find(name) == nullptr && !g_TagNames.Insert(name, TagName{name, false}))
            return Corrupt("out of memory");
    }
    return true;
}

bool LoadRecord(const WordReader& image, uint32_t offset)
{
    uint32_t key = 0;
    uint32_t count = 0;
    if (offset == 0 || !image.Read(offset, &key) || !image.Read(size_t(offset) + kWordSize, &count))
        return Corrupt("asset record");
    size_t tagsAt = size_t(offset) + kAssetRecordHead;
    // The two reads above prove that tagsAt lies within the image, so the subtraction cannot wrap.
    // With 100 bytes and tagsAt 88, at most 3 tags fit.
    if (count > (image.size - tagsAt) / kWordSize)
        return Corrupt("asset tag count");
    auto* list = static_cast<TagList*>(ZK_ALLOC_ZEROED(sizeof(TagList)));
    if (list == nullptr)
        return Corrupt("out of memory");
    if (count > 0)
        list->tags = static_cast<const char**>(ZK_ALLOC_ZEROED(sizeof(const char*) * count));
    list->capacity = list->tags != nullptr ? static_cast<int32_t>(count) : 0;
    // The list enters the map before it is filled, so a later Corrupt frees it through the map; it
    // must not be touched after that.
    if (!g_AssetTags.Insert(static_cast<int32_t>(key), list))
    {
        ZK_FREE(list->tags);
        ZK_FREE(list);
        return Corrupt("out of memory");
    }
    for (uint32_t i = 0; i < uint32_t(list->capacity); ++i)
    {
        uint32_t nameOffset = 0;
        // The result needs no test, because the count check above already proved that every one of
        // these words is inside the image.
        image.Read(tagsAt + size_t(i) * kWordSize, &nameOffset);
        if (nameOffset == 0)
            continue; // a null entry
        const char* name = NameAt(image, nameOffset);
        if (name == nullptr)
            return Corrupt("asset tag name");
        // Through the name map, so that every tag of the store compares by
        // one pointer whatever the record's offsets were.
        const char* interned = Tags_InternBorrowed(name);
        if (interned != nullptr && !TagList_Add(list, &interned, 1))
            continue;
    }
    return true;
}

} // namespace

int32_t Tags_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base, size_t imageSize)
{
    Tags_Reset();
    if (chunk == nullptr || base == nullptr)
        return CorruptChunk("no data");
    WordReader data{chunk, length};
    WordReader image{base, imageSize};
    uint32_t version = 0;
    if (!data.Read(0, &version))
        return CorruptChunk("version");
    if (version != kTagsVersion)
    {
        g_pConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int>(version),
                           static_cast<int>(kTagsVersion));
        // The reset at the top has already emptied the store, so a wrong version only reports and
        // leaves.
        return 0;
    }
    size_t at = kWordSize;
    if (!LoadNames(data, image, &at))
        return 0;
    uint32_t assets = 0;
    if (!data.Read(at, &assets))
        return CorruptChunk("asset count");
    at += kWordSize;
    for (uint32_t i = 0; i < assets; ++i, at += kWordSize)
    {
        uint32_t offset = 0;
        if (!data.Read(at, &offset))
            return CorruptChunk("asset table");
        if (!LoadRecord(image, offset))
            return 0;
    }
    return 1;
}

void Tags_DebugDump()
{
    g_pConsole->Output("--- all tag names ----\n");
    // The cast keeps the low 32 bits of the address, so on a 64-bit platform two tags could print
    // the same number.
    for (const TagNameMap::Entry& entry : g_TagNames)
        g_pConsole->Output("%x: %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry.value.text)),
                           entry.value.text);
    g_pConsole->Output("--- all asset tags ----\n");
    char joined[kTagsJoinBufferSize];
    for (const AssetTagMap::Entry& entry : g_AssetTags)
    {
        TagList_Join(entry.value, joined);
        g_pConsole->Output("%x:%s\n", static_cast<unsigned>(entry.key), joined);
    }
}
