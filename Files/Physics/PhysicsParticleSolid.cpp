// Solid groups push the particles of other groups out of their volume.
//
// Depth: when a group becomes solid (made, joined or flagged so), each of
// its particles is given its depth below the group's surface. A particle
// whose contacts within the group weigh less than kParticleSurfaceWeight
// in all lies on the surface (depth 0); from there depth spreads inwards,
// each contact adding its distance (1 - w diameters), and ends in metres.
// Particles of other groups and of groups that are not solid have depth 0.
//
// Ejection: every contact between particles of different groups (or one
// without a group) pushes them apart by (E / h) (depth a + depth b) w along
// the contact's normal (a's velocity changes by minus that, b's by plus),
// E being the ejection strength per step of h seconds: a particle inside a
// solid group is pushed out the harder the deeper it is.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>
#include <limits>

namespace
{

// Below this weight of neighbours within its group, a particle lies on the
// group's surface (an interior particle of the filling grid has 1).
constexpr float kParticleSurfaceWeight = 0.8f;
constexpr float kUnreached = std::numeric_limits<float>::max();

bool Within(const PhysicsParticleGroup& group, int32_t i)
{
    return i >= group.firstIndex && i < group.lastIndex;
}

std::vector<PhysicsParticleContact> ContactsWithin(const CPhysicsParticleSystem::Storage* storage,
                                                   const PhysicsParticleGroup& group)
{
    std::vector<PhysicsParticleContact> contacts;
    PhysicsParticles_FindContacts(storage, &contacts);
    const auto marked = [storage](int32_t i) { return (storage->flags[size_t(i)] & kParticleZombie) != 0; };
    std::erase_if(contacts, [&](const PhysicsParticleContact& c)
                  { return !Within(group, c.a) || !Within(group, c.b) || marked(c.a) || marked(c.b); });
    return contacts;
}

// Surface particles 0, the others unreached.
void MarkSurface(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleGroup& group,
                 const std::vector<PhysicsParticleContact>& contacts)
{
    std::vector<float> weight(size_t(group.lastIndex - group.firstIndex), 0.0f);
    for (const PhysicsParticleContact& contact : contacts)
    {
        weight[size_t(contact.a - group.firstIndex)] += contact.weight;
        weight[size_t(contact.b - group.firstIndex)] += contact.weight;
    }
    for (int32_t i = group.firstIndex; i < group.lastIndex; ++i)
        storage->depth[size_t(i)] = weight[size_t(i - group.firstIndex)] < kParticleSurfaceWeight ? 0.0f : kUnreached;
}

// Relaxes every contact until no depth shrinks (at most once per particle:
// no path is longer).
void Spread(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleGroup& group,
            const std::vector<PhysicsParticleContact>& contacts)
{
    for (int32_t pass = group.firstIndex; pass < group.lastIndex; ++pass)
    {
        bool changed = false;
        for (const PhysicsParticleContact& contact : contacts)
        {
            float& a = storage->depth[size_t(contact.a)];
            float& b = storage->depth[size_t(contact.b)];
            const float step = 1.0f - contact.weight;
            if (b != kUnreached && b + step < a)
            {
                a = b + step;
                changed = true;
            }
            if (a != kUnreached && a + step < b)
            {
                b = a + step;
                changed = true;
            }
        }
        if (!changed)
            return;
    }
}

} // namespace

void PhysicsParticles_UpdateDepth(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleGroup& group)
{
    const auto first = storage->depth.begin() + group.firstIndex;
    const auto last = storage->depth.begin() + group.lastIndex;
    if ((group.groupFlags & kParticleGroupSolid) == 0)
    {
        std::fill(first, last, 0.0f);
        return;
    }
    const std::vector<PhysicsParticleContact> contacts = ContactsWithin(storage, group);
    MarkSurface(storage, group, contacts);
    Spread(storage, group, contacts);
    const float diameter = 2.0f * storage->radius;
    // A particle no path reaches (a group without a surface) counts as on it.
    std::transform(first, last, first, [diameter](float d) { return d == kUnreached ? 0.0f : d * diameter; });
}

void PhysicsParticles_EjectFromSolids(CPhysicsParticleSystem::Storage* storage, float timeStep)
{
    const float perStep = kParticleEjectionStrength / timeStep;
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        if (storage->groupOf[size_t(contact.a)] == storage->groupOf[size_t(contact.b)])
            continue;
        const float depth = storage->depth[size_t(contact.a)] + storage->depth[size_t(contact.b)];
        if (depth > 0.0f)
            PhysicsParticles_PushPair(storage, contact.a, contact.b,
                                      (perStep * depth * contact.weight) * contact.normal);
    }
}
