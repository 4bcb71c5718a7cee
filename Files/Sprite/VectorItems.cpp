// Items of a vector body: shapes (style groups of fill styles, line colours
// and subshapes) and bitmaps. Every count is checked against the bytes left
// and every index against what it names before anything is allocated.
#include <cstring>
#include <utility>

#include "Files/Graphics/TextureTable.h"
#include "Files/Sprite/VectorSpriteInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

// VectorItems_Read goes through the items in body order and hands shapes to ReadShape and bitmaps
// to ReadBitmap, with one reader moving forward through it all. A shape nests groups, fills and
// subshapes, each stored in its parent as soon as it is allocated. A failed read therefore just
// returns false up the chain and frees nothing. VectorItems_Free walks the same tree and copes
// with parts that were never filled, which relies on zeroed allocations and on kNoTextureId
// marking items and fills without a texture.
constexpr uint64_t kWord = 4;
constexpr int32_t kGradientUnusedWords = 3;
constexpr int32_t kBitmapUnusedWords = 3;
constexpr int32_t kNewBitmapUnusedWords = 3;
// Words an item, a style group and a subshape take at the least.
constexpr uint64_t kMinItemBytes = 2 * kWord;
constexpr uint64_t kMinGroupBytes = 3 * kWord;
// A fill of unknown kind takes only its kind word, so no more than that can be asked for.
constexpr uint64_t kMinFillBytes = kWord;
// The eight words ReadSubshapeCounts reads in every version; the fringe counts come on top in
// newer ones.
constexpr uint64_t kMinSubshapeBytes = 8 * kWord;
constexpr int32_t kRatioMax = 255;
constexpr uint32_t kMaxIndex = 0xFFFF; // indices are kept as 16-bit values

// Gives null for a count of 0, and zeroed memory otherwise. The freeing code depends on the
// zeroes: pointers not yet read must be null.
template <typename T> T* AllocArray(int64_t count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(ZK_ALLOC_ZEROED(size_t(count) * sizeof(T)));
}

void ReadAffine(VectorBodyReader& reader, VectorAffine* out)
{
    for (float& value : out->m)
        value = reader.F32();
}

void SkipWords(VectorBodyReader& reader, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        reader.U32();
}

// -1 means no texture-page entry and is allowed; with 5 entries the accepted range is -1 .. 4.
bool CheckEntryIndex(VectorBodyReader& reader, int32_t index, const VectorBodyContext& context)
{
    if (index < -1 || index >= context.entryCount)
        return reader.Fail();
    return true;
}

// Gradient entries sorted by ratio (insertion sort: a handful of entries).
void SortGradient(VectorGradientEntry* entries, int32_t count)
{
    // The strict comparison leaves entries with equal ratios in the order they had in the body.
    for (int32_t i = 1; i < count; i++)
        for (int32_t j = i; j > 0 && entries[j].ratio < entries[j - 1].ratio; j--)
            std::swap(entries[j], entries[j - 1]);
}

bool ReadGradient(VectorBodyReader& reader, const VectorBodyContext& context, VectorFillStyle* style)
{
    style->gradientType = reader.I32();
    // Older bodies have no such word, and -1 then leads to a texture being made from the gradient
    // entries below.
    style->entryIndex = context.version >= kVectorTexturePageVersion ? reader.I32() : -1;
    if (!CheckEntryIndex(reader, style->entryIndex, context))
        return false;
    ReadAffine(reader, &style->matrix);
    SkipWords(reader, kGradientUnusedWords);
    style->gradientCount = reader.I32();
    // Each entry is two words, ratio and colour. This also refuses a negative count before it
    // reaches the allocation.
    if (!reader.CountFits(style->gradientCount, 2 * kWord))
        return false;
    style->gradient = AllocArray<VectorGradientEntry>(style->gradientCount);
    for (int32_t i = 0; i < style->gradientCount; i++)
    {
        const int32_t ratio = reader.I32();
        style->gradient[i].ratio = ratio < 0 ? 0 : (ratio > kRatioMax ? kRatioMax : ratio);
        style->gradient[i].colour = reader.U32();
    }
    SortGradient(style->gradient, style->gradientCount);
    // Runs only after the entries are sorted, and not after a failed read, when some of them would
    // be zeroes rather than data. A fill with a texture-page entry needs no texture of its own.
    if (!reader.failed && style->entryIndex < 0)
        VectorGradient_CreateTexture(style);
    return !reader.failed;
}

// The first bitmap item among `items[0 .. before)` with the id, or -1.
int32_t FindBitmap(const VectorItem* items, int32_t before, int32_t id)
{
    // Looks only at items already read, so a bitmap placed after the shape that uses it is not
    // found. Of several bitmaps with the same id the first wins.
    for (int32_t i = 0; i < before; i++)
        if (items[i].kind == kVectorItemBitmap && items[i].id == id)
            return i;
    return -1;
}

VectorFillStyle* ReadFill(VectorBodyReader& reader, const VectorBodyContext& context, const VectorItem* items,
                          int32_t itemIndex, bool* ok)
{
    const int32_t kind = reader.I32();
    // An unknown kind is not an error: `ok` stays as it was, the slot stays null and DrawFill
    // skips it.
    if (kind != kVectorFillSolid && kind != kVectorFillGradient && kind != kVectorFillBitmap)
        return nullptr;
    auto* style = static_cast<VectorFillStyle*>(ZK_ALLOC_ZEROED(sizeof(VectorFillStyle)));
    style->kind = kind;
    // Zeroed memory is not enough for these three, as 0 could be taken for a real index or id.
    // FreeFill in particular would delete the texture.
    style->textureId = kNoTextureId;
    style->entryIndex = -1;
    style->bitmapItem = -1;
    if (kind == kVectorFillSolid)
        style->colour = reader.U32();
    else if (kind == kVectorFillGradient)
        *ok = ReadGradient(reader, context, style);
    else
    {
        style->bitmapType = reader.I32();
        style->bitmapId = reader.I32();
        ReadAffine(reader, &style->matrix);
        SkipWords(reader, kBitmapUnusedWords);
        style->bitmapItem = FindBitmap(items, itemIndex, style->bitmapId);
    }
    *ok = *ok && !reader.failed;
    // Returned even when reading failed, so that it lands in the group's array and FreeGroup can
    // release it.
    return style;
}

// Reads `count` 32-bit indices, each below `limit`, into 16-bit values.
bool ReadIndices(VectorBodyReader& reader, int64_t count, int32_t limit, uint16_t** out)
{
    // Leaves `*out` null, and the reader where it was.
    if (count <= 0)
        return true;
    // One check covers the whole array, so the reads in the loop cannot run out, and nothing is
    // allocated for a count the body cannot hold.
    if (!reader.Has(uint64_t(count) * kWord))
        return false;
    *out = AllocArray<uint16_t>(count);
    for (int64_t i = 0; i < count; i++)
    {
        const uint32_t index = reader.U32();
        // A limit of 0 or less accepts no index at all. With a limit of 70000, index 65536 is
        // still refused, because it would turn into 0 when cut to 16 bits.
        if (index >= uint32_t(limit < 0 ? 0 : limit) || index > kMaxIndex)
            return reader.Fail();
        (*out)[i] = static_cast<uint16_t>(index);
    }
    return true;
}

bool ReadFloats(VectorBodyReader& reader, int64_t count, float** out)
{
    if (count <= 0)
        return true;
    if (!reader.Has(uint64_t(count) * kWord))
        return false;
    *out = AllocArray<float>(count);
    for (int64_t i = 0; i < count; i++)
        (*out)[i] = reader.F32();
    return true;
}

int32_t Smaller(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

bool ReadSubshapeCounts(VectorBodyReader& reader, uint32_t version, VectorSubshape* s)
{
    reader.U32(); // kept, unused
    s->fillStyle = reader.I32();
    s->lineStyle = reader.I32();
    s->vertexCount = reader.I32();
    s->edgeCount = reader.I32();
    s->triangleCount = reader.I32();
    s->lineVertexCount = reader.I32();
    s->lineTriangleCount = reader.I32();
    // Bodies below these versions lack the fringe words; the counts stay 0 from the zeroed
    // allocation and no fringes are read.
    if (version >= kVectorFillFringeVersion)
    {
        s->fillFringeEdgeCount = reader.I32();
        s->fillFringeOffsetCount = reader.I32();
    }
    if (version >= kVectorLineFringeVersion)
    {
        s->lineFringeEdgeCount = reader.I32();
        s->lineFringeOffsetCount = reader.I32();
    }
    const int32_t counts[] = {s->vertexCount,           s->edgeCount,           s->triangleCount,
                              s->lineVertexCount,       s->lineTriangleCount,   s->fillFringeEdgeCount,
                              s->fillFringeOffsetCount, s->lineFringeEdgeCount, s->lineFringeOffsetCount};
    // An early, loose test of one word per element that mainly rules out negative counts. The
    // exact sizes, such as three words per triangle, are checked again as each array is read.
    for (int32_t count : counts)
        if (!reader.CountFits(count, kWord))
            return false;
    return true;
}

// Fringe edges name vertices that have offsets: below both counts.
bool ReadSubshape(VectorBodyReader& reader, uint32_t version, const VectorStyleGroup& group, VectorSubshape* s)
{
    if (!ReadSubshapeCounts(reader, version, s))
        return false;
    // -1 means no fill or no line. With fillCount 2 the allowed values are -1, 0 and 1, so drawing
    // can index the group's arrays directly.
    if (s->fillStyle < -1 || s->fillStyle >= group.fillCount || s->lineStyle < -1 || s->lineStyle >= group.lineCount)
        return reader.Fail();
    // The order of these calls is the order of the arrays in the body, and the first failure stops
    // the chain. Counts are widened before multiplying so that 3 x count cannot overflow. For
    // fringe edges, 10 vertices and 8 offsets allow indices 0 .. 7, since drawing looks up both a
    // position and an offset for each.
    return ReadFloats(reader, 2 * int64_t(s->vertexCount), &s->vertices) &&
           ReadIndices(reader, 2 * int64_t(s->edgeCount), s->vertexCount, &s->edges) &&
           ReadIndices(reader, 3 * int64_t(s->triangleCount), s->vertexCount, &s->triangles) &&
           ReadFloats(reader, 2 * int64_t(s->lineVertexCount), &s->lineVertices) &&
           ReadIndices(reader, 3 * int64_t(s->lineTriangleCount), s->lineVertexCount, &s->lineTriangles) &&
           ReadIndices(reader, 2 * int64_t(s->fillFringeEdgeCount), Smaller(s->vertexCount, s->fillFringeOffsetCount),
                       &s->fillFringeEdges) &&
           ReadFloats(reader, 2 * int64_t(s->fillFringeOffsetCount), &s->fillFringeOffsets) &&
           ReadIndices(reader, 2 * int64_t(s->lineFringeEdgeCount),
                       Smaller(s->lineVertexCount, s->lineFringeOffsetCount), &s->lineFringeEdges) &&
           ReadFloats(reader, 2 * int64_t(s->lineFringeOffsetCount), &s->lineFringeOffsets);
}

bool ReadGroup(VectorBodyReader& reader, const VectorBodyContext& context, const VectorItem* items, int32_t itemIndex,
               VectorStyleGroup* group)
{
    group->fillCount = reader.I32();
    group->lineCount = reader.I32();
    group->subshapeCount = reader.I32();
    if (!reader.CountFits(group->fillCount, kMinFillBytes) || !reader.CountFits(group->lineCount, kWord) ||
        !reader.CountFits(group->subshapeCount, kMinSubshapeBytes))
        return false;
    // Starts out as null pointers, so when the loop stops early the remaining slots are skipped by
    // FreeFill.
    group->fills = AllocArray<VectorFillStyle*>(group->fillCount);
    bool ok = true;
    for (int32_t i = 0; i < group->fillCount && ok; i++)
        group->fills[i] = ReadFill(reader, context, items, itemIndex, &ok);
    // The fills have used up bytes since the first check, so the count is tested again against
    // what is left now. It also catches a reader that failed inside a fill of unknown kind, which
    // does not clear `ok`.
    if (!ok || !reader.CountFits(group->lineCount, kWord))
        return false;
    group->lineColours = AllocArray<uint32_t>(group->lineCount);
    for (int32_t i = 0; i < group->lineCount; i++)
        group->lineColours[i] = reader.U32();
    if (!reader.CountFits(group->subshapeCount, kMinSubshapeBytes))
        return false;
    group->subshapes = AllocArray<VectorSubshape>(group->subshapeCount);
    // ReadSubshape checks its style indices against the group's fill and line counts, so those
    // must already be set.
    for (int32_t i = 0; i < group->subshapeCount; i++)
        if (!ReadSubshape(reader, context.version, *group, &group->subshapes[i]))
            return false;
    return true;
}

// Takes the whole item array rather than one item, because bitmap fills look up their item among
// those before `index`.
bool ReadShape(VectorBodyReader& reader, const VectorBodyContext& context, VectorItem* items, int32_t index)
{
    VectorItem* item = &items[index];
    for (float& bound : item->bounds)
        bound = reader.F32();
    item->groupCount = reader.I32();
    if (!reader.CountFits(item->groupCount, kMinGroupBytes))
        return false;
    item->groups = AllocArray<VectorStyleGroup>(item->groupCount);
    for (int32_t i = 0; i < item->groupCount; i++)
        if (!ReadGroup(reader, context, items, index, &item->groups[i]))
            return false;
    return true;
}

// Counts A, B and C with their bytes, padded as one block.
bool ReadBitmap(VectorBodyReader& reader, const VectorBodyContext& context, VectorItem* item)
{
    if (context.version >= kVectorTexturePageVersion)
    {
        // In these versions the pixels lie on a texture page, so the body holds only the entry
        // index and no image bytes.
        SkipWords(reader, kNewBitmapUnusedWords);
        item->entryIndex = reader.I32();
        return CheckEntryIndex(reader, item->entryIndex, context);
    }
    VectorBitmapBytes bytes{};
    bytes.type = reader.I32();
    bytes.width = reader.I32();
    bytes.height = reader.I32();
    bytes.imageLength = reader.U32();
    bytes.alphaLength = reader.U32();
    bytes.paletteLength = reader.U32();
    // Summed in 64 bits: lengths of 0xFFFFFFFF and 2 would wrap to 1 in 32 bits and pass the check
    // below.
    const uint64_t total = uint64_t(bytes.imageLength) + bytes.alphaLength + bytes.paletteLength;
    if (!reader.Has(total))
        return false;
    // These point into the body itself, without a copy, and must be taken before SkipPadded moves
    // `at`. The body has to stay in memory until the decoder returns.
    bytes.image = reader.data + reader.at;
    bytes.alpha = bytes.image + bytes.imageLength;
    bytes.palette = bytes.alpha + bytes.alphaLength;
    // The padding is for the three blocks together: lengths 5, 3 and 2 make 10 bytes, and the
    // reader moves on by 12.
    reader.SkipPadded(total);
    return VectorBitmap_Decode(item, bytes, context) || reader.Fail();
}

void FreeSubshape(VectorSubshape* s)
{
    // Arrays with a count of 0, or not reached before a failure, are null here, so ZK_FREE has to
    // accept null.
    void* arrays[] = {s->vertices,          s->edges,           s->triangles,
                      s->lineVertices,      s->lineTriangles,   s->fillFringeEdges,
                      s->fillFringeOffsets, s->lineFringeEdges, s->lineFringeOffsets};
    for (void* array : arrays)
        ZK_FREE(array);
}

void FreeFill(VectorFillStyle* style)
{
    if (style == nullptr)
        return;
    // Holds an id only for a gradient that had a texture made for it; page entries belong to the
    // sprite and are not touched.
    if (style->textureId != kNoTextureId)
        Texture_Delete(style->textureId);
    ZK_FREE(style->gradient);
    ZK_FREE(style);
}

void FreeGroup(VectorStyleGroup* group)
{
    // The count alone is not enough: ReadGroup stores it before checking it, so after a failure it
    // can be large while the array is null.
    for (int32_t i = 0; group->fills != nullptr && i < group->fillCount; i++)
        FreeFill(group->fills[i]);
    for (int32_t i = 0; group->subshapes != nullptr && i < group->subshapeCount; i++)
        FreeSubshape(&group->subshapes[i]);
    ZK_FREE(group->fills);
    ZK_FREE(group->lineColours);
    ZK_FREE(group->subshapes);
}

} // namespace

bool VectorItems_Read(VectorBodyReader& reader, const VectorBodyContext& context, VectorItem* items, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
    {
        VectorItem* item = &items[i];
        // Set before the first read that can fail, because VectorItems_Free deletes the texture of
        // any item whose id is not kNoTextureId.
        item->textureId = kNoTextureId;
        item->entryIndex = -1;
        if (!reader.Has(kMinItemBytes))
            return false;
        const int32_t kind = reader.I32();
        const int32_t id = reader.I32();
        // Only the kind and id words are used up for an unknown kind; the next item is read from
        // right behind them, and this one keeps its place in the array so that item indices still
        // match.
        if (kind != kVectorItemShape && kind != kVectorItemBitmap)
            continue;
        item->kind = kind;
        item->id = id;
        const bool ok =
            kind == kVectorItemShape ? ReadShape(reader, context, items, i) : ReadBitmap(reader, context, item);
        // The extra test is needed because a read past the end yields 0, which can pass the index
        // checks and let the item reader return true.
        if (!ok || reader.failed)
            return reader.Fail();
    }
    return !reader.failed;
}

// Releases the array itself as well as its contents, so `items` must not be used afterwards.
void VectorItems_Free(VectorItem* items, int32_t count)
{
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < count; i++)
    {
        VectorItem* item = &items[i];
        // As in FreeGroup, a refused groupCount may be left beside a null array.
        for (int32_t g = 0; item->groups != nullptr && g < item->groupCount; g++)
            FreeGroup(&item->groups[g]);
        ZK_FREE(item->groups);
        if (item->textureId != kNoTextureId)
            Texture_Delete(item->textureId);
    }
    ZK_FREE(items);
}
