// Script values, ds_maps and ds_lists to JSON nodes and text.
#include "Files/Function/Function_Json.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"
#include "Platform/MemoryManager.h"

#include <json-c/json.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// "%.32g": 32 significant digits of the stored double's exact value.
constexpr int kJsonRealDigits = 32;
constexpr const char kJsonRealPointSuffix[] = ".0";
// Room for "@i64@" + 16 hex digits + "$i64$" + NUL, and for "%p".
constexpr int kJsonSmallTextSize = 64;
// The text json-c writes for a null node.
constexpr const char kJsonNullText[] = "null";

// The structures being converted at the moment; one met again while still
// being converted becomes JSON null, so cyclic data ends.
struct VisitedSet
{
    std::vector<const void*> items;

    // A linear search is enough because the list is as long as the current nesting is deep, not as
    // long as the data.
    bool Contains(const void* object) const
    {
        for (const void* item : items)
        {
            if (item == object)
                return true;
        }
        return false;
    }
};

// Keeps an object in the set for the length of its conversion. Scopes end in reverse order of
// creation, so pop_back removes the matching entry. Since the entry goes away again, an array held
// by two members of one struct is written out twice; null is for one met inside itself.
class VisitScope
{
  public:
    VisitScope(VisitedSet* set, const void* object) : m_set(set) { m_set->items.push_back(object); }
    ~VisitScope() { m_set->items.pop_back(); }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;

  private:
    VisitedSet* m_set;
};

json_object* FromValue(VisitedSet* visited, const RValue* value);

json_object* NewReal(double value)
{
    char text[kJsonRealTextSize];
    Json_FormatReal(value, text, sizeof(text));
    // json-c copies the text and prints it as given. The local buffer may therefore go away, and
    // the quoted infinity and NaN texts come out as JSON strings.
    return json_object_new_double_s(value, text);
}

json_object* NewInt64(int64_t value)
{
    // 2147483647 just misses this range and is written as the real 2147483647.0.
    if (value >= kJsonInt64IntegerMin && value <= kJsonInt64IntegerMax)
        return json_object_new_int(int32_t(value));
    // Doubles from -2^63 up to (not including) 2^63 convert back safely.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // 9007199254740993 (2^53 + 1) rounds to 9007199254740992 as a double, so the comparison fails
    // and it is written as "@i64@20000000000001$i64$". The upper bound has to be tested before the
    // cast, because the largest int64 rounds up to 2^63, which does not fit back.
    const double real = double(value);
    if (real >= -kTwoTo63 && real < kTwoTo63 && int64_t(real) == value)
        return NewReal(real);
    char text[kJsonSmallTextSize];
    snprintf(text, sizeof(text), "%s%" PRIx64 "%s", kJsonInt64Prefix, uint64_t(value), kJsonInt64Suffix);
    return json_object_new_string(text);
}

json_object* NewPointer(const void* pointer)
{
    if (pointer == nullptr)
        return nullptr;
    char text[kJsonSmallTextSize];
    snprintf(text, sizeof(text), "%p", pointer);
    return json_object_new_string(text);
}

// The handle a marked value names; false for a number below 0 or a value
// that holds no number.
bool MarkedHandle(const RValue* value, int32_t* handle)
{
    RValue number = *value;
    // Strips the mark bits from the copy, so RValue_NumberOf sees an ordinary kind. The caller's
    // value keeps its mark.
    number.kind = RValue_Kind(value);
    double real = 0.0;
    if (!RValue_NumberOf(&number, &real) || std::isnan(real))
        return false;
    *handle = Double_ToInt32Saturated(real);
    // 0 is a valid handle; a negative number makes FromMarked write JSON null.
    return *handle >= 0;
}

json_object* FromDsMap(VisitedSet* visited, CDS_Map* map);

json_object* FromDsList(VisitedSet* visited, CDS_List* list)
{
    // Entered before the elements are walked, so a list that contains itself is found in the set
    // and ends as null.
    VisitScope visit(visited, list);
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i)
        json_object_array_add(array, FromValue(visited, list->GetValue(i)));
    return array;
}

json_object* FromMarked(VisitedSet* visited, const RValue* value)
{
    // Held from the lookup to the end of the walk, because the map or list pointer is used
    // throughout. Nested marked values take it again.
    DsMutexScope lock;
    int32_t handle = 0;
    if (!MarkedHandle(value, &handle))
        return nullptr;
    if ((value->kind & kDsMarkMap) != 0)
    {
        CDS_Map* map = DsMap_Find(handle);
        return map == nullptr || visited->Contains(map) ? nullptr : FromDsMap(visited, map);
    }
    CDS_List* list = DsList_Find(handle);
    return list == nullptr || visited->Contains(list) ? nullptr : FromDsList(visited, list);
}

json_object* FromArray(VisitedSet* visited, const RValue* value)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array == nullptr || visited->Contains(array))
        return nullptr;
    VisitScope visit(visited, array);
    json_object* node = json_object_new_array();
    for (int32_t i = 0; i < Array_Length(array); ++i)
        json_object_array_add(node, FromValue(visited, Array_ElementAt(array, i)));
    return node;
}

// Every member that is set and is not a method, in the member table's order.
json_object* FromStruct(VisitedSet* visited, ZkObjectBase* object)
{
    if (object == nullptr || visited->Contains(object))
        return nullptr;
    VisitScope visit(visited, object);
    json_object* node = json_object_new_object();
    if (object->members == nullptr)
        return node;
    // Ids first: a property getter may add members and rehash the map.
    std::vector<int32_t> ids;
    ids.reserve(size_t(object->members->count));
    for (auto& entry : *object->members)
        ids.push_back(entry.key);
    for (int32_t id : ids)
    {
        // Looked up afresh for each id, since a getter run in an earlier pass may have moved the
        // cells. A member removed in the meantime gives null and is skipped.
        RValue* cell = object->members != nullptr ? object->FindMember(id) : nullptr;
        if (cell == nullptr || RValue_Kind(cell) == kRValueUnset || RValue_IsFunctionObject(cell))
            continue;
        const char* name = Variable_GetName(nullptr, nullptr, id);
        HeldValue read;
        // The value is read through the slot and not straight from the cell, so a property
        // contributes what its getter returns. It stays held until FromValue has converted it.
        Variable_GetSlot(&read.value, cell, object, kArrayWholeValueIndex, false, false);
        json_object_object_add(node, name != nullptr ? name : "", FromValue(visited, &read.value));
    }
    return node;
}

json_object* FromValue(VisitedSet* visited, const RValue* value)
{
    if (value == nullptr)
        return nullptr;
    // The marks are tested before the kind: a marked handle is otherwise a real and would be
    // written as a plain number.
    if ((value->kind & (kDsMarkMap | kDsMarkList)) != 0)
        return FromMarked(visited, value);
    switch (RValue_Kind(value))
    {
    case kRValueReal:
        return NewReal(value->val);
    case kRValueString:
        return json_object_new_string(RValue_StringText(value));
    case kRValueArray:
        return FromArray(visited, value);
    case kRValuePtr:
        return NewPointer(value->ptr);
    case kRValueObject:
        return FromStruct(visited, static_cast<ZkObjectBase*>(value->ptr));
    case kRValueInt32:
        return json_object_new_int(value->v32);
    case kRValueInt64:
        return NewInt64(value->v64);
    case kRValueBool:
        return json_object_new_boolean(value->val != 0.0);
    // Kinds without a case above are written as JSON null.
    default:
        return nullptr;
    }
}

// The member name of a map key: a string's text, else the key's text form.
std::vector<char> KeyText(const RValue* key)
{
    const char* text = nullptr;
    char* built = nullptr;
    if (RValue_Kind(key) == kRValueString)
    {
        text = RValue_StringText(key);
    }
    else
    {
        int position = 0;
        int capacity = 0;
        RValue_ToText(&position, &built, &capacity, key);
        text = built != nullptr ? built : "";
    }
    // The copy includes the NUL. It lets the built text be freed before returning and gives the
    // caller one kind of result to own for string and other keys.
    std::vector<char> name(text, text + strlen(text) + 1);
    if (built != nullptr)
        Code_MemFree(built);
    return name;
}

json_object* FromDsMap(VisitedSet* visited, CDS_Map* map)
{
    VisitScope visit(visited, map);
    json_object* node = json_object_new_object();
    const DsMapTable* table = map->Table();
    // mask is the last bucket's index, so the loop includes it: a mask of 63 means 64 buckets.
    for (int32_t bucket = 0; bucket <= table->mask; ++bucket)
    {
        for (DsMapEntry* entry = table->buckets[bucket].first; entry != nullptr; entry = entry->next)
        {
            std::vector<char> name = KeyText(&entry->pair->key);
            // json-c copies the name, so the vector may go at the end of the pass. Keys with the
            // same text share one member, and the later value replaces the earlier.
            json_object_object_add(node, name.data(), FromValue(visited, &entry->pair->value));
        }
    }
    return node;
}

} // namespace

int Json_FormatReal(double value, char* out, int size)
{
    const char* fixed = nullptr;
    if (std::isnan(value))
        fixed = kJsonNanText;
    else if (std::isinf(value))
        fixed = value > 0 ? kJsonInfinityText : kJsonMinusInfinityText;
    if (fixed != nullptr)
        return snprintf(out, size_t(size), "%s", fixed);
    // Locale-independent "%.32g".
    std::to_chars_result written =
        std::to_chars(out, out + size - 1, value, std::chars_format::general, kJsonRealDigits);
    // The conversion was given size - 1 bytes to leave room for the NUL. If the number does not
    // fit, the caller gets an empty text and length 0.
    if (written.ec != std::errc())
    {
        out[0] = '\0';
        return 0;
    }
    *written.ptr = '\0';
    int length = int(written.ptr - out);
    // For 5 the text is "5" with length 1. The suffix takes 3 bytes with its NUL, so the result is
    // "5.0" and 3 is returned. If the suffix does not fit, the text stays without it.
    if (strchr(out, '.') == nullptr && length + int(sizeof(kJsonRealPointSuffix)) <= size)
    {
        memcpy(out + length, kJsonRealPointSuffix, sizeof(kJsonRealPointSuffix));
        length += int(sizeof(kJsonRealPointSuffix)) - 1;
    }
    return length;
}

json_object* Json_FromValue(const RValue* value)
{
    // The set starts empty for each top-level call. No lock is taken here; FromMarked takes it
    // when a map or list is reached.
    VisitedSet visited;
    return FromValue(&visited, value);
}

json_object* Json_FromDsMap(int32_t mapIndex)
{
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(mapIndex);
    if (map == nullptr)
        return nullptr;
    VisitedSet visited;
    return FromDsMap(&visited, map);
}

char* Json_ToText(json_object* node)
{
    if (node == nullptr)
        return String_Duplicate(kJsonNullText);
    // json-c owns the returned text and frees it with the node, so callers need this copy before
    // they release the node.
    return String_Duplicate(json_object_to_json_string_ext(node, JSON_C_TO_STRING_SPACED));
}

void Json_EncodeDsMap(int32_t mapIndex, char** text)
{
    DsMutexScope lock;
    // Tested first, so an unknown index leaves the caller's text as it was.
    if (DsMap_Find(mapIndex) == nullptr)
        return;
    // Runs under the lock already held, so the map found above cannot be removed by another thread
    // before it is walked.
    json_object* node = Json_FromDsMap(mapIndex);
    char* made = Json_ToText(node);
    json_object_put(node);
    // The old text is freed only after the new one has been made, and the caller then owns the new
    // one.
    if (*text != nullptr)
        ZK_FREE(*text);
    *text = made;
}
