// The game's unit manifest: every compiled unit of the game, in the order of
// the compiled-code table. The code table (game/GameCode.cpp) and the
// game-data builders both take the positions from this one list: an OBJT
// event's action code, an SCPT record's code id and a GLOB code id are all
// positions in it.
//
// One row a unit: X(Kind, Rest). The unit's function is vls_<Kind>_<Rest>
// and its name the same text:
//   Script        a script or a method, form (self, other, result, argc, args)
//   GlobalScript  the global body of a script file, script form
//   Object        an object's event, form (self, other)
// A method defined in a create event is X(Script, <method>_vls_Object_<obj>_Create_0).
//
// New units are inserted at their table position; everything that names a
// position uses the GameUnit enum below, so nothing else needs renumbering.
#pragma once

#include <cstdint>

#define ZK_GAME_UNITS(X)                                                                                               \
    X(Script, scr_artistArrayOverworld)                                                                                \
    X(Script, scr_artistURLArrayOverworld)                                                                             \
    X(Script, scr_windowSetup)                                                                                         \
    X(Script, scr_windowResizeRatio)                                                                                   \
    X(Script, scr_OLDTVFilter_Settings)                                                                                \
    X(Script, scr_OLDTVFilter_Setup)                                                                                   \
    X(Script, scr_OLDTVFilter_Draw)                                                                                    \
    X(GlobalScript, scr_artistArrayOverworld)                                                                          \
    X(GlobalScript, scr_artistURLArrayOverworld)                                                                       \
    X(GlobalScript, scr_windowSetup)                                                                                   \
    X(GlobalScript, scr_OLDTVFilter_Settings)                                                                          \
    X(GlobalScript, scr_OLDTVFilter_Setup)                                                                             \
    X(GlobalScript, scr_OLDTVFilter_Draw)                                                                              \
    X(Object, obj_HTML5PAD_Create_0)                                                                                   \
    X(Object, obj_HTML5PAD_Mouse_56)                                                                                   \
    X(Object, obj_HTML5PAD_Draw_0)                                                                                     \
    X(Object, obj_HTML5PAD_PreCreate_0)                                                                                \
    X(Object, obj_OLDTVFilter_PresetBase_Create_0)                                                                     \
    X(Object, obj_OLDTVFilter_PresetBase_Draw_75)                                                                      \
    X(Object, obj_OLDTVFilter_PresetBase_PreCreate_0)                                                                  \
    X(Object, obj_OLDTVFilter_BW_Create_0)                                                                             \
    X(Object, obj_OLDTVFilter_BW_PreCreate_0)                                                                          \
    X(Object, obj_OLDTVFilter_VHS_Create_0)                                                                            \
    X(Object, obj_OLDTVFilter_VHS_PreCreate_0)                                                                         \
    X(Object, obj_OLDTVFilter_Composite_Create_0)                                                                      \
    X(Object, obj_OLDTVFilter_Composite_PreCreate_0)                                                                   \
    X(Object, obj_OLDTVFilter_RGB_Create_0)                                                                            \
    X(Object, obj_OLDTVFilter_RGB_PreCreate_0)                                                                         \
    X(Object, obj_OLDTVFilter_SVideo_Create_0)                                                                         \
    X(Object, obj_OLDTVFilter_SVideo_PreCreate_0)                                                                      \
    X(Object, obj_OLDTVFilter_Scanline_Only_Create_0)                                                                  \
    X(Object, obj_OLDTVFilter_Scanline_Only_PreCreate_0)                                                               \
    X(Object, obj_OLDTVFilter_Tube_Only_Create_0)                                                                      \
    X(Object, obj_OLDTVFilter_Tube_Only_PreCreate_0)                                                                   \
    X(Object, obj_OLDTVFilter_Logo_PreCreate_0)

// Table positions: kGameUnit_<Kind>_<Rest>, e.g. kGameUnit_Script_scr_OLDTVFilter_Draw.
enum GameUnit : int32_t
{
#define ZK_GAME_UNIT_ENUM(kind, rest) kGameUnit_##kind##_##rest,
    ZK_GAME_UNITS(ZK_GAME_UNIT_ENUM)
#undef ZK_GAME_UNIT_ENUM
        kGameUnitCount
};

// Declarations of every unit function: vls_Script_<Rest> and
// vls_GlobalScript_<Rest> have the script form, vls_Object_<Rest> the event
// form.
class CInstance;
struct RValue;
#define ZK_GAME_UNIT_DECL_Script(rest)                                                                                 \
    RValue* vls_Script_##rest(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
#define ZK_GAME_UNIT_DECL_GlobalScript(rest)                                                                           \
    RValue* vls_GlobalScript_##rest(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
#define ZK_GAME_UNIT_DECL_Object(rest) void vls_Object_##rest(CInstance* self, CInstance* other);
#define ZK_GAME_UNIT_DECL(kind, rest) ZK_GAME_UNIT_DECL_##kind(rest)
ZK_GAME_UNITS(ZK_GAME_UNIT_DECL)
