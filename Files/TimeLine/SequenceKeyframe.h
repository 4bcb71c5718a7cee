// Keyframes: one span of a track's timeline, from its frame for its length,
// holding one key data object per channel.
//
// Keyframe<K*> is the keyframe of key class K. Keyframe<int> is the common
// view through which code that works on keyframes of any store handles them;
// every Keyframe<K*> is one, and nothing is constructed as a Keyframe<int>
// alone. The keyframe owns its channel map (the map record and its entries)
// but never the key data objects in it: the keyframe's Mark keeps them alive
// and the collector frees them.
#pragma once

#include "Files/TimeLine/SequenceKeyData.h"
#include "Platform/Hash.h"

#include <cstdint>

// Channel number -> key data of that channel.
using KeyChannelMap = HashMap<int32_t, CTrackKeyBase*, HashIntKey>;

// Buckets of a new channel map: most keyframes have one channel.
constexpr int32_t kKeyChannelMapInitialCapacity = 1;

// A new channel map, or null when memory ran out. Freed with
// KeyChannelMap::Destroy (the key data stay).
KeyChannelMap* KeyChannelMap_New();

template <typename T> class Keyframe;

template <> class Keyframe<int> : public CSequenceBaseClass
{
  public:
    // Frees the channel map, never the key data in it.
    ~Keyframe() override;

    // The common view marks nothing, not even itself (returns false).
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void RefreshChangeStamp() override {}

    // Whether `key` is of this keyframe's key class (none for the common
    // view).
    virtual bool TakesKeyData(const CTrackKeyBase*) const { return false; }
    // The key data of `channel`, or null.
    CTrackKeyBase* FindChannelData(int32_t channel) const;
    // The key data of the channel map's first occupied bucket, or null.
    CTrackKeyBase* FirstChannelData() const;
    // Takes `map` in place of the current channel map (which is freed); null
    // leaves the keyframe without channels.
    void ReplaceChannels(KeyChannelMap* map);
    // Records keyframe -> key data with the write barrier for every entry of
    // the channel map.
    void LinkChannelData();

    float frame;
    float length;
    bool stretch;
    bool disabled;
    KeyChannelMap* channels; // owned; null only when memory ran out

  protected:
    // Object kind 15, script class "SequenceKeyframe", frame and length 0,
    // neither stretched nor disabled, an empty one-bucket channel map.
    Keyframe();

    // Mark and change-stamp refresh of a keyframe over its channel map.
    bool MarkWithChannelData(uint32_t* bitmap, int32_t bitCount);
    void RefreshFromChannelData();
};

template <typename K> class Keyframe<K*> final : public Keyframe<int>
{
  public:
    Keyframe() = default;

    // Marks every key data object of the channel map.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override { return MarkWithChannelData(bitmap, bitCount); }
    // Takes the newest stamp of the key data that changed since its own.
    void RefreshChangeStamp() override { RefreshFromChannelData(); }

    // The channel's key data when it is of this keyframe's key class (a
    // script may put other key data in), else null.
    K* GetChannelData(int32_t channel) const { return dynamic_cast<K*>(FindChannelData(channel)); }
    bool TakesKeyData(const CTrackKeyBase* key) const override { return dynamic_cast<const K*>(key) != nullptr; }
};

// A new keyframe of the key class that a track or key type selects; null for
// a type without keys.
Keyframe<int>* Keyframe_New(int32_t type);

// interface settled
