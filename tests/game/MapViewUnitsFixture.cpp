#include "tests/game/MapViewUnitsFixture.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/StackTrace.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_String.h"
#include "Files/Runner/GameData.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/GameAssets.h"
#include "game/Map/GameConstants.h"

#include <cstring>
#include <iterator>
#include <map>

namespace
{

constexpr int32_t kNoInstance = -4;
constexpr double kRoomWidth = 480;
constexpr double kRoomHeight = 270;

struct FixtureState
{
    std::vector<MapViewCall> calls;
    double mouseX = -100;
    double mouseY = -100;
    double spriteWidth = 216;
    double spriteHeight = 32;
    bool fullscreen = false;
    int32_t nextId = kFixtureFirstCreatedId;
};

FixtureState* s_State = nullptr;

MapViewCall& Record(const char* name, CInstance* self, int argc, const RValue* args)
{
    MapViewCall call;
    call.name = name;
    for (int i = 0; i < argc; ++i)
    {
        if (RValue_Kind(&args[i]) == kRValueString)
        {
            call.texts.push_back(RValue_StringText(&args[i]));
            call.args.push_back(double(call.texts.back().size()));
        }
        else
            call.args.push_back(RValue_ToReal(&args[i]));
    }
    if (const StackTraceFrame* head = StackTrace_Head())
        call.unit = head->functionName;
    call.self = self != nullptr ? self->id : -1;
    s_State->calls.push_back(call);
    return s_State->calls.back();
}

// ---- Recording built-ins ---------------------------------------------------------------------

#define RECORDING(name)                                                                                                \
    void Fake_##name(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)                              \
    {                                                                                                                  \
        Record(#name, self, argc, args);                                                                               \
        result = RValue_MakeUndefined();                                                                               \
    }
RECORDING(draw_set_halign)
RECORDING(draw_set_valign)
RECORDING(draw_set_colour)
RECORDING(draw_set_alpha)
RECORDING(draw_text_ext_transformed)
RECORDING(draw_rectangle)
RECORDING(draw_sprite)
RECORDING(draw_sprite_ext)
RECORDING(draw_self)
RECORDING(url_open_ext)
RECORDING(audio_play_sound)
RECORDING(audio_stop_all)
RECORDING(gpu_set_tex_filter)
RECORDING(application_surface_draw_enable)
RECORDING(show_debug_message)
RECORDING(event_inherited)
#undef RECORDING

void Fake_window_get_fullscreen(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Record("window_get_fullscreen", self, argc, args);
    result = RValue_MakeBool(s_State->fullscreen);
}

void Fake_window_set_fullscreen(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Record("window_set_fullscreen", self, argc, args);
    s_State->fullscreen = argc > 0 && RValue_ToBool(&args[0]);
    result = RValue_MakeUndefined();
}

// Makes a live instance at (x, y) with the depth; runs none of its events.
void Fake_instance_create_depth(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Record("instance_create_depth", self, argc, args);
    CInstance* instance = MapViewUnitsTest::NewInstance(s_State->nextId++, RValue_ToInt32(&args[3]),
                                                        RValue_ToReal(&args[0]), RValue_ToReal(&args[1]));
    instance->depth = float(RValue_ToReal(&args[2]));
    result = RValue_MakeReal(instance->id);
}

CInstance* LiveInstance(const RValue& value)
{
    const int32_t id = RValue_ToInt32(&value);
    if (id == kNoInstance)
        return nullptr;
    CInstance* instance = g_InstanceIdMap.Find(id);
    return instance != nullptr && (instance->instanceFlags & kInstanceFlagDestroyed) == 0 ? instance : nullptr;
}

void Fake_instance_exists(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Record("instance_exists", self, argc, args);
    result = RValue_MakeBool(LiveInstance(args[0]) != nullptr);
}

// Marks the instance destroyed (the engine deletes it later).
void Fake_instance_destroy(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Record("instance_destroy", self, argc, args);
    if (CInstance* instance = LiveInstance(args[0]))
        instance->instanceFlags |= kInstanceFlagDestroyed;
    result = RValue_MakeUndefined();
}

// The nine boss sprites by name; every other name is no asset.
void Fake_asset_get_index(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Record("asset_get_index", self, argc, args);
    result = RValue_MakeReal(-1);
    if (argc < 1 || RValue_Kind(&args[0]) != kRValueString)
        return;
    const std::string name = RValue_StringText(&args[0]);
    for (int32_t n = 1; n <= kDungeonCount; ++n)
        if (name == "spr_boss" + std::to_string(n))
            result = RValue_MakeReal(kSpr_boss[n - 1]);
}

struct FakeRow
{
    const char* name;
    BuiltinHandler handler;
};

const FakeRow kFakes[] = {
    {"draw_set_halign", &Fake_draw_set_halign},
    {"draw_set_valign", &Fake_draw_set_valign},
    {"draw_set_colour", &Fake_draw_set_colour},
    {"draw_set_alpha", &Fake_draw_set_alpha},
    {"draw_text_ext_transformed", &Fake_draw_text_ext_transformed},
    {"draw_rectangle", &Fake_draw_rectangle},
    {"draw_sprite", &Fake_draw_sprite},
    {"draw_sprite_ext", &Fake_draw_sprite_ext},
    {"draw_self", &Fake_draw_self},
    {"url_open_ext", &Fake_url_open_ext},
    {"audio_play_sound", &Fake_audio_play_sound},
    {"audio_stop_all", &Fake_audio_stop_all},
    {"gpu_set_tex_filter", &Fake_gpu_set_tex_filter},
    {"application_surface_draw_enable", &Fake_application_surface_draw_enable},
    {"show_debug_message", &Fake_show_debug_message},
    {"event_inherited", &Fake_event_inherited},
    {"window_get_fullscreen", &Fake_window_get_fullscreen},
    {"window_set_fullscreen", &Fake_window_set_fullscreen},
    {"instance_create_depth", &Fake_instance_create_depth},
    {"instance_exists", &Fake_instance_exists},
    {"instance_destroy", &Fake_instance_destroy},
    {"asset_get_index", &Fake_asset_get_index},
};

// ---- Built-in variables the fixture sets -----------------------------------------------------------

#define FIXTURE_VALUE(name, value)                                                                                     \
    bool Get_##name(CInstance*, int32_t, RValue* out)                                                                  \
    {                                                                                                                  \
        *out = RValue_MakeReal(value);                                                                                 \
        return true;                                                                                                   \
    }
FIXTURE_VALUE(mouse_x, s_State->mouseX)
FIXTURE_VALUE(mouse_y, s_State->mouseY)
FIXTURE_VALUE(sprite_width, s_State->spriteWidth)
FIXTURE_VALUE(sprite_height, s_State->spriteHeight)
FIXTURE_VALUE(room_width, kRoomWidth)
FIXTURE_VALUE(room_height, kRoomHeight)
#undef FIXTURE_VALUE

struct VariableRow
{
    const char* name;
    BuiltinVariableGetter getter;
};

const VariableRow kVariables[] = {
    {"mouse_x", &Get_mouse_x},           {"mouse_y", &Get_mouse_y},
    {"sprite_width", &Get_sprite_width}, {"sprite_height", &Get_sprite_height},
    {"room_width", &Get_room_width},     {"room_height", &Get_room_height},
};

// ---- The controller's navigation methods: recording stand-ins ---------------------------------------

struct ControllerMethod
{
    const char* name;
    const NameRef* variable;
};

const ControllerMethod kControllerMethods[] = {
    {"fnc_spawnArrows", &GameVar::fnc_spawnArrows},
    {"fnc_despawnArrows", &GameVar::fnc_despawnArrows},
    {"posCheck", &GameVar::posCheck},
};

template <int N> RValue* RecordingMethod(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue** args)
{
    std::vector<RValue> copies;
    for (int32_t i = 0; i < argc; ++i)
        copies.push_back(*args[i]);
    Record(kControllerMethods[N].name, self, argc, copies.data());
    *result = RValue_MakeUndefined();
    return result;
}

const ScriptRefCompiledFunction kRecordingMethods[] = {&RecordingMethod<0>, &RecordingMethod<1>, &RecordingMethod<2>};
static_assert(std::size(kRecordingMethods) == std::size(kControllerMethods));

void BindMethod(CInstance* instance, const NameRef& variable, ScriptRefCompiledFunction function)
{
    HeldValue method;
    RValue_NewMethod(&method.value, function, instance);
    GameCode_SetInstanceVariable(instance, variable, method.value);
}

} // namespace

void MapViewUnitsTest::SetUp()
{
    s_State = new FixtureState();
    Builtin_FreeAll();
    Special_RegisterBuiltins();
    String_RegisterStringBuiltin();
    for (const FakeRow& row : kFakes)
        ASSERT_GE(Builtin_Register(row.name, row.handler, kBuiltinAnyArgCount, 0), 0);
    BuiltinVariableAccessors_Reset();
    BuiltinVariables_Init();
    for (const VariableRow& row : kVariables)
    {
        const int32_t index = BuiltinVariable_Find(row.name);
        ASSERT_GE(index, 0) << row.name;
        BuiltinVariable_SetAccessors(index, row.getter, nullptr);
    }

    Variables_InstallServices();
    Variable_InitTables(0, 0);
    GameRefs_Reset();
    ASSERT_NE(GameCode_FillLinkRecordWithUnits(&m_link, nullptr, 0), nullptr);
    CompiledCode_Install(&m_link);
    ASSERT_TRUE(CompiledCode_BindBeforeWalk());
    ASSERT_TRUE(CompiledCode_BindAfterWalk());

    InstanceIdMap_Init();
    m_ctrl = NewInstance(kFixtureControllerId, kObj_CTRL);
    for (size_t k = 0; k < std::size(kControllerMethods); ++k)
        BindMethod(m_ctrl, *kControllerMethods[k].variable, kRecordingMethods[k]);
    BindMethod(m_ctrl, GameVar::pressOnArtist, &vls_Script_pressOnArtist_vls_Object_CTRL_Create_0);
}

void MapViewUnitsTest::TearDown()
{
    InstanceIdMap_DeleteAll();
    GC_ReleaseGlobalRoots();
    GC_ThreadStop();
    CompiledCode_Install(nullptr);
    Variable_FreeTables();
    Builtin_FreeAll();
    BuiltinVariable_FreeAll();
    BuiltinVariableAccessors_Reset();
    GameRefs_Reset();
    delete s_State;
    s_State = nullptr;
}

CInstance* MapViewUnitsTest::NewInstance(int32_t id, int32_t object, double x, double y)
{
    CInstance* instance = CInstance_New(id, object, false, float(x), float(y));
    instance->SetId(id, true);
    return instance;
}

void MapViewUnitsTest::RunEvent(int32_t unit, CInstance* self)
{
    CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(self, self);
}

void MapViewUnitsTest::RunMethod(int32_t unit, CInstance* self, int32_t argc)
{
    RValue zero = RValue_MakeReal(0);
    RValue* args[] = {&zero};
    HeldValue result;
    CompiledFunction_AsScript(GameCode_UnitTable()[unit].function)(self, self, &result.value, argc,
                                                                   argc > 0 ? args : nullptr);
}

std::vector<MapViewCall>& MapViewUnitsTest::Calls()
{
    return s_State->calls;
}

void MapViewUnitsTest::Clear()
{
    s_State->calls.clear();
}

std::vector<std::string> MapViewUnitsTest::CallNames()
{
    std::vector<std::string> names;
    for (const MapViewCall& call : s_State->calls)
        names.push_back(call.name);
    return names;
}

std::vector<MapViewCall> MapViewUnitsTest::CallsNamed(const std::string& name)
{
    std::vector<MapViewCall> named;
    for (const MapViewCall& call : s_State->calls)
        if (call.name == name)
            named.push_back(call);
    return named;
}

std::vector<std::string> MapViewUnitsTest::Log()
{
    std::vector<std::string> lines;
    for (const MapViewCall& call : CallsNamed("show_debug_message"))
        lines.push_back(call.texts.empty() ? "<not a string>" : call.texts[0]);
    return lines;
}

std::vector<std::string> MapViewUnitsTest::Opened()
{
    std::vector<std::string> links;
    for (const MapViewCall& call : CallsNamed("url_open_ext"))
        links.push_back(call.texts.empty() ? "<not a string>" : call.texts[0]);
    return links;
}

double& MapViewUnitsTest::MouseX()
{
    return s_State->mouseX;
}

double& MapViewUnitsTest::MouseY()
{
    return s_State->mouseY;
}

double& MapViewUnitsTest::SpriteWidth()
{
    return s_State->spriteWidth;
}

double& MapViewUnitsTest::SpriteHeight()
{
    return s_State->spriteHeight;
}

bool& MapViewUnitsTest::Fullscreen()
{
    return s_State->fullscreen;
}

double MapViewUnitsTest::Real(CInstance* instance, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(instance, variable);
    return RValue_ToReal(&value.value);
}

std::string MapViewUnitsTest::Text(CInstance* instance, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(instance, variable);
    return RValue_Kind(&value.value) == kRValueString ? RValue_StringText(&value.value) : "<not a string>";
}

uint32_t MapViewUnitsTest::Kind(CInstance* instance, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(instance, variable);
    return RValue_Kind(&value.value);
}

void MapViewUnitsTest::Set(CInstance* instance, const NameRef& variable, const RValue& value)
{
    GameCode_SetInstanceVariable(instance, variable, value);
}

void MapViewUnitsTest::SetText(CInstance* instance, const NameRef& variable, const char* text)
{
    HeldValue value;
    RValue_SetString(&value.value, text);
    GameCode_SetInstanceVariable(instance, variable, value.value);
}

void MapViewUnitsTest::SetDungeonTable(CInstance* instance, const NameRef& variable, bool links)
{
    RValue* values[kDungeonCount];
    for (int32_t n = 1; n <= kDungeonCount; ++n)
        values[n - 1] = const_cast<RValue*>(links ? GameConst_DungeonLink(n) : GameConst_DungeonName(n));
    HeldValue table;
    Code_CallBuiltin(instance, instance, &table.value, kDungeonCount, GameFn::NewVLSArray.id, values);
    GameCode_SetInstanceVariable(instance, variable, table.value);
}

double MapViewUnitsTest::Builtin(CInstance* instance, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetBuiltin(instance, variable);
    return RValue_ToReal(&value.value);
}

CInstance* MapViewUnitsTest::Created(int32_t id)
{
    return g_InstanceIdMap.Find(id);
}
