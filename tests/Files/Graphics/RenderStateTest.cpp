// The render state's bookkeeping without GL: requests, pending masks, the
// GPU state stack, the blend modes and the convenience requests.
#include "Files/Graphics/RenderState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "support/CapturingConsole.h"

namespace
{

// A render state at its defaults with nothing pending, as after a full apply;
// the console captured.
class RenderStateTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        RenderState_Construct();
        MarkApplied();
    }
    void TearDown() override
    {
        g_pConsole = m_saved;
        RenderState_Construct();
    }
    // What ApplyPending does to the bookkeeping, without GL.
    static void MarkApplied()
    {
        RenderState& rs = g_RenderState;
        std::memcpy(rs.appliedStates, rs.requestedStates, sizeof(rs.appliedStates));
        std::memcpy(rs.appliedSamplers, rs.requestedSamplers, sizeof(rs.appliedSamplers));
        rs.pendingStates = 0;
        rs.pendingSamplers[0] = 0;
        rs.pendingSamplers[1] = 0;
        rs.summary = 0;
    }
    // Reads one bit of the two-word sampler mask. With ten states per stage, stage 7 and id 9 give
    // index 79, which is bit 15 of word 1. Stage and id must be in range, as the index is not
    // checked.
    static bool SamplerBit(int stage, int id)
    {
        const int index = stage * kSamplerStateCount + id;
        return ((g_RenderState.pendingSamplers[index / 64] >> (index % 64)) & 1) != 0;
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(RenderStateTest, InitSetsDefaultsAndMarksEverythingPendingButKeepsTheStack)
{
    // A changed request and one pushed level give Init something to undo and something to keep.
    RenderState_Set(kRSAlphaRef, 77);
    RenderState_Push();
    RenderState_Init();
    EXPECT_EQ(g_RenderState.depth, 1);
    // Whole words are set, although the loop below finds the applied values equal to the requested
    // ones. Init forces the bits instead of deriving them from a difference, so the next apply has
    // every state marked.
    EXPECT_EQ(g_RenderState.pendingStates, ~0ull);
    EXPECT_EQ(g_RenderState.pendingSamplers[0], ~0ull);
    EXPECT_EQ(g_RenderState.pendingSamplers[1], ~0ull);
    EXPECT_EQ(g_RenderState.summary, ~0ull);
    for (int id = 0; id < kRenderStateCount; ++id)
    {
        EXPECT_EQ(RenderState_Get(id), g_RenderStateDefaults[id]) << id;
        EXPECT_EQ(g_RenderState.appliedStates[id], g_RenderStateDefaults[id]) << id;
    }
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
        for (int id = 0; id < kSamplerStateCount; ++id)
        {
            EXPECT_EQ(RenderState_GetSampler(stage, id), g_SamplerStateDefaults[id]);
            EXPECT_EQ(RenderState_GetAppliedSampler(stage, id), g_SamplerStateDefaults[id]);
        }
    // Float states are stored as the bit pattern of the float in a 32-bit word, so they have to be
    // converted back before comparing.
    EXPECT_EQ(RenderState_BitsFloat(RenderState_Get(kRSFogEnd)), 1.0f);
    EXPECT_EQ(RenderState_BitsFloat(RenderState_GetSampler(5, kSSMaxMip)), 16.0f);
    // Construct differs from Init in that it also empties the stack.
    RenderState_Construct();
    EXPECT_EQ(g_RenderState.depth, 0);
}

TEST_F(RenderStateTest, RequestingTheAppliedValueBackClearsThePendingBit)
{
    // The applied value is the default, kBlendSrcAlpha, so this request differs from it. The
    // pending bit's position is the state's id, and the summary shows the same bit.
    RenderState_Set(kRSSrcBlend, kBlendOne);
    EXPECT_EQ(g_RenderState.pendingStates, 1ull << kRSSrcBlend);
    EXPECT_EQ(g_RenderState.summary, 1ull << kRSSrcBlend);
    EXPECT_EQ(RenderState_Get(kRSSrcBlend), kBlendOne);
    // A request leaves the applied copy alone. That copy is what the next request is compared with
    // to decide its pending bit.
    EXPECT_EQ(g_RenderState.appliedStates[kRSSrcBlend], kBlendSrcAlpha);

    // Requested and applied are equal again, so there is no work left and the bit is dropped
    // instead of staying set until the next apply.
    RenderState_Set(kRSSrcBlend, kBlendSrcAlpha);
    EXPECT_EQ(g_RenderState.pendingStates, 0u);
    EXPECT_EQ(g_RenderState.summary, 0u);
}

TEST_F(RenderStateTest, RequestingTheRequestedValueAgainChangesNothing)
{
    // Requested and applied differ while the bit is (artificially) clear: an
    // equal request must not recompute the bit.
    g_RenderState.requestedStates[kRSCullMode] = 2;
    // The setter compares with the requested value first and returns early. Had it gone on to
    // compare with the applied value, the bit would now be set.
    RenderState_Set(kRSCullMode, 2);
    EXPECT_EQ(g_RenderState.pendingStates, 0u);
    EXPECT_EQ(g_RenderState.summary, 0u);

    // The same early return is checked for samplers, whose requests lie in one flat array indexed
    // by stage times the states per stage, plus the id.
    g_RenderState.requestedSamplers[3 * kSamplerStateCount + kSSAddressU] = kAddressRepeat;
    RenderState_SetSampler(3, kSSAddressU, kAddressRepeat);
    EXPECT_FALSE(SamplerBit(3, kSSAddressU));
    EXPECT_EQ(g_RenderState.summary, 0u);
}

// Eight stages of ten states make 80 sampler bits, too many for one 64-bit word. The summary
// therefore gives all samplers together a single bit, bit 0.
TEST_F(RenderStateTest, SamplerRequestsUseTheWideMaskAndSummaryBitZero)
{
    RenderState_SetSampler(7, kSSMipEnable, 0); // index 79, in the second word
    EXPECT_TRUE(SamplerBit(7, kSSMipEnable));
    // 79 / 64 is 1 and 79 % 64 is 15, so only the second word changes.
    EXPECT_EQ(g_RenderState.pendingSamplers[0], 0u);
    EXPECT_EQ(g_RenderState.summary, 1u);
    RenderState_SetSampler(0, kSSMagFilter, kFilterPoint);
    EXPECT_TRUE(SamplerBit(0, kSSMagFilter));
    // This is the applied value, so the sampler's own bit clears. Summary bit 0 has to stay,
    // because the stage 0 filter is still pending in the other word.
    RenderState_SetSampler(7, kSSMipEnable, kMipEnableAsTexture);
    EXPECT_FALSE(SamplerBit(7, kSSMipEnable));
    EXPECT_EQ(g_RenderState.summary, 1u);
    // With the last pending sampler gone, both words are zero and only now may bit 0 clear.
    RenderState_SetSampler(0, kSSMagFilter, kFilterLinear);
    EXPECT_EQ(g_RenderState.summary, 0u);
    // A state request keeps bit 0 only for the samplers.
    RenderState_Set(kRSFogEnable, 1);
    EXPECT_EQ(g_RenderState.summary, 1ull << kRSFogEnable);
}

TEST_F(RenderStateTest, OutOfRangeIdsAreIgnoredAndReadAsZero)
{
    struct Case
    {
        int stage;
        int id;
    };
    // Stage and id are each checked, not just the combined index. Stage 0 with id 10 would give
    // index 10, which is the first state of stage 1, and stage 8 with id 0 gives 80, which still
    // fits the 128 mask bits.
    const Case cases[] = {{8, 0}, {-1, 0}, {0, 10}, {0, -1}, {100, 100}};
    for (const Case& c : cases)
    {
        RenderState_SetSampler(c.stage, c.id, 123);
        EXPECT_EQ(RenderState_GetSampler(c.stage, c.id), 0u);
        EXPECT_EQ(RenderState_GetAppliedSampler(c.stage, c.id), 0u);
    }
    // kRenderStateCount is the first id past the end, and -1 would index in front of the array.
    RenderState_Set(kRenderStateCount, 5);
    RenderState_Set(-1, 5);
    // Zero is also an ordinary value for many states, so a caller cannot tell a bad id from a
    // state that is 0.
    EXPECT_EQ(RenderState_Get(kRenderStateCount), 0u);
    EXPECT_EQ(RenderState_Get(-1), 0u);
    // A rejected request must not leave a pending bit either, since an apply would then act on a
    // state that does not exist.
    EXPECT_EQ(g_RenderState.summary, 0u);
    EXPECT_EQ(g_RenderState.pendingSamplers[0] | g_RenderState.pendingSamplers[1], 0u);
}

TEST_F(RenderStateTest, ThirtySecondPushIsLostAndThePopRestoresTheThirtyFirst)
{
    // Each level saves its own number as the alpha reference, so a later pop shows which slot it
    // restored. The last push here saves 30.
    for (uint32_t i = 0; i < kGPUStateStackMaxDepth; ++i)
    {
        RenderState_Set(kRSAlphaRef, i);
        RenderState_Push();
    }
    EXPECT_EQ(g_RenderState.depth, kGPUStateStackMaxDepth);
    EXPECT_EQ(m_console.text, "");

    // 200 marks the state the lost push should have saved. It must not come back from a pop.
    RenderState_Set(kRSAlphaRef, 200);
    RenderState_Push();
    EXPECT_EQ(m_console.text, "GPU state stack has run out of space\n");
    // The overflow only prints. The depth does not move, so nothing records that a push is
    // missing.
    EXPECT_EQ(g_RenderState.depth, kGPUStateStackMaxDepth);

    // The pop meant for the lost push takes the level below it: depth goes from 31 to 30 and slot
    // 30 is requested, giving 30 and not 200. Each later pop is then one level off from its push.
    RenderState_Pop();
    EXPECT_EQ(g_RenderState.depth, kGPUStateStackMaxDepth - 1);
    EXPECT_EQ(RenderState_Get(kRSAlphaRef), 30u);
    RenderState_Pop();
    EXPECT_EQ(RenderState_Get(kRSAlphaRef), 29u);
}

TEST_F(RenderStateTest, PopBelowTheBottomReportsAndRequestsSlotZero)
{
    // This puts a recognisable value into slot 0, through the push below. The matching pop lowers
    // the depth but leaves the slot's content in place.
    RenderState_SetSampler(2, kSSAddressV, kAddressRepeat);
    RenderState_Push();
    RenderState_Pop();
    EXPECT_EQ(m_console.text, "");
    // Both values now differ from what slot 0 holds, so the next pop has something visible to
    // change.
    RenderState_SetSampler(2, kSSAddressV, kAddressClamp);
    RenderState_Set(kRSZTestEnable, 1);

    // At depth 0 the pop prints its message and keeps the depth, but it still requests slot 0
    // again: repeat addressing for stage 2 and no depth test.
    RenderState_Pop();
    EXPECT_EQ(m_console.text, "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(g_RenderState.depth, 0);
    EXPECT_EQ(RenderState_GetSampler(2, kSSAddressV), kAddressRepeat);
    EXPECT_EQ(RenderState_Get(kRSZTestEnable), 0u);
}

TEST_F(RenderStateTest, PopRequestsThroughTheSetRuleAndAppliesNothing)
{
    // Saves the state GL holds at this point, with blending on. Both changes below are therefore
    // pending until the pop.
    RenderState_Push();
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_SetSampler(4, kSSMagFilter, kFilterPoint);
    EXPECT_NE(g_RenderState.summary, 0u);
    // The pop goes through the same comparison as a setter. Each restored value equals the applied
    // one, so its bit clears and an undone change costs no GL call.
    RenderState_Pop();
    // Back to what GL holds: nothing left pending.
    EXPECT_EQ(g_RenderState.pendingStates, 0u);
    EXPECT_FALSE(SamplerBit(4, kSSMagFilter));
    EXPECT_EQ(g_RenderState.summary, 0u);
    // The applied copy never followed the change to 0, because no apply ran in between.
    EXPECT_EQ(g_RenderState.appliedStates[kRSBlendEnable], 1u);
}

TEST_F(RenderStateTest, BlendModesSetColourAndAlphaFactorsAlike)
{
    struct Case
    {
        int mode;
        uint32_t source;
        uint32_t destination;
    };
    // Modes other than 1, 2 and 3 fall back to the factors of mode 0, including the negative one.
    const Case cases[] = {
        {0, kBlendSrcAlpha, kBlendInvSrcAlpha},  {1, kBlendSrcAlpha, kBlendOne},
        {2, kBlendSrcAlpha, kBlendInvSrcColour}, {3, kBlendZero, kBlendInvSrcColour},
        {7, kBlendSrcAlpha, kBlendInvSrcAlpha},  {-1, kBlendSrcAlpha, kBlendInvSrcAlpha},
        {4, kBlendSrcAlpha, kBlendInvSrcAlpha},
    };
    for (const Case& c : cases)
    {
        // Even modes start from 3 and odd ones from 2: mode 2 starts from 3, and mode -1 from 2,
        // as -1 & 1 is 1. The start is never the mode under test, and its destination factor
        // differs from the fallback's, so an ignored unknown mode would show.
        RenderState_SetBlendMode(3 - (c.mode & 1)); // start from another mode
        RenderState_SetBlendMode(c.mode);
        EXPECT_EQ(RenderState_Get(kRSSrcBlend), c.source) << c.mode;
        EXPECT_EQ(RenderState_Get(kRSSrcBlendAlpha), c.source) << c.mode;
        EXPECT_EQ(RenderState_Get(kRSDestBlend), c.destination) << c.mode;
        EXPECT_EQ(RenderState_Get(kRSDestBlendAlpha), c.destination) << c.mode;
    }
}

TEST_F(RenderStateTest, FogRequestForcesOpaqueColourAndDisableTouchesOnlyTheSwitch)
{
    // The colour is passed with a zero top byte and must come back with 0xFF there, its lower 24
    // bits unchanged. The distances are stored as float bits.
    RenderState_SetFog(true, 0x00123456, 10.0f, 250.5f);
    EXPECT_EQ(RenderState_Get(kRSFogEnable), 1u);
    EXPECT_EQ(RenderState_Get(kRSFogTableMode), 3u);
    EXPECT_EQ(RenderState_Get(kRSFogColour), 0xFF123456u);
    EXPECT_EQ(RenderState_BitsFloat(RenderState_Get(kRSFogStart)), 10.0f);
    EXPECT_EQ(RenderState_BitsFloat(RenderState_Get(kRSFogEnd)), 250.5f);

    // The zeros passed here must not be stored. Switching off writes the enable state only, so
    // colour and distances keep their earlier values.
    RenderState_SetFog(false, 0, 0.0f, 0.0f);
    EXPECT_EQ(RenderState_Get(kRSFogEnable), 0u);
    EXPECT_EQ(RenderState_Get(kRSFogColour), 0xFF123456u);
    EXPECT_EQ(RenderState_BitsFloat(RenderState_Get(kRSFogEnd)), 250.5f);
}

TEST_F(RenderStateTest, FilterAndRepeatRequestsCoverTheirStages)
{
    // Linear filtering is the default, so the change to point below is a real one for the stages.
    EXPECT_TRUE(RenderState_IsTexFilterLinear());
    RenderState_SetAllTexFilter(false);
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
    {
        EXPECT_EQ(RenderState_GetSampler(stage, kSSMagFilter), kFilterPoint);
        EXPECT_EQ(RenderState_GetSampler(stage, kSSMinFilter), kFilterPoint);
    }
    EXPECT_FALSE(RenderState_IsTexFilterLinear());
    // Stage 8 is one past the last stage.
    RenderState_SetTexFilter(8, true); // ignored
    RenderState_SetTexFilter(2, true);
    // Only the named stage changes; its neighbour keeps the point filter set for all stages above.
    EXPECT_EQ(RenderState_GetSampler(2, kSSMinFilter), kFilterLinear);
    EXPECT_EQ(RenderState_GetSampler(3, kSSMinFilter), kFilterPoint);

    EXPECT_FALSE(RenderState_IsTexRepeat());
    // One call per stage sets the addressing, and the V direction is read back to show that it is
    // covered as well.
    RenderState_SetTexRepeat(5, true);
    EXPECT_TRUE(RenderState_IsStageTexRepeat(5));
    EXPECT_EQ(RenderState_GetSampler(5, kSSAddressV), kAddressRepeat);
    // Stage 5 alone repeating does not make the overall query true; it becomes true after the
    // request for all stages.
    EXPECT_FALSE(RenderState_IsTexRepeat());
    EXPECT_FALSE(RenderState_IsStageTexRepeat(8));
    RenderState_SetAllTexRepeat(true);
    EXPECT_TRUE(RenderState_IsTexRepeat());
    RenderState_SetAllTexRepeat(false);
    EXPECT_FALSE(RenderState_IsStageTexRepeat(5));
}

TEST_F(RenderStateTest, SmallSettersMapTheirFlags)
{
    // The flag does not map to 0 and 1 here: culling on is stored as 2 and off as 0.
    RenderState_SetCullEnable(true);
    EXPECT_EQ(RenderState_Get(kRSCullMode), 2u);
    RenderState_SetCullEnable(false);
    EXPECT_EQ(RenderState_Get(kRSCullMode), 0u);
    // Smooth shading off is stored as 1, so this state is not a plain copy of the flag.
    RenderState_SetSmoothShading(false);
    EXPECT_EQ(RenderState_Get(kRSShadeMode), 1u);
    RenderState_SetLighting(1);
    EXPECT_EQ(RenderState_Get(kRSLighting), 1u);
    RenderState_SetAlphaRef(100);
    RenderState_SetAlphaFunc(kCmpEqual);
    EXPECT_EQ(RenderState_GetAlphaRef(), 100u);
    EXPECT_EQ(RenderState_GetAlphaFunc(), kCmpEqual);
    // Setting the reference and the comparison does not switch the alpha test on. That is a state
    // of its own, requested separately below.
    EXPECT_FALSE(RenderState_IsAlphaTestEnabled());
    RenderState_Set(kRSAlphaTestEnable, 1);
    EXPECT_TRUE(RenderState_IsAlphaTestEnabled());
}

TEST_F(RenderStateTest, WriteToBufferWritesStatesOneToThirtyFiveAtThePosition)
{
    Buffer_Standard buffer(16, kBufferGrow, 1);
    // Starting at 4 shows that writing begins at the buffer's position and not at its start.
    buffer.m_Position = 4;
    RenderState_Set(kRSZTestEnable, 1);
    RenderState_Set(kRSDestBlendAlpha, 9);
    // The result counts words, while the position moves in bytes: 35 words of 4 bytes take it from
    // 4 to 144.
    EXPECT_EQ(RenderState_WriteToBuffer(&buffer), kRenderStateSnapshotWords);
    EXPECT_EQ(buffer.m_Position, 4 + 35 * 4);
    uint32_t words[35];
    // The data pointer is read only after the write, since a buffer that grows may move its
    // memory. The first 4 bytes are skipped, as they lie before the snapshot.
    std::memcpy(words, buffer.m_pData + 4, sizeof(words));
    // State 0 is not part of the snapshot, so the word index is the state's id minus one.
    EXPECT_EQ(words[0], 1u);                  // state 1
    EXPECT_EQ(words[kRSBlendEnable - 1], 1u); // state 12
    EXPECT_EQ(words[kRSStencilReadMask - 1], 0xFFFFFFFFu);
    EXPECT_EQ(words[34], 9u); // state 35
    // A null buffer is accepted and reports that no words were written.
    EXPECT_EQ(RenderState_WriteToBuffer(nullptr), 0);
}

TEST_F(RenderStateTest, KeyTableListsStatesThenSamplersWithFloatFlags)
{
    // Held as strings so that the comparison with the table's keys below is by content and not by
    // pointer.
    const std::string floats[] = {"fogstart", "fogend", "mipmip", "maxmip", "mipbias"};
    int floatCount = 0;
    for (int i = 0; i < kGPUStateKeyCount; ++i)
    {
        const RenderStateKey& key = g_GPUStateKeys[i];
        bool expectFloat = false;
        for (const std::string& name : floats)
            expectFloat = expectFloat || name == key.key;
        EXPECT_EQ(key.isFloat, expectFloat) << key.key;
        floatCount += key.isFloat ? 1 : 0;
        // State entries must name a real state other than 0, the same range the buffer snapshot
        // covers. Sampler entries follow in id order, so the first one after the states has id 0.
        if (i < kRenderStateKeyCount)
            EXPECT_TRUE(key.id > 0 && key.id < kRenderStateCount) << key.key;
        else
            EXPECT_EQ(key.id, i - kRenderStateKeyCount) << key.key;
    }
    // The loop only compares flags of keys that are present. The total also catches a float key
    // that is missing from the table or listed twice.
    EXPECT_EQ(floatCount, 5);
    EXPECT_STREQ(g_GPUStateKeys[0].key, "ztestenable");
    EXPECT_STREQ(g_GPUStateKeys[kRenderStateKeyCount - 1].key, "destblendalpha");
    EXPECT_EQ(g_GPUStateKeys[kRenderStateKeyCount - 1].id, kRSDestBlendAlpha);
    EXPECT_STREQ(g_GPUStateKeys[kRenderStateKeyCount].key, "magfilter");
    EXPECT_STREQ(g_GPUStateKeys[kGPUStateKeyCount - 1].key, "mipenable");
}

} // namespace
