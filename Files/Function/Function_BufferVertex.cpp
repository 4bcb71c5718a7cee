// The buffer built-ins that take the bytes of a vertex buffer: into a new
// binary buffer, or into an existing one at an offset.
#include "Files/Function/Function_Buffer.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/VertexBuffer.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"

#include <algorithm>

namespace
{

// The vertices to copy: a range of whole written vertices and its format.
struct VertexRange
{
    // Both pointers are borrowed from their lookups, so a range is meant for use within one call
    // and not for keeping.
    const VertexBuffer* pBuffer;
    const VertexFormat* pFormat;
    // Counted in vertices, not bytes; the stride turns it into a byte offset.
    int32_t first;
    int32_t count;

    // The product is widened to 64 bits before it is added to the pointer. First vertex 100 with a
    // stride of 24 starts 2400 bytes in.
    const uint8_t* Data() const { return pBuffer->pData + int64_t(first) * pFormat->stride; }
    // Stays within the written bytes, because count never exceeds what VerticesOf allows: count
    // times stride is at most writeOffset.
    int32_t Bytes() const { return count * pFormat->stride; }
};

// Whole vertices the buffer holds (at most what its bytes hold).
int32_t VerticesOf(const VertexBuffer* buffer, const VertexFormat* format)
{
    // Answering 0 here also keeps the division below away from a zero stride.
    if (format == nullptr || format->stride <= 0)
        return 0;
    // With a vertexCount of 10, 100 bytes written and a stride of 24, only 4 whole vertices fit,
    // so the answer is 4.
    return std::min(buffer->vertexCount, buffer->writeOffset / format->stride);
}

// The checks shared by the three: a buffer that exists, is not frozen and
// holds vertices; `messages` are the built-in's three texts.
const VertexBuffer* UsableSource(int32_t index, const char* const messages[3])
{
    // The tests form one chain, so a source that fails raises a single message, and the fields are
    // read only once the pointer is known not to be null.
    const VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr)
        RaiseRuntimeError("%s", messages[0]);
    else if (buffer->frozen != 0)
        RaiseRuntimeError("%s", messages[1]);
    else if (buffer->vertexCount <= 0 || buffer->contentFormatId == kVertexBufferNoFormat)
        RaiseRuntimeError("%s", messages[2]);
    else
        return buffer;
    return nullptr;
}

// Count, first vertex and format of the ranged forms; false after the error
// named by `prefix`.
bool RangeOf(const char* prefix, const VertexBuffer* buffer, int32_t first, int32_t count, VertexRange* range)
{
    if (count < 1)
    {
        RaiseRuntimeError("%s: Specified number of verts invalid.", prefix);
        return false;
    }
    // Tests against the recorded vertex count; the stricter test against the bytes really written
    // follows once the format is known.
    if (first < 0 || first >= buffer->vertexCount)
    {
        RaiseRuntimeError("%s: Specified start vertex out of range.", prefix);
        return false;
    }
    const VertexFormat* format = VertexFormat_Find(buffer->contentFormatId);
    const int32_t held = VerticesOf(buffer, format);
    // Catches a start that passed the first test but has no bytes behind it: with vertexCount 10
    // and 4 held, a start of 6 fails here. A format without a positive stride holds 0 vertices, so
    // it fails too.
    if (format == nullptr || first >= held)
    {
        RaiseRuntimeError("%s: vertex format is invalid.", prefix);
        return false;
    }
    *range = {buffer, format, first, std::min(count, held - first)};
    // Too large a count is shortened, not refused: with 4 vertices held, starting at 1 and asking
    // for 10 gives 3. The check above guarantees that at least one remains.
    return true;
}

// A new buffer holding the range; -1 (and the error) when it cannot be made.
int32_t NewBufferOf(const VertexRange& range, int32_t type, int32_t alignment)
{
    const int32_t index = Buffer_Create(range.Bytes(), type, alignment);
    // Success is judged by looking the new index up, which also yields the pointer needed for the
    // copy.
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
    {
        RaiseRuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return kBufferNoIndex;
    }
    // The buffer was created with exactly this many bytes, so the copy starts at offset 0 with
    // growing and wrapping turned off.
    buffer->CopyMemory(range.Data(), range.Bytes(), 0, range.Bytes(), 0, false, false, false);
    return index;
}

bool AlignmentOk(const char* prefix, int32_t alignment)
{
    // Uses the same inclusive limits as buffer_create, but the error carries the caller's prefix.
    if (alignment >= kBufferCreateMinAlignment && alignment <= kBufferCreateMaxAlignment)
        return true;
    RaiseRuntimeError("%s: Illegal alignment size", prefix);
    return false;
}

} // namespace

void F_BufferCreateFromVertexBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    // The order matters: UsableSource picks a text by position, for a missing, a frozen and an
    // empty source in turn.
    static const char* const kMessages[3] = {
        "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
        "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
        "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."};
    BufferBuiltin_SetReal(result, kBufferNoIndex);
    BuiltinArgs<3> args(argc, given);
    const VertexBuffer* buffer = UsableSource(ZkGI32(args, 0), kMessages);
    const int32_t alignment = ZkGI32(args, 2);
    // The alignment is checked only after the source has passed, so a bad source raises just its
    // own error.
    if (buffer == nullptr || !AlignmentOk("buffer_create_from_vertex_buffer", alignment))
        return;
    const VertexFormat* format = VertexFormat_Find(buffer->contentFormatId);
    const int32_t count = VerticesOf(buffer, format);
    // Covers a missing format and fewer bytes than one vertex, both of which count as empty here.
    if (count <= 0)
    {
        RaiseRuntimeError("%s", kMessages[2]);
        return;
    }
    BufferBuiltin_SetReal(result, NewBufferOf({buffer, format, 0, count}, ZkGI32(args, 1), alignment));
}

void F_BufferCreateFromVertexBufferExt(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    static const char* const kMessages[3] = {
        "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer."};
    constexpr const char* kPrefix = "buffer_create_from_vertex_buffer_ext";
    BufferBuiltin_SetReal(result, kBufferNoIndex);
    BuiltinArgs<5> args(argc, given);
    const VertexBuffer* buffer = UsableSource(ZkGI32(args, 0), kMessages);
    const int32_t alignment = ZkGI32(args, 2);
    VertexRange range = {};
    // The tests run left to right and stop at the first failure, so one error is raised at most,
    // and range is filled only when all three pass.
    if (buffer == nullptr || !AlignmentOk(kPrefix, alignment) ||
        !RangeOf(kPrefix, buffer, ZkGI32(args, 3), ZkGI32(args, 4), &range))
        return;
    BufferBuiltin_SetReal(result, NewBufferOf(range, ZkGI32(args, 1), alignment));
}

void F_BufferCopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    static const char* const kMessages[3] = {
        "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
        "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
        "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."};
    constexpr const char* kPrefix = "buffer_copy_from_vertex_buffer";
    BuiltinArgs<5> args(argc, given);
    const VertexBuffer* buffer = UsableSource(ZkGI32(args, 0), kMessages);
    VertexRange range = {};
    if (buffer == nullptr || !RangeOf(kPrefix, buffer, ZkGI32(args, 1), ZkGI32(args, 2), &range))
        return;
    // The destination is looked up only after the source range has been accepted, so a source
    // error is reported first and nothing is written.
    IBuffer* destination = Buffer_Get(ZkGI32(args, 3));
    if (destination == nullptr)
    {
        RaiseRuntimeError("%s: Illegal Destination Buffer Index", kPrefix);
        return;
    }
    // Besides grow buffers, a buffer of any type whose size is 0 may grow, as it has no room to
    // copy into.
    const bool mayGrow = destination->m_Type == kBufferGrow || destination->m_Size == 0;
    // Argument 4 is the byte offset in the destination. A wrap buffer is copied into with wrapping
    // turned on.
    destination->CopyMemory(range.Data(), range.Bytes(), 0, range.Bytes(), ZkGI32(args, 4), mayGrow,
                            destination->m_Type == kBufferWrap, false);
}
