// The timeline table as the event dispatch, the step's timeline phase and
// the asset lookups see it, through the hooks the wiring installs.
#include "Files/Run/Event.h"
#include "Files/TimeLine/TimeLine.h"

bool TimeLine_GetMoment(int32_t index, int32_t moment, TimelineMomentEvent* out)
{
    const CTimeLine* timeline = TimeLine_Get(index);
    if (timeline == nullptr || moment < 0 || moment >= timeline->GetMomentCount())
        return false;
    const TimeLineMomentCode code = timeline->GetEvent(moment);
    out->time = timeline->GetMomentTime(moment);
    out->scriptIndex = code.kind == TimeLineMomentCode::Kind::Script ? code.script : -1;
    out->event = code.kind == TimeLineMomentCode::Kind::Handler ? code.handler : nullptr;
    return code.kind != TimeLineMomentCode::Kind::None;
}

int32_t TimeLine_MomentCountOf(int32_t index)
{
    const CTimeLine* timeline = TimeLine_Get(index);
    return timeline != nullptr ? timeline->GetMomentCount() : 0;
}

int32_t TimeLine_MomentTimeOf(int32_t index, int32_t moment)
{
    const CTimeLine* timeline = TimeLine_Get(index);
    return timeline != nullptr ? timeline->GetMomentTime(moment) : 0;
}

const char* TimeLine_NameOrNull(int32_t index)
{
    return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
}
