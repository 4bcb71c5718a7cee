// The particle system's storage, settings and single particles: creation,
// marking for destruction, the accessors, and the compaction a step starts
// with. Groups are in PhysicsParticleGroups.cpp.
#include "Files/Physics/PhysicsParticleStepInternal.h"
#include "Platform/Assert.h"

#include <algorithm>
#include <cmath>
#include <limits>

CPhysicsParticleSystem::CPhysicsParticleSystem(b2World* world) : world(world), m_storage(new Storage) {}

CPhysicsParticleSystem::~CPhysicsParticleSystem()
{
    for (PhysicsParticleGroup* group : m_storage->groups)
        delete group;
    delete m_storage;
}

// ---- Settings ---------------------------------------------------------------------------------

int32_t CPhysicsParticleSystem::MaxCount() const
{
    return m_storage->maxCount;
}

// A negative maximum counts as 0 (no limit). A maximum below the current
// count keeps the particles there and refuses new ones.
void CPhysicsParticleSystem::SetMaxCount(int32_t count)
{
    m_storage->maxCount = count < 0 ? 0 : count;
}

float CPhysicsParticleSystem::Radius() const
{
    return m_storage->radius;
}

// The radius divides in the step: a radius that is not a positive finite
// number is ignored (the previous one stays).
// The tags are counted in diameters: a new radius tags every particle again
// and leaves them unsorted (searched one by one) until the next neighbour
// search sorts them, in the order they are in.
void CPhysicsParticleSystem::SetRadius(float radius)
{
    if (!std::isfinite(radius) || !(radius > 0.0f) || radius == m_storage->radius)
        return;
    m_storage->radius = radius;
    for (PhysicsParticleProxy& proxy : m_storage->proxies)
        proxy.tag = PhysicsParticles_TagOf(m_storage, m_storage->positions[size_t(proxy.index)]);
    m_storage->sortedProxies = 0;
}

float CPhysicsParticleSystem::Density() const
{
    return m_storage->density;
}

void CPhysicsParticleSystem::SetDensity(float density)
{
    m_storage->density = density;
}

float CPhysicsParticleSystem::Damping() const
{
    return m_storage->damping;
}

void CPhysicsParticleSystem::SetDamping(float damping)
{
    m_storage->damping = damping;
}

float CPhysicsParticleSystem::GravityScale() const
{
    return m_storage->gravityScale;
}

void CPhysicsParticleSystem::SetGravityScale(float scale)
{
    m_storage->gravityScale = scale;
}

void CPhysicsParticleSystem::SetGroupGoodbye(GroupGoodbye goodbye, void* context)
{
    m_storage->groupGoodbye = goodbye;
    m_storage->groupGoodbyeContext = context;
}

// ---- Particles --------------------------------------------------------------------------------

int32_t CPhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& definition)
{
    Storage* storage = m_storage;
    const int32_t count = Count();
    if ((storage->maxCount > 0 && count >= storage->maxCount) || count == std::numeric_limits<int32_t>::max())
        return -1;
    storage->flags.push_back(definition.flags);
    storage->positions.push_back(definition.position);
    storage->velocities.push_back(definition.velocity);
    storage->colours.push_back(definition.colour);
    storage->userData.push_back(definition.userData);
    storage->groupOf.push_back(nullptr);
    storage->depth.push_back(0.0f);
    storage->proxies.push_back({count, PhysicsParticles_TagOf(storage, definition.position)});
    return count;
}

void PhysicsParticles_ReserveParticles(CPhysicsParticleSystem::Storage* storage, size_t more)
{
    PhysicsParticles_ReserveMore(&storage->flags, more);
    PhysicsParticles_ReserveMore(&storage->positions, more);
    PhysicsParticles_ReserveMore(&storage->velocities, more);
    PhysicsParticles_ReserveMore(&storage->colours, more);
    PhysicsParticles_ReserveMore(&storage->userData, more);
    PhysicsParticles_ReserveMore(&storage->groupOf, more);
    PhysicsParticles_ReserveMore(&storage->depth, more);
    PhysicsParticles_ReserveMore(&storage->proxies, more);
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index)
{
    if (index >= 0 && index < Count())
        m_storage->flags[size_t(index)] |= kParticleZombie;
}

// Circles and polygons hold points; edges and chains hold none. A polygon of
// fewer than three vertices (one still being built) holds none either: the
// rigid-body library's test would take every point as inside it.
static bool ShapeHoldsPoint(const b2Shape& shape, const b2Transform& transform, b2Vec2 point)
{
    if (shape.GetType() == b2Shape::e_polygon && static_cast<const b2PolygonShape&>(shape).m_count < 3)
        return false;
    return shape.TestPoint(transform, point);
}

// The count is of the particles this call marks (those already marked are
// not counted again).
int32_t CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform)
{
    int32_t marked = 0;
    for (int32_t i = 0; i < Count(); ++i)
    {
        uint32_t& flags = m_storage->flags[size_t(i)];
        if ((flags & kParticleZombie) != 0 || !ShapeHoldsPoint(shape, transform, m_storage->positions[size_t(i)]))
            continue;
        flags |= kParticleZombie;
        ++marked;
    }
    return marked;
}

int32_t CPhysicsParticleSystem::Count() const
{
    return int32_t(m_storage->flags.size());
}

// Out-of-range indices read as zero and set nothing.
static bool InRange(const CPhysicsParticleSystem::Storage* storage, int32_t index)
{
    return index >= 0 && size_t(index) < storage->flags.size();
}

uint32_t CPhysicsParticleSystem::Flags(int32_t index) const
{
    return InRange(m_storage, index) ? m_storage->flags[size_t(index)] : 0u;
}

void CPhysicsParticleSystem::SetFlags(int32_t index, uint32_t flags)
{
    if (InRange(m_storage, index))
        m_storage->flags[size_t(index)] = flags;
}

b2Vec2 CPhysicsParticleSystem::Position(int32_t index) const
{
    return InRange(m_storage, index) ? m_storage->positions[size_t(index)] : b2Vec2(0.0f, 0.0f);
}

b2Vec2 CPhysicsParticleSystem::Velocity(int32_t index) const
{
    return InRange(m_storage, index) ? m_storage->velocities[size_t(index)] : b2Vec2(0.0f, 0.0f);
}

PhysicsParticleColour CPhysicsParticleSystem::Colour(int32_t index) const
{
    return InRange(m_storage, index) ? m_storage->colours[size_t(index)] : PhysicsParticleColour{0, 0, 0, 0};
}

int32_t CPhysicsParticleSystem::UserData(int32_t index) const
{
    return InRange(m_storage, index) ? m_storage->userData[size_t(index)] : 0;
}

const uint32_t* CPhysicsParticleSystem::FlagsArray() const
{
    return m_storage->flags.empty() ? nullptr : m_storage->flags.data();
}

const b2Vec2* CPhysicsParticleSystem::PositionArray() const
{
    return m_storage->positions.empty() ? nullptr : m_storage->positions.data();
}

const PhysicsParticleColour* CPhysicsParticleSystem::ColourArray() const
{
    return m_storage->colours.empty() ? nullptr : m_storage->colours.data();
}

const int32_t* CPhysicsParticleSystem::UserDataArray() const
{
    return m_storage->userData.empty() ? nullptr : m_storage->userData.data();
}

// ---- Compaction -------------------------------------------------------------------------------

template <typename T> static void KeepUnmarked(std::vector<T>& values, const std::vector<uint32_t>& flags)
{
    size_t kept = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if ((flags[i] & kParticleZombie) == 0)
            values[kept++] = values[i];
    values.resize(kept);
}

// Empty groups that go automatically go, each after the goodbye; the
// others stay in their order.
static void DestroyEmptyGroups(CPhysicsParticleSystem::Storage* storage)
{
    std::vector<PhysicsParticleGroup*>& groups = storage->groups;
    size_t kept = 0;
    for (PhysicsParticleGroup* group : groups)
    {
        if (group->firstIndex < group->lastIndex || !group->destroyAutomatically)
        {
            groups[kept++] = group;
            continue;
        }
        if (storage->groupGoodbye != nullptr)
            storage->groupGoodbye(storage->groupGoodbyeContext, group);
        delete group;
    }
    groups.resize(kept);
}

// Every group's range is contiguous before and after: a boundary k becomes
// the number of kept particles before it, so a range keeps its kept
// particles, in order. A range left with none stays as an empty record
// unless its group goes automatically; a group already empty goes then too.
void PhysicsParticles_RemoveMarked(CPhysicsParticleSystem::Storage* storage)
{
    const std::vector<uint32_t>& flags = storage->flags;
    if (std::none_of(flags.begin(), flags.end(), [](uint32_t f) { return (f & kParticleZombie) != 0; }))
        return;
    std::vector<int32_t>& keptBefore = storage->buffers.keptBefore;
    keptBefore.assign(flags.size() + 1, 0);
    for (size_t i = 0; i < flags.size(); ++i)
        keptBefore[i + 1] = keptBefore[i] + ((flags[i] & kParticleZombie) == 0 ? 1 : 0);
    for (PhysicsParticleGroup* group : storage->groups)
    {
        group->firstIndex = keptBefore[size_t(group->firstIndex)];
        group->lastIndex = keptBefore[size_t(group->lastIndex)];
    }
    KeepUnmarked(storage->positions, flags);
    KeepUnmarked(storage->velocities, flags);
    KeepUnmarked(storage->colours, flags);
    KeepUnmarked(storage->userData, flags);
    KeepUnmarked(storage->groupOf, flags);
    KeepUnmarked(storage->depth, flags);
    std::vector<int32_t> newIndex(flags.size());
    for (size_t i = 0; i < flags.size(); ++i)
        newIndex[i] = (flags[i] & kParticleZombie) == 0 ? keptBefore[i] : -1;
    PhysicsParticles_RemapConnections(storage, newIndex);
    PhysicsParticles_RemapProxies(storage, newIndex);
    KeepUnmarked(storage->flags, std::vector<uint32_t>(flags));
    DestroyEmptyGroups(storage);
    ZK_VALIDATE(PhysicsParticles_Validate(storage));
}

static bool ArraysMatch(const CPhysicsParticleSystem::Storage* storage)
{
    const size_t count = storage->flags.size();
    return storage->positions.size() == count && storage->velocities.size() == count &&
           storage->colours.size() == count && storage->userData.size() == count && storage->groupOf.size() == count &&
           storage->depth.size() == count;
}

// The proxies name every particle once (a count and a range are cheap to
// check; the validator is not the place for a full permutation test).
static bool ProxiesMatch(const CPhysicsParticleSystem::Storage* storage)
{
    const int64_t count = int64_t(storage->flags.size());
    if (int64_t(storage->proxies.size()) != count)
        return false;
    for (const PhysicsParticleProxy& proxy : storage->proxies)
        if (proxy.index < 0 || proxy.index >= count)
            return false;
    return true;
}

static bool ConnectionsInRange(const CPhysicsParticleSystem::Storage* storage)
{
    const int64_t count = int64_t(storage->flags.size());
    const auto inRange = [count](int32_t i) { return i >= 0 && i < count; };
    for (const PhysicsParticlePair& pair : storage->pairs)
        if (!inRange(pair.a) || !inRange(pair.b))
            return false;
    for (const PhysicsParticleTriad& triad : storage->triads)
        if (!inRange(triad.a) || !inRange(triad.b) || !inRange(triad.c))
            return false;
    return true;
}

const char* PhysicsParticles_Validate(const CPhysicsParticleSystem::Storage* storage)
{
    if (!ArraysMatch(storage))
        return "every particle array has one entry per particle";
    const int64_t count = int64_t(storage->flags.size());
    for (const PhysicsParticleGroup* group : storage->groups)
    {
        if (group->firstIndex < 0 || group->firstIndex > group->lastIndex || group->lastIndex > count)
            return "a group's range lies within the particles";
        for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
            if (storage->groupOf[size_t(i)] != group)
                return "each particle of a group's range names the group";
    }
    if (!ConnectionsInRange(storage))
        return "every pair and triad names particles that exist";
    if (!ProxiesMatch(storage))
        return "the neighbour search has one proxy for each particle";
    return nullptr;
}

float PhysicsParticles_Mass(const CPhysicsParticleSystem::Storage* storage)
{
    const float spacing = kParticleStride * 2.0f * storage->radius;
    return storage->density * spacing * spacing;
}
