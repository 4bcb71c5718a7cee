// The wiring_probe test program: the units of the gamedata_minimal test game
// (so the same game data runs it), whose global script walks every services
// table once the runner has been initialised, has opened its window and
// loaded the game, and prints the members still null (ServiceTables.h).
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/CompiledCode.h"
#include "games/wiring_probe/ServiceTables.h"

namespace
{

StackTraceFrame* s_StackHead = nullptr;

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
    StackTraceScope frame(&s_StackHead, "vls_GlobalScript_scr_hello", 0);
    int32_t tables = 0;
    int32_t members = 0;
    WiringProbe_ForEachNull(PrintNull, nullptr, &tables, &members);
    g_pConsole->Output("%s %d tables, %d members\n", kWiringProbeDoneLine, tables, members);
    *result = RValue_MakeUndefined();
    return result;
}

RValue* vls_Script_scr_add(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&s_StackHead, "vls_Script_scr_add", 0);
    *result = RValue_MakeReal(0.0);
    return result;
}

void vls_Object_obj_test_Create_0(CInstance*, CInstance*)
{
    StackTraceScope frame(&s_StackHead, "vls_Object_obj_test_Create_0", 0);
}

CompiledCodeEntry s_CodeTable[] = {
    {"vls_GlobalScript_scr_hello", CompiledFunction_FromScript(vls_GlobalScript_scr_hello), nullptr},
    {"vls_Script_scr_add", CompiledFunction_FromScript(vls_Script_scr_add), nullptr},
    {"vls_Object_obj_test_Create_0", CompiledFunction_FromEvent(vls_Object_obj_test_Create_0), nullptr},
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    record->embeddedData = nullptr;
    record->embeddedDataSize = 0;
    record->globalVariableCount = 1;
    record->userVariableCount = 1;
    record->codeCount = static_cast<int32_t>(sizeof(s_CodeTable) / sizeof(s_CodeTable[0]));
    record->variableRefs = s_VariableRefs;
    record->functionRefs = s_FunctionRefs;
    record->codeTable = s_CodeTable;
    record->stackTraceHead = &s_StackHead;
    return record;
}
