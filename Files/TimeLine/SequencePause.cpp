// Pausing and resuming a sequence instance: its voices pause with it and its
// object instances are let go; evaluation drives them again once it plays.
#include "Files/Sound/AudioVoice.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceTracksInternal.h"

void CSequenceInstance::Pause()
{
    if (paused)
        return;
    paused = true;
    for (auto& entry : audioMap.map)
    {
        const int32_t voice = entry.value.voice;
        if (voice != kSequenceNoVoice && !Audio_IsPaused(voice))
            Audio_PauseSound(voice);
    }
    SetInstancesOwner(nullptr);
}

void CSequenceInstance::Resume()
{
    if (!paused)
        return;
    paused = false;
    for (auto& entry : audioMap.map)
    {
        const int32_t voice = entry.value.voice;
        if (voice != kSequenceNoVoice && Audio_IsPaused(voice))
            Audio_ResumeSound(voice);
    }
}
