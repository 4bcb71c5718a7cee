// The triangles a triad can come from, and the blocks of the grid that could
// hold one of them (PhysicsParticleNearMap.h).
//
// A block holds the triangle of three points only when its four corners'
// owners include all three; a corner's owner is a point no farther from it
// than any other, as the map measures (in single precision). So a block
// that holds p q r has, for each two of them, a corner on each side of
// their bisector, and for each of them a corner on its side of its bisector
// with every other point. Each of these is a half-plane of the block's
// lower corner X: for the points u and v, n = v - u and c = (|v|^2 -
// |u|^2) / 2, the corner X + d is on u's side when n.(X + d) <= c. The map's
// rounding moves a bisector: a squared distance D^2 comes out within four
// roundings (2^-24 each) of itself, so n.(X + d) - c is off by at most
// 2^-22 times the larger of the two squared distances, which grows with the
// distance from the points. The blocks are therefore taken in squares
// around the triangle that double in size, each with the margin of its
// farthest block.
#include "Files/Physics/PhysicsParticleNearMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace
{

// Short triangles per living point beyond which the points are taken as too
// close for their cells (a lattice two cells apart has about 25 a point).
constexpr int64_t kMostShortTrianglesPerPoint = 256;
// Room first made for the short triangles, per living point (fresh memory
// is slow to touch, so the array seldom grows).
constexpr size_t kShortTrianglesRoomPerPoint = 32;
// The rounding of the map's comparisons, relative to the larger squared
// distance (and above the terms in 2^-48).
constexpr double kRoundingPerSquaredDistance = 0x1.01p-22;
// Blocks in a polygon beyond which it is cut by every living point before
// its blocks are visited.
constexpr double kFewBlocks = 64.0;
// The first square's half side, in cells.
constexpr double kFirstSquare = 16.0;
// Kept clear of the near cells' reach, above any rounding of the positions.
constexpr double kReachSpare = 0.01;
// A polygon's chord along a row, widened beyond the rounding of its corners.
constexpr double kChordSpare = 1e-6;

// The most corners a polygon of blocks keeps; one that would need more is
// taken as holding blocks anywhere.
constexpr size_t kMostPolygonCorners = 32;

using Point = std::array<double, 2>;

// A convex polygon of block places.
struct Polygon
{
    std::array<Point, kMostPolygonCorners> corners;
    size_t size = 0;
    // A clip that needed more corners than the polygon keeps.
    bool overflowed = false;

    bool Empty() const { return size == 0 && !overflowed; }
    const Point* begin() const { return corners.data(); }
    const Point* end() const { return corners.data() + size; }
    void Add(const Point& p)
    {
        if (size == kMostPolygonCorners)
            overflowed = true;
        else
            corners[size++] = p;
    }
};

double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

double Dot(double nx, double ny, const Point& p)
{
    return nx * p[0] + ny * p[1];
}

double DistanceSquared(const Point& a, b2Vec2 b)
{
    const double dx = a[0] - double(b.x);
    const double dy = a[1] - double(b.y);
    return dx * dx + dy * dy;
}

double DistanceSquared(b2Vec2 a, b2Vec2 b)
{
    return DistanceSquared(Point{double(a.x), double(a.y)}, b);
}

// The part of a convex polygon where nx * x + ny * y <= c.
Polygon Clip(const Polygon& polygon, double nx, double ny, double c)
{
    Polygon kept;
    kept.overflowed = polygon.overflowed;
    for (size_t k = 0; k < polygon.size; ++k)
    {
        const Point& a = polygon.corners[k];
        const Point& b = polygon.corners[(k + 1) % polygon.size];
        const double da = Dot(nx, ny, a) - c;
        const double db = Dot(nx, ny, b) - c;
        if (da <= 0.0)
            kept.Add(a);
        if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0))
        {
            const double t = da / (da - db);
            kept.Add({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
        }
    }
    return kept;
}

// The least of n.d over the block's corners d = (0 or 1, 0 or 1).
double LeastOverCorners(double nx, double ny)
{
    return std::min(0.0, nx) + std::min(0.0, ny);
}

// Keeps the blocks with a corner on u's side of the bisector of u and v,
// within `margin` (in units of n.X).
Polygon SomeCornerOnSide(const Polygon& polygon, b2Vec2 u, b2Vec2 v, double margin)
{
    const double nx = double(v.x) - double(u.x);
    const double ny = double(v.y) - double(u.y);
    const double c = 0.5 * ((double(v.x) * v.x + double(v.y) * v.y) - (double(u.x) * u.x + double(u.y) * u.y));
    return Clip(polygon, nx, ny, c + margin - LeastOverCorners(nx, ny));
}

// The blocks of the polygon with, for each two corners of t, a corner of
// the block on each side of their bisector (within the rounding `margin`).
Polygon AcrossTheBisectors(Polygon polygon, const std::vector<b2Vec2>& centres, const PhysicsParticleTriangle& t,
                           double margin)
{
    for (size_t k = 0; k < 3 && !polygon.Empty(); ++k)
    {
        const b2Vec2 u = centres[size_t(t[k])];
        const b2Vec2 v = centres[size_t(t[(k + 1) % 3])];
        polygon = SomeCornerOnSide(polygon, u, v, margin);
        polygon = SomeCornerOnSide(polygon, v, u, margin);
    }
    return polygon;
}

// The blocks of the polygon with, for each corner of t, a corner of the
// block on its side of its bisector with each of `others`.
Polygon OnTheCornersSides(Polygon polygon, const std::vector<b2Vec2>& centres, const std::vector<int32_t>& others,
                          const PhysicsParticleTriangle& t, double margin)
{
    for (int32_t corner : t)
        for (size_t k = 0; k < others.size() && !polygon.Empty(); ++k)
            if (others[k] != t[0] && others[k] != t[1] && others[k] != t[2])
                polygon = SomeCornerOnSide(polygon, centres[size_t(corner)], centres[size_t(others[k])], margin);
    return polygon;
}

// Above the count of blocks (whole points) in a convex polygon: its area
// and its perimeter and one.
double MostBlocksIn(const Polygon& polygon)
{
    double area = 0.0;
    double perimeter = 0.0;
    for (size_t k = 0; k < polygon.size; ++k)
    {
        const Point& a = polygon.corners[k];
        const Point& b = polygon.corners[(k + 1) % polygon.size];
        area += a[0] * b[1] - a[1] * b[0];
        perimeter += Length(b[0] - a[0], b[1] - a[1]);
    }
    return 0.5 * std::fabs(area) + perimeter + 1.0;
}

// Whether every block of the polygon has all its corners within `reach` of
// one corner of t (the polygon's vertices, as the distance is convex).
bool WithinOfACorner(const Polygon& polygon, const std::vector<b2Vec2>& centres, const PhysicsParticleTriangle& t,
                     double reach)
{
    // A block's corners lie within a diagonal of its lower corner.
    const double within = reach - std::sqrt(2.0) - kReachSpare;
    if (polygon.overflowed)
        return false;
    for (int32_t corner : t)
    {
        const b2Vec2 c = centres[size_t(corner)];
        if (std::all_of(polygon.begin(), polygon.end(),
                        [&](const Point& v) { return DistanceSquared(v, c) <= within * within; }))
            return true;
    }
    return false;
}

// How far from where two of t's bisectors cross (here the middle of t's
// circle) the middle of a block across both can lie, when the block's
// corners lie within `corners` of t's: a block across a line has its
// middle within (|nx| + |ny|) / 2, plus the rounding margin, of it in units
// of |n|, and a point within s1 and s2 of two lines that cross at an angle a
// lies within (s1 + s2) / sin a of where they cross. The least over the
// three pairs, for each of two reaches of the corners at once.
std::array<double, 2> Spread(const std::array<Point, 3>& normals, const std::array<double, 2>& corners)
{
    std::array<double, 2> best{HUGE_VAL, HUGE_VAL};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j)
        {
            const Point& a = normals[i];
            const Point& b = normals[j];
            const double la = Length(a[0], a[1]);
            const double lb = Length(b[0], b[1]);
            const double sine = std::fabs(a[0] * b[1] - a[1] * b[0]) / (la * lb);
            const double ha = 0.5 * (std::fabs(a[0]) + std::fabs(a[1]));
            const double hb = 0.5 * (std::fabs(b[0]) + std::fabs(b[1]));
            for (size_t k = 0; k < 2; ++k)
            {
                const double margin = kRoundingPerSquaredDistance * corners[k] * corners[k];
                best[k] = std::min(best[k], ((ha + margin) / la + (hb + margin) / lb) / sine);
            }
        }
    return best;
}

// Whether the blocks of the grid that could hold t all lie within `reach`
// of its corners, shown without a polygon. A block whose middle lies L from
// the circle's middle has its corners within radius + L + 1 of t's, so it
// can be across the bisectors only when L <= Spread(radius + L + 1), whose
// excess over L is convex in L: below 0 at the first square's side and at
// the grid's farthest block, it is below 0 between. The blocks within the
// first square then lie within Spread of the circle's middle. True for a
// triangle whose bisectors cross at a good angle close to it.
bool HeldNearItsCorners(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                        const PhysicsParticleTriangle& t, double reach)
{
    const b2Vec2 p = centres[size_t(t[0])];
    const b2Vec2 q = centres[size_t(t[1])];
    const b2Vec2 r = centres[size_t(t[2])];
    const double bx = double(q.x) - p.x;
    const double by = double(q.y) - p.y;
    const double cx = double(r.x) - p.x;
    const double cy = double(r.y) - p.y;
    const double cross = bx * cy - by * cx;
    if (cross == 0.0)
        return false;
    // The circle's middle, from p.
    const double bb = bx * bx + by * by;
    const double cc = cx * cx + cy * cy;
    const Point middle{double(p.x) + (cy * bb - by * cc) / (2.0 * cross),
                       double(p.y) + (bx * cc - cx * bb) / (2.0 * cross)};
    const double radius = std::sqrt(DistanceSquared(middle, p));
    const std::array<Point, 3> normals{Point{bx, by}, Point{cx - bx, cy - by}, Point{cx, cy}};
    double farthest = 0.0;
    for (const Point& corner :
         {Point{0.0, 0.0}, Point{double(width), 0.0}, Point{0.0, double(height)}, Point{double(width), double(height)}})
        farthest = std::max(farthest, Length(corner[0] - middle[0], corner[1] - middle[1]));
    const std::array<double, 2> spread = Spread(normals, {radius + kFirstSquare + 1.0, radius + farthest + 1.0});
    const double near = spread[0];
    if (!(near < kFirstSquare) || !(spread[1] < farthest))
        return false;
    // The blocks' corners lie within half a diagonal of their middles.
    return radius + near + 0.5 * std::sqrt(2.0) + kReachSpare <= reach;
}

// The least and the greatest x of a convex polygon along the row y,
// widened by kChordSpare; false when the row misses it.
bool Chord(const Polygon& polygon, double y, double* left, double* right)
{
    *left = HUGE_VAL;
    *right = -HUGE_VAL;
    for (size_t k = 0; k < polygon.size; ++k)
    {
        const Point& a = polygon.corners[k];
        const Point& b = polygon.corners[(k + 1) % polygon.size];
        if (y < std::min(a[1], b[1]) - kChordSpare || y > std::max(a[1], b[1]) + kChordSpare)
            continue;
        // Along the row, the edge reaches from one end's x to the other's
        // (all of it for an edge along the row).
        const double t = a[1] == b[1] ? 0.0 : std::clamp((y - a[1]) / (b[1] - a[1]), 0.0, 1.0);
        const double x = a[0] + t * (b[0] - a[0]);
        *left = std::min({*left, x, a[1] == b[1] ? std::min(a[0], b[0]) : x});
        *right = std::max({*right, x, a[1] == b[1] ? std::max(a[0], b[0]) : x});
    }
    *left -= kChordSpare;
    *right += kChordSpare;
    return *left <= *right;
}

// Whether every block of a convex polygon lies in the square of half side
// `inner` around `middle` (the blocks VisitBlocks passes over), as the
// polygon's corners do, widened as its chords are.
bool InsideSquare(const Polygon& polygon, const Point& middle, double inner)
{
    if (polygon.overflowed)
        return false;
    return std::all_of(polygon.begin(), polygon.end(),
                       [&](const Point& p)
                       {
                           return std::fabs(p[0] - middle[0]) + kChordSpare <= inner &&
                                  std::fabs(p[1] - middle[1]) + kChordSpare <= inner;
                       });
}

// Visits the blocks of a convex polygon, row by row, that are not in the
// square of half side `inner` around `middle` (none when inner < 0).
bool VisitBlocks(const Polygon& polygon, const Point& middle, double inner, int64_t* blocks,
                 const std::function<bool(int32_t, int32_t)>& skip, const std::function<bool(int32_t, int32_t)>& visit)
{
    if (polygon.overflowed)
        return false;
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    for (const Point& p : polygon)
    {
        low = std::min(low, p[1]);
        high = std::max(high, p[1]);
    }
    double left = 0.0;
    double right = 0.0;
    for (double y = std::ceil(low - kChordSpare); y <= high + kChordSpare; y += 1.0)
    {
        if (!Chord(polygon, y, &left, &right))
            continue;
        for (double x = std::ceil(left); x <= right; x += 1.0)
        {
            if (std::fabs(x - middle[0]) <= inner && std::fabs(y - middle[1]) <= inner)
                continue;
            if (skip(int32_t(x), int32_t(y)))
                continue;
            if (--*blocks < 0 || !visit(int32_t(x), int32_t(y)))
                return false;
        }
    }
    return true;
}

// The blocks of the square of half side `half` around `middle` (within
// the grid) across the bisectors of t, within the rounding `margin` of the
// square's farthest block from t's corners (`size` from `middle`).
Polygon AcrossTheBisectorsIn(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                             const PhysicsParticleTriangle& t, const Point& middle, double size, double half,
                             double* margin)
{
    const double x0 = std::max(0.0, middle[0] - half);
    const double x1 = std::min(double(width - 2), middle[0] + half);
    const double y0 = std::max(0.0, middle[1] - half);
    const double y1 = std::min(double(height - 2), middle[1] + half);
    if (x0 > x1 || y0 > y1)
        return Polygon{};
    Polygon square;
    for (const Point& corner : {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}})
        square.Add(corner);
    double farthest = 0.0;
    for (const Point& corner : square)
        farthest = std::max(farthest, Length(corner[0] - middle[0], corner[1] - middle[1]));
    farthest += std::sqrt(2.0) + size;
    *margin = kRoundingPerSquaredDistance * farthest * farthest;
    return AcrossTheBisectors(square, centres, t, *margin);
}

// Each living point's neighbours closer than `side`, after it in `living`,
// in rising order.
std::vector<std::vector<int32_t>> Neighbours(const std::vector<b2Vec2>& centres, const std::vector<int32_t>& living,
                                             double side)
{
    const PhysicsPointBuckets buckets(centres, living, side);
    std::vector<std::vector<int32_t>> near(living.size());
    std::vector<int32_t> found;
    for (size_t k = 0; k < living.size(); ++k)
    {
        found.clear();
        const b2Vec2 c = centres[size_t(living[k])];
        buckets.Near(c.x, c.y, side, &found);
        for (int32_t point : found)
            if (point > living[k] && DistanceSquared(c, centres[size_t(point)]) < side * side)
                near[k].push_back(point);
        std::sort(near[k].begin(), near[k].end());
    }
    return near;
}

} // namespace

bool PhysicsWantedInCells::Crosses(const PhysicsParticleTriangle& t) const
{
    if (split <= 0)
        return true;
    const int32_t before = int32_t(t[0] < split) + int32_t(t[1] < split) + int32_t(t[2] < split);
    return before > 0 && before < 3;
}

bool PhysicsWantedInCells::Wants(const PhysicsParticleTriangle& t, const std::vector<b2Vec2>& centres) const
{
    for (size_t k = 0; k < 3; ++k)
        if (!(DistanceSquared(centres[size_t(t[k])], centres[size_t(t[(k + 1) % 3])]) < side * side))
            return false;
    return Crosses(t);
}

bool PhysicsParticles_ShortTriangles(const std::vector<b2Vec2>& centres, const std::vector<int32_t>& living,
                                     const PhysicsWantedInCells& wanted,
                                     std::vector<PhysicsParticleTriangle>* triangles)
{
    triangles->clear();
    if (!(wanted.side > 0.0))
        return true;
    const std::vector<std::vector<int32_t>> near = Neighbours(centres, living, wanted.side);
    // The place of each living point in `living`.
    std::vector<size_t> place(centres.size(), 0);
    for (size_t k = 0; k < living.size(); ++k)
        place[size_t(living[k])] = k;
    const int64_t most = kMostShortTrianglesPerPoint * int64_t(living.size());
    triangles->reserve(kShortTrianglesRoomPerPoint * living.size());
    int64_t found = 0;
    for (size_t a = 0; a < living.size(); ++a)
        for (size_t i = 0; i < near[a].size(); ++i)
        {
            const std::vector<int32_t>& afterB = near[place[size_t(near[a][i])]];
            for (size_t j = i + 1; j < near[a].size(); ++j)
            {
                if (!std::binary_search(afterB.begin(), afterB.end(), near[a][j]))
                    continue;
                if (++found > most)
                {
                    triangles->clear();
                    return false;
                }
                const PhysicsParticleTriangle t{living[a], near[a][i], near[a][j]};
                if (wanted.Crosses(t))
                    triangles->push_back(t);
            }
        }
    return true;
}

bool PhysicsParticles_BlocksThatCouldHold(int32_t width, int32_t height, const std::vector<b2Vec2>& centres,
                                          const std::vector<int32_t>& living, const PhysicsPointBuckets& buckets,
                                          const PhysicsParticleTriangle& t, double nearReach, PhysicsFarBudget* budget,
                                          const std::function<bool(int32_t, int32_t)>& skip,
                                          const std::function<bool(int32_t, int32_t)>& visit)
{
    if (width < 2 || height < 2 || HeldNearItsCorners(width, height, centres, t, nearReach))
        return true;
    const b2Vec2 p = centres[size_t(t[0])];
    const b2Vec2 q = centres[size_t(t[1])];
    const b2Vec2 r = centres[size_t(t[2])];
    const Point middle{(double(p.x) + q.x + r.x) / 3.0, (double(p.y) + q.y + r.y) / 3.0};
    const double size =
        std::sqrt(std::max({DistanceSquared(middle, p), DistanceSquared(middle, q), DistanceSquared(middle, r)}));
    // Every block of the grid lies within `last` of the middle.
    const double last = double(width) + double(height);
    // The blocks of the whole grid across the bisectors, within the largest
    // margin, hold those of every square: none there, or all near a corner,
    // leaves none to visit.
    double margin = 0.0;
    const Polygon anywhere = AcrossTheBisectorsIn(width, height, centres, t, middle, size, last, &margin);
    if (anywhere.Empty() || WithinOfACorner(anywhere, centres, t, nearReach))
        return true;
    double inner = -1.0;
    // The points near t, found when first needed.
    std::vector<int32_t> nearby;
    for (double half = kFirstSquare;; half *= 2.0)
    {
        // This square's blocks and every larger one's lie among those of
        // the whole grid, all inside the last square by now.
        if (InsideSquare(anywhere, middle, inner))
            return true;
        Polygon holding = AcrossTheBisectorsIn(width, height, centres, t, middle, size, half, &margin);
        // Blocks inside the last square were visited there, with its
        // smaller margin.
        if (!holding.Empty() && !InsideSquare(holding, middle, inner) &&
            !WithinOfACorner(holding, centres, t, nearReach))
        {
            if (nearby.empty())
                buckets.Near(middle[0], middle[1], buckets.Side(), &nearby);
            holding = OnTheCornersSides(holding, centres, nearby, t, margin);
            if (holding.overflowed || MostBlocksIn(holding) > kFewBlocks)
            {
                budget->cuts -= int64_t(t.size() * living.size());
                if (budget->cuts < 0)
                    return false;
                holding = OnTheCornersSides(holding, centres, living, t, margin);
            }
            if (!holding.Empty() && !VisitBlocks(holding, middle, inner, &budget->blocks, skip, visit))
                return false;
        }
        if (half >= last)
            return true;
        inner = half;
    }
}
