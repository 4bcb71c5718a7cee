// The registry of built-in functions: every function that scripts can call
// and that the engine implements natively. An entry's index is the
// function's id; scripts and extension functions share the id space at fixed
// offsets.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>
#include <span>

class CInstance;

// (result, self, other, argument count, argument values). Every caller hands
// in an undefined result.
using BuiltinHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Bytes of an entry's name field; a name holds at most one character less.
constexpr int kBuiltinNameSize = 64;
constexpr int kBuiltinNameMaxLength = kBuiltinNameSize - 1;
// The registry grows by this many entries whenever it is full.
constexpr int kBuiltinGrowth = 500;
// Argument count of a function that takes any number of arguments.
constexpr int32_t kBuiltinAnyArgCount = -1;
// Written to every new entry's reserved field.
constexpr int32_t kBuiltinReserved = -1;
// Argument count reported for an id that names nothing.
constexpr int32_t kBuiltinNoArgCount = -100;

// Function ids: 0 to count - 1 built-ins, then scripts, then extension
// functions.
constexpr int32_t kFunctionIdScriptBase = 100000;
constexpr int32_t kFunctionIdExtensionBase = 500000;
constexpr int32_t kFunctionIdNone = -1;

struct BuiltinRecord
{
    char name[kBuiltinNameSize]; // NUL-terminated
    BuiltinHandler handler;
    int32_t argumentCount; // kBuiltinAnyArgCount for any number
    int32_t reserved;      // kBuiltinReserved, not used
};

// Appends an entry; `flag` is accepted and ignored. Names are not checked for
// duplicates. Returns the new id, or kFunctionIdNone when the name is null or
// longer than kBuiltinNameMaxLength (nothing is registered: a cut name could
// name another function) or memory ran out.
int32_t Builtin_Register(const char* name, BuiltinHandler handler, int32_t argumentCount, int32_t flag);
// One row of a family's registration table. The fields after the count
// serve the few families that need them; their defaults change nothing.
struct BuiltinRow
{
    const char* name;
    BuiltinHandler handler; // null: the name holds its id until its handler is installed
    int32_t argumentCount;  // kBuiltinAnyArgCount for any number
    // Registered only when Builtin_RegisterRows is given `withOptional`
    // (data of the newer major version, the layer system on).
    bool optional = false;
    // Registered right after the row with the same handler and count (the
    // "color" spelling of a "colour" name); null: none.
    const char* twin = nullptr;
    // What a family's release-mode switch puts in place of `handler`
    // (Builtin_ReplaceHandler); null: never re-bound.
    BuiltinHandler unchecked = nullptr;
};

// Registers the rows in their order through Builtin_Register, each row's
// twin right after it; optional rows only when `withOptional`.
void Builtin_RegisterRows(std::span<const BuiltinRow> rows, bool withOptional = true);
// Replaces the handler of the first entry of that name; an unknown name
// changes nothing.
void Builtin_ReplaceHandler(const char* name, BuiltinHandler handler);
// For 0 <= id < count writes the entry, its handler and its argument count
// (each output may be null) and returns true; otherwise writes nothing.
bool Builtin_Get(int32_t id, BuiltinRecord** entry, BuiltinHandler* handler, int32_t* argumentCount);
// Extension ids give the extension function's count, script ids
// kBuiltinAnyArgCount, built-in ids their entry's count, anything else
// kBuiltinNoArgCount.
int32_t Builtin_GetArgCount(int32_t id);
// Scripts first (the last of that name), then extension functions, then
// built-ins (the first of that name). *id is kFunctionIdNone when nothing is
// found; a null or empty name finds nothing.
bool Function_FindByName(const char* name, int32_t* id);
// Frees the registry; count and capacity become 0.
void Builtin_FreeAll();

int32_t Builtin_Count();
int32_t Builtin_Capacity();

// The registry's call path: makes the entry the current built-in (the name
// the argument readers print) for the call's duration, also when an
// exception leaves the handler, and calls it. An entry without a handler
// leaves the result as it is.
void Builtin_Call(const BuiltinRecord* entry, RValue& result, CInstance* self, CInstance* other, int argc,
                  RValue* args);

// Name lookups of the script table and the extension packages, filled by
// Wire_FunctionLookupHooks (Files/Run/Wiring.h). A null hook finds nothing.
struct FunctionLookupHooks
{
    // Index of the last script of that name, or -1.
    int32_t (*scriptFindIndex)(const char* name);
    // Id (0 or more) of the first extension function of that name, or -1.
    int32_t (*extensionFindFunction)(const char* name);
    // Argument count of the extension function with that id, or
    // kBuiltinNoArgCount.
    int32_t (*extensionGetArgCount)(int32_t id);
};

// The hooks in use; tests set their own members.
FunctionLookupHooks& Function_LookupHooks();
