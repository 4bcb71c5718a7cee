// Scaffolding while the interpreter is being built: every definition here
// aborts. The family that builds these deletes this file.
#include "Files/Code/VM.h"

#include <cstdlib>

#define ZK_VM_PENDING(name)                                                                                            \
    ZK_VM_HANDLER(name)                                                                                                \
    {                                                                                                                  \
        std::abort();                                                                                                  \
    }

bool VM_VerifyBuffer(const VMBuffer*, int32_t*)
{
    std::abort();
}
void VM_DisassembleBuffer(const VMBuffer*)
{
    std::abort();
}
int32_t VM_DisassembleInstruction(const VMBuffer*, int32_t, char*, int32_t)
{
    std::abort();
}
void VM_CheckCode(CCode*)
{
    std::abort();
}
