/*
 * Collects the sound effects and music into a slot table and a list of audio blobs for the writer.
 * Effects are synthesised and encoded as WAV in memory; music is read from disk and must pass
 * GameBuild_CheckOgg, which walks the pages and compares their checksums. A sound record points to
 * its bytes by position in the audio list, so the two are built in the same loop.
 */
#include "tools/gamebuild/GameBuildSounds.h"

#include "game/Map/GameAssets.h"
#include "tools/assets/GameAudio.h"
#include "tools/assets/WavWrite.h"

#include <array>
#include <fstream>
#include <iterator>

// The game's code plays sounds by these slots.
static_assert(kGameSoundSlotCount == kSoundSlotCount);
// A reordered or renumbered kGameSounds stops compilation here instead of making the game play the
// wrong sound.
static_assert(kGameSounds[0].slot == kSnd_dungeon && kGameSounds[1].slot == kSnd_click &&
              kGameSounds[2].slot == kSnd_move && kGameSounds[3].slot == kSnd_door &&
              kGameSounds[4].slot == kSnd_special && kGameSounds[5].slot == kSnd_title &&
              kGameSounds[6].slot == kSnd_map);

namespace
{

// Ogg page layout.
constexpr size_t kOggHeaderSize = 27;
constexpr size_t kOggFlagsAt = 5;
constexpr size_t kOggChecksumAt = 22;
constexpr size_t kOggSegmentCountAt = 26;
constexpr uint8_t kOggVersion = 0;
constexpr uint8_t kOggEndOfStream = 0x04;
constexpr uint32_t kOggCrcPolynomial = 0x04C11DB7u;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kCrcTopBit = 0x80000000u;
constexpr int kCrcByteShift = 24;

// Each entry is one byte run through the polynomial, highest bit first. For entry 1, `r` starts as
// 0x01000000, seven shifts make it 0x80000000, and the eighth drops the top bit and leaves
// 0x04C11DB7.
std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < table.size(); ++i)
    {
        uint32_t r = i << kCrcByteShift;
        for (int bit = 0; bit < kBitsPerByte; ++bit)
            r = (r & kCrcTopBit) != 0 ? (r << 1) ^ kOggCrcPolynomial : r << 1;
        table[i] = r;
    }
    return table;
}

// The page's checksum with its own checksum field taken as zero.
uint32_t PageCrc(const uint8_t* page, size_t size)
{
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        // Replacing bytes 22 to 25 on the fly lets the page be checked in place, without a copy to
        // blank the field.
        const uint8_t byte = (i >= kOggChecksumAt && i < kOggChecksumAt + 4) ? 0 : page[i];
        // The register starts at zero and is not inverted at the end, as Ogg requires; a zlib
        // CRC-32 routine would give other values.
        crc = (crc << kBitsPerByte) ^ table[((crc >> kCrcByteShift) ^ byte) & 0xFFu];
    }
    return crc;
}

// Little-endian whatever the host's byte order or the pointer's alignment: bytes 01 02 00 00 give
// 513.
uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

bool AddMusic(const GameSoundEntry& entry, const std::string& oggDir, std::vector<uint8_t>& bytes, std::string& error)
{
    const std::string path = oggDir + "/" + entry.name + ".ogg";
    if (!GameBuild_ReadFile(path, bytes))
    {
        error = "cannot read " + path;
        return false;
    }
    std::string why;
    if (!GameBuild_CheckOgg(bytes, why))
    {
        error = path + " is not a whole Ogg stream: " + why;
        return false;
    }
    return true;
}

} // namespace

// An empty file counts as a success with empty `bytes`, so callers must refuse it themselves, as
// ReadSource and GameBuild_CheckOgg do.
bool GameBuild_ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool GameBuild_CheckOgg(const std::vector<uint8_t>& bytes, std::string& error)
{
    size_t at = 0;
    bool ended = false;
    while (at < bytes.size())
    {
        const std::string where = "page at byte " + std::to_string(at);
        // Tested at the top of the loop, so the end page is accepted only as the last one; a
        // second stream chained behind it is refused.
        if (ended)
        {
            error = "data after the end of the stream at byte " + std::to_string(at);
            return false;
        }
        if (bytes.size() - at < kOggHeaderSize)
        {
            error = where + " is cut short";
            return false;
        }
        const uint8_t* page = bytes.data() + at;
        if (page[0] != 'O' || page[1] != 'g' || page[2] != 'g' || page[3] != 'S' || page[4] != kOggVersion)
        {
            error = where + " has no page header";
            return false;
        }
        const size_t segments = page[kOggSegmentCountAt];
        // The segment table must be wholly present before its lengths are summed.
        if (bytes.size() - at < kOggHeaderSize + segments)
        {
            error = where + " is cut short";
            return false;
        }
        // The body length is the sum of the segment table's bytes: segments of 255, 255 and 10
        // give a body of 520 and a page of 27 + 3 + 520 = 550 bytes.
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s)
            body += page[kOggHeaderSize + s];
        const size_t size = kOggHeaderSize + segments + body;
        if (bytes.size() - at < size)
        {
            error = where + " is cut short";
            return false;
        }
        if (PageCrc(page, size) != ReadU32(page + kOggChecksumAt))
        {
            error = where + " fails its checksum";
            return false;
        }
        ended = (page[kOggFlagsAt] & kOggEndOfStream) != 0;
        at += size;
    }
    if (!ended)
    {
        error = bytes.empty() ? "the file is empty" : "the stream has no end page";
        return false;
    }
    return true;
}

bool GameBuild_AddSounds(CGameDataWriter& writer, const std::string& oggDir, std::string& error)
{
    GameDataSounds sounds(kGameSoundSlotCount);
    GameDataAudioEntries audio;
    for (const GameSoundEntry& entry : kGameSounds)
    {
        std::vector<uint8_t> bytes;
        const bool ogg = entry.container == GameSoundContainer::Ogg;
        if (ogg)
        {
            if (!AddMusic(entry, oggDir, bytes, error))
                return false;
        }
        else
        {
            bytes = WavWrite_Encode(GameAudio_Sound(entry));
            if (bytes.empty())
            {
                error = std::string("cannot encode the effect ") + entry.name;
                return false;
            }
        }
        // Checked before the slot is indexed; a slot that already holds a sound tests true. Slots
        // no entry claims stay empty.
        if (entry.slot < 0 || entry.slot >= kGameSoundSlotCount || sounds[static_cast<size_t>(entry.slot)])
        {
            error = std::string("sound slot out of range or taken: ") + entry.name;
            return false;
        }
        GameDataSound sound;
        sound.name = std::string(entry.name);
        sound.kind = ogg ? kGameBuildSoundKindOgg : kGameBuildSoundKindWav;
        sound.fileName = std::string(entry.name) + (ogg ? ".ogg" : ".wav");
        // The size before the append is the index these bytes get at the end of this round, so
        // exactly one append must follow. It counts table rows, not slots.
        sound.audioIndex = static_cast<int32_t>(audio.size());
        sounds[static_cast<size_t>(entry.slot)] = sound;
        audio.emplace_back(std::move(bytes));
    }
    writer.SetSounds(sounds);
    writer.SetAudio(audio);
    return true;
}
