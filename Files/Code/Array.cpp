/*
 * Implements script arrays: growable blocks of values tracked by the garbage collector, and the
 * access to slots that may hold such an array or a property object with a native getter and
 * setter. Variable_GetSlot and Variable_SetSlot pick the case, stamp the array's owner, and split
 * or grow it before touching an element. The final load or store goes through RValue_LoadFromSlot
 * or RValue_StoreToSlot, which divert properties to their functions. Copy-on-write compares the
 * array's owner with g_ArrayOwnerToken, so the token of the running code must be in place before a
 * write. A read or write that misses its index reports through g_ArrayIndexError.
 */
#include "Files/Code/Array.h"

#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <cstdarg>
#include <cstring>

// Token of the code now running. 0 means no owner: while it is 0, stamping leaves an array
// unowned, and an unowned array does not split.
int64_t g_ArrayOwnerToken = 0;
// When false, NeedsSplit answers false and writes land in the shared block.
bool g_ArrayCopyOnWrite = true;
ArrayIndexError g_ArrayIndexError = {0, 0, 0, 0, 0};
// The array holding the element whose address Variable_GetSlot last handed out for writing; the
// bare address does not tell its container.
RefDynamicArrayOfRValue* g_pArrayElementContainer = nullptr;

namespace
{

// Slots of a "Property" object: the owner, the native getter and the native
// setter, each held as a pointer value.
constexpr int32_t kPropertySlotOwner = 0;
constexpr int32_t kPropertySlotGetter = 1;
constexpr int32_t kPropertySlotSetter = 2;
// SlotProperty insists on at least this many slots, so the accessors below can read all three
// without a bounds check.
constexpr int32_t kPropertySlotCount = 3;

// The reference is dropped before the overwrite, because afterwards the pointer to release would
// be gone.
void ClearElement(RValue* element)
{
    if (RValue_IsRefKind(RValue_Kind(element)))
        RValue_DropRef(element);
    *element = RValue_MakeUndefined();
}

// The property object a slot holds, or null.
ZkObjectBase* SlotProperty(const RValue* slot)
{
    if (RValue_Kind(slot) != kRValueObject || slot->ptr == nullptr)
        return nullptr;
    auto* object = static_cast<ZkObjectBase*>(slot->ptr);
    if (object->kind != kObjectKindProperty || object->slots == nullptr || object->slotCount < kPropertySlotCount)
        return nullptr;
    return object;
}

// A property without an owner of its own is bound dynamically: the object it is accessed through
// becomes self. The result is null when both are missing, which callers must check.
ZkObjectBase* PropertyOwner(ZkObjectBase* property, ZkObjectBase* fallback)
{
    auto* owner = static_cast<ZkObjectBase*>(property->slots[kPropertySlotOwner].ptr);
    return owner != nullptr ? owner : fallback;
}

PropertyGetter PropertyGetterOf(ZkObjectBase* property)
{
    return reinterpret_cast<PropertyGetter>(property->slots[kPropertySlotGetter].ptr);
}

PropertySetter PropertySetterOf(ZkObjectBase* property)
{
    return reinterpret_cast<PropertySetter>(property->slots[kPropertySlotSetter].ptr);
}

// The parent of a barrier: the given object, else the global object.
ZkObjectBase* ParentOrGlobal(ZkObjectBase* parent)
{
    return parent != nullptr ? parent : g_pGlobalObject;
}

// Grows the block to exactly `newLength` values; the new ones read as the
// number 0. False when the length is out of reach or the block cannot grow.
bool Array_Grow(RefDynamicArrayOfRValue* array, int64_t newLength)
{
    // Never shrinks: a request at or below the current length succeeds and changes nothing.
    if (newLength <= array->length)
        return true;
    if (newLength > kArrayMaxLength)
        return false;
    // The block may move, so element addresses taken earlier are stale after a successful grow. On
    // failure neither `elements` nor `length` is changed.
    auto* block = static_cast<RValue*>(Code_MemRealloc(array->elements, size_t(newLength) * sizeof(RValue)));
    if (block == nullptr)
        return false;
    // Only the added tail is cleared: growing from 3 to 5 zeroes elements 3 and 4 and keeps 0 to
    // 2.
    memset(static_cast<void*>(block + array->length), 0, size_t(newLength - array->length) * sizeof(RValue));
    array->elements = block;
    array->length = int32_t(newLength);
    return true;
}

bool PointsInto(const RefDynamicArrayOfRValue* array, const RValue* value)
{
    // Compared as integers, since ordering pointers into unrelated blocks has no defined result in
    // C++. The end is exclusive, so the address just past the last element counts as outside.
    auto at = reinterpret_cast<uintptr_t>(value);
    auto first = reinterpret_cast<uintptr_t>(array->elements);
    return array->elements != nullptr && at >= first && at < first + size_t(array->length) * sizeof(RValue);
}

// Grows the array, following `value` to its new place when it pointed into
// the old block.
bool Array_GrowKeeping(RefDynamicArrayOfRValue* array, int64_t newLength, const RValue** value)
{
    // The offset must be taken before the grow, while the old block still exists. For a value at
    // element 2 the offset is 2, and afterwards it points at element 2 of the new block.
    bool inside = PointsInto(array, *value);
    ptrdiff_t offset = inside ? *value - array->elements : 0;
    if (!Array_Grow(array, newLength))
        return false;
    if (inside)
        *value = array->elements + offset;
    return true;
}

// A new array (sharing count 1, owned by `owner`) replaces the value's old
// content; the value keeps its flags.
RefDynamicArrayOfRValue* MakeArrayIn(RValue* value, int64_t owner, ZkObjectBase* parent)
{
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
    RefDynamicArrayOfRValue* array = Array_New();
    array->owner = owner;
    value->v64 = 0;
    value->ptr = array;
    value->kind = kRValueArray;
    // Tells the collector that the new array is now reachable from the parent.
    GC_WriteBarrier(ParentOrGlobal(parent), array);
    return array;
}

// Copy of `source` owned by `owner`. With `moveReference` the source loses
// the sharing count the copy takes over. Null when the block cannot be made.
RefDynamicArrayOfRValue* CloneArray(RefDynamicArrayOfRValue* source, int64_t owner, bool moveReference)
{
    if (source == nullptr)
        return nullptr;
    RefDynamicArrayOfRValue* copy = Array_New();
    copy->owner = owner;
    if (source->length > 0)
    {
        copy->elements = static_cast<RValue*>(Code_MemAlloc(size_t(source->length) * sizeof(RValue)));
        if (copy->elements == nullptr)
        {
            // The length is still 0 here, so the destructor touches no elements. The source keeps
            // its sharing count.
            delete copy;
            return nullptr;
        }
        copy->length = source->length;
        // The copy is the parent of the barriers of the element copies.
        GCRootScope root(copy);
        for (int32_t i = 0; i < source->length; ++i)
            RValue_CopyFresh(&copy->elements[i], &source->elements[i]);
    }
    // Runs only once the copy is complete. A source shared by two holders drops from 2 to 1, and
    // the copy starts with its own 1.
    if (moveReference)
        Array_Release(source);
    return copy;
}

// A write from code that does not own a shared array splits it first. The
// slot read for writing (`testSharing` clear) splits even an unshared array.
bool NeedsSplit(const RefDynamicArrayOfRValue* array, bool testSharing)
{
    // With owner 7 and token 9, a sharing count of 2 splits; a count of 1 splits only when
    // `testSharing` is clear. With owner 9 and token 9 nothing splits, whatever the count.
    return g_ArrayCopyOnWrite && array->owner != g_ArrayOwnerToken && (!testSharing || array->sharingCount != 1);
}

// Only this value is pointed at the copy; other holders keep the old array. The copy carries the
// current token, so the same code's next write finds itself the owner and does not split again.
RefDynamicArrayOfRValue* SplitInto(RValue* value, RefDynamicArrayOfRValue* array, ZkObjectBase* parent)
{
    RefDynamicArrayOfRValue* copy = Array_Clone(array, g_ArrayOwnerToken);
    // Without a copy the writer keeps writing the shared array.
    if (copy == nullptr)
        return array;
    value->ptr = copy;
    GC_WriteBarrier(ParentOrGlobal(parent), copy);
    return copy;
}

void FillIndexError(int32_t index, int32_t length)
{
    // A request for index 5 in an array of length 3 records {1, 5, 0, 3, -1}; the leading 1 marks
    // an error until ArrayIndexError_Clear resets it.
    g_ArrayIndexError = {1, index, 0, length, -1};
}

void SetNumberZero(RValue* out)
{
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    *out = RValue_MakeReal(0.0);
}

// Runs a property's getter into `out`. Owner and getter are read before `out`
// is cleared, since `out` may be the slot itself.
void CallGetter(RValue* out, ZkObjectBase* property, ZkObjectBase* ownerObject, int32_t index)
{
    // On either error below, `out` keeps its old content.
    PropertyGetter getter = PropertyGetterOf(property);
    ZkObjectBase* self = PropertyOwner(property, ownerObject);
    if (getter == nullptr)
    {
        RaiseRuntimeError("Unable to get property");
        return;
    }
    if (self == nullptr)
    {
        RaiseRuntimeError("Dynamically bound property called with NULL self");
        return;
    }
    ClearElement(out);
    getter(self, out, int64_t(index));
    // The getter may have put a collected object in `out`, so it is reported as a child of the
    // current root.
    uint32_t kind = RValue_Kind(out);
    if (kind == kRValueArray || kind == kRValueObject || kind == kRValueAccessor)
        GC_WriteBarrier(GCRoot_Top(), static_cast<ZkObjectBase*>(out->ptr));
}

} // namespace

// ---- The array object ---------------------------------------------------------------

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue()
    : ZkObjectBase(0, kRValueUnset), sharingCount(1), arrayFlags(0), elements(nullptr), owner(0), reservedWord(0),
      length(0)
{
    // The sharing count starts at 1 for the value that will hold the array. Registration here is
    // paired with the destructor's unregistration.
    kind = kObjectKindArray;
    ZkObjectBase_Register(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    for (int32_t i = 0; i < length; ++i)
        ClearElement(&elements[i]);
    Code_MemFree(elements);
    elements = nullptr;
    length = 0;
    if (slotIndex >= 0)
        ZkObjectBase_Unregister(this);
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    // Objects held only by this array stay alive because the mark is passed on to its elements.
    for (int32_t i = 0; i < length; ++i)
        GC_MarkRValue(&elements[i]);
    return true;
}

void RefDynamicArrayOfRValue::Release(bool keepSmallMap)
{
    // Elements are not handled here: the destructor clears them and frees the block.
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

// With a collector, strings, arrays and this object itself are queued for later; other elements
// are cleared at once. Without one, everything is released here, including the object.
void RefDynamicArrayOfRValue::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t elementKind = RValue_Kind(&elements[i]);
        // Strings and arrays are released on the main thread, from the block
        // that stays alive until the array is deleted there.
        if (collector != nullptr && (elementKind == kRValueString || elementKind == kRValueArray))
            ReleaseCollector_AddValue(collector, &elements[i], false);
        else
            ClearElement(&elements[i]);
    }
    // Keeps the destructor from clearing the elements a second time. It still frees the block,
    // which queued entries point into until then.
    length = 0;
    if (collector == nullptr)
        delete this;
    else
        ReleaseCollector_AddArray(collector, this);
}

// ---- Arrays ----------------------------------------------------------------------------

RefDynamicArrayOfRValue* Array_New()
{
    return new RefDynamicArrayOfRValue();
}

void Array_AddRef(RefDynamicArrayOfRValue* array)
{
    ++array->sharingCount;
}

// Reaching 0 frees nothing: the count only informs the copy-on-write test, and deletion comes
// through Release or ReleaseMembersInto.
void Array_Release(RefDynamicArrayOfRValue* array)
{
    --array->sharingCount;
}

void Array_StampOwner(RefDynamicArrayOfRValue* array)
{
    // The first token to touch an unowned array wins; an existing owner is never replaced here.
    if (array->owner == 0)
        array->owner = g_ArrayOwnerToken;
}

// Takes over one sharing count of `array`, so on success the caller must replace its own reference
// with the copy, as SplitInto does. On null the count is untouched.
RefDynamicArrayOfRValue* Array_Clone(RefDynamicArrayOfRValue* array, int64_t owner)
{
    return CloneArray(array, owner, true);
}

int32_t Array_Length(const RefDynamicArrayOfRValue* array)
{
    return array->length;
}

RValue* Array_ElementAt(RefDynamicArrayOfRValue* array, int32_t index)
{
    // No range check: the caller must keep `index` within the length, and the address holds only
    // until the array grows or is released.
    return &array->elements[index];
}

RefDynamicArrayOfRValue* RValue_GetArray(const RValue* value)
{
    // An array value with a null pointer also gives null, so callers treat it like a value that is
    // not an array.
    if (RValue_Kind(value) != kRValueArray)
        return nullptr;
    return static_cast<RefDynamicArrayOfRValue*>(value->ptr);
}

void ArrayIndexError_Clear()
{
    g_ArrayIndexError = {0, 0, 0, 0, 0};
}

// ---- Element access ---------------------------------------------------------------------

RValue* RValue_ElementRef(RValue* value, int32_t index)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array == nullptr)
    {
        RaiseRuntimeError("trying to index variable that is not an array");
        return value;
    }
    // Stamps but does not split, so the returned address lies in the block that all holders share.
    Array_StampOwner(array);
    if (index >= 0 && index < array->length)
        return &array->elements[index];
    RaiseRuntimeError("index out of bounds request %d maximum size is %d", index, array->length);
    return nullptr;
}

// Creates or splits the array first, so that the growth and the returned address belong to this
// value's own array. Writing index 4 of a length 2 array grows it to 5, and elements 2 to 4 read
// as 0.
RValue* Array_ElementForWrite(RValue* value, int32_t index)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array == nullptr)
        array = MakeArrayIn(value, g_ArrayOwnerToken, GCRoot_Top());
    else if (NeedsSplit(array, true))
        array = SplitInto(value, array, GCRoot_Top());
    if ((array->arrayFlags & kArrayFlagImmutable) != 0)
        RaiseRuntimeError("Unable to write to immutable array");
    // Widened before adding 1, since the largest int32 index would overflow.
    if (index >= array->length && !Array_Grow(array, int64_t(index) + 1))
        return nullptr;
    if (index < 0)
        return nullptr;
    return &array->elements[index];
}

RValue* RValue_GetArrayElementPtr(const RValue* value, int32_t index)
{
    // Only an unset value raises an error; other non-arrays and indices out of range quietly give
    // null.
    if (RValue_Kind(value) == kRValueUnset)
    {
        RaiseRuntimeError("ARRAY argument is unset");
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array != nullptr && index >= 0 && index < array->length)
        return &array->elements[index];
    return nullptr;
}

// For a read, `out` receives the value. With `forWrite` it receives the element's address as a
// pointer value, and the element is turned into an array if needed, so that a nested write such as
// a[1][2] can index it next.
bool Variable_GetSlot(RValue* out, RValue* slot, ZkObjectBase* ownerObject, int32_t index, bool forWrite, bool grow)
{
    if (index == kArrayWholeValueIndex)
    {
        if (ZkObjectBase* property = SlotProperty(slot))
        {
            CallGetter(out, property, ownerObject, index);
            return true;
        }
        if (RefDynamicArrayOfRValue* whole = RValue_GetArray(slot))
            Array_StampOwner(whole);
        RValue_Assign(out, slot);
        return true;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(slot);
    if (array == nullptr)
    {
        if (forWrite)
        {
            // Created with owner 0, so the stamp below gives it the current token.
            array = MakeArrayIn(slot, 0, ownerObject);
        }
        else if (ZkObjectBase* property = SlotProperty(slot))
        {
            CallGetter(out, property, ownerObject, index);
            return true;
        }
        else
        {
            RaiseRuntimeError("trying to index a variable which is not an array");
            RValue_Assign(out, slot);
            return true;
        }
    }
    Array_StampOwner(array);
    if (index >= 0)
    {
        if (forWrite && grow)
        {
            // Split before growing, so the other holders of a shared array
            // never see it change length.
            if (NeedsSplit(array, false))
                array = SplitInto(slot, array, ownerObject);
            if (index >= array->length)
                Array_Grow(array, int64_t(index) + 1);
        }
        // Also catches a failed grow, which leaves the length short; control then falls through to
        // the index error and `out` becomes 0.
        if (index < array->length)
        {
            RValue* element = &array->elements[index];
            if (!forWrite)
            {
                RValue_LoadFromSlot(out, element, ownerObject, index);
                return true;
            }
            if (RValue_GetArray(element) == nullptr)
                MakeArrayIn(element, 0, array);
            if (RValue_IsRefKind(RValue_Kind(out)))
                RValue_DropRef(out);
            *out = RValue_MakePtr(element);
            g_pArrayElementContainer = array;
            return true;
        }
    }
    FillIndexError(index, array->length);
    SetNumberZero(out);
    return false;
}

bool Variable_SetSlot(RValue* slot, const RValue* value, ZkObjectBase* ownerObject, int32_t index)
{
    bool whole = index == kArrayWholeValueIndex;
    // A property takes the write at any index, while a whole-value write bypasses element handling
    // when the slot holds no array.
    if (SlotProperty(slot) != nullptr || (whole && RValue_Kind(slot) != kRValueArray))
    {
        RValue_StoreToSlot(slot, value, ownerObject, index);
        return true;
    }
    if (whole)
    {
        if (RefDynamicArrayOfRValue* incoming = RValue_GetArray(value))
            Array_StampOwner(incoming);
        RValue_Assign(slot, value);
        return true;
    }
    // The split has to happen here, because Array_SetValue writes into whatever array the slot
    // holds.
    RefDynamicArrayOfRValue* array = RValue_GetArray(slot);
    if (array == nullptr)
        array = MakeArrayIn(slot, 0, GCRoot_Top());
    else if (NeedsSplit(array, true))
        array = SplitInto(slot, array, GCRoot_Top());
    Array_StampOwner(array);
    return Array_SetValue(slot, value, ownerObject, index);
}

bool Array_SetValue(RValue* arrayValue, const RValue* value, ZkObjectBase* ownerObject, int32_t index)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(arrayValue);
    if (array == nullptr)
        return false;
    if ((array->arrayFlags & kArrayFlagImmutable) != 0)
        RaiseRuntimeError("Unable to write to immutable array");
    // `value` may be an element of this same array, as in a[3] = a[0] with length 3, so it is
    // followed to the moved block before being read.
    if (index >= array->length && !Array_GrowKeeping(array, int64_t(index) + 1, &value))
    {
        FillIndexError(index, array->length);
        return false;
    }
    if (index < 0)
    {
        FillIndexError(index, array->length);
        return false;
    }
    // Makes the array the parent for barriers raised while the value is stored.
    GCRootScope root(array);
    RValue_StoreToSlot(&array->elements[index], value, ownerObject, index);
    return true;
}

void RValue_StoreToSlot(RValue* slot, const RValue* value, ZkObjectBase* ownerObject, int32_t index)
{
    // The property object stays in the slot; the setter receives the value instead of having it
    // overwrite the slot.
    if (ZkObjectBase* property = SlotProperty(slot))
    {
        PropertySetter setter = PropertySetterOf(property);
        ZkObjectBase* self = PropertyOwner(property, ownerObject);
        if (setter == nullptr)
        {
            RaiseRuntimeError("Unable to set property");
            return;
        }
        if (self == nullptr)
        {
            RaiseRuntimeError("Dynamically bound property called with NULL self");
            return;
        }
        setter(self, value, int64_t(index));
        return;
    }
    RValue_Assign(slot, value);
}

void RValue_LoadFromSlot(RValue* out, RValue* slot, ZkObjectBase* ownerObject, int32_t index)
{
    if (ZkObjectBase* property = SlotProperty(slot))
    {
        CallGetter(out, property, ownerObject, index);
        return;
    }
    RValue_Assign(out, slot);
}

// ---- Building arrays ----------------------------------------------------------------------

void Array_PushValue(RefDynamicArrayOfRValue* array, const RValue* value)
{
    // If the array cannot grow, the push is dropped and the array stays as it was.
    if (!Array_GrowKeeping(array, int64_t(array->length) + 1, &value))
        return;
    // The length already counts the new element, so it is the last one.
    RValue* element = &array->elements[array->length - 1];
    *element = RValue_MakeUndefined();
    GCRootScope root(array);
    RValue_CopyFresh(element, value);
}

void RValue_ArrayPush(RValue* arrayValue, const RValue* value)
{
    if (arrayValue == nullptr || value == nullptr)
        return;
    // Appends without a split, so every holder of a shared array sees the new element.
    if (RefDynamicArrayOfRValue* array = RValue_GetArray(arrayValue))
        Array_PushValue(array, value);
}

void RValue_MakeRealArray(RValue* result, int32_t count, ...)
{
    // The numbers must be passed as doubles, because va_arg reads them as such and an int argument
    // would be undefined behaviour. The old content of `result` is overwritten without being
    // released, so it must not hold a reference. A count of 0 or less, or a failed grow, gives an
    // empty array.
    RefDynamicArrayOfRValue* array = Array_New();
    va_list numbers;
    va_start(numbers, count);
    if (count > 0 && Array_Grow(array, count))
    {
        for (int32_t i = 0; i < count; ++i)
            array->elements[i] = RValue_MakeReal(va_arg(numbers, double));
    }
    va_end(numbers);
    result->v64 = 0;
    result->ptr = array;
    result->flags = 0;
    result->kind = kRValueArray;
}

void RValue_CopyDeep(RValue* destination, const RValue* source)
{
    // The destination is treated as fresh storage: whatever it held is not released.
    destination->flags = source->flags;
    destination->kind = source->kind;
    switch (RValue_Kind(source))
    {
    case kRValueString:
        RValue_CopyRef(destination, source, kRValueString);
        break;
    case kRValueArray:
    {
        // The source keeps its own reference: the copy is a second array,
        // not the source's reference moved.
        RefDynamicArrayOfRValue* copy = CloneArray(RValue_GetArray(source), g_ArrayOwnerToken, false);
        destination->v64 = 0;
        // If the clone fails, the destination is still of array kind but with a null pointer,
        // which RValue_GetArray reports as no array.
        destination->ptr = copy;
        if (copy != nullptr)
            GC_WriteBarrier(GCRoot_Top(), copy);
        break;
    }
    case kRValuePtr:
        destination->v64 = source->v64;
        // The copy shares the pointee without owning it, so the ownership stays with the source
        // alone.
        destination->flags &= ~kRValueFlagOwnedPointee;
        break;
    case kRValueInt32:
        // Clears the whole payload first, so no stale upper bits remain beside the 32-bit number.
        destination->v64 = 0;
        destination->v32 = source->v32;
        break;
    default:
        destination->v64 = source->v64;
        break;
    }
}
