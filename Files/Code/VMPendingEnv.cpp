// Scaffolding while the interpreter is being built: every definition here
// aborts. The family that builds these deletes this file.
#include "Files/Code/VM.h"

#include <cstdlib>

#define ZK_VM_PENDING(name)                                                                                            \
    ZK_VM_HANDLER(name)                                                                                                \
    {                                                                                                                  \
        std::abort();                                                                                                  \
    }

ZK_VM_PENDING(VM_OpBranch)
ZK_VM_PENDING(VM_OpBranchTrue)
ZK_VM_PENDING(VM_OpBranchFalse)
ZK_VM_PENDING(VM_OpPushEnv)
ZK_VM_PENDING(VM_OpPopEnv)
ZK_VM_PENDING(VM_OpPopzOrSpecial)
ZK_VM_PENDING(VM_OpDup)
