// Collision categories: slots by collision pairs, shared with a parent whose
// collision events are the same, the full table, and what the slots make
// collide in a real step.
#include "PhysicsBodyFixture.h"

#include "tests/support/RuntimeErrorOf.h"

#include <string>
#include <vector>

namespace
{

using namespace physbody;

// What the refresh scene below gave when every binding compared every
// fixture of the world.
constexpr const char* kRefreshGoldenPairs =
    "23-33 26-36 29-39 22-32 25-35 28-38 21-31 24-34 27-37 30-40 3-23 6-26 9-29 2-22 5-25 8-28 0-3 0-6 0-9 0-12 "
    "0-15 0-18 1-21 4-24 7-27 10-30 0-2 0-5 0-8 0-11 0-14 0-17 0-20 0-1 0-4 0-7 0-10 0-13 0-16 0-19 ";
constexpr float kRefreshGoldenSumX = 742.5022f; // metres, over every body
constexpr float kRefreshGoldenSumY = 1323.7069f;

constexpr const char* kFullText = "Unable to assign a collision category for object %s.\nConsider using parenting to "
                                  "reduce collision overheads where possible.";

std::string FullText(const std::string& name)
{
    std::string text = kFullText;
    text.replace(text.find("%s"), 2, name);
    return text;
}

// 0 A (collision with B), 1 B, 2 C (no collision events).
GameDataObjects PairedObjects()
{
    GameDataObject a = Obj("obj_a");
    AddEvent(a, kEventCollision, 1, "vls_Event_A");
    return {a, Obj("obj_b"), Obj("obj_c")};
}

TEST_F(PhysicsBodyTest, PartnersTakeSlotsHoldingEachOthersBits)
{
    LoadObjects(PairedObjects());
    CPhysicsWorld* world = NewWorld();

    EXPECT_EQ(world->AssignCollisionCategory(0), 0);
    EXPECT_EQ(world->AssignCollisionCategory(1), 1);
    EXPECT_EQ(world->AssignCollisionCategory(2), -1);
    EXPECT_EQ(world->AssignCollisionCategory(0), 0); // found again, nothing new

    const CollisionCategorySlot& a = world->categories[0];
    const CollisionCategorySlot& b = world->categories[1];
    EXPECT_EQ(a.objectIndex, 0);
    EXPECT_EQ(a.categoryBits, 1u);
    EXPECT_EQ(a.maskBits, 2u);
    EXPECT_EQ(b.objectIndex, 1);
    EXPECT_EQ(b.categoryBits, 2u);
    EXPECT_EQ(b.maskBits, 1u);
    EXPECT_EQ(world->categories[2].objectIndex, -1);
}

TEST_F(PhysicsBodyTest, AGameWithoutPairsGivesNoSlots)
{
    m_featureMask = 0; // not a physics game: no pairs are recorded
    LoadObjects(PairedObjects());
    CPhysicsWorld* world = NewWorld();
    EXPECT_EQ(world->AssignCollisionCategory(0), -1);
    EXPECT_EQ(world->categories[0].objectIndex, -1);
}

TEST_F(PhysicsBodyTest, AChildWithItsParentsEventsSharesTheSlot)
{
    // 0 P (collision with Q), 1 Q, 2 K child of P (inherits P's events only),
    // 3 L child of P with a collision of its own with itself.
    GameDataObject p = Obj("obj_p");
    AddEvent(p, kEventCollision, 1, "vls_Event_A");
    GameDataObject l = Obj("obj_l", 0);
    AddEvent(l, kEventCollision, 3, "vls_Event_B");
    LoadObjects({p, Obj("obj_q"), Obj("obj_k", 0), l});
    CPhysicsWorld* world = NewWorld();

    const int32_t parentSlot = world->AssignCollisionCategory(0);
    EXPECT_EQ(world->AssignCollisionCategory(2), parentSlot);
    EXPECT_EQ(world->categories[parentSlot].objectIndex, 0);

    const int32_t ownSlot = world->AssignCollisionCategory(3);
    EXPECT_NE(ownSlot, parentSlot);
    EXPECT_EQ(world->categories[ownSlot].objectIndex, 3);
    // L collides with itself: its mask holds its own bit.
    EXPECT_NE(world->categories[ownSlot].maskBits & world->categories[ownSlot].categoryBits, 0u);
}

// 33 objects obj_0 .. obj_32, each with a collision event with itself (each
// needs a slot of its own), and obj_ground (33) without events.
GameDataObjects ThirtyThreeOwners()
{
    GameDataObjects objects;
    for (int32_t i = 0; i <= kPhysicsCategorySlots; ++i)
    {
        GameDataObject object = Obj("obj_" + std::to_string(i));
        AddEvent(object, kEventCollision, i, "vls_Event_A");
        objects.push_back(object);
    }
    objects.push_back(Obj("obj_ground"));
    return objects;
}

TEST_F(PhysicsBodyTest, TheThirtyThirdOwnerRaisesTheCategoryError)
{
    LoadObjects(ThirtyThreeOwners());
    CPhysicsWorld* world = NewWorld();
    for (int32_t i = 0; i < kPhysicsCategorySlots; ++i)
        ASSERT_EQ(world->AssignCollisionCategory(i), i);

    EXPECT_EQ(RuntimeErrorOf([&] { world->AssignCollisionCategory(kPhysicsCategorySlots); }), FullText("obj_32"));
    Error_SetSuppressed(true);
    EXPECT_EQ(world->AssignCollisionCategory(kPhysicsCategorySlots), -1);
    EXPECT_EQ(world->AssignCollisionCategory(5), 5); // the table keeps its owners
}

TEST_F(PhysicsBodyTest, TheThirtyThirdOwnersBodyCollidesWithNothing)
{
    LoadObjects(ThirtyThreeOwners());
    CPhysicsWorld* world = NewWorld();
    PhysicsKit_SetGravity(world->world, b2Vec2(0.0f, 10.0f));
    CPhysicsFixture* ground = Box(30.0f, 0.5f, 0.0f);
    CPhysicsFixture* ball = Circle(0.5f, 1.0f);
    // An instance of obj_0 as the ground takes slot 0; 31 more owners fill the table.
    CInstance* floor = Make(0, 100.0f, 200.0f);
    ASSERT_EQ(world->BindFixture(ground, floor, false, 0.0f, 0.0f), 0);
    for (int32_t i = 1; i < kPhysicsCategorySlots; ++i)
        world->AssignCollisionCategory(i);

    // obj_32's ball: the error comes once the body is made.
    CInstance* last = Make(kPhysicsCategorySlots, 100.0f, 100.0f);
    EXPECT_EQ(RuntimeErrorOf([&] { world->BindFixture(ball, last, false, 0.0f, 0.0f); }), FullText("obj_32"));
    ASSERT_NE(last->physicsObject, nullptr);
    EXPECT_EQ(last->physicsObject->categorySlot, -1);
    const PhysicsFixtureRecord* record = last->physicsObject->Fixture(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->categoryBits, 0u);
    EXPECT_EQ(record->maskBits, 0u);

    // An obj_0 ball falling the same way rests on the ground (obj_0 collides with itself).
    CInstance* partner = Make(0, 300.0f, 100.0f);
    world->BindFixture(ball, partner, false, 0.0f, 0.0f);
    Step(world, 120);
    EXPECT_GT(RoomPosition(last).y, 300.0f);
    EXPECT_LT(RoomPosition(partner).y, 200.0f);
}

TEST_F(PhysicsBodyTest, PartnersCollideAndAnObjectWithoutEventsFallsThroughBoth)
{
    LoadObjects(PairedObjects());
    CPhysicsWorld* world = NewWorld();
    PhysicsKit_SetGravity(world->world, b2Vec2(0.0f, 10.0f));
    CPhysicsFixture* ground = Box(10.0f, 0.5f, 0.0f);
    CPhysicsFixture* box = Box(0.5f, 0.5f, 1.0f);

    CInstance* a = Make(0, 100.0f, 200.0f); // static ground of obj_a
    CInstance* b = Make(1, 60.0f, 100.0f);  // obj_b falls on it
    CInstance* c = Make(2, 140.0f, 100.0f); // obj_c falls past it
    ASSERT_EQ(world->BindFixture(ground, a, false, 0.0f, 0.0f), 0);
    ASSERT_EQ(world->BindFixture(box, b, false, 0.0f, 0.0f), 0);
    ASSERT_EQ(world->BindFixture(box, c, false, 0.0f, 0.0f), 0);

    // Binding B widened A's mask after A's fixture was made: the refresh gave it.
    EXPECT_EQ(a->physicsObject->Fixture(0)->maskBits, world->categories[1].categoryBits);
    EXPECT_EQ(c->physicsObject->categorySlot, -1);

    Step(world, 120);
    EXPECT_NEAR(RoomPosition(b).y, 200.0f - 5.0f - 5.0f, 1.0f); // resting on the ground
    EXPECT_GT(RoomPosition(c).y, 300.0f);
}

TEST_F(PhysicsBodyTest, FixturesWithoutCategoryStillCollideInTheSamePositiveGroup)
{
    LoadObjects(PairedObjects());
    CPhysicsWorld* world = NewWorld();
    PhysicsKit_SetGravity(world->world, b2Vec2(0.0f, 10.0f));
    CPhysicsFixture* ground = Box(10.0f, 0.5f, 0.0f);
    CPhysicsFixture* box = Box(0.5f, 0.5f, 1.0f);
    ground->definition.filter.groupIndex = 3;
    box->definition.filter.groupIndex = 3;

    CInstance* floor = Make(2, 100.0f, 200.0f);
    CInstance* falling = Make(2, 100.0f, 100.0f);
    world->BindFixture(ground, floor, false, 0.0f, 0.0f);
    world->BindFixture(box, falling, false, 0.0f, 0.0f);
    Step(world, 120);
    EXPECT_NEAR(RoomPosition(falling).y, 190.0f, 1.0f);
}

// ---- Filter refresh ------------------------------------------------------------------

// 0 A (collision with A, B and D), 1 B, 2 C (no collision events), 3 D.
GameDataObjects RefreshObjects()
{
    GameDataObject a = Obj("obj_a");
    AddEvent(a, kEventCollision, 0, "vls_Event_A");
    AddEvent(a, kEventCollision, 1, "vls_Event_A");
    AddEvent(a, kEventCollision, 3, "vls_Event_A");
    return {a, Obj("obj_b"), Obj("obj_c"), Obj("obj_d")};
}

constexpr int32_t kObjA = 0;
constexpr int32_t kObjB = 1;
constexpr int32_t kObjD = 3;

// Every fixture of every categorised body holds its slot's bits.
void ExpectFiltersFollowSlots(const CPhysicsWorld* world)
{
    for (const b2Body* body = world->world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        const CPhysicsObject* object = PhysicsKit_BodyInstance(body)->physicsObject;
        if (object->categorySlot < 0)
            continue;
        const CollisionCategorySlot& slot = world->categories[object->categorySlot];
        for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            const PhysicsFixtureRecord* record = PhysicsKit_FixtureRecord(fixture);
            EXPECT_EQ(record->categoryBits, slot.categoryBits);
            EXPECT_EQ(record->maskBits, slot.maskBits);
        }
    }
}

// The touching contacts in the world's contact list order, as pairs of
// instance ids.
std::string TouchingPairs(const CPhysicsWorld* world)
{
    std::string pairs;
    for (const b2Contact* c = world->world->GetContactList(); c != nullptr; c = c->GetNext())
    {
        if (!c->IsTouching())
            continue;
        const CInstance* a = PhysicsKit_BodyInstance(c->GetFixtureA()->GetBody());
        const CInstance* b = PhysicsKit_BodyInstance(c->GetFixtureB()->GetBody());
        pairs += std::to_string(a->id - kFirstId) + "-" + std::to_string(b->id - kFirstId) + " ";
    }
    return pairs;
}

// A ground and a heap of A boxes, then D boxes and B boxes bound between
// steps: each new slot widens A's mask, and every A fixture takes the new
// mask at the next binding of a body. Which pairs touch, in the order the
// world made their contacts, and where the bodies end are those of the
// refresh that re-filters, in body order, every fixture whose bits differ.
TEST_F(PhysicsBodyTest, SlotsWidenedBetweenStepsGiveTheContactsOfTheFullRefresh)
{
    LoadObjects(RefreshObjects());
    CPhysicsWorld* world = NewWorld();
    PhysicsKit_SetGravity(world->world, b2Vec2(0.0f, 10.0f));
    CPhysicsFixture* ground = Box(20.0f, 0.5f, 0.0f);
    CPhysicsFixture* box = Box(0.5f, 0.5f, 1.0f);
    ASSERT_EQ(world->BindFixture(ground, Make(kObjA, 200.0f, 300.0f), false, 0.0f, 0.0f), 0);
    const auto bindRow = [&](int32_t object, int count, float y)
    {
        for (int i = 0; i < count; ++i)
            world->BindFixture(box, Make(object, 60.0f + 13.0f * float(i), y - 7.0f * float(i % 3)), false, 0.0f, 0.0f);
    };
    bindRow(kObjA, 20, 250.0f);
    bindRow(kObjA, 10, 230.0f);
    Step(world, 30);
    bindRow(kObjD, 10, 180.0f); // D's slot widens A's mask
    ExpectFiltersFollowSlots(world);
    Step(world, 30);
    bindRow(kObjB, 10, 120.0f); // and B's
    ExpectFiltersFollowSlots(world);
    Step(world, 60);

    EXPECT_EQ(TouchingPairs(world), kRefreshGoldenPairs);
    float sumX = 0.0f, sumY = 0.0f;
    for (const b2Body* body = world->world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        sumX += body->GetPosition().x;
        sumY += body->GetPosition().y;
    }
    EXPECT_NEAR(sumX, kRefreshGoldenSumX, 1e-3);
    EXPECT_NEAR(sumY, kRefreshGoldenSumY, 1e-3);
}

TEST_F(PhysicsBodyTest, ABindingComparesOnlyTheFixturesOfSlotsWhoseBitsChanged)
{
    LoadObjects(RefreshObjects());
    CPhysicsWorld* world = NewWorld();
    CPhysicsFixture* box = Box(0.5f, 0.5f, 1.0f);
    constexpr int kBoxes = 200;
    constexpr int kDestroyed = 150; // more than half: A's list is compacted once
    std::vector<CInstance*> boxes;
    for (int i = 0; i < kBoxes; ++i)
    {
        boxes.push_back(Make(kObjA, 20.0f * float(i), 0.0f));
        ASSERT_EQ(world->BindFixture(box, boxes.back(), false, 0.0f, 0.0f), 0);
    }
    CInstance* c = Make(2, 0.0f, 100.0f);
    const auto comparedBy = [&](int32_t object)
    {
        const uint64_t before = world->filterIndex.fixturesCompared;
        world->BindFixture(box, Make(object, 0.0f, 50.0f), false, 0.0f, 0.0f);
        return world->filterIndex.fixturesCompared - before;
    };
    EXPECT_EQ(comparedBy(kObjA), 0u); // A's slot as it was
    for (int i = 0; i < kDestroyed; ++i)
        PhysicsObject_Destroy(boxes[size_t(i) * kBoxes / kDestroyed % kBoxes]);
    // A's widened mask: every A box left, and D's new slot.
    EXPECT_EQ(comparedBy(kObjD), kBoxes - kDestroyed + 2u);
    ExpectFiltersFollowSlots(world);
    EXPECT_EQ(comparedBy(kObjD), 0u);
    world->BindFixture(box, c, false, 0.0f, 0.0f); // no slot: nothing to refresh
    EXPECT_EQ(c->physicsObject->categorySlot, -1);
    ExpectFiltersFollowSlots(world);
}

TEST_F(PhysicsBodyTest, AFixtureAddedUnderAnotherObjectTakesItsBodysSlotBitsAtTheNextBody)
{
    LoadObjects(RefreshObjects());
    CPhysicsWorld* world = NewWorld();
    CPhysicsFixture* box = Box(0.5f, 0.5f, 1.0f);
    world->BindFixture(box, Make(kObjD, 0.0f, 0.0f), false, 0.0f, 0.0f);
    CInstance* changed = Make(kObjA, 50.0f, 0.0f);
    ASSERT_EQ(world->BindFixture(box, changed, false, 0.0f, 0.0f), 0);
    changed->objectIndex = kObjD; // the instance became a D: its next fixture takes D's bits
    ASSERT_EQ(world->BindFixture(box, changed, false, 10.0f, 0.0f), 1);
    const CollisionCategorySlot& a = world->categories[changed->physicsObject->categorySlot];
    EXPECT_NE(changed->physicsObject->Fixture(1)->maskBits, a.maskBits);

    world->BindFixture(box, Make(kObjD, 100.0f, 0.0f), false, 0.0f, 0.0f); // no slot changes
    EXPECT_EQ(changed->physicsObject->Fixture(1)->categoryBits, a.categoryBits);
    EXPECT_EQ(changed->physicsObject->Fixture(1)->maskBits, a.maskBits);
    ExpectFiltersFollowSlots(world);
}

} // namespace
