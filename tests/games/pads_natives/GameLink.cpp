// The compiled units of the pads_natives test program (see PadsNatives.h).
// obj_probe's Step logs the pad it follows, plugs and unplugs the replayed
// pad on schedule and, at the first step, runs the native calls; its asynchronous system event (Other 75) logs the
// gamepad events and starts following the discovered pad.
#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "games/pads_natives/PadsNativesCalls.h"
#include "games/pads_natives/PadsNativesReplay.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <string>

namespace
{

// Script constants of the standard layout.
constexpr double kGpFace1 = 32769.0;
constexpr double kGpAxisLeftH = 32785.0;

int32_t s_Step = 0;
double s_Pad = -1.0;

// The async_load map, read as compiled code reads a built-in variable.
RValue AsyncLoad(CInstance* self)
{
    RValue map = RValue_MakeUndefined();
    Variable_GetBuiltin(self, BuiltinVariable_Find("async_load"), kArrayWholeValueIndex, &map);
    return map;
}

void LogPad()
{
    if (s_Pad < 0.0)
    {
        g_pConsole->Output("pads: step %d no pad\n", s_Step);
        return;
    }
    g_pConsole->Output("pads: step %d connected %g down %g pressed %g released %g leftx %.6f hat %g\n", s_Step,
                       Number("gamepad_is_connected", {s_Pad}), Number("gamepad_button_check", {s_Pad, kGpFace1}),
                       Number("gamepad_button_check_pressed", {s_Pad, kGpFace1}),
                       Number("gamepad_button_check_released", {s_Pad, kGpFace1}),
                       Number("gamepad_axis_value", {s_Pad, kGpAxisLeftH}), Number("gamepad_hat_value", {s_Pad, 0.0}));
}

void LogDiscovered(double pad)
{
    const std::string guid = Text("gamepad_get_guid", {pad});
    const std::string description = Text("gamepad_get_description", {pad});
    g_pConsole->Output("pads: pad %g guid %s description \"%s\" buttons %g axes %g hats %g\n", pad, guid.c_str(),
                       description.c_str(), Number("gamepad_button_count", {pad}), Number("gamepad_axis_count", {pad}),
                       Number("gamepad_hat_count", {pad}));
}

void Probe_Step(CInstance* self, CInstance*)
{
    ++s_Step;
    if (s_Step == 1)
        PadsNatives_RunCalls(self);
    LogPad();
    PadsNativesReplay_AtStep(s_Step);
    if (s_Step == kPadsNativesLastStep)
    {
        g_pConsole->Output("pads: done\n");
        EndGame(0.0);
    }
}

// Gamepad events carry "event_type"; the test library's callback event
// carries "type" and "value".
void Probe_AsyncSystem(CInstance* self, CInstance*)
{
    const RValue map = AsyncLoad(self);
    const std::string type = Text("ds_map_find_value", {map, "event_type"});
    if (type == "(not a text)")
    {
        const std::string callback = Text("ds_map_find_value", {map, "type"});
        g_pConsole->Output("natives: system event type \"%s\" value %g\n", callback.c_str(),
                           Number("ds_map_find_value", {map, "value"}));
        return;
    }
    const double pad = Number("ds_map_find_value", {map, "pad_index"});
    g_pConsole->Output("pads: event \"%s\" pad_index %g at step %d\n", type.c_str(), pad, s_Step);
    if (type == "gamepad discovered")
    {
        s_Pad = pad;
        LogDiscovered(pad);
    }
}

ZK_EVENT_UNIT(Probe_Step)
ZK_EVENT_UNIT(Probe_AsyncSystem)

CompiledCodeEntry s_CodeTable[] = {ZK_UNIT_ROW(Probe_Step), ZK_UNIT_ROW(Probe_AsyncSystem)};

} // namespace

// The game data is read once the runner has started; the pad source is in
// place before the first step.
CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    PadsNativesReplay_Install();
    return TestGame_FillLinkRecord(record, s_CodeTable, "pads");
}
