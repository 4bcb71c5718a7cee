// The SHDR loader. Every field is read through the checked game-data reader:
// an offset or count that does not fit the image fails the load, and nothing
// is read outside it.
#include "Files/Shader/Shader.h"

#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

namespace
{

// Entry layout (file offsets from the entry's start).
constexpr uint32_t kEntryName = 0;
constexpr uint32_t kEntryType = 4;
constexpr uint32_t kEntrySources = 8;
constexpr uint32_t kEntryAttributeCount = 40;
constexpr uint32_t kEntryAttributes = 44;
constexpr uint32_t kWord = 4;
// Extension block (from its start): version, four (offset, size) pairs,
// blob 5's offset, a word not read, blob 6's offset.
constexpr uint32_t kExtensionVersion = 0;
constexpr uint32_t kExtensionPairs = 4;
constexpr uint32_t kExtensionPairSize = 8;
constexpr uint32_t kExtensionBlob5 = 36;
constexpr uint32_t kExtensionBlob6 = 44;
// The version whose block ends after the four sized blobs.
constexpr int32_t kExtensionVersionSizedOnly = 1;

// A blob pointer into the image; 0 is none. A blob that does not lie inside
// the image fails the reader.
const uint8_t* ReadBlob(GameDataReader* reader, uint32_t offset, int32_t size)
{
    if (offset == 0)
        return nullptr;
    if (size < 0)
    {
        GameDataReader_Fail(reader, "shader blob with a negative size");
        return nullptr;
    }
    if (!GameDataReader_CheckAt(reader, offset, static_cast<uint64_t>(size)))
        return nullptr;
    return reader->image + offset;
}

void ReadExtension(GameDataReader* reader, uint32_t at, ShaderDescription* description)
{
    const int32_t version = GameDataReader_I32At(reader, at + kExtensionVersion);
    if (reader->failed || version <= 0)
        return;
    for (int i = 0; i < kShaderBlobSizeCount; i++)
    {
        const uint32_t pair = at + kExtensionPairs + kExtensionPairSize * static_cast<uint32_t>(i);
        const uint32_t offset = GameDataReader_U32At(reader, pair);
        const int32_t size = GameDataReader_I32At(reader, pair + kWord);
        description->blobs[i] = ReadBlob(reader, offset, size);
        description->blobSizes[i] = description->blobs[i] != nullptr ? size : 0;
    }
    if (version == kExtensionVersionSizedOnly)
        return;
    // Blobs 5 and 6 carry no size: only their start is checked.
    description->blobs[4] = ReadBlob(reader, GameDataReader_U32At(reader, at + kExtensionBlob5), 0);
    description->blobs[5] = ReadBlob(reader, GameDataReader_U32At(reader, at + kExtensionBlob6), 0);
}

// Reads one entry and adds its record; false when the data are bad (or
// memory ran out).
bool LoadEntry(GameDataReader* reader, uint32_t entry)
{
    if (!GameDataReader_CheckAt(reader, entry, kEntryAttributes))
        return false;
    ShaderDescription description = {};
    description.name = GameDataReader_String(reader, GameDataReader_U32At(reader, entry + kEntryName));
    const uint32_t typeWord = GameDataReader_U32At(reader, entry + kEntryType);
    description.type = static_cast<int32_t>(typeWord & ~kShaderTypeExtensionBit);
    for (int i = 0; i < kShaderSourceCount; i++)
    {
        const uint32_t offset = GameDataReader_U32At(reader, entry + kEntrySources + kWord * static_cast<uint32_t>(i));
        description.sources[i] = GameDataReader_String(reader, offset);
    }
    const uint32_t attributeCount = GameDataReader_U32At(reader, entry + kEntryAttributeCount);
    // The names' offsets must fit the image before the count sizes anything.
    if (!GameDataReader_CheckAt(reader, entry + kEntryAttributes, uint64_t(attributeCount) * kWord))
        return false;
    const char** names = nullptr;
    if (attributeCount > 0)
    {
        names = static_cast<const char**>(ZK_ALLOC_ZEROED(sizeof(const char*) * attributeCount));
        if (names == nullptr)
            return false;
        for (uint32_t i = 0; i < attributeCount; i++)
            names[i] =
                GameDataReader_String(reader, GameDataReader_U32At(reader, entry + kEntryAttributes + kWord * i));
    }
    description.attributeCount = static_cast<int32_t>(attributeCount);
    description.attributeNames = names;
    if ((typeWord & kShaderTypeExtensionBit) != 0)
        ReadExtension(reader, entry + kEntryAttributes + kWord * attributeCount, &description);

    Shader* shader = reader->failed ? nullptr : Shader_Add(description);
    ZK_FREE(names);
    if (shader == nullptr)
        return false;
    if (Gfx_ShadersSupported())
        Shader_Compile(shader);
    else
        shader->compilePending = 1;
    return true;
}

} // namespace

bool Shader_Load(const GameDataChunk& chunk)
{
    Shader_FreeRecords();
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (!GameDataReader_CheckCount(&reader, kWord, count, kWord))
        return false;
    for (uint32_t i = 0; i < count; i++)
    {
        const uint32_t entry = GameDataReader_U32(&reader, kWord + kWord * i);
        if (entry == 0)
            continue;
        if (!LoadEntry(&reader, entry))
        {
            Shader_FreeRecords();
            return false;
        }
    }
    return true;
}
