// Track records of the game data (layout in SequenceLoad.h): the track of
// the named type with its settings, tags, own curves, sub-tracks and
// keyframe list.
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceLoad.h"
#include "Files/TimeLine/SequenceLoadInternal.h"
#include "Files/TimeLine/SequenceTrack.h"

#include <cstdio>
#include <cstring>

using namespace seqload;

namespace
{

// The record's head: type name, name, subType, traits, defaultFlag and the
// three counts.
constexpr uint32_t kTrackHeadSize = 32;
// Smallest tag (its type), resource (its kind) and sub-track records.
constexpr uint32_t kTagMinSize = 4;
constexpr uint32_t kResourceMinSize = 4;
constexpr uint32_t kSubTrackMinSize = kTrackHeadSize;
// The letters stored before every type name.
constexpr size_t kTypePrefixLength = 2;
// The resource kind followed by an embedded curve.
constexpr const char* kCurveResourceKind = "VLAnimCurve";
// Characters of an unknown type name quoted in the refusal.
constexpr int kQuotedNameLength = 40;
constexpr size_t kMessageSize = 96;

struct TrackTypeName
{
    const char* name; // after the prefix
    int32_t type;
};

// Compared in this order; the first match decides.
constexpr TrackTypeName kTrackTypeNames[] = {
    {"RealTrack", kTrackTypeReal},
    {"GraphicTrack", kTrackTypeGraphic},
    {"InstanceTrack", kTrackTypeInstance},
    {"ColourTrack", kTrackTypeColour},
    {"SpriteFramesTrack", kTrackTypeSpriteFrames},
    {"SequenceTrack", kTrackTypeSequence},
    {"AudioTrack", kTrackTypeAudio},
    {"TextTrack", kTrackTypeText},
    {"GroupTrack", kTrackTypeGroup},
    {"ClipMaskTrack", kTrackTypeClipMask},
    {"ClipMask_Mask", kTrackTypeClipMaskMask},
    {"ClipMask_Subject", kTrackTypeClipMaskSubject},
    {"StringTrack", kTrackTypeString},
    {"BoolTrack", kTrackTypeBool},
};

// The type a stored type name names; kTrackTypeNone for none.
int32_t TypeOfName(const char* stored)
{
    if (stored == nullptr || std::strlen(stored) < kTypePrefixLength)
        return kTrackTypeNone;
    for (const TrackTypeName& entry : kTrackTypeNames)
    {
        if (std::strcmp(stored + kTypePrefixLength, entry.name) == 0)
            return entry.type;
    }
    return kTrackTypeNone;
}

bool RefuseType(GameDataReader* reader, const char* stored)
{
    char message[kMessageSize];
    std::snprintf(message, sizeof message, "unknown track type \"%.*s\"", kQuotedNameLength,
                  stored != nullptr ? stored : "");
    return Refuse(reader, message);
}

// {type, linked track id only for a link}; unknown types are skipped.
bool TakeTags(CSequenceBaseTrack* track, GameDataReader* reader, uint32_t* at, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t type = TakeI32(reader, at);
        const int32_t linked = type == kTrackTagLink ? TakeI32(reader, at) : 0;
        if (reader->failed)
            return false;
        TrackTag* tag = TrackTag_New(type, linked);
        if (tag != nullptr && !track->AddTag(tag))
            return Refuse(reader, "track tags out of memory");
    }
    return true;
}

// {kind, an embedded curve only for the curve kind}: each curve becomes an
// own curve of the track and an entry of the curve table.
bool TakeResources(CSequenceBaseTrack* track, GameDataReader* reader, uint32_t* at, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const char* kind = TakeText(reader, at);
        if (reader->failed)
            return false;
        if (kind == nullptr || std::strcmp(kind, kCurveResourceKind) != 0)
            continue;
        CAnimCurve* curve = AnimCurve_LoadEmbedded(reader, at);
        if (curve == nullptr)
            return false;
        if (!track->AddOwnCurve(curve))
        {
            g_AnimCurveManager.Unregister(curve);
            return Refuse(reader, "track curves out of memory");
        }
    }
    return true;
}

CSequenceBaseTrack* TakeTrack(GameDataReader* reader, uint32_t* at, int32_t depth);

bool TakeSubTracks(CSequenceBaseTrack* track, GameDataReader* reader, uint32_t* at, int32_t count, int32_t depth)
{
    if (count > 0 && depth >= kMaxTrackDepth)
        return Refuse(reader, "tracks nested too deeply");
    for (int32_t i = 0; i < count; ++i)
    {
        CSequenceBaseTrack* child = TakeTrack(reader, at, depth + 1);
        if (child == nullptr)
            return false;
        track->AddSubTrack(child);
    }
    return true;
}

// A track of the record's type with its name, subType, traits and flag.
CSequenceBaseTrack* TakeHead(GameDataReader* reader, uint32_t* at)
{
    if (!GameDataReader_CheckAt(reader, *at, kTrackHeadSize))
        return nullptr;
    const char* typeName = TakeText(reader, at);
    const char* name = TakeText(reader, at);
    if (reader->failed)
        return nullptr;
    const int32_t type = TypeOfName(typeName);
    if (type == kTrackTypeNone)
    {
        RefuseType(reader, typeName);
        return nullptr;
    }
    CSequenceBaseTrack* track = SequenceTrack_New(type);
    // The name sets a subType of its own; the record's stands.
    if (track == nullptr || !track->SetName(name))
    {
        Refuse(reader, "track out of memory");
        return nullptr;
    }
    track->subType = TakeI32(reader, at);
    track->traits = TakeI32(reader, at);
    track->defaultFlag = TakeI32(reader, at) != 0;
    return track;
}

// A dropped track is left to the collector, which also takes its own curves
// out of the curve table.
CSequenceBaseTrack* TakeTrack(GameDataReader* reader, uint32_t* at, int32_t depth)
{
    CSequenceBaseTrack* track = TakeHead(reader, at);
    if (track == nullptr)
        return nullptr;
    const int32_t tagCount = TakeI32(reader, at);
    const int32_t resourceCount = TakeI32(reader, at);
    const int32_t subTrackCount = TakeI32(reader, at);
    const bool loaded = CheckCount(reader, *at, tagCount, kTagMinSize, "track tag count") &&
                        TakeTags(track, reader, at, tagCount) &&
                        CheckCount(reader, *at, resourceCount, kResourceMinSize, "track resource count") &&
                        TakeResources(track, reader, at, resourceCount) &&
                        CheckCount(reader, *at, subTrackCount, kSubTrackMinSize, "sub-track count") &&
                        TakeSubTracks(track, reader, at, subTrackCount, depth) && track->LoadKeyframes(reader, at);
    return loaded ? track : nullptr;
}

} // namespace

CSequenceBaseTrack* Sequence_LoadTrack(GameDataReader* reader, uint32_t* at)
{
    if (reader == nullptr || at == nullptr || reader->failed)
        return nullptr;
    return TakeTrack(reader, at, 0);
}
