// Vertex buffers made from the bytes of a binary buffer: its used content, or
// `count` vertices from an offset (read wrapping round a wrap buffer).
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/VertexBufferBuiltins.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr double kNoResult = -1.0;
constexpr int kFromBufferArgs = 2;
constexpr int kFromBufferExtArgs = 4;

// The binary buffer and the format of arguments 0 and 1, or null after the
// built-in's error.
bool SourceOf(const char* name, const RValue* args, IBuffer** source, const VertexFormat** format)
{
    *source = Buffer_Get(ZkGI32(args, 0));
    if (*source == nullptr)
    {
        RaiseRuntimeError("%s: specified buffer doesn't exists", name);
        return false;
    }
    *format = VertexFormat_Find(ZkGI32(args, 1));
    if (*format == nullptr)
    {
        RaiseRuntimeError("%s: specified vertex format doesn't exist", name);
        return false;
    }
    return true;
}

// The finished content of a new buffer: `bytes` written, `count` vertices.
void Finish(VertexBuffer* buffer, const VertexFormat* format, int32_t bytes, int32_t count)
{
    buffer->writeOffset = bytes;
    buffer->vertexCount = count;
    buffer->contentFormatId = format->id;
    buffer->builderFormatId = kVertexBufferNoFormat;
    buffer->elementsPerVertex = format->elementCount;
}

} // namespace

ZK_VERTEX_BUFFER_HANDLER(F_VertexCreateBufferFromBuffer)
{
    (void)self, (void)other;
    constexpr const char* kName = "vertex_create_buffer_from_buffer";
    VertexBuffer_SetReal(result, kNoResult);
    if (argc != kFromBufferArgs)
    {
        RaiseRuntimeError("%s: Illegal argument count", kName);
        return;
    }
    IBuffer* source = nullptr;
    const VertexFormat* format = nullptr;
    if (!SourceOf(kName, args, &source, &format))
        return;
    const int32_t used = std::max(source->m_UsedSize, 0);
    const int32_t index = VertexBuffer_Create(std::max(uint32_t(used), kVertexBufferMinBytes));
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr)
    {
        RaiseRuntimeError("%s: could not create vertex buffer", kName);
        return;
    }
    if (used > 0)
        std::memcpy(buffer->pData, source->m_pData, size_t(used));
    Finish(buffer, format, used, format->stride > 0 ? used / format->stride : 0);
    VertexBuffer_SetReal(result, index);
}

// The count must be above 0 and count x stride must fit a buffer; else the
// creation fails.
ZK_VERTEX_BUFFER_HANDLER(F_VertexCreateBufferFromBufferExt)
{
    (void)self, (void)other;
    constexpr const char* kName = "vertex_create_buffer_from_buffer_ext";
    VertexBuffer_SetReal(result, kNoResult);
    if (argc != kFromBufferExtArgs)
    {
        RaiseRuntimeError("%s: Illegal argument count", kName);
        return;
    }
    IBuffer* source = nullptr;
    const VertexFormat* format = nullptr;
    if (!SourceOf(kName, args, &source, &format))
        return;
    const int32_t offset = ZkGI32(args, 2);
    const int32_t count = ZkGI32(args, 3);
    const uint64_t bytes = uint64_t(std::max(count, 0)) * uint64_t(std::max(format->stride, 0));
    const int32_t index = count > 0 ? VertexBuffer_Create(bytes) : kVertexBufferNoIndex;
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr)
    {
        RaiseRuntimeError("%s: could not create vertex buffer", kName);
        return;
    }
    Buffer_CopyWrapped(buffer->pData, int(bytes), source->m_pData, source->m_Size, offset, int(bytes), 0, false,
                       source->m_Type == kBufferWrap);
    Finish(buffer, format, int32_t(bytes), count);
    VertexBuffer_SetReal(result, index);
}
