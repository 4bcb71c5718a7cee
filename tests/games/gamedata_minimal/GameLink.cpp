// The compiled units of a minimal test game: a global script that reports
// that it ran (and the id its variable reference was bound to), a script and
// an object event that nothing runs yet. The game data written for it lists
// the global script in its global-initialisation chunk, so a run proves that
// the data was loaded, the code bound and the game prepared.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/CompiledCode.h"

namespace
{

StackTraceFrame* s_StackHead = nullptr;

NameRef s_HelloCount = {"hello_count", -1};
NameRef* s_VariableRefs[] = {&s_HelloCount, nullptr};

NameRef s_AddFunction = {"vls_Script_scr_add", 0};
NameRef* s_FunctionRefs[] = {&s_AddFunction, nullptr};

RValue* vls_GlobalScript_scr_hello(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&s_StackHead, "vls_GlobalScript_scr_hello", 0);
    g_pConsole->Output("scr_hello: the global script ran; hello_count is variable %d\n", s_HelloCount.id);
    *result = RValue_MakeUndefined();
    return result;
}

RValue* vls_Script_scr_add(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args)
{
    StackTraceScope frame(&s_StackHead, "vls_Script_scr_add", 0);
    double sum = 0.0;
    for (int32_t i = 0; i < argc; i++)
        sum += RValue_ToReal(args[i]);
    *result = RValue_MakeReal(sum);
    return result;
}

void vls_Object_obj_test_Create_0(CInstance*, CInstance*)
{
    StackTraceScope frame(&s_StackHead, "vls_Object_obj_test_Create_0", 0);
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
