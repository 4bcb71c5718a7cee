// Particle groups: filling a shape with particles, joining groups, marking a
// group's particles and releasing group records. A group's particles are
// always the contiguous range [firstIndex, lastIndex).
#include "Files/Physics/PhysicsParticleStepInternal.h"
#include "Platform/Assert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// A group whose shape's bounding box holds more grid points than this is
// refused (null): it would take too much memory or time to fill.
constexpr double kGroupMaxGridPoints = 1 << 20;

// The group's particle positions in the shape's own frame. Circles and
// polygons are filled on a grid of `spacing` aligned on multiples of it;
// edges and chains get particles along each edge, `spacing` apart from its
// first vertex. A polygon of fewer than three vertices gets none. False
// when the grid would be too large or is not finite.
bool FillArea(const b2Shape& shape, float spacing, std::vector<b2Vec2>& points)
{
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    const double lowX = std::floor(double(box.lowerBound.x) / spacing);
    const double lowY = std::floor(double(box.lowerBound.y) / spacing);
    const double columns = std::floor(double(box.upperBound.x) / spacing) - lowX + 1.0;
    const double rows = std::floor(double(box.upperBound.y) / spacing) - lowY + 1.0;
    if (!std::isfinite(columns) || !std::isfinite(rows) || columns * rows > kGroupMaxGridPoints)
        return false;
    if (shape.GetType() == b2Shape::e_polygon && static_cast<const b2PolygonShape&>(shape).m_count < 3)
        return true;
    for (int32_t row = 0; row < int32_t(rows); ++row)
        for (int32_t column = 0; column < int32_t(columns); ++column)
        {
            const b2Vec2 point(float((lowX + column) * spacing), float((lowY + row) * spacing));
            if (shape.TestPoint(identity, point))
                points.push_back(point);
        }
    return true;
}

b2EdgeShape ChildEdge(const b2Shape& shape, int32_t child)
{
    if (shape.GetType() == b2Shape::e_edge)
        return static_cast<const b2EdgeShape&>(shape);
    b2EdgeShape edge;
    static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
    return edge;
}

bool FillLines(const b2Shape& shape, float spacing, std::vector<b2Vec2>& points)
{
    double total = 0.0;
    for (int32_t child = 0; child < shape.GetChildCount(); ++child)
    {
        const b2EdgeShape edge = ChildEdge(shape, child);
        total += double(b2Distance(edge.m_vertex1, edge.m_vertex2)) / spacing + 1.0;
    }
    if (!std::isfinite(total) || total > kGroupMaxGridPoints)
        return false;
    for (int32_t child = 0; child < shape.GetChildCount(); ++child)
    {
        const b2EdgeShape edge = ChildEdge(shape, child);
        const b2Vec2 along = edge.m_vertex2 - edge.m_vertex1;
        const float length = along.Length();
        const int32_t count = length > 0.0f ? int32_t(std::ceil(length / spacing)) : 1;
        for (int32_t j = 0; j < count; ++j)
            points.push_back(edge.m_vertex1 + (float(j) * spacing / std::max(length, spacing)) * along);
    }
    return true;
}

bool FillPoints(const b2Shape& shape, float spacing, std::vector<b2Vec2>& points)
{
    if (!(spacing > 0.0f) || !std::isfinite(spacing))
        return false;
    if (shape.GetType() == b2Shape::e_edge || shape.GetType() == b2Shape::e_chain)
        return FillLines(shape, spacing, points);
    return FillArea(shape, spacing, points);
}

bool Owns(const CPhysicsParticleSystem::Storage* storage, const PhysicsParticleGroup* group)
{
    return group != nullptr &&
           std::find(storage->groups.begin(), storage->groups.end(), group) != storage->groups.end();
}

} // namespace

// The particles take the definition's flags, colour and user data, and the
// velocity of the definition's motion at their place: linear velocity plus
// angular velocity x (p - position). Spring and elastic particles are
// connected among themselves, and a solid group's depths are measured.
PhysicsParticleGroup* CPhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& definition)
{
    if (definition.shape == nullptr)
        return nullptr;
    std::vector<b2Vec2> points;
    if (!FillPoints(*definition.shape, kParticleStride * 2.0f * m_storage->radius, points))
        return nullptr;
    const int64_t first = Count();
    const int64_t last = first + int64_t(points.size());
    if ((m_storage->maxCount > 0 && last > m_storage->maxCount) || last > std::numeric_limits<int32_t>::max())
        return nullptr;
    auto* group = new PhysicsParticleGroup{int32_t(first),
                                           int32_t(last),
                                           definition.groupFlags,
                                           definition.strength,
                                           definition.userData,
                                           definition.destroyAutomatically,
                                           b2Transform(definition.position, b2Rot(definition.angle))};
    m_storage->groups.push_back(group);
    for (const b2Vec2& local : points)
    {
        const b2Vec2 position = b2Mul(group->transform, local);
        const b2Vec2 velocity =
            definition.linearVelocity + b2Cross(definition.angularVelocity, position - definition.position);
        CreateParticle(
            PhysicsParticleDef{definition.flags, position, velocity, definition.colour, definition.userData});
        m_storage->groupOf.back() = group;
    }
    PhysicsParticles_UpdateContacts(m_storage); // every proxy re-sorted, as the kit's group creation does
    PhysicsParticles_Connect(m_storage, group->firstIndex, group->firstIndex, group->lastIndex, group->strength);
    PhysicsParticles_UpdateDepth(m_storage, *group);
    ZK_VALIDATE(PhysicsParticles_Validate(m_storage));
    return group;
}

namespace
{

template <typename T> void Reorder(std::vector<T>& values, const std::vector<int32_t>& order)
{
    std::vector<T> reordered;
    reordered.reserve(values.size());
    for (int32_t from : order)
        reordered.push_back(values[size_t(from)]);
    values.swap(reordered);
}

// Moving b's particles to just after a's: everything else keeps its order.
// `order` lists the old index of each new place.
std::vector<int32_t> JoinOrder(int32_t count, const PhysicsParticleGroup& a, const PhysicsParticleGroup& b)
{
    std::vector<int32_t> order;
    order.reserve(size_t(count));
    for (int32_t k = 0; k <= count; ++k)
    {
        if (k == a.lastIndex)
            for (int32_t i = b.firstIndex; i < b.lastIndex; ++i)
                order.push_back(i);
        if (k < count && (k < b.firstIndex || k >= b.lastIndex))
            order.push_back(k);
    }
    return order;
}

// The new range of a group other than a and b. Its particles keep their
// order and no other particle comes between them, so a non-empty range maps
// through its ends; an empty one maps as a boundary, counting the particles
// outside b before it, plus b's when they were moved before it.
void MoveRange(PhysicsParticleGroup* group, const std::vector<int32_t>& newIndex, const PhysicsParticleGroup& b,
               int32_t insertAt)
{
    const int32_t moved = b.lastIndex - b.firstIndex;
    if (group->lastIndex > group->firstIndex)
    {
        group->firstIndex = newIndex[size_t(group->firstIndex)];
        group->lastIndex = newIndex[size_t(group->lastIndex - 1)] + 1;
        return;
    }
    const int32_t k = group->firstIndex;
    const int32_t outsideB = k - std::clamp(k - b.firstIndex, 0, moved);
    group->firstIndex = group->lastIndex = outsideB + (outsideB > insertAt ? moved : 0);
}

} // namespace

void CPhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b)
{
    if (a == b || !Owns(m_storage, a) || !Owns(m_storage, b))
        return;
    const std::vector<int32_t> order = JoinOrder(Count(), *a, *b);
    std::vector<int32_t> newIndex(order.size());
    for (size_t at = 0; at < order.size(); ++at)
        newIndex[size_t(order[at])] = int32_t(at);
    Reorder(m_storage->flags, order);
    Reorder(m_storage->positions, order);
    Reorder(m_storage->velocities, order);
    Reorder(m_storage->colours, order);
    Reorder(m_storage->userData, order);
    Reorder(m_storage->groupOf, order);
    Reorder(m_storage->depth, order);
    PhysicsParticles_RemapConnections(m_storage, newIndex);
    PhysicsParticles_RemapProxies(m_storage, newIndex);

    const int32_t moved = b->lastIndex - b->firstIndex;
    const int32_t aCount = a->lastIndex - a->firstIndex;
    const int32_t aFirst = a->firstIndex - std::clamp(a->firstIndex - b->firstIndex, 0, moved);
    for (PhysicsParticleGroup* group : m_storage->groups)
        if (group != a && group != b)
            MoveRange(group, newIndex, *b, aFirst + aCount);
    a->firstIndex = aFirst;
    a->lastIndex = aFirst + aCount + moved;
    b->firstIndex = b->lastIndex = a->lastIndex;
    for (int32_t i = a->firstIndex; i < a->lastIndex; ++i)
        m_storage->groupOf[size_t(i)] = a;
    a->groupFlags |= b->groupFlags;
    PhysicsParticles_UpdateContacts(m_storage); // every proxy re-sorted, as the kit's join does
    if (aCount > 0 && moved > 0)
        PhysicsParticles_Connect(m_storage, a->firstIndex, a->firstIndex + aCount, a->lastIndex,
                                 std::min(a->strength, b->strength));
    PhysicsParticles_UpdateDepth(m_storage, *a);
    ZK_VALIDATE(PhysicsParticles_Validate(m_storage));
}

void CPhysicsParticleSystem::DestroyParticlesInGroup(PhysicsParticleGroup* group)
{
    if (!Owns(m_storage, group))
        return;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
        m_storage->flags[size_t(i)] |= kParticleZombie;
}

void CPhysicsParticleSystem::ReleaseGroup(PhysicsParticleGroup* group)
{
    if (!Owns(m_storage, group))
        return;
    for (PhysicsParticleGroup*& owner : m_storage->groupOf)
        if (owner == group)
            owner = nullptr;
    std::vector<PhysicsParticleGroup*>& groups = m_storage->groups;
    groups.erase(std::find(groups.begin(), groups.end(), group));
    delete group;
}

// A group that becomes solid has its depths measured then; one that stops
// being solid loses them.
void CPhysicsParticleSystem::SetGroupFlags(PhysicsParticleGroup* group, uint32_t flags)
{
    if (!Owns(m_storage, group))
        return;
    const uint32_t changed = group->groupFlags ^ flags;
    group->groupFlags = flags;
    if ((changed & kParticleGroupSolid) != 0)
        PhysicsParticles_UpdateDepth(m_storage, *group);
}
