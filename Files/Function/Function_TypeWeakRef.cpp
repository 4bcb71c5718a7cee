// Weak references: objects that name a target without keeping it alive.
// Freeing the target clears every weak reference in its list.
#include "Files/Function/Function_MathInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/WeakRef.h"

namespace
{

constexpr const char* kCreateArgsMessage = "incorrect number of arguments to weak_ref_create";
constexpr const char* kCreateInvalidMessage = "invalid argument passed to weak_ref_create";
constexpr const char* kAliveArgsMessage = "incorrect number of arguments to weak_ref_alive";
constexpr const char* kAnyAliveArgsMessage = "incorrect number of arguments to weak_ref_any_alive";
constexpr const char* kAnyAliveNotArrayMessage = "first argument to weak_ref_any_alive is not an array";
constexpr const char* kAnyAliveInvalidMessage = "array passed to weak_ref_any_alive is invalid";

// weak_ref_any_alive takes the array and up to a start and a count.
constexpr int kAnyAliveMinArgs = 1;
constexpr int kAnyAliveMaxArgs = 3;

ZkObjectBase* ObjectOf(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject ? static_cast<ZkObjectBase*>(value->ptr) : nullptr;
}

// The weak reference a value holds, or null.
CWeakRef* WeakRefOf(const RValue* value)
{
    ZkObjectBase* object = ObjectOf(value);
    return object != nullptr && object->kind == kObjectKindWeakRef ? static_cast<CWeakRef*>(object) : nullptr;
}

// The element range [*start, *end) weak_ref_any_alive visits; false for an
// empty one.
bool AnyAliveRange(int argc, RValue* args, int32_t length, int32_t* start, int32_t* end)
{
    int64_t first = 0;
    int64_t count = length;
    if (argc > 1)
    {
        first = ZkGI32(args, 1);
        if (argc > 2)
            count = ZkGI32(args, 2);
    }
    if (first < 0)
    {
        count += first;
        first = 0;
    }
    if (first >= length || count <= 0)
        return false;
    const int64_t last = first + count;
    *start = static_cast<int32_t>(first);
    *end = static_cast<int32_t>(last < length ? last : length);
    return true;
}

} // namespace

void F_WeakRefCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1)
    {
        RaiseRuntimeError("%s", kCreateArgsMessage);
        return;
    }
    ZkObjectBase* target = ObjectOf(&args[0]);
    if (target == nullptr)
    {
        RaiseRuntimeError("%s", kCreateInvalidMessage);
        return;
    }
    auto* weakRef = new CWeakRef();
    weakRef->SetTarget(target);
    target->AddWeakRef(weakRef);
    result = RValue_MakeKind(kRValueObject);
    result.ptr = static_cast<ZkObjectBase*>(weakRef);
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1)
    {
        RaiseRuntimeError("%s", kAliveArgsMessage);
        return;
    }
    const CWeakRef* weakRef = WeakRefOf(&args[0]);
    if (weakRef != nullptr)
        result = RValue_MakeBool(weakRef->GetTarget() != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < kAnyAliveMinArgs || argc > kAnyAliveMaxArgs)
    {
        RaiseRuntimeError("%s", kAnyAliveArgsMessage);
        return;
    }
    if (RValue_Kind(&args[0]) != kRValueArray)
    {
        RaiseRuntimeError("%s", kAnyAliveNotArrayMessage);
        return;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(&args[0]);
    if (array == nullptr)
    {
        RaiseRuntimeError("%s", kAnyAliveInvalidMessage);
        return;
    }
    int32_t start = 0;
    int32_t end = 0;
    if (!AnyAliveRange(argc, args, Array_Length(array), &start, &end))
        return;
    // Every element is visited: one that is not a weak reference makes the
    // whole answer undefined, even after a live one.
    bool any = false;
    bool valid = true;
    for (int32_t i = start; i < end; ++i)
    {
        const CWeakRef* weakRef = WeakRefOf(Array_ElementAt(array, i));
        if (weakRef == nullptr)
            valid = false;
        else if (weakRef->GetTarget() != nullptr)
            any = true;
    }
    if (valid)
        result = RValue_MakeBool(any);
}
