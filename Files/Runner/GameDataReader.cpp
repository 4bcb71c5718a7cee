// The bounds-checked reader over the game-data image. Every field is checked
// against the chunk (plain readers) or the image (*At readers) before a byte
// of it is read, and read byte by byte, little-endian: the image gives no
// alignment promise and the host byte order is not assumed.
#include "Files/Runner/GameData.h"

#include <cstdint>
#include <cstring>

#include "Files/Base/Console.h"

// Holds the image being loaded and gives loaders typed reads from it, by chunk offset or by file
// offset. Numeric reads pass through ChunkBytes or ImageBytes, which check the range, and are then
// put together by LoadLE. A read out of range marks the reader failed and yields 0, so a loader
// can read several fields and test `failed` once afterwards. A reader copies the image's address
// and size when it is made, so g_GameDataImage has to be set before that.
GameDataImage g_GameDataImage = {nullptr, 0};

namespace
{

constexpr uint32_t kTagLength = 4;

// Puts the lowest byte first: the bytes 34 12 (hex) give 0x1234. `bytes` may be at most 4, as a
// larger shift is undefined for a 32-bit value.
uint32_t LoadLE(const uint8_t* at, uint32_t bytes)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

// Marks the reader failed; only the first failure of a reader is reported.
void FailAt(GameDataReader* reader, uint64_t fileOffset)
{
    if (reader->failed)
        return;
    reader->failed = true;
    // Start plus offset can exceed 32 bits; clamping prints 4294967295 instead of a small wrapped
    // offset that would mislead.
    g_pConsole->Output("bad game data: %s at offset %u\n", reader->tag,
                       static_cast<uint32_t>(fileOffset > UINT32_MAX ? UINT32_MAX : fileOffset));
}

// The chunk itself must lie inside the image; a reader made for a chunk the
// walk did not check (or over no image) fails every read.
bool ChunkInsideImage(const GameDataReader* reader)
{
    // The sum is done in 64 bits: a start of 0xFFFFFFF0 and a length of 0x20 would wrap to 0x10 in
    // 32 bits and pass.
    return reader->image != nullptr && uint64_t(reader->start) + reader->length <= reader->imageSize;
}

// The address of `length` bytes at a chunk offset, or null (reader failed).
const uint8_t* ChunkBytes(GameDataReader* reader, uint32_t offset, uint64_t length)
{
    // In a chunk of 8 bytes, 4 bytes at offset 4 fit (8 > 8 is false), but at offset 5 they do not
    // (9 > 8). A zero length at the very end passes.
    if (!ChunkInsideImage(reader) || uint64_t(offset) + length > reader->length)
    {
        FailAt(reader, uint64_t(reader->start) + offset);
        return nullptr;
    }
    return reader->image + reader->start + offset;
}

// The address of `length` bytes at a file offset, or null (reader failed).
const uint8_t* ImageBytes(GameDataReader* reader, uint32_t fileOffset, uint64_t length)
{
    // Measured against the whole image, not the chunk, because records refer to data by file
    // offset, as texture page records do for their encoded images.
    if (reader->image == nullptr || uint64_t(fileOffset) + length > reader->imageSize)
    {
        FailAt(reader, fileOffset);
        return nullptr;
    }
    return reader->image + fileOffset;
}

uint32_t ReadChunk(GameDataReader* reader, uint32_t offset, uint32_t bytes)
{
    const uint8_t* at = ChunkBytes(reader, offset, bytes);
    // A stored zero and a failed read look the same here; only `failed` tells them apart.
    return at != nullptr ? LoadLE(at, bytes) : 0;
}

uint32_t ReadImage(GameDataReader* reader, uint32_t fileOffset, uint32_t bytes)
{
    const uint8_t* at = ImageBytes(reader, fileOffset, bytes);
    return at != nullptr ? LoadLE(at, bytes) : 0;
}

float FloatFromBits(uint32_t bits)
{
    float value = 0.0f;
    static_assert(sizeof(value) == sizeof(bits));
    // Copying the bits avoids the undefined behaviour of reading an integer through a float
    // pointer; 0x3F800000 becomes 1.0f.
    memcpy(&value, &bits, sizeof(value));
    return value;
}

GameDataReader MakeReader(uint32_t start, uint32_t length, const char* tag)
{
    GameDataReader reader = {};
    reader.image = g_GameDataImage.base;
    reader.imageSize = g_GameDataImage.base != nullptr ? g_GameDataImage.size : 0;
    reader.start = start;
    reader.length = length;
    strncpy(reader.tag, tag, kTagLength);
    // strncpy adds no terminator when the tag fills all four characters, so it is written here;
    // the tag buffer needs room for five.
    reader.tag[kTagLength] = '\0';
    reader.failed = false;
    return reader;
}

} // namespace

bool GameData_IsInImage(const void* pointer)
{
    if (g_GameDataImage.base == nullptr || pointer == nullptr)
        return false;
    // Compared as integers, since ordering pointers into unrelated objects is not defined by the
    // language.
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const auto base = reinterpret_cast<uintptr_t>(g_GameDataImage.base);
    // The first test keeps the subtraction from wrapping. The address just past the last byte
    // counts as inside: with a size of 100, offset 100 is accepted and 101 is not.
    return address >= base && address - base <= g_GameDataImage.size;
}

GameDataReader GameDataReader_ForChunk(const GameDataChunk& chunk)
{
    return MakeReader(chunk.dataOffset, chunk.length, chunk.tag);
}

// Treats the whole image as one chunk starting at 0, so chunk offsets and file offsets mean the
// same in this reader.
GameDataReader GameDataReader_ForImage()
{
    return MakeReader(0, g_GameDataImage.base != nullptr ? g_GameDataImage.size : 0, "FORM");
}

uint8_t GameDataReader_U8(GameDataReader* reader, uint32_t offset)
{
    return static_cast<uint8_t>(ReadChunk(reader, offset, 1));
}

uint16_t GameDataReader_U16(GameDataReader* reader, uint32_t offset)
{
    return static_cast<uint16_t>(ReadChunk(reader, offset, 2));
}

int16_t GameDataReader_I16(GameDataReader* reader, uint32_t offset)
{
    // The cast reinterprets the 16 bits as signed: 0xFFFF becomes -1.
    return static_cast<int16_t>(GameDataReader_U16(reader, offset));
}

uint32_t GameDataReader_U32(GameDataReader* reader, uint32_t offset)
{
    return ReadChunk(reader, offset, 4);
}

int32_t GameDataReader_I32(GameDataReader* reader, uint32_t offset)
{
    return static_cast<int32_t>(GameDataReader_U32(reader, offset));
}

uint64_t GameDataReader_U64(GameDataReader* reader, uint32_t offset)
{
    // All 8 bytes are checked at once, so a value cut off halfway gives 0 rather than its low
    // half. LoadLE handles only 4 bytes, hence the two reads, low half first.
    const uint8_t* at = ChunkBytes(reader, offset, 8);
    if (at == nullptr)
        return 0;
    return uint64_t(LoadLE(at, 4)) | (uint64_t(LoadLE(at + 4, 4)) << 32);
}

float GameDataReader_F32(GameDataReader* reader, uint32_t offset)
{
    return FloatFromBits(GameDataReader_U32(reader, offset));
}

uint8_t GameDataReader_U8At(GameDataReader* reader, uint32_t fileOffset)
{
    return static_cast<uint8_t>(ReadImage(reader, fileOffset, 1));
}

uint16_t GameDataReader_U16At(GameDataReader* reader, uint32_t fileOffset)
{
    return static_cast<uint16_t>(ReadImage(reader, fileOffset, 2));
}

int16_t GameDataReader_I16At(GameDataReader* reader, uint32_t fileOffset)
{
    return static_cast<int16_t>(GameDataReader_U16At(reader, fileOffset));
}

uint32_t GameDataReader_U32At(GameDataReader* reader, uint32_t fileOffset)
{
    return ReadImage(reader, fileOffset, 4);
}

int32_t GameDataReader_I32At(GameDataReader* reader, uint32_t fileOffset)
{
    return static_cast<int32_t>(GameDataReader_U32At(reader, fileOffset));
}

float GameDataReader_F32At(GameDataReader* reader, uint32_t fileOffset)
{
    return FloatFromBits(GameDataReader_U32At(reader, fileOffset));
}

// Returns a pointer into the image, valid only as long as the image is. Null has two meanings:
// offset 0 names no string and leaves the reader intact, while a bad offset also marks it failed.
const char* GameDataReader_String(GameDataReader* reader, uint32_t fileOffset)
{
    if (fileOffset == 0)
        return nullptr;
    // An offset equal to the size is refused too, as even an empty string needs its terminator.
    if (reader->image == nullptr || fileOffset >= reader->imageSize)
    {
        FailAt(reader, fileOffset);
        return nullptr;
    }
    const uint8_t* text = reader->image + fileOffset;
    // The terminator must lie before the end of the image, or a caller measuring the string would
    // read past it.
    if (memchr(text, '\0', reader->imageSize - fileOffset) == nullptr)
    {
        FailAt(reader, fileOffset);
        return nullptr;
    }
    return reinterpret_cast<const char*>(text);
}

// Not a silent test: a range that does not fit marks the reader failed and is reported.
bool GameDataReader_Check(GameDataReader* reader, uint32_t offset, uint64_t length)
{
    return ChunkBytes(reader, offset, length) != nullptr;
}

bool GameDataReader_CheckAt(GameDataReader* reader, uint32_t fileOffset, uint64_t length)
{
    return ImageBytes(reader, fileOffset, length) != nullptr;
}

// Checks a whole array before the caller loops over it or allocates for it. A count of 3 with
// 4-byte records at offset 4 needs a chunk of at least 16 bytes.
bool GameDataReader_CheckCount(GameDataReader* reader, uint32_t offset, uint64_t count, uint64_t recordSize)
{
    // A product that does not fit 64 bits cannot fit a chunk either.
    if (recordSize != 0 && count > UINT64_MAX / recordSize)
    {
        FailAt(reader, uint64_t(reader->start) + offset);
        return false;
    }
    return GameDataReader_Check(reader, offset, count * recordSize);
}

uint8_t* GameDataReader_Patch(GameDataReader* reader, uint32_t fileOffset, uint32_t length)
{
    // Hands out a writable address in the image itself, so later reads see what is stored there.
    // Only `length` bytes were checked.
    if (ImageBytes(reader, fileOffset, length) == nullptr)
        return nullptr;
    return reader->image + fileOffset;
}

// For data that could be read but makes no sense to the loader. It shares the flag with the range
// checks, so only the first problem of either kind is reported.
void GameDataReader_Fail(GameDataReader* reader, const char* what)
{
    if (reader->failed)
        return;
    reader->failed = true;
    g_pConsole->Output("bad game data: %s %s\n", reader->tag, what != nullptr ? what : "");
}

// The counterpart of LoadLE. It checks no bounds, so the caller must provide 4 writable bytes, for
// example from GameDataReader_Patch.
void GameData_StoreU32(uint8_t* at, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
