// What the vector-sprite files share among themselves.
#pragma once

#include "Files/Sprite/VectorBodyReader.h"
#include "Files/Sprite/VectorSprite.h"

// What item reading needs to know of the body around it.
struct VectorBodyContext
{
    uint32_t version;
    const uint8_t* jpegTables; // null when none
    uint32_t jpegLength;
    int32_t entryCount; // texture-page entries of the sprite
};

// Reads `count` items into `items` (zeroed by the caller); false on a bad
// body, with what was built left in the items for VectorItems_Free.
bool VectorItems_Read(VectorBodyReader& reader, const VectorBodyContext& context, VectorItem* items, int32_t count);
void VectorItems_Free(VectorItem* items, int32_t count);

// The collision-mask header the timeline carries before its frames.
struct VectorMaskHeader
{
    int32_t count;
    int32_t width;
    int32_t height;
};
// Reads the timeline; every display entry's item index is checked against
// `itemCount`. The masks themselves are left at the reader's position.
bool VectorTimeline_Read(VectorBodyReader& reader, int32_t itemCount, VectorTimeline* timeline,
                         VectorMaskHeader* masks);
void VectorTimeline_Free(VectorTimeline* timeline);

// Makes a gradient style's texture (nothing for unknown types).
void VectorGradient_CreateTexture(VectorFillStyle* style);
// Decodes a bitmap item stored in the body (image, alpha and colour-table
// bytes) into its texture. False for counts that do not fit the image (a
// bad body); a decoder's failure only leaves the item without a texture.
struct VectorBitmapBytes
{
    int32_t type;
    int32_t width;
    int32_t height;
    const uint8_t* image;
    uint32_t imageLength;
    const uint8_t* alpha;
    uint32_t alphaLength;
    const uint8_t* palette;
    uint32_t paletteLength;
};
bool VectorBitmap_Decode(VectorItem* item, const VectorBitmapBytes& bytes, const VectorBodyContext& context);

// The active sprite's placing matrix (row vectors): translate(-origin /
// 0.05) x scale(0.05 x scales) x rotate(angle) x translate(x, y).
struct Matrix;
void VectorSprite_PlacingMatrix(Matrix* out, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                                float angleDegrees);
