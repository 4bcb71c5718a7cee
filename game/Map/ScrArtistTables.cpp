// scr_artistArrayOverworld and scr_artistURLArrayOverworld: each returns a new
// array of the 128 overworld names (or links), row by row, built in one call
// of the array-literal built-in; and the global bodies of their files.
#include "Files/Code/Calls.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/ContributorTables.h"
#include "game/Map/GameConstants.h"

namespace
{

using ScreenConstant = const RValue* (*)(int32_t k);

// The array literal of the 128 constants: the built-in takes raw copies, the
// constants keep their own references.
void NewScreenArray(CInstance* self, CInstance* other, RValue* result, ScreenConstant constant)
{
    RValue* args[kOverworldScreenCount];
    for (int32_t k = 0; k < kOverworldScreenCount; ++k)
        args[k] = const_cast<RValue*>(constant(k));
    Code_CallBuiltin(self, other, result, kOverworldScreenCount, GameFn::NewVLSArray.id, args);
}

} // namespace

RValue* vls_Script_scr_artistArrayOverworld(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_scr_artistArrayOverworld");
    ZK_GAME_LINE(1);
    *result = RValue_MakeUndefined();
    NewScreenArray(self, other, result, &GameConst_OverworldName);
    return result;
}

RValue* vls_Script_scr_artistURLArrayOverworld(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_scr_artistURLArrayOverworld");
    ZK_GAME_LINE(1);
    *result = RValue_MakeUndefined();
    NewScreenArray(self, other, result, &GameConst_OverworldLink);
    return result;
}

RValue* vls_GlobalScript_scr_artistArrayOverworld(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_GlobalScript_scr_artistArrayOverworld");
    ZK_GAME_LINE(1);
    GameCode_BindGlobalMethod(GameVar::scr_artistArrayOverworld, &vls_Script_scr_artistArrayOverworld, nullptr);
    *result = RValue_MakeUndefined();
    return result;
}

RValue* vls_GlobalScript_scr_artistURLArrayOverworld(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_GlobalScript_scr_artistURLArrayOverworld");
    ZK_GAME_LINE(1);
    GameCode_BindGlobalMethod(GameVar::scr_artistURLArrayOverworld, &vls_Script_scr_artistURLArrayOverworld, nullptr);
    *result = RValue_MakeUndefined();
    return result;
}
