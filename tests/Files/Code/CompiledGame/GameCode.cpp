/*
 * Runs a short call chain in the shape of compiled game code: the step event passes g_StepInput to
 * scr_outer, which adds one through a built-in and hands the sum to scr_inner, and the doubled
 * result ends in g_StepOutput. Calls between units go by the ids in the name references, so the
 * loader must resolve g_FunctionRefs before a unit runs. GameCode_FillLinkRecord is how the loader
 * gets the tables and the stack head that the units share.
 */
#include "tests/Files/Code/CompiledGame/GameCode.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"

namespace testgame
{

StackTraceFrame* g_StackHead = nullptr;
double g_StepInput = 0.0;
double g_StepOutput = 0.0;
int32_t g_MethodCalls = 0;

NameRef g_RefScore = {"score", -1};
NameRef g_RefX = {"x", -1};
NameRef g_RefHp = {"hp", kHpUserId};
NameRef g_RefSpeed = {"speed", -1};
// The null pointer ends the list; the link record carries no length for it.
NameRef* g_VariableRefs[] = {&g_RefScore, &g_RefX, &g_RefHp, &g_RefSpeed, nullptr};

NameRef g_FnOuter = {"vls_Script_scr_outer", 0};
NameRef g_FnInner = {"vls_Script_scr_inner", 0};
NameRef g_FnAdd = {kAddBuiltinName, 0};
NameRef g_FnUnknown = {"no_such_function", 0};
NameRef* g_FunctionRefs[] = {&g_FnOuter, &g_FnInner, &g_FnAdd, &g_FnUnknown, nullptr};

// Pre-assigned: 100000 + the entry's position.
NameRef g_IdOuter = {"vls_Script_scr_outer", 100000 + kCodeOuter};
NameRef g_IdInner = {"vls_Script_scr_inner", 100000 + kCodeInner};
NameRef g_IdStep = {"vls_Object_obj_game_Step_0", 100000 + kCodeStep};
NameRef g_IdMethod = {"vls_Script_anon_counter_scr_outer", 100000 + kCodeMethod};

namespace
{

// scr_inner(n): n * 2; a negative n is a runtime error.
RValue* vls_Script_scr_inner(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args)
{
    StackTraceScope frame(&g_StackHead, g_IdInner.name, 0);
    *result = RValue_MakeUndefined();
    frame.SetLine(kInnerFailLine);
    const double n = argc > 0 ? RValue_ToReal(args[0]) : 0.0;
    // A step input of -3 arrives here as -2 and raises; an input of 4 arrives as 5 and gives 10.
    if (n < 0)
        RaiseRuntimeError("scr_inner: negative argument %d", int(n));
    *result = RValue_MakeReal(n * 2);
    return result;
}

// scr_outer(n): scr_inner(game_test_add(n, 1)).
RValue* vls_Script_scr_outer(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args)
{
    StackTraceScope frame(&g_StackHead, g_IdOuter.name, 0);
    *result = RValue_MakeUndefined();
    frame.SetLine(3);
    RValue one = RValue_MakeReal(1.0);
    RValue n = argc > 0 ? *args[0] : RValue_MakeReal(0.0);
    RValue* addArgs[] = {&n, &one};
    RValue sum = RValue_MakeUndefined();
    Code_CallBuiltin(self, other, &sum, 2, g_FnAdd.id, addArgs);
    frame.SetLine(kOuterCallLine);
    // Points at the local sum, which must stay alive until Script_Run returns.
    const ScriptArguments arguments{1, &sum};
    Script_Run(g_FnInner.id, self, other, 1, result, &arguments);
    return result;
}

// Step event of obj_game: g_StepOutput = scr_outer(g_StepInput).
void vls_Object_obj_game_Step_0(CInstance* self, CInstance* other)
{
    StackTraceScope frame(&g_StackHead, g_IdStep.name, 0);
    frame.SetLine(kStepCallLine);
    RValue input = RValue_MakeReal(g_StepInput);
    RValue output = RValue_MakeUndefined();
    const ScriptArguments arguments{1, &input};
    Script_Run(g_FnOuter.id, self, other, 1, &output, &arguments);
    g_StepOutput = RValue_ToReal(&output);
}

// A method made inside scr_outer: counts its calls and returns the count.
RValue* vls_Script_anon_counter_scr_outer(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_StackHead, g_IdMethod.name, 1);
    *result = RValue_MakeReal(++g_MethodCalls);
    return result;
}

} // namespace

// Entry order must follow the kCode constants, because the ids above are 100000 plus the position:
// scr_inner sits at 1 and has id 100001.
CompiledCodeEntry g_CodeTable[] = {
    {g_IdOuter.name, CompiledFunction_FromScript(&vls_Script_scr_outer), &g_IdOuter},
    {g_IdInner.name, CompiledFunction_FromScript(&vls_Script_scr_inner), &g_IdInner},
    {g_IdStep.name, CompiledFunction_FromEvent(&vls_Object_obj_game_Step_0), &g_IdStep},
    {g_IdMethod.name, CompiledFunction_FromScript(&vls_Script_anon_counter_scr_outer), &g_IdMethod},
};

} // namespace testgame

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    record->embeddedData = nullptr;
    record->embeddedDataSize = 0;
    // The counts must agree with the tables and references above; kCodeCount is 4 for the four
    // entries of g_CodeTable.
    record->globalVariableCount = testgame::kGlobalCount;
    record->userVariableCount = testgame::kUserCount;
    record->codeCount = testgame::kCodeCount;
    record->variableRefs = testgame::g_VariableRefs;
    record->functionRefs = testgame::g_FunctionRefs;
    record->codeTable = testgame::g_CodeTable;
    record->stackTraceHead = &testgame::g_StackHead;
    return record;
}
