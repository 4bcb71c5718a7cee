// The buttons of the top-right row: fullscreen (object 21), the old-TV filter
// view (9), music (22), information panel (1) and map art (25). Their events
// other than create are the shared button units (keys: C, 67, and M, 77);
// each press is its own unit.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/BtnPress.h"
#include "game/Map/CtrlShared.h"
#include "game/Map/GameAssets.h"

namespace
{

// The music button's `audio`: 1 while the music is heard, -1 while muted.
constexpr double kMusicOn = 1;
// Multiplying by -1 swaps the two states: 1 * -1 gives -1, and -1 * -1 gives 1 again. This holds
// only while `audio` is 1 or -1; a stored 0 would stay 0 and take the muted branch on each press.
constexpr double kMusicToggle = -1;
constexpr double kMutedGain = 0;
// The map-art switch takes one argument, which it does not read.
constexpr double kChangeArgument = 0;

// The create event of a button that keeps no state of its own.
void BindOnly(StackTraceScope& unit, CInstance* self, ScriptRefCompiledFunction press)
{
    // The frame belongs to the calling create event, so the line is recorded there; this helper
    // opens no frame of its own.
    unit.SetLine(1);
    GameCode_BindInstanceMethod(self, GameVar::press, press);
}

} // namespace

// ---- Fullscreen --------------------------------------------------------------------------------

void vls_Object_obj_fullscreen_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_fullscreen_Create_0");
    BindOnly(zkGameUnitFrame, self, &vls_Script_press_vls_Object_obj_fullscreen_Create_0);
}

// The press goes through the variable name GameVar::fullscreen, the one under which CTRL's create
// event binds its own method. The key event KeyPress_70 of CTRL calls that same name, so a renamed
// variable has to change in all three places.
RValue* vls_Script_press_vls_Object_obj_fullscreen_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                            RValue**)
{
    ZK_GAME_UNIT("vls_Script_press_vls_Object_obj_fullscreen_Create_0");
    Button_ClickGrowAndCall(zkGameUnitFrame, self, other, GameVar::fullscreen, {});
    *result = RValue_MakeUndefined();
    // The undefined value goes into the caller's result slot and the same pointer is handed back,
    // so nothing is allocated here.
    return result;
}

ZK_BUTTON_EVENT_UNITS(obj_fullscreen, 67)

// ---- Old-TV filter view ------------------------------------------------------------------------

void vls_Object_obj_shader_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_shader_Create_0");
    BindOnly(zkGameUnitFrame, self, &vls_Script_press_vls_Object_obj_shader_Create_0);
}

// Works like the fullscreen press, with GameVar::shader as the name; CTRL's KeyPress_76 calls the
// method bound under it too.
RValue* vls_Script_press_vls_Object_obj_shader_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                        RValue**)
{
    ZK_GAME_UNIT("vls_Script_press_vls_Object_obj_shader_Create_0");
    Button_ClickGrowAndCall(zkGameUnitFrame, self, other, GameVar::shader, {});
    *result = RValue_MakeUndefined();
    return result;
}

ZK_BUTTON_EVENT_UNITS(obj_shader, 67)

// ---- Map art -----------------------------------------------------------------------------------

void vls_Object_obj_mapchange_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_mapchange_Create_0");
    BindOnly(zkGameUnitFrame, self, &vls_Script_press_vls_Object_obj_mapchange_Create_0);
}

RValue* vls_Script_press_vls_Object_obj_mapchange_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                           RValue**)
{
    ZK_GAME_UNIT("vls_Script_press_vls_Object_obj_mapchange_Create_0");
    // The argument list holds one real, where the fullscreen and filter presses pass an empty
    // list.
    Button_ClickGrowAndCall(zkGameUnitFrame, self, other, GameVar::change, {RValue_MakeReal(kChangeArgument)});
    *result = RValue_MakeUndefined();
    return result;
}

ZK_BUTTON_EVENT_UNITS(obj_mapchange, 67)

// ---- Music -------------------------------------------------------------------------------------

void vls_Object_obj_audiobutton_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_audiobutton_Create_0");
    ZK_GAME_LINE(1);
    // The state has to be a number before the first press, because the press multiplies the stored
    // value. CTRL's button table uses the same variable name for this object, but there it is a
    // variable of CTRL and here one of the button.
    GameCode_SetInstanceVariable(self, GameVar::audio, RValue_MakeReal(kMusicOn));
    ZK_GAME_LINE(2);
    GameCode_BindInstanceMethod(self, GameVar::press, &vls_Script_press_vls_Object_obj_audiobutton_Create_0);
}

// Mutes by the master gain: the music goes on playing, unheard.
RValue* vls_Script_press_vls_Object_obj_audiobutton_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                             RValue**)
{
    ZK_GAME_UNIT("vls_Script_press_vls_Object_obj_audiobutton_Create_0");
    ZK_GAME_LINE(1);
    // Click and growth are separate calls here, since the toggle runs between them; the
    // fullscreen, filter and map-art presses use the combined Button_ClickGrowAndCall.
    Button_Click(self, other);
    ZK_GAME_LINE(2);
    // The flip comes before the test, so the branches below act on the new state. First press: 1
    // becomes -1, the gain goes to 0 and the off sprite shows. Second press: -1 becomes 1 and the
    // default gain and the on sprite return.
    GameCode_SetInstanceVariable(self, GameVar::audio,
                                 RValue_MakeReal(GameCode_InstanceReal(self, GameVar::audio) * kMusicToggle));
    ZK_GAME_LINE(3);
    // An exact comparison is enough, because the state is only ever multiplied by -1 from a start
    // of 1.
    if (GameCode_InstanceReal(self, GameVar::audio) == kMusicOn)
    {
        ZK_GAME_LINE(4);
        // The gain comes from the global that CTRL's create event fills with 0.5 and applies
        // itself, so unmuting brings back the starting loudness.
        GameCode_CallVoid(self, other, GameFn::audio_master_gain,
                          {RValue_MakeReal(GameCode_GlobalReal(GameVar::audio_default_gain))});
        ZK_GAME_LINE(5);
        GameCode_SetBuiltin(self, GameBuiltinVar::sprite_index, RValue_MakeReal(kSpr_btn_music_on));
    }
    else
    {
        // The branches report different lines, 4 and 5 against 7 and 8, so a trace shows which of
        // them was running.
        ZK_GAME_LINE(7);
        // The master gain covers the engine's whole audio output, so other sounds fall silent
        // together with the music.
        GameCode_CallVoid(self, other, GameFn::audio_master_gain, {RValue_MakeReal(kMutedGain)});
        ZK_GAME_LINE(8);
        GameCode_SetBuiltin(self, GameBuiltinVar::sprite_index, RValue_MakeReal(kSpr_btn_music_off));
    }
    Button_Grow(zkGameUnitFrame, 10, self);
    *result = RValue_MakeUndefined();
    return result;
}

ZK_BUTTON_EVENT_UNITS(obj_audiobutton, 77)

// ---- Information panel -------------------------------------------------------------------------

void vls_Object_obj_infobutton_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_infobutton_Create_0");
    BindOnly(zkGameUnitFrame, self, &vls_Script_press_vls_Object_obj_infobutton_Create_0);
}

// Neither a click nor growth: the panel itself is the feedback.
RValue* vls_Script_press_vls_Object_obj_infobutton_Create_0(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_press_vls_Object_obj_infobutton_Create_0");
    ZK_GAME_LINE(1);
    // The flag is a global because CTRL reads it: its draw event draws the panel while the flag is
    // true, and its left-release event checks it before opening the project page. CTRL's create
    // event sets it back to false.
    GameCode_SetGlobalBool(GameVar::info_overlay, !GameCode_GlobalTrue(GameVar::info_overlay));
    *result = RValue_MakeUndefined();
    return result;
}

ZK_BUTTON_EVENT_UNITS(obj_infobutton, 77)
