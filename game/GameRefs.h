// The game's reference tables: every variable and function the compiled
// units name, as NameRefs whose ids the loader writes at load time. Units
// never hold an id as a constant; they read GameVar::x.id, GameFn::f.id.
//
// Each list is one X(name) row a reference. A new unit adds the names it
// needs to the list of their sort:
//   ZK_GAME_GLOBAL_VARIABLES   members of the global object (registered as
//                              global variables, in this order, before any
//                              other variable reference)
//   ZK_GAME_INSTANCE_VARIABLES variables of the instance running the unit
//                              (resolve to a user variable id)
//   ZK_GAME_BUILTIN_VARIABLES  built-in variables (resolve to the built-in id)
//   ZK_GAME_FUNCTIONS          built-ins (called through Code_CallBuiltin)
//   ZK_GAME_INTERNAL_FUNCTIONS built-ins whose names are no identifiers:
//                              X(reference, "name")
//   ZK_GAME_SCRIPTS            scripts, GameFn::<name> too; the reference
//                              names the script's unit, "vls_Script_<name>",
//                              which is how SCPT names the script, and
//                              resolves to 100000 + its SCPT index
// A name may appear in two lists (a script and the global bound to it).
//
// The map viewer's areas keep the names only they use in lists of their own
// (game/Map/Refs*.h), spliced into the lists below; a name is listed once in
// all of them together.
#pragma once

#include "Files/Code/CompiledCode.h"
#include "game/Map/RefsButtons.h"
#include "game/Map/RefsController.h"
#include "game/Map/RefsMapView.h"
#include "game/Map/RefsTitleArrows.h"

#include <cstdint>

// Every use of this list passes a different macro as X: one declares the reference, one defines
// it, one takes its address and one counts it. A row added here therefore reaches all four places
// without further edits. Position matters as well: oldtvfilter_enabled takes slot 0 of
// g_GameVariableRefs, keep_aspect_ratio slot 1 and game_lines slot 2. Notes inside the list must
// be block comments, because a line comment would continue over the backslash and swallow the rows
// after it. Names with and without a leading underscore, such as noise_pattern and _noise_pattern,
// are two separate globals.
#define ZK_GAME_GLOBAL_VARIABLES(X)                                                                                    \
    /* old-TV filter parameters, in the order the defaults are written */                                              \
    X(oldtvfilter_enabled)                                                                                             \
    X(keep_aspect_ratio)                                                                                               \
    X(game_lines)                                                                                                      \
    X(noise_enabled)                                                                                                   \
    X(noise_pattern)                                                                                                   \
    X(noise_magnetude)                                                                                                 \
    X(noise_offset)                                                                                                    \
    X(static_pattern)                                                                                                  \
    X(static_magnetude)                                                                                                \
    X(static_offset)                                                                                                   \
    X(dirt_pattern)                                                                                                    \
    X(dirt_magnetude)                                                                                                  \
    X(composite_enabled)                                                                                               \
    X(composite_secondpass_enabled)                                                                                    \
    X(composite_distortion)                                                                                            \
    X(composite_artifact)                                                                                              \
    X(composite_fringing)                                                                                              \
    X(composite_bleeding)                                                                                              \
    X(television_enabled)                                                                                              \
    X(television_brightness)                                                                                           \
    X(television_contrast)                                                                                             \
    X(television_saturation)                                                                                           \
    X(television_sharpness)                                                                                            \
    X(chromatic_enabled)                                                                                               \
    X(chromatic_pattern)                                                                                               \
    X(chromatic_magnetude)                                                                                             \
    X(scanline_enabled)                                                                                                \
    X(scanline_count)                                                                                                  \
    X(scanline_pattern)                                                                                                \
    X(scanline_magnetude)                                                                                              \
    X(tube_enabled)                                                                                                    \
    X(tube_mask)                                                                                                       \
    X(tube_distortion)                                                                                                 \
    /* old-TV filter state */                                                                                          \
    X(surface_width)                                                                                                   \
    X(surface_height)                                                                                                  \
    X(bufferSurface)                                                                                                   \
    X(_oldtv_timer)                                                                                                    \
    X(_composite_kernel_flag)                                                                                          \
    X(_composite_kernel_positive)                                                                                      \
    X(_composite_kernel_negative)                                                                                      \
    /* old-TV filter shader handles */                                                                                 \
    X(_noise_pattern)                                                                                                  \
    X(_noise_magnetude)                                                                                                \
    X(_noise_offset)                                                                                                   \
    X(_static_pattern)                                                                                                 \
    X(_static_magnetude)                                                                                               \
    X(_static_offset)                                                                                                  \
    X(_dirt_pattern)                                                                                                   \
    X(_dirt_magnetude)                                                                                                 \
    X(_composite_width)                                                                                                \
    X(_composite_height)                                                                                               \
    X(_composite_distortion)                                                                                           \
    X(_composite_artifact)                                                                                             \
    X(_composite_fringing)                                                                                             \
    X(_composite_kernel)                                                                                               \
    X(_bleeding_width)                                                                                                 \
    X(_bleeding_height)                                                                                                \
    X(_bleeding_bleeding)                                                                                              \
    X(_television_width)                                                                                               \
    X(_television_brightness)                                                                                          \
    X(_television_contrast)                                                                                            \
    X(_television_saturation)                                                                                          \
    X(_television_sharpness)                                                                                           \
    X(_chromatic_pattern)                                                                                              \
    X(_chromatic_magnetude)                                                                                            \
    X(_scanline_width)                                                                                                 \
    X(_scanline_height)                                                                                                \
    X(_scanline_pattern)                                                                                               \
    X(_scanline_magnetude)                                                                                             \
    X(_tube_mask)                                                                                                      \
    X(_tube_distortion)                                                                                                \
    /* script bindings made by the global bodies */                                                                    \
    X(scr_OLDTVFilter_Settings)                                                                                        \
    X(scr_OLDTVFilter_Setup)                                                                                           \
    X(scr_OLDTVFilter_Draw)                                                                                            \
    /* window set-up */                                                                                                \
    X(screenWidth)                                                                                                     \
    X(screenHeight)                                                                                                    \
    X(screen_bordersafe)                                                                                               \
    X(screenScale)                                                                                                     \
    X(physical_display_width)                                                                                          \
    X(physical_display_height)                                                                                         \
    X(os_mode)                                                                                                         \
    /* map viewer script bindings */                                                                                   \
    X(scr_artistArrayOverworld)                                                                                        \
    X(scr_artistURLArrayOverworld)                                                                                     \
    X(scr_windowSetup)                                                                                                 \
    X(scr_windowResizeRatio)                                                                                           \
    /* map viewer state */                                                                                             \
    X(audio_default_gain)                                                                                              \
    X(info_overlay)                                                                                                    \
    X(mouse_over_name)                                                                                                 \
    ZK_REFS_CONTROLLER_GLOBALS(X) ZK_REFS_MAPVIEW_GLOBALS(X) ZK_REFS_BUTTONS_GLOBALS(X) ZK_REFS_TITLEARROWS_GLOBALS(X)

// These rows follow the globals in g_GameVariableRefs, so `i` sits at slot
// kGameGlobalVariableCount. One reference serves every instance: it only names the variable, and
// the instance is given separately to calls such as GameCode_GetInstanceVariable. A name may not
// also stand in the global list, since both lists expand into namespace GameVar and the object
// would be defined twice. Spelling counts, because the row's text becomes the name the loader
// looks up: the variable here is artistArrayURLOverworld, while the script is
// scr_artistURLArrayOverworld, with the words in another order.
#define ZK_GAME_INSTANCE_VARIABLES(X)                                                                                  \
    X(i)                                                                                                               \
    /* the controller's state, shared by every unit that reaches it through ctrl */                                    \
    X(hStep)                                                                                                           \
    X(vStep)                                                                                                           \
    X(objtv)                                                                                                           \
    X(viewmode)                                                                                                        \
    X(posX)                                                                                                            \
    X(posY)                                                                                                            \
    X(previousPosX)                                                                                                    \
    X(previousPosY)                                                                                                    \
    X(marginY)                                                                                                         \
    X(marginX)                                                                                                         \
    X(nameY)                                                                                                           \
    X(nameX)                                                                                                           \
    X(wxPadding)                                                                                                       \
    X(wyPadding)                                                                                                       \
    X(bxSpacing)                                                                                                       \
    X(bzSpacing)                                                                                                       \
    X(mouse_over_info)                                                                                                 \
    X(state)                                                                                                           \
    X(title)                                                                                                           \
    X(objfs)                                                                                                           \
    X(objshader)                                                                                                       \
    X(audio)                                                                                                           \
    X(info)                                                                                                            \
    X(fnc_start)                                                                                                       \
    X(change)                                                                                                          \
    X(down)                                                                                                            \
    X(up)                                                                                                              \
    X(left)                                                                                                            \
    X(right)                                                                                                           \
    X(posCheck)                                                                                                        \
    X(pressOnArtist)                                                                                                   \
    X(fnc_spawnArrows)                                                                                                 \
    X(fnc_despawnArrows)                                                                                               \
    X(entry)                                                                                                           \
    X(returnToMap)                                                                                                     \
    X(shader)                                                                                                          \
    X(fullscreen)                                                                                                      \
    X(namebox)                                                                                                         \
    X(objchange)                                                                                                       \
    X(map)                                                                                                             \
    X(link)                                                                                                            \
    X(entryButton)                                                                                                     \
    X(dungeon)                                                                                                         \
    X(artistArrayOverworld)                                                                                            \
    X(artistArrayURLOverworld)                                                                                         \
    X(artistArrayOverworldLength)                                                                                      \
    X(artistArrayDungeon)                                                                                              \
    X(artistArrayURLDungeon)                                                                                           \
    X(mapData)                                                                                                         \
    X(nameArtist)                                                                                                      \
    X(bossRoom)                                                                                                        \
    X(a_down)                                                                                                          \
    X(a_up)                                                                                                            \
    X(a_right)                                                                                                         \
    X(a_left)                                                                                                          \
    /* shared by the title, the buttons, the arrows and the name box */                                                \
    X(ctrl)                                                                                                            \
    X(press)                                                                                                           \
    X(pressed)                                                                                                         \
    ZK_REFS_CONTROLLER_INSTANCE(X)                                                                                     \
    ZK_REFS_MAPVIEW_INSTANCE(X) ZK_REFS_BUTTONS_INSTANCE(X) ZK_REFS_TITLEARROWS_INSTANCE(X)

// The last part of g_GameVariableRefs: application_surface sits at slot kGameGlobalVariableCount +
// kGameInstanceVariableCount. The ids written into these references are built-in ids, not user
// variable ids, so they belong with GameCode_GetBuiltin, GameCode_SetBuiltin and
// GameCode_BuiltinReal. Handing one to GameCode_GetInstanceVariable compiles, as both kinds are
// plain NameRefs, but passes an id of the wrong sort. The area lists are spliced in at the end,
// and a name repeated between them and the rows above would be defined twice and stop the build.
#define ZK_GAME_BUILTIN_VARIABLES(X)                                                                                   \
    X(application_surface)                                                                                             \
    X(room_speed)                                                                                                      \
    X(sprite_index)                                                                                                    \
    X(view_current)                                                                                                    \
    X(view_wport)                                                                                                      \
    X(view_hport)                                                                                                      \
    X(room_width)                                                                                                      \
    X(room_height)                                                                                                     \
    X(x)                                                                                                               \
    X(y)                                                                                                               \
    X(depth)                                                                                                           \
    X(image_xscale)                                                                                                    \
    X(image_yscale)                                                                                                    \
    X(image_angle)                                                                                                     \
    X(image_index)                                                                                                     \
    ZK_REFS_CONTROLLER_BUILTIN(X) ZK_REFS_MAPVIEW_BUILTIN(X) ZK_REFS_BUTTONS_BUILTIN(X) ZK_REFS_TITLEARROWS_BUILTIN(X)

// Each row serves both as a C++ identifier and as the text the loader resolves, so only names that
// are valid identifiers fit here. script_execute takes slot 0 of g_GameFunctionRefs and
// event_inherited slot 1. Three rows are needed by GameCode.cpp itself: script_execute by
// GameCode_ScriptExecute, event_inherited by GameCode_EventInherited and instance_create_depth by
// GameCode_Create. They have to stay even when no unit names them directly. A function used by a
// unit but absent from the lists has no GameFn entry, so the mistake shows up when compiling and
// not at run time.
#define ZK_GAME_FUNCTIONS(X)                                                                                           \
    X(script_execute)                                                                                                  \
    X(event_inherited)                                                                                                 \
    X(sprite_get_texture)                                                                                              \
    X(application_surface_draw_enable)                                                                                 \
    X(window_get_width)                                                                                                \
    X(window_get_height)                                                                                               \
    X(surface_create)                                                                                                  \
    X(surface_exists)                                                                                                  \
    X(surface_free)                                                                                                    \
    X(surface_resize)                                                                                                  \
    X(surface_get_width)                                                                                               \
    X(surface_get_height)                                                                                              \
    X(shader_get_sampler_index)                                                                                        \
    X(shader_get_uniform)                                                                                              \
    X(shader_set_uniform_f_array)                                                                                      \
    X(texture_set_stage)                                                                                               \
    X(gpu_set_texrepeat_ext)                                                                                           \
    X(gpu_set_tex_filter)                                                                                              \
    X(gpu_set_tex_filter_ext)                                                                                          \
    X(gpu_get_blendenable)                                                                                             \
    X(gpu_get_blendmode)                                                                                               \
    X(draw_get_alpha)                                                                                                  \
    X(gpu_set_blendenable)                                                                                             \
    X(display_set_gui_size)                                                                                            \
    X(draw_surface)                                                                                                    \
    X(draw_surface_stretched)                                                                                          \
    X(window_set_fullscreen)                                                                                           \
    X(window_center)                                                                                                   \
    X(window_set_size)                                                                                                 \
    X(display_get_width)                                                                                               \
    X(display_get_height)                                                                                              \
    X(room_goto_next)                                                                                                  \
    X(draw_set_font)                                                                                                   \
    X(draw_set_halign)                                                                                                 \
    X(draw_set_colour)                                                                                                 \
    X(draw_text)                                                                                                       \
    X(instance_create_depth)                                                                                           \
    X(instance_destroy)                                                                                                \
    X(instance_exists)                                                                                                 \
    X(audio_play_sound)                                                                                                \
    X(audio_stop_all)                                                                                                  \
    X(audio_master_gain)                                                                                               \
    X(draw_self)                                                                                                       \
    X(draw_sprite)                                                                                                     \
    X(show_debug_message)                                                                                              \
    X(url_open)                                                                                                        \
    X(room_restart)                                                                                                    \
    ZK_REFS_CONTROLLER_FUNCTIONS(X)                                                                                    \
    ZK_REFS_MAPVIEW_FUNCTIONS(X) ZK_REFS_BUTTONS_FUNCTIONS(X) ZK_REFS_TITLEARROWS_FUNCTIONS(X)

// Characters such as @ cannot be part of an identifier, so the row carries the two forms apart:
// GameFn::NewVLSArray is what a unit writes, and "@@NewVLSArray@@" is the text stored for the
// loader. Because X takes two arguments here, the list needs its own declaring, defining, pointer
// and counting macros; passing one of the single-argument macros does not compile. Its rows stand
// between the built-ins and the scripts in g_GameFunctionRefs. A further name goes in as another
// X(reference, "text") on this list.
#define ZK_GAME_INTERNAL_FUNCTIONS(X) X(NewVLSArray, "@@NewVLSArray@@")

// The last rows of g_GameFunctionRefs. Each of the seven names also appears among the globals,
// which gives two distinct references: GameFn::scr_windowSetup carries
// "vls_Script_scr_windowSetup" and resolves to something callable, while GameVar::scr_windowSetup
// carries "scr_windowSetup" and resolves to the global variable bound to the script. The two
// expand into different namespaces, so they do not clash. A script may not share its name with a
// built-in, however, since both kinds live in GameFn. An id is 100000 plus the script's index, so
// index 2 gives 100002.
#define ZK_GAME_SCRIPTS(X)                                                                                             \
    X(scr_artistArrayOverworld)                                                                                        \
    X(scr_artistURLArrayOverworld)                                                                                     \
    X(scr_windowSetup)                                                                                                 \
    X(scr_windowResizeRatio)                                                                                           \
    X(scr_OLDTVFilter_Settings)                                                                                        \
    X(scr_OLDTVFilter_Setup)                                                                                           \
    X(scr_OLDTVFilter_Draw)

// GameVar::<name> (globals and instance variables), GameBuiltinVar::<name>,
// GameFn::<name> (built-ins and scripts).
#define ZK_GAME_REF_DECL(name) extern NameRef name;
// Takes the text only because the rows pass two arguments, and then drops it: a declaration needs
// just the identifier, and the string appears once, in the definition in GameRefs.cpp.
// X(NewVLSArray, "@@NewVLSArray@@") thus becomes `extern NameRef NewVLSArray;`, the same shape the
// other lists produce. Changing the text of a row therefore leaves the units' source as it is,
// while changing the identifier means changing every unit that uses it.
#define ZK_GAME_INTERNAL_REF_DECL(name, text) extern NameRef name;
namespace GameVar
{
// Declared extern so that all units share the one object whose id the loader writes; a separate
// copy in each source file would stay at -1. The references are not const for the same reason.
// Globals and instance variables land in one namespace, so the name alone does not tell them
// apart: GameVar::screenWidth is a global and GameVar::posX an instance variable, yet the compiler
// accepts either in GameCode_SetGlobal or GameCode_SetInstanceVariable. Whoever writes a unit has
// to choose the accessor by the list that holds the name.
ZK_GAME_GLOBAL_VARIABLES(ZK_GAME_REF_DECL)
ZK_GAME_INSTANCE_VARIABLES(ZK_GAME_REF_DECL)
} // namespace GameVar
namespace GameBuiltinVar
{
// A namespace of its own keeps the short built-in names x, y and depth apart from the user
// variables in GameVar, so a game variable could carry the same name without a second definition.
// It also makes the sort visible where it is used: GameBuiltinVar::x goes to the built-in
// accessors, GameVar::posX to the instance or member ones. Avoid pulling both namespaces into one
// scope with using directives, as a name present in both would become ambiguous there.
ZK_GAME_BUILTIN_VARIABLES(ZK_GAME_REF_DECL)
}
namespace GameFn
{
// Built-ins, internal built-ins and scripts all become plain NameRefs in one namespace, so
// GameCode_Call takes any of them without a distinction in its signature. What differs is the text
// behind the reference and the range of the id it receives. Until the loader has run, the id is 0,
// and unlike the -1 of a variable it cannot be told from a real index by its sign. No call should
// be made through these references before loading, nor between GameRefs_Reset and the next load.
ZK_GAME_FUNCTIONS(ZK_GAME_REF_DECL)
ZK_GAME_INTERNAL_FUNCTIONS(ZK_GAME_INTERNAL_REF_DECL)
ZK_GAME_SCRIPTS(ZK_GAME_REF_DECL)
} // namespace GameFn
#undef ZK_GAME_REF_DECL
#undef ZK_GAME_INTERNAL_REF_DECL

// Turns a list into a sum: three rows become `0 +1 +1 +1`, which is 3. The row's name is ignored.
// The leading 0 in the constants below keeps the expression valid even for a list without rows,
// and an area list that is empty simply adds nothing. Because the spliced area lists are expanded
// by the same macro, their rows are counted too, and no number has to be kept up by hand when one
// of those headers changes.
#define ZK_GAME_REF_COUNT(name) +1
// The counting form for rows with two arguments. The text is ignored like the name, so the single
// NewVLSArray row adds 1.
#define ZK_GAME_INTERNAL_REF_COUNT(name, text) +1
// The link record passes this as globalVariableCount, and it is the only thing there that
// separates the globals from the variables behind them: slots 0 to this count minus 1 of
// g_GameVariableRefs are the globals. A global placed in the instance list by mistake would still
// compile, but would fall behind that border and not be counted as a global. The value is a
// compile-time constant, so every source file that includes this header has to be rebuilt when a
// list changes, or the files would disagree about the table's layout.
constexpr int32_t kGameGlobalVariableCount = 0 ZK_GAME_GLOBAL_VARIABLES(ZK_GAME_REF_COUNT);
// The instance variables occupy the slots from kGameGlobalVariableCount up to, but not including,
// kGameGlobalVariableCount plus this count. The link record has no field filled from this number
// alone; it enters through the total below. With 3 globals and 2 instance variables, for example,
// the instance variables hold slots 3 and 4.
constexpr int32_t kGameInstanceVariableCount = 0 ZK_GAME_INSTANCE_VARIABLES(ZK_GAME_REF_COUNT);
// The built-ins fill the remaining slots up to the closing null. Like the instance count, this one
// reaches the link record only as a part of the total, so the border between instance variables
// and built-ins is not handed over as a number.
constexpr int32_t kGameBuiltinVariableCount = 0 ZK_GAME_BUILTIN_VARIABLES(ZK_GAME_REF_COUNT);
// The length of the variable table without its closing null. Taking 3 globals, 2 instance
// variables and 4 built-ins, the total is 9: slots 0 to 2 are globals, 3 and 4 instance variables,
// 5 to 8 built-ins, and slot 9 of the 10-element array holds the null. A fourth variable list
// would have to be added here and to the table in GameRefs.cpp together. Left out of the sum, its
// rows would overflow the array bound and stop the build.
constexpr int32_t kGameVariableRefCount =
    kGameGlobalVariableCount + kGameInstanceVariableCount + kGameBuiltinVariableCount;
// Covers the same three lists that fill g_GameFunctionRefs, with the two-argument counter for the
// middle one. With 2 built-ins, 1 internal built-in and 3 scripts it gives 6, so the array has 7
// elements and the null stands in slot 6. In contrast to the variables, this count does not go
// into the link record, so there the null is the only mark of the table's end. It must remain the
// last element.
constexpr int32_t kGameFunctionRefCount = 0 ZK_GAME_FUNCTIONS(ZK_GAME_REF_COUNT)
    ZK_GAME_INTERNAL_FUNCTIONS(ZK_GAME_INTERNAL_REF_COUNT) ZK_GAME_SCRIPTS(ZK_GAME_REF_COUNT);
#undef ZK_GAME_REF_COUNT
#undef ZK_GAME_INTERNAL_REF_COUNT

// The link record's lists: globals first, then the instance variables, then
// the built-in variables; each null-terminated.
extern NameRef* g_GameVariableRefs[kGameVariableRefCount + 1];
// Built-ins first, then internal built-ins, then scripts. The elements are pointers to the GameFn
// objects, so an id stored through this table is at once the id a unit reads as GameFn::f.id.
// GameCode_FillLinkRecordWithUnits puts the table's address into the record without copying it,
// which works because the table has static storage. The extra element is for the null that
// GameRefs_Reset stops at. Both tables can be walked the same way, but the start value differs: -1
// there and 0 here, so a common reset loop would need to be told which one to write.
extern NameRef* g_GameFunctionRefs[kGameFunctionRefCount + 1];

// Puts every reference back to its unresolved id (-1 for variables, 0 for
// functions), so that a fresh load resolves them anew (tests load several
// games in one process).
void GameRefs_Reset();
