// The tag store: interning, per-asset tag lists and the queries over them.
#include "Files/Tags/Tags.h"

#include "Files/Base/Console.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Tags/TagsInternal.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// Turns tag texts into shared pointers and keeps a list of those pointers for each tagged asset.
// Callers' strings pass through InternCopy and Tags_Intern, which swap them for the stored texts,
// so the list code compares pointers instead of characters. Adding may enter new texts, while
// removal and queries look up known ones only. Two global maps hold the state, and their delete
// callbacks, set in Tags_EnsureMaps, free what the entries own.
TagNameMap g_TagNames = {};
AssetTagMap g_AssetTags = {};

namespace
{

void FreeList(TagList* list)
{
    if (list == nullptr)
        return;
    ZK_FREE(list->tags);
    ZK_FREE(list);
}

void OnNameRemoved(const char**, TagNameMap::Entry* entry)
{
    // Only run-time copies are freed; a borrowed text points into the loaded game data. The
    // entry's key is the same pointer as its text, so one free covers both.
    if (entry->value.owned)
        ZK_FREE(const_cast<char*>(entry->value.text));
}

void OnListRemoved(int32_t*, AssetTagMap::Entry* entry)
{
    FreeList(entry->value);
}

bool ListHolds(const TagList* list, const char* tag)
{
    for (int32_t i = 0; i < list->count; ++i)
        if (list->tags[i] == tag)
            return true;
    return false;
}

TagList* FindList(int32_t key)
{
    AssetTagMap::Entry* entry = g_AssetTags.Find(key);
    return entry != nullptr ? entry->value : nullptr;
}

// A copy of the caller's tags, interned: known tags only unless `add`.
// Null (and *kept 0) when none is kept.
const char** InternCopy(const char* const* tags, int32_t count, bool add, int32_t* kept)
{
    *kept = 0;
    if (tags == nullptr || count <= 0)
        return nullptr;
    auto* copy = static_cast<const char**>(ZK_ALLOC(sizeof(const char*) * size_t(count)));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, tags, sizeof(const char*) * size_t(count));
    *kept = Tags_Intern(copy, count, add);
    if (*kept == 0)
    {
        ZK_FREE(copy);
        return nullptr;
    }
    return copy;
}

bool ListHoldsAny(const TagList* list, const char* const* tags, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (ListHolds(list, tags[i]))
            return true;
    return false;
}

// Appends to a growing result array (doubling from its first capacity).
template <typename T> bool Append(T** items, int32_t* count, int32_t* capacity, T item)
{
    // Capacities run 256, 512, 1024. When growth fails, the array, count and capacity keep their
    // old values, so the caller can still return what it has gathered.
    if (*count == *capacity)
    {
        int32_t grown = *capacity == 0 ? kTagsResultInitialCapacity : *capacity * 2;
        auto* bigger = static_cast<T*>(ZK_REALLOC(*items, sizeof(T) * size_t(grown)));
        if (bigger == nullptr)
            return false;
        *items = bigger;
        *capacity = grown;
    }
    (*items)[(*count)++] = item;
    return true;
}

} // namespace

int32_t Tags_AssetKey(int32_t index, int32_t type)
{
    // Type 2 with index 5 gives 0x02000005. A type of 128 or more makes the key negative, so code
    // that splits a key casts it to uint32_t before shifting.
    return static_cast<int32_t>(((uint32_t(type) & kTagsAssetTypeMask) << kTagsAssetTypeShift) |
                                (uint32_t(index) & kTagsAssetIndexMask));
}

bool Tags_EnsureMaps()
{
    if (g_TagNames.entries == nullptr)
    {
        if (!g_TagNames.Init(kTagsInitialCapacity))
            return false;
        g_TagNames.deleteCallback = OnNameRemoved;
    }
    if (g_AssetTags.entries == nullptr)
    {
        if (!g_AssetTags.Init(kTagsInitialCapacity))
            return false;
        g_AssetTags.deleteCallback = OnListRemoved;
    }
    return true;
}

void Tags_Reset()
{
    Tags_Free();
    Tags_EnsureMaps();
}

void Tags_Free()
{
    // Clear runs the callbacks that free the lists and the run-time copies.
    if (g_AssetTags.entries != nullptr)
        g_AssetTags.Clear();
    if (g_TagNames.entries != nullptr)
        g_TagNames.Clear();
    g_AssetTags.Term();
    g_TagNames.Term();
}

const char* Tags_InternBorrowed(const char* text)
{
    if (!Tags_EnsureMaps())
        return nullptr;
    // The map keeps the pointer both as key and as value, so a new `text` must outlive its entry.
    if (TagNameMap::Entry* entry = g_TagNames.Find(text))
        return entry->value.text;
    return g_TagNames.Insert(text, TagName{text, false}) ? text : nullptr;
}

int32_t Tags_Intern(const char** strings, int32_t count, bool add)
{
    if (strings == nullptr || !Tags_EnsureMaps())
        return 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const char* text = strings[i];
        if (text == nullptr)
            continue;
        // The lookup comes before the empty-text test, so an empty name already in the map is
        // kept; only entering a new one is refused.
        if (TagNameMap::Entry* entry = g_TagNames.Find(text))
        {
            // `kept` never passes `i`, so writing in place cannot overwrite a string not yet read.
            // With "a" and "b" known, {"a", null, "b"} becomes {"a", "b", "b"} and the result is
            // 2.
            strings[kept++] = entry->value.text;
            continue;
        }
        if (!add || text[0] == '\0')
            continue;
        size_t length = strlen(text);
        auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
        if (copy == nullptr)
            continue;
        memcpy(copy, text, length + 1);
        // From here the map entry owns the copy. If the insert fails nothing refers to it, so it
        // is freed on the spot.
        if (!g_TagNames.Insert(copy, TagName{copy, true}))
        {
            ZK_FREE(copy);
            continue;
        }
        strings[kept++] = copy;
    }
    return kept;
}

bool TagList_Add(TagList* list, const char* const* tags, int32_t count)
{
    if (list == nullptr || tags == nullptr || count <= 0)
        return false;
    // Room is made for the worst case, in which every tag is new. With 3 tags in 3 slots, adding 2
    // makes 5 slots; if one of them is already held, the count ends at 4.
    int32_t needed = list->count + count;
    if (list->capacity < needed)
    {
        auto* grown = static_cast<const char**>(ZK_ALLOC(sizeof(const char*) * size_t(needed)));
        if (grown == nullptr)
            return false;
        if (list->count > 0)
            memcpy(grown, list->tags, sizeof(const char*) * size_t(list->count));
        // The old array goes before the loop below reads `tags`, so `tags` must not point into
        // this list's own array.
        ZK_FREE(list->tags);
        list->tags = grown;
        list->capacity = needed;
    }
    int32_t before = list->count;
    for (int32_t i = 0; i < count; ++i)
        if (tags[i] != nullptr && !ListHolds(list, tags[i]))
            list->tags[list->count++] = tags[i];
    return list->count > before;
}

bool Tags_AddToAsset(int32_t index, int32_t type, const char* const* tags, int32_t count)
{
    if (index < 0 || !Tags_EnsureMaps())
        return false;
    int32_t key = Tags_AssetKey(index, type);
    TagList* list = FindList(key);
    if (list == nullptr)
    {
        list = static_cast<TagList*>(ZK_ALLOC_ZEROED(sizeof(TagList)));
        if (list == nullptr)
            return false;
        if (!g_AssetTags.Insert(key, list))
        {
            FreeList(list);
            return false;
        }
    }
    // A list made above stays in the map even when no tag is kept, so the asset then has an empty
    // list rather than none.
    int32_t kept = 0;
    const char** interned = InternCopy(tags, count, true, &kept);
    bool grew = TagList_Add(list, interned, kept);
    ZK_FREE(interned);
    return grew;
}

bool Tags_RemoveFromAsset(int32_t index, int32_t type, const char* const* tags, int32_t count)
{
    if (index < 0)
        return false;
    TagList* list = FindList(Tags_AssetKey(index, type));
    if (list == nullptr)
        return false;
    int32_t kept = 0;
    const char** interned = InternCopy(tags, count, false, &kept);
    bool removed = false;
    for (int32_t t = 0; t < kept; ++t)
    {
        for (int32_t i = 0; i < list->count; ++i)
        {
            if (list->tags[i] != interned[t])
                continue;
            // Order is not kept: the last entry fills the hole.
            list->tags[i] = list->tags[--list->count];
            removed = true;
            // One hit is enough because a list holds no duplicates. Removing B from {A, B, C, D}
            // leaves {A, D, C}.
            break;
        }
    }
    ZK_FREE(interned);
    return removed;
}

bool Tags_ClearAsset(int32_t index, int32_t type)
{
    if (index < 0)
        return false;
    TagList* list = FindList(Tags_AssetKey(index, type));
    if (list == nullptr)
        return false;
    // The array and its capacity stay for later adds. The asset still has a list, so
    // Tags_GetAssetTags gives an empty one, not null.
    list->count = 0;
    return true;
}

const TagList* Tags_GetAssetTags(int32_t index, int32_t type)
{
    return FindList(Tags_AssetKey(index, type));
}

bool Tags_AssetHasTags(int32_t index, int32_t type, const char* const* tags, int32_t count, bool all)
{
    const TagList* list = FindList(Tags_AssetKey(index, type));
    if (list == nullptr)
        return false;
    int32_t kept = 0;
    const char** interned = InternCopy(tags, count, false, &kept);
    if (kept == 0)
        return all;
    // Starts as the answer for a loop that finds nothing decisive. If the asset holds {A, B} and
    // {A, C} is asked, `all` stops at C with false, while the other mode stops at A with true.
    bool result = all;
    for (int32_t i = 0; i < kept; ++i)
    {
        bool holds = ListHolds(list, interned[i]);
        if (all && !holds)
        {
            result = false;
            break;
        }
        if (!all && holds)
        {
            result = true;
            break;
        }
    }
    ZK_FREE(interned);
    return result;
}

int32_t* Tags_GetAssetIds(const char* const* tags, int32_t count, int32_t type, int32_t* outCount)
{
    *outCount = 0;
    int32_t kept = 0;
    const char** interned = InternCopy(tags, count, false, &kept);
    if (kept == 0)
        return nullptr;
    int32_t* ids = nullptr;
    int32_t capacity = 0;
    // A nonzero `kept` means Tags_Intern got past Tags_EnsureMaps, so both maps exist by the time
    // of this walk.
    for (const AssetTagMap::Entry& entry : g_AssetTags)
    {
        int32_t assetType = static_cast<int32_t>((uint32_t(entry.key) >> kTagsAssetTypeShift) & kTagsAssetTypeMask);
        if (type != -1 && type != assetType)
            continue;
        // A failed append ends the walk, and the ids gathered so far are returned. Known tags that
        // no matching asset holds give null with a count of 0.
        if (ListHoldsAny(entry.value, interned, kept) &&
            !Append(&ids, outCount, &capacity, static_cast<int32_t>(uint32_t(entry.key) & kTagsAssetIndexMask)))
            break;
    }
    ZK_FREE(interned);
    return ids;
}

const char** Tags_GetAssetNames(const char* const* tags, int32_t count, int32_t* outCount)
{
    *outCount = 0;
    int32_t kept = 0;
    const char** interned = InternCopy(tags, count, false, &kept);
    if (kept == 0)
        return nullptr;
    const char** names = nullptr;
    int32_t capacity = 0;
    for (const AssetTagMap::Entry& entry : g_AssetTags)
    {
        if (!ListHoldsAny(entry.value, interned, kept))
            continue;
        int32_t assetType = static_cast<int32_t>((uint32_t(entry.key) >> kTagsAssetTypeShift) & kTagsAssetTypeMask);
        const char* name = Asset_GetName(static_cast<int32_t>(uint32_t(entry.key) & kTagsAssetIndexMask), assetType);
        if (name != nullptr && !Append(&names, outCount, &capacity, name))
            break;
    }
    ZK_FREE(interned);
    return names;
}

void TagList_Join(const TagList* list, char* out)
{
    size_t used = 0;
    constexpr size_t kLimit = kTagsJoinBufferSize - 1;
    out[0] = '\0';
    if (list == nullptr)
        return;
    // At most 2047 bytes go out before the NUL, so a long join is cut at that byte, possibly
    // inside a tag. The tags "hud" and "boss" give "hud,boss" with `used` at 8.
    for (int32_t i = 0; i < list->count && used < kLimit; ++i)
    {
        if (i > 0)
            out[used++] = ',';
        for (const char* c = list->tags[i]; *c != '\0' && used < kLimit; ++c)
            out[used++] = *c;
    }
    out[used] = '\0';
}
