// Effect instances over FilterHosts and the layer side of the effects
// manager: parameters stored as members, binding at game start, the step and
// the room hooks, clearing and shutdown. No GL: the shader records are never
// compiled, so a host finds no handles.
#include "Files/Shader/EffectsManager.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"
#include "Files/Shader/EffectInstance.h"
#include "Files/Shader/EffectType.h"
#include "Files/Shader/EffectsManagerInternal.h"
#include "Files/Shader/FilterHost.h"
#include "Files/Shader/Shader.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

// This sizes g_Rooms, the number of Room_Add calls in SetUp and the bound in the roomAt service.
// The three have to agree, so that room indexes 0 and 1 have both a room and a layer record behind
// them.
constexpr int32_t kRoomCount = 2;

// The calls the test implementation's native members received, in order.
std::vector<std::string> g_Calls;

// The signature is that of a native script function and has no place for test state, so the call
// is noted in the global g_Calls. The result is set to undefined so that the caller gets a
// definite value back.
void RecordStep(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    result = RValue_MakeUndefined();
    g_Calls.push_back("step");
}

void RecordRoomStart(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    result = RValue_MakeUndefined();
    g_Calls.push_back("room_start");
}

// These are globals because the service lambdas in SetUp capture nothing and can reach only
// objects with static storage. Moving g_Current changes what the code under test takes as the
// current room.
CRoomLayers g_Rooms[kRoomCount];
CRoomLayers* g_Current = nullptr;

// A value that holds no array gives an empty vector, so a comparison fails instead of reading
// through null. The val field is read without a look at the element's kind, so the numbers mean
// something only for real elements; the test with the "weights" parameter checks just the size.
std::vector<double> Reals(const RValue* value)
{
    std::vector<double> reals;
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        reals.push_back(Array_ElementAt(array, i)->val);
    return reals;
}

class EffectManagerTest : public ::testing::Test
{
  protected:
    // The variable tables come first, then the services for names, code, properties and objects,
    // because the tests create structs and parse JSON. The shader and type lists are emptied as
    // well: the tests count shader indexes from 0 and add types under names of their own.
    void SetUp() override
    {
        g_Calls.clear();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        Shader_FreeAll();
        EffectsManager_FreeTypes();
        // The counter belongs to the global manager and would carry over from an earlier test. The
        // step test relies on 0 here: it expects the first step to be recorded as frame 0 and the
        // counter to read 1 afterwards.
        g_EffectsManager.frameCounter = 0;

        RoomLayers_ForceLayerSystem(1);
        RoomLayers_InitPools();
        // The records outlive a test, so they are overwritten with a blank value before their
        // state is set up; no layer or list entry of the previous test shows through.
        for (CRoomLayers& room : g_Rooms)
        {
            room = CRoomLayers{};
            ASSERT_TRUE(RoomLayers_InitState(&room));
        }
        g_Current = &g_Rooms[0];
        Room_InitGlobals();
        for (int32_t i = 0; i < kRoomCount; ++i)
            ASSERT_GE(Room_Add(), 0);
        // roomAt answers null outside the range, so index 2 or -1 gives no room, while 0 and 1
        // give the records above. currentRoom reads g_Current at the time of the call.
        LayerServices services{};
        services.currentRoom = []() -> CRoomLayers* { return g_Current; };
        services.roomAt = [](int32_t index) -> CRoomLayers*
        { return index >= 0 && index < kRoomCount ? &g_Rooms[index] : nullptr; };
        RoomLayers_SetServices(&services);
    }

    // The manager is shut down first, while the layers it has to clear still exist and the
    // services still lead to them. Only then are the layer states, the rooms and the services
    // taken away, and the variable tables go after the objects that were named through them.
    void TearDown() override
    {
        EffectsManager_Shutdown();
        for (CRoomLayers& room : g_Rooms)
            RoomLayers_TermState(&room);
        Room_FreeAll();
        RoomLayers_SetServices(nullptr);
        RoomLayers_ForceLayerSystem(-1);
        EffectsManager_FreeTypes();
        Shader_FreeAll();
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        g_pConsole = m_saved;
    }

    // Only the name is filled in, which is enough for the lookup by name. The order of the calls
    // matters where a test asks for a shader by index. A failed assertion leaves just this helper,
    // not the calling test.
    static void AddShader(const char* name)
    {
        ShaderDescription description{};
        description.name = name;
        ASSERT_NE(Shader_Add(description), nullptr);
    }

    // A plain struct whose "step" and "room_start" record their calls.
    static ZkObjectBase* RecordingStruct()
    {
        // The object must be made a plain struct before the members go in. It has no "room_end"
        // member, which the hook test uses to try a name the struct lacks.
        ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
        Object_InitPlainStruct(object);
        object->SetMemberObject("step", JS_NewNativeFunction(&RecordStep, 0, false), 0);
        object->SetMemberObject("room_start", JS_NewNativeFunction(&RecordRoomStart, 0, false), 0);
        return object;
    }

    // The pointer is stored without counting a reference, so the value only borrows the object.
    // The tests therefore do not drop such a value, unlike the names array that GetParamNames
    // fills.
    static RValue ObjectValue(ZkObjectBase* object)
    {
        RValue value = RValue_MakeKind(kRValueObject);
        value.ptr = object;
        return value;
    }

    // This gives null for a layer whose effect value is undefined, so the tests can use it to ask
    // whether a layer is bound at all.
    static EffectInstance* EffectOf(const CLayerRecord* layer) { return EffectInstance_FromValue(&layer->effect); }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(EffectManagerTest, InstanceOverAFilterHostCarriesTheDefaults)
{
    // An unrelated shader takes index 0 so that glow_shader lands on index 1. A host that simply
    // took the first shader would fail the Shader_Get(1) check below.
    AddShader("other_shader");
    AddShader("glow_shader");
    EffectsManager_AddType("glow", R"({"name":"glow","type":"filter","parameters":[
        {"name":"u_amount","type":"float","elements":1,"default":0.5},
        {"name":"u_tint","type":"float","elements":4,"defaults":[1,0,0,1]},
        {"name":"u_count","type":"int","elements":1,"default":3},
        {"name":"u_on","type":"bool","elements":1,"default":true},
        {"name":"u_pattern","type":"sampler","elements":1,"default":"spr_missing"},
        {"name":"u_plain","type":"float","elements":1}]})");

    EffectInstance* instance = EffectsManager_CreateInstance("glow");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->kind, kObjectKindEffectInstance);
    EXPECT_EQ(instance->lastStepFrame, -1);
    FilterHost* host = FilterHost_Cast(instance->implementation);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->shader, Shader_Get(1));
    EXPECT_EQ(host->effectType, EffectsManager_FindType("glow"));

    const RValue* amount = instance->FindParam("u_amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(RValue_Kind(amount), kRValueReal);
    EXPECT_DOUBLE_EQ(amount->val, 0.5);
    EXPECT_EQ(Reals(instance->FindParam("u_tint")), (std::vector<double>{1, 0, 0, 1}));
    // The declared type decides the kind of the member: the float above is stored as a real, the
    // int here as a 32-bit integer. That is why the checks read val for one and v32 for the other.
    const RValue* count = instance->FindParam("u_count");
    EXPECT_EQ(RValue_Kind(count), kRValueInt32);
    EXPECT_EQ(count->v32, 3);
    EXPECT_EQ(instance->FindParam("u_on")->v32, 1);
    // A sampler naming no sprite stores -1.
    EXPECT_EQ(instance->FindParam("u_pattern")->v32, -1);
    // No defaults: no member.
    EXPECT_EQ(instance->FindParam("u_plain"), nullptr);
    // The description does not mention this member; the instance adds it itself, with 0 for a
    // layer effect that is not limited to a single layer.
    const RValue* single = instance->FindParam(kEffectSingleLayerMember);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(RValue_Kind(single), kRValueInt32);
    EXPECT_EQ(single->v32, 0);

    // The instance counts as an effect, the host inside it does not. RValue_GetEffect steps from
    // the instance to its implementation, so it returns the host here and null when it is handed
    // the host directly.
    RValue value = ObjectValue(instance);
    EXPECT_TRUE(RValue_IsEffect(&value));
    EXPECT_EQ(RValue_GetEffect(&value), host);
    RValue hostValue = ObjectValue(host);
    EXPECT_FALSE(RValue_IsEffect(&hostValue));
    EXPECT_EQ(RValue_GetEffect(&hostValue), nullptr);
}

TEST_F(EffectManagerTest, MissingShaderOrScriptOrKindMakesNoInstance)
{
    // Neither name has been added as a type, so the kind comes from the name: the first would need
    // a shader called _filter_none_shader, the second a script called _effect_none. Neither
    // exists.
    EXPECT_EQ(EffectsManager_CreateInstance("_filter_none"), nullptr);
    EXPECT_EQ(EffectsManager_CreateInstance("_effect_none"), nullptr);
    // The shader is there on purpose, so that the unknown kind "neither" is the one reason left
    // for getting no instance.
    AddShader("k_shader");
    EffectsManager_AddType("k", R"({"name":"k","type":"neither"})");
    EXPECT_EQ(EffectsManager_CreateInstance("k"), nullptr);
    EXPECT_EQ(EffectsManager_CreateInstance(nullptr), nullptr);
    // A failed creation is reported by the null result alone; nothing is printed for these four
    // cases.
    EXPECT_EQ(m_console.text, "");
}

TEST_F(EffectManagerTest, ParameterAccessGoesThroughTheDeclaredNames)
{
    AddShader("p_shader");
    EffectsManager_AddType("p", R"({"name":"p","type":"filter","parameters":[
        {"name":"a","type":"float","elements":1,"default":1},
        {"name":"b","type":"float","elements":2,"defaults":[2,3]}]})");
    EffectInstance* instance = EffectsManager_CreateInstance("p");
    ASSERT_NE(instance, nullptr);

    // The return value tells whether the name was declared. The single-layer member does exist on
    // the instance, yet setting it by this way gives 0, because the type "p" declares only a and
    // b.
    const RValue seven = RValue_MakeReal(7);
    EXPECT_EQ(instance->SetParamValue("a", &seven), 1);
    EXPECT_EQ(instance->SetParamValue(kEffectSingleLayerMember, &seven), 0);
    EXPECT_DOUBLE_EQ(instance->FindParam("a")->val, 7.0);
    EXPECT_EQ(instance->GetParamForWrite("nope"), nullptr);
    EXPECT_NE(instance->GetParamForWrite("b"), nullptr);

    // The parameters come back as a separate struct holding the present values, so a reads 7 and
    // not its default 1. Changes to that struct reach the instance only through SetParams.
    ZkObjectBase* params = instance->GetParams();
    ASSERT_NE(params, nullptr);
    EXPECT_STREQ(params->className, kEffectParamsClass);
    ASSERT_NE(params->prototype, nullptr);
    EXPECT_STREQ(params->prototype->className, kEffectParamsPrototypeClass);
    EXPECT_NE(params->prototype->FindMemberByName("toString"), nullptr);
    EXPECT_DOUBLE_EQ(params->FindMemberByName("a")->val, 7.0);
    EXPECT_EQ(Reals(params->FindMemberByName("b")), (std::vector<double>{2, 3}));
    // A missing member and one that is present but unset are both accepted, since either way the
    // struct offers no value for the name.
    const RValue* single = params->FindMemberByName(kEffectSingleLayerMember);
    EXPECT_TRUE(single == nullptr || RValue_Kind(single) == kRValueUnset) << "not a declared parameter";

    // Copying back: declared names only.
    const RValue nine = RValue_MakeReal(9);
    // One declared and one undeclared name are written into the struct. SetParams still returns 1:
    // it copies the 9 into a and passes over zzz, which must not become a member of the instance.
    params->SetMemberValue("a", &nine, 0);
    params->SetMemberValue("zzz", &nine, 0);
    RValue paramsValue = ObjectValue(params);
    EXPECT_EQ(instance->SetParams(&paramsValue), 1);
    EXPECT_DOUBLE_EQ(instance->FindParam("a")->val, 9.0);
    EXPECT_EQ(instance->FindParam("zzz"), nullptr);

    // The names come in the order of the description, without the single-layer member. The array
    // belongs to this value, so the reference is dropped once the elements have been read.
    RValue names = RValue_MakeUndefined();
    instance->GetParamNames(&names);
    RefDynamicArrayOfRValue* array = RValue_GetArray(&names);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(Array_Length(array), 2);
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(array, 0)), "a");
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(array, 1)), "b");
    RValue_DropRef(&names);

    // Without an implementation nothing is read or written.
    instance->ClearWeakRefs();
    // The same name was readable a moment ago, so the null here comes from the lost
    // implementation. The setters answer 0 and GetParams answers null, rather than falling back on
    // the type's defaults.
    EXPECT_EQ(instance->FindParam("a"), nullptr);
    EXPECT_EQ(instance->SetParamValue("a", &seven), 0);
    EXPECT_EQ(instance->GetParams(), nullptr);
    EXPECT_EQ(instance->SetParams(&paramsValue), 0);
}

TEST_F(EffectManagerTest, StructMemberReadThroughTheVariableBuiltins)
{
    ZkObjectBase* object = RecordingStruct();
    const RValue four = RValue_MakeReal(4);
    object->SetMemberValue("radius", &four, 0);
    RValue value = ObjectValue(object);
    RValue out = RValue_MakeUndefined();

    // Without the built-ins nothing can be read.
    Builtin_FreeAll();
    Effect_GetStructMember(&out, &value, "radius");
    EXPECT_EQ(RValue_Kind(&out), kRValueUndefined);

    // Both functions are registered before Init runs, and the read is tried again only after that.
    // A test that wants struct members to be readable should keep this order.
    Builtin_Register("variable_struct_exists", F_VariableInstanceExists, 2, 0);
    Builtin_Register("variable_struct_get", F_VariableInstanceGet, 2, 0);
    EffectsManager_Init();
    Effect_GetStructMember(&out, &value, "radius");
    EXPECT_EQ(RValue_Kind(&out), kRValueReal);
    EXPECT_DOUBLE_EQ(out.val, 4.0);
    // The variable still holds the real 4 from the read before. Finding it undefined shows that an
    // absent name overwrites the result instead of leaving the old value standing.
    Effect_GetStructMember(&out, &value, "absent");
    EXPECT_EQ(RValue_Kind(&out), kRValueUndefined);
    // TearDown does not touch the built-in table, so the test empties it itself and the next test
    // starts without these two entries.
    Builtin_FreeAll();
}

TEST_F(EffectManagerTest, InstanceIdsCountUpAndWrapToZero)
{
    // The counter is set two steps before the wrap. The value is handed out before it is advanced,
    // so the sequence is INT32_MAX - 1, INT32_MAX, 0, 1, and no negative id appears. The counter
    // is shared by the process and is not reset by the fixture.
    EffectInstance_SetNextId(INT32_MAX - 1);
    EXPECT_EQ(EffectInstance_NextId(), INT32_MAX - 1);
    EXPECT_EQ(EffectInstance_NextId(), INT32_MAX);
    EXPECT_EQ(EffectInstance_NextId(), 0);
    EXPECT_EQ(EffectInstance_NextId(), 1);
}

TEST_F(EffectManagerTest, InitBindsNamedLayersWhoseShaderExists)
{
    AddShader("_filter_glow_shader");
    // A layer name gets a leading underscore to become the type name, and "_shader" at the end
    // gives the shader: filter_glow, _filter_glow, _filter_glow_shader. The layer sits in room 1
    // while room 0 is current, so Init has to visit more than the current room.
    CLayerRecord* glow = RoomLayers_CreateLayer(&g_Rooms[1], 0, "filter_glow");
    CLayerRecord* missing = RoomLayers_CreateLayer(&g_Rooms[1], 10, "filter_dark");
    CLayerRecord* plain = RoomLayers_CreateLayer(&g_Rooms[0], 0, "background");

    EffectsManager_Init();
    EXPECT_TRUE(EffectsManager_Initialised());
    EXPECT_NE(EffectsManager_DummyInstance(), nullptr);
    ASSERT_NE(EffectOf(glow), nullptr);
    EXPECT_NE(FilterHost_Cast(EffectOf(glow)->implementation), nullptr);
    EXPECT_NE(glow->proxy, nullptr);
    EXPECT_EQ(EffectOf(missing), nullptr);
    EXPECT_EQ(RValue_Kind(&missing->effect), kRValueUndefined);
    EXPECT_EQ(EffectOf(plain), nullptr);
    // Only a layer that really got an instance is entered in the room's list. The filter_dark
    // layer is in the same room and would make the count 2 if a failed binding were listed.
    ASSERT_EQ(g_Rooms[1].fxLayers.count, 1);
    EXPECT_EQ(g_Rooms[1].fxLayers.ids[0], glow->id);
    // The type of the layer without a shader was made all the same.
    EXPECT_NE(EffectsManager_FindType("_filter_dark"), nullptr);

    // A second Init does nothing until a shutdown.
    EffectInstance* first = EffectOf(glow);
    EffectsManager_Init();
    EXPECT_EQ(EffectOf(glow), first);
}

TEST_F(EffectManagerTest, DescribedLayerGetsItsParametersAndSingleLayerFlag)
{
    AddShader("blur_shader");
    // The type's own default for radius is 1, so the 4 given by the layer can be told from it
    // later. The layer's name plays no part here, as "Effects" matches no type; typeName in the
    // record selects it.
    EffectsManager_AddType("blur", R"({"name":"blur","type":"filter","parameters":[
        {"name":"radius","type":"float","elements":1,"default":1}]})");
    CLayerRecord* layer = RoomLayers_CreateLayer(&g_Rooms[0], 0, "Effects");
    // The record, its texts and its value buffers are separate blocks from the memory manager, and
    // the test frees none of them once the record hangs on the layer. Use the same allocator when
    // adding fields, not new or stack memory.
    LayerEffectInfo* info = static_cast<LayerEffectInfo*>(ZK_ALLOC_ZEROED(sizeof(LayerEffectInfo)));
    info->typeName = MemoryManager_CopyText("blur");
    info->singleLayer = 1;
    info->paramCount = 2;
    info->params = static_cast<LayerEffectParam*>(ZK_ALLOC_ZEROED(2 * sizeof(LayerEffectParam)));
    info->params[0].name = MemoryManager_CopyText("radius");
    info->params[0].valueType = kLayerEffectFloat;
    info->params[0].valueCount = 1;
    info->params[0].values = ZK_ALLOC_ZEROED(sizeof(float));
    static_cast<float*>(info->params[0].values)[0] = 4.0f;
    // The type "blur" declares no such parameter, yet the binding stores it. The buffer is zeroed
    // and only the last slot is written, so the values are 0, 0, 5, and a count above 1 makes the
    // member an array.
    info->params[1].name = MemoryManager_CopyText("weights");
    info->params[1].valueType = kLayerEffectInt;
    info->params[1].valueCount = 3;
    info->params[1].values = ZK_ALLOC_ZEROED(3 * sizeof(int32_t));
    static_cast<int32_t*>(info->params[1].values)[2] = 5;
    layer->effectInfo = info;

    // The layer is bound directly, without Init. The call makes the instance, overrides the
    // defaults with the layer's values, copies the single-layer flag and enters the layer in the
    // room's list.
    EffectsManager_BindLayerEffect(&g_Rooms[0], layer);
    EffectInstance* instance = EffectOf(layer);
    ASSERT_NE(instance, nullptr);
    EXPECT_DOUBLE_EQ(instance->FindParam("radius")->val, 4.0);
    EXPECT_EQ(Reals(instance->FindParam("weights")).size(), 3u);
    EXPECT_EQ(instance->FindParam(kEffectSingleLayerMember)->v32, 1);
    EXPECT_EQ(g_Rooms[0].fxLayers.count, 1);
}

TEST_F(EffectManagerTest, SharedInstanceStepsOncePerFrameAndOnlyWhenShown)
{
    // The struct is the implementation, in place of a filter host, and there is no effect type.
    // One instance goes onto both layers, which is what makes the limit of one step in a frame
    // visible.
    EffectInstance* instance = new EffectInstance(RecordingStruct(), nullptr);
    RValue value = ObjectValue(instance);
    CLayerRecord* a = RoomLayers_CreateLayer(g_Current, 0, "a");
    CLayerRecord* b = RoomLayers_CreateLayer(g_Current, 10, "b");
    for (CLayerRecord* layer : {a, b})
    {
        // The effect and the list entry are set apart from each other, so a layer bound by hand
        // needs both calls before the manager's step can be expected to reach it.
        EffectsManager_SetLayerEffect(layer, &value);
        RoomLayers_AddFxLayer(g_Current, layer->id);
    }

    // Null stands for the current room. The instance starts with lastStepFrame -1, so layer a
    // steps it in frame 0; for layer b the stored frame already equals the counter and the call is
    // left out. The counter advances after the layers, hence 0 in the instance and 1 in the
    // manager.
    EffectsManager_Step(nullptr);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"step"}));
    EXPECT_EQ(instance->lastStepFrame, 0);
    EXPECT_EQ(EffectsManager_FrameCounter(), 1);

    // Switched off: the step copies the request into the drawn flag and skips.
    a->effectEnabled = 0;
    // Now neither layer lets the instance step: a is switched off and b is invisible. The frame
    // counter still moves on to 2, so frames are counted whether or not anything was stepped.
    b->visible = 0;
    g_Calls.clear();
    EffectsManager_Step(nullptr);
    EXPECT_EQ(a->effectActive, 0);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(EffectsManager_FrameCounter(), 2);

    // Layer a stays switched off, so the single call comes through b. One shown layer is enough to
    // keep a shared instance going.
    b->visible = 1;
    EffectsManager_Step(nullptr);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"step"}));
}

TEST_F(EffectManagerTest, LayerHooksCallTheNamedMemberOfShownEffects)
{
    EffectInstance* instance = new EffectInstance(RecordingStruct(), nullptr);
    RValue value = ObjectValue(instance);
    CLayerRecord* shown = RoomLayers_CreateLayer(g_Current, 0, "shown");
    CLayerRecord* hidden = RoomLayers_CreateLayer(g_Current, 10, "hidden");
    hidden->visible = 0;
    for (CLayerRecord* layer : {shown, hidden})
    {
        EffectsManager_SetLayerEffect(layer, &value);
        RoomLayers_AddFxLayer(g_Current, layer->id);
    }
    // An id whose layer is gone is skipped.
    RoomLayers_AddFxLayer(g_Current, 9999);

    // Hooks have no limit of one call in a frame: the same instance is called once for each of the
    // two layers. The last argument set to false includes the hidden layer, and true leaves it
    // out, so the count falls from 2 to 1.
    Effects_CallLayerHook("room_start", nullptr, false);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"room_start", "room_start"}));
    g_Calls.clear();
    Effects_CallLayerHook("room_start", nullptr, true);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"room_start"}));
    g_Calls.clear();
    // The struct has no member of this name, so the hook passes over the layers without a call or
    // an error.
    Effects_CallLayerHook("room_end", nullptr, false);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(EffectManagerTest, ShutdownClearsEveryLayerAndInitBindsAgain)
{
    AddShader("_filter_glow_shader");
    CLayerRecord* glow = RoomLayers_CreateLayer(&g_Rooms[0], 0, "filter_glow");
    EffectsManager_Init();
    ASSERT_NE(EffectOf(glow), nullptr);

    EffectsManager_Shutdown();
    EXPECT_FALSE(EffectsManager_Initialised());
    EXPECT_EQ(EffectsManager_DummyInstance(), nullptr);
    EXPECT_EQ(RValue_Kind(&glow->effect), kRValueUndefined);
    EXPECT_EQ(g_Rooms[0].fxLayers.count, 0);
    // The pool's array is released too, not just emptied, so code running after a shutdown must
    // not hold on to its entries.
    EXPECT_EQ(g_EffectsManager.pool.count, 0);
    EXPECT_EQ(g_EffectsManager.pool.entries, nullptr);

    // Shutdown has reset the initialised flag, so this Init is not skipped. The layer kept its
    // name, and the shader is still there, so the same binding is made again and the list holds
    // one entry, not two.
    EffectsManager_Init();
    EXPECT_NE(EffectOf(glow), nullptr);
    EXPECT_EQ(g_Rooms[0].fxLayers.count, 1);
}

TEST_F(EffectManagerTest, ClearingOneLayerOrOneRoom)
{
    AddShader("_filter_a_shader");
    CLayerRecord* first = RoomLayers_CreateLayer(g_Current, 0, "filter_a");
    CLayerRecord* second = RoomLayers_CreateLayer(g_Current, 10, "filter_a");
    // Null means the current room here as well, and the binding works without Init. Both layers
    // have the same name, so one shader serves two layers.
    EffectsManager_BindRoomLayers(nullptr);
    ASSERT_NE(EffectOf(first), nullptr);
    ASSERT_EQ(g_Current->fxLayers.count, 2);

    EffectsManager_ClearLayerEffect(first);
    EXPECT_EQ(RValue_Kind(&first->effect), kRValueUndefined);
    EXPECT_NE(EffectOf(second), nullptr);
    EXPECT_EQ(g_Current->fxLayers.count, 2) << "the layer form leaves the list alone";

    // The room form goes further than the layer form: it clears the remaining effect and empties
    // the list, including the entry that the first layer still had.
    EffectsManager_ClearRoomLayerEffects(nullptr);
    EXPECT_EQ(EffectOf(second), nullptr);
    EXPECT_EQ(g_Current->fxLayers.count, 0);
}

} // namespace

namespace
{

TEST(EffectServicesTest, TheWiringNamesTheManagerForTransitionsLayersAndDrawing)
{
    // These are copies, not references, because the wiring below replaces the installed services.
    // No fixture cleans up after this test, so the copies are what restores the state for the
    // tests that follow.
    const RoomTransitionServices savedTransitions = RoomTransition_Services();
    const LayerServices savedLayers = RoomLayers_Services();
    const RoomDrawServices savedDrawing = RoomDraw_Services();

    Wire_RoomTransitionServices();
    Wire_LayerServices();
    Wire_RoomDrawServices();
    const RoomTransitionServices& transitions = RoomTransition_Services();
    EXPECT_EQ(transitions.effectsManagerInit, &EffectsManager_Init);
    EXPECT_EQ(transitions.layerEffectsRoomStart, &EffectsManager_RoomStart);
    EXPECT_EQ(transitions.layerEffectsRoomEnd, &EffectsManager_RoomEnd);
    // The clear slot leads to the full shutdown, so a transition that clears the layer effects
    // leaves the manager uninitialised, and Init has to run again before layers are bound.
    EXPECT_EQ(transitions.layerEffectsClear, &EffectsManager_Shutdown);
    EXPECT_EQ(RoomLayers_Services().isEffect, &RValue_IsEffect);
    EXPECT_EQ(RoomDraw_Services().effectStruct, &RValue_GetEffect);

    // The three sets are put back in the order they were saved; a new Wire call added above needs
    // its own save and restore.
    RoomTransition_SetServices(&savedTransitions);
    RoomLayers_SetServices(&savedLayers);
    RoomDraw_SetServices(&savedDrawing);
}

} // namespace
