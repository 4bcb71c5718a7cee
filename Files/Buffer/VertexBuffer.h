// Vertex buffers: script-owned blocks of vertices in one custom vertex format,
// filled element by element between vertex_begin and vertex_end and drawn with
// vertex_submit, either copied into the shared batch or, once frozen, from a
// GL buffer object. Scripts name a buffer by its index in the table.
//
// A record names its formats only by id and looks them up on every use, so a
// format deleted while a builder or a content still names it leaves nothing
// dangling: the writers and the submission then find no format.
//
// A frozen buffer keeps its bytes: when its GL object is lost (graphics shut
// down) the next submission freezes it again from them.
#pragma once

#include <cstdint>

struct GPUTexture;
struct GPUVertexBuffer;

struct VertexBuffer
{
    uint8_t* pData;            // engine allocator, zero-filled; never null
    uint32_t capacity;         // bytes in the block; at most kVertexBufferMaxBytes
    int32_t writeOffset;       // bytes written; in checked mode the start of the vertex in progress
    int32_t elementIndex;      // element of the vertex in progress (unchecked writers)
    int32_t elementsPerVertex; // the builder format's element count
    uint32_t writtenMask;      // element bits written for the vertex in progress (checked writers)
    int32_t vertexCount;       // complete vertices
    uint8_t frozen;
    int32_t builderFormatId; // format of the open builder, -1 when none is open
    int32_t contentFormatId; // format of the finished content, -1 before the first end
    GPUVertexBuffer* pGPUBuffer; // the GL side of a frozen buffer, else null
};

constexpr int32_t kVertexBufferNoFormat = -1;
constexpr int32_t kVertexBufferNoIndex = -1;
// Sizes: vertex_create_buffer's, and the least vertex_create_buffer_ext and
// vertex_create_buffer_from_buffer make.
constexpr uint32_t kVertexBufferDefaultBytes = 32768;
constexpr uint32_t kVertexBufferMinBytes = 256;
// Write offsets are signed 32-bit: no block grows past this.
constexpr uint64_t kVertexBufferMaxBytes = 0x7FFFFFFF;
// Table growth: slots made the first time, then doubling.
constexpr int32_t kVertexBufferTableFirstSlots = 32;

// ---- The table -------------------------------------------------------------------

// The record at `index`; null for an index outside the table or an empty slot.
VertexBuffer* VertexBuffer_Get(int64_t index);
// A new empty buffer of `capacity` bytes in the first empty slot (the table
// grows when none is); -1 when the size is above kVertexBufferMaxBytes.
int32_t VertexBuffer_Create(uint64_t capacity);
// Frees the buffer and empties its slot: 1, or 0 when the index holds none.
int VertexBuffer_Delete(int64_t index);
// Frees every buffer and the table (shutdown).
void VertexBuffer_DeleteAll();
// Destroys and forgets the GPU buffer of every buffer (graphics shut down).
void VertexBuffer_DestroyAllGPU();
// Buffers in the table.
int32_t VertexBuffer_Count();

// The capacity a block of `capacity` bytes grows to so that `needed` bytes
// fit: capacity + capacity / 2 + stride, or `needed` when that is more. False
// when the answer would pass kVertexBufferMaxBytes.
bool VertexBuffer_NextCapacity(uint32_t capacity, uint64_t needed, int32_t stride, uint32_t* next);
// Makes room for `needed` bytes from the block's start, growing by the step
// above; a block that cannot grow raises the allocation error and answers
// false (the block is unchanged).
bool VertexBuffer_Reserve(VertexBuffer* buffer, uint64_t needed, int32_t stride);

// ---- Building ---------------------------------------------------------------------

// The bodies of vertex_begin and vertex_end (runtime errors as theirs).
void VertexBuffer_Begin(int64_t index, int32_t formatId);
void VertexBuffer_End(int64_t index);

// The colour word 0xAABBGGRR of a colour (low 24 bits kept) and an alpha
// (times 255, truncated, clamped to 0..255).
uint32_t VertexColour_FromColourAlpha(uint32_t colour, float alpha);
// An ARGB word with its red and blue bytes exchanged.
uint32_t VertexColour_FromARGB(uint32_t argb);

// Direct writers for compiled code: they append as the unchecked writers do.
// An index naming no buffer, or a buffer with no open builder whose format
// exists, is ignored.
void VertexBuffer_Position(int64_t index, float x, float y);
void VertexBuffer_Position3D(int64_t index, float x, float y, float z);
void VertexBuffer_Colour(int64_t index, uint32_t colour, float alpha);
void VertexBuffer_ARGB(int64_t index, uint32_t argb);
void VertexBuffer_TexCoord(int64_t index, float u, float v);
void VertexBuffer_Normal(int64_t index, float x, float y, float z);
void VertexBuffer_Float1(int64_t index, float a);
void VertexBuffer_Float2(int64_t index, float a, float b);
void VertexBuffer_Float3(int64_t index, float a, float b, float c);
void VertexBuffer_Float4(int64_t index, float a, float b, float c, float d);
void VertexBuffer_UByte4(int64_t index, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// ---- Freezing and drawing ------------------------------------------------------------

// Moves the content into a fresh GL buffer object: 0, or -1 (not frozen)
// when buffer objects cannot be had.
int VertexBuffer_Freeze(VertexBuffer* buffer);
// Draws the content: a content format that no longer exists raises
// "vertex_submit: vertex format invalid"; a texture value that resolves to
// nothing draws nothing. Frozen buffers draw from their GL object (frozen
// again first when it was lost); the others are copied into the batch, lists
// in pieces when too large for it.
void VertexBuffer_Submit(VertexBuffer* buffer, int primitive, int64_t texture);

// Where the submission reserves batch room; null puts back VertexBatch_Reserve.
using VertexBatchReserveFn = void* (*)(int primitive, GPUTexture* texture, int layout, int count);
void VertexBuffer_SetBatchReserve(VertexBatchReserveFn reserve);

// ---- Built-ins ------------------------------------------------------------------------

// Re-binds the writers, vertex_submit and vertex_freeze: the checking
// handlers when `validating`, else the unchecked ones.
void VertexBuffer_SetReleaseMode(bool validating);
// Registers the vertex buffer built-ins (checking handlers) and installs the
// re-binding behind vls_release_mode.
void VertexBuffer_RegisterBuiltins();
