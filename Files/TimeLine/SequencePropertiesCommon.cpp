// The rules every sequence-object accessor shares, the "keyframes" accessor
// of keyframe stores and the check of a track list before it is linked in.
#include "Files/TimeLine/SequenceProperties.h"

#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <vector>

namespace
{

// Helpers for script property accessors: index checks that raise the error and return false,
// setters that replace a result value, and readers that turn a script value into an object or
// array. On top of them sits the keyframes property of a store, whose getter copies the store's
// list into a new array and whose setter checks a whole array before writing it back. Track arrays
// are only checked here, not linked. The functions that fill a result all end in one replace step,
// so the old content is dropped in a single place.
constexpr const char* kNotAnArray = "trying to index a property which is not an array";
constexpr const char* kIndexOutOfRange = "trying to access index %d from an array with %d elements";
constexpr const char* kListElementWrite = "Can't currently set an individual element of the %s property";
constexpr const char* kInvalidArray = "Invalid array passed to %s property";
constexpr const char* kInvalidKeyframe = "Invalid value found in keyframe array passed to keyframes property";
constexpr const char* kNotATrack = "Entry %d in array passed to tracks property is not a track";
constexpr const char* kTrackCycle = "Entry %d in array passed to tracks property would create a cycle";

// Takes over the reference held by `value` without adding one, so the caller must not drop it as
// well. `out` must already be initialised, because its kind decides whether something is dropped
// first.
void Replace(RValue* out, RValue value)
{
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = value;
}

// The kind is tested before the cast; for any other object the call does nothing and `out` keeps
// its value.
void GetKeyframesMember(ZkObjectBase* self, RValue* out, int64_t index)
{
    if (self != nullptr && self->kind == kObjectKindKeyframeStore)
        SeqProp_GetStoreKeyframes(static_cast<IKeyframeStore*>(self), out, index);
}

void SetKeyframesMember(ZkObjectBase* self, const RValue* value, int64_t index)
{
    if (self != nullptr && self->kind == kObjectKindKeyframeStore)
        SeqProp_SetStoreKeyframes(static_cast<IKeyframeStore*>(self), value, index);
}

// Capacity for `count` keyframes: the smallest power of two not below it.
int32_t CapacityFor(int32_t count)
{
    // Doubles from 1, so 5 gives 8, 8 stays 8 and 0 gives 1.
    int32_t capacity = 1;
    while (capacity < count)
        capacity *= 2;
    return capacity;
}

// Climbs the parent links from `of`, counting `of` itself. A null `of` gives false, so for a
// top-level list this test rejects nothing.
bool IsAncestorOrSelf(const CSequenceBaseTrack* track, const CSequenceBaseTrack* of)
{
    for (const CSequenceBaseTrack* at = of; at != nullptr; at = at->parent)
        if (at == track)
            return true;
    return false;
}

} // namespace

void SeqProp_Set(RValue* out, RValue value)
{
    Replace(out, value);
}

bool SeqProp_WholeValue(int64_t index)
{
    if (index == kWholeValueIndex)
        return true;
    RaiseRuntimeError("%s", kNotAnArray);
    return false;
}

bool SeqProp_ListIndex(int64_t index, int32_t count)
{
    if (index >= 0 && index < count)
        return true;
    RaiseRuntimeError(kIndexOutOfRange, static_cast<int32_t>(index), count);
    return false;
}

bool SeqProp_WholeList(int64_t index, const char* name)
{
    if (index == kWholeValueIndex)
        return true;
    RaiseRuntimeError(kListElementWrite, name);
    return false;
}

void SeqProp_SetReal(RValue* out, double value)
{
    Replace(out, RValue_MakeReal(value));
}

void SeqProp_SetObject(RValue* out, ZkObjectBase* object)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    Replace(out, value);
}

void SeqProp_SetText(RValue* out, const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text != nullptr ? text : "");
    Replace(out, value);
}

RValue SeqProp_NewArray()
{
    RValue value = RValue_MakeKind(kRValueArray);
    value.ptr = Array_New();
    return value;
}

void SeqProp_Push(RValue* arrayValue, RValue element)
{
    // The element's reference is given up here even when `arrayValue` holds no array, so callers
    // hand it over and must not drop it themselves.
    RefDynamicArrayOfRValue* array = RValue_GetArray(arrayValue);
    if (array != nullptr)
        Array_PushValue(array, &element);
    if (RValue_IsRefKind(RValue_Kind(&element)))
        RValue_DropRef(&element);
}

ZkObjectBase* SeqProp_ObjectOf(const RValue* value)
{
    if (value == nullptr || RValue_Kind(value) != kRValueObject)
        return nullptr;
    return static_cast<ZkObjectBase*>(value->ptr);
}

RefDynamicArrayOfRValue* SeqProp_ListArray(const RValue* value, const char* name)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array == nullptr)
        return nullptr;
    // An empty array may lack storage and still passes, which lets a script clear a list.
    if (array->length > 0 && array->elements == nullptr)
    {
        RaiseRuntimeError(kInvalidArray, name);
        return nullptr;
    }
    return array;
}

// ---- Keyframe stores -------------------------------------------------------------

void SeqProp_AddStoreKeyframesMember(IKeyframeStore* store)
{
    store->SetMemberProperty("keyframes", false, &GetKeyframesMember, &SetKeyframesMember, 0);
}

void SeqProp_GetStoreKeyframes(IKeyframeStore* store, RValue* out, int64_t index)
{
    if (index != kWholeValueIndex)
    {
        // With a bad index the error is raised and `out` is left as it was.
        if (SeqProp_ListIndex(index, store->count))
            SeqProp_SetObject(out, store->keyframes[index]);
        return;
    }
    // The array is new but its elements are the store's own keyframes, so editing the array leaves
    // the list alone while editing a keyframe does not.
    RValue list = SeqProp_NewArray();
    for (int32_t i = 0; i < store->count; i++)
    {
        RValue element = RValue_MakeKind(kRValueObject);
        element.ptr = store->keyframes[i];
        SeqProp_Push(&list, element);
    }
    Replace(out, list);
}

void SeqProp_SetStoreKeyframes(IKeyframeStore* store, const RValue* value, int64_t index)
{
    if (!SeqProp_WholeList(index, "keyframes"))
        return;
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array == nullptr)
        return;
    const int32_t n = array->length;
    if (n > 0 && array->elements == nullptr)
    {
        RaiseRuntimeError("%s", kInvalidKeyframe);
        return;
    }
    // A full pass before any write, so one bad element leaves the store untouched. The kind test
    // must come before the cast that HoldsKeyframe needs.
    for (int32_t i = 0; i < n; i++)
    {
        ZkObjectBase* object = SeqProp_ObjectOf(&array->elements[i]);
        if (object == nullptr || object->kind != kObjectKindKeyframe ||
            !store->HoldsKeyframe(static_cast<Keyframe<int>*>(object)))
        {
            RaiseRuntimeError("%s", kInvalidKeyframe);
            return;
        }
    }
    if (n > store->capacity)
    {
        const int32_t capacity = CapacityFor(n);
        auto* grown = static_cast<Keyframe<int>**>(
            ZK_REALLOC(store->keyframes, sizeof(Keyframe<int>*) * static_cast<size_t>(capacity)));
        // The result is kept apart until it is known to be non-null; on failure the store's
        // pointer, capacity and count stay as they were.
        if (grown == nullptr)
        {
            RaiseRuntimeError("%s", kInvalidKeyframe);
            return;
        }
        store->keyframes = grown;
        store->capacity = capacity;
    }
    for (int32_t i = 0; i < n; i++)
    {
        store->keyframes[i] = static_cast<Keyframe<int>*>(SeqProp_ObjectOf(&array->elements[i]));
        // The store is a collected object, so each keyframe put into it is reported to the
        // collector.
        GC_WriteBarrier(store, store->keyframes[i]);
    }
    // Slots past the new count may keep old pointers; only the count bounds the list. The array's
    // order is kept rather than sorted, so `inOrder` has to be worked out again.
    store->count = n;
    store->inOrder = store->KeyframesAscend();
    // Parameter tracks compare the store's change stamp, so without this they could go on using
    // samples built from the old list.
    store->MarkChanged();
}

// ---- Track lists -------------------------------------------------------------------

bool SeqProp_CheckTrackArray(const CSequenceBaseTrack* parent, RefDynamicArrayOfRValue* array)
{
    // Reads `array` without a null test, so callers must pass a real array, with storage if it is
    // not empty.
    std::vector<const ZkObjectBase*> seen;
    seen.reserve(static_cast<size_t>(array->length));
    for (int32_t i = 0; i < array->length; i++)
    {
        ZkObjectBase* object = SeqProp_ObjectOf(&array->elements[i]);
        if (object == nullptr || object->kind != kObjectKindSequenceTrack)
        {
            RaiseRuntimeError(kNotATrack, i);
            return false;
        }
        const auto* track = static_cast<const CSequenceBaseTrack*>(object);
        // Duplicates raise the cycle error too. With parent P below G, the array [A, G] fails at
        // entry 1 because the climb from P reaches G; [A, B, A] fails at entry 2.
        if (IsAncestorOrSelf(track, parent) || std::find(seen.begin(), seen.end(), object) != seen.end())
        {
            RaiseRuntimeError(kTrackCycle, i);
            return false;
        }
        seen.push_back(object);
    }
    // Comes last because the tree check expects distinct tracks, which the loop has just
    // established.
    return SeqProp_CheckTrackTree(parent, array);
}
