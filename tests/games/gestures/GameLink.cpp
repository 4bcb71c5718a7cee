// The compiled units of the gestures test program. obj_gestures (a 32 x 32
// block at the room's corner) has the instance and global gesture events of
// taps and drags, all run by Gestures_Event, which logs the event number and
// a few keys of event_data as "gestures: ..." lines. Its step counts the
// steps and ends the game at the step the test's input file leaves room for.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>

namespace
{

constexpr int32_t kLastStep = 90;

int32_t s_Step = 0;

// A built-in variable, read as compiled code reads it.
RValue Builtin(CInstance* self, const char* name)
{
    RValue value = RValue_MakeUndefined();
    Variable_GetBuiltin(self, BuiltinVariable_Find(name), kArrayWholeValueIndex, &value);
    return value;
}

void Gestures_Step(CInstance*, CInstance*)
{
    if (++s_Step == kLastStep)
    {
        g_pConsole->Output("gestures: done\n");
        EndGame(0.0);
    }
}

void Gestures_Event(CInstance* self, CInstance*)
{
    const RValue number = Builtin(self, "event_number");
    const RValue map = Builtin(self, "event_data");
    g_pConsole->Output("gestures: step %d event %g touch %g posX %g posY %g rawposX %g diffX %g rawstartposX %g "
                       "tapcount %g isflick %g\n",
                       s_Step, RValue_ToReal(&number), Number("ds_map_find_value", {map, "touch"}),
                       Number("ds_map_find_value", {map, "posX"}), Number("ds_map_find_value", {map, "posY"}),
                       Number("ds_map_find_value", {map, "rawposX"}), Number("ds_map_find_value", {map, "diffX"}),
                       Number("ds_map_find_value", {map, "rawstartposX"}),
                       Number("ds_map_find_value", {map, "tapcount"}), Number("ds_map_find_value", {map, "isflick"}));
}

ZK_EVENT_UNIT(Gestures_Step)
ZK_EVENT_UNIT(Gestures_Event)

CompiledCodeEntry s_CodeTable[] = {ZK_UNIT_ROW(Gestures_Step), ZK_UNIT_ROW(Gestures_Event)};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "gestures");
}
