// The shared vertex batch (reservation, strip joining, flushing), the draw
// call with its program choice and attribute binding, vertex buffers in GL
// buffer objects and the GL descriptions of custom vertex formats.
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/DeferredClear.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatchCheck.h"
#include "Files/Support/Support.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

VertexBatch g_VertexBatch = {kPrimitiveNone, nullptr, 0, 0, 0, 0, nullptr, 0, 0};
int g_VertexBatchFlushCount = 0;
int g_GfxDrawCallCount = 0;
VertexFormatFindFn g_VertexFormat_FindHook = nullptr;

namespace
{
// A joined batch keeps this many vertices of headroom (the joining vertices
// of a triangle strip).
constexpr int kJoinHeadroom = 2;
// Joining vertices ahead of a strip appended behind an even / odd count.
constexpr int kJoinVerticesEven = 2;
constexpr int kJoinVerticesOdd = 3;
constexpr size_t kLargestPowerOfTwoSize = 0x80000000u;

// The stride of a layout; custom ids that name no format log and take 1.
int StrideOfLayout(int layout)
{
    if (VertexLayout_IsCustom(layout))
    {
        const VertexFormat* format = g_VertexFormat_FindHook != nullptr ? g_VertexFormat_FindHook(layout) : nullptr;
        if (format == nullptr)
        {
            g_pConsole->Output("Invalid vertex format: 0x%x\n", static_cast<unsigned>(layout));
            return 1;
        }
        // A format whose elements take no room still needs a non-zero
        // stride: the batch divides by it.
        return format->stride > 0 ? format->stride : 1;
    }
    if (layout == kVertexStrideColoured || layout == kVertexStrideTextured)
        return layout;
    return kVertexStrideNormal;
}

int JoinVertices(int count)
{
    return (count % 2) == 0 ? kJoinVerticesEven : kJoinVerticesOdd;
}

void CopyVertex(int to, int from)
{
    VertexBatch& batch = g_VertexBatch;
    const size_t stride = static_cast<size_t>(batch.stride);
    std::memcpy(batch.pBuffer + stride * static_cast<size_t>(to), batch.pBuffer + stride * static_cast<size_t>(from),
                stride);
}

// Writes the joining vertices of the strip appended at the join index: a
// copy of the earlier strip's last vertex, then copies of the new strip's
// first vertex (one more behind an odd index, to keep the new strip's
// winding). The index stays set until a flush or reset.
void ResolveJoin()
{
    VertexBatch& batch = g_VertexBatch;
    const int join = batch.joinIndex;
    if (join < 1)
        return;
    const int first = join + JoinVertices(join); // the new strip's first vertex
    if (first >= batch.vertexCount)
        return; // the new strip was given back: nothing to join to
    CopyVertex(join, join - 1);
    for (int i = join + 1; i < first; i++)
        CopyVertex(i, first);
}

bool CanJoin(int primitive, GPUTexture* texture, int layout, int count)
{
    const VertexBatch& batch = g_VertexBatch;
    return primitive == batch.primitive && texture == batch.pTexture && layout == batch.layout &&
           primitive != kPrimitiveTriangleFan && primitive != kPrimitiveLineStrip &&
           batch.vertexCount + count < batch.capacity - kJoinHeadroom && g_RenderState.summary == 0 &&
           !g_ShaderProgramState.pending;
}

// Grows the buffer to hold `vertices` vertices of the current stride.
bool EnsureRoom(size_t vertices)
{
    VertexBatch& batch = g_VertexBatch;
    const size_t bytes = vertices * static_cast<size_t>(batch.stride);
    if (batch.bufferSize >= bytes)
        return true;
    const size_t size = bytes <= kLargestPowerOfTwoSize ? NextPowerOfTwo(static_cast<uint32_t>(bytes)) : bytes;
    auto* buffer = static_cast<uint8_t*>(ZK_REALLOC(batch.pBuffer, size));
    if (buffer == nullptr)
        return false;
    batch.pBuffer = buffer;
    batch.bufferSize = size;
    batch.capacity = static_cast<int>(size / static_cast<size_t>(batch.stride));
    return true;
}
} // namespace

void* VertexBatch_Reserve(int primitive, GPUTexture* texture, int layout, int count)
{
    VertexBatch& batch = g_VertexBatch;
    if (count < 0)
        count = 0;
    size_t needed = 0;
    if (CanJoin(primitive, texture, layout, count))
    {
        needed = static_cast<size_t>(batch.vertexCount) + static_cast<size_t>(count);
    }
    else
    {
        const int oldCount = batch.vertexCount;
        VertexBatch_Flush();
        batch.primitive = primitive;
        batch.pTexture = texture;
        batch.layout = layout;
        batch.stride = StrideOfLayout(layout);
        batch.capacity = static_cast<int>(batch.bufferSize / static_cast<size_t>(batch.stride));
        needed = static_cast<size_t>(count);
        // A batch that outgrew the buffer: grow for the combined size, with
        // the joining headroom on top, so that the next batch of its kind
        // joins instead of stopping at the same count again.
        const int combined = oldCount + count;
        if (combined + kJoinHeadroom >= batch.capacity && combined <= kVertexBatchMaxVertices)
            needed = static_cast<size_t>(combined + kJoinHeadroom + 1);
    }

    if (primitive == kPrimitiveTriangleStrip)
    {
        ResolveJoin();
        if (batch.vertexCount > 0)
        {
            const int joinVertices = JoinVertices(batch.vertexCount);
            if (!EnsureRoom(needed + static_cast<size_t>(joinVertices)))
                return nullptr;
            batch.joinIndex = batch.vertexCount;
            batch.vertexCount += joinVertices;
            needed += static_cast<size_t>(joinVertices);
        }
    }

    if (!EnsureRoom(needed))
        return nullptr;
    uint8_t* room = batch.pBuffer + static_cast<size_t>(batch.stride) * static_cast<size_t>(batch.vertexCount);
    batch.vertexCount += count;
    ZK_VALIDATE(VertexBatch_CheckReservations(&batch));
    return room;
}

void VertexBatch_Unreserve(int n)
{
    VertexBatch& batch = g_VertexBatch;
    if (n <= 0)
        return;
    batch.vertexCount = n < batch.vertexCount ? batch.vertexCount - n : 0;
}

namespace
{
// Elements of the row-major world-view-projection matrix (points are row
// vectors): clip x, y and w of (x, y, z, 1) each read one column.
constexpr int kMatrixFloats = 16;
constexpr int kColumnX = 0;
constexpr int kColumnY = 1;
constexpr int kColumnW = 3;
constexpr int kRowX = 0;
constexpr int kRowY = 4;
constexpr int kRowZ = 8;
constexpr int kRowOne = 12;
// Relative margin of the clip test: far above the few float roundings the
// GL's transform of a corner may differ from ours by, as a share of the sum
// of the magnitudes of the terms of that transform.
constexpr float kClipMargin = 1.0e-5f;
// Outcodes: the sides of the clip volume a corner lies beyond.
constexpr uint32_t kBeyondLeft = 1;
constexpr uint32_t kBeyondRight = 2;
constexpr uint32_t kBeyondTop = 4;
constexpr uint32_t kBeyondBottom = 8;
constexpr uint32_t kBeyondAll = kBeyondLeft | kBeyondRight | kBeyondTop | kBeyondBottom;

// The margins of clip x and clip y against w: each a share of the largest
// magnitudes the terms of that coordinate and of w reach over the quad.
struct ClipMargins
{
    float x;
    float y;
};

ClipMargins MarginsOf(const float* m, const float (&x)[kClipQuadCorners], const float (&y)[kClipQuadCorners], float z)
{
    float largestX = 0.0f;
    float largestY = 0.0f;
    for (int i = 0; i < kClipQuadCorners; ++i)
    {
        largestX = std::max(largestX, std::fabs(x[i]));
        largestY = std::max(largestY, std::fabs(y[i]));
    }
    const float largestZ = std::fabs(z);
    const auto terms = [&](int column)
    {
        return largestX * std::fabs(m[kRowX + column]) + largestY * std::fabs(m[kRowY + column]) +
               largestZ * std::fabs(m[kRowZ + column]) + std::fabs(m[kRowOne + column]);
    };
    const float w = terms(kColumnW);
    return {kClipMargin * (terms(kColumnX) + w), kClipMargin * (terms(kColumnY) + w)};
}

// The sides of the clip volume the point lies beyond by more than the
// margins. A NaN coordinate lies beyond none.
uint32_t OutcodeOf(const float* m, float x, float y, float z, const ClipMargins& margins)
{
    const auto clip = [&](int column)
    { return x * m[kRowX + column] + y * m[kRowY + column] + z * m[kRowZ + column] + m[kRowOne + column]; };
    const float cx = clip(kColumnX);
    const float cy = clip(kColumnY);
    const float cw = clip(kColumnW);
    uint32_t code = 0;
    if (-cx - cw > margins.x)
        code |= kBeyondLeft;
    if (cx - cw > margins.x)
        code |= kBeyondRight;
    if (cy - cw > margins.y)
        code |= kBeyondTop;
    if (-cy - cw > margins.y)
        code |= kBeyondBottom;
    return code;
}

// Normal blending (source alpha or one, and one minus source alpha, for
// colour and for alpha) of a fragment of alpha 1 writes the fragment itself.
bool BlendingKeepsOpaqueFragments()
{
    const GLAppliedState& a = g_GLApplied;
    const auto keepsSource = [](GLenum factor) { return factor == GL_SRC_ALPHA || factor == GL_ONE; };
    return keepsSource(a.blendSrc) && a.blendDest == GL_ONE_MINUS_SRC_ALPHA && keepsSource(a.blendSrcAlpha) &&
           a.blendDestAlpha == GL_ONE_MINUS_SRC_ALPHA;
}

bool EveryVertexOpaque(const VertexBatch& batch)
{
    constexpr uint32_t kAlphaMask = 0xFF000000u;
    const auto* vertices = reinterpret_cast<const TexturedVertex*>(batch.pBuffer);
    for (int i = 0; i < batch.vertexCount; ++i)
        if ((vertices[i].colour & kAlphaMask) != kAlphaMask)
            return false;
    return true;
}

// Whether the batch may be drawn with blending off and give the same
// pixels: textured vertices of full alpha sampling a texture whose every
// texel is opaque, through a built-in program without fog or lighting,
// under normal blending. Skipping the read of the target is what makes
// opaque pictures cheaper to fill.
bool DrawsOpaque(const VertexBatch& batch)
{
    return g_RenderState.appliedStates[kRSBlendEnable] != 0 && batch.layout == kVertexStrideTextured &&
           batch.pTexture != nullptr && (batch.pTexture->flags & kGPUTextureFlagOpaque) != 0 &&
           g_ShaderProgramState.current == kShaderNoProgram && g_GLApplied.fog == 0 && g_GLApplied.lighting == 0 &&
           BlendingKeepsOpaqueFragments() && EveryVertexOpaque(batch);
}

void DrawBatch(const VertexBatch& batch)
{
    const bool unblended = DrawsOpaque(batch);
    if (unblended)
        glDisable(GL_BLEND);
    Gfx_DrawArrays(batch.primitive, batch.vertexCount, batch.pBuffer, batch.layout);
    if (unblended)
        glEnable(GL_BLEND);
}
} // namespace

bool VertexBatch_ScriptShaderInUse()
{
    return g_ShaderProgramState.requested != kShaderNoProgram || g_ShaderProgramState.current != kShaderNoProgram;
}

bool VertexBatch_QuadIsClippedAway(const float (&x)[kClipQuadCorners], const float (&y)[kClipQuadCorners], float z)
{
    if (!Gfx_IsReady() || VertexBatch_ScriptShaderInUse())
        return false;
    const float* m = Gfx_MatrixData() + kMatrixWorldViewProjection * kMatrixFloats;
    const ClipMargins margins = MarginsOf(m, x, y, z);
    // The sides every corner so far lies beyond; a corner inside the volume
    // (most quads' first) ends the test.
    uint32_t shared = kBeyondAll;
    for (int i = 0; i < kClipQuadCorners && shared != 0; ++i)
        shared &= OutcodeOf(m, x[i], y[i], z, margins);
    return shared != 0;
}

void VertexBatch_Flush()
{
    VertexBatch& batch = g_VertexBatch;
    ZK_VALIDATE(VertexBatch_CheckReservations(&batch));
    if (batch.primitive >= 0)
    {
        if (batch.primitive == kPrimitiveTriangleStrip)
            ResolveJoin();
        const int stage = ShaderProgram_GetBaseTextureStage();
        if (stage >= 0 && stage < kGPUTextureStageCount)
            Gfx_SetTexture(stage, batch.pTexture);
        if (batch.vertexCount > 0)
            DrawBatch(batch);
        batch.primitive = kPrimitiveNone;
        batch.vertexCount = 0;
        batch.joinIndex = 0;
        g_VertexBatchFlushCount++;
    }
    RenderState_ApplyPending();
    if (Gfx_ShadersSupported())
        ShaderProgram_ApplyPending();
}

int VertexBatch_GetMaxVertices()
{
    return kVertexBatchMaxVertices;
}

int VertexBatch_GetMaxBytes()
{
    return kVertexBatchMaxBytes;
}

void VertexBatch_Reset()
{
    g_VertexBatch.primitive = kPrimitiveNone;
    g_VertexBatch.vertexCount = 0;
    g_VertexBatch.joinIndex = 0;
}

void VertexBatch_FreeBuffer()
{
    ZK_FREE(g_VertexBatch.pBuffer);
    g_VertexBatch = {kPrimitiveNone, nullptr, 0, 0, 0, 0, nullptr, 0, 0};
}

// ---------------------------------------------------------------------------
// Drawing

namespace
{
// What a vertex layout carries, one bit per attribute usage.
constexpr uint32_t kNeedPosition = 1u << kVertexUsagePosition;
constexpr uint32_t kNeedColour = 1u << kVertexUsageColour;
constexpr uint32_t kNeedNormal = 1u << kVertexUsageNormal;
constexpr uint32_t kNeedTextureCoord = 1u << kVertexUsageTextureCoord;
constexpr uint32_t kNeedAll = kNeedPosition | kNeedColour | kNeedNormal | kNeedTextureCoord;

// Light class of the lit program for n enabled lights (0..8).
constexpr int kLightClassForCount[] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
constexpr int kMaxLightCount = 8;

struct LayoutAttribute
{
    int usage;
    int offset;
    int components;
    GLenum type;
    bool normalised;
};
struct BuiltinLayout
{
    int stride;
    int attributeCount;
    LayoutAttribute attributes[4];
};
constexpr BuiltinLayout kBuiltinLayouts[] = {
    {kVertexStrideColoured,
     2,
     {{kVertexUsagePosition, 0, 3, GL_FLOAT, false}, {kVertexUsageColour, 12, 4, GL_UNSIGNED_BYTE, true}}},
    {kVertexStrideTextured,
     3,
     {{kVertexUsageTextureCoord, 0, 2, GL_FLOAT, false},
      {kVertexUsageColour, 8, 4, GL_UNSIGNED_BYTE, true},
      {kVertexUsagePosition, 12, 3, GL_FLOAT, false}}},
    {kVertexStrideNormal,
     4,
     {{kVertexUsagePosition, 0, 3, GL_FLOAT, false},
      {kVertexUsageNormal, 12, 3, GL_FLOAT, false},
      {kVertexUsageColour, 24, 4, GL_UNSIGNED_BYTE, true},
      {kVertexUsageTextureCoord, 28, 2, GL_FLOAT, false}}},
};

// GL's reading of each element type (index = type); other types read as 4
// floats.
constexpr VertexFormatGLDescription kElementDescriptions[] = {
    {GL_FLOAT, 4, 0, 0}, {GL_FLOAT, 1, 0, 0},         {GL_FLOAT, 2, 0, 0},         {GL_FLOAT, 3, 0, 0},
    {GL_FLOAT, 4, 0, 0}, {GL_UNSIGNED_BYTE, 4, 1, 0}, {GL_UNSIGNED_BYTE, 4, 0, 0},
};
constexpr int kElementDescriptionCount =
    static_cast<int>(sizeof(kElementDescriptions) / sizeof(kElementDescriptions[0]));

constexpr GLenum kPrimitiveModes[] = {GL_TRIANGLES, GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                                      GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
constexpr int kPrimitiveModeCount = static_cast<int>(sizeof(kPrimitiveModes) / sizeof(kPrimitiveModes[0]));

struct EnabledAttributes
{
    GLuint locations[kMaxEnabledAttributes];
    int count;
};
EnabledAttributes s_Enabled = {};

const BuiltinLayout& BuiltinLayoutOf(int layout)
{
    for (const BuiltinLayout& builtin : kBuiltinLayouts)
        if (builtin.stride == layout)
            return builtin;
    return kBuiltinLayouts[2];
}

GLenum ModeOf(int primitive)
{
    return primitive > 0 && primitive < kPrimitiveModeCount ? kPrimitiveModes[primitive] : GL_TRIANGLES;
}

const VertexFormat* FindFormat(int layout)
{
    return g_VertexFormat_FindHook != nullptr ? g_VertexFormat_FindHook(layout) : nullptr;
}

VertexFormatGLDescription DescribeElement(const VertexFormat* format, int index)
{
    if (format->pGLDescription != nullptr)
        return format->pGLDescription[index];
    const int type = format->pElements[index].type;
    VertexFormatGLDescription description =
        kElementDescriptions[type > 0 && type < kElementDescriptionCount ? type : 0];
    for (int i = 0; i < index; i++)
        if (format->pElements[i].usage == format->pElements[index].usage)
            description.usageIndex++;
    return description;
}

uint32_t NeedsOf(int layout, const VertexFormat* format)
{
    if (format != nullptr)
    {
        uint32_t needs = 0;
        for (int i = 0; i < format->elementCount; i++)
        {
            const int usage = format->pElements[i].usage;
            if (usage >= kVertexUsagePosition && usage <= kVertexUsageTextureCoord)
                needs |= 1u << usage;
        }
        return needs;
    }
    const BuiltinLayout& builtin = BuiltinLayoutOf(layout);
    uint32_t needs = 0;
    for (int i = 0; i < builtin.attributeCount; i++)
        needs |= 1u << builtin.attributes[i].usage;
    return needs;
}

int FixedLocation(const ShaderProgram* program, int usage)
{
    switch (usage)
    {
    case kVertexUsagePosition:
        return program->positionLocation;
    case kVertexUsageColour:
        return program->colourLocation;
    case kVertexUsageNormal:
        return program->normalLocation;
    case kVertexUsageTextureCoord:
        return program->textureCoordLocation;
    default:
        return -1;
    }
}

void EnableAttribute(int location)
{
    if (location < 0 || s_Enabled.count >= kMaxEnabledAttributes)
        return;
    g_GL.EnableVertexAttribArray(static_cast<GLuint>(location));
    s_Enabled.locations[s_Enabled.count++] = static_cast<GLuint>(location);
}

// The element of the format with this usage and usage index, or -1.
int MatchingElement(const VertexFormat* format, int usage, int usageIndex)
{
    int seen = 0;
    for (int i = 0; i < format->elementCount; i++)
    {
        if (format->pElements[i].usage != usage)
            continue;
        if (seen == usageIndex)
            return i;
        seen++;
    }
    return -1;
}

bool UsesAttributeList(const ShaderProgram* program, const VertexFormat* format)
{
    return format != nullptr && program->pAttributes != nullptr && program->attributeCount > 0;
}

void EnableAttributes(const ShaderProgram* program, const VertexFormat* format, uint32_t needs)
{
    if (UsesAttributeList(program, format))
    {
        for (int i = 0; i < program->attributeCount; i++)
        {
            const ShaderAttribute& attribute = program->pAttributes[i];
            if (attribute.location >= 0 && MatchingElement(format, attribute.usage, attribute.usageIndex) >= 0)
                EnableAttribute(attribute.location);
        }
        return;
    }
    static constexpr int kFixedOrder[] = {kVertexUsagePosition, kVertexUsageNormal, kVertexUsageColour,
                                          kVertexUsageTextureCoord};
    for (int usage : kFixedOrder)
        if ((needs & (1u << usage)) != 0)
            EnableAttribute(FixedLocation(program, usage));
}

void Pointer(int location, int components, GLenum type, bool normalised, int stride, const uint8_t* data, int offset)
{
    if (location < 0)
        return;
    g_GL.VertexAttribPointer(static_cast<GLuint>(location), components, type, normalised ? GL_TRUE : GL_FALSE, stride,
                             data + offset);
}

void PointAttributes(const ShaderProgram* program, int layout, const VertexFormat* format, const void* data)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (format == nullptr)
    {
        const BuiltinLayout& builtin = BuiltinLayoutOf(layout);
        for (int i = 0; i < builtin.attributeCount; i++)
        {
            const LayoutAttribute& attribute = builtin.attributes[i];
            Pointer(FixedLocation(program, attribute.usage), attribute.components, attribute.type, attribute.normalised,
                    builtin.stride, bytes, attribute.offset);
        }
        return;
    }
    if (UsesAttributeList(program, format))
    {
        for (int i = 0; i < program->attributeCount; i++)
        {
            const ShaderAttribute& attribute = program->pAttributes[i];
            const int element = MatchingElement(format, attribute.usage, attribute.usageIndex);
            if (attribute.location < 0 || element < 0)
                continue;
            const VertexFormatGLDescription description = DescribeElement(format, element);
            Pointer(attribute.location, description.components, description.glType, description.normalised != 0,
                    format->stride, bytes, format->pElements[element].offset);
        }
        return;
    }
    // Last to first, so the first element of a usage is the one left pointed.
    for (int i = format->elementCount - 1; i >= 0; i--)
    {
        const VertexElement& element = format->pElements[i];
        const VertexFormatGLDescription description = DescribeElement(format, i);
        Pointer(FixedLocation(program, element.usage), description.components, description.glType,
                description.normalised != 0, format->stride, bytes, element.offset);
    }
}

bool IsUsable(const ShaderProgram* program)
{
    return program != nullptr && program->program != kShaderGLNone;
}

// The built-in program for these needs under the render state GL holds.
ShaderProgram* ChooseBuiltin(uint32_t needs, bool* lit)
{
    const int variant =
        (g_GLApplied.fog != 0 ? kBuiltinVariantFog : 0) + (g_GLApplied.alphaTest != 0 ? kBuiltinVariantAlphaTest : 0);
    *lit = false;
    if (needs == (kNeedPosition | kNeedColour))
        return ShaderProgram_Get(g_BuiltinPrograms.colourOnly[variant]);
    if (needs == (kNeedPosition | kNeedColour | kNeedTextureCoord))
        return ShaderProgram_Get(g_BuiltinPrograms.textured[variant]);
    if (needs != kNeedAll)
        return nullptr;
    if (g_GLApplied.lighting == 0)
        return ShaderProgram_Get(g_BuiltinPrograms.texturedNormals[variant]);
    int lights = Gfx_GetLightCount();
    lights = lights < 0 ? 0 : (lights > kMaxLightCount ? kMaxLightCount : lights);
    *lit = true;
    return ShaderProgram_Get(g_BuiltinPrograms.lit[variant + kBuiltinVariants * kLightClassForCount[lights]]);
}

ShaderProgram* SelectProgram(int layout, const VertexFormat* format)
{
    s_Enabled.count = 0;
    const uint32_t needs = NeedsOf(layout, format);
    ShaderProgram* program = ShaderProgram_GetCurrent();
    bool lit = false;
    if (IsUsable(program))
    {
        ShaderProgram_Use(program->program);
    }
    else
    {
        program = ChooseBuiltin(needs, &lit);
        if (!IsUsable(program))
            return nullptr;
        ShaderProgram_Use(program->program);
        Gfx_UploadMatricesIfStale(program);
    }
    if (g_GLApplied.fog != 0)
        Gfx_UploadFogUniforms(program);
    if (g_GLApplied.alphaTest != 0)
        Gfx_UploadAlphaTestUniforms(program);
    if (lit)
        Gfx_UploadLights(program, Gfx_LightSlotsForCount(Gfx_GetLightCount()));
    EnableAttributes(program, format, needs);
    return program;
}

void DisableAttributes()
{
    for (int i = 0; i < s_Enabled.count; i++)
        g_GL.DisableVertexAttribArray(s_Enabled.locations[i]);
    s_Enabled.count = 0;
}
} // namespace

ShaderProgram* Gfx_SelectProgram(int layout)
{
    const VertexFormat* format = nullptr;
    if (VertexLayout_IsCustom(layout))
    {
        format = FindFormat(layout);
        if (format == nullptr)
        {
            s_Enabled.count = 0;
            return nullptr;
        }
    }
    return SelectProgram(layout, format);
}

void Gfx_DrawArrays(int primitive, int count, const void* data, int layout)
{
    const GLenum mode = ModeOf(primitive);
    if (!Gfx_ShadersSupported() || count <= 0)
        return;
    const VertexFormat* format = nullptr;
    if (VertexLayout_IsCustom(layout))
    {
        // Without its format the vertices cannot be read: nothing is drawn.
        format = FindFormat(layout);
        if (format == nullptr)
            return;
    }
    const ShaderProgram* program = SelectProgram(layout, format);
    if (program == nullptr)
        return;
    PointAttributes(program, layout, format, data);
    if (program->samplerCount > 0)
        Gfx_RebindDisturbedStages(program->samplerCount < kGPUTextureStageCount ? program->samplerCount
                                                                                : kGPUTextureStageCount);
    DeferredClear_BeforeDraw();
    glDrawArrays(mode, 0, count);
    g_GfxDrawCallCount++;
    DisableAttributes();
}

// ---------------------------------------------------------------------------
// Vertex buffers in GL buffer objects

bool Gfx_UsesBufferObjects()
{
    return true;
}

void Gfx_DrawVertexBuffer(int primitive, int count, int layout, GPUTexture* texture, GPUVertexBuffer* buffer)
{
    if (count <= 0 || buffer == nullptr || buffer->pName == nullptr)
        return;
    // Never read past what the buffer object was made for.
    if (count > buffer->vertexCount)
        count = buffer->vertexCount;
    VertexBatch_Flush();
    const int stage = ShaderProgram_GetBaseTextureStage();
    if (stage >= 0 && stage < kGPUTextureStageCount)
        Gfx_SetTexture(stage, texture);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer->pName->name);
    Gfx_DrawArrays(primitive, count, nullptr, layout);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

namespace
{
void DeleteBufferObject(GPUVertexBuffer* buffer)
{
    if (buffer->pName == nullptr)
        return;
    if (g_GL.loaded)
        g_GL.DeleteBuffers(1, &buffer->pName->name);
    ZK_FREE(buffer->pName);
    buffer->pName = nullptr;
}
} // namespace

bool GPUVertexBuffer_Init(GPUVertexBuffer* buffer, int layout, int vertexCount, uint32_t flags)
{
    buffer->layout = layout;
    buffer->stride = StrideOfLayout(layout);
    buffer->vertexCount = vertexCount;
    buffer->flags = flags;
    buffer->reserved[0] = 0;
    buffer->reserved[1] = 0;
    if (!g_GLCaps.bufferObjects)
        return false;
    DeleteBufferObject(buffer);
    buffer->pName = static_cast<GPUBufferName*>(ZK_ALLOC(sizeof(GPUBufferName)));
    buffer->pName->name = 0;
    buffer->pName->unused = -1;
    g_GL.GenBuffers(1, &buffer->pName->name);
    return true;
}

void GPUVertexBuffer_Upload(GPUVertexBuffer* buffer, const void* data, int bytes)
{
    if (!g_GLCaps.bufferObjects || buffer->pName == nullptr || bytes < 0)
        return;
    GLenum usage = GL_STATIC_DRAW;
    if ((buffer->flags & kGPUVertexBufferDynamic) != 0)
        usage = Gfx_ShadersSupported() ? GL_STREAM_DRAW : GL_DYNAMIC_DRAW;
    g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer->pName->name);
    g_GL.BufferData(GL_ARRAY_BUFFER, bytes, data, usage);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

bool GPUVertexBuffer_IsResident(const GPUVertexBuffer* buffer)
{
    return g_GLCaps.bufferObjects && buffer->pName != nullptr;
}

void GPUVertexBuffer_Destroy(GPUVertexBuffer* buffer)
{
    DeleteBufferObject(buffer);
}

// ---------------------------------------------------------------------------
// GL descriptions of custom vertex formats

void VertexFormat_BuildGLDescription(VertexFormat* format)
{
    VertexFormat_FreeGLDescription(format);
    if (format->elementCount <= 0)
        return;
    auto* descriptions = static_cast<VertexFormatGLDescription*>(
        ZK_ALLOC_ZEROED(sizeof(VertexFormatGLDescription) * static_cast<size_t>(format->elementCount)));
    for (int i = 0; i < format->elementCount; i++)
        descriptions[i] = DescribeElement(format, i);
    format->pGLDescription = descriptions;
}

void VertexFormat_FreeGLDescription(VertexFormat* format)
{
    ZK_FREE(format->pGLDescription);
    format->pGLDescription = nullptr;
}
