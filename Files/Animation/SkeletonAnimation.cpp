// The animation state of one skeleton: construction, tracks, mixes, skins,
// the engine's frames over the kit's track times, posing and copying.
#include "Files/Animation/Skeleton.h"

#include "Files/Animation/SkeletonAnimationInternal.h"
#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"

#include <cmath>
#include <cstring>

namespace
{

// Used when the layer system is off and no room is current, so frame conversions still get a
// usable rate.
constexpr float kFallbackFrameRate = 30.0f;
constexpr int32_t kEventAnimationUpdate = 58;
// Tracks are slots of one array: a script's track number past this would
// only ask for a huge array, so such a track is refused.
constexpr int32_t kMaxTrack = 1023;

// GetFrame and SetFrame both round the rate this way, so a frame written with one reads back the
// same with the other: 59.94 counts as 59. GetFrameCount uses the rate unrounded.
float WholeRate(float rate)
{
    return std::trunc(rate);
}

int32_t Sign(float value)
{
    return value < 0.0f ? -1 : (value > 0.0f ? 1 : 0);
}

} // namespace

// With the layer system on, the game timer gives the rate; otherwise the current room's speed
// does.
float Skeleton_GameFrameRate()
{
    if (RoomLayers_LayerSystemOn())
        return static_cast<float>(FrameTimer_GetFPS(&g_GameTimer));
    const CRoomRecord* room = Room_Current();
    return room != nullptr ? static_cast<float>(room->speed) : kFallbackFrameRate;
}

// Gives null for a negative number, one past the array, an empty slot or an entry without an
// animation, so a caller that gets an entry may read entry->animation unchecked.
SkelTrackEntry* SkeletonAnimation_Track(const SkelAnimationState* state, int32_t track)
{
    if (state == nullptr || track < 0 || static_cast<size_t>(track) >= state->tracks.size())
        return nullptr;
    SkelTrackEntry* entry = state->tracks[static_cast<size_t>(track)].get();
    return entry != nullptr && entry->animation != nullptr ? entry : nullptr;
}

// ---- Life ----------------------------------------------------------------------------------

CSkeletonAnimation::CSkeletonAnimation(CSkeletonResource* resource)
{
    // Without data the members keep their defaults, with every kit pointer null, and the methods
    // have to cope with that state.
    if (resource != nullptr && resource->data != nullptr)
        Init(resource->data);
}

CSkeletonAnimation::~CSkeletonAnimation()
{
    Release();
}

// Frees what this state owns and nulls the pointers, so Init can run again on the same object. The
// skeleton data belongs to the resource and is only forgotten. lastFrame, lastDirection, dirty and
// the base scales are left as they were.
void CSkeletonAnimation::Release()
{
    SkelAnimationState_Dispose(state);
    SkelMixTable_Dispose(mixes);
    SkelBounds_Dispose(bounds);
    SkelSkeleton_Dispose(skeleton);
    // The two arrays run in parallel: attachment i was built on a region of atlas i, so it goes
    // before its atlas.
    for (int32_t i = 0; i < madeCount; i++)
    {
        SkelAttachment_Dispose(madeAttachments[i]);
        SkelAtlas_Dispose(madeAtlases[i]);
    }
    SkelKit_Free(madeAttachments);
    SkelKit_Free(madeAtlases);
    state = nullptr;
    mixes = nullptr;
    bounds = nullptr;
    skeleton = nullptr;
    madeAttachments = nullptr;
    madeAtlases = nullptr;
    madeCount = 0;
    currentAnimation = nullptr;
    data = nullptr;
}

void CSkeletonAnimation::Init(SkelSkeletonData* skeletonData)
{
    Release();
    data = skeletonData;
    if (data == nullptr)
        return;
    skeleton = SkelSkeleton_Create(data);
    if (skeleton == nullptr)
        return;
    // Pose overwrites the root bone's scale, so the setup scale is kept here and multiplied in on
    // every pose. A root of 0.5 drawn at scale 2 ends up at 1.
    if (const SkelBone* root = SkelSkeleton_RootBone(skeleton))
    {
        baseXScale = root->scaleX;
        baseYScale = root->scaleY;
    }
    mixes = SkelMixTable_Create(data);
    // The state is built on the mix table, so without one there is no state. The skeleton can
    // still be posed then, which is why later code checks state separately.
    state = mixes != nullptr ? SkelAnimationState_Create(mixes) : nullptr;
    if (state != nullptr)
    {
        // Both are set before the first animation starts, so a callback raised by that start can
        // already get from the kit's state to this object.
        state->listener = OnAnimationEvent;
        state->rendererObject = this;
        if (!data->animations.empty())
            StartOnTrackZero(data->animations[0].get());
    }
    // Skins are compared by name. Changing the skin does not fill the slots by itself, so the
    // setup pose follows to fetch their attachments from the new skin.
    if (data->defaultSkin != nullptr && (skeleton->skin == nullptr || skeleton->skin->name != data->defaultSkin->name))
    {
        SkelSkeleton_SetSkin(skeleton, data->defaultSkin);
        SkelSkeleton_SetSlotsToSetupPose(skeleton);
    }
    bounds = SkelBounds_Create();
}

// The caller must have checked that state exists. False covers both a plain start and a failed
// one; on failure currentAnimation and lastFrame stay as they were. When mixing in, lastFrame is
// kept so that Advance goes on from the frame shown before.
bool CSkeletonAnimation::StartOnTrackZero(const SkelAnimation* animation)
{
    SkelTrackEntry* entry = SkelAnimationState_SetAnimation(state, 0, animation, true);
    if (entry == nullptr)
        return false;
    currentAnimation = const_cast<SkelAnimation*>(animation);
    if (entry->mixDuration != 0.0f)
        return true;
    lastFrame = 0.0f;
    return false;
}

// ---- Frames --------------------------------------------------------------------------------

float CSkeletonAnimation::GetFrameCount(CSprite* sprite, int32_t track) const
{
    // An empty track counts 0 frames, which Pose takes as the sign not to advance.
    const SkelTrackEntry* entry = SkeletonAnimation_Track(state, track);
    if (entry == nullptr)
        return 0.0f;
    // Type 0 means the sprite's speed is in frames per second: a 2 second animation at speed 15
    // has 30 frames. Other sprites, and a null one, use the game's rate.
    const bool ownRate = sprite != nullptr && sprite->playbackSpeedType == 0;
    const float rate = ownRate ? sprite->playbackSpeed : Skeleton_GameFrameRate();
    return entry->animation->duration * rate;
}

float CSkeletonAnimation::GetFrame(int32_t track) const
{
    const SkelTrackEntry* entry = SkeletonAnimation_Track(state, track);
    const float rate = WholeRate(Skeleton_GameFrameRate());
    if (entry == nullptr || rate <= 0.0f || entry->animation->duration <= 0.0f)
        return 0.0f;
    // The track time runs on past the end when looping, so it is wrapped: at rate 60, time 2.5 in
    // a 2 second animation is frame 150 of 120, which gives 30.
    return PositiveFmod(rate * entry->trackTime, rate * entry->animation->duration);
}

void CSkeletonAnimation::SetFrame(int32_t track, float frame)
{
    SkelTrackEntry* entry = SkeletonAnimation_Track(state, track);
    const float rate = WholeRate(Skeleton_GameFrameRate());
    // The rate is a divisor below, and a frame that is not finite would leave the track time
    // unusable.
    if (entry == nullptr || rate < 1.0f || !std::isfinite(frame))
        return;
    const float length = rate * entry->animation->duration;
    // At rate 60 with a 2 second animation, frame 130 wraps to 10 and becomes 10/60 of a second.
    // An animation of no length stays at time 0.
    entry->trackTime = (length > 0.0f ? PositiveFmod(frame, length) : 0.0f) / rate;
    // lastFrame is not touched here, so without this mark the next Pose at an unchanged frame and
    // place would be skipped.
    dirty = 1;
}

// ---- Tracks, mixes and skins -------------------------------------------------------------

bool CSkeletonAnimation::SetAnimation(const char* name)
{
    if (data == nullptr || state == nullptr || data->animations.empty())
        return false;
    // A null name picks the first animation of the data; an unknown name leaves the running one
    // alone.
    const SkelAnimation* animation =
        name == nullptr ? data->animations[0].get() : SkelSkeletonData_FindAnimation(data, name);
    if (animation == nullptr)
        return false;
    return StartOnTrackZero(animation);
}

bool CSkeletonAnimation::SetAnimationOnTrack(const char* name, int32_t track)
{
    if (name == nullptr && track == 0)
        return SetAnimation(nullptr);
    if (data == nullptr || state == nullptr || name == nullptr || track < 0 || track > kMaxTrack)
        return false;
    const SkelAnimation* animation = SkelSkeletonData_FindAnimation(data, name);
    if (animation == nullptr)
        return false;
    if (track == 0)
        return StartOnTrackZero(animation);
    // Tracks above 0 leave currentAnimation and lastFrame alone, since Pose measures its frames on
    // track 0. The false here only says that track 0 did not mix in.
    SkelAnimationState_SetAnimation(state, track, animation, true);
    return false;
}

void CSkeletonAnimation::SetMix(const char* from, const char* to, float duration)
{
    if (mixes != nullptr && from != nullptr && to != nullptr)
        SkelMixTable_SetByName(mixes, from, to, duration);
}

// After track 0 is cleared its frame count is 0, so Pose applies the state without moving time
// until another animation is set.
void CSkeletonAnimation::ClearTrack(int32_t track)
{
    if (state != nullptr && track >= 0 && static_cast<size_t>(track) < state->tracks.size())
        SkelAnimationState_ClearTrack(state, track);
}

// A null name asks for the default skin and does nothing when the data has none.
void CSkeletonAnimation::SetSkin(const char* name)
{
    if (skeleton == nullptr || data == nullptr)
        return;
    if (name == nullptr)
    {
        if (data->defaultSkin == nullptr)
            return;
        name = data->defaultSkin->name.c_str();
    }
    // Setting the skin already worn must not reach the setup pose below, which would undo
    // attachments and colours set on the slots.
    if (skeleton->skin != nullptr && skeleton->skin->name == name)
        return;
    if (SkelSkeleton_SetSkinByName(skeleton, name))
        SkelSkeleton_SetSlotsToSetupPose(skeleton);
}

const char* CSkeletonAnimation::GetSkinName() const
{
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name.c_str() : "";
}

const char* CSkeletonAnimation::GetAnimationName(int32_t track) const
{
    const SkelTrackEntry* entry = SkeletonAnimation_Track(state, track);
    return entry != nullptr ? entry->animation->name.c_str() : "";
}

// ---- Posing --------------------------------------------------------------------------------

bool CSkeletonAnimation::PoseStands(float frame, float x, float y, float sx, float sy, float angle) const
{
    const SkelBone* root = SkelSkeleton_RootBone(skeleton);
    const float signX = sx < 0.0f ? -1.0f : 1.0f;
    const float signY = sy < 0.0f ? -1.0f : 1.0f;
    return dirty == 0 && frame == lastFrame && x == skeleton->x && y == skeleton->y && root != nullptr &&
           std::fabs(sx) == root->scaleX && std::fabs(sy) == root->scaleY && signX == skeleton->scaleX &&
           signY == skeleton->scaleY && angle == root->rotation;
}

// Turns the step from lastFrame to frame into a signed time step for the state. Both are wrapped
// into one loop first, so the code has to tell a wrap from a jump, using the direction of the
// previous step. The length must be above 0.
void CSkeletonAnimation::Advance(float frame, float length)
{
    float m = PositiveFmod(frame, length);
    float o = PositiveFmod(lastFrame, length);
    if (dirty == 0 && m == o)
        return;
    // A step of half the loop or more could be a wrap either way, so it leaves the direction
    // unknown (0).
    const int32_t direction = std::fabs(m - o) < length / 2.0f ? Sign(m - o) : 0;
    // Crossing an end of the loop in the known direction is unwrapped. With length 30, going
    // forward from 29 to 1 makes m 31, a step of 2; going backward from 1 to 29 makes o 31, a step
    // of -2.
    if (lastDirection < 1)
    {
        if (m > o && lastDirection == -1)
            o += length;
    }
    else if (m < o)
        m += length;
    lastDirection = direction;
    // Catches a wrap of up to one frame when the direction was unknown: from 29.5 to 0 of 30
    // becomes a step of 0.5. It also cancels the shift above when backward play turns forward by
    // at most one frame.
    if (o - m >= length - 1.0f)
        m += length;
    // Two frames of 30 in a 1 second animation move the state by 2/30 of a second; a negative step
    // runs it backward.
    if (currentAnimation != nullptr)
        SkelAnimationState_Update(state, (m - o) / length * currentAnimation->duration);
}

void CSkeletonAnimation::Pose(CInstance* instance, CSprite* sprite, float frame, float x, float y, float xScale,
                              float yScale, float angle)
{
    if (skeleton == nullptr)
        return;
    SkeletonPoseScope scope(this);
    SkelKit_SetYDown(true);
    const float sx = xScale * baseXScale;
    const float sy = yScale * baseYScale;
    // A nested or unchanged pose skips time and placement, but the world transforms and bounds
    // below are still computed.
    if (!scope.Nested() && !PoseStands(frame, x, y, sx, sy, angle))
    {
        // The sprite is needed only for its playback speed, so the instance's own sprite stands in
        // for a missing one.
        if (instance != nullptr && sprite == nullptr)
            sprite = Sprite_Get(instance->spriteIndex);
        const float length = GetFrameCount(sprite, 0);
        if (length > 0.0f && std::isfinite(frame))
            Advance(frame, length);
        if (state != nullptr)
            SkelAnimationState_Apply(state, skeleton);
        // Stored unwrapped, because PoseStands compares it with the raw frame of the next call.
        lastFrame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->scaleX = sx < 0.0f ? -1.0f : 1.0f;
        skeleton->scaleY = sy < 0.0f ? -1.0f : 1.0f;
        // Written after the state is applied, so the requested placement replaces whatever the
        // animation gave the root bone.
        if (SkelBone* root = SkelSkeleton_RootBone(skeleton))
        {
            root->scaleX = std::fabs(sx);
            root->scaleY = std::fabs(sy);
            root->rotation = angle;
        }
        dirty = 0;
    }
    // A pose from inside the state's own events raises no event again.
    if (instance != nullptr && !scope.Nested())
        PerformEventSafe(instance, instance, kEventOther, kEventAnimationUpdate);
    // Comes after the event, so bones changed by its handler show in this pose. The bounds are
    // built from the world transforms and must follow them.
    SkelSkeleton_UpdateWorldTransform(skeleton);
    if (bounds != nullptr)
        SkelBounds_Update(bounds, skeleton, true);
}

// ---- Copying -------------------------------------------------------------------------------

void CSkeletonAnimation::CopyFrom(const CSkeletonAnimation& other)
{
    Init(other.data);
    if (skeleton == nullptr)
        return;
    if (const SkelTrackEntry* entry = SkeletonAnimation_Track(other.state, 0); entry != nullptr && state != nullptr)
    {
        const SkelAnimation* animation = entry->animation->name.empty()
                                             ? data->animations[0].get()
                                             : SkelSkeletonData_FindAnimation(data, entry->animation->name.c_str());
        if (animation != nullptr)
            StartOnTrackZero(animation);
    }
    const char* skin = other.skeleton != nullptr && other.skeleton->skin != nullptr ? other.skeleton->skin->name.c_str()
                       : data->defaultSkin != nullptr                               ? data->defaultSkin->name.c_str()
                                                                                    : nullptr;
    if (skin != nullptr && (skeleton->skin == nullptr || skeleton->skin->name != skin))
        SetSkin(skin);
    CopyMadeAttachments(other);
    CopySlotAttachments(other);
    // Both states share the same data, so the animation pointers in the entries are valid here
    // too. Copied after the start above, the durations cannot blend it.
    if (other.mixes != nullptr && mixes != nullptr)
        for (const SkelMixEntry& mix : other.mixes->entries)
            SkelMixTable_Set(mixes, mix.from, mix.to, mix.duration);
    drawCollision = other.drawCollision;
    CopyPose(other);
}

// Attachments are passed on by name, not by pointer, because a made one belongs to the other state
// and is freed with it.
void CSkeletonAnimation::CopySlotAttachments(const CSkeletonAnimation& other)
{
    if (other.skeleton == nullptr)
        return;
    const size_t slots = std::min(data->slots.size(), other.skeleton->slots.size());
    for (size_t i = 0; i < slots; i++)
    {
        const SkelAttachment* attachment = other.skeleton->slots[i].attachment;
        if (attachment != nullptr)
            SetAttachment(data->slots[i]->name.c_str(), attachment->name.c_str(), false);
    }
}

void CSkeletonAnimation::CopyPose(const CSkeletonAnimation& other)
{
    // The copy stands at the other's last frame and place; its root scale
    // and rotation are the other's as they stand, the rotation turned back.
    float x = 0.0f, y = 0.0f, xScale = 1.0f, yScale = 1.0f, angle = 0.0f;
    if (other.skeleton != nullptr)
    {
        x = other.skeleton->x;
        y = other.skeleton->y;
        if (const SkelBone* root = SkelSkeleton_RootBone(other.skeleton))
        {
            // Joins the size and the sign that Pose keeps apart: 2 in the root and -1 in the
            // skeleton give -2.
            xScale = root->scaleX * other.skeleton->scaleX;
            yScale = root->scaleY * other.skeleton->scaleY;
            angle = -root->rotation;
        }
    }
    // Without an instance no update event is raised by the copy.
    Pose(nullptr, nullptr, other.lastFrame, x, y, xScale, yScale, angle);
    // The jump to the copied frame is no playback, so it must not tell the next Advance a
    // direction.
    lastDirection = 0;
    dirty = 0;
}
