// The compiled units of the dialogs test program. obj_dialogs's first step
// asks for a text with get_string_async, then a question with
// show_question_async; both wait in the dialog queue, the text first. Its
// asynchronous dialog event (Other 63) logs each answer's map as
//
//   dialogs: answer id <id> status <status> result "<result>" value <value>
//
// and the second answer ends the game with 0. Whoever runs the program
// answers the dialogs on its display.
#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <string>

namespace
{

constexpr int32_t kAnswersAwaited = 2;

bool s_Asked = false;
int32_t s_Answers = 0;

// The async_load map, read as compiled code reads a built-in variable.
RValue AsyncLoad(CInstance* self)
{
    RValue map = RValue_MakeUndefined();
    Variable_GetBuiltin(self, BuiltinVariable_Find("async_load"), kArrayWholeValueIndex, &map);
    return map;
}

void Dialogs_Step(CInstance*, CInstance*)
{
    if (s_Asked)
        return;
    s_Asked = true;
    const double text = Number("get_string_async", {"Your name?", ""});
    const double question = Number("show_question_async", {"Go on?"});
    g_pConsole->Output("dialogs: asked text %g question %g\n", text, question);
}

void Dialogs_AsyncDialog(CInstance* self, CInstance*)
{
    const RValue map = AsyncLoad(self);
    const double id = Number("ds_map_find_value", {map, "id"});
    const double status = Number("ds_map_find_value", {map, "status"});
    const std::string result = Text("ds_map_find_value", {map, "result"});
    const double value = Number("ds_map_find_value", {map, "value"});
    g_pConsole->Output("dialogs: answer id %g status %g result \"%s\" value %g\n", id, status, result.c_str(), value);
    if (++s_Answers == kAnswersAwaited)
        EndGame(0.0);
}

ZK_EVENT_UNIT(Dialogs_Step)
ZK_EVENT_UNIT(Dialogs_AsyncDialog)

CompiledCodeEntry s_CodeTable[] = {ZK_UNIT_ROW(Dialogs_Step), ZK_UNIT_ROW(Dialogs_AsyncDialog)};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "dialogs");
}
