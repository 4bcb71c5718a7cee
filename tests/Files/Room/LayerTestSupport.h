// A room layer state with fresh pools, instances in the id map, a console
// that keeps what is printed, and a text form of a room's layers.
#pragma once

#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Room/Layer.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Ids handed to the destroy service, in order.
inline std::vector<int32_t> g_LayerTestDestroyed;

class LayerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_LayerTestDestroyed.clear();
        RoomLayers_ForceLayerSystem(1);
        RoomLayers_InitPools();
        ASSERT_TRUE(RoomLayers_InitState(&m_room));
        InstanceIdMap_Init();
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        LayerServices services{};
        services.currentRoom = []() -> CRoomLayers* { return nullptr; };
        services.destroyInstance = [](int32_t id) { g_LayerTestDestroyed.push_back(id); };
        RoomLayers_SetServices(&services);
    }

    void TearDown() override
    {
        RoomLayers_TermState(&m_room);
        InstanceIdMap_DeleteAll();
        RoomLayers_SetServices(nullptr);
        RoomLayers_ForceLayerSystem(-1);
        g_pConsole = m_oldConsole;
    }

    // A new instance of no object in the id map.
    CInstance* Make(int32_t id, float depth, uint32_t flags = 0)
    {
        CInstance* instance = CInstance_New(id, -1, false, 0.0f, 0.0f);
        instance->SetId(id, true);
        instance->depth = depth;
        instance->instanceFlags |= flags;
        return instance;
    }

    // "depth[m] elements" per layer, in list order; an instance element
    // shows as i<instance id>, others as their kind letter and name.
    std::string Dump() const
    {
        static const char kKinds[] = "?bitsmpTq";
        std::string text;
        for (const CLayerRecord* l = m_room.first; l != nullptr; l = l->next)
        {
            text += std::to_string(l->depth) + (l->managed ? "m" : "") + ":";
            for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next)
            {
                if (e->kind == kLayerElementInstance)
                    text += " i" + std::to_string(static_cast<const InstanceElement*>(e)->instanceId);
                else
                    text += std::string(" ") + kKinds[e->kind] + (e->name != nullptr ? e->name : "");
            }
            text += "\n";
        }
        return text;
    }

    // A sprite element named `name`, not yet linked.
    static SpriteElement* Sprite(const char* name)
    {
        SpriteElement* s = RoomLayers_NewSpriteElement();
        s->name = name;
        return s;
    }

    CRoomLayers m_room{};
    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};
