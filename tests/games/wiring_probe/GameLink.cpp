// The wiring_probe test program: the units of the gamedata_minimal test game
// (so the same game data runs it), whose global script walks every services
// table once the runner has been initialised, has opened its window and
// loaded the game, and prints the members still null (ServiceTables.h).
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/CompiledCode.h"
#include "games/support/TestGameLink.h"
#include "games/wiring_probe/ServiceTables.h"

namespace
{

NameRef s_HelloCount = {"hello_count", -1};
NameRef* s_VariableRefs[] = {&s_HelloCount, nullptr};

NameRef s_AddFunction = {"vls_Script_scr_add", 0};
NameRef* s_FunctionRefs[] = {&s_AddFunction, nullptr};

void PrintNull(const char* table, const char* member, void*)
{
    g_pConsole->Output("%s%s.%s\n", kWiringProbeNullLine, table, member);
}

RValue* vls_GlobalScript_scr_hello(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_GlobalScript_scr_hello", 0);
    int32_t tables = 0;
    int32_t members = 0;
    WiringProbe_ForEachNull(PrintNull, nullptr, &tables, &members);
    g_pConsole->Output("%s %d tables, %d members\n", kWiringProbeDoneLine, tables, members);
    *result = RValue_MakeUndefined();
    return result;
}

RValue* vls_Script_scr_add(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_add", 0);
    *result = RValue_MakeReal(0.0);
    return result;
}

void vls_Object_obj_test_Create_0(CInstance*, CInstance*)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Object_obj_test_Create_0", 0);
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
