// A current live room with a physics world for the physics tests: objects
// whose events run the recording units of the event tests, instances made in
// the room (its active list and the id map), and bodies with box fixtures
// bound through the kit in category 1 with every mask bit, so that every
// pair of them collides.
#pragma once

#include "tests/Files/Run/EventTestSupport.h"
#include "tests/support/CapturingConsole.h"

#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"

#include <cstdint>
#include <vector>

namespace physicstest
{

using namespace eventtest;

constexpr float kScale = 0.1f;
constexpr int32_t kUpdateSpeed = 60;
constexpr int32_t kRoomSpeed = 60;

class PhysicsTestWorld : public EventTest
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // The room's world (replacing none); the room keeps it until TearDown.
    CPhysicsWorld* MakeWorld(int32_t updateSpeed = kUpdateSpeed, float scale = kScale);
    // An instance of `object` at (x, y) in the current room.
    CInstance* Spawn(int32_t object, float x, float y);
    // A body of `type` for the instance at its position times the world's
    // scale, its angle from image_angle, with a physics object whose origin
    // offset is (offsetX, offsetY) room units.
    CPhysicsObject* AddBody(CInstance* instance, b2BodyType type, float offsetX = 0.0f, float offsetY = 0.0f);
    // A box of half extents in metres centred at `centre` (body frame),
    // density 1, bound to the object; its record.
    PhysicsFixtureRecord* AddBox(CPhysicsObject* object, float halfWidth, float halfHeight, bool sensor = false,
                                 b2Vec2 centre = b2Vec2(0.0f, 0.0f));
    // An instance at (x, y) with a body of `type` and one box.
    CInstance* SpawnBox(int32_t object, float x, float y, b2BodyType type, float halfWidth, float halfHeight,
                        bool sensor = false);

    // The collision event of an object description with `otherObject`,
    // bound to `unit`.
    static void OnCollision(GameDataObject* object, int32_t otherObject, int unit);
    // The runs of `unit`, in order.
    static std::vector<UnitRun> RunsOf(int unit);

    CRoomRecord* m_room = nullptr;
    CPhysicsWorld* m_world = nullptr;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

} // namespace physicstest
