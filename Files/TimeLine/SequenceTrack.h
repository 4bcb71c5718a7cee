// Tracks: a sequence is a tree of tracks. Each track animates one thing
// through its keyframes, or only groups other tracks. Every track has a
// unique id (never reused) under which the sequence registry's track-id map
// finds it; links between tracks are resolved through that map.
//
// Ownership: a track owns its name, its own-curve array (not the curves), its
// tag map and tags; its keyframe store, children, own curves and linked
// tracks are collected objects kept alive by its Mark. A track leaves the
// track-id map, and its own curves leave the curve table, when the collector
// releases it (ClearWeakRefs on the sweep, or Release), never in the
// destructor, which may run on the collector thread.
#pragma once

#include "Files/Code/GC.h"
#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/SequenceBase.h"
#include "Files/TimeLine/SequenceTypes.h"
#include "Files/TimeLine/TrackTags.h"

#include <cstdint>

class CAnimCurve;
struct GameDataReader;

// The parameter id (subType) that a track's name selects, by the table of
// built-in parameter names (compared without regard to case); 0 for no name
// or any other name.
int32_t SequenceTrack_SubTypeForName(const char* name);

class CSequenceBaseTrack : public CSequenceBaseClass
{
  public:
    // Frees the name, the own-curve array (never the curves) and every tag
    // with the tag map.
    ~CSequenceBaseTrack() override;

    // Marks the own curves, the parent, the sub-tracks, the later siblings,
    // the keyframe store of the last track of the link chain (and the
    // track's own store) and the directly linked track.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Both leave the tables first (see LeaveTables).
    void Release(bool keepSmallMap) override;
    void ClearWeakRefs() override;

    // Gives the track its script class: "SequenceTrack" here; the real,
    // colour and clip-mask tracks have their own.
    virtual void InitScriptClass();
    // Reads the track's keyframe list from the game data at *at into the
    // keyframe store of the end of its link chain, and moves *at past it
    // (SequenceLoad.h has the layout); a type without keys has no list and
    // reads nothing. False, with the reader failed, on bad data.
    virtual bool LoadKeyframes(GameDataReader* reader, uint32_t* at);
    // The address of the track's keyframe-store field, and the store; null
    // for tracks without keys.
    virtual IKeyframeStore** GetKeyframeStoreRef();
    virtual IKeyframeStore* GetKeyframeStore();

    // Replaces the name with a copy of `text` (null for none) and sets the
    // subType from the new name; false, with nothing changed, when the copy
    // could not be made.
    bool SetName(const char* text);

    // Puts `child` (null is ignored) at the front of the sub-track list and
    // makes this track its parent.
    void AddSubTrack(CSequenceBaseTrack* child);
    // The first sub-track, from the front, with that subType; null when none.
    CSequenceBaseTrack* FindSubTrackBySubType(int32_t wanted) const;
    // Appends a curve (null is ignored) to the own curves; false when memory
    // ran out.
    bool AddOwnCurve(CAnimCurve* curve);
    // The first own curve with that id; null when none.
    CAnimCurve* FindOwnCurve(int32_t curveId) const;

    // Tags. AddTag takes the tag (null is refused), deleting a tag of the
    // same type that it replaces; false, with the tag deleted, when the map
    // could not be made.
    bool AddTag(TrackTag* tag);
    TrackTag* FindTag(int32_t tagType) const;
    bool IsVisible() const { return FindTag(kTrackTagInvisible) == nullptr; }
    bool IsEnabled() const { return FindTag(kTrackTagDisable) == nullptr; }
    // Add or remove the invisible (disable) tag; nothing when the state
    // matches already. False when memory ran out.
    bool SetVisible(bool visible);
    bool SetEnabled(bool enabled);

    // The track the link tag names, resolved through the track-id map and
    // cached in the tag once found; null without a link or while the id is
    // not in the map (looked up again on every use).
    CSequenceBaseTrack* GetLinkedTrack();
    // The last track of the link chain from this one: the track itself when
    // it has no link. A chain that returns to a track it passed is cut
    // there: the track whose link leads back counts as unlinked.
    CSequenceBaseTrack* GetLinkChainEnd();
    // The keyframe store of the last track of the link chain, or null.
    IKeyframeStore* GetLinkedKeyframeStore();
    // Its keyframe count, 0 without a store.
    int32_t GetNumKeyframes();

    int32_t id;
    int32_t type; // SequenceTrackType
    char* name;   // owned, may be null
    int32_t subType;
    int32_t traits;
    bool defaultFlag;
    int32_t ownCurveCount;
    int32_t ownCurveCapacity;
    CAnimCurve** ownCurves; // owned array, not the curves
    CSequenceBaseTrack* parent;
    CSequenceBaseTrack* firstChild;
    CSequenceBaseTrack* lastChild;
    TrackTagMap* tags; // owned, null until a tag is needed
    CSequenceBaseTrack* next;
    CSequenceBaseTrack* prev;

  protected:
    // Takes the next track id and enters the track in the track-id map.
    explicit CSequenceBaseTrack(int32_t trackType);

    // Own curves out of the curve table, the id out of the track-id map.
    void LeaveTables();
    // The link chain's end found without caching anything (for marking).
    CSequenceBaseTrack* PeekLinkChainEnd() const;
    CSequenceBaseTrack* PeekLinkedTrack() const;

  private:
    bool SetFlagTag(int32_t tagType, bool present);
};

// A track with a keyframe store of key class K, made empty with the track.
template <typename K, int32_t Type> class CSequenceKeyedTrack : public CSequenceBaseTrack
{
  public:
    CSequenceKeyedTrack() : CSequenceBaseTrack(Type), keyframeStore(nullptr) { AttachStore(); }

    IKeyframeStore** GetKeyframeStoreRef() override { return &keyframeStore; }
    IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }
    // The store when it is of this track's class, else null.
    CKeyFrameStore<K*>* GetTypedStore() const { return dynamic_cast<CKeyFrameStore<K*>*>(keyframeStore); }

    IKeyframeStore* keyframeStore;

  protected:
    void AttachStore()
    {
        keyframeStore = new CKeyFrameStore<K*>();
        GC_WriteBarrier(this, keyframeStore);
    }
};

#define ZK_KEYED_TRACK(Class, Key, Type)                                                                               \
    class Class final : public CSequenceKeyedTrack<Key, Type>                                                          \
    {                                                                                                                  \
      public:                                                                                                          \
        Class() { InitScriptClass(); }                                                                                 \
    };

ZK_KEYED_TRACK(CSequenceGraphicTrack, CGraphicTrackKey, kTrackTypeGraphic)
ZK_KEYED_TRACK(CSequenceAudioTrack, CAudioTrackKey, kTrackTypeAudio)
ZK_KEYED_TRACK(CSequenceBoolTrack, CBoolTrackKey, kTrackTypeBool)
ZK_KEYED_TRACK(CSequenceStringTrack, CStringTrackKey, kTrackTypeString)
ZK_KEYED_TRACK(CSequenceSequenceTrack, CSequenceTrackKey, kTrackTypeSequence)
ZK_KEYED_TRACK(CSequenceInstanceTrack, CInstanceTrackKey, kTrackTypeInstance)
ZK_KEYED_TRACK(CSequenceTextTrack, CTextTrackKey, kTrackTypeText)
#undef ZK_KEYED_TRACK

class CSequenceSpriteFramesTrack final : public CSequenceKeyedTrack<CSpriteFramesTrackKey, kTrackTypeSpriteFrames>
{
  public:
    CSequenceSpriteFramesTrack() { InitScriptClass(); }

    // The image index at x on the track's own store (links are not
    // followed): the found keyframe's image index, moved towards the next
    // keyframe's image in proportion to x's place between the two frames,
    // or one image further over the keyframe's length for the last one; -1
    // when no keyframe holds x.
    float GetImageIndexAt(float x);
};

// Tracks without keys: groups and the clip-mask family.
#define ZK_PLAIN_TRACK(Class, Type)                                                                                    \
    class Class final : public CSequenceBaseTrack                                                                      \
    {                                                                                                                  \
      public:                                                                                                          \
        Class() : CSequenceBaseTrack(Type) { InitScriptClass(); }                                                      \
    };

ZK_PLAIN_TRACK(CSequenceClipMask_MaskTrack, kTrackTypeClipMaskMask)
ZK_PLAIN_TRACK(CSequenceClipMask_SubjectTrack, kTrackTypeClipMaskSubject)
ZK_PLAIN_TRACK(CSequenceGroupTrack, kTrackTypeGroup)
#undef ZK_PLAIN_TRACK

class CSequenceClipMaskTrack final : public CSequenceBaseTrack
{
  public:
    CSequenceClipMaskTrack();

    // The base track's marking, then, when the track is not linked, its mask
    // and subject tracks.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void InitScriptClass() override;

    // Set the part tracks, recording the reference for the collector.
    void SetMaskTrack(CSequenceBaseTrack* track);
    void SetSubjectTrack(CSequenceBaseTrack* track);

    CSequenceBaseTrack* maskTrack;
    CSequenceBaseTrack* subjectTrack;
};

// A new empty track of a type of the track table (its keyframe store made
// for keyed types); null for types 0, 12, 15, 16 and anything unknown.
CSequenceBaseTrack* SequenceTrack_New(int32_t type);

// interface settled
