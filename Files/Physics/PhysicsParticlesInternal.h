// The particle system's storage, shared by its files (the system itself, its
// step and its tests).
#pragma once

#include "Files/Physics/PhysicsParticles.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

// Working arrays that are written before they are read (the triangulation's
// grid and claim queue): their memory is not cleared, and an element made
// without a value is left as it comes (an array of n of them costs no pass
// over it), unlike the engine's operator new, which clears every block.
template <class T> struct PhysicsScratchAllocator
{
    using value_type = T;
    PhysicsScratchAllocator() = default;
    template <class U> PhysicsScratchAllocator(const PhysicsScratchAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void* block = ZK_ALLOC(n * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { ZK_FREE(block); }
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const PhysicsScratchAllocator<U>&) const { return true; }
};
template <class T> using PhysicsScratchVector = std::vector<T, PhysicsScratchAllocator<T>>;

// Two particles held at the distance they had when their group was made
// (spring particles). `flags` are the two particles' flags then.
struct PhysicsParticlePair
{
    int32_t a;
    int32_t b;
    uint32_t flags;
    float strength; // the group's (the weaker group's for a pair made by a join)
    float distance;
};

// Three neighbours that keep the triangle they made when their group was
// made (elastic particles): each one's offset from the triangle's centre
// then. `flags` are the three particles' flags then.
struct PhysicsParticleTriad
{
    int32_t a;
    int32_t b;
    int32_t c;
    uint32_t flags;
    float strength;
    b2Vec2 pa;
    b2Vec2 pb;
    b2Vec2 pc;
};

// Two particles closer than a diameter, as the neighbour search found
// them: a is the one that came first in its sorted order.
struct PhysicsParticleContact
{
    int32_t a;
    int32_t b;
    uint32_t flags; // both particles' flags
    float weight;   // 1 - distance / diameter
    b2Vec2 normal;  // from a to b (unit length to within the search's inverse
                    // square root)
};

// A particle closer than a diameter to the surface of a fixture's child.
struct PhysicsParticleBodyContact
{
    int32_t index;
    b2Body* body;
    float weight;  // 1 - distance / diameter (above 1 inside the fixture)
    b2Vec2 normal; // from the particle into the fixture
    // The pair's effective mass along the normal: 1 / (1 / particle mass +
    // 1 / body mass + (r x normal)^2 / body inertia about its centre), r
    // from the body's centre to the particle; a wall particle counts as
    // immovable (no 1 / particle mass), though its velocity takes the
    // changes. An impulse f exchanged across the contact changes the
    // particle's velocity by -f / particle mass and the body takes +f. 0
    // when neither side can move (a wall particle on a static or kinematic
    // body) or the particles have no usable mass: nothing is exchanged.
    float mass;
};

// A particle's place in the neighbour search: its tag, the row it lies in
// (in diameters) in the high 12 bits and its column in 1/256 diameters in
// the low 20, so that sorting by tag sorts by row, then along the row.
struct PhysicsParticleProxy
{
    int32_t index;
    uint32_t tag;
};

// Where a body was before and after its last step (kept for the particle
// collision, which carries a particle along with the body's last motion).
struct PhysicsParticleBodyMotion
{
    const b2Body* body;
    b2Transform before;
    b2Transform after;
};

// The working arrays of a step, kept between steps so that a step in steady
// state takes nothing from the heap: each is cleared or refilled before it
// is used and keeps its capacity until the system goes.
struct PhysicsParticleStepBuffers
{
    std::vector<PhysicsParticleContact> contacts;
    std::vector<PhysicsParticleBodyContact> bodyContacts;
    std::vector<b2Fixture*> fixtures; // those a query found, each once
    // Per particle: the sums of contact weights (pressure, surface tension)
    // and the surface vectors (surface tension).
    std::vector<float> weights;
    std::vector<b2Vec2> surface;
    std::vector<int32_t> keptBefore; // removal of marked particles
    // The world's bodies and their last motion, sorted by body.
    std::vector<PhysicsParticleBodyMotion> bodyMotions;
};

struct CPhysicsParticleSystem::Storage
{
    // Parallel arrays, one entry per particle.
    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<PhysicsParticleColour> colours;
    std::vector<int32_t> userData;
    std::vector<PhysicsParticleGroup*> groupOf; // null: no group
    // How deep inside its solid group a particle lies (metres from the
    // group's surface); 0 outside solid groups.
    std::vector<float> depth;

    int32_t maxCount = kParticleDefaultMaxCount;
    float radius = kParticleDefaultRadius;
    float density = kParticleDefaultDensity;
    float damping = kParticleDefaultDamping;
    float gravityScale = kParticleDefaultGravityScale;

    // Every group record the system owns, in the order they were made.
    std::vector<PhysicsParticleGroup*> groups;
    CPhysicsParticleSystem::GroupGoodbye groupGoodbye = nullptr;
    void* groupGoodbyeContext = nullptr;

    // Connections made when groups are made or joined; their indices follow
    // the particles through compaction and joins, and a connection with a
    // removed particle goes with it.
    std::vector<PhysicsParticlePair> pairs;
    std::vector<PhysicsParticleTriad> triads;

    // Every particle once, in the order of the last neighbour search and
    // then those made since, in the order they were made, each tagged where
    // it was made. The first `sortedProxies` are in tag order (those the
    // last search sorted and that remain). Searches near fixtures use these
    // tags until the next neighbour search, however far the particles have
    // moved since.
    std::vector<PhysicsParticleProxy> proxies;
    size_t sortedProxies = 0;

    PhysicsParticleStepBuffers buffers;
};

// Room for `more` particles (or connections) after those there, growing at
// least twice over so that many small additions stay linear in time.
template <typename T> void PhysicsParticles_ReserveMore(std::vector<T>* values, size_t more)
{
    if (values->size() + more > values->capacity())
        values->reserve(std::max(values->size() + more, 2 * values->capacity()));
}
// Room in every per-particle array for `more` particles.
void PhysicsParticles_ReserveParticles(CPhysicsParticleSystem::Storage* storage, size_t more);
// Removes the marked (zombie) particles, keeping the order of the others and
// the groups' ranges contiguous; when it removes any, every group then
// empty that goes automatically goes, after the goodbye.
void PhysicsParticles_RemoveMarked(CPhysicsParticleSystem::Storage* storage);
// Three points as indices into the triangulated list.
using PhysicsParticleTriangle = std::array<int32_t, 3>;
// The triangles between neighbouring points, from a map of the nearest
// point on square cells of side `cellSize` over the points' box
// (PhysicsParticleTriangulation.cpp): three points whose cells meet at a
// corner of the grid make a triangle, in the order of those corners (each
// row of the grid from the lower corner, lowest row first), a triangle
// met at two corners twice. None for fewer than three points. False, with
// none, for a cell size that is not a positive finite number, points that
// are not finite, or a grid of over 2^22 cells.
// The claims the map's correction may take per cell (`claimsPerCell`;
// negative: no limit) before the map is read from the nearest points
// instead where that gives the same map; the triangles are the same either
// way.
// `wanted` may ask for only some of the triangles: those are given, in the
// same order, and the others may be left out, which lets a grid with many
// cells for its points be read near the points only. `work`, when given,
// adds the cells whose owners were found.
constexpr int64_t kTriangulationClaimsPerCell = 32;
// The triangles a triad can come from: those whose sides are all shorter
// than `maxSide` (the points' units) and, when `split` is above 0, that
// have corners both before and from the point `split` (two groups joined).
struct PhysicsWantedTriangles
{
    float maxSide = INFINITY;
    int32_t split = 0;
};
struct PhysicsTriangulationWork
{
    int64_t cells = 0;
};
bool PhysicsParticles_Triangulate(const std::vector<b2Vec2>& points, float cellSize,
                                  std::vector<PhysicsParticleTriangle>* triangles,
                                  int64_t claimsPerCell = kTriangulationClaimsPerCell,
                                  const PhysicsWantedTriangles& wanted = {}, PhysicsTriangulationWork* work = nullptr);
// The squared distance, in cell units, from a point to the corner (x, y)
// of the triangulation's grid: the one measure of every comparison its map
// makes.
inline float PhysicsParticles_CornerDistanceSquared(b2Vec2 point, int32_t x, int32_t y)
{
    const float dx = point.x - float(x);
    const float dy = point.y - float(y);
    return dx * dx + dy * dy;
}
// The triangles of a block of four cells whose owners are a b (lower row)
// and c d (upper row), appended: a b c and b d c where they differ across
// the diagonal b-c.
void PhysicsParticles_BlockTriangles(int32_t a, int32_t b, int32_t c, int32_t d,
                                     std::vector<PhysicsParticleTriangle>* triangles);
// Whether a block gives the same triangles whichever of its `choices` each
// corner takes (corners a b c d as above; a corner at a tie holds every point
// of it): false also when the choices make more than 64 blocks to try. With
// `keep`, only the triangles it keeps are compared.
bool PhysicsParticles_ChoicesAgree(const std::vector<int32_t> (&choices)[4],
                                   const std::function<bool(const PhysicsParticleTriangle&)>& keep = {});
// The map that the triangulation's claims would settle `owners` (the flood's
// map of a `width` x `height` grid over `centres`, in cell units, with claim
// queues of at most `queueBound` claims, none when negative) into, read from
// each corner's nearest point (PhysicsParticleNearestMap.cpp). False, with
// `owners` unchanged, when that cannot be shown to be the same map.
bool PhysicsParticles_SettleByNearest(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                      int64_t queueBound, PhysicsScratchVector<int32_t>* owners);
// For every corner (x, y) of a `width` x `height` grid, row by row, the one
// of `points` (indices into `centres`, in cell units) nearest to it as
// `PhysicsParticles_CornerDistanceSquared` measures, where no other of them
// can be at that distance; kNearestUndecided where another comes near
// enough that only comparing their measures decides
// (PhysicsParticleNearestRows.cpp). Time in (points + the longer side) x
// the shorter side.
constexpr int32_t kNearestUndecided = -1;
void PhysicsParticles_NearestByRows(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                    const std::vector<int32_t>& points, std::vector<int32_t>* nearest);
// Moves the particle indices of every pair and triad through `newIndex`
// (old index to new one, -1 for a particle removed) and drops the
// connections that lost a particle.
void PhysicsParticles_RemapConnections(CPhysicsParticleSystem::Storage* storage, const std::vector<int32_t>& newIndex);
// Connects the particles of a new group, [first, last), made with the
// particle flags `flags`, from the contacts of the sweep just run
// (`PhysicsParticles_UpdateContacts`): when they hold spring particles, every
// two of them closer than a diameter become a pair; when they hold elastic
// ones, the triangles of the group's triangulation whose sides are all under
// two diameters become triads. `strength` is the connections'.
void PhysicsParticles_ConnectNewGroup(CPhysicsParticleSystem::Storage* storage, int32_t first, int32_t last,
                                      uint32_t flags, float strength);
// Connects two groups just joined, a's particles [first, boundary) and b's
// [boundary, last), from the contacts of the sweep just run, across the
// boundary only (those within each side were made with their groups): when any
// of them is a spring particle, each particle of a closer than a diameter to
// one of b becomes a pair with it; the triangles of the triangulation of both
// groups' particles that hold particles of each, all three elastic, with sides
// under two diameters, become triads. `strength` is the connections'.
void PhysicsParticles_ConnectJoined(CPhysicsParticleSystem::Storage* storage, int32_t first, int32_t boundary,
                                    int32_t last, float strength);
// Each particle's depth in the group (metres from its surface) when the
// group is solid, else 0 for all of its particles.
void PhysicsParticles_UpdateDepth(CPhysicsParticleSystem::Storage* storage, const PhysicsParticleGroup& group);
// A particle's mass: density x (stride x diameter)^2.
float PhysicsParticles_Mass(const CPhysicsParticleSystem::Storage* storage);
// The storage's rules: every array has one entry per particle; every group's
// range lies within the particles, and each particle of it names the group;
// every pair and triad names particles that exist; the neighbour search
// has one proxy per particle. Null when they hold, else the first rule
// found broken.
const char* PhysicsParticles_Validate(const CPhysicsParticleSystem::Storage* storage);
