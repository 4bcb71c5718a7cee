/*
 * Connects instance and audio tracks to the evaluation services: two small functions pass each
 * call on to its sequence instance, doing nothing without one, and the installer puts them into a
 * copy of the current services.
 */
#include "Files/TimeLine/SequenceTracks.h"

#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvaluate.h"

namespace
{

void EvaluateInstanceTrack(const SequenceTrackEvalCall& call)
{
    if (call.instance != nullptr)
        call.instance->EvaluateInstanceTrack(call);
}

void EvaluateAudioTrack(const SequenceTrackEvalCall& call)
{
    if (call.instance != nullptr)
        call.instance->EvaluateAudioTrack(call);
}

} // namespace

void SequenceTracks_InstallEvalServices()
{
    SequenceEvalServices services = SequenceEval_Services();
    services.evaluateInstanceTrack = EvaluateInstanceTrack;
    services.evaluateAudioTrack = EvaluateAudioTrack;
    SequenceEval_SetServices(&services);
}
