// obj_title: the title in the middle of the room. Enter, Space or a click on
// it leaves the title for the overworld through its fnc_map method, which
// starts the overworld on the controller and then removes the title.
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"

namespace
{

// Below the button row, whose depth is the controller's bzSpacing.
constexpr double kTitleDepth = 0;

// `ctrl.<method>()`: the member is read through the value ctrl holds (an
// instance id or an instance), so a missing controller or method fails as a
// script's member read does.
void CallControllerMethod(CInstance* self, const NameRef& method)
{
    HeldValue ctrl;
    ctrl.value = GameCode_GetInstanceVariable(self, GameVar::ctrl);
    HeldValue callee;
    Variable_GetFromValue(&ctrl.value, method.id, kArrayWholeValueIndex, &callee.value, false, false);
    HeldValue result;
    result.value = GameCode_CallMethodValue(self, self, callee.value, {});
}

// The key and click events hold nothing but `fnc_map()`.
void CallOwnFncMap(CInstance* self)
{
    HeldValue method;
    method.value = GameCode_GetInstanceVariable(self, GameVar::fnc_map);
    HeldValue result;
    result.value = GameCode_CallMethodValue(self, self, method.value, {});
}

} // namespace

void vls_Object_obj_title_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_title_Create_0");
    ZK_GAME_LINE(1);
    GameCode_SetBuiltin(self, GameBuiltinVar::depth, RValue_MakeReal(kTitleDepth));
    ZK_GAME_LINE(2);
    HeldValue method;
    RValue_NewMethod(&method.value, &vls_Script_fnc_map_vls_Object_obj_title_Create_0, self);
    GameCode_SetInstanceVariable(self, GameVar::fnc_map, method.value);
}

RValue* vls_Script_fnc_map_vls_Object_obj_title_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                         RValue**)
{
    ZK_GAME_UNIT("vls_Script_fnc_map_vls_Object_obj_title_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    CallControllerMethod(self, GameVar::fnc_start);
    ZK_GAME_LINE(2);
    GameCode_CallVoid(self, other, GameFn::instance_destroy, {});
    return result;
}

void vls_Object_obj_title_Mouse_4(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_title_Mouse_4");
    ZK_GAME_LINE(1);
    CallOwnFncMap(self);
}

void vls_Object_obj_title_KeyPress_13(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_title_KeyPress_13");
    ZK_GAME_LINE(1);
    CallOwnFncMap(self);
}

void vls_Object_obj_title_KeyPress_32(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_title_KeyPress_32");
    ZK_GAME_LINE(1);
    CallOwnFncMap(self);
}

void vls_Object_obj_title_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_title_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}
