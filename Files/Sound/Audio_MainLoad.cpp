// The game-data chunks that describe sounds (SOND, AGRP, AUDO) and the
// preparation that turns each sound's embedded data into something playable.
// Every offset is checked against the file image before it is followed: a
// chunk that does not fit fails its load with the reader's "bad game data"
// line and leaves what was read so far.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_MainInternal.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr uint32_t kWordSize = 4;
constexpr uint32_t kTableHead = 4;       // the entry count before every offset table
constexpr uint32_t kSoundEntrySize = 36; // bytes of a SOND entry the engine reads
constexpr uint32_t kTagLength = 4;

// Offsets inside a SOND entry.
constexpr uint32_t kSoundEntryName = 0;
constexpr uint32_t kSoundEntryKind = 4;
constexpr uint32_t kSoundEntryFileName = 12;
constexpr uint32_t kSoundEntryVolume = 20;
constexpr uint32_t kSoundEntryGroup = 28;
constexpr uint32_t kSoundEntryDataIndex = 32;

// The format flags a SOND kind gives; kinds up to 99 above 0 and 100 are
// streamed, 102 compressed, 103 decompressed on load; the rest uncompressed.
struct KindFlags
{
    int32_t lowest; // first kind of the row
    int32_t highest;
    uint8_t streamed;
    uint8_t compressed;
    uint8_t decompressOnLoad;
};
constexpr int32_t kKindMin = INT32_MIN;
constexpr int32_t kKindMax = INT32_MAX;
constexpr KindFlags kKindTable[] = {
    {kKindMin, 0, 0, 0, 0}, {1, 100, 1, 1, 0},   {101, 101, 0, 0, 0},
    {102, 102, 0, 1, 0},    {103, 103, 0, 0, 1}, {104, kKindMax, 0, 0, 0},
};

void ApplyKind(CSoundAsset* sound, int32_t kind)
{
    for (const KindFlags& row : kKindTable)
        if (kind >= row.lowest && kind <= row.highest)
        {
            sound->streamed = row.streamed;
            sound->compressed = row.compressed;
            sound->decompressOnLoad = row.decompressOnLoad;
            return;
        }
}

// A reader over a chunk of any file image (the game data or an audio-group
// file). A chunk outside its image gives a failed reader.
GameDataReader ChunkReader(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageSize,
                           const char* tag)
{
    GameDataReader reader = {};
    reader.image = const_cast<uint8_t*>(image);
    reader.imageSize = image != nullptr ? imageSize : 0;
    strncpy(reader.tag, tag, kTagLength);
    reader.tag[kTagLength] = '\0';
    const auto chunkAt = reinterpret_cast<uintptr_t>(chunk);
    const auto imageAt = reinterpret_cast<uintptr_t>(image);
    if (image == nullptr || chunk == nullptr || chunkAt < imageAt || chunkAt - imageAt > reader.imageSize ||
        chunkSize > reader.imageSize - (chunkAt - imageAt))
    {
        GameDataReader_Fail(&reader, "chunk outside its file");
        return reader;
    }
    reader.start = static_cast<uint32_t>(chunkAt - imageAt);
    reader.length = chunkSize;
    return reader;
}

// The entry count of an offset table, 0 (and a failed reader) when the table
// does not fit the chunk.
uint32_t TableCount(GameDataReader* reader)
{
    uint32_t count = GameDataReader_U32(reader, 0);
    if (reader->failed || !GameDataReader_CheckCount(reader, kTableHead, count, kWordSize))
        return 0;
    return count;
}

uint32_t TableOffset(GameDataReader* reader, uint32_t index)
{
    return GameDataReader_U32(reader, kTableHead + kWordSize * index);
}

void FreeSoundSlot(int32_t index)
{
    CSoundAsset_Delete(g_Audio.sounds.items[index]);
    g_Audio.sounds.items[index] = nullptr;
    ZK_FREE(g_Audio.soundNames.items[index]);
    g_Audio.soundNames.items[index] = nullptr;
}

void ResizeSoundTables(int32_t count)
{
    // The two tables always have the same count.
    for (int32_t i = count; i < g_Audio.sounds.count; ++i)
        FreeSoundSlot(i);
    g_Audio.sounds.Resize(count);
    g_Audio.soundNames.Resize(count);
}

// Reads SOND entry `i`; false when the reader failed on it.
bool LoadSoundEntry(GameDataReader* reader, int32_t index, uint32_t entry)
{
    if (!GameDataReader_CheckAt(reader, entry, kSoundEntrySize))
        return false;
    const char* name = GameDataReader_String(reader, GameDataReader_U32At(reader, entry + kSoundEntryName));
    const char* fileName = GameDataReader_String(reader, GameDataReader_U32At(reader, entry + kSoundEntryFileName));
    if (reader->failed)
        return false;
    auto* sound = new CSoundAsset();
    ApplyKind(sound, GameDataReader_I32At(reader, entry + kSoundEntryKind));
    sound->fileName = MemoryManager_CopyText(fileName);
    sound->gain = GameDataReader_F32At(reader, entry + kSoundEntryVolume);
    sound->audioGroup = GameDataReader_I32At(reader, entry + kSoundEntryGroup);
    sound->audioDataIndex = GameDataReader_I32At(reader, entry + kSoundEntryDataIndex);
    sound->length = kSoundLengthUnknown;
    g_Audio.sounds.items[index] = sound;
    g_Audio.soundNames.items[index] = MemoryManager_CopyText(name);
    return true;
}

int32_t GroupCount()
{
    return Audio_EngineServices().groupCount != nullptr ? Audio_EngineServices().groupCount() : 0;
}

// The AUDO entry of a sound's audio-data index: a pointer to its length word
// inside the image, or null for an empty entry or an index outside the table.
const uint8_t* AudioEntry(GameDataReader* reader, uint32_t count, int32_t dataIndex)
{
    if (dataIndex < 0 || static_cast<uint32_t>(dataIndex) >= count)
        return nullptr;
    uint32_t offset = TableOffset(reader, static_cast<uint32_t>(dataIndex));
    if (offset == 0)
        return nullptr;
    uint32_t length = GameDataReader_U32At(reader, offset);
    // A length word that was read lies inside the image, so offset + 4 fits.
    if (reader->failed || !GameDataReader_CheckAt(reader, offset + kWordSize, length))
        return nullptr;
    return reader->image + offset;
}

void SetEmbeddedData(GameDataReader* reader, uint32_t count, CSoundAsset* sound)
{
    sound->embeddedData = AudioEntry(reader, count, sound->audioDataIndex);
}

uint32_t LoadU32(const uint8_t* at)
{
    uint32_t value = 0;
    memcpy(&value, at, sizeof(value)); // the data is little-endian, as is the machine
    return value;
}

void PrepareUncompressed(CSoundAsset* sound, const uint8_t* data, uint32_t length)
{
    int32_t buffer = Audio_EngineServices().wavToMixerBuffer != nullptr
                         ? Audio_EngineServices().wavToMixerBuffer(data, length)
                         : kSoundNoMixerBuffer;
    ALenum error = alGetError();
    if (Sound_HasMixerBuffer(buffer) && error == AL_NO_ERROR)
    {
        sound->mixerBuffer = buffer;
        return;
    }
    if (Sound_HasMixerBuffer(buffer))
    {
        ALuint name = static_cast<ALuint>(buffer);
        alDeleteBuffers(1, &name);
    }
}

void PrepareSound(CSoundAsset* sound)
{
    if (sound->embeddedData == nullptr)
        return;
    if (GroupCount() == 0)
        sound->audioGroup = 0;
    if (sound->streamed != 0)
    {
        ZK_FREE(sound->path);
        sound->path = nullptr;
        return;
    }
    uint32_t length = LoadU32(sound->embeddedData);
    const uint8_t* data = sound->embeddedData + kWordSize;
    if (sound->decompressOnLoad != 0)
    {
        sound->compressedData = data;
        sound->compressedLength = length;
        sound->mixerBuffer = Audio_EngineServices().decompressOgg != nullptr
                                 ? Audio_EngineServices().decompressOgg(sound, data, length)
                                 : kSoundNoMixerBuffer;
        if (Sound_HasMixerBuffer(sound->mixerBuffer))
            Mixer_SetBufferOwnsData(static_cast<ALuint>(sound->mixerBuffer));
        return;
    }
    if (sound->compressed != 0)
    {
        sound->compressedData = data;
        sound->compressedLength = length;
        return;
    }
    PrepareUncompressed(sound, data, length);
}

} // namespace

bool Audio_Load(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageSize)
{
    g_pStartupConsole->Output("Audio_Load()\n");
    GameDataReader reader = ChunkReader(chunk, chunkSize, image, imageSize, "SOND");
    uint32_t count = TableCount(&reader);
    if (reader.failed)
        return false;
    ResizeSoundTables(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        auto index = static_cast<int32_t>(i);
        FreeSoundSlot(index);
        uint32_t entry = TableOffset(&reader, i);
        if (entry != 0 && !LoadSoundEntry(&reader, index, entry))
            return false;
    }
    return true;
}

bool AudioGroup_Load(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageSize)
{
    g_pStartupConsole->Output("AudioGroup_Load()\n");
    GameDataReader reader = ChunkReader(chunk, chunkSize, image, imageSize, "AGRP");
    uint32_t count = TableCount(&reader);
    if (reader.failed)
        return false;
    if (count == 0)
        return true;
    auto** names = static_cast<const char**>(MemoryManager_AllocZeroed(sizeof(char*) * count, __FILE__, __LINE__));
    for (uint32_t i = 0; i < count && !reader.failed; ++i)
    {
        uint32_t entry = TableOffset(&reader, i);
        if (entry != 0)
            names[i] = GameDataReader_String(&reader, GameDataReader_U32At(&reader, entry));
    }
    if (!reader.failed && Audio_EngineServices().groupsCreate != nullptr)
        Audio_EngineServices().groupsCreate(static_cast<int32_t>(count), names);
    ZK_FREE(names);
    return !reader.failed;
}

bool Audio_WAVs(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageSize, int32_t groupId)
{
    g_pStartupConsole->Output("Audio_WAVs()\n");
    GameDataReader reader = ChunkReader(chunk, chunkSize, image, imageSize, "AUDO");
    uint32_t count = TableCount(&reader);
    if (reader.failed)
        return false;
    bool grouped = GroupCount() > 0;
    for (int32_t i = 0; i < g_Audio.sounds.count && !reader.failed; ++i)
    {
        CSoundAsset* sound = g_Audio.sounds.items[i];
        if (sound == nullptr)
            continue;
        if (grouped)
        {
            if (sound->audioGroup == groupId)
                SetEmbeddedData(&reader, count, sound);
            continue;
        }
        sound->audioGroup = 0;
        if (groupId == 0)
            SetEmbeddedData(&reader, count, sound);
    }
    return !reader.failed;
}

bool Audio_LoadChunk(const GameDataChunk& chunk)
{
    if (g_GameDataImage.base == nullptr)
        return false;
    return Audio_Load(g_GameDataImage.base + chunk.dataOffset, chunk.length, g_GameDataImage.base,
                      g_GameDataImage.size);
}

bool AudioGroup_LoadChunk(const GameDataChunk& chunk)
{
    if (g_GameDataImage.base == nullptr)
        return false;
    return AudioGroup_Load(g_GameDataImage.base + chunk.dataOffset, chunk.length, g_GameDataImage.base,
                           g_GameDataImage.size);
}

bool Audio_WAVsChunk(const GameDataChunk& chunk)
{
    if (g_GameDataImage.base == nullptr)
        return false;
    return Audio_WAVs(g_GameDataImage.base + chunk.dataOffset, chunk.length, g_GameDataImage.base, g_GameDataImage.size,
                      0);
}

void Audio_PrepareSounds()
{
    if (!Audio_IsRunning())
        return;
    if (Audio_EngineServices().groupsCollectSounds != nullptr)
        Audio_EngineServices().groupsCollectSounds();
    bool grouped = GroupCount() > 0;
    for (int32_t i = 0; i < g_Audio.sounds.count; ++i)
    {
        CSoundAsset* sound = g_Audio.sounds.items[i];
        if (sound == nullptr || (grouped && sound->audioGroup != 0))
            continue;
        PrepareSound(sound);
    }
}

void Audio_PrepareGroupSounds(int32_t groupId)
{
    if (Audio_IsOff())
        return;
    for (int32_t i = 0; i < g_Audio.sounds.count; ++i)
    {
        CSoundAsset* sound = g_Audio.sounds.items[i];
        if (sound == nullptr || sound->audioGroup != groupId)
            continue;
        PrepareSound(sound);
        if (Audio_EngineServices().groupAdvanceProgress != nullptr)
            Audio_EngineServices().groupAdvanceProgress(groupId);
    }
}
