// The argument lookups shared by the sequence built-ins.
#include "Files/TimeLine/SequenceArgs.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

bool IsObjectValue(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject;
}

// The integer id the value stands for, read as the argument readers read it.
int32_t IdOf(const RValue* value)
{
    return ZkGI32(value, 0);
}

} // namespace

ZkObjectBase* SequenceArg_ObjectOfKind(const RValue* value, int32_t objectKind)
{
    // The null test has to come first, since the kind is read through the pointer.
    if (value == nullptr || !IsObjectValue(value))
        return nullptr;
    ZkObjectBase* object = static_cast<ZkObjectBase*>(value->ptr);
    // An object value may still hold a null pointer, so that is ruled out before its kind is read.
    if (object == nullptr || object->kind != objectKind)
        return nullptr;
    return object;
}

CSequence* Sequence_FromValue(const RValue* value)
{
    if (value == nullptr)
        return nullptr;
    // Names are handled before the id lookup below, which would pass the string to the integer
    // reader.
    if (RValue_Kind(value) == kRValueString)
        return g_SequenceManager.FindSequence(RValue_StringText(value));
    // This branch returns whatever the outcome: an object of another kind gives null, dynamic_cast
    // passes that null on, and the value is not tried as an id.
    if (IsObjectValue(value))
        return dynamic_cast<CSequence*>(SequenceArg_ObjectOfKind(value, kObjectKindSequence));
    return g_SequenceManager.GetSequence(IdOf(value));
}

CAnimCurve* AnimCurve_FromValue(const RValue* value)
{
    if (value == nullptr)
        return nullptr;
    // Curves have no lookup by name here, so a string goes on to the integer reader like other
    // values that are not objects.
    if (IsObjectValue(value))
        return dynamic_cast<CAnimCurve*>(SequenceArg_ObjectOfKind(value, kObjectKindAnimCurve));
    return g_AnimCurveManager.GetCurve(IdOf(value));
}

CSequenceBaseTrack* Track_FromValue(const RValue* value)
{
    if (value == nullptr)
        return nullptr;
    if (IsObjectValue(value))
        return dynamic_cast<CSequenceBaseTrack*>(SequenceArg_ObjectOfKind(value, kObjectKindSequenceTrack));
    return g_SequenceManager.FindTrack(IdOf(value));
}
