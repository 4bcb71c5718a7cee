// The collision-event phase: events raised between overlapping instances
// each step while they overlap, the pairing rules (one pair per pass, only
// objects with an event between them), the solid response, the queue
// carried from pass to pass, the phase without a tree, and the flush of the
// moved instances that opens it.
#include "tests/Files/Object/SpatialIndexFixture.h"

#include "Files/Run/Step.h"

namespace
{
using namespace spatialtest;

// Stands in for a skeleton state; never dereferenced.
int g_standInSkeletonTag = 0;
CSkeletonAnimation* StandInSkeleton()
{
    return reinterpret_cast<CSkeletonAnimation*>(&g_standInSkeletonTag);
}

// A skeleton box hook that flushes the moved instances itself (once, not
// from within its own flush), recording whom it was asked about.
constexpr float kSkeletonBoxSize = 8.0f;
std::vector<CInstance*> g_boxesAsked;
bool g_inHookFlush = false;

bool FlushingSkeletonBox(CInstance* instance, float, float x, float y, float, float, float, SpriteBox* out)
{
    g_boxesAsked.push_back(instance);
    if (!g_inHookFlush)
    {
        g_inHookFlush = true;
        SpatialIndex_Flush();
        g_inHookFlush = false;
    }
    *out = SpriteBox{x, y, x + kSkeletonBoxSize, y + kSkeletonBoxSize};
    return true;
}

class CollisionEventsTest : public SpatialIndexTest
{
  protected:
    // The instances are the fixture's to delete: the step's collection pass
    // stays off, or it would free them (nothing roots them for the
    // collector) and hand them to the collector's thread after the fixture
    // had deleted them.
    void SetUp() override
    {
        SpatialIndexTest::SetUp();
        m_collecting = GC_IsScriptEnabled();
        GC_SetScriptEnabled(false);
    }

    void TearDown() override
    {
        GC_SetScriptEnabled(m_collecting);
        SpatialIndexTest::TearDown();
    }

    // The Collision events run since the last call, as (unit, self, other,
    // event number).
    struct Hit
    {
        int unit;
        CInstance* self;
        CInstance* other;
        int32_t number;
        bool operator==(const Hit& o) const
        {
            return unit == o.unit && self == o.self && other == o.other && number == o.number;
        }
    };

    std::vector<Hit> TakeHits()
    {
        std::vector<Hit> hits;
        for (const UnitRun& run : Units().runs)
        {
            if (run.context.type != kEventCollision)
                continue;
            hits.push_back(Hit{run.unit, run.self, run.other, run.context.number});
        }
        Units().runs.clear();
        return hits;
    }

  private:
    bool m_collecting = true;
};

// Neither moves, yet both get their event in every step: the partner found
// in one pass is queued for the next.
TEST_F(CollisionEventsTest, OverlappingInstancesGetTheirEventsEveryStep)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* b = Make(kObjBIndex, 8.0f, 8.0f);
    Units().runs.clear();

    for (int32_t step = 0; step < 4; ++step)
    {
        HandleCollision();
        EXPECT_EQ(Collision_PairCount(), 1) << "step " << step;
        const std::vector<Hit> hits = TakeHits();
        ASSERT_EQ(hits.size(), 2u) << "step " << step;
        // Both orders are one pair: whichever was queued first is p.
        const Hit aHitsB{kUnitAHitsB, a, b, kObjBIndex};
        const Hit bHitsA{kUnitBHitsA, b, a, kObjAIndex};
        EXPECT_TRUE((hits[0] == aHitsB && hits[1] == bHitsA) || (hits[0] == bHitsA && hits[1] == aHitsB))
            << "step " << step;
    }
    EXPECT_EQ(a->x, 0.0f);
    EXPECT_EQ(b->x, 8.0f);
}

// The queued instance runs its event first, then the found one.
TEST_F(CollisionEventsTest, QueuedInstanceRunsItsEventFirst)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* b = Make(kObjBIndex, 8.0f, 0.0f);
    SpatialIndex_ClearCollisionQueue();
    b->MarkCollisionDirty();
    Units().runs.clear();

    HandleCollision();
    ASSERT_EQ(Collision_PairCount(), 1);
    EXPECT_EQ(Collision_Pairs()[0].queued, b);
    EXPECT_EQ(Collision_Pairs()[0].found, a);
    const std::vector<Hit> hits = TakeHits();
    EXPECT_EQ(hits, (std::vector<Hit>{{kUnitBHitsA, b, a, kObjAIndex}, {kUnitAHitsB, a, b, kObjBIndex}}));
}

TEST_F(CollisionEventsTest, SeparateInstancesGetNoEventsAndLeaveTheQueue)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    Make(kObjBIndex, 17.0f, 0.0f); // one pixel apart
    Units().runs.clear();

    HandleCollision();
    EXPECT_TRUE(TakeHits().empty());
    EXPECT_EQ(SpatialIndex_CollisionQueueFront(), nullptr) << "nothing moved and nothing collided";

    // Moving into contact queues it again.
    a->SetPosition(2.0f, 0.0f);
    HandleCollision();
    EXPECT_EQ(TakeHits().size(), 2u);
}

// Pairs come only from objects with a Collision event between them, in
// either direction; overlapping instances of other objects are passed over.
TEST_F(CollisionEventsTest, OnlyObjectsWithAnEventBetweenThemArePaired)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* c = Make(kObjC, 0.0f, 0.0f);
    Make(kObjWall, 100.0f, 0.0f);
    Make(kObjBIndex, 100.0f, 0.0f);
    Object_MarkIndexed(Object_Get(kObjC));
    c->SetPosition(1.0f, 0.0f);
    SpatialIndex_Flush();
    ASSERT_TRUE(InTree(c));
    Units().runs.clear();

    HandleCollision();
    EXPECT_EQ(Collision_PairCount(), 0) << "obj_a has no event for obj_c, obj_b none for obj_wall";
    EXPECT_TRUE(TakeHits().empty());
    EXPECT_EQ(SpatialIndex_CollisionQueueFront(), nullptr);
    (void)a;
}

TEST_F(CollisionEventsTest, OneSidedEventRunsOnlyThatSideAndStillRequeuesThePartner)
{
    // obj_a has an event for obj_wall; obj_wall has none. Here the wall is
    // not solid, so there is no response.
    LoadIndexObjects();
    Object_Get(kObjWall)->flags &= ~kObjectDefFlagSolid;
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* wall = Make(kObjWall, 4.0f, 0.0f);
    ASSERT_EQ(wall->instanceFlags & kInstanceFlagSolid, 0u);
    ASSERT_NE(Object_Get(kObjWall)->flags & kObjectDefFlagHasCollisionEvents, 0u)
        << "being the other object of a Collision event counts";
    Units().runs.clear();

    for (int32_t step = 0; step < 3; ++step)
    {
        HandleCollision();
        EXPECT_EQ(TakeHits(), (std::vector<Hit>{{kUnitAHitsWall, a, wall, kObjWall}})) << "step " << step;
    }
}

// A solid partner puts both back where they were, runs the events, then
// tries one more step of motion; still overlapping, both end at their
// previous positions.
TEST_F(CollisionEventsTest, SolidResponseMovesBothBackWhenStillOverlapping)
{
    LoadIndexObjects();
    CInstance* wall = Make(kObjWall, 20.0f, 0.0f);
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    a->SetHSpeed(10.0f);
    a->xPrevious = 0.0f;
    a->SetPosition(10.0f, 0.0f); // as the movement phase leaves it
    Units().runs.clear();

    HandleCollision();
    EXPECT_EQ(TakeHits(), (std::vector<Hit>{{kUnitAHitsWall, a, wall, kObjWall}}));
    EXPECT_EQ(a->x, 0.0f);
    EXPECT_EQ(wall->x, 20.0f);
    EXPECT_EQ(a->hspeed, 10.0f) << "the speed is the game's to change";
}

// The events may end the response: with no solid instance left after them,
// nothing moves on by its speed.
TEST_F(CollisionEventsTest, SolidResponseStopsWhenTheEventsClearSolidity)
{
    LoadIndexObjects();
    CInstance* wall = Make(kObjWall, 20.0f, 0.0f);
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    a->SetHSpeed(10.0f);
    a->xPrevious = 0.0f;
    a->SetPosition(10.0f, 0.0f);
    Units().bodies[kUnitAHitsWall] = [](CInstance*, CInstance* other) { other->instanceFlags &= ~kInstanceFlagSolid; };

    HandleCollision();
    EXPECT_EQ(a->x, 0.0f) << "moved back before the events, not moved on after them";
    EXPECT_EQ(wall->x, 20.0f);
}

// Instances on a path are put back to their previous path position too.
TEST_F(CollisionEventsTest, SolidResponseRestoresThePreviousPathPosition)
{
    LoadIndexObjects();
    Make(kObjWall, 20.0f, 0.0f);
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    PathTimelineState* path = a->GetOrCreatePathTimeline();
    path->pathPosition = 0.75f;
    path->pathPositionPrevious = 0.5f;
    a->xPrevious = 0.0f;
    a->SetPosition(10.0f, 0.0f);

    HandleCollision();
    EXPECT_EQ(path->pathPosition, 0.5f);
    EXPECT_EQ(a->x, 0.0f);
}

TEST_F(CollisionEventsTest, DeactivatedInstancesAreSkipped)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* b = Make(kObjBIndex, 4.0f, 0.0f);
    b->instanceFlags |= kInstanceFlagDeactivated;
    Units().runs.clear();

    HandleCollision();
    EXPECT_TRUE(TakeHits().empty());
    EXPECT_FALSE(SpatialIndex_InCollisionQueue(b)) << "dropped from the queue";
    (void)a;
}

// A precise mask with several frames may start touching without moving, so
// its instance stays queued; a single-frame precise mask does not.
TEST_F(CollisionEventsTest, PreciseAnimatedShapeStaysQueued)
{
    const MaskRows frame = {"####", "####", "####", "####"};
    const int32_t animated = AddMaskSprite({frame, frame});
    const int32_t still = AddMaskSprite({frame});
    LoadIndexObjects(animated);
    CInstance* moving = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* other = Make(kObjBIndex, 500.0f, 0.0f);
    other->SetSpriteIndex(still);
    other->SetPosition(600.0f, 0.0f);

    for (int32_t step = 0; step < 3; ++step)
    {
        HandleCollision();
        EXPECT_TRUE(SpatialIndex_InCollisionQueue(moving)) << "step " << step;
        EXPECT_FALSE(SpatialIndex_InCollisionQueue(other)) << "step " << step;
    }
}

// Without a tree there is nothing to search: no events, the queue emptied,
// and the pass still counts.
TEST_F(CollisionEventsTest, WithoutATreeThePhaseRaisesNothing)
{
    LoadIndexObjects();
    Make(kObjAIndex, 0.0f, 0.0f);
    Make(kObjBIndex, 4.0f, 0.0f);
    SpatialIndex_Delete();
    ASSERT_NE(SpatialIndex_CollisionQueueFront(), nullptr);
    Units().runs.clear();
    const int32_t pass = Collision_PassNumber();

    HandleCollision();
    EXPECT_TRUE(TakeHits().empty());
    EXPECT_EQ(Collision_PairCount(), 0);
    EXPECT_EQ(SpatialIndex_CollisionQueueFront(), nullptr);
    EXPECT_EQ(Collision_PassNumber(), pass + 1);
}

// Passes are counted round the int32 range: after the highest number comes
// the lowest, and overlapping instances keep forming one pair a pass.
TEST_F(CollisionEventsTest, ThePassNumberWrapsAtTheTopOfItsRange)
{
    LoadIndexObjects();
    Make(kObjAIndex, 0.0f, 0.0f);
    Make(kObjBIndex, 8.0f, 8.0f);
    Units().runs.clear();
    const struct
    {
        int32_t before;
        int32_t after;
    } passes[] = {
        {INT32_MAX - 1, INT32_MAX},
        {INT32_MAX, INT32_MIN},
        {INT32_MIN, INT32_MIN + 1},
    };
    Collision_SetPassNumber(passes[0].before);
    for (const auto& pass : passes)
    {
        SCOPED_TRACE(pass.before);
        ASSERT_EQ(Collision_PassNumber(), pass.before);
        HandleCollision();
        EXPECT_EQ(Collision_PassNumber(), pass.after);
        EXPECT_EQ(Collision_PairCount(), 1);
        EXPECT_EQ(TakeHits().size(), 2u);
    }
}

// Many overlapping instances: the pair list grows past its first capacity
// and every pair still appears once.
TEST_F(CollisionEventsTest, ManyPairsEachAppearOnce)
{
    LoadIndexObjects();
    constexpr int32_t kEach = 12;
    for (int32_t i = 0; i < kEach; ++i)
    {
        Make(kObjAIndex, float(i), 0.0f);
        Make(kObjBIndex, float(i), 4.0f);
    }
    Units().runs.clear();

    HandleCollision();
    ASSERT_EQ(Collision_PairCount(), kEach * kEach);
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    for (int32_t i = 0; i < Collision_PairCount(); ++i)
    {
        const CollisionPair& pair = Collision_Pairs()[i];
        pairs.push_back(std::minmax(pair.queued, pair.found));
    }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(std::adjacent_find(pairs.begin(), pairs.end()), pairs.end());
    EXPECT_EQ(TakeHits().size(), size_t(2 * kEach * kEach));
}

// The pass opens with the flush of the moved instances. Each leaves the
// queue before it is refreshed, so even a refresh that flushes the queue
// again (here the skeleton's box hook does) meets every instance once, and
// the queue ends empty with the new boxes in the tree.
TEST_F(CollisionEventsTest, TheOpeningFlushRefreshesEachMovedInstanceOnce)
{
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* b = Make(kObjBIndex, 100.0f, 0.0f);
    CollisionSkeletonServices hooks{};
    hooks.boundingBox = FlushingSkeletonBox;
    Collision_SetSkeletonServices(&hooks);
    a->skeleton = StandInSkeleton();
    b->skeleton = StandInSkeleton();
    a->SetPosition(10.0f, 0.0f);
    b->SetPosition(110.0f, 0.0f);
    EXPECT_TRUE(SpatialIndex_InDirtyQueue(a));
    EXPECT_TRUE(SpatialIndex_InDirtyQueue(b));
    g_boxesAsked.clear();

    HandleCollision();
    std::vector<CInstance*> asked = g_boxesAsked;
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<CInstance*>{std::min(a, b), std::max(a, b)}));
    EXPECT_FALSE(SpatialIndex_InDirtyQueue(a));
    EXPECT_FALSE(SpatialIndex_InDirtyQueue(b));
    EXPECT_EQ(FoundAt(Box(10.0f, 0.0f, 18.0f, 8.0f)), std::vector<CInstance*>{a});
    EXPECT_EQ(FoundAt(Box(110.0f, 0.0f, 118.0f, 8.0f)), std::vector<CInstance*>{b});
    EXPECT_EQ(Collision_PairCount(), 0);
    a->skeleton = nullptr;
    b->skeleton = nullptr;
}

// Through the whole step: the movement phase carries obj_a into obj_b, and
// the collision phase that the step reaches through its hook raises both
// events in that same step.
TEST_F(CollisionEventsTest, StepRaisesCollisionEventsAfterTheMovement)
{
    StepServices step = Step_Services();
    step.collisionEvents = HandleCollision;
    Step_SetServices(&step);
    LoadIndexObjects();
    CInstance* a = Make(kObjAIndex, 0.0f, 0.0f);
    CInstance* b = Make(kObjBIndex, 30.0f, 0.0f);
    a->SetHSpeed(20.0f);
    Units().runs.clear();

    DoAStep();
    EXPECT_EQ(a->x, 20.0f);
    const std::vector<Hit> hits = TakeHits();
    EXPECT_EQ(hits.size(), 2u);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), Hit{kUnitAHitsB, a, b, kObjBIndex}), 1);
}
} // namespace
