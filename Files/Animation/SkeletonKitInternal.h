// What the skeleton kit's files share and the engine does not see.
#pragma once

#include <cstdint>
#include <new>

#include "Files/Animation/SkeletonKit.h"

SkelPageTextureFn SkelKit_PageTextureHook();
SkelPageDisposeFn SkelKit_PageDisposeHook();

// Runs `body` (which returns a pointer); an allocation failure inside it
// is reported as "out of memory" and gives null.
template <class F> auto SkelKit_Guard(F&& body) -> decltype(body())
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
        return nullptr;
    }
}

// Degrees to radians.
constexpr float kSkelDegRad = 3.14159265358979323846f / 180.0f;

// The two halves of applying an animation (SkeletonKitTimelines.cpp):
// every property the animation keys goes back to its setup value; then
// each keyed property moves by its offset from the setup value times
// `weight` (attachment keys apply when `weight` is above 0). A crossfade
// resets both animations' properties, then adds both with weights that sum
// to 1.
void SkelAnimation_ResetKeyed(const SkelAnimation* animation, SkelSkeleton* skeleton);
void SkelAnimation_AddWeighted(const SkelAnimation* animation, SkelSkeleton* skeleton, float time, float weight);

// A new object appended to an owning list; nothing is lost when either
// allocation fails.
template <class T> T* SkelKit_Append(SkelVec<SkelOwned<T>>& list)
{
    SkelOwned<T> owned(SkelNew<T>());
    list.push_back(std::move(owned));
    return list.back().get();
}
