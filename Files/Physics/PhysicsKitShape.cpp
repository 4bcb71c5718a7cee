// Shapes: polygons and chains built only from points the library accepts,
// moved geometry and overlap tests.
#include "Files/Physics/PhysicsKitChecks.h"

namespace
{
// The library's weld distance: closer points of a polygon count as one.
constexpr float kWeldDistanceSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);

bool AllFinite(const b2Vec2* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!KitFinite(points[i]))
            return false;
    return true;
}

// Keeps the first point of each cluster in input order and measures only against points already
// kept. With x at 0, 0.6 and 1.2 weld distances, the second is dropped and the third stays, as it
// is compared with 0 and not with 0.6.
int32_t WeldPoints(const b2Vec2* points, int32_t count, b2Vec2* welded)
{
    int32_t weldedCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int32_t j = 0; j < weldedCount && unique; ++j)
            unique = b2DistanceSquared(points[i], welded[j]) >= kWeldDistanceSquared;
        if (unique)
            welded[weldedCount++] = points[i];
    }
    return weldedCount;
}

// Ties in x go to the lowest y, so the wrap starts at a true corner and not at a point midway
// along a vertical side.
int32_t RightmostPoint(const b2Vec2* points, int32_t count)
{
    int32_t index = 0;
    for (int32_t i = 1; i < count; ++i)
    {
        const float x = points[i].x;
        if (x > points[index].x || (x == points[index].x && points[i].y < points[index].y))
            index = i;
    }
    return index;
}

// The next hull point after `from`, by the library's gift wrapping.
int32_t NextHullPoint(const b2Vec2* points, int32_t count, int32_t from)
{
    int32_t next = 0;
    for (int32_t j = 1; j < count; ++j)
    {
        // The candidate starts at index 0, which may be `from` itself; its zero-length r would
        // make each cross product 0, so another point takes its place first.
        if (next == from)
        {
            next = j;
            continue;
        }
        const b2Vec2 r = points[next] - points[from];
        const b2Vec2 v = points[j] - points[from];
        const float c = b2Cross(r, v);
        // A negative cross product puts j clockwise of the candidate, so the hull runs
        // counter-clockwise; on one line the farther point wins, which drops points inside an
        // edge. From (1, 0) with candidate (0, 0), the point (1, 1) gives c = -1 and replaces it.
        if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
            next = j;
    }
    return next;
}

// Gift wrapping as the library does it; false where it would stop the
// program (more than the largest polygon's points before closing).
bool WrapHull(const b2Vec2* points, int32_t count, b2Vec2* hull, int32_t* hullCount)
{
    const int32_t first = RightmostPoint(points, count);
    int32_t m = 0;
    for (int32_t current = first;;)
    {
        // Tested before the write, so `hull` needs room for b2_maxPolygonVertices points and no
        // more, even if rounding keeps the walk from returning to `first`.
        if (m >= b2_maxPolygonVertices)
            return false;
        hull[m++] = points[current];
        current = NextHullPoint(points, count, current);
        if (current == first)
            break;
    }
    *hullCount = m;
    return true;
}

bool EdgesLongEnough(const b2Vec2* hull, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if ((hull[i + 1 < count ? i + 1 : 0] - hull[i]).LengthSquared() <= b2_epsilon * b2_epsilon)
            return false;
    return true;
}

// Only neighbours are compared, so a chain may cross or touch itself elsewhere. `closed` adds the
// edge from the last point back to the first.
bool ChainPointsApart(const b2Vec2* points, int32_t count, bool closed)
{
    constexpr float kMinimumSquared = b2_linearSlop * b2_linearSlop;
    for (int32_t i = 1; i < count; ++i)
        if (b2DistanceSquared(points[i - 1], points[i]) <= kMinimumSquared)
            return false;
    return !closed || b2DistanceSquared(points[count - 1], points[0]) > kMinimumSquared;
}

// The point beyond `end` on the line from `inner`; `end` itself when that
// is out of range.
b2Vec2 GhostPoint(b2Vec2 end, b2Vec2 inner)
{
    // Mirrors `inner` through `end`: end (3, 0) and inner (1, 0) give (5, 0).
    const b2Vec2 ghost = end + (end - inner);
    return KitFinite(ghost) ? ghost : end;
}

bool PolygonUsable(const b2PolygonShape& polygon)
{
    // The count is settled first because the later tests read that many vertices. The area is
    // signed, so clockwise vertices fail too.
    return polygon.m_count >= 3 && polygon.m_count <= b2_maxPolygonVertices &&
           AllFinite(polygon.m_vertices, polygon.m_count) && KitFinite(polygon.m_radius) &&
           KitPolygonArea(polygon.m_vertices, polygon.m_count) > b2_epsilon;
}

bool EdgeUsable(const b2EdgeShape& edge)
{
    return KitFinite(edge.m_vertex0) && KitFinite(edge.m_vertex1) && KitFinite(edge.m_vertex2) &&
           KitFinite(edge.m_vertex3);
}

bool ChainUsable(const b2ChainShape& chain)
{
    // Tested as open even for a loop: the library stores a loop with its first point repeated at
    // the end, and the closing test would refuse that zero distance.
    return chain.m_vertices != nullptr && chain.m_count >= 2 && AllFinite(chain.m_vertices, chain.m_count) &&
           ChainPointsApart(chain.m_vertices, chain.m_count, false) && KitFinite(chain.m_prevVertex) &&
           KitFinite(chain.m_nextVertex);
}

void Translate(b2Vec2* points, int32_t count, b2Vec2 by)
{
    for (int32_t i = 0; i < count; ++i)
        points[i] += by;
}
} // namespace

// Sums signed triangles fanned out from the first vertex, so counter-clockwise order is positive.
// The unit square from (0, 0) adds 0, 0.5, 0.5 and 0, giving 1; listed clockwise it gives -1.
// Needs at least one vertex.
float KitPolygonArea(const b2Vec2* vertices, int32_t count)
{
    const b2Vec2 s = vertices[0];
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 e1 = vertices[i] - s;
        const b2Vec2 e2 = i + 1 < count ? vertices[i + 1] - s : vertices[0] - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

bool KitPolygonHull(const b2Vec2* points, int32_t count, b2Vec2* hull, int32_t* hullCount)
{
    // The count must pass before welding, since `welded` has a fixed size.
    if (count < 3 || count > b2_maxPolygonVertices || !AllFinite(points, count))
        return false;
    b2Vec2 welded[b2_maxPolygonVertices];
    const int32_t weldedCount = WeldPoints(points, count, welded);
    // Points on one line wrap to a hull of two: (0, 0), (1, 0), (2, 0) leave only the two ends and
    // are refused here. `hull` and `hullCount` may already be written when the answer is false.
    if (weldedCount < 3 || !WrapHull(welded, weldedCount, hull, hullCount) || *hullCount < 3)
        return false;
    return EdgesLongEnough(hull, *hullCount) && KitPolygonArea(hull, *hullCount) > b2_epsilon;
}

bool KitShapeUsable(const b2Shape* shape)
{
    if (shape == nullptr || !KitFinite(shape->m_radius) || shape->m_radius < 0.0f)
        return false;
    // The type picks the cast, so each check reads only fields its shape really has.
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        return KitFinite(static_cast<const b2CircleShape*>(shape)->m_p);
    case b2Shape::e_edge:
        return EdgeUsable(*static_cast<const b2EdgeShape*>(shape));
    case b2Shape::e_polygon:
        return PolygonUsable(*static_cast<const b2PolygonShape*>(shape));
    case b2Shape::e_chain:
        return ChainUsable(*static_cast<const b2ChainShape*>(shape));
    default:
        return false;
    }
}

void PhysicsKit_SetPolygon(b2PolygonShape* shape, const b2Vec2* points, int32_t count)
{
    if (!KitCheck(shape != nullptr, kKitCheckMissing))
        return;
    b2Vec2 hull[b2_maxPolygonVertices];
    int32_t hullCount = 0;
    const bool counted =
        KitCheck(points != nullptr && count >= 3 && count <= b2_maxPolygonVertices, kKitCheckPolygonCount);
    // The hull is only a trial run; Set receives the original points and wraps them itself.
    // Refused points leave a 2 by 2 box, so the shape is still a valid polygon.
    if (counted && KitCheck(KitPolygonHull(points, count, hull, &hullCount), kKitCheckPolygonHull))
        shape->Set(points, count);
    else
        shape->SetAsBox(1.0f, 1.0f);
}

bool PhysicsKit_SetChain(b2ChainShape* shape, const b2Vec2* points, int32_t count, bool closed)
{
    if (!KitCheck(shape != nullptr, kKitCheckMissing))
        return false;
    const bool counted = KitCheck(points != nullptr && count >= (closed ? 3 : 2), kKitCheckChainCount);
    const bool usable = counted && KitCheck(AllFinite(points, count), kKitCheckNotFinite) &&
                        KitCheck(ChainPointsApart(points, count, closed), kKitCheckChainClose);
    // The library creates a chain only in an empty shape, so the old points go first. Refused
    // points therefore leave the shape empty, not with its former chain.
    shape->Clear();
    if (!usable)
        return false;
    // A loop takes its neighbours from its own points, while an open chain needs one beyond each
    // end: (0, 0), (1, 0) get (-1, 0) and (2, 0).
    if (closed)
        shape->CreateLoop(points, count);
    else
        shape->CreateChain(points, count, GhostPoint(points[0], points[1]),
                           GhostPoint(points[count - 1], points[count - 2]));
    return true;
}

void PhysicsKit_TranslateShape(b2Shape* shape, b2Vec2 by)
{
    if (!KitCheck(shape != nullptr, kKitCheckMissing) || !KitCheck(KitFinite(by), kKitCheckNotFinite))
        return;
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        static_cast<b2CircleShape*>(shape)->m_p += by;
        break;
    case b2Shape::e_edge:
    {
        auto* edge = static_cast<b2EdgeShape*>(shape);
        edge->m_vertex0 += by;
        edge->m_vertex1 += by;
        edge->m_vertex2 += by;
        edge->m_vertex3 += by;
        break;
    }
    case b2Shape::e_polygon:
    {
        auto* polygon = static_cast<b2PolygonShape*>(shape);
        Translate(polygon->m_vertices, polygon->m_count, by);
        break;
    }
    case b2Shape::e_chain:
    {
        auto* chain = static_cast<b2ChainShape*>(shape);
        Translate(chain->m_vertices, chain->m_count, by);
        // The neighbours beyond the ends move along, or the end edges would collide as if the
        // chain bent there.
        chain->m_prevVertex += by;
        chain->m_nextVertex += by;
        break;
    }
    default:
        break;
    }
}

bool PhysicsKit_TestOverlap(const b2Shape* a, const b2Transform& at, const b2Shape* b, const b2Transform& bt)
{
    const bool placed = KitFinite(at.p) && KitFinite(at.q.s) && KitFinite(at.q.c) && KitFinite(bt.p) &&
                        KitFinite(bt.q.s) && KitFinite(bt.q.c);
    // A refused test answers false, just as shapes apart do, so the result alone does not tell the
    // two cases apart.
    if (!KitCheck(KitShapeUsable(a) && KitShapeUsable(b), kKitCheckShape) || !KitCheck(placed, kKitCheckNotFinite))
        return false;
    return b2TestOverlap(a, 0, b, 0, at, bt);
}
