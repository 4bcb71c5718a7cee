// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Aborts when a physics world is built, copied, destroyed, updated or asked for, and when a script
// calls one of the world functions. No world, gravity or error text is stored.
CPhysicsWorld::CPhysicsWorld(int32_t updateSpeed, float scale)
{
    std::abort();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
{
    std::abort();
}

// Deleting a null world pointer does not run a destructor, so Physics_DestroyRoomWorld(nullptr)
// does not get here.
CPhysicsWorld::~CPhysicsWorld()
{
    std::abort();
}

void CPhysicsWorld::SetGravity(float gx, float gy)
{
    std::abort();
}

void CPhysicsWorld::UpdateInstances()
{
    std::abort();
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    std::abort();
}

// Physics_StepRoom calls this only with a non-null world. Its speed has been cut to a whole
// number: 59.9 arrives as 59, and a negative speed or NaN as 0.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t roomSpeed, bool anyPath)
{
    std::abort();
}

int32_t Physics_UpdateSpeedFor(const CRoom* room)
{
    std::abort();
}

CPhysicsWorld* Physics_CurrentWorld()
{
    std::abort();
}

void Physics_InitErrorHandler()
{
    std::abort();
}

void Physics_SetErrorContext(const char* text)
{
    std::abort();
}

void F_PhysicsWorldCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsWorldGravity(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsWorldUpdateSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsWorldUpdateIterations(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsPauseEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}
