/*
 * Gives each test a small game world in which a single game unit can be run and watched. SetUp
 * allocates one state record, registers recorders and fakes for the built-ins, points some
 * built-in variables at that record, binds the game link and then makes the controller instance.
 * While a unit runs, its calls land in the fakes, which note the call first and then read or
 * change the state record or the instance map. Tests steer the same record through accessors that
 * return references, and judge the unit by the recorded calls and the variables it leaves. The
 * record exists between SetUp and TearDown, so the fakes, getters and accessors need both around
 * them.
 */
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

// GameMaker's `noone`. LiveInstance answers null for it without a lookup, and ShaderTest starts
// `objtv` at this value.
constexpr int32_t kNoInstance = -4;
constexpr double kRoomWidth = 480;
constexpr double kRoomHeight = 270;

struct FixtureState
{
    // Left of and above the room, so a test that leaves the mouse alone is over neither the
    // credits strip nor the name box.
    double mouseX = -100;
    double mouseY = -100;
    // One size for every instance, as the getters ignore which instance asks. With the name box at
    // (260, 235) it puts the right and bottom edges at 476 and 267.
    double spriteWidth = 216;
    double spriteHeight = 32;
    bool fullscreen = false;
    // Goes up by one per instance_create_depth and is not reused within a test: 100100, then
    // 100101. Ids that tests choose themselves lie below this range.
    int32_t nextId = kFixtureFirstCreatedId;
};

// A global because the fakes and getters must have the engine's function signatures, which leave
// no room for a fixture pointer.
FixtureState* s_State = nullptr;

void Fake_window_get_fullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("window_get_fullscreen", self, other, argc, args);
    result = RValue_MakeBool(s_State->fullscreen);
}

void Fake_window_set_fullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("window_set_fullscreen", self, other, argc, args);
    // No argument counts as false; argc is tested first so that args[0] is read just when it
    // exists.
    s_State->fullscreen = argc > 0 && RValue_ToBool(&args[0]);
    result = RValue_MakeUndefined();
}

// Makes a live instance at (x, y) with the depth; runs none of its events.
void Fake_instance_create_depth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("instance_create_depth", self, other, argc, args);
    // The arguments come as x, y, depth, object, so the object index is args[3] and callers must
    // pass all four.
    CInstance* instance = MapViewUnitsTest::NewInstance(s_State->nextId++, RValue_ToInt32(&args[3]),
                                                        RValue_ToReal(&args[0]), RValue_ToReal(&args[1]));
    instance->depth = float(RValue_ToReal(&args[2]));
    // The id goes back as a real, the form in which the units keep it in `objtv` and `bossRoom`
    // and pass it on later.
    result = RValue_MakeReal(instance->id);
}

// Null for -4, for an id not in the map and for an instance marked destroyed. The destroy fake
// leaves the map entry in place, so the flag test is what makes instance_exists turn false
// afterwards.
CInstance* LiveInstance(const RValue& value)
{
    const int32_t id = RValue_ToInt32(&value);
    if (id == kNoInstance)
        return nullptr;
    CInstance* instance = g_InstanceIdMap.Find(id);
    return instance != nullptr && (instance->instanceFlags & kInstanceFlagDestroyed) == 0 ? instance : nullptr;
}

void Fake_instance_exists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("instance_exists", self, other, argc, args);
    result = RValue_MakeBool(LiveInstance(args[0]) != nullptr);
}

// Marks the instance destroyed (the engine deletes it later).
void Fake_instance_destroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("instance_destroy", self, other, argc, args);
    // A second destroy of the same id changes nothing here, yet it is recorded, since recording
    // comes before the lookup.
    if (CInstance* instance = LiveInstance(args[0]))
        instance->instanceFlags |= kInstanceFlagDestroyed;
    result = RValue_MakeUndefined();
}

// The nine boss sprites by name; every other name is no asset.
void Fake_asset_get_index(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    UnitRecorder_Record("asset_get_index", self, other, argc, args);
    // Set before any test, so a missing argument, a non-string and an unmatched name such as
    // "spr_boss0" all end with -1.
    result = RValue_MakeReal(-1);
    if (argc < 1 || RValue_Kind(&args[0]) != kRValueString)
        return;
    const std::string name = RValue_StringText(&args[0]);
    // Names count from 1 and the table from 0: "spr_boss4" gives kSpr_boss[3].
    for (int32_t n = 1; n <= kDungeonCount; ++n)
        if (name == "spr_boss" + std::to_string(n))
            result = RValue_MakeReal(kSpr_boss[n - 1]);
}

// Each name is written again in its fake's UnitRecorder_Record call, and the tests look calls up
// by that second string; keep the two equal.
const StandInRow kFakes[] = {
    {"window_get_fullscreen", &Fake_window_get_fullscreen}, {"window_set_fullscreen", &Fake_window_set_fullscreen},
    {"instance_create_depth", &Fake_instance_create_depth}, {"instance_exists", &Fake_instance_exists},
    {"instance_destroy", &Fake_instance_destroy},           {"asset_get_index", &Fake_asset_get_index},
};

// ---- Built-in variables the fixture sets -----------------------------------------------------------

#define FIXTURE_VALUE(name, value)                                                                                     \
    bool Get_##name(CInstance*, int32_t, RValue* out)                                                                  \
    {                                                                                                                  \
        *out = RValue_MakeReal(value);                                                                                 \
        return true;                                                                                                   \
    }
// The expression is evaluated at each read, so a value assigned through MouseX() in mid-test is
// what the unit sees next.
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

const RecordingMethodRow kControllerMethods[] = {
    {"fnc_spawnArrows", &GameVar::fnc_spawnArrows},
    {"fnc_despawnArrows", &GameVar::fnc_despawnArrows},
    {"posCheck", &GameVar::posCheck},
};

} // namespace

// The state record comes first because fakes and getters dereference it, and the instance map is
// set up before the first NewInstance. A failed ASSERT ends the function there, before later steps
// build on a missing name.
void MapViewUnitsTest::SetUp()
{
    s_State = new FixtureState();
    Builtin_FreeAll();
    Special_RegisterBuiltins();
    String_RegisterStringBuiltin();
    // For these a record of the call is enough. Built-ins whose result or effect the units depend
    // on have fakes in kFakes instead.
    ASSERT_TRUE(UnitRecorder_RegisterRecordings(
        {"draw_set_halign", "draw_set_valign", "draw_set_colour", "draw_set_alpha", "draw_text_ext_transformed",
         "draw_rectangle", "draw_sprite", "draw_sprite_ext", "draw_self", "url_open_ext", "audio_play_sound",
         "audio_stop_all", "gpu_set_tex_filter", "application_surface_draw_enable", "show_debug_message",
         "event_inherited"}));
    ASSERT_TRUE(UnitRecorder_RegisterBuiltins(kFakes));
    BuiltinVariableAccessors_Reset();
    BuiltinVariables_Init();
    for (const VariableRow& row : kVariables)
    {
        const int32_t index = BuiltinVariable_Find(row.name);
        ASSERT_GE(index, 0) << row.name;
        // Just a getter is installed and the setter stays null: tests change these values through
        // s_State.
        BuiltinVariable_SetAccessors(index, row.getter, nullptr);
    }

    ASSERT_TRUE(BindGameLink());

    InstanceIdMap_Init();
    m_ctrl = NewInstance(kFixtureControllerId, kObj_CTRL);
    UnitRecorder_BindRecordingMethods(m_ctrl, kControllerMethods);
    // Bound to the real unit, unlike the three methods above, so a click on the name box can be
    // followed through to url_open_ext.
    UnitRecorder_BindMethod(m_ctrl, GameVar::pressOnArtist, &vls_Script_pressOnArtist_vls_Object_CTRL_Create_0);
}

void MapViewUnitsTest::TearDown()
{
    // Instances go first, while the link they were made under is still bound; the state record
    // goes last, after the accessors that read it are reset.
    InstanceIdMap_DeleteAll();
    UnbindGameLink();
    BuiltinVariableAccessors_Reset();
    delete s_State;
    s_State = nullptr;
}

CInstance* MapViewUnitsTest::NewInstance(int32_t id, int32_t object, double x, double y)
{
    CInstance* instance = CInstance_New(id, object, false, float(x), float(y));
    instance->SetId(id, true);
    return instance;
}

// `unit` indexes the game's unit table. The instance serves as both self and other.
void MapViewUnitsTest::RunEvent(int32_t unit, CInstance* self)
{
    CompiledFunction_AsEvent(GameCode_UnitTable()[unit].function)(self, self);
}

void MapViewUnitsTest::RunMethod(int32_t unit, CInstance* self, int32_t argc)
{
    RValue zero = RValue_MakeReal(0);
    // One slot, so argc may be 0 or 1.
    RValue* args[] = {&zero};
    HeldValue result;
    CompiledFunction_AsScript(GameCode_UnitTable()[unit].function)(self, self, &result.value, argc,
                                                                   argc > 0 ? args : nullptr);
}

std::vector<std::string> MapViewUnitsTest::Log()
{
    return FirstTexts("show_debug_message");
}

std::vector<std::string> MapViewUnitsTest::Opened()
{
    return FirstTexts("url_open_ext");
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
    // The marker makes a wrongly typed variable fail a comparison visibly instead of being
    // converted to text.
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
    // Dungeon n lands at index n - 1. The array is built by the game's own NewVLSArray built-in,
    // so units index a genuine engine array; the const_cast is there because the call takes
    // non-const pointers.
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

// Skips LiveInstance's flag test, so a test can look at the destroyed flag itself. An id that was
// never made gives null.
CInstance* MapViewUnitsTest::Created(int32_t id)
{
    return g_InstanceIdMap.Find(id);
}
