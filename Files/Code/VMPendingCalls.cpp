// Scaffolding while the interpreter is being built: every definition here
// aborts. The family that builds these deletes this file.
#include "Files/Code/VM.h"

#include <cstdlib>

#define ZK_VM_PENDING(name)                                                                                            \
    ZK_VM_HANDLER(name)                                                                                                \
    {                                                                                                                  \
        std::abort();                                                                                                  \
    }

ZK_VM_PENDING(VM_OpCall)
ZK_VM_PENDING(VM_OpCallBuiltinFast)
ZK_VM_PENDING(VM_OpCallScriptFast)
