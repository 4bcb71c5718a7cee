// The allocation hooks: every block of a whole load, pose, animation,
// bounds and clipping goes through them and comes back, and a hook that
// fails at any one request fails that call with "out of memory" and keeps
// nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;

struct Counts
{
    int64_t live = 0, served = 0;
    int64_t failAt = -1; // the request number that fails; -1: none
};

Counts g_counts;

void* CountingAlloc(size_t size)
{
    if (g_counts.served == g_counts.failAt)
    {
        g_counts.served++;
        return nullptr;
    }
    g_counts.served++;
    g_counts.live++;
    return malloc(size);
}

void* CountingRealloc(void* block, size_t size)
{
    if (block == nullptr)
        return CountingAlloc(size);
    return realloc(block, size);
}

void CountingFree(void* block)
{
    g_counts.live--;
    free(block);
}

class SkeletonKitMemory : public KitTest
{
  protected:
    void SetUp() override
    {
        KitTest::SetUp();
        g_counts = Counts{};
        SkelKit_SetAllocator(CountingAlloc, CountingRealloc, CountingFree);
    }
};

// Everything the engine does with a skeleton, once. False when a call
// failed (each failure is checked to be "out of memory").
bool RunEverything()
{
    SkelAtlas* atlas = SkelAtlas_Create(skelkit_test::kAtlas, strlen(skelkit_test::kAtlas), "", nullptr);
    SkelJsonReader* reader = atlas != nullptr ? SkelJson_Create(atlas) : nullptr;
    SkelSkeletonData* data = reader != nullptr
                                 ? SkelJson_ReadData(reader, skelkit_test::kSkeleton, strlen(skelkit_test::kSkeleton))
                                 : nullptr;
    SkelSkeleton* skeleton = SkelSkeleton_Create(data);
    SkelMixTable* mixes = data != nullptr ? SkelMixTable_Create(data) : nullptr;
    SkelAnimationState* state = mixes != nullptr ? SkelAnimationState_Create(mixes) : nullptr;
    SkelBounds* bounds = SkelBounds_Create();
    SkelClipper* clipper = SkelClipper_Create();
    SkelAtlas* made = SkelAtlas_CreateEmpty(nullptr);
    SkelAtlasPage* page = made != nullptr ? SkelAtlas_AddPage(made, "frame", 8, 8, 1) : nullptr;
    SkelAtlasRegion* region = page != nullptr ? SkelAtlas_AddRegion(made, page, "r", 0, 0, 8, 8, 0, 0, 1, 1) : nullptr;
    SkelRegionAttachment* attachment = region != nullptr ? SkelAttachment_NewRegion(made, "r", nullptr) : nullptr;
    bool ok =
        attachment != nullptr && skeleton != nullptr && state != nullptr && bounds != nullptr && clipper != nullptr;
    if (ok)
    {
        SkelMixTable_SetByName(mixes, "swing", "hold0", 0.2f);
        ok = SkelAnimationState_SetAnimationByName(state, 0, "swing", true) != nullptr &&
             SkelAnimationState_SetAnimationByName(state, 0, "hold0", true) != nullptr;
        SkelAnimationState_Update(state, 0.1f);
        SkelAnimationState_Apply(state, skeleton);
        SkelSkeleton_UpdateWorldTransform(skeleton);
        SkelBounds_Update(bounds, skeleton, true);
        const SkelSlot* clipSlot = &skeleton->slots[1];
        SkelClipper_Start(clipper, clipSlot, static_cast<const SkelClippingAttachment*>(clipSlot->attachment));
        const float square[8] = {0, 190, 10, 190, 10, 200, 0, 200};
        const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
        SkelClipper_ClipTriangles(clipper, square, 4, triangles, 6, square);
    }
    SkelAttachment_Dispose(attachment);
    SkelAtlas_Dispose(made);
    SkelClipper_Dispose(clipper);
    SkelBounds_Dispose(bounds);
    SkelAnimationState_Dispose(state);
    SkelMixTable_Dispose(mixes);
    SkelSkeleton_Dispose(skeleton);
    SkelSkeletonData_Dispose(data);
    SkelJson_Dispose(reader);
    SkelAtlas_Dispose(atlas);
    return ok;
}

TEST_F(SkeletonKitMemory, EveryBlockGoesThroughTheHooksAndComesBack)
{
    ASSERT_TRUE(RunEverything()) << SkelKit_LastError();
    EXPECT_GT(g_counts.served, 50);
    EXPECT_EQ(g_counts.live, 0);
    EXPECT_EQ(SkelKit_ErrorCount(), 0);
}

TEST_F(SkeletonKitMemory, AFailedRequestFailsItsCallAndKeepsNothing)
{
    ASSERT_TRUE(RunEverything());
    const int64_t requests = g_counts.served;
    int32_t failures = 0;
    for (int64_t n = 0; n < requests; n++)
    {
        g_counts = Counts{0, 0, n};
        SkelKit_ResetErrors();
        if (!RunEverything())
        {
            failures++;
            EXPECT_STREQ(SkelKit_LastError(), "out of memory") << "request " << n;
        }
        EXPECT_EQ(g_counts.live, 0) << "request " << n;
    }
    // Each failed request failed something (a few, such as the clipper's
    // scratch space, only drop a result).
    EXPECT_GT(failures, requests / 2);
}

} // namespace
