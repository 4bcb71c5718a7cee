// The vertex buffer built-ins: creation and deletion, the builder's begin and
// end, the queries, and the one registration table, from which release mode
// re-binds the writers, vertex_submit and vertex_freeze.
#include "Files/Buffer/VertexBufferBuiltins.h"

#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"

#include <algorithm>

namespace
{

// The failure value of creation and the size query; deletion leaves it in the result even when it
// succeeds.
constexpr double kNoResult = -1.0;
constexpr double kZeroResult = 0.0;

// The gate shared by VertexBuffer_Begin and VertexBuffer_End. An index with no record and a frozen
// buffer both give null, so the two cases raise the same error. It does not test whether a builder
// is open.
VertexBuffer* OpenableBuffer(int64_t index)
{
    VertexBuffer* buffer = VertexBuffer_Get(index);
    return buffer != nullptr && buffer->frozen == 0 ? buffer : nullptr;
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexCreateBuffer)
{
    (void)self, (void)other, (void)args;
    // Stored ahead of the count check so that the error path already has its result; success
    // overwrites it with the new index.
    VertexBuffer_SetReal(result, kNoResult);
    if (argc != 0)
        RaiseRuntimeError("vertex_create_buffer: Illegal argument count");
    else
        VertexBuffer_SetReal(result, VertexBuffer_Create(kVertexBufferDefaultBytes));
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexCreateBufferExt)
{
    (void)self, (void)other;
    BuiltinArgs<1> view(argc, args);
    // Small requests are raised to the minimum: 100 becomes 256, while 1000 stays 1000. There is
    // no upper clamp here, so a size above kVertexBufferMaxBytes reaches VertexBuffer_Create,
    // which answers -1.
    const uint32_t size = std::max(ZkGU32(view, 0), kVertexBufferMinBytes);
    VertexBuffer_SetReal(result, VertexBuffer_Create(size));
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexDeleteBuffer)
{
    (void)self, (void)other;
    // Nothing later in this handler writes the result, so a script cannot tell success from
    // failure by it; only the runtime error marks a failure.
    VertexBuffer_SetReal(result, kNoResult);
    if (argc != 1)
    {
        RaiseRuntimeError("vertex_delete_buffer: Illegal argument count");
        return;
    }
    if (VertexBuffer_Delete(ZkGU32(args, 0)) == 0)
        RaiseRuntimeError("vertex_delete_buffer: Invalid vertex buffer specified");
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexBegin)
{
    (void)self, (void)other, (void)result;
    BuiltinArgs<2> view(argc, args);
    VertexBuffer_Begin(ZkGI32(view, 0), ZkGI32(view, 1));
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexEnd)
{
    (void)self, (void)other, (void)result;
    BuiltinArgs<1> view(argc, args);
    VertexBuffer_End(ZkGI32(view, 0));
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexGetNumber)
{
    (void)self, (void)other;
    // Unlike the size query, a failed count gives 0, the same number as a buffer without complete
    // vertices.
    VertexBuffer_SetReal(result, kZeroResult);
    if (argc != 1)
    {
        RaiseRuntimeError("vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* buffer = VertexBuffer_Get(ZkGI32(args, 0));
    if (buffer == nullptr)
        RaiseRuntimeError("vertex_get_number: specified vertex buffer doesn't exists");
    else
        VertexBuffer_SetReal(result, buffer->vertexCount);
}

ZK_VERTEX_BUFFER_HANDLER(F_VertexGetBufferSize)
{
    (void)self, (void)other;
    BuiltinArgs<1> view(argc, args);
    const VertexBuffer* buffer = VertexBuffer_Get(ZkGI32(view, 0));
    if (buffer == nullptr)
    {
        VertexBuffer_SetReal(result, kNoResult);
        RaiseRuntimeError("Vertex Buffer index is out of range");
        return;
    }
    // This is the block's capacity, not the bytes written: a new buffer from vertex_create_buffer
    // reports 32768 while still empty.
    VertexBuffer_SetReal(result, buffer->capacity);
}

// Rows with an unchecked handler are re-bound by VertexBuffer_SetReleaseMode.
constexpr BuiltinRow kVertexBufferBuiltins[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_position", F_VertexCheckedPosition, 3, false, nullptr, F_VertexUncheckedPosition},
    {"vertex_position_3d", F_VertexCheckedPosition3D, 4, false, nullptr, F_VertexUncheckedPosition3D},
    {"vertex_colour", F_VertexCheckedColour, 3, false, nullptr, F_VertexUncheckedColour},
    {"vertex_color", F_VertexCheckedColour, 3, false, nullptr, F_VertexUncheckedColour},
    {"vertex_argb", F_VertexCheckedARGB, 2, false, nullptr, F_VertexUncheckedARGB},
    {"vertex_texcoord", F_VertexCheckedTexCoord, 3, false, nullptr, F_VertexUncheckedTexCoord},
    {"vertex_normal", F_VertexCheckedNormal, 4, false, nullptr, F_VertexUncheckedNormal},
    {"vertex_float1", F_VertexCheckedFloat1, 2, false, nullptr, F_VertexUncheckedFloat1},
    {"vertex_float2", F_VertexCheckedFloat2, 3, false, nullptr, F_VertexUncheckedFloat2},
    {"vertex_float3", F_VertexCheckedFloat3, 4, false, nullptr, F_VertexUncheckedFloat3},
    {"vertex_float4", F_VertexCheckedFloat4, 5, false, nullptr, F_VertexUncheckedFloat4},
    {"vertex_ubyte4", F_VertexCheckedUByte4, 5, false, nullptr, F_VertexUncheckedUByte4},
    {"vertex_submit", F_VertexSubmit, 3, false, nullptr, F_VertexSubmitUnchecked},
    {"vertex_freeze", F_VertexFreeze, 1, false, nullptr, F_VertexFreezeUnchecked},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
};

} // namespace

// Handlers may call this twice, first with a default and then with the real answer; the last call
// wins. The 32-bit indices, counts and capacities passed here all fit a double exactly.
void VertexBuffer_SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

// Both lookups come before the first field is changed, so a bad index or format leaves the buffer
// and its earlier content as they were.
void VertexBuffer_Begin(int64_t index, int32_t formatId)
{
    VertexBuffer* buffer = OpenableBuffer(index);
    if (buffer == nullptr)
    {
        RaiseRuntimeError("Illegal vertex buffer specified");
        return;
    }
    const VertexFormat* format = VertexFormat_Find(formatId);
    if (format == nullptr)
    {
        RaiseRuntimeError("Illegal vertex format specified");
        return;
    }
    // Building restarts from byte 0 in the same block, keeping its capacity. This also discards
    // the progress of a builder that is still open. contentFormatId keeps its earlier value until
    // VertexBuffer_End replaces it.
    buffer->writeOffset = 0;
    buffer->vertexCount = 0;
    buffer->writtenMask = 0;
    buffer->elementIndex = 0;
    // The count is copied while the format is at hand; the format itself is kept only by id, never
    // by pointer.
    buffer->elementsPerVertex = format->elementCount;
    buffer->builderFormatId = formatId;
}

void VertexBuffer_End(int64_t index)
{
    VertexBuffer* buffer = OpenableBuffer(index);
    if (buffer == nullptr)
    {
        RaiseRuntimeError("Illegal vertex buffer specified.");
        return;
    }
    // A set bit means a checked writer has started a vertex without completing it. With two
    // elements, writing only the first leaves the mask non-zero. The error returns with the
    // builder still open, so the script can write the remaining element and end again.
    if (buffer->writtenMask != 0)
    {
        RaiseRuntimeError("Must finish writing vertex before end.");
        return;
    }
    // The format must be handed over before the builder's id is cleared; in the reverse order the
    // content would always be left with -1.
    buffer->contentFormatId = buffer->builderFormatId;
    buffer->builderFormatId = kVertexBufferNoFormat;
}

void VertexBuffer_SetReleaseMode(bool validating)
{
    for (const BuiltinRow& row : kVertexBufferBuiltins)
    {
        // Rows without an unchecked handler keep their binding in both modes. Each row holds both
        // handlers, so the mode can be switched back and forth, and the two spellings of
        // vertex_colour are re-bound separately because replacement goes by name.
        if (row.unchecked != nullptr)
            Builtin_ReplaceHandler(row.name, validating ? row.handler : row.unchecked);
    }
}

void VertexBuffer_RegisterBuiltins()
{
    // Registration and re-binding read the same table, so a new writer needs just one row, with
    // its unchecked handler in the last field if release mode is to switch it.
    Builtin_RegisterRows(kVertexBufferBuiltins);
}
