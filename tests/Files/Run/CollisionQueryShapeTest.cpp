// The shape queries (collision_point, _rectangle, _ellipse, _circle, _line),
// their list forms, and the planner's choice between the spatial index and
// the direct walk.
#include "tests/Files/Run/CollisionQueryFixture.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Run/CollisionQueryInternal.h"

#include <functional>
#include <string>

namespace
{
using namespace querytest;

using ShapeQuery = std::function<CInstance*(CInstance* self, int32_t target, bool precise, bool notMe, CDS_List*)>;

// Couples a label for failure messages with a callable that has its coordinates bound already. The
// tests vary self, target, precise, notMe and the list, so one loop can put every query function
// through the same checks.
struct NamedShape
{
    // Several tests print this on failure, and the precise test also compares it to pick out the
    // area shapes.
    const char* name;
    ShapeQuery run;
};

// Each shape meets an instance whose 16x16 box has its corner at (ox, oy),
// and nothing else of the room below.
std::vector<NamedShape> ShapesAt(float ox, float oy)
{
    // The lambdas capture ox and oy by value, because the vector outlives this call. The area
    // shapes stay inside the 16x16 box: the circle, for example, spans ox + 3 to ox + 13. The two
    // lines start 20 to the left of the box and end at its centre, so an instance placed within
    // that stretch would be hit as well.
    return {
        {"point", [=](CInstance* s, int32_t t, bool p, bool n, CDS_List* l)
         { return Command_CollisionPoint(s, t, p, n, ox + 8, oy + 8, l); }},
        {"rectangle", [=](CInstance* s, int32_t t, bool p, bool n, CDS_List* l)
         { return Command_CollisionRectangle(s, t, p, n, ox + 4, oy + 4, ox + 12, oy + 12, l); }},
        {"rectangle swapped", [=](CInstance* s, int32_t t, bool p, bool n, CDS_List* l)
         { return Command_CollisionRectangle(s, t, p, n, ox + 12, oy + 12, ox + 4, oy + 4, l); }},
        {"ellipse", [=](CInstance* s, int32_t t, bool p, bool n, CDS_List* l)
         { return Command_CollisionEllipse(s, t, p, n, ox + 2, oy + 2, ox + 14, oy + 14, l); }},
        {"circle", [=](CInstance* s, int32_t t, bool p, bool n, CDS_List* l)
         { return Command_CollisionCircle(s, t, p, n, ox + 8, oy + 8, 5, l); }},
        {"line", [=](CInstance* s, int32_t t, bool p, bool n, CDS_List* l)
         { return Command_CollisionLine(s, t, p, n, ox - 20, oy + 8, ox + 8, oy + 8, l); }},
        {"line backwards", [=](CInstance* s, int32_t t, bool p, bool n, CDS_List* l)
         { return Command_CollisionLine(s, t, p, n, ox + 8, oy + 8, ox - 20, oy + 8, l); }},
    };
}

// Holds the instances of the common layout. A test that wants the layout calls Populate itself,
// since several tests build a room of their own; until then the pointers below are null.
class CollisionQueryShapes : public QueryTest
{
  public:
    // Sets the shaped instances 100 apart. A shape from ShapesAt reaches from 20 left of its
    // corner to 14 right of it, so at any of the four corners it touches one shaped instance.
    // Calling this twice in a test would stack a second set on the first.
    void Populate()
    {
        a = Place(kObjA, 0, 0);
        a2 = Place(kObjA, 100, 0);
        child = Place(kObjChild, 0, 100);
        solid = Place(kObjSolid, 100, 100);
        bare = Place(kObjBare, 8, 8); // inside a's box, but without a shape
    }

    CInstance* a = nullptr;
    CInstance* a2 = nullptr;
    CInstance* child = nullptr;
    CInstance* solid = nullptr;
    // Serves as the asking instance in many tests: since it has no shape, it can't turn up as a
    // match even when notMe is false.
    CInstance* bare = nullptr;
};

TEST_F(CollisionQueryShapes, EveryShapeSelectsByTarget)
{
    Populate();
    struct Case
    {
        float ox, oy;
        int32_t target;
        // A pointer to a fixture member; the loop below resolves it against the running test.
        CInstance* CollisionQueryShapes::*expected; // null member: no match
    };
    // The two child rows and the kObjChild row at (0, 0) show that the relation runs one way:
    // asking for the parent finds a descendant, but asking for the child object doesn't find an
    // instance of the parent.
    const Case cases[] = {
        {0, 0, kTargetAll, &CollisionQueryShapes::a},
        {0, 0, kObjA, &CollisionQueryShapes::a},
        {0, 0, kObjChild, nullptr},
        {0, 0, kObjSolid, nullptr},
        {0, 100, kObjA, &CollisionQueryShapes::child}, // a descendant
        {0, 100, kObjChild, &CollisionQueryShapes::child},
        {100, 100, kTargetAll, &CollisionQueryShapes::solid},
        {100, 100, kObjA, nullptr},
        {100, 0, kObjA, &CollisionQueryShapes::a2},
        // Self and other name objects that do not exist here; noone and a
        // missing object match nothing.
        {0, 0, kTargetSelf, nullptr},
        {0, 0, kTargetOther, nullptr},
        {0, 0, kTargetNoone, nullptr},
        {0, 0, kMissingObject, nullptr},
        {0, 0, kObjBare, nullptr},
    };
    // 14 cases times 7 shapes make 98 queries, so the message has to name shape, place and target.
    for (const Case& c : cases)
    {
        for (const NamedShape& shape : ShapesAt(c.ox, c.oy))
        {
            // A null member pointer must not be applied to this, so it is turned into a null
            // instance first.
            const CInstance* expected = c.expected != nullptr ? this->*c.expected : nullptr;
            EXPECT_EQ(IdOf(shape.run(bare, c.target, false, false, nullptr)), IdOf(expected))
                << shape.name << " at " << c.ox << "," << c.oy << " target " << c.target;
        }
    }
    // Id targets: the instance itself, or nothing when the shape misses it.
    for (const NamedShape& shape : ShapesAt(0, 0))
    {
        // The shapes lie over a, so its id finds it whatever shape is used.
        EXPECT_EQ(shape.run(bare, a->id, false, false, nullptr), a) << shape.name;
        // The shapes at the origin end at x 14 while a2 starts at x 100. An id target has to pass
        // the shape test like any other.
        EXPECT_EQ(shape.run(bare, a2->id, false, false, nullptr), nullptr) << shape.name;
        // bare lies under the shapes and may match itself here, as notMe is false. What keeps it
        // out is that it has no shape.
        EXPECT_EQ(shape.run(bare, bare->id, false, false, nullptr), nullptr) << shape.name;
    }
}

TEST_F(CollisionQueryShapes, NotMeSkipsOnlySelfAndDeadInstancesAreNeverFound)
{
    Populate();
    // The box from 4 to 20 shares the point (8, 8) with a's box, and each shape at the origin
    // covers or ends at that point. Every query below therefore has two candidates.
    CInstance* overlap = Place(kObjA, 4, 4);
    for (const NamedShape& shape : ShapesAt(0, 0))
    {
        // An id target with notMe set on the same instance finds nothing; the query doesn't fall
        // back to overlap, which lies there too.
        EXPECT_EQ(shape.run(a, a->id, false, true, nullptr), nullptr) << shape.name;
        EXPECT_EQ(shape.run(a, a->id, false, false, nullptr), a) << shape.name;
        // With a list the query gathers every match, so leaving a out must still leave overlap in.
        EXPECT_EQ(Matches([&](CDS_List* l) { shape.run(a, kTargetAll, false, true, l); }),
                  std::vector<int32_t>{overlap->id})
            << shape.name;
        // With notMe off the asking instance is a match like the others.
        EXPECT_EQ(Matches([&](CDS_List* l) { shape.run(a, kObjA, false, false, l); }),
                  (std::vector<int32_t>{a->id, overlap->id}))
            << shape.name;
    }
    // One instance is destroyed and the other deactivated, which covers both ways of dropping out.
    // No live instance with a shape is left under the shapes.
    CInstance_Destroy(overlap);
    a->Deactivate();
    for (const NamedShape& shape : ShapesAt(0, 0))
    {
        EXPECT_EQ(shape.run(bare, kTargetAll, false, false, nullptr), nullptr) << shape.name;
        // The id is still read from the destroyed instance here, and looking it up by that id has
        // to find nothing as well.
        EXPECT_EQ(shape.run(bare, overlap->id, false, false, nullptr), nullptr) << shape.name;
    }
}

TEST_F(CollisionQueryShapes, PreciseTestsTheMaskAndBoxTestsTheBox)
{
    // A 16x16 mask solid only in its left half: the right half is inside the
    // box but not the mask.
    const MaskRows rows(16, std::string(8, '#') + std::string(8, '.'));
    // One image of 16 rows, each with columns 0 to 7 set and columns 8 to 15 clear.
    const int32_t masked = AddMaskSprite({rows});
    // At x 200 the box runs to 216, with the solid columns at x 200 to 207.
    CInstance* holed = Place(kObjA, 200, 0);
    holed->SetSpriteIndex(masked);
    Place(kObjBare, 0, 0);
    // With the corner at 196 the point falls on x 204 and the rectangle covers 200 to 208, so each
    // shape meets set pixels.
    const std::vector<NamedShape> solidPart = ShapesAt(196, 0); // centred at x 204: the solid half
    // With the corner at 207 the point falls on x 215. The ellipse reaches furthest left of the
    // area shapes, starting at x 209, which is still right of the last solid column.
    const std::vector<NamedShape> emptyPart = ShapesAt(207, 0); // x 211 to 219 at most: the empty half
    // Both vectors come from ShapesAt and have the same order, so index i is the same shape in
    // each.
    for (size_t i = 0; i < solidPart.size(); ++i)
    {
        EXPECT_EQ(solidPart[i].run(nullptr, kTargetAll, true, false, nullptr), holed) << solidPart[i].name;
        // The box test has to find the instance here. Otherwise the null results of the precise
        // loop below could come from shapes that miss the box altogether.
        EXPECT_EQ(emptyPart[i].run(nullptr, kTargetAll, false, false, nullptr), holed) << emptyPart[i].name;
    }
    // The lines start left of the instance and cross the solid half.
    const char* const missing[] = {"point", "rectangle", "rectangle swapped", "ellipse", "circle"};
    // The two lines are passed over: they run from x 187 to x 215 at y 8 and so cross the solid
    // columns on the way.
    for (const NamedShape& shape : emptyPart)
    {
        // Comparing as std::string matters, since == on two const char pointers would compare
        // addresses and not text.
        if (std::find_if(std::begin(missing), std::end(missing),
                         [&](const char* n) { return std::string(n) == shape.name; }) != std::end(missing))
        {
            EXPECT_EQ(shape.run(nullptr, kTargetAll, true, false, nullptr), nullptr) << shape.name;
        }
    }
}

TEST_F(CollisionQueryShapes, WithoutARoomNothingIsFound)
{
    Populate();
    // The instances still exist after this, so the null results below come from the absent room
    // and not from an empty one.
    Room_SetCurrent(nullptr, -1);
    for (const NamedShape& shape : ShapesAt(0, 0))
    {
        EXPECT_EQ(shape.run(bare, kTargetAll, false, false, nullptr), nullptr) << shape.name;
        // Even an id, which names its instance outright, finds nothing when no room is current.
        EXPECT_EQ(shape.run(bare, a->id, false, false, nullptr), nullptr) << shape.name;
    }
    // Puts the fixture's room back, so that what runs after the body meets the state it was set up
    // with. Failed EXPECT checks above don't end the test, so this line is still reached.
    Room_SetCurrent(m_room, kRoomIndex);
}

// ---- List forms ---------------------------------------------------------------------------------------

TEST_F(CollisionQueryShapes, CircleListOrdersByDistanceFromTheCentreOnlyWhenAsked)
{
    // Created as far, near, middle, so that creation order and distance order differ and the two
    // can be told apart.
    CInstance* far = Place(kObjA, 40, 0);
    CInstance* near = Place(kObjA, 0, 0);
    CInstance* middle = Place(kObjA, 20, 0);
    Place(kObjA, 300, 300); // outside the circle
    // An entry put in beforehand shows that the query appends to the list, and that the returned
    // count covers the new matches alone: 3, while the list then holds 4.
    const RValue existing = RValue_MakeReal(7);
    DsList_Find(m_list)->Add(&existing);

    // Unordered: the room's order (creation order at equal depth).
    EXPECT_EQ(Command_CollisionCircleList(nullptr, kTargetAll, false, false, 0, 8, 60, m_list, false), 3);
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{7, far->id, near->id, middle->id}));

    // Without this the second query would append to the first one's results.
    ClearList();
    DsList_Find(m_list)->Add(&existing);
    EXPECT_EQ(Command_CollisionCircleList(nullptr, kObjA, false, false, 0, 8, 60, m_list, true), 3);
    // From the centre (0, 8) the corners lie about 8, 22 and 41 away, which gives near, middle,
    // far. The 7 stays in front because the sorting covers just the entries this query added.
    EXPECT_EQ(ListIds(), (std::vector<int32_t>{7, near->id, middle->id, far->id}));
}

TEST_F(CollisionQueryShapes, ListFormsOrderFromTheirReferencePoints)
{
    // Three instances in a row; each form's reference point lies nearest the
    // right one, so ordering reverses the creation order.
    CInstance* left = Place(kObjA, 0, 0);
    // The boxes cover x 0 to 16, 20 to 36 and 40 to 56, so no two overlap and a single point can
    // meet at most one of them.
    CInstance* middle = Place(kObjA, 20, 0);
    CInstance* right = Place(kObjA, 40, 0);
    const std::vector<int32_t> reversed{right->id, middle->id, left->id};
    struct Case
    {
        const char* name;
        // Binds a form's coordinates and leaves open the list and whether to order it.
        std::function<int32_t(int32_t list, bool ordered)> run;
    };
    // The rectangle and the ellipse both have their centre at (40, 8), right at the last instance.
    // The line starts at x 70 and ends at x -10; measured from its other end the order would be
    // left, middle, right, so the row also tells which end counts.
    const Case cases[] = {
        {"rectangle (centre)", [](int32_t list, bool o)
         { return Command_CollisionRectangleList(nullptr, kTargetAll, false, false, 0, 0, 80, 16, list, o); }},
        {"ellipse (centre)", [](int32_t list, bool o)
         { return Command_CollisionEllipseList(nullptr, kTargetAll, false, false, -40, -40, 120, 56, list, o); }},
        {"line (first end)", [](int32_t list, bool o)
         { return Command_CollisionLineList(nullptr, kTargetAll, false, false, 70, 8, -10, 8, list, o); }},
        {"point",
         [](int32_t list, bool o) { return Command_CollisionPointList(nullptr, kObjA, false, false, 41, 1, list, o); }},
    };
    for (const Case& c : cases)
    {
        // The cases share the fixture's list and the forms append, so each case starts from an
        // empty one.
        ClearList();
        const int32_t n = c.run(m_list, true);
        std::vector<int32_t> ids = ListIds();
        // The point (41, 1) lies in the right box alone, so there is no order to check, just the
        // one match.
        if (std::string(c.name) == "point")
        {
            EXPECT_EQ(n, 1);
            EXPECT_EQ(ids, std::vector<int32_t>{right->id});
            continue;
        }
        EXPECT_EQ(n, 3) << c.name;
        EXPECT_EQ(ids, reversed) << c.name;
    }
}

TEST_F(CollisionQueryShapes, AMissingListRaisesTheDataStructureError)
{
    Place(kObjA, 0, 0);
    // An index past the fixture's list, where this test creates none.
    const int32_t missing = m_list + 5;
    // The point lies on an instance, so the error comes from the list and not from an empty
    // result.
    EXPECT_THROW(Command_CollisionPointList(nullptr, kTargetAll, false, false, 8, 8, missing, false), ZkVLSException);
    // With errors suppressed the call returns instead of throwing, and kQueryListMissing lets a
    // caller tell a bad list from 0, which means that nothing was found.
    Error_SetSuppressed(true);
    EXPECT_EQ(Command_CollisionRectangleList(nullptr, kTargetAll, false, false, 0, 0, 9, 9, missing, true),
              kQueryListMissing);
    // A negative index is handled like one past the end.
    EXPECT_EQ(Command_InstancePositionList(kTargetAll, 8, 8, -1, false), kQueryListMissing);
    // The switch is global and has to be turned off again, or later errors would stay silent as
    // well.
    Error_SetSuppressed(false);
    // Nothing found: 0 and the list unchanged.
    EXPECT_EQ(Command_CollisionPointList(nullptr, kTargetAll, false, false, 500, 500, m_list, true), 0);
    EXPECT_TRUE(ListIds().empty());
}

// ---- Planner and the spatial index ----------------------------------------------------------------------

TEST_F(CollisionQueryShapes, PlannerIndexesOnDemandAndOnlyWhatCanCollide)
{
    Populate();
    CObjectDefinition* object = nullptr;
    // An id stands for one instance, so there is nothing to search the index for, and the object
    // pointer stays null.
    EXPECT_EQ(CollisionQuery_Plan(a->id, &object), kQueryPlanDirect);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CollisionQuery_Plan(kMissingObject, &object), kQueryPlanNone);
    EXPECT_EQ(CollisionQuery_Plan(kTargetNoone, &object), kQueryPlanNone);
    EXPECT_EQ(CollisionQuery_Plan(kTargetSelf, &object), kQueryPlanNone);

    // Only the solid instance is in the index until a query asks.
    EXPECT_EQ(a->instanceFlags & kInstanceFlagInCollisionTree, 0u);
    // These two checks must come before the first plan for kObjA, because planning itself adds
    // instances to the index.
    EXPECT_NE(solid->instanceFlags & kInstanceFlagInCollisionTree, 0u);

    // Planning has a side effect: it marks the object and its descendants, and puts their
    // instances into the index before the search.
    EXPECT_EQ(CollisionQuery_Plan(kObjA, &object), kQueryPlanTree);
    EXPECT_EQ(object, Object_Get(kObjA));
    EXPECT_NE(Object_Get(kObjA)->flags & kObjectDefFlagIndexedOnDemand, 0u);
    // The child object has to be marked too. A query for kObjA also matches its descendants, and
    // one missing from the index would be missed by the tree search.
    EXPECT_NE(Object_Get(kObjChild)->flags & kObjectDefFlagIndexedOnDemand, 0u);
    for (CInstance* instance : {a, a2, child})
        EXPECT_NE(instance->instanceFlags & kInstanceFlagInCollisionTree, 0u) << instance->id;
    // Planning for one object family must not claim that everything is indexed, or a later query
    // for all would leave out the rest.
    EXPECT_FALSE(AllObjectsIndexed);

    // Target all indexes the rest, except instances without a shape sprite.
    EXPECT_EQ(CollisionQuery_Plan(kTargetAll, &object), kQueryPlanTree);
    EXPECT_TRUE(AllObjectsIndexed);
    // The object counts as handled even though its instance stays out of the tree: the mark
    // belongs to the object, the tree flag to the instance.
    EXPECT_NE(Object_Get(kObjBare)->flags & kObjectDefFlagIndexedOnDemand, 0u);
    EXPECT_EQ(bare->instanceFlags & kInstanceFlagInCollisionTree, 0u);

    // An object whose instances are all gone from its lists has no candidates.
    Object_Get(kObjBare)->RemoveInstance(bare);
    EXPECT_EQ(CollisionQuery_Plan(kObjBare, &object), kQueryPlanNone);
    // Undoes the removal, so the room and the object's lists agree again when the test ends.
    Object_Get(kObjBare)->AddInstance(bare);
}

TEST_F(CollisionQueryShapes, ASmallObjectInADeepIndexIsWalkedDirectly)
{
    // Enough solid instances for a tree of height 2 or more.
    for (int i = 0; i < 60; ++i)
        Place(kObjSolid, float(20 * (i % 10)), float(300 + 20 * (i / 10)));
    // Stands at the origin, clear of the solid grid, whose rows start at y 300.
    CInstance* lone = Place(kObjChild, 0, 0);
    // Brings the tree up to date first; the level read next should count all of the solid
    // instances.
    SpatialIndex_Flush();
    // An ASSERT, because the direct plan expected below depends on this height.
    ASSERT_GE(SpatialIndex_Tree()->RootLevel(), 2);
    // The object pointer may be null when the caller wants just the plan.
    EXPECT_EQ(CollisionQuery_Plan(kObjChild, nullptr), kQueryPlanDirect);
    // Choosing the direct walk leaves no trace: neither the object nor its instance is marked as
    // indexed.
    EXPECT_EQ(Object_Get(kObjChild)->flags & kObjectDefFlagIndexedOnDemand, 0u);
    EXPECT_EQ(lone->instanceFlags & kInstanceFlagInCollisionTree, 0u);
    // The answers have to be right without the index too, for the box search here and for the line
    // search below.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, kObjChild, false, false, 0, 0, 4, 4, nullptr), lone);
    EXPECT_EQ(Command_CollisionLine(nullptr, kObjChild, false, false, -5, 2, 5, 2, nullptr), lone);
}

TEST_F(CollisionQueryShapes, AnIndexedInstanceThatMovedIsFoundOnlyAtItsNewPlace)
{
    Populate();
    // This query is part of the setup as well: planning it puts a into the index at its old place.
    ASSERT_EQ(Command_CollisionRectangle(nullptr, kObjA, false, false, 0, 0, 4, 4, nullptr), a);
    ASSERT_NE(a->instanceFlags & kInstanceFlagInCollisionTree, 0u);
    // No flush follows the moves. The queries themselves must notice that the boxes in the index
    // are out of date.
    a->SetPosition(300, 300);
    solid->SetPosition(400, 400);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, kObjA, false, false, 0, 0, 4, 4, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, kObjA, false, false, 300, 300, 304, 304, nullptr), a);
    // The solid box now covers 400 to 416, which the line at y 408 crosses. The next line repeats
    // the check at the old box, 100 to 116.
    EXPECT_EQ(Command_CollisionLine(nullptr, kTargetAll, false, false, 390, 408, 420, 408, nullptr), solid);
    EXPECT_EQ(Command_CollisionLine(nullptr, kTargetAll, false, false, 90, 108, 120, 108, nullptr), nullptr);
    // At (395, 395) a's box reaches to 411 and overlaps the solid one at its new place. At (95,
    // 95) it would have overlapped the old place, which must be free now.
    EXPECT_FALSE(Command_PlaceFree(a, 395, 395));
    EXPECT_TRUE(Command_PlaceFree(a, 95, 95));
    EXPECT_TRUE(Command_PositionMeeting(nullptr, nullptr, kTargetAll, 408, 408));
}

TEST_F(CollisionQueryShapes, TreeSearchAndDirectWalkFindTheSameInstances)
{
    // A grid of instances of both objects with overlapping boxes, some moved
    // after they were indexed (the flush must catch up).
    std::vector<CInstance*> all;
    // Eight columns 10 apart and five rows 12 apart: with boxes 16 wide each instance overlaps its
    // neighbours. Every third one is of the child object.
    for (int i = 0; i < 40; ++i)
        all.push_back(Place(i % 3 == 0 ? kObjChild : kObjA, float(10 * (i % 8)), float(12 * (i / 8))));
    // The last target is a single instance, of kObjA and at (50, 0).
    const int32_t targets[] = {kTargetAll, kObjA, kObjChild, all[5]->id};
    // Called for its side effect: the objects are in the index before some of their instances
    // move.
    for (int32_t target : targets)
        CollisionQuery_Plan(target, nullptr);
    // Moves instances 0, 7, 14, 21, 28 and 35, so the index holds both current and outdated boxes
    // when the searches begin.
    for (int i = 0; i < 40; i += 7)
        all[size_t(i)]->SetPosition(all[size_t(i)]->x + 43, all[size_t(i)]->y + 25);

    struct Shape
    {
        // The tests capture nothing and read their coordinates from the context, which is why the
        // runs below must fill in x1 to y2.
        QueryShapeTest test;
        float x1, y1, x2, y2;
    };
    // An ordinary rectangle, one with its corners swapped on both axes, and one without any area
    // at (16, 16).
    const Shape shapes[] = {
        {[](CInstance* c, const QueryContext& q) { return c->CollideRect(false, q.x1, q.y1, q.x2, q.y2); }, 15, 10, 37,
         30},
        {[](CInstance* c, const QueryContext& q) { return c->CollideRect(false, q.x1, q.y1, q.x2, q.y2); }, 60, 50, 5,
         2},
        {[](CInstance* c, const QueryContext& q) { return c->CollideRect(false, q.x1, q.y1, q.x2, q.y2); }, 16, 16, 16,
         16},
    };
    for (int32_t target : targets)
    {
        for (const Shape& shape : shapes)
        {
            // Both runs build the same context and the same shape test; they differ just in how
            // the candidates are found.
            auto run = [&](bool tree)
            {
                return Matches(
                    [&](CDS_List* list)
                    {
                        QueryContext context = Query_MakeContext(nullptr, target, false, false, shape.test, list);
                        context.x1 = shape.x1;
                        context.y1 = shape.y1;
                        context.x2 = shape.x2;
                        context.y2 = shape.y2;
                        // The tree needs the box itself to pick candidates, while the direct walk
                        // applies the test to each candidate without it.
                        if (tree)
                            Query_TreeBox(context, shape.x1, shape.y1, shape.x2, shape.y2);
                        else
                            Query_Direct(context);
                    });
            };
            const std::vector<int32_t> direct = run(false);
            // An object target must match something, since two empty results would agree without
            // proving anything. The id target may miss: its box starts at x 50, while the first
            // rectangle ends at x 37.
            if (target < kTargetInstanceIdBase)
            {
                EXPECT_FALSE(direct.empty()) << target;
            }
            EXPECT_EQ(run(true), direct) << target << " " << shape.x1 << "," << shape.y1;
        }
        // The line search of the index against the direct walk.
        for (float y : {5.0f, 30.0f, 47.0f})
        {
            // The command goes through the planner. The lines slant and run from right to left,
            // from (85, y + 9) to (-5, y), so neither the order of the ends nor a level line is
            // taken for granted.
            const std::vector<int32_t> viaTree = Matches(
                [&](CDS_List* list) { Command_CollisionLine(nullptr, target, false, false, 85, y + 9, -5, y, list); });
            const std::vector<int32_t> viaWalk = Matches(
                [&](CDS_List* list)
                {
                    // Repeats the command's line test by hand and skips the planner, so the result
                    // depends on no index.
                    QueryContext context = Query_MakeContext(
                        nullptr, target, false, false,
                        [](CInstance* c, const QueryContext& q)
                        { return c->CollideLine(false, q.x1, q.y1, q.x2, q.y2); },
                        list);
                    context.x1 = 85;
                    context.y1 = y + 9;
                    context.x2 = -5;
                    context.y2 = y;
                    Query_Direct(context);
                });
            EXPECT_EQ(viaTree, viaWalk) << target << " y " << y;
        }
    }
}

} // namespace
