// The layer built-ins called by name through the registry, over a live room
// (the fixture's m_room) and one stored room at kStoredRoom, with what the
// console printed kept.
#pragma once

#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Room/LayerTestSupport.h"
#include "tests/support/RuntimeErrorOf.h"

#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Room/LayerBuiltins.h"
#include "Files/Room/RoomDraw.h"

#include <string>
#include <vector>

// The rooms the services hand out while a fixture lives.
inline CRoomLayers* g_LayerBuiltinsLive = nullptr;
inline CRoomLayers* g_LayerBuiltinsStored = nullptr;

class LayerBuiltinsTest : public LayerTest
{
  protected:
    static constexpr int32_t kLiveRoom = 0;
    static constexpr int32_t kStoredRoom = 3;

    void SetUp() override
    {
        LayerTest::SetUp();
        ASSERT_TRUE(RoomLayers_InitState(&m_stored));
        g_LayerBuiltinsLive = &m_room;
        g_LayerBuiltinsStored = &m_stored;
        LayerServices services{};
        services.currentRoom = []() { return g_LayerBuiltinsLive; };
        services.roomAt = [](int32_t index) -> CRoomLayers* {
            if (index == kLiveRoom)
                return g_LayerBuiltinsLive;
            return index == kStoredRoom ? g_LayerBuiltinsStored : nullptr;
        };
        services.destroyInstance = [](int32_t id) { g_LayerTestDestroyed.push_back(id); };
        RoomLayers_SetServices(&services);
        LayerTargetRoom = -1;
        ForcedDrawDepth = {};
        Builtin_FreeAll();
        Layer_RegisterBuiltins();
    }

    void TearDown() override
    {
        Builtin_FreeAll();
        LayerTargetRoom = -1;
        ForcedDrawDepth = {};
        RoomLayers_TermState(&m_stored);
        g_LayerBuiltinsLive = nullptr;
        g_LayerBuiltinsStored = nullptr;
        LayerTest::TearDown();
    }

    // The built-in's result (undefined when it stores none).
    static RValue Call(const char* name, Args&& args)
    {
        RValue result = RValue_MakeUndefined();
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        BuiltinRecord* entry = nullptr;
        if (Builtin_Get(id, &entry, nullptr, nullptr))
            Builtin_Call(entry, result, nullptr, nullptr, args.Count(), args.Data());
        return result;
    }
    static RValue Call(const char* name)
    {
        return Call(name, Args{});
    }

    // The real a result holds (NaN for any other kind).
    static double Real(const RValue& value)
    {
        return RValue_Kind(&value) == kRValueReal ? value.val : __builtin_nan("");
    }

    // The reals of an array result, which is released; {NaN} when it is no
    // array.
    static std::vector<double> Reals(RValue value)
    {
        RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
        if (array == nullptr)
            return {__builtin_nan("")};
        std::vector<double> out;
        for (int32_t i = 0; i < Array_Length(array); ++i)
            out.push_back(Real(*Array_ElementAt(array, i)));
        RValue_DropRef(&value);
        return out;
    }

    // The text of a string result, which is released.
    static std::string Text(RValue value)
    {
        std::string text = (RValue_Kind(&value) & kRValueKindMask) == kRValueString ? RValue_StringText(&value) : "<none>";
        RValue_DropRef(&value);
        return text;
    }

    // A live instance put on `layer` of the live room.
    CInstance* OnLayer(int32_t id, CLayerRecord* layer, uint32_t flags = 0)
    {
        CInstance* instance = Make(id, float(layer->depth), flags);
        RoomLayers_AddInstanceToLayer(&m_room, layer, instance);
        return instance;
    }

    CRoomLayers m_stored{};
};
