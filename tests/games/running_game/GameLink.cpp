// The compiled units of the running-game test program. Each object's events
// write what happened to the console, so a test reads the order of events,
// steps and rooms from the log; the game data written by the test chooses
// the rooms and which objects they hold.
//
// Objects, by index: 0 obj_phases, 1 obj_child, 2 obj_counter (persistent),
// 3 obj_alarm, 4 obj_room1, 5 obj_error, 6 obj_dump, 7 obj_placed,
// 8 obj_bounce, 9 obj_back, 10 obj_skip, 11 obj_first_step.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/InstanceCommands.h"
#include "games/running_game/WindowPixel.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>

namespace
{

// These two must match the order of the objects in the game data, as instances are created by
// index.
constexpr int32_t kObjChild = 1;
constexpr int32_t kObjPlaced = 7;
// The value of s_PhaseSteps at which Child_EndStep ends the game.
constexpr int32_t kPhasesSteps = 2;
constexpr int32_t kDumpCreatedDepth = -50;
// Differs from the 0.0 the other endings pass, so the exit code alone shows that the run got past
// its restart.
constexpr double kRestartEndCode = 3.0;

// Steps counted by the persistent counter's Begin Step, across rooms and
// restarts (the process keeps it).
int32_t s_Steps = 0;
// Raised by Phases_BeginStep and read by Child_EndStep, so the child can end the game by its
// parent's count.
int32_t s_PhaseSteps = 0;
// Lives in the process and not in an instance, so a game restart does not clear it; otherwise
// Room1_Step would restart without end.
bool s_Restarted = false;
bool s_ChildMade = false;
// Printed by FailingHandler, so the log shows whether an error raised inside the handler makes it
// run again.
int32_t s_HandlerRuns = 0;

void Log(const char* text)
{
    g_pConsole->Output("%s\n", text);
}

// Calls the builtin the way compiled code does, with an argument count and a pointer to the
// values; here that is one local value.
void EndGame(double code)
{
    RValue argument = RValue_MakeReal(code);
    Direct_GameEnd(1, &argument);
}

// ---- obj_phases and obj_child: the order of one step -----------------------------------

void Phases_Create(CInstance* self, CInstance*)
{
    // One step is the shortest delay, which brings the alarm into the short run of this object and
    // lets the log show its place among the step's events.
    self->SetAlarm(0, 1);
    Log("phases: Create");
}

void Phases_BeginStep(CInstance*, CInstance*)
{
    ++s_PhaseSteps;
    g_pConsole->Output("phases: Begin Step %d\n", s_PhaseSteps);
}

void Phases_Alarm0(CInstance*, CInstance*)
{
    Log("phases: Alarm 0");
}

void Phases_Step(CInstance*, CInstance*)
{
    Log("phases: Step");
    // Only the first Step makes a child. As it is made in the middle of a step, the log shows
    // which events of that same step the newcomer still takes part in.
    if (!s_ChildMade)
    {
        s_ChildMade = true;
        Direct_InstanceCreate(kObjChild, 10.0f, 10.0f);
    }
}

void Phases_OutsideRoom(CInstance*, CInstance*)
{
    Log("phases: Outside Room");
}

void Phases_EndStep(CInstance*, CInstance*)
{
    Log("phases: End Step");
}

void Child_Create(CInstance*, CInstance*)
{
    Log("child: Create");
}

void Child_Step(CInstance*, CInstance*)
{
    Log("child: Step");
}

void Child_EndStep(CInstance*, CInstance*)
{
    Log("child: End Step");
    // The first step's End Step finds a count of 1 and lets the game go on; when the count is 2
    // the game ends. The test is in the child, so a run without a child would not end here.
    if (s_PhaseSteps == kPhasesSteps)
        EndGame(0.0);
}

// ---- obj_counter, obj_alarm, obj_room1: alarms, rooms, persistence, restart ------------

void Counter_Create(CInstance*, CInstance*)
{
    g_pConsole->Output("counter: Create in room %d\n", Room_CurrentIndex());
}

void Counter_BeginStep(CInstance*, CInstance*)
{
    // Counted in Begin Step, ahead of alarms and Step, so the other objects' lines in the same
    // step carry the new number.
    ++s_Steps;
    g_pConsole->Output("step %d in room %d\n", s_Steps, Room_CurrentIndex());
}

void Counter_RoomStart(CInstance*, CInstance*)
{
    g_pConsole->Output("counter: Room Start in room %d\n", Room_CurrentIndex());
}

void Alarm_Create(CInstance* self, CInstance*)
{
    // Both this event and Alarm 0 print s_Steps, so the delay can be read as the difference of the
    // two numbers.
    self->SetAlarm(0, 3);
    g_pConsole->Output("alarm: Create at step %d\n", s_Steps);
}

void Alarm_Alarm0(CInstance*, CInstance*)
{
    g_pConsole->Output("alarm: Alarm 0 at step %d\n", s_Steps);
    // Leads on to the room where obj_room1 can restart the game; after the restart the same path
    // is taken again.
    Direct_RoomGotoNext();
}

void Room1_RoomStart(CInstance*, CInstance*)
{
    g_pConsole->Output("room1: Room Start at step %d\n", s_Steps);
}

void Room1_Step(CInstance*, CInstance*)
{
    // First visit: mark and restart. Second visit: the mark is set, so the game ends with code 3.
    // The mark is set before the restart is asked for, and the return keeps the first visit from
    // also asking for the end.
    if (!s_Restarted)
    {
        s_Restarted = true;
        Log("room1: restart");
        Direct_GameRestart();
        return;
    }
    EndGame(kRestartEndCode);
}

// ---- obj_error: an error inside the game's own unhandled-exception handler ------------

void FailingHandler(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Counted and logged before the error is raised, so even a run that fails leaves its trace.
    ++s_HandlerRuns;
    g_pConsole->Output("handler: run %d\n", s_HandlerRuns);
    // The result gets a value ahead of the raise, so it is set however the call is left.
    result = RValue_MakeReal(0.0);
    RaiseRuntimeError("the handler failed");
}

void Error_Create(CInstance*, CInstance*)
{
    // Wraps the native function in a script reference, the form in which the builtin takes a
    // handler.
    auto* handler = new CScriptRef(ZkObjectBase_NewObjectSlotCount(), kRValueUnset);
    handler->nativeHandler = FailingHandler;
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = handler;
    int32_t id = -1;
    BuiltinRecord* entry = nullptr;
    // Two lookups: the name gives an id, the id gives the entry to call. If either fails, the log
    // says so and no handler is set, so the later error would not reach FailingHandler.
    if (!Function_FindByName("exception_unhandled_handler", &id) || !Builtin_Get(id, &entry, nullptr, nullptr))
    {
        Log("error: no exception_unhandled_handler");
        return;
    }
    // Takes what the builtin returns. The value may hold a reference, so it is dropped after the
    // call.
    RValue previous = RValue_MakeUndefined();
    Builtin_Call(entry, previous, nullptr, nullptr, 1, &value);
    RValue_DropRef(&previous);
    Log("error: handler set");
}

void Error_Step(CInstance*, CInstance*)
{
    Log("error: raising");
    // Raised in Step and not in Create, so the handler is already in place when the error comes.
    RaiseRuntimeError("the step failed");
}

// ---- obj_dump: the room's layers and active list ------------------------------------------

void DumpRoom()
{
    // Prints the layers with their elements first, then the active list, each in list order, so
    // the log shows the order the engine keeps as well as the contents.
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    for (CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
    {
        g_pConsole->Output("dump: layer %d depth %d managed %d\n", layer->id, layer->depth, int(layer->managed));
        for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        {
            // The kind decides the type: only an instance element may be cast to InstanceElement
            // to read its id, and other kinds print just their number.
            if (element->kind == kLayerElementInstance)
                g_pConsole->Output("dump:   instance %d\n", static_cast<InstanceElement*>(element)->instanceId);
            else
                g_pConsole->Output("dump:   kind %d\n", element->kind);
        }
    }
    // Walked apart from the layers, so an instance on a layer but not in the active list, or the
    // reverse, shows up in the log.
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
        g_pConsole->Output("dump: active %d %s depth %d\n", instance->id, Object_Name(instance->objectIndex),
                           static_cast<int>(instance->depth));
}

void Dump_Create(CInstance*, CInstance*)
{
    // Asks for a depth and names no layer, so the dump in the next Step shows which layer the
    // engine put the instance on.
    Command_InstanceCreateDepth(kObjPlaced, kDumpCreatedDepth, nullptr, 0.0f, 0.0f);
}

void Dump_Step(CInstance*, CInstance*)
{
    DumpRoom();
    EndGame(0.0);
}

// ---- obj_bounce, obj_back: a kept room visited twice --------------------------------------

int32_t s_BounceSteps = 0;

void Bounce_Create(CInstance*, CInstance*)
{
    g_pConsole->Output("bounce: Create in room %d\n", Room_CurrentIndex());
}

void Bounce_RoomStart(CInstance*, CInstance*)
{
    g_pConsole->Output("bounce: Room Start in room %d\n", Room_CurrentIndex());
}

void Bounce_Step(CInstance*, CInstance*)
{
    // The count goes on across room visits: Step 1 leaves the room, Step 2, after the return, ends
    // the game.
    ++s_BounceSteps;
    g_pConsole->Output("bounce: Step %d\n", s_BounceSteps);
    if (s_BounceSteps == 1)
        Direct_RoomGotoNext();
    else
        EndGame(0.0);
}

void Back_RoomStart(CInstance*, CInstance*)
{
    g_pConsole->Output("back: Room Start in room %d\n", Room_CurrentIndex());
    // Sends the game back from within Room Start. In the room returned to, the log tells a kept
    // room from a rebuilt one: a rebuilt one would print "bounce: Create" again.
    Direct_RoomGotoPrevious();
}

// ---- obj_skip: a room change asked for by the first room's Room Start ----------------------

void Skip_RoomStart(CInstance*, CInstance*)
{
    g_pConsole->Output("skip: Room Start in room %d\n", Room_CurrentIndex());
    // Only the first room asks for a change; without the test the next room's Room Start would ask
    // for one too.
    if (Room_CurrentIndex() == 0)
        Direct_RoomGotoNext();
}

void Skip_Step(CInstance*, CInstance*)
{
    g_pConsole->Output("skip: Step in room %d\n", Room_CurrentIndex());
    // The first Step to run ends the game, so its log line shows whether room 0 got a step before
    // the change took hold.
    EndGame(0.0);
}

// ---- obj_first_step: what came before the first step ---------------------------------------

// Logs the frames drawn before the first step (the splash's), the colour the
// window shows then, and how the default font measures (no font is set),
// then ends the game.
void FirstStep_BeginStep(CInstance*, CInstance*)
{
    // Printed even when the read fails, so it starts at 0 and the line then ends in "(not read)"
    // to tell that from a black pixel.
    uint32_t centre = 0;
    const bool read = WindowPixel_Centre(&centre);
    g_pConsole->Output("first step: %u frames before it, window centre %06x%s\n", Graphics_FrameCounter(), centre,
                       read ? "" : " (not read)");
    // "ii" is two narrow letters, so its width tells a proportional font from one that gives each
    // letter the same room.
    g_pConsole->Output("first step: string_width ii %g, string_height H %g\n", Number("string_width", {"ii"}),
                       Number("string_height", {"H"}));
    EndGame(0.0);
}

// An event handler needs a line here and a row in s_CodeTable below. FailingHandler has neither,
// because it is attached to a script reference at run time.
ZK_EVENT_UNIT(Phases_Create)
ZK_EVENT_UNIT(Phases_BeginStep)
ZK_EVENT_UNIT(Phases_Alarm0)
ZK_EVENT_UNIT(Phases_Step)
ZK_EVENT_UNIT(Phases_OutsideRoom)
ZK_EVENT_UNIT(Phases_EndStep)
ZK_EVENT_UNIT(Child_Create)
ZK_EVENT_UNIT(Child_Step)
ZK_EVENT_UNIT(Child_EndStep)
ZK_EVENT_UNIT(Counter_Create)
ZK_EVENT_UNIT(Counter_BeginStep)
ZK_EVENT_UNIT(Counter_RoomStart)
ZK_EVENT_UNIT(Alarm_Create)
ZK_EVENT_UNIT(Alarm_Alarm0)
ZK_EVENT_UNIT(Room1_RoomStart)
ZK_EVENT_UNIT(Room1_Step)
ZK_EVENT_UNIT(Error_Create)
ZK_EVENT_UNIT(Error_Step)
ZK_EVENT_UNIT(Dump_Create)
ZK_EVENT_UNIT(Dump_Step)
ZK_EVENT_UNIT(Bounce_Create)
ZK_EVENT_UNIT(Bounce_RoomStart)
ZK_EVENT_UNIT(Bounce_Step)
ZK_EVENT_UNIT(Back_RoomStart)
ZK_EVENT_UNIT(Skip_RoomStart)
ZK_EVENT_UNIT(Skip_Step)
ZK_EVENT_UNIT(FirstStep_BeginStep)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Phases_Create),    ZK_UNIT_ROW(Phases_BeginStep),   ZK_UNIT_ROW(Phases_Alarm0),
    ZK_UNIT_ROW(Phases_Step),      ZK_UNIT_ROW(Phases_OutsideRoom), ZK_UNIT_ROW(Phases_EndStep),
    ZK_UNIT_ROW(Child_Create),     ZK_UNIT_ROW(Child_Step),         ZK_UNIT_ROW(Child_EndStep),
    ZK_UNIT_ROW(Counter_Create),   ZK_UNIT_ROW(Counter_BeginStep),  ZK_UNIT_ROW(Counter_RoomStart),
    ZK_UNIT_ROW(Alarm_Create),     ZK_UNIT_ROW(Alarm_Alarm0),       ZK_UNIT_ROW(Room1_RoomStart),
    ZK_UNIT_ROW(Room1_Step),       ZK_UNIT_ROW(Error_Create),       ZK_UNIT_ROW(Error_Step),
    ZK_UNIT_ROW(Dump_Create),      ZK_UNIT_ROW(Dump_Step),          ZK_UNIT_ROW(Bounce_Create),
    ZK_UNIT_ROW(Bounce_RoomStart), ZK_UNIT_ROW(Bounce_Step),        ZK_UNIT_ROW(Back_RoomStart),
    ZK_UNIT_ROW(Skip_RoomStart),   ZK_UNIT_ROW(Skip_Step),          ZK_UNIT_ROW(FirstStep_BeginStep),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    // The shared helper fills the record from this program's table, which is static and so stays
    // valid after the call.
    return TestGame_FillLinkRecord(record, s_CodeTable, "game");
}
