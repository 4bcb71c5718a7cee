/*
 * Joins the game's compiled units to the engine: it builds the link record the units are loaded
 * through, and gives them calls and variable access by NameRef. A wrapper reads the reference's id
 * at the moment of the call, so the loader must have written the ids before a unit runs. Arguments
 * travel as pointers to the caller's values, and results come back either as an RValue the caller
 * must release or already released through a HeldValue. Three statics are shared: the stack head
 * the units push frames on, the code table behind the link record, and the replaceable table of
 * direct engine calls.
 */
#include "game/GameCode.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Math.h"
#include "Files/Graphics/Surface.h"
#include "Files/Shader/Shader.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"

namespace
{

StackTraceFrame* s_StackHead = nullptr;

// ---- The code table, generated from the manifest ----------------------------------------------

#define ZK_GAME_UNIT_FORM_Script CompiledFunction_FromScript
#define ZK_GAME_UNIT_FORM_GlobalScript CompiledFunction_FromScript
#define ZK_GAME_UNIT_FORM_Object CompiledFunction_FromEvent
// The kind picks the wrapper by token pasting: X(Object, obj_y_Create_0) becomes
// {"vls_Object_obj_y_Create_0", CompiledFunction_FromEvent(&vls_Object_obj_y_Create_0), nullptr}.
// A new kind therefore needs its own ZK_GAME_UNIT_FORM_ macro.
#define ZK_GAME_UNIT_ROW(kind, rest) {"vls_" #kind "_" #rest, ZK_GAME_UNIT_FORM_##kind(&vls_##kind##_##rest), nullptr},

const CompiledCodeEntry kUnitTable[kGameUnitCount] = {ZK_GAME_UNITS(ZK_GAME_UNIT_ROW)};

#undef ZK_GAME_UNIT_ROW

// The link record points into this table, so it has to outlive the call that fills it. Rows left
// from an earlier, longer fill may remain behind the new ones; codeCount keeps them out of use.
CompiledCodeEntry s_LinkTable[kGameUnitCount + kGameExtraUnitLimit];

const char* const kTooManyArguments = "compiled call with more than %d arguments";

// Pointers to the caller's values: the callee takes raw copies.
struct ArgPointers
{
    RValue* values[kGameCallMaxArgs];
    int32_t count = 0;

    // The pointers lead into the initializer list's own storage, which lives until the end of the
    // caller's full expression. An ArgPointers must not be kept beyond the call it was made for.
    explicit ArgPointers(std::initializer_list<RValue> args)
    {
        // Checked before the copy loop, so a list of 17 never writes past values[15]; count stays
        // 0 in that case.
        if (static_cast<int32_t>(args.size()) > kGameCallMaxArgs)
        {
            RaiseRuntimeError(kTooManyArguments, kGameCallMaxArgs);
            return;
        }
        for (const RValue& arg : args)
            values[count++] = const_cast<RValue*>(&arg);
    }
};

// Initialised by position, so the order must follow the members of GameEngineCalls.
constexpr GameEngineCalls kEngineCalls = {
    &Shader_Set, &Shader_Reset, &Shader_SetUniformF, &Surface_SetTarget, &Surface_ResetTarget, &Math_RandomRange,
};
// The working copy: wrappers look up their pointer here on each call, so a replacement made
// through GameCode_EngineCalls takes effect at the next call.
GameEngineCalls s_EngineCalls = kEngineCalls;

} // namespace

// ---- Stack trace and link record ----------------------------------------------------------

StackTraceFrame** GameCode_StackHead()
{
    return &s_StackHead;
}

const CompiledCodeEntry* GameCode_UnitTable()
{
    return kUnitTable;
}

CompiledCodeLink* GameCode_FillLinkRecordWithUnits(CompiledCodeLink* record, const CompiledCodeEntry* extraUnits,
                                                   int32_t extraCount)
{
    // All checks come before the first write, which is what leaves the record untouched on
    // failure. A null extraUnits is accepted with a count of 0, the form GameCode_FillLinkRecord
    // uses.
    if (record == nullptr || extraCount < 0 || extraCount > kGameExtraUnitLimit ||
        (extraCount > 0 && extraUnits == nullptr))
        return nullptr;
    for (int32_t i = 0; i < kGameUnitCount; ++i)
        s_LinkTable[i] = kUnitTable[i];
    // Extra unit i lands at kGameUnitCount + i, so the game's own units keep their manifest
    // positions whatever a test adds.
    for (int32_t i = 0; i < extraCount; ++i)
        s_LinkTable[kGameUnitCount + i] = extraUnits[i];
    record->embeddedData = nullptr;
    record->embeddedDataSize = 0;
    record->globalVariableCount = kGameGlobalVariableCount;
    // Counts all three variable lists, globals and built-ins included, and so matches variableRefs
    // without its closing null.
    record->userVariableCount = kGameVariableRefCount;
    record->codeCount = kGameUnitCount + extraCount;
    record->variableRefs = g_GameVariableRefs;
    record->functionRefs = g_GameFunctionRefs;
    record->codeTable = s_LinkTable;
    record->stackTraceHead = &s_StackHead;
    return record;
}

// ---- Calls ------------------------------------------------------------------------------------

RValue GameCode_Call(CInstance* self, CInstance* other, const NameRef& function, std::initializer_list<RValue> args)
{
    ArgPointers pointers(args);
    // Starts as undefined so that the result is a valid value even if the callee stores nothing in
    // it.
    RValue result = RValue_MakeUndefined();
    Code_CallBuiltin(self, other, &result, pointers.count, function.id, pointers.values);
    return result;
}

double GameCode_CallReal(CInstance* self, CInstance* other, const NameRef& function, std::initializer_list<RValue> args)
{
    HeldValue result;
    // The number is computed before the HeldValue goes out of scope, so releasing the result
    // cannot disturb it.
    result.value = GameCode_Call(self, other, function, args);
    return RValue_ToReal(&result.value);
}

void GameCode_CallVoid(CInstance* self, CInstance* other, const NameRef& function, std::initializer_list<RValue> args)
{
    HeldValue result;
    result.value = GameCode_Call(self, other, function, args);
}

RValue GameCode_CallMethodValue(CInstance* self, CInstance* other, const RValue& method,
                                std::initializer_list<RValue> args)
{
    ArgPointers pointers(args);
    RValue result = RValue_MakeUndefined();
    Code_CallMethod(self, other, &result, pointers.count, &method, pointers.values);
    return result;
}

void GameCode_ScriptExecute(CInstance* self, CInstance* other, const NameRef& script)
{
    // The id is passed on as a real number: a script at SCPT index 5 is executed as 100005.
    GameCode_CallVoid(self, other, GameFn::script_execute, {RValue_MakeReal(script.id)});
}

void GameCode_EventInherited(CInstance* self, CInstance* other)
{
    GameCode_CallVoid(self, other, GameFn::event_inherited, {});
}

// ---- Global variables -----------------------------------------------------------------------------

RValue* GameCode_GlobalCell(const NameRef& variable)
{
    // A negative id is a reference the loader has not resolved (they start at -1). Reads through
    // it give 0 or false, and writes are dropped.
    if (g_pGlobalObject == nullptr || variable.id < 0)
        return nullptr;
    return g_pGlobalObject->GetMemberForRead(variable.id);
}

void GameCode_SetGlobal(const NameRef& variable, const RValue& value)
{
    RValue* cell = GameCode_GlobalCell(variable);
    if (cell == nullptr)
        return;
    // The copy's write barrier takes the root-stack top as its parent.
    GCRootScope root(g_pGlobalObject);
    RValue_Assign(cell, &value);
}

void GameCode_SetGlobalReal(const NameRef& variable, double value)
{
    GameCode_SetGlobal(variable, RValue_MakeReal(value));
}

void GameCode_SetGlobalBool(const NameRef& variable, bool value)
{
    GameCode_SetGlobal(variable, RValue_MakeBool(value));
}

double GameCode_GlobalReal(const NameRef& variable)
{
    RValue* cell = GameCode_GlobalCell(variable);
    return cell != nullptr ? RValue_ToReal(cell) : 0.0;
}

bool GameCode_GlobalTrue(const NameRef& variable)
{
    RValue* cell = GameCode_GlobalCell(variable);
    return cell != nullptr && RValue_ToBool(cell);
}

RValue* GameCode_GlobalElement(const NameRef& variable, int32_t index)
{
    RValue* cell = GameCode_GlobalCell(variable);
    return cell != nullptr ? RValue_ElementRef(cell, index) : nullptr;
}

void GameCode_SetGlobalElement(const NameRef& variable, int32_t index, const RValue& value)
{
    RValue* cell = GameCode_GlobalCell(variable);
    if (cell == nullptr)
        return;
    // Opened before the element is fetched, so the root covers both the step that may turn the
    // global into an array and the copy into the element.
    GCRootScope root(g_pGlobalObject);
    RValue* element = Array_ElementForWrite(cell, index);
    if (element != nullptr)
        RValue_Assign(element, &value);
}

void GameCode_BindGlobalMethod(const NameRef& variable, ScriptRefCompiledFunction function, ZkObjectBase* boundSelf)
{
    // The global receives its own counted copy, and the reference made here is dropped when the
    // HeldValue ends.
    HeldValue method;
    RValue_NewMethod(&method.value, function, boundSelf);
    GameCode_SetGlobal(variable, method.value);
}

// ---- Built-in and instance variables ------------------------------------------------------------------

RValue GameCode_GetBuiltin(CInstance* instance, const NameRef& variable)
{
    RValue out = RValue_MakeUndefined();
    Variable_GetBuiltin(instance, variable.id, kArrayWholeValueIndex, &out);
    return out;
}

void GameCode_SetBuiltin(CInstance* instance, const NameRef& variable, const RValue& value)
{
    // The engine gets the address of a local, so the caller's const RValue is not exposed to it.
    // The same pattern serves the instance and member setters.
    RValue copy = value;
    Variable_SetBuiltin(instance, variable.id, kArrayWholeValueIndex, &copy);
}

RValue GameCode_GetInstanceVariable(CInstance* instance, const NameRef& variable)
{
    RValue out = RValue_MakeUndefined();
    Variable_GetValue(instance, variable.id, kArrayWholeValueIndex, &out, false, false);
    return out;
}

void GameCode_SetInstanceVariable(CInstance* instance, const NameRef& variable, const RValue& value)
{
    RValue copy = value;
    Variable_SetValue(instance, variable.id, kArrayWholeValueIndex, &copy);
}

double GameCode_InstanceReal(CInstance* instance, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(instance, variable);
    return RValue_ToReal(&value.value);
}

double GameCode_BuiltinReal(CInstance* instance, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetBuiltin(instance, variable);
    return RValue_ToReal(&value.value);
}

// ---- Members through a value ------------------------------------------------------------------------------

RValue GameCode_InstanceValue(CInstance* instance)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = instance;
    return value;
}

RValue GameCode_GetMember(const RValue& target, const NameRef& variable)
{
    RValue out = RValue_MakeUndefined();
    Variable_GetFromValue(&target, variable.id, kArrayWholeValueIndex, &out, false, false);
    return out;
}

// The checked form: the unchecked one writes to an id that names no instance
// without a word, which would hide a missing controller or button.
void GameCode_SetMember(const RValue& target, const NameRef& variable, const RValue& value)
{
    RValue copy = value;
    Variable_SetOnValueChecked(&target, variable.id, kArrayWholeValueIndex, &copy);
}

void GameCode_BindInstanceMethod(CInstance* self, const NameRef& variable, ScriptRefCompiledFunction function)
{
    HeldValue method;
    RValue_NewMethod(&method.value, function, self);
    GameCode_SetInstanceVariable(self, variable, method.value);
}

void GameCode_CallMember(CInstance* self, const RValue& target, const NameRef& method,
                         std::initializer_list<RValue> args)
{
    // Holding the method value keeps it alive for the whole call, even if the method overwrites
    // the member it was read from. `self` is passed twice: as the fallback self for an unbound
    // method and as its other.
    HeldValue function;
    function.value = GameCode_GetMember(target, method);
    HeldValue result;
    result.value = GameCode_CallMethodValue(self, self, function.value, args);
}

void GameCode_CallOwnMethod(CInstance* self, const NameRef& method, std::initializer_list<RValue> args)
{
    HeldValue function;
    function.value = GameCode_GetInstanceVariable(self, method);
    HeldValue result;
    result.value = GameCode_CallMethodValue(self, self, function.value, args);
}

RValue GameCode_Create(CInstance* self, CInstance* other, double x, double y, double depth, int32_t object)
{
    return GameCode_Call(self, other, GameFn::instance_create_depth,
                         {RValue_MakeReal(x), RValue_MakeReal(y), RValue_MakeReal(depth), RValue_MakeReal(object)});
}

// ---- Script comparisons ---------------------------------------------------------------------------------

int GameCode_Compare(const RValue& a, const RValue& b)
{
    return RValue_Compare(&a, &b, false, Math_Epsilon);
}

int GameCode_CompareReal(double a, double b)
{
    // Going through RValues gives plain doubles the same epsilon as script values: (2, 5) yields
    // -1, and two numbers within Math_Epsilon yield 0.
    return GameCode_Compare(RValue_MakeReal(a), RValue_MakeReal(b));
}

// ---- Engine-form calls ----------------------------------------------------------------------------------

GameEngineCalls& GameCode_EngineCalls()
{
    return s_EngineCalls;
}

void GameCode_ResetEngineCalls()
{
    // Assigns the whole struct, so all six pointers return to the engine together.
    s_EngineCalls = kEngineCalls;
}

void GameCode_ShaderSet(int32_t shader)
{
    s_EngineCalls.shaderSet(shader);
}

void GameCode_ShaderReset()
{
    s_EngineCalls.shaderReset();
}

void GameCode_ShaderSetUniformF(const RValue& handle, double value)
{
    // The engine form wants pointers to values, so both are placed in a local array first. The
    // count of 2 is the handle plus one number.
    RValue arguments[] = {handle, RValue_MakeReal(value)};
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    s_EngineCalls.shaderSetUniformF(2, pointers);
}

void GameCode_SurfaceSetTarget(int32_t surface)
{
    // Slot 0 is fixed here, and the engine's bool result is dropped, so a unit does not learn of a
    // failure.
    s_EngineCalls.surfaceSetTarget(0, surface);
}

void GameCode_SurfaceResetTarget()
{
    s_EngineCalls.surfaceResetTarget();
}

double GameCode_RandomRange(double low, double high)
{
    return s_EngineCalls.randomRange(low, high);
}
