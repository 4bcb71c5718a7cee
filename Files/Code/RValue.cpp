#include "Files/Code/RValue.h"

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/SharedString.h"

namespace
{

RefDynamicArrayOfRValue* AsArray(const RValue* value)
{
    return static_cast<RefDynamicArrayOfRValue*>(value->ptr);
}

} // namespace

void RValue_DropRef(RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueString:
        if (value->pString != nullptr)
        {
            SharedString_Release(value->pString);
            value->pString = nullptr;
        }
        break;
    case kRValueArray:
        // The sharing count only steers copy-on-write; the collector frees
        // the array. An array let go of before any code stamped it gets the
        // running code as its owner.
        if (value->ptr != nullptr)
        {
            Array_Release(AsArray(value));
            Array_StampOwner(AsArray(value));
        }
        break;
    case kRValuePtr:
        if ((value->flags & kRValueFlagOwnedPointee) != 0 && value->pOwned != nullptr)
        {
            delete value->pOwned;
            // A second release of the same value must not delete again.
            value->pOwned = nullptr;
        }
        break;
    default:
        break;
    }
}

void RValue_CopyRef(RValue* destination, const RValue* source, uint32_t kind)
{
    switch (kind & kRValueKindMask)
    {
    case kRValueString:
        destination->pString = source->pString;
        // Increments happen on the main thread without the string mutex; the
        // collector thread may decrement at the same time, hence atomic.
        if (destination->pString != nullptr)
            destination->pString->m_RefCount.fetch_add(1, std::memory_order_relaxed);
        break;
    case kRValueArray:
        destination->ptr = source->ptr;
        if (destination->ptr != nullptr)
        {
            Array_AddRef(AsArray(destination));
            Array_StampOwner(AsArray(destination));
            GC_WriteBarrier(GCRoot_Top(), AsArray(destination));
        }
        break;
    case kRValueObject:
        // Objects hold no count: the collector keeps them alive, and the
        // barrier tells it about the new reference.
        destination->ptr = source->ptr;
        if (destination->ptr != nullptr)
            GC_WriteBarrier(GCRoot_Top(), static_cast<ZkObjectBase*>(destination->ptr));
        break;
    default:
        break;
    }
}

RValue* RValue_Assign(RValue* destination, const RValue* source)
{
    if (destination == source)
        return destination;
    RValue local = *source;
    // An array the destination may already hold must not lose its last
    // sharing count (and owner stamp) in the release before the copy.
    RefDynamicArrayOfRValue* held =
        RValue_Kind(&local) == kRValueArray && local.ptr != nullptr ? AsArray(&local) : nullptr;
    if (held != nullptr)
        Array_AddRef(held);
    if (RValue_IsRefKind(RValue_Kind(destination)))
        RValue_DropRef(destination);
    if (held != nullptr)
        Array_Release(held);
    destination->flags = local.flags;
    destination->kind = local.kind;
    uint32_t kind = RValue_Kind(&local);
    if (RValue_IsRefKind(kind))
    {
        RValue_CopyRef(destination, &local, kind);
    }
    else
    {
        destination->v64 = local.v64;
        // Only one value may own a pointee; the copy refers to it without
        // owning it, so the pointee is deleted once.
        if (kind == kRValuePtr)
            destination->flags &= ~kRValueFlagOwnedPointee;
    }
    return destination;
}

void RValue_CopyFresh(RValue* destination, const RValue* source)
{
    destination->flags = source->flags;
    destination->kind = source->kind;
    uint32_t kind = RValue_Kind(source);
    if (RValue_IsRefKind(kind))
    {
        destination->v64 = 0;
        RValue_CopyRef(destination, source, kind);
        return;
    }
    destination->v64 = source->v64;
    if (kind == kRValuePtr)
        destination->flags &= ~kRValueFlagOwnedPointee;
}

const char* RValue_KindName(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
        return "number";
    case kRValueString:
        return "string";
    case kRValueArray:
        return "array";
    case kRValuePtr:
        return "ptr";
    case kRValueVec3:
        return "vec3";
    case kRValueUndefined:
        return "undefined";
    case kRValueObject:
        if (value->ptr != nullptr && static_cast<const ZkObjectBase*>(value->ptr)->kind == kObjectKindScriptRef)
            return "method";
        return "struct";
    case kRValueInt32:
        return "int32";
    case kRValueVec4:
        return "vec4";
    case kRValueVec44:
        return "vec44";
    case kRValueInt64:
        return "int64";
    case kRValueAccessor:
        return "accessor";
    case kRValueNull:
        return "null";
    case kRValueBool:
        return "bool";
    case kRValueIterator:
        return "iterator";
    default:
        return "unknown";
    }
}

bool RValue_NumberOf(const RValue* value, double* out)
{
    switch (value->kind & kRValueKindMask)
    {
    case kRValueReal:
    case kRValueBool:
        *out = value->val;
        return true;
    case kRValueInt32:
        *out = double(value->v32);
        return true;
    case kRValueInt64:
        *out = double(value->v64);
        return true;
    default:
        return false;
    }
}

double RValue_NumberOrZero(const RValue* value)
{
    double number = 0.0;
    return RValue_NumberOf(value, &number) ? number : 0.0;
}
