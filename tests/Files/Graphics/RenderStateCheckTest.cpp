// The frame-end validator of the render state, without GL: the engine's
// pushes balance within a frame while the game's may stay, the stack depth
// stays within its slots, and no request is left unpending.
#include "Files/Graphics/RenderStateCheck.h"

#include "Files/Graphics/RenderState.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{

// A render state at its defaults with nothing pending, as after a full
// apply; the console captured (the stack reports its overflows there).
class RenderStateCheckTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The capture goes in before Reset, so whatever the render state functions print during
        // the reset already lands in it. The previous pointer is kept for TearDown.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        Reset();
    }
    void TearDown() override
    {
        RenderState_CheckFrameEnd(); // closes a frame a case left open
        g_pConsole = m_saved;
        RenderState_Construct();
    }
    // Leaves requested equal to applied and every mask zero, so the validator has nothing to
    // report. The table test calls it before each case, because cases damage the global state on
    // purpose.
    static void Reset()
    {
        // Called for its side effect: it ends a frame a previous case left started, so that
        // frame's push count cannot reach the next one. The result is of no interest here.
        RenderState_CheckFrameEnd();
        RenderState_Construct();
        RenderState& rs = g_RenderState;
        std::memcpy(rs.appliedStates, rs.requestedStates, sizeof(rs.appliedStates));
        std::memcpy(rs.appliedSamplers, rs.requestedSamplers, sizeof(rs.appliedSamplers));
        // The masks have to agree with the copies above. A set bit says that requested and applied
        // differ, and the summary is derived from both kinds of mask.
        rs.pendingStates = 0;
        rs.pendingSamplers[0] = 0;
        rs.pendingSamplers[1] = 0;
        rs.summary = 0;
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

struct FrameCase
{
    const char* name;
    std::function<void()> frame; // runs between the frame's start and its check
    // Otherwise a piece of the expected message. It is searched for within the text, so the
    // wording around it may change.
    const char* rule;            // null: the frame passes
};

TEST_F(RenderStateCheckTest, FramesAreCheckedByTheirRules)
{
    const FrameCase cases[] = {
        {"engine push popped by the same drawing",
         []
         {
             RenderState_Push();
             RenderState_Set(kRSBlendEnable, 0);
             RenderState_Pop();
         },
         nullptr},
        {"game pushes left for the next frame",
         []
         {
             // Two pushes and one pop leave the stack one level deeper than at the frame's start.
             // That passes because the balance counts only the engine's own calls.
             RenderState_PushForGame();
             RenderState_PushForGame();
             RenderState_PopForGame();
         },
         nullptr},
        {"game pop of the base state", [] { RenderState_PopForGame(); }, nullptr},
        {"engine drawing inside a full stack",
         []
         {
             // The base state already holds one level, so the last of these pushes finds no room
             // either. The engine's pair must still pass, although its pop then removes a level
             // the game pushed: the balance cannot be judged by comparing depths.
             for (int i = 0; i < kGPUStateStackMaxDepth; ++i)
                 RenderState_PushForGame();
             RenderState_Push(); // lost: the stack is full
             RenderState_Pop();
         },
         nullptr},
        {"requests pending for the next flush",
         []
         {
             // Requests made through the setters mark themselves pending, which is legal at a
             // frame's end. The later cases write the request arrays directly and so skip that
             // marking.
             RenderState_Set(kRSZTestEnable, 1);
             RenderState_SetSampler(3, kSSMinFilter, kFilterPoint);
         },
         nullptr},
        {"engine push left", [] { RenderState_Push(); },
         "the engine's pushes and pops of the GPU state stack do not balance"},
        {"engine pop of a push from before the frame", [] { RenderState_Pop(); },
         "the engine's pushes and pops of the GPU state stack do not balance"},
        {"depth beyond the slots", [] { g_RenderState.depth = kGPUStateStackSlots; }, "outside its slots"},
        {"negative depth", [] { g_RenderState.depth = -1; }, "outside its slots"},
        {"state request not pending", [] { g_RenderState.requestedStates[kRSCullMode] = 2; },
         "a requested render state that GL does not hold is not pending"},
        {"sampler request not pending",
         [] { g_RenderState.requestedSamplers[5 * kSamplerStateCount + kSSAddressU] = kAddressRepeat; },
         "a requested sampler state that GL does not hold is not pending"},
        {"summary cleared while a state is pending",
         []
         {
             RenderState_Set(kRSFogEnable, 1);
             g_RenderState.summary = 0;
         },
         "summary disagrees"},
        {"summary without the sampler bit",
         []
         {
             // A pending sampler shows in the summary as bit 0. No state is pending here, so
             // copying pendingStates writes 0 and loses that bit.
             RenderState_SetSampler(0, kSSMaxAniso, 4);
             g_RenderState.summary = g_RenderState.pendingStates;
         },
         "summary disagrees"},
        {"summary set with nothing pending", [] { g_RenderState.summary = 1; }, "summary disagrees"},
    };
    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        // It must come before the frame check begins so that it is not counted, and it gives the
        // cases that only pop a level to remove.
        RenderState_Push(); // the base state the game's preparation pushes
        RenderState_BeginFrameCheck();
        c.frame();
        const char* broken = RenderState_CheckFrameEnd();
        if (c.rule == nullptr)
        {
            EXPECT_EQ(broken, nullptr) << broken;
            continue;
        }
        // A null here would make the string construction below undefined, so the test stops. That
        // also skips the cases that follow.
        ASSERT_NE(broken, nullptr);
        EXPECT_NE(std::string(broken).find(c.rule), std::string::npos) << broken;
    }
}

TEST_F(RenderStateCheckTest, TheBalanceIsCheckedOnlyForAStartedFrameAndOnce)
{
    // This push has no matching pop, yet it is not reported because no frame was begun.
    RenderState_Push();
    EXPECT_EQ(RenderState_CheckFrameEnd(), nullptr) << "no frame started";
    RenderState_BeginFrameCheck();
    RenderState_Push();
    // The same kind of push is reported once a frame is started. The check also ends the frame,
    // which is why the next call finds nothing to judge.
    EXPECT_NE(RenderState_CheckFrameEnd(), nullptr);
    EXPECT_EQ(RenderState_CheckFrameEnd(), nullptr) << "the frame was checked already";
}

} // namespace
