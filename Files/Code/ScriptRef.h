// CScriptRef: the function and method object behind every function value.
// A dead function object is always freed on the main thread and deleted,
// never recycled.
#pragma once

#include "Files/Code/ZkObjectBase.h"

struct CScript;
class CInstance;

// Built-in handler form: (result, self, other, argument count, arguments).
using ScriptRefNativeHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Compiled game function: (self, other, result, argument count, arguments).
using ScriptRefCompiledFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** args);
// 1 when the value is an instance, 0 when not, 2 when the function's
// prototype is not an object.
using ScriptRefHasInstance = int32_t (*)(ZkObjectBase* function, const RValue* value);
using ScriptRefConstruct = void (*)(RValue* result, ZkObjectBase* function, ZkObjectBase* other, int32_t argc,
                                   RValue* args);

class CScriptRef : public ZkObjectBase
{
  public:
    // Object kind 3, registered in the slot table.
    CScriptRef(int32_t slotCount, uint32_t defaultSlotKind);
    // The base destructor: the two values hold object references only.
    ~CScriptRef() override;

    CScript* script;
    ScriptRefNativeHandler nativeHandler;
    ScriptRefCompiledFunction compiledFunction;
    RValue scopeValue;                // unset, or the outer scope object
    RValue boundSelf;                 // unset, or the self of every call
    ZkObjectBase* constructPrototype; // or null
    ScriptRefHasInstance hasInstance;
    ScriptRefConstruct construct;
    int32_t reservedWord;
};

// interface settled
