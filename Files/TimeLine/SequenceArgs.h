// The argument lookups that the sequence, animation-curve and sequence
// element built-ins share: a script value (an object, a name or an id)
// turned into the sequence, curve or track it names. Each gives null when
// the value names none. Main thread only.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CAnimCurve;
class CSequence;
class CSequenceBaseTrack;
class ZkObjectBase;

// A string is looked up by name (the first sequence with it); an object value
// gives its object when that is a sequence (object kind 8), else null; any
// other value is read as an integer id of the sequence table (the argument
// reader's type error for values that are not numbers).
CSequence* Sequence_FromValue(const RValue* value);
// An object value gives its object when that is a curve (object kind 11),
// else null; any other value is read as an integer id of the curve table.
CAnimCurve* AnimCurve_FromValue(const RValue* value);
// An object value gives its object when that is a track (object kind 10),
// else null; any other value is read as an integer track id, looked up in the
// sequence registry's track-id map.
CSequenceBaseTrack* Track_FromValue(const RValue* value);

// The object of an object value when it is not null and of `objectKind`;
// null otherwise (any other value included).
ZkObjectBase* SequenceArg_ObjectOfKind(const RValue* value, int32_t objectKind);
