// Shared by the instance-track, audio-track and pause files.
#pragma once

#include <cstdint>

class CInstance;
class CSequenceInstance;

// Values of the entries' handles.
constexpr int32_t kSequenceNoInstance = -1;
constexpr int32_t kSequenceNoObject = -1;
constexpr int32_t kSequenceNoVoice = -1;
constexpr int32_t kSequenceNoEmitter = -1;
// replaceObject of SpawnTrackInstances that matches every key; replacements
// from this value on are instance ids, below it object indices.
constexpr int32_t kSequenceReplaceEveryKey = -3;
constexpr int32_t kSequenceReplacementInstanceBase = 10000;
// What an instance track's node holds as its instance while no key shows one.
constexpr int32_t kSequenceNodeNoInstance = -4;

// The instance of that id when it exists and is not marked destroyed; null
// otherwise (also for -1).
CInstance* SequenceTracks_FindInstance(int32_t instanceId);
// Drives the instance by `owner` (flag 0x20000 and the owner link, recorded
// for the collector), or releases it when `owner` is null.
void SequenceTracks_SetOwner(CInstance* instance, CSequenceInstance* owner);

// What instance tracks read of the layer element that shows a sequence
// instance: its changed-properties word, colour and alpha, and its layer's
// offsets. Without such an element in the current room: word 0, opaque
// white, no offsets.
struct SequenceElementView
{
    uint32_t changed;
    uint32_t colour; // blend in the low 24 bits
    float alpha;
    float layerX, layerY;
};
SequenceElementView SequenceTracks_ElementOf(const CSequenceInstance* instance);
