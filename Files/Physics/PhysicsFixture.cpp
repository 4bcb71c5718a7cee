// Fixture definitions: the shape setters, the point list with its convexity
// check, and the preparation of the kit shape before a binding.
//
// A definition owns its shape (definition.shape) and its point list. The
// polygon and chain shapes made from a point list go through the kit's
// checked setters, so no script point reaches a failed check of the library.
#include "Files/Physics/Physics.h"

#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace
{
// A point on the inner side of an edge by at least this much breaks
// convexity (clockwise on the screen, y down).
constexpr float kConvexityTolerance = -0.00001f;
// Boxes whose half extents are both at least this large (metres) are set
// directly; others go through the kit's checked polygon.
constexpr float kSmallestDirectHalfExtent = b2_linearSlop;
constexpr int32_t kBoxCorners = 4;
// A chain's point list grows by half its capacity.
constexpr int64_t kChainGrowthNumerator = 3;
constexpr int64_t kChainGrowthDenominator = 2;

b2Vec2* NewPoints(int32_t capacity)
{
    return new (std::nothrow) b2Vec2[static_cast<size_t>(capacity)];
}

const char* InstanceObjectName(const CInstance* instance)
{
    if (instance == nullptr)
        return "";
    return Object_Name(instance->objectIndex);
}

// Whether the n points form a convex polygon ordered clockwise on the screen.
bool PointsConvex(const b2Vec2* points, int32_t n)
{
    if (n <= 2)
        return true;
    for (int32_t i = 0; i < n; ++i)
    {
        const b2Vec2 a = points[i];
        const int32_t next = (i + 1) % n;
        const b2Vec2 b = points[next];
        for (int32_t j = 0; j < n; ++j)
        {
            if (j == i || j == next)
                continue;
            const float c = (points[j].y - a.y) * (b.x - a.x) - (points[j].x - a.x) * (b.y - a.y);
            if (c <= kConvexityTolerance)
                return false;
        }
    }
    return true;
}
} // namespace

CPhysicsFixture::CPhysicsFixture()
    : linearDamping(0.0f), angularDamping(0.0f), awake(true), pointCount(0), pointCapacity(0), points(nullptr),
      kinematic(false), closedChain(false), id(0), definition()
{
    // b2FixtureDef's own defaults are the definition's: friction 0.2,
    // restitution 0, density 0, not a sensor, category 1, mask 0xFFFF, group 0.
    definition.shape = nullptr;
}

CPhysicsFixture::~CPhysicsFixture()
{
    delete definition.shape;
    delete[] points;
}

// Drops the shape and the point list; the caller sets the next ones.
static void ClearShape(CPhysicsFixture* fixture)
{
    delete fixture->definition.shape;
    fixture->definition.shape = nullptr;
    delete[] fixture->points;
    fixture->points = nullptr;
    fixture->pointCount = 0;
    fixture->pointCapacity = 0;
}

// An empty point list of the usual capacity; false (no list) when there is
// no memory for it.
static bool StartPointList(CPhysicsFixture* fixture)
{
    fixture->points = NewPoints(kPhysicsPointListCapacity);
    if (fixture->points == nullptr)
        return false;
    fixture->pointCapacity = kPhysicsPointListCapacity;
    fixture->pointCount = 0;
    return true;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape(this);
    b2CircleShape* circle = new b2CircleShape();
    circle->m_radius = radius;
    circle->m_p.SetZero();
    definition.shape = circle;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape(this);
    auto box = std::make_unique<b2PolygonShape>();
    if (std::isfinite(halfWidth) && std::isfinite(halfHeight) && halfWidth >= kSmallestDirectHalfExtent &&
        halfHeight >= kSmallestDirectHalfExtent)
    {
        box->SetAsBox(halfWidth, halfHeight);
        definition.shape = box.release();
        return;
    }
    // A box the library would refuse when weighing it (no area, inverted,
    // not finite): the kit makes its hull from the corners or, when that
    // fails its checks, takes its fallback box. The definition gets the shape
    // only once it is made, so a failed check raised in debug mode leaves the
    // definition without one.
    const b2Vec2 corners[kBoxCorners] = {
        {-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
    PhysicsKit_SetPolygon(box.get(), corners, kBoxCorners);
    definition.shape = box.release();
}

void CPhysicsFixture::SetEdgeShape(b2Vec2 first, b2Vec2 second)
{
    ClearShape(this);
    b2EdgeShape* edge = new b2EdgeShape();
    edge->SetTwoSided(first, second);
    definition.shape = edge;
    constexpr int32_t kEdgePoints = 2;
    points = NewPoints(kEdgePoints);
    if (points == nullptr)
        return;
    points[0] = first;
    points[1] = second;
    pointCount = kEdgePoints;
    pointCapacity = kEdgePoints;
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape(this);
    definition.shape = new b2PolygonShape();
    StartPointList(this);
}

void CPhysicsFixture::SetChainShape(bool closed)
{
    ClearShape(this);
    definition.shape = new b2ChainShape();
    closedChain = closed;
    StartPointList(this);
}

// Enlarges a full chain list by half its capacity; false when it cannot grow.
static bool GrowChainPoints(CPhysicsFixture* fixture)
{
    const int64_t wanted =
        static_cast<int64_t>(fixture->pointCapacity) * kChainGrowthNumerator / kChainGrowthDenominator;
    if (wanted <= fixture->pointCapacity || wanted > INT32_MAX)
        return false;
    b2Vec2* grown = NewPoints(static_cast<int32_t>(wanted));
    if (grown == nullptr)
        return false;
    for (int32_t i = 0; i < fixture->pointCount; ++i)
        grown[i] = fixture->points[i];
    delete[] fixture->points;
    fixture->points = grown;
    fixture->pointCapacity = static_cast<int32_t>(wanted);
    return true;
}

bool CPhysicsFixture::AddPoint(b2Vec2 point)
{
    if (definition.shape == nullptr)
    {
        RaiseRuntimeError("physics_fixture_add_point called without shape having been set");
        return false;
    }
    if (points == nullptr)
        return false;
    switch (definition.shape->GetType())
    {
    case b2Shape::e_polygon:
        if (pointCount >= kPhysicsPolygonMaxPoints)
            return false;
        points[pointCount++] = point;
        if (PointsConvex(points, pointCount))
            return true;
        RaiseRuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
        return false;
    case b2Shape::e_chain:
        if (pointCount >= pointCapacity && !GrowChainPoints(this))
            return false;
        points[pointCount++] = point;
        return true;
    default:
        return false;
    }
}

void CPhysicsFixture::FinaliseShape(CInstance* instance)
{
    if (points == nullptr || definition.shape == nullptr)
        return;
    // The shape is the definition's own: only the const view is kept there.
    b2Shape* shape = const_cast<b2Shape*>(definition.shape);
    switch (shape->GetType())
    {
    case b2Shape::e_polygon:
        if (pointCount <= 2)
            RaiseRuntimeError("Too few vertices in polygon shape fixture for %s", InstanceObjectName(instance));
        // Too few points also reach the kit (errors suppressed), which then
        // gives its fallback box rather than a shape without vertices.
        PhysicsKit_SetPolygon(static_cast<b2PolygonShape*>(shape), points, pointCount);
        break;
    case b2Shape::e_chain:
        PhysicsKit_SetChain(static_cast<b2ChainShape*>(shape), points, pointCount, closedChain);
        break;
    default:
        break;
    }
}
