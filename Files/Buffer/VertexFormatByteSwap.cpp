// Byte order of vertex data: every 4-byte word of every element reversed,
// for platforms that store multi-byte values big-endian. Positions are
// checked against the buffer so that no byte outside it is touched.
#include "Files/Buffer/VertexFormat.h"

#include <utility>

namespace
{

// Where the vertices lie: `count` vertices from `start`, every byte position
// taken modulo `size` when `wrap` is set.
struct SwapSpan
{
    int64_t start;
    int64_t count;
    int64_t size;
    bool wrap;
};

uint8_t& ByteAt(uint8_t* data, const SwapSpan& span, int64_t position)
{
    return data[span.wrap ? position % span.size : position];
}

void SwapWord(uint8_t* data, const SwapSpan& span, int64_t at)
{
    std::swap(ByteAt(data, span, at), ByteAt(data, span, at + 3));
    std::swap(ByteAt(data, span, at + 1), ByteAt(data, span, at + 2));
}

void SwapVertex(const VertexFormat* format, uint8_t* data, const SwapSpan& span, int64_t at)
{
    for (int e = 0; e < format->elementCount; ++e)
    {
        const VertexElement& element = format->pElements[e];
        const int words = VertexFormat_TypeWords(element.type);
        for (int w = 0; w < words; ++w)
            SwapWord(data, span, at + element.offset + int64_t(w) * kVertexWordBytes);
    }
}

void SwapSpanOf(const VertexFormat* format, uint8_t* data, const SwapSpan& span)
{
    int64_t at = span.start;
    for (int64_t v = 0; v < span.count; ++v)
    {
        SwapVertex(format, data, span, at);
        at = span.wrap ? (at + format->stride) % span.size : at + format->stride;
    }
}

// Without wrapping: the vertices that fit whole between `start` and `size`.
SwapSpan Straight(int64_t count, int64_t start, int64_t stride, int64_t size)
{
    if (start + count * stride > size)
        count = (size - start) / stride;
    return {start, count, size, false};
}

// With wrapping: at most one buffer's worth of vertices; positions wrap only
// when the vertices run past the end.
SwapSpan Wrapped(int64_t count, int64_t start, int64_t stride, int64_t size)
{
    if (size < count * stride)
        count = size / stride;
    if (start + count * stride <= size)
        return {start, count, size, false};
    return {start % size, count, size, true};
}

} // namespace

// A buffer of unknown size (below 0) is left alone, with or without
// wrapping: nothing tells where it ends.
void VertexFormat_ByteSwap(const VertexFormat* format, uint8_t* data, int count, int start, int size, bool wrap)
{
    if (data == nullptr || format == nullptr || format->stride <= 0 || count <= 0 || size <= 0 || start < 0)
        return;
    if (!wrap && start >= size)
        return;
    const SwapSpan span =
        wrap ? Wrapped(count, start, format->stride, size) : Straight(count, start, format->stride, size);
    SwapSpanOf(format, data, span);
}
