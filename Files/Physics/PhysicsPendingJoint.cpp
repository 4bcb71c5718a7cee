// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Stops the process on entry to a joint lookup, a joint property call, a joint deletion or a
// script function that works on joints. The joint records, the kit's joints and the script result
// are left as they were, since std::abort is the only statement in each body. The lookups give
// back no pointer at all, not even null, so a caller's null check after them is not reached.
CPhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    std::abort();
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    std::abort();
}

void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool enable)
{
    std::abort();
}

// The code argument is not examined, so known and unknown codes end alike and no default value
// comes back.
float PhysicsJoint_GetValue(CPhysicsJoint* joint, int32_t code)
{
    std::abort();
}

void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t code, float value)
{
    std::abort();
}

// CPhysicsWorld::DestroyBody calls this after dropping the body's filter entry and waiting
// contacts, and before PhysicsKit_DestroyBody. The body is therefore still alive here, and its
// joints can still be reached through it.
void PhysicsJoint_DeleteBodyJoints(CPhysicsWorld* world, b2Body* body)
{
    std::abort();
}

// The world destructor calls this after its loop over the bodies and before the kit world is
// destroyed, so world->world is still valid on entry.
void PhysicsJoint_DeleteWorldJoints(CPhysicsWorld* world)
{
    std::abort();
}

void PhysicsJoint_DeleteAll()
{
    std::abort();
}

// The first argument's type picks the overload: a joint definition, including one of a class
// derived from b2JointDef, binds to this reference.
CPhysicsJoint* CPhysicsWorld::AddJoint(const b2JointDef& definition, int32_t kind)
{
    std::abort();
}

// A pointer to an existing joint selects this overload, as does a plain nullptr, which cannot bind
// to the b2JointDef reference of the other one.
CPhysicsJoint* CPhysicsWorld::AddJoint(b2Joint* joint, int32_t kind)
{
    std::abort();
}

int32_t CPhysicsWorld::DeleteJoint(int32_t id)
{
    std::abort();
}

// The create functions from here to the friction joint write no joint id to result, so a script
// gets no value to pass on to the later joint calls.
void F_PhysicsJointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointRopeCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointWheelCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointGearCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointWeldCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointEnableMotor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointGetValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointSetValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsJointDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}
