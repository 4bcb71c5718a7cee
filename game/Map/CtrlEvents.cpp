// CTRL, the object that runs the map viewer: its create event (layout
// constants, title music, the title and the button row, the fourteen
// methods), its alarm, step, key and pre-create events.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/CtrlShared.h"
#include "game/Map/GameAssets.h"
#include "game/Map/GameConstants.h"

namespace
{

// Reaches the engine through the global audio_default_gain, which the music button reads again
// when it unmutes.
constexpr double kDefaultGain = 0.5;
constexpr double kMusicPriority = 1;
constexpr double kTextFont = 1;
// In the engine a lower depth is drawn nearer the viewer. The title and the buttons use bzSpacing,
// which starts at the same -100.
constexpr double kControllerDepth = -100;

// The controller's layout and start state, in the order the create event
// sets them.
struct InitialValue
{
    // An address and not a copy of the name, so the table needs nothing from GameVar but its
    // location when it is built.
    const NameRef* variable;
    double value;
};
// Each row takes one step of the create event's line count, so an added or removed row moves the
// lines reported after it. The previous position starts equal to the current one, 7 and 7. All
// values are stored as reals, viewmode included.
const InitialValue kInitialValues[] = {
    {&GameVar::hStep, 256},    {&GameVar::vStep, 176},    {&GameVar::objtv, -4},       {&GameVar::viewmode, 0},
    {&GameVar::posX, 7},       {&GameVar::posY, 7},       {&GameVar::previousPosX, 7}, {&GameVar::previousPosY, 7},
    {&GameVar::marginY, 48},   {&GameVar::marginX, 108},  {&GameVar::nameY, 240},      {&GameVar::nameX, 265},
    {&GameVar::wxPadding, 20}, {&GameVar::wyPadding, 15}, {&GameVar::bxSpacing, 30},   {&GameVar::bzSpacing, -100},
};

// The buttons of the top-right row; slot k stands at
// screenWidth - bxSpacing * k - wxPadding. Slot 0 (fullscreen) exists only
// outside the browser mode.
struct ButtonSlot
{
    const NameRef* variable;
    int32_t object;
    bool desktopOnly;
};
// The position in the table is the slot number, so reordering rows moves buttons on the screen.
// The map-art button is not created from here.
const ButtonSlot kButtons[] = {
    {&GameVar::objfs, kObj_obj_fullscreen, true},
    {&GameVar::objshader, kObj_obj_shader, false},
    {&GameVar::audio, kObj_obj_audiobutton, false},
    {&GameVar::info, kObj_obj_infobutton, false},
};

// The methods, in binding order.
struct MethodBinding
{
    const NameRef* variable;
    ScriptRefCompiledFunction function;
};
// These names are a contract with other code: the top-row presses pass fullscreen, shader and
// change, and the key events below call fullscreen, shader and pressOnArtist.
const MethodBinding kMethods[] = {
    {&GameVar::fnc_start, &vls_Script_fnc_start_vls_Object_CTRL_Create_0},
    {&GameVar::change, &vls_Script_change_vls_Object_CTRL_Create_0},
    {&GameVar::down, &vls_Script_down_vls_Object_CTRL_Create_0},
    {&GameVar::up, &vls_Script_up_vls_Object_CTRL_Create_0},
    {&GameVar::left, &vls_Script_left_vls_Object_CTRL_Create_0},
    {&GameVar::right, &vls_Script_right_vls_Object_CTRL_Create_0},
    {&GameVar::posCheck, &vls_Script_posCheck_vls_Object_CTRL_Create_0},
    {&GameVar::pressOnArtist, &vls_Script_pressOnArtist_vls_Object_CTRL_Create_0},
    {&GameVar::fnc_spawnArrows, &vls_Script_fnc_spawnArrows_vls_Object_CTRL_Create_0},
    {&GameVar::fnc_despawnArrows, &vls_Script_fnc_despawnArrows_vls_Object_CTRL_Create_0},
    {&GameVar::entry, &vls_Script_entry_vls_Object_CTRL_Create_0},
    {&GameVar::returnToMap, &vls_Script_returnToMap_vls_Object_CTRL_Create_0},
    {&GameVar::shader, &vls_Script_shader_vls_Object_CTRL_Create_0},
    {&GameVar::fullscreen, &vls_Script_fullscreen_vls_Object_CTRL_Create_0},
};

// A missing os_mode global counts as not being the browser, so the fullscreen button is then
// created.
bool OsModeIsBrowser()
{
    RValue* mode = GameCode_GlobalCell(GameVar::os_mode);
    return mode != nullptr && GameCode_Compare(*mode, *GameConst_Text(kGameText_Html5)) == 0;
}

// Reads its spacing and padding from the instance, so it has to run after the kInitialValues loop.
// With a screen 800 wide, spacing 30 and padding 20, slots 0 to 3 stand at x = 780, 750, 720 and
// 690.
void CreateTitleAndButtons(GameUnitLines& unit)
{
    const double screenWidth = GameCode_GlobalReal(GameVar::screenWidth);
    const double screenHeight = GameCode_GlobalReal(GameVar::screenHeight);
    Ctrl_CreateOwned(unit, GameVar::title, screenWidth / 2, screenHeight / 2,
                     GameCode_InstanceReal(unit.self, GameVar::bzSpacing), kObj_obj_title);
    int32_t slot = 0;
    for (const ButtonSlot& button : kButtons)
    {
        // Counted before the browser test, so leaving out slot 0 leaves a gap at the right edge
        // and the other buttons keep their places.
        const int32_t k = slot++;
        unit.Next();
        if (button.desktopOnly && OsModeIsBrowser())
            continue;
        const double x = screenWidth - GameCode_InstanceReal(unit.self, GameVar::bxSpacing) * k -
                         GameCode_InstanceReal(unit.self, GameVar::wxPadding);
        Ctrl_CreateOwned(unit, *button.variable, x, GameCode_InstanceReal(unit.self, GameVar::wyPadding),
                         GameCode_InstanceReal(unit.self, GameVar::bzSpacing), button.object);
    }
}

} // namespace

// The order carries dependencies: gain before music, start values before the title and buttons
// that are placed by them. The event runs again after the restart in vls_Object_CTRL_KeyPress_82,
// so state that outlives the instance, such as globals and engine settings, is set here
// explicitly.
void vls_Object_CTRL_Create_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_CTRL_Create_0");
    GameUnitLines unit{self, other, &zkGameUnitFrame};

    unit.Next();
    HeldValue ignored;
    // Called with no arguments; the script interface needs a result slot, and its content is not
    // used.
    vls_Script_scr_windowSetup(self, other, &ignored.value, 0, nullptr);
    // A restart from view mode 2 leaves the engine's drawing of the
    // application surface off and the filter flag on (the filter object that
    // set them is gone): start from the plain picture again.
    unit.Next();
    GameCode_CallVoid(self, other, GameFn::application_surface_draw_enable, {RValue_MakeBool(true)});
    unit.Next();
    GameCode_SetGlobalBool(GameVar::oldtvfilter_enabled, false);

    unit.Next();
    GameCode_SetGlobalReal(GameVar::audio_default_gain, kDefaultGain);
    unit.Next();
    // The master gain outlives a room restart, so a restart while muted needs this call. It also
    // fits the new music button, whose create event starts in the audible state.
    GameCode_CallVoid(self, other, GameFn::audio_master_gain,
                      {RValue_MakeReal(GameCode_GlobalReal(GameVar::audio_default_gain))});
    unit.Next();
    // Started after the gain is applied, so the music is not heard at a leftover level.
    Game_PlaySound(self, other, kSnd_title, kMusicPriority, true);

    for (const InitialValue& initial : kInitialValues)
    {
        unit.Next();
        GameCode_SetInstanceVariable(self, *initial.variable, RValue_MakeReal(initial.value));
    }
    unit.Next();
    GameCode_SetBuiltin(self, GameBuiltinVar::depth, RValue_MakeReal(kControllerDepth));

    unit.Next();
    GameCode_SetGlobalBool(GameVar::info_overlay, false);
    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::mouse_over_info, RValue_MakeBool(false));
    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::state, *GameConst_Text(kGameText_Title));
    unit.Next();
    GameCode_CallVoid(self, other, GameFn::draw_set_font, {RValue_MakeReal(kTextFont)});

    CreateTitleAndButtons(unit);

    // The methods can come after the buttons, because the create events in ButtonsTop.cpp only set
    // the buttons' own variables and call none of them.
    for (const MethodBinding& binding : kMethods)
    {
        unit.Next();
        GameCode_BindInstanceMethod(self, *binding.variable, binding.function);
    }
}

void vls_Object_CTRL_Alarm_1(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_CTRL_Alarm_1");
    ZK_GAME_LINE(1);
    GameCode_CallVoid(self, other, GameFn::window_center, {});
}

// Reads the window mode and the platform mode; the browser mode is never set
// in this system, so nothing follows from them.
void vls_Object_CTRL_Step_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_CTRL_Step_0");
    ZK_GAME_LINE(1);
    // CallVoid drops the returned value, so the call affects nothing else in this event.
    GameCode_CallVoid(self, other, GameFn::window_get_fullscreen, {});
    ZK_GAME_LINE(2);
    (void)OsModeIsBrowser();
}

// Key 70 is F. The method is looked up on the instance by name when the key is pressed, so it has
// to be bound by the create event first.
void vls_Object_CTRL_KeyPress_70(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_CTRL_KeyPress_70");
    ZK_GAME_LINE(1);
    GameCode_CallOwnMethod(self, GameVar::fullscreen, {});
}

// Key 76 is L; it reaches the same method name as the filter button's press, without that button's
// click and growth.
void vls_Object_CTRL_KeyPress_76(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_CTRL_KeyPress_76");
    ZK_GAME_LINE(1);
    GameCode_CallOwnMethod(self, GameVar::shader, {});
}

// Key 79 is O, a keyboard way to the method bound as pressOnArtist.
void vls_Object_CTRL_KeyPress_79(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_CTRL_KeyPress_79");
    ZK_GAME_LINE(1);
    GameCode_CallOwnMethod(self, GameVar::pressOnArtist, {});
}

void vls_Object_CTRL_KeyPress_82(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_CTRL_KeyPress_82");
    ZK_GAME_LINE(1);
    // Key 82, R, restarts the viewer. Sounds keep playing through a room restart, and the create
    // event starts the title music anew, so without this stop two copies would overlap.
    GameCode_CallVoid(self, other, GameFn::audio_stop_all, {});
    ZK_GAME_LINE(2);
    GameCode_CallVoid(self, other, GameFn::room_restart, {});
}

// The engine runs this event before the create event; it adds nothing of its own and passes
// control to the inherited one.
void vls_Object_CTRL_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_CTRL_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}
