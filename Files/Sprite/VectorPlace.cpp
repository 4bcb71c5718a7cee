// Where a vector sprite lands: the placing matrix shared by drawing and the
// hit test, the hit test itself, and the bounds the collision code asks for.
#include "Files/Function/Function_Game.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/VectorSpriteInternal.h"
#include "Files/Support/Matrix.h"

namespace
{

// Shape vertices are turned into pixels by one matrix, built from the sprite's origin, scale,
// angle and position. The hit test builds that matrix at position (0, 0), finds the shape by id
// and tests the point against its transformed triangles. The bounds query uses no matrix and
// returns the timeline's own box.
void Translation(Matrix* out, float x, float y)
{
    Matrix_BuildIdentity(out);
    out->m[12] = x;
    out->m[13] = y;
}

void Scaling(Matrix* out, float x, float y)
{
    Matrix_BuildIdentity(out);
    out->m[0] = x;
    out->m[5] = y;
}

void Transform(const Matrix& m, float x, float y, float* outX, float* outY)
{
    *outX = x * m.m[0] + y * m.m[4] + m.m[12];
    *outY = x * m.m[1] + y * m.m[5] + m.m[13];
}

bool SubshapeHit(const VectorSubshape& s, const Matrix& m, float px, float py)
{
    // A subshape without a fill, such as one with only lines, is never hit.
    if (s.fillStyle < 0)
        return false;
    for (int32_t t = 0; t < s.triangleCount; t++)
    {
        float x[3];
        float y[3];
        for (int32_t k = 0; k < 3; k++)
        {
            // The triangle array holds vertex numbers, three per triangle, and each vertex is a
            // pair of floats.
            const uint16_t v = s.triangles[t * 3 + k];
            Transform(m, s.vertices[v * 2], s.vertices[v * 2 + 1], &x[k], &y[k]);
        }
        if (PointInTriangle(px, py, x[0], y[0], x[1], y[1], x[2], y[2]))
            return true;
    }
    return false;
}

} // namespace

void VectorSprite_PlacingMatrix(Matrix* out, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                                float angleDegrees)
{
    Matrix origin;
    Matrix scale;
    Matrix rotate;
    Matrix place;
    Matrix step;
    // The origin is in pixels but vertices are in twentieths, hence the division. With origin 10,
    // scale 2, angle 0 and x 100, a vertex at 400 becomes 400 - 200 = 200, then 20 after scaling,
    // then 120.
    Translation(&origin, -xOrigin / kVectorUnitScale, -yOrigin / kVectorUnitScale);
    Scaling(&scale, kVectorUnitScale * xScale, kVectorUnitScale * yScale);
    Matrix_BuildRotationZ(&rotate, angleDegrees);
    Translation(&place, x, y);
    Matrix_Multiply(&step, &origin, &scale);
    Matrix_Multiply(out, &step, &rotate);
    Matrix_MultiplyTo(out, out, &place);
}

bool VectorSprite_HitTest(const CSprite* sprite, int32_t shapeId, float xOrigin, float yOrigin, float angleDegrees,
                          float xScale, float yScale, float px, float py)
{
    const auto* items = static_cast<const VectorItem*>(sprite->vectorItems);
    const VectorItem* shape = nullptr;
    // The first shape with the id wins; a bitmap with the same id is passed over.
    for (int32_t i = 0; items != nullptr && i < sprite->vectorItemCount && shape == nullptr; i++)
        if (items[i].kind == kVectorItemShape && items[i].id == shapeId)
            shape = &items[i];
    if (shape == nullptr)
        return false;
    Matrix m;
    VectorSprite_PlacingMatrix(&m, xOrigin, yOrigin, 0.0f, 0.0f, xScale, yScale, angleDegrees);
    // Tests the shape's own geometry; display entries, with their transforms and clip layers, play
    // no part. The point must be relative to the sprite's position.
    for (int32_t g = 0; g < shape->groupCount; g++)
        for (int32_t s = 0; s < shape->groups[g].subshapeCount; s++)
            if (SubshapeHit(shape->groups[g].subshapes[s], m, px, py))
                return true;
    return false;
}

bool VectorSprite_Bounds(CSprite* sprite, SpriteBox* out)
{
    const auto* timeline = static_cast<const VectorTimeline*>(sprite->vectorFrames);
    // Without a timeline, out is left untouched. The bounds copied below keep their fractions,
    // unlike the sprite's box, which is truncated at load.
    if (timeline == nullptr)
        return false;
    *out = SpriteBox{timeline->left, timeline->top, timeline->right, timeline->bottom};
    return true;
}
