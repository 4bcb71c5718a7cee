// Loading a vector body: head, format version and shared JPEG tables, the
// items, the timeline and the collision masks; then the sprite takes its
// size, box, origin and cull radius from them. A bad body keeps nothing.
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/GameData.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/VectorSpriteInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

// Everything a body yields is first built in a VectorLoadResult, and only a body read to its end
// reaches Apply, which hands the pieces to the sprite. One reader, with its position and failed
// flag, passes through head, items, timeline and masks, so these must be read in that order. The
// sprite's old vector data is freed before reading starts, so a failed load leaves it with none.
// Records in the game data and separate files both go through VectorSprite_Load; fromFile decides
// how much of the sprite is overwritten.
constexpr uint64_t kWord = 4;
// The least an item can occupy, so that the claimed item count is checked against the body before
// the array is allocated.
constexpr uint64_t kMinItemBytes = 2 * kWord;
// The largest float below 2^31, which is 2^31 - 128; floats of that size lie 128 apart.
constexpr float kLargestPixel = 2147483520.0f;

// What one load builds before the sprite takes it.
struct VectorLoadResult
{
    VectorItem* items = nullptr;
    int32_t itemCount = 0;
    VectorTimeline* timeline = nullptr;
    int32_t maskCount = 0;
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    SpriteMask* masks = nullptr; // only for precise sprites
};

// Cleans up after a load that stopped at any step. itemCount is stored before the items are read,
// so a half-read array is freed over its full length, its unread tail still zeroed.
void FreeResult(VectorLoadResult* result)
{
    VectorItems_Free(result->items, result->itemCount);
    VectorTimeline_Free(result->timeline);
    if (result->masks != nullptr)
        CollisionMask_FreeArray(result->masks, result->maskCount);
    *result = VectorLoadResult{};
}

// Truncates toward zero, NaN to 0, and keeps the result inside int32.
int32_t Truncate(float value)
{
    if (std::isnan(value))
        return 0;
    // Clamping comes before the cast because converting an out-of-range float to int32 is
    // undefined. For example, 3e9 gives INT32_MAX, while -2.7 goes through the cast and gives -2.
    if (value >= kLargestPixel)
        return INT32_MAX;
    if (value <= -kLargestPixel)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool ReadHead(VectorBodyReader& reader, VectorBodyContext* context)
{
    // The low 31 bits are the length of the JPEG tables; the top bit says that a version word
    // follows. 0x80000010 means a version word, then 16 bytes of tables; 0x00000010 means version
    // 4 and the same 16 bytes.
    const uint32_t head = reader.U32();
    context->version = (head & kVectorHeadExtendedBit) != 0 ? reader.U32() : kVectorDefaultVersion;
    context->jpegLength = head & ~kVectorHeadExtendedBit;
    if (context->jpegLength == 0)
        return !reader.failed;
    if (!reader.Has(context->jpegLength))
        return false;
    // Points into the body without copying, so the body must stay alive while items are read.
    context->jpegTables = reader.data + reader.at;
    return reader.SkipPadded(context->jpegLength);
}

// Each mask: a byte count, then run-length bytes padded to 4. Unpacked only
// for `unpack`; checked always.
bool ReadMasks(VectorBodyReader& reader, const VectorMaskHeader& header, bool unpack, VectorLoadResult* result)
{
    result->maskCount = header.count;
    result->maskWidth = header.width;
    result->maskHeight = header.height;
    // No masks is a valid body; a negative count is a bad one.
    if (reader.failed || result->maskCount <= 0)
        return !reader.failed && result->maskCount >= 0;
    if (!reader.CountFits(result->maskCount, kWord) || result->maskWidth <= 0 || result->maskHeight <= 0)
        return reader.Fail();
    // Multiplied in 64 bits, since two int32 sides can overflow 32.
    const uint64_t size = uint64_t(result->maskWidth) * uint64_t(result->maskHeight);
    // Zeroed, so that after a failure part way the later entries are still empty when FreeResult
    // passes on the whole array.
    if (unpack)
        result->masks = static_cast<SpriteMask*>(ZK_ALLOC_ZEROED(sizeof(SpriteMask) * size_t(result->maskCount)));
    for (int32_t i = 0; i < result->maskCount; i++)
    {
        // A run byte covers at most 128 pixels, so a 100 x 100 mask needs at least 79 bytes: 78
        // reach only 9984 of its 10000 pixels.
        const uint32_t count = reader.U32();
        // Runs that cannot cover the mask are a bad body (and no allocation
        // grows beyond what the body could describe).
        if (!reader.Has(count) || size > uint64_t(count) * kVectorRunMax)
            return reader.Fail();
        const uint8_t* runs = reader.data + reader.at;
        reader.SkipPadded(count);
        if (!unpack)
            continue;
        if (!CollisionMask_Allocate(&result->masks[i], result->maskWidth, result->maskHeight) ||
            !VectorMask_Unpack(runs, count, result->masks[i].pixels, size_t(size)))
            return reader.Fail();
    }
    return !reader.failed;
}

bool ReadBody(VectorBodyReader& reader, const CSprite* sprite, bool unpackMasks, VectorLoadResult* result)
{
    VectorBodyContext context{};
    context.entryCount = sprite->vectorEntryCount;
    if (!ReadHead(reader, &context))
        return false;
    const int32_t itemCount = reader.I32();
    if (!reader.CountFits(itemCount, kMinItemBytes))
        return false;
    result->itemCount = itemCount;
    if (itemCount > 0)
        result->items = static_cast<VectorItem*>(ZK_ALLOC_ZEROED(size_t(itemCount) * sizeof(VectorItem)));
    if (!VectorItems_Read(reader, context, result->items, itemCount))
        return false;
    result->timeline = static_cast<VectorTimeline*>(ZK_ALLOC_ZEROED(sizeof(VectorTimeline)));
    VectorMaskHeader masks{};
    // The timeline read fills the mask header and stops at the first mask, so it has to come
    // before ReadMasks.
    return VectorTimeline_Read(reader, itemCount, result->timeline, &masks) &&
           ReadMasks(reader, masks, unpackMasks, result);
}

int32_t CornerDistance(float dx, float dy)
{
    return Truncate(static_cast<float>(std::sqrt(double(dx) * dx + double(dy) * dy)));
}

void ApplyBox(CSprite* sprite, const VectorTimeline& timeline)
{
    // Each edge is cut toward zero: a left of -3.7 becomes -3 and a right of 10.9 becomes 10.
    sprite->bboxLeft = float(Truncate(timeline.left));
    sprite->bboxTop = float(Truncate(timeline.top));
    sprite->bboxRight = float(Truncate(timeline.right));
    sprite->bboxBottom = float(Truncate(timeline.bottom));
}

// The radius is the distance from the origin to the farthest box corner, so box and origin must be
// final. A box from (0, 0) to (30, 40) with origin (0, 0) gives 50.
void ApplyCullRadius(CSprite* sprite)
{
    const float xs[2] = {sprite->bboxLeft - float(sprite->xOrigin), sprite->bboxRight - float(sprite->xOrigin)};
    const float ys[2] = {sprite->bboxTop - float(sprite->yOrigin), sprite->bboxBottom - float(sprite->yOrigin)};
    sprite->cullRadius = 0;
    for (float dx : xs)
        for (float dy : ys)
            sprite->cullRadius = std::max(sprite->cullRadius, CornerDistance(dx, dy));
}

void ApplyMasks(CSprite* sprite, VectorLoadResult* result)
{
    // Null when the body has no masks or they were not unpacked; the sprite then keeps the masks
    // it had.
    if (result->masks == nullptr)
        return;
    sprite->FreeUnpackedMasks();
    sprite->unpackedMasks = result->masks;
    sprite->unpackedMaskCount = result->maskCount;
    sprite->masksUnpacked = true;
    // One mask per frame counts as separate masks; this reads frameCount, which Apply must have
    // set already.
    sprite->separateMasks = result->maskCount == sprite->frameCount;
    // The sprite owns the array from here on.
    result->masks = nullptr;
}

void Apply(CSprite* sprite, VectorLoadResult* result, int32_t xOrigin, int32_t yOrigin, bool fromFile)
{
    const VectorTimeline& timeline = *result->timeline;
    sprite->vectorItems = result->items;
    sprite->vectorItemCount = result->itemCount;
    sprite->vectorFrames = result->timeline;
    sprite->frameCount = timeline.frameCount;
    sprite->transparent = true;
    if (result->maskCount > 0)
    {
        sprite->width = result->maskWidth;
        sprite->height = result->maskHeight;
    }
    else
    {
        // Without masks the size is the right and bottom edge, not their distance from left and
        // top: left 5 and right 20 give width 20.
        sprite->width = Truncate(timeline.right);
        sprite->height = Truncate(timeline.bottom);
    }
    // Only a file sets origin, box mode and precision. Otherwise the origin arguments go unused,
    // and the box is replaced only for a precise sprite.
    if (fromFile)
    {
        sprite->precise = result->maskCount > 0;
        sprite->bboxMode = kSpriteBBoxAutomatic;
        sprite->preload = true;
        sprite->xOrigin = xOrigin;
        sprite->yOrigin = yOrigin;
        ApplyBox(sprite, timeline);
    }
    else if (sprite->precise)
        ApplyBox(sprite, timeline);
    ApplyMasks(sprite, result);
    ApplyCullRadius(sprite);
    *result = VectorLoadResult{};
}

} // namespace

bool VectorMask_Unpack(const uint8_t* runs, size_t count, uint8_t* out, size_t size)
{
    size_t at = 0;
    for (size_t i = 0; i < count && at < size; i++)
    {
        // The top bit is the pixel value and the low seven bits the run length less one: 0x83
        // writes four ones, 0x03 four zeros. The last run is cut at the end of the mask.
        const size_t run = std::min(size_t(runs[i] & 0x7F) + 1, size - at);
        std::memset(out + at, runs[i] >> 7, run);
        at += run;
    }
    return at == size;
}

bool VectorSprite_Load(CSprite* sprite, const uint8_t* body, size_t length, int32_t xOrigin, int32_t yOrigin,
                       bool fromFile)
{
    if (sprite == nullptr || body == nullptr)
        return false;
    VectorSprite_Free(sprite);
    VectorBodyReader reader{body, length, 0, false};
    VectorLoadResult result;
    // A ".zks" sprite with masks gets precise collision, so it unpacks them.
    const bool unpack = fromFile || sprite->precise;
    if (!ReadBody(reader, sprite, unpack, &result))
    {
        FreeResult(&result);
        return false;
    }
    Apply(sprite, &result, xOrigin, yOrigin, fromFile);
    return true;
}

bool VectorSprite_LoadData(CSprite* sprite, GameDataReader* reader, uint32_t at)
{
    // Checked before the subtraction below, which needs an offset that is not past the end of the
    // image.
    if (!GameDataReader_CheckAt(reader, at, 0))
        return false;
    if (VectorSprite_Load(sprite, reader->image + at, reader->imageSize - at, sprite->xOrigin, sprite->yOrigin, false))
        return true;
    GameDataReader_Fail(reader, "sprite vector data does not fit its counts");
    return false;
}

bool VectorSprite_LoadFile(CSprite* sprite, const char* name, int32_t xOrigin, int32_t yOrigin)
{
    int length = 0;
    char* bytes =
        LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &length) : LoadSave_ReadBundleFile(name, &length);
    if (bytes == nullptr)
        return false;
    // A negative length counts as 0; cast directly to size_t it would become huge.
    const bool loaded = VectorSprite_Load(sprite, reinterpret_cast<const uint8_t*>(bytes),
                                          size_t(length < 0 ? 0 : length), xOrigin, yOrigin, true);
    // Nothing the sprite keeps may point into these bytes.
    ZK_FREE(bytes);
    if (loaded)
    {
        sprite->spriteType = kSpriteTypeVector;
        sprite->vector = true;
    }
    return loaded;
}

// Clears pointers and count so that a second call finds nothing to free. Unpacked masks, frame
// count and box stay as they are.
void VectorSprite_Free(CSprite* sprite)
{
    VectorItems_Free(static_cast<VectorItem*>(sprite->vectorItems), sprite->vectorItemCount);
    VectorTimeline_Free(static_cast<VectorTimeline*>(sprite->vectorFrames));
    sprite->vectorItems = nullptr;
    sprite->vectorFrames = nullptr;
    sprite->vectorItemCount = 0;
}
