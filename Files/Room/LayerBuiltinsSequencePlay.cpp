// The sequence element built-ins that act on the element's sequence
// instance: the play head, its direction, pause and play, the speed scale,
// and what they
// read back; and whether a sequence plays in the room acted on.
//
// An element that is no sequence element, has no sequence instance, or
// (where the sequence is needed) plays a sequence that no longer exists
// leaves the default result, silently.
#include "Files/Code/ArgReaders.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"

#define LAYER_HANDLER(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace
{

constexpr int kArgElement = 0;
constexpr int kArgValue = 1;

SequenceElement* SequenceOf(CRoomLayers* room, const RValue& value)
{
    return static_cast<SequenceElement*>(LayerArgs_ElementOfKind(room, value, kLayerElementSequence));
}

// The sequence instance the element argument plays; null when none.
CSequenceInstance* InstanceOf(const RValue& value)
{
    const SequenceElement* element = SequenceOf(LayerArgs_Room(), value);
    return element != nullptr ? g_SequenceManager.GetInstance(element->sequenceInstance) : nullptr;
}

CSequence* SequenceOf(const CSequenceInstance& instance)
{
    return g_SequenceManager.GetSequence(instance.sequence);
}

RValue ObjectValue(ZkObjectBase* object)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    return value;
}

// Default `fallback`, `need` arguments; `act` runs on the element's instance
// and may store the result.
template <typename Act>
void OnInstance(RValue& result, int argc, RValue* args, int need, const char* wrongCount, double fallback, Act act)
{
    result = RValue_MakeReal(fallback);
    if (!LayerArgs_Check(argc, need, wrongCount))
        return;
    if (CSequenceInstance* instance = InstanceOf(args[kArgElement]))
        act(*instance);
}

// A getter of one real of the instance.
template <typename Get> void GetReal(RValue& result, int argc, RValue* args, const char* wrongCount, Get get)
{
    OnInstance(result, argc, args, 1, wrongCount, -1.0,
               [&](CSequenceInstance& instance) { result = RValue_MakeReal(get(instance)); });
}

// The head moved by script, not by playback: the previous head follows.
void PlaceHead(CSequenceInstance& instance, float position)
{
    instance.headPosition = position;
    instance.lastHeadPosition = position;
}

} // namespace

// ---- Setters --------------------------------------------------------------------------

// The position is clamped to [0, length]; a position that is no number
// counts as 0, so no script puts a NaN head into the step.
LAYER_HANDLER(F_LayerSequenceHeadPos)
{
    OnInstance(result, argc, args, 2, "layer_sequence_headpos() - wrong number of arguments", -1.0,
               [&](CSequenceInstance& instance)
               {
                   float position = ZkGF(args, kArgValue);
                   if (!(position > 0.0f))
                       position = 0.0f;
                   const CSequence* sequence = SequenceOf(instance);
                   if (sequence != nullptr && position > sequence->length)
                       position = sequence->length;
                   PlaceHead(instance, position);
               });
}

LAYER_HANDLER(F_LayerSequenceHeadDir)
{
    OnInstance(result, argc, args, 2, "layer_sequence_headdir() - wrong number of arguments", -1.0,
               [&](CSequenceInstance& instance)
               {
                   const float direction = ZkGF(args, kArgValue);
                   if (direction > 0.0f)
                       instance.headDirection = 1.0f;
                   else if (direction < 0.0f)
                       instance.headDirection = -1.0f;
               });
}

LAYER_HANDLER(F_LayerSequencePause)
{
    OnInstance(result, argc, args, 1, "layer_sequence_pause() - wrong number of arguments", -1.0,
               [](CSequenceInstance& instance) { instance.Pause(); });
}

// Resumes; a finished play starts again from its start in its direction
// (the last frame when it plays backwards).
LAYER_HANDLER(F_LayerSequencePlay)
{
    OnInstance(result, argc, args, 1, "layer_sequence_play() - wrong number of arguments", -1.0,
               [](CSequenceInstance& instance)
               {
                   instance.Resume();
                   if (!instance.finished)
                       return;
                   if (!(instance.headDirection < 0.0f))
                       PlaceHead(instance, 0.0f);
                   else if (const CSequence* sequence = SequenceOf(instance))
                       PlaceHead(instance, sequence->length - 1.0f);
                   instance.finished = false;
               });
}

LAYER_HANDLER(F_LayerSequenceSpeedScale)
{
    OnInstance(result, argc, args, 2, "layer_sequence_speedscale() - wrong number of arguments", -1.0,
               [&](CSequenceInstance& instance) { instance.speedScale = ZkGF(args, kArgValue); });
}

// ---- Getters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerSequenceGetHeadPos)
{
    GetReal(result, argc, args, "layer_sequence_get_headpos() - wrong number of arguments",
            [](const CSequenceInstance& i) { return double(i.headPosition); });
}

// Default 1: an unknown element plays forwards.
LAYER_HANDLER(F_LayerSequenceGetHeadDir)
{
    OnInstance(result, argc, args, 1, "layer_sequence_get_headdir() - wrong number of arguments", 1.0,
               [&](CSequenceInstance& i) { result = RValue_MakeReal(i.headDirection); });
}

LAYER_HANDLER(F_LayerSequenceGetSpeedScale)
{
    GetReal(result, argc, args, "layer_sequence_get_speedscale() - wrong number of arguments",
            [](const CSequenceInstance& i) { return double(i.speedScale); });
}

LAYER_HANDLER(F_LayerSequenceIsPaused)
{
    GetReal(result, argc, args, "layer_sequence_is_paused() - wrong number of arguments",
            [](const CSequenceInstance& i) { return i.paused ? 1.0 : 0.0; });
}

LAYER_HANDLER(F_LayerSequenceIsFinished)
{
    GetReal(result, argc, args, "layer_sequence_is_finished() - wrong number of arguments",
            [](const CSequenceInstance& i) { return i.finished ? 1.0 : 0.0; });
}

LAYER_HANDLER(F_LayerSequenceGetLength)
{
    OnInstance(result, argc, args, 1, "layer_sequence_get_length() - wrong number of arguments", -1.0,
               [&](CSequenceInstance& instance)
               {
                   if (const CSequence* sequence = SequenceOf(instance))
                       result = RValue_MakeReal(sequence->length);
               });
}

LAYER_HANDLER(F_LayerSequenceGetSequence)
{
    OnInstance(result, argc, args, 1, "layer_sequence_get_sequence() - wrong number of arguments", -1.0,
               [&](CSequenceInstance& instance)
               {
                   if (CSequence* sequence = SequenceOf(instance))
                       result = ObjectValue(sequence);
               });
}

LAYER_HANDLER(F_LayerSequenceGetInstance)
{
    OnInstance(result, argc, args, 1, "layer_sequence_get_instance() - wrong number of arguments", -1.0,
               [&](CSequenceInstance& instance) { result = ObjectValue(&instance); });
}

// ---- Sequences in the room ------------------------------------------------------------

// Walks the room's list of playing sequence elements; true at the first that
// shows the sequence.
LAYER_HANDLER(F_SequenceInstanceExists)
{
    result = RValue_MakeBool(false);
    if (!LayerArgs_Check(argc, 1, "sequence_instance_exists() - wrong number of arguments"))
        return;
    const int32_t sequence = ZkGI32(args, kArgElement);
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
        return;
    for (int32_t i = 0; i < room->sequenceElements.count; ++i)
    {
        const LayerElement* element = RoomLayers_FindElement(room, room->sequenceElements.ids[i], nullptr);
        if (element != nullptr && element->kind == kLayerElementSequence &&
            static_cast<const SequenceElement*>(element)->sequence == sequence)
        {
            result = RValue_MakeBool(true);
            return;
        }
    }
}
