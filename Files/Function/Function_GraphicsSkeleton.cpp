// The skeleton group's shared helpers and its registry rows.
#include "Files/Function/Function_GraphicsSkeleton.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_GraphicsSkeletonInternal.h"
#include "Files/Sprite/Sprite.h"

#include <iterator>

// Folds two cases into one null answer: no instance at all, and an instance without skeleton
// state. Handlers therefore need a single test, and a non-null answer also proves that self is not
// null.
CSkeletonAnimation* SkeletonBuiltin_StateOf(CInstance* self)
{
    return self != nullptr ? self->GetSkeleton() : nullptr;
}

// Answers null unless the sprite exists, is of the skeleton type, has skeleton data and that data
// reports itself valid. The caller gets the sprite's own pointer and must not free it.
CSkeletonResource* SkeletonBuiltin_ResourceOf(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    // The order matters: each test relies on the one before it, since the fields can only be read
    // once the sprite is known to exist.
    if (sprite == nullptr || sprite->spriteType != kSpriteTypeSkeleton || sprite->skeleton == nullptr)
        return nullptr;
    return sprite->skeleton->IsValid() ? sprite->skeleton : nullptr;
}

// Turns an empty name into null, so callers have one "no name" case to test instead of two. The
// text is not copied; the pointer is the one the argument reader gave.
const char* SkeletonBuiltin_AnimationName(const RValue* args, int index)
{
    const char* name = ZkGS(args, index);
    return name != nullptr && name[0] != '\0' ? name : nullptr;
}

// Raises the error itself, so on false a caller only has to return. F_SkeletonFindSlot, for
// example, leaves its result at -1.
bool SkeletonBuiltin_CheckList(int32_t handle)
{
    if (DsList_Find(handle) != nullptr)
        return true;
    // The text goes through "%s" so that a percent sign in it could not be taken as a format.
    RaiseRuntimeError("%s", kDsBadHandle);
    return false;
}

void SkeletonBuiltin_SetReal(RValue& result, double value)
{
    GraphicsBuiltin_SetReal(result, value);
}

void SkeletonBuiltin_SetText(RValue& result, const char* text)
{
    // A null text becomes an empty string, so the script receives a string in either case.
    RValue_SetString(&result, text != nullptr ? text : "");
}

// Builds the whole array before touching the result. A count of 0 or less skips the loop and gives
// an empty array.
void SkeletonBuiltin_SetRealArray(RValue& result, const double* values, int32_t count)
{
    RefDynamicArrayOfRValue* array = Array_New();
    for (int32_t i = 0; i < count; ++i)
    {
        const RValue element = RValue_MakeReal(values[i]);
        Array_PushValue(array, &element);
    }
    // The result may already hold a counted reference; overwriting it without this drop would lose
    // that reference.
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    // The kind is assigned first because this replaces the whole value; a pointer stored earlier
    // would be overwritten.
    result = RValue_MakeKind(kRValueArray);
    result.ptr = array;
}

// ---- Registration ------------------------------------------------------------------------

namespace
{

// One handler serves both skeleton_animation_get and skeleton_animation_get_ext, registered with 0
// and 1 arguments, so it has to cope with either. Rows with a fifth field carry the second
// spelling of their name.
constexpr BuiltinRow kSkeletonBuiltins[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2},
    {"skeleton_skin_set", F_SkeletonSkinSet, 2},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10, false,
     "skeleton_attachment_create_color"},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3, false, "skeleton_slot_color_set"},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1, false, "skeleton_slot_color_get"},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
    {"skeleton_get_minmax", F_SkeletonGetMinMax, 0},
    {"skeleton_find_slot", F_SkeletonFindSlot, 3},

    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_bone_list", F_SkeletonBoneList, 2},
    {"skeleton_slot_list", F_SkeletonSlotList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0},
};

} // namespace

void GraphicsSkeleton_RegisterBuiltins()
{
    Builtin_RegisterRows(kSkeletonBuiltins);
}
