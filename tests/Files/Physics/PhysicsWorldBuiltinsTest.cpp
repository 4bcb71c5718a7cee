// The world built-ins on the current room: creation (twice changes only the
// scale and the update speed), gravity, update speed, iterations and pause,
// and each one's errors without a room or without a world.
#include "tests/support/PhysicsTestWorld.h"
#include "tests/support/RuntimeErrorOf.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Function/Function_PhysicsInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace physicstest;

constexpr int32_t kObj = 0;
// Expected both from creation and from the gravity, speed and iteration setters when no room is
// current.
constexpr const char* kNoRoom = "No room is available to create a physics world for";
// The pause built-in has one text for both failures, so the error table below uses it in both
// columns.
constexpr const char* kPauseNoWorld =
    "physics_pause_enable() The current room does not have a physics world representation";

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Runs a built-in as a script call would, with null for self and other. At most two values fit,
// since args has two slots; argc counts only the filled ones. The result is dropped: these tests
// look at the world or at the error raised.
void Call(Handler handler, const std::vector<double>& values)
{
    RValue args[2] = {};
    int argc = 0;
    for (double value : values)
        args[argc++] = RValue_MakeReal(value);
    RValue result = {};
    handler(result, nullptr, nullptr, argc, args);
}

class PhysicsWorldBuiltins : public PhysicsTestWorld
{
  protected:
    void SetUp() override
    {
        PhysicsTestWorld::SetUp();
        LoadObjects({Obj("obj")});
    }
};

TEST_F(PhysicsWorldBuiltins, CreateMakesTheRoomsWorldAtTheRoomsSpeed)
{
    m_room->speed = 40;
    Call(F_PhysicsWorldCreate, {0.05});
    ASSERT_NE(m_room->physicsWorld, nullptr);
    // The built-in made this world, not MakeWorld, so the fixture's pointer is set by hand.
    m_world = m_room->physicsWorld;
    EXPECT_FLOAT_EQ(m_world->scale, 0.05f);
    EXPECT_EQ(m_world->updateSpeed, 40);
    EXPECT_EQ(Physics_CurrentWorld(), m_world);
}

TEST_F(PhysicsWorldBuiltins, CreateTwiceChangesOnlyScaleAndUpdateSpeed)
{
    CPhysicsWorld* world = MakeWorld(60, 0.1f);
    CInstance* box = SpawnBox(kObj, 100.0f, 50.0f, b2_staticBody, 1.0f, 1.0f);
    // Differs from the starting gravity of 10, so a world made anew or reset by the second call
    // would show.
    world->SetGravity(0.0f, 3.0f);
    m_room->speed = 30;

    Call(F_PhysicsWorldCreate, {0.2});

    EXPECT_EQ(m_room->physicsWorld, world);
    EXPECT_FLOAT_EQ(world->scale, 0.2f);
    EXPECT_EQ(world->updateSpeed, 30);
    EXPECT_EQ(world->world->GetGravity().y, 3.0f);
    // The body keeps its metres, so it shows at half its room position.
    world->UpdateInstances();
    // Made at scale 0.1, the body lies at (10, 5) metres; over the new scale 0.2 that reads back
    // as (50, 25).
    EXPECT_FLOAT_EQ(box->x, 50.0f);
    EXPECT_FLOAT_EQ(box->y, 25.0f);
}

TEST_F(PhysicsWorldBuiltins, SettersReachTheWorld)
{
    CPhysicsWorld* world = MakeWorld();
    Call(F_PhysicsWorldGravity, {1.5, -2.5});
    Call(F_PhysicsWorldUpdateSpeed, {120});
    Call(F_PhysicsWorldUpdateIterations, {3});
    Call(F_PhysicsPauseEnable, {1});
    EXPECT_EQ(world->world->GetGravity().x, 1.5f);
    EXPECT_EQ(world->world->GetGravity().y, -2.5f);
    EXPECT_EQ(world->updateSpeed, 120);
    EXPECT_EQ(world->iterations, 3);
    EXPECT_TRUE(world->paused);
    // Pausing is checked in both directions, as a handler that ignored its argument would pass the
    // first check.
    Call(F_PhysicsPauseEnable, {0});
    EXPECT_FALSE(world->paused);
}

TEST_F(PhysicsWorldBuiltins, ErrorsWithoutARoomOrWithoutAWorld)
{
    struct Case
    {
        Handler handler;
        std::vector<double> args;
        const char* noRoom;
        const char* noWorld;
    };
    const Case cases[] = {
        {F_PhysicsWorldGravity, {0.0, 1.0}, kNoRoom, kPhysicsNoWorldText},
        {F_PhysicsWorldUpdateSpeed, {30.0}, kNoRoom, kPhysicsNoWorldText},
        {F_PhysicsWorldUpdateIterations, {5.0}, kNoRoom, kPhysicsNoWorldText},
        {F_PhysicsPauseEnable, {1.0}, kPauseNoWorld, kPauseNoWorld},
    };
    // The room is current here but no world was made, so this loop must come before the room is
    // taken away.
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeErrorOf([&] { Call(c.handler, c.args); }), c.noWorld);
    Room_SetCurrent(nullptr, -1);
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeErrorOf([&] { Call(c.handler, c.args); }), c.noRoom);
    // Creation is not in the table because a room without a world is its normal case; only a
    // missing room is an error.
    EXPECT_EQ(RuntimeErrorOf([] { Call(F_PhysicsWorldCreate, {0.1}); }), kNoRoom);
    Room_SetCurrent(m_room, 0);
    // None of the failed calls may have made a world for the room on the way.
    EXPECT_EQ(m_room->physicsWorld, nullptr);
}

} // namespace
