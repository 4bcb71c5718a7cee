/*
 * Runs the filter's units in process by standing in for the engine around them. SetUp allocates
 * one shared state, registers recording built-ins, loads a generated SCPT chunk during linking and
 * finally points the engine-form calls at tracing functions. Built-ins and traces write to the
 * same call record, so a test sees one ordered sequence, and those that need data answer from the
 * shared state. Tests change that state through the reference accessors, run a unit, then read the
 * record, the globals or the handles. The state must exist before a unit runs and goes last in
 * TearDown.
 */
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

// Allocated anew for each test, so surface ids, look-up counts and random values start from the
// same point every time.
struct FixtureState
{
    int32_t windowWidth = 640;
    int32_t windowHeight = 360;
    int32_t appWidth = 640;
    int32_t appHeight = 360;
    double roomSpeed = 60;
    double spriteIndex = 0;
    // Ids given by surface_create and not yet freed. A test may edit the set to make a surface
    // vanish between two runs.
    std::set<int32_t> liveSurfaces;
    // Starting at 1 keeps created surfaces apart from kFixtureAppSurface, which is 0.
    int32_t nextSurface = 1;
    // Uniform and sampler look-ups share one count per shader.
    std::map<int32_t, int32_t> lookupsPerShader;
    std::map<std::pair<std::string, int32_t>, double> handles; // ("s:" / "u:" + name, shader)
    double nextRandom = 0;
    double blendEnable = 1; // gpu_get_blendenable, gpu_get_blendmode and draw_get_alpha
    double blendMode = 0;
    double drawAlpha = 1;
    // Kept here and not in LoadScripts, so that the pointers given to Script_Load stay valid for
    // the rest of the test.
    std::vector<uint8_t> image;
};

FixtureState* s_State = nullptr;
FunctionLookupHooks s_SavedHooks;

// ---- Recording built-ins ------------------------------------------------------------------

void Fake_event_inherited(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("event_inherited", self, other, argc, args);
    result = RValue_MakeUndefined();
}

// Sprite 5 gives the pointer value 0x10005. It is only a number to compare and is not dereferenced
// here.
void Fake_sprite_get_texture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("sprite_get_texture", self, other, argc, args);
    result = RValue_MakePtr(reinterpret_cast<void*>(kFixtureTextureBase + uintptr_t(RValue_ToInt32(&args[0]))));
}

void Fake_surface_create(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("surface_create", self, other, argc, args);
    // Ids only go up, so a freed id is not handed out again and a unit holding a stale one gets
    // false from surface_exists.
    const int32_t id = s_State->nextSurface++;
    s_State->liveSurfaces.insert(id);
    result = RValue_MakeReal(id);
}

void Fake_surface_exists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("surface_exists", self, other, argc, args);
    result = RValue_MakeBool(s_State->liveSurfaces.count(RValue_ToInt32(&args[0])) != 0);
}

void Fake_surface_free(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("surface_free", self, other, argc, args);
    // Erasing an id that is not in the set does nothing, so a second free shows only in the call
    // record.
    s_State->liveSurfaces.erase(RValue_ToInt32(&args[0]));
    result = RValue_MakeUndefined();
}

// Expects the shader in args[0] and the name in args[1]. For shader 3 the first look-up gives 3 *
// 100 + 0 = 300 and the next 301, whichever kind each one is.
void LookUp(RValue& result, const char* kind, const char* name, int argc, RValue* args)
{
    UnitRecorder_Record(name, nullptr, nullptr, argc, args);
    const int32_t shader = RValue_ToInt32(&args[0]);
    // Handles of two shaders stay distinct up to 100 look-ups each: the 101st of shader 3 would be
    // 400, the first of shader 4.
    const double handle = shader * kFixtureHandleShaderStride + s_State->lookupsPerShader[shader]++;
    // The kind prefix separates a sampler from a uniform of the same name. Asking again for a name
    // replaces its entry, so HandleOf reports the latest handle.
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
    UnitRecorder_Record("script_execute", self, other, argc, args);
    // Set before the look-up, so an id that names no script still leaves a defined result.
    result = RValue_MakeUndefined();
    // Script function ids are offset by kFunctionIdScriptBase; taking it off gives the script
    // table position, 9 to 11 for the filter's scripts.
    const CScript* script = Script_Get(RValue_ToInt32(&args[0]) - kFunctionIdScriptBase);
    if (script == nullptr || script->codeId < 0 || script->codeId >= kGameUnitCount)
        return;
    // The script writes straight into the caller's result. Arguments after the script id are
    // recorded but not passed on.
    CompiledFunction_AsScript(GameCode_UnitTable()[script->codeId].function)(self, other, &result, 0, nullptr);
}

// The game data's SCPT: empty slots before the filter's scripts, which are
// named by their units and bound to their table positions.
std::vector<uint8_t> ScriptChunkImage(uint32_t* chunkOffset)
{
    // Nine empty entries, 0 to 8, put the three scripts pushed below at 9, 10 and 11. The loop's
    // order has to match the kFixtureScript constants.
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

// The sizes the fixture gives.
const AnsweringRow kSizes[] = {
    {"window_get_width", [] { return double(s_State->windowWidth); }},
    {"window_get_height", [] { return double(s_State->windowHeight); }},
    {"surface_get_width", [] { return double(s_State->appWidth); }},
    {"surface_get_height", [] { return double(s_State->appHeight); }},
    {"gpu_get_blendenable", [] { return s_State->blendEnable; }},
    {"gpu_get_blendmode", [] { return s_State->blendMode; }},
    {"draw_get_alpha", [] { return s_State->drawAlpha; }},
};

const StandInRow kFakes[] = {
    {"script_execute", &Fake_script_execute},
    {"event_inherited", &Fake_event_inherited},
    {"sprite_get_texture", &Fake_sprite_get_texture},
    {"surface_create", &Fake_surface_create},
    {"surface_exists", &Fake_surface_exists},
    {"surface_free", &Fake_surface_free},
    {"shader_get_sampler_index", &Fake_shader_get_sampler_index},
    {"shader_get_uniform", &Fake_shader_get_uniform},
};

// ---- Built-in variables ------------------------------------------------------------------------

bool Get_application_surface(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(kFixtureAppSurface);
    return true;
}

// Reads the state at each access, so a change made through RoomSpeed() counts from the unit's next
// read.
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

// The value goes to the shared state whichever instance is passed, so a test can read back what a
// unit wrote through SpriteIndex().
bool Set_sprite_index(CInstance*, int32_t, RValue* value)
{
    s_State->spriteIndex = RValue_ToReal(value);
    return true;
}

// ---- Engine-form calls --------------------------------------------------------------------------

void Trace_ShaderSet(int32_t shader)
{
    // Engine-form calls carry plain numbers; wrapping them lets them enter the same record as
    // built-in calls, where ShaderOrder finds them.
    RValue argument = RValue_MakeReal(shader);
    UnitRecorder_Record("shader_set", nullptr, nullptr, 1, &argument);
}

void Trace_ShaderReset()
{
    UnitRecorder_Record("shader_reset", nullptr, nullptr, 0, nullptr);
}

// The values arrive as an array of pointers while the recorder takes a contiguous array, hence the
// copies.
void Trace_ShaderSetUniformF(int32_t count, RValue** values)
{
    std::vector<RValue> copies;
    for (int32_t i = 0; i < count; ++i)
        copies.push_back(*values[i]);
    UnitRecorder_Record("shader_set_uniform_f", nullptr, nullptr, count, copies.data());
}

// Reports success for any surface, live or not, and leaves the first argument out of the record.
bool Trace_SurfaceSetTarget(int32_t, int32_t surface)
{
    RValue argument = RValue_MakeReal(surface);
    UnitRecorder_Record("surface_set_target", nullptr, nullptr, 1, &argument);
    return true;
}

bool Trace_SurfaceResetTarget()
{
    UnitRecorder_Record("surface_reset_target", nullptr, nullptr, 0, nullptr);
    return true;
}

// The bounds are recorded but do not limit the answer. Calls give 1.25, 2.5, 3.75 and so on, which
// are exact in binary, so a value can be compared exactly and tells which call produced it.
double Trace_RandomRange(double low, double high)
{
    RValue arguments[] = {RValue_MakeReal(low), RValue_MakeReal(high)};
    UnitRecorder_Record("random_range", nullptr, nullptr, 2, arguments);
    s_State->nextRandom += 1.25;
    return s_State->nextRandom;
}

// Loads the fixture's SCPT into the script table, as the loader's walk does.
bool LoadScripts()
{
    uint32_t chunkOffset = 0;
    // The image must be in its final place before pointers into it are taken on the lines below.
    s_State->image = ScriptChunkImage(&chunkOffset);
    const GameDataChunk chunk = TestGameData_ChunkAt(s_State->image, chunkOffset);
    return Script_Load(s_State->image.data() + chunk.dataOffset, int32_t(chunk.length), s_State->image.data(),
                       int64_t(s_State->image.size()));
}

// Handed to UnbindGameLink as a callback, so the script table and the hooks stay in place until
// that function runs it.
void RestoreAfterUninstall()
{
    Script_Free();
    Function_LookupHooks() = s_SavedHooks;
}

} // namespace

void FilterUnitsTest::SetUp()
{
    s_State = new FixtureState();
    Builtin_FreeAll();
    // A failed assertion leaves SetUp at once and the test body is skipped, but TearDown still
    // runs; the state is already allocated by then.
    ASSERT_TRUE(UnitRecorder_RegisterBuiltins(kFakes));
    ASSERT_TRUE(UnitRecorder_RegisterAnswering(kSizes));
    // Stand-ins whose result the units never read answer 0.
    ASSERT_TRUE(UnitRecorder_RegisterRecordings(
        {"application_surface_draw_enable", "surface_resize", "shader_set_uniform_f_array", "texture_set_stage",
         "gpu_set_texrepeat_ext", "gpu_set_tex_filter", "gpu_set_tex_filter_ext", "display_set_gui_size",
         "draw_surface", "draw_surface_stretched", "gpu_set_blendenable"},
        RValue_MakeReal(0)));
    UnitRecorder_SetPointerBase(kFixtureTextureBase);
    UnitRecorder_AddBuiltinVariable("application_surface", &Get_application_surface, nullptr);
    UnitRecorder_AddBuiltinVariable("room_speed", &Get_room_speed, nullptr);
    UnitRecorder_AddBuiltinVariable("sprite_index", &Get_sprite_index, &Set_sprite_index);
    // Saved before the next line replaces one hook, so the restore brings back what was there. Any
    // script name looked up during BindGameLink already goes through Script_FindIndex.
    s_SavedHooks = Function_LookupHooks();
    Function_LookupHooks().scriptFindIndex = &Script_FindIndex;

    ASSERT_TRUE(BindGameLink(&LoadScripts));

    // A reference to the shared table, so these assignments last until TearDown resets it.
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
    UnbindGameLink(&RestoreAfterUninstall);
    // Deleted after the unbinding, because the script table was loaded from the image this state
    // owns.
    delete s_State;
    s_State = nullptr;
}

// The unit number indexes the table unchecked. SetUp leaves m_self null, so a test that needs an
// instance must provide one.
void FilterUnitsTest::RunEvent(int32_t unit)
{
    CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(m_self, m_self);
}

void FilterUnitsTest::RunScript(int32_t unit)
{
    RValue result = RValue_MakeUndefined();
    CompiledFunction_AsScript(GameCode_UnitTable()[unit].function)(m_self, m_self, &result, 0, nullptr);
    // The result is not used, but a counted value in it still has to be released.
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
}

std::vector<int32_t> FilterUnitsTest::ShaderOrder()
{
    std::vector<int32_t> order;
    for (const RecordedCall& call : CallsNamed("shader_set"))
        order.push_back(int32_t(call.args[0]));
    return order;
}

// Gives the live cell, so a test can write the global as well as read it.
RValue* FilterUnitsTest::Global(const NameRef& variable)
{
    return GameCode_GlobalCell(variable);
}

double FilterUnitsTest::GlobalReal(const NameRef& variable)
{
    return UnitRecorder_NumberOf(*GameCode_GlobalCell(variable));
}

// This and the accessors below return references into the state, which must not be kept past
// TearDown.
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

double& FilterUnitsTest::BlendEnable()
{
    return s_State->blendEnable;
}

double& FilterUnitsTest::BlendMode()
{
    return s_State->blendMode;
}

double& FilterUnitsTest::DrawAlpha()
{
    return s_State->drawAlpha;
}

double& FilterUnitsTest::SpriteIndex()
{
    return s_State->spriteIndex;
}

double FilterUnitsTest::HandleOf(int32_t shader, const std::string& name, bool sampler)
{
    // The key has to be built exactly as LookUp builds it.
    auto found = s_State->handles.find({std::string(sampler ? "s:" : "u:") + name, shader});
    // Handles of shaders numbered from 0 are never negative, so -9 cannot be mistaken for one.
    return found != s_State->handles.end() ? found->second : -9;
}
