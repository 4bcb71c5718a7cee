// GEN8, OPTN and LANG bodies.
#include "tools/gamedata/GameDataEncode.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>

namespace
{

// Formats at which header fields appear.
constexpr uint8_t kFormatWindow = 8;
constexpr uint8_t kFormatDisplayName = 10;
constexpr uint8_t kFormatValue104 = 11;
constexpr uint8_t kFormatFeatureMask = 12;
constexpr uint8_t kFormatValue120 = 13;
constexpr uint8_t kFormatRoomOrderLast = 14; // port, fixed room order position, game speed

// Indexed by FormatGroup, like kFixedEndByFormat, so both tables need one entry for each of the
// seven groups.
constexpr uint32_t kRoomOrderOffsetByFormat[] = {
    // format:  <8   8-9  10   11   12   13   >=14
    36, 100, 104, 112, 120, 124, 128};
// End of the fixed fields of each format group (same grouping).
constexpr uint32_t kFixedEndByFormat[] = {48, 72, 104, 112, 120, 124, 128};
// Bytes between the last room of the order and the game speed. They are counted from the end of
// the room order, so they move with the number of rooms.
constexpr uint32_t kUnreadAfterRoomOrder = 40;
constexpr uint32_t kWord = 4;

// Maps a format to an index into the two tables above. Formats 10 to 13 each have a group of their
// own: 10 gives 2 and 13 gives 5. The test for 14 and later comes before the subtraction, which
// keeps every larger format at index 6, inside the tables.
int FormatGroup(uint8_t format)
{
    if (format < kFormatWindow)
        return 0;
    if (format < kFormatDisplayName)
        return 1;
    if (format >= kFormatRoomOrderLast)
        return 6;
    return 2 + (format - kFormatDisplayName);
}

// One piece of the header with its place and a deferred writer. Nothing is written while the list
// is built, so GameDataEncode_Header can drop covered fields and sort the rest first.
struct Field
{
    uint32_t offset;
    uint32_t size;
    std::string name;
    bool set; // given a value (zero and none count as not given)
    // Marks the count and the entries of the room order, which cover other fields and are not
    // covered themselves.
    bool roomOrder;
    // Must append exactly size bytes, since the gap before the next field is worked out from the
    // block's size.
    std::function<void(CGameDataBlock&)> write;
};

Field Word(uint32_t offset, const char* name, uint32_t value)
{
    return {offset, kWord, name, value != 0, false, [value](CGameDataBlock& block) { block.U32(value); }};
}

// The field takes one word in the header, whatever the length of the text. An empty string that is
// present counts as given, unlike a zero in Word.
Field Text(uint32_t offset, const char* name, const GameDataText& text)
{
    return {offset, kWord,
            name,   text.has_value(),
            false,  [text, name](CGameDataBlock& block) { block.String(text, std::string("GEN8 ") + name); }};
}

Field Wide(uint32_t offset, const char* name, uint64_t value)
{
    return {offset, 2 * kWord, name, value != 0, false, [value](CGameDataBlock& block) { block.U64(value); }};
}

// Compares half-open byte ranges, so neighbours do not overlap: a word at 36 ends at 40 and leaves
// a field at 40 free.
bool Overlaps(const Field& a, const Field& b)
{
    return a.offset < b.offset + b.size && b.offset < a.offset + a.size;
}

// When bit 31 of the low word is set, the high word must be all ones: 0xFFFFFFFF80000000 passes
// and 0x0000000080000000 is reported. The check only adds an error and leaves the value as it is.
void CheckWide(const char* name, uint64_t value, std::vector<std::string>& errors)
{
    const uint32_t low = static_cast<uint32_t>(value);
    const uint32_t high = static_cast<uint32_t>(value >> 32);
    if ((low & 0x80000000u) != 0 && high != 0xFFFFFFFFu)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "GEN8 %s 0x%016" PRIx64 " does not read back: bit 31 of its low word is set", name, value);
        errors.push_back(message);
    }
}

// Lists the fields that exist in the header's format, not yet in offset order. Some writers hold a
// reference to the header, so it must outlive the returned list.
std::vector<Field> HeaderFields(const GameDataHeader& header)
{
    const uint8_t format = header.formatVersion;
    std::vector<Field> fields;
    fields.push_back({0, 1, "debug byte", true, false, [&header](CGameDataBlock& b) { b.U8(header.debugByte); }});
    fields.push_back(
        {1, 1, "format version", true, false, [&header](CGameDataBlock& b) { b.U8(header.formatVersion); }});
    fields.push_back({2, 2, "unused", true, false, [&header](CGameDataBlock& b) { b.U16(header.unused2); }});
    fields.push_back(Text(4, "game name", header.gameName));
    fields.push_back(Text(8, "configuration name", header.configurationName));
    fields.push_back(Word(12, "last instance id", header.lastInstanceId));
    fields.push_back(Word(16, "last tile id", header.lastTileId));
    fields.push_back(Word(20, "game id", header.gameId));
    // The words start at 24 and the project name sits at 40, which leaves room for four of them.
    for (uint32_t i = 0; i < header.identifier.size(); i++)
        fields.push_back(Word(24 + kWord * i, "identifier", header.identifier[i]));
    fields.push_back(Text(40, "project name", header.projectName));
    fields.push_back(Word(44, "major version", header.majorVersion));
    if (format >= kFormatWindow)
    {
        fields.push_back(Word(60, "window width", static_cast<uint32_t>(header.windowWidth)));
        fields.push_back(Word(64, "window height", static_cast<uint32_t>(header.windowHeight)));
        fields.push_back(Word(68, "window flags", header.windowFlags));
    }
    if (format >= kFormatDisplayName)
        fields.push_back(Text(100, "display name", header.displayName));
    if (format >= kFormatValue104)
        fields.push_back(Wide(104, "value at 104", header.value104));
    if (format >= kFormatFeatureMask)
        fields.push_back(Wide(112, "feature mask", header.featureMask));
    if (format >= kFormatValue120)
        fields.push_back(Word(120, "value at 120", header.value120));
    if (format >= kFormatRoomOrderLast)
        fields.push_back(Word(124, "debugger port", header.debuggerPort));

    // From here on, places depend on the format and the number of rooms. The count word is listed
    // even for an empty room order, so at least one word is always claimed.
    const uint32_t roomAt = GameDataHeader_RoomOrderOffset(format);
    const uint32_t count = static_cast<uint32_t>(header.roomOrder.size());
    fields.push_back({roomAt, kWord, "room-order count", true, true, [count](CGameDataBlock& b) { b.U32(count); }});
    for (uint32_t i = 0; i < count; i++)
    {
        // Copied for the writer, which runs after this loop has ended.
        const int32_t room = header.roomOrder[i];
        fields.push_back(
            {roomAt + kWord * (1 + i), kWord, "room order", true, true, [room](CGameDataBlock& b) { b.I32(room); }});
    }
    if (format >= kFormatRoomOrderLast)
    {
        const float speed = header.gameSpeed;
        // With format 14 and two rooms, the order starts at 128 and ends at 140, so the speed
        // lands at 180.
        fields.push_back({roomAt + kWord * (1 + count) + kUnreadAfterRoomOrder, kWord, "game speed", true, false,
                          [speed](CGameDataBlock& b) { b.F32(speed); }});
    }
    return fields;
}

} // namespace

uint32_t GameDataHeader_RoomOrderOffset(uint8_t formatVersion)
{
    return kRoomOrderOffsetByFormat[FormatGroup(formatVersion)];
}

// Must agree with the places given in HeaderFields, because the encoder pads up to this length.
// Format 14 with two rooms gives 140 + 40 + 4 = 184.
uint32_t GameDataHeader_Length(uint8_t formatVersion, uint32_t roomCount)
{
    const uint32_t roomEnd = GameDataHeader_RoomOrderOffset(formatVersion) + kWord * (1 + roomCount);
    if (formatVersion >= kFormatRoomOrderLast)
        return roomEnd + kUnreadAfterRoomOrder + kWord;
    // A short room order can end before the fixed fields do. In format 7, one room ends at 44 and
    // the length stays 48, while five rooms end at 60 and set the length themselves.
    return std::max(kFixedEndByFormat[FormatGroup(formatVersion)], roomEnd);
}

CGameDataBlock GameDataEncode_Header(const GameDataHeader& header, std::vector<std::string>& errors)
{
    // The wide values are checked only in formats that write them, so a value the format has no
    // field for raises no error.
    if (header.formatVersion >= kFormatValue104)
        CheckWide("value at 104", header.value104, errors);
    if (header.formatVersion >= kFormatFeatureMask)
        CheckWide("feature mask", header.featureMask, errors);

    // In old formats the room order lies over fields of the fixed part: it
    // wins over fields left empty and fails the build over fields given a value.
    std::vector<Field> all = HeaderFields(header);
    std::vector<Field> kept;
    for (const Field& field : all)
    {
        bool covered = false;
        // Only formats below 8 can collide, as later ones place the order behind their fixed
        // fields. In format 7 three rooms take bytes 36 to 51, which covers the project name at 40
        // and the major version at 44. Even an empty order covers the word at 36 with its count.
        for (const Field& room : all)
            covered = covered || (room.roomOrder && !field.roomOrder && Overlaps(field, room));
        if (!covered)
            kept.push_back(field);
        else if (field.set)
            errors.push_back("GEN8 format " + std::to_string(header.formatVersion) + ": the room order covers the " +
                             field.name + " field");
    }
    // The block only grows at its end, so fields must be written by rising offset. The list is not
    // in that order: in format 7 the room count at 36 is added after the major version at 44.
    std::stable_sort(kept.begin(), kept.end(), [](const Field& a, const Field& b) { return a.offset < b.offset; });

    CGameDataBlock block;
    for (const Field& field : kept)
    {
        // Fills the places no kept field claims. In format 8 this writes 12 zero bytes between the
        // major version, which ends at 48, and the window width at 60.
        block.Zeros(field.offset - block.Size());
        field.write(block);
    }
    const uint32_t length = GameDataHeader_Length(header.formatVersion, static_cast<uint32_t>(header.roomOrder.size()));
    block.Zeros(length - block.Size());
    return block;
}

namespace
{

// First word of the new layout. The old layout starts with the full-screen bit, 0 or 1, so the
// first word tells the two apart.
constexpr uint32_t kOptionsNewMarker = 0x80000000u;

// Writes the count and then name and value pairs. Both layouts end with this list, so the count
// must fall right behind the last word of either head.
void Constants(CGameDataBlock& block, const std::vector<GameDataConstant>& constants)
{
    block.U32(static_cast<uint32_t>(constants.size()));
    for (const GameDataConstant& constant : constants)
    {
        block.String(constant.name, "OPTN constant");
        block.String(constant.value, "OPTN constant");
    }
}

// Reduces a masked flag to 0 or 1, since the old layout gives each flag a whole word instead of a
// bit.
uint32_t Bit(uint32_t flags, uint32_t bit)
{
    return (flags & bit) != 0 ? 1 : 0;
}

// Old layout: word offsets and the values placed there; every other word is 0.
void OldOptions(CGameDataBlock& block, const GameDataOptions& options)
{
    const struct
    {
        uint32_t offset;
        uint32_t value;
    } words[] = {
        {0, Bit(options.flags, kGameDataOptionFullScreen)},
        {8, Bit(options.flags, kGameDataOptionNewAudio)},
        {16, Bit(options.flags, kGameDataOptionCursor)},
        {20, options.value16},
        {32, options.windowColour},
        {112, options.flag56},
        {128, Bit(options.flags, kGameDataOptionErrorsEndGame)},
        {136, Bit(options.flags, kGameDataOptionFlag23)},
    };
    constexpr uint32_t kTextAt = 104;
    // The last word of the old head is the constant count. The loop stops before it because
    // Constants writes it; running one word further would shift the list.
    constexpr uint32_t kCountAt = kGameDataOptionsOldHead - kWord;
    for (uint32_t at = 0; at < kCountAt; at += kWord)
    {
        // The text reference fills one word, so it replaces the number at this offset and the step
        // of the loop stays right.
        if (at == kTextAt)
        {
            block.String(options.text52, "OPTN");
            continue;
        }
        uint32_t value = 0;
        // Offsets missing from the table leave the value at 0. Should an offset be listed twice,
        // the later entry would win.
        for (const auto& word : words)
            value = word.offset == at ? word.value : value;
        block.U32(value);
    }
}

} // namespace

CGameDataBlock GameDataEncode_Options(const GameDataOptions& options)
{
    CGameDataBlock block;
    if (options.oldLayout)
    {
        OldOptions(block, options);
    }
    else
    {
        // The new layout is written strictly in sequence, so adding or removing a word here moves
        // everything behind it, including the constant count at 60.
        block.U32(kOptionsNewMarker);
        block.I32(options.layoutVersion);
        block.U32(options.flags);
        block.U32(0);
        block.U32(options.value16);
        block.U32(options.windowColour);
        // Fills bytes 24 to 35, which puts value36 at offset 36.
        block.Zeros(3 * kWord);
        block.U32(options.value36);
        block.U32(options.value40);
        // Fills bytes 44 to 51, which puts the text at 52 and flag56 at 56.
        block.Zeros(2 * kWord);
        block.String(options.text52, "OPTN");
        block.U32(options.flag56);
    }
    Constants(block, options.constants);
    return block;
}

// Keys are written once, and each language then gives its strings in key order without repeating a
// count. Every language must therefore write exactly as many strings as there are keys.
CGameDataBlock GameDataEncode_Languages(const GameDataLanguages& languages, std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(languages.word0);
    block.U32(static_cast<uint32_t>(languages.languages.size()));
    block.U32(static_cast<uint32_t>(languages.keys.size()));
    for (const GameDataText& key : languages.keys)
        block.String(key, "LANG key");
    for (const GameDataLanguage& language : languages.languages)
    {
        // The substitute is for messages only; the record below is given the name as it is, even
        // when there is none.
        const std::string name = language.name.value_or("<none>");
        if (language.strings.size() != languages.keys.size())
            errors.push_back("LANG language \"" + name + "\" holds " + std::to_string(language.strings.size()) +
                             " strings for " + std::to_string(languages.keys.size()) + " keys");
        block.String(language.name, "LANG language");
        block.String(language.region, "LANG language \"" + name + "\"");
        // Runs over the keys, not the strings, so the record keeps its length after a mismatch has
        // been reported. With three keys and two strings the third is written as no text, and
        // surplus strings are left out.
        for (size_t i = 0; i < languages.keys.size(); i++)
            block.String(i < language.strings.size() ? language.strings[i] : GameDataText(),
                         "LANG language \"" + name + "\"");
    }
    return block;
}
