// Elastic triads turn back toward the triangle they were made as.
//
// A triad keeps each corner's offset o from the triangle's centre when it
// was made. Now, with centre p and offsets q = pi - p, the rotation R that
// best carries the old offsets onto the new ones has sine and cosine in the
// ratio of sum(o x q) to sum(o . q). With the triad's strength s and the
// elastic strength k per step of h seconds, each corner's velocity changes
// by (k / h) s (R o - q): the triangle moves toward its old shape, turned
// as it is now, without turning or moving it as a whole. Triads whose flags
// hold no elastic particle, and triangles collapsed to a point, do nothing.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

// The rotation carrying `from` onto `to` best; false when none stands out.
bool BestRotation(const b2Vec2 (&from)[3], const b2Vec2 (&to)[3], b2Rot* rotation)
{
    float sine = 0.0f;
    float cosine = 0.0f;
    for (int corner = 0; corner < 3; ++corner)
    {
        sine += b2Cross(from[corner], to[corner]);
        cosine += b2Dot(from[corner], to[corner]);
    }
    const float length = std::sqrt(sine * sine + cosine * cosine);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    rotation->s = sine / length;
    rotation->c = cosine / length;
    return true;
}

void Restore(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleTriad& triad, float perStep)
{
    const int32_t index[3] = {triad.a, triad.b, triad.c};
    const b2Vec2 made[3] = {triad.pa, triad.pb, triad.pc};
    b2Vec2 now[3];
    b2Vec2 centre(0.0f, 0.0f);
    for (int corner = 0; corner < 3; ++corner)
        centre += storage->positions[size_t(index[corner])];
    centre *= 1.0f / 3.0f;
    for (int corner = 0; corner < 3; ++corner)
        now[corner] = storage->positions[size_t(index[corner])] - centre;
    b2Rot rotation;
    if (!BestRotation(made, now, &rotation))
        return;
    const float strength = perStep * triad.strength;
    for (int corner = 0; corner < 3; ++corner)
    {
        const b2Vec2 change = strength * (b2Mul(rotation, made[corner]) - now[corner]);
        if (change.IsValid())
            storage->velocities[size_t(index[corner])] += change;
    }
}

} // namespace

void PhysicsParticles_ApplyElasticity(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    const float perStep = kParticleElasticStrength / timeStep;
    for (const PhysicsParticleTriad& triad : storage->triads)
        if ((triad.flags & kParticleElastic) != 0)
            Restore(storage, triad, perStep);
}
