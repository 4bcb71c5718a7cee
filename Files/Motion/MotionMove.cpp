// Single moves of the calling instance: random placement, snapping,
// wrapping, motion towards a point, setting and adding motion.
#include "Files/Code/RuntimeError.h"
#include "Files/Motion/Motion.h"
#include "Files/Motion/MotionInternal.h"
#include "Files/Room/Room.h"
#include "Files/Run/CollisionQuery.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Random.h"

#include <cmath>

namespace
{
// The range of candidate positions that keeps the shape's box inside the
// room: origins x0, y0 and widths xr, yr (possibly negative for a box wider
// than the room; Random_Int takes the absolute value).
struct RandomRange
{
    int32_t x0;
    int32_t xr;
    int32_t y0;
    int32_t yr;
};

RandomRange RangeFor(CInstance* self, const CRoomRecord* room)
{
    // Without a valid sprite or mask there is no box to keep inside, so the origin may land
    // anywhere in the room.
    RandomRange range = {0, room->width, 0, room->height};
    if (!Sprite_IsValid(self->spriteIndex) && !Sprite_IsValid(self->maskIndex))
        return range;
    // The sums below use the box's offsets from the position, so a stale box must be recomputed
    // first.
    if ((self->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(self, true);
    const double x = self->x;
    const double y = self->y;
    // x - bboxLeft is the origin's distance from the box's left edge, so an origin at x0 puts that
    // edge at 0. With x 100, a box from 90 to 120 and a room 640 wide, x0 is 10, the highest
    // origin is 620 and xr is 610.
    range.x0 = int32_t(Motion_Nearest(x - self->bboxLeft));
    range.xr = int32_t(Motion_Nearest(room->width + x - self->bboxRight)) - range.x0;
    range.y0 = int32_t(Motion_Nearest(y - self->bboxTop));
    range.yr = int32_t(Motion_Nearest(room->height + y - self->bboxBottom)) - range.y0;
    return range;
}

int32_t SnapDown(int32_t value, int32_t snap)
{
    if (snap < 1)
        return value;
    // The floor rounds towards minus infinity, so negative values also go down: -5 with snap 16
    // gives -16, where integer division would give 0.
    return int32_t(snap * std::floor(double(value) / double(snap)));
}

float SnapNearest(float value, float snap)
{
    // Written as a negation so that a NaN snap also leaves the value alone.
    if (!(snap > 0.0f))
        return value;
    // Halfway cases go to the even multiple: with snap 16, both 24 (1.5) and 40 (2.5) become 32.
    return float(Motion_Nearest(double(value) / snap) * snap);
}

bool OffGrid(double value, double snap)
{
    // Measures the distance to the nearest multiple on either side. A snap of 0 or less puts no
    // condition on that axis.
    return snap > 0.0 && std::fabs(value - Motion_Nearest(value / snap) * snap) >= kMotionSnapTolerance;
}
} // namespace

bool Motion_IsInstance(const CInstance* self)
{
    return self != nullptr && self->kind == kObjectKindInstance;
}

bool Motion_CheckInstance(const CInstance* self)
{
    if (Motion_IsInstance(self))
        return true;
    RaiseRuntimeError("%s", kMotionErrorNotInstance);
    return false;
}

void Motion_StepOffset(double degrees, double length, double* dx, double* dy)
{
    // The sine is negated below because room y grows downwards while directions turn
    // counter-clockwise, so 90 degrees gives a negative dy.
    const double radians = degrees * kMotionPi / kMotionHalfTurn;
    *dx = length * std::cos(radians);
    *dy = -length * std::sin(radians);
}

double Motion_Nearest(double v)
{
    return std::nearbyint(v); // the default rounding mode: ties to even
}

float Motion_PointDirection(float x, float y, float px, float py)
{
    const double dx = double(px) - x;
    const double dy = double(py) - y;
    // Straight up and down get exact results, free of rounding through pi; two equal points give
    // 0.
    if (dx == 0.0)
        return dy > 0.0 ? 270.0f : (dy < 0.0 ? 90.0f : 0.0f);
    const double a = std::atan2(dy, dx) * kMotionHalfTurn / kMotionPi;
    // atan2 sees y pointing down, so its sign is flipped and the result brought into 0 to 360: dx
    // 1, dy 1 gives a = 45 and returns 315, while dy -1 gives -45 and returns 45.
    return float(a <= 0.0 ? -a : kMotionFullTurn - a);
}

void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr || !Motion_CheckInstance(self))
        return;
    const RandomRange range = RangeFor(self, room);
    // The range stays valid for all attempts because the instance moves only once a free place is
    // found. If none is, it stays where it was.
    for (int32_t attempt = 0; attempt < kMotionRandomAttempts; ++attempt)
    {
        int32_t nx = range.x0 + Random_Int(range.xr);
        int32_t ny = range.y0 + Random_Int(range.yr);
        nx = SnapDown(nx, hsnap);
        ny = SnapDown(ny, vsnap);
        if (Command_PlaceFree(self, float(nx), float(ny)))
        {
            self->SetPosition(float(nx), float(ny));
            return;
        }
    }
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    if (!Motion_CheckInstance(self))
        return;
    self->SetPosition(SnapNearest(self->x, hsnap), SnapNearest(self->y, vsnap));
}

bool Motion_PlaceSnapped(const CInstance* self, double hsnap, double vsnap)
{
    if (!Motion_IsInstance(self))
        return false;
    return !OffGrid(self->x, hsnap) && !OffGrid(self->y, vsnap);
}

void Motion_MoveWrap(CInstance* self, bool horizontal, bool vertical, float margin)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr || !Motion_IsInstance(self))
        return;
    const double m = margin;
    if (horizontal)
    {
        const double w = room->width;
        // The shift is the room width plus both margins: in a room 640 wide with margin 16, x -20
        // becomes 652. The result stays within w + m, so the test below does not send it back. An
        // x exactly on a limit does not wrap.
        if (self->x < -m)
            self->SetPosition(float(self->x + w + 2.0 * m), self->y);
        if (self->x > w + m)
            self->SetPosition(float(self->x - w - 2.0 * m), self->y);
    }
    if (vertical)
    {
        const double h = room->height;
        // The x passed on is read after the horizontal wrap, so an instance leaving through a
        // corner wraps on both axes.
        if (self->y < -m)
            self->SetPosition(self->x, float(self->y + h + 2.0 * m));
        if (self->y > h + m)
            self->SetPosition(self->x, float(self->y - h - 2.0 * m));
    }
}

void Command_MoveTowardsPoint(CInstance* self, float px, float py, float speed)
{
    if (!Motion_IsInstance(self))
        return;
    // The offset to the point serves as the velocity just to set the heading; SetSpeed must come
    // last, to replace its length with the wanted speed.
    self->SetHSpeed(px - self->x);
    self->SetVSpeed(py - self->y);
    self->SetSpeed(speed);
}

void Motion_Set(CInstance* self, float direction, float speed)
{
    if (!Motion_IsInstance(self))
        return;
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

void Motion_Add(CInstance* self, float direction, float speed)
{
    if (!Motion_IsInstance(self))
        return;
    self->AddMotion(direction, speed);
}

void Direct_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    Command_MoveSnap(self, hsnap, vsnap);
}

void Direct_MotionSet(CInstance* self, float direction, float speed)
{
    Motion_Set(self, direction, speed);
}
