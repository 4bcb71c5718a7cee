// SOND: {count, entry offsets (0 for an empty slot)}, then the entries.
// AGRP: {count, entry offsets}, then the entries {name}. AUDO: {count, entry
// offsets (0 for an empty slot)}, then each entry {length, bytes} on a 4-byte
// boundary. The audio-group file is a FORM container holding one AUDO chunk
// whose offsets count from the start of that file.
#include "tools/gamedata/GameDataSoundEncode.h"

namespace
{

// Builds the sound, audio-group and audio chunk bodies, and a complete audio-group file. The three
// chunk bodies go through CGameDataBlock: a first loop writes a table of label references and a
// second one defines those labels in front of the entries, so offsets need no arithmetic here. The
// file builder has no such block, so it computes each offset itself, allocates the whole image
// once and stores words in place.
constexpr uint32_t kWordSize = 4;
constexpr uint32_t kFormHead = 8;
constexpr uint32_t kChunkHead = 8;
constexpr uint32_t kFormTagWord = 0x4D524F46; // "FORM" read little-endian
constexpr uint32_t kAudoTagWord = 0x4F445541; // "AUDO" read little-endian

// A reference and its definition meet only through this text, so both loops must pass the same
// arguments. Label("SOND", "entry", 3) yields the internal prefix followed by "SOND.entry.3".
std::string Label(const char* tag, const char* what, size_t index)
{
    return std::string(kGameDataInternalLabel) + tag + "." + what + "." + std::to_string(index);
}

// Overwrites four existing bytes and never grows the image, so the caller must have sized it to at
// least at + 4.
void StoreU32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (uint32_t i = 0; i < kWordSize; i++)
        image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay as they are.
uint32_t AlignUp(size_t value)
{
    return static_cast<uint32_t>((value + kWordSize - 1) / kWordSize * kWordSize);
}

} // namespace

CGameDataBlock GameDataEncode_Sounds(const GameDataSounds& sounds)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(sounds.size()));
    for (size_t i = 0; i < sounds.size(); i++)
    {
        // An empty slot still takes a table word, so later sounds keep their index.
        if (sounds[i])
            block.LabelRef(Label("SOND", "entry", i), "SOND");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < sounds.size(); i++)
    {
        if (!sounds[i])
            continue;
        const GameDataSound& sound = *sounds[i];
        const std::string context = "SOND entry " + std::to_string(i);
        block.Label(Label("SOND", "entry", i));
        block.String(sound.name, context);
        block.I32(sound.kind);
        block.U32(sound.word8);
        block.String(sound.fileName, context);
        block.U32(sound.word16);
        block.F32(sound.volume);
        block.F32(sound.pitch);
        block.I32(sound.audioGroup);
        block.I32(sound.audioIndex);
    }
    return block;
}

CGameDataBlock GameDataEncode_AudioGroups(const GameDataAudioGroups& groups)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(groups.size()));
    for (size_t i = 0; i < groups.size(); i++)
        block.LabelRef(Label("AGRP", "entry", i), "AGRP");
    for (size_t i = 0; i < groups.size(); i++)
    {
        block.Label(Label("AGRP", "entry", i));
        block.String(groups[i].name, "AGRP entry " + std::to_string(i));
    }
    return block;
}

CGameDataBlock GameDataEncode_Audio(const GameDataAudioEntries& entries)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++)
    {
        if (entries[i])
            block.LabelRef(Label("AUDO", "entry", i), "AUDO");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < entries.size(); i++)
    {
        if (!entries[i])
            continue;
        block.Label(Label("AUDO", "entry", i));
        // The length is the unpadded size; the alignment after the bytes is not counted in it.
        block.U32(static_cast<uint32_t>(entries[i]->size()));
        block.Append(*entries[i]);
        block.Align(kWordSize);
    }
    return block;
}

std::vector<uint8_t> GameDataWriter_BuildAudioGroupFile(const GameDataAudioEntries& entries)
{
    const size_t table = kFormHead + kChunkHead;
    // Entries start behind the count and the table. With sizes 5, empty and 4, the table ends at
    // 32, entry 0 sits at 32, entry 2 at 44 (4 + 8 further on), and the total is 52.
    size_t size = table + kWordSize + kWordSize * entries.size();
    std::vector<size_t> offsets(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); i++)
    {
        if (!entries[i])
            continue;
        offsets[i] = size;
        size += kWordSize + AlignUp(entries[i]->size());
    }
    // The zero fill supplies the padding after each entry, so only the real bytes are copied
    // later.
    std::vector<uint8_t> image(size, 0);
    StoreU32(image, 0, kFormTagWord);
    // Each length leaves out what precedes its own content: a 52-byte image stores 44 for FORM and
    // 36 for AUDO.
    StoreU32(image, 4, static_cast<uint32_t>(size - kFormHead));
    StoreU32(image, kFormHead, kAudoTagWord);
    StoreU32(image, kFormHead + 4, static_cast<uint32_t>(size - table));
    StoreU32(image, table, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++)
    {
        // An empty slot's offset is still 0 from the initial fill, which no real entry can have
        // because the heads come first.
        StoreU32(image, table + kWordSize * (i + 1), static_cast<uint32_t>(offsets[i]));
        if (!entries[i])
            continue;
        StoreU32(image, offsets[i], static_cast<uint32_t>(entries[i]->size()));
        std::copy(entries[i]->begin(), entries[i]->end(),
                  image.begin() + static_cast<std::ptrdiff_t>(offsets[i] + kWordSize));
    }
    return image;
}
