// The debugger wire's value encoding and object references.
#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/DebugWire.h"

namespace
{
// Encodes a value as a kind word and a body whose size depends on the kind, so a reader must know
// the kind to find the next field. The mask drops the top four bits when the body is chosen, but
// the word sent keeps them. Object references use a bare id for instances and fall back on the
// full value encoding.
constexpr uint32_t kKindBodyMask = 0x0FFFFFFFu;
}

void Debug_WriteValue(IBuffer* buffer, const RValue* value)
{
    DebugWire_U32(buffer, value->kind);
    switch (value->kind & kKindBodyMask)
    {
    case kRValueReal:
    case kRValueBool:
        DebugWire_F64(buffer, value->val);
        break;
    case kRValueString:
        Debug_WriteString(buffer, value->pString != nullptr ? value->pString->m_pText : nullptr);
        break;
    case kRValueArray:
    case kRValuePtr:
        // Only the handle goes out; the contents aren't followed.
        DebugWire_U64(buffer, Debug_ObjectHandle(value->ptr));
        break;
    case kRValueObject:
    {
        const ZkObjectBase* object = static_cast<const ZkObjectBase*>(value->ptr);
        DebugWire_U64(buffer, Debug_ObjectHandle(object));
        // A null object sends kind 0, so this body is 12 bytes in both cases.
        DebugWire_S32(buffer, object != nullptr ? object->kind : 0);
        break;
    }
    case kRValueInt32:
        DebugWire_S32(buffer, value->v32);
        break;
    case kRValueInt64:
        DebugWire_U64(buffer, uint64_t(value->v64));
        break;
    default:
        break;
    }
}

void Debug_WriteObjectRef(IBuffer* buffer, ZkObjectBase* object)
{
    if (object != nullptr && object->kind == kObjectKindInstance)
    {
        const CInstance* instance = static_cast<const CInstance*>(object);
        // An instance with id -1 is sent by handle, like other objects.
        if (instance->id != -1)
        {
            DebugWire_U32(buffer, uint32_t(instance->id));
            return;
        }
    }
    DebugWire_U32(buffer, kDebugNoData);
    // For null, the no-data word is followed by the unset kind alone, with no body.
    RValue value = RValue_MakeKind(object != nullptr ? kRValueObject : kRValueUnset);
    value.ptr = object;
    Debug_WriteValue(buffer, &value);
}
