// Debug mode's handler of the kit's failed checks: each becomes the runtime
// error "%ls %s" with the check's text and the physics context text. The kit
// reports its checks before it calls the library, so the error never unwinds
// through the library's frames.
#include "Files/Physics/Physics.h"

#include "Files/Code/RuntimeError.h"

#include <cstring>

namespace
{

constexpr int kPhysicsContextSize = 512;

char s_Context[kPhysicsContextSize] = {};

void RaiseFailedCheck(const wchar_t* check)
{
    RaiseRuntimeError("%ls %s", check != nullptr ? check : L"", s_Context);
}

} // namespace

void Physics_InitErrorHandler()
{
    s_Context[0] = '\0';
    PhysicsKit_SetFailureHandler(RaiseFailedCheck);
}

void Physics_SetErrorContext(const char* text)
{
    if (PhysicsKit_FailureHandler() != RaiseFailedCheck || text == nullptr)
        return;
    std::strncpy(s_Context, text, kPhysicsContextSize - 1);
    s_Context[kPhysicsContextSize - 1] = '\0';
}
