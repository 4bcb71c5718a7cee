// Rigid groups move as one body.
//
// Right after the collision, each rigid group's motion is read off its
// particles (all of equal mass): its centre c, its linear velocity v (their
// mean) and its angular velocity w (their angular momentum about c over
// their inertia about it). In one step of h that motion turns the group by
// R = rotation(h w) about c and carries c to c + h v: the transform
// T(p) = R p + (c + h v - R c). Every particle of the group takes the
// velocity that follows T, (T(p) - p) / h, and the group's transform is
// composed with T. Particles whose velocities the collision clipped thus
// slow the whole group rather than hold it out: a group can sink into a
// fixture as far as its mean motion takes it.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

struct GroupMotion
{
    b2Vec2 centre;
    b2Vec2 velocity;
    float angularVelocity;
};

// The group's motion, each particle weighted by the particle mass (1 when
// the density gives none, so that the means stay means).
GroupMotion MotionOf(const CPhysicsParticleSystem::Storage* storage, const PhysicsParticleGroup& group)
{
    float m = PhysicsParticles_Mass(storage);
    if (!(m > 0.0f) || !std::isfinite(m))
        m = 1.0f;
    float mass = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    b2Vec2 velocity(0.0f, 0.0f);
    for (int32_t i = group.firstIndex; i < group.lastIndex; ++i)
    {
        mass += m;
        centre += m * storage->positions[size_t(i)];
        velocity += m * storage->velocities[size_t(i)];
    }
    centre *= 1.0f / mass;
    velocity *= 1.0f / mass;
    float inertia = 0.0f;
    float momentum = 0.0f;
    for (int32_t i = group.firstIndex; i < group.lastIndex; ++i)
    {
        const b2Vec2 p = storage->positions[size_t(i)] - centre;
        const b2Vec2 v = storage->velocities[size_t(i)] - velocity;
        inertia += m * b2Dot(p, p);
        momentum += m * b2Cross(p, v);
    }
    return {centre, velocity, inertia > 0.0f ? momentum * (1.0f / inertia) : 0.0f};
}

void MoveGroup(CPhysicsParticleSystem::Storage* storage, PhysicsParticleGroup* group, float timeStep)
{
    const GroupMotion motion = MotionOf(storage, *group);
    const b2Rot turn(timeStep * motion.angularVelocity);
    const b2Transform step(motion.centre + timeStep * motion.velocity - b2Mul(turn, motion.centre), turn);
    group->transform = b2Mul(step, group->transform);
    const float inverseStep = 1.0f / timeStep;
    b2Transform perSecond;
    perSecond.p = inverseStep * step.p;
    perSecond.q.s = inverseStep * step.q.s;
    perSecond.q.c = inverseStep * (step.q.c - 1.0f);
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
        storage->velocities[size_t(i)] = b2Mul(perSecond, storage->positions[size_t(i)]);
}

} // namespace

void PhysicsParticles_MoveRigidGroups(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    for (PhysicsParticleGroup* group : storage->groups)
        if ((group->groupFlags & kParticleGroupRigid) != 0 && group->lastIndex > group->firstIndex)
            MoveGroup(storage, group, timeStep);
}
