// Track tags: small plain objects (not script objects, no collector slot)
// in a track's tag map, at most one of each type. A link tag makes the track
// take its keyframes (and, for parameter tracks, its evaluation) from another
// track; the invisible and disable tags hide or switch off the track. The
// track owns its tags and deletes them with its tag map.
#pragma once

#include "Platform/Hash.h"

#include <cstdint>

class CSequenceBaseTrack;

enum TrackTagType : int32_t
{
    kTrackTagLink = 0,
    kTrackTagInvisible = 1,
    kTrackTagDisable = 2,
};

// Buckets of a tag map when it is made.
constexpr int32_t kTrackTagMapInitialCapacity = 8;

class TrackTag
{
  public:
    explicit TrackTag(int32_t tagType) : type(tagType) {}
    virtual ~TrackTag();
    TrackTag(const TrackTag&) = delete;
    TrackTag& operator=(const TrackTag&) = delete;

    int32_t type;
};

class TagLink final : public TrackTag
{
  public:
    explicit TagLink(int32_t linkedTrackId) : TrackTag(kTrackTagLink), trackId(linkedTrackId), track(nullptr) {}

    int32_t trackId;
    // The linked track once the link has been resolved through the track-id
    // map; null until then.
    CSequenceBaseTrack* track;
};

class TagInvisible final : public TrackTag
{
  public:
    TagInvisible() : TrackTag(kTrackTagInvisible) {}
};

class TagDisable final : public TrackTag
{
  public:
    TagDisable() : TrackTag(kTrackTagDisable) {}
};

// Tag type -> tag; no delete callback (the track deletes its tags).
using TrackTagMap = HashMap<int32_t, TrackTag*, HashIntKey>;

// A new tag of a type read from a track record; null for an unknown type.
// A link tag names the track `linkedTrackId`.
TrackTag* TrackTag_New(int32_t type, int32_t linkedTrackId);

// interface settled
