// What the instance loop asks of a sprite's collision shape, answered from
// the sprite table.
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"

// Looks the sprite up afresh on each call and copies plain values out, so the caller gets no
// sprite pointer to keep; for an unknown index the output is left untouched.
bool Sprite_CollisionShape(int32_t index, InstanceSpriteShape* out)
{
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return false;
    out->box = InstanceBox{sprite->bboxLeft, sprite->bboxTop, sprite->bboxRight, sprite->bboxBottom};
    out->xOrigin = sprite->xOrigin;
    out->yOrigin = sprite->yOrigin;
    out->precise = sprite->precise;
    out->nineSlice = sprite->NineSliceEnabled();
    return true;
}

bool Sprite_NineSliceBox(int32_t index, float xScale, float yScale, InstanceBox* out)
{
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return false;
    // The box is relative to the sprite's origin, so the instance's position is not part of it.
    const SpriteBox box = sprite->GetNineSliceBBox(xScale, yScale);
    *out = InstanceBox{box.left, box.top, box.right, box.bottom};
    return true;
}
