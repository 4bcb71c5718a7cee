// The effect built-ins called through the registry: effect instances made
// and read by fx_*, effects put on layers of the target room by layer_*fx,
// and every argument check's error text. No GL: shader records are never
// compiled.
#include "Files/Function/Function_Effects.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Room/Layer.h"
#include "Files/Run/Wiring.h"
#include "Files/Shader/EffectInstance.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Shader/Shader.h"
#include "support/CapturingConsole.h"
#include "support/TestRootContainer.h"
#include "tests/Files/Function/BuiltinArgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Room 0 acts as the current room. Room 1 exists so that a test can aim LayerTargetRoom at a room
// that is not the current one.
constexpr int32_t kRoomCount = 2;
// Kept at namespace scope because the service lambdas in SetUp capture nothing and must still
// reach the rooms.
CRoomLayers g_Rooms[kRoomCount];

// Holds a result and drops its reference on the way out.
struct Result
{
    RValue value = RValue_MakeUndefined();
    ~Result()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
};

// Reads the elements as doubles into a vector that can be compared in one step. A value that is
// not an array gives an empty vector, so the comparison fails instead of following a null pointer.
std::vector<double> Reals(const RValue& value)
{
    std::vector<double> reals;
    RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        reals.push_back(Array_ElementAt(array, i)->val);
    return reals;
}

// Tests pass copies to the calls and keep their own value for later ones. A copied effect still
// refers to the same instance, so what a call sets through a copy is seen through the original.
RValue Copy(const RValue& value)
{
    RValue copy = RValue_MakeUndefined();
    RValue_CopyFresh(&copy, &value);
    return copy;
}

// Rebuilds the surroundings an effect needs before each test: variable names, object services,
// shaders, effect types, the registry and two empty rooms. Two types are declared, "tint" with
// parameters and "bare" without. Tests then go through Call, which looks the built-in up by name,
// or through Real and ErrorOf on top of it.
class EffectBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        // Variable names and object services come first, because effects and their parameter
        // structs are objects whose members are found by name.
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        // Leftovers are cleared before registering, so the effect built-ins get ids from 0 as
        // RegisteredInTheirFixedOrder expects.
        Shader_FreeAll();
        EffectsManager_FreeTypes();
        Builtin_FreeAll();
        Effects_RegisterBuiltins();

        RoomLayers_ForceLayerSystem(1);
        RoomLayers_InitPools();
        for (CRoomLayers& room : g_Rooms)
        {
            // The rooms outlive a single test, so each is reset to an empty state before its
            // layers are set up again.
            room = CRoomLayers{};
            ASSERT_TRUE(RoomLayers_InitState(&room));
        }
        LayerServices services{};
        services.currentRoom = []() -> CRoomLayers* { return &g_Rooms[0]; };
        // An index outside the two rooms gives null rather than reading past the array.
        services.roomAt = [](int32_t index) -> CRoomLayers*
        { return index >= 0 && index < kRoomCount ? &g_Rooms[index] : nullptr; };
        RoomLayers_SetServices(&services);
        // -1 means no target room is chosen, and layer calls then work on the current room,
        // g_Rooms[0].
        LayerTargetRoom = -1;

        // Each effect type has a shader added before it, named after the type with "_shader" at
        // the end. Keep the two names in step when adding a type.
        ShaderDescription description{};
        description.name = "tint_shader";
        ASSERT_NE(Shader_Add(description), nullptr);
        // A parameter with four elements takes a list of defaults and reads as an array; one with
        // a single element takes one default and reads as a plain number. The tests use both
        // forms, and the order of this list is the order in which the names come back.
        EffectsManager_AddType("tint", R"({"name":"tint","type":"filter","parameters":[
            {"name":"u_colour","type":"float","elements":4,"defaults":[1,1,1,1]},
            {"name":"u_amount","type":"float","elements":1,"default":0.25}]})");
        description.name = "bare_shader";
        ASSERT_NE(Shader_Add(description), nullptr);
        EffectsManager_AddType("bare", R"({"name":"bare","type":"filter"})");
    }

    void TearDown() override
    {
        LayerTargetRoom = -1;
        // The rooms' layers may still hold effects, so they are ended first, while services and
        // effect types are in place. The console is restored last, which keeps anything printed on
        // the way in the captured text.
        for (CRoomLayers& room : g_Rooms)
            RoomLayers_TermState(&room);
        RoomLayers_SetServices(nullptr);
        RoomLayers_ForceLayerSystem(-1);
        Builtin_FreeAll();
        EffectsManager_FreeTypes();
        Shader_FreeAll();
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        g_pConsole = m_saved;
    }

    // Calls the built-in; an error it raises is kept in m_error.
    static void Call(Result& result, const char* name, Args&& args)
    {
        int32_t id = kFunctionIdNone;
        // A failed ASSERT leaves just this function. The caller goes on with an undefined result,
        // which Real turns into NaN.
        ASSERT_TRUE(Function_FindByName(name, &id)) << name;
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        // An error raised by the built-in passes through as an exception. ErrorOf catches it; in
        // the other helpers it ends the test as a failure.
        Builtin_Call(entry, result.value, nullptr, nullptr, args.Count(), args.Data());
    }

    static std::string ErrorOf(const char* name, Args&& args)
    {
        // Declared outside the try block, so a result written before an error is still released.
        Result result;
        try
        {
            Call(result, name, static_cast<Args&&>(args));
        }
        catch (const ZkVLSException& e)
        {
            return e.Message();
        }
        return "<none>";
    }

    static double Real(const char* name, Args&& args)
    {
        Result result;
        Call(result, name, static_cast<Args&&>(args));
        // NaN equals nothing, itself included, so a result that is not a real fails a comparison
        // with any number. Some tests call this just for the effect and ignore what it returns.
        return RValue_Kind(&result.value) == kRValueReal ? result.value.val : __builtin_nan("");
    }

    // A new "tint" effect value (the result of fx_create).
    static RValue Create(const char* type = "tint")
    {
        Result result;
        Call(result, "fx_create", Args{S(type)});
        EXPECT_TRUE(RValue_IsEffect(&result.value)) << type;
        // The local result drops its reference on return, so the caller is given a copy with a
        // reference of its own.
        return Copy(result.value);
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(EffectBuiltinsTest, RegisteredInTheirFixedOrder)
{
    const char* const names[] = {
        "fx_create",           "fx_get_name",      "fx_get_parameter_names", "fx_get_parameter",    "fx_get_parameters",
        "fx_get_single_layer", "fx_set_parameter", "fx_set_parameters",      "fx_set_single_layer", "layer_set_fx",
        "layer_get_fx",        "layer_clear_fx",   "layer_enable_fx",        "layer_fx_is_enabled"};
    // Starting at -1 makes the first name expect id 0, and each later one the id right after its
    // neighbour.
    int32_t previous = -1;
    for (const char* name : names)
    {
        int32_t id = kFunctionIdNone;
        ASSERT_TRUE(Function_FindByName(name, &id)) << name;
        EXPECT_EQ(id, previous + 1) << name;
        previous = id;
    }
    int32_t id = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("fx_set_parameter", &id));
    int32_t count = 0;
    ASSERT_TRUE(Builtin_Get(id, nullptr, nullptr, &count));
    // -1 stands for a varying number of arguments: fx_set_parameter takes one value or several
    // after the name.
    EXPECT_EQ(count, -1);
}

TEST_F(EffectBuiltinsTest, CreateAndReadAnEffect)
{
    // An unknown type is no error: the answer is -1, so scripts can test for it.
    EXPECT_EQ(Real("fx_create", Args{S("no_such_filter")}), -1.0);

    RValue fx = Create();
    Result name;
    Call(name, "fx_get_name", Args{Copy(fx)});
    EXPECT_STREQ(RValue_StringText(&name.value), "tint");

    Result names;
    Call(names, "fx_get_parameter_names", Args{Copy(fx)});
    RefDynamicArrayOfRValue* array = RValue_GetArray(&names.value);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(Array_Length(array), 2);
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(array, 0)), "u_colour");
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(array, 1)), "u_amount");
    // No declared parameters: -1.
    EXPECT_EQ(Real("fx_get_parameter_names", Args{Create("bare")}), -1.0);

    Result colour;
    Call(colour, "fx_get_parameter", Args{Copy(fx), S("u_colour")});
    EXPECT_EQ(Reals(colour.value), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(Real("fx_get_parameter", Args{Copy(fx), S("u_amount")}), 0.25);
    // The single-layer member is there but not declared.
    EXPECT_EQ(Real("fx_get_parameter", Args{Copy(fx), S(kEffectSingleLayerMember)}), -1.0);

    Result params;
    Call(params, "fx_get_parameters", Args{Copy(fx)});
    ASSERT_EQ(RValue_Kind(&params.value), kRValueObject);
    ZkObjectBase* object = static_cast<ZkObjectBase*>(params.value.ptr);
    // The answer is a struct of its own class, not the effect. fx_set_parameters accepts such a
    // struct and refuses an effect in its place.
    EXPECT_STREQ(object->className, "EffectParameterObject");
    EXPECT_DOUBLE_EQ(object->FindMemberByName("u_amount")->val, 0.25);
}

TEST_F(EffectBuiltinsTest, SetParametersOneValueOrMany)
{
    RValue fx = Create();
    // Four loose numbers are gathered into one array value. The answer is -1 even though the
    // setting worked, as the read below shows, so it must not be taken for a failure.
    EXPECT_EQ(Real("fx_set_parameter", Args{Copy(fx), S("u_colour"), R(1), R(0), R(0), R(1)}), -1.0);
    Result colour;
    Call(colour, "fx_get_parameter", Args{Copy(fx), S("u_colour")});
    EXPECT_EQ(Reals(colour.value), (std::vector<double>{1, 0, 0, 1}));

    Real("fx_set_parameter", Args{Copy(fx), S("u_amount"), R(0.5)});
    EXPECT_EQ(Real("fx_get_parameter", Args{Copy(fx), S("u_amount")}), 0.5);

    // An undeclared name changes nothing.
    Real("fx_set_parameter", Args{Copy(fx), S("u_other"), R(3)});
    // Looks into the instance directly, to see that no member was created and not merely that
    // reading it is refused.
    EXPECT_EQ(EffectInstance_FromValue(&fx)->FindParam("u_other"), nullptr);

    // From a struct: declared names only.
    Result params;
    Call(params, "fx_get_parameters", Args{Copy(fx)});
    ZkObjectBase* object = static_cast<ZkObjectBase*>(params.value.ptr);
    const RValue two = RValue_MakeReal(2);
    // One declared and one undeclared member are put into the struct. Applying it must take over
    // the 2 for u_amount and pass over u_other without an error.
    object->SetMemberValue("u_amount", &two, 0);
    object->SetMemberValue("u_other", &two, 0);
    Real("fx_set_parameters", Args{Copy(fx), Copy(params.value)});
    EXPECT_EQ(Real("fx_get_parameter", Args{Copy(fx), S("u_amount")}), 2.0);
    EXPECT_EQ(EffectInstance_FromValue(&fx)->FindParam("u_other"), nullptr);
}

TEST_F(EffectBuiltinsTest, SingleLayerFlag)
{
    RValue fx = Create();
    // An effect on which the flag was never set reads as 0.
    EXPECT_EQ(Real("fx_get_single_layer", Args{Copy(fx)}), 0.0);
    Real("fx_set_single_layer", Args{Copy(fx), R(1)});
    EXPECT_EQ(Real("fx_get_single_layer", Args{Copy(fx)}), 1.0);
    const RValue* member = EffectInstance_FromValue(&fx)->FindParam(kEffectSingleLayerMember);
    ASSERT_NE(member, nullptr);
    // The argument was a real, but the member is stored as an int32, so it must be read through
    // v32 and not val.
    EXPECT_EQ(RValue_Kind(member), kRValueInt32);
    EXPECT_EQ(member->v32, 1);
}

TEST_F(EffectBuiltinsTest, LayerEffectsByNameAndIdInTheTargetRoom)
{
    CLayerRecord* named = RoomLayers_CreateLayer(&g_Rooms[0], 0, "Glow");
    RValue fx = Create();

    // The layer is named "Glow", so this also shows that names are matched without regard to case.
    // The calls below reach the same layer by its id.
    Real("layer_set_fx", Args{S("glow"), Copy(fx)});
    Result got;
    Call(got, "layer_get_fx", Args{R(named->id)});
    ASSERT_EQ(RValue_Kind(&got.value), kRValueObject);
    // The same pointer comes back: the layer shares the effect instance and does not copy it, so
    // later parameter changes reach the layer too.
    EXPECT_EQ(got.value.ptr, fx.ptr);
    EXPECT_NE(named->proxy, nullptr);
    // The room lists its layers that have an effect. Setting one puts the layer on the list,
    // setting it again must not add a second entry, and clearing takes it off.
    ASSERT_EQ(g_Rooms[0].fxLayers.count, 1);
    // Set again: listed once.
    Real("layer_set_fx", Args{R(named->id), Copy(fx)});
    EXPECT_EQ(g_Rooms[0].fxLayers.count, 1);

    EXPECT_EQ(Real("layer_fx_is_enabled", Args{S("Glow")}), 1.0);
    Real("layer_enable_fx", Args{S("Glow"), R(0)});
    EXPECT_EQ(named->effectEnabled, 0);
    EXPECT_EQ(Real("layer_fx_is_enabled", Args{S("Glow")}), 0.0);
    // A layer that does not exist counts as enabled, the same answer as for a layer nobody has
    // switched off.
    EXPECT_EQ(Real("layer_fx_is_enabled", Args{S("nowhere")}), 1.0);

    Real("layer_clear_fx", Args{S("Glow")});
    EXPECT_EQ(Real("layer_get_fx", Args{S("Glow")}), -1.0);
    EXPECT_EQ(g_Rooms[0].fxLayers.count, 0);

    // Unknown layers: nothing happens.
    Real("layer_set_fx", Args{S("nowhere"), Copy(fx)});
    Real("layer_clear_fx", Args{R(12345)});
    EXPECT_EQ(Real("layer_get_fx", Args{S("nowhere")}), -1.0);
}

TEST_F(EffectBuiltinsTest, LayerSetFxFollowsTheTargetRoom)
{
    // Both rooms have a layer of the same name, so the target room alone decides which one gets
    // the effect.
    CLayerRecord* current = RoomLayers_CreateLayer(&g_Rooms[0], 0, "fx");
    CLayerRecord* other = RoomLayers_CreateLayer(&g_Rooms[1], 0, "fx");
    // Room 0 is still the current room. The effect must land in room 1 and leave the layer and the
    // effect list of room 0 untouched.
    LayerTargetRoom = 1;
    Real("layer_set_fx", Args{S("fx"), Create()});
    EXPECT_TRUE(RValue_IsEffect(&other->effect));
    EXPECT_FALSE(RValue_IsEffect(&current->effect));
    EXPECT_EQ(g_Rooms[1].fxLayers.count, 1);
    EXPECT_EQ(g_Rooms[0].fxLayers.count, 0);
}

TEST_F(EffectBuiltinsTest, ArgumentChecksRaiseTheirTexts)
{
    RValue fx = Create();
    struct Case
    {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    // The number of arguments is checked before their kinds: fx_get_parameter_names with two
    // numbers complains about the count, not about the missing effect. Kinds come before any layer
    // lookup, so layer_set_fx reports its second argument although no layer "a" exists. Passing an
    // effect where the parameter struct belongs is refused too, though both are objects.
    const std::vector<Case> cases = {
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {}, "fx_get_name() - wrong number of arguments"},
        {"fx_get_name", {R(3)}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter_names", {R(1), R(2)}, "fx_get_parameter_names() - wrong number of arguments"},
        {"fx_get_parameter_names", {R(3)}, "fx_get_parameter_names() - parameter should be an FX object"},
        {"fx_get_parameters", {}, "fx_get_parameters() - wrong number of arguments"},
        {"fx_get_parameters", {S("x")}, "fx_get_parameters() - parameter should be an FX object"},
        {"fx_get_parameter", {Copy(fx)}, "fx_get_parameter() - wrong number of arguments"},
        {"fx_get_parameter", {R(1), S("a")}, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_set_parameter", {Copy(fx), S("a")}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameter", {R(1), S("a"), R(2)}, "fx_set_parameter() - first parameter should be an FX object"},
        {"fx_set_parameters", {Copy(fx)}, "fx_set_parameters() - wrong number of arguments"},
        {"fx_set_parameters", {R(1), R(2)}, "fx_set_parameters() - first parameter should be an FX object"},
        {"fx_set_parameters", {Copy(fx), R(2)}, "fx_set_parameters() - second parameter should be a parameter struct"},
        {"fx_set_parameters",
         {Copy(fx), Copy(fx)},
         "fx_set_parameters() - second parameter should be a parameter struct"},
        {"fx_get_single_layer", {}, "fx_get_single_layer() - wrong number of arguments"},
        {"fx_get_single_layer", {R(0)}, "fx_get_single_layer() - parameter should be an FX object"},
        {"fx_set_single_layer", {Copy(fx)}, "fx_set_single_layer() - wrong number of arguments"},
        {"fx_set_single_layer", {R(0), R(1)}, "fx_set_single_layer() - first parameter should be an FX object"},
        {"layer_set_fx", {S("a")}, "layer_set_fx() - wrong number of arguments"},
        {"layer_set_fx", {S("a"), R(1)}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_get_fx", {}, "layer_get_fx() - wrong number of arguments"},
        {"layer_clear_fx", {}, "layer_clear_fx() - wrong number of arguments"},
        {"layer_enable_fx", {S("a")}, "layer_enable_fx() - wrong number of arguments"},
        {"layer_fx_is_enabled", {}, "layer_fx_is_enabled() - wrong number of arguments"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.name, Args(c.args)), c.error) << c.name;
}

} // namespace
