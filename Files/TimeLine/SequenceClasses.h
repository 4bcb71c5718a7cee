// The script classes of the sequence family: each concrete class gives its
// objects a class name, a shared prototype (built on the class's first
// object, holding its accessor properties) and, for some classes, plain
// members that scripts bind later.
#pragma once

#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

// One script class per row of kSequenceClassNames.
enum SequenceClass : int32_t
{
    kSequenceClassSequence,
    kSequenceClassInstance,
    kSequenceClassTrack, // every track class without a class of its own
    kSequenceClassRealTrack,
    kSequenceClassColourTrack,
    kSequenceClassClipMaskTrack,
    kSequenceClassEvalNode,
    kSequenceClassKeyframe,
    kSequenceClassAnimCurve,
    kSequenceClassAnimCurveChannel,
    kSequenceClassCurvePoint,
    // Key data, one class per key class.
    kSequenceClassGraphicKey,
    kSequenceClassAudioKey,
    kSequenceClassRealKey,
    kSequenceClassColourKey,
    kSequenceClassBoolKey,
    kSequenceClassStringKey,
    kSequenceClassSequenceKey,
    kSequenceClassSpriteFramesKey,
    kSequenceClassInstanceKey,
    kSequenceClassMessageEventKey,
    kSequenceClassMomentEventKey,
    kSequenceClassTextKey,
    kSequenceClassCount
};

struct SequenceClassNames
{
    const char* className;
    const char* prototypeClassName;
};

// Indexed by SequenceClass.
extern const SequenceClassNames kSequenceClassNames[kSequenceClassCount];

// The event members of a sequence, by event index (0 "event_create" ...
// 6 "event_async_system", 7 "event_broadcast_message"), in the order a new
// sequence gets them; a moment key's member naming its function.
constexpr int32_t kSequenceEventMemberCount = 8;
extern const char* const kSequenceEventMembers[kSequenceEventMemberCount];
constexpr const char* kMomentEventMemberName = "event";

// The class name of every keyframe store (which has no prototype of its own).
constexpr const char* kKeyframeStoreClassName = "SequenceKeyframeStore";

// Gives `object` its script class: class name, the class's shared prototype
// with one accessor per row (built on the first call for the class) and the
// plain members of the class: a sequence gets its eight event members and a
// moment key its "event" member, each the real -1.
void SequenceClass_Apply(ZkObjectBase* object, SequenceClass cls, const ObjectPropertyRow* rows, int32_t rowCount);

// A keyframe store's script class: a plain struct (the shared plain-object
// prototype, recorded with the write barrier) named "SequenceKeyframeStore".
void SequenceClass_ApplyKeyframeStore(ZkObjectBase* store);

// The shared prototype of a class, or null before its first object.
ZkObjectBase* SequenceClass_Prototype(SequenceClass cls);

// interface settled
