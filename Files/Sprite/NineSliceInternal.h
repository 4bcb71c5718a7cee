// What the nine-slice geometry and drawing files share.
#pragma once

#include "Files/Sprite/NineSlice.h"

// Where a frame's pixels come from: the texture, the region's position on
// it, the crop rectangle inside the frame (only it has pixels), the page
// pixels per frame pixel and the texel size.
struct NineSliceFrameSource
{
    int32_t textureId;
    float pageX;
    float pageY;
    float cropX;
    float cropY;
    float cropWidth;
    float cropHeight;
    float pageScaleX;
    float pageScaleY;
    float texelWidth;
    float texelHeight;
};

// The source of a wrapped frame; false when its texture does not exist.
bool NineSlice_FrameSource(const CSprite* sprite, int32_t frame, NineSliceFrameSource* out);

// Fills `geometry` for the settings, the wrapped frame and the drawn size:
// records size, frame and sprite, clears dirty and the vertices, then
// builds the triangles (none when the frame's texture is missing or the
// size is not finite).
void NineSlice_BuildInto(NineSliceGeometry* geometry, const CNineSliceData& settings, const CSprite* sprite,
                         int32_t frame, float width, float height);

// Sends `geometry`'s triangles to the vertex batch with the frame's texture.
void NineSlice_SendGeometry(const NineSliceGeometry& geometry, const CSprite* sprite, uint32_t colour, bool topLeft,
                            float x, float y, float angleDegrees, float alpha);
