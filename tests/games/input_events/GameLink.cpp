// The compiled units of the input-events test program. Every keyboard and
// mouse event of its objects writes one line to the console, so a test reads
// from the log which events the input it fed in raised, and in which order.
// A counter object ends the game after a fixed number of steps.
//
// Objects, by index: 0 obj_button (Mouse events), 1 obj_keys_first and
// 2 obj_keys_second (key events), 3 obj_counter (Begin Step).
#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/StackTrace.h"
#include "Files/Run/InstanceCommands.h"
#include "games/support/TestGameLink.h"

#include <cstdint>

namespace
{

// The test feeds fewer steps of input than this.
constexpr int32_t kLastStep = 24;
int32_t s_Steps = 0;

void Log(const char* text)
{
    g_pConsole->Output("%s\n", text);
}

// ---- obj_button ----------------------------------------------------------------------

void Button_LeftPressed(CInstance*, CInstance*)
{
    Log("button: Left Pressed");
}

void Button_LeftReleased(CInstance*, CInstance*)
{
    Log("button: Left Released");
}

void Button_GlobLeftReleased(CInstance*, CInstance*)
{
    Log("button: Glob Left Released");
}

void Button_Enter(CInstance*, CInstance*)
{
    Log("button: Mouse Enter");
}

void Button_Leave(CInstance*, CInstance*)
{
    Log("button: Mouse Leave");
}

// ---- obj_keys_first, obj_keys_second ------------------------------------------------------

void KeysFirst_Keyboard(CInstance*, CInstance*)
{
    Log("keys first: Keyboard A");
}

void KeysFirst_Press(CInstance*, CInstance*)
{
    Log("keys first: Key press A");
}

void KeysFirst_Release(CInstance*, CInstance*)
{
    Log("keys first: Key release A");
}

void KeysSecond_Press(CInstance*, CInstance*)
{
    Log("keys second: Key press A");
}

// ---- obj_counter ------------------------------------------------------------------------

void Counter_BeginStep(CInstance*, CInstance*)
{
    ++s_Steps;
    g_pConsole->Output("step %d\n", s_Steps);
    if (s_Steps == kLastStep)
    {
        RValue code = RValue_MakeReal(0.0);
        Direct_GameEnd(1, &code);
    }
}

ZK_EVENT_UNIT(Button_LeftPressed)
ZK_EVENT_UNIT(Button_LeftReleased)
ZK_EVENT_UNIT(Button_GlobLeftReleased)
ZK_EVENT_UNIT(Button_Enter)
ZK_EVENT_UNIT(Button_Leave)
ZK_EVENT_UNIT(KeysFirst_Keyboard)
ZK_EVENT_UNIT(KeysFirst_Press)
ZK_EVENT_UNIT(KeysFirst_Release)
ZK_EVENT_UNIT(KeysSecond_Press)
ZK_EVENT_UNIT(Counter_BeginStep)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Button_LeftPressed), ZK_UNIT_ROW(Button_LeftReleased), ZK_UNIT_ROW(Button_GlobLeftReleased),
    ZK_UNIT_ROW(Button_Enter),       ZK_UNIT_ROW(Button_Leave),        ZK_UNIT_ROW(KeysFirst_Keyboard),
    ZK_UNIT_ROW(KeysFirst_Press),    ZK_UNIT_ROW(KeysFirst_Release),   ZK_UNIT_ROW(KeysSecond_Press),
    ZK_UNIT_ROW(Counter_BeginStep),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "game");
}
