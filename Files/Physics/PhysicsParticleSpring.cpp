// Spring pairs pull back toward the distance they were made at.
//
// For a pair (a, b) of rest distance r0 now r1 apart along d = pb - pa,
// with the pair's strength s and the spring strength k per step of h
// seconds, the change c = (k / h) s (r0 - r1) / r1 d goes to b and -c to a:
// the pair's distance moves back by 2 k s of its error in one step if
// nothing else acts. Pairs whose flags hold no spring particle, and pairs
// whose particles coincide (no direction to pull along), do nothing.
#include "Files/Physics/PhysicsParticleStepInternal.h"

void PhysicsParticles_ApplySprings(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    const float perStep = kParticleSpringStrength / timeStep;
    for (const PhysicsParticlePair& pair : storage->pairs)
    {
        if ((pair.flags & kParticleSpring) == 0)
            continue;
        const b2Vec2 d = storage->positions[size_t(pair.b)] - storage->positions[size_t(pair.a)];
        const float r1 = d.Length();
        if (!(r1 > b2_epsilon))
            continue;
        const b2Vec2 change = (perStep * pair.strength * (pair.distance - r1) / r1) * d;
        if (change.IsValid())
            PhysicsParticles_PushPair(storage, pair.a, pair.b, change);
    }
}
