// The game built-ins that work on a path: following one (path_start,
// path_end) and laying a route into one (the planners' path forms and
// mp_grid_path). The route writers check the path before any work.
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Motion/Motion.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Path/Path.h"

namespace
{

// Starts and stops path following on the calling instance, and has the motion planners write a
// route into an existing path. Following and stopping both go through CInstance::StartPath, after
// a test that self really is an instance. The route writers store false, check the argument count,
// check the path, convert the remaining arguments, and only then call the planner, whose success
// becomes the answer. The planners' plain and object forms share one helper per algorithm.
constexpr int kArgPath = 0;
constexpr int kArgStartSpeed = 1;
constexpr int kArgEndAction = 2;
constexpr int kArgAbsolute = 3;
constexpr int kPathStartArgs = 4;
// path_start follows at its natural size and orientation.
constexpr float kPathStartScale = 1.0f;
// Passed by F_PathEnd as well, where it only fills the parameter.
constexpr float kPathStartOrientation = 0.0f;
// path_end: no path, no speed (the other values are not looked at).
constexpr float kStoppedSpeed = 0.0f;
// Fills the end-action parameter when F_PathEnd calls StartPath.
constexpr int32_t kStoppedEndAction = 0;

// Planner routes: path, x, y, step, then check-all or the object (linear),
// or factor then check-all or the object (potential).
constexpr int kArgGoalX = 1;
constexpr int kArgGoalY = 2;
constexpr int kArgStep = 3;
// Index 4 is the tail of the linear form but the factor of the potential form, whose tail moves to
// 5. The two layouts therefore need separate constants.
constexpr int kArgLinearTail = 4;
constexpr int kLinearPathArgs = 5;
constexpr int kArgFactor = 4;
constexpr int kArgPotentialTail = 5;
constexpr int kPotentialPathArgs = 6;

// mp_grid_path: grid, path, start x, y, goal x, y, allow diagonal.
constexpr int kArgGridGrid = 0;
// The grid comes first here, so the path is argument 1 and not argument 0 as in the planner
// routes.
constexpr int kArgGridPath = 1;
constexpr int kArgGridStartX = 2;
constexpr int kArgGridStartY = 3;
constexpr int kArgGridGoalX = 4;
constexpr int kArgGridGoalY = 5;
constexpr int kArgGridDiagonal = 6;
constexpr int kGridPathArgs = 7;

void SetBool(RValue& result, bool value)
{
    GameBuiltin_SetReal(result, value ? 1.0 : 0.0);
}

// False, after the runtime error, when the path does not exist.
bool CheckPath(int32_t path)
{
    if (Path_Exists(path))
        return true;
    // The message goes through "%s" so that a percent sign in it would be printed and not taken as
    // a format.
    RaiseRuntimeError("%s", kMotionErrorNoPath);
    return false;
}

// The null test has to come first, because reading kind needs an object. Anything whose kind is
// not kObjectKindInstance is refused, which keeps StartPath to real instances.
bool IsInstance(const CInstance* self)
{
    return self != nullptr && self->kind == kObjectKindInstance;
}

void LinearPath(RValue& result, CInstance* self, bool byObject, int argc, const RValue* args)
{
    // False can mean too few arguments, a path that does not exist, or a planner that did not
    // succeed. Only the missing path also raises an error here.
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kLinearPathArgs))
        return;
    const int32_t path = ZkGI32(args, kArgPath);
    if (!CheckPath(path))
        return;
    const float x = ZkGF(args, kArgGoalX);
    const float y = ZkGF(args, kArgGoalY);
    const float step = ZkGF(args, kArgStep);
    // The plain form aims at kMotionTargetAll and lets the script choose check-all; the object
    // form uses the same slot for the object and fixes check-all to true.
    const int32_t target = byObject ? ZkGI32(args, kArgLinearTail) : kMotionTargetAll;
    const bool checkAll = byObject ? true : ZkGB(args, kArgLinearTail);
    SetBool(result, MotionPlan_LinearPath(self, path, target, checkAll, x, y, step));
}

void PotentialPath(RValue& result, CInstance* self, bool byObject, int argc, const RValue* args)
{
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kPotentialPathArgs))
        return;
    const int32_t path = ZkGI32(args, kArgPath);
    if (!CheckPath(path))
        return;
    const float x = ZkGF(args, kArgGoalX);
    const float y = ZkGF(args, kArgGoalY);
    const float step = ZkGF(args, kArgStep);
    const float factor = ZkGF(args, kArgFactor);
    const int32_t target = byObject ? ZkGI32(args, kArgPotentialTail) : kMotionTargetAll;
    const bool checkAll = byObject ? true : ZkGB(args, kArgPotentialTail);
    // The factor is the one input the linear planner lacks, and it goes last here although the
    // script gives it before the tail.
    SetBool(result, MotionPlan_PotentialPath(self, path, target, checkAll, x, y, step, factor));
}

} // namespace

void F_PathStart(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // A short call or a self that is not an instance is ignored silently, leaving any path already
    // being followed as it was.
    if (!GameBuiltin_Have(argc, kPathStartArgs) || !IsInstance(self))
        return;
    const int32_t path = ZkGI32(args, kArgPath);
    const float speed = ZkGF(args, kArgStartSpeed);
    const int32_t endAction = ZkGI32(args, kArgEndAction);
    const bool absolute = ZkGB(args, kArgAbsolute);
    // StartPath takes the opposite of the script's flag: absolute true is passed as false. The
    // path number goes on without CheckPath, so no missing-path error is raised at this point.
    self->StartPath(path, !absolute, endAction, speed, kPathStartScale, kPathStartOrientation);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (!IsInstance(self))
        return;
    // Stopping is starting with kInstanceNoPath, so starting and stopping share one entry point.
    self->StartPath(kInstanceNoPath, true, kStoppedEndAction, kStoppedSpeed, kPathStartScale, kPathStartOrientation);
}

void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    LinearPath(result, self, false, argc, args);
}

void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    LinearPath(result, self, true, argc, args);
}

void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PotentialPath(result, self, false, argc, args);
}

void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PotentialPath(result, self, true, argc, args);
}

// Ignores self: the route depends on the grid and the two points, not on the calling instance.
void F_MpGridPath(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kGridPathArgs))
        return;
    // The path is converted and checked before the grid, although it is the second argument, so a
    // missing path is reported first.
    const int32_t path = ZkGI32(args, kArgGridPath);
    if (!CheckPath(path))
        return;
    const int32_t grid = ZkGI32(args, kArgGridGrid);
    // Start and goal are converted to int32, unlike the float goals of the planner routes, so a
    // fraction does not reach the grid search.
    const int32_t xStart = ZkGI32(args, kArgGridStartX);
    const int32_t yStart = ZkGI32(args, kArgGridStartY);
    const int32_t xGoal = ZkGI32(args, kArgGridGoalX);
    const int32_t yGoal = ZkGI32(args, kArgGridGoalY);
    const bool diagonal = ZkGB(args, kArgGridDiagonal);
    SetBool(result, MotionGrid_FindPath(grid, path, xStart, yStart, xGoal, yGoal, diagonal));
}
