// The replaceable failure handler and the shared checks.
#include "Files/Physics/PhysicsKitChecks.h"

namespace
{
void IgnoreFailure(const wchar_t*) {}

PhysicsKitFailureHandler g_failureHandler = IgnoreFailure;
} // namespace

void PhysicsKit_SetFailureHandler(PhysicsKitFailureHandler handler)
{
    // Null brings back the default, so the pointer stays callable and PhysicsKit_Fail needs no
    // test.
    g_failureHandler = handler != nullptr ? handler : IgnoreFailure;
}

PhysicsKitFailureHandler PhysicsKit_FailureHandler()
{
    return g_failureHandler;
}

void PhysicsKit_Fail(const wchar_t* check)
{
    g_failureHandler(check);
}

bool KitCheck(bool ok, const wchar_t* text)
{
    if (!ok)
        PhysicsKit_Fail(text);
    return ok;
}

bool KitCheckUnlocked(const b2World* world)
{
    // A null world is reported as missing and ends the test there, before IsLocked would read it.
    return KitCheck(world != nullptr, kKitCheckMissing) && KitCheck(!world->IsLocked(), kKitCheckLocked);
}
