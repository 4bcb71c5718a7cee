// The motion tests' room: the collision-query fixture (16x16 box sprite,
// obj_a 0 and obj_child 2 not solid, obj_solid 1 solid, obj_bare 3 without
// a sprite, the spatial index installed) in a room of kRoomWidth x
// kRoomHeight, with the potential-field settings at their defaults.
#pragma once

#include "tests/Files/Run/CollisionQueryFixture.h"

#include "Files/Motion/Motion.h"
#include "Files/Path/Path.h"
#include "support/RuntimeErrorOf.h"

#include <cmath>

namespace motiontest
{
using namespace querytest;

constexpr int32_t kRoomWidth = 320;
constexpr int32_t kRoomHeight = 240;

class MotionTest : public QueryTest
{
  protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        m_room->width = kRoomWidth;
        m_room->height = kRoomHeight;
        MotionPlan_ResetSettings();
    }

    void TearDown() override
    {
        MotionPlan_ResetSettings();
        Path_FreeAll();
        QueryTest::TearDown();
    }

    // A solid block with its top-left corner at (x, y), `w` x `h` sprite
    // boxes large.
    CInstance* Solid(float x, float y, float w = 1.0f, float h = 1.0f) { return Place(kObjSolid, x, y, w, h); }

    // An instance of obj_a with the given motion.
    CInstance* Mover(float x, float y, float hspeed = 0.0f, float vspeed = 0.0f)
    {
        CInstance* instance = Place(kObjA, x, y);
        instance->SetHSpeed(hspeed);
        instance->SetVSpeed(vspeed);
        return instance;
    }

    // Runs `call` and gives the runtime error's message ("" when none).
    template <typename Call> static std::string ErrorOf(Call call) { return RuntimeErrorOf(call, ""); }
};

} // namespace motiontest
