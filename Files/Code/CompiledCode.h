// The contract between the game's ahead-of-time compiled code and the
// runtime: the link record the compiled code fills for the loader, the name
// references through which it learns variable and function ids at load time
// (never a hard-coded id), and the compiled-code table its code records bind
// to.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/StackTrace.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;

// A name and the id the loader writes for it. Variables start with -1 or a
// pre-assigned user id (100000 and up), functions with 0 or a pre-assigned
// id.
struct NameRef
{
    const char* name;
    int32_t id;
};

// Compiled function forms.
using CompiledEventFunction = void (*)(CInstance* self, CInstance* other);
using CompiledScriptFunction = ScriptRefCompiledFunction;
// The table stores either form in one generic function pointer; the record's
// script flag says which form it is.
using CompiledFunction = void (*)();

inline CompiledFunction CompiledFunction_FromEvent(CompiledEventFunction function)
{
    return reinterpret_cast<CompiledFunction>(function);
}
inline CompiledFunction CompiledFunction_FromScript(CompiledScriptFunction function)
{
    return reinterpret_cast<CompiledFunction>(function);
}
inline CompiledEventFunction CompiledFunction_AsEvent(CompiledFunction function)
{
    return reinterpret_cast<CompiledEventFunction>(function);
}
inline CompiledScriptFunction CompiledFunction_AsScript(CompiledFunction function)
{
    return reinterpret_cast<CompiledScriptFunction>(function);
}

// One entry of the compiled-code table: the unit's name (for example
// "vls_Script_scr_windowSetup"), its function and the reference to its own id
// (or null).
struct CompiledCodeEntry
{
    const char* name;
    CompiledFunction function;
    NameRef* idRef;
};

// Filled by the compiled game code; every count of 0 or less leaves the
// runtime's default.
struct CompiledCodeLink
{
    const void* embeddedData; // null: the data is read from the game file
    int32_t embeddedDataSize;
    int32_t globalVariableCount;
    int32_t userVariableCount;
    int32_t codeCount;
    NameRef** variableRefs; // null-terminated
    NameRef** functionRefs; // null-terminated
    CompiledCodeEntry* codeTable;
    StackTraceFrame** stackTraceHead;
};

// Provided by the game's compiled code: fills the nine fields and returns
// the record. Each program that holds compiled game code defines it once (the
// runner's in game/, a test game's beside its units) and hands it to
// CompiledCode_SetLinkSource before the game data is read.
CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record);

// The function the loader calls to have the compiled game fill its link
// record; null (the default) means the program holds no compiled game code.
using CompiledCodeLinkSource = CompiledCodeLink* (*)(CompiledCodeLink* record);
void CompiledCode_SetLinkSource(CompiledCodeLinkSource source);
CompiledCodeLinkSource CompiledCode_LinkSource();

// ---- What the loader does with the link record ----------------------------------

// Keeps the record's code table (its count replaces the game data's number
// of code entries) and the stack-trace head's address. The record's memory
// stays the game code's. Null uninstalls.
void CompiledCode_Install(const CompiledCodeLink* link);
bool CompiledCode_IsInstalled();
int32_t CompiledCode_Count();
// The entry at the index, or null outside the table.
const CompiledCodeEntry* CompiledCode_Get(int32_t index);
// The installed link record, or null.
const CompiledCodeLink* CompiledCode_Link();

// Sizes the variable name lists from the two counts and registers the first
// global-variable-count variable references by name as global variables,
// storing their ids in the references.
void CompiledCode_RegisterGlobals(const CompiledCodeLink* link);
// After the game data is read: references with a pre-assigned user id have
// their name recorded under it; every other one gets the id its name
// resolves to (a built-in index or a user id).
void CompiledCode_ResolveVariables(const CompiledCodeLink* link);
// Function references get the id Function_FindByName gives (-1 when none);
// code entries with an id reference get their own name's id when that is 1
// or more.
void CompiledCode_ResolveFunctions(const CompiledCodeLink* link);

// ---- Plain structs and property objects --------------------------------------------

// Makes an object a plain struct: class "Object", extensible, the default
// class callbacks and the shared "[[Object]]" prototype.
void Object_InitPlainStruct(ZkObjectBase* object);
// A "Property" object (kind 4) holding its owner, native getter and setter,
// and a value (kind object) holding a new one.
// Lets go of the shared "[[Object]]" prototype (it leaves the permanent
// roots); the next plain struct makes a new one. Its member ids belong to
// the variable registry of the run that made it, so a reload drops it.
void Object_ReleasePlainStructPrototype();
ZkObjectBase* Property_New(ZkObjectBase* owner, PropertyGetter getter, PropertySetter setter);
void RValue_NewProperty(RValue* value, ZkObjectBase* owner, PropertyGetter getter, PropertySetter setter);

constexpr const char* kPlainStructClassName = "Object";
constexpr const char* kPlainStructPrototypeClassName = "[[Object]]";
constexpr const char* kPropertyClassName = "Property";
// Dense slots of a property object: owner, getter, setter.
constexpr int32_t kPropertySlotCount = 3;
constexpr int32_t kPropertySlotOwner = 0;
constexpr int32_t kPropertySlotGetter = 1;
constexpr int32_t kPropertySlotSetter = 2;

// Drops the shared "[[Object]]" prototype when the collector releases the
// permanent roots.
void CompiledCode_InstallServices();

// interface settled
