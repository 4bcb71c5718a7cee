// Path following by instances: attaching a path and the per-step advance
// along it, and the hooks that connect paths to the game loop.
#include <cmath>

#include "Files/Code/Instance.h"
#include "Files/Path/Path.h"
#include "Files/Path/PathMath.h"
#include "Files/Run/Step.h"

namespace
{
// Moves an instance along a path, measured as a fraction from 0 to 1 of its length. StartPath
// fills the instance's path timeline; AdvancePath then turns the speed into a new fraction each
// step, lets ApplyEndAction act when an end is reached, and places the instance at the path origin
// plus PlacedOffset. The origin is where the path's start point lies, for both directions of
// travel. Setting pathIndex to kInstanceNoPath detaches the path.
constexpr int32_t kPathEndStop = 0;
constexpr int32_t kPathEndRestart = 1;
constexpr int32_t kPathEndContinue = 2;
constexpr int32_t kPathEndReverse = 3;
constexpr float kPathStart = 0.0f;
constexpr float kPathEnd = 1.0f;

// The path point at `t` relative to the first one, turned by the
// orientation and scaled: the instance's offset from its path origin.
void PlacedOffset(const CPathData* path, float t, float co, float si, float scale, float* dx, float* dy)
{
    // Measured from the start point, so the offset at fraction 0 is zero whatever the path's own
    // coordinates. The turn has the same sense as CPathData::Rotate.
    const float px = path->XPosition(t) - path->XPosition(kPathStart);
    const float py = path->YPosition(t) - path->YPosition(kPathStart);
    *dx = (px * co + py * si) * scale;
    *dy = (py * co - px * si) * scale;
}

// The end action at the clamped position `end` (0 or 1). An end reached
// against the direction of motion changes nothing.
void ApplyEndAction(PathTimelineState* state, const CPathData* path, float end, float co, float si)
{
    const float v = state->pathSpeed;
    // Exact comparison works because the caller passes one of the two constants. With speed 0 both
    // flags are false, and the four known actions then do nothing.
    const bool atStartBackwards = end == kPathStart && v < 0.0f;
    const bool atEndForwards = end == kPathEnd && v > 0.0f;
    switch (state->pathEndAction)
    {
    case kPathEndStop:
        // Only the index is cleared; the position stays at the end, and AdvancePath still places
        // the instance there in this step.
        if (atStartBackwards || atEndForwards)
            state->pathIndex = kInstanceNoPath;
        break;
    case kPathEndRestart:
        if (atStartBackwards)
            state->pathPosition = kPathEnd;
        else if (atEndForwards)
            state->pathPosition = kPathStart;
        break;
    case kPathEndContinue:
    {
        float dx;
        float dy;
        // The whole path's displacement moves the origin, so the next lap begins where this one
        // ended. For a path from (0, 0) to (100, 0) at scale 1, unturned, origin (50, 20) becomes
        // (150, 20) and the instance stays at x = 150. A closed path has no displacement and acts
        // like a restart.
        PlacedOffset(path, kPathEnd, co, si, state->pathScale, &dx, &dy);
        if (atStartBackwards)
        {
            state->pathPosition = kPathEnd;
            state->pathOriginX -= dx;
            state->pathOriginY -= dy;
        }
        else if (atEndForwards)
        {
            state->pathPosition = kPathStart;
            state->pathOriginX += dx;
            state->pathOriginY += dy;
        }
        break;
    }
    case kPathEndReverse:
        // The sign is set to lead away from the end just reached.
        if (atStartBackwards)
            state->pathSpeed = std::fabs(v);
        else if (atEndForwards)
            state->pathSpeed = -std::fabs(v);
        break;
    default:
        state->pathIndex = kInstanceNoPath;
        state->pathPosition = kPathEnd;
        break;
    }
}
} // namespace

PathTimelineState* CInstance::StartPath(int32_t pathIndex, bool relative, int32_t endAction, float speed, float scale,
                                        float orientation)
{
    PathTimelineState* state = GetOrCreatePathTimeline();
    if (state == nullptr)
        return nullptr;
    // Stored before the checks: a negative index ends the following and leaves the other fields as
    // they were.
    state->pathIndex = pathIndex;
    if (pathIndex < 0)
        return state;
    const CPathData* path = Path_Get(pathIndex);
    // Written as a negation so that a length that is not a number is refused too; AdvancePath
    // divides by it.
    if (path == nullptr || !(path->GetLength() > 0.0f))
    {
        state->pathIndex = kInstanceNoPath;
        return state;
    }
    state->pathSpeed = speed;
    state->pathPosition = speed >= 0.0f ? kPathStart : kPathEnd;
    state->pathPositionPrevious = state->pathPosition;
    state->pathScale = scale;
    if (scale < 0.0f)
    {
        state->pathIndex = kInstanceNoPath;
        return state;
    }
    state->pathOrientation = orientation;
    state->pathEndAction = endAction;
    if (relative)
    {
        // The instance does not move; its present place becomes the path's start.
        state->pathOriginX = x;
        state->pathOriginY = y;
        return state;
    }
    const float t = speed >= 0.0f ? kPathStart : kPathEnd;
    const float startX = path->XPosition(t);
    const float startY = path->YPosition(t);
    // An absolute start jumps to the path. An instance with a skeleton is marked dirty even when
    // its place is unchanged.
    if (skeleton != nullptr || startX != x || startY != y)
    {
        x = startX;
        y = startY;
        MarkDirty();
    }
    state->pathOriginX = path->XPosition(kPathStart);
    state->pathOriginY = path->YPosition(kPathStart);
    return state;
}

bool CInstance::AdvancePath()
{
    PathTimelineState* state = pathTimeline;
    if (state == nullptr)
        return false;
    const CPathData* path = Path_Get(state->pathIndex);
    const float length = path != nullptr ? path->GetLength() : 0.0f;
    // Also ends the step for a path deleted since it was attached.
    if (!(length > 0.0f))
        return false;
    const float radians = state->pathOrientation * kPathDegreesToRadians;
    const float co = std::cos(radians);
    const float si = std::sin(radians);

    const float factor = path->SpeedAt(state->pathPosition);
    // Speed is in pixels per step at factor 100: speed 4 on a length of 200 at scale 1 adds 0.02.
    // Scale 2 halves that, since the path is then drawn out twice as long and the pixel speed
    // should stay the same.
    float p = state->pathPosition + state->pathSpeed * (factor / (state->pathScale * kPathFullSpeed)) / length;
    // A zero scale with a zero speed gives no number: no movement.
    if (std::isnan(p))
        p = state->pathPosition;
    bool ended = false;
    if (p > kPathStart && p < kPathEnd)
    {
        state->pathPosition = p;
    }
    else
    {
        // The overshoot is dropped: the position stops exactly at the end.
        const float end = p <= kPathStart ? kPathStart : kPathEnd;
        state->pathPosition = end;
        // An instance standing still at 0 or 1 comes through here every step and must not report
        // an end each time.
        ended = state->pathSpeed != 0.0f;
        ApplyEndAction(state, path, end, co, si);
    }

    float dx;
    float dy;
    // Uses the position left by the end action, so a restart shows in this same step.
    PlacedOffset(path, state->pathPosition, co, si, state->pathScale, &dx, &dy);
    const float newX = state->pathOriginX + dx;
    const float newY = state->pathOriginY + dy;
    // Direction follows the path; the motion itself is the path's.
    SetHSpeed(newX - x);
    // Both differences need the old place, so they come before x and y are updated. Zeroing the
    // speed last keeps ordinary motion from being added to the path's.
    SetVSpeed(newY - y);
    SetSpeed(0.0f);
    if (skeleton != nullptr || newX != x || newY != y)
    {
        x = newX;
        y = newY;
        MarkDirty();
    }
    return ended;
}

bool Path_AdvanceInstance(CInstance* instance)
{
    return instance != nullptr && instance->AdvancePath();
}
