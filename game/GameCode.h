// What the game's compiled units use of the engine, and the game's link
// record.
//
// Writing a unit
// --------------
// 1. Add a row to the manifest (game/GameUnits.h) at the unit's table
//    position: X(Script, scr_x), X(GlobalScript, scr_x) or
//    X(Object, obj_y_Create_0). The manifest declares the function.
// 2. Add every variable and function the unit names to the reference lists
//    (game/GameRefs.h). Never write an id as a constant.
// 3. Define the function in a .cpp under game/<Area>/:
//
//      void vls_Object_obj_y_Create_0(CInstance* self, CInstance* other)
//      {
//          ZK_GAME_UNIT("vls_Object_obj_y_Create_0");   // pushes the frame
//          ZK_GAME_LINE(1);                             // before each statement
//          GameCode_ScriptExecute(self, other, GameFn::scr_x);
//          ZK_GAME_LINE(2);
//          GameCode_SetGlobalReal(GameVar::speed, 4);
//      }
//
//      RValue* vls_Script_scr_x(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
//      {
//          ZK_GAME_UNIT("vls_Script_scr_x");
//          ...
//          *result = RValue_MakeUndefined();   // script units set the result
//          return result;
//      }
//
// Built-ins are called by reference: GameCode_Call(self, other, GameFn::f,
// {args...}) returns the result, which the caller owns (GameCode_CallReal and
// GameCode_CallVoid release it). Argument values are borrowed: the caller
// keeps and releases its own. The six engine-form calls go through
// GameCode_EngineCalls() so that tests can trace them. `target.x` and
// `target.m()` of another instance are GameCode_GetMember, GameCode_SetMember
// and GameCode_CallMember; `m()` of the instance itself GameCode_CallOwnMethod.
#pragma once

#include "Files/Code/CompiledCode.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/StackTrace.h"

#include <cstdint>
#include <initializer_list>

class CInstance;
class ZkObjectBase;

// ---- Stack trace ------------------------------------------------------------------------

// The head of the game's call stack (handed to the runner in the link record).
StackTraceFrame** GameCode_StackHead();

#define ZK_GAME_UNIT(nameText) StackTraceScope zkGameUnitFrame(GameCode_StackHead(), nameText, 0)
#define ZK_GAME_LINE(line) zkGameUnitFrame.SetLine(line)

// ---- Link record --------------------------------------------------------------------------

// Extra units a test program may put behind the game's own.
constexpr int32_t kGameExtraUnitLimit = 64;

// The game's units, kGameUnitCount rows in manifest order.
const CompiledCodeEntry* GameCode_UnitTable();

// Fills the record with the game's reference tables, its stack head and one
// code table: the game's units at their manifest positions, then the
// `extraCount` entries of `extraUnits` at kGameUnitCount and up (a test
// program's own units). The table is static storage, replaced by the next
// call. More than kGameExtraUnitLimit extra units: returns null, record
// untouched.
CompiledCodeLink* GameCode_FillLinkRecordWithUnits(CompiledCodeLink* record, const CompiledCodeEntry* extraUnits,
                                                   int32_t extraCount);

// ---- Calls --------------------------------------------------------------------------------

// Arguments of one call by reference; longer calls are not made by the game.
constexpr int32_t kGameCallMaxArgs = 16;

// Calls the built-in (or script) `function` names. The result is the
// caller's. More than kGameCallMaxArgs arguments raise a runtime error.
RValue GameCode_Call(CInstance* self, CInstance* other, const NameRef& function, std::initializer_list<RValue> args);
double GameCode_CallReal(CInstance* self, CInstance* other, const NameRef& function,
                         std::initializer_list<RValue> args);
void GameCode_CallVoid(CInstance* self, CInstance* other, const NameRef& function, std::initializer_list<RValue> args);
// Calls a method value: its bound instance runs as self (`self` when it has
// none) and `other` as other. A script's method call passes its own self as
// `other`; GameCode_CallMember and GameCode_CallOwnMethod below do so.
RValue GameCode_CallMethodValue(CInstance* self, CInstance* other, const RValue& method,
                                std::initializer_list<RValue> args);
// script_execute(script id) with the id the reference resolved to.
void GameCode_ScriptExecute(CInstance* self, CInstance* other, const NameRef& script);
// event_inherited() of the running event.
void GameCode_EventInherited(CInstance* self, CInstance* other);

// ---- Global variables (members of the global object) ---------------------------------

// The global's value cell, created when absent; null without a global object.
RValue* GameCode_GlobalCell(const NameRef& variable);
// Assigns a counted copy of `value`.
void GameCode_SetGlobal(const NameRef& variable, const RValue& value);
void GameCode_SetGlobalReal(const NameRef& variable, double value);
void GameCode_SetGlobalBool(const NameRef& variable, bool value);
// The value read as a number (0 for a missing global).
double GameCode_GlobalReal(const NameRef& variable);
// Truth test of the script language: a number or bool above 0.5.
bool GameCode_GlobalTrue(const NameRef& variable);
// Element `index` of the global's array, or null (runtime error for an index
// out of bounds, as script code reports it).
RValue* GameCode_GlobalElement(const NameRef& variable, int32_t index);
// Writes element `index`: the global becomes an array when it is not one.
void GameCode_SetGlobalElement(const NameRef& variable, int32_t index, const RValue& value);
// Binds the global to a new method value of `function` (the global body of a
// script file does this for its script).
void GameCode_BindGlobalMethod(const NameRef& variable, ScriptRefCompiledFunction function, ZkObjectBase* boundSelf);

// ---- Built-in and instance variables -------------------------------------------------------

// Built-in variable of `instance` (or of the game, for global built-ins).
RValue GameCode_GetBuiltin(CInstance* instance, const NameRef& variable);
void GameCode_SetBuiltin(CInstance* instance, const NameRef& variable, const RValue& value);
// Instance variable by reference; the result is the caller's.
RValue GameCode_GetInstanceVariable(CInstance* instance, const NameRef& variable);
void GameCode_SetInstanceVariable(CInstance* instance, const NameRef& variable, const RValue& value);

// The variable read as a number (0 for a missing one).
double GameCode_InstanceReal(CInstance* instance, const NameRef& variable);
double GameCode_BuiltinReal(CInstance* instance, const NameRef& variable);

// ---- Members through a value (target.variable) --------------------------------------------

// The value `@@This@@` gives: the instance itself, as an uncounted object
// value (the instance outlives the statement that uses it).
RValue GameCode_InstanceValue(CInstance* instance);
// target.variable, read as compiled code reads through a value: `target` is
// an instance id, an object index, an instance or a struct. A target naming no
// instance, or a missing variable, raises the engine's runtime error. The
// result is the caller's.
RValue GameCode_GetMember(const RValue& target, const NameRef& variable);
// target.variable = a counted copy of `value`. An id or object index naming
// no instance raises the engine's runtime error; other kinds of target (noone,
// undefined, a string) write nothing.
void GameCode_SetMember(const RValue& target, const NameRef& variable, const RValue& value);
// self.variable = a method value of `function` bound to `self`.
void GameCode_BindInstanceMethod(CInstance* self, const NameRef& variable, ScriptRefCompiledFunction function);
// target.method(args...): the method runs with its bound instance as self and
// the calling instance `self` as other, as a script's method call does. Its
// result is released. Errors of the member read as GameCode_GetMember.
void GameCode_CallMember(CInstance* self, const RValue& target, const NameRef& method,
                         std::initializer_list<RValue> args);
// method(args...) on the instance's own variable: self.method(args...).
void GameCode_CallOwnMethod(CInstance* self, const NameRef& method, std::initializer_list<RValue> args);
// instance_create_depth(x, y, depth, object); the new id is the caller's.
RValue GameCode_Create(CInstance* self, CInstance* other, double x, double y, double depth, int32_t object);

// ---- Script comparisons -------------------------------------------------------------------

// a <=> b as compiled code compares: -1, 0 or 1, numbers within the engine's
// epsilon equal, strings by text; kCompareIncomparable where the kinds do not
// compare (no error raised).
int GameCode_Compare(const RValue& a, const RValue& b);
int GameCode_CompareReal(double a, double b);

// ---- Line numbers of a unit written as a sequence of steps --------------------------------

// A unit whose statements are spread over helpers numbers them in order:
// Next() before each statement sets the frame's line to the next number.
struct GameUnitLines
{
    CInstance* self;
    CInstance* other;
    StackTraceScope* frame;
    int32_t line = 0;

    void Next() { frame->SetLine(++line); }
};

// ---- Engine-form calls (a seam for tests) ------------------------------------------------

// The calls the game makes straight into the engine. Defaults are the engine
// functions; tests may wrap them to trace the order of passes.
struct GameEngineCalls
{
    void (*shaderSet)(int32_t shader);
    void (*shaderReset)();
    // (count, values): the uniform handle first, then up to four numbers.
    void (*shaderSetUniformF)(int32_t count, RValue** values);
    bool (*surfaceSetTarget)(int32_t slot, int32_t surface);
    bool (*surfaceResetTarget)();
    double (*randomRange)(double low, double high);
};
GameEngineCalls& GameCode_EngineCalls();
// The engine functions again.
void GameCode_ResetEngineCalls();

void GameCode_ShaderSet(int32_t shader);
void GameCode_ShaderReset();
// shader_set_uniform_f(handle, value); the handle as the set-up stored it.
void GameCode_ShaderSetUniformF(const RValue& handle, double value);
void GameCode_SurfaceSetTarget(int32_t surface);
void GameCode_SurfaceResetTarget();
double GameCode_RandomRange(double low, double high);
