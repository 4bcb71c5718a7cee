// The collision and position query built-ins, over Files/Run/CollisionQuery.h.
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Run/CollisionQuery.h"
#include "Files/Run/InstanceCommands.h"

namespace
{

// Target "all instances".
constexpr int32_t kTargetAll = -3;

// Argument counts of the query shapes: a point takes x, y; a circle x, y, r;
// a box or a line x1, y1, x2, y2. Then target, precise, not-me, and for the
// list forms the list and the ordered flag.
constexpr int kPointCoords = 2;
// A circle query keeps its radius in the third slot, so its target is argument 3 where a point
// query has it at 2.
constexpr int kCircleCoords = 3;
constexpr int kBoxCoords = 4;
constexpr int kQueryTail = 3; // target, precise, not-me
constexpr int kListTail = 2;  // list, ordered
constexpr int kPlaceTail = 1; // target
// Comes to three: x, y and a target. F_PlaceEmpty compares argc with this for equality, so it is
// an exact count there and not a minimum like the other sums.
constexpr int kPlaceEmptyWithTarget = kPointCoords + kPlaceTail;

// The read arguments of a shape query.
struct ShapeQuery
{
    // Filled from the front in argument order: a point uses c[0] and c[1], a circle puts its
    // radius in c[2], and a box or line uses all four. Slots past the shape's count keep the zero
    // that the handlers give them with `= {}`.
    float c[kBoxCoords];
    int32_t target;
    bool precise;
    bool notMe;
    // This and `ordered` are written only when the query is read with `withList`; the plain forms
    // leave both at their initial values and do not pass them on.
    int32_t list;
    bool ordered;
};

// Reads `coords` reals, the target, precise and not-me, and with `withList`
// the list and ordered flag. False when too few arguments were given.
bool ReadShapeQuery(int argc, const RValue* args, int coords, bool withList, ShapeQuery* q)
{
    // A plain point query needs 2 + 3 = 5 arguments, a circle list query 3 + 3 + 2 = 8 and a box
    // list query 4 + 3 + 2 = 9.
    const int needed = coords + kQueryTail + (withList ? kListTail : 0);
    // The count is tested before anything is read, so no index past the given arguments is touched
    // and *q is unchanged on failure.
    if (!GameBuiltin_Have(argc, needed))
        return false;
    for (int i = 0; i < coords; ++i)
        q->c[i] = ZkGF(args, i);
    // The tail has no fixed position: it starts right after the coordinates. For a box the target
    // is argument 4, precise 5 and not-me 6; for a point they are 2, 3 and 4.
    q->target = ZkGI32(args, coords);
    q->precise = ZkGB(args, coords + 1);
    q->notMe = ZkGB(args, coords + 2);
    if (withList)
    {
        // Follows the three tail values, so a circle query has its list at 3 + 3 = 6 and its
        // ordered flag at 7.
        q->list = ZkGI32(args, coords + kQueryTail);
        q->ordered = ZkGB(args, coords + kQueryTail + 1);
    }
    return true;
}

// A null instance becomes kCommandNoInstance, the same value the handlers store before reading
// their arguments. A script therefore gets one answer both for no hit and for too few arguments.
void SetId(RValue& result, const CInstance* instance)
{
    GameBuiltin_SetReal(result, instance != nullptr ? instance->id : kCommandNoInstance);
}

// Stores a real, 1.0 or 0.0, and not a value of boolean kind. F_PositionMeeting bypasses this
// helper for that reason.
void SetBool(RValue& result, bool value)
{
    GameBuiltin_SetReal(result, value ? 1.0 : 0.0);
}

// A list form's count; after a missing list's runtime error the result is
// left as the caller set it.
void SetListCount(RValue& result, int32_t count)
{
    // kQueryListMissing is a marker and not a count, so it has to be filtered out here or the
    // script would receive it as a number of hits. Other counts, including zero, are stored as
    // they come.
    if (count != kQueryListMissing)
        GameBuiltin_SetReal(result, count);
}

// Point-and-target queries: x, y, target.
bool ReadPointTarget(int argc, const RValue* args, float* x, float* y, int32_t* target)
{
    // Needs 2 + 1 = 3 arguments; with fewer, none of the three outputs is written.
    if (!GameBuiltin_Have(argc, kPointCoords + kPlaceTail))
        return false;
    *x = ZkGF(args, 0);
    *y = ZkGF(args, 1);
    *target = ZkGI32(args, kPointCoords);
    return true;
}

// Their list forms: x, y, target, list, ordered.
bool ReadPointTargetList(int argc, const RValue* args, float* x, float* y, int32_t* target, int32_t* list,
                         bool* ordered)
{
    // The full count of five is tested first because ReadPointTarget is content with three: with
    // only three or four arguments it would succeed and the list reads below would run past the
    // end. The order also means a failed read leaves the outputs alone.
    if (!GameBuiltin_Have(argc, kPointCoords + kPlaceTail + kListTail) || !ReadPointTarget(argc, args, x, y, target))
        return false;
    *list = ZkGI32(args, kPointCoords + kPlaceTail);
    *ordered = ZkGB(args, kPointCoords + kPlaceTail + 1);
    return true;
}

} // namespace

// ---- Shapes -------------------------------------------------------------------------------

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The no-instance answer is stored before the arguments are read, so the early return still
    // leaves a defined result. The other id-returning handlers follow the same pattern.
    GameBuiltin_SetReal(result, kCommandNoInstance);
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kPointCoords, false, &q))
        return;
    SetId(result, Command_CollisionPoint(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], nullptr));
}

// Unlike the plain form, this stores no default first: with too few arguments, or after a missing
// list, the result stays as the caller set it. The other list handlers behave the same way.
void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kPointCoords, true, &q))
        return;
    SetListCount(result,
                 Command_CollisionPointList(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.list, q.ordered));
}

// The four coordinates are passed on in the order the script gave them; corners are not sorted
// here, so any handling of a reversed rectangle belongs to the command.
void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kBoxCoords, false, &q))
        return;
    SetId(result,
          Command_CollisionRectangle(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2], q.c[3], nullptr));
}

void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kBoxCoords, true, &q))
        return;
    SetListCount(result, Command_CollisionRectangleList(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2],
                                                        q.c[3], q.list, q.ordered));
}

// Here c[2] is the radius, which is why the shared reader is told to take three coordinates and
// starts the tail at argument 3.
void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kCircleCoords, false, &q))
        return;
    SetId(result, Command_CollisionCircle(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2], nullptr));
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kCircleCoords, true, &q))
        return;
    SetListCount(result, Command_CollisionCircleList(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2], q.list,
                                                     q.ordered));
}

// Reads four coordinates like the rectangle form, not a centre and radius like the circle, so its
// target is argument 4.
void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kBoxCoords, false, &q))
        return;
    SetId(result,
          Command_CollisionEllipse(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2], q.c[3], nullptr));
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kBoxCoords, true, &q))
        return;
    SetListCount(result, Command_CollisionEllipseList(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2],
                                                      q.c[3], q.list, q.ordered));
}

// The two end points share the box layout: c[0], c[1] is the first and c[2], c[3] the second.
void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kBoxCoords, false, &q))
        return;
    SetId(result, Command_CollisionLine(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2], q.c[3], nullptr));
}

void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ShapeQuery q = {};
    if (!ReadShapeQuery(argc, args, kBoxCoords, true, &q))
        return;
    SetListCount(result, Command_CollisionLineList(self, q.target, q.precise, q.notMe, q.c[0], q.c[1], q.c[2], q.c[3],
                                                   q.list, q.ordered));
}

// ---- Points and places ----------------------------------------------------------------------

void F_InstancePosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    float x = 0.0f, y = 0.0f;
    int32_t target = 0;
    if (!ReadPointTarget(argc, args, &x, &y, &target))
        return;
    // Neither self nor other is handed over, in contrast to F_InstancePlace, so the command learns
    // nothing from this call about which instance asked.
    SetId(result, Command_InstancePosition(target, x, y, nullptr));
}

void F_InstancePositionList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float x = 0.0f, y = 0.0f;
    int32_t target = 0, list = 0;
    bool ordered = false;
    if (!ReadPointTargetList(argc, args, &x, &y, &target, &list, &ordered))
        return;
    // The list handle goes to the command unchecked; a bad one comes back as kQueryListMissing,
    // which SetListCount turns into no result at all.
    SetListCount(result, Command_InstancePositionList(target, x, y, list, ordered));
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    float x = 0.0f, y = 0.0f;
    int32_t target = 0;
    if (!ReadPointTarget(argc, args, &x, &y, &target))
        return;
    SetId(result, Command_InstanceNearest(target, x, y));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    float x = 0.0f, y = 0.0f;
    int32_t target = 0;
    if (!ReadPointTarget(argc, args, &x, &y, &target))
        return;
    SetId(result, Command_InstanceFurthest(target, x, y));
}

// Takes the same three arguments as F_InstancePosition but also passes self, so the query is made
// for the calling instance at x, y.
void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kCommandNoInstance);
    float x = 0.0f, y = 0.0f;
    int32_t target = 0;
    if (!ReadPointTarget(argc, args, &x, &y, &target))
        return;
    SetId(result, Command_InstancePlace(self, target, x, y, nullptr));
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    float x = 0.0f, y = 0.0f;
    int32_t target = 0, list = 0;
    bool ordered = false;
    if (!ReadPointTargetList(argc, args, &x, &y, &target, &list, &ordered))
        return;
    SetListCount(result, Command_InstancePlaceList(self, target, x, y, list, ordered));
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Too few arguments answer false, which a script cannot tell from a place that is not free.
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kPointCoords))
        return;
    // Reading into locals fixes the order in which the arguments are converted; C++ leaves the
    // order unspecified when the reads are written inside the call.
    const auto arg0 = ZkGF(args, 0);
    const auto arg1 = ZkGF(args, 1);
    SetBool(result, Command_PlaceFree(self, arg0, arg1));
}

// The target is optional and decided by the exact count: two arguments test against all instances,
// three against the given target, and four or more fall back to all instances again.
void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kPointCoords))
        return;
    const float x = ZkGF(args, 0);
    const float y = ZkGF(args, 1);
    // Only a call with exactly three arguments names a target.
    const int32_t target = argc == kPlaceEmptyWithTarget ? ZkGI32(args, kPointCoords) : kTargetAll;
    SetBool(result, Command_PlaceEmpty(self, target, x, y));
}

// Passes other as well as self, which F_PlaceFree and F_PlaceEmpty do not, so the command has both
// when it resolves the target.
void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetBool(result, false);
    float x = 0.0f, y = 0.0f;
    int32_t target = 0;
    if (!ReadPointTarget(argc, args, &x, &y, &target))
        return;
    SetBool(result, Command_PlaceMeeting(self, other, target, x, y));
}

void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(result, false);
    if (!GameBuiltin_Have(argc, kPointCoords))
        return;
    const auto arg0 = ZkGF(args, 0);
    const auto arg1 = ZkGF(args, 1);
    SetBool(result, Command_PositionEmpty(arg0, arg1));
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // This one answers a boolean value, not a real.
    RValue value = RValue_MakeBool(false);
    // Assigned before the arguments are read, so a call with too few of them also answers a
    // boolean false and the kind of the result does not depend on the path taken.
    RValue_Assign(&result, &value);
    float x = 0.0f, y = 0.0f;
    int32_t target = 0;
    if (!ReadPointTarget(argc, args, &x, &y, &target))
        return;
    // The same local is given the real answer and assigned a second time, replacing the false
    // stored above.
    value = RValue_MakeBool(Command_PositionMeeting(self, other, target, x, y));
    RValue_Assign(&result, &value);
}

// ---- Distances ------------------------------------------------------------------------------

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Too few arguments give distance 0 here, while F_DistanceToObject gives kQueryNoDistance in
    // that case.
    GameBuiltin_SetReal(result, 0.0);
    if (!GameBuiltin_Have(argc, kPointCoords))
        return;
    // Read with ZkGR where the other point queries use ZkGF; `auto` keeps the reader's own type,
    // so nothing is converted before the command is called.
    const auto arg0 = ZkGR(args, 0);
    const auto arg1 = ZkGR(args, 1);
    GameBuiltin_SetReal(result, Command_DistanceToPoint(self, arg0, arg1));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The one argument is the target at position 0, so kPlaceTail serves as the whole required
    // count.
    GameBuiltin_SetReal(result, kQueryNoDistance);
    if (!GameBuiltin_Have(argc, kPlaceTail))
        return;
    GameBuiltin_SetReal(result, Command_DistanceToObject(self, other, ZkGI32(args, 0)));
}
