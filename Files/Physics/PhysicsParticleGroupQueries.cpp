// What a group's particles add up to: count, mass, centre, velocity,
// inertia and angular velocity, and the group's own transform. A null group
// reads as zero.
#include "Files/Physics/PhysicsParticlesInternal.h"

int32_t CPhysicsParticleSystem::GroupCount(const PhysicsParticleGroup* group) const
{
    return group == nullptr ? 0 : group->lastIndex - group->firstIndex;
}

float CPhysicsParticleSystem::GroupMass(const PhysicsParticleGroup* group) const
{
    return float(GroupCount(group)) * PhysicsParticles_Mass(m_storage);
}

// The mean of one array over the group's particles; zero when it is empty.
static b2Vec2 GroupMean(const PhysicsParticleGroup* group, const std::vector<b2Vec2>& values)
{
    b2Vec2 sum(0.0f, 0.0f);
    if (group == nullptr || group->lastIndex <= group->firstIndex)
        return sum;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
        sum += values[size_t(i)];
    return (1.0f / float(group->lastIndex - group->firstIndex)) * sum;
}

b2Vec2 CPhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup* group) const
{
    return GroupMean(group, m_storage->positions);
}

b2Vec2 CPhysicsParticleSystem::GroupLinearVelocity(const PhysicsParticleGroup* group) const
{
    return GroupMean(group, m_storage->velocities);
}

// About the group's centre.
float CPhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup* group) const
{
    if (group == nullptr)
        return 0.0f;
    const b2Vec2 centre = GroupCentre(group);
    float sum = 0.0f;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
        sum += (m_storage->positions[size_t(i)] - centre).LengthSquared();
    return PhysicsParticles_Mass(m_storage) * sum;
}

// The angular momentum about the centre over the inertia; 0 when the
// inertia is 0.
float CPhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup* group) const
{
    const float inertia = GroupInertia(group);
    if (inertia == 0.0f)
        return 0.0f;
    const b2Vec2 centre = GroupCentre(group);
    const b2Vec2 velocity = GroupLinearVelocity(group);
    float momentum = 0.0f;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
        momentum += b2Cross(m_storage->positions[size_t(i)] - centre, m_storage->velocities[size_t(i)] - velocity);
    return PhysicsParticles_Mass(m_storage) * momentum / inertia;
}

b2Vec2 CPhysicsParticleSystem::GroupPosition(const PhysicsParticleGroup* group) const
{
    return group == nullptr ? b2Vec2(0.0f, 0.0f) : group->transform.p;
}

float CPhysicsParticleSystem::GroupAngle(const PhysicsParticleGroup* group) const
{
    return group == nullptr ? 0.0f : group->transform.q.GetAngle();
}
