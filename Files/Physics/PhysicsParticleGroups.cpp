// Particle groups: filling a shape with particles, joining groups, marking a
// group's particles and releasing group records. A group's particles are
// always the contiguous range [firstIndex, lastIndex).
#include "Files/Physics/PhysicsParticleStepInternal.h"
#include "Platform/Assert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// A group whose shape's bounding box holds more grid points than this is
// refused (null): it would take too much memory or time to fill.
constexpr size_t kGroupMaxGridPoints = size_t{1} << 20;

// The grid's coordinates along one axis of the shape's box [low, high):
// from the multiple of `stride` at or below `low`, adding `stride` while
// below `high`, so that a point on the box's upper side is not one of them.
// False when they would be over the limit, or when adding `stride` no
// longer moves on (values too large for it, or not finite).
bool GridLine(float low, float high, float stride, std::vector<float>* line)
{
    line->clear();
    const float start = std::floor(low / stride) * stride;
    if (double(high) - double(start) > double(stride) * double(kGroupMaxGridPoints))
        return false;
    for (float value = start; value < high; value += stride)
    {
        if (line->size() >= kGroupMaxGridPoints || (!line->empty() && !(value > line->back())))
            return false;
        line->push_back(value);
    }
    return true;
}

// Circles and polygons have an area; edges and chains have none. A polygon
// of fewer than three vertices (one still being built) has none either: the
// rigid-body library's test would take every point as inside it.
bool HasArea(const b2Shape& shape)
{
    if (shape.GetType() == b2Shape::e_polygon)
        return static_cast<const b2PolygonShape&>(shape).m_count >= 3;
    return shape.GetType() == b2Shape::e_circle;
}

// The group's particle positions in the shape's own frame: the points of
// the stride grid inside the shape, row by row from the lowest. A shape
// without an area has none. False when the grid is too large.
bool FillPoints(const b2Shape& shape, float stride, std::vector<b2Vec2>* points)
{
    if (!HasArea(shape))
        return true;
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    std::vector<float> rows;
    std::vector<float> columns;
    if (!GridLine(box.lowerBound.y, box.upperBound.y, stride, &rows) ||
        !GridLine(box.lowerBound.x, box.upperBound.x, stride, &columns) ||
        rows.size() * columns.size() > kGroupMaxGridPoints)
        return false;
    for (float y : rows)
        for (float x : columns)
            if (shape.TestPoint(identity, b2Vec2(x, y)))
                points->push_back(b2Vec2(x, y));
    return true;
}

bool Owns(const CPhysicsParticleSystem::Storage* storage, const PhysicsParticleGroup* group)
{
    return group != nullptr &&
           std::find(storage->groups.begin(), storage->groups.end(), group) != storage->groups.end();
}

} // namespace

// The particles take the definition's flags, colour and user data, and the
// velocity of the definition's motion at their place: linear velocity plus
// angular velocity x (p - position). The group takes as many as the maximum
// count leaves room for, in the fill's order. Spring and elastic particles
// are connected among themselves, and a solid group's depths are measured.
PhysicsParticleGroup* CPhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& definition)
{
    std::vector<b2Vec2> points;
    if (definition.shape != nullptr &&
        !FillPoints(*definition.shape, kParticleStride * 2.0f * m_storage->radius, &points))
        return nullptr;
    const int32_t first = Count();
    auto* group = new PhysicsParticleGroup{first,
                                           first,
                                           definition.groupFlags,
                                           definition.strength,
                                           definition.userData,
                                           definition.destroyAutomatically,
                                           b2Transform(definition.position, b2Rot(definition.angle))};
    m_storage->groups.push_back(group);
    const int32_t room = m_storage->maxCount > 0 ? std::max(0, m_storage->maxCount - first) : int32_t(points.size());
    PhysicsParticles_ReserveParticles(m_storage, std::min(points.size(), size_t(room)));
    for (const b2Vec2& local : points)
    {
        const b2Vec2 position = b2Mul(group->transform, local);
        const b2Vec2 velocity =
            definition.linearVelocity + b2Cross(definition.angularVelocity, position - definition.position);
        if (CreateParticle(
                PhysicsParticleDef{definition.flags, position, velocity, definition.colour, definition.userData}) < 0)
            break;
        m_storage->groupOf.back() = group;
        group->lastIndex = Count();
    }
    PhysicsParticles_UpdateContacts(m_storage); // every proxy re-sorted, as the kit's group creation does
    PhysicsParticles_ConnectNewGroup(m_storage, group->firstIndex, group->lastIndex, definition.flags, group->strength);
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

// A join moves a's particles, then b's, after all the others, which keep
// their order. `order` lists the old index of each new place.
std::vector<int32_t> JoinOrder(int32_t count, const PhysicsParticleGroup& a, const PhysicsParticleGroup& b)
{
    std::vector<int32_t> order;
    order.reserve(size_t(count));
    for (int32_t k = 0; k < count; ++k)
        if ((k < a.firstIndex || k >= a.lastIndex) && (k < b.firstIndex || k >= b.lastIndex))
            order.push_back(k);
    for (const PhysicsParticleGroup* moved : {&a, &b})
        for (int32_t i = moved->firstIndex; i < moved->lastIndex; ++i)
            order.push_back(i);
    return order;
}

// How many of the group's particles lie before index k.
int32_t CountBefore(const PhysicsParticleGroup& group, int32_t k)
{
    return std::clamp(k - group.firstIndex, 0, group.lastIndex - group.firstIndex);
}

// The new range of a group other than a and b. Its particles keep their
// order and no other particle comes between them, so a non-empty range maps
// through its ends; an empty one maps as a boundary, counting the particles
// before it that stay where they were.
void MoveRange(PhysicsParticleGroup* group, const std::vector<int32_t>& newIndex, const PhysicsParticleGroup& a,
               const PhysicsParticleGroup& b)
{
    if (group->lastIndex > group->firstIndex)
    {
        group->firstIndex = newIndex[size_t(group->firstIndex)];
        group->lastIndex = newIndex[size_t(group->lastIndex - 1)] + 1;
        return;
    }
    const int32_t k = group->firstIndex;
    group->firstIndex = group->lastIndex = k - CountBefore(a, k) - CountBefore(b, k);
}

} // namespace

// Pairs and triads are made across the two at the weaker group's strength.
void CPhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b)
{
    if (a == b || !Owns(m_storage, a) || !Owns(m_storage, b))
        return;
    const int32_t count = Count();
    const std::vector<int32_t> order = JoinOrder(count, *a, *b);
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

    for (PhysicsParticleGroup* group : m_storage->groups)
        if (group != a && group != b)
            MoveRange(group, newIndex, *a, *b);
    const int32_t bCount = b->lastIndex - b->firstIndex;
    a->firstIndex = count - bCount - (a->lastIndex - a->firstIndex);
    a->lastIndex = count;
    b->firstIndex = b->lastIndex = count;
    for (int32_t i = a->firstIndex; i < a->lastIndex; ++i)
        m_storage->groupOf[size_t(i)] = a;
    a->groupFlags |= b->groupFlags;
    PhysicsParticles_UpdateContacts(m_storage); // every proxy re-sorted, as the kit's join does
    PhysicsParticles_ConnectJoined(m_storage, a->firstIndex, count - bCount, count, std::min(a->strength, b->strength));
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
