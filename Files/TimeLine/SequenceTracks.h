// The instance and audio tracks' part of evaluation.
#pragma once

// Sets the evaluateInstanceTrack and evaluateAudioTrack members of the
// evaluation services (SequenceEvaluate.h) to the sequence instance's
// instance-track and audio-track evaluation, keeping the other members.
void SequenceTracks_InstallEvalServices();
