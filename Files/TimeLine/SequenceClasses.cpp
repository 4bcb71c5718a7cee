/*
 * Gives script objects their class names, shared prototypes and unbound members.
 * SequenceClass_Apply uses the class number as index into both the name table and the prototype
 * slots, then adds the plain members to the object itself. A callback registered with the
 * collector empties the slots when the global roots are released, so the next object of a class
 * starts from a null slot again. Keyframe stores use no slot and get the plain struct setup with a
 * name of their own.
 */
#include "Files/TimeLine/SequenceClasses.h"

#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"

// A list shorter than kSequenceEventMemberCount would still compile and leave null names at its
// end, which AddPlainMembers would pass on as member names.
const char* const kSequenceEventMembers[kSequenceEventMemberCount] = {
    "event_create",     "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
};

namespace
{

// Value of a member that no script function is bound to.
constexpr double kUnboundMember = -1.0;

// The shared prototypes live among the collector's permanent roots and go
// when those are let go (a reload builds them again).
ZkObjectBase* g_Prototypes[kSequenceClassCount] = {};
bool g_ForgetRegistered = false;

// Without this the slots would keep pointing at prototypes whose roots have been let go.
void ForgetPrototypes()
{
    for (ZkObjectBase*& prototype : g_Prototypes)
        prototype = nullptr;
}

void AddPlainMembers(ZkObjectBase* object, SequenceClass cls)
{
    if (cls == kSequenceClassSequence)
    {
        for (const char* name : kSequenceEventMembers)
            object->SetMemberReal(name, kUnboundMember, 0);
    }
    else if (cls == kSequenceClassMomentEventKey)
    {
        object->SetMemberReal(kMomentEventMemberName, kUnboundMember, 0);
    }
}

} // namespace

// Rows must stay in the order of the SequenceClass enum, as nothing checks the match. For example,
// kSequenceClassMomentEventKey is 21 and picks the "SequenceKeyframeData" row, just before the
// text key's.
const SequenceClassNames kSequenceClassNames[kSequenceClassCount] = {
    {"Sequence", "SequencePrototype"},
    {"SequenceInstance", "SequenceInstancePrototype"},
    {"SequenceTrack", "SequenceTrackPrototype"},
    {"SequenceRealTrack", "SequenceRealTrackPrototype"},
    {"SequenceColourTrack", "SequenceColourPrototype"},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
    {"SequenceEvalNode", "SequenceEvalNodePrototype"},
    {"SequenceKeyframe", "SequenceKeyframePrototype"},
    {"AnimationCurve", "AnimationCurvePrototype"},
    {"AnimationCurveChannel", "AnimationCurveChannelPrototype"},
    {"CurvePoint", "CurvePointPrototype"},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype"},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype"},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype"},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype"},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype"},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype"},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype"},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype"},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype"},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype"},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype"},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype"},
};

void SequenceClass_Apply(ZkObjectBase* object, SequenceClass cls, const ObjectPropertyRow* rows, int32_t rowCount)
{
    if (cls < 0 || cls >= kSequenceClassCount)
        return;
    // Registered before InitClass is handed a slot, so the callback is in place by the time a
    // prototype can be stored. A false result leaves the flag clear, and the next object tries
    // again.
    if (!g_ForgetRegistered)
        g_ForgetRegistered = GC_AddGlobalRootsReleaseCallback(&ForgetPrototypes);
    const SequenceClassNames& names = kSequenceClassNames[cls];
    object->InitClass(&g_Prototypes[cls], names.className, names.prototypeClassName, rows, rowCount);
    AddPlainMembers(object, cls);
}

void SequenceClass_ApplyKeyframeStore(ZkObjectBase* store)
{
    Object_InitPlainStruct(store);
    store->className = kKeyframeStoreClassName;
}

ZkObjectBase* SequenceClass_Prototype(SequenceClass cls)
{
    // The range test keeps kSequenceClassCount and negative values from indexing outside the
    // slots.
    return cls >= 0 && cls < kSequenceClassCount ? g_Prototypes[cls] : nullptr;
}
