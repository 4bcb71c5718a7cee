// Scaffolding while the interpreter is being built: every definition here
// aborts. The family that builds these deletes this file.
#include "Files/Code/VM.h"

#include <cstdlib>

// std::abort never returns, so these bodies need no return statement even though the handlers and
// several functions here have a result type.
#define ZK_VM_PENDING(name)                                                                                            \
    ZK_VM_HANDLER(name)                                                                                                \
    {                                                                                                                  \
        std::abort();                                                                                                  \
    }

ZK_VM_PENDING(VM_OpRet)
ZK_VM_PENDING(VM_OpExit)

void VMBuffer::Prepare()
{
    std::abort();
}
// Unlike Prepare, this returns normally, so a buffer can be given up at any time. Prepare aborts
// before it sets up any arrays, which leaves nothing to free.
void VMBuffer::FreePrepared() {}
void VM_PreparedCodeMap_Insert(const uint8_t*, VMBuffer*)
{
    std::abort();
}
// Insert aborts, so the map never gains an entry and there is nothing to release.
void VM_PreparedCodeMap_Free() {}
int32_t VM_PreparedCodeMap_Capacity()
{
    std::abort();
}
int32_t VM_PreparedCodeMap_Count()
{
    std::abort();
}
// Null tells the caller that no execution is running. That holds throughout, because
// VM_SetCurrentState aborts before a state could be installed.
VMExecState* VM_CurrentState()
{
    return nullptr;
}
void VM_SetCurrentState(VMExecState*)
{
    std::abort();
}
int32_t VM_CurrentArgumentCount()
{
    std::abort();
}
RValue* VM_CurrentArguments()
{
    std::abort();
}
void VM_SetCurrentArguments(RValue*, int32_t)
{
    std::abort();
}
void VM_Execute(CCode*, CInstance*, CInstance*, RValue*, ZkObjectBase*, int32_t, RValue*)
{
    std::abort();
}
void VM_SetDebugLoopForced(bool)
{
    std::abort();
}
uint8_t* VM_GrowStack(VMExecState*, uint8_t*, int32_t)
{
    std::abort();
}
uint8_t* VM_PushCallFrame(CScript*, int32_t, uint8_t*, VMExecState*, ZkObjectBase*)
{
    std::abort();
}
uint8_t* VM_PopCallFrame(VMExecState*)
{
    std::abort();
}
bool VM_HasActiveHandler()
{
    std::abort();
}
void VM_JumpTo(VMExecState*, int32_t)
{
    std::abort();
}
