// The point queries (instance_position, position_empty, position_meeting)
// and the place tests (instance_place, place_empty, place_free,
// place_meeting).
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Run/CollisionQueryInternal.h"

#include <cmath>

namespace
{
// Asks for the precise test whatever context.precise says. It reads x1 and y1, which the caller
// has to set after making the context.
bool TestPrecisePoint(CInstance* candidate, const QueryContext& context)
{
    return candidate->CollidePoint(true, context.x1, context.y1);
}

bool TestSolidInstance(CInstance* candidate, const QueryContext& context)
{
    // The flag comes first, so the collision test is skipped for instances that are not solid.
    return (candidate->instanceFlags & kInstanceFlagSolid) != 0 && Collision_Instance(candidate, context.self, true);
}

// -1 and -2 become the ids of self and other (when those are instances).
int32_t ResolveSelfOther(CInstance* self, CInstance* other, int32_t target)
{
    // When self or other is not an instance, the special target falls through and is returned
    // unchanged.
    if (target == kTargetSelf && Query_IsInstance(self))
        return self->id;
    if (target == kTargetOther && Query_IsInstance(other))
        return other->id;
    return target;
}

// The place tests' common start: a room and an instance `self`. Without a
// room nothing is reported; a `self` that is not an instance raises the
// runtime error.
bool PlaceCanRun(CInstance* self)
{
    // The room is checked before self, so a call without a room stays silent even when self is not
    // an instance.
    if (Query_Room() == nullptr)
        return false;
    if (Query_IsInstance(self))
        return true;
    RaiseRuntimeError("%s", kQueryErrorSelfNotInstance);
    return false;
}

CInstance* PlaceSearch(QueryContext& context, float x, float y)
{
    CInstance* self = context.self;
    // The scope is built with the tested position before the box fields are read, and it lasts
    // until the search has returned. Reading the box earlier would take it from before the scope.
    PlaceScope scope(self, x, y);
    return Query_Planned(context, self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom);
}
} // namespace

// ---- Points -------------------------------------------------------------------------------------

CInstance* Command_InstancePosition(int32_t target, float x, float y, CDS_List* list)
{
    // This query has no calling instance, so the context's self is null.
    QueryContext context = Query_MakeContext(nullptr, target, true, false, TestPrecisePoint, list);
    context.x1 = x;
    context.y1 = y;
    return Query_Direct(context);
}

bool Command_PositionOccupied(int32_t target, float x, float y)
{
    return Command_InstancePosition(target, x, y, nullptr) != nullptr;
}

bool Command_PositionEmpty(float x, float y)
{
    return !Command_PositionOccupied(kTargetAll, x, y);
}

bool Command_PositionMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y)
{
    // Checked before planning, because the planner may enter instances into the index.
    if (Query_Room() == nullptr)
        return false;
    // This has to come before planning: the planner sends instance ids to the direct search but
    // looks other targets up as objects.
    target = ResolveSelfOther(self, other, target);
    switch (CollisionQuery_Plan(target, nullptr))
    {
    case kQueryPlanDirect:
        return Command_PositionOccupied(target, x, y);
    case kQueryPlanTree:
    {
        QueryContext context = Query_MakeContext(self, target, true, false, TestPrecisePoint, nullptr);
        context.x1 = x;
        context.y1 = y;
        // The older rounding searches the whole-number point; the test
        // itself still uses the point as given.
        const float boxX = Options_UsesOlderRounding() ? std::trunc(x) : x;
        // With the older rounding a y of 12.7 searches at 12, while CollidePoint still gets 12.7.
        // Truncation goes towards zero, so -3.5 searches at -3.
        const float boxY = Options_UsesOlderRounding() ? std::trunc(y) : y;
        // Both corners are the same point, so the search box has no width or height.
        return Query_TreeBox(context, boxX, boxY, boxX, boxY) != nullptr;
    }
    default:
        // The planner found no such object, or one without instances, so nothing can be met.
        return false;
    }
}

// ---- Places ---------------------------------------------------------------------------------------

CInstance* Command_InstancePlace(CInstance* self, int32_t target, float x, float y, CDS_List* list)
{
    if (!PlaceCanRun(self))
        return nullptr;
    QueryContext context = Query_MakeContext(self, target, false, false, Query_TestInstance, list);
    return PlaceSearch(context, x, y);
}

bool Command_PlaceEmpty(CInstance* self, int32_t target, float x, float y)
{
    // A test that cannot run has found nothing, so the place counts as empty.
    // Command_InstancePlace answers null in the same case.
    if (!PlaceCanRun(self))
        return true;
    QueryContext context = Query_MakeContext(self, target, false, false, Query_TestInstance, nullptr);
    return PlaceSearch(context, x, y) == nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    if (!PlaceCanRun(self))
        return true;
    // The index always holds the solid instances, so no planning is needed.
    QueryContext context = Query_MakeContext(self, kTargetAll, false, true, TestSolidInstance, nullptr);
    // As in PlaceSearch, the scope must exist before the box is read on the next line.
    PlaceScope scope(self, x, y);
    return Query_TreeBox(context, self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom) == nullptr;
}

bool Command_PlaceMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y)
{
    // Answered before PlaceCanRun, so this target gives false without raising an error, even when
    // self is not an instance.
    if (target == kTargetNoone)
        return false;
    return Command_InstancePlace(self, ResolveSelfOther(self, other, target), x, y, nullptr) != nullptr;
}

// ---- Direct forms ---------------------------------------------------------------------------------

bool Direct_PlaceFree(CInstance* self, float x, float y)
{
    return Command_PlaceFree(self, x, y);
}

bool Direct_PositionMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y)
{
    return Command_PositionMeeting(self, other, target, x, y);
}
