// Freezing and submission. A frozen buffer draws with one call from its GL
// buffer object; any other is copied into the shared batch, lists in pieces
// of whole primitives when too large for one reservation.
#include "Files/Buffer/VertexBufferBuiltins.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Shader/Shader.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int kSubmitArgs = 3;
constexpr int kFreezeArgs = 1;
constexpr double kNoResult = -1.0;
// For a frozen buffer, vertex_submit ends its accepted range at the triangle strip instead of the
// triangle fan.
constexpr int kFrozenPrimitiveLast = kPrimitiveTriangleStrip;
constexpr int kPrimitiveLast = kPrimitiveTriangleFan;

// Room for each piece copied into the batch is asked for through this pointer, which
// VertexBuffer_SetBatchReserve can swap.
VertexBatchReserveFn s_Reserve = VertexBatch_Reserve;

// Whole vertices the written bytes hold, at most the vertex count; none for
// a format without elements.
int WholeVertices(const VertexBuffer* buffer, int stride)
{
    // VertexBuffer_Freeze passes stride 0 for a missing format, and the division below must not
    // see it.
    if (stride <= 0)
        return 0;
    // With stride 24 and 100 written bytes this gives 4, even if vertexCount says 5, so no copy
    // reads a vertex whose bytes are incomplete.
    return std::min(buffer->vertexCount, buffer->writeOffset / stride);
}

// Vertices per primitive of the lists that may be split; 0 for the others.
int ListVertices(int primitive)
{
    // Strips and fans share vertices between neighbouring primitives, so a cut would lose the ones
    // that span it. The 0 tells CopyIntoBatch not to split them.
    switch (primitive)
    {
    case kPrimitivePointList:
        return 1;
    case kPrimitiveLineList:
        return 2;
    case kPrimitiveTriangleList:
        return 3;
    default:
        return 0;
    }
}

// Reserves `count` vertices and copies them from vertex `first`.
void CopyPiece(const VertexBuffer* buffer, int primitive, GPUTexture* texture, int stride, int first, int count)
{
    auto* room = static_cast<uint8_t*>(s_Reserve(primitive, texture, buffer->contentFormatId, count));
    // When no room is given, this piece is dropped without an error and the caller carries on with
    // the next one.
    if (room != nullptr)
        std::memcpy(room, buffer->pData + size_t(first) * size_t(stride), size_t(count) * size_t(stride));
}

void CopyIntoBatch(const VertexBuffer* buffer, int primitive, GPUTexture* texture, const VertexFormat* format)
{
    const int stride = format->stride;
    const int count = WholeVertices(buffer, stride);
    if (count <= 0)
        return;
    const int maxVertices = VertexBatch_GetMaxVertices();
    const int maxBytes = VertexBatch_GetMaxBytes();
    // The product is taken in 64 bits, since count times stride could overflow an int. A buffer
    // within both limits goes in whole, whatever its primitive type.
    if (int64_t(count) * stride < maxBytes && count < maxVertices)
    {
        CopyPiece(buffer, primitive, texture, stride, 0, count);
        return;
    }
    const int perPrimitive = ListVertices(primitive);
    // The tighter of the two limits sets the piece, which is then rounded down to whole
    // primitives. With 1000 bytes, stride 24 and triangles: 41 vertices fit, 41 % 3 is 2, so a
    // piece is 39.
    int piece = std::min(maxBytes / stride, maxVertices);
    if (perPrimitive != 0)
        piece -= piece % perPrimitive;
    // A piece of 0 means that not even one primitive fits; the loop below would then never
    // advance.
    if (perPrimitive == 0 || piece <= 0)
    {
        g_pConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    // The last piece takes what is left: 90 vertices in pieces of 39 go as 39, 39 and 12.
    for (int first = 0; first < count; first += piece)
        CopyPiece(buffer, primitive, texture, stride, first, std::min(piece, count - first));
}

void DrawFrozen(VertexBuffer* buffer, int primitive, GPUTexture* texture)
{
    // VertexBuffer_DestroyAllGPU leaves the frozen flag set but the pointer null, so the GPU copy
    // is rebuilt here on demand. If that fails nothing is drawn, and the next submission tries
    // again.
    if (buffer->pGPUBuffer == nullptr || !GPUVertexBuffer_IsResident(buffer->pGPUBuffer))
    {
        VertexBuffer_DestroyGPU(buffer);
        if (VertexBuffer_Freeze(buffer) != 0)
            return;
    }
    // Vertices already waiting in the batch were submitted earlier, so they must be drawn before
    // this direct draw to keep the order.
    VertexBatch_Flush();
    Gfx_DrawVertexBuffer(primitive, buffer->pGPUBuffer->vertexCount, buffer->contentFormatId, texture,
                         buffer->pGPUBuffer);
}

} // namespace

// Returns 0 on success and -1 on failure. The frozen flag is set only once the GPU buffer is
// initialised and uploaded, so a failed first freeze leaves the buffer drawing through the batch.
int VertexBuffer_Freeze(VertexBuffer* buffer)
{
    VertexBuffer_DestroyGPU(buffer);
    const VertexFormat* format = VertexFormat_Find(buffer->contentFormatId);
    const int count = WholeVertices(buffer, format != nullptr ? format->stride : 0);
    buffer->pGPUBuffer = static_cast<GPUVertexBuffer*>(ZK_ALLOC_ZEROED(sizeof(GPUVertexBuffer)));
    if (buffer->pGPUBuffer == nullptr)
        return -1;
    if (format == nullptr || !GPUVertexBuffer_Init(buffer->pGPUBuffer, buffer->contentFormatId, count, 0))
    {
        // Frees the new record and nulls the pointer, so DrawFrozen does not take a half-made GPU
        // buffer for a usable one.
        VertexBuffer_DestroyGPU(buffer);
        return -1;
    }
    // The bytes stay: a lost GL object is made again from them.
    GPUVertexBuffer_Upload(buffer->pGPUBuffer, buffer->pData, buffer->writeOffset);
    buffer->frozen = 1;
    return 0;
}

void VertexBuffer_Submit(VertexBuffer* buffer, int primitive, int64_t texture)
{
    const VertexFormat* format = VertexFormat_Find(buffer->contentFormatId);
    if (format == nullptr)
    {
        RaiseRuntimeError("vertex_submit: vertex format invalid");
        return;
    }
    GPUTexture* resolved = nullptr;
    // An unresolved texture ends the submission before anything reaches the batch or the GPU.
    if (!Shader_ResolveTexture(texture, &resolved))
        return;
    // Without buffer object support a frozen buffer is drawn through the batch too, which works
    // because freezing keeps its bytes.
    if (buffer->frozen != 0 && Gfx_UsesBufferObjects())
        DrawFrozen(buffer, primitive, resolved);
    else
        CopyIntoBatch(buffer, primitive, resolved, format);
}

void VertexBuffer_SetBatchReserve(VertexBatchReserveFn reserve)
{
    // Null puts the default reservation back, so s_Reserve can be called without a check.
    s_Reserve = reserve != nullptr ? reserve : VertexBatch_Reserve;
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexSubmit)
{
    // Set before any check so that each exit returns it; a successful submission returns -1 as
    // well.
    VertexBuffer_SetReal(result, kNoResult);
    (void)self, (void)other;
    if (argc != kSubmitArgs)
    {
        RaiseRuntimeError("vertex_submit: Illegal argument count");
        return;
    }
    VertexBuffer* buffer = VertexBuffer_Get(ZkGI32(args, 0));
    const int primitive = ZkGI32(args, 1);
    const int64_t texture = ZkGI64(args, 2);
    // The null test must come first, as the later tests read the buffer. The primitive range
    // depends on whether the buffer is frozen.
    if (buffer == nullptr)
        RaiseRuntimeError("vertex_submit: Illegal vertex buffer specified.");
    else if (buffer->contentFormatId == kVertexBufferNoFormat)
        RaiseRuntimeError("vertex_submit: Must finish with vertex_end() before submitting.");
    else if (primitive < kPrimitivePointList || primitive > (buffer->frozen ? kFrozenPrimitiveLast : kPrimitiveLast))
        RaiseRuntimeError("vertex_submit: Primitive type error.");
    else
        VertexBuffer_Submit(buffer, primitive, texture);
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexSubmitUnchecked)
{
    VertexBuffer_SetReal(result, kNoResult);
    (void)self, (void)other;
    BuiltinArgs<kSubmitArgs> view(argc, args);
    VertexBuffer* buffer = VertexBuffer_Get(ZkGI32(view, 0));
    // An index naming no buffer is ignored silently, and the primitive is passed on unchecked.
    // VertexBuffer_Submit still raises its error for a missing format.
    if (buffer != nullptr)
        VertexBuffer_Submit(buffer, ZkGI32(view, 1), ZkGI64(view, 2));
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexFreeze)
{
    VertexBuffer_SetReal(result, kNoResult);
    (void)self, (void)other;
    if (argc != kFreezeArgs)
    {
        RaiseRuntimeError("vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* buffer = VertexBuffer_Get(ZkGI32(args, 0));
    // Freezing twice is an error here, and so is freezing while a builder format is set, because
    // the vertex data may still be growing.
    if (buffer == nullptr || buffer->frozen != 0)
        RaiseRuntimeError("vertex_freeze: Illegal vertex buffer specified.");
    else if (buffer->builderFormatId != kVertexBufferNoFormat)
        RaiseRuntimeError("vertex_freeze: must end the vertex builder first");
    else
        VertexBuffer_SetReal(result, VertexBuffer_Freeze(buffer));
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexFreezeUnchecked)
{
    VertexBuffer_SetReal(result, kNoResult);
    (void)self, (void)other;
    BuiltinArgs<kFreezeArgs> view(argc, args);
    VertexBuffer* buffer = VertexBuffer_Get(ZkGI32(view, 0));
    // A buffer that is already frozen is accepted here: VertexBuffer_Freeze drops the old GPU
    // buffer and makes a new one from the current bytes.
    if (buffer != nullptr)
        VertexBuffer_SetReal(result, VertexBuffer_Freeze(buffer));
}
