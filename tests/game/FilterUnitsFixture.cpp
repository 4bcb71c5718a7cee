#include "tests/game/FilterUnitsFixture.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StackTrace.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Runner/GameData.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstring>
#include <map>
#include <utility>

namespace
{

struct FixtureState
{
    std::vector<RecordedCall> calls;
    int32_t windowWidth = 640;
    int32_t windowHeight = 360;
    int32_t appWidth = 640;
    int32_t appHeight = 360;
    double roomSpeed = 60;
    double spriteIndex = 0;
    std::set<int32_t> liveSurfaces;
    int32_t nextSurface = 1;
    std::map<int32_t, int32_t> lookupsPerShader;
    std::map<std::pair<std::string, int32_t>, double> handles; // ("s:" / "u:" + name, shader)
    double nextRandom = 0;
    std::vector<uint8_t> image;
};

FixtureState* s_State = nullptr;
FunctionLookupHooks s_SavedHooks;

double NumberOf(const RValue& value)
{
    const uint32_t kind = RValue_Kind(&value);
    if (kind == kRValuePtr)
        return double(reinterpret_cast<uintptr_t>(value.ptr) - kFixtureTextureBase);
    if (kind == kRValueString)
        return double(std::strlen(RValue_StringText(&value)));
    if (kind == kRValueArray)
        return double(Array_Length(RValue_GetArray(&value)));
    return RValue_ToReal(&value);
}

RecordedCall& Record(const char* name, int argc, const RValue* args)
{
    RecordedCall call;
    call.name = name;
    for (int i = 0; i < argc; ++i)
    {
        call.args.push_back(NumberOf(args[i]));
        if (RValue_Kind(&args[i]) == kRValueString)
            call.texts.push_back(RValue_StringText(&args[i]));
        if (RefDynamicArrayOfRValue* array = RValue_GetArray(&args[i]))
        {
            std::vector<double> elements;
            for (int32_t e = 0; e < Array_Length(array); ++e)
                elements.push_back(RValue_ToReal(Array_ElementAt(array, e)));
            call.arrays.push_back(elements);
        }
    }
    if (const StackTraceFrame* head = StackTrace_Head())
    {
        call.unit = head->functionName;
        call.line = head->line;
    }
    s_State->calls.push_back(call);
    return s_State->calls.back();
}

// ---- Recording built-ins ------------------------------------------------------------------

#define RECORDING(name)                                                                                                \
    void Fake_##name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                                   \
    {                                                                                                                  \
        Record(#name, argc, args);                                                                                     \
        result = RValue_MakeReal(0);                                                                                   \
    }
RECORDING(application_surface_draw_enable)
RECORDING(surface_resize)
RECORDING(shader_set_uniform_f_array)
RECORDING(texture_set_stage)
RECORDING(gpu_set_texrepeat_ext)
RECORDING(gpu_set_tex_filter)
RECORDING(display_set_gui_size)
RECORDING(draw_surface)
RECORDING(draw_surface_stretched)
#undef RECORDING

void Fake_event_inherited(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("event_inherited", argc, args);
    result = RValue_MakeUndefined();
}

void Fake_sprite_get_texture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("sprite_get_texture", argc, args);
    result = RValue_MakePtr(reinterpret_cast<void*>(kFixtureTextureBase + uintptr_t(RValue_ToInt32(&args[0]))));
}

void Fake_window_get_width(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("window_get_width", argc, args);
    result = RValue_MakeReal(s_State->windowWidth);
}

void Fake_window_get_height(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("window_get_height", argc, args);
    result = RValue_MakeReal(s_State->windowHeight);
}

void Fake_surface_get_width(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("surface_get_width", argc, args);
    result = RValue_MakeReal(s_State->appWidth);
}

void Fake_surface_get_height(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("surface_get_height", argc, args);
    result = RValue_MakeReal(s_State->appHeight);
}

void Fake_surface_create(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("surface_create", argc, args);
    const int32_t id = s_State->nextSurface++;
    s_State->liveSurfaces.insert(id);
    result = RValue_MakeReal(id);
}

void Fake_surface_exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("surface_exists", argc, args);
    result = RValue_MakeBool(s_State->liveSurfaces.count(RValue_ToInt32(&args[0])) != 0);
}

void Fake_surface_free(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Record("surface_free", argc, args);
    s_State->liveSurfaces.erase(RValue_ToInt32(&args[0]));
    result = RValue_MakeUndefined();
}

void LookUp(RValue& result, const char* kind, const char* name, int argc, RValue* args)
{
    Record(name, argc, args);
    const int32_t shader = RValue_ToInt32(&args[0]);
    const double handle = shader * kFixtureHandleShaderStride + s_State->lookupsPerShader[shader]++;
    s_State->handles[{std::string(kind) + RValue_StringText(&args[1]), shader}] = handle;
    result = RValue_MakeReal(handle);
}

void Fake_shader_get_uniform(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LookUp(result, "u:", "shader_get_uniform", argc, args);
}

void Fake_shader_get_sampler_index(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LookUp(result, "s:", "shader_get_sampler_index", argc, args);
}

// Runs the compiled script of the SCPT entry the id names.
void Fake_script_execute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Record("script_execute", argc, args);
    result = RValue_MakeUndefined();
    const CScript* script = Script_Get(RValue_ToInt32(&args[0]) - kFunctionIdScriptBase);
    if (script == nullptr || script->codeId < 0 || script->codeId >= kGameUnitCount)
        return;
    CompiledFunction_AsScript(GameCode_UnitTable()[script->codeId].function)(self, other, &result, 0, nullptr);
}

// The game data's SCPT: empty slots before the filter's scripts, which are
// named by their units and bound to their table positions.
std::vector<uint8_t> ScriptChunkImage(uint32_t* chunkOffset)
{
    GameDataScripts scripts(kFixtureScriptSettings);
    for (int32_t unit : {kGameUnit_Script_scr_OLDTVFilter_Settings, kGameUnit_Script_scr_OLDTVFilter_Setup,
                         kGameUnit_Script_scr_OLDTVFilter_Draw})
    {
        GameDataScript script;
        script.name = GameCode_UnitTable()[unit].name;
        script.code = GameDataCodeRef::Id(unit);
        scripts.push_back(script);
    }
    CGameDataWriter writer;
    writer.SetHeader(GameDataHeader());
    writer.SetScripts(scripts);
    std::vector<uint8_t> image = writer.Build();
    *chunkOffset = writer.ChunkOffset("SCPT");
    return image;
}

struct FakeRow
{
    const char* name;
    BuiltinHandler handler;
};

const FakeRow kFakes[] = {
    {"script_execute", &Fake_script_execute},
    {"event_inherited", &Fake_event_inherited},
    {"sprite_get_texture", &Fake_sprite_get_texture},
    {"application_surface_draw_enable", &Fake_application_surface_draw_enable},
    {"window_get_width", &Fake_window_get_width},
    {"window_get_height", &Fake_window_get_height},
    {"surface_create", &Fake_surface_create},
    {"surface_exists", &Fake_surface_exists},
    {"surface_free", &Fake_surface_free},
    {"surface_resize", &Fake_surface_resize},
    {"surface_get_width", &Fake_surface_get_width},
    {"surface_get_height", &Fake_surface_get_height},
    {"shader_get_sampler_index", &Fake_shader_get_sampler_index},
    {"shader_get_uniform", &Fake_shader_get_uniform},
    {"shader_set_uniform_f_array", &Fake_shader_set_uniform_f_array},
    {"texture_set_stage", &Fake_texture_set_stage},
    {"gpu_set_texrepeat_ext", &Fake_gpu_set_texrepeat_ext},
    {"gpu_set_tex_filter", &Fake_gpu_set_tex_filter},
    {"display_set_gui_size", &Fake_display_set_gui_size},
    {"draw_surface", &Fake_draw_surface},
    {"draw_surface_stretched", &Fake_draw_surface_stretched},
};

// ---- Built-in variables ------------------------------------------------------------------------

bool Get_application_surface(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(kFixtureAppSurface);
    return true;
}

bool Get_room_speed(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(s_State->roomSpeed);
    return true;
}

bool Get_sprite_index(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(s_State->spriteIndex);
    return true;
}

bool Set_sprite_index(CInstance*, int32_t, RValue* value)
{
    s_State->spriteIndex = RValue_ToReal(value);
    return true;
}

void AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    const int32_t index = BuiltinVariable_Find(name);
    if (index < 0)
        BuiltinVariable_Add(name, getter, setter);
    else
        BuiltinVariable_SetAccessors(index, getter, setter);
}

// ---- Engine-form calls --------------------------------------------------------------------------

void Trace_ShaderSet(int32_t shader)
{
    RValue argument = RValue_MakeReal(shader);
    Record("shader_set", 1, &argument);
}

void Trace_ShaderReset()
{
    Record("shader_reset", 0, nullptr);
}

void Trace_ShaderSetUniformF(int32_t count, RValue** values)
{
    std::vector<RValue> copies;
    for (int32_t i = 0; i < count; ++i)
        copies.push_back(*values[i]);
    Record("shader_set_uniform_f", count, copies.data());
}

bool Trace_SurfaceSetTarget(int32_t, int32_t surface)
{
    RValue argument = RValue_MakeReal(surface);
    Record("surface_set_target", 1, &argument);
    return true;
}

bool Trace_SurfaceResetTarget()
{
    Record("surface_reset_target", 0, nullptr);
    return true;
}

double Trace_RandomRange(double low, double high)
{
    RValue arguments[] = {RValue_MakeReal(low), RValue_MakeReal(high)};
    Record("random_range", 2, arguments);
    s_State->nextRandom += 1.25;
    return s_State->nextRandom;
}

} // namespace

void FilterUnitsTest::SetUp()
{
    s_State = new FixtureState();
    Builtin_FreeAll();
    for (const FakeRow& row : kFakes)
        ASSERT_GE(Builtin_Register(row.name, row.handler, kBuiltinAnyArgCount, 0), 0);
    AddBuiltinVariable("application_surface", &Get_application_surface, nullptr);
    AddBuiltinVariable("room_speed", &Get_room_speed, nullptr);
    AddBuiltinVariable("sprite_index", &Get_sprite_index, &Set_sprite_index);
    s_SavedHooks = Function_LookupHooks();
    Function_LookupHooks().scriptFindIndex = &Script_FindIndex;

    Variables_InstallServices();
    Variable_InitTables(0, 0);
    GameRefs_Reset();
    ASSERT_NE(GameCode_FillLinkRecordWithUnits(&m_link, nullptr, 0), nullptr);
    CompiledCode_Install(&m_link);
    ASSERT_TRUE(CompiledCode_BindBeforeWalk());
    uint32_t chunkOffset = 0;
    s_State->image = ScriptChunkImage(&chunkOffset);
    const GameDataChunk chunk = TestGameData_ChunkAt(s_State->image, chunkOffset);
    ASSERT_TRUE(Script_Load(s_State->image.data() + chunk.dataOffset, int32_t(chunk.length), s_State->image.data(),
                            int64_t(s_State->image.size())));
    ASSERT_TRUE(CompiledCode_BindAfterWalk());

    GameEngineCalls& engine = GameCode_EngineCalls();
    engine.shaderSet = &Trace_ShaderSet;
    engine.shaderReset = &Trace_ShaderReset;
    engine.shaderSetUniformF = &Trace_ShaderSetUniformF;
    engine.surfaceSetTarget = &Trace_SurfaceSetTarget;
    engine.surfaceResetTarget = &Trace_SurfaceResetTarget;
    engine.randomRange = &Trace_RandomRange;
}

void FilterUnitsTest::TearDown()
{
    GameCode_ResetEngineCalls();
    GC_ReleaseGlobalRoots();
    GC_ThreadStop();
    CompiledCode_Install(nullptr);
    Script_Free();
    Variable_FreeTables();
    Function_LookupHooks() = s_SavedHooks;
    Builtin_FreeAll();
    BuiltinVariable_FreeAll();
    GameRefs_Reset();
    delete s_State;
    s_State = nullptr;
}

void FilterUnitsTest::RunEvent(int32_t unit)
{
    CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(m_self, m_self);
}

void FilterUnitsTest::RunScript(int32_t unit)
{
    RValue result = RValue_MakeUndefined();
    CompiledFunction_AsScript(GameCode_UnitTable()[unit].function)(m_self, m_self, &result, 0, nullptr);
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
}

std::vector<RecordedCall>& FilterUnitsTest::Calls()
{
    return s_State->calls;
}

void FilterUnitsTest::Clear()
{
    s_State->calls.clear();
}

std::vector<RecordedCall> FilterUnitsTest::CallsNamed(const std::string& name)
{
    std::vector<RecordedCall> named;
    for (const RecordedCall& call : s_State->calls)
        if (call.name == name)
            named.push_back(call);
    return named;
}

std::vector<int32_t> FilterUnitsTest::ShaderOrder()
{
    std::vector<int32_t> order;
    for (const RecordedCall& call : CallsNamed("shader_set"))
        order.push_back(int32_t(call.args[0]));
    return order;
}

RValue* FilterUnitsTest::Global(const NameRef& variable)
{
    return GameCode_GlobalCell(variable);
}

double FilterUnitsTest::GlobalReal(const NameRef& variable)
{
    return NumberOf(*GameCode_GlobalCell(variable));
}

int32_t& FilterUnitsTest::WindowWidth()
{
    return s_State->windowWidth;
}

int32_t& FilterUnitsTest::WindowHeight()
{
    return s_State->windowHeight;
}

int32_t& FilterUnitsTest::AppWidth()
{
    return s_State->appWidth;
}

int32_t& FilterUnitsTest::AppHeight()
{
    return s_State->appHeight;
}

double& FilterUnitsTest::RoomSpeed()
{
    return s_State->roomSpeed;
}

std::set<int32_t>& FilterUnitsTest::LiveSurfaces()
{
    return s_State->liveSurfaces;
}

double& FilterUnitsTest::SpriteIndex()
{
    return s_State->spriteIndex;
}

double FilterUnitsTest::HandleOf(int32_t shader, const std::string& name, bool sampler)
{
    auto found = s_State->handles.find({std::string(sampler ? "s:" : "u:") + name, shader});
    return found != s_State->handles.end() ? found->second : -9;
}
