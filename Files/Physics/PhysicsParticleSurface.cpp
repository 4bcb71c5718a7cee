// A point's distance to the surface of a shape's child, as the kit measures
// it for particles: from the shape's geometry without its skin (negative
// inside a circle or polygon; edges and chain links have no inside).
//
// - Circle: distance to the centre less the radius, normal away from the
//   centre (none at the centre itself).
// - Polygon: the largest distance beyond one of its faces, along that
//   face's normal, unless a vertex lies nearer than that (then the vertex's
//   distance and direction). Outside a corner this is less than the true
//   distance.
// - Edge or chain link: distance to the nearest point of the segment,
//   normal from there (none on the segment itself).
// Nothing here can make the rigid-body library assert.
#include "Files/Physics/PhysicsParticleStepInternal.h"

#include <cmath>

namespace
{

b2Vec2 UnitOrZero(b2Vec2 v, float length)
{
    return length > 0.0f ? (1.0f / length) * v : b2Vec2(0.0f, 0.0f);
}

void CircleDistance(const b2CircleShape* circle, const b2Transform& transform, b2Vec2 point, float* distance,
                    b2Vec2* normal)
{
    const b2Vec2 d = point - (transform.p + b2Mul(transform.q, circle->m_p));
    const float length = d.Length();
    *distance = length - circle->m_radius;
    *normal = UnitOrZero(d, length);
}

void SegmentDistance(b2Vec2 a, b2Vec2 b, const b2Transform& transform, b2Vec2 point, float* distance, b2Vec2* normal)
{
    const b2Vec2 v1 = b2Mul(transform, a);
    const b2Vec2 v2 = b2Mul(transform, b);
    b2Vec2 d = point - v1;
    const b2Vec2 s = v2 - v1;
    const float along = b2Dot(d, s);
    if (along > 0.0f)
    {
        const float squared = b2Dot(s, s);
        if (along > squared)
            d = point - v2;
        else
            d -= (along / squared) * s;
    }
    const float length = d.Length();
    *distance = length;
    *normal = UnitOrZero(d, length);
}

bool PolygonDistance(const b2PolygonShape* polygon, const b2Transform& transform, b2Vec2 point, float* distance,
                     b2Vec2* normal)
{
    const int32_t count = polygon->m_count;
    if (count < 3)
        return false;
    const b2Vec2 local = b2MulT(transform.q, point - transform.p);
    float largest = -b2_maxFloat;
    b2Vec2 direction = local;
    for (int32_t i = 0; i < count; ++i)
    {
        const float beyond = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
        if (beyond > largest)
        {
            largest = beyond;
            direction = polygon->m_normals[i];
        }
    }
    if (!(largest > 0.0f))
    {
        *distance = largest;
        *normal = b2Mul(transform.q, direction);
        return true;
    }
    float nearestSquared = largest * largest;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 d = local - polygon->m_vertices[i];
        const float squared = d.LengthSquared();
        if (nearestSquared > squared)
        {
            direction = d;
            nearestSquared = squared;
        }
    }
    *distance = std::sqrt(nearestSquared);
    b2Vec2 turned = b2Mul(transform.q, direction);
    turned.Normalize();
    *normal = turned;
    return true;
}

} // namespace

bool PhysicsParticles_SurfaceDistance(const b2Shape* shape, int32_t child, const b2Transform& transform, b2Vec2 point,
                                      float* distance, b2Vec2* normal)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        CircleDistance(static_cast<const b2CircleShape*>(shape), transform, point, distance, normal);
        return true;
    case b2Shape::e_polygon:
        return PolygonDistance(static_cast<const b2PolygonShape*>(shape), transform, point, distance, normal);
    case b2Shape::e_edge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        SegmentDistance(edge->m_vertex1, edge->m_vertex2, transform, point, distance, normal);
        return true;
    }
    case b2Shape::e_chain:
    {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        if (child < 0 || child + 1 >= chain->m_count)
            return false;
        SegmentDistance(chain->m_vertices[child], chain->m_vertices[child + 1], transform, point, distance, normal);
        return true;
    }
    default:
        return false;
    }
}
