/*
 * Tests a batch's fields in turn and returns a fixed text for the first mismatch, changing
 * nothing; the order matters, because later tests divide by the stride and cast the count to
 * unsigned.
 */
#include "Files/Graphics_API/CommonOpenGL/VertexBatchCheck.h"

#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

#include <cstddef>

namespace
{

constexpr const char* kEmptyHoldsVertices = "an empty vertex batch holds vertices or a strip join";
constexpr const char* kNoStride = "a vertex batch with a primitive has no stride";
constexpr const char* kNegativeCount = "the vertex batch's count of reserved vertices is negative";
constexpr const char* kOverBuffer = "the vertex batch's reserved vertices reach past its buffer";
constexpr const char* kCapacityWrong = "the vertex batch's capacity is not its buffer's size in vertices";
constexpr const char* kJoinOutside = "the vertex batch's strip join lies outside a triangle-strip batch";

} // namespace

const char* VertexBatch_CheckReservations(const VertexBatch* batch)
{
    // Stride, capacity and buffer size go untested here, so an empty batch may hold any values in
    // them.
    if (batch->primitive == kPrimitiveNone)
        return batch->vertexCount != 0 || batch->joinIndex != 0 ? kEmptyHoldsVertices : nullptr;
    if (batch->stride <= 0)
        return kNoStride;
    if (batch->vertexCount < 0)
        return kNegativeCount;
    const size_t stride = static_cast<size_t>(batch->stride);
    if (static_cast<size_t>(batch->vertexCount) * stride > batch->bufferSize)
        return kOverBuffer;
    // The division rounds down: 100 bytes at stride 24 need a capacity of 4, with 4 bytes left
    // over.
    if (static_cast<size_t>(batch->capacity) != batch->bufferSize / stride)
        return kCapacityWrong;
    // A join index equal to the count passes: with 6 vertices reserved, 6 is accepted and 7 is
    // not.
    if (batch->joinIndex != 0 &&
        (batch->primitive != kPrimitiveTriangleStrip || batch->joinIndex < 0 || batch->joinIndex > batch->vertexCount))
        return kJoinOutside;
    return nullptr;
}
