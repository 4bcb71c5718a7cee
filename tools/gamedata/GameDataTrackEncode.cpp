// Track records: the head, the tags (a link carries the linked track id), the
// resources (a curve resource is followed by its embedded curve), the
// sub-tracks and, for keyed types, the keyframe list.
#include "tools/gamedata/GameDataTrackEncode.h"

#include "tools/gamedata/GameDataCurveEncode.h"
#include "tools/gamedata/GameDataKeyframeEncode.h"

namespace
{

// Encodes sequence tracks recursively. A static table links each track type to the name written in
// the file and to whether it has a keyframe list. GameDataEncode_Track writes a fixed head with
// the counts, then the tags, the resources, the sub-tracks through GameDataEncode_Tracks, and last
// its own keyframes. Everything is appended to the one block the caller passes in, and the context
// string grows with each level so that an error names the path to its track.
struct TrackTypeInfo
{
    GameDataTrackType type;
    const char* name; // after the prefix
    bool keyed;
};

// The track types in the order the runner matches their names.
constexpr TrackTypeInfo kTrackTypes[] = {
    {GameDataTrackType::Real, "RealTrack", true},
    {GameDataTrackType::Graphic, "GraphicTrack", true},
    {GameDataTrackType::Instance, "InstanceTrack", true},
    {GameDataTrackType::Colour, "ColourTrack", true},
    {GameDataTrackType::SpriteFrames, "SpriteFramesTrack", true},
    {GameDataTrackType::Sequence, "SequenceTrack", true},
    {GameDataTrackType::Audio, "AudioTrack", true},
    {GameDataTrackType::Text, "TextTrack", true},
    {GameDataTrackType::Group, "GroupTrack", false},
    {GameDataTrackType::ClipMask, "ClipMaskTrack", false},
    {GameDataTrackType::ClipMaskMask, "ClipMask_Mask", false},
    {GameDataTrackType::ClipMaskSubject, "ClipMask_Subject", false},
    {GameDataTrackType::String, "StringTrack", true},
    {GameDataTrackType::Bool, "BoolTrack", true},
};

// Returns null for a type outside the table; the callers turn that into an error, a made-up name
// or "no keyframes".
const TrackTypeInfo* FindType(GameDataTrackType type)
{
    for (const TrackTypeInfo& info : kTrackTypes)
        if (info.type == type)
            return &info;
    return nullptr;
}

// A link tag takes two words and other tags one, so the count in the head is a number of tags, not
// of words.
void EncodeTags(CGameDataBlock& block, const std::vector<GameDataTrackTag>& tags)
{
    for (const GameDataTrackTag& tag : tags)
    {
        block.I32(tag.type);
        if (tag.type == kGameDataTagLink)
            block.I32(tag.linkedTrack);
    }
}

void EncodeResources(CGameDataBlock& block, const std::vector<GameDataTrackResource>& resources,
                     const std::string& context, std::vector<std::string>& errors)
{
    for (size_t i = 0; i < resources.size(); i++)
    {
        const GameDataTrackResource& resource = resources[i];
        const std::string where = context + " resource " + std::to_string(i);
        block.String(resource.kind, where);
        // The curve has no reference or count of its own: it directly follows the kind string, so
        // the kind alone announces it. In both mismatch cases only the string is written and the
        // error is recorded.
        const bool curveKind = resource.kind == std::string(kGameDataCurveResourceKind);
        if (curveKind && resource.curve)
            GameDataEncode_EmbeddedCurve(block, *resource.curve, where);
        else if (curveKind)
            errors.push_back(where + ": kind " + kGameDataCurveResourceKind + " needs its curve");
        else if (resource.curve)
            errors.push_back(where + ": only kind " + kGameDataCurveResourceKind + " carries a curve");
    }
}

} // namespace

// An unknown type still gets a name, the prefix followed by "Type" and its number, so
// GameDataEncode_Track can go on and report further errors.
std::string GameDataTrack_TypeName(GameDataTrackType type)
{
    const TrackTypeInfo* info = FindType(type);
    return std::string(kGameDataTrackTypePrefix) +
           (info != nullptr ? info->name : "Type" + std::to_string(static_cast<int32_t>(type)));
}

bool GameDataTrack_HasKeyframes(GameDataTrackType type)
{
    const TrackTypeInfo* info = FindType(type);
    return info != nullptr && info->keyed;
}

bool GameDataTrack_IsParameter(GameDataTrackType type)
{
    return type == GameDataTrackType::Real || type == GameDataTrackType::Colour;
}

void GameDataEncode_Track(CGameDataBlock& block, const GameDataTrack& track, const std::string& context,
                          std::vector<std::string>& errors)
{
    if (FindType(track.type) == nullptr)
        errors.push_back(context + ": track type " + std::to_string(static_cast<int32_t>(track.type)) +
                         " is not one of the fourteen");
    // A given typeName replaces only the written string. Whether keyframes follow still depends on
    // track.type, so the two should describe the same kind of track.
    block.String(track.typeName ? *track.typeName : GameDataTrack_TypeName(track.type), context);
    block.String(track.name, context);
    block.I32(track.subType);
    block.I32(track.traits);
    block.U32(track.defaultFlag ? 1 : 0);
    // The three counts stand together at the end of the eight-word head, ahead of the lists, which
    // must then follow in the same order: tags, resources, sub-tracks.
    block.U32(static_cast<uint32_t>(track.tags.size()));
    block.U32(static_cast<uint32_t>(track.resources.size()));
    block.U32(static_cast<uint32_t>(track.subTracks.size()));
    EncodeTags(block, track.tags);
    EncodeResources(block, track.resources, context, errors);
    // Sub-tracks are written whole, with their own descendants and keyframes, before this track's
    // keyframes.
    GameDataEncode_Tracks(block, track.subTracks, context + " sub-track", errors);
    // A keyed type goes to the keyframe encoder even when it has no keyframes. For other types
    // nothing is written, and keyframes that are present are reported.
    if (GameDataTrack_HasKeyframes(track.type))
        GameDataEncode_TrackKeyframes(block, track, context, errors);
    else if (!track.keyframes.empty())
        errors.push_back(context + ": a " + GameDataTrack_TypeName(track.type) + " has no keyframe list");
}

// Writes no count, so the caller must have written it. A track is named in messages by its quoted
// name, or by its position from 0: the second unnamed one becomes "#1".
void GameDataEncode_Tracks(CGameDataBlock& block, const std::vector<GameDataTrack>& tracks, const std::string& context,
                           std::vector<std::string>& errors)
{
    for (size_t i = 0; i < tracks.size(); i++)
    {
        const GameDataTrack& track = tracks[i];
        GameDataEncode_Track(
            block, track, context + " " + (track.name ? "\"" + *track.name + "\"" : "#" + std::to_string(i)), errors);
    }
}
