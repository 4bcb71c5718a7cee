// Script arrays: a growable vector of values that is itself a collected
// object. Several values may share one array; a sharing count tracks them and
// drives copy-on-write, while the collector alone frees arrays.
//
// Copy-on-write: a write through a value whose running code (the owner token)
// did not make a shared array first gives that code its own copy.
#pragma once

#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

// Bit of RefDynamicArrayOfRValue::arrayFlags: writes are refused.
constexpr uint32_t kArrayFlagImmutable = 0x1u;
// The index that means the slot itself rather than one of its elements.
constexpr int32_t kArrayWholeValueIndex = INT32_MIN;
// Longest array; an index at or beyond it cannot be grown to.
constexpr int64_t kArrayMaxLength = INT32_MAX;

class RefDynamicArrayOfRValue : public ZkObjectBase
{
  public:
    // Empty, sharing count 1, no owner; object kind 5, registered.
    RefDynamicArrayOfRValue();
    // Releases every element, frees the block and gives the object-slot back.
    ~RefDynamicArrayOfRValue() override;
    // Base marking; when that marked the array, every element is queued.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Member release without a collector, then the array deletes itself.
    void Release(bool keepSmallMap) override;
    // Collector thread: strings and arrays among the elements go to the
    // collector's list (the main thread releases them), the rest is released
    // here; the array itself goes on the collector's list of arrays to delete
    // (without a collector it deletes itself).
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    int32_t sharingCount; // values that point here
    uint32_t arrayFlags;  // kArrayFlagImmutable
    RValue* elements;     // exactly `length` values, or null when empty
    int64_t owner;        // owner token of the code that made or copied it; 0 none
    int32_t reservedWord; // 0, not used
    int32_t length;
};

// ---- Process-wide state -------------------------------------------------------

// The token naming the code that runs now; compared, never dereferenced.
extern int64_t g_ArrayOwnerToken;
// Copy-on-write switch; on at start, the game data's options may clear it.
extern bool g_ArrayCopyOnWrite;

// Filled by element reads and stores whose index is negative or out of range;
// the callers raise "Variable Index [%d] out of range [%d] - %d.%d(%d,%d)".
struct ArrayIndexError
{
    int32_t flag; // 1 when set
    int32_t index;
    int32_t zero;
    int32_t length;
    int32_t minusOne;
};
extern ArrayIndexError g_ArrayIndexError;
void ArrayIndexError_Clear();

// The array whose element the last write-access slot read handed out as a
// pointer value; the access that follows stores into that array.
extern RefDynamicArrayOfRValue* g_pArrayElementContainer;

// ---- Arrays -----------------------------------------------------------------------

RefDynamicArrayOfRValue* Array_New();
void Array_AddRef(RefDynamicArrayOfRValue* array);
void Array_Release(RefDynamicArrayOfRValue* array);
// Gives an array without owner the current owner token.
void Array_StampOwner(RefDynamicArrayOfRValue* array);
// The copy-on-write split: a new array owned by `owner` holding copies of the
// elements; the source loses one sharing count (the writer's reference moves
// to the copy). Null gives null.
RefDynamicArrayOfRValue* Array_Clone(RefDynamicArrayOfRValue* array, int64_t owner);
int32_t Array_Length(const RefDynamicArrayOfRValue* array);
// Address of element `index`, unchecked.
RValue* Array_ElementAt(RefDynamicArrayOfRValue* array, int32_t index);
// The array a value holds, or null when it is not an array value.
RefDynamicArrayOfRValue* RValue_GetArray(const RValue* value);

// ---- Element access ------------------------------------------------------------------

// Compiled code's element read: the element's address, or null (with
// "index out of bounds request %d maximum size is %d").
RValue* RValue_ElementRef(RValue* value, int32_t index);
// Compiled code's element write: makes the value an array when it is not one,
// splits a shared array, grows to the index; null for a negative index.
RValue* Array_ElementForWrite(RValue* value, int32_t index);
// Element of an array argument read in place, or null.
RValue* RValue_GetArrayElementPtr(const RValue* value, int32_t index);

// Reads `slot` (index kArrayWholeValueIndex) or one of its elements into
// `out`. False, with the index error record filled and `out` the number 0,
// for an index outside the array.
bool Variable_GetSlot(RValue* out, RValue* slot, ZkObjectBase* ownerObject, int32_t index, bool forWrite, bool grow);
// Assigns `slot` or one of its elements. False when the index was refused
// (index error record filled).
bool Variable_SetSlot(RValue* slot, const RValue* value, ZkObjectBase* ownerObject, int32_t index);
// Stores into element `index` of the array `arrayValue` holds.
bool Array_SetValue(RValue* arrayValue, const RValue* value, ZkObjectBase* ownerObject, int32_t index);
// One slot's write and read; a "Property" object in the slot answers through
// its native setter or getter.
void RValue_StoreToSlot(RValue* slot, const RValue* value, ZkObjectBase* ownerObject, int32_t index);
void RValue_LoadFromSlot(RValue* out, RValue* slot, ZkObjectBase* ownerObject, int32_t index);

// ---- Building arrays ---------------------------------------------------------------

// Appends a copy of `value`.
void Array_PushValue(RefDynamicArrayOfRValue* array, const RValue* value);
// The same through an array value; nothing unless it holds an array.
void RValue_ArrayPush(RValue* arrayValue, const RValue* value);
// `result` (fresh, not released) becomes a new array of `count` numbers, the
// doubles that follow.
void RValue_MakeRealArray(RValue* result, int32_t count, ...);
// `destination` (fresh) becomes a copy of `source` in which an array is
// duplicated for the current owner rather than shared.
void RValue_CopyDeep(RValue* destination, const RValue* source);
