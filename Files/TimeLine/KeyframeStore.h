// Keyframe stores: the keyframes of one track, or the message-event or moment
// keyframes of a sequence, sorted by frame (ascending, no two with the same
// frame, no null entries).
//
// Besides counting them, a store answers the two questions the per-frame step
// asks over and over, without scanning and without allocating:
// - which keyframes the play head crossed between two positions, in the
//   order it crossed them, under the sequence's loop mode
//   (FindKeyframesInRange, over at most two FindKeyframesInInterval calls);
// - which keyframe of a graphic, instance, audio, sprite-frames or nested
//   sequence track holds a position (FindKeyframeAt).
// The span of keyframe i is [frame(i), frame(i) + length(i)] in the range
// search; in FindKeyframeAt a stretched keyframe reaches to the next
// keyframe's frame (without end for the last one).
#pragma once

#include "Files/TimeLine/SequenceKeyframe.h"

#include <cstdint>
#include <type_traits>

// Loop modes of a sequence.
enum SequenceLoopMode : int32_t
{
    kLoopModePlayOnce = 0,
    kLoopModeLoop = 1,
    kLoopModePingPong = 2,
};

// A range search's result: up to two ranges of keyframe indices, range r
// from starts[r] to ends[r] in the order of travel (descending when the head
// moved backward); -1 marks no range. Range 0 is the part travelled first,
// range 1 the part after a wrap or a turn.
constexpr int32_t kKeyframeNoIndex = -1;
constexpr int32_t kKeyframeRangeCount = 2;

class IKeyframeStore : public CSequenceBaseClass
{
  public:
    ~IKeyframeStore() override = 0;

    virtual int32_t GetKeyframeCount() = 0;
    // Whether `keyframe` is of this store's key class.
    virtual bool HoldsKeyframe(const Keyframe<int>* keyframe) const = 0;
    // The keyframes crossed between `from` and `to` (see SequenceLoopMode):
    // `reciprocalStep` is 1 / the frames the head advances per step,
    // `direction` the head's direction after the step (> 0 forward),
    // `endsInclusive` counts a keyframe exactly at the end (forward) or at 0
    // (backward) as crossed, and `wrapped` says the head wrapped or turned
    // during the step. Sets all four outputs to -1 first; true when a range
    // was found.
    virtual bool FindKeyframesInRange(int32_t loopMode, int32_t starts[kKeyframeRangeCount],
                                      int32_t ends[kKeyframeRangeCount], float reciprocalStep, float length, float from,
                                      float to, float direction, bool endsInclusive, bool wrapped) = 0;

    // Keyframe i in the common view (no bounds check).
    Keyframe<int>* At(int32_t i) const { return keyframes[i]; }
    // The index of the keyframe with exactly this frame, or -1.
    int32_t IndexOfFrame(float frame) const;
    // Whether the keyframes ascend strictly by frame (null entries do not).
    bool KeyframesAscend() const;

    Keyframe<int>** keyframes; // owned array, not the keyframes
    int32_t count;
    // True while the keyframes are known to ascend strictly by frame, which
    // every insertion keeps; the frame lookups then halve instead of
    // scanning. Code that writes `keyframes` other than by insertion sets it
    // with KeyframesAscend().
    bool inOrder;
    int32_t capacity; // doubles from 1 when an insertion finds it full

  protected:
    // Object kind 14, the plain-struct class "SequenceKeyframeStore", no
    // keyframes.
    IKeyframeStore();

    // The operations every store shares unchanged.
    bool MarkKeyframes(uint32_t* bitmap, int32_t bitCount);
    void RefreshFromKeyframes();
    void FreeKeyframeArray();
    bool SearchInterval(int32_t* first, int32_t* last, bool endsInclusive, float x0, float x1, float direction,
                        float length) const;
    bool SearchRange(int32_t loopMode, int32_t starts[kKeyframeRangeCount], int32_t ends[kKeyframeRangeCount],
                     float reciprocalStep, float length, float from, float to, float direction, bool endsInclusive,
                     bool wrapped) const;
    int32_t SearchAt(float x, float length) const;
    // Room for one more keyframe (the capacity doubling from 1); false when
    // memory ran out.
    bool ReserveOne();
    // Sets up `keyframe` and puts it in its sorted place; the array has room.
    bool InsertKeyframe(Keyframe<int>* keyframe, KeyChannelMap* channels, float frame, float length, bool stretch);
};

// Key classes whose stores can say which keyframe holds a position: the
// graphic, instance, audio, sprite-frames and nested sequence keys.
template <typename K>
concept PositionedKey =
    std::is_same_v<K, CGraphicTrackKey> || std::is_same_v<K, CInstanceTrackKey> || std::is_same_v<K, CAudioTrackKey> ||
    std::is_same_v<K, CSpriteFramesTrackKey> || std::is_same_v<K, CSequenceTrackKey>;

template <typename T> class CKeyFrameStore;

template <typename K> class CKeyFrameStore<K*> final : public IKeyframeStore
{
  public:
    CKeyFrameStore() = default;
    // Frees the keyframe array (never the keyframes) and sets the count to 0.
    ~CKeyFrameStore() override { FreeKeyframeArray(); }

    // Marks every non-null keyframe.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override { return MarkKeyframes(bitmap, bitCount); }
    // Takes the newest stamp of the keyframes that changed since its own.
    void RefreshChangeStamp() override { RefreshFromKeyframes(); }

    int32_t GetKeyframeCount() override { return count; }
    bool HoldsKeyframe(const Keyframe<int>* keyframe) const override
    {
        return dynamic_cast<const Keyframe<K*>*>(keyframe) != nullptr;
    }
    bool FindKeyframesInRange(int32_t loopMode, int32_t starts[kKeyframeRangeCount], int32_t ends[kKeyframeRangeCount],
                              float reciprocalStep, float length, float from, float to, float direction,
                              bool endsInclusive, bool wrapped) override
    {
        return SearchRange(loopMode, starts, ends, reciprocalStep, length, from, to, direction, endsInclusive, wrapped);
    }

    // One interval of the range search: the keyframes whose span meets the
    // interval between x0 and x1, as first and last index in the order of
    // travel (x0 to x1). With direction > 0 the low bound is inclusive and
    // the high one only when `endsInclusive` is set and it equals `length`;
    // otherwise the reverse, the low bound inclusive only at 0. False (the
    // outputs untouched) when no keyframe is in the interval.
    bool FindKeyframesInInterval(int32_t* first, int32_t* last, bool endsInclusive, float x0, float x1, float direction,
                                 float length) const
    {
        return SearchInterval(first, last, endsInclusive, x0, x1, direction, length);
    }

    // The index of the keyframe holding x (frame <= x < end), or -1; at
    // x == length the last keyframe still holds it when it ends exactly there.
    int32_t FindKeyframeAt(float x, float length) const requires PositionedKey<K> { return SearchAt(x, length); }

    // Inserts a new keyframe at `frame` holding `channels` (taken in place of
    // its empty map; null keeps the empty one), before the first keyframe
    // with a greater frame, and marks the keyframe and then the store
    // changed. False, with nothing added and `channels` still the caller's,
    // when a keyframe has this frame already, the frame is not a number, or
    // memory ran out.
    bool AddKeyframe(float frame, float length, bool stretch, KeyChannelMap* channels)
    {
        if (frame != frame || IndexOfFrame(frame) >= 0 || !ReserveOne())
            return false;
        return InsertKeyframe(new Keyframe<K*>(), channels, frame, length, stretch);
    }

    // Keyframe i when it is of this store's class (a script may put others
    // in), else null. No bounds check.
    Keyframe<K*>* KeyframeAt(int32_t i) const { return dynamic_cast<Keyframe<K*>*>(keyframes[i]); }
};

// A new empty store of the key class that a track or key type selects; null
// for a type without keys.
IKeyframeStore* KeyframeStore_New(int32_t type);

// AddKeyframe on a store of the given type's class; false, as AddKeyframe,
// also when the store is not of that class.
bool KeyframeStore_AddKeyframe(IKeyframeStore* store, int32_t type, float frame, float length, bool stretch,
                               KeyChannelMap* channels);

// interface settled
