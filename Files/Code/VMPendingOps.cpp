// Scaffolding while the interpreter is being built: every definition here
// aborts. The family that builds these deletes this file.
#include "Files/Code/VM.h"

#include <cstdlib>

#define ZK_VM_PENDING(name)                                                                                            \
    ZK_VM_HANDLER(name)                                                                                                \
    {                                                                                                                  \
        std::abort();                                                                                                  \
    }

ZK_VM_PENDING(DoConv)
ZK_VM_PENDING(DoMul)
ZK_VM_PENDING(DoDiv)
ZK_VM_PENDING(DoRem)
ZK_VM_PENDING(DoMod)
ZK_VM_PENDING(DoAdd)
ZK_VM_PENDING(DoSub)
ZK_VM_PENDING(DoAnd)
ZK_VM_PENDING(DoOr)
ZK_VM_PENDING(DoXor)
ZK_VM_PENDING(DoNeg)
ZK_VM_PENDING(DoNot)
ZK_VM_PENDING(DoShl)
ZK_VM_PENDING(DoShr)
ZK_VM_PENDING(DoSet)
const uint8_t* VM_ReadTypedSlot(uint32_t, const uint8_t*, RValue*)
{
    std::abort();
}
