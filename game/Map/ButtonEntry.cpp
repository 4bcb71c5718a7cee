// obj_entryButton (object 23): the button on an entrance screen that enters
// its dungeon and, pressed again, leaves it. Enter (13) and C (67) press it
// as the mouse does. It turns half a turn at every press and plays no click;
// the controller's `entry` and `returnToMap` make the sounds.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/BtnPress.h"
#include "game/Map/CtrlShared.h"

namespace
{

constexpr double kHalfTurn = 180;
// `entry` takes one argument, which it does not read.
constexpr double kEntryArgument = 0;

} // namespace

void vls_Object_obj_entryButton_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_entryButton_Create_0");
    ZK_GAME_LINE(1);
    GameCode_SetInstanceVariable(self, GameVar::entered, RValue_MakeBool(false));
    ZK_GAME_LINE(2);
    GameCode_BindInstanceMethod(self, GameVar::press, &vls_Script_press_vls_Object_obj_entryButton_Create_0);
}

// Leaving ends in the controller's `posCheck`, which replaces this button by
// a fresh one; the flag written afterwards lands on the old instance.
RValue* vls_Script_press_vls_Object_obj_entryButton_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                                             RValue**)
{
    ZK_GAME_UNIT("vls_Script_press_vls_Object_obj_entryButton_Create_0");
    Button_Grow(zkGameUnitFrame, 1, self);
    ZK_GAME_LINE(3);
    {
        HeldValue angle;
        angle.value = GameCode_GetBuiltin(self, GameBuiltinVar::image_angle);
        GameCode_SetBuiltin(self, GameBuiltinVar::image_angle,
                            RValue_MakeReal(RValue_ToReal(&angle.value) + kHalfTurn));
    }
    ZK_GAME_LINE(4);
    HeldValue entered;
    entered.value = GameCode_GetInstanceVariable(self, GameVar::entered);
    if (!RValue_ToBool(&entered.value))
    {
        ZK_GAME_LINE(5);
        Ctrl_CallMethod(self, GameVar::entry, {RValue_MakeReal(kEntryArgument)});
        ZK_GAME_LINE(6);
        GameCode_SetInstanceVariable(self, GameVar::entered, RValue_MakeBool(true));
    }
    else
    {
        ZK_GAME_LINE(8);
        Ctrl_CallMethod(self, GameVar::returnToMap, {});
        ZK_GAME_LINE(9);
        GameCode_SetInstanceVariable(self, GameVar::entered, RValue_MakeBool(false));
    }
    *result = RValue_MakeUndefined();
    return result;
}

ZK_BUTTON_EVENT_UNITS(obj_entryButton, 13)
ZK_BUTTON_PRESS_EVENT_UNIT(obj_entryButton, KeyPress_67)
