/*
 * Checks that the GPU state stack and the render state's bookkeeping agree when a frame ends. The
 * begin call stores the engine's open push count in s_frame; the end call tests the stack depth,
 * then that count, then requested values against applied ones, and returns the text of the first
 * failure. It changes nothing in g_RenderState.
 */
#include "Files/Graphics/RenderStateCheck.h"

#include "Files/Graphics/RenderState.h"

#include <cstdint>

namespace
{

constexpr const char* kDepthOutOfRange = "the GPU state stack depth is outside its slots";
constexpr const char* kEnginePushesUnbalanced =
    "the engine's pushes and pops of the GPU state stack do not balance over the frame";
constexpr const char* kStateRequestLost = "a requested render state that GL does not hold is not pending";
constexpr const char* kSamplerRequestLost = "a requested sampler state that GL does not hold is not pending";
constexpr const char* kSummaryWrong = "the render state's summary disagrees with its pending masks";

constexpr int kBitsPerMask = 64;

struct FrameCheck
{
    bool open;
    int32_t enginePushesAtStart;
};
// Starts closed, so an end check with no begin before it skips the push comparison.
FrameCheck s_frame = {false, 0};

bool StatePending(const RenderState& rs, int id)
{
    return ((rs.pendingStates >> id) & 1u) != 0;
}

bool SamplerPending(const RenderState& rs, int index)
{
    // Index 70 lands in word 1, bit 6.
    return ((rs.pendingSamplers[index / kBitsPerMask] >> (index % kBitsPerMask)) & 1u) != 0;
}

const char* CheckPending(const RenderState& rs)
{
    for (int id = 0; id < kRenderStateCount; ++id)
    {
        // A pending bit over equal values passes; only the reverse fails.
        if (rs.requestedStates[id] != rs.appliedStates[id] && !StatePending(rs, id))
            return kStateRequestLost;
    }
    for (int index = 0; index < kSamplerSlotCount; ++index)
    {
        if (rs.requestedSamplers[index] != rs.appliedSamplers[index] && !SamplerPending(rs, index))
            return kSamplerRequestLost;
    }
    const bool samplers = (rs.pendingSamplers[0] | rs.pendingSamplers[1]) != 0;
    // Bit 0 serves both state 0 and the samplers: pendingStates 0x6 with a sampler pending needs
    // summary 0x7.
    if (rs.summary != (rs.pendingStates | (samplers ? uint64_t{1} : uint64_t{0})))
        return kSummaryWrong;
    return nullptr;
}

} // namespace

void RenderState_BeginFrameCheck()
{
    s_frame = {true, RenderState_EnginePushesOpen()};
}

const char* RenderState_CheckFrameEnd()
{
    const FrameCheck frame = s_frame;
    // Closed before any return, so a failed depth check also uses up the begin.
    s_frame.open = false;
    const RenderState& rs = g_RenderState;
    if (rs.depth < 0 || rs.depth > kGPUStateStackMaxDepth)
        return kDepthOutOfRange;
    if (frame.open && RenderState_EnginePushesOpen() != frame.enginePushesAtStart)
        return kEnginePushesUnbalanced;
    return CheckPending(rs);
}
