// Neighbour search: particles sorted by the diameter-sized grid cell they
// lie in; each particle looks for later particles in its own and the eight
// cells around it.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <algorithm>
#include <cmath>

namespace
{

// Cells beyond this coordinate are clamped: particles that far apart never
// touch anyway, and the key stays exact.
constexpr float kCellLimit = 1.0e9f;

int64_t CellCoordinate(float value, float cellSize)
{
    const float cell = std::floor(value / cellSize);
    return static_cast<int64_t>(std::clamp(cell, -kCellLimit, kCellLimit));
}

int64_t CellKey(int64_t x, int64_t y)
{
    // y in the high bits, x offset to stay non-negative in the low 32.
    return (y << 32) + (x + (int64_t{1} << 31));
}

bool Usable(b2Vec2 position)
{
    return std::isfinite(position.x) && std::isfinite(position.y);
}

using CellProxy = PhysicsParticleCellProxy;

void SortProxies(const CPhysicsParticleSystem::Storage* storage, float cellSize, std::vector<CellProxy>* proxies)
{
    proxies->clear();
    proxies->reserve(storage->positions.size());
    for (size_t i = 0; i < storage->positions.size(); ++i)
    {
        const b2Vec2 p = storage->positions[i];
        if (Usable(p))
            proxies->push_back(
                {CellKey(CellCoordinate(p.x, cellSize), CellCoordinate(p.y, cellSize)), static_cast<int32_t>(i)});
    }
    std::sort(proxies->begin(), proxies->end(),
              [](const CellProxy& l, const CellProxy& r)
              { return l.key < r.key || (l.key == r.key && l.index < r.index); });
}

void AddIfClose(const CPhysicsParticleSystem::Storage* storage, int32_t a, int32_t b, float diameter,
                std::vector<PhysicsParticleContact>* contacts)
{
    const b2Vec2 d = storage->positions[b] - storage->positions[a];
    const float distanceSquared = d.LengthSquared();
    if (distanceSquared >= diameter * diameter)
        return;
    const float distance = std::sqrt(distanceSquared);
    // Coincident particles still push apart, along a fixed direction.
    const b2Vec2 normal = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(1.0f, 0.0f);
    contacts->push_back({a, b, 1.0f - distance / diameter, normal});
}

} // namespace

void PhysicsParticles_FindContacts(const CPhysicsParticleSystem::Storage* storage,
                                   std::vector<PhysicsParticleContact>* contacts)
{
    std::vector<CellProxy> proxies;
    PhysicsParticles_FindContacts(storage, contacts, &proxies);
}

void PhysicsParticles_FindContacts(const CPhysicsParticleSystem::Storage* storage,
                                   std::vector<PhysicsParticleContact>* contacts, std::vector<CellProxy>* sorted)
{
    contacts->clear();
    const float diameter = 2.0f * storage->radius;
    if (!(diameter > 0.0f) || !std::isfinite(diameter))
        return;
    SortProxies(storage, diameter, sorted);
    const std::vector<CellProxy>& proxies = *sorted;
    for (const CellProxy& proxy : proxies)
    {
        const b2Vec2 p = storage->positions[proxy.index];
        const int64_t cx = CellCoordinate(p.x, diameter);
        const int64_t cy = CellCoordinate(p.y, diameter);
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
            {
                const int64_t key = CellKey(cx + dx, cy + dy);
                auto it = std::lower_bound(proxies.begin(), proxies.end(), key,
                                           [](const CellProxy& l, int64_t k) { return l.key < k; });
                for (; it != proxies.end() && it->key == key; ++it)
                    if (it->index > proxy.index)
                        AddIfClose(storage, proxy.index, it->index, diameter, contacts);
            }
    }
}
