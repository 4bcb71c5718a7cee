// The triangulation's map read on the cells near the points only, for a grid
// whose cells are many for its points (PhysicsParticleNearMap.cpp), and its
// parts: the cells as runs along the rows (PhysicsParticleCellRows.cpp),
// points in buckets (PhysicsParticlePointBuckets.cpp), the triangles that a
// triad could come from, with the blocks far from their corners that could
// hold them (PhysicsParticleShortTriangles.cpp), and the owners of the cells
// near the points (PhysicsParticleNearOwners.cpp).
#pragma once

#include "Files/Physics/PhysicsParticlesInternal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// Cells within this of a short triangle's corner are near (cell units): a
// triangle of the lattice two cells apart is held within 7 of its corners.
constexpr double kNearReach = 10.0;
// The owners are found this much farther, for the neighbours of the near
// cells.
constexpr double kMappedReach = kNearReach + 2.0;

// Some cells of a grid, row by row: each row's cells in runs along it, in
// order and apart, every cell numbered from 0 in the order of the rows and,
// along a row, of x.
class PhysicsCellRows
{
  public:
    struct Run
    {
        int32_t y;
        int32_t x0; // first and last cell of the run
        int32_t x1;
        int64_t first; // the number of the cell (x0, y)
    };

    // The cells (x, y) of a `width` x `height` grid within `reach` (cell
    // units, measured in double precision) of one of `points` (indices into
    // `centres`, cell units).
    PhysicsCellRows(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                    const std::vector<int32_t>& points, double reach);

    int64_t Count() const { return m_count; }
    // The number of the cell (x, y); -1 when it is not one of these cells.
    int64_t Find(int32_t x, int32_t y) const;
    bool Holds(int32_t x, int32_t y) const { return Find(x, y) >= 0; }
    const std::vector<Run>& Runs() const { return m_runs; }
    // The runs of row y: [RowBegin(y), RowEnd(y)) of Runs().
    size_t RowBegin(int32_t y) const;
    size_t RowEnd(int32_t y) const;

  private:
    std::vector<Run> m_runs;
    int32_t m_firstRow = 0;
    // Per row from m_firstRow: its first run; one more entry at the end.
    std::vector<size_t> m_rowRuns;
    int64_t m_count = 0;
};

// Points in square buckets of a side, to find those near a place.
class PhysicsPointBuckets
{
  public:
    // `points`: indices into `centres`, which must outlive the buckets.
    PhysicsPointBuckets(const std::vector<b2Vec2>& centres, const std::vector<int32_t>& points, double side);

    // Appends the points within `reach` of (x, y), in no set order.
    void Near(double x, double y, double reach, std::vector<int32_t>* found) const;
    // Whether any point lies within `reach` of (x, y).
    bool AnyNear(double x, double y, double reach) const;
    double Side() const { return m_side; }

  private:
    struct Key
    {
        int64_t x;
        int64_t y;
        bool operator==(const Key& other) const { return x == other.x && y == other.y; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const { return size_t(key.x) * 73856093u ^ size_t(key.y) * 19349663u; }
    };

    Key KeyOf(double x, double y) const;
    // Calls `visit` with each point within `reach` of (x, y) until it
    // answers false; false then.
    template <typename Visit> bool ForEachNear(double x, double y, double reach, Visit visit) const;

    const std::vector<b2Vec2>& m_centres;
    double m_side;
    std::unordered_map<Key, std::vector<int32_t>, KeyHash> m_buckets;
};

// The triangles wanted (PhysicsWantedTriangles) in cell units: those whose
// sides are all shorter than `side` and, when `split` is above 0, with
// corners both before and from the point `split`.
struct PhysicsWantedInCells
{
    double side;
    int32_t split;

    bool Crosses(const PhysicsParticleTriangle& t) const;
    bool Wants(const PhysicsParticleTriangle& t, const std::vector<b2Vec2>& centres) const;
};

// Every wanted triangle of three living points (indices into `centres`,
// cell units), each once with its corners in rising order. False, with
// none, when three points closer than the side to each other are more than
// a bound per point (points so close for their cell size that the near map
// would pay more than the grid).
bool PhysicsParticles_ShortTriangles(const std::vector<b2Vec2>& centres, const std::vector<int32_t>& living,
                                     const PhysicsWantedInCells& wanted,
                                     std::vector<PhysicsParticleTriangle>* triangles);

// What the search for the blocks that could hold the short triangles may
// still spend: blocks visited, and cuts of a polygon of blocks by one
// point's bisector with a corner, where a polygon is cut by every living
// point.
struct PhysicsFarBudget
{
    int64_t blocks;
    int64_t cuts;
};

// Calls `visit` with blocks (x, y) (the lower corner) of a `width` x
// `height` grid, among them every block that could hold the triangle t and
// is not within `nearReach` of its corners (a block whose four corners are
// within `nearReach` of one corner of t may be left out, as may one for
// which `skip` is true). A block that could hold t has, for each two of t's
// corners, a corner on each side of their bisector, and for each of t's
// corners, a corner no farther from it than from any other of `living`, as
// the map measures within its rounding. Each block visited takes one of the
// budget's blocks, and each cut of a polygon by every living point one of
// its cuts per point. False as soon as `visit` is, or when the budget runs
// out.
// `buckets`, of the living points: those within its side of t are tried
// first.
bool PhysicsParticles_BlocksThatCouldHold(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                          const std::vector<int32_t>& living, const PhysicsPointBuckets& buckets,
                                          const PhysicsParticleTriangle& t, double nearReach, PhysicsFarBudget* budget,
                                          const std::function<bool(int32_t, int32_t)>& skip,
                                          const std::function<bool(int32_t, int32_t)>& visit);

// The owners of some cells of the grid (those of `mapped`) as the map's
// rules give them (PhysicsParticleNearOwners.cpp), and for each corner the
// points it can end on whether the claims or the nearest points make the
// map: for a corner that ends on its nearest point alone, or on the flood's
// owner among its nearest, and that the claims are shown to reach, its
// owner; for one with several nearest points, the flood's owner not among
// them, shown to end on one of them (a reached neighbour on one of them),
// those; for any other, every point no farther from it than its flood owner
// and than the point of each reached neighbour (whose claims would take it
// from any farther one).
class PhysicsNearOwners
{
  public:
    // `living`: the points first in their own cells, in rising order, whose
    // buckets `buckets` holds; all must outlive the owners.
    PhysicsNearOwners(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                      const std::vector<int32_t>& living, const PhysicsPointBuckets& buckets,
                      const PhysicsCellRows& mapped);
    ~PhysicsNearOwners();

    // Whether every mapped cell has its flood owner (always, but for a
    // living point's cell farther than the mapped reach allows).
    bool FloodFound() const;
    // The map's owner of the mapped cell (x, y): its nearest point, the
    // flood's owner on a tie that holds it, else one of the nearest.
    int32_t Owner(int32_t x, int32_t y) const;
    // The points the mapped cell (x, y) can end on, in rising order.
    void Candidates(int32_t x, int32_t y, std::vector<int32_t>* points) const;
    // The nearest points of any corner (x, y), with the flood's owner alone
    // on a tie that holds it.
    void Nearest(int32_t x, int32_t y, std::vector<int32_t>* points) const;

  private:
    class Map;
    std::unique_ptr<Map> m_map;
};

// The triangles of PhysicsParticles_Triangulate on the grid of `width` x
// `height` cells over `centres` (cell units), every wanted one among them,
// in the grid's order, read from the map on the cells near the points only;
// `cells` is how many cells that took. For a grid whose flood and sweeps
// cannot lose a claim to the queue's bound (the caller's check). False, with
// none, when the wanted triangles there cannot be shown to be those of the
// map the whole grid's claims settle into, or finding them would take more
// than a bound per point.
bool PhysicsParticles_TriangulateNear(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                      const PhysicsWantedInCells& wanted,
                                      std::vector<PhysicsParticleTriangle>* triangles, int64_t* cells);
