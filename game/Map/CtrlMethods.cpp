// The controller's methods for the art set, the contributor link, the
// dungeons, the view modes and fullscreen. Each runs with the controller as
// self, whoever calls it through `ctrl`; the arguments some callers pass are
// not used.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Variables.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/CtrlShared.h"
#include "game/Map/GameAssets.h"
#include "game/Map/GameConstants.h"

namespace
{

// Sound priorities and loop flags as the audio built-ins take them.
constexpr double kPriorityMusic = 1;
// GameMaker drops lower-priority sounds first when its audio channels run out, so the looping
// music outlasts a door sound.
constexpr double kPriorityEffect = 0;
constexpr bool kLoop = true;
constexpr bool kOnce = false;

// The boss picture: a quarter of the screen width in, an eighth down,
// drawn over the map (depth 2) and the name box (3).
constexpr double kBossRoomXDivisor = 4;
// On a 640 by 360 screen the picture's origin lands at 160, 45.
constexpr double kBossRoomYDivisor = 8;
constexpr double kBossRoomDepth = 1;
// Dungeons are numbered from 1; the tables from 0.
constexpr int32_t kDungeonNumberBase = 1;

// View modes: 0 plain, 1 overlay, 2 the old-TV filter; past the last the
// cycle starts again.
constexpr double kViewModeFilter = 2;
constexpr double kViewModeFirst = 0;
constexpr double kFilterX = 0;
constexpr double kFilterY = 0;
constexpr double kFilterDepth = -100;

// The script comparison `a == b`.
bool ScriptEquals(const RValue& a, const RValue& b)
{
    return GameCode_Compare(a, b) == 0;
}

// Both kinds mean that no value is there. Zero and texts count as values, which is why
// pressOnArtist tests its text constant separately.
bool IsUnset(const RValue& value)
{
    const uint32_t kind = RValue_Kind(&value);
    return kind == kRValueUnset || kind == kRValueUndefined;
}

// `text` + string(value), into `out` (fresh).
void AppendString(CInstance* self, CInstance* other, RValue* out, const RValue& text, const RValue& value)
{
    // GML does not join a text and a number with +, so the value becomes a text first: 3 gives
    // `text` followed by 3.
    HeldValue shown;
    shown.value = GameCode_Call(self, other, GameFn::string, {value});
    RValue_Assign(out, &text);
    RValue_AddAssign(out, &shown.value);
}

// Logs `text` + string(dungeon).
void LogDungeon(CInstance* self, CInstance* other, GameText text)
{
    HeldValue dungeon;
    dungeon.value = GameCode_GetInstanceVariable(self, GameVar::dungeon);
    HeldValue line;
    AppendString(self, other, &line.value, *GameConst_Text(text), dungeon.value);
    GameCode_CallVoid(self, other, GameFn::show_debug_message, {line.value});
}

// The element of the dungeon table `table` for the current dungeon into the
// controller's `variable`.
void TakeDungeonElement(CInstance* self, const NameRef& variable, const NameRef& table)
{
    HeldValue values;
    values.value = GameCode_GetInstanceVariable(self, table);
    // Dungeon 3 reads element 2. This expects `dungeon` in 1..9, as posCheck sets it on an
    // entrance screen.
    const int32_t index = int32_t(GameCode_InstanceReal(self, GameVar::dungeon) - kDungeonNumberBase);
    // Without an element at the index, the controller's variable keeps the value it had.
    if (RValue* element = RValue_ElementRef(&values.value, index))
        GameCode_SetInstanceVariable(self, variable, *element);
}

bool InstanceExists(CInstance* self, CInstance* other, const RValue& instance)
{
    HeldValue exists;
    exists.value = GameCode_Call(self, other, GameFn::instance_exists, {instance});
    return RValue_ToBool(&exists.value);
}

// `shader` destroys the filter without clearing `objtv`, so the variable can hold the id of an
// instance that is gone. The engine has to be asked.
bool ObjtvExists(CInstance* self, CInstance* other)
{
    HeldValue objtv;
    objtv.value = GameCode_GetInstanceVariable(self, GameVar::objtv);
    return InstanceExists(self, other, objtv.value);
}

} // namespace

// Flips the map's `toDraw` between the two art-set texts. The choice is held in the map instance,
// not in the controller, so the map must exist.
RValue* vls_Script_change_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_change_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    const RValue& artist = *GameConst_Text(kGameText_Artist);
    const RValue& original = *GameConst_Text(kGameText_Original);
    HeldValue map;
    map.value = GameCode_GetInstanceVariable(self, GameVar::map);
    HeldValue toDraw;
    ZK_GAME_LINE(1);
    toDraw.value = GameCode_GetMember(map.value, GameVar::toDraw);
    // The two tests form one chain, so a value just switched to original is not tested again and
    // switched back. Any other value stays as it is.
    if (ScriptEquals(toDraw.value, artist))
    {
        ZK_GAME_LINE(2);
        GameCode_SetMember(map.value, GameVar::toDraw, original);
    }
    else if (ScriptEquals(toDraw.value, original))
    {
        ZK_GAME_LINE(4);
        GameCode_SetMember(map.value, GameVar::toDraw, artist);
    }
    ZK_GAME_LINE(6);
    HeldValue shown;
    shown.value = GameCode_GetMember(map.value, GameVar::toDraw);
    HeldValue line;
    RValue_Assign(&line.value, GameConst_Text(kGameText_ChangeLog));
    RValue_AddAssign(&line.value, &shown.value);
    GameCode_CallVoid(self, other, GameFn::show_debug_message, {line.value});
    return result;
}

// On the title the controller has no link yet (the overworld gives it one);
// until then there is nothing to open, so the key does nothing rather than
// read a variable that does not exist.
RValue* vls_Script_pressOnArtist_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                          RValue**)
{
    ZK_GAME_UNIT("vls_Script_pressOnArtist_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    HeldValue link;
    link.value = GameCode_GetInstanceVariable(self, GameVar::link);
    // The unset test comes first and ends the condition, so a missing link never reaches the
    // comparison. A link equal to the text constant also opens nothing.
    if (IsUnset(link.value) || ScriptEquals(link.value, *GameConst_Text(kGameText_Empty)))
        return result;
    ZK_GAME_LINE(2);
    GameCode_CallVoid(self, other, GameFn::url_open_ext, {link.value, *GameConst_Text(kGameText_Blank)});
    return result;
}

// Swaps the overworld's arrows, sounds, name and link for those of the dungeon whose number is in
// `dungeon`, which must be set before the call. returnToMap leads back.
RValue* vls_Script_entry_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_entry_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    GameCode_CallOwnMethod(self, GameVar::fnc_despawnArrows, {});
    ZK_GAME_LINE(2);
    // Stops whichever overworld music is playing. It has to run before the two sounds below, or it
    // would silence them too.
    GameCode_CallVoid(self, other, GameFn::audio_stop_all, {});
    ZK_GAME_LINE(3);
    Game_PlaySound(self, other, kSnd_dungeon, kPriorityMusic, kLoop);
    ZK_GAME_LINE(4);
    Game_PlaySound(self, other, kSnd_door, kPriorityEffect, kOnce);
    ZK_GAME_LINE(5);
    // These two steps overwrite the name and link that posCheck took from the screen's record; the
    // posCheck call in returnToMap brings those back.
    TakeDungeonElement(self, GameVar::nameArtist, GameVar::artistArrayDungeon);
    ZK_GAME_LINE(6);
    TakeDungeonElement(self, GameVar::link, GameVar::artistArrayURLDungeon);
    ZK_GAME_LINE(7);
    HeldValue boss;
    boss.value = GameCode_Create(self, other, GameCode_GlobalReal(GameVar::screenWidth) / kBossRoomXDivisor,
                                 GameCode_GlobalReal(GameVar::screenHeight) / kBossRoomYDivisor, kBossRoomDepth,
                                 kObj_obj_dungeon);
    GameCode_SetInstanceVariable(self, GameVar::bossRoom, boss.value);
    ZK_GAME_LINE(8);
    {
        HeldValue dungeon;
        dungeon.value = GameCode_GetInstanceVariable(self, GameVar::dungeon);
        HeldValue name;
        // The sprite is found by name, the prefix plus the dungeon number, so renaming a boss
        // sprite breaks the link. asset_get_index gives -1 for an unknown name.
        AppendString(self, other, &name.value, *GameConst_Text(kGameText_BossSpritePrefix), dungeon.value);
        HeldValue sprite;
        sprite.value = GameCode_Call(self, other, GameFn::asset_get_index, {name.value});
        GameCode_SetMember(boss.value, GameBuiltinVar::sprite_index, sprite.value);
    }
    ZK_GAME_LINE(9);
    LogDungeon(self, other, kGameText_EnteringDungeon);
    return result;
}

// Leaves posCheck for last, because it reads the current screen's record and so replaces the
// dungeon's name and link and renews the entry button.
RValue* vls_Script_returnToMap_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                        RValue**)
{
    ZK_GAME_UNIT("vls_Script_returnToMap_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    {
        HeldValue boss;
        boss.value = GameCode_GetInstanceVariable(self, GameVar::bossRoom);
        // `bossRoom` keeps its id after the picture is destroyed, so a second call finds no
        // instance and skips the destroy.
        if (InstanceExists(self, other, boss.value))
        {
            ZK_GAME_LINE(2);
            GameCode_CallVoid(self, other, GameFn::instance_destroy, {boss.value});
        }
    }
    ZK_GAME_LINE(3);
    GameCode_CallOwnMethod(self, GameVar::fnc_spawnArrows, {});
    ZK_GAME_LINE(4);
    GameCode_CallVoid(self, other, GameFn::audio_stop_all, {});
    ZK_GAME_LINE(5);
    Game_PlaySound(self, other, kSnd_door, kPriorityEffect, kOnce);
    ZK_GAME_LINE(6);
    Game_PlaySound(self, other, kSnd_map, kPriorityMusic, kLoop);
    ZK_GAME_LINE(7);
    // Logged before posCheck, which can write `dungeon` again.
    LogDungeon(self, other, kGameText_ExitingDungeon);
    ZK_GAME_LINE(8);
    GameCode_CallOwnMethod(self, GameVar::posCheck, {});
    return result;
}

// Each call moves on one view mode. From 0 the counter goes to 1 and nothing else changes; from 1
// it goes to 2 and the filter is created; from 2 it becomes 3, which leads to the clean-up and
// back to 0.
RValue* vls_Script_shader_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_shader_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    {
        HeldValue mode;
        mode.value = GameCode_GetInstanceVariable(self, GameVar::viewmode);
        const RValue one = RValue_MakeReal(1);
        RValue_AddAssign(&mode.value, &one);
        GameCode_SetInstanceVariable(self, GameVar::viewmode, mode.value);
    }
    ZK_GAME_LINE(2);
    // The existence test keeps a second filter from being stacked on one that is still there.
    if (GameCode_CompareReal(GameCode_InstanceReal(self, GameVar::viewmode), kViewModeFilter) == 0 &&
        !ObjtvExists(self, other))
    {
        ZK_GAME_LINE(3);
        HeldValue filter;
        filter.value = GameCode_Create(self, other, kFilterX, kFilterY, kFilterDepth, kObj_obj_OLDTVFilter_VHS);
        GameCode_SetInstanceVariable(self, GameVar::objtv, filter.value);
    }
    ZK_GAME_LINE(4);
    // Modes 1 and 2 end here; a count above 2 goes on to the clean-up below.
    if (GameCode_CompareReal(GameCode_InstanceReal(self, GameVar::viewmode), kViewModeFilter) <= 0)
        return result;
    ZK_GAME_LINE(5);
    if (ObjtvExists(self, other))
    {
        ZK_GAME_LINE(6);
        HeldValue objtv;
        objtv.value = GameCode_GetInstanceVariable(self, GameVar::objtv);
        GameCode_CallVoid(self, other, GameFn::instance_destroy, {objtv.value});
    }
    ZK_GAME_LINE(7);
    // The flag is global, so it outlives the filter instance and has to be cleared separately.
    GameCode_SetGlobalBool(GameVar::oldtvfilter_enabled, false);
    ZK_GAME_LINE(8);
    GameCode_CallVoid(self, other, GameFn::gpu_set_tex_filter, {RValue_MakeBool(false)});
    ZK_GAME_LINE(9);
    // With automatic drawing off, GameMaker does not put the application surface on the screen by
    // itself, so this must be on once no filter draws it.
    GameCode_CallVoid(self, other, GameFn::application_surface_draw_enable, {RValue_MakeBool(true)});
    ZK_GAME_LINE(10);
    GameCode_SetInstanceVariable(self, GameVar::viewmode, RValue_MakeReal(kViewModeFirst));
    return result;
}

RValue* vls_Script_fullscreen_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                       RValue**)
{
    ZK_GAME_UNIT("vls_Script_fullscreen_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    HeldValue fullscreen;
    // The window itself is asked, so the toggle needs no flag of its own and stays right when
    // fullscreen was changed some other way.
    fullscreen.value = GameCode_Call(self, other, GameFn::window_get_fullscreen, {});
    if (RValue_ToBool(&fullscreen.value))
    {
        ZK_GAME_LINE(2);
        GameCode_CallVoid(self, other, GameFn::window_set_fullscreen, {RValue_MakeBool(false)});
    }
    else
    {
        ZK_GAME_LINE(4);
        GameCode_CallVoid(self, other, GameFn::window_set_fullscreen, {RValue_MakeBool(true)});
    }
    return result;
}
