// The shape queries: collision_point, _rectangle, _ellipse, _circle, _line.
#include "Files/Run/CollisionQueryInternal.h"

#include <algorithm>

namespace
{
// Honours the script's precise choice, unlike the point test of the position queries.
bool TestPoint(CInstance* candidate, const QueryContext& context)
{
    return candidate->CollidePoint(context.precise, context.x1, context.y1);
}

bool TestRect(CInstance* candidate, const QueryContext& context)
{
    // The corners arrive as the script gave them, so x1 may be greater than x2.
    return candidate->CollideRect(context.precise, context.x1, context.y1, context.x2, context.y2);
}

bool TestEllipse(CInstance* candidate, const QueryContext& context)
{
    // The two corners are those of the rectangle around the ellipse.
    return candidate->CollideEllipse(context.precise, context.x1, context.y1, context.x2, context.y2);
}

bool TestLine(CInstance* candidate, const QueryContext& context)
{
    return candidate->CollideLine(context.precise, context.x1, context.y1, context.x2, context.y2);
}

// Query_MakeContext takes no coordinates, so they are filled in here, before any search can call
// the shape test that reads them.
QueryContext ShapeContext(CInstance* self, int32_t target, bool precise, bool notMe, QueryShapeTest test,
                          CDS_List* list, float x1, float y1, float x2, float y2)
{
    QueryContext context = Query_MakeContext(self, target, precise, notMe, test, list);
    context.x1 = x1;
    context.y1 = y1;
    context.x2 = x2;
    context.y2 = y2;
    return context;
}
} // namespace

CInstance* Command_CollisionPoint(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                  CDS_List* list)
{
    // The second corner repeats the point; TestPoint reads only the first.
    QueryContext context = ShapeContext(self, target, precise, notMe, TestPoint, list, x, y, x, y);
    return Query_Direct(context);
}

CInstance* Command_CollisionRectangle(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                      float x2, float y2, CDS_List* list)
{
    QueryContext context = ShapeContext(self, target, precise, notMe, TestRect, list, x1, y1, x2, y2);
    // Only the search box is sorted: x1 = 50 and x2 = 10 search from 10 to 50, while the context
    // keeps 50 and 10 for TestRect.
    return Query_Planned(context, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

CInstance* Command_CollisionEllipse(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                    float x2, float y2, CDS_List* list)
{
    QueryContext context = ShapeContext(self, target, precise, notMe, TestEllipse, list, x1, y1, x2, y2);
    return Query_Direct(context);
}

CInstance* Command_CollisionCircle(CInstance* self, int32_t target, bool precise, bool notMe, float x, float y,
                                   float radius, CDS_List* list)
{
    // A circle is an ellipse in a square: centre (100, 50) with radius 10 gives corners (90, 40)
    // and (110, 60). A negative radius swaps the corners.
    return Command_CollisionEllipse(self, target, precise, notMe, x - radius, y - radius, x + radius, y + radius, list);
}

CInstance* Command_CollisionLine(CInstance* self, int32_t target, bool precise, bool notMe, float x1, float y1,
                                 float x2, float y2, CDS_List* list)
{
    // Planning can mark objects and enter their instances into the index, so the room is checked
    // first.
    if (Query_Room() == nullptr)
        return nullptr;
    QueryContext context = ShapeContext(self, target, precise, notMe, TestLine, list, x1, y1, x2, y2);
    // The plan is chosen here because a line has its own tree search, which follows the line
    // instead of a box.
    switch (CollisionQuery_Plan(target, nullptr))
    {
    case kQueryPlanTree:
        return Query_TreeLine(context);
    case kQueryPlanDirect:
        return Query_Direct(context);
    default:
        return nullptr;
    }
}
