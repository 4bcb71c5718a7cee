// What the instance, sprite-drawing and layer code ask of animation states,
// through the service tables the wiring fills.
#include "Files/Animation/Skeleton.h"

#include "Files/Animation/SkeletonAnimationInternal.h"

#include "Files/Code/Instance.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// A stack that may hold the same state more than once, when a pose starts from inside that state's
// own events.
std::vector<CSkeletonAnimation*> s_Posing;
// States handed over for deletion while they might still be in use; this list owns them until
// SkeletonAnimation_FreeRetired.
std::vector<CSkeletonAnimation*> s_Retired;

bool InUse()
{
    return !s_Posing.empty() || Skeleton_CurrentInstance() != nullptr;
}

bool HasData(const CSprite* sprite)
{
    return sprite != nullptr && sprite->skeleton != nullptr && sprite->skeleton->data != nullptr;
}

} // namespace

// The search for `state` runs in the initialiser, before the push in the body, so a state does not
// find its own new entry.
SkeletonPoseScope::SkeletonPoseScope(CSkeletonAnimation* state)
    : m_nested(std::find(s_Posing.begin(), s_Posing.end(), state) != s_Posing.end())
{
    // The outermost pose is a point where old states can go; a nested one must leave them alone.
    if (s_Posing.empty())
        SkeletonAnimation_FreeRetired();
    s_Posing.push_back(state);
}

SkeletonPoseScope::~SkeletonPoseScope()
{
    s_Posing.pop_back();
}

void SkeletonAnimation_FreeRetired()
{
    if (InUse())
        return;
    // The list is moved out before the deletes, so a state retired meanwhile joins a fresh list
    // instead of changing the one being walked.
    std::vector<CSkeletonAnimation*> retired;
    retired.swap(s_Retired);
    for (CSkeletonAnimation* state : retired)
        delete state;
}

int32_t SkeletonAnimation_RetiredCount()
{
    return static_cast<int32_t>(s_Retired.size());
}

// The caller owns the returned state and gives it back through SkeletonAnimation_Delete. Null
// means that the sprite has no skeleton data.
CSkeletonAnimation* SkeletonAnimation_NewForSprite(int32_t sprite)
{
    SkeletonAnimation_FreeRetired();
    CSprite* record = Sprite_Get(sprite);
    if (!HasData(record))
        return nullptr;
    return new CSkeletonAnimation(record->skeleton);
}

void SkeletonAnimation_Delete(CSkeletonAnimation* state)
{
    if (state == nullptr)
        return;
    // The caller must drop its pointer either way, as it cannot tell whether the state was freed
    // or just retired.
    if (InUse())
    {
        s_Retired.push_back(state);
        return;
    }
    SkeletonAnimation_FreeRetired();
    delete state;
}

CSkeletonAnimation* SkeletonAnimation_Copy(const CSkeletonAnimation* source)
{
    if (source == nullptr)
        return nullptr;
    // Starts without a resource, since CopyFrom supplies the contents.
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
        // A frame count of zero or less gives nothing to wrap by, so the frame passes unchanged.
        return length > 0.0f ? PositiveFmod(frame, length) : frame;
    }
    const float gameRate = static_cast<float>(FrameTimer_GetFPS(&g_GameTimer));
    if (!HasData(sprite) || sprite->skeleton->data->animations.empty())
        return frame * gameRate;
    const float rate = sprite->playbackSpeedType == 1 ? gameRate : sprite->playbackSpeed;
    // With a playback speed of 30 and a first animation of 2 seconds the length is 60, so frame 70
    // wraps to 10.
    const float length = rate * sprite->skeleton->data->animations[0]->duration;
    if (length > 0.0f)
        frame = PositiveFmod(frame, length);
    return frame * gameRate;
}

int32_t SkeletonAnimation_FirstAnimationFrames(CSprite* sprite)
{
    if (!HasData(sprite))
        return 1;
    // A temporary state on the stack answers for a sprite that needs no instance.
    CSkeletonAnimation state(sprite->skeleton);
    const float frames = state.GetFrameCount(sprite, 0);
    // The range test precedes the cast and fails for NaN too, which gives 0. A sprite without
    // skeleton data has already returned 1.
    return frames > 0.0f && frames < 2147483647.0f ? static_cast<int32_t>(frames) : 0;
}
