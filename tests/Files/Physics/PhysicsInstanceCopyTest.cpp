// A copy of an instance in a physics room: it gets a body of its own from its
// object's physics settings, as a created instance does, where the original
// stands.
#include "tests/support/PhysicsTestWorld.h"

#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

namespace
{

using namespace physicstest;

constexpr int32_t kObjCrate = 0;
constexpr int32_t kSprite = 0;

// Sprite 0 is the only sprite: an instance gets its body only when it has one.
bool DescribeSprite(int32_t sprite, BuiltinSpriteInfo*)
{
    return sprite == kSprite;
}

class PhysicsInstanceCopy : public PhysicsTestWorld
{
  protected:
    void SetUp() override
    {
        PhysicsTestWorld::SetUp();
        m_savedLoop = InstanceLoop_Services();
        m_savedVariables = InstanceVariables_Services();
        Wire_InstanceLoopServices();
        Wire_InstancePhysicsServices();
        InstanceVariableServices variables = m_savedVariables;
        variables.describeSprite = DescribeSprite;
        InstanceVariables_SetServices(&variables);
        // A crate 32 x 16 of density 0.5, its origin at its top left.
        GameDataObject crate = Obj("obj_crate");
        crate.sprite = kSprite;
        crate.physicsEnabled = true;
        crate.shape = kObjectPhysicsBox;
        crate.density = 0.5f;
        crate.points = {{0.0f, 0.0f}, {32.0f, 0.0f}, {32.0f, 16.0f}, {0.0f, 16.0f}};
        LoadObjects({crate});
    }

    void TearDown() override
    {
        PhysicsTestWorld::TearDown();
        Instance_SetPhysicsServices(nullptr);
        InstanceVariables_SetServices(&m_savedVariables);
        InstanceLoop_SetServices(&m_savedLoop);
    }

    InstanceLoopServices m_savedLoop = {};
    InstanceVariableServices m_savedVariables = {};
};

TEST_F(PhysicsInstanceCopy, TheCopyGetsABodyOfItsOwnWhereTheOriginalStandsAndFalls)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* original = Spawn(kObjCrate, 100.0f, 100.0f);
    ASSERT_NE(original->physicsObject, nullptr);

    const int32_t id = Command_InstanceCopy(original, false);
    CInstance* copy = g_InstanceIdMap.Find(id);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->physicsObject, nullptr);
    const b2Body* body = copy->physicsObject->body;
    const b2Body* originals = original->physicsObject->body;
    ASSERT_NE(body, originals);
    EXPECT_EQ(PhysicsKit_BodyInstance(body), copy);
    EXPECT_EQ(world->world->GetBodyCount(), 2);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(body->GetPosition().x, originals->GetPosition().x);
    EXPECT_FLOAT_EQ(body->GetPosition().y, originals->GetPosition().y);
    EXPECT_FLOAT_EQ(body->GetMass(), originals->GetMass());

    for (int i = 0; i < 30; ++i)
        ::PhysicsWorldUpdate(world, kRoomSpeed, false);
    EXPECT_GT(copy->y, 110.0f);
}

} // namespace
