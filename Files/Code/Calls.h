// Calls: the ways script code calls built-ins, scripts and function values,
// the entry points of compiled game code (Code_CallBuiltin, Code_CallMethod),
// the makers of method values and script statics structs, and the small
// string and value operations of the call path.
//
// Calls run on the main thread only.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptRef.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;
struct CScript;
struct SharedString;
struct VMExecState;

// ---- Function ids ----------------------------------------------------------------

// 0 .. 99999 built-ins, 100000 .. 499998 scripts, 499999 a script whose id is
// the call's first argument, 500000 and up extension functions.
constexpr int32_t kFunctionIdBuiltinLimit = 100000;
constexpr int32_t kFunctionIdScriptFromArgument = 499999;

// Bit of a script's code id that makes its method values constructible.
constexpr uint32_t kScriptCodeIdConstructibleBit = 0x80000000u;
// Function-object flag: may be called with 'new'.
constexpr uint32_t kFunctionFlagConstructible = 0x4u;
// Class name of a struct made for a script's statics on first use.
constexpr const char* kMethodPrototypeClassName = "[[Method]]";
// Class name of a locals struct.
constexpr const char* kLocalsClassName = "Locals";
// The member under which a function object may keep arguments passed before
// a call's own ones.
constexpr const char* kBoundArgsMemberName = "[[BoundArgs]]";
// The console print's buffer; longer output is cut to one character less.
constexpr int kConsolePrintBufferSize = 1024;
// Arguments of a compiled-code call that stay on the machine stack; longer
// argument lists use the engine allocator.
constexpr int32_t kCallInlineArgumentCount = 16;

// Raised when a function index is called and the method maker is missing.
constexpr const char* kCallMethodMakerMissing = "method values are not available";

// ---- Entry points of compiled game code --------------------------------------------

// Calls built-in `index` with raw copies of the argument values; the result
// is released and made undefined first. No stack-trace entry, no root.
void Code_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index, RValue** args);
// Calls a function value or a function index (a number kind naming a
// built-in or a script). Anything else is "argument is not a method, unable
// to call".
void Code_CallMethod(CInstance* self, CInstance* other, RValue* result, int32_t argc, const RValue* callee,
                     RValue** args);

// ---- Built-in call from byte code ------------------------------------------------------

// Calls built-in `id` with the `argc` values at `args` (the first argument at
// args[0], the last deepest). For the call's length: the registry row is the
// current built-in, a stack-trace record names it (line -1), the owner token
// is saved and a null root is pushed; all four are restored on every exit,
// an exception included. Unless an exception is being delivered, the
// arguments are released (kinds 1 to 4 on the fast path, 1, 2 and 6
// otherwise) and the result is written into the deepest argument's slot, or
// pushed (args[-1]) with no arguments. Returns the new stack top.
RValue* VM_CallBuiltinOnStack(VMExecState* state, int32_t id, int32_t argc, RValue* args, CInstance* self,
                              CInstance* other, bool fastPath);

// A built-in index (0 .. count - 1) or the id of an existing script.
bool Function_IsValidIndex(int32_t index);
// `out` (fresh) becomes the method value of a valid function index bound
// to `self`; any other index raises "attempting to call invalid function
// with script index %d".
void Method_FromFunctionIndex(RValue* out, const RValue* self, int32_t index);

// ---- "call" with an id ------------------------------------------------------------------------

// The general "call" with an id, arguments as for VM_CallBuiltinOnStack.
// Built-in ids run as there. Script ids push a frame for the script with the
// arguments and no locals; for kFunctionIdScriptFromArgument the script id is
// the first argument, which is released and dropped. Extension ids run
// through the extension packages; their arguments are then released and the
// result written into the deepest argument's slot (pushed with none).
// Returns the new stack top (for a pushed frame: the stack as it was, less a
// dropped first argument). An id that names no script is "call to
// non-existent script\n". The interpreter's "call" runs built-in and
// extension ids through here and takes a script id's script from
// VM_TakeCallScript, so both read an id alike.
RValue* VM_CallById(VMExecState* state, int32_t id, int32_t argc, RValue* args, CInstance* self, CInstance* other);

// Whether "call" with `id` runs native code (a built-in or an extension
// function) rather than a script.
constexpr bool VM_CallIdIsNative(int32_t id)
{
    return id < kFunctionIdBuiltinLimit || id >= kFunctionIdExtensionBase;
}

// The script a script id of "call" names (kFunctionIdBuiltinLimit up to,
// not including, kFunctionIdScriptFromArgument), or null. For
// kFunctionIdScriptFromArgument with arguments the id is the first argument
// at `*args`, read without assuming alignment; it is released and dropped:
// `*args` moves one value on and `*argc` loses one.
CScript* VM_TakeCallScript(int32_t id, uint8_t** args, int32_t* argc);

// ---- "call" with a function value --------------------------------------------------------

// Code-record flags the value call reads: bit 0 (kCodeFlagReadsArguments)
// gives the callee an "Arguments" object, bit 1 keeps the locals after the
// return, bit 2 runs without a locals struct.
constexpr uint32_t kCallCodeFlagKeepsLocals = 0x2u;
constexpr uint32_t kCallCodeFlagNoLocals = 0x4u;

// What VM_CallFunctionValue did.
constexpr int32_t kValueCallNativeDone = 0;  // a native handler ran; `result` holds its result
constexpr int32_t kValueCallFramePushed = 1; // a script frame was pushed
constexpr int32_t kValueCallSkipped = 2;     // nothing ran (an ignored bad target, or an error a try block took)

// The part of the interpreter's "call" with a function value that does not
// depend on its stack layout: `callee` is the value that was on top, `selfValue`
// the one below it, `args` the call's `argc` arguments in call order. A number
// callee names a built-in or script; a bound self replaces the self value
// and its "[[BoundArgs]]" go in front of the arguments; a script's arguments
// are padded with undefined up to the function's "length", and a script
// whose code reads its "Arguments" object finds it in its locals
// (Locals_SetArguments). Script functions get a frame through the
// interpreter, native handlers run here (with a null root for the call).
// The caller then releases the arguments and writes the result unless an
// exception is being delivered.
int32_t VM_CallFunctionValue(VMExecState* state, const RValue* callee, const RValue* selfValue, CInstance* stateSelf,
                             CInstance* stateOther, int32_t argc, RValue* args, RValue* result);

// ---- Method values and structs ----------------------------------------------------------

// `out` (fresh) becomes an object value holding a new function object for
// the compiled function, bound to `boundSelf` when that is not null.
void RValue_NewMethod(RValue* out, ScriptRefCompiledFunction function, ZkObjectBase* boundSelf);
// `out` (fresh) becomes an object value holding a new empty function object.
void RValue_NewScriptRef(RValue* out);
// `out` (fresh) becomes an object value holding a new empty struct with the
// game's struct slot count.
void RValue_NewStruct(RValue* out);
// The statics struct of a script or code unit, made on first use; null below
// 100000 and for an id that names neither.
ZkObjectBase* Script_GetMethodObject(int32_t id);
// A new "Locals" struct of `slotCount` slots with no parent link.
ZkObjectBase* VM_NewLocals(int32_t slotCount);

// ---- Small operations of the call path --------------------------------------------------

// Releases the value's old content; it becomes a string that refers to
// `record`, whose reference count goes up by one.
void RValue_SetStringRef(RValue* value, SharedString* record);
// Index of the first zero byte of the buffer, or `length` when there is none.
int32_t String_BoundedLength(const char* buffer, int32_t length);
// Frees a block through the engine allocator.
void VM_FreeMemory(void* block);
// Appends the decimal text of `value`; the capacity grows to 3/2, and at
// least to 3/2 of the needed length.
void TextBuilder_AppendInt(TextBuilder* builder, int32_t value);
// Formats into a 1024-byte buffer (cut at 1023 characters) and writes the
// text unchanged through the console.
void Runner_ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Services of neighbouring subsystems ---------------------------------------------------

// Filled by Wire_CallServices (Files/Run/Wiring.h). Null members are "not
// there": no profiling, no state to make current.
struct CallServices
{
    // Profiler: opens and closes the profile entry of built-in `id`.
    bool (*profilerEnabled)();
    void (*profilerEnter)(int32_t id);
    void (*profilerLeave)(int32_t id);
    // Interpreter: makes `state` the current interpreter state again.
    void (*makeStateCurrent)(VMExecState* state);
    // Built-in library: `out` (fresh) becomes the method value the built-in
    // `method` makes from (self, function index). Without it a function
    // index cannot be called: "method values are not available".
    void (*makeMethod)(RValue* out, const RValue* self, int32_t functionIndex);
    // Interpreter: pushes a frame running `script` with the arguments (in
    // call order; the frame copies what it keeps) and the locals (or null).
    // Without it a script function value cannot be called.
    void (*pushCallFrame)(VMExecState* state, CScript* script, int32_t argc, RValue* args, ZkObjectBase* locals);
    // Interpreter: the state's locals-shared flag and its current self.
    void (*setLocalsShared)(VMExecState* state, bool shared);
    void (*setSelf)(VMExecState* state, CInstance* self);
    // Game data: the slot count of a call's "Locals" struct (0 without it).
    int32_t (*localSlotCount)();
    // Interpreter: the bad-references-ignore flag (off without it).
    bool (*ignoreBadReferences)();
    // Extension packages: calls extension function `id` (0 and up). Without
    // it an extension id cannot be called.
    void (*extensionCall)(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
};

// Raised when an extension function is called without the extension packages.
constexpr const char* kCallNoExtensions = "extension functions are not available";
// Raised when a script function value is called without an interpreter.
constexpr const char* kCallNoInterpreter = "script functions cannot run without the interpreter";
CallServices& Call_Services();

// interface settled
