// The script properties of sequences ("Sequence") and sequence instances
// ("SequenceInstance").
#include "Files/TimeLine/SequenceProperties.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/IO/Async.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"

namespace
{

// Serves script reads and writes of sequence and sequence instance properties through two tables,
// where a row pairs a property name with a getter and a setter, or a null setter where no write is
// provided. Each accessor first narrows the object by its kind tag and quietly does nothing when
// it is of another kind. Setters with limits clamp or refuse a value before storing it, so a
// refused write leaves the old state in place. An instance keeps its sequence as an id, which is
// looked up in the sequence manager whenever the object or its length is needed.
constexpr const char* kLoopModeOutOfBounds = "Trying to set loopmode property of sequence to out-of-bounds value %f\n";
constexpr const char* kSpeedTypeOutOfBounds =
    "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n";
// Raised as a runtime error when an event store is missing on a write; the other lines here are
// only printed to the console.
constexpr const char* kCorrupted = "Sequence data is corrupted";
constexpr const char* kInvalidSequence = "sequence property - invalid sequence specified\n";
constexpr const char* kNotASequence = "sequence property - specified object is not a sequence\n";
constexpr const char* kNoSuchSequence = "sequence property - specified sequence does not exist\n";
constexpr const char* kSettingSequence = "setting sequence ID %d!!!\n";

// The cast itself checks nothing, so the kind tag has to be compared first. Null and objects of
// another kind both come back as null, which leaves callers a single test.
CSequence* Seq(ZkObjectBase* self)
{
    return self != nullptr && self->kind == kObjectKindSequence ? static_cast<CSequence*>(self) : nullptr;
}

CSequenceInstance* Inst(ZkObjectBase* self)
{
    return self != nullptr && self->kind == kObjectKindSequenceInstance ? static_cast<CSequenceInstance*>(self)
                                                                        : nullptr;
}

// A value that is already a real is read straight from its field; other kinds go through the
// conversion.
double Real(const RValue* value)
{
    return RValue_Kind(value) == kRValueReal ? value->val : RValue_ToReal(value);
}

// ---- Sequence ------------------------------------------------------------------------

void GetName(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequence* s = Seq(self);
    if (s != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetText(out, s->name);
}

void SetName(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequence* s = Seq(self);
    if (s != nullptr && SeqProp_WholeValue(index))
        s->SetName(ZkGS(value, 0));
}

// The member pointer is fixed at compile time, so one body serves both the int32 and the float
// fields. Script numbers are doubles, hence the cast: a loopmode of 2 is read as 2.0.
template <typename T, T CSequence::*Field> void GetSeqNumber(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequence* s = Seq(self);
    if (s != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, static_cast<double>(s->*Field));
}

// An enumerated setting: values in [0, last] are stored, others only print.
template <int32_t CSequence::*Field, int32_t Last, const char* const* Line>
void SetSeqSetting(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequence* s = Seq(self);
    if (s == nullptr || !SeqProp_WholeValue(index))
        return;
    // The range test runs on the converted integer, and the message prints that integer rather
    // than the script's original value.
    const int32_t setting = RValue_ToInt32(value);
    if (setting < 0 || setting > Last)
    {
        // The cast to double is needed because the message formats with %f. The field keeps its
        // old setting: with Last at 2, both -1 and 3 end here.
        g_pConsole->Output(*Line, static_cast<double>(setting));
        return;
    }
    s->*Field = setting;
}

// How a float setter treats low values. Given -2.5, None stores -2.5 while the other two store 0.
enum class Floor
{
    None,     // any value
    Negative, // a negative value becomes 0
    NotAbove, // a value not greater than 0 (or not a number) becomes 0
};

template <float CSequence::*Field, Floor Rule> void SetSeqFloat(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequence* s = Seq(self);
    if (s == nullptr || !SeqProp_WholeValue(index))
        return;
    double x = Real(value);
    // The negated compare in the NotAbove case is deliberate: a compare with not-a-number is
    // false, so !(x > 0.0) also turns that into 0, which x <= 0.0 would not.
    if ((Rule == Floor::Negative && x < 0.0) || (Rule == Floor::NotAbove && !(x > 0.0)))
        x = 0.0;
    s->*Field = static_cast<float>(x);
}

template <typename S> void GetEventStore(S* store, RValue* out, int64_t index)
{
    // A sequence without this store reads as -1 instead of raising an error, unlike the write
    // below.
    if (store == nullptr)
    {
        if (SeqProp_WholeValue(index))
            SeqProp_SetReal(out, -1.0);
        return;
    }
    if (SeqProp_WholeValue(index))
        SeqProp_GetStoreKeyframes(store, out, index);
}

template <typename S> void SetEventStore(S* store, const RValue* value, int64_t index)
{
    // Keyframes can only be replaced as a whole list. The index is tested before the store, so a
    // refused index never reaches the corruption error.
    if (!SeqProp_WholeList(index, "keyframes"))
        return;
    if (store == nullptr)
    {
        RaiseRuntimeError("%s", kCorrupted);
        return;
    }
    SeqProp_SetStoreKeyframes(store, value, index);
}

void GetMessageKeys(ZkObjectBase* self, RValue* out, int64_t index)
{
    if (CSequence* s = Seq(self))
        GetEventStore(s->messageEventKeyframes, out, index);
}

void SetMessageKeys(ZkObjectBase* self, const RValue* value, int64_t index)
{
    if (CSequence* s = Seq(self))
        SetEventStore(s->messageEventKeyframes, value, index);
}

void GetMomentKeys(ZkObjectBase* self, RValue* out, int64_t index)
{
    if (CSequence* s = Seq(self))
        GetEventStore(s->momentKeyframes, out, index);
}

void SetMomentKeys(ZkObjectBase* self, const RValue* value, int64_t index)
{
    if (CSequence* s = Seq(self))
        SetEventStore(s->momentKeyframes, value, index);
}

void GetTracks(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequence* s = Seq(self);
    if (s == nullptr)
        return;
    // An index yields a single track; the whole-value index yields a new array of all top-level
    // tracks.
    if (index != kWholeValueIndex)
    {
        int32_t count = 0;
        for (CSequenceBaseTrack* t = s->firstTrack; t != nullptr; t = t->next)
            count++;
        // The walk below has no null test of its own, so it depends on an index past the end being
        // refused here. With tracks A, B, C the count is 3, and index 2 takes two steps to reach
        // C.
        if (!SeqProp_ListIndex(index, count))
            return;
        CSequenceBaseTrack* t = s->firstTrack;
        for (int64_t i = 0; i < index; i++)
            t = t->next;
        SeqProp_SetObject(out, t);
        return;
    }
    // The array is built fresh for each read but holds the track objects themselves. Adding or
    // removing elements in it leaves the sequence's list alone until the array is written back.
    RValue list = SeqProp_NewArray();
    for (CSequenceBaseTrack* t = s->firstTrack; t != nullptr; t = t->next)
    {
        RValue element = RValue_MakeKind(kRValueObject);
        element.ptr = t;
        SeqProp_Push(&list, element);
    }
    SeqProp_Set(out, list);
}

// Links the array's tracks in, each in front of the list (so the list holds
// them in reverse array order); their parent links are left alone.
void SetTracks(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequence* s = Seq(self);
    if (s == nullptr || !SeqProp_WholeList(index, "tracks"))
        return;
    // The array is fetched and checked in full before any link changes, so a refused array leaves
    // the current list as it was. The null parent stands for the top-level list of a sequence.
    RefDynamicArrayOfRValue* array = SeqProp_ListArray(value, "tracks");
    if (array == nullptr || !SeqProp_CheckTrackArray(nullptr, array))
        return;
    // Both ends are reset together, so an empty array leaves a properly empty list and the first
    // track linked below becomes the last one.
    s->firstTrack = nullptr;
    s->lastTrack = nullptr;
    // For the array [A, B, C], A is linked first and becomes lastTrack, B goes in front of it,
    // then C in front of B. The list then runs C, B, A, with firstTrack at C.
    for (int32_t i = 0; i < array->length; i++)
    {
        auto* track = static_cast<CSequenceBaseTrack*>(SeqProp_ObjectOf(&array->elements[i]));
        track->prev = nullptr;
        track->next = s->firstTrack;
        if (s->firstTrack != nullptr)
            s->firstTrack->prev = track;
        else
            s->lastTrack = track;
        s->firstTrack = track;
        // Tells the garbage collector that the sequence now refers to this track; keep it next to
        // any new place that stores the link.
        GC_WriteBarrier(s, track);
    }
}

// SetSeqSetting takes its message by address, because a pointer to a string literal cannot be a
// template argument while the address of a named constant can.
const char* const kLoopModeLine = kLoopModeOutOfBounds;
const char* const kSpeedTypeLine = kSpeedTypeOutOfBounds;

// The limits of each setting are chosen here through the template arguments: length turns
// negatives into 0, volume also turns not-a-number into 0, and speed and origin take any value.
const ObjectPropertyRow kSequenceRows[] = {
    {"name", &GetName, &SetName},
    {"loopmode", &GetSeqNumber<int32_t, &CSequence::loopmode>,
     &SetSeqSetting<&CSequence::loopmode, kLoopModePingPong, &kLoopModeLine>},
    {"playbackSpeed", &GetSeqNumber<float, &CSequence::playbackSpeed>,
     &SetSeqFloat<&CSequence::playbackSpeed, Floor::None>},
    {"playbackSpeedType", &GetSeqNumber<int32_t, &CSequence::playbackSpeedType>,
     &SetSeqSetting<&CSequence::playbackSpeedType, kSequenceSpeedPerFrame, &kSpeedTypeLine>},
    {"length", &GetSeqNumber<float, &CSequence::length>, &SetSeqFloat<&CSequence::length, Floor::Negative>},
    {"xorigin", &GetSeqNumber<float, &CSequence::xorigin>, &SetSeqFloat<&CSequence::xorigin, Floor::None>},
    {"yorigin", &GetSeqNumber<float, &CSequence::yorigin>, &SetSeqFloat<&CSequence::yorigin, Floor::None>},
    {"volume", &GetSeqNumber<float, &CSequence::volume>, &SetSeqFloat<&CSequence::volume, Floor::NotAbove>},
    {"messageEventKeyframes", &GetMessageKeys, &SetMessageKeys},
    {"momentKeyframes", &GetMomentKeys, &SetMomentKeys},
    {"tracks", &GetTracks, &SetTracks},
};

// ---- SequenceInstance ------------------------------------------------------------------

template <typename T, T CSequenceInstance::*Field> void GetInstNumber(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, static_cast<double>(in->*Field));
}

template <bool CSequenceInstance::*Field> void GetInstFlag(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, in->*Field ? 1.0 : 0.0);
}

void GetSequence(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in == nullptr || !SeqProp_WholeValue(index))
        return;
    // A script gets the sequence object when the id still resolves, and the bare id as a number
    // when it does not, so a reader has to expect either.
    if (CSequence* s = g_SequenceManager.GetSequence(in->sequence))
        SeqProp_SetObject(out, s);
    else
        SeqProp_SetReal(out, in->sequence);
}

void SetSequence(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in == nullptr || !SeqProp_WholeValue(index))
        return;
    CSequence* chosen = nullptr;
    // Accepts either a sequence object or a numeric id. Each failing branch prints its message and
    // returns before in->sequence is assigned, so the previous sequence stays.
    if (RValue_Kind(value) == kRValueObject)
    {
        ZkObjectBase* object = SeqProp_ObjectOf(value);
        if (object == nullptr)
        {
            g_pConsole->Output("%s", kInvalidSequence);
            return;
        }
        chosen = Seq(object);
        if (chosen == nullptr)
        {
            g_pConsole->Output("%s", kNotASequence);
            return;
        }
        // Only the id is kept in this field, taken from the object itself without asking the
        // manager.
        in->sequence = chosen->id;
    }
    else
    {
        const int32_t id = RValue_ToInt32(value);
        // The id is resolved before it is stored, so a number that names no sequence is never
        // written.
        chosen = g_SequenceManager.GetSequence(id);
        if (chosen == nullptr)
        {
            g_pConsole->Output("%s", kNoSuchSequence);
            return;
        }
        in->sequence = id;
    }
    // Both branches arrive here with a non-null sequence, so the barrier and the message below
    // need no further test.
    GC_WriteBarrier(in, chosen);
    g_pConsole->Output(kSettingSequence, RValue_Kind(value) == kRValueObject ? chosen->id : RValue_ToInt32(value));
}

void SetHeadPosition(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in == nullptr || !SeqProp_WholeValue(index))
        return;
    double head = Real(value);
    // Written as a negated compare so that not-a-number becomes 0 along with negative positions.
    if (!(head > 0.0))
        head = 0.0;
    // The upper limit applies only when the sequence can be found. With a length of 60, a head of
    // 75 becomes 60; without a sequence, 75 is stored as given.
    CSequence* s = g_SequenceManager.GetSequence(in->sequence);
    if (s != nullptr && head >= s->length)
        head = s->length;
    in->headPosition = static_cast<float>(head);
    // Both positions are set to the same value, so a jump leaves no distance between the last
    // position and the current one.
    in->lastHeadPosition = in->headPosition;
}

void SetHeadDirection(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in == nullptr || !SeqProp_WholeValue(index))
        return;
    // Only the sign counts: 3 is stored as 1 and -0.25 as -1. Zero and not-a-number match neither
    // branch and keep the current direction.
    const double direction = Real(value);
    if (direction > 0.0)
        in->headDirection = 1.0f;
    else if (direction < 0.0)
        in->headDirection = -1.0f;
}

// Stores the scale without any clamp, so zero and negative values are kept.
void SetSpeedScale(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in != nullptr && SeqProp_WholeValue(index))
        in->speedScale = static_cast<float>(Real(value));
}

void SetInstVolume(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in == nullptr || !SeqProp_WholeValue(index))
        return;
    // Negative values and not-a-number become 0; there is no upper limit.
    const double volume = Real(value);
    in->volume = volume > 0.0 ? static_cast<float>(volume) : 0.0f;
}

void GetActiveTracks(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in == nullptr)
        return;
    // Works like the read of a sequence's tracks, but the elements are the instance's evaluation
    // nodes, not the tracks. As there, the index has to be checked against the count before the
    // unguarded walk.
    if (index != kWholeValueIndex)
    {
        int32_t count = 0;
        for (TrackEvalNode* n = in->activeTracks; n != nullptr; n = n->next)
            count++;
        if (!SeqProp_ListIndex(index, count))
            return;
        TrackEvalNode* n = in->activeTracks;
        for (int64_t i = 0; i < index; i++)
            n = n->next;
        SeqProp_SetObject(out, n);
        return;
    }
    RValue list = SeqProp_NewArray();
    for (TrackEvalNode* n = in->activeTracks; n != nullptr; n = n->next)
    {
        RValue element = RValue_MakeKind(kRValueObject);
        element.ptr = n;
        SeqProp_Push(&list, element);
    }
    SeqProp_Set(out, list);
}

// The kind has to be tested before the cast, since only sequence elements carry an instance id;
// the order of the && terms also covers a null element.
bool PlaysInstance(const LayerElement* element, int32_t instanceId)
{
    return element != nullptr && element->kind == kLayerElementSequence &&
           static_cast<const SequenceElement*>(element)->sequenceInstance == instanceId;
}

// The id of the room element playing the instance: the cached id while it
// still names such an element, else the first one found walking the layers.
int32_t FindElementId(CSequenceInstance* in)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
    {
        in->elementID = -1;
        return -1;
    }
    // The cached id is tested again on each call, because the element may be gone from the current
    // room or may play another instance by now. A valid cache avoids the walk over all layers.
    if (in->elementID != -1 && PlaysInstance(RoomLayers_FindElement(&room->layers, in->elementID, nullptr), in->id))
        return in->elementID;
    // Layers and their elements are walked in list order. If several elements play the instance,
    // the first one met wins and stays the answer while its cached id holds.
    for (CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
        for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
            if (PlaysInstance(element, in->id))
            {
                in->elementID = element->id;
                return element->id;
            }
    // A miss is stored as -1, which makes the next call skip the cache test and search again, so
    // an element added later is still found.
    in->elementID = -1;
    return -1;
}

void GetElementId(ZkObjectBase* self, RValue* out, int64_t index)
{
    CSequenceInstance* in = Inst(self);
    if (in == nullptr)
        return;
    // Written before the index test, so on an instance a refused index reads as -1 instead of
    // leaving the output untouched.
    SeqProp_SetReal(out, -1.0);
    if (SeqProp_WholeValue(index))
        SeqProp_SetReal(out, FindElementId(in));
}

void GetAsyncLoadProperty(ZkObjectBase* self, RValue* out, int64_t index)
{
    // The instance only decides whether there is an answer; the value comes from the async module
    // and is the same for every instance. The event_data getter below works the same way.
    if (Inst(self) != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, Async_GetAsyncLoad());
}

void GetEventDataProperty(ZkObjectBase* self, RValue* out, int64_t index)
{
    if (Inst(self) != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, EventData_Get());
}

// The rows with a null setter expose state that this table gives scripts no way to write, such as
// paused and finished.
const ObjectPropertyRow kInstanceRows[] = {
    {"sequence", &GetSequence, &SetSequence},
    {"headPosition", &GetInstNumber<float, &CSequenceInstance::headPosition>, &SetHeadPosition},
    {"headDirection", &GetInstNumber<float, &CSequenceInstance::headDirection>, &SetHeadDirection},
    {"speedScale", &GetInstNumber<float, &CSequenceInstance::speedScale>, &SetSpeedScale},
    {"volume", &GetInstNumber<float, &CSequenceInstance::volume>, &SetInstVolume},
    {"paused", &GetInstFlag<&CSequenceInstance::paused>, nullptr},
    {"finished", &GetInstFlag<&CSequenceInstance::finished>, nullptr},
    {"activeTracks", &GetActiveTracks, nullptr},
    {"elementID", &GetElementId, nullptr},
    {"async_load", &GetAsyncLoadProperty, nullptr},
    {"event_data", &GetEventDataProperty, nullptr},
};

} // namespace

// The count is derived from the array, so a new row needs no other change. The rows have static
// storage and stay valid for the whole run.
SequencePropertyTable SequenceProperties_Sequence()
{
    return {kSequenceRows, static_cast<int32_t>(sizeof(kSequenceRows) / sizeof(kSequenceRows[0]))};
}

SequencePropertyTable SequenceProperties_Instance()
{
    return {kInstanceRows, static_cast<int32_t>(sizeof(kInstanceRows) / sizeof(kInstanceRows[0]))};
}
