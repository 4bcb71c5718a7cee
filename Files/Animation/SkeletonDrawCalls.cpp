// The skeleton draws: the sprite drawer's, draw_skeleton's (an instance's
// state or a temporary one), draw_skeleton_time's, draw_skeleton_instance's
// and draw_skeleton_collision's. Temporary states live for one call.
#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonStatePrep.h"

#include <cmath>
#include <memory>

#include "Files/Code/Instance.h"

namespace
{

using TemporaryState = std::unique_ptr<CSkeletonAnimation>;

// The caller owns the result, so a temporary state is freed when the draw that made it returns.
// The resource must already have passed SkeletonPrep_Usable.
TemporaryState MakeTemporary(CSkeletonResource* resource)
{
    TemporaryState state = std::make_unique<CSkeletonAnimation>(resource);
    // A fresh state has never been posed: its first pose must apply.
    state->dirty = 1;
    return state;
}

CSkeletonAnimation* InstanceState(CInstance* instance)
{
    return instance != nullptr ? instance->GetSkeleton() : nullptr;
}

} // namespace

// Draws through the current instance's own state when it has one, otherwise through a temporary
// one. False means nothing was drawn: the resource is unusable or posing left no skeleton.
bool CSkeletonResource::DrawForSprite(CSkeletonResource* resource, uint32_t colour, float frame, float x, float y,
                                      float xScale, float yScale, float angle, float alpha)
{
    if (!SkeletonPrep_Usable(resource))
        return false;
    CInstance* instance = Skeleton_CurrentInstance();
    if (CSkeletonAnimation* state = InstanceState(instance))
    {
        SkelKit_SetYDown(true);
        state->Pose(instance, nullptr, frame, x, y, xScale, yScale, angle);
        if (state->skeleton == nullptr)
            return false;
        DrawSkeleton(resource, state->skeleton, colour, alpha);
        // Only an instance's state can ask for its bounds to be outlined; the temporary path below
        // does not look at drawCollision.
        if (state->drawCollision != 0)
            DrawBounds(state->bounds);
        return true;
    }
    TemporaryState state = MakeTemporary(resource);
    SkeletonPrep_Pose(state.get(), nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    if (state->skeleton == nullptr)
        return false;
    DrawSkeleton(resource, state->skeleton, colour, alpha);
    return true;
}

void CSkeletonResource::Draw(CSkeletonResource* resource, const char* animation, const char* skin, float frame, float x,
                             float y, float xScale, float yScale, float angle, uint32_t colour, float alpha,
                             CInstance* instance)
{
    if (!SkeletonPrep_Usable(resource))
        return;
    // Declared outside the branch because state only borrows the pointer: a temporary has to live
    // until DrawSkeleton has finished.
    TemporaryState temporary;
    CSkeletonAnimation* state = InstanceState(instance);
    if (state == nullptr)
    {
        temporary = MakeTemporary(resource);
        state = temporary.get();
    }
    // With an instance, these steps act on its own state, not on a copy as in DrawInstance.
    // Animation and skin are set first so that the pose is made with them.
    SkeletonPrep_Animation(state, animation);
    SkeletonPrep_Skin(state, skin);
    SkeletonPrep_Pose(state, nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    DrawSkeleton(resource, state->skeleton, colour, alpha);
}

void CSkeletonResource::DrawTime(CSkeletonResource* resource, const char* animation, const char* skin, float time,
                                 float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                                 float alpha)
{
    if (!SkeletonPrep_Usable(resource))
        return;
    TemporaryState state = MakeTemporary(resource);
    SkeletonPrep_Animation(state.get(), animation);
    SkeletonPrep_Skin(state.get(), skin);
    float frame = 0.0f;
    const SkelAnimation* current = state->currentAnimation;
    // Turns the time into the nearest frame: with a duration of 2, a frame count of 60 and a time
    // of 0.51, the product is 15.3, adding 0.5 gives 15.8, and floor leaves 15. Without an
    // animation, or with a zero duration, the frame stays 0 and nothing is divided.
    if (current != nullptr && current->duration > 0.0f)
        frame = std::floor(0.5f + time / current->duration * state->GetFrameCount(nullptr, 0));
    // A NaN or infinite time comes through the division and floor unchanged in kind, so it is
    // drawn as frame 0.
    if (!std::isfinite(frame))
        frame = 0.0f;
    SkeletonPrep_Pose(state.get(), nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    DrawSkeleton(resource, state->skeleton, colour, alpha);
}

void CSkeletonResource::DrawInstance(CSkeletonResource* resource, CSkeletonAnimation* instanceState,
                                     const char* animation, const char* skin, float frame, float x, float y,
                                     float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    if (!SkeletonPrep_Usable(resource) || instanceState == nullptr || instanceState->skeleton == nullptr)
        return;
    // Built empty: CopyFrom makes it from the instance's data.
    TemporaryState copy = std::make_unique<CSkeletonAnimation>(nullptr);
    copy->CopyFrom(*instanceState);
    // The copied state may count as already posed, so it is marked dirty for the new frame and
    // position to apply.
    copy->dirty = 1;
    SkeletonPrep_Animation(copy.get(), animation);
    SkeletonPrep_Skin(copy.get(), skin);
    SkeletonPrep_Pose(copy.get(), nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    // Runs after the pose so that the attachments now on the instance win over those the earlier
    // steps put on the copy. Slots are matched by name; one that is empty on the instance is
    // skipped and keeps what the copy has.
    for (const SkelSlot& slot : instanceState->skeleton->slots)
        if (slot.attachment != nullptr && slot.data != nullptr)
            copy->SetAttachment(slot.data->name.c_str(), slot.attachment->name.c_str(), false);
    DrawSkeleton(resource, copy->skeleton, colour, alpha);
}

void CSkeletonResource::DrawCollision(CSkeletonResource* resource, const char* animation, CSprite* sprite, float frame,
                                      float x, float y, float xScale, float yScale, float angle)
{
    if (!SkeletonPrep_Usable(resource))
        return;
    // Poses without setting a skin and draws only the bounds lines. Null bounds draw nothing,
    // since SkeletonDraw_BoundsLines returns at once for them.
    TemporaryState state = MakeTemporary(resource);
    SkeletonPrep_Animation(state.get(), animation);
    SkeletonPrep_Pose(state.get(), nullptr, sprite, frame, x, y, xScale, yScale, angle);
    DrawBounds(state->bounds);
}
