#include "Files/Code/RValue.h"

#include "Files/Code/SharedString.h"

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
    default:
        break;
    }
}

RValue* RValue_Assign(RValue* destination, const RValue* source)
{
    if (destination == source)
        return destination;
    RValue local = *source;
    if (RValue_IsRefKind(RValue_Kind(destination)))
        RValue_DropRef(destination);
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
        // Function objects print "method"; objects carry their kind once the
        // object model is in, until then every object value is a struct.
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
