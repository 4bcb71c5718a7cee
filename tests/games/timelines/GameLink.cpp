// The compiled units of the timelines test program. The game data holds one
// timeline, "tl_clock", with moments at steps 2, 5, 7 (no code) and 9, two
// sequences, two curves and a sprite with a sequence of its own; the Create
// event of obj_clock logs how the timeline, the sequences and the curves are
// found ("timelines: <name> type <asset type> index <index>") and the
// sprite's playback, gives the instance the timeline and starts it. Each moment logs its step with the
// instance's timeline position at that time and the Step events seen so far,
// as "timelines: moment <step> at position <p> after <n> steps"; the moment
// at step 9 ends the game.
#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>

namespace
{

constexpr double kClockTimeline = 0.0;

int32_t s_Steps = 0;

void LogAsset(const char* name)
{
    g_pConsole->Output("timelines: %s type %g index %g\n", name, Number("asset_get_type", {name}),
                       Number("asset_get_index", {name}));
}

void Clock_Create(CInstance* self, CInstance*)
{
    for (const char* name : {"seq_intro", "seq_quiet", "curve_flat", "curve_ease", "seq_none", "spr_clock_sequence"})
        LogAsset(name);
    g_pConsole->Output("timelines: sprite speed %g type %g\n", Number("sprite_get_speed", {0.0}),
                       Number("sprite_get_speed_type", {0.0}));
    g_pConsole->Output("timelines: index of tl_clock %g\n", Number("asset_get_index", {"tl_clock"}));
    g_pConsole->Output("timelines: name of 0 %s\n", Text("timeline_get_name", {kClockTimeline}).c_str());
    g_pConsole->Output("timelines: size of 0 %g\n", Number("timeline_size", {kClockTimeline}));
    PathTimelineState* state = self->GetOrCreatePathTimeline();
    state->timelineIndex = static_cast<int32_t>(kClockTimeline);
    self->instanceFlags |= kInstanceFlagTimelineRunning;
}

void Clock_Step(CInstance*, CInstance*)
{
    s_Steps++;
}

void LogMoment(CInstance* self, int32_t step)
{
    g_pConsole->Output("timelines: moment %d at position %g after %d steps\n", static_cast<int>(step),
                       static_cast<double>(self->pathTimeline->timelinePosition), static_cast<int>(s_Steps));
}

void Moment_Two(CInstance* self, CInstance*)
{
    LogMoment(self, 2);
}

void Moment_Five(CInstance* self, CInstance*)
{
    LogMoment(self, 5);
}

void Moment_Nine(CInstance* self, CInstance*)
{
    LogMoment(self, 9);
    EndGame(0.0);
}

ZK_EVENT_UNIT(Clock_Create)
ZK_EVENT_UNIT(Clock_Step)
ZK_EVENT_UNIT(Moment_Two)
ZK_EVENT_UNIT(Moment_Five)
ZK_EVENT_UNIT(Moment_Nine)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Clock_Create), ZK_UNIT_ROW(Clock_Step),  ZK_UNIT_ROW(Moment_Two),
    ZK_UNIT_ROW(Moment_Five),  ZK_UNIT_ROW(Moment_Nine),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "timelines");
}
