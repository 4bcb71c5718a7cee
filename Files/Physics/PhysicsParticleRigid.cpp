// Rigid groups move as one body.
//
// After the forces and collisions, each rigid group's particles (all of
// equal mass) take the group's linear velocity (their mean) plus its
// angular velocity (angular momentum over inertia about the centre) about
// the centre. Their targets become the rigid motion that best fits the
// targets (the mean shift, and the angle that best turns the present
// offsets onto the target offsets), so collisions move the whole group and
// no particle leaves its place in it. The group's transform moves with it.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

struct Run
{
    int32_t first;
    int32_t last;
};

b2Vec2 Mean(const b2Vec2* values, int32_t count)
{
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i)
        sum += values[i];
    return (1.0f / static_cast<float>(count)) * sum;
}

void SetRigidVelocities(CPhysicsParticleSystem::Storage* storage, Run run, b2Vec2 centre)
{
    const b2Vec2 linear = Mean(&storage->velocities[run.first], run.last - run.first);
    float inertia = 0.0f;
    float momentum = 0.0f;
    for (int32_t i = run.first; i < run.last; ++i)
    {
        const b2Vec2 offset = storage->positions[i] - centre;
        inertia += offset.LengthSquared();
        momentum += b2Cross(offset, storage->velocities[i] - linear);
    }
    const float angular = inertia > b2_epsilon ? momentum / inertia : 0.0f;
    for (int32_t i = run.first; i < run.last; ++i)
        storage->velocities[i] = linear + b2Cross(angular, storage->positions[i] - centre);
}

// The angle that best turns the offsets from `centre` onto those from
// `targetCentre`.
float FitAngle(const CPhysicsParticleSystem::Storage* storage, const std::vector<b2Vec2>& targets, Run run,
               b2Vec2 centre, b2Vec2 targetCentre)
{
    float sine = 0.0f;
    float cosine = 0.0f;
    for (int32_t i = run.first; i < run.last; ++i)
    {
        const b2Vec2 from = storage->positions[i] - centre;
        const b2Vec2 to = targets[i] - targetCentre;
        sine += b2Cross(from, to);
        cosine += b2Dot(from, to);
    }
    if (std::abs(sine) <= b2_epsilon && std::abs(cosine) <= b2_epsilon)
        return 0.0f;
    return std::atan2(sine, cosine);
}

void MoveRun(CPhysicsParticleSystem::Storage* storage, std::vector<b2Vec2>* targets, Run run)
{
    const int32_t count = run.last - run.first;
    const b2Vec2 centre = Mean(&storage->positions[run.first], count);
    const b2Vec2 targetCentre = Mean(&(*targets)[run.first], count);
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(targetCentre.x) ||
        !std::isfinite(targetCentre.y))
        return;
    SetRigidVelocities(storage, run, centre);
    const float angle = FitAngle(storage, *targets, run, centre, targetCentre);
    const b2Rot turn(angle);
    for (int32_t i = run.first; i < run.last; ++i)
        (*targets)[i] = targetCentre + b2Mul(turn, storage->positions[i] - centre);
    PhysicsParticleGroup* group = storage->groupOf[run.first];
    const b2Vec2 origin = targetCentre + b2Mul(turn, group->transform.p - centre);
    group->transform.Set(origin, group->transform.q.GetAngle() + angle);
}

bool InRigidGroup(const CPhysicsParticleSystem::Storage* storage, size_t index)
{
    const PhysicsParticleGroup* group = storage->groupOf[index];
    return group != nullptr && (group->groupFlags & kParticleGroupRigid) != 0;
}

} // namespace

void PhysicsParticles_MoveRigidGroups(CPhysicsParticleSystem::Storage* storage, std::vector<b2Vec2>* targets)
{
    const size_t count = storage->positions.size();
    size_t i = 0;
    while (i < count)
    {
        if (!InRigidGroup(storage, i))
        {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < count && storage->groupOf[end] == storage->groupOf[i])
            ++end;
        MoveRun(storage, targets, {static_cast<int32_t>(i), static_cast<int32_t>(end)});
        i = end;
    }
}
