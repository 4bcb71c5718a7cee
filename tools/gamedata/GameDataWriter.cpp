// CGameDataWriter: collects descriptions, encodes them in the emission order,
// lays the chunks out and resolves every reference.
#include "tools/gamedata/GameDataWriter.h"

#include "tools/gamedata/GameDataBackgroundEncode.h"
#include "tools/gamedata/GameDataCurveEncode.h"
#include "tools/gamedata/GameDataEffectEncode.h"
#include "tools/gamedata/GameDataEncode.h"
#include "tools/gamedata/GameDataExtensionEncode.h"
#include "tools/gamedata/GameDataFontEncode.h"
#include "tools/gamedata/GameDataGraphicsEncode.h"
#include "tools/gamedata/GameDataObjectEncode.h"
#include "tools/gamedata/GameDataPathEncode.h"
#include "tools/gamedata/GameDataRoomEncode.h"
#include "tools/gamedata/GameDataSequenceEncode.h"
#include "tools/gamedata/GameDataShaderEncode.h"
#include "tools/gamedata/GameDataSoundEncode.h"
#include "tools/gamedata/GameDataSpriteEncode.h"
#include "tools/gamedata/GameDataTagsEncode.h"
#include "tools/gamedata/GameDataTimelineEncode.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace
{

// The runner's dispatcher table in the order the writer emits it: header,
// small tables, TPAG before TGIN and TXTR, the big blobs last, then the tags
// the runner accepts and ignores.
constexpr const char* kChunkOrder[] = {
    "GEN8", "GEN7", "GENL", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "ACRV", "SPRT", "BGND", "PATH", "SCPT",
    "GLOB", "VLEN", "SHDR", "FONT", "TMLN", "SEQN", "OBJT", "ROOM", "TAGS", "FEDS", "TPAG", "TGIN", "EMBI",
    "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO", "DAFL", "PSPS", "STAT", "RASP", "HELP", "NINE",
};
// The FORM tag and its length word; the first chunk's tag follows directly.
constexpr uint32_t kFormHead = 8;
constexpr uint32_t kChunkHead = 8;
constexpr uint32_t kChunkAlignment = 4;
constexpr uint32_t kStringLengthWord = 4;
// EncodeChunks compares with a strict "above", so format 14 still gets the older CODE, VARI and
// FUNC layouts and 15 the newer ones.
constexpr uint8_t kFormatAbove14 = 14;
constexpr uint32_t kFormTagWord = 0x4D524F46; // "FORM" read little-endian

// Writes the low byte first whatever the host's byte order. It overwrites four existing bytes and
// never grows the image, so the caller must have sized it.
void StoreU32(std::vector<uint8_t>& image, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rounds up to the next multiple of 4: 5 gives (5 + 3) / 4 * 4 = 8, while 0 and 8 stay as they
// are.
uint32_t AlignUp(uint32_t value)
{
    return (value + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment;
}

// One chunk with its final place in the image. The block is borrowed from the chunk list in Build,
// which must outlive this and must not be resized meanwhile.
struct PlacedChunk
{
    std::string tag;
    const CGameDataBlock* block;
    uint32_t offset; // of the tag word
};

} // namespace

bool GameDataWriter_IsKnownTag(const std::string& tag)
{
    return GameDataWriter_TagRank(tag) >= 0;
}

// The rank serves both as the sort key and as the membership test. GEN8 has rank 0, so callers
// must test for >= 0, not for a non-zero result.
int GameDataWriter_TagRank(const std::string& tag)
{
    for (size_t i = 0; i < std::size(kChunkOrder); i++)
    {
        if (tag == kChunkOrder[i])
            return static_cast<int>(i);
    }
    return -1;
}

CGameDataWriter::CGameDataWriter() = default;

// Records the mistake and lets the caller carry on; Build starts from this list and throws once
// with everything in it.
void CGameDataWriter::Fail(const std::string& message)
{
    m_errors.push_back(message);
}

// Replaces the whole table. On a duplicate name the index keeps the first position, and the
// recorded error makes a later Build throw.
void CGameDataWriter::SetCodeUnits(const std::vector<std::string>& unitNames)
{
    m_codeUnits = unitNames;
    m_codeIndex.clear();
    for (size_t i = 0; i < unitNames.size(); i++)
    {
        if (!m_codeIndex.emplace(unitNames[i], static_cast<int32_t>(i)).second)
            Fail("code unit \"" + unitNames[i] + "\" appears twice in the compiled-code table");
    }
}

// A wrong tag is recorded but the header is still stored, so encoding can go on and report further
// mistakes before Build throws.
void CGameDataWriter::SetHeader(const GameDataHeader& header)
{
    if (header.tag != "GEN8" && header.tag != "GEN7" && header.tag != "GENL")
        Fail("header tag \"" + header.tag + "\" is not GEN8, GEN7 or GENL");
    m_header = header;
}

// Like the setters below, this replaces the earlier description as a whole. Once set, the chunk is
// written even if the description is empty, because EncodeChunks tests only whether the optional
// holds a value.
void CGameDataWriter::SetOptions(const GameDataOptions& options)
{
    m_options = options;
}

void CGameDataWriter::SetLanguages(const GameDataLanguages& languages)
{
    m_languages = languages;
}

void CGameDataWriter::SetVariables(const GameDataVariables& variables)
{
    m_variables = variables;
}

void CGameDataWriter::SetFunctions(const GameDataFunctions& functions)
{
    m_functions = functions;
}

void CGameDataWriter::SetCode(const GameDataCode& code)
{
    m_code = code;
}

// Takes a snapshot of the current unit names, so SetCodeUnits has to come first; a later change of
// the units does not reach these entries.
void CGameDataWriter::SetCodeFromUnits()
{
    GameDataCode code;
    for (const std::string& unit : m_codeUnits)
    {
        GameDataCodeEntry entry;
        entry.name = unit;
        code.entries.push_back(entry);
    }
    m_code = code;
}

void CGameDataWriter::SetScripts(const GameDataScripts& scripts)
{
    m_scripts = scripts;
}

void CGameDataWriter::SetGlobalInit(const std::vector<GameDataCodeRef>& codes)
{
    m_globalInit = codes;
}

void CGameDataWriter::SetGameEnd(const std::vector<GameDataCodeRef>& codes)
{
    m_gameEnd = codes;
}

void CGameDataWriter::SetObjects(const GameDataObjects& objects)
{
    m_objects = objects;
}

void CGameDataWriter::SetRooms(const GameDataRooms& rooms)
{
    m_rooms = rooms;
}

void CGameDataWriter::SetBackgrounds(const GameDataBackgrounds& backgrounds)
{
    m_backgrounds = backgrounds;
}

void CGameDataWriter::SetSprites(const GameDataSprites& sprites)
{
    m_sprites = sprites;
}

void CGameDataWriter::SetPaths(const GameDataPaths& paths)
{
    m_paths = paths;
}

void CGameDataWriter::SetTimelines(const GameDataTimelines& timelines)
{
    m_timelines = timelines;
}

void CGameDataWriter::SetCurves(const GameDataCurves& curves)
{
    m_curves = curves;
}

void CGameDataWriter::SetSequences(const GameDataSequences& sequences)
{
    m_sequences = sequences;
}

void CGameDataWriter::SetTags(const GameDataTags& tags)
{
    m_tags = tags;
}

void CGameDataWriter::SetEffects(const GameDataEffects& effects)
{
    m_effects = effects;
}

void CGameDataWriter::SetExtensions(const GameDataExtensions& extensions)
{
    m_extensions = extensions;
}

void CGameDataWriter::SetSounds(const GameDataSounds& sounds)
{
    m_sounds = sounds;
}

void CGameDataWriter::SetAudioGroups(const GameDataAudioGroups& groups)
{
    m_audioGroups = groups;
}

void CGameDataWriter::SetAudio(const GameDataAudioEntries& entries)
{
    m_audio = entries;
}

void CGameDataWriter::SetShaders(const GameDataShaders& shaders)
{
    m_shaders = shaders;
}

void CGameDataWriter::SetFonts(const GameDataFonts& fonts)
{
    m_fonts = fonts;
}

void CGameDataWriter::SetEmbeddedImages(const GameDataEmbeddedImages& images)
{
    m_embeddedImages = images;
}

void CGameDataWriter::SetTextureGroups(const GameDataTextureGroups& groups)
{
    m_textureGroups = groups;
}

void CGameDataWriter::AddString(const std::string& text)
{
    m_extraStrings.push_back(text);
}

int CGameDataWriter::AddTexturePage(const GameDataTexturePage& page)
{
    m_pages.push_back(page);
    // The index of the page just added, which is the value a texture-page entry needs in its
    // `page` field.
    return static_cast<int>(m_pages.size()) - 1;
}

// Names must be unique because references find an entry by name. The page index is not checked
// here but in CheckTexturePageEntries, so entries may be added before their pages.
void CGameDataWriter::AddTexturePageEntry(const GameDataTexturePageEntry& entry)
{
    for (const GameDataTexturePageEntry& existing : m_entries)
    {
        if (existing.name == entry.name)
            Fail("texture-page entry \"" + entry.name + "\" is added twice");
    }
    m_entries.push_back(entry);
}

// Giving an empty list differs from not calling this: TPAG then lists no entry, and a record that
// refers to one fails the build.
void CGameDataWriter::ListTexturePageEntries(const std::vector<std::string>& names)
{
    m_entryListing = names;
}

// Wraps the bytes in a block without references or labels; the overload below checks the tag and
// stores it.
void CGameDataWriter::AddRawChunk(const std::string& tag, const std::vector<uint8_t>& data)
{
    CGameDataBlock block;
    block.Append(data);
    AddRawChunk(tag, block);
}

void CGameDataWriter::AddRawChunk(const std::string& tag, const CGameDataBlock& block)
{
    if (!GameDataWriter_IsKnownTag(tag))
        Fail("chunk tag \"" + tag + "\" is not in the runner's chunk table");
    m_raw.push_back({tag, block});
}

// An unknown name adds its error to m_errors directly, so asking for it also makes a later Build
// throw.
int32_t CGameDataWriter::CodeId(const std::string& unitName)
{
    GameDataCodeTable table{m_codeUnits, m_codeIndex};
    return GameDataCodeTable_Resolve(table, GameDataCodeRef::Unit(unitName), false, "CodeId", m_errors);
}

// Turns the stored descriptions into unplaced blocks in file order. The blocks still hold symbolic
// references, which Build resolves once offsets are known. The order of the appends below does not
// decide the layout, since the list is sorted afterwards; the string pool comes last because it
// needs the references of the sorted blocks.
std::vector<std::pair<std::string, CGameDataBlock>> CGameDataWriter::EncodeChunks(std::vector<std::string>& errors)
{
    const GameDataCodeTable table{m_codeUnits, m_codeIndex};
    // Without a header the default format 17 applies, so the newer code layouts are used.
    const uint8_t format = m_header ? m_header->formatVersion : kGameDataWriterFormatVersion;
    const bool above14 = format > kFormatAbove14;

    std::vector<std::pair<std::string, CGameDataBlock>> chunks;
    if (!above14 && !m_byteCodeUnits.empty())
        errors.push_back("assembled byte code needs the layout of format version 15 or later");
    if (m_header)
        chunks.emplace_back(m_header->tag, GameDataEncode_Header(*m_header, errors));
    if (m_options)
        chunks.emplace_back("OPTN", GameDataEncode_Options(*m_options));
    if (m_languages)
        chunks.emplace_back("LANG", GameDataEncode_Languages(*m_languages, errors));
    if (m_extensions)
        chunks.emplace_back("EXTN", GameDataEncode_Extensions(*m_extensions));
    if (m_scripts)
        chunks.emplace_back("SCPT", GameDataEncode_Scripts(*m_scripts, table, errors));
    if (m_globalInit)
        chunks.emplace_back("GLOB", GameDataEncode_CodeList("GLOB", *m_globalInit, table, errors));
    if (m_gameEnd)
        chunks.emplace_back("VLEN", GameDataEncode_CodeList("VLEN", *m_gameEnd, table, errors));
    if (m_objects)
        chunks.emplace_back("OBJT", GameDataEncode_Objects(*m_objects, format, table, errors));
    if (m_rooms)
        chunks.emplace_back("ROOM", GameDataEncode_Rooms(*m_rooms, table, errors));
    if (m_shaders)
        chunks.emplace_back("SHDR", GameDataEncode_Shaders(*m_shaders, errors));
    if (m_fonts)
        chunks.emplace_back("FONT", GameDataEncode_Fonts(*m_fonts, format, errors));
    if (m_backgrounds)
        chunks.emplace_back("BGND", GameDataEncode_Backgrounds(*m_backgrounds, errors));
    // Sprites depend on the header's major version, unlike objects and fonts, which depend on its
    // format version.
    if (m_sprites)
        chunks.emplace_back(
            "SPRT", GameDataEncode_Sprites(*m_sprites, m_header ? m_header->majorVersion : kGameDataWriterMajorVersion,
                                           errors));
    if (m_paths)
        chunks.emplace_back("PATH", GameDataEncode_Paths(*m_paths));
    if (m_timelines)
        chunks.emplace_back("TMLN", GameDataEncode_Timelines(*m_timelines, table, errors));
    if (m_curves)
        chunks.emplace_back("ACRV", GameDataEncode_Curves(*m_curves));
    if (m_sequences)
        chunks.emplace_back("SEQN", GameDataEncode_Sequences(*m_sequences, errors));
    if (m_tags)
        chunks.emplace_back("TAGS", GameDataEncode_Tags(*m_tags));
    if (m_effects)
        chunks.emplace_back("FEDS", GameDataEncode_Effects(*m_effects));
    if (m_sounds)
        chunks.emplace_back("SOND", GameDataEncode_Sounds(*m_sounds));
    if (m_audioGroups)
        chunks.emplace_back("AGRP", GameDataEncode_AudioGroups(*m_audioGroups));
    if (m_audio)
        chunks.emplace_back("AUDO", GameDataEncode_Audio(*m_audio));
    if (!m_entries.empty() || !m_pages.empty())
    {
        std::vector<std::string> listing;
        // An explicit list decides both which entries TPAG lists and their order; otherwise it is
        // all entries in the order added.
        if (m_entryListing)
            listing = *m_entryListing;
        else
            for (const GameDataTexturePageEntry& entry : m_entries)
                listing.push_back(entry.name);
        chunks.emplace_back("TPAG", GameDataEncode_TexturePageEntries(m_entries, listing));
    }
    if (m_textureGroups)
        chunks.emplace_back("TGIN", GameDataEncode_TextureGroups(*m_textureGroups));
    if (m_embeddedImages)
        chunks.emplace_back("EMBI", GameDataEncode_EmbeddedImages(*m_embeddedImages));
    if (m_code)
        chunks.emplace_back("CODE", GameDataEncode_Code(*m_code, above14));
    if (m_variables)
        chunks.emplace_back("VARI", GameDataEncode_Variables(*m_variables, above14));
    if (m_functions)
        chunks.emplace_back("FUNC", GameDataEncode_Functions(*m_functions, above14));
    if (!m_pages.empty())
        chunks.emplace_back("TXTR", GameDataEncode_TexturePages(m_pages));
    // Raw chunks have to be appended after the described ones for the stable sort to keep them
    // behind. A tag outside the table has rank -1 and sorts to the front, but its recorded error
    // stops the build.
    for (const RawChunk& raw : m_raw)
        chunks.emplace_back(raw.tag, raw.block);

    // Described chunks come before raw chunks of the same tag; stable keeps it.
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const auto& a, const auto& b)
                     { return GameDataWriter_TagRank(a.first) < GameDataWriter_TagRank(b.first); });

    // The string pool: explicit strings first, then every referenced text in
    // file order.
    std::vector<std::string> pool;
    // The set only filters duplicates; the vector keeps the order of first appearance, which a set
    // alone would lose.
    std::set<std::string> seen;
    auto intern = [&](const std::string& text)
    {
        if (seen.insert(text).second)
            pool.push_back(text);
    };
    // Explicit strings take the lowest pool positions, whatever the records refer to. A repeat
    // takes no new position: adding "a", "b", "a", "c" gives a = 0, b = 1, c = 2.
    for (const std::string& text : m_extraStrings)
        intern(text);
    // Runs after the sort, so that pool order follows file order. A null string reference is
    // skipped, as it is written as 0 and needs no text.
    for (const auto& chunk : chunks)
        for (const GameDataRef& ref : chunk.second.Refs())
            if ((ref.kind == GameDataRefKind::String && !ref.none) || ref.kind == GameDataRefKind::StringTable)
                intern(ref.target);
    if (!pool.empty() || m_writeEmptyStrings)
    {
        m_stringPositions.clear();
        CGameDataBlock strings = GameDataEncode_Strings(pool, m_stringPositions);
        const int rank = GameDataWriter_TagRank("STRG");
        // Finds the first chunk at or behind STRG's place in the order. Using >= puts the pool
        // before a raw STRG chunk too, and Build relies on that when it takes the first STRG as
        // the pool.
        auto at = std::find_if(chunks.begin(), chunks.end(),
                               [rank](const auto& chunk) { return GameDataWriter_TagRank(chunk.first) >= rank; });
        chunks.insert(at, {"STRG", strings});
    }
    return chunks;
}

// Checks three things in turn: that each entry names an existing page, that the explicit list is
// sound, and that references point to entries that were both added and listed. It only reports;
// Build leaves missing entries to it and does not report them again.
void CGameDataWriter::CheckTexturePageEntries(const std::vector<std::pair<std::string, CGameDataBlock>>& chunks,
                                              std::vector<std::string>& errors) const
{
    std::set<std::string> declared;
    for (const GameDataTexturePageEntry& entry : m_entries)
    {
        declared.insert(entry.name);
        // With two pages, 0 and 1 pass, while 2 and -1 are reported.
        if (entry.page < 0 || static_cast<size_t>(entry.page) >= m_pages.size())
            errors.push_back("texture-page entry \"" + entry.name + "\" names page " + std::to_string(entry.page) +
                             " but there are " + std::to_string(m_pages.size()) + " pages");
    }
    std::set<std::string> listed;
    if (m_entryListing)
    {
        for (const std::string& name : *m_entryListing)
        {
            // The unknown name is tested first, so it is never also reported as a duplicate. For a
            // known name, each occurrence after the first is reported.
            if (declared.count(name) == 0)
                errors.push_back("TPAG lists texture-page entry \"" + name + "\", which was never added");
            else if (!listed.insert(name).second)
                errors.push_back("TPAG lists texture-page entry \"" + name + "\" twice");
        }
    }
    else
    {
        // Without an explicit list each added entry counts as listed, so the "does not list" error
        // below cannot arise.
        listed = declared;
    }
    for (const auto& chunk : chunks)
    {
        for (const GameDataRef& ref : chunk.second.Refs())
        {
            if (ref.kind != GameDataRefKind::TexturePageEntry)
                continue;
            if (declared.count(ref.target) == 0)
                errors.push_back(ref.context + " refers to texture-page entry \"" + ref.target +
                                 "\", which was never added");
            else if (listed.count(ref.target) == 0)
                errors.push_back(ref.context + " refers to texture-page entry \"" + ref.target +
                                 "\", which TPAG does not list");
        }
    }
}

// Works in two passes: the first gives chunks, labels and strings their file offsets, the second
// copies the data and fills in the references. One pass would not do, because references may point
// forward, as from SPRT to TPAG or STRG. Mistakes found on the way are gathered and thrown
// together at the end.
std::vector<uint8_t> CGameDataWriter::Build()
{
    // A copy, so that mistakes found during this build do not pile up in m_errors when Build is
    // called again.
    std::vector<std::string> errors = m_errors;
    const std::vector<std::pair<std::string, CGameDataBlock>> chunks = EncodeChunks(errors);
    CheckTexturePageEntries(chunks, errors);

    // Layout: every chunk's data on a 4-byte boundary, its length padded.
    std::vector<PlacedChunk> placed;
    // A chunk with 5 data bytes placed first has its tag at 8 and its data at 16; padded to 8
    // bytes, it puts the next tag at 24.
    uint32_t offset = kFormHead;
    // Offsets of an earlier Build must go, or the lookups would return stale places and emplace
    // would report its labels as set twice.
    m_chunkOffsets.clear();
    m_labelOffsets.clear();
    m_stringOffsets.clear();
    uint32_t stringsData = 0;
    for (const auto& chunk : chunks)
    {
        placed.push_back({chunk.first, &chunk.second, offset});
        // A tag may occur more than once, so its offsets are kept as a list in file order, which
        // ChunkOffset indexes by occurrence.
        m_chunkOffsets[chunk.first].push_back(offset);
        // Zero means "not found yet", which is unambiguous because chunk data starts at 16 at the
        // earliest. Only the first STRG counts, since the string positions belong to that one.
        if (chunk.first == "STRG" && stringsData == 0)
            stringsData = offset + kChunkHead;
        // Label positions are relative to their block and become file offsets here. All chunks
        // share one set of names, so the same label in two different chunks is an error too.
        for (const GameDataLabel& label : chunk.second.Labels())
        {
            if (!m_labelOffsets.emplace(label.name, offset + kChunkHead + label.at).second)
                errors.push_back("label \"" + label.name + "\" is set twice");
        }
        // Must pad exactly as the length word written below does, or a reader stepping from chunk
        // to chunk would miss the next tag.
        offset += kChunkHead + AlignUp(chunk.second.Size());
    }
    // Positions point at length words, while the map holds the first character: data at 1000 and
    // position 20 give 1024.
    for (const auto& [text, position] : m_stringPositions)
        m_stringOffsets[text] = stringsData + position + kStringLengthWord;

    // The zero fill supplies the padding bytes, which are not written separately.
    std::vector<uint8_t> image(offset, 0);
    StoreU32(image, 0, kFormTagWord);
    // The FORM length leaves out its own 8-byte head: an image of 24 bytes stores 16.
    StoreU32(image, 4, offset - kFormHead);
    for (const PlacedChunk& chunk : placed)
    {
        const uint32_t data = chunk.offset + kChunkHead;
        std::copy(chunk.tag.begin(), chunk.tag.end(), image.begin() + chunk.offset);
        // The stored length includes the padding, so 5 data bytes are announced as 8.
        StoreU32(image, chunk.offset + 4, AlignUp(chunk.block->Size()));
        std::copy(chunk.block->Data().begin(), chunk.block->Data().end(), image.begin() + data);
        // References are filled in after the block is copied, since the copy would otherwise
        // overwrite the resolved words.
        for (const GameDataRef& ref : chunk.block->Refs())
        {
            uint32_t value = 0;
            switch (ref.kind)
            {
            case GameDataRefKind::String:
                // The lookup relies on EncodeChunks having put the text of each non-null string
                // reference into the pool.
                value = ref.none ? 0 : m_stringOffsets.at(ref.target);
                break;
            case GameDataRefKind::StringTable:
                // STRG's table needs the length word, which lies 4 bytes before the first
                // character.
                value = m_stringOffsets.at(ref.target) - kStringLengthWord;
                break;
            case GameDataRefKind::Label:
            case GameDataRefKind::RelativeLabel:
            case GameDataRefKind::TexturePageEntry:
            {
                // Texture-page entries are found through labels as well; the same naming function
                // serves TexturePageEntryOffset.
                const std::string label =
                    ref.kind == GameDataRefKind::TexturePageEntry ? GameDataEncode_EntryLabel(ref.target) : ref.target;
                const auto found = m_labelOffsets.find(label);
                if (found == m_labelOffsets.end())
                {
                    // A missing texture-page entry was already reported by
                    // CheckTexturePageEntries, with a clearer message; reporting it here would
                    // list it twice.
                    if (ref.kind != GameDataRefKind::TexturePageEntry)
                        errors.push_back(ref.context + " refers to label \"" + ref.target + "\", which is not set");
                    break;
                }
                value = found->second;
                // The distance counts from the referring word itself: a label at 120 seen from a
                // word at 100 gives 20. A label before the word wraps around to the two's
                // complement of the distance.
                if (ref.kind == GameDataRefKind::RelativeLabel)
                    value -= data + ref.at;
                break;
            }
            }
            StoreU32(image, data + ref.at, value);
        }
    }

    // Tested only now, so that one exception carries the mistakes of the setters, the encoders and
    // the layout together.
    if (!errors.empty())
    {
        std::string message;
        for (const std::string& error : errors)
            message += error + "\n";
        throw GameDataWriterError(message);
    }
    return image;
}

void CGameDataWriter::WriteFile(const std::string& path)
{
    // Building comes before opening the file, so a failed build throws without truncating an
    // existing file.
    const std::vector<uint8_t> image = Build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffered bytes, so the test that follows also catches a write that fails
    // only at that point.
    out.close();
    if (!out)
        throw GameDataWriterError("cannot write the game data to \"" + path + "\"");
}

// Returning 0 for "none" is unambiguous, because the FORM head occupies the start of the file and
// the first chunk sits at 8. A negative or too large occurrence gives 0 as well.
uint32_t CGameDataWriter::ChunkOffset(const std::string& tag, int occurrence) const
{
    const auto found = m_chunkOffsets.find(tag);
    if (found == m_chunkOffsets.end() || occurrence < 0 || static_cast<size_t>(occurrence) >= found->second.size())
        return 0;
    return found->second[occurrence];
}

// Finds any text of the pool, whether it was added explicitly or only referred to by a record; 0
// means the text is not in the pool of the last build.
uint32_t CGameDataWriter::StringOffset(const std::string& text) const
{
    const auto found = m_stringOffsets.find(text);
    return found == m_stringOffsets.end() ? 0 : found->second;
}

uint32_t CGameDataWriter::TexturePageEntryOffset(const std::string& name) const
{
    return LabelOffset(GameDataEncode_EntryLabel(name));
}

// Covers labels of all chunks, not only raw ones, since Build collects them from each block. An
// unknown label gives 0, which no real label can have because it lies behind the FORM head and a
// chunk head.
uint32_t CGameDataWriter::LabelOffset(const std::string& label) const
{
    const auto found = m_labelOffsets.find(label);
    return found == m_labelOffsets.end() ? 0 : found->second;
}
