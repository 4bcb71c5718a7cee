// Collision tests between instances and shapes.
//
// Every test runs a cascade from cheap to exact: the instance's axis-aligned
// box (with the tolerance below), then the oriented box by separating axes
// when the shape sprite asks for rotated-box collision, then the per-pixel
// mask tests of Files/Sprite/SpriteCollision.h when precise collision is
// asked for and the shape has it. Missing sprites, sprites without frames and
// destroyed instances never collide; nothing here reports an error.
//
// The shape sprite of an instance is its mask sprite when the mask index is
// >= 0, else its sprite.
//
// The per-instance tests are CInstance::CollidePoint / CollideRect /
// CollideEllipse / CollideLine and CInstance::GetOrientedBox (declared in
// Files/Code/Instance.h, built in Files/Object/Collision*.cpp).
//
// Main thread only; nothing here takes a lock.
#pragma once

#include <cstdint>

class CInstance;
class CSprite;
struct SpriteBox;

// ---- Numbers ---------------------------------------------------------------------

// Right and bottom edges of an instance box count as right + t, bottom + t.
constexpr float kCollisionToleranceWholePixels = 1.0f; // the whole-pixel rounding option is set
constexpr float kCollisionToleranceFractional = -0.00001f;
// The skeleton test's right and bottom margin for the other instance's box.
constexpr float kCollisionSkeletonOtherMargin = 1.0f;

constexpr int32_t kOrientedBoxCorners = 4;
constexpr int32_t kOrientedBoxAxes = 2;

// ---- Oriented boxes --------------------------------------------------------------

struct CollisionPoint
{
    float x;
    float y;
};

// Four corners: (left, top), (right, top), (right, bottom), (left, bottom)
// of the local box, each rotated and placed. Also used for plain rectangles
// given as corners.
struct OrientedBox
{
    CollisionPoint corners[kOrientedBoxCorners];
};

// The corners of the rectangle (x1, y1), (x2, y1), (x2, y2), (x1, y2).
OrientedBox OrientedBox_FromRect(float x1, float y1, float x2, float y2);

// Separating axes on 32-bit floats; touching projections count as separate.
bool OrientedBox_Overlaps(const OrientedBox& a, const OrientedBox& b);
// Strictly inside on both axes of the box.
bool OrientedBox_ContainsPoint(const OrientedBox& box, float px, float py);
// The box's two axes only (after scaling x by |ry / rx|).
bool OrientedBox_OverlapsEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry);
// The box's two axes and the segment's normal.
bool OrientedBox_OverlapsSegment(const OrientedBox& box, float x1, float y1, float x2, float y2);

// Whether (px, py) lies in the ellipse inscribed in `e` (double precision).
bool Ellipse_ContainsPoint(const SpriteBox& e, double px, double py);

// ---- Instances ---------------------------------------------------------------------

// 1.0 with the whole-pixel rounding option, else -0.00001.
float Collision_Tolerance();

// The instance's shape sprite when it exists and has frames; null otherwise.
CSprite* Collision_ShapeSprite(const CInstance* instance);

// Makes the instance box current: the skeleton's box for an instance with a
// skeleton state (when the skeleton hooks give one), else Compute_BoundingBox
// (index updated) when flag 0x8 is set.
void Collision_PrepareBox(CInstance* instance);

// Whether a and b collide; with `refresh`, out-of-date boxes are recomputed
// first. Timed as the profiler entry "Collision_Instance".
bool Collision_Instance(CInstance* a, CInstance* b, bool refresh);

// ---- Skeleton tests --------------------------------------------------------------

// Instances with a skeleton state test against the skeleton's bounds and
// attachments; filled by Wire_CollisionSkeletonServices (Files/Run/Wiring.h).
// Each member may be null: that test is not available, and
// the instance is then tested as any other (its box and shape sprite).
// Collision_Instance takes the skeleton path only when `boundingBox` and the
// final test it needs (`collideSkeletons` or `collideMask`) are both set.
struct CollisionSkeletonServices
{
    // The skeleton's box in room space for the given frame, position, scales
    // and angle, with `owner` the current skeleton owner during the call;
    // false when no box was computed.
    bool (*boundingBox)(CInstance* owner, float frame, float x, float y, float xScale, float yScale, float angle,
                        SpriteBox* out);
    // Skeleton against skeleton: both instances' image indices, positions,
    // scales and angles.
    bool (*collideSkeletons)(CInstance* a, CInstance* b);
    // a's skeleton against b's shape sprite mask (b's box, b's frame).
    bool (*collideMask)(CInstance* a, CSprite* shapeB, int32_t frameB, const SpriteBox& boxB, CInstance* b);
    // One-instance tests with the instance's image index, position, scales
    // and angle.
    bool (*containsPoint)(CInstance* instance, float px, float py);
    bool (*intersectsRect)(CInstance* instance, float x1, float y1, float x2, float y2);
    bool (*intersectsEllipse)(CInstance* instance, const SpriteBox& rect);
    bool (*intersectsLine)(CInstance* instance, float x1, float y1, float x2, float y2);
};

// Copies the table; null restores "nothing available".
void Collision_SetSkeletonServices(const CollisionSkeletonServices* services);
const CollisionSkeletonServices& Collision_SkeletonServices();

// The precise point test of an instance (CInstance::CollidePoint with the
// mask), for the instance commands' position queries.
bool Collision_PointPrecise(CInstance* instance, float x, float y);

// interface settled
