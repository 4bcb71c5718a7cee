// The nine preset objects: each Create writes the defaults, its own column
// of the parameter table and runs the set-up; the base's Draw (8, 75), which
// every preset inherits, runs the draw pass. Every pre-create only runs the
// inherited event.
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/OldTvFilter/OldTvFilterParams.h"

namespace
{

// Sprite index meaning "no sprite".
constexpr double kNoSprite = -1;

// The shared body of the Create events. The order matters: defaults first, then the preset's cells
// over them, then the set-up with the final values in place. The preset is used as a column index,
// so it must be below kFilterPresetCount.
void PresetCreate(CInstance* self, CInstance* other, StackTraceScope& frame, FilterPreset preset)
{
    int32_t line = 0;
    frame.SetLine(++line);
    // Must come before the loop, or the defaults would overwrite the preset. It also supplies the
    // values for kept cells: Tube_Only skips noise_pattern, for instance, but writes 0 to
    // noise_enabled.
    GameCode_ScriptExecute(self, other, GameFn::scr_OLDTVFilter_Settings);
    for (const FilterParamRow& row : kFilterParams)
    {
        const double cell = row.presetValue[preset];
        if (!FilterParam_IsWritten(cell))
            continue;
        // Advanced only after the skip test, so kept cells use up no line number.
        frame.SetLine(++line);
        FilterParam_Write(self, other, row, cell);
    }
    frame.SetLine(++line);
    GameCode_ScriptExecute(self, other, GameFn::scr_OLDTVFilter_Setup);
}

} // namespace

// The object name is pasted into the function name and quoted into the unit name, so it must be
// spelled exactly as the object is. ZK_GAME_UNIT provides the zkGameUnitFrame passed on here.
#define ZK_FILTER_PRESET_CREATE(object, preset)                                                                        \
    void vls_Object_##object##_Create_0(CInstance* self, CInstance* other)                                             \
    {                                                                                                                  \
        ZK_GAME_UNIT("vls_Object_" #object "_Create_0");                                                               \
        PresetCreate(self, other, zkGameUnitFrame, preset);                                                            \
    }

#define ZK_FILTER_PRE_CREATE(object)                                                                                   \
    void vls_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)                                          \
    {                                                                                                                  \
        ZK_GAME_UNIT("vls_Object_" #object "_PreCreate_0");                                                            \
        ZK_GAME_LINE(1);                                                                                               \
        GameCode_EventInherited(self, other);                                                                          \
    }

// Each object is paired with its column by hand; a wrong enumerator would still compile and give
// the object another preset's look.
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_PresetBase, kFilterPresetBase)
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_BW, kFilterPresetBW)
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_Composite, kFilterPresetComposite)
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_RGB, kFilterPresetRGB)
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_SVideo, kFilterPresetSVideo)
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_VHS, kFilterPresetVHS)
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_Scanline_Only, kFilterPresetScanlineOnly)
ZK_FILTER_PRESET_CREATE(obj_OLDTVFilter_Tube_Only, kFilterPresetTubeOnly)

ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_PresetBase)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_BW)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_Composite)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_RGB)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_SVideo)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_VHS)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_Scanline_Only)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_Tube_Only)
ZK_FILTER_PRE_CREATE(obj_OLDTVFilter_Logo)

void vls_Object_obj_OLDTVFilter_PresetBase_Draw_75(CInstance* self, CInstance* other)
{
    ZK_GAME_UNIT("vls_Object_obj_OLDTVFilter_PresetBase_Draw_75");
    ZK_GAME_LINE(1);
    // Repeated at each draw, so a sprite assigned to the instance in the meantime is cleared
    // before the filter runs.
    GameCode_SetBuiltin(self, GameBuiltinVar::sprite_index, RValue_MakeReal(kNoSprite));
    ZK_GAME_LINE(2);
    // Takes its settings from the globals the Create event wrote, not from the instance. With two
    // presets alive, both draw with the values written last.
    GameCode_ScriptExecute(self, other, GameFn::scr_OLDTVFilter_Draw);
}
