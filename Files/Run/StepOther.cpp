// The automatic Other events of the step: Outside Room, Intersect Boundary,
// Outside View n and Boundary View n.
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Run/Step.h"
#include "Files/Run/StepInternal.h"

#include <cstddef>

namespace
{

constexpr int32_t kQuadCorners = 4;

// Edges in room coordinates, with y pointing down. A single point is stored with left equal to
// right and top equal to bottom, so the same tests serve boxes and points.
struct Box
{
    float left;
    float top;
    float right;
    float bottom;
};

// An instance has a shape when its sprite or its mask names a sprite.
bool HasShape(const CInstance* instance)
{
    const InstanceVariableServices& services = InstanceVariables_Services();
    // Without the sprite service no instance has a shape, so the room and Outside View tests use
    // plain positions and no Boundary View is raised.
    if (services.describeSprite == nullptr)
        return false;
    BuiltinSpriteInfo info;
    return services.describeSprite(instance->spriteIndex, &info) || services.describeSprite(instance->maskIndex, &info);
}

// The box of an instance with a shape (recomputed when out of date), or its
// position as a point.
Box InstanceBox(CInstance* instance, bool shape)
{
    if (!shape)
        return Box{instance->x, instance->y, instance->x, instance->y};
    // The stored box can lag behind the instance, so it is brought up to date before its edges are
    // copied.
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(instance, true);
    return Box{instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom};
}

// The comparisons are strict, so a box that only touches an edge is not outside. With a right edge
// of 640, a box starting at 640 still counts as touching and one starting at 641 is outside.
bool WhollyOutside(const Box& box, float left, float top, float right, float bottom)
{
    return box.right < left || box.left > right || box.bottom < top || box.top > bottom;
}

// Raises Outside Room once per exit. The instance flag remembers that the event was raised and is
// cleared when a later pass finds the box touching the room again, which arms the event for the
// next exit.
void OutsideRoom(int64_t mark, float width, float height)
{
    Step_ForEachWithEvent(kEventOther, kOtherOutsideRoom, mark,
                          [width, height](CInstance* instance)
                          {
                              const Box box = InstanceBox(instance, HasShape(instance));
                              if (!WhollyOutside(box, 0.0f, 0.0f, width, height))
                              {
                                  instance->instanceFlags &= ~kInstanceFlagOutsideRoom;
                                  return;
                              }
                              if ((instance->instanceFlags & kInstanceFlagOutsideRoom) != 0)
                                  return;
                              // Set before the event runs, so the handler already sees the
                              // instance marked as outside. If the handler moves it back in, the
                              // next step's pass clears the flag.
                              instance->instanceFlags |= kInstanceFlagOutsideRoom;
                              PerformEventSafe(instance, instance, kEventOther, kOtherOutsideRoom);
                          });
}

// Keeps no flag, so the event repeats on every step while some edge lies beyond the room, also
// when the box is wholly outside. In a room 640 wide, a box from 630 to 650 raises it, while one
// from 608 to 640 does not.
void IntersectBoundary(int64_t mark, float width, float height)
{
    Step_ForEachWithEvent(kEventOther, kOtherIntersectBoundary, mark,
                          [width, height](CInstance* instance)
                          {
                              const Box box = InstanceBox(instance, HasShape(instance));
                              if (box.left < 0.0f || box.right > width || box.top < 0.0f || box.bottom > height)
                                  PerformEventSafe(instance, instance, kEventOther, kOtherIntersectBoundary);
                          });
}

// Which side of the edge from corner a to corner b the point lies on: above
// 0 inside for corners in the order top-left, top-right, bottom-right,
// bottom-left (y pointing down).
float EdgeSide(const StepViewArea& area, int32_t a, float x, float y)
{
    // The last corner pairs with the first, so edge 3 runs from bottom-left back to top-left.
    const int32_t b = (a + 1) % kQuadCorners;
    const float ex = area.cornerX[b] - area.cornerX[a];
    const float ey = area.cornerY[b] - area.cornerY[a];
    // Cross product of the edge and the vector from corner a to the point; only its sign is used.
    // For an edge from (0,0) to (100,0), the point (50,10) gives 1000, inside, and (50,-10) gives
    // -1000, outside.
    return ex * (y - area.cornerY[a]) - ey * (x - area.cornerX[a]);
}

// A box (or point) lies wholly outside a quadrilateral view when all its
// corners lie outside one and the same edge.
bool OutsideQuad(const StepViewArea& area, const Box& box)
{
    const float xs[kQuadCorners] = {box.left, box.right, box.right, box.left};
    const float ys[kQuadCorners] = {box.top, box.top, box.bottom, box.bottom};
    for (int32_t edge = 0; edge < kQuadCorners; ++edge)
    {
        bool allOutside = true;
        // Strictly below 0, so one corner lying on the edge is enough to keep the box from being
        // outside that edge.
        for (int32_t corner = 0; corner < kQuadCorners && allOutside; ++corner)
            allOutside = EdgeSide(area, edge, xs[corner], ys[corner]) < 0.0f;
        if (allOutside)
            return true;
    }
    return false;
}

// A box reaches or crosses an edge of the quadrilateral when some corner lies
// on or beyond one of its edges.
bool TouchesQuad(const StepViewArea& area, const Box& box)
{
    // Only meaningful once OutsideView has returned false: a box wholly outside also has corners
    // beyond an edge and would pass this test.
    const float xs[kQuadCorners] = {box.left, box.right, box.right, box.left};
    const float ys[kQuadCorners] = {box.top, box.top, box.bottom, box.bottom};
    for (int32_t edge = 0; edge < kQuadCorners; ++edge)
        for (int32_t corner = 0; corner < kQuadCorners; ++corner)
            if (EdgeSide(area, edge, xs[corner], ys[corner]) <= 0.0f)
                return true;
    return false;
}

// The bounds are tested first and settle most of the plain cases; a quadrilateral view then also
// tests its slanted edges, which catches boxes in the empty corners of the bounds.
bool OutsideView(const StepViewArea& area, const Box& box)
{
    const float l = float(area.left);
    const float t = float(area.top);
    const float r = float(area.right);
    const float b = float(area.bottom);
    if (WhollyOutside(box, l, t, r, b))
        return true;
    return area.quad && OutsideQuad(area, box);
}

// True for a box that meets the view without lying strictly inside it. For a plain view from 0 to
// 320, a box from 300 to 330 qualifies through its right edge, and a box larger than the view
// qualifies too.
bool BoundaryView(const StepViewArea& area, const Box& box)
{
    if (OutsideView(area, box))
        return false;
    if (area.quad)
        return TouchesQuad(area, box);
    return box.left <= float(area.left) || box.right >= float(area.right) || box.top <= float(area.top) ||
           box.bottom >= float(area.bottom);
}

void ViewEvents(CRoom* room)
{
    const StepServices& services = Step_Services();
    if (services.roomViewsEnabled == nullptr || !services.roomViewsEnabled(room) || services.viewArea == nullptr)
        return;
    // All areas are read before the first event, so a handler that moves or hides a view does not
    // change the tests of this step. An entry is used only where visible is true.
    StepViewArea areas[kRoomViewCount];
    bool visible[kRoomViewCount];
    for (int32_t view = 0; view < kRoomViewCount; ++view)
        visible[view] = services.viewArea(room, view, &areas[view]);

    // One mark covers all views of this pass, so an instance created by the event of view 0 is not
    // visited for views 1 and up.
    int64_t mark = DispatchCounter_Advance();
    for (int32_t view = 0; view < kRoomViewCount; ++view)
    {
        if (!visible[view])
            continue;
        const StepViewArea& area = areas[view];
        // The view number is added to the first event number: view 3 raises 43 here and 53 in the
        // Boundary View pass. More than ten views would make the two ranges overlap.
        Step_ForEachWithEvent(kEventOther, kOtherOutsideViewFirst + view, mark,
                              [&area, view](CInstance* instance)
                              {
                                  if (OutsideView(area, InstanceBox(instance, HasShape(instance))))
                                      PerformEventSafe(instance, instance, kEventOther, kOtherOutsideViewFirst + view);
                              });
    }
    // A new mark, so instances created by the Outside View events no longer count as new and can
    // receive Boundary View in this step.
    mark = DispatchCounter_Advance();
    for (int32_t view = 0; view < kRoomViewCount; ++view)
    {
        if (!visible[view])
            continue;
        const StepViewArea& area = areas[view];
        Step_ForEachWithEvent(kEventOther, kOtherBoundaryViewFirst + view, mark,
                              [&area, view](CInstance* instance)
                              {
                                  // Instances without a shape get no Boundary View.
                                  if (!HasShape(instance))
                                      return;
                                  if (BoundaryView(area, InstanceBox(instance, true)))
                                      PerformEventSafe(instance, instance, kEventOther, kOtherBoundaryViewFirst + view);
                              });
    }
}

} // namespace

void HandleOther()
{
    ProfilerPhaseScope node(kPhaseHandleOther);
    CRoom* room = Step_CurrentRoom();
    const StepServices& services = Step_Services();
    int32_t width = 0;
    int32_t height = 0;
    // Without a room size the whole phase is skipped, the view events included.
    if (room == nullptr || services.roomSize == nullptr || !services.roomSize(room, &width, &height))
        return;
    // Each pass takes its own mark just before it runs. No flush happens between the passes;
    // Step_Visits leaves out instances that an earlier pass got destroyed or deactivated.
    OutsideRoom(DispatchCounter_Advance(), float(width), float(height));
    IntersectBoundary(DispatchCounter_Advance(), float(width), float(height));
    ViewEvents(room);
}
