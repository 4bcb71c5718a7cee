// The timeline of a vector body: frames of display entries (25 words each),
// bounds scaled from shape units to pixels, entry transforms kept as stored.
#include <cstring>

#include "Files/Sprite/VectorSpriteInternal.h"
#include "Files/Support/Matrix.h"
#include "Platform/MemoryManager.h"

namespace
{

// Reads a timeline in one forward pass over the body: the header fields and mask sizes, then the
// frames, each with its bounds and display entries. The order of the reads is the stored layout,
// so a read moved or dropped shifts everything after it. Both counts are checked against the
// reader before they size an allocation. A failure stops the pass at once and leaves what was
// allocated so far attached to the timeline, where the free function finds it.
constexpr uint64_t kWord = 4;
constexpr uint64_t kMinFrameBytes = 5 * kWord;
constexpr uint64_t kEntryBytes = kVectorEntryWords * kWord;
constexpr int32_t kEntryUnusedWords = 3;
constexpr int32_t kRedChannel = 0;

void ReadBounds(VectorBodyReader& reader, float* bounds)
{
    for (int32_t i = 0; i < 4; i++)
        bounds[i] = reader.F32() * kVectorUnitScale;
}

// x' = a x + b y + tx, y' = c x + d y + ty as a row-vector matrix.
void ReadTransform(VectorBodyReader& reader, float* m)
{
    // The six values are stored equation by equation, but b lands in m[4] and c in m[1], so that
    // x' = x m[0] + y m[4] + m[12].
    const float a = reader.F32();
    const float b = reader.F32();
    const float tx = reader.F32();
    const float c = reader.F32();
    const float d = reader.F32();
    const float ty = reader.F32();
    std::memset(m, 0, sizeof(float) * kMatrixElements);
    m[0] = a;
    m[1] = c;
    m[4] = b;
    m[5] = d;
    m[10] = 1.0f;
    m[12] = tx;
    m[13] = ty;
    m[15] = 1.0f;
}

bool ReadEntry(VectorBodyReader& reader, int32_t itemCount, VectorDisplayEntry* entry)
{
    entry->shown = reader.I32();
    entry->item = reader.I32();
    entry->depth = reader.I32();
    entry->clipDepth = reader.I32();
    for (int32_t& value : entry->multiply)
        value = reader.I32();
    for (int32_t& value : entry->offset)
        value = reader.I32();
    std::memcpy(entry->outerOffset, entry->offset, sizeof(entry->offset));
    entry->outerOffset[kRedChannel] = 0;
    ReadBounds(reader, entry->bounds);
    ReadTransform(reader, entry->matrix);
    // Read and dropped to move the reader on; without this the next entry would start 12 bytes
    // early.
    for (int32_t i = 0; i < kEntryUnusedWords; i++)
        reader.U32();
    // The index is checked only after the whole entry is read; a valid one lies in 0 .. itemCount
    // - 1.
    if (entry->item < 0 || entry->item >= itemCount)
        return reader.Fail();
    return !reader.failed;
}

bool ReadFrame(VectorBodyReader& reader, int32_t itemCount, VectorFrame* frame)
{
    frame->entryCount = reader.I32();
    ReadBounds(reader, frame->bounds);
    if (!reader.CountFits(frame->entryCount, kEntryBytes))
        return false;
    // An empty frame keeps the null entries pointer it got from the zeroed frame array.
    if (frame->entryCount > 0)
        frame->entries =
            static_cast<VectorDisplayEntry*>(ZK_ALLOC_ZEROED(size_t(frame->entryCount) * sizeof(VectorDisplayEntry)));
    for (int32_t i = 0; i < frame->entryCount; i++)
        if (!ReadEntry(reader, itemCount, &frame->entries[i]))
            return false;
    return true;
}

} // namespace

bool VectorTimeline_Read(VectorBodyReader& reader, int32_t itemCount, VectorTimeline* timeline, VectorMaskHeader* masks)
{
    timeline->header = reader.I32();
    const int32_t frameCount = reader.I32();
    timeline->left = reader.F32() * kVectorUnitScale;
    timeline->right = reader.F32() * kVectorUnitScale;
    timeline->top = reader.F32() * kVectorUnitScale;
    timeline->bottom = reader.F32() * kVectorUnitScale;
    masks->count = reader.I32();
    masks->width = reader.I32();
    masks->height = reader.I32();
    if (reader.failed)
        return false;
    if (frameCount <= 0)
        return true;
    if (!reader.CountFits(frameCount, kMinFrameBytes))
        return false;
    // Set before the frames are read, so that a timeline abandoned halfway can still be walked in
    // full: frames not reached yet are zeroed and hold no entries.
    timeline->frameCount = frameCount;
    timeline->frames = static_cast<VectorFrame*>(ZK_ALLOC_ZEROED(size_t(frameCount) * sizeof(VectorFrame)));
    for (int32_t i = 0; i < frameCount; i++)
        if (!ReadFrame(reader, itemCount, &timeline->frames[i]))
            return false;
    return true;
}

void VectorTimeline_Free(VectorTimeline* timeline)
{
    if (timeline == nullptr)
        return;
    // Entries go before the frame array that holds their pointers. The null test covers a timeline
    // whose frames were not allocated.
    for (int32_t i = 0; timeline->frames != nullptr && i < timeline->frameCount; i++)
        ZK_FREE(timeline->frames[i].entries);
    ZK_FREE(timeline->frames);
    ZK_FREE(timeline);
}
