// The skeletal-animation built-ins of the graphics family: the animation
// state of `self` (tracks, mixes, frames, skins, attachments, slot colours,
// bone data, bounding boxes) and the drawing and listing of skeleton sprites.
// The work is done by the skeleton layer (Files/Animation/Skeleton.h); these
// handlers read the arguments, find the state or the resource and shape the
// result.
//
// Results: most handlers start at -1 and give 1 on success. The `self`
// built-ins answer their default and change nothing while `self` has no
// skeleton state. Only the list built-ins raise runtime errors.
//
// Main thread only.
#pragma once

#include "Files/Function/Function_Graphics.h"

#include <cstdint>

// ---- Texts -------------------------------------------------------------------------------

constexpr const char* kSkeletonAnimationListNotSkeleton = "skeleton_animation_list: Sprite is not a Skeleton";
constexpr const char* kSkeletonSkinListNotSkeleton = "skeleton_skin_list: Sprite is not a Skeleton";
constexpr const char* kSkeletonBoneListNotSkeleton = "skeleton_bone_list: Sprite is not a Skeleton";
constexpr const char* kSkeletonSlotListNotSkeleton = "skeleton_slot_list: Sprite is not a Skeleton";
constexpr const char* kSkeletonSlotDataNotSkeleton = "skeleton_slot_map: Sprite is not a Skeleton";
constexpr const char* kSkeletonInstanceNotFound = "skeleton_draw_instance: could not find specified instance %d\n";
constexpr const char* kSkeletonInstanceWithoutSkeleton =
    "skeleton_draw_instance: specified instance %d does not have skeleton data\n";
constexpr const char* kSkeletonAttachmentNotBitmap =
    "ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n";

// draw_skeleton_instance reads this many arguments (its registry row says
// fewer); a shorter call draws nothing.
constexpr int kDrawSkeletonInstanceArgs = 11;
// skeleton_slot_colour_get of a slot the skeleton does not have.
constexpr double kSkeletonMissingSlotColour = 4294967295.0;

// ---- Handlers (registry form) ------------------------------------------------------------

// Animation state of `self`
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationSet);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationSetExt);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGet); // also skeleton_animation_get_ext
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationMix);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationClear);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetFrame);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationSetFrame);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetDuration);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetFrames);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationGetEventFrames);
ZK_GRAPHICS_HANDLER(F_SkeletonSkinSet);
ZK_GRAPHICS_HANDLER(F_SkeletonSkinGet);
ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentSet);
ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentGet);
ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentCreate);
ZK_GRAPHICS_HANDLER(F_SkeletonAttachmentCreateColour);
ZK_GRAPHICS_HANDLER(F_SkeletonSlotColourSet);
ZK_GRAPHICS_HANDLER(F_SkeletonSlotColourGet);
ZK_GRAPHICS_HANDLER(F_SkeletonSlotAlphaGet);
ZK_GRAPHICS_HANDLER(F_SkeletonBoneDataGet);
ZK_GRAPHICS_HANDLER(F_SkeletonBoneDataSet);
ZK_GRAPHICS_HANDLER(F_SkeletonBoneStateGet);
ZK_GRAPHICS_HANDLER(F_SkeletonBoneStateSet);
ZK_GRAPHICS_HANDLER(F_SkeletonSlotDataInstance);
ZK_GRAPHICS_HANDLER(F_SkeletonCollisionDrawSet);
ZK_GRAPHICS_HANDLER(F_SkeletonGetNumBounds);
ZK_GRAPHICS_HANDLER(F_SkeletonGetBounds);
ZK_GRAPHICS_HANDLER(F_SkeletonGetMinMax);
// The result is the list index when the query ran (-1 otherwise).
ZK_GRAPHICS_HANDLER(F_SkeletonFindSlot);

// Skeleton sprites: drawing, lists, the blend-mode switch
ZK_GRAPHICS_HANDLER(F_DrawSkeleton);
ZK_GRAPHICS_HANDLER(F_DrawSkeletonTime);
ZK_GRAPHICS_HANDLER(F_DrawSkeletonInstance);
ZK_GRAPHICS_HANDLER(F_DrawSkeletonCollision);
ZK_GRAPHICS_HANDLER(F_SkeletonAnimationList);
ZK_GRAPHICS_HANDLER(F_SkeletonSkinList);
ZK_GRAPHICS_HANDLER(F_SkeletonBoneList);
ZK_GRAPHICS_HANDLER(F_SkeletonSlotList);
ZK_GRAPHICS_HANDLER(F_SkeletonSlotData);
ZK_GRAPHICS_HANDLER(F_DrawEnableSkeletonBlendmodes);
ZK_GRAPHICS_HANDLER(F_DrawGetEnableSkeletonBlendmodes);

// ---- Registration ------------------------------------------------------------------------

// Adds this group's rows in their fixed order (the `self` state rows, then
// the sprite rows; each "color" spelling right after its "colour" row).
// Called by the graphics family registrar after the display group.
void GraphicsSkeleton_RegisterBuiltins();
