// The voices of audio tracks: one emitter per key (made when the sequence
// instance is first stepped), a voice while the key is active, restarted
// when the head turns, and stopped, paused or freed with the instance.
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Support/Matrix.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceTrackWalk.h"
#include "Files/TimeLine/SequenceTracksInternal.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kAudioTrackPriority = 1.0;
// playbackMode of an audio key that loops its sound.
constexpr int32_t kAudioKeyLoops = 0;

int32_t SignOf(float direction)
{
    return direction < 0.0f ? -1 : 1;
}

void Stop(SequenceAudioEntry* entry)
{
    if (entry->voice != kSequenceNoVoice)
        Audio_StopSound(entry->voice);
    entry->voice = kSequenceNoVoice;
}

// Where in the key the head is, in seconds of the sound.
double OffsetSeconds(const SequenceTrackEvalCall& call, const Keyframe<int>* keyframe)
{
    double offset = call.direction > 0.0f ? double(call.head) - keyframe->frame
                                          : std::max(0.0, double(keyframe->frame) + keyframe->length - 1.0 - call.head);
    const double framesPerSecond = double(call.sequence->playbackSpeed) * call.instance->speedScale;
    if (framesPerSecond > 0.0)
        offset /= framesPerSecond;
    return std::isfinite(offset) ? offset : 0.0;
}

// The active key's voice: restarted when the head turned against it, started
// when there is none. False when no voice could be started.
bool KeepPlaying(SequenceAudioEntry* entry, const SequenceTrackEvalCall& call, const Keyframe<int>* keyframe,
                 const CAudioTrackKey* key)
{
    if (entry->voice != kSequenceNoVoice &&
        (float(entry->direction) * call.direction <= 0.0f || (call.head - call.lastHead) * entry->direction <= 0.0f))
        Stop(entry);
    if (entry->voice != kSequenceNoVoice)
        return true;
    entry->direction = SignOf(call.direction);
    const double loop = key->playbackMode == kAudioKeyLoops ? 1.0 : 0.0;
    entry->voice = Audio_PlaySound(entry->emitter, key->soundIndex, loop, kAudioTrackPriority);
    if (entry->voice == kSequenceNoVoice)
        return false;
    Audio_SetTrackPos(entry->voice, OffsetSeconds(call, keyframe));
    return true;
}

// The emitter's gain, pitch and position from the node. Set before a voice
// starts on it, so a new voice is never heard at the emitter's old gain.
void Steer(const SequenceAudioEntry& entry, const SequenceTrackEvalCall& call)
{
    const float gain = call.node->gain * call.instance->volume * call.sequence->volume;
    Audio_EmitterGain(entry.emitter, gain);
    Audio_EmitterPitch(entry.emitter, call.node->pitch);
    Audio_EmitterPosition(entry.emitter, call.world->m[12], call.world->m[13], 0.0f);
}

} // namespace

void CSequenceInstance::CreateAudioEmitters(CSequenceBaseTrack* firstTrack)
{
    SequenceTrackWalk(firstTrack,
                      [this](CSequenceBaseTrack* track)
                      {
                          if (track->type != kTrackTypeAudio)
                              return;
                          SequenceTrackWalk_ForEachKey<CAudioTrackKey>(
                              track,
                              [this](int32_t, Keyframe<CAudioTrackKey*>*, CAudioTrackKey* key)
                              {
                                  const TrackPath path = TrackPathStack_Current();
                                  if (key->soundIndex == -1 || audioMap.Find(path) != nullptr)
                                      return;
                                  const int32_t emitter = Audio_CreateEmitter();
                                  if (emitter == kSequenceNoEmitter)
                                      return;
                                  if (!audioMap.Insert(path, SequenceAudioEntry{kSequenceNoVoice, 1, emitter}))
                                      Audio_FreeEmitter(emitter);
                              });
                      });
}

void CSequenceInstance::EvaluateAudioTrack(const SequenceTrackEvalCall& call)
{
    TrackEvalNode* node = call.node;
    node->asset1.index = kSequenceNoEmitter;
    node->asset2.index = kSequenceNoVoice;
    auto* store = dynamic_cast<CKeyFrameStore<CAudioTrackKey*>*>(call.track->GetLinkedKeyframeStore());
    if (store == nullptr || call.sequence == nullptr || call.world == nullptr)
        return;
    int32_t active = kKeyframeNoIndex;
    if (store->count > 0 && !finished && !paused && call.track->IsVisible() && std::isfinite(call.head))
        active = store->FindKeyframeAt(call.head, call.sequence->length);
    bool stopped = false;
    SequenceTrackWalk_ForEachKey<CAudioTrackKey>(
        call.track,
        [&](int32_t index, Keyframe<CAudioTrackKey*>* keyframe, CAudioTrackKey* key)
        {
            auto* entry = audioMap.Find(TrackPathStack_Current());
            if (entry == nullptr || stopped)
                return;
            if (index != active)
            {
                Stop(&entry->value);
                return;
            }
            Steer(entry->value, call);
            if (!KeepPlaying(&entry->value, call, keyframe, key))
            {
                node->asset1.index = entry->value.emitter;
                stopped = true;
                return;
            }
            node->asset1.index = entry->value.emitter;
            node->asset2.index = entry->value.voice;
        });
}

void CSequenceInstance::StopAudio()
{
    for (auto& entry : audioMap.map)
        Stop(&entry.value);
}

void CSequenceInstance::ClearAudio()
{
    for (auto& entry : audioMap.map)
    {
        if (entry.value.emitter == kSequenceNoEmitter)
            continue;
        Stop(&entry.value);
        Audio_FreeEmitter(entry.value.emitter);
        entry.value.emitter = kSequenceNoEmitter;
    }
}
