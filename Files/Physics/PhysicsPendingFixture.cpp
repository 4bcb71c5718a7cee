// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Aborts on entry to any function here, from the fixture's constructor and shape setters to the id
// functions and the `F_` functions with their `RValue` arguments. None of them calls another, so
// the caller of `std::abort` in a stack trace is the very function that was entered.
CPhysicsFixture::CPhysicsFixture()
{
    std::abort();
}

CPhysicsFixture::~CPhysicsFixture()
{
    std::abort();
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    std::abort();
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    std::abort();
}

void CPhysicsFixture::SetEdgeShape(b2Vec2 first, b2Vec2 second)
{
    std::abort();
}

void CPhysicsFixture::SetPolygonShape()
{
    std::abort();
}

void CPhysicsFixture::SetChainShape(bool closed)
{
    std::abort();
}

// The bool never reaches the caller, so a loop that adds points until one is refused ends with the
// process at its first point.
bool CPhysicsFixture::AddPoint(b2Vec2 point)
{
    std::abort();
}

void CPhysicsFixture::FinaliseShape(CInstance* instance)
{
    std::abort();
}

// There is no null to test for: the process ends before a pointer comes back.
CPhysicsFixture* PhysicsFixture_Create()
{
    std::abort();
}

// `id` is not read, so an unknown id is not told apart from a known one.
CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    std::abort();
}

int32_t PhysicsFixture_Delete(int32_t id)
{
    std::abort();
}

// Aborts even when there is nothing to delete. As `std::abort` skips `atexit` handlers and static
// destructors, no other clean-up registered there runs after a call to this.
void PhysicsFixture_DeleteAll()
{
    std::abort();
}

// Has its own abort and does not go through `PhysicsFixture_Create`, so a change to that
// function's body does not reach this one.
void F_PhysicsFixtureCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetKinematic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetAwake(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetDensity(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetRestitution(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetFriction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetCollisionGroup(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetSensor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetLinearDamping(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetAngularDamping(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetCircleShape(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetBoxShape(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetEdgeShape(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetPolygonShape(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsFixtureSetChainShape(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// Separate from `CPhysicsFixture::AddPoint` in the same way: the stop comes before any fixture is
// looked up or `args` is read.
void F_PhysicsFixtureAddPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// `result` is left as the caller passed it, and `PhysicsFixture_Delete` is not called.
void F_PhysicsFixtureDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}
