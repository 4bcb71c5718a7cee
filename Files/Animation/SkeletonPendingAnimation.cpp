// Not built yet: skeleton animation state.
#include <cstdlib>

#include "Files/Animation/Skeleton.h"

// Gives the skeleton animation class and the frame rate query bodies that satisfy the linker but
// end the process when called. Each body is a lone std::abort, so no state is read or changed and
// no result reaches a caller. A program may hold one definition of each function, so a working
// body elsewhere has to replace the one here, not join it.
float Skeleton_GameFrameRate()
{
    // std::abort does not return, which is why bodies with a result type need no return statement.
    std::abort();
}
CSkeletonAnimation::CSkeletonAnimation(CSkeletonResource*)
{
    // Construction stops here, so code that makes a temporary state, as FindSlotsAtPoint does,
    // gets no further than this.
    std::abort();
}
CSkeletonAnimation::~CSkeletonAnimation()
{
    std::abort();
}
void CSkeletonAnimation::Init(SkelSkeletonData*)
{
    std::abort();
}
float CSkeletonAnimation::GetFrameCount(CSprite*, int32_t) const
{
    // CSprite::SkeletonQuery asks for this count when the instance has a state, before it looks
    // for slots.
    std::abort();
}
float CSkeletonAnimation::GetFrame(int32_t) const
{
    std::abort();
}
void CSkeletonAnimation::SetFrame(int32_t, float)
{
    std::abort();
}
bool CSkeletonAnimation::SetAnimation(const char*)
{
    // A caller cannot take this as false for an unknown name, because control does not come back.
    std::abort();
}
bool CSkeletonAnimation::SetAnimationOnTrack(const char*, int32_t)
{
    std::abort();
}
void CSkeletonAnimation::SetMix(const char*, const char*, float)
{
    std::abort();
}
void CSkeletonAnimation::ClearTrack(int32_t)
{
    std::abort();
}
void CSkeletonAnimation::SetSkin(const char*)
{
    std::abort();
}
const char* CSkeletonAnimation::GetSkinName() const
{
    std::abort();
}
const char* CSkeletonAnimation::GetAnimationName(int32_t) const
{
    std::abort();
}
const char* CSkeletonAnimation::GetAttachmentName(const char*) const
{
    std::abort();
}
void CSkeletonAnimation::SetAttachment(const char*, const char*, bool)
{
    std::abort();
}
const char* CSkeletonAnimation::FindAttachment(const char*, const char*) const
{
    std::abort();
}
void CSkeletonAnimation::SetSlotColour(const char*, uint32_t)
{
    std::abort();
}
void CSkeletonAnimation::SetSlotAlpha(const char*, float)
{
    std::abort();
}
int64_t CSkeletonAnimation::GetSlotColour(const char*) const
{
    // The result type is wider than the uint32_t SetSlotColour takes, so it has room for values
    // that are no colour.
    std::abort();
}
float CSkeletonAnimation::GetSlotAlpha(const char*) const
{
    std::abort();
}
bool CSkeletonAnimation::CreateAttachmentFromSprite(const char*, CSprite*, int32_t, float, float, float, float, float,
                                                    uint32_t, float)
{
    std::abort();
}
void CSkeletonAnimation::AddRegionAttachment(const char*, const char*, int32_t, float, float, float, float, float,
                                             float, float, float, float, float, float, float, float, float, float)
{
    std::abort();
}
float CSkeletonAnimation::GetAnimationDuration(const char*) const
{
    std::abort();
}
int32_t CSkeletonAnimation::GetAnimationFrames(const char*) const
{
    std::abort();
}
double* CSkeletonAnimation::GetEventFrames(const char*, const char*, int32_t*) const
{
    // The count behind the int32_t pointer is not written either.
    std::abort();
}
void CSkeletonAnimation::Pose(CInstance*, CSprite*, float, float, float, float, float, float)
{
    std::abort();
}
void CSkeletonAnimation::CopyFrom(const CSkeletonAnimation&)
{
    std::abort();
}
void CSkeletonAnimation::OnAnimationEvent(SkelAnimationState*, int32_t, SkelTrackEntry*, const SkelEvent*)
{
    std::abort();
}
bool CSkeletonAnimation::GetBoneData(const char*, int32_t)
{
    std::abort();
}
bool CSkeletonAnimation::GetBoneState(const char*, int32_t)
{
    std::abort();
}
bool CSkeletonAnimation::SetBoneData(const char*, int32_t)
{
    std::abort();
}
bool CSkeletonAnimation::SetBoneState(const char*, int32_t)
{
    std::abort();
}
void CSkeletonAnimation::ListSlotData(int32_t) const
{
    // Separate from CSkeletonResource::ListSlotData, which takes the same parameter but reads a
    // resource's data.
    std::abort();
}
