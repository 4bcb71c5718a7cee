// skeleton_find_slot: the slots whose attachments hold a point, topmost
// first, for an instance's pose (CSprite::SkeletonQuery) or a temporary one.
#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonDrawInternal.h"
#include "Files/Animation/SkeletonStatePrep.h"

#include <memory>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Sprite/Sprite.h"

// Finds the slots under a point by posing a skeleton state, asking the geometry code for hits and
// appending the hit slots' names to a list. The state is the instance's own when it has one, else
// a temporary made for the call. CSprite::SkeletonQuery is the way in for a sprite: it takes the
// frame and placement from the instance and passes them on.
void CSkeletonResource::FindSlotsAtPoint(CSkeletonResource* resource, CInstance* instance, const char* animation,
                                         const char* skin, float frame, float x, float y, float xScale, float yScale,
                                         float angle, float px, float py, int32_t list)
{
    if (!SkeletonPrep_Usable(resource))
        return;
    std::unique_ptr<CSkeletonAnimation> temporary;
    CSkeletonAnimation* state = instance != nullptr ? instance->GetSkeleton() : nullptr;
    if (state != nullptr)
    {
        // These calls act on the instance's own state, not a copy, so a null name leaves its
        // current animation or skin alone.
        if (animation != nullptr)
            SkeletonPrep_Animation(state, animation);
        if (skin != nullptr)
            SkeletonPrep_Skin(state, skin);
    }
    else
    {
        // The unique_ptr owns the temporary and frees it on each return; state just borrows it.
        temporary = std::make_unique<CSkeletonAnimation>(resource);
        temporary->dirty = 1;
        state = temporary.get();
        SkeletonPrep_Animation(state, animation);
        SkeletonPrep_Skin(state, skin);
    }
    SkeletonPrep_Pose(state, instance, nullptr, frame, x, y, xScale, yScale, angle);
    if (state->skeleton == nullptr)
        return;
    std::vector<const SkelSlot*> hits;
    SkeletonGeom_SlotsAt(state->skeleton, px, py, &hits);
    for (const SkelSlot* slot : hits)
        if (slot->data != nullptr)
            DsList_AddString(list, slot->data->name.c_str());
}

int32_t CSprite::SkeletonQuery(CInstance* instance, int32_t list, float px, float py)
{
    // The result tells whether the search ran, not whether it hit: 1 also comes back when no slot
    // holds the point.
    if (instance == nullptr || spriteType != kSpriteTypeSkeleton || skeleton == nullptr || list < 0)
        return 0;
    float frame = instance->imageIndex;
    if (CSkeletonAnimation* state = instance->GetSkeleton())
    {
        const float count = state->GetFrameCount(this, 0);
        // Skips the wrap for an empty animation, where it would divide by zero. With 10 frames,
        // frame 12.5 becomes 2.5.
        if (count > 0.0f)
            frame = PositiveFmod(frame, count);
    }
    CSkeletonResource::FindSlotsAtPoint(skeleton, instance, nullptr, nullptr, frame, instance->x, instance->y,
                                        instance->imageXScale, instance->imageYScale, instance->imageAngle, px, py,
                                        list);
    return 1;
}
