// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Ends the process through `std::abort` on the first call to any of these functions, whatever the
// arguments. None of them calls another, so there is no order of calls to keep.
CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t categorySlot)
{
    std::abort();
}

// `std::abort` raises SIGABRT and throws nothing, so the stack is not unwound: a `delete` that
// lands here never gets as far as freeing the memory.
CPhysicsObject::~CPhysicsObject()
{
    std::abort();
}

int32_t CPhysicsObject::AddFixture(PhysicsFixtureRecord* fixture)
{
    std::abort();
}

// Neither true nor false comes back, so a caller cannot take this for a failed removal.
bool CPhysicsObject::RemoveFixture(int32_t number)
{
    std::abort();
}

PhysicsFixtureRecord* CPhysicsObject::Fixture(int32_t number) const
{
    std::abort();
}

// No return statement is needed here or in the other functions with a result: `std::abort` is
// declared noreturn, so control never reaches the closing brace.
float CPhysicsObject::GetFixtureFriction(int32_t number) const
{
    std::abort();
}

float CPhysicsObject::GetFixtureDensity(int32_t number) const
{
    std::abort();
}

float CPhysicsObject::GetFixtureRestitution(int32_t number) const
{
    std::abort();
}

void CPhysicsObject::SetFixtureFriction(int32_t number, float value)
{
    std::abort();
}

void CPhysicsObject::SetFixtureDensity(int32_t number, float value)
{
    std::abort();
}

void CPhysicsObject::SetFixtureRestitution(int32_t number, float value)
{
    std::abort();
}

// The pointer is not looked at, so a null instance ends the same way as a real one.
void PhysicsObject_Destroy(CInstance* instance)
{
    std::abort();
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* definition, CInstance* instance, bool instanceOrigin, float offsetX,
                                   float offsetY)
{
    std::abort();
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    std::abort();
}

// `argc` and `args` are not read and `result` is not written: a call with no arguments stops just
// as one with five does.
void F_PhysicsFixtureBind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureBindExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsRemoveFixture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsGetFriction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsGetDensity(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsGetRestitution(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsSetFriction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsSetDensity(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsSetRestitution(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}
