// The script properties of tracks: the ten rows every track class has, the
// interpolation of real and colour tracks and the mask and subject of
// clip-mask tracks, and which table each script class of tracks takes.
#include "Files/TimeLine/SequencePropertiesTrack.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

// Backs script reads and writes of track properties with getter and setter functions, which tables
// of named rows hand out by script class. The functions here first turn the script object into a
// track, and those for interpolation, mask and subject also test its type before casting. A failed
// object, type or index check leaves the output or the track as it was. SequenceProperties_Track
// picks the table, and the combined tables are put together at compile time.
constexpr const char* kInterpolationOutOfBounds =
    "Trying to set interpolation property of track to out-of-bounds value %f\n";
constexpr const char* kInvalidMask = "Attempting to set mask track to an invalid value";
constexpr const char* kInvalidSubject = "Attempting to set subject track to an invalid value";
// Scripts get this number in place of a track when a clip-mask track has no mask or no subject.
constexpr double kNone = -1.0;

// ---- Type, subType and traits ----------------------------------------------------------------

void GetType(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, t->type);
}

// The row for this has no setter; CSequenceBaseTrack::SetName works the value out from the track's
// name.
void GetSubType(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, t->subType);
}

// The one integer these tables return as an integer value.
void GetTraits(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_Set(out, RValue_MakeInt32(t->traits));
}

void SetTraits(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        t->traits = RValue_ToInt32(value);
}

// ---- Children --------------------------------------------------------------------------------

void GetChildren(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t == nullptr)
        return;
    // Any other index asks for a single child. The children are a linked list with no stored
    // length, so they are counted before the index can be checked.
    if (index != kWholeValueIndex)
    {
        int32_t count = 0;
        for (CSequenceBaseTrack* child = t->firstChild; child != nullptr; child = child->next)
            count++;
        if (!SeqProp_ListIndex(index, count))
            return;
        CSequenceBaseTrack* child = t->firstChild;
        // The walk has no null test and relies on the index being below the count. With three
        // children and index 2 it follows next twice and lands on the last one.
        for (int64_t i = 0; i < index; i++)
            child = child->next;
        SeqProp_SetObject(out, child);
        return;
    }
    // A track without children gives an empty array. The elements point at the child tracks
    // themselves.
    RValue list = SeqProp_NewArray();
    for (CSequenceBaseTrack* child = t->firstChild; child != nullptr; child = child->next)
    {
        RValue element = RValue_MakeKind(kRValueObject);
        element.ptr = child;
        SeqProp_Push(&list, element);
    }
    SeqProp_Set(out, list);
}

// The children become the array's tracks in array order, each with this
// track as its parent. The old children are only unlinked (their parent
// links stay); the collector takes those nothing else holds.
void SetChildren(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    if (t == nullptr || !SeqProp_WholeList(index, "tracks"))
        return;
    RefDynamicArrayOfRValue* array = SeqProp_ListArray(value, "tracks");
    // The whole array has to pass before any link changes, so a refused array leaves the present
    // children in place. The loop below casts and writes through each element without a test of
    // its own.
    if (array == nullptr || !SeqProp_CheckTrackArray(t, array))
        return;
    t->firstChild = nullptr;
    t->lastChild = nullptr;
    // Going backwards lets each track be put at the front and still end in array order. For A, B,
    // C the loop places C, which becomes lastChild, then B, then A, which ends as firstChild. An
    // empty array leaves both ends null.
    for (int32_t i = array->length - 1; i >= 0; i--)
    {
        auto* child = static_cast<CSequenceBaseTrack*>(SeqProp_ObjectOf(&array->elements[i]));
        child->parent = t;
        child->prev = nullptr;
        child->next = t->firstChild;
        if (t->firstChild != nullptr)
            t->firstChild->prev = child;
        else
            t->lastChild = child;
        t->firstChild = child;
        // Track and child now point at each other, so the collector is told of both new
        // references.
        GC_WriteBarrier(t, child);
        GC_WriteBarrier(child, t);
    }
}

// ---- Interpolation of parameter tracks -------------------------------------------------------

CSequenceParameterTrack* ParameterTrack(ZkObjectBase* self)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    // These two types are the ones treated as CSequenceParameterTrack, so the type must be tested
    // before the cast below.
    if (t == nullptr || (t->type != kTrackTypeReal && t->type != kTrackTypeColour))
        return nullptr;
    return static_cast<CSequenceParameterTrack*>(t);
}

void GetInterpolation(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceParameterTrack* t = ParameterTrack(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, t->interpolation);
}

void SetInterpolation(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceParameterTrack* t = ParameterTrack(self);
    if (t == nullptr || !SeqProp_WholeValue(index))
        return;
    const int32_t mode = RValue_ToInt32(value);
    // An unknown mode is reported and dropped, so the field keeps its earlier value. The message
    // prints the integer after conversion, widened to double because its format uses %f.
    if (mode != kInterpolationStep && mode != kInterpolationLinear)
    {
        g_pConsole->Output(kInterpolationOutOfBounds, static_cast<double>(mode));
        return;
    }
    t->interpolation = mode;
}

// ---- Parts of clip-mask tracks ---------------------------------------------------------------

CSequenceClipMaskTrack* ClipMaskTrack(ZkObjectBase* self)
{
    CSequenceBaseTrack* t = TrackProp_Track(self);
    return t != nullptr && t->type == kTrackTypeClipMask ? static_cast<CSequenceClipMaskTrack*>(t) : nullptr;
}

void SetTrackOrNone(RValue* out, CSequenceBaseTrack* track)
{
    if (track != nullptr)
        SeqProp_SetObject(out, track);
    else
        SeqProp_SetReal(out, kNone);
}

// The track of a struct value when it is of type `type`, else null.
CSequenceBaseTrack* PartTrack(const RValue* value, int32_t type)
{
    CSequenceBaseTrack* track = TrackProp_Track(SeqProp_ObjectOf(value));
    return track != nullptr && track->type == type ? track : nullptr;
}

void GetMask(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceClipMaskTrack* t = ClipMaskTrack(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SetTrackOrNone(out, t->maskTrack);
}

void SetMask(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceClipMaskTrack* t = ClipMaskTrack(self);
    if (t == nullptr || !SeqProp_WholeValue(index))
        return;
    // The part must itself be a track of the mask type; a subject track, for example, is refused
    // with a runtime error and the current mask stays.
    CSequenceBaseTrack* mask = PartTrack(value, kTrackTypeClipMaskMask);
    if (mask == nullptr)
        RaiseRuntimeError("%s", kInvalidMask);
    else
        t->SetMaskTrack(mask);
}

void GetSubject(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceClipMaskTrack* t = ClipMaskTrack(self);
    if (t != nullptr && SeqProp_WholeValue(index))
        SetTrackOrNone(out, t->subjectTrack);
}

void SetSubject(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceClipMaskTrack* t = ClipMaskTrack(self);
    if (t == nullptr || !SeqProp_WholeValue(index))
        return;
    CSequenceBaseTrack* subject = PartTrack(value, kTrackTypeClipMaskSubject);
    if (subject == nullptr)
        RaiseRuntimeError("%s", kInvalidSubject);
    else
        t->SetSubjectTrack(subject);
}

// ---- Tables ----------------------------------------------------------------------------------

// The rows every track class has, in their order; the classes with more
// rows list them after these.
constexpr ObjectPropertyRow kTrackRows[] = {
    {"type", &GetType, nullptr},
    {"name", &TrackProp_GetName, &TrackProp_SetName},
    {"subType", &GetSubType, nullptr},
    {"traits", &GetTraits, &SetTraits},
    {"tracks", &GetChildren, &SetChildren},
    {"visible", &TrackProp_GetVisible, &TrackProp_SetVisible},
    {"enabled", &TrackProp_GetEnabled, &TrackProp_SetEnabled},
    {"linked", &TrackProp_GetLinked, nullptr},
    {"linkedTrack", &TrackProp_GetLinkedTrack, nullptr},
    {"keyframes", &TrackProp_GetKeyframes, &TrackProp_SetKeyframes},
};
constexpr size_t kTrackRowCount = sizeof(kTrackRows) / sizeof(kTrackRows[0]);

constexpr ObjectPropertyRow kParameterRows[] = {
    {"interpolation", &GetInterpolation, &SetInterpolation},
};

constexpr ObjectPropertyRow kClipMaskRows[] = {
    {"mask", &GetMask, &SetMask},
    {"subject", &GetSubject, &SetSubject},
};

// A function cannot return a plain array, so the rows travel inside a struct sized for the common
// rows plus N more.
template <size_t N> struct ClassRows
{
    ObjectPropertyRow rows[kTrackRowCount + N];
};

// The common rows followed by a class's own.
template <size_t N> constexpr ClassRows<N> WithTrackRows(const ObjectPropertyRow (&own)[N])
{
    // The braces give every row a value first, which a constexpr function needs before C++20.
    ClassRows<N> table{};
    for (size_t i = 0; i < kTrackRowCount; i++)
        table.rows[i] = kTrackRows[i];
    for (size_t i = 0; i < N; i++)
        table.rows[kTrackRowCount + i] = own[i];
    return table;
}

constexpr ClassRows<1> kParameterTrackRows = WithTrackRows(kParameterRows);
// Ten common rows and two own ones make twelve: mask lands at index 10 and subject at 11.
constexpr ClassRows<2> kClipMaskTrackRows = WithTrackRows(kClipMaskRows);

// The result points at the array and does not copy it, so the array must outlive the table; those
// passed here are namespace constants. N is deduced from the array, which keeps the count right.
template <size_t N> SequencePropertyTable TableOf(const ObjectPropertyRow (&rows)[N])
{
    return {rows, static_cast<int32_t>(N)};
}

} // namespace

SequencePropertyTable SequenceProperties_Track(int32_t sequenceClass)
{
    switch (sequenceClass)
    {
    case kSequenceClassTrack:
        return TableOf(kTrackRows);
    case kSequenceClassRealTrack:
    case kSequenceClassColourTrack:
        return TableOf(kParameterTrackRows.rows);
    case kSequenceClassClipMaskTrack:
        return TableOf(kClipMaskTrackRows.rows);
    // A class that is not listed gets a null pointer and a count of zero, so the count must be
    // respected before the rows are read.
    default:
        return {nullptr, 0};
    }
}
