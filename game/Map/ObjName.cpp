// obj_name: the box below the map that holds the contributor's name. It
// tells the controller's draw whether the mouse is over it, and a click on it
// opens the contributor's link through the controller.
#include "Files/Code/ArgReaders.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/CtrlShared.h"

namespace
{

// [start, start + size): the box is tested from the instance's position,
// whatever its sprite's origin.
bool Within(double point, double start, double size)
{
    return GameCode_CompareReal(point, start) >= 0 && GameCode_CompareReal(point, start + size) < 0;
}

} // namespace

void vls_Object_obj_name_Create_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_name_Create_0");
    ZK_GAME_LINE(1);
    GameCode_SetGlobalBool(GameVar::mouse_over_name, false);
    ZK_GAME_LINE(2);
    GameCode_BindInstanceMethod(self, GameVar::pressed, &vls_Script_pressed_vls_Object_obj_name_Create_0);
}

void vls_Object_obj_name_Step_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_name_Step_0");
    ZK_GAME_LINE(1);
    const bool over =
        Within(GameCode_BuiltinReal(self, GameBuiltinVar::mouse_x), GameCode_BuiltinReal(self, GameBuiltinVar::x),
               GameCode_BuiltinReal(self, GameBuiltinVar::sprite_width)) &&
        Within(GameCode_BuiltinReal(self, GameBuiltinVar::mouse_y), GameCode_BuiltinReal(self, GameBuiltinVar::y),
               GameCode_BuiltinReal(self, GameBuiltinVar::sprite_height));
    GameCode_SetGlobalBool(GameVar::mouse_over_name, over);
}

void vls_Object_obj_name_Mouse_4(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_name_Mouse_4");
    ZK_GAME_LINE(1);
    GameCode_CallOwnMethod(self, GameVar::pressed, {});
}

void vls_Object_obj_name_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_name_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}

RValue* vls_Script_pressed_vls_Object_obj_name_Create_0(CInstance* self, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_pressed_vls_Object_obj_name_Create_0");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    Ctrl_CallMethod(self, GameVar::pressOnArtist, {});
    return result;
}
