// Collision categories: slots by collision pairs, shared with a parent whose
// collision events are the same, the full table, and what the slots make
// collide in a real step.
#include "PhysicsBodyFixture.h"

#include "tests/support/RuntimeErrorOf.h"

#include <string>

namespace
{

using namespace physbody;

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

} // namespace
