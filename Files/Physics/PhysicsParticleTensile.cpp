// Surface tension between tensile particles.
//
// Over the contacts that hold a tensile particle (weight w, normal n from a
// to b), each particle sums its weights W and the vector S of (1 - w) w n,
// subtracted for a and added for b: S points from the particle's
// neighbours' side outwards, growing at a surface. Each such contact then
// pushes apart by
//     f = (A (Wa + Wb - 2) + B (Sb - Sa) . n) w
// along n (a's velocity changes by -f n, b's by f n), with A and B the
// tensile pressure and normal strengths in critical speeds
// (diameter / step). Particles with fewer neighbours than a liquid's
// interior (W below 1) pull together, and the normal term evens out a
// ragged surface.
#include "Files/Physics/PhysicsParticleStepInternal.h"

namespace
{

// Twice the rest weight: a pair of interior particles feels no pressure.
constexpr float kTensileRestWeight = 2.0f;

bool Tensile(const PhysicsParticleContact& contact)
{
    return (contact.flags & kParticleTensile) != 0;
}

} // namespace

void PhysicsParticles_ApplyTension(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    const std::vector<PhysicsParticleContact>& contacts = storage->buffers.contacts;
    const size_t count = storage->positions.size();
    std::vector<float>& weights = storage->buffers.weights;
    std::vector<b2Vec2>& surface = storage->buffers.surface;
    weights.assign(count, 0.0f);
    surface.assign(count, b2Vec2(0.0f, 0.0f));
    for (const PhysicsParticleContact& contact : contacts)
    {
        if (!Tensile(contact))
            continue;
        weights[size_t(contact.a)] += contact.weight;
        weights[size_t(contact.b)] += contact.weight;
        const b2Vec2 outward = ((1.0f - contact.weight) * contact.weight) * contact.normal;
        surface[size_t(contact.a)] -= outward;
        surface[size_t(contact.b)] += outward;
    }
    const float criticalSpeed = 2.0f * storage->radius * (1.0f / timeStep);
    const float pressure = kParticleTensilePressureStrength * criticalSpeed;
    const float smoothing = kParticleTensileNormalStrength * criticalSpeed;
    for (const PhysicsParticleContact& contact : contacts)
    {
        if (!Tensile(contact))
            continue;
        const float w = weights[size_t(contact.a)] + weights[size_t(contact.b)];
        const b2Vec2 s = surface[size_t(contact.b)] - surface[size_t(contact.a)];
        const float push =
            (pressure * (w - kTensileRestWeight) + smoothing * b2Dot(s, contact.normal)) * contact.weight;
        PhysicsParticles_PushPair(storage, contact.a, contact.b, push * contact.normal);
    }
}
