// The layer built-ins called by name through the registry, as compiled code
// calls them, over a live room (the fixture's m_room) and one stored room at
// kStoredRoom (reached through the target room), with what the console
// printed kept and the runtime errors a call raises caught.
#pragma once

#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Room/LayerTestSupport.h"
#include "tests/support/RuntimeErrorOf.h"

#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Room/LayerBuiltins.h"
#include "Files/Room/RoomDraw.h"

#include <span>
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
        services.roomAt = [](int32_t index) -> CRoomLayers*
        {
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

    // The built-in's result (undefined when it stores none, and a test
    // failure for an unknown name).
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
    static RValue Call(const char* name) { return Call(name, Args{}); }

    // The real a call gives (NaN for a result of another kind).
    static double Real(const char* name, Args&& args) { return Real(Call(name, static_cast<Args&&>(args))); }

    // The runtime error a call raises ("<no error>" when none).
    static std::string ErrorOf(const char* name, Args&& args)
    {
        return RuntimeErrorOf([&] { Call(name, static_cast<Args&&>(args)); });
    }

    // Arguments that are all reals.
    static std::vector<RValue> RealArgs(const std::vector<double>& values)
    {
        std::vector<RValue> args;
        for (const double v : values)
            args.push_back(R(v));
        return args;
    }

    // A call with `argc` zeros raises `message`; a null message stands for
    // "<name>() - wrong number of arguments".
    struct CountCase
    {
        const char* name;
        int argc;
        const char* message = nullptr;
    };
    static void ExpectCountMessages(std::span<const CountCase> cases)
    {
        for (const CountCase& c : cases)
        {
            const std::string message =
                c.message != nullptr ? c.message : std::string(c.name) + "() - wrong number of arguments";
            EXPECT_EQ(ErrorOf(c.name, Args(std::vector<RValue>(size_t(c.argc), R(0)))), message)
                << c.name << " " << c.argc;
        }
    }

    // What each getter gives for the element `id`.
    struct GetterCase
    {
        const char* getter;
        double expected;
    };
    static void ExpectGetters(double id, std::span<const GetterCase> cases)
    {
        for (const GetterCase& c : cases)
            EXPECT_EQ(Real(c.getter, {R(id)}), c.expected) << c.getter << " of " << id;
    }

    // Each setter, given `value` for the element `id`, gives -1; its getter
    // then reads `expected`.
    struct SetterCase
    {
        const char* setter;
        double value;
        const char* getter;
        double expected;
    };
    static void ExpectSettersRead(double id, std::span<const SetterCase> cases)
    {
        for (const SetterCase& c : cases)
        {
            EXPECT_EQ(Real(c.setter, {R(id), R(c.value)}), -1.0) << c.setter;
            EXPECT_EQ(Real(c.getter, {R(id)}), c.expected) << c.setter << " " << c.value;
        }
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
        std::string text =
            (RValue_Kind(&value) & kRValueKindMask) == kRValueString ? RValue_StringText(&value) : "<none>";
        RValue_DropRef(&value);
        return text;
    }

    // A layer named `name` at `depth` in `room` (the live room by default).
    CLayerRecord* Layer(const char* name, int32_t depth = 0, CRoomLayers* room = nullptr)
    {
        return RoomLayers_CreateLayer(room != nullptr ? room : &m_room, depth, name);
    }

    // An element already made, linked into `layer` of the live room and
    // started.
    int32_t Add(CLayerRecord* layer, LayerElement* element)
    {
        return RoomLayers_AddElement(&m_room, layer, element, true);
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
