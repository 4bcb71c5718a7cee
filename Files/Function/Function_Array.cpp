/*
 * Reads and writes elements of script arrays, one or two levels deep, reports their lengths, and
 * supplies the small helpers the other array operations build on. A handler resolves its first
 * argument to the slot holding the array, then goes through ReadElement or StoreElement, or
 * through the SetElement wrappers that add the error messages. Refused indices travel in the
 * global g_ArrayIndexError, which both of these accessors clear first, so a caller must report a
 * failure before touching another element. Two-level access fetches the row under the outer
 * array's owner token, then works on the row itself.
 */
#include "Files/Function/Function_Array.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_ArrayInternal.h"

#include <cstring>

using namespace arraybuiltins;

namespace arraybuiltins
{

// Follows one pointer only. A null pointer value is returned as it is, so the callers' array tests
// then refuse it.
RValue* ResolveRef(RValue* value)
{
    if (RValue_Kind(value) == kRValuePtr && value->ptr != nullptr)
        return static_cast<RValue*>(value->ptr);
    return value;
}

bool IsArrayKind(const RValue* value)
{
    // True even for an array value with no object behind it, for which ArrayOf gives null; that is
    // why several callers test both.
    return RValue_Kind(value) == kRValueArray;
}

RefDynamicArrayOfRValue* ArrayOf(const RValue* value)
{
    return RValue_GetArray(value);
}

bool IsImmutable(const RefDynamicArrayOfRValue* array)
{
    return (array->arrayFlags & kArrayFlagImmutable) != 0;
}

void ClearElement(RValue* element)
{
    // The reference is dropped before the value is overwritten, since afterwards its pointer is
    // gone. Marking the slot undefined keeps the same reference from being dropped twice.
    if (RValue_IsRefKind(RValue_Kind(element)))
        RValue_DropRef(element);
    *element = RValue_MakeUndefined();
}

// Changes storage only: shrinking releases no references, so callers first clear the elements
// being cut off. On a false return, the elements and length fields are as before.
bool ResizeStorage(RefDynamicArrayOfRValue* array, int64_t length)
{
    if (length < 0 || length > kArrayMaxLength)
        return false;
    if (length == 0)
    {
        Code_MemFree(array->elements);
        array->elements = nullptr;
        array->length = 0;
        return true;
    }
    auto* block = static_cast<RValue*>(Code_MemRealloc(array->elements, size_t(length) * sizeof(RValue)));
    if (block == nullptr)
        return false;
    // Growing from 3 to 5 zeroes the two elements starting at block + 3. array->length must still
    // hold the old length here, so it is updated last.
    if (length > array->length)
        memset(static_cast<void*>(block + array->length), 0, size_t(length - array->length) * sizeof(RValue));
    array->elements = block;
    array->length = int32_t(length);
    return true;
}

bool StoreElement(RValue* arrayValue, const RValue* value, int32_t index)
{
    // The flag is part of the result below, so one left over from an earlier access would make a
    // good store look refused.
    ArrayIndexError_Clear();
    // The whole-value index is no element: refused like any negative index.
    if (index == kArrayWholeValueIndex)
    {
        RefDynamicArrayOfRValue* array = ArrayOf(arrayValue);
        g_ArrayIndexError = {1, index, 0, array != nullptr ? array->length : 0, -1};
        return false;
    }
    return Array_SetValue(arrayValue, value, nullptr, index) && g_ArrayIndexError.flag == 0;
}

} // namespace arraybuiltins

namespace
{

// Reads element `index` of the slot's array into `out`; false (index error
// record filled, `out` the real 0) for an index outside it.
bool ReadElement(RValue* out, RValue* slot, int32_t index, bool forWrite, bool grow)
{
    ArrayIndexError_Clear();
    if (index == kArrayWholeValueIndex)
    {
        RefDynamicArrayOfRValue* array = ArrayOf(slot);
        g_ArrayIndexError = {1, index, 0, array != nullptr ? array->length : 0, -1};
        RValue_DropRef(out);
        *out = RValue_MakeReal(0.0);
        return false;
    }
    return Variable_GetSlot(out, slot, nullptr, index, forWrite, grow) && g_ArrayIndexError.flag == 0;
}

// The messages of one of the 1D store forms.
struct SetMessages
{
    const char* takesArgs;
    const char* notArray;
    // A format string for two %d: the index first, then the array length.
    const char* range;
};

constexpr SetMessages kSetMessages = {"array_set :: takes 3 arguments", "array_set :: argument 0 is not an array",
                                      "array_set :: variable Index [%d] out of range [%d]"};
constexpr SetMessages kSetPreMessages = {"array_set_pre :: takes 3 arguments",
                                         "array_set_pre :: argument 0 is not an array",
                                         "array_set_pre :: variable Index [%d] out of range [%d]"};

// The 1D store: true when the value was stored.
bool SetElement(RValue* ref, int argc, int32_t index, const RValue* value, const SetMessages& messages)
{
    // The kind is tested before the count, so a non-array first argument gives notArray even with
    // a wrong argc. takesArgs also covers an array value without an object.
    RValue* slot = ResolveRef(ref);
    if (!IsArrayKind(slot))
    {
        RaiseRuntimeError("%s", messages.notArray);
        return false;
    }
    if (argc != 3 || ArrayOf(slot) == nullptr)
    {
        RaiseRuntimeError("%s", messages.takesArgs);
        return false;
    }
    if (!StoreElement(slot, value, index))
    {
        RaiseRuntimeError(messages.range, g_ArrayIndexError.index, g_ArrayIndexError.length);
        return false;
    }
    return true;
}

// The messages of one of the 2D store forms.
struct Set2DMessages
{
    const char* takesArgs;
    const char* notArray;
    const char* notArrayEntry;
    const char* range;
};

constexpr Set2DMessages kSet2DMessages = {
    "array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
    "array_set_2D :: first referenced entry is not an array", "array_set_2d :: variable Index [%d] out of range [%d]"};
constexpr Set2DMessages kSet2DPreMessages = {"array_set_2d_pre :: takes 4 arguments",
                                             "array_set_2d_pre :: argument 0 is not an array",
                                             "array_set_2D_pre :: first referenced entry is not an array",
                                             "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
constexpr Set2DMessages kSet2DPostMessages = {"array_set_2d_post :: takes 4 arguments",
                                              "array_set_2d_post :: argument 0 is not an array",
                                              "array_set_2D_post :: first referenced entry is not an array",
                                              "array_set_2d_post :: variable Index [%d] out of range [%d]"};

// The 2D store. With `before`, element [i][j] as it was is copied there
// first. True when the value was stored.
bool SetElement2D(RValue* ref, int argc, int32_t i, int32_t j, const RValue* value, const Set2DMessages& messages,
                  RValue* before)
{
    if (argc != 4)
    {
        RaiseRuntimeError("%s", messages.takesArgs);
        return false;
    }
    RValue* slot = ResolveRef(ref);
    if (!IsArrayKind(slot))
    {
        RaiseRuntimeError("%s", messages.notArray);
        return false;
    }
    RefDynamicArrayOfRValue* array = ArrayOf(slot);
    if (array == nullptr)
        return false;
    // The row is fetched for writing, with growing allowed, so entry is expected to be a pointer
    // to the row's slot; the later store then changes the row inside the outer array.
    RValue entry = RValue_MakeUndefined();
    {
        // The braces end the outer owner's scope before the row's owner is installed below; the
        // destructor also restores the token on the error return.
        OwnerScope owner(array->owner);
        if (!ReadElement(&entry, slot, i, true, true))
        {
            RaiseRuntimeError(messages.range, g_ArrayIndexError.index, g_ArrayIndexError.length);
            return false;
        }
    }
    RValue* inner = RValue_Kind(&entry) == kRValuePtr ? static_cast<RValue*>(entry.ptr) : nullptr;
    if (inner == nullptr || ArrayOf(inner) == nullptr)
    {
        RaiseRuntimeError("%s", messages.notArrayEntry);
        return false;
    }
    // The old element has to be copied before the store replaces it. For a row of length 2 and j =
    // 5, before becomes the real 0 and the store then extends the row. before stays filled even if
    // the store is refused.
    if (before != nullptr)
    {
        // Reading past the end is no error here: the store that follows grows.
        RValue* element = RValue_GetArrayElementPtr(inner, j);
        if (element != nullptr && j != kArrayWholeValueIndex)
            RValue_Assign(before, element);
        else
        {
            const RValue zero = RValue_MakeReal(0.0);
            RValue_Assign(before, &zero);
        }
    }
    OwnerScope owner(ArrayOf(inner)->owner);
    if (!StoreElement(inner, value, j))
    {
        RaiseRuntimeError(messages.range, g_ArrayIndexError.index, g_ArrayIndexError.length);
        return false;
    }
    return true;
}

} // namespace

// ---- Lengths -------------------------------------------------------------------------

void F_ArrayLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    // A non-array leaves result as the caller set it; an array value without an object counts as
    // length 0.
    if (!IsArrayKind(&a.values[0]))
        return;
    RefDynamicArrayOfRValue* array = ArrayOf(&a.values[0]);
    result = RValue_MakeReal(array != nullptr ? array->length : 0);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    // Zero also stands for every failure: for [[1, 2, 3], 7], i = 0 gives 3, while i = 1 (no row)
    // and i = 2 (past the end) give 0 without an error.
    result = RValue_MakeReal(0.0);
    RefDynamicArrayOfRValue* array = ArrayOf(&a.values[0]);
    if (array == nullptr)
        return;
    int32_t i = ZkGI32(a, 1);
    if (i < 0 || i >= array->length)
        return;
    RefDynamicArrayOfRValue* inner = ArrayOf(&array->elements[i]);
    if (inner != nullptr)
        result = RValue_MakeReal(inner->length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = argc == 1 ? ArrayOf(&a.values[0]) : nullptr;
    result = RValue_MakeReal(array != nullptr ? array->length : 0);
}

// ---- Element access ------------------------------------------------------------------

void Array_CodeGet(RValue* result, RValue* arrayRef, int32_t index, bool forWrite)
{
    // result is left untouched when there is no array, so the caller gets back whatever it held.
    // Growing is switched off for the read, even with forWrite.
    RValue* slot = ResolveRef(arrayRef);
    if (ArrayOf(slot) == nullptr)
        return;
    if (!ReadElement(result, slot, index, forWrite, false))
        RaiseRuntimeError("array_get :: Index [%d] out of range [%d]", g_ArrayIndexError.index,
                          g_ArrayIndexError.length);
}

void F_ArrayGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    RValue* slot = ResolveRef(&a.values[0]);
    if (!IsArrayKind(slot))
    {
        RaiseRuntimeError("array_get :: argument 0 is not an array %d(%08x)", int(slot->kind), slot->kind);
        return;
    }
    if (ArrayOf(slot) == nullptr)
    {
        RaiseRuntimeError("array_get :: takes 2 arguments");
        return;
    }
    int32_t index = ZkGI32(a, 1);
    bool forWrite = argc > 2 && ZkGB(a, 2);
    // slot is already resolved; resolving it again changes nothing, since an array value is not a
    // pointer value.
    Array_CodeGet(&result, slot, index, forWrite);
}

void Array_CodeSet(RValue* arrayRef, int32_t index, const RValue* value)
{
    // This entry point has no argc of its own, so 3 is passed to satisfy the count test.
    SetElement(arrayRef, 3, index, value, kSetMessages);
}

void F_ArraySet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    int32_t index = ZkGI32(a, 1);
    SetElement(&a.values[0], argc, index, &a.values[2], kSetMessages);
}

void F_ArraySetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    int32_t index = ZkGI32(a, 1);
    // The new value is returned only once it is stored. If the element holds 6 and 7 is assigned,
    // this form gives 7 and array_set_post gives 6.
    if (SetElement(&a.values[0], argc, index, &a.values[2], kSetPreMessages))
        RValue_Assign(&result, &a.values[2]);
}

// The old value is read straight into result before the store overwrites it. Growing is off for
// that read, so an index past the end is reported and nothing is stored, whereas array_set_2D_post
// treats such a column as 0 and goes on.
void F_ArraySetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    int32_t index = ZkGI32(a, 1);
    RValue* slot = ResolveRef(&a.values[0]);
    // The element reader's own kind test stands for this form's.
    if (!ReadElement(&result, slot, index, false, false))
    {
        if (g_ArrayIndexError.flag != 0)
            RaiseRuntimeError("array_set_post :: variable Index [%d] out of range [%d]", g_ArrayIndexError.index,
                              g_ArrayIndexError.length);
        return;
    }
    if (ArrayOf(slot) == nullptr)
        return;
    if (!StoreElement(slot, &a.values[2], index))
        RaiseRuntimeError("array_set_post :: variable Index [%d] out of range [%d]", g_ArrayIndexError.index,
                          g_ArrayIndexError.length);
}

void F_ArrayGet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    RValue* slot = ResolveRef(&a.values[0]);
    if (argc != 3 || !IsArrayKind(slot))
    {
        // The count message appears only when the first argument is an array; a non-array is
        // reported as such whatever the count.
        RaiseRuntimeError(argc == 3 || !IsArrayKind(slot) ? "array_get_2D :: argument 0 is not an array"
                                                          : "array_get_2D :: takes 3 arguments");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayOf(slot);
    if (array == nullptr)
    {
        RaiseRuntimeError("array_get_2D :: takes 3 arguments");
        return;
    }
    int32_t i = ZkGI32(a, 1);
    int32_t j = ZkGI32(a, 2);
    RValue entry = RValue_MakeUndefined();
    bool read;
    {
        OwnerScope owner(array->owner);
        read = ReadElement(&entry, slot, i, false, false);
    }
    if (!read)
    {
        RaiseRuntimeError("array_get_2d :: variable Index [%d] out of range [%d]", g_ArrayIndexError.index,
                          g_ArrayIndexError.length);
        return;
    }
    RValue* inner = ResolveRef(&entry);
    if (ArrayOf(inner) == nullptr)
    {
        RValue_DropRef(&entry);
        RaiseRuntimeError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    // entry may own a reference to the row, so the element is copied into result first and entry
    // is dropped after. The outcome is kept in innerRead so that the drop also comes before a
    // raise, which might not return.
    bool innerRead = ReadElement(&result, inner, j, false, false);
    RValue_DropRef(&entry);
    if (!innerRead)
        RaiseRuntimeError("array_get_2d :: variable Index [%d] out of range [%d]", g_ArrayIndexError.index,
                          g_ArrayIndexError.length);
}

void Array_CodeSet2D(RValue* arrayRef, int32_t i, int32_t j, const RValue* value)
{
    SetElement2D(arrayRef, 4, i, j, value, kSet2DMessages, nullptr);
}

void F_ArraySet2D(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> a(argc, args);
    int32_t i = ZkGI32(a, 1);
    int32_t j = ZkGI32(a, 2);
    SetElement2D(&a.values[0], argc, i, j, &a.values[3], kSet2DMessages, nullptr);
}

void F_ArraySet2DPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> a(argc, args);
    int32_t i = ZkGI32(a, 1);
    int32_t j = ZkGI32(a, 2);
    if (SetElement2D(&a.values[0], argc, i, j, &a.values[3], kSet2DPreMessages, nullptr))
        RValue_Assign(&result, &a.values[3]);
}

void F_ArraySet2DPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> a(argc, args);
    int32_t i = ZkGI32(a, 1);
    int32_t j = ZkGI32(a, 2);
    // result doubles as the before argument, so the old element is written there during the call.
    SetElement2D(&a.values[0], argc, i, j, &a.values[3], kSet2DPostMessages, &result);
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    // Unlike with OwnerScope, nothing here puts the previous token back; array_create stamps the
    // current one on each new array.
    g_ArrayOwnerToken = ZkGI64(a, 0);
}

// ---- Registration -----------------------------------------------------------------------

namespace
{

// The math family's array rows, in registration order.
constexpr BuiltinRow kArrayRows[] = {
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 2},
    {"array_set_2D", F_ArraySet2D, 3},
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"array_equals", F_ArrayEquals, 2},
    {"array_create", F_ArrayCreate, kBuiltinAnyArgCount},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, kBuiltinAnyArgCount},
    {"array_pop", F_ArrayPop, 1},
    {"array_insert", F_ArrayInsert, kBuiltinAnyArgCount},
    {"array_delete", F_ArrayDelete, 3},
    {"array_sort", F_ArraySort, 2},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},
};

} // namespace

void Array_RegisterBuiltins()
{
    // The table is handed over whole; array_length and array_length_1d share one handler in it.
    Builtin_RegisterRows(kArrayRows);
}
