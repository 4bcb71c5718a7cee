// The interpreter's side of the services other subsystems call: code
// records, calls, try blocks, function objects, error reports and the
// script-argument variables. Files/Run/Wiring*.cpp installs these.
#pragma once

#include "Files/Code/VM.h"

// Declares the functions through which other subsystems make code buffers, start script calls and
// inspect or unwind a run. Functions that take a VMExecState act on that state, while the argument
// queries and VM_GetErrorContext work on whatever is current. Unwinding follows an order: copy the
// state with VM_TrySaveState, pop frames with VM_TryPopCallFrame, then give the copy back exactly
// once, to VM_TryRestoreState or VM_TryFreeSavedState.
struct ErrorVMContext;

// CodeServices.
VMBuffer* VM_NewCodeBuffer(int32_t length, int32_t locals, int32_t argumentWord, const uint8_t* code);
void VM_DeleteCodeBuffer(VMBuffer* buffer);
// A null buffer reads as length 0, and its data as null.
int32_t VM_CodeBufferLength(const VMBuffer* buffer);
const uint8_t* VM_CodeBufferData(const VMBuffer* buffer);
void VM_ExecuteForCode(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args, int32_t argc);
void VM_GetArguments(RValue** args, int32_t* argc);
void VM_SetArguments(RValue* args, int32_t argc);

// CallServices.
void VM_MakeStateCurrent(VMExecState* state);
void VM_PushScriptCall(VMExecState* state, CScript* script, int32_t argc, RValue* args, ZkObjectBase* locals);
void VM_SetLocalsShared(VMExecState* state, bool shared);
void VM_SetStateSelf(VMExecState* state, CInstance* self);
bool VM_IgnoreBadReferences();

// FunctionCallServices.
ZkObjectBase* VM_NewCallLocals();
void VM_ExecuteFunction(CCode* code, ZkObjectBase* self, ZkObjectBase* other, RValue* result, ZkObjectBase* locals,
                        int32_t argc, RValue* args, RValue* argumentsObject);

// RuntimeErrorServices.
bool VM_GetErrorContext(ErrorVMContext* out);
// A null state stands for the current one; with no current state the call does nothing.
void VM_StopRun(VMExecState* state);

// GlobalVariableServices.
RValue* VM_ScriptArguments(int32_t* count, int32_t* capacity);

// InterpreterTryServices.
VMExecState* VM_TryCurrentState();
VMExecState* VM_TryPreviousState(VMExecState* state);
VMCallFrame* VM_TryCurrentFrame(VMExecState* state);
uint32_t VM_TryFrameMarker(const VMCallFrame* frame);
// Returns the address of the list head inside the frame, so it is valid only while that frame is.
TryRecord** VM_TryFrameList(VMCallFrame* frame);
int32_t VM_TryEnteredFrameCount(VMExecState* state);
void VM_TryPopCallFrame(VMExecState* state);
void VM_TryResumeAt(VMExecState* state, int32_t position);
uint8_t* VM_TryStackBase(VMExecState* state);
CInstance* VM_TryCurrentSelf(VMExecState* state);
CInstance* VM_TryCurrentOther(VMExecState* state);
void VM_TrySetSelfOther(VMExecState* state, CInstance* self, CInstance* other);
int32_t VM_TryArgumentCount(VMExecState* state);
RValue* VM_TryArgumentPointer(VMExecState* state);
// The caller owns the result, which is null when memory runs out.
void* VM_TrySaveState(VMExecState* state);
void VM_TryRestoreState(VMExecState* state, void* saved);
void VM_TryFreeSavedState(void* saved);
