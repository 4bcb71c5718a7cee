// obj_name: the box below the map that holds the contributor's name. It
// tells the controller's draw whether the mouse is over it, and a click on it
// opens the contributor's link through the controller.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/Variables.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"

namespace
{

double BuiltinReal(CInstance* self, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetBuiltin(self, variable);
    return RValue_ToReal(&value.value);
}

int Compare(double a, double b)
{
    const RValue left = RValue_MakeReal(a);
    const RValue right = RValue_MakeReal(b);
    return RValue_Compare(&left, &right, false, Math_Epsilon);
}

// [start, start + size): the box is tested from the instance's position,
// whatever its sprite's origin.
bool Within(double point, double start, double size)
{
    return Compare(point, start) >= 0 && Compare(point, start + size) < 0;
}

// Calls the method `holder` keeps in `method` (`holder` names an instance or
// a struct).
void CallMethodOf(CInstance* self, CInstance* other, const RValue& holder, const NameRef& method)
{
    HeldValue function;
    Variable_GetFromValue(&holder, method.id, kArrayWholeValueIndex, &function.value, false, false);
    HeldValue result;
    result.value = GameCode_CallMethodValue(self, other, function.value, {});
}

} // namespace

void vls_Object_obj_name_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_name_Create_0");
    ZK_GAME_LINE(1);
    GameCode_SetGlobalBool(GameVar::mouse_over_name, false);
    ZK_GAME_LINE(2);
    HeldValue method;
    RValue_NewMethod(&method.value, &vls_Script_pressed_vls_Object_obj_name_Create_0, self);
    GameCode_SetInstanceVariable(self, GameVar::pressed, method.value);
}

void vls_Object_obj_name_Step_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_name_Step_0");
    ZK_GAME_LINE(1);
    const bool over = Within(BuiltinReal(self, GameBuiltinVar::mouse_x), BuiltinReal(self, GameBuiltinVar::x),
                             BuiltinReal(self, GameBuiltinVar::sprite_width)) &&
                      Within(BuiltinReal(self, GameBuiltinVar::mouse_y), BuiltinReal(self, GameBuiltinVar::y),
                             BuiltinReal(self, GameBuiltinVar::sprite_height));
    GameCode_SetGlobalBool(GameVar::mouse_over_name, over);
}

void vls_Object_obj_name_Mouse_4(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_name_Mouse_4");
    ZK_GAME_LINE(1);
    HeldValue pressed;
    pressed.value = GameCode_GetInstanceVariable(self, GameVar::pressed);
    HeldValue result;
    result.value = GameCode_CallMethodValue(self, other, pressed.value, {});
}

void vls_Object_obj_name_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_name_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}

RValue* vls_Script_pressed_vls_Object_obj_name_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                        RValue**)
{
    ZK_GAME_UNIT("vls_Script_pressed_vls_Object_obj_name_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    HeldValue ctrl;
    ctrl.value = GameCode_GetInstanceVariable(self, GameVar::ctrl);
    CallMethodOf(self, other, ctrl.value, GameVar::pressOnArtist);
    return result;
}
