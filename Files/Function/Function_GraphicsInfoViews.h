// Read-only views of a skeleton and of a sequence, and the builders that turn
// them into members of sprite_get_info's struct.
//
// The information built-in knows neither skeletons nor sequences: the
// subsystem that owns the data installs a GraphicsInfoServices hook
// (addSkeletonMembers, addSequenceMembers; read-modify-write through
// GraphicsInfo_Services()) that fills a view from its own records and hands
// it to the builder here. A view only borrows: every pointer and span must
// stay valid for the builder call, and nothing is kept afterwards.
//
// Lists without elements are stored as the number 0 (a list becomes an
// array at its first store), as everywhere in these structs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

class ZkObjectBase;

// ---- Skeletons --------------------------------------------------------------------------

// One bone in setup pose.
struct SkeletonBoneView
{
    const char* name;
    const char* parent; // the parent bone's name; null for the root (reads undefined)
    int32_t index;
    float length;
    float x;
    float y;
    float rotation;
    float scaleX;
    float scaleY;
    float shearX;
    float shearY;
    int32_t transformMode;
};

struct SkeletonColourView
{
    float red;
    float green;
    float blue;
    float alpha;
};

// One slot in setup pose.
struct SkeletonSlotView
{
    const char* name;
    int32_t index;
    const char* bone;       // null reads "(none)"
    const char* attachment; // the setup attachment; null reads ""
    SkeletonColourView colour;
    int32_t blendMode;
    bool hasDarkColour; // only then are the dark_ members written
    SkeletonColourView dark;
};

// A skeleton sprite's data. The atlas members are written for every view;
// the names, bones and slots only when `loaded` (the data holds a skeleton).
struct SkeletonInfoView
{
    std::span<const int32_t> atlasTextures; // one texture id per atlas page, in page order
    bool premultiplied;
    bool loaded;
    std::span<const char* const> animationNames;
    std::span<const char* const> skinNames;
    std::span<const SkeletonBoneView> bones;
    std::span<const SkeletonSlotView> slots;
};

// Adds num_atlas, atlas_textures, premultiplied and, when loaded,
// animation_names, skin_names, bones and slots, in that order.
void GraphicsInfo_AddSkeletonMembers(const SkeletonInfoView& view, ZkObjectBase* info);

// ---- Sequences --------------------------------------------------------------------------

// A keyframe of a message track. A keyframe without channel data gives
// nothing (its messages are not read).
struct SequenceMessageKeyView
{
    float frame;
    bool hasChannel;
    std::span<const char* const> messages;
};

// A keyframe of a frames track: the sprite frame it shows. A keyframe
// without channel data gives nothing.
struct SequenceFrameKeyView
{
    float frame;
    bool hasChannel;
    int32_t imageIndex;
};

// The tracks of the sequence that drives a sprite. `messages` is written only
// with a message track, `frame_info` only with a frames track.
struct SequenceInfoView
{
    bool hasMessageTrack;
    std::span<const SequenceMessageKeyView> messageKeys;
    bool hasFramesTrack;
    std::span<const SequenceFrameKeyView> frameKeys;
};

// Adds messages ({frame, message} per message, keyframe by keyframe) and
// frame_info ({frame, image_index} per keyframe), in that order.
void GraphicsInfo_AddSequenceMembers(const SequenceInfoView& view, ZkObjectBase* info);
