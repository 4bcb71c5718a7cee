// Neighbour search: particles sorted by tag (their row in diameters, then
// their place along it in 1/256 diameters), then one sweep in that order.
// Each proxy meets the later ones of its own row up to one diameter to its
// right, and those of the next row from one diameter to its left to one to
// its right: every pair closer than a diameter once, a being the one the
// sweep reached first.
//
// The proxies keep their order between searches, and each search sorts
// them from the order the last one left, so that the pairs come in the
// same order as the kit's and the sort has little to do. Tags are the
// kit's 32 bits: 4096 rows and 2^20 columns, 2048 diameters each way of
// the origin. Beyond that a position takes the nearest row or column (the
// kit's would wrap around, and a fixture's box reaching across the wrap
// would find none of its particles); since the sweep's reach is reckoned
// without wrapping, it still meets every pair there, only among more
// candidates.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>
#include <cmath>

namespace
{

// The sweep's reach: one diameter right along the row; one row down, from
// one diameter left to one right.
constexpr uint64_t kTagRight = uint64_t(kTagColumnsPerDiameter);
constexpr uint64_t kTagNextRow = uint64_t{1} << kTagRowShift;

struct ByTag
{
    bool operator()(const PhysicsParticleProxy& l, const PhysicsParticleProxy& r) const { return l.tag < r.tag; }
};

// The pairs of the sorted proxies [begin, end) closer than a diameter.
class Sweep
{
  public:
    Sweep(const CPhysicsParticleSystem::Storage* storage, std::vector<PhysicsParticleContact>* contacts)
        : m_positions(storage->positions.data()), m_flags(storage->flags.data()), m_contacts(contacts)
    {
        const float diameter = 2.0f * storage->radius;
        m_squaredDiameter = diameter * diameter;
        m_inverseDiameter = 1.0f / diameter;
    }

    void Run(const PhysicsParticleProxy* begin, const PhysicsParticleProxy* end)
    {
        const PhysicsParticleProxy* below = begin;
        for (const PhysicsParticleProxy* a = begin; a < end; ++a)
        {
            const uint64_t right = a->tag + kTagRight;
            for (const PhysicsParticleProxy* b = a + 1; b < end && b->tag <= right; ++b)
                Add(a->index, b->index);
            const uint64_t belowLeft = a->tag + kTagNextRow - kTagRight;
            while (below < end && below->tag < belowLeft)
                ++below;
            const uint64_t belowRight = a->tag + kTagNextRow + kTagRight;
            for (const PhysicsParticleProxy* b = below; b < end && b->tag <= belowRight; ++b)
                Add(a->index, b->index);
        }
    }

  private:
    [[gnu::always_inline]] void Add(int32_t a, int32_t b)
    {
        const b2Vec2 d = m_positions[b] - m_positions[a];
        const float squared = b2Dot(d, d);
        if (!(squared < m_squaredDiameter))
            return;
        const float inverse = PhysicsParticles_InverseSqrt(squared);
        m_contacts->push_back(
            {a, b, m_flags[a] | m_flags[b], 1.0f - squared * inverse * m_inverseDiameter, inverse * d});
    }

    const b2Vec2* m_positions;
    const uint32_t* m_flags;
    std::vector<PhysicsParticleContact>* m_contacts;
    float m_squaredDiameter;
    float m_inverseDiameter;
};

void TagAndSort(const CPhysicsParticleSystem::Storage* storage, std::vector<PhysicsParticleProxy>* proxies)
{
    const b2Vec2* positions = storage->positions.data();
    for (PhysicsParticleProxy& proxy : *proxies)
        proxy.tag = PhysicsParticles_TagOf(storage, positions[proxy.index]);
    std::sort(proxies->begin(), proxies->end(), ByTag());
}

} // namespace

void PhysicsParticles_UpdateContacts(CPhysicsParticleSystem::Storage* storage)
{
    std::vector<PhysicsParticleContact>& contacts = storage->buffers.contacts;
    contacts.clear();
    TagAndSort(storage, &storage->proxies);
    storage->sortedProxies = storage->proxies.size();
    const PhysicsParticleProxy* proxies = storage->proxies.data();
    Sweep(storage, &contacts).Run(proxies, proxies + storage->proxies.size());
}

void PhysicsParticles_FindContacts(const CPhysicsParticleSystem::Storage* storage,
                                   std::vector<PhysicsParticleContact>* contacts)
{
    contacts->clear();
    std::vector<PhysicsParticleProxy> proxies(storage->positions.size());
    for (size_t i = 0; i < proxies.size(); ++i)
        proxies[i].index = int32_t(i);
    TagAndSort(storage, &proxies);
    Sweep(storage, contacts).Run(proxies.data(), proxies.data() + proxies.size());
}

void PhysicsParticles_RemapProxies(CPhysicsParticleSystem::Storage* storage, const std::vector<int32_t>& newIndex)
{
    std::vector<PhysicsParticleProxy>& proxies = storage->proxies;
    size_t kept = 0;
    size_t sortedKept = 0;
    for (size_t i = 0; i < proxies.size(); ++i)
    {
        const int32_t index = newIndex[size_t(proxies[i].index)];
        if (index < 0)
            continue;
        proxies[kept++] = {index, proxies[i].tag};
        if (i < storage->sortedProxies)
            sortedKept = kept;
    }
    proxies.resize(kept);
    storage->sortedProxies = sortedKept;
}

const PhysicsParticleProxy* PhysicsParticles_FirstFrom(const PhysicsParticleProxy* begin,
                                                       const PhysicsParticleProxy* end, uint32_t tag)
{
    for (ptrdiff_t count = end - begin; count > 0;)
    {
        const ptrdiff_t half = count >> 1;
        if (begin[half].tag < tag)
        {
            begin += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return begin;
}

const PhysicsParticleProxy* PhysicsParticles_FirstAfter(const PhysicsParticleProxy* begin,
                                                        const PhysicsParticleProxy* end, uint32_t tag)
{
    for (ptrdiff_t count = end - begin; count > 0;)
    {
        const ptrdiff_t half = count >> 1;
        if (tag < begin[half].tag)
            count = half;
        else
        {
            begin += half + 1;
            count -= half + 1;
        }
    }
    return begin;
}
