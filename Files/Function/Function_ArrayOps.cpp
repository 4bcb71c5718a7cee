// Creation, copying, resizing, push and pop, insertion and deletion. These
// write into the array object itself, never through a slot, so they never
// split a shared array: every value holding it sees the change.
#include "Files/Function/Function_Array.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_ArrayInternal.h"

#include <algorithm>
#include <cstring>

using namespace arraybuiltins;

namespace
{

// The array of the first argument, or null after raising `notArray`.
RefDynamicArrayOfRValue* ArrayArgument(const RValue* value, const char* notArray)
{
    RefDynamicArrayOfRValue* array = ArrayOf(value);
    if (array == nullptr)
        RaiseRuntimeError("%s", notArray);
    return array;
}

bool RefuseImmutable(const RefDynamicArrayOfRValue* array)
{
    if (!IsImmutable(array))
        return false;
    RaiseRuntimeError("%s", kImmutableResize);
    return true;
}

// Elements [from, to) are released and left undefined.
void ClearRange(RefDynamicArrayOfRValue* array, int32_t from, int32_t to)
{
    // Must run while the block still covers the range. ResizeStorage drops no references, so
    // shrinking without this would lose them.
    for (int32_t i = from; i < to; ++i)
        ClearElement(&array->elements[i]);
}

} // namespace

void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    int32_t size = argc > 0 ? ZkGI32(a, 0) : 0;
    RefDynamicArrayOfRValue* array = Array_New();
    array->owner = g_ArrayOwnerToken;
    RValue made = RValue_MakeKind(kRValueArray);
    made.ptr = array;
    // The array is held only by locals until result is set, so it is rooted for the stores below.
    GCRootScope root(array);
    if (size >= 1)
    {
        const RValue zero = RValue_MakeReal(0.0);
        if (argc < 2)
        {
            // One store at the last index takes the array to its full length: for size 4 that is
            // index 3.
            StoreElement(&made, &zero, size - 1);
        }
        else
        {
            // The last element first: the array grows once.
            for (int32_t i = size - 1; i >= 0; --i)
                if (!StoreElement(&made, &a.values[1], i))
                    break;
        }
        // A refused store ends the fill without an error, so its record is emptied rather than
        // left for later code to find.
        ArrayIndexError_Clear();
    }
    result = made;
}

void F_ArrayCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<5> a(argc, args);
    if (argc != 5)
    {
        RaiseRuntimeError("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* dest = ArrayOf(&a.values[0]);
    if (dest == nullptr)
    {
        RaiseRuntimeError("array_copy :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* src = ArrayOf(&a.values[2]);
    if (src == nullptr)
    {
        RaiseRuntimeError("array_copy :: argument 2 is not an array");
        return;
    }
    // Held in 64 bits so that srcIndex + length and the target sums cannot overflow.
    int64_t destIndex = ZkGI32(a, 1);
    int64_t srcIndex = ZkGI32(a, 3);
    int64_t length = ZkGI32(a, 4);
    if (length < 1)
        return;
    // Source positions outside src are skipped, so only the overlap with src
    // is walked.
    int64_t first = std::max<int64_t>(srcIndex, 0);
    // last is inclusive. With src of length 5, destIndex 2, srcIndex -1 and length 4, first is 0
    // and last is 2: elements 0 to 2 go to 3 to 5, and position 2 is left alone because its source
    // would be -1. Without any overlap last is below first and the loop does not run.
    int64_t last = std::min<int64_t>(srcIndex + length, src->length) - 1;
    // Within one array the copy runs away from the destination, so no
    // element is overwritten before it has been read.
    bool forward = dest == src && destIndex < srcIndex;
    for (int64_t step = 0; step <= last - first; ++step)
    {
        int64_t i = forward ? first + step : last - step;
        if (i >= src->length)
            continue; // a store that failed to grow leaves src shorter
        int64_t target = destIndex + (i - srcIndex);
        if (target < 0 || target > kArrayMaxLength)
            continue;
        StoreElement(&a.values[0], &src->elements[i], int32_t(target));
    }
    ArrayIndexError_Clear();
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = ArrayArgument(&a.values[0], "array_resize :: argument 0 is not an array");
    if (array == nullptr || RefuseImmutable(array))
        return;
    int32_t size = ZkGI32(a, 1);
    // A negative size empties the array.
    if (size < 0)
        size = 0;
    if (size < array->length)
        ClearRange(array, size, array->length);
    ResizeStorage(array, size);
}

void F_ArrayPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    if (ArrayArgument(&a.values[0], "array_push :: argument 0 is not an array") == nullptr)
        return;
    RefDynamicArrayOfRValue* array = ArrayOf(&a.values[0]);
    // base is taken before the loop because the first store already changes the length. With
    // length 3 and two values, args[2] goes to index 4 and then args[1] to index 3, so the array
    // grows once.
    int64_t base = array->length;
    for (int k = argc - 2; k >= 0; --k)
    {
        if (base + k > kArrayMaxLength - 1 || !StoreElement(&a.values[0], &args[k + 1], int32_t(base + k)))
            break;
    }
    ArrayIndexError_Clear();
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = ArrayArgument(&a.values[0], "array_pop :: argument 0 is not an array");
    if (array == nullptr || RefuseImmutable(array) || array->length < 1)
        return;
    RValue* last = &array->elements[array->length - 1];
    // The value is copied out before the element is cleared, so what it refers to is not released
    // too early. An empty array has already returned with result untouched.
    RValue_Assign(&result, last);
    ClearElement(last);
    ResizeStorage(array, array->length - 1);
}

void F_ArrayInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    int32_t index = ZkGI32(a, 1);
    if (index < 0)
    {
        RaiseRuntimeError("array_insert :: base index cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayArgument(&a.values[0], "array_insert :: argument 0 is not an array");
    if (array == nullptr || RefuseImmutable(array))
        return;
    int64_t count = argc - 2;
    if (count < 1)
        return;
    int64_t oldLength = array->length;
    // The limit is tested on the final length before storage changes. For length 2, index 5 and
    // two values that is 7: the block first grows to 4, and the store at index 6 extends it
    // further.
    if (std::max<int64_t>(oldLength, index) + count > kArrayMaxLength || !ResizeStorage(array, oldLength + count))
    {
        RaiseRuntimeError("array_insert :: index is not within the array bounds");
        return;
    }
    if (index < oldLength)
    {
        // The tail moves as raw bytes, so its references move without being counted again. The gap
        // must then be zeroed: its old bytes can duplicate moved elements, and storing over them
        // would drop references still in use.
        RValue* at = array->elements + index;
        memmove(static_cast<void*>(at + count), at, size_t(oldLength - index) * sizeof(RValue));
        memset(static_cast<void*>(at), 0, size_t(count) * sizeof(RValue));
    }
    for (int64_t k = count - 1; k >= 0; --k)
        StoreElement(&a.values[0], &args[k + 2], int32_t(index + k));
    ArrayIndexError_Clear();
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> a(argc, args);
    int32_t index = ZkGI32(a, 1);
    int32_t count = ZkGI32(a, 2);
    if (index < 0)
    {
        RaiseRuntimeError("array_delete :: base index cannot be negative");
        return;
    }
    if (count < 0)
    {
        RaiseRuntimeError("array_delete :: count delete cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayArgument(&a.values[0], "array_delete :: argument 0 is not an array");
    if (array == nullptr || RefuseImmutable(array))
        return;
    if (index > array->length)
    {
        RaiseRuntimeError("array_delete :: index is not within the array bounds");
        return;
    }
    // index is at most the length here, so the subtraction cannot go negative, and a large count
    // is cut to what remains. index + count is not formed, as it could overflow.
    int32_t removed = std::min(count, array->length - index);
    if (removed == 0)
        return;
    ClearRange(array, index, index + removed);
    RValue* at = array->elements + index;
    // For length 5, index 1 and count 2, tail is 2: elements 3 and 4 move to 1 and 2, and slots 3
    // and 4 are zeroed so they do not repeat the moved references. The length ends at 3.
    int32_t tail = array->length - index - removed;
    memmove(static_cast<void*>(at), at + removed, size_t(tail) * sizeof(RValue));
    memset(static_cast<void*>(at + tail), 0, size_t(removed) * sizeof(RValue));
    ResizeStorage(array, array->length - removed);
}
