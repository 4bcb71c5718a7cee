// The pieces of skeleton drawing, bounds and collision that work on kit
// objects alone: the blend table, the tint uniform cache, the drawing of a
// posed skeleton, the slot containment tests and the polygon tests.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Animation/SkeletonKit.h"

struct Shader;

// ---- Blend factors -------------------------------------------------------------------

struct SkeletonBlendFactors
{
    uint32_t source;
    uint32_t destination;
};
// The factors a slot draws with while the blend-mode switch is on.
SkeletonBlendFactors SkeletonDraw_BlendFactors(SkelBlend blend, bool premultiplied);

// ---- Tint uniform cache --------------------------------------------------------------

constexpr const char* kSkeletonTintUniform = "vl_SpineTintBlackColour";

struct SkeletonTintCache
{
    const Shader* shader = nullptr; // the shader seen by the last draw
    int32_t handle = -1;            // its tint uniform, -1 when it has none
    float sent[4] = {};
    bool forceSend = true;
};
SkeletonTintCache& SkeletonDraw_TintCache();
// Back to nothing seen (a new shader table, tests).
void SkeletonDraw_ResetTintCache();
// The draw's shader: a different one is looked up and forces the next send.
void SkeletonTint_SeeShader(SkeletonTintCache* cache, const Shader* shader, int32_t handle);
// True when `values` must be sent (they differ from the last sent, or a
// send is forced); the cache then takes them as sent.
bool SkeletonTint_TakeValues(SkeletonTintCache* cache, const float values[4]);

// ---- Drawing -------------------------------------------------------------------------

// Draws a posed skeleton into the vertex batch (see CSkeletonResource::
// DrawSkeleton); `clipper` is made on the first clipping attachment met.
void SkeletonDraw_Posed(SkelSkeleton* skeleton, bool premultiplied, SkelClipper** clipper, uint32_t colour,
                        float alpha);
// The lines of the bounds' rectangle and polygons in the draw colour.
void SkeletonDraw_BoundsLines(const SkelBounds* bounds);

// ---- Geometry ------------------------------------------------------------------------

// Whether the slot's current attachment holds the point (regions and meshes
// by their triangles' winding, bounding boxes by their polygon).
bool SkeletonGeom_SlotContains(const SkelSlot* slot, float px, float py);
// The slots whose attachments hold the point, the last drawn first.
void SkeletonGeom_SlotsAt(const SkelSkeleton* skeleton, float px, float py, std::vector<const SkelSlot*>* out);
// Whether a rectangle's diagonal or edges cross a bounding polygon, or one
// of the two lies wholly inside the other.
bool SkeletonGeom_RectHits(const SkelBounds* bounds, float x1, float y1, float x2, float y2);
// Whether a polygon of `other` crosses or lies inside one of `bounds`, or
// one of `bounds` lies inside one of `other`.
bool SkeletonGeom_BoundsMeet(const SkelBounds* bounds, const SkelBounds* other);
