// Circles, ellipses and rounded rectangles, all drawn from the circle table.
#include "Files/Graphics/DrawPrimitives.h"

#include "Files/Graphics/DrawPrimitivesInternal.h"
#include "Files/Graphics/DrawingDepth.h"

#include <algorithm>
#include <cmath>

namespace
{

// Builds ellipses and rounded rectangles from the shared circle table and writes them straight
// into the vertex batch. The public calls only choose the colour words: the plain ones use the
// draw colour as it stands, the Colour ones put the draw alpha on their arguments. Circles are
// passed on as the ellipse of their bounding square. The builders read table entries 0 to the
// precision inclusive, so the last entry has to match the first for a curve to close.
constexpr int kQuarters = 4;
// Centre, the arcs' n + 4 points and the closing point.
constexpr int kRoundRectExtraVertices = 6;

void EllipseWords(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2)
{
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    // Absolute values let the two corners come in either order.
    const float rx = std::fabs(x1 - x2) / 2.0f;
    const float ry = std::fabs(y1 - y2) / 2.0f;
    const int32_t n = Draw_GetCirclePrecision();
    const float z = Gfx_GetDepth();
    GPUTexture* white = Draw_WhiteTexture();
    if (outline)
    {
        // One point more than there are sides, so that the strip returns to its start. The centre
        // colour plays no part in an outline.
        auto* out = static_cast<ColouredVertex*>(
            VertexBatch_Reserve(kPrimitiveLineStrip, white, kVertexStrideColoured, n + 1));
        if (out == nullptr)
            return;
        for (int32_t k = 0; k <= n; ++k)
            Draw_PutColoured(&out[k], cx + Draw_CircleCos(k) * rx, cy + Draw_CircleSin(k) * ry, z, edge);
        return;
    }
    // Each side is a separate triangle of the centre and two neighbouring edge points: 72 vertices
    // at the default precision of 24.
    auto* out = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, white, kVertexStrideColoured, 3 * n));
    if (out == nullptr)
        return;
    for (int32_t k = 0; k < n; ++k)
    {
        Draw_PutColoured(&out[3 * k], cx, cy, z, centre);
        Draw_PutColoured(&out[3 * k + 1], cx + Draw_CircleCos(k) * rx, cy + Draw_CircleSin(k) * ry, z, edge);
        Draw_PutColoured(&out[3 * k + 2], cx + Draw_CircleCos(k + 1) * rx, cy + Draw_CircleSin(k + 1) * ry, z, edge);
    }
}

void RoundRectWords(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2,
                    float cornerWidth, float cornerHeight)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // Must follow the swaps, so that the larger edge is the one moved: 10 becomes 10.01, while
    // 10.5 stays.
    if (std::floor(x2) == x2)
        x2 += kDrawPixelNudge;
    if (std::floor(y2) == y2)
        y2 += kDrawPixelNudge;
    const float w = x2 - x1;
    const float h = y2 - y1;
    // Corner sizes are the full width and height of the arcs, not radii. Without the cap, dx or dy
    // would turn negative and opposite arcs would cross.
    const float cw = std::min(cornerWidth, w);
    const float ch = std::min(cornerHeight, h);
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    // Distance from the middle to the arc centres: width 100 with corners 20 wide gives 50 - 10 =
    // 40, and the arc radius of 10 then reaches the edge.
    const float dx = w / 2.0f - cw / 2.0f;
    const float dy = h / 2.0f - ch / 2.0f;
    const int32_t n = Draw_GetCirclePrecision();
    // Exact because the precision is a multiple of 4. With n = 24, q is 6 and each quarter has 7
    // points, so 28 points, the centre and the closing point fill the 30 reserved.
    const int32_t q = n / kQuarters;
    const int32_t count = n + kRoundRectExtraVertices;
    auto* out = static_cast<TexturedVertex*>(VertexBatch_Reserve(
        outline ? kPrimitiveLineStrip : kPrimitiveTriangleFan, Draw_WhiteTexture(), kVertexStrideTextured, count));
    if (out == nullptr)
        return;
    const float z = Gfx_GetDepth();
    // Arc centres in the order the table's quarters run: +x+y, -x+y, -x-y, +x-y.
    const float arcX[kQuarters] = {cx + dx, cx - dx, cx - dx, cx + dx};
    const float arcY[kQuarters] = {cy + dy, cy + dy, cy - dy, cy - dy};
    Draw_PutTextured(&out[0], cx, cy, z, centre);
    int32_t at = 1;
    for (int quarter = 0; quarter < kQuarters; ++quarter)
    {
        // Both ends are included, so neighbouring quarters share a table entry but place it around
        // different centres; the gap between those two points is the straight side.
        for (int32_t k = quarter * q; k <= (quarter + 1) * q; ++k)
            Draw_PutTextured(&out[at++], arcX[quarter] + Draw_CircleCos(k) * cw / 2.0f,
                             arcY[quarter] + Draw_CircleSin(k) * ch / 2.0f, z, edge);
    }
    out[at] = out[1];
    // A line strip must not start at the centre, so slot 0 repeats the first arc point and the
    // first segment has no length.
    if (outline)
        out[0] = out[1];
}

} // namespace

void Draw_Circle(bool outline, float x, float y, float radius)
{
    Draw_Ellipse(outline, x - radius, y - radius, x + radius, y + radius);
}

void Draw_CircleColour(uint32_t centre, uint32_t edge, bool outline, float x, float y, float radius)
{
    Draw_EllipseColour(centre, edge, outline, x - radius, y - radius, x + radius, y + radius);
}

void Draw_Ellipse(bool outline, float x1, float y1, float x2, float y2)
{
    EllipseWords(Draw_GetColour(), Draw_GetColour(), outline, x1, y1, x2, y2);
}

void Draw_EllipseColour(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2)
{
    EllipseWords(DrawColour_WithDrawAlpha(centre), DrawColour_WithDrawAlpha(edge), outline, x1, y1, x2, y2);
}

void Draw_RoundRect(bool outline, float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight)
{
    RoundRectWords(Draw_GetColour(), Draw_GetColour(), outline, x1, y1, x2, y2, cornerWidth, cornerHeight);
}

void Draw_RoundRectColour(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2,
                          float cornerWidth, float cornerHeight)
{
    RoundRectWords(DrawColour_WithDrawAlpha(centre), DrawColour_WithDrawAlpha(edge), outline, x1, y1, x2, y2,
                   cornerWidth, cornerHeight);
}
