// Scaffolding while the interpreter is being built: every definition here
// aborts. The family that builds these deletes this file.
#include "Files/Code/VM.h"

#include <cstdlib>

#define ZK_VM_PENDING(name)                                                                                            \
    ZK_VM_HANDLER(name)                                                                                                \
    {                                                                                                                  \
        std::abort();                                                                                                  \
    }

ZK_VM_PENDING(VM_OpPush)
ZK_VM_PENDING(VM_OpPushLocal)
ZK_VM_PENDING(VM_OpPushGlobal)
ZK_VM_PENDING(VM_OpPushBuiltin)
ZK_VM_PENDING(VM_OpPushImmediate)
ZK_VM_PENDING(VM_OpPop)
ZK_VM_PENDING(VM_OpPopToLocal)
ZK_VM_PENDING(VM_OpWidenIntToReal)
