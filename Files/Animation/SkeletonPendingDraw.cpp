// Not built yet: skeleton drawing, bounds and collision.
#include <cstdlib>

#include "Files/Animation/Skeleton.h"

// Holds the linkable bodies for skeleton drawing, bounds and collision, spread over free
// functions, CSkeletonResource and CSkeletonAnimation. Each one calls std::abort at once, which
// raises SIGABRT and ends the process without unwinding the stack or running the destructors of
// local objects. Parameters are unnamed because no body reads them; their types alone must match
// the class declarations.
void Skeleton_SetBlendModesEnabled(bool)
{
    std::abort();
}
bool Skeleton_BlendModesEnabled()
{
    // No default setting is reported: the process ends before a true or false exists.
    std::abort();
}
void CSkeletonResource::DrawSkeleton(CSkeletonResource*, SkelSkeleton*, uint32_t, float)
{
    std::abort();
}
bool CSkeletonResource::DrawForSprite(CSkeletonResource*, uint32_t, float, float, float, float, float, float, float)
{
    // The bool gives no fallback path, since a caller never gets to test it.
    std::abort();
}
void CSkeletonResource::Draw(CSkeletonResource*, const char*, const char*, float, float, float, float, float, float,
                             uint32_t, float, CInstance*)
{
    std::abort();
}
void CSkeletonResource::DrawTime(CSkeletonResource*, const char*, const char*, float, float, float, float, float, float,
                                 uint32_t, float)
{
    std::abort();
}
void CSkeletonResource::DrawInstance(CSkeletonResource*, CSkeletonAnimation*, const char*, const char*, float, float,
                                     float, float, float, float, uint32_t, float)
{
    std::abort();
}
void CSkeletonResource::DrawCollision(CSkeletonResource*, const char*, CSprite*, float, float, float, float, float,
                                      float)
{
    std::abort();
}
void CSkeletonResource::DrawBounds(const SkelBounds*)
{
    std::abort();
}
void CSkeletonResource::FindSlotsAtPoint(CSkeletonResource*, CInstance*, const char*, const char*, float, float, float,
                                         float, float, float, float, float, int32_t)
{
    // SkeletonSlotsAtPoint.cpp defines this same member, and one program can link just one of the
    // two definitions.
    std::abort();
}
bool CSkeletonAnimation::ComputeBoundingBox(SpriteBox*, float, float, float, float, float, float)
{
    std::abort();
}
bool CSkeletonAnimation::GetMinMax(float*, float*, float*, float*)
{
    // The four output floats are left unwritten.
    std::abort();
}
int32_t CSkeletonAnimation::GetBoundsCount()
{
    std::abort();
}
bool CSkeletonAnimation::GetBounds(int32_t, const char**, int32_t*, const float**)
{
    // None of the three output pointers is filled, so there is no name or point list to read.
    std::abort();
}
bool CSkeletonAnimation::CollidePoint(float, float, float, float, float, float, float, float)
{
    std::abort();
}
bool CSkeletonAnimation::CollideLine(float, float, float, float, float, float, float, float, float, float)
{
    std::abort();
}
bool CSkeletonAnimation::CollideRect(float, float, float, float, float, float, float, float, float, float)
{
    std::abort();
}
bool CSkeletonAnimation::CollideEllipse(float, float, float, float, float, float, float, float, float, float)
{
    std::abort();
}
bool CSkeletonAnimation::CollideSkeleton(CSkeletonAnimation*, const float*, const float*)
{
    // Both float arrays go unread, so this body sets no rule for their length.
    std::abort();
}
bool CSkeletonAnimation::CollideSpriteMask(CSprite*, const SpriteBox&, int32_t, const float*, float, float, float,
                                           float, float)
{
    std::abort();
}
