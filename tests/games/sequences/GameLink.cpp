// The compiled units of the sequences test program. The game data written by
// the test places sequence elements on an asset layer of one room and lists
// sequences in the room record; obj_conductor (one instance) logs what the
// sequences do, as lines "sequences: ...":
// - Create: the elements' ids by name, the room's "Sequence" layer and the
//   sprite_get_info of the sprite timed by a sequence; the sounds found by
//   name and named through a tag; debug_event's resource counts before and
//   after two audio emitters are made; and a struct that only the
//   collector's extra roots hold, with a collection requested;
// - Other 76: each broadcast's map, with the element named and the number of
//   Step events run so far;
// - Step: counts the Step events, logs whether that struct outlived the
//   collection, pauses el_hello after kPauseStep and plays it again after
//   kPlayStep, ends the game after kLastStep;
// - Draw Begin and Draw: the nine render states a clip sets, read before the
//   room's layers are drawn and again once the asset layer (depth 100, under
//   the instances' layer) has been drawn, compared at kClipStep;
// - Draw GUI End: the read-back pixels at the probe points at kProbeSteps.
// Scripts: scr_hello_moment (el_hello's moment) and scr_hello_step (its
// sequence's "event_step") log the Step events run so far; scr_gc_first
// destroys el_gc and collects; scr_gc_second (el_gc's later moment of the
// same step) and scr_gc_witness (el_witness's moment of that step) only log.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/IO/Async.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <string>

namespace
{

constexpr int32_t kPauseStep = 20;
constexpr int32_t kPlayStep = 25;
constexpr int32_t kLastStep = 60;
constexpr int32_t kTimedSprite = 3;
constexpr int kBytesPerPixel = 4;

// Elements the log names, by their names in the room data.
constexpr const char* kElementNames[] = {"el_hello", "el_draw", "el_sound", "el_muted", "el_gc", "el_witness"};
constexpr int32_t kElementCount = sizeof(kElementNames) / sizeof(kElementNames[0]);
constexpr int32_t kHello = 0;
constexpr int32_t kGc = 4;
int32_t s_ElementIds[kElementCount] = {-1, -1, -1, -1, -1, -1};

// Read-back points (room and window coordinates alike) of the drawing
// sequence, logged after Draw GUI End at these step counts.
struct Probe
{
    const char* name;
    int x;
    int y;
};
constexpr Probe kProbes[] = {{"red", 101, 101},  {"flip", 109, 101},   {"hidden", 117, 101}, {"outside", 99, 99},
                             {"mask", 125, 101}, {"clipin", 127, 101}, {"clipout", 129, 101}};
constexpr int32_t kProbeSteps[] = {9, 10, 11};

// The render states a clip changes while it is open, and their values before
// the layers were drawn at kClipStep.
constexpr int32_t kClipStep = 10;
constexpr int32_t kClipStates[] = {kRSStencilRef,      kRSStencilEnable,     kRSStencilFunc,
                                   kRSStencilPass,     kRSColourWriteEnable, kRSZWriteEnable,
                                   kRSAlphaTestEnable, kRSAlphaRef,          kRSAlphaFunc};
constexpr int32_t kClipStateCount = sizeof(kClipStates) / sizeof(kClipStates[0]);
uint32_t s_StatesBefore[kClipStateCount] = {};

int32_t s_Steps = 0;

// The collection gc_collect asks for runs at the end of the first step; the
// Step after it reads the weak reference.
constexpr int32_t kExtraRootCheckStep = 2;
constexpr int32_t kEmittersMade = 2;
// Held only by the collector's extra roots, which it asks for while a room
// is current; the weak reference (a root of its own) tells whether it
// survived.
ZkObjectBase* s_ExtraRooted = nullptr;
RValue s_ExtraRootedRef = RValue_MakeUndefined();

std::string ElementName(double id)
{
    for (int32_t i = 0; i < kElementCount; ++i)
        if (s_ElementIds[i] >= 0 && double(s_ElementIds[i]) == id)
            return kElementNames[i];
    return "other";
}

void FindElements(CRoomRecord* room)
{
    for (int32_t i = 0; i < kElementCount; ++i)
    {
        LayerElement* element = RoomLayers_FindElementByName(&room->layers, kElementNames[i], nullptr);
        s_ElementIds[i] = element != nullptr ? element->id : -1;
        g_pConsole->Output("sequences: element %s %s\n", kElementNames[i], element != nullptr ? "found" : "missing");
    }
}

// The layer the room record's sequence list made, and its elements.
void LogSequenceLayer(CRoomRecord* room)
{
    CLayerRecord* layer = RoomLayers_FindLayerByName(&room->layers, "Sequence");
    if (layer == nullptr)
    {
        g_pConsole->Output("sequences: no Sequence layer\n");
        return;
    }
    g_pConsole->Output("sequences: Sequence layer depth %d elements %d\n", layer->depth, layer->elements.count);
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
    {
        if (element->kind != kLayerElementSequence)
        {
            g_pConsole->Output("sequences: Sequence layer element of kind %d\n", element->kind);
            continue;
        }
        const auto* sequence = static_cast<const SequenceElement*>(element);
        g_pConsole->Output("sequences: Sequence layer element sequence %d at %g %g\n", sequence->sequence,
                           double(sequence->x), double(sequence->y));
    }
}

RValue* MemberOf(const RValue& value, const char* name)
{
    if (RValue_Kind(&value) != kRValueObject || value.ptr == nullptr)
        return nullptr;
    auto* object = static_cast<ZkObjectBase*>(value.ptr);
    return object->HasMember(name) ? object->FindMemberByName(name) : nullptr;
}

std::string TextOf(const RValue* value)
{
    if (value == nullptr)
        return "<absent>";
    return RValue_Kind(value) == kRValueString ? RValue_StringText(value) : "<not a text>";
}

// "<frame>:<message>" for each entry of the info's message list.
std::string MessagesOf(const RValue& info)
{
    const RValue* list = MemberOf(info, "messages");
    RefDynamicArrayOfRValue* array = list != nullptr ? RValue_GetArray(list) : nullptr;
    if (array == nullptr)
        return "<no list>";
    std::string out;
    for (int32_t i = 0; i < Array_Length(array); ++i)
    {
        const RValue* entry = Array_ElementAt(array, i);
        const RValue* frame = MemberOf(*entry, "frame");
        char line[64];
        std::snprintf(line, sizeof(line), " %g:", frame != nullptr ? RValue_ToReal(frame) : -1.0);
        out += line + TextOf(MemberOf(*entry, "message"));
    }
    return out;
}

void LogTimedSpriteInfo()
{
    RValue info = Call("sprite_get_info", {double(kTimedSprite)});
    const RValue* speed = MemberOf(info, "frame_speed");
    g_pConsole->Output("sequences: info frame_speed %g messages%s\n", speed != nullptr ? RValue_ToReal(speed) : -1.0,
                       MessagesOf(info).c_str());
    RValue_DropRef(&info);
}

// The sounds as assets: found by name with their type, and named back by
// the tag store.
void LogSoundAssets()
{
    Call("asset_add_tags", {"snd_muted", "quiet"});
    RValue tagged = Call("tag_get_assets", {"quiet"});
    const std::string name = Number("array_length", {tagged}) == 1.0 ? Text("array_get", {tagged, 0.0}) : "<none>";
    RValue_DropRef(&tagged);
    g_pConsole->Output("sequences: snd_tone index %g type %g, snd_muted index %g type %g, tagged quiet %s\n",
                       Number("asset_get_index", {"snd_tone"}), Number("asset_get_type", {"snd_tone"}),
                       Number("asset_get_index", {"snd_muted"}), Number("asset_get_type", {"snd_muted"}), name.c_str());
}

// Two "Audio Emitters: <n>" lines, the second after kEmittersMade emitters.
void CountEmitters()
{
    RValue counts = Call("debug_event", {"ResourceCounts"});
    RValue_DropRef(&counts);
    for (int32_t i = 0; i < kEmittersMade; ++i)
        Call("audio_emitter_create", {});
    counts = Call("debug_event", {"ResourceCounts"});
    RValue_DropRef(&counts);
}

void AddExtraRoot(GCGeneration* generation)
{
    if (s_ExtraRooted != nullptr)
        GCGeneration_AddExtraRoot(generation, s_ExtraRooted, true);
}

void KeepByExtraRoot()
{
    // A struct literal, as compiled code makes one.
    RValue made = RValue_MakeUndefined();
    RValue_NewStruct(&made);
    s_ExtraRooted = static_cast<ZkObjectBase*>(made.ptr);
    s_ExtraRootedRef = Call("weak_ref_create", {made});
    GC_AddRoot(static_cast<ZkObjectBase*>(s_ExtraRootedRef.ptr));
    GC_AddExtraRootsCallback(AddExtraRoot);
    Call("gc_collect", {});
}

void CheckExtraRoot()
{
    g_pConsole->Output("sequences: extra-rooted struct alive %g after a collection in the room\n",
                       Number("weak_ref_alive", {s_ExtraRootedRef}));
    GC_RemoveExtraRootsCallback(AddExtraRoot);
    GC_RemoveRoot(static_cast<ZkObjectBase*>(s_ExtraRootedRef.ptr));
    s_ExtraRootedRef = RValue_MakeUndefined();
    s_ExtraRooted = nullptr;
}

void Conductor_Create(CInstance*, CInstance*)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
    {
        g_pConsole->Output("sequences: no room\n");
        EndGame(1.0);
        return;
    }
    FindElements(room);
    LogSequenceLayer(room);
    LogTimedSpriteInfo();
    LogSoundAssets();
    CountEmitters();
    KeepByExtraRoot();
}

void Conductor_Step(CInstance*, CInstance*)
{
    ++s_Steps;
    if (s_Steps == kExtraRootCheckStep)
        CheckExtraRoot();
    const double hello = s_ElementIds[kHello];
    if (s_Steps == kPauseStep)
    {
        Call("layer_sequence_pause", {hello});
        g_pConsole->Output("sequences: paused el_hello after %d steps\n", s_Steps);
    }
    if (s_Steps == kPlayStep)
    {
        Call("layer_sequence_play", {hello});
        g_pConsole->Output("sequences: played el_hello after %d steps\n", s_Steps);
    }
    if (s_Steps == kLastStep)
        EndGame(0.0);
}

void Conductor_Broadcast(CInstance*, CInstance*)
{
    const double map = Async_GetAsyncLoad();
    const std::string type = Text("ds_map_find_value", {map, "event_type"});
    const double element = Number("ds_map_find_value", {map, "element_id"});
    const std::string message = Text("ds_map_find_value", {map, "message"});
    g_pConsole->Output("sequences: broadcast %s from %s message %s after %d steps\n", type.c_str(),
                       ElementName(element).c_str(), message.c_str(), s_Steps);
}

void Conductor_DrawBegin(CInstance*, CInstance*)
{
    if (s_Steps != kClipStep)
        return;
    for (int32_t i = 0; i < kClipStateCount; ++i)
        s_StatesBefore[i] = RenderState_Get(kClipStates[i]);
}

// "sequences: clip states kept after <n> steps", or the states that changed
// as "state <id> <before> -> <after>".
void Conductor_Draw(CInstance*, CInstance*)
{
    if (s_Steps != kClipStep)
        return;
    std::string changed;
    for (int32_t i = 0; i < kClipStateCount; ++i)
    {
        const uint32_t now = RenderState_Get(kClipStates[i]);
        if (now != s_StatesBefore[i])
            changed += " state " + std::to_string(kClipStates[i]) + " " + std::to_string(s_StatesBefore[i]) + " -> " +
                       std::to_string(now);
    }
    g_pConsole->Output("sequences: clip states %s after %d steps\n", changed.empty() ? "kept" : changed.c_str(),
                       s_Steps);
}

std::string HexAt(const uint8_t* pixels, int width, int x, int y)
{
    static const char kHex[] = "0123456789abcdef";
    const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * kBytesPerPixel;
    std::string out;
    for (int c = 0; c < 3; ++c)
    {
        out += kHex[p[c] >> 4];
        out += kHex[p[c] & 0xF];
    }
    return out;
}

bool IsProbeStep()
{
    for (int32_t step : kProbeSteps)
        if (step == s_Steps)
            return true;
    return false;
}

// "sequences: pixels after <n> steps red rrggbb flip rrggbb ...".
void Conductor_DrawGUIEnd(CInstance*, CInstance*)
{
    if (!IsProbeStep())
        return;
    int width = Window_GetWidth();
    int height = Window_GetHeight();
    uint8_t* pixels = Screen_ReadPixels(0, 0, &width, &height);
    if (pixels == nullptr)
    {
        g_pConsole->Output("sequences: no pixels\n");
        return;
    }
    std::string line = "sequences: pixels after " + std::to_string(s_Steps) + " steps";
    for (const Probe& probe : kProbes)
    {
        const bool inside = probe.x < width && probe.y < height;
        line += std::string(" ") + probe.name + " " + (inside ? HexAt(pixels, width, probe.x, probe.y) : "outside");
    }
    g_pConsole->Output("%s\n", line.c_str());
    ZK_FREE(pixels);
}

RValue* Finish(RValue* result)
{
    *result = RValue_MakeUndefined();
    return result;
}

RValue* Script_HelloMoment(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_hello_moment", 0);
    g_pConsole->Output("sequences: moment of el_hello after %d steps\n", s_Steps);
    return Finish(result);
}

RValue* Script_HelloStep(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_hello_step", 0);
    g_pConsole->Output("sequences: event_step after %d steps\n", s_Steps);
    return Finish(result);
}

// Destroys the element whose sequence called it, then collects: the second
// moment of the same step must still be called safely.
RValue* Script_GcFirst(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_gc_first", 0);
    Call("layer_sequence_destroy", {double(s_ElementIds[kGc])});
    Call("gc_collect", {});
    g_pConsole->Output("sequences: first gc moment after %d steps\n", s_Steps);
    return Finish(result);
}

RValue* Script_GcSecond(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_gc_second", 0);
    g_pConsole->Output("sequences: second gc moment after %d steps\n", s_Steps);
    return Finish(result);
}

RValue* Script_GcWitness(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_gc_witness", 0);
    g_pConsole->Output("sequences: witness gc moment after %d steps\n", s_Steps);
    return Finish(result);
}

ZK_EVENT_UNIT(Conductor_Create)
ZK_EVENT_UNIT(Conductor_Step)
ZK_EVENT_UNIT(Conductor_Broadcast)
ZK_EVENT_UNIT(Conductor_DrawBegin)
ZK_EVENT_UNIT(Conductor_Draw)
ZK_EVENT_UNIT(Conductor_DrawGUIEnd)

// In the order of the game data's code units.
CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Conductor_Create),
    ZK_UNIT_ROW(Conductor_Step),
    ZK_UNIT_ROW(Conductor_Broadcast),
    ZK_UNIT_ROW(Conductor_DrawGUIEnd),
    {"vls_Script_scr_hello_moment", CompiledFunction_FromScript(Script_HelloMoment), nullptr},
    {"vls_Script_scr_hello_step", CompiledFunction_FromScript(Script_HelloStep), nullptr},
    {"vls_Script_scr_gc_first", CompiledFunction_FromScript(Script_GcFirst), nullptr},
    {"vls_Script_scr_gc_second", CompiledFunction_FromScript(Script_GcSecond), nullptr},
    ZK_UNIT_ROW(Conductor_DrawBegin),
    ZK_UNIT_ROW(Conductor_Draw),
    {"vls_Script_scr_gc_witness", CompiledFunction_FromScript(Script_GcWitness), nullptr},
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "sequences");
}
