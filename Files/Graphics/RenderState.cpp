// The render state's bookkeeping: requests, pending masks, the GPU state stack
// and the convenience requests. GL is only reached through RenderState_ApplyOne
// and RenderState_ApplySampler when pending values are applied.
#include "Files/Graphics/RenderState.h"

#include <bit>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

// Holds each value twice, as requested and as last applied, with pending bits for the values still
// to be sent. Requests only touch memory; RenderState_ApplyPending sends the marked values and
// copies them to the applied side. As a global it begins as all zeroes, so RenderState_Construct
// or RenderState_Init has to run before the defaults hold.
RenderState g_RenderState;

namespace
{

constexpr uint64_t kAllBits64 = ~0ull;
constexpr uint32_t kAlphaOpaque = 0xFF000000;

// RenderState_Push calls not yet matched by RenderState_Pop.
int32_t s_enginePushesOpen = 0;

// The default tables spell floats as hexadecimal words; these checks tie two of them to the
// numbers they mean, such as 0x3F800000 for 1.0f.
static_assert(std::bit_cast<uint32_t>(1.0f) == g_RenderStateDefaults[kRSFogEnd]);
static_assert(std::bit_cast<uint32_t>(16.0f) == g_SamplerStateDefaults[kSSMaxMip]);
static_assert(kRenderStateCount <= 64, "the pending-states mask is 64 bits");
static_assert(kSamplerSlotCount <= 128, "the pending-sampler mask is 128 bits");

// The values SetFog gives the per-pixel fog mode, SetCullEnable the cull mode
// and SetSmoothShading the shading state.
constexpr uint32_t kFogTableModeOn = 3;
constexpr uint32_t kCullModeOn = 2;
constexpr uint32_t kCullModeOff = 0;
constexpr uint32_t kShadeFlat = 1;

struct BlendModeFactors
{
    uint32_t source;
    uint32_t destination;
};
// Modes 0..3; any other mode is mode 0.
constexpr BlendModeFactors kBlendModes[] = {
    {kBlendSrcAlpha, kBlendInvSrcAlpha},  // normal
    {kBlendSrcAlpha, kBlendOne},          // add
    {kBlendSrcAlpha, kBlendInvSrcColour}, // max
    {kBlendZero, kBlendInvSrcColour},     // subtract
};
// Modes index the table directly, so its order has to follow the values of the BlendMode enum.
constexpr int kBlendModeCount = sizeof(kBlendModes) / sizeof(kBlendModes[0]);

bool ValidStateId(int id)
{
    return id >= 0 && id < kRenderStateCount;
}

bool ValidSampler(int stage, int id)
{
    return stage >= 0 && stage < kSamplerStageCount && id >= 0 && id < kSamplerStateCount;
}

// Stage 2, id 3 gives slot 23. The snapshots, the pending mask and both value arrays share this
// layout.
int SamplerIndex(int stage, int id)
{
    return stage * kSamplerStateCount + id;
}

// Slot 75, which is stage 7, id 5, is bit 11 of the second word.
bool SamplerPending(const RenderState& rs, int index)
{
    return ((rs.pendingSamplers[index / 64] >> (index % 64)) & 1) != 0;
}

void SetSamplerPending(RenderState& rs, int index, bool pending)
{
    const uint64_t bit = 1ull << (index % 64);
    if (pending)
        rs.pendingSamplers[index / 64] |= bit;
    else
        rs.pendingSamplers[index / 64] &= ~bit;
}

// Has to run after each change to a pending mask. Bit 0 can stand for state 0 or for any sampler,
// so the summary only answers whether something is pending, not what.
void UpdateSummary(RenderState& rs)
{
    const bool samplers = (rs.pendingSamplers[0] | rs.pendingSamplers[1]) != 0;
    rs.summary = rs.pendingStates | (samplers ? 1ull : 0ull);
}

// Also sets bits beyond the last state and sampler slot. The apply loops stop at the real counts,
// and RenderState_ApplyPending clears whole words, so the extra bits do not outlast it.
void MarkAllPending(RenderState& rs)
{
    rs.pendingStates = kAllBits64;
    rs.pendingSamplers[0] = kAllBits64;
    rs.pendingSamplers[1] = kAllBits64;
    rs.summary = kAllBits64;
}

void SetDefaults(RenderState& rs)
{
    std::memcpy(rs.appliedStates, g_RenderStateDefaults, sizeof(rs.appliedStates));
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
        std::memcpy(&rs.appliedSamplers[SamplerIndex(stage, 0)], g_SamplerStateDefaults,
                    sizeof(g_SamplerStateDefaults));
    // Requested and applied values are equal from here on, so the pending bits alone cause the
    // defaults to be sent.
    std::memcpy(rs.requestedStates, rs.appliedStates, sizeof(rs.requestedStates));
    std::memcpy(rs.requestedSamplers, rs.appliedSamplers, sizeof(rs.requestedSamplers));
    MarkAllPending(rs);
}

} // namespace

// The position of an entry decides which kind of id it holds, because the two id ranges overlap: 4
// is depth write among the first 18 entries and the mip filter among the last 10.
const RenderStateKey g_GPUStateKeys[kGPUStateKeyCount] = {
    {"ztestenable", kRSZTestEnable, false},
    {"zwriteenable", kRSZWriteEnable, false},
    {"alphatestenable", kRSAlphaTestEnable, false},
    {"srcblend", kRSSrcBlend, false},
    {"destblend", kRSDestBlend, false},
    {"cullmode", kRSCullMode, false},
    {"zfunc", kRSZFunc, false},
    {"alphatestref", kRSAlphaRef, false},
    {"alphatestfunc", kRSAlphaFunc, false},
    {"blendenable", kRSBlendEnable, false},
    {"fogenable", kRSFogEnable, false},
    {"fogcolor", kRSFogColour, false},
    {"fogstart", kRSFogStart, true},
    {"fogend", kRSFogEnd, true},
    {"colorwriteenable", kRSColourWriteEnable, false},
    {"sepalphaenable", kRSSepAlphaEnable, false},
    {"srcblendalpha", kRSSrcBlendAlpha, false},
    {"destblendalpha", kRSDestBlendAlpha, false},
    // Sampler keys; the stage number follows the text.
    {"magfilter", kSSMagFilter, false},
    {"minfilter", kSSMinFilter, false},
    {"addressu", kSSAddressU, false},
    {"addressv", kSSAddressV, false},
    {"mipfilter", kSSMipFilter, false},
    {"mipmip", kSSMinMip, true},
    {"maxmip", kSSMaxMip, true},
    {"mipbias", kSSMipBias, true},
    {"maxaniso", kSSMaxAniso, false},
    {"mipenable", kSSMipEnable, false},
};

// Keeps the bit pattern and does not convert the number: 1.0f becomes 0x3F800000, not 1.
uint32_t RenderState_FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

float RenderState_BitsFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

void RenderState_Init()
{
    SetDefaults(g_RenderState);
}

void RenderState_Construct()
{
    SetDefaults(g_RenderState);
    g_RenderState.depth = 0;
    s_enginePushesOpen = 0;
}

void RenderState_Set(int id, uint32_t value)
{
    if (!ValidStateId(id))
        return;
    RenderState& rs = g_RenderState;
    if (value == rs.requestedStates[id])
        return;
    const uint64_t bit = 1ull << id;
    // Compares with the applied value, so a request that is undone before the next apply costs no
    // GL call. With cull mode 0 applied, requesting 2 sets bit 8 and requesting 0 again clears it.
    if (value != rs.appliedStates[id])
        rs.pendingStates |= bit;
    else
        rs.pendingStates &= ~bit;
    rs.requestedStates[id] = value;
    UpdateSummary(rs);
}

void RenderState_SetSampler(int stage, int id, uint32_t value)
{
    if (!ValidSampler(stage, id))
        return;
    RenderState& rs = g_RenderState;
    const int index = SamplerIndex(stage, id);
    if (value == rs.requestedSamplers[index])
        return;
    // The same rule as for render states: the slot is pending only while the new value differs
    // from the applied one.
    SetSamplerPending(rs, index, value != rs.appliedSamplers[index]);
    rs.requestedSamplers[index] = value;
    UpdateSummary(rs);
}

uint32_t RenderState_Get(int id)
{
    return ValidStateId(id) ? g_RenderState.requestedStates[id] : 0;
}

uint32_t RenderState_GetSampler(int stage, int id)
{
    return ValidSampler(stage, id) ? g_RenderState.requestedSamplers[SamplerIndex(stage, id)] : 0;
}

uint32_t RenderState_GetAppliedSampler(int stage, int id)
{
    return ValidSampler(stage, id) ? g_RenderState.appliedSamplers[SamplerIndex(stage, id)] : 0;
}

namespace
{

void PushSlot()
{
    RenderState& rs = g_RenderState;
    GPUStateSnapshot& slot = rs.stack[rs.depth];
    // Saves the requested values, including those not yet sent, so a push needs neither a flush
    // nor a GL call.
    std::memcpy(slot.states, rs.requestedStates, sizeof(slot.states));
    std::memcpy(slot.samplers, rs.requestedSamplers, sizeof(slot.samplers));
    // The copy above is made before this check and stays inside the array, because at the maximum
    // depth of 31 it lands in the spare last slot. The depth then stays at 31.
    if (rs.depth >= kGPUStateStackMaxDepth)
    {
        g_pConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    ++rs.depth;
}

void PopSlot()
{
    RenderState& rs = g_RenderState;
    if (rs.depth > 0)
        --rs.depth;
    else
        g_pConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    // Copy the slot first: the requests below must not read a slot that a
    // request could change (none does, but the copy keeps it obvious).
    const GPUStateSnapshot slot = rs.stack[rs.depth];
    // Restores through ordinary requests, so only values that differ from the applied ones become
    // pending, and GL sees them at the next apply.
    for (int id = 0; id < kRenderStateCount; ++id)
        RenderState_Set(id, slot.states[id]);
    for (int index = 0; index < kSamplerSlotCount; ++index)
        RenderState_SetSampler(index / kSamplerStateCount, index % kSamplerStateCount, slot.samplers[index]);
}

} // namespace

void RenderState_Push()
{
    ++s_enginePushesOpen;
    PushSlot();
}

void RenderState_Pop()
{
    --s_enginePushesOpen;
    PopSlot();
}

// Uses the same stack as RenderState_Push and differs only in leaving the count of open engine
// pushes alone.
void RenderState_PushForGame()
{
    PushSlot();
}

void RenderState_PopForGame()
{
    PopSlot();
}

int32_t RenderState_EnginePushesOpen()
{
    return s_enginePushesOpen;
}

void RenderState_ApplyPending()
{
    RenderState& rs = g_RenderState;
    if (rs.pendingStates != 0)
    {
        for (int id = 0; id < kRenderStateCount; ++id)
        {
            if (((rs.pendingStates >> id) & 1) == 0)
                continue;
            RenderState_ApplyOne(id, rs.requestedStates[id]);
            // Recording the sent value keeps later requests comparing against what was last
            // applied; without it a return to the old value would be taken for no change.
            rs.appliedStates[id] = rs.requestedStates[id];
        }
        rs.pendingStates = 0;
    }
    if ((rs.pendingSamplers[0] | rs.pendingSamplers[1]) != 0)
    {
        for (int index = 0; index < kSamplerSlotCount; ++index)
        {
            if (!SamplerPending(rs, index))
                continue;
            RenderState_ApplySampler(index / kSamplerStateCount, index % kSamplerStateCount,
                                     rs.requestedSamplers[index]);
            rs.appliedSamplers[index] = rs.requestedSamplers[index];
        }
        rs.pendingSamplers[0] = 0;
        rs.pendingSamplers[1] = 0;
    }
    rs.summary = 0;
}

void RenderState_ApplyAll()
{
    GLState_ForgetSent();
    // Without this, values whose requested and applied copies agree would be skipped.
    MarkAllPending(g_RenderState);
    RenderState_ApplyPending();
}

// Unbinds texture 0, turns blending on and sets the filter of all stages; every other state keeps
// its requested value. The flush comes after these requests, and the full apply runs last so that
// each value is sent again whatever the flush has already applied.
void RenderState_ResetAndApply()
{
    Gfx_SetTexture(0, nullptr);
    RenderState_Set(kRSBlendEnable, 1);
    RenderState_SetAllTexFilter(Gfx_GetPixelInterpolation());
    VertexBatch_Flush();
    RenderState_ApplyAll();
}

void RenderState_ResetIfReady()
{
    if (Gfx_IsReady())
        RenderState_ResetAndApply();
}

int RenderState_WriteToBuffer(IBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    // Starts at id 1 because id 0 is reserved, and writes 35 words of 4 bytes, 140 bytes in all. A
    // null buffer writes nothing and gives 0.
    buffer->WriteBlock(&g_RenderState.requestedStates[1], sizeof(uint32_t), kRenderStateSnapshotWords);
    return kRenderStateSnapshotWords;
}

void RenderState_SetBlendMode(int mode)
{
    // The range check comes before the lookup, so -1 or 4 picks the normal entry and never reads
    // outside the table.
    const BlendModeFactors& factors = kBlendModes[mode >= 0 && mode < kBlendModeCount ? mode : kBlendModeNormal];
    RenderState_SetBlendFactors(factors.source, factors.destination);
}

// The alpha factors are set along with the colour factors, which replaces any separate alpha
// factors requested earlier. The separate-alpha switch itself is not touched.
void RenderState_SetBlendFactors(uint32_t source, uint32_t destination)
{
    RenderState_Set(kRSSrcBlend, source);
    RenderState_Set(kRSSrcBlendAlpha, source);
    RenderState_Set(kRSDestBlend, destination);
    RenderState_Set(kRSDestBlendAlpha, destination);
}

void RenderState_SetCullEnable(bool enable)
{
    RenderState_Set(kRSCullMode, enable ? kCullModeOn : kCullModeOff);
}

void RenderState_SetLighting(uint32_t value)
{
    RenderState_Set(kRSLighting, value);
}

void RenderState_SetSmoothShading(bool smooth)
{
    RenderState_Set(kRSShadeMode, smooth ? kShadeSmooth : kShadeFlat);
}

void RenderState_SetFog(bool enable, uint32_t colour, float start, float end)
{
    if (!enable)
    {
        // Turning fog off leaves its mode, colour and range as they were; the other arguments are
        // ignored.
        RenderState_Set(kRSFogEnable, 0);
        return;
    }
    RenderState_Set(kRSFogEnable, 1);
    RenderState_Set(kRSFogTableMode, kFogTableModeOn);
    // The alpha byte is forced to 255, so 0x00204060 is requested as 0xFF204060.
    RenderState_Set(kRSFogColour, colour | kAlphaOpaque);
    RenderState_Set(kRSFogStart, RenderState_FloatBits(start));
    RenderState_Set(kRSFogEnd, RenderState_FloatBits(end));
}

// Answers from the requested value, which may not have reached GL yet; the other getters that use
// RenderState_Get do the same.
bool RenderState_IsAlphaTestEnabled()
{
    return RenderState_Get(kRSAlphaTestEnable) != 0;
}

void RenderState_SetAlphaRef(uint32_t value)
{
    RenderState_Set(kRSAlphaRef, value);
}

uint32_t RenderState_GetAlphaRef()
{
    return RenderState_Get(kRSAlphaRef);
}

void RenderState_SetAlphaFunc(uint32_t value)
{
    RenderState_Set(kRSAlphaFunc, value);
}

uint32_t RenderState_GetAlphaFunc()
{
    return RenderState_Get(kRSAlphaFunc);
}

void RenderState_SetTexFilter(int stage, bool linear)
{
    if (stage < 0 || stage >= kSamplerStageCount)
        return;
    const uint32_t value = linear ? kFilterLinear : kFilterPoint;
    RenderState_SetSampler(stage, kSSMagFilter, value);
    RenderState_SetSampler(stage, kSSMinFilter, value);
}

void RenderState_SetAllTexFilter(bool linear)
{
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
        RenderState_SetTexFilter(stage, linear);
}

// Looks only at the magnification filter of stage 0, so a different filter set on another stage
// does not show here.
bool RenderState_IsTexFilterLinear()
{
    return RenderState_GetSampler(0, kSSMagFilter) == kFilterLinear;
}

void RenderState_SetTexRepeat(int stage, bool repeat)
{
    if (stage < 0 || stage >= kSamplerStageCount)
        return;
    const uint32_t value = repeat ? kAddressRepeat : kAddressClamp;
    RenderState_SetSampler(stage, kSSAddressU, value);
    RenderState_SetSampler(stage, kSSAddressV, value);
}

void RenderState_SetAllTexRepeat(bool repeat)
{
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
        RenderState_SetTexRepeat(stage, repeat);
}

// Stage 0 and its U direction stand for the whole; RenderState_SetTexRepeat always sets U and V
// together.
bool RenderState_IsTexRepeat()
{
    return RenderState_GetSampler(0, kSSAddressU) == kAddressRepeat;
}

bool RenderState_IsStageTexRepeat(int stage)
{
    // The range check is essential: RenderState_GetSampler returns 0 for a bad stage and
    // kAddressRepeat is also 0, so stage 8 would otherwise be reported as repeating.
    return stage >= 0 && stage < kSamplerStageCount && RenderState_GetSampler(stage, kSSAddressU) == kAddressRepeat;
}

void RenderState_FlushBatch()
{
    VertexBatch_Flush();
}
