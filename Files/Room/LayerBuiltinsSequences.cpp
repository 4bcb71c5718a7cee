// The sequence element built-ins that act on the element itself: creation
// (the sequence named by object, name or index; the instance starts at once
// in the live room), existence, destruction (the sequence instance gets its
// Destroy event first), and the position, angle and scales, whose setters
// mark what a script changed for the sequence evaluation. The setters log an
// id that is no sequence element; the getters are silent.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceArgs.h"

#define LAYER_HANDLER(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace
{

constexpr int kArgElement = 0;
constexpr int kArgValue = 1;
// layer_sequence_create's arguments.
constexpr int kArgLayer = 0;
constexpr int kArgX = 1;
constexpr int kArgY = 2;
constexpr int kArgSequence = 3;
constexpr int32_t kNoSequenceInstance = -1;

SequenceElement* SequenceOf(CRoomLayers* room, const RValue& value)
{
    return static_cast<SequenceElement*>(LayerArgs_ElementOfKind(room, value, kLayerElementSequence));
}

// The messages of one setter or getter.
struct SequenceTexts
{
    const char* wrongCount;
    const char* invalid; // setters only
};

// Default -1, two arguments (element, value); `set` changes a found element
// and `changed` marks it; an id that is no sequence element is logged.
template <typename Set>
void SetSequence(RValue& result, int argc, RValue* args, const SequenceTexts& texts, uint32_t changed, Set set)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 2, texts.wrongCount))
        return;
    SequenceElement* element = SequenceOf(LayerArgs_Room(), args[kArgElement]);
    if (element == nullptr)
    {
        LayerArgs_Log(texts.invalid);
        return;
    }
    set(*element, ZkGF(args, kArgValue));
    element->changed |= changed;
}

// Default -1, one argument (element); `get` reads a found element.
template <typename Get> void GetSequence(RValue& result, int argc, RValue* args, const char* wrongCount, Get get)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 1, wrongCount))
        return;
    if (const SequenceElement* element = SequenceOf(LayerArgs_Room(), args[kArgElement]))
        result = RValue_MakeReal(get(*element));
}

} // namespace

LAYER_HANDLER(F_LayerSequenceCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 4, "layer_sequence_create() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    CLayerRecord* layer = LayerArgs_Layer(room, args[kArgLayer]);
    if (layer == nullptr)
    {
        RaiseRuntimeError("%s", "layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    const CSequence* sequence = Sequence_FromValue(&args[kArgSequence]);
    if (sequence == nullptr)
    {
        RaiseRuntimeError("%s", "layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    SequenceElement* element = RoomLayers_NewSequenceElement();
    element->x = float(ZkGR(args, kArgX));
    element->y = float(ZkGR(args, kArgY));
    element->sequence = sequence->id;
    result = RValue_MakeReal(LayerArgs_AddElement(room, layer, element));
}

LAYER_HANDLER(F_LayerSequenceExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerArgs_Check(argc, 2, "layer_sequence_exists() - wrong number of arguments"))
        return;
    result = RValue_MakeReal(LayerArgs_ElementExists(LayerArgs_Room(), args[0], args[1], kLayerElementSequence));
}

// The instance hears its Destroy event while its element still stands; the
// element's removal then ends the instance.
LAYER_HANDLER(F_LayerSequenceDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 1, "layer_sequence_destroy() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    const SequenceElement* element = SequenceOf(room, args[0]);
    const LayerServices& services = RoomLayers_Services();
    if (element != nullptr && element->sequenceInstance != kNoSequenceInstance &&
        services.sequenceDestroyEvent != nullptr)
        services.sequenceDestroyEvent(element->sequenceInstance);
    LayerArgs_DestroyElement(room, args[0]);
}

// ---- Setters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerSequenceX)
{
    SetSequence(
        result, argc, args,
        {"layer_sequence_x() - wrong number of arguments", "layer_sequence_x() - invalid sequence element specified"},
        kSequenceChangedPosition, [](SequenceElement& e, float v) { e.x = v; });
}

LAYER_HANDLER(F_LayerSequenceY)
{
    SetSequence(
        result, argc, args,
        {"layer_sequence_y() - wrong number of arguments", "layer_sequence_y() - invalid sequence element specified"},
        kSequenceChangedPosition, [](SequenceElement& e, float v) { e.y = v; });
}

LAYER_HANDLER(F_LayerSequenceAngle)
{
    SetSequence(result, argc, args,
                {"layer_sequence_angle() - wrong number of arguments",
                 "layer_sequence_angle() - invalid sequence element specified"},
                kSequenceChangedAngle, [](SequenceElement& e, float v) { e.angle = v; });
}

LAYER_HANDLER(F_LayerSequenceXScale)
{
    SetSequence(result, argc, args,
                {"layer_sequence_xscale() - wrong number of arguments",
                 "layer_sequence_xscale() - invalid sequence element specified"},
                kSequenceChangedScale, [](SequenceElement& e, float v) { e.xScale = v; });
}

LAYER_HANDLER(F_LayerSequenceYScale)
{
    SetSequence(result, argc, args,
                {"layer_sequence_yscale() - wrong number of arguments",
                 "layer_sequence_yscale() - invalid sequence element specified"},
                kSequenceChangedScale, [](SequenceElement& e, float v) { e.yScale = v; });
}

// ---- Getters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerSequenceGetX)
{
    GetSequence(result, argc, args, "layer_sequence_get_x() - wrong number of arguments",
                [](const SequenceElement& e) { return double(e.x); });
}

LAYER_HANDLER(F_LayerSequenceGetY)
{
    GetSequence(result, argc, args, "layer_sequence_get_y() - wrong number of arguments",
                [](const SequenceElement& e) { return double(e.y); });
}

LAYER_HANDLER(F_LayerSequenceGetAngle)
{
    GetSequence(result, argc, args, "layer_sequence_get_angle() - wrong number of arguments",
                [](const SequenceElement& e) { return double(e.angle); });
}

LAYER_HANDLER(F_LayerSequenceGetXScale)
{
    GetSequence(result, argc, args, "layer_sequence_get_xscale() - wrong number of arguments",
                [](const SequenceElement& e) { return double(e.xScale); });
}

LAYER_HANDLER(F_LayerSequenceGetYScale)
{
    GetSequence(result, argc, args, "layer_sequence_get_yscale() - wrong number of arguments",
                [](const SequenceElement& e) { return double(e.yScale); });
}
