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

// Applies one caller-supplied macro to a fixed sequence of rows, so the position constants and the
// function prototypes below are generated from the same text and agree in order. X must be the
// bare name of a macro taking two arguments. The rows carry no separators, so X brings its own
// comma or semicolon. Each row except the last ends in a backslash. Dropping one midway ends the
// list there and leaves the remaining rows as stray code, while a // comment inside swallows the
// rows after it, because lines are joined before comments are removed.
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
    X(Object, CTRL_Create_0)                                                                                           \
    X(Object, CTRL_Alarm_1)                                                                                            \
    X(Object, CTRL_Step_0)                                                                                             \
    X(Object, CTRL_Mouse_56)                                                                                           \
    X(Object, CTRL_Draw_0)                                                                                             \
    X(Object, CTRL_KeyPress_70)                                                                                        \
    X(Object, CTRL_KeyPress_76)                                                                                        \
    X(Object, CTRL_KeyPress_79)                                                                                        \
    X(Object, CTRL_KeyPress_82)                                                                                        \
    X(Object, CTRL_PreCreate_0)                                                                                        \
    X(Script, fnc_start_vls_Object_CTRL_Create_0)                                                                      \
    X(Script, change_vls_Object_CTRL_Create_0)                                                                         \
    X(Script, down_vls_Object_CTRL_Create_0)                                                                           \
    X(Script, up_vls_Object_CTRL_Create_0)                                                                             \
    X(Script, left_vls_Object_CTRL_Create_0)                                                                           \
    X(Script, right_vls_Object_CTRL_Create_0)                                                                          \
    X(Script, posCheck_vls_Object_CTRL_Create_0)                                                                       \
    X(Script, pressOnArtist_vls_Object_CTRL_Create_0)                                                                  \
    X(Script, fnc_spawnArrows_vls_Object_CTRL_Create_0)                                                                \
    X(Script, fnc_despawnArrows_vls_Object_CTRL_Create_0)                                                              \
    X(Script, entry_vls_Object_CTRL_Create_0)                                                                          \
    X(Script, returnToMap_vls_Object_CTRL_Create_0)                                                                    \
    X(Script, shader_vls_Object_CTRL_Create_0)                                                                         \
    X(Script, fullscreen_vls_Object_CTRL_Create_0)                                                                     \
    X(Object, obj_infobutton_Create_0)                                                                                 \
    X(Object, obj_infobutton_Step_0)                                                                                   \
    X(Object, obj_infobutton_Mouse_4)                                                                                  \
    X(Object, obj_infobutton_KeyPress_77)                                                                              \
    X(Object, obj_infobutton_PreCreate_0)                                                                              \
    X(Script, press_vls_Object_obj_infobutton_Create_0)                                                                \
    X(Object, obj_HTML5PAD_Create_0)                                                                                   \
    X(Object, obj_HTML5PAD_Mouse_56)                                                                                   \
    X(Object, obj_HTML5PAD_Draw_0)                                                                                     \
    X(Object, obj_HTML5PAD_PreCreate_0)                                                                                \
    X(Object, obj_arrowup_Create_0)                                                                                    \
    X(Object, obj_arrowup_KeyPress_38)                                                                                 \
    X(Object, obj_arrowup_KeyPress_87)                                                                                 \
    X(Object, obj_arrowup_PreCreate_0)                                                                                 \
    X(Script, pressed_vls_Object_obj_arrowup_Create_0)                                                                 \
    X(Object, obj_arrow_abstract_Step_0)                                                                               \
    X(Object, obj_arrow_abstract_Mouse_4)                                                                              \
    X(Object, obj_arrow_abstract_PreCreate_0)                                                                          \
    X(Object, obj_name_Create_0)                                                                                       \
    X(Object, obj_name_Step_0)                                                                                         \
    X(Object, obj_name_Mouse_4)                                                                                        \
    X(Object, obj_name_PreCreate_0)                                                                                    \
    X(Script, pressed_vls_Object_obj_name_Create_0)                                                                    \
    X(Object, obj_OLDTVFilter_PresetBase_Create_0)                                                                     \
    X(Object, obj_OLDTVFilter_PresetBase_Draw_75)                                                                      \
    X(Object, obj_OLDTVFilter_PresetBase_PreCreate_0)                                                                  \
    X(Object, obj_arrowdown_Create_0)                                                                                  \
    X(Object, obj_arrowdown_KeyPress_40)                                                                               \
    X(Object, obj_arrowdown_KeyPress_83)                                                                               \
    X(Object, obj_arrowdown_PreCreate_0)                                                                               \
    X(Script, pressed_vls_Object_obj_arrowdown_Create_0)                                                               \
    X(Object, obj_OLDTVFilter_BW_Create_0)                                                                             \
    X(Object, obj_OLDTVFilter_BW_PreCreate_0)                                                                          \
    X(Object, obj_shader_Create_0)                                                                                     \
    X(Object, obj_shader_Step_0)                                                                                       \
    X(Object, obj_shader_Mouse_4)                                                                                      \
    X(Object, obj_shader_KeyPress_67)                                                                                  \
    X(Object, obj_shader_PreCreate_0)                                                                                  \
    X(Script, press_vls_Object_obj_shader_Create_0)                                                                    \
    X(Object, obj_arrowleft_Create_0)                                                                                  \
    X(Object, obj_arrowleft_KeyPress_37)                                                                               \
    X(Object, obj_arrowleft_KeyPress_65)                                                                               \
    X(Object, obj_arrowleft_PreCreate_0)                                                                               \
    X(Script, pressed_vls_Object_obj_arrowleft_Create_0)                                                               \
    X(Object, obj_OLDTVFilter_VHS_Create_0)                                                                            \
    X(Object, obj_OLDTVFilter_VHS_PreCreate_0)                                                                         \
    X(Object, obj_OLDTVFilter_Composite_Create_0)                                                                      \
    X(Object, obj_OLDTVFilter_Composite_PreCreate_0)                                                                   \
    X(Object, obj_OLDTVFilter_RGB_Create_0)                                                                            \
    X(Object, obj_OLDTVFilter_RGB_PreCreate_0)                                                                         \
    X(Object, obj_map_Create_0)                                                                                        \
    X(Object, obj_map_Step_0)                                                                                          \
    X(Object, obj_map_Draw_0)                                                                                          \
    X(Object, obj_map_PreCreate_0)                                                                                     \
    X(Object, obj_OLDTVFilter_SVideo_Create_0)                                                                         \
    X(Object, obj_OLDTVFilter_SVideo_PreCreate_0)                                                                      \
    X(Object, obj_dungeon_Draw_0)                                                                                      \
    X(Object, obj_dungeon_PreCreate_0)                                                                                 \
    X(Object, obj_artistData_PreCreate_0)                                                                              \
    X(Object, obj_title_Create_0)                                                                                      \
    X(Object, obj_title_Mouse_4)                                                                                       \
    X(Object, obj_title_KeyPress_13)                                                                                   \
    X(Object, obj_title_KeyPress_32)                                                                                   \
    X(Object, obj_title_PreCreate_0)                                                                                   \
    X(Script, fnc_map_vls_Object_obj_title_Create_0)                                                                   \
    X(Object, obj_OLDTVFilter_Scanline_Only_Create_0)                                                                  \
    X(Object, obj_OLDTVFilter_Scanline_Only_PreCreate_0)                                                               \
    X(Object, obj_OLDTVFilter_Tube_Only_Create_0)                                                                      \
    X(Object, obj_OLDTVFilter_Tube_Only_PreCreate_0)                                                                   \
    X(Object, obj_fullscreen_Create_0)                                                                                 \
    X(Object, obj_fullscreen_Step_0)                                                                                   \
    X(Object, obj_fullscreen_Mouse_4)                                                                                  \
    X(Object, obj_fullscreen_KeyPress_67)                                                                              \
    X(Object, obj_fullscreen_PreCreate_0)                                                                              \
    X(Script, press_vls_Object_obj_fullscreen_Create_0)                                                                \
    X(Object, obj_audiobutton_Create_0)                                                                                \
    X(Object, obj_audiobutton_Step_0)                                                                                  \
    X(Object, obj_audiobutton_Mouse_4)                                                                                 \
    X(Object, obj_audiobutton_KeyPress_77)                                                                             \
    X(Object, obj_audiobutton_PreCreate_0)                                                                             \
    X(Script, press_vls_Object_obj_audiobutton_Create_0)                                                               \
    X(Object, obj_entryButton_Create_0)                                                                                \
    X(Object, obj_entryButton_Step_0)                                                                                  \
    X(Object, obj_entryButton_Mouse_4)                                                                                 \
    X(Object, obj_entryButton_KeyPress_13)                                                                             \
    X(Object, obj_entryButton_KeyPress_67)                                                                             \
    X(Object, obj_entryButton_PreCreate_0)                                                                             \
    X(Script, press_vls_Object_obj_entryButton_Create_0)                                                               \
    X(Object, obj_arrowright_Create_0)                                                                                 \
    X(Object, obj_arrowright_KeyPress_39)                                                                              \
    X(Object, obj_arrowright_KeyPress_68)                                                                              \
    X(Object, obj_arrowright_PreCreate_0)                                                                              \
    X(Script, pressed_vls_Object_obj_arrowright_Create_0)                                                              \
    X(Object, obj_mapchange_Create_0)                                                                                  \
    X(Object, obj_mapchange_Step_0)                                                                                    \
    X(Object, obj_mapchange_Mouse_4)                                                                                   \
    X(Object, obj_mapchange_KeyPress_67)                                                                               \
    X(Object, obj_mapchange_PreCreate_0)                                                                               \
    X(Script, press_vls_Object_obj_mapchange_Create_0)                                                                 \
    X(Object, obj_OLDTVFilter_Logo_PreCreate_0)

// Table positions: kGameUnit_<Kind>_<Rest>, e.g. kGameUnit_Script_scr_OLDTVFilter_Draw.
enum GameUnit : int32_t
{
// Turns a row into one enumerator plus its comma: X(Script, scr_windowSetup) becomes
// kGameUnit_Script_scr_windowSetup followed by a comma. The kind has to be part of the name
// because the same Rest may appear under two kinds. For instance, scr_windowSetup is listed as a
// Script at position 2 and as a GlobalScript at position 9. Repeating a row with both the same
// kind and the same Rest would define one enumerator twice, so the compiler rejects it. The enum
// is unscoped, so these names land in the global namespace and convert to integers without a cast.
#define ZK_GAME_UNIT_ENUM(kind, rest) kGameUnit_##kind##_##rest,
    // No enumerator has an initialiser, so the first row is 0 and each later row is one more:
    // Script_scr_windowResizeRatio is 3, GlobalScript_scr_artistArrayOverworld is 7 and
    // Object_CTRL_Create_0 is 13. kGameUnitCount follows the last row and therefore equals the
    // number of rows; valid positions run from 0 to kGameUnitCount - 1. A row inserted before
    // CTRL_Create_0 moves it to 14 and shifts everything after it by one. Recompiled code follows
    // through the enum, but a position already written into game data keeps its old number, so
    // that data must be rebuilt along with the list.
    ZK_GAME_UNITS(ZK_GAME_UNIT_ENUM)
#undef ZK_GAME_UNIT_ENUM
        kGameUnitCount
};

// Declarations of every unit function: vls_Script_<Rest> and
// vls_GlobalScript_<Rest> have the script form, vls_Object_<Rest> the event
// form.
class CInstance;
// Forward declarations are enough here because the prototypes use both types only through
// pointers, which keeps this header down to a single standard include. Code that reads members of
// either type, or needs its size, must include the full definition itself. The class and struct
// keywords should match those of the real definitions: Microsoft's C++ ABI encodes the keyword in
// mangled function names, so files that disagree on it can compile and then fail to link against
// each other.
struct RValue;
// Serves plain scripts and methods alike; the Kind column picks the signature, not the text of the
// name. X(Script, press_vls_Object_obj_shader_Create_0) yields
// vls_Script_press_vls_Object_obj_shader_Create_0 with all five parameters, even though
// vls_Object_ appears inside it. Listing such a method as Object would declare a different
// function with only two parameters, and the five-parameter definition would no longer match any
// declaration here. The semicolon belongs to the macro because the rows have none.
#define ZK_GAME_UNIT_DECL_Script(rest)                                                                                 \
    RValue* vls_Script_##rest(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
// Has the same parameters as the Script form, but needs its own prefix because a script and the
// global body of its file share one Rest, and with equal parameter lists they would otherwise be
// the same function. Not every script has a global row: scr_windowResizeRatio is listed only as a
// Script. The distance between the two positions is therefore not constant. For scr_windowSetup it
// is 7 (2 to 9), while for scr_OLDTVFilter_Settings it is 6 (4 to 10), so use the enumerator
// rather than adding an offset.
#define ZK_GAME_UNIT_DECL_GlobalScript(rest)                                                                           \
    RValue* vls_GlobalScript_##rest(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
// Events return nothing and take no argument list, so a caller must know the kind of a unit before
// calling it through a pointer; calling an Object unit through a script-form pointer is undefined
// behaviour. The number at the end of Rest is part of the function name and keeps apart several
// handlers of one object, as with obj_arrowup_KeyPress_38 and obj_arrowup_KeyPress_87. These are
// ordinary C++ functions, so a definition with other parameter types becomes a separate overload,
// and uses of the declared one stay unresolved at link time.
#define ZK_GAME_UNIT_DECL_Object(rest) void vls_Object_##rest(CInstance* self, CInstance* other);
// Chooses the prototype macro by pasting the kind onto its name, so X(Object, obj_map_Draw_0)
// first becomes ZK_GAME_UNIT_DECL_Object(obj_map_Draw_0) and is then expanded again into the
// two-parameter prototype. A new kind therefore needs its own ZK_GAME_UNIT_DECL_ macro, or its
// rows turn into text that does not compile. Here rest is passed on without being pasted, so it is
// macro-expanded first, whereas the enum pastes it directly. A macro that happened to share a
// unit's name would change the function declared but not the enumerator.
#define ZK_GAME_UNIT_DECL(kind, rest) ZK_GAME_UNIT_DECL_##kind(rest)
// Emits one prototype for each row. The helper macros are looked up at this point, so all of them
// must be defined above this line, though their order among themselves does not matter. No
// semicolon follows because each prototype brings its own. Only declarations are produced: a row
// whose function is never defined still compiles, and the link fails once something calls that
// function or takes its address. In the other direction, a function defined without a row gets
// neither a prototype nor a position from this header.
ZK_GAME_UNITS(ZK_GAME_UNIT_DECL)
