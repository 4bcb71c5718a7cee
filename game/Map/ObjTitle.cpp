// obj_title: the title in the middle of the room. Enter, Space or a click on
// it leaves the title for the overworld through its fnc_map method, which
// starts the overworld on the controller and then removes the title.
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/CtrlShared.h"

namespace
{

// Below the button row, whose depth is the controller's bzSpacing.
constexpr double kTitleDepth = 0;

// The key and click events hold nothing but `fnc_map()`.
void CallOwnFncMap(CInstance* self)
{
    GameCode_CallOwnMethod(self, GameVar::fnc_map, {});
}

} // namespace

void vls_Object_obj_title_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_title_Create_0");
    ZK_GAME_LINE(1);
    GameCode_SetBuiltin(self, GameBuiltinVar::depth, RValue_MakeReal(kTitleDepth));
    ZK_GAME_LINE(2);
    GameCode_BindInstanceMethod(self, GameVar::fnc_map, &vls_Script_fnc_map_vls_Object_obj_title_Create_0);
}

RValue* vls_Script_fnc_map_vls_Object_obj_title_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                         RValue**)
{
    ZK_GAME_UNIT("vls_Script_fnc_map_vls_Object_obj_title_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    Ctrl_CallMethod(self, GameVar::fnc_start, {});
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
