// The place at a fraction of a path's length, and drawing a path as a line
// strip.
#include <algorithm>
#include <cmath>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Option/Options.h"
#include "Files/Path/Path.h"

namespace
{
// One drawn vertex per this many pixels of path length.
constexpr float kPathDrawPixelsPerVertex = 4.0f;
// Strips of this many segments or more are not drawn (their count would not
// fit the vertex count).
constexpr float kPathDrawMaxSegments = 2147483520.0f;
// The speed factor of a path without curve points.
constexpr float kPathEmptySpeed = 100.0f;

PathServices s_Services = {};
} // namespace

void CPathData::GetPosition(float t, float* x, float* y, float* speed) const
{
    if (curvePointCount == 0)
    {
        *x = 0.0f;
        *y = 0.0f;
        *speed = kPathEmptySpeed;
        return;
    }
    if (curvePointCount == 1 || totalLength == 0.0f || t <= 0.0f)
    {
        *x = curvePoints[0].x;
        *y = curvePoints[0].y;
        *speed = curvePoints[0].speed;
        return;
    }
    if (t >= 1.0f)
    {
        const PathCurvePoint& last = curvePoints[curvePointCount - 1];
        *x = last.x;
        *y = last.y;
        *speed = last.speed;
        return;
    }
    const float l = t * totalLength;
    int32_t k = 0;
    while (k < curvePointCount - 2 && !(l < curvePoints[k + 1].length))
        k++;
    const PathCurvePoint& a = curvePoints[k];
    const PathCurvePoint& b = curvePoints[k + 1];
    const float segment = b.length - a.length;
    if (segment == 0.0f)
    {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    const float f = (l - a.length) / segment;
    *x = a.x + (b.x - a.x) * f;
    *y = a.y + (b.y - a.y) * f;
    *speed = a.speed + (b.speed - a.speed) * f;
}

float CPathData::XPosition(float t) const
{
    float x;
    float y;
    float speed;
    GetPosition(t, &x, &y, &speed);
    return x;
}

float CPathData::YPosition(float t) const
{
    float x;
    float y;
    float speed;
    GetPosition(t, &x, &y, &speed);
    return y;
}

float CPathData::SpeedAt(float t) const
{
    float x;
    float y;
    float speed;
    GetPosition(t, &x, &y, &speed);
    return speed;
}

int32_t CPathData::DrawVertexCount() const
{
    // Rounded to the nearest whole number, ties to even (the default mode).
    const float m = std::nearbyint(totalLength / kPathDrawPixelsPerVertex);
    if (!(m >= 1.0f) || !(m < kPathDrawMaxSegments))
        return 0;
    const auto count = static_cast<int32_t>(m);
    return closed != 0 ? count + 1 : count;
}

namespace
{
// Walks the drawn strip: vertex i lies at fraction i / count, the fraction
// accumulated by adding 1 / count per vertex.
struct StripCursor
{
    float offsetX;
    float offsetY;
    float depth;
    uint32_t colour;
    float step;
    float t;
};

StripCursor StartStrip(const CPathData& path, bool absolute, float x, float y, float depth, uint32_t colour,
                       int32_t count)
{
    StripCursor cursor = {0.0f, 0.0f, depth, colour, 1.0f / float(count), 0.0f};
    if (!absolute)
    {
        cursor.offsetX = x - path.XPosition(0.0f);
        cursor.offsetY = y - path.YPosition(0.0f);
    }
    return cursor;
}

void WriteStrip(const CPathData& path, StripCursor* cursor, ColouredVertex* out, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
    {
        float px;
        float py;
        float speed;
        path.GetPosition(cursor->t, &px, &py, &speed);
        out[i] = {px + cursor->offsetX, py + cursor->offsetY, cursor->depth, cursor->colour};
        cursor->t += cursor->step;
    }
}
} // namespace

void CPathData::FillDrawVertices(bool absolute, float x, float y, float depth, uint32_t colour,
                                 ColouredVertex* out) const
{
    const int32_t count = DrawVertexCount();
    if (count == 0)
        return;
    StripCursor cursor = StartStrip(*this, absolute, x, y, depth, colour, count);
    WriteStrip(*this, &cursor, out, count);
}

void CPathData::Draw(bool absolute, float x, float y) const
{
    const int32_t count = DrawVertexCount();
    if (count == 0)
        return;
    const uint32_t colour = s_Services.drawColour != nullptr ? s_Services.drawColour() : Options_DrawColour();
    TextureSlot* white = Gfx_GetWhiteTextureSlot();
    GPUTexture* texture = white != nullptr ? white->texture : nullptr;
    StripCursor cursor = StartStrip(*this, absolute, x, y, Gfx_GetDepth(), colour, count);
    // Line strips never join a batch, so a strip longer than the batch takes
    // goes in pieces that each repeat the previous piece's last vertex.
    ColouredVertex joint = {};
    int32_t written = 0;
    while (written < count)
    {
        const int32_t carried = written > 0 ? 1 : 0;
        const int32_t fresh = std::min(count - written, kVertexBatchMaxVertices - carried);
        auto* out = static_cast<ColouredVertex*>(
            VertexBatch_Reserve(kPrimitiveLineStrip, texture, kVertexStrideColoured, fresh + carried));
        if (out == nullptr)
            return;
        if (carried != 0)
            out[0] = joint;
        WriteStrip(*this, &cursor, out + carried, fresh);
        joint = out[carried + fresh - 1];
        written += fresh;
    }
}

void Path_SetServices(const PathServices* services)
{
    s_Services = services != nullptr ? *services : PathServices{};
}

const PathServices& Path_Services()
{
    return s_Services;
}
