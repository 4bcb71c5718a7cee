// What the instance, sprite-drawing and layer code ask of animation states,
// through the service tables the wiring fills.
#include "Files/Animation/Skeleton.h"

#include "Files/Code/Instance.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"

#include <cmath>

namespace
{

bool HasData(const CSprite* sprite)
{
    return sprite != nullptr && sprite->skeleton != nullptr && sprite->skeleton->data != nullptr;
}

} // namespace

CSkeletonAnimation* SkeletonAnimation_NewForSprite(int32_t sprite)
{
    CSprite* record = Sprite_Get(sprite);
    if (!HasData(record))
        return nullptr;
    return new CSkeletonAnimation(record->skeleton);
}

void SkeletonAnimation_Delete(CSkeletonAnimation* state)
{
    delete state;
}

CSkeletonAnimation* SkeletonAnimation_Copy(const CSkeletonAnimation* source)
{
    if (source == nullptr)
        return nullptr;
    CSkeletonAnimation* copy = new CSkeletonAnimation(nullptr);
    copy->CopyFrom(*source);
    return copy;
}

float SkeletonAnimation_FrameCount(CSkeletonAnimation* state)
{
    return state != nullptr ? state->GetFrameCount(nullptr, 0) : 0.0f;
}

void SkeletonAnimation_ScaleFrame(CSkeletonAnimation* state, float factor)
{
    if (state != nullptr)
        state->lastFrame *= factor;
}

float SkeletonAnimation_FrameValue(CSprite* sprite, CInstance* instance, float frame)
{
    if (instance != nullptr && instance->skeleton != nullptr)
    {
        const float length = instance->skeleton->GetFrameCount(sprite, 0);
        return length > 0.0f ? PositiveFmod(frame, length) : frame;
    }
    const float gameRate = static_cast<float>(FrameTimer_GetFPS(&g_GameTimer));
    if (!HasData(sprite) || sprite->skeleton->data->animations.empty())
        return frame * gameRate;
    const float rate = sprite->playbackSpeedType == 1 ? gameRate : sprite->playbackSpeed;
    const float length = rate * sprite->skeleton->data->animations[0]->duration;
    if (length > 0.0f)
        frame = PositiveFmod(frame, length);
    return frame * gameRate;
}

int32_t SkeletonAnimation_FirstAnimationFrames(CSprite* sprite)
{
    if (!HasData(sprite))
        return 1;
    CSkeletonAnimation state(sprite->skeleton);
    const float frames = state.GetFrameCount(sprite, 0);
    return frames > 0.0f && frames < 2147483647.0f ? static_cast<int32_t>(frames) : 0;
}
