// Not built yet: skeleton resources, the error sink and the current instance.
#include <cstdlib>

#include "Files/Animation/Skeleton.h"

CInstance* Skeleton_CurrentInstance()
{
    std::abort();
}
void Skeleton_SetCurrentInstance(CInstance*)
{
    std::abort();
}
void Skeleton_ReportError(const char*)
{
    // With this body, a loader that reports a bad length ends the process here instead of going on
    // to return false.
    std::abort();
}
int32_t Skeleton_ErrorCount()
{
    std::abort();
}
const char* Skeleton_LastError()
{
    std::abort();
}
void Skeleton_ResetErrors()
{
    std::abort();
}
void Skeleton_InstallKitHooks()
{
    std::abort();
}
CSkeletonResource::CSkeletonResource()
{
    std::abort();
}
CSkeletonResource::~CSkeletonResource()
{
    // Deleting a resource would end here too, before its members are released.
    std::abort();
}
bool CSkeletonResource::LoadFromData(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    std::abort();
}
bool CSkeletonResource::LoadFromDataPages(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t)
{
    std::abort();
}
bool CSkeletonResource::LoadFromFile(const char*)
{
    std::abort();
}
bool CSkeletonResource::LoadFromFiles(const char*, const char*)
{
    std::abort();
}
bool CSkeletonResource::IsValid() const
{
    std::abort();
}
int32_t CSkeletonResource::GetAtlasPageCount() const
{
    std::abort();
}
int32_t CSkeletonResource::GetAtlasPageTexture(int32_t) const
{
    std::abort();
}
void CSkeletonResource::ListAnimations(int32_t) const
{
    std::abort();
}
void CSkeletonResource::ListSkins(int32_t) const
{
    std::abort();
}
void CSkeletonResource::ListBones(int32_t) const
{
    std::abort();
}
void CSkeletonResource::ListSlots(int32_t) const
{
    std::abort();
}
void CSkeletonResource::ListSlotData(int32_t) const
{
    std::abort();
}
