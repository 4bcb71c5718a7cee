// The collision-query tests' room: the collision fixture's sprites and room
// with the spatial index installed, four objects and a script ds_list.
//
// Objects: obj_a (0) and obj_child (2, parent obj_a) with a 16x16 box
// sprite, obj_solid (1) with the same sprite and solid, obj_bare (3)
// without any sprite (it never collides).
#pragma once

#include "tests/Files/Object/CollisionFixture.h"

#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Run/CollisionQuery.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/DsList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace querytest
{
using namespace collisiontest;

constexpr int32_t kObjSolid = 1;
constexpr int32_t kObjBare = 3;
constexpr float kSize = 16.0f;

class QueryTest : public CollisionTest
{
  protected:
    void SetUp() override
    {
        CollisionTest::SetUp();
        m_savedGameLoop = Instance_GameLoop();
        m_savedVariables = InstanceVariables_Services();
        m_savedRooms = Room_Services();
        m_savedTransition = RoomTransition_Services();
        m_savedStep = Step_Services();
        Wire_InstanceGameLoopServices();
        Wire_InstanceVariableServices();
        Wire_InstanceLoopServices();
        Wire_RoomServices();
        Wire_RoomTransitionServices();
        SpatialIndex_Reset();
        AllObjectsIndexed = false;
        m_sprite = AddBoxSprite(int32_t(kSize), int32_t(kSize));
        GameDataObject a = Obj("obj_a");
        a.sprite = m_sprite;
        GameDataObject solid = Obj("obj_solid");
        solid.sprite = m_sprite;
        solid.solid = true;
        GameDataObject child = Obj("obj_child", kObjA);
        child.sprite = m_sprite;
        LoadWith({a, solid, child, Obj("obj_bare")}, {});
        m_list = DsList_Create();
    }

    void TearDown() override
    {
        Ds_FreeAll();
        CollisionTest::TearDown();
        SpatialIndex_Reset();
        SpatialIndex_Delete();
        AllObjectsIndexed = false;
        Instance_SetGameLoopServices(&m_savedGameLoop);
        InstanceVariables_SetServices(&m_savedVariables);
        Room_SetServices(&m_savedRooms);
        RoomTransition_SetServices(&m_savedTransition);
        Step_SetServices(&m_savedStep);
    }

    // The script list's entries, as ids.
    std::vector<int32_t> ListIds()
    {
        std::vector<int32_t> ids;
        CDS_List* list = DsList_Find(m_list);
        for (int32_t i = 0; i < list->Size(); ++i)
            ids.push_back(int32_t(list->GetValue(i)->val));
        return ids;
    }

    void ClearList() { DsList_Find(m_list)->Clear(); }

    // The ids of the instances a query appended to a temporary list, sorted.
    template <typename Query> static std::vector<int32_t> Matches(Query query)
    {
        CDS_List found;
        query(&found);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < found.Size(); ++i)
            ids.push_back(static_cast<CInstance*>(found.GetValue(i)->ptr)->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static int32_t IdOf(const CInstance* instance) { return instance != nullptr ? instance->id : kTargetNoone; }

    int32_t m_sprite = -1;
    int32_t m_list = -1;

  private:
    InstanceGameLoopServices m_savedGameLoop{};
    InstanceVariableServices m_savedVariables{};
    RoomServices m_savedRooms{};
    RoomTransitionServices m_savedTransition{};
    StepServices m_savedStep{};
};

} // namespace querytest
