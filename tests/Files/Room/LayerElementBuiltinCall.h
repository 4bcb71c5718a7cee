// Calling the layer family's element built-ins by name through the registry,
// as compiled code does, on a live room (the fixture's room) and a stored
// room record (room index kLayerStoredRoom, reached through the target room).
#pragma once

#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Room/LayerTestSupport.h"
#include "tests/support/RuntimeErrorOf.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Room/LayerBuiltins.h"

#include <string>

inline constexpr int32_t kLayerStoredRoom = 3;
inline CRoomLayers* g_LayerCallLiveRoom = nullptr;
inline CRoomLayers* g_LayerCallStoredRoom = nullptr;

class LayerElementBuiltinTest : public LayerTest
{
  protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        ASSERT_TRUE(RoomLayers_InitState(&m_stored));
        g_LayerCallLiveRoom = &m_room;
        g_LayerCallStoredRoom = &m_stored;
        LayerServices services = RoomLayers_Services();
        services.currentRoom = []() { return g_LayerCallLiveRoom; };
        services.roomAt = [](int32_t index) { return index == kLayerStoredRoom ? g_LayerCallStoredRoom : nullptr; };
        RoomLayers_SetServices(&services);
        LayerTargetRoom = -1;
        Builtin_FreeAll();
        Layer_RegisterBuiltins();
    }

    void TearDown() override
    {
        Builtin_FreeAll();
        LayerTargetRoom = -1;
        RoomLayers_TermState(&m_stored);
        g_LayerCallLiveRoom = nullptr;
        g_LayerCallStoredRoom = nullptr;
        LayerTest::TearDown();
    }

    // The built-in's result; undefined (and a test failure) for an unknown
    // name.
    static RValue Call(const char* name, Args&& args)
    {
        RValue result = RValue_MakeUndefined();
        int32_t id = kFunctionIdNone;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        BuiltinRecord* entry = nullptr;
        if (Builtin_Get(id, &entry, nullptr, nullptr))
            Builtin_Call(entry, result, nullptr, nullptr, args.Count(), args.Data());
        return result;
    }

    // The real a call gives (NaN for a result of another kind).
    static double Real(const char* name, Args&& args)
    {
        const RValue result = Call(name, static_cast<Args&&>(args));
        return RValue_Kind(&result) == kRValueReal ? result.val : __builtin_nan("");
    }

    // The runtime error a call raises ("<no error>" when none).
    static std::string ErrorOf(const char* name, Args&& args)
    {
        return RuntimeErrorOf([&] { Call(name, static_cast<Args&&>(args)); });
    }

    // A layer named `name` at `depth` in `room` (the live room by default).
    CLayerRecord* Layer(const char* name, int32_t depth = 0, CRoomLayers* room = nullptr)
    {
        return RoomLayers_CreateLayer(room != nullptr ? room : &m_room, depth, name);
    }

    // An element already made, linked into `layer` of the live room.
    int32_t Add(CLayerRecord* layer, LayerElement* element)
    {
        return RoomLayers_AddElement(&m_room, layer, element, true);
    }

    CRoomLayers m_stored{};
};
