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

CSkeletonAnimation* SkeletonBuiltin_StateOf(CInstance* self)
{
    return self != nullptr ? self->GetSkeleton() : nullptr;
}

CSkeletonResource* SkeletonBuiltin_ResourceOf(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr || sprite->spriteType != kSpriteTypeSkeleton || sprite->skeleton == nullptr)
        return nullptr;
    return sprite->skeleton->IsValid() ? sprite->skeleton : nullptr;
}

const char* SkeletonBuiltin_AnimationName(const RValue* args, int index)
{
    const char* name = ZkGS(args, index);
    return name != nullptr && name[0] != '\0' ? name : nullptr;
}

bool SkeletonBuiltin_CheckList(int32_t handle)
{
    if (DsList_Find(handle) != nullptr)
        return true;
    RaiseRuntimeError("%s", kDsBadHandle);
    return false;
}

void SkeletonBuiltin_SetReal(RValue& result, double value)
{
    GraphicsBuiltin_SetReal(result, value);
}

void SkeletonBuiltin_SetText(RValue& result, const char* text)
{
    RValue_SetString(&result, text != nullptr ? text : "");
}

void SkeletonBuiltin_SetRealArray(RValue& result, const double* values, int32_t count)
{
    RefDynamicArrayOfRValue* array = Array_New();
    for (int32_t i = 0; i < count; ++i)
    {
        const RValue element = RValue_MakeReal(values[i]);
        Array_PushValue(array, &element);
    }
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result = RValue_MakeKind(kRValueArray);
    result.ptr = array;
}

// ---- Registration ------------------------------------------------------------------------

namespace
{

constexpr GraphicsBuiltinRow kSkeletonBuiltins[] = {
    {"skeleton_animation_set", nullptr, F_SkeletonAnimationSet, 1},
    {"skeleton_animation_set_ext", nullptr, F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get", nullptr, F_SkeletonAnimationGet, 0},
    {"skeleton_animation_get_ext", nullptr, F_SkeletonAnimationGet, 1},
    {"skeleton_animation_mix", nullptr, F_SkeletonAnimationMix, 3},
    {"skeleton_animation_clear", nullptr, F_SkeletonAnimationClear, 1},
    {"skeleton_animation_get_frame", nullptr, F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", nullptr, F_SkeletonAnimationSetFrame, 2},
    {"skeleton_animation_get_duration", nullptr, F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_get_frames", nullptr, F_SkeletonAnimationGetFrames, 1},
    {"skeleton_animation_get_event_frames", nullptr, F_SkeletonAnimationGetEventFrames, 2},
    {"skeleton_skin_set", nullptr, F_SkeletonSkinSet, 2},
    {"skeleton_skin_get", nullptr, F_SkeletonSkinGet, 2},
    {"skeleton_attachment_set", nullptr, F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", nullptr, F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_create", nullptr, F_SkeletonAttachmentCreate, 8},
    {"skeleton_attachment_create_colour", "skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10},
    {"skeleton_slot_colour_set", "skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_colour_get", "skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_alpha_get", nullptr, F_SkeletonSlotAlphaGet, 1},
    {"skeleton_bone_data_get", nullptr, F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", nullptr, F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", nullptr, F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", nullptr, F_SkeletonBoneStateSet, 2},
    {"skeleton_slot_data_instance", nullptr, F_SkeletonSlotDataInstance, 1},
    {"skeleton_collision_draw_set", nullptr, F_SkeletonCollisionDrawSet, 1},
    {"skeleton_get_num_bounds", nullptr, F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", nullptr, F_SkeletonGetBounds, 1},
    {"skeleton_get_minmax", nullptr, F_SkeletonGetMinMax, 0},
    {"skeleton_find_slot", nullptr, F_SkeletonFindSlot, 3},

    {"draw_skeleton", nullptr, F_DrawSkeleton, 11},
    {"draw_skeleton_time", nullptr, F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", nullptr, F_DrawSkeletonInstance, 4},
    {"draw_skeleton_collision", nullptr, F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", nullptr, F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", nullptr, F_SkeletonSkinList, 2},
    {"skeleton_bone_list", nullptr, F_SkeletonBoneList, 2},
    {"skeleton_slot_list", nullptr, F_SkeletonSlotList, 2},
    {"skeleton_slot_data", nullptr, F_SkeletonSlotData, 2},
    {"draw_enable_skeleton_blendmodes", nullptr, F_DrawEnableSkeletonBlendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", nullptr, F_DrawGetEnableSkeletonBlendmodes, 0},
};

} // namespace

void GraphicsSkeleton_RegisterBuiltins()
{
    GraphicsBuiltin_RegisterRows(kSkeletonBuiltins, static_cast<int>(std::size(kSkeletonBuiltins)));
}
