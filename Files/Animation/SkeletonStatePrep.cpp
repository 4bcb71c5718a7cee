/*
 * Brings a skeleton's animation and skin in line with what a caller asks for, touching the state
 * only on a difference, and then poses it. All working data stays in the state passed in; the
 * functions share nothing among themselves.
 */
#include "Files/Animation/SkeletonStatePrep.h"

#include <cstring>

namespace
{

// The result points into the animation's own name string, so the caller must not free it.
const char* FirstAnimationName(const CSkeletonAnimation* state)
{
    if (state->data == nullptr || state->data->animations.empty() || state->data->animations[0] == nullptr)
        return nullptr;
    return state->data->animations[0]->name.c_str();
}

} // namespace

void SkeletonPrep_Animation(CSkeletonAnimation* state, const char* animation)
{
    const char* wanted = animation != nullptr ? animation : FirstAnimationName(state);
    if (wanted == nullptr)
        return;
    const char* current = state->GetAnimationName(0);
    if (current != nullptr && std::strcmp(current, wanted) == 0)
        return;
    // Comparing the pointer before and after shows whether SetAnimation took effect, so a rejected
    // name does not mark the state dirty.
    const SkelAnimation* before = state->currentAnimation;
    state->SetAnimation(wanted);
    if (state->currentAnimation != before)
        state->dirty = 1;
}

void SkeletonPrep_Skin(CSkeletonAnimation* state, const char* skin)
{
    if (skin == nullptr)
    {
        state->SetSkin(nullptr);
        return;
    }
    const bool hasSkin = state->skeleton != nullptr && state->skeleton->skin != nullptr;
    const char* current = state->GetSkinName();
    // With no skin attached the reported name is ignored: "" does nothing, while "red" is set even
    // if GetSkinName already says "red".
    if (hasSkin ? std::strcmp(current != nullptr ? current : "", skin) != 0 : skin[0] != '\0')
        state->SetSkin(skin);
}

void SkeletonPrep_Pose(CSkeletonAnimation* state, CInstance* instance, CSprite* sprite, float frame, float x, float y,
                       float xScale, float yScale, float angle)
{
    SkelKit_SetYDown(true);
    state->Pose(instance, sprite, frame, x, y, xScale, yScale, angle);
    if (state->skeleton == nullptr)
        return;
    // World transforms come first because the bounds are computed from them.
    SkelSkeleton_UpdateWorldTransform(state->skeleton);
    if (state->bounds != nullptr)
        SkelBounds_Update(state->bounds, state->skeleton, true);
}

bool SkeletonPrep_Usable(const CSkeletonResource* resource)
{
    return resource != nullptr && resource->data != nullptr;
}
