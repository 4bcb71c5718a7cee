// Elastic triads turn back toward the triangle they were made as.
//
// A triad keeps each corner's offset o from the triangle's centre when it
// was made. Now, with corners p and centre c, the rotation R that best
// carries the old offsets onto the new ones has sine and cosine in the
// ratio of sum(o x p) to sum(o . p) (the offsets sum to zero, so the
// corners' own places serve), scaled to unit length by the kit's fast
// inverse square root (to within 0.2 %). With the triad's strength s and
// the elastic strength k per step of h seconds, each corner's velocity
// changes by (k / h) s (R o - (p - c)): the triangle moves toward its old
// shape, turned as it is now, without turning or moving it as a whole.
// Triads whose flags hold no elastic particle, and triangles whose
// rotation cannot be told (a sum of zero or not a number), do nothing.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

void Restore(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleTriad& triad, float perStep)
{
    const int32_t index[3] = {triad.a, triad.b, triad.c};
    const b2Vec2 made[3] = {triad.pa, triad.pb, triad.pc};
    b2Vec2 at[3];
    for (int corner = 0; corner < 3; ++corner)
        at[corner] = storage->positions[size_t(index[corner])];
    const b2Vec2 centre = (1.0f / 3.0f) * (at[0] + at[1] + at[2]);
    b2Rot rotation;
    rotation.s = b2Cross(made[0], at[0]) + b2Cross(made[1], at[1]) + b2Cross(made[2], at[2]);
    rotation.c = b2Dot(made[0], at[0]) + b2Dot(made[1], at[1]) + b2Dot(made[2], at[2]);
    const float squared = rotation.s * rotation.s + rotation.c * rotation.c;
    if (!(squared > 0.0f) || !std::isfinite(squared))
        return;
    const float inverse = PhysicsParticles_InverseSqrt(squared);
    rotation.s *= inverse;
    rotation.c *= inverse;
    const float strength = perStep * triad.strength;
    for (int corner = 0; corner < 3; ++corner)
    {
        const b2Vec2 change = strength * (b2Mul(rotation, made[corner]) - (at[corner] - centre));
        if (change.IsValid())
            storage->velocities[size_t(index[corner])] += change;
    }
}

} // namespace

void PhysicsParticles_ApplyElasticity(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    const float perStep = (1.0f / timeStep) * kParticleElasticStrength;
    for (const PhysicsParticleTriad& triad : storage->triads)
        if ((triad.flags & kParticleElastic) != 0)
            Restore(storage, triad, perStep);
}
