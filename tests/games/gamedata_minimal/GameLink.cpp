// The compiled units of a minimal test game: a global script that reports
// that it ran (and the id its variable reference was bound to), a script and
// an object event that nothing runs yet. The game data written for it lists
// the global script in its global-initialisation chunk, so a run proves that
// the data was loaded, the code bound and the game prepared.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/CompiledCode.h"
#include "games/support/TestGameLink.h"

namespace
{

NameRef s_HelloCount = {"hello_count", -1};
NameRef* s_VariableRefs[] = {&s_HelloCount, nullptr};

NameRef s_AddFunction = {"vls_Script_scr_add", 0};
NameRef* s_FunctionRefs[] = {&s_AddFunction, nullptr};

RValue* vls_GlobalScript_scr_hello(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_GlobalScript_scr_hello", 0);
    g_pConsole->Output("scr_hello: the global script ran; hello_count is variable %d\n", s_HelloCount.id);
    *result = RValue_MakeUndefined();
    return result;
}

RValue* vls_Script_scr_add(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_add", 0);
    double sum = 0.0;
    for (int32_t i = 0; i < argc; i++)
        sum += RValue_ToReal(args[i]);
    *result = RValue_MakeReal(sum);
    return result;
}

void vls_Object_obj_test_Create_0(CInstance*, CInstance*)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Object_obj_test_Create_0", 0);
    g_pConsole->Output("obj_test: Create\n");
}

CompiledCodeEntry s_CodeTable[] = {
    {"vls_GlobalScript_scr_hello", CompiledFunction_FromScript(vls_GlobalScript_scr_hello), nullptr},
    {"vls_Script_scr_add", CompiledFunction_FromScript(vls_Script_scr_add), nullptr},
    {"vls_Object_obj_test_Create_0", CompiledFunction_FromEvent(vls_Object_obj_test_Create_0), nullptr},
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    TestGameRefs refs;
    refs.variableRefs = s_VariableRefs;
    refs.functionRefs = s_FunctionRefs;
    refs.globalVariableCount = 1;
    refs.userVariableCount = 1;
    return TestGame_FillLinkRecord(record, s_CodeTable, "game", refs);
}
