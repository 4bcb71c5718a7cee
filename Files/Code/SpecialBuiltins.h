// The special built-ins: the operations of the script language that are not
// library functions (object and array literals, self/other/global, new,
// delete, typeof, instanceof, throwing, try blocks, function statics and
// accessor properties), registered as ordinary built-ins, mostly under names
// no script can spell. Also the exception state behind "@@throw@@" and the
// try records, the unwinder, and the game's unhandled-exception handler.
//
// Everything here runs on the main thread, the only thread that runs script
// code; the exception state is plain process-wide data.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;
struct ZkVLSException;
struct VMExecState;
struct VMCallFrame;

// ---- Constants ---------------------------------------------------------------

// Every interpreter call frame carries this marker; any other value means a
// corrupted interpreter stack and stops the process at once.
constexpr uint32_t kVMCallFrameMarker = 0xAABBCCDDu;
// A try block without a catch or a finally part.
constexpr int32_t kTryNoPosition = -1;
// Member id by which a statics struct is flagged as initialised.
constexpr int32_t kStaticsInitialisedId = 99999;
// Script names carry a prefix of this many characters before the name a
// script spells.
constexpr int32_t kScriptNamePrefixLength = 11;
// Property bits of a literal member: enumerable, configurable, writable.
constexpr uint32_t kLiteralMemberPropertyBits = 7;
// Members of an accessor object.
constexpr int32_t kAccessorGetterMember = 0;
constexpr int32_t kAccessorSetterMember = 1;
constexpr int32_t kAccessorMemberCount = 2;
// Class name of a struct that stands for a runtime error's exception.
constexpr const char* kExceptionClassName = "ZkVLSException";

// ---- Exception state ---------------------------------------------------------

// One per entered try block, newest first in the frame's try list; allocated
// with the engine allocator and freed by "@@try_unhook@@".
struct TryRecord
{
    TryRecord* next; // next older record of the same frame, or null
    CInstance* self;
    CInstance* other;
    int32_t stackOffset;     // bytes from the stack base: the top before the hook's two arguments
    int32_t catchPosition;   // kTryNoPosition when none
    int32_t finallyPosition; // kTryNoPosition when none
    int32_t argumentCount;
    int32_t argumentOffset; // bytes from the stack base of the script arguments
};

struct ExceptionState
{
    RValue pendingException; // holds its reference until replaced
    bool exceptionPending;
    VMExecState* catchingState; // the state whose try record took the value
    RValue* resumeStack;
    RValue* resumeArguments;
    int32_t resumeArgumentCount;
    bool deliverPendingValue; // the execution loop pushes the pending value
};

// The process's exception state (starts cleared).
ExceptionState& Exception_State();
// Releases the pending value and clears every field.
void Exception_ResetState();

// Releases the pending exception, copies `value` into it (with its
// reference), sets exception pending and runs the unwinder.
void JS_ThrowValue(const RValue* value);
// Finds the newest try record able to take the pending exception along the
// chain of interpreter states. Without one it raises a runtime error (or
// rethrows the exception of a runtime error); a value without any text is
// dropped and the call returns.
void JS_Unwind();

// ---- Services of the byte-code interpreter -----------------------------------

// The interpreter's states and frames as the try machinery needs them,
// filled by Wire_InterpreterTryServices (Files/Run/Wiring.h). A null
// `currentState` means no interpreter: nothing is running byte code, the try
// hooks do nothing and the unwinder finds no handler.
struct InterpreterTryServices
{
    VMExecState* (*currentState)();
    // The state the given one interrupted, or null.
    VMExecState* (*previousState)(VMExecState* state);
    // The state's current call frame, or null.
    VMCallFrame* (*currentFrame)(VMExecState* state);
    uint32_t (*frameMarker)(const VMCallFrame* frame);
    // Address of the frame's try-list head.
    TryRecord** (*frameTryList)(VMCallFrame* frame);
    // Number of frames the state entered itself.
    int32_t (*enteredFrameCount)(VMExecState* state);
    // Pops the state's current frame (lowering its entered count).
    void (*popCallFrame)(VMExecState* state);
    // Makes `position` the state's code position and current instruction.
    void (*resumeAt)(VMExecState* state, int32_t position);
    uint8_t* (*stackBase)(VMExecState* state);
    CInstance* (*currentSelf)(VMExecState* state);
    CInstance* (*currentOther)(VMExecState* state);
    void (*setSelfOther)(VMExecState* state, CInstance* self, CInstance* other);
    // The script argument count and pointer in use.
    int32_t (*argumentCount)(VMExecState* state);
    RValue* (*argumentPointer)(VMExecState* state);
    // A copy of the whole state, its write-back (which frees the copy) and
    // the discard of a copy that is not written back.
    void* (*saveState)(VMExecState* state);
    void (*restoreState)(VMExecState* state, void* saved);
    void (*freeSavedState)(void* saved);
};
InterpreterTryServices& Interpreter_TryServices();

// ---- Unhandled-exception handler ---------------------------------------------

// Unset when none, else a function object value; a permanent collector root.
const RValue* Exception_UnhandledHandler();

// The struct form of a runtime error's exception (class "ZkVLSException",
// members message, longMessage, script, line and stacktrace), as handed to
// script handlers; `out` is fresh. And the way back.
void Exception_ToStruct(const ZkVLSException& exception, RValue* out);
void Exception_FromStruct(ZkObjectBase* object, ZkVLSException* out);

// ---- Registration --------------------------------------------------------------

// Registers the specials in their fixed order (the order fixes their ids).
void Special_RegisterBuiltins();
// The runtime-error path's unhandled-exception call: when the game has set a
// callable handler, calls it with the exception as a struct (the global
// object as self and other), stores its result and returns true.
bool Special_CallUnhandledHandler(const ZkVLSException& exception, RValue* result);

// The handler of "@@typeof@@" and its table, shared with the conversions.
const char* JS_TypeOf(const RValue* value);

// interface settled
