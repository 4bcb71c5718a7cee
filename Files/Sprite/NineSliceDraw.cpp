// Nine-slice drawing: the frame's source, the cache test, and the
// triangles placed, rotated and coloured into the vertex batch.
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Sprite/NineSliceInternal.h"
#include "Files/Support/Matrix.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t kRgbMask = 0xFFFFFFu;
constexpr int kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;
constexpr int32_t kTriangleVertices = 3;

// (int)(alpha x 255), 255 when larger, 0 when negative (or not a number).
uint32_t AlphaByte(float alpha)
{
    const float scaled = alpha * kAlphaScale;
    // The negated test catches a value that is not a number as well as a negative one; converting
    // either to an unsigned integer would be undefined.
    if (!(scaled >= 0.0f))
        return 0;
    if (scaled > kAlphaScale)
        return 255;
    // The fraction is dropped: alpha 0.5 gives 127.5 and returns 127.
    return uint32_t(scaled);
}

void Translation(Matrix* out, float x, float y)
{
    Matrix_BuildIdentity(out);
    // Elements 12 and 13 carry the x and y offsets, the same places NineSlice_SendGeometry reads
    // when it transforms a point.
    out->m[12] = x;
    out->m[13] = y;
}

// The placement of the cached positions: translate(-origin) x
// rotate(angle) x translate(x, y), the first step left out for a top-left
// placement.
Matrix Placement(const NineSliceGeometry& geometry, bool topLeft, float x, float y, float angleDegrees)
{
    Matrix rotation;
    Matrix_BuildRotationZ(&rotation, angleDegrees);
    Matrix move;
    Translation(&move, x, y);
    Matrix placed;
    // Points are multiplied as rows, so the left factor acts first: turn, then move. Swapping the
    // two would swing the target position around the room's origin.
    Matrix_Multiply(&placed, &rotation, &move);
    // Cached positions are relative to the box's top-left corner, so without the origin step that
    // corner is the pivot.
    if (topLeft)
        return placed;
    Matrix origin;
    Translation(&origin, -geometry.xOrigin, -geometry.yOrigin);
    Matrix result;
    // Moving the scaled origin to zero before the turn makes it the pivot and lands it on (x, y).
    Matrix_Multiply(&result, &origin, &placed);
    return result;
}

} // namespace

// ---- The frame's source -------------------------------------------------------------------

bool NineSlice_FrameSource(const CSprite* sprite, int32_t frame, NineSliceFrameSource* out)
{
    int32_t id = -1;
    *out = NineSliceFrameSource{};
    // A scale of 1 stays in force for a sprite without page entries, and on an axis whose drawn
    // size is not positive.
    out->pageScaleX = 1.0f;
    out->pageScaleY = 1.0f;
    if (sprite->frames != nullptr)
    {
        const TexturePageEntry* entry = sprite->GetFrameEntry(frame);
        if (entry == nullptr)
            return false;
        id = entry->texturePage;
        out->pageX = entry->x;
        out->pageY = entry->y;
        // The crop is the part of the full frame that the page holds. The geometry builder cuts
        // its quads to this rectangle.
        out->cropX = entry->xOffset;
        out->cropY = entry->yOffset;
        out->cropWidth = entry->drawnWidth;
        out->cropHeight = entry->drawnHeight;
        // Guards the division. A frame stored 32 pixels wide but drawn 64 wide gets scale 0.5, so
        // each frame pixel advances half a page pixel.
        if (entry->drawnWidth > 0)
            out->pageScaleX = float(entry->width) / float(entry->drawnWidth);
        if (entry->drawnHeight > 0)
            out->pageScaleY = float(entry->height) / float(entry->drawnHeight);
    }
    else
    {
        // Without page entries the frame is looked up by its texture id, and the crop covers the
        // whole sprite, so nothing inside the frame is cut away.
        id = sprite->GetFrameTextureId(frame);
        out->cropWidth = float(sprite->width);
        out->cropHeight = float(sprite->height);
    }
    // Checked before the slot is read. On false the output may be partly filled, so callers must
    // not use it.
    if (!Texture_Exists(id))
        return false;
    const TextureSlot* slot = Texture_GetSlot(id);
    out->textureId = id;
    // The builder multiplies page positions by these sizes to get texture coordinates.
    out->texelWidth = slot->texelWidth;
    out->texelHeight = slot->texelHeight;
    return true;
}

// ---- Sending triangles ---------------------------------------------------------------------

void NineSlice_SendGeometry(const NineSliceGeometry& geometry, const CSprite* sprite, uint32_t colour, bool topLeft,
                            float x, float y, float angleDegrees, float alpha)
{
    NineSliceFrameSource source;
    // The frame comes from the geometry rather than from the caller, so the texture belongs to the
    // frame the triangles were built for. With no triangles or no usable texture, nothing is sent.
    if (geometry.count <= 0 || !NineSlice_FrameSource(sprite, geometry.frame, &source))
        return;
    GPUTexture* texture = Texture_GetObject(source.textureId);
    // The colour's own top byte is discarded and replaced by the alpha: 0x00336699 with alpha 0.5
    // becomes 0x7F336699.
    const uint32_t vertexColour = (colour & kRgbMask) | AlphaByte(alpha) << kAlphaShift;
    const bool rotated = angleDegrees != 0.0f;
    const Matrix placement = Placement(geometry, topLeft, x, y, angleDegrees);
    // For an unrotated draw these offsets do the same work as the placement matrix, with two
    // additions per vertex.
    const float dx = topLeft ? x : x - geometry.xOrigin;
    const float dy = topLeft ? y : y - geometry.yOrigin;
    const float z = Gfx_GetDepth();
    // Rounded down to whole triangles so that none is split between reservations: a limit of 1000
    // gives 333 x 3 = 999. The minimum of one triangle keeps the step above zero, without which
    // the loop would not advance.
    const int32_t chunk = std::max(1, VertexBatch_GetMaxVertices() / kTriangleVertices) * kTriangleVertices;
    for (int32_t first = 0; first < geometry.count; first += chunk)
    {
        const int32_t n = std::min(chunk, geometry.count - first);
        auto* out = static_cast<TexturedVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleList, texture, kVertexStrideTextured, n));
        // A failed reservation ends the draw. Chunks written earlier stay in the batch.
        if (out == nullptr)
            return;
        for (int32_t i = 0; i < n; i++)
        {
            const NineSlicePoint p = geometry.positions[first + i];
            const NineSlicePoint t = geometry.texCoords[first + i];
            float px = p.x + dx;
            float py = p.y + dy;
            if (rotated)
            {
                const float* m = placement.m;
                // The point is treated as (x, y, 0, 1), so the matrix's third row drops out. Depth
                // is not transformed; z comes from the current drawing depth.
                px = p.x * m[0] + p.y * m[4] + m[12];
                py = p.x * m[1] + p.y * m[5] + m[13];
            }
            out[i] = TexturedVertex{t.x, t.y, vertexColour, px, py, z};
        }
    }
}

// ---- CNineSliceData drawing ----------------------------------------------------------------

bool CNineSliceData::CacheMatches(int32_t frame, const CSprite* sprite, float width, float height) const
{
    // Sizes are compared exactly, which works because BuildGeometry stores the requested width and
    // height unchanged. The frame must already be wrapped, and the sprite is recognised by its
    // index, not its address.
    return !geometry.dirty && geometry.width == width && geometry.height == height && geometry.frame == frame &&
           geometry.spriteIndex == sprite->index;
}

void CNineSliceData::BuildGeometry(int32_t frame, const CSprite* sprite, float width, float height)
{
    // Clears the dirty flag and restarts the vertex count, while the arrays keep their capacity
    // for the next build.
    NineSlice_BuildInto(&geometry, *this, sprite, frame, width, height);
}

void CNineSliceData::DrawGeometry(uint32_t colour, const CSprite* sprite, bool topLeft, float x, float y,
                                  float angleDegrees, float alpha)
{
    // Expects the cache to have been built for this sprite; DrawCached makes sure of that before
    // calling.
    NineSlice_SendGeometry(geometry, sprite, colour, topLeft, x, y, angleDegrees, alpha);
}

void CNineSliceData::DrawCached(uint32_t colour, int32_t frame, CSprite* sprite, float x, float y, float width,
                                float height, float angleDegrees, float alpha, bool topLeft)
{
    // Wrapped before the comparison because the cache records the wrapped number. With the raw
    // one, an out-of-range frame would rebuild on every draw.
    const int32_t wrapped = sprite->WrapFrame(frame);
    if (!CacheMatches(wrapped, sprite, width, height))
        BuildGeometry(wrapped, sprite, width, height);
    DrawGeometry(colour, sprite, topLeft, x, y, angleDegrees, alpha);
}

void CNineSliceData::Draw(uint32_t colour, int32_t frame, CSprite* sprite, float x, float y, float width, float height,
                          float angleDegrees, float alpha, bool topLeft)
{
    // The null test must stay first, as the others read the sprite. The later steps also rely on
    // there being at least one frame to wrap to.
    if (sprite == nullptr || sprite->spriteType != kSpriteTypeBitmap || sprite->frameCount <= 0)
        return;
    if (!AllStretch())
    {
        DrawCached(colour, frame, sprite, x, y, width, height, angleDegrees, alpha, topLeft);
        return;
    }
    // Stretch-only settings leave the cache alone: nine quads built into a
    // scratch geometry whose arrays are reused from draw to draw.
    static NineSliceGeometry s_scratch = {};
    // The scratch is shared by all nine-slice objects, so it is rebuilt on each draw and sent at
    // once, before another object can overwrite it.
    NineSlice_BuildInto(&s_scratch, *this, sprite, sprite->WrapFrame(frame), width, height);
    NineSlice_SendGeometry(s_scratch, sprite, colour, topLeft, x, y, angleDegrees, alpha);
}

bool NineSlice_DrawSprite(CSprite* sprite, uint32_t colour, int32_t frame, float x, float y, float width, float height,
                          float angleDegrees, float alpha, bool topLeft)
{
    // False tells the caller that these settings did not handle the sprite. Once settings exist
    // the answer is true, even if Draw leaves early and sends nothing.
    if (sprite == nullptr || sprite->nineSlice == nullptr)
        return false;
    sprite->nineSlice->Draw(colour, frame, sprite, x, y, width, height, angleDegrees, alpha, topLeft);
    return true;
}
