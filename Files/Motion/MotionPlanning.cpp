// The step planners: one straight step, or one potential-field step, towards
// a goal; and the potential-field settings.
#include "Files/Motion/Motion.h"
#include "Files/Motion/MotionInternal.h"
#include "Files/Run/CollisionQuery.h"

#include <cmath>
#include <initializer_list>

namespace
{
constexpr MotionPotentialSettings kDefaultSettings = {
    kMotionPotentialDefaultMaxRotation,
    kMotionPotentialDefaultRotationStep,
    kMotionPotentialDefaultAhead,
    kMotionPotentialDefaultRotateOnSpot,
};

// One set of settings for the whole process: a change affects the potential steps of every
// instance until it is changed again or reset.
MotionPotentialSettings g_Settings = kDefaultSettings;

double Distance(const CInstance* self, float gx, float gy)
{
    const double dx = double(self->x) - gx;
    const double dy = double(self->y) - gy;
    return std::sqrt(dy * dy + dx * dx);
}

// Direction of travel, then the move.
void StepTo(CInstance* self, float x, float y)
{
    // The direction must be taken before the move, while self still holds the old position;
    // afterwards both points would be the same.
    self->SetDirection(Motion_PointDirection(self->x, self->y, x, y));
    self->SetPosition(x, y);
}

// Raised to at least 1; a NaN becomes 1 too, so the rotation loop always
// advances.
float AtLeastOne(float value)
{
    return value >= kMotionPotentialSettingMinimum ? value : kMotionPotentialSettingMinimum;
}

double Wrap360(double degrees)
{
    // fmod keeps the sign of its argument, so -30 stays -30 and needs the full turn added to
    // become 330.
    double d = std::fmod(degrees, kMotionFullTurn);
    return d < 0.0 ? d + kMotionFullTurn : d;
}

// The angle between two directions, 0..180.
double AngleBetween(double a, double b)
{
    const double diff = std::fabs(Wrap360(a) - Wrap360(b));
    // Takes the short way round: 350 and 10 differ by 340, which gives 20.
    return diff > kMotionHalfTurn ? kMotionFullTurn - diff : diff;
}

// Trying one direction: the look-ahead point, then the step point, must be
// free; then the instance turns and steps.
bool TryDirection(CInstance* self, int32_t target, bool checkAll, double degrees, float step)
{
    double cx = 0.0;
    double cy = 0.0;
    Motion_StepOffset(degrees, 1.0, &cx, &cy);
    const double reach = double(step) * g_Settings.ahead;
    if (!MotionPlan_IsFree(self, target, checkAll, float(self->x + reach * cx), float(self->y + reach * cy)))
        return false;
    const float x = float(self->x + step * cx);
    const float y = float(self->y + step * cy);
    if (!MotionPlan_IsFree(self, target, checkAll, x, y))
        return false;
    self->SetDirection(float(degrees));
    self->SetPosition(x, y);
    return true;
}
} // namespace

bool MotionPlan_IsFree(CInstance* self, int32_t target, bool checkAll, float x, float y)
{
    // Only the all target looks at checkAll, choosing between every instance and solid ones. A
    // specific target blocks whether solid or not.
    if (target == kMotionTargetAll)
        return checkAll ? Command_PlaceEmpty(self, kMotionTargetAll, x, y) : Command_PlaceFree(self, x, y);
    return !Command_PlaceMeeting(self, self, target, x, y);
}

bool MotionPlan_LinearStep(CInstance* self, int32_t target, bool checkAll, float gx, float gy, float step)
{
    if (!Motion_CheckInstance(self))
        return false;
    if (self->x == gx && self->y == gy)
        return true;
    const double dist = Distance(self, gx, gy);
    // The distance is above 0 here because the equal position has already returned, so the
    // division below is sound.
    const bool reached = step >= dist;
    float cx = gx;
    float cy = gy;
    if (!reached)
    {
        // Moves the fraction step / dist of the way: from (0, 0) to (30, 40) with step 10, dist is
        // 50 and the point is (6, 8).
        cx = float(self->x + (double(gx) - self->x) * step / dist);
        cy = float(self->y + (double(gy) - self->y) * step / dist);
    }
    if (MotionPlan_IsFree(self, target, checkAll, cx, cy))
        StepTo(self, cx, cy);
    // True means the goal lay within one step, even if it was blocked and the instance stayed put.
    // MotionPlan_LinearPath ends its route on this.
    return reached;
}

bool MotionPlan_PotentialStep(CInstance* self, int32_t target, bool checkAll, float gx, float gy, float step)
{
    if (!Motion_CheckInstance(self))
        return false;
    if (self->x == gx && self->y == gy)
        return true;
    if (step >= Distance(self, gx, gy))
    {
        if (MotionPlan_IsFree(self, target, checkAll, gx, gy))
            StepTo(self, gx, gy);
        return true;
    }
    const double goalDirection = Motion_PointDirection(self->x, self->y, gx, gy);
    // Fans out from the goal direction, so the free direction closest to it wins; at equal offsets
    // the smaller angle is tried first.
    for (double o = 0.0; o < kMotionHalfTurn; o += g_Settings.rotationStep)
    {
        for (const double candidate : {goalDirection - o, goalDirection + o})
        {
            // The limit is on the turn from the current heading, not from the goal direction.
            // Heading 90 with the goal at 0, maxRotation 30 and rotationStep 10, the first
            // candidate allowed is 60.
            if (AngleBetween(candidate, self->direction) > g_Settings.maxRotation)
                continue;
            // A step was taken, but the goal is still more than one step away, so the result is
            // false.
            if (TryDirection(self, target, checkAll, candidate, step))
                return false;
        }
    }
    // With no direction open, turning on the spot brings other candidates within maxRotation for
    // the next call. The position does not change, so MotionPlan_PotentialPath counts a stall.
    if (g_Settings.rotateOnSpot)
        self->SetDirection(self->direction + g_Settings.maxRotation);
    return false;
}

void MotionPlan_Settings(bool rotateOnSpot, float maxRotation, float rotationStep, float ahead)
{
    g_Settings.maxRotation = AtLeastOne(maxRotation);
    g_Settings.rotationStep = AtLeastOne(rotationStep);
    g_Settings.ahead = AtLeastOne(ahead);
    g_Settings.rotateOnSpot = rotateOnSpot;
}

const MotionPotentialSettings& MotionPlan_GetSettings()
{
    // The reference is to the live settings, so a caller that needs the old values after a change
    // must copy them first.
    return g_Settings;
}

void MotionPlan_ResetSettings()
{
    g_Settings = kDefaultSettings;
}
