// The shared vertex batch: every immediate-mode draw reserves room for its
// vertices here (one primitive, one texture, one vertex layout), writes them in
// place and leaves. The batch is drawn with one GL draw call when the next
// reservation cannot join it, or when something it depends on (matrix, render
// state, shader, target, pixel read, frame end) is about to change.
//
// Also here: the draw path shared with vertex buffers held in GL buffer
// objects, the choice of the built-in program for a draw and the binding of
// vertex attributes.
#pragma once

#include <cstddef>
#include <cstdint>

struct GPUTexture;
struct ShaderProgram;
struct VertexFormat;

// Primitive numbers every drawing caller passes; any other value draws as a
// triangle list.
constexpr int kPrimitiveNone = -1; // the batch is empty
constexpr int kPrimitivePointList = 1;
constexpr int kPrimitiveLineList = 2;
constexpr int kPrimitiveLineStrip = 3;
constexpr int kPrimitiveTriangleList = 4;
constexpr int kPrimitiveTriangleStrip = 5;
constexpr int kPrimitiveTriangleFan = 6;

// Built-in vertex layouts are named by their strides. A layout value with
// kVertexFormatIdBit set is a custom vertex format's id; any other value is
// drawn with the 36-byte layout.
constexpr int kVertexStrideColoured = 16;
constexpr int kVertexStrideTextured = 24;
constexpr int kVertexStrideNormal = 36;
constexpr int kVertexFormatIdBit = 0x1000000;

inline bool VertexLayout_IsCustom(int layout)
{
    return (layout & kVertexFormatIdBit) != 0;
}

// The three built-in layouts. Colours are 0xAABBGGRR (red first in memory).
struct ColouredVertex
{
    float x;
    float y;
    float z;
    uint32_t colour;
};
static_assert(sizeof(ColouredVertex) == kVertexStrideColoured);

// The texture coordinates come first and the position last.
struct TexturedVertex
{
    float u;
    float v;
    uint32_t colour;
    float x;
    float y;
    float z;
};
static_assert(sizeof(TexturedVertex) == kVertexStrideTextured);

struct NormalVertex
{
    float x;
    float y;
    float z;
    float nx;
    float ny;
    float nz;
    uint32_t colour;
    float u;
    float v;
};
static_assert(sizeof(NormalVertex) == kVertexStrideNormal);

// The most vertices a caller reserves at once; callers with more split their
// work into pieces of at most this many.
constexpr int kVertexBatchMaxVertices = 16384;
// The most bytes a vertex-buffer submission copies into the batch at once.
constexpr int kVertexBatchMaxBytes = 0x90000;
// GL attribute locations a single draw may enable.
constexpr int kMaxEnabledAttributes = 16;

struct VertexBatch
{
    int primitive;        // kPrimitive*, or kPrimitiveNone when empty
    GPUTexture* pTexture; // null: the default texture
    int layout;           // built-in stride or custom format id
    int stride;           // bytes per vertex
    int vertexCount;      // vertices reserved so far
    int capacity;         // bufferSize / stride
    uint8_t* pBuffer;     // engine allocator; grown, never shrunk
    size_t bufferSize;
    int joinIndex; // vertex index of a strip join still to be written; 0 none
};
extern VertexBatch g_VertexBatch;

// Batches drawn since the frame began (the debug overlay shows and resets it).
extern int g_VertexBatchFlushCount;
// GL draw calls since the frame began: batches and frozen vertex buffers
// alike (the debug overlay resets it with the flush count).
extern int g_GfxDrawCallCount;

// Room for `count` vertices of the layout's stride. The caller writes every
// reserved vertex before the next call into the batch.
void* VertexBatch_Reserve(int primitive, GPUTexture* texture, int layout, int count);
// Gives back the last n reserved vertices.
void VertexBatch_Unreserve(int n);

// Corners of a quad handed to the clip test.
constexpr int kClipQuadCorners = 4;
// True when a quad with the four corners (x[i], y[i], z), drawn now with a
// built-in program, would be clipped away whole: every corner lies beyond the
// same side (left, right, top or bottom) of the clip volume of the current
// world-view-projection matrix, with a margin for the rounding of the GL's
// own transform. The target and view are in that matrix, and the viewport
// and scissor only narrow what the clip volume lets through, so a quad that
// touches the visible area is never clipped away. Always false before
// graphics start and while a script shader is set or waiting to be set (its
// vertex stage may move the corners anywhere).
bool VertexBatch_QuadIsClippedAway(const float (&x)[kClipQuadCorners], const float (&y)[kClipQuadCorners], float z);
// A script shader is set or waiting to be set: the matrices then mean what
// its vertex stage makes of them.
bool VertexBatch_ScriptShaderInUse();
// Draws what the batch holds and empties it; then applies pending render
// states and a pending shader change.
void VertexBatch_Flush();
int VertexBatch_GetMaxVertices();
int VertexBatch_GetMaxBytes();
// Empties the batch without drawing (end of frame, after a flush).
void VertexBatch_Reset();
// Releases the batch buffer (shutdown); the batch starts empty again.
void VertexBatch_FreeBuffer();

// The one GL draw call: `data` points into memory or, with a buffer object
// bound as the array buffer, is an offset into it.
void Gfx_DrawArrays(int primitive, int count, const void* data, int layout);
// The program for a draw of this layout, made current with its attributes
// enabled; null when none fits.
ShaderProgram* Gfx_SelectProgram(int layout);

// ---------------------------------------------------------------------------
// Vertex buffers held in GL buffer objects

// Flag of GPUVertexBuffer_Init: the buffer is rewritten often.
constexpr uint32_t kGPUVertexBufferDynamic = 0x2;

// The GL buffer name record: name and a second word that is always -1.
struct GPUBufferName
{
    uint32_t name;
    int32_t unused;
};

// The GL side of a frozen vertex buffer; owned by its vertex buffer, which
// allocates the record (zeroed) and hands it to GPUVertexBuffer_Init.
struct GPUVertexBuffer
{
    GPUBufferName* pName; // null while there is no GL object
    int layout;
    int stride;
    int vertexCount;
    uint32_t flags;
    uint32_t reserved[2];
};

// True: frozen vertex buffers are drawn straight from GL buffer objects.
bool Gfx_UsesBufferObjects();
// Flushes the batch, binds `texture` on the base-texture stage and draws
// `count` vertices of the buffer's GL object.
void Gfx_DrawVertexBuffer(int primitive, int count, int layout, GPUTexture* texture, GPUVertexBuffer* buffer);
// Records the layout, stride, count and flags and makes a fresh GL buffer
// when buffer objects are supported; returns whether they are.
bool GPUVertexBuffer_Init(GPUVertexBuffer* buffer, int layout, int vertexCount, uint32_t flags);
void GPUVertexBuffer_Upload(GPUVertexBuffer* buffer, const void* data, int bytes);
bool GPUVertexBuffer_IsResident(const GPUVertexBuffer* buffer);
// Deletes the GL buffer and its name record; the record itself stays its
// owner's.
void GPUVertexBuffer_Destroy(GPUVertexBuffer* buffer);

// ---------------------------------------------------------------------------
// GL descriptions of custom vertex formats

// One per element of a custom format: how GL reads it. The usage index counts
// earlier elements of the same usage within the format.
struct VertexFormatGLDescription
{
    uint32_t glType;
    int32_t components;
    uint8_t normalised;
    int32_t usageIndex;
};

// Made when a format is finished, freed with the format.
void VertexFormat_BuildGLDescription(VertexFormat* format);
void VertexFormat_FreeGLDescription(VertexFormat* format);

// interface settled
