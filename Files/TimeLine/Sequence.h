// Sequences and sequence instances.
//
// A sequence is an asset: a tree of tracks, its message-event and moment
// keyframes, and how it plays (loop mode, speed, length). A sequence
// instance is one playing copy, shown by a layer element: its play head, its
// evaluation nodes, and the object instances and audio voices its tracks
// started, each found by the track path of its key.
//
// Both live in the sequence registry's tables (SequenceManager.h) as
// permanent roots of the collector until they are destroyed.
#pragma once

#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/SequenceBase.h"
#include "Files/TimeLine/TrackPathMap.h"

#include <cstdint>
#include <vector>

class CSequenceBaseTrack;
class TrackEvalNode;
struct GameDataReader;
struct Matrix;
struct SequenceTrackEvalCall;

// Defaults of a new sequence.
constexpr float kSequenceDefaultSpeed = 30.0f;
constexpr float kSequenceDefaultVolume = 1.0f;
// playbackSpeedType: frames per second, or per game frame.
constexpr int32_t kSequenceSpeedPerSecond = 0;
constexpr int32_t kSequenceSpeedPerFrame = 1;
// Buckets of a sequence's event-handler map, and of an instance's two
// track-path maps, when they are made.
constexpr int32_t kSequenceEventHandlerCapacity = 128;
constexpr int32_t kSequenceInstanceMapCapacity = 8;

// Event index -> function id of the script function bound to it.
using SequenceEventHandlerMap = HashMap<int32_t, int32_t, HashIntKey>;

class CSequence final : public CSequenceBaseClass
{
  public:
    // Object kind 8, script class "Sequence" (with its eight event members),
    // the defaults below and two new empty event keyframe stores.
    CSequence();
    // Frees the name and the event-handler map's entries.
    ~CSequence() override;

    // Marks the two event keyframe stores and every top-level track.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    // Replaces the name with a copy of `text` (null for none); false, with
    // the old name kept, when the copy could not be made.
    bool SetName(const char* text);
    // Puts `track` (null is ignored) at the front of the top-level track list.
    void AddTrack(CSequenceBaseTrack* track);
    // Fills the sequence from the game-data sequence record at file offset
    // `record` (SequenceLoad.h has the layout); nothing for offset 0 or no
    // reader. False, with the reader failed, on bad data: what was read so
    // far stays, and the caller drops the sequence.
    bool Load(GameDataReader* reader, uint32_t record);
    // Applies the loop mode to a head position: play once stops at 0 and at
    // the length (finished when it stops in its direction), loop wraps the
    // head into [0, length), ping-pong mirrors it and turns the direction.
    // `finished` is cleared first; `wrapped` is only ever set.
    void WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const;
    // Queues, as sprite events of `ownerId`, the message keyframes passed
    // between `from` and `to` (SequenceEvents.cpp).
    void CollectMessageEvents(int32_t ownerId, float fps, float speedScale, float direction, float from, float to);
    // The distinct object indices, in first-seen order, of every
    // instance-track key below the sequence (nested sequences, clip masks
    // and sub-tracks included) (SequenceTrackWalk.cpp).
    void GetObjects(std::vector<int32_t>* objects);

    int32_t id;       // slot in the sequence table, -1 outside it
    char* name;       // owned
    int32_t loopmode; // SequenceLoopMode
    float playbackSpeed;
    int32_t playbackSpeedType;
    float length; // in sequence frames
    float xorigin, yorigin;
    float volume;
    bool fromGameData;
    CKeyFrameStore<CMessageEventKey*>* messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey*>* momentKeyframes;
    CSequenceBaseTrack* firstTrack; // the top-level list, through each track's next
    CSequenceBaseTrack* lastTrack;
    int32_t eventHandlerCount;
    SequenceEventHandlerMap eventHandlers;
};

// What an instance keeps per instance-track key: the key, the object index
// to make an instance of (-1 none), the instance made or given (-1 none),
// and whether the sequence made it (and so destroys it).
struct SequenceObjectEntry
{
    CInstanceTrackKey* keyData;
    int32_t objectIndex;
    int32_t instanceId;
    bool own;
};

// What an instance keeps per audio-track key: the voice playing (-1 none),
// the head direction it was started in, and the key's emitter.
struct SequenceAudioEntry
{
    int32_t voice;
    int32_t direction;
    int32_t emitter;
};

class CSequenceInstance final : public CSequenceBaseClass
{
  public:
    // Object kind 9, script class "SequenceInstance", the defaults below and
    // two empty track-path maps.
    CSequenceInstance();
    // Frees both track-path maps (their key paths and entries).
    ~CSequenceInstance() override;

    // Marks the sequence it plays (while in the sequence table), its first
    // evaluation node and the live object instances of its instance map.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Stops the voice and frees the emitter of every audio entry, then frees
    // every entry's key path (after the map's delete callback, when set) and
    // the audio map's entries. It leaves weak references to the destructor.
    void ClearWeakRefs() override;

    // Evaluates the track list from `firstTrack` (tracks of `sequence`) at
    // `head` into the node list held in `*slot`, making the nodes it lacks:
    // per enabled non-parameter track its parameter values, matrix and
    // asset, then its sub-tracks below it. `world` is the matrix the list's
    // nodes are placed in (restored on return); `parentNode` and
    // `parentTrack` are null at the top. A node whose head did not move keeps
    // its values unless `force` is set.
    void EvaluateTrack(CSequence* sequence, float head, float lastHead, float direction, TrackEvalNode** slot,
                       TrackEvalNode* parentNode, Matrix* world, CSequenceBaseTrack* parentTrack,
                       CSequenceBaseTrack* firstTrack, bool force);

    // Whether this step processes the instance: always when its element's
    // changed-properties word is set; else a running instance unless
    // finished, a paused one only before it is spawned.
    bool IsDueForStep(uint32_t changedProperties) const;
    // One step of the head of `sequence` at `fps` game frames per second:
    // lastHeadPosition takes the head, a running unfinished instance moves
    // by direction x speedScale x the frames per step, and the loop mode is
    // applied (wrapped is set from it). Returns whether the wrap finished
    // the play; the caller stores it in `finished` when the step is done.
    // Nothing happens for a null sequence.
    bool AdvanceHead(const CSequence* sequence, float fps);

    // The object instances and voices of instance and audio tracks
    // (SequenceInstanceTracks.cpp, SequenceAudioTracks.cpp). replaceObject:
    // an object index, -1 none, -3 every key; replacement: an object index
    // below 10000, an instance id from 10000, -1 none; layerId -1: depth 0.
    void SpawnTrackInstances(CSequenceBaseTrack* firstTrack, int32_t replaceObject, int32_t replacement,
                             int32_t layerId);
    void CreateAudioEmitters(CSequenceBaseTrack* firstTrack);
    void EvaluateInstanceTrack(const SequenceTrackEvalCall& call);
    void EvaluateAudioTrack(const SequenceTrackEvalCall& call);
    // Drives the live object instances by `owner`, or releases them (null).
    void SetInstancesOwner(CSequenceInstance* owner);
    void StopAudio();
    void ClearObjectInstances();
    void ClearAudio();
    // Pause freezes the head, pauses the voices and releases the instances;
    // Resume resumes the paused voices.
    void Pause();
    void Resume();

    // Queue the message events and moments the head passed this step
    // (SequenceEvents.cpp).
    void CollectMessageEvents(CSequence* sequence, int32_t elementId, float fps);
    void CollectMoments(CSequence* sequence, float fps);

    int32_t id; // slot in the instance table, -1 outside it
    TrackEvalNode* activeTracks;
    int32_t sequence; // id of the sequence played
    float headPosition;
    float lastHeadPosition;
    float headDirection; // +1 forward, -1 backward
    float speedScale;
    float volume;
    bool paused;
    bool finished;
    bool spawned;
    bool wrapped;
    int32_t elementID;
    TrackPathMap<SequenceAudioEntry> audioMap;
    TrackPathMap<SequenceObjectEntry> instanceMap;
};

// interface settled
