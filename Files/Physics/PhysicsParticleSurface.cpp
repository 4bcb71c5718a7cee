// A point's signed distance to the surface of a shape's child, computed
// directly from the shape's geometry (negative inside a circle or polygon;
// edges and chain links have no inside). Nothing here can make the
// rigid-body library assert.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

b2Vec2 ClosestOnSegment(b2Vec2 a, b2Vec2 b, b2Vec2 point)
{
    const b2Vec2 e = b - a;
    const float length = e.LengthSquared();
    if (length <= b2_epsilon * b2_epsilon)
        return a;
    const float t = b2Clamp(b2Dot(point - a, e) / length, 0.0f, 1.0f);
    return a + t * e;
}

// The distance from a point outside (or on) a surface to its closest
// point, and the normal from there; `fallback` when they coincide.
void FromClosest(b2Vec2 point, b2Vec2 closest, b2Vec2 fallback, float* distance, b2Vec2* normal)
{
    const b2Vec2 d = point - closest;
    *distance = d.Length();
    *normal = *distance > b2_epsilon ? (1.0f / *distance) * d : fallback;
}

bool CircleDistance(const b2CircleShape* circle, const b2Transform& transform, b2Vec2 point, float* distance,
                    b2Vec2* normal)
{
    FromClosest(point, b2Mul(transform, circle->m_p), b2Vec2(0.0f, -1.0f), distance, normal);
    *distance -= circle->m_radius;
    return true;
}

bool SegmentDistance(b2Vec2 a, b2Vec2 b, float skin, const b2Transform& transform, b2Vec2 point, float* distance,
                     b2Vec2* normal)
{
    const b2Vec2 local = b2MulT(transform, point);
    b2Vec2 side = b2Cross(b - a, 1.0f);
    if (side.Normalize() <= b2_epsilon)
        side = b2Vec2(0.0f, -1.0f);
    b2Vec2 localNormal;
    FromClosest(local, ClosestOnSegment(a, b, local), side, distance, &localNormal);
    *normal = b2Mul(transform.q, localNormal);
    *distance -= skin;
    return true;
}

bool PolygonDistance(const b2PolygonShape* polygon, const b2Transform& transform, b2Vec2 point, float* distance,
                     b2Vec2* normal)
{
    const int32_t count = polygon->m_count;
    if (count < 3)
        return false;
    const b2Vec2 local = b2MulT(transform, point);
    int32_t face = 0;
    float separation = -b2_maxFloat;
    for (int32_t i = 0; i < count; ++i)
    {
        const float s = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
        if (s > separation)
        {
            separation = s;
            face = i;
        }
    }
    b2Vec2 localNormal = polygon->m_normals[face];
    if (separation <= 0.0f)
        *distance = separation; // inside: the nearest face is the way out
    else
    {
        *distance = b2_maxFloat;
        for (int32_t i = 0; i < count; ++i)
        {
            const b2Vec2 closest =
                ClosestOnSegment(polygon->m_vertices[i], polygon->m_vertices[(i + 1) % count], local);
            float d;
            b2Vec2 n;
            FromClosest(local, closest, polygon->m_normals[i], &d, &n);
            if (d < *distance)
            {
                *distance = d;
                localNormal = n;
            }
        }
    }
    *normal = b2Mul(transform.q, localNormal);
    *distance -= polygon->m_radius;
    return true;
}

} // namespace

bool PhysicsParticles_SurfaceDistance(const b2Shape* shape, int32_t child, const b2Transform& transform, b2Vec2 point,
                                      float* distance, b2Vec2* normal)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        return CircleDistance(static_cast<const b2CircleShape*>(shape), transform, point, distance, normal);
    case b2Shape::e_polygon:
        return PolygonDistance(static_cast<const b2PolygonShape*>(shape), transform, point, distance, normal);
    case b2Shape::e_edge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        return SegmentDistance(edge->m_vertex1, edge->m_vertex2, edge->m_radius, transform, point, distance, normal);
    }
    case b2Shape::e_chain:
    {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        if (child < 0 || child + 1 >= chain->m_count)
            return false;
        return SegmentDistance(chain->m_vertices[child], chain->m_vertices[child + 1], chain->m_radius, transform,
                               point, distance, normal);
    }
    default:
        return false;
    }
}
