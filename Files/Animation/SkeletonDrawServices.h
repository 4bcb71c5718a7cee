// The skeleton drawer of the sprite layer and the skeleton collision tests
// of the instance collision code, in the forms their services tables take
// (wired in Files/Run).
#pragma once

#include <cstdint>

class CInstance;
class CSprite;
struct SpriteBox;

// SpriteServices::drawSkeleton: the sprite's skeleton at the current
// skeleton instance's pose, or a temporary one.
bool Skeleton_DrawSprite(CSprite* sprite, uint32_t colour, float frame, float x, float y, float xScale, float yScale,
                         float angle, float alpha);

// CollisionSkeletonServices.
bool Skeleton_CollisionBox(CInstance* owner, float frame, float x, float y, float xScale, float yScale, float angle,
                           SpriteBox* out);
bool Skeleton_CollideInstances(CInstance* a, CInstance* b);
bool Skeleton_CollideMask(CInstance* a, CSprite* shapeB, int32_t frameB, const SpriteBox& boxB, CInstance* b);
bool Skeleton_ContainsPoint(CInstance* instance, float px, float py);
bool Skeleton_IntersectsRect(CInstance* instance, float x1, float y1, float x2, float y2);
bool Skeleton_IntersectsEllipse(CInstance* instance, const SpriteBox& rect);
bool Skeleton_IntersectsLine(CInstance* instance, float x1, float y1, float x2, float y2);
