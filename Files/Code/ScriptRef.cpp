/*
 * Builds a function object with no script, handlers or bound values, then sets its object kind
 * before registering it in the slot table.
 */
#include "Files/Code/ScriptRef.h"

CScriptRef::CScriptRef(int32_t count, uint32_t defaultKind)
    : ZkObjectBase(count, defaultKind), script(nullptr), nativeHandler(nullptr), compiledFunction(nullptr),
      scopeValue(RValue_MakeKind(kRValueUnset)), boundSelf(RValue_MakeKind(kRValueUnset)), constructPrototype(nullptr),
      hasInstance(nullptr), construct(nullptr), reservedWord(0)
{
    kind = kObjectKindScriptRef;
    ZkObjectBase_Register(this);
}

CScriptRef::~CScriptRef() = default;
