// Moves against other instances: to contact, out of collision, bouncing.
#include "Files/Motion/Motion.h"
#include "Files/Motion/MotionInternal.h"
#include "Files/Run/CollisionQuery.h"

namespace
{
int32_t StepsAllowed(float maxDistance)
{
    // Rounding ties to even makes 2.5 two steps, and a distance of 0.4 becomes 0 steps, which
    // moves nothing.
    return maxDistance <= 0.0f ? kMotionContactDefaultSteps : int32_t(Motion_Nearest(maxDistance));
}

// The position one step of `length` along `degrees` from the instance.
void PointAlong(const CInstance* self, double degrees, double length, float* x, float* y)
{
    double dx = 0.0;
    double dy = 0.0;
    Motion_StepOffset(degrees, length, &dx, &dy);
    *x = float(self->x + dx);
    *y = float(self->y + dy);
}

// Turning from `base` by `turn` (+10 or -10) until a free angle at distance
// `speed`; the first free angle, or base + 35 turns when none is. Sets
// *blocked when any tested angle was blocked.
double FirstFreeAngle(CInstance* self, bool all, double base, double turn, bool* blocked)
{
    for (int32_t k = 1; k <= kMotionBounceAngleCount; ++k)
    {
        // The base angle itself is not tested. From base 90 with turn -10 the tries are 80, 70 and
        // so on down to -260, which covers the other 35 directions of the ten-degree grid.
        const double angle = base + turn * k;
        float x = 0.0f;
        float y = 0.0f;
        PointAlong(self, angle, self->speed, &x, &y);
        if (Motion_IsFreeFor(self, all, x, y))
            return angle;
        *blocked = true;
    }
    return base + turn * kMotionBounceAngleCount;
}

void BouncePlain(CInstance* self, bool all)
{
    const float x = self->x;
    const float y = self->y;
    const float hs = self->hspeed;
    const float vs = self->vspeed;
    const bool hBlocked = !Motion_IsFreeFor(self, all, x + hs, y);
    const bool vBlocked = !Motion_IsFreeFor(self, all, x, y + vs);
    bool reverseH = hBlocked;
    bool reverseV = vBlocked;
    // Each axis is free alone but the diagonal is not: the instance meets a corner, and both
    // components are reversed.
    if (!hBlocked && !vBlocked && !Motion_IsFreeFor(self, all, x + hs, y + vs))
        reverseH = reverseV = true;
    if (reverseH)
        self->SetHSpeed(-self->hspeed);
    if (reverseV)
        self->SetVSpeed(-self->vspeed);
}

void BounceAdvanced(CInstance* self, bool all, bool movedBack)
{
    // The grid angle stands in for the real direction from here on: 43 degrees becomes 40.
    const double base = Motion_Nearest(self->direction / double(kMotionBounceAngleStep)) * kMotionBounceAngleStep;
    bool blocked = false;
    const double a1 = FirstFreeAngle(self, all, base, -double(kMotionBounceAngleStep), &blocked);
    const double a2 = FirstFreeAngle(self, all, base, double(kMotionBounceAngleStep), &blocked);
    // Reflects about the free angles on both sides. Heading 40 into a vertical wall, the first
    // free angles are -90 and 90, giving -90 + 90 + 180 - 40 = 140. If no angle is free, the two
    // 350-degree turns cancel and the motion reverses. With nothing blocked and no move back, the
    // direction stays.
    if (movedBack || blocked)
        self->SetDirection(float(a1 + a2 + kMotionHalfTurn - base));
}
} // namespace

bool Motion_IsFreeFor(CInstance* self, bool all, float x, float y)
{
    return all ? Command_PlaceEmpty(self, kMotionTargetAll, x, y) : Command_PlaceFree(self, x, y);
}

void Command_MoveContact(CInstance* self, bool all, float direction, float maxDistance)
{
    if (!Motion_CheckInstance(self))
        return;
    const int32_t steps = StepsAllowed(maxDistance);
    if (!Motion_IsFreeFor(self, all, self->x, self->y))
        return;
    for (int32_t i = 0; i < steps; ++i)
    {
        float x = 0.0f;
        float y = 0.0f;
        PointAlong(self, direction, 1.0, &x, &y);
        // Tested before moving, so the instance stops on the last free position and never enters
        // the blocked one.
        if (!Motion_IsFreeFor(self, all, x, y))
            return;
        self->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* self, bool all, float direction, float maxDistance)
{
    if (!Motion_CheckInstance(self))
        return;
    const int32_t steps = StepsAllowed(maxDistance);
    if (Motion_IsFreeFor(self, all, self->x, self->y))
        return;
    for (int32_t i = 0; i < steps; ++i)
    {
        float x = 0.0f;
        float y = 0.0f;
        PointAlong(self, direction, 1.0, &x, &y);
        // Moved before testing, because the start is blocked. If the steps run out, the instance
        // stays where the last step put it, still in collision.
        self->SetPosition(x, y);
        if (Motion_IsFreeFor(self, all, x, y))
            return;
    }
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    if (!Motion_CheckInstance(self))
        return;
    bool movedBack = false;
    if (!Motion_IsFreeFor(self, all, self->x, self->y))
    {
        // The bounce tests that follow start from the previous position, not from the overlapping
        // one. The flag makes an advanced bounce turn even if every angle tried from there is
        // free.
        self->SetPosition(self->xPrevious, self->yPrevious);
        movedBack = true;
    }
    if (advanced)
        BounceAdvanced(self, all, movedBack);
    else
        BouncePlain(self, all);
}
