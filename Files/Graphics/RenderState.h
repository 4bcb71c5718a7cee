// The render state: every fixed-function GPU state of the renderer (blend,
// depth, cull, stencil, alpha test, fog, texture sampling) as requested by the
// drawing code and as last applied to GL, plus the GPU state stack.
//
// Callers only request values. A request that differs from what GL holds is
// marked pending; pending values reach GL in one pass when the vertex batch is
// flushed (RenderState_ApplyPending) or when everything is re-applied. The GL
// side of each value is in Files/Graphics_API/CommonOpenGL/GLState.h.
//
// Main thread only. There is one render state, g_RenderState; the operations
// below all work on it.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int kRenderStateCount = 36;
constexpr int kSamplerStageCount = 8;
constexpr int kSamplerStateCount = 10; // per stage
constexpr int kSamplerSlotCount = kSamplerStageCount * kSamplerStateCount;
// Slots of the GPU state stack; pushes fill 0..30, slot 31 only takes the copy
// of an overflowing push.
constexpr int kGPUStateStackSlots = 32;
constexpr int kGPUStateStackMaxDepth = kGPUStateStackSlots - 1;
// States written by RenderState_WriteToBuffer: 1..35.
constexpr int kRenderStateSnapshotWords = kRenderStateCount - 1;

// Render-state ids. Ids 0, 2, 14, 19 and 22 are reserved: they keep their
// defaults and nothing applies them.
enum RenderStateId : int
{
    kRSZTestEnable = 1,
    kRSShadeMode = 3,
    kRSZWriteEnable = 4,
    kRSAlphaTestEnable = 5,
    kRSSrcBlend = 6,
    kRSDestBlend = 7,
    kRSCullMode = 8,
    kRSZFunc = 9,
    kRSAlphaRef = 10,
    kRSAlphaFunc = 11,
    kRSBlendEnable = 12,
    kRSFogEnable = 13,
    kRSFogColour = 15,
    kRSFogTableMode = 16,
    kRSFogStart = 17, // float bits
    kRSFogEnd = 18,   // float bits
    kRSRangeFogEnable = 20,
    kRSLighting = 21,
    kRSFogVertexMode = 23,
    kRSColourWriteEnable = 24,
    kRSStencilEnable = 25,
    kRSStencilFail = 26,
    kRSStencilZFail = 27,
    kRSStencilPass = 28,
    kRSStencilFunc = 29,
    kRSStencilRef = 30,
    kRSStencilReadMask = 31,
    kRSStencilWriteMask = 32,
    kRSSepAlphaEnable = 33,
    kRSSrcBlendAlpha = 34,
    kRSDestBlendAlpha = 35,
};

// kRSColourWriteEnable with red, green, blue and alpha all written (bits 0..3).
constexpr uint32_t kRSColourWriteAll = 15;

// Sampler-state ids within a stage.
enum SamplerStateId : int
{
    kSSMagFilter = 0,
    kSSMinFilter = 1,
    kSSAddressU = 2,
    kSSAddressV = 3,
    kSSMipFilter = 4,
    kSSMinMip = 5,  // float bits
    kSSMaxMip = 6,  // float bits
    kSSMipBias = 7, // float bits
    kSSMaxAniso = 8,
    kSSMipEnable = 9,
};

// Value spaces of the states.
enum BlendFactor : uint32_t
{
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColour = 3,
    kBlendInvSrcColour = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColour = 9,
    kBlendInvDestColour = 10,
    kBlendSrcAlphaSat = 11,
};
enum CompareFunc : uint32_t
{
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};
enum StencilOperation : uint32_t
{
    kStencilKeep = 1,
    kStencilZero = 2,
    kStencilReplace = 3,
    kStencilIncrSat = 4,
    kStencilDecrSat = 5,
    kStencilInvert = 6,
    kStencilIncr = 7,
    kStencilDecr = 8,
};

// Blend modes of RenderState_SetBlendMode; any other value is the normal mode.
enum BlendMode : int
{
    kBlendModeNormal = 0,
    kBlendModeAdd = 1,
    kBlendModeMax = 2,
    kBlendModeSubtract = 3,
};

// One saved set of requested values.
struct GPUStateSnapshot
{
    uint32_t states[kRenderStateCount];
    uint32_t samplers[kSamplerSlotCount]; // index stage * 10 + id
};

struct RenderState
{
    uint64_t pendingStates;      // bit i: state i requested with a value GL does not hold
    uint64_t pendingSamplers[2]; // bit (stage * 10 + id) of the 128-bit mask
    uint32_t appliedStates[kRenderStateCount];
    uint32_t appliedSamplers[kSamplerSlotCount];
    uint32_t requestedStates[kRenderStateCount];
    uint32_t requestedSamplers[kSamplerSlotCount];
    // Non-zero exactly when anything is pending: the pending-states mask with
    // bit 0 also set while any sampler state is pending.
    uint64_t summary;
    GPUStateSnapshot stack[kGPUStateStackSlots];
    int32_t depth; // pushed slots, 0..31
};
extern RenderState g_RenderState;

// The key table of the GPU-state built-ins: 18 state entries followed by 10
// sampler entries. Sampler keys take the stage number behind them ("%s%d").
struct RenderStateKey
{
    const char* key;
    int id;
    bool isFloat; // the value is the bits of a single-precision float
};
constexpr int kRenderStateKeyCount = 18;
constexpr int kSamplerStateKeyCount = kSamplerStateCount;
constexpr int kGPUStateKeyCount = kRenderStateKeyCount + kSamplerStateKeyCount;
extern const RenderStateKey g_GPUStateKeys[kGPUStateKeyCount];

// Defaults, by id. Float states hold float bits.
constexpr uint32_t kShadeSmooth = 2;
constexpr uint32_t kFilterPoint = 0;
constexpr uint32_t kFilterLinear = 1;
constexpr uint32_t kAddressRepeat = 0;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kMipEnableAsTexture = 2;
inline constexpr uint32_t g_RenderStateDefaults[kRenderStateCount] = {
    0,                 // 0 reserved
    0,                 // 1 depth test
    3,                 // 2 reserved
    kShadeSmooth,      // 3 shading
    1,                 // 4 depth write
    0,                 // 5 alpha test
    kBlendSrcAlpha,    // 6 source blend
    kBlendInvSrcAlpha, // 7 destination blend
    0,                 // 8 cull mode
    kCmpLessEqual,     // 9 depth function
    0,                 // 10 alpha reference
    kCmpGreater,       // 11 alpha function
    1,                 // 12 blending
    0,                 // 13 fog
    0,                 // 14 reserved
    0,                 // 15 fog colour
    1,                 // 16 per-pixel fog mode
    0x00000000,        // 17 fog start 0.0f
    0x3F800000,        // 18 fog end 1.0f
    0,                 // 19 reserved
    0,                 // 20 range fog
    0,                 // 21 lighting
    0,                 // 22 reserved
    3,                 // 23 per-vertex fog mode
    15,                // 24 colour write mask
    0,                 // 25 stencil test
    kStencilKeep,      // 26 stencil fail
    kStencilKeep,      // 27 stencil depth fail
    kStencilKeep,      // 28 stencil pass
    kCmpAlways,        // 29 stencil function
    0,                 // 30 stencil reference
    0xFFFFFFFF,        // 31 stencil read mask
    0xFFFFFFFF,        // 32 stencil write mask
    0,                 // 33 separate alpha blend
    kBlendSrcAlpha,    // 34 source alpha blend
    kBlendInvSrcAlpha, // 35 destination alpha blend
};
inline constexpr uint32_t g_SamplerStateDefaults[kSamplerStateCount] = {
    kFilterLinear,       // magfilter
    kFilterLinear,       // minfilter
    kAddressClamp,       // addressu
    kAddressClamp,       // addressv
    1,                   // mipfilter
    0x00000000,          // mipmip 0.0f
    0x41800000,          // maxmip 16.0f
    0x00000000,          // mipbias 0.0f
    16,                  // maxaniso
    kMipEnableAsTexture, // mipenable
};

// Every applied and requested value to its default, everything pending; the
// stack is left alone.
void RenderState_Init();
// As Init, and the stack depth to 0.
void RenderState_Construct();

// Requests; callers pass ids 0..35. An id outside that range is ignored.
void RenderState_Set(int id, uint32_t value);
// Stage 0..7, sampler id 0..9; anything else is ignored.
void RenderState_SetSampler(int stage, int id, uint32_t value);
// Requested values; 0 out of range.
uint32_t RenderState_Get(int id);
uint32_t RenderState_GetSampler(int stage, int id);
// Applied (GL-held) sampler value; 0 out of range.
uint32_t RenderState_GetAppliedSampler(int stage, int id);

// The GPU state stack. The engine's drawing pops every push it makes; the
// game's scripts push and pop through the ForGame forms (gpu_push_state,
// gpu_pop_state) and may leave states pushed from one frame to the next.
void RenderState_Push();
void RenderState_Pop();
void RenderState_PushForGame();
void RenderState_PopForGame();
// The engine's pushes not popped yet (the pushes of the game's scripts are
// not counted). RenderState_Construct sets it to 0.
int32_t RenderState_EnginePushesOpen();

// Applies every pending value to GL, ids in ascending order, then the pending
// sampler states.
void RenderState_ApplyPending();
// Marks everything pending and applies.
void RenderState_ApplyAll();
// Full re-application at graphics start and after a graphics reset.
void RenderState_ResetAndApply();
// RenderState_ResetAndApply only when the GL back end is ready.
void RenderState_ResetIfReady();

// Writes the requested values of states 1..35 (35 words) at the buffer's
// write position; returns 35.
int RenderState_WriteToBuffer(IBuffer* buffer);

// Convenience requests.
void RenderState_SetBlendMode(int mode);
void RenderState_SetBlendFactors(uint32_t source, uint32_t destination);
void RenderState_SetCullEnable(bool enable);
void RenderState_SetLighting(uint32_t value);
void RenderState_SetSmoothShading(bool smooth);
void RenderState_SetFog(bool enable, uint32_t colour, float start, float end);
bool RenderState_IsAlphaTestEnabled();
void RenderState_SetAlphaRef(uint32_t value);
uint32_t RenderState_GetAlphaRef();
void RenderState_SetAlphaFunc(uint32_t value);
uint32_t RenderState_GetAlphaFunc();
void RenderState_SetAllTexFilter(bool linear);
bool RenderState_IsTexFilterLinear();
void RenderState_SetTexFilter(int stage, bool linear);
void RenderState_SetAllTexRepeat(bool repeat);
void RenderState_SetTexRepeat(int stage, bool repeat);
bool RenderState_IsTexRepeat();
bool RenderState_IsStageTexRepeat(int stage);
// Flushes the vertex batch.
void RenderState_FlushBatch();

// Float states carry the bits of a single-precision float.
uint32_t RenderState_FloatBits(float value);
float RenderState_BitsFloat(uint32_t bits);
// interface settled
