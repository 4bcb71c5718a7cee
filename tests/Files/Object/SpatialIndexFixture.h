// Shared set-up of the spatial-index and collision-event tests: the
// collision fixture's live room, sprites and objects, with the spatial
// index's hooks installed (and every table they touch put back afterwards).
//
// Objects of LoadIndexObjects, each with a 16x16 box sprite at origin 0,0:
//   0 obj_a: Collision event with obj_b (unit 0) and with obj_wall (unit 2)
//   1 obj_b: Collision event with obj_a (unit 1)
//   2 obj_plain: no events, not solid
//   3 obj_wall: solid, no events of its own
//   4 obj_c: no events; obj_a has none for it either
#pragma once

#include "tests/Files/Object/CollisionFixture.h"

#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Object/CollisionEvents.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Room/Room.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace spatialtest
{
using namespace collisiontest;

constexpr int32_t kObjAIndex = 0;
constexpr int32_t kObjBIndex = 1;
constexpr int32_t kObjPlain = 2;
constexpr int32_t kObjWall = 3;
constexpr int32_t kObjC = 4;

constexpr int kUnitAHitsB = 0;
constexpr int kUnitBHitsA = 1;
constexpr int kUnitAHitsWall = 2;

class SpatialIndexTest : public CollisionTest
{
  protected:
    void SetUp() override
    {
        CollisionTest::SetUp();
        m_gameLoop = Instance_GameLoop();
        m_variables = InstanceVariables_Services();
        m_instanceLoop = InstanceLoop_Services();
        m_rooms = Room_Services();
        m_transition = RoomTransition_Services();
        m_step = Step_Services();
        AllObjectsIndexed = false;
        Wire_InstanceGameLoopServices();
        Wire_InstanceVariableServices();
        Wire_InstanceLoopServices();
        Wire_RoomServices();
        Wire_RoomTransitionServices();
        SpatialIndex_Reset();
    }

    void TearDown() override
    {
        // The instances leave the index as they are deleted.
        CollisionTest::TearDown();
        SpatialIndex_Delete();
        SpatialIndex_ClearDirtyQueue();
        SpatialIndex_ClearCollisionQueue();
        AllObjectsIndexed = false;
        Collision_FreePairs();
        Instance_SetGameLoopServices(&m_gameLoop);
        InstanceVariables_SetServices(&m_variables);
        InstanceLoop_SetServices(&m_instanceLoop);
        Room_SetServices(&m_rooms);
        RoomTransition_SetServices(&m_transition);
        Step_SetServices(&m_step);
    }

    // The objects listed above, all with `sprite` (a new 16x16 box sprite
    // when none is given).
    void LoadIndexObjects(int32_t sprite = -1)
    {
        const int32_t shape = sprite >= 0 ? sprite : AddBoxSprite(16, 16);
        GameDataObject a = Obj("obj_a");
        a.sprite = shape;
        a.events[kEventCollision] = {On(kObjBIndex, kUnitAHitsB), On(kObjWall, kUnitAHitsWall)};
        GameDataObject b = Obj("obj_b");
        b.sprite = shape;
        b.events[kEventCollision] = {On(kObjAIndex, kUnitBHitsA)};
        GameDataObject plain = Obj("obj_plain");
        plain.sprite = shape;
        GameDataObject wall = Obj("obj_wall");
        wall.sprite = shape;
        wall.solid = true;
        GameDataObject c = Obj("obj_c");
        c.sprite = shape;
        LoadWith({a, b, plain, wall, c}, {});
    }

    static std::vector<CInstance*> FoundAt(const InstanceTreeRect& box)
    {
        std::vector<CInstance*> found;
        InstanceTree* tree = SpatialIndex_Tree();
        if (tree == nullptr)
            return found;
        int32_t hits = 0;
        tree->Search(box, &hits, CollectInstance, &found);
        std::sort(found.begin(), found.end());
        return found;
    }

    static bool InTree(CInstance* instance)
    {
        int32_t hits = 0;
        std::vector<CInstance*> all;
        if (SpatialIndex_Tree() != nullptr)
            SpatialIndex_Tree()->Search(InstanceTreeRect{-1e9f, -1e9f, 1e9f, 1e9f}, &hits, CollectInstance, &all);
        return std::count(all.begin(), all.end(), instance) == 1;
    }

    static InstanceTreeRect Box(float left, float top, float right, float bottom)
    {
        return InstanceTreeRect{left, top, right, bottom};
    }

  private:
    static bool CollectInstance(CInstance* instance, void* user)
    {
        static_cast<std::vector<CInstance*>*>(user)->push_back(instance);
        return true;
    }

    InstanceGameLoopServices m_gameLoop{};
    InstanceVariableServices m_variables{};
    InstanceLoopServices m_instanceLoop{};
    RoomServices m_rooms{};
    RoomTransitionServices m_transition{};
    StepServices m_step{};
};

} // namespace spatialtest

// interface settled
