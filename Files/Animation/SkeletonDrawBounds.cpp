// The outlines of a skeleton's bounds: its rectangle, then every bounding
// polygon, as lines in the draw colour at the current depth.
#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonDrawInternal.h"

#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Shader/Shader.h"

namespace
{

constexpr int kLineVertices = 2;

// With a user shader the line goes to the batch as textured vertices, so
// the shader sees the layout it expects.
void Line(float x1, float y1, float x2, float y2)
{
    if (g_ShaderSelection.requested == nullptr)
    {
        Draw_Line(x1, y1, x2, y2);
        return;
    }
    TextureSlot* white = Gfx_GetWhiteTextureSlot();
    auto* out = static_cast<TexturedVertex*>(VertexBatch_Reserve(
        kPrimitiveLineList, white != nullptr ? white->texture : nullptr, kVertexStrideTextured, kLineVertices));
    if (out == nullptr)
        return;
    const uint32_t colour = Draw_GetColour();
    const float z = Gfx_GetDepth();
    out[0] = TexturedVertex{0.0f, 0.0f, colour, x1, y1, z};
    out[1] = TexturedVertex{0.0f, 0.0f, colour, x2, y2, z};
}

} // namespace

void SkeletonDraw_BoundsLines(const SkelBounds* bounds)
{
    if (bounds == nullptr)
        return;
    Line(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
    Line(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
    Line(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
    Line(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
    for (const SkelVec<float>& polygon : bounds->polygons)
    {
        const size_t count = polygon.size() / 2;
        for (size_t i = 0; i < count; i++)
        {
            const size_t next = (i + 1) % count;
            Line(polygon[i * 2], polygon[i * 2 + 1], polygon[next * 2], polygon[next * 2 + 1]);
        }
    }
}

void CSkeletonResource::DrawBounds(const SkelBounds* bounds)
{
    SkeletonDraw_BoundsLines(bounds);
}
