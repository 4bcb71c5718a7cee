// The SPRT chunk: {record count, record offsets}, each record 15 words (or
// the extended form), then the body of its sprite type. Every offset and
// count is checked against the image before it is used; a bad one fails the
// load with the reader's "bad game data" message.
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Runner/GameData.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTableInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

// Offsets and sizes in the image are in bytes, while the constants below count words, so each use
// multiplies by this.
constexpr uint32_t kWord = 4;
// Radii from this up are kept at INT32_MAX (no sprite is that large).
constexpr float kLargestRadius = 2147483520.0f;

// Words of the record.
constexpr uint32_t kWordName = 0;
constexpr uint32_t kWordWidth = 1;
constexpr uint32_t kWordHeight = 2;
// The box is stored as left, right, bottom, top, not in the order the nine-slice sides use.
constexpr uint32_t kWordBBoxLeft = 3;
constexpr uint32_t kWordBBoxRight = 4;
constexpr uint32_t kWordBBoxBottom = 5;
constexpr uint32_t kWordBBoxTop = 6;
constexpr uint32_t kWordTransparent = 7;
constexpr uint32_t kWordSmooth = 8;
constexpr uint32_t kWordPreload = 9;
constexpr uint32_t kWordBBoxMode = 10;
constexpr uint32_t kWordCollisionKind = 11;
constexpr uint32_t kWordXOrigin = 12;
constexpr uint32_t kWordYOrigin = 13;
// Either the frame count or kSpriteExtendedMarker; with the marker, the words from kWordVersion on
// belong to the header and the count is in the body.
constexpr uint32_t kWordFrameCount = 14;
// The extended form's header.
constexpr uint32_t kWordVersion = 15;
constexpr uint32_t kWordType = 16;
constexpr uint32_t kWordSpeed = 17;
constexpr uint32_t kWordSpeedType = 18;
constexpr uint32_t kWordSequence = 19;
constexpr uint32_t kWordNineSlice = 20;
constexpr int32_t kFirstRecordVersion = 1;
constexpr int32_t kSequenceRecordVersion = 2;
constexpr int32_t kNineSliceRecordVersion = 3;
// Words of the header for each record version 1 to 3.
constexpr uint32_t kExtendedHeaderWords[] = {19, 20, 21};
// The sequence block starts with a word that is skipped.
constexpr uint32_t kSequenceSkip = 4;

// Turns a word index into a byte offset: word 14 of a record at 1000 is read at 1056.
int32_t Word(GameDataReader* reader, uint32_t record, uint32_t word)
{
    return GameDataReader_I32At(reader, record + word * kWord);
}

// `count` 32-bit words from `at` lie inside the image.
bool CheckWords(GameDataReader* reader, uint32_t at, int64_t count)
{
    // The sign is tested before the cast below, which would turn -1 into an enormous unsigned
    // count.
    if (count < 0)
    {
        GameDataReader_Fail(reader, "sprite count below zero");
        return false;
    }
    // The product is 64-bit so that it cannot wrap: 0x40000000 words make 0x100000000 bytes, where
    // 32 bits would give 0.
    return GameDataReader_CheckAt(reader, at, static_cast<uint64_t>(count) * kWord);
}

// Reads `count` texture-page-entry offsets at `at` into a new frames array
// (entries inside the image; offset 0 stays null).
TexturePageEntry** ReadEntryList(GameDataReader* reader, uint32_t at, int32_t count)
{
    // Null stands for a failed check as well as for an empty list, so callers look at
    // reader->failed to tell the two apart.
    if (!CheckWords(reader, at, count) || count == 0)
        return nullptr;
    // The count has passed the image check by now, so a corrupt one cannot size this array.
    // Zeroing matters because skipped entries are never written.
    auto* frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(static_cast<size_t>(count) * sizeof(void*)));
    for (int32_t i = 0; i < count; i++)
    {
        const uint32_t offset = GameDataReader_U32At(reader, at + static_cast<uint32_t>(i) * kWord);
        if (offset == 0)
            continue;
        if (!GameDataReader_CheckAt(reader, offset, sizeof(TexturePageEntry)))
            break;
        // The entry is not copied: the pointer leads into the image, which has to stay in memory
        // as long as the frames are used.
        frames[i] = reinterpret_cast<TexturePageEntry*>(reader->image + offset);
    }
    return frames;
}

// The length of (dx, dy) rounded up, so that a radius does not lose a fraction: (3, 4) gives 5,
// and (1, 1) gives 2 from 1.41.
int32_t CornerDistance(int64_t dx, int64_t dy)
{
    // Squared as floats because the differences can need 33 bits, and their squares would overflow
    // int64_t.
    const auto squared =
        static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy);
    const float distance = std::ceil(std::sqrt(squared));
    // Converting a float of 2^31 or more to int32_t is undefined, so large distances are replaced
    // before the cast.
    return distance >= kLargestRadius ? INT32_MAX : static_cast<int32_t>(distance);
}

} // namespace

// The radius about the origin that reaches the farthest corner, whatever the rotation. A 30 x 40
// sprite gives 50 with its origin at (0, 0) and 25 with it at (15, 20). Size and origin must be
// set before the call.
void CSprite::ComputeCullRadius()
{
    const int32_t corners[4][2] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
    cullRadius = 0;
    for (const auto& corner : corners)
    {
        // Widened before the subtraction, since a large width minus a negative origin can leave
        // the int32_t range.
        const int32_t distance = CornerDistance(int64_t(corner[0]) - xOrigin, int64_t(corner[1]) - yOrigin);
        if (distance > cullRadius)
            cullRadius = distance;
    }
}

// The body is an optional frame count, the entry offsets, a mask count and the packed masks. `at`
// steps over them in that order, so each part is found only through the counts before it.
bool CSprite::LoadBitmapBody(GameDataReader* reader, uint32_t at, bool frameCountInBody)
{
    if (frameCountInBody)
    {
        frameCount = GameDataReader_I32At(reader, at);
        at += kWord;
    }
    if (reader->failed)
        return false;
    // ReadEntryList would refuse a negative count too, but with its more general message.
    if (frameCount < 0)
    {
        GameDataReader_Fail(reader, "sprite frame count below zero");
        return false;
    }
    frames = ReadEntryList(reader, at, frameCount);
    if (reader->failed)
        return false;
    at += static_cast<uint32_t>(frameCount) * kWord;
    const int32_t maskCount = GameDataReader_I32At(reader, at);
    at += kWord;
    if (maskCount > 0)
    {
        // Multiplied in 64 bits, so that a huge mask count cannot wrap to a small size and pass
        // the check.
        const uint64_t bytes = static_cast<uint64_t>(maskCount) * Sprite_PackedMaskSize(width, height);
        if (!GameDataReader_CheckAt(reader, at, bytes))
            return false;
        // The masks stay in the image, like the texture page entries, and are not copied.
        packedMasks = reader->image + at;
        packedMaskCount = maskCount;
        // True for one mask per frame: 8 masks for 8 frames set it, 1 mask for 8 frames does not.
        separateMasks = maskCount == frameCount;
    }
    ComputeCullRadius();
    return !reader->failed;
}

// Reads the data version, then a counted entry list if the version is above
// kSpriteVectorEntryListVersion. The loadVectorData service gets the position just after what was
// read.
bool CSprite::LoadVectorBody(GameDataReader* reader, uint32_t at)
{
    const uint32_t dataVersion = GameDataReader_U32At(reader, at);
    at += kWord;
    if (dataVersion > kSpriteVectorEntryListVersion)
    {
        const int32_t count = GameDataReader_I32At(reader, at);
        at += kWord;
        frames = ReadEntryList(reader, at, count);
        if (reader->failed)
            return false;
        // An empty list has no array, so the count is kept at 0 along with the null pointer.
        vectorEntryCount = frames != nullptr ? count : 0;
        at += static_cast<uint32_t>(count) * kWord;
    }
    vector = true;
    if (Sprite_Services().loadVectorData != nullptr)
        return Sprite_Services().loadVectorData(this, reader, at) && !reader->failed;
    return !reader->failed;
}

// The frame count is a constant here, not read from the data. Success depends on the reader alone,
// so a null skeleton without a reader failure still counts as loaded.
bool CSprite::LoadSkeletonBody(GameDataReader* reader, uint32_t at, const char* recordName)
{
    frameCount = kSpriteSkeletonFrameCount;
    if (!GameDataReader_CheckAt(reader, at, kWord))
        return false;
    if (Sprite_Services().loadSkeleton != nullptr)
        skeleton = Sprite_Services().loadSkeleton(this, reader, at, recordName);
    return !reader->failed;
}

bool CSprite::LoadNineSlice(GameDataReader* reader, uint32_t at)
{
    // All words are checked before the allocation, so the failing path has nothing to free.
    if (!CheckWords(reader, at, kSpriteNineSliceWords))
        return false;
    auto* data = new CNineSliceData();
    int32_t words[kSpriteNineSliceWords];
    // Words 0 to 3 are the sides, word 4 the enabled flag, and the tile modes follow from word 5.
    for (int32_t i = 0; i < kSpriteNineSliceWords; i++)
        words[i] = GameDataReader_I32At(reader, at + static_cast<uint32_t>(i) * kWord);
    data->left = words[0];
    data->top = words[1];
    data->right = words[2];
    data->bottom = words[3];
    data->enabled = words[4] != 0;
    for (int32_t i = 0; i < kSpriteNineSliceTileModes; i++)
        data->tileModes[i] = words[5 + i];
    data->geometry.dirty = true;
    SetNineSlice(data);
    return true;
}

// Reads the common words, works out which form the record has, then loads the body, the sequence
// and the nine-slice settings. On false the sprite may be partly filled; Sprite_LoadAll deletes
// it.
bool CSprite::LoadFromData(GameDataReader* reader, uint32_t record)
{
    // Done first because a plain record has no type or speed words, and those fields keep what
    // Clear leaves in them.
    Clear();
    if (!CheckWords(reader, record, kSpriteRecordWords))
        return false;
    width = Word(reader, record, kWordWidth);
    height = Word(reader, record, kWordHeight);
    bboxLeft = static_cast<float>(Word(reader, record, kWordBBoxLeft));
    bboxRight = static_cast<float>(Word(reader, record, kWordBBoxRight));
    bboxBottom = static_cast<float>(Word(reader, record, kWordBBoxBottom));
    bboxTop = static_cast<float>(Word(reader, record, kWordBBoxTop));
    transparent = Word(reader, record, kWordTransparent) != 0;
    smooth = Word(reader, record, kWordSmooth) != 0;
    preload = Word(reader, record, kWordPreload) != 0;
    bboxMode = Word(reader, record, kWordBBoxMode);
    const int32_t collisionKind = Word(reader, record, kWordCollisionKind);
    // Any other collision kind leaves both flags false.
    precise = collisionKind == kSpriteCollisionPrecise;
    rotatedBox = collisionKind == kSpriteCollisionRotatedBox;
    xOrigin = Word(reader, record, kWordXOrigin);
    yOrigin = Word(reader, record, kWordYOrigin);
    frameCount = Word(reader, record, kWordFrameCount);

    const bool newer = GameData_IsMajorVersion2();
    uint32_t body = record + kSpriteRecordWords * kWord;
    bool frameCountInBody = false;
    uint32_t sequenceOffset = 0;
    uint32_t nineSliceOffset = 0;
    if (frameCount == kSpriteExtendedMarker)
    {
        // Older data has no extended form: a -1 count there is corrupt.
        const int32_t version = newer ? Word(reader, record, kWordVersion) : 0;
        // This range also guards the index into kExtendedHeaderWords; the 0 used for older data
        // falls outside it.
        if (version < kFirstRecordVersion || version > kNineSliceRecordVersion)
        {
            GameDataReader_Fail(reader, "sprite record version unknown");
            return false;
        }
        if (!CheckWords(reader, record, kExtendedHeaderWords[version - 1]))
            return false;
        spriteType = Word(reader, record, kWordType);
        playbackSpeed = GameDataReader_F32At(reader, record + kWordSpeed * kWord);
        playbackSpeedType = Word(reader, record, kWordSpeedType);
        if (version >= kSequenceRecordVersion)
            sequenceOffset = static_cast<uint32_t>(Word(reader, record, kWordSequence));
        if (version >= kNineSliceRecordVersion)
            nineSliceOffset = static_cast<uint32_t>(Word(reader, record, kWordNineSlice));
        // The body follows a header whose length depends on the version: version 2 has 20 words,
        // so its body is 80 bytes after the record.
        body = record + kExtendedHeaderWords[version - 1] * kWord;
        // The marker must not be taken for a count, so it is replaced until LoadBitmapBody reads
        // the real one.
        frameCount = 0;
        frameCountInBody = true;
    }
    else if (newer && frameCount == 0)
    {
        // In newer data a plain record with count 0 also has its count at the start of the body,
        // right after the plain words.
        frameCountInBody = true;
    }

    bool loaded = false;
    switch (spriteType)
    {
    case kSpriteTypeBitmap:
        loaded = LoadBitmapBody(reader, body, frameCountInBody);
        break;
    case kSpriteTypeVector:
        loaded = LoadVectorBody(reader, body);
        break;
    case kSpriteTypeSkeleton:
        loaded = LoadSkeletonBody(
            reader, body, GameDataReader_String(reader, GameDataReader_U32At(reader, record + kWordName * kWord)));
        break;
    default:
        GameDataReader_Fail(reader, "sprite type unknown");
        return false;
    }
    if (!loaded)
        return false;

    // Both offsets are positions in the image, not relative to the record, and 0 means there is no
    // such block.
    if (newer && sequenceOffset != 0)
    {
        if (!GameDataReader_CheckAt(reader, sequenceOffset, kSequenceSkip))
            return false;
        if (Sprite_Services().loadSequence != nullptr)
        {
            float x = 0.0f;
            float y = 0.0f;
            sequence = Sprite_Services().loadSequence(reader, sequenceOffset + kSequenceSkip, &x, &y);
            if (sequence != nullptr)
            {
                // A sequence brings its own origin, which replaces the record's and is cut toward
                // zero: 15.7 becomes 15.
                xOrigin = static_cast<int32_t>(x);
                yOrigin = static_cast<int32_t>(y);
            }
        }
    }
    if (newer && nineSliceOffset != 0 && !LoadNineSlice(reader, nineSliceOffset))
        return false;
    return !reader->failed;
}

bool Sprite_LoadAll(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    // The offsets must fit in the chunk before the count may size the sprite table.
    if (reader.failed || !GameDataReader_CheckCount(&reader, kWord, count, kWord))
        return false;
    if (!Sprite_ResizeForLoad(static_cast<int32_t>(count)))
    {
        GameDataReader_Fail(&reader, "sprite table out of memory");
        return false;
    }
    for (uint32_t i = 0; i < count; i++)
    {
        // The offset list starts after the count word, so entry 3 is at byte 16 of the chunk.
        const uint32_t record = GameDataReader_U32(&reader, kWord + i * kWord);
        // An empty entry still uses up its index, so the sprites after it keep their numbers.
        if (record == 0)
            continue;
        const char* name = GameDataReader_String(&reader, GameDataReader_U32At(&reader, record + kWordName * kWord));
        auto* sprite = new CSprite();
        // reader.failed is tested first to catch a bad offset or name read above.
        if (reader.failed || !sprite->LoadFromData(&reader, record))
        {
            // The sprite is not in the table yet, so nothing else would free it. Sprites stored by
            // earlier rounds stay there.
            delete sprite;
            return false;
        }
        Sprite_SetLoaded(static_cast<int32_t>(i), sprite, name);
    }
    return !reader.failed;
}
