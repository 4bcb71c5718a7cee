// Contacts: one record per pair of bound fixtures over an update, replayed
// last first as collision events on both instances, the manifold limit, the
// queries of the collision being replayed, removed fixtures, sensors and
// deactivated instances.
#include "tests/support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace physicstest;

// Drives a small world of boxes on a ground and checks which collision events run, on whom and in
// what order. Some tests run whole updates, where solving, recording and replaying happen
// together. Others step the kit directly, empty the contact stack, push chosen contacts by hand
// and then call ProcessContacts, which fixes the order of the records. The query tests skip the
// stack and plant a hand-made record as the world's current contact. All of them share the object
// and unit numbers below, and read the results back from the recorded unit runs.
constexpr int32_t kObjBox = 0;
constexpr int32_t kObjGround = 1;
constexpr int kUnitBoxHit = 0;
constexpr int kUnitGroundHit = 1;
// Compared with the whole console text, line break included, so a second copy of the warning would
// fail the test as well.
constexpr const char* kWarning = "WARNING: Too many manifolds in collision\n";

// Gives every test the same two objects with collision events on both sides. Each test makes its
// own world, because the update rate and the way of stepping differ.
class PhysicsContacts : public PhysicsTestWorld
{
  protected:
    void SetUp() override
    {
        PhysicsTestWorld::SetUp();
        GameDataObject box = Obj("obj_box");
        // Each side needs an event of its own: the box's event records under one unit and the
        // ground's under another, so a test can tell which instance was self.
        OnCollision(&box, kObjGround, kUnitBoxHit);
        OnCollision(&box, kObjBox, kUnitBoxHit);
        GameDataObject ground = Obj("obj_ground");
        OnCollision(&ground, kObjBox, kUnitGroundHit);
        // The order of this list gives the object indices, so it has to agree with kObjBox = 0 and
        // kObjGround = 1.
        LoadObjects({box, ground});
    }

    // A static ground 10 x 2 m whose top is at y = 19 m, and a 2 x 2 m box
    // resting on it at x (room units).
    CInstance* Ground() { return SpawnBox(kObjGround, 100.0f, 200.0f, b2_staticBody, 5.0f, 1.0f); }
    CInstance* BoxOnGround(float x) { return SpawnBox(kObjBox, x, 180.0f, b2_dynamicBody, 1.0f, 1.0f); }

    // The kit's contact between the two instances' bodies.
    static b2Contact* ContactOf(const CPhysicsWorld* world, const CInstance* a, const CInstance* b)
    {
        // The kit makes contacts while stepping, so a world has to be stepped before this finds
        // anything. The pointer belongs to the kit, and the callers push it before any further
        // step.
        for (b2Contact* c = world->world->GetContactList(); c != nullptr; c = c->GetNext())
        {
            const CInstance* first = PhysicsKit_BodyInstance(c->GetFixtureA()->GetBody());
            const CInstance* second = PhysicsKit_BodyInstance(c->GetFixtureB()->GetBody());
            // Which body comes as fixture A is the kit's choice, so both orders count as the same
            // pair.
            if ((first == a && second == b) || (first == b && second == a))
                return c;
        }
        // Reached when no contact joins the two bodies; callers that go on to push the result rely
        // on the boxes having been placed on the ground.
        return nullptr;
    }
};

TEST_F(PhysicsContacts, TwoSubStepsGiveOneRecordOfTwoManifoldsAndOneEventEach)
{
    // A world of 60 steps a second updated at 30 a second solves twice in one update, 60 / 30 = 2,
    // and both solves report the same pair.
    CPhysicsWorld* world = MakeWorld(60);
    CInstance* ground = Ground();
    CInstance* box = BoxOnGround(100.0f);
    // No count can be -1, so this value left over would show that the event's body never ran.
    int32_t pointsSeen = -1;
    // The points have to be counted inside the event: the current contact is set only during the
    // replay and is null again after the update.
    SetBody(kUnitBoxHit, [&](CInstance* self, CInstance*) { pointsSeen = Physics_CollisionPointCount(world, self); });

    ::PhysicsWorldUpdate(world, 30, false);

    ASSERT_EQ(RunsOf(kUnitBoxHit).size(), 1u);
    ASSERT_EQ(RunsOf(kUnitGroundHit).size(), 1u);
    EXPECT_EQ(RunsOf(kUnitBoxHit)[0].self, box);
    EXPECT_EQ(RunsOf(kUnitBoxHit)[0].other, ground);
    EXPECT_EQ(RunsOf(kUnitGroundHit)[0].self, ground);
    EXPECT_EQ(RunsOf(kUnitGroundHit)[0].other, box);
    // Two manifolds (one per solve) of two points each.
    EXPECT_EQ(pointsSeen, 4);
    // The replay leaves an empty stack and no current contact, so the next update starts its
    // records afresh.
    EXPECT_EQ(world->contacts.count, 0);
    EXPECT_EQ(world->currentContact, nullptr);
}

TEST_F(PhysicsContacts, ABoxDroppedOnTheGroundRestsThereWithAtMostOneEventPerUpdate)
{
    CPhysicsWorld* world = MakeWorld(60);
    Ground();
    // The box starts 80 room units above its resting place, so the first updates give no contact
    // and the event count must stay at zero until it lands.
    CInstance* box = SpawnBox(kObjBox, 100.0f, 100.0f, b2_dynamicBody, 1.0f, 1.0f);
    size_t before = 0;
    for (int i = 0; i < 240; ++i)
    {
        ::PhysicsWorldUpdate(world, 60, false);
        const size_t now = RunsOf(kUnitBoxHit).size();
        // Both counts are running totals over all updates, so the growth within one update is what
        // is bounded here, by one event for the single pair.
        EXPECT_LE(now, before + 1) << "update " << i;
        EXPECT_EQ(RunsOf(kUnitGroundHit).size(), now) << "update " << i;
        before = now;
    }
    // Without this, a box that never reached the ground would pass the loop with zero events
    // throughout.
    EXPECT_GT(before, 0u);
    // The ground's centre is at 200 and both half heights are 10 room units, so the box rests at
    // 200 - 10 - 10 = 180.
    EXPECT_NEAR(box->y, 180.0f, 1.0f);
    EXPECT_NEAR(box->x, 100.0f, 1.0f);
}

TEST_F(PhysicsContacts, PairsPushedP1ThenP2ReplayP2First)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* ground = Ground();
    CInstance* first = BoxOnGround(80.0f);
    CInstance* second = BoxOnGround(120.0f);
    // Stepping the kit instead of running an update makes the contacts without replaying them.
    PhysicsKit_Step(world->world, 1.0f / 60, 10, 10);
    // The step's own reports went through the listener onto the stack. They are dropped so that it
    // holds only the two pushes below, in a known order.
    world->contacts.count = 0;
    Units().runs.clear();

    world->PushContact(ContactOf(world, first, ground));
    world->PushContact(ContactOf(world, second, ground));
    world->ProcessContacts();

    const std::vector<UnitRun> hits = RunsOf(kUnitBoxHit);
    ASSERT_EQ(hits.size(), 2u);
    // The second box was pushed last and so lies on top of the stack, which is replayed from the
    // top down.
    EXPECT_EQ(hits[0].self, second);
    EXPECT_EQ(hits[1].self, first);
}

TEST_F(PhysicsContacts, ANinthReportOfOnePairWarnsAndIsNotStored)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* ground = Ground();
    CInstance* box = BoxOnGround(100.0f);
    PhysicsKit_Step(world->world, 1.0f / 60, 10, 10);
    // Drops the record made by the step, whose manifold would otherwise count towards the limit
    // and bring the warning one push early.
    world->contacts.count = 0;
    b2Contact* contact = ContactOf(world, box, ground);
    ASSERT_NE(contact, nullptr);
    m_console.text.clear();

    for (int i = 0; i < kPhysicsContactMaxManifolds; ++i)
        world->PushContact(contact);
    // Filling the record exactly to its limit must stay silent; only the push after that warns.
    EXPECT_EQ(m_console.text.find(kWarning), std::string::npos);
    world->PushContact(contact);

    EXPECT_EQ(m_console.text, std::string(kWarning));
    // The surplus report neither opens a second record for the pair nor raises the manifold count
    // past the limit.
    ASSERT_EQ(world->contacts.count, 1);
    EXPECT_EQ(world->contacts.records[0].manifoldCount, kPhysicsContactMaxManifolds);
}

TEST_F(PhysicsContacts, TheStackGrowsByTenKeepingItsRecords)
{
    CPhysicsWorld* world = MakeWorld();
    // The ground reaches 1000 room units to each side, which holds boxes from -500 to 500. They
    // stand 100 apart and are 20 wide, so none touches another and there is one contact for each
    // box.
    CInstance* ground = SpawnBox(kObjGround, 0.0f, 200.0f, b2_staticBody, 100.0f, 1.0f);
    std::vector<b2Contact*> contacts;
    for (int i = 0; i < 11; ++i)
        BoxOnGround(-500.0f + 100.0f * float(i));
    // Stepped without the listener, so the stack keeps its first size.
    PhysicsKit_SetContactListener(world->world, nullptr);
    PhysicsKit_Step(world->world, 1.0f / 60, 10, 10);
    // Put back so that the world is left as MakeWorld made it; the pushes below call the world
    // directly and do not go through the listener.
    PhysicsKit_SetContactListener(world->world, world->contactListener);
    for (b2Contact* c = world->world->GetContactList(); c != nullptr; c = c->GetNext())
        contacts.push_back(c);
    ASSERT_EQ(contacts.size(), 11u);
    EXPECT_EQ(world->contacts.capacity, kPhysicsContactStackGrowth);

    for (b2Contact* c : contacts)
        world->PushContact(c);

    EXPECT_EQ(world->contacts.count, 11);
    // Ten records fill the first array and the eleventh push makes it grow once, to twenty.
    EXPECT_EQ(world->contacts.capacity, 2 * kPhysicsContactStackGrowth);
    // The first record was written before the array grew, so finding its fixture here shows that
    // growing carried the old records over.
    EXPECT_EQ(world->contacts.records[0].fixtureA, PhysicsKit_FixtureRecord(contacts[0]->GetFixtureA()));
    world->ProcessContacts();
    EXPECT_EQ(RunsOf(kUnitGroundHit).size(), 11u);
    EXPECT_EQ(RunsOf(kUnitGroundHit)[0].self, ground);
}

// Many pairs at once, each reported twice in an order other than the first,
// then again after the stack was emptied by hand: one record per pair every
// time, whichever record the pair's first report made.
TEST_F(PhysicsContacts, EveryPairKeepsOneRecordAcrossManySolvesInAnyOrder)
{
    // Forty boxes 200 room units apart span -3900 to 3900, inside the ground's 4000 to each side,
    // so every box has one contact and it is with the ground.
    constexpr int kBoxes = 40;
    CPhysicsWorld* world = MakeWorld();
    SpawnBox(kObjGround, 0.0f, 200.0f, b2_staticBody, 400.0f, 1.0f);
    for (int i = 0; i < kBoxes; ++i)
        BoxOnGround(-3900.0f + 200.0f * float(i));
    PhysicsKit_SetContactListener(world->world, nullptr);
    PhysicsKit_Step(world->world, 1.0f / 60, 10, 10);
    PhysicsKit_SetContactListener(world->world, world->contactListener);
    std::vector<b2Contact*> contacts;
    for (b2Contact* c = world->world->GetContactList(); c != nullptr; c = c->GetNext())
        contacts.push_back(c);
    ASSERT_EQ(contacts.size(), size_t(kBoxes));

    for (int round = 0; round < 2; ++round)
    {
        // Only the count is reset, with no replay. In the second round anything the stack still
        // remembers about where a pair's record was must not be taken for a live record.
        world->contacts.count = 0;
        for (b2Contact* c : contacts)
            world->PushContact(c);
        // The reverse order makes the first repeated report belong to the newest record and the
        // last to the oldest, so finding the pair cannot depend on the order of the first reports.
        for (auto c = contacts.rbegin(); c != contacts.rend(); ++c)
            world->PushContact(*c);

        ASSERT_EQ(world->contacts.count, kBoxes) << "round " << round;
        for (int i = 0; i < kBoxes; ++i)
        {
            const PhysicsContactRecord& record = world->contacts.records[i];
            // Two reports in this round give two manifolds. A count of four in the second round
            // would mean the old record had been continued instead of begun again.
            EXPECT_EQ(record.manifoldCount, 2) << "record " << i;
            // Records keep the order of the first reports, so record i belongs to contact i
            // although the second reports came backwards.
            EXPECT_EQ(record.fixtureA, PhysicsKit_FixtureRecord(contacts[size_t(i)]->GetFixtureA()));
            EXPECT_EQ(record.fixtureB, PhysicsKit_FixtureRecord(contacts[size_t(i)]->GetFixtureB()));
        }
    }
    world->ProcessContacts();
    EXPECT_EQ(RunsOf(kUnitGroundHit).size(), size_t(kBoxes));
    EXPECT_EQ(world->contacts.count, 0);
}

// A record of manifolds of 2 and 1 points between two boxes.
class PhysicsContactQueries : public PhysicsContacts
{
  protected:
    // The three boxes are static and far apart, so no real contact can disturb the planted record.
    // Two of them belong to it and the third stands outside.
    void SetUp() override
    {
        PhysicsContacts::SetUp();
        MakeWorld();
        m_a = SpawnBox(kObjBox, 0.0f, 0.0f, b2_staticBody, 1.0f, 1.0f);
        m_b = SpawnBox(kObjBox, 500.0f, 0.0f, b2_staticBody, 1.0f, 1.0f);
        m_other = SpawnBox(kObjBox, 900.0f, 0.0f, b2_staticBody, 1.0f, 1.0f);
        m_record = PhysicsContactRecord{};
        m_record.manifoldCount = 2;
        m_record.fixtureA = m_a->physicsObject->Fixture(0);
        m_record.fixtureB = m_b->physicsObject->Fixture(0);
        m_record.manifolds[0].pointCount = 2;
        m_record.manifolds[1].pointCount = 1;
        // A world manifold holds the normal first and then two points in metres. The second
        // manifold below uses only one of its points, and its spare zero point must never be
        // handed out.
        m_record.worldManifolds[0] = PhysicsWorldManifold{0.0f, 1.0f, {{1.0f, 2.0f}, {3.0f, 4.0f}}};
        m_record.worldManifolds[1] = PhysicsWorldManifold{1.0f, 0.0f, {{5.0f, 6.0f}, {0.0f, 0.0f}}};
        // The world only points at the record, which the fixture owns, so queries see any change
        // made to it afterwards.
        m_world->currentContact = &m_record;
    }

    void TearDown() override
    {
        // The pointer leads into this fixture, so it is cleared before the base class takes the
        // rest down.
        m_world->currentContact = nullptr;
        PhysicsContacts::TearDown();
    }

    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
    CInstance* m_other = nullptr;
    PhysicsContactRecord m_record = {};
};

TEST_F(PhysicsContactQueries, IndicesRunOverTheManifoldsInOrderInRoomUnits)
{
    struct Case
    {
        int32_t index;
        bool found;
        float x, y, nx, ny;
    };
    // The index runs through both manifolds as one list: 0 and 1 are the first one's points, and 2
    // is the first point of the second, (5, 6) metres or (50, 60) room units. With 2 + 1 = 3
    // points, index 3 is already past the end.
    const Case cases[] = {
        {0, true, 10.0f, 20.0f, 0.0f, 1.0f}, {1, true, 30.0f, 40.0f, 0.0f, 1.0f}, {2, true, 50.0f, 60.0f, 1.0f, 0.0f},
        {3, false, 0.0f, 0.0f, 0.0f, 0.0f},  {-1, false, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    EXPECT_EQ(m_world->GetCollisionPointCount(m_a), 3);
    EXPECT_EQ(m_world->GetCollisionPointCount(m_b), 3);
    for (const Case& c : cases)
    {
        float x = -1.0f, y = -1.0f, nx = -1.0f, ny = -1.0f;
        EXPECT_EQ(m_world->GetCollisionPoint(m_b, c.index, &x, &y), c.found) << c.index;
        EXPECT_EQ(m_world->GetCollisionNormal(m_b, c.index, &nx, &ny), c.found) << c.index;
        // For an index that is not found only the return value is checked; the zeros in those rows
        // are not compared.
        if (!c.found)
            continue;
        EXPECT_NEAR(x, c.x, 1e-4f) << c.index;
        EXPECT_NEAR(y, c.y, 1e-4f) << c.index;
        EXPECT_FLOAT_EQ(nx, c.nx) << c.index;
        EXPECT_FLOAT_EQ(ny, c.ny) << c.index;
    }
}

TEST_F(PhysicsContactQueries, AnInstanceOutsideTheCollisionOrNoCollisionGetsNothing)
{
    float x = 0.0f, y = 0.0f;
    // The queries match the instance against the record's two fixtures, so an instance of the same
    // object that is not in the pair gets nothing.
    EXPECT_EQ(m_world->GetCollisionPointCount(m_other), 0);
    EXPECT_FALSE(m_world->GetCollisionPoint(m_other, 0, &x, &y));
    EXPECT_FALSE(m_world->GetCollisionNormal(m_other, 0, &x, &y));
    EXPECT_EQ(Physics_CollisionPointCount(nullptr, m_a), 0);
    m_world->currentContact = nullptr;
    EXPECT_EQ(m_world->GetCollisionPointCount(m_a), 0);
    EXPECT_FALSE(m_world->GetCollisionPoint(m_a, 0, &x, &y));
}

TEST_F(PhysicsContactQueries, RemovingAFixtureClearsTheCollisionBeingReplayed)
{
    ASSERT_TRUE(m_b->physicsObject->RemoveFixture(0));
    // Removing the fixture clears its side of the record. The count for that instance falls to
    // zero, while the other side still answers with all three points.
    EXPECT_EQ(m_record.fixtureB, nullptr);
    EXPECT_EQ(m_world->GetCollisionPointCount(m_b), 0);
    EXPECT_EQ(m_world->GetCollisionPointCount(m_a), 3);
}

TEST_F(PhysicsContacts, RecordsOfARemovedFixtureAreSkippedEvenWhenRemovedByAnEarlierEvent)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* ground = Ground();
    CInstance* first = BoxOnGround(80.0f);
    CInstance* second = BoxOnGround(120.0f);
    PhysicsKit_Step(world->world, 1.0f / 60, 10, 10);
    world->contacts.count = 0;
    Units().runs.clear();
    world->PushContact(ContactOf(world, first, ground));
    world->PushContact(ContactOf(world, second, ground));
    // The first replayed record's event removes the other record's box.
    SetBody(kUnitBoxHit,
            [first](CInstance* self, CInstance*)
            {
                // The second box's record is replayed first, so self is not the first box in that
                // event, and its fixture is removed while its own record still waits below.
                if (self != first && first->physicsObject != nullptr)
                    first->physicsObject->RemoveFixture(0);
            });

    world->ProcessContacts();

    const std::vector<UnitRun> hits = RunsOf(kUnitBoxHit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].self, second);
    // The skipped record runs neither side's event, so the ground too has only the one hit from
    // the second box.
    EXPECT_EQ(RunsOf(kUnitGroundHit).size(), 1u);
}

TEST_F(PhysicsContacts, AnInstanceDestroyedByTheFirstEventStillGetsTheSecond)
{
    CPhysicsWorld* world = MakeWorld(60);
    CInstance* ground = Ground();
    CInstance* box = BoxOnGround(100.0f);
    // Whichever event runs first destroys the other instance.
    const auto destroyOther = [](CInstance*, CInstance* other) { other->instanceFlags |= kInstanceFlagDestroyed; };
    SetBody(kUnitBoxHit, destroyOther);
    SetBody(kUnitGroundHit, destroyOther);
    ::PhysicsWorldUpdate(world, 60, false);
    // Both events ran although one of the instances was already marked destroyed when its turn
    // came. After the two events both carry the mark.
    ASSERT_EQ(RunsOf(kUnitBoxHit).size(), 1u);
    ASSERT_EQ(RunsOf(kUnitGroundHit).size(), 1u);
    EXPECT_EQ(RunsOf(kUnitGroundHit)[0].other, box);
    EXPECT_EQ(RunsOf(kUnitBoxHit)[0].other, ground);
    // From then on the destroyed instances take part in nothing.
    ::PhysicsWorldUpdate(world, 60, false);
    EXPECT_EQ(RunsOf(kUnitBoxHit).size(), 1u);
    EXPECT_EQ(ground->physicsObject, nullptr);
    EXPECT_EQ(box->physicsObject, nullptr);
}

TEST_F(PhysicsContacts, ASensorGivesARecordOnlyWhenTheOverlapBegins)
{
    CPhysicsWorld* world = MakeWorld(60);
    // Without gravity the box stays inside the sensor, so the overlap begins once and never ends
    // during the three updates.
    world->SetGravity(0.0f, 0.0f);
    CInstance* sensor = SpawnBox(kObjGround, 100.0f, 100.0f, b2_staticBody, 3.0f, 3.0f, true);
    // The box has to be dynamic, since the kit makes no contacts between two static bodies.
    CInstance* box = SpawnBox(kObjBox, 100.0f, 100.0f, b2_dynamicBody, 1.0f, 1.0f);

    ::PhysicsWorldUpdate(world, 60, false);
    ::PhysicsWorldUpdate(world, 60, false);
    ::PhysicsWorldUpdate(world, 60, false);

    ASSERT_EQ(RunsOf(kUnitBoxHit).size(), 1u);
    EXPECT_EQ(RunsOf(kUnitBoxHit)[0].other, sensor);
    ASSERT_EQ(RunsOf(kUnitGroundHit).size(), 1u);
    EXPECT_EQ(RunsOf(kUnitGroundHit)[0].other, box);
}

TEST_F(PhysicsContacts, APausedWorldNeitherStepsNorReplays)
{
    CPhysicsWorld* world = MakeWorld(60);
    Ground();
    CInstance* box = BoxOnGround(100.0f);
    world->paused = true;
    ::PhysicsWorldUpdate(world, 60, false);
    EXPECT_TRUE(Runs().empty());
    // 180 room units are 18 metres, the height at which the box was made, so the body has not been
    // moved by a solve.
    EXPECT_FLOAT_EQ(box->physicsObject->body->GetPosition().y, 18.0f);
}

TEST_F(PhysicsContacts, ARecordOfAnInstanceDeactivatedByAnEarlierEventRunsNoEvents)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* ground = Ground();
    CInstance* first = BoxOnGround(80.0f);
    CInstance* second = BoxOnGround(120.0f);
    PhysicsKit_Step(world->world, 1.0f / 60, 10, 10);
    world->contacts.count = 0;
    Units().runs.clear();
    world->PushContact(ContactOf(world, first, ground));
    world->PushContact(ContactOf(world, second, ground));
    // The first replayed record's event deactivates the other record's box.
    SetBody(kUnitBoxHit,
            [first](CInstance* self, CInstance*)
            {
                // Only the second box's event, which comes first in the replay, deactivates the
                // first box; its waiting record must then be passed over on both sides.
                if (self != first)
                    first->Deactivate();
            });

    world->ProcessContacts();

    const std::vector<UnitRun> hits = RunsOf(kUnitBoxHit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].self, second);
    ASSERT_EQ(RunsOf(kUnitGroundHit).size(), 1u);
    EXPECT_EQ(RunsOf(kUnitGroundHit)[0].other, second);
}

// Each case: a box resting on the ground, one of the two deactivated. Its
// body touches nothing: neither runs a collision event, a deactivated box
// stays where it stood and a deactivated ground no longer holds the box.
struct DeactivatedCase
{
    const char* name;
    bool ground; // the ground is deactivated, else the box
};

class PhysicsContactsDeactivated : public PhysicsContacts, public ::testing::WithParamInterface<DeactivatedCase>
{
};

TEST_P(PhysicsContactsDeactivated, NeitherTouchesNorRunsEvents)
{
    CPhysicsWorld* world = MakeWorld(60);
    CInstance* ground = Ground();
    CInstance* box = BoxOnGround(100.0f);
    for (int i = 0; i < 10; ++i)
        ::PhysicsWorldUpdate(world, 60, false);
    ASSERT_FALSE(RunsOf(kUnitBoxHit).empty());
    Units().runs.clear();
    // Taken after ten updates, once the box has settled, as the height that both cases are
    // measured against.
    const float restingY = box->y;

    (GetParam().ground ? ground : box)->Deactivate();
    for (int i = 0; i < 30; ++i)
        ::PhysicsWorldUpdate(world, 60, false);

    EXPECT_TRUE(RunsOf(kUnitBoxHit).empty());
    EXPECT_TRUE(RunsOf(kUnitGroundHit).empty());
    // A box that lost its ground has to fall more than 10 room units, one metre, in 30 updates,
    // while a deactivated box must not move at all.
    if (GetParam().ground)
        EXPECT_GT(box->y, restingY + 10.0f);
    else
        EXPECT_FLOAT_EQ(box->y, restingY);
}

// The case names become part of the test names, so they have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Table, PhysicsContactsDeactivated,
                         ::testing::Values(DeactivatedCase{"Box", false}, DeactivatedCase{"Ground", true}),
                         [](const ::testing::TestParamInfo<DeactivatedCase>& info) { return info.param.name; });

} // namespace
