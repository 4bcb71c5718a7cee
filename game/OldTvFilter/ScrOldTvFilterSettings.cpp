// scr_OLDTVFilter_Settings: writes every filter parameter's default, in
// table order; and the script file's global body.
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/OldTvFilter/OldTvFilterParams.h"

// Hands each entry of kFilterParams to FilterParam_Write with that entry's own defaultValue and
// returns undefined; the second function binds this one to its global variable.
RValue* vls_Script_scr_OLDTVFilter_Settings(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_scr_OLDTVFilter_Settings");
    for (int32_t i = 0; i < kFilterParamCount; ++i)
    {
        ZK_GAME_LINE(i + 1);
        FilterParam_Write(self, other, kFilterParams[i], kFilterParams[i].defaultValue);
    }
    *result = RValue_MakeUndefined();
    return result;
}

RValue* vls_GlobalScript_scr_OLDTVFilter_Settings(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_GlobalScript_scr_OLDTVFilter_Settings");
    ZK_GAME_LINE(1);
    GameCode_BindGlobalMethod(GameVar::scr_OLDTVFilter_Settings, &vls_Script_scr_OLDTVFilter_Settings, nullptr);
    *result = RValue_MakeUndefined();
    return result;
}
