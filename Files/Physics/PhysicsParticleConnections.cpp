// Pairs and triads: the connections that spring and elastic particles keep.
//
// They are made when a group is made (among its particles) and when two
// groups are joined (across the two), never later: a particle that becomes
// a spring or elastic particle afterwards has none, and a connection acts
// on the flags its particles had when it was made.
// - A pair joins two particles closer than a diameter, neither of them
//   marked for removal, and keeps their distance then; it comes in the
//   order of the neighbour sweep run as the group is made or joined, lower
//   index first.
// - A triad joins three neighbours of the triangulation on cells of half
//   the grid stride whose sides are all shorter than two diameters, and
//   keeps each one's offset from the triangle's centre then; triads come in
//   the triangulation's order, its corners in its order.
// A new group is connected as its particle flags ask, all of its particles
// alike (marked ones included in the triangulation: they go at the next
// step with their triads). A join connects only across the two groups:
// pairs where any of their particles is a spring particle, triads where
// all three particles are elastic, of the unmarked particles.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <initializer_list>
#include <utility>

namespace
{

constexpr float kTriadMaxSideInDiameters = 2.0f;
// The triangulation's cells, in strides.
constexpr float kTriangulationCellInStrides = 0.5f;

// The particles being connected: [first, last), split at `boundary` for a
// join (first == boundary for a new group).
struct Span
{
    int32_t first;
    int32_t boundary;
    int32_t last;

    bool Holds(int32_t i) const { return i >= first && i < last; }
    bool Joining() const { return boundary > first; }
    // A join admits only connections with particles on both sides.
    bool Admits(int32_t a, int32_t b) const { return !Joining() || (a < boundary && b >= boundary); }
    bool Admits(int32_t a, int32_t b, int32_t c) const
    {
        const int32_t before = int32_t(a < boundary) + int32_t(b < boundary) + int32_t(c < boundary);
        return !Joining() || (before > 0 && before < 3);
    }
};

bool Marked(const CPhysicsParticleSystem::Storage* storage, int32_t i)
{
    return (storage->flags[size_t(i)] & kParticleZombie) != 0;
}

// The pairs come from the contacts of the sweep that ran just before (the
// group's making and a join sweep every particle again).
void AddPairs(CPhysicsParticleSystem::Storage* storage, Span span, float strength)
{
    for (const PhysicsParticleContact& contact : storage->buffers.contacts)
    {
        int32_t a = contact.a;
        int32_t b = contact.b;
        if (a > b)
            std::swap(a, b);
        if (!span.Holds(a) || !span.Holds(b) || !span.Admits(a, b) || Marked(storage, a) || Marked(storage, b))
            continue;
        const uint32_t flags = storage->flags[size_t(a)] | storage->flags[size_t(b)];
        const float distance = b2Distance(storage->positions[size_t(a)], storage->positions[size_t(b)]);
        storage->pairs.push_back({a, b, flags, strength, distance});
    }
}

bool MakesTriad(const CPhysicsParticleSystem::Storage* storage, Span span, const PhysicsParticleTriangle& t)
{
    if (span.Joining())
    {
        const uint32_t all = storage->flags[size_t(t[0])] & storage->flags[size_t(t[1])] & storage->flags[size_t(t[2])];
        if ((all & kParticleElastic) == 0 || !span.Admits(t[0], t[1], t[2]))
            return false;
    }
    const b2Vec2 pa = storage->positions[size_t(t[0])];
    const b2Vec2 pb = storage->positions[size_t(t[1])];
    const b2Vec2 pc = storage->positions[size_t(t[2])];
    const b2Vec2 dab = pa - pb;
    const b2Vec2 dbc = pb - pc;
    const b2Vec2 dca = pc - pa;
    const float diameter = 2.0f * storage->radius;
    const float limit = kTriadMaxSideInDiameters * kTriadMaxSideInDiameters * (diameter * diameter);
    return b2Dot(dab, dab) < limit && b2Dot(dbc, dbc) < limit && b2Dot(dca, dca) < limit;
}

PhysicsParticleTriad Triad(const CPhysicsParticleSystem::Storage* storage, const PhysicsParticleTriangle& t,
                           float strength)
{
    const b2Vec2 pa = storage->positions[size_t(t[0])];
    const b2Vec2 pb = storage->positions[size_t(t[1])];
    const b2Vec2 pc = storage->positions[size_t(t[2])];
    const b2Vec2 centre = (1.0f / 3.0f) * (pa + pb + pc);
    const uint32_t flags = storage->flags[size_t(t[0])] | storage->flags[size_t(t[1])] | storage->flags[size_t(t[2])];
    return {t[0], t[1], t[2], flags, strength, pa - centre, pb - centre, pc - centre};
}

void AddTriads(CPhysicsParticleSystem::Storage* storage, Span span, float strength)
{
    std::vector<b2Vec2> points;
    std::vector<int32_t> indexOf;
    points.reserve(size_t(span.last - span.first));
    indexOf.reserve(size_t(span.last - span.first));
    // A join's triads have particles of both groups: the points before
    // `split` are the first group's.
    PhysicsWantedTriangles wanted{kTriadMaxSideInDiameters * 2.0f * storage->radius, 0};
    for (int32_t i = span.first; i < span.last; ++i)
    {
        if (span.Joining() && Marked(storage, i))
            continue;
        if (span.Joining() && i < span.boundary)
            wanted.split = int32_t(points.size()) + 1;
        points.push_back(storage->positions[size_t(i)]);
        indexOf.push_back(i);
    }
    const float stride = kParticleStride * 2.0f * storage->radius;
    std::vector<PhysicsParticleTriangle> triangles;
    PhysicsParticles_Triangulate(points, kTriangulationCellInStrides * stride, &triangles, kTriangulationClaimsPerCell,
                                 wanted);
    PhysicsParticles_ReserveMore(&storage->triads, triangles.size());
    for (PhysicsParticleTriangle& triangle : triangles)
    {
        for (int32_t& corner : triangle)
            corner = indexOf[size_t(corner)];
        if (MakesTriad(storage, span, triangle))
            storage->triads.push_back(Triad(storage, triangle, strength));
    }
}

uint32_t FlagsOf(const CPhysicsParticleSystem::Storage* storage, Span span)
{
    uint32_t flags = 0;
    for (int32_t i = span.first; i < span.last; ++i)
        flags |= storage->flags[size_t(i)];
    return flags;
}

void Connect(CPhysicsParticleSystem::Storage* storage, Span span, uint32_t flags, float strength)
{
    if ((flags & kParticleSpring) != 0)
        AddPairs(storage, span, strength);
    if ((flags & kParticleElastic) != 0)
        AddTriads(storage, span, strength);
}

template <typename T, typename Remap> void RemapEach(std::vector<T>& connections, Remap remap)
{
    size_t kept = 0;
    for (T& connection : connections)
        if (remap(connection))
            connections[kept++] = connection;
    connections.resize(kept);
}

// Every index moves, so that a dropped connection leaves no stale index
// behind either; true when none was removed.
bool Moved(std::initializer_list<int32_t*> indices, const std::vector<int32_t>& newIndex)
{
    bool kept = true;
    for (int32_t* index : indices)
    {
        *index = newIndex[size_t(*index)];
        kept = kept && *index >= 0;
    }
    return kept;
}

} // namespace

void PhysicsParticles_ConnectNewGroup(CPhysicsParticleSystem::Storage* storage, int32_t first, int32_t last,
                                      uint32_t flags, float strength)
{
    Connect(storage, Span{first, first, last}, flags, strength);
}

void PhysicsParticles_ConnectJoined(CPhysicsParticleSystem::Storage* storage, int32_t first, int32_t boundary,
                                    int32_t last, float strength)
{
    const Span span{first, boundary, last};
    if (boundary <= first || boundary >= last)
        return;
    Connect(storage, span, FlagsOf(storage, span), strength);
}

void PhysicsParticles_RemapConnections(CPhysicsParticleSystem::Storage* storage, const std::vector<int32_t>& newIndex)
{
    RemapEach(storage->pairs, [&newIndex](PhysicsParticlePair& pair) { return Moved({&pair.a, &pair.b}, newIndex); });
    RemapEach(storage->triads,
              [&newIndex](PhysicsParticleTriad& triad) {
                  return Moved({&triad.a, &triad.b, &triad.c}, newIndex);
              });
}
