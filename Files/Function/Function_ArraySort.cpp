// Sorting and deep comparison of arrays.
#include "Files/Function/Function_Array.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/GC.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_ArrayInternal.h"

#include <utility>
#include <vector>

using namespace arraybuiltins;

namespace
{

// Below this many elements a range is sorted by insertion (by swaps).
constexpr int32_t kSortSmallRange = 12;

// One sort's ordering: a script comparator, or RValue_Compare ascending or
// descending. Each sort keeps its own, so a sort started inside a
// comparator leaves the outer sort's comparator alone.
struct SortOrder
{
    const RValue* comparator; // null: RValue_Compare
    bool ascending;
    CInstance* self;
    CInstance* other;
};

bool IsNumberKind(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64;
}

bool IsCallable(const RValue* value)
{
    uint32_t kind = RValue_Kind(value);
    if (IsNumberKind(kind))
        return true;
    return kind == kRValueObject && value->ptr != nullptr &&
           static_cast<ZkObjectBase*>(value->ptr)->kind == kObjectKindScriptRef;
}

// Negative when a sorts before b.
int32_t CompareValues(const SortOrder& order, RValue* a, RValue* b)
{
    if (order.comparator == nullptr)
    {
        int c = RValue_Compare(a, b, false, Math_Epsilon);
        return order.ascending ? c : -c;
    }
    RValue answer = RValue_MakeUndefined();
    RValue* pair[2] = {a, b};
    Code_CallMethod(order.self, order.other, &answer, 2, order.comparator, pair);
    struct Release
    {
        RValue* value;
        ~Release() { RValue_DropRef(value); }
    } release{&answer};
    return RValue_ToInt32(&answer);
}

// Quicksort by swaps only: whatever the comparator answers (inconsistent
// answers, an error thrown midway) the block stays a permutation of its
// elements and no index leaves [low, high].
void QuickSort(const SortOrder& order, RValue* elements, int32_t low, int32_t high)
{
    while (high - low >= kSortSmallRange)
    {
        int32_t mid = low + (high - low) / 2;
        if (CompareValues(order, &elements[mid], &elements[low]) < 0)
            std::swap(elements[mid], elements[low]);
        if (CompareValues(order, &elements[high], &elements[low]) < 0)
            std::swap(elements[high], elements[low]);
        if (CompareValues(order, &elements[high], &elements[mid]) < 0)
            std::swap(elements[high], elements[mid]);
        // The median goes to high; the partition runs over [low, high).
        std::swap(elements[mid], elements[high]);
        int32_t store = low;
        for (int32_t i = low; i < high; ++i)
        {
            if (CompareValues(order, &elements[i], &elements[high]) < 0)
            {
                std::swap(elements[i], elements[store]);
                ++store;
            }
        }
        std::swap(elements[store], elements[high]);
        // Recurse into the smaller side, loop over the larger.
        if (store - low < high - store)
        {
            QuickSort(order, elements, low, store - 1);
            low = store + 1;
        }
        else
        {
            QuickSort(order, elements, store + 1, high);
            high = store - 1;
        }
    }
    for (int32_t i = low + 1; i <= high; ++i)
        for (int32_t j = i; j > low && CompareValues(order, &elements[j], &elements[j - 1]) < 0; --j)
            std::swap(elements[j], elements[j - 1]);
}

// A script comparator may change the array it sorts; the sort runs over a
// private copy of the elements (a rooted array of its own) and the result is
// written back into what the array holds when the sort ends.
void SortWithComparator(const SortOrder& order, RefDynamicArrayOfRValue* array)
{
    RefDynamicArrayOfRValue* work = Array_New();
    struct Discard
    {
        RefDynamicArrayOfRValue* array;
        ~Discard() { array->Release(false); }
    } discard{work};
    GCRootScope root(work);
    int32_t count = array->length;
    for (int32_t i = 0; i < count; ++i)
        Array_PushValue(work, &array->elements[i]);
    if (work->length != count)
        return;
    QuickSort(order, work->elements, 0, count - 1);
    int32_t shared = std::min(count, array->length);
    for (int32_t i = 0; i < shared; ++i)
        RValue_Assign(&array->elements[i], &work->elements[i]);
}

// (a, b) pairs being compared further up, so arrays that contain themselves
// end the walk: a pair met again is taken as equal so far.
using PairStack = std::vector<std::pair<const RefDynamicArrayOfRValue*, const RefDynamicArrayOfRValue*>>;

bool EqualsWalk(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, PairStack& open)
{
    if (a == b)
        return true;
    if (a->length != b->length)
        return false;
    for (const auto& pair : open)
        if (pair.first == a && pair.second == b)
            return true;
    open.emplace_back(a, b);
    bool equal = true;
    for (int32_t i = 0; i < a->length && equal; ++i)
    {
        RValue* left = &a->elements[i];
        RValue* right = &b->elements[i];
        RefDynamicArrayOfRValue* innerA = ArrayOf(left);
        RefDynamicArrayOfRValue* innerB = ArrayOf(right);
        if (innerA != nullptr && innerB != nullptr)
            equal = EqualsWalk(innerA, innerB, open);
        else
            equal = RValue_Compare(left, right, false, Math_Epsilon) == 0;
    }
    open.pop_back();
    return equal;
}

} // namespace

bool Array_Equals(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    PairStack open;
    return EqualsWalk(a, b, open);
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    result = RValue_MakeBool(false);
    if (argc != 2)
    {
        RaiseRuntimeError("array_equals :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* left = ArrayOf(&a.values[0]);
    if (left == nullptr)
    {
        RaiseRuntimeError("array_equals :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* right = ArrayOf(&a.values[1]);
    if (right == nullptr)
    {
        RaiseRuntimeError("array_equals :: argument 1 is not an array");
        return;
    }
    result = RValue_MakeBool(Array_Equals(left, right));
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = ArrayOf(&a.values[0]);
    if (array == nullptr)
    {
        RaiseRuntimeError("array_sort :: argument 0 is not an array");
        return;
    }
    SortOrder order = {nullptr, true, self, other};
    if (IsCallable(&a.values[1]))
        order.comparator = &a.values[1];
    else
        order.ascending = RValue_ToBool(&a.values[1]);
    if (IsImmutable(array))
    {
        RaiseRuntimeError("%s", kImmutableResize);
        return;
    }
    if (array->length < 2)
        return;
    GCRootScope root(array);
    if (order.comparator != nullptr)
        SortWithComparator(order, array);
    else
        QuickSort(order, array->elements, 0, array->length - 1);
}
