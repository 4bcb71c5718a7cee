// JSON nodes to ds_maps, ds_lists and script values.
#include "Files/Function/Function_Json.h"

#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"

#include <json-c/json.h>

#include <cstdlib>
#include <cstring>

namespace
{

// Property flags of the members json_parse gives its structs.
constexpr uint32_t kJsonStructMemberFlags = 7;
constexpr int kJsonInt64HexBase = 16;

// A value made for a store, released on every way out.
struct MadeValue
{
    // Starts as undefined, so the destructor has a valid kind to test even if nothing was stored.
    RValue value = RValue_MakeUndefined();
    MadeValue() = default;
    MadeValue(const MadeValue&) = delete;
    MadeValue& operator=(const MadeValue&) = delete;
    ~MadeValue()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
};

// True when `text` (of `length` bytes) has the 64-bit form; *value then
// holds its bits.
bool ParseInt64Text(const char* text, size_t length, int64_t* value)
{
    const size_t prefix = strlen(kJsonInt64Prefix);
    const size_t suffix = strlen(kJsonInt64Suffix);
    // The minimum of 11 is the 5-byte prefix, the 5-byte suffix and one digit, and it keeps the
    // suffix comparison inside the text. "@i64@ff$i64$" gives 255, as strtoull stops at the dollar
    // sign; sixteen f digits give -1.
    if (length < size_t(kJsonInt64MinTextLength) || strncmp(text, kJsonInt64Prefix, prefix) != 0 ||
        strcmp(text + length - suffix, kJsonInt64Suffix) != 0)
        return false;
    *value = int64_t(strtoull(text + prefix, nullptr, kJsonInt64HexBase));
    return true;
}

void StringToValue(RValue* result, json_object* node)
{
    const char* text = json_object_get_string(node);
    int64_t bits = 0;
    if (ParseInt64Text(text, strlen(text), &bits))
        *result = RValue_MakeInt64(bits);
    else
        RValue_InitString(result, text);
}

// A real holding a structure's handle, with the structure's mark.
RValue MarkedHandle(int32_t handle, uint32_t mark)
{
    // The mark sits in the kind bits beside the real kind. The writer tests those bits to tell a
    // nested structure's handle from a plain number.
    RValue value = RValue_MakeReal(double(handle));
    value.kind = kRValueReal | mark;
    return value;
}

void FillMap(json_object* object, CDS_Map* map);
void FillList(json_object* array, CDS_List* list);

// A new map filled from the object, then registered.
int32_t NewMap(json_object* object)
{
    auto* map = new CDS_Map(kDsMapDefaultBuckets);
    // Filling comes before the index is taken, so nested structures are registered first: for
    // {"a":{"b":1}} the inner map has its index before the outer one.
    FillMap(object, map);
    // Taking the index and storing the map under one lock keeps another thread from claiming the
    // same index in between. Json_NewDsMap already holds this lock when it calls, so the scope has
    // to nest.
    DsMutexScope lock;
    const int32_t handle = DsMap_AllocIndex();
    DsTable_Store(kDsKindMap, handle, map);
    return handle;
}

int32_t NewList(json_object* array)
{
    auto* list = new CDS_List();
    FillList(array, list);
    DsMutexScope lock;
    const int32_t handle = DsList_AllocIndex();
    DsTable_Store(kDsKindList, handle, list);
    return handle;
}

// Nested objects and arrays as marked handles; anything else as a scalar.
// `nullValue` is what JSON null becomes.
void NodeToStoredValue(RValue* result, json_object* node, const RValue& nullValue)
{
    switch (json_object_get_type(node))
    {
    case json_type_null:
        *result = nullValue;
        break;
    case json_type_object:
        *result = MarkedHandle(NewMap(node), kDsMarkMap);
        break;
    case json_type_array:
        *result = MarkedHandle(NewList(node), kDsMarkList);
        break;
    default:
        Json_ScalarToValue(result, node);
        break;
    }
}

void FillMap(json_object* object, CDS_Map* map)
{
    // This also stops a null node, which json-c reports as the null type.
    if (!json_object_is_type(object, json_type_object))
        return;
    // JSON null becomes a null pointer value in a map, but undefined in a list (see FillList).
    const RValue nullPointer = RValue_MakePtr(nullptr);
    json_object_object_foreach(object, key, member)
    {
        MadeValue keyValue;
        RValue_InitString(&keyValue.value, key);
        MadeValue value;
        NodeToStoredValue(&value.value, member, nullPointer);
        map->Add(&keyValue.value, &value.value);
    }
}

void FillList(json_object* array, CDS_List* list)
{
    if (!json_object_is_type(array, json_type_array))
        return;
    const RValue undefined = RValue_MakeUndefined();
    const size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i)
    {
        MadeValue value;
        NodeToStoredValue(&value.value, json_object_array_get_idx(array, i), undefined);
        // Nothing clears the list beforehand, so entries an existing list already had stay in it.
        list->Add(&value.value);
    }
}

} // namespace

void Json_ScalarToValue(RValue* result, json_object* node)
{
    switch (json_object_get_type(node))
    {
    // Booleans come back as the reals 1 and 0, not as boolean values.
    case json_type_boolean:
        *result = RValue_MakeReal(json_object_get_boolean(node) ? 1.0 : 0.0);
        break;
    case json_type_double:
    // Integers go through double as well, so 9007199254740993 arrives as 9007199254740992. The
    // string form read by StringToValue keeps all 64 bits.
    case json_type_int:
        *result = RValue_MakeReal(json_object_get_double(node));
        break;
    case json_type_string:
        StringToValue(result, node);
        break;
    default:
        *result = RValue_MakePtr(nullptr);
        break;
    }
}

int32_t Json_NewDsMap(json_object* object)
{
    // Held across the whole fill, so the nested structures and the outer map are registered
    // without another thread's changes in between.
    DsMutexScope lock;
    return NewMap(object);
}

void Json_ToDsMap(json_object* object, int32_t mapIndex)
{
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(mapIndex);
    if (map != nullptr)
        FillMap(object, map);
}

void Json_ToDsList(json_object* node, const char* member, int32_t listIndex)
{
    DsMutexScope lock;
    CDS_List* list = DsList_Find(listIndex);
    if (list == nullptr)
        return;
    json_object* array = node;
    // On success array points at the member, borrowed from node. A missing member leaves the list
    // alone, and a member that is not an array is turned away by FillList.
    if (member != nullptr && !json_object_object_get_ex(node, member, &array))
        return;
    FillList(array, list);
}

void Json_ToStruct(RValue* result, json_object* object)
{
    ZkObjectBase* structure = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    Object_InitPlainStruct(structure);
    structure->className = kJsonStructClassName;
    *result = RValue_MakeKind(kRValueObject);
    result->ptr = structure;
    // Members made below must not find their holder unreachable.
    GCRootScope root(structure);
    json_object_object_foreach(object, key, member)
    {
        MadeValue value;
        Json_ToValue(&value.value, member);
        structure->SetMemberValue(key, &value.value, kJsonStructMemberFlags);
    }
}

void Json_ToArray(RValue* result, json_object* array)
{
    RefDynamicArrayOfRValue* made = Array_New();
    *result = RValue_MakeKind(kRValueArray);
    result->ptr = made;
    GCRootScope root(made);
    // From the last index down, so the first store sizes the array whole.
    for (size_t i = json_object_array_length(array); i-- > 0;)
    {
        MadeValue value;
        Json_ToValue(&value.value, json_object_array_get_idx(array, i));
        Array_SetValue(result, &value.value, nullptr, int32_t(i));
    }
}

void Json_ToValue(RValue* result, json_object* node)
{
    switch (json_object_get_type(node))
    {
    case json_type_object:
        Json_ToStruct(result, node);
        break;
    case json_type_array:
        Json_ToArray(result, node);
        break;
    // A null node has the null type, so it lands here and becomes a null pointer value.
    default:
        Json_ScalarToValue(result, node);
        break;
    }
}

int32_t Json_DecodeIntoDsMap(const char* text, int32_t mapIndex)
{
    if (text == nullptr)
        return kDsNoHandle;
    json_tokener_error error = json_tokener_success;
    json_object* node = json_tokener_parse_verbose(text, &error);
    // Bad text and valid JSON that is not an object end the same way. The node may be null or a
    // parsed tree, and json_object_put takes both.
    if (error != json_tokener_success || !json_object_is_type(node, json_type_object))
    {
        json_object_put(node);
        return kDsNoHandle;
    }
    int32_t handle = kDsNoHandle;
    {
        DsMutexScope lock;
        // handle is set only for a new map, so filling an existing one still returns the no-handle
        // value. Json_ToDsMap takes the same lock again inside this scope.
        if (mapIndex < 0)
            handle = NewMap(node);
        else
            Json_ToDsMap(node, mapIndex);
    }
    // The lock is already released here. The map holds values converted from the nodes, not the
    // nodes, so the tree can go.
    json_object_put(node);
    return handle;
}
