// libcurl's body and header callbacks of an HTTP transfer.
#include "Files/IO/HttpReceive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/Http.h"
#include "Platform/MemoryManager.h"

namespace
{
// Returned to libcurl to end the transfer with an error.
constexpr size_t kRefused = 0;

// Room for `needed` bytes and one more, at least kHttpBufferGrowthFactor times
// the present size and at most kHttpMaxBufferSize; false when that cannot be
// had (the buffer is then left as it was).
bool GrowBuffer(HTTP_REQ_CONTEXT_LINUX* context, size_t needed)
{
    const size_t doubled = static_cast<size_t>(context->m_bufferSize) * kHttpBufferGrowthFactor;
    const size_t newSize = std::min(std::max(doubled, needed + 1), static_cast<size_t>(kHttpMaxBufferSize));
    if (newSize <= needed)
        return false;
    if (g_HttpInUse.load() != 0)
        g_pConsole->Output("Growing http buffer to %d bytes\n", static_cast<int>(newSize));
    // The bytes past the received count come back zero-filled.
    void* grown = ZK_REALLOC(context->m_pBuffer, newSize);
    if (grown == nullptr)
        return false;
    context->m_pBuffer = static_cast<uint8_t*>(grown);
    context->m_bufferSize = static_cast<int32_t>(newSize);
    return true;
}

size_t AppendBody(HTTP_REQ_CONTEXT_LINUX* context, const char* data, size_t bytes)
{
    const size_t received = context->m_received > 0 ? static_cast<size_t>(context->m_received) : 0;
    // The counts are 32-bit: a body that would overflow them is refused.
    if (bytes >= static_cast<size_t>(kHttpMaxBufferSize) - received)
        return kRefused;
    if (received + bytes >= static_cast<size_t>(context->m_bufferSize) && !GrowBuffer(context, received + bytes))
        return kRefused;
    memcpy(context->m_pBuffer + received, data, bytes);
    context->m_received = static_cast<int32_t>(received + bytes);
    return bytes;
}

size_t AppendHeader(HTTP_REQ_CONTEXT_LINUX* context, const char* data, size_t bytes)
{
    const size_t used = context->m_pHeaderText != nullptr ? strlen(context->m_pHeaderText) : 0;
    if (bytes >= SIZE_MAX - used)
        return kRefused;
    char* text = static_cast<char*>(ZK_REALLOC(context->m_pHeaderText, used + bytes + 1));
    if (text == nullptr)
        return kRefused;
    memcpy(text + used, data, bytes);
    text[used + bytes] = '\0';
    context->m_pHeaderText = text;
    return bytes;
}

// size * count without wrapping; SIZE_MAX when it would.
size_t ByteCount(size_t size, size_t count)
{
    return count != 0 && size > SIZE_MAX / count ? SIZE_MAX : size * count;
}
} // namespace

size_t Http_BodyCallback(char* data, size_t size, size_t count, void* context)
{
    try
    {
        return AppendBody(static_cast<HTTP_REQ_CONTEXT_LINUX*>(context), data, ByteCount(size, count));
    }
    catch (...)
    {
        return kRefused;
    }
}

size_t Http_HeaderCallback(char* data, size_t size, size_t count, void* context)
{
    try
    {
        return AppendHeader(static_cast<HTTP_REQ_CONTEXT_LINUX*>(context), data, ByteCount(size, count));
    }
    catch (...)
    {
        return kRefused;
    }
}
