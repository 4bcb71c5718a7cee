// obj_dungeon, the boss-room picture shown inside a dungeon, and
// obj_artistData, the record of one overworld screen (its variables are
// written by the controller; the object has no behaviour of its own).
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"

namespace
{

constexpr double kColourBlack = 0x000000;
// Larger than the 480 x 270 room: the black covers everything drawn before.
constexpr double kCoverRight = 700;
constexpr double kCoverBottom = 500;
constexpr bool kFilled = false;

} // namespace

void vls_Object_obj_dungeon_Draw_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_dungeon_Draw_0");
    ZK_GAME_LINE(1);
    GameCode_CallVoid(self, other, GameFn::draw_set_colour, {RValue_MakeReal(kColourBlack)});
    ZK_GAME_LINE(2);
    GameCode_CallVoid(self, other, GameFn::draw_rectangle,
                      {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(kCoverRight),
                       RValue_MakeReal(kCoverBottom), RValue_MakeBool(kFilled)});
    ZK_GAME_LINE(3);
    GameCode_CallVoid(self, other, GameFn::draw_self, {});
}

void vls_Object_obj_dungeon_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_dungeon_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}

void vls_Object_obj_artistData_PreCreate_0(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_artistData_PreCreate_0");
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}
