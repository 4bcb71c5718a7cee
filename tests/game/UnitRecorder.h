// Shared in-process support for the tests of the game's compiled units: one
// record of every call a recording stand-in saw (built-ins and controller
// methods alike), recording stand-ins registered by name, and the game's link
// record bound the way the loader binds it. UnbindGameLink empties the record
// and forgets the stand-ins' names and options, so each test starts clean.
#pragma once

#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/Variables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

class CInstance;
struct NameRef;

struct RecordedCall
{
    std::string name;
    std::vector<double> args;                // numbers; a string or an array as its length, a pointer
                                             // as its offset from the pointer base
    std::vector<std::string> texts;          // string arguments, in order
    std::vector<std::vector<double>> arrays; // array arguments' elements, in order
    int32_t argc = 0;
    std::string unit; // the innermost stack-trace record's function at the call
    int32_t line = -1;
    int32_t self = -1; // instance ids; -1 for none
    int32_t other = -1;
    // The watched instance's image_xscale, image_yscale and image_angle at
    // the call (0 when the fixture watches none).
    double watchedScaleX = 0;
    double watchedScaleY = 0;
    double watchedAngle = 0;
};

enum class RecordedFrom
{
    kBuiltin,
    kMethod,
};

// Which instance's image state a call records.
using RecordWatch = CInstance* (*)(CInstance* self, CInstance* other, RecordedFrom from);

struct StandInRow
{
    const char* name;
    BuiltinHandler handler;
};

// A recording stand-in that answers the number the fixture's function gives.
struct AnsweringRow
{
    const char* name;
    double (*answer)();
};

struct RecordingMethodRow
{
    const char* name;
    const NameRef* variable;
};

// ---- The record -------------------------------------------------------------------------------

RecordedCall& UnitRecorder_Record(const char* name, CInstance* self, CInstance* other, int argc, const RValue* args);
RecordedCall& UnitRecorder_RecordMethod(const char* name, CInstance* self, CInstance* other, int argc,
                                        RValue* const* args);
// The number a value records as (see RecordedCall::args).
double UnitRecorder_NumberOf(const RValue& value);
void UnitRecorder_SetPointerBase(uintptr_t base);
void UnitRecorder_SetWatch(RecordWatch watch);

// ---- Stand-ins --------------------------------------------------------------------------------

// Registers each name as a built-in that records its call and returns `result`.
::testing::AssertionResult UnitRecorder_RegisterRecordings(std::initializer_list<const char*> names,
                                                           RValue result = RValue_MakeUndefined());
::testing::AssertionResult UnitRecorder_RegisterAnswering(std::span<const AnsweringRow> rows);
::testing::AssertionResult UnitRecorder_RegisterBuiltins(std::span<const StandInRow> rows);
// A method that records its call under `name`.
ScriptRefCompiledFunction UnitRecorder_RecordingMethod(const char* name);
// Puts a method bound to `owner` in the owner's variable.
void UnitRecorder_BindMethod(CInstance* owner, const NameRef& variable, ScriptRefCompiledFunction function);
void UnitRecorder_BindRecordingMethods(CInstance* owner, std::span<const RecordingMethodRow> rows);
// Adds the built-in variable, or replaces the accessors of the one there.
void UnitRecorder_AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);

// ---- Fixture base -----------------------------------------------------------------------------

class UnitRecorderTest : public ::testing::Test
{
  public:
    static std::vector<RecordedCall>& Calls();
    static void Clear();
    static std::vector<std::string> CallNames();
    static std::vector<RecordedCall> CallsNamed(const std::string& name);
    // The first string argument of every call of `name`, in order
    // ("<not a string>" where it has none).
    static std::vector<std::string> FirstTexts(const std::string& name);

  protected:
    // Binds m_link with every unit of the game; `betweenWalks` runs where
    // the loader reads the game data.
    ::testing::AssertionResult BindGameLink(bool (*betweenWalks)() = nullptr);
    // Releases what BindGameLink and the stand-ins made and empties the
    // record; `afterUninstall` runs once the compiled code is out.
    void UnbindGameLink(void (*afterUninstall)() = nullptr);

    CompiledCodeLink m_link = {};
};
