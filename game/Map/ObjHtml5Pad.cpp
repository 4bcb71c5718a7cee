// obj_HTML5PAD, the object of the room the game starts in: sets the window
// up, records the platform mode and goes on to the next room at once (so its
// prompt and its click are never reached in practice).
#include "Files/Code/ArgReaders.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/GameConstants.h"

namespace
{

constexpr int32_t kPromptFont = 1;
constexpr int32_t kAlignCentre = 1;
constexpr int32_t kColourBlack = 0x000000;
constexpr int32_t kColourWhite = 0xFFFFFF;
// The shadow copy of the prompt lies this many pixels lower.
constexpr double kShadowDrop = 1;

double RoomHalf(CInstance* self, const NameRef& size)
{
    return GameCode_BuiltinReal(self, size) / 2;
}

} // namespace

void vls_Object_obj_HTML5PAD_Create_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_HTML5PAD_Create_0");
    ZK_GAME_LINE(1);
    HeldValue ignored;
    vls_Script_scr_windowSetup(self, other, &ignored.value, 0, nullptr);
    ZK_GAME_LINE(2);
    GameCode_SetGlobal(GameVar::os_mode, *GameConst_Text(kGameText_Desktop));
    ZK_GAME_LINE(3);
    GameCode_CallVoid(self, other, GameFn::room_goto_next, {});
}

void vls_Object_obj_HTML5PAD_Mouse_56(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_HTML5PAD_Mouse_56");
    ZK_GAME_LINE(1);
    GameCode_CallVoid(self, other, GameFn::room_goto_next, {});
}

void vls_Object_obj_HTML5PAD_Draw_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_HTML5PAD_Draw_0");
    const RValue& prompt = *GameConst_Text(kGameText_StartPrompt);
    ZK_GAME_LINE(1);
    GameCode_CallVoid(self, other, GameFn::draw_set_font, {RValue_MakeReal(kPromptFont)});
    ZK_GAME_LINE(2);
    GameCode_CallVoid(self, other, GameFn::draw_set_halign, {RValue_MakeReal(kAlignCentre)});
    ZK_GAME_LINE(3);
    GameCode_CallVoid(self, other, GameFn::draw_set_colour, {RValue_MakeReal(kColourBlack)});
    ZK_GAME_LINE(4);
    GameCode_CallVoid(self, other, GameFn::draw_text,
                      {RValue_MakeReal(RoomHalf(self, GameBuiltinVar::room_width)),
                       RValue_MakeReal(RoomHalf(self, GameBuiltinVar::room_height) + kShadowDrop), prompt});
    ZK_GAME_LINE(5);
    GameCode_CallVoid(self, other, GameFn::draw_set_colour, {RValue_MakeReal(kColourWhite)});
    ZK_GAME_LINE(6);
    GameCode_CallVoid(self, other, GameFn::draw_text,
                      {RValue_MakeReal(RoomHalf(self, GameBuiltinVar::room_width)),
                       RValue_MakeReal(RoomHalf(self, GameBuiltinVar::room_height)), prompt});
}

void vls_Object_obj_HTML5PAD_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_HTML5PAD_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}
