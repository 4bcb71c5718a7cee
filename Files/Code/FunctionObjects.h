// Function objects of the script language and the one call entry through
// which every subsystem calls a script callback; the "Arguments" object a
// script function may ask for; and the indexed objects (class "Array" and
// "Arguments") whose numbered members live in a separate element store.
//
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/ScriptRef.h"

#include <cstdint>

class CCode;
class CInstance;
class ZkObjectBase;

// Statuses of JS_CallFunction and JS_CallIfFunction.
constexpr int32_t kCallDone = 0;
constexpr int32_t kCallNotFunction = 1;
// A thrown script exception was taken by a try block of an older interpreter
// state; the caller passes this on at once.
constexpr int32_t kCallThrown = 2;

// Results of JS_DefaultHasInstance.
constexpr int32_t kHasInstanceNo = 0;
constexpr int32_t kHasInstanceYes = 1;
constexpr int32_t kHasInstanceBadPrototype = 2;

// Flags of a script's code record that the call reads.
constexpr uint32_t kCodeFlagReadsArguments = 0x1u;
constexpr uint32_t kCodeFlagKeepsLocals = 0x2u;

// Class names and member names of function and argument objects.
constexpr const char* kClassNameFunction = "Function";
constexpr const char* kFunctionLengthName = "length";
constexpr const char* kArgumentsCalleeName = "callee";
constexpr const char* kCallCppBuiltinName = "[[Call_Cpp_Builtin]]";
// Member index of a function's prototype object, and of the element store of
// an "Array" or "Arguments" object.
constexpr int32_t kFunctionPrototypeMember = 0;
constexpr int32_t kElementStoreMember = 1;
// Member of a call's "Locals" struct that holds the call's "Arguments" object
// (the code's first local); enclosed functions reach the arguments of an
// outer call through it.
constexpr int32_t kLocalsArgumentsMember = 0;

// The native routine a function object without a body may keep as a pointer
// value in its "[[Call_Cpp_Builtin]]" member: (self, unused, out).
using CallCppBuiltin = void (*)(ZkObjectBase* self, void* unused, RValue* out);

// ---- Function objects ------------------------------------------------------------

// A new native function object: the scripts' shared method prototype (null
// before the scripts are set up), class "Function",
// the default class callbacks, extensible, the handler, the default
// has-instance test, a plain-object constructor when constructible, and
// "length" (attribute bits 0).
ZkObjectBase* JS_NewNativeFunction(ScriptRefNativeHandler handler, int32_t length, bool constructible);
// `out` (fresh) becomes an object value holding an empty function object
// (the same object without handler, has-instance, construct and "length").
void JS_NewFunctionObject(RValue* out);
// A new accessor object whose getter and setter are new native function
// objects around the handlers.
ZkObjectBase* JS_NewAccessorPair(ScriptRefNativeHandler getter, ScriptRefNativeHandler setter);

// kHasInstanceNo, kHasInstanceYes or kHasInstanceBadPrototype.
int32_t JS_DefaultHasInstance(ZkObjectBase* function, const RValue* value);
// `result` (fresh) becomes a new plain object whose prototype is the
// function's prototype object; a script function runs as its constructor.
void JS_DefaultConstruct(RValue* result, ZkObjectBase* function, ZkObjectBase* other, int32_t argc, RValue* args);

// ---- Calls ------------------------------------------------------------------------

// Calls a function object of any body (script, native handler, compiled
// function); a function with no body does nothing. The bound self, when
// set, replaces `self`. kCallDone or kCallThrown.
int32_t JS_CallFunction(ZkObjectBase* self, ZkObjectBase* other, RValue* result, ZkObjectBase* function, int32_t argc,
                        RValue* args);
// kCallNotFunction when the value is not a function object; otherwise
// JS_CallFunction with `self` as self and other.
int32_t JS_CallIfFunction(ZkObjectBase* self, RValue* result, const RValue* value, int32_t argc, RValue* args);

// ---- Arguments objects and element stores ----------------------------------------------

// `out` (fresh) becomes a new "Arguments" object for the call: "length",
// the element store, and "callee" unless `noCallee`.
void JS_NewArgumentsObject(RValue* out, ZkObjectBase* function, int32_t argc, const RValue* args, bool noCallee);
// Hands a call's "Arguments" object (an object value; anything else is left
// alone) to the code through the locals struct's arguments member, with the
// write barrier: the locals keep it alive for the collector.
void Locals_SetArguments(ZkObjectBase* locals, const RValue* argumentsObject);
void JS_ArgumentsGet(ZkObjectBase* object, RValue* out, const char* name);
int32_t JS_ArgumentsDefine(ZkObjectBase* object, const RValue* value, const char* name);
void JS_ArrayGet(ZkObjectBase* object, RValue* out, const char* name);
int32_t JS_ArrayDefine(ZkObjectBase* object, const RValue* value, const char* name);
// For an "Array" object and a key that is a number with a non-negative
// integer value: ElementStore_Set on the object's element store.
void JS_ArrayPut(ZkObjectBase* object, const RValue* key, const RValue* value);

// A new element store of `count` undefined elements.
ZkObjectBase* ElementStore_New(int32_t count);
// The element store of an "Array" or "Arguments" object, else null.
ZkObjectBase* ElementStore_Of(ZkObjectBase* object);
// Stores a copy of the value at the index (attribute bits 6), growing the
// store; the elements it skips become undefined. Returns 1.
int32_t ElementStore_Set(ZkObjectBase* store, int32_t index, const RValue* value);

// Whether a name is an index (decimal digits only; the empty name is index
// 0) and its value.
bool Name_IsIndex(const char* name);
int64_t Name_IndexValue(const char* name);

// The interpreter's read of a member by a key value: 1 when answered (`out`
// fresh, a counted copy), 0 when not.
int32_t JS_GetByKey(const RValue* object, const RValue* key, RValue* out);

// The first instance (or struct) a target number designates, or null.
ZkObjectBase* Target_FirstInstance(CInstance* self, CInstance* other, int32_t target);

// Built-in handler form; not in the registry.
void JS_IsArrayObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_ArraySetLength(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// `result` (fresh) becomes the element count of an "Array" object, else 0.
void JS_ArrayLength(RValue* result, ZkObjectBase* object);

// ---- Services of the byte-code interpreter and the game loop ----------------------------

// Filled by Wire_FunctionCallServices (Files/Run/Wiring.h); a null hook means
// the service is not there.
struct FunctionCallServices
{
    // A new "Locals" struct for a script function's call.
    ZkObjectBase* (*newLocals)();
    // Runs a code record's byte code with the locals, the arguments and the
    // "Arguments" object (unset when the code reads none).
    void (*execute)(CCode* code, ZkObjectBase* self, ZkObjectBase* other, RValue* result, ZkObjectBase* locals,
                    int32_t argc, RValue* args, RValue* argumentsObject);
    // The instance iterator of the game loop: the first element of a target
    // number's iteration with self and other (no extension), or null.
    ZkObjectBase* (*firstOfTarget)(CInstance* self, CInstance* other, int32_t target);
};
FunctionCallServices& FunctionObjects_CallServices();

// Installs the release of the kept "length" id with the collector's
// global-roots release.
void FunctionObjects_InstallServices();

// interface settled
