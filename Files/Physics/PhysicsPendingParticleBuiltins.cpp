// Not built yet: every function here stops the program.
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/Physics.h"

#include <cstdlib>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Brings the program down when a script calls one of the particle or particle group functions, or
// when the world is asked for a group by handle. The script functions share one signature: a
// result to fill, the two instances, an argument count and the argument array. None of these is
// read or written before std::abort, so no particle, group or setting changes. Nothing is passed
// from one function to another.
void F_PhysicsParticleCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The three region deletes stop before any shape is built or particle tested, so an empty region
// ends the process just as a crowded one does.
void F_PhysicsParticleDeleteRegionCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleDeleteRegionBox(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleDeleteRegionPoly(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// Neither a particle index nor a flag value is taken from args, so values out of range are not
// told apart from valid ones.
void F_PhysicsParticleSetFlags(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleSetCategoryFlags(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The count is not reported as 0 when there is no world or no particle: result keeps what it held,
// and the script does not resume.
void F_PhysicsParticleCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// A script that calls begin, add point and end in turn stops at this first call, so no partly
// described group is left for the later ones.
void F_PhysicsParticleGroupBegin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupBox(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupPolygon(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// No point is stored, so there is no limit on points or check for an open group at this step.
void F_PhysicsParticleGroupAddPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// Neither group is looked up, so joining a group to itself ends in the same way as joining two
// different ones.
void F_PhysicsParticleGroupJoin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The group getters from here to the angle ignore the handle in args, so a stale handle gives no
// fallback number such as 0.
void F_PhysicsParticleGroupGetMass(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetInertia(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetCentreX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetCentreY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetVelX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetVelY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetAngVel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGroupGetAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The flags are not stored, so nothing is kept for F_PhysicsParticleGetGroupFlags to read back.
void F_PhysicsParticleSetGroupFlags(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGetGroupFlags(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The getters for the particle settings start here. They do not ask for the current world, so
// having none makes no difference.
void F_PhysicsParticleGetMaxCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGetRadius(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGetDensity(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGetDamping(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleGetGravityScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The matching setters start here. They apply no range check, so a negative or zero value is
// neither clamped nor refused.
void F_PhysicsParticleSetMaxCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleSetRadius(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleSetDensity(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleSetDamping(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

void F_PhysicsParticleSetGravityScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::abort();
}

// The method is const and returns a non-const group pointer, so a caller could change the group
// through a const world. An unknown handle does not yield null, because the call does not return.
PhysicsParticleGroup* CPhysicsWorld::ParticleGroup(int32_t handle) const
{
    std::abort();
}
