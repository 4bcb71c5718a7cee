// The route planners: the straight and the potential-field route laid into a
// path. The instance takes the steps and is put back where it was (position
// and direction) whatever the outcome.
#include "Files/Motion/Motion.h"
#include "Files/Motion/MotionInternal.h"
#include "Files/Path/Path.h"

#include <cmath>

namespace
{
struct SavedPlace
{
    float x;
    float y;
    float direction;
};

SavedPlace Save(const CInstance* self)
{
    return {self->x, self->y, self->direction};
}

void Restore(CInstance* self, const SavedPlace& saved)
{
    self->SetPosition(saved.x, saved.y);
    self->SetDirection(saved.direction);
}

// Empties the path, makes it straight and open, and puts the start in.
void StartRoute(CPathData* path, const CInstance* self)
{
    path->Clear();
    path->SetKind(kPathKindStraight);
    path->SetClosed(false);
    path->AddPoint(self->x, self->y, kMotionPathPointSpeed);
}

// A goal or step that is not a finite number would never be reached nor
// stall, so the route loop would never end.
bool RouteArgumentsUsable(float gx, float gy, float step)
{
    return std::isfinite(gx) && std::isfinite(gy) && std::isfinite(step) && step > 0.0f;
}
} // namespace

bool MotionPlan_LinearPath(CInstance* self, int32_t pathIndex, int32_t target, bool checkAll, float gx, float gy,
                           float step)
{
    CPathData* path = Path_Get(pathIndex);
    if (path == nullptr || !RouteArgumentsUsable(gx, gy, step) || !Motion_CheckInstance(self))
        return false;
    const SavedPlace saved = Save(self);
    StartRoute(path, self);
    while (self->x != gx || self->y != gy)
    {
        const float px = self->x;
        const float py = self->y;
        if (MotionPlan_LinearStep(self, target, checkAll, gx, gy, step))
            break;
        if (self->x == px && self->y == py)
        {
            Restore(self, saved);
            return false;
        }
        path->AddPoint(self->x, self->y, kMotionPathPointSpeed);
    }
    path->AddPoint(gx, gy, kMotionPathPointSpeed);
    Restore(self, saved);
    return true;
}

bool MotionPlan_PotentialPath(CInstance* self, int32_t pathIndex, int32_t target, bool checkAll, float gx, float gy,
                              float step, float factor)
{
    CPathData* path = Path_Get(pathIndex);
    if (path == nullptr || !(factor >= 1.0f) || !RouteArgumentsUsable(gx, gy, step) || !Motion_CheckInstance(self))
        return false;
    const SavedPlace saved = Save(self);
    const double dx = double(gx) - self->x;
    const double dy = double(gy) - self->y;
    const double limit = std::sqrt(dx * dx + dy * dy) * factor;
    StartRoute(path, self);
    bool reached = false;
    int32_t stalls = 0;
    float lastLength = path->GetLength();
    for (;;)
    {
        if (MotionPlan_PotentialStep(self, target, checkAll, gx, gy, step))
        {
            path->AddPoint(gx, gy, kMotionPathPointSpeed);
            reached = true;
            break;
        }
        path->AddPoint(self->x, self->y, kMotionPathPointSpeed);
        const float length = path->GetLength();
        if (length > limit)
            break;
        if (length == lastLength)
        {
            if (++stalls > kMotionPotentialMaxStalls)
                break;
        }
        else
            stalls = 0;
        lastLength = length;
    }
    Restore(self, saved);
    return reached;
}
