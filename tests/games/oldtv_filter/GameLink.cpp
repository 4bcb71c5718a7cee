// The oldtv_filter test program: the game's own compiled units (the old-TV
// filter's scripts and preset objects, from zk_game_units) followed by the
// probe units, which paint a known picture and read the window back (see
// OldTvFilterProbe.h). The filter's engine-form shader calls are wrapped so
// that bench mode can time each pass.
#include "game/GameCode.h"
#include "games/oldtv_filter/OldTvFilterProbeUnits.h"

#include <cstdint>

namespace
{

GameEngineCalls s_Engine = {};

void TimedShaderSet(int32_t shader)
{
    OldTvProbe_PassBegin(shader);
    s_Engine.shaderSet(shader);
}

void TimedShaderReset()
{
    s_Engine.shaderReset();
    OldTvProbe_PassEnd();
}

#define ZK_OLDTV_PROBE_UNIT(function, unitName)                                                                        \
    void Unit_##function(CInstance* self, CInstance* other)                                                            \
    {                                                                                                                  \
        ZK_GAME_UNIT(unitName);                                                                                        \
        ZK_GAME_LINE(1);                                                                                               \
        function(self, other);                                                                                         \
    }
ZK_OLDTV_PROBE_UNITS(ZK_OLDTV_PROBE_UNIT)
#undef ZK_OLDTV_PROBE_UNIT

#define ZK_OLDTV_PROBE_ROW(function, unitName) {unitName, CompiledFunction_FromEvent(Unit_##function), nullptr},
const CompiledCodeEntry s_ProbeUnits[] = {ZK_OLDTV_PROBE_UNITS(ZK_OLDTV_PROBE_ROW)};
#undef ZK_OLDTV_PROBE_ROW

static_assert(sizeof(s_ProbeUnits) / sizeof(s_ProbeUnits[0]) == kOldTvProbeUnitCount);

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    GameCode_ResetEngineCalls();
    s_Engine = GameCode_EngineCalls();
    GameCode_EngineCalls().shaderSet = TimedShaderSet;
    GameCode_EngineCalls().shaderReset = TimedShaderReset;
    return GameCode_FillLinkRecordWithUnits(record, s_ProbeUnits, kOldTvProbeUnitCount);
}
