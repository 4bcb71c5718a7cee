// The motion and step-planning built-ins, over Files/Motion/Motion.h. The
// rows that write into a path are in Function_GamePath.cpp.
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Motion/Motion.h"

namespace
{

// Turns script calls into calls on the motion layer: a handler checks the argument count, converts
// the arguments and passes them on, usually with the calling instance. Built-ins that differ only
// in solid against all, or in all instances against one object, share a helper in the anonymous
// namespace, and the handler picks the variant with a constant. Handlers that give an answer store
// false before the count check, so a short call still has a defined result. The others never touch
// the result.
constexpr int kArgHSnap = 0;
constexpr int kArgVSnap = 1;
// The ...Args constants are counts, one more than the highest index read, and go to
// GameBuiltin_Have.
constexpr int kSnapArgs = 2;
constexpr int kArgX = 0;
constexpr int kArgY = 1;
constexpr int kArgTowardsSpeed = 2;
constexpr int kTowardsArgs = 3;
constexpr int kArgDirection = 0;
constexpr int kArgDistance = 1;
constexpr int kMoveArgs = 2;
constexpr int kArgAdvanced = 0;
constexpr int kBounceArgs = 1;
constexpr int kArgWrapHorizontal = 0;
constexpr int kArgWrapVertical = 1;
constexpr int kArgWrapMargin = 2;
constexpr int kWrapArgs = 3;
constexpr int kArgMotionDirection = 0;
constexpr int kArgMotionSpeed = 1;
constexpr int kMotionArgs = 2;
// The step planners: x, y, step size, then check-all or the object.
constexpr int kArgStep = 2;
// One slot with two meanings: a check-all flag in the plain planners, an object in the _object
// ones. PlanStep decides which conversion applies.
constexpr int kArgStepTail = 3;
constexpr int kStepArgs = 4;
constexpr int kArgMaxRotation = 0;
constexpr int kArgRotationStep = 1;
constexpr int kArgAhead = 2;
constexpr int kArgOnSpot = 3;
// The script order is max rotation, rotation step, ahead, on spot; MotionPlan_Settings takes them
// in another order.
constexpr int kSettingsArgs = 4;

// Named values for the `all` parameter of the three helpers below, so that a bare true or false at
// the call does not have to be looked up.
constexpr bool kAll = true;
constexpr bool kSolidOnly = false;

// Scripts receive truth values as the reals 1.0 and 0.0.
void SetBool(RValue& result, bool value)
{
    GameBuiltin_SetReal(result, value ? 1.0 : 0.0);
}

// Common body of F_MoveContactSolid and F_MoveContactAll. With fewer than two arguments the
// instance does not move.
void MoveContact(CInstance* self, bool all, int argc, const RValue* args)
{
    if (!GameBuiltin_Have(argc, kMoveArgs))
        return;
    // Converting into locals fixes the order, direction first. C++ leaves the evaluation order of
    // call arguments open, so two conversions inside one call could run either way round.
    const auto arg0 = ZkGF(args, kArgDirection);
    const auto arg1 = ZkGF(args, kArgDistance);
    Command_MoveContact(self, all, arg0, arg1);
}

void MoveOutside(CInstance* self, bool all, int argc, const RValue* args)
{
    if (!GameBuiltin_Have(argc, kMoveArgs))
        return;
    const auto arg0 = ZkGF(args, kArgDirection);
    const auto arg1 = ZkGF(args, kArgDistance);
    Command_MoveOutside(self, all, arg0, arg1);
}

void MoveBounce(CInstance* self, bool all, int argc, const RValue* args)
{
    if (!GameBuiltin_Have(argc, kBounceArgs))
        return;
    // The advanced flag comes before `all` here, while the contact and outside commands take `all`
    // directly after self. Both are bool, so swapping them would compile without a warning.
    Command_MoveBounce(self, ZkGB(args, kArgAdvanced), all);
}

using StepPlanner = bool (*)(CInstance* self, int32_t target, bool checkAll, float gx, float gy, float step);

// The plain planners test against all instances (solid ones only unless
// check-all); the _object ones against the object, with check-all set.
void PlanStep(RValue& result, CInstance* self, bool byObject, StepPlanner planner, int argc, const RValue* args)
{
    // Covers the early return below; a completed plan overwrites it.
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kStepArgs))
        return;
    const float x = ZkGF(args, kArgX);
    const float y = ZkGF(args, kArgY);
    const float step = ZkGF(args, kArgStep);
    // With 100, 50, 4, 1 as arguments, the plain form gets target kMotionTargetAll and a check-all
    // flag read from the 1. The object form gets target 1 and check-all true.
    const int32_t target = byObject ? ZkGI32(args, kArgStepTail) : kMotionTargetAll;
    const bool checkAll = byObject ? true : ZkGB(args, kArgStepTail);
    SetBool(result, planner(self, target, checkAll, x, y, step));
}

} // namespace

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kSnapArgs))
        return;
    // The three snap handlers read the same two slots with different types: int32 here, double in
    // F_PlaceSnapped, float in F_MoveSnap. Folding them into one helper would change how
    // fractional grid sizes are treated.
    const int32_t h = ZkGI32(args, kArgHSnap);
    Motion_MoveRandom(self, h, ZkGI32(args, kArgVSnap));
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kSnapArgs))
        return;
    const double h = ZkGR(args, kArgHSnap);
    // Replaces the false stored above, which stands only when an argument is missing.
    SetBool(result, Motion_PlaceSnapped(self, h, ZkGR(args, kArgVSnap)));
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kSnapArgs))
        return;
    const float h = ZkGF(args, kArgHSnap);
    Command_MoveSnap(self, h, ZkGF(args, kArgVSnap));
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kTowardsArgs))
        return;
    const float x = ZkGF(args, kArgX);
    const float y = ZkGF(args, kArgY);
    // The speed is the third script argument; the target point comes first.
    Command_MoveTowardsPoint(self, x, y, ZkGF(args, kArgTowardsSpeed));
}

void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The solid and all forms differ only in this constant, so a change to argument handling
    // belongs in the helper and reaches both.
    MoveContact(self, kSolidOnly, argc, args);
}

void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    MoveContact(self, kAll, argc, args);
}

void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    MoveOutside(self, kSolidOnly, argc, args);
}

void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    MoveOutside(self, kAll, argc, args);
}

void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    MoveBounce(self, kSolidOnly, argc, args);
}

void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    MoveBounce(self, kAll, argc, args);
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kWrapArgs))
        return;
    const bool horizontal = ZkGB(args, kArgWrapHorizontal);
    const bool vertical = ZkGB(args, kArgWrapVertical);
    // The margin is a float, while the two flags before it choose the directions independently.
    Motion_MoveWrap(self, horizontal, vertical, ZkGF(args, kArgWrapMargin));
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kMotionArgs))
        return;
    const float direction = ZkGF(args, kArgMotionDirection);
    // Direction goes before speed, in the script and in the call. Both are floats, so a swap would
    // go unnoticed by the compiler.
    Motion_Set(self, direction, ZkGF(args, kArgMotionSpeed));
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kMotionArgs))
        return;
    const float direction = ZkGF(args, kArgMotionDirection);
    Motion_Add(self, direction, ZkGF(args, kArgMotionSpeed));
}

void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // False selects the plain form: the fourth argument is then the check-all flag and not an
    // object.
    PlanStep(result, self, false, MotionPlan_LinearStep, argc, args);
}

void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PlanStep(result, self, true, MotionPlan_LinearStep, argc, args);
}

// The only handler here that ignores self: the settings are passed on without naming an instance.
void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kSettingsArgs))
        return;
    const float maxRotation = ZkGF(args, kArgMaxRotation);
    const float rotationStep = ZkGF(args, kArgRotationStep);
    const float ahead = ZkGF(args, kArgAhead);
    // The flag is last in the script's list but first in this call: arguments 30, 10, 3, 1 are
    // passed as the flag from the 1, then 30, 10, 3.
    MotionPlan_Settings(ZkGB(args, kArgOnSpot), maxRotation, rotationStep, ahead);
}

void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PlanStep(result, self, false, MotionPlan_PotentialStep, argc, args);
}

void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PlanStep(result, self, true, MotionPlan_PotentialStep, argc, args);
}
