// Byte layouts the writer produces, checked against hand-written expectations,
// and the builder mistakes it refuses.
#include "tools/gamedata/GameDataWriter.h"

#include "tools/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

// Checks the writer's output by reading words at known offsets in the built image, and its
// refusals by the text of the exception. DataOf() finds a chunk's data and gives 0 when the chunk
// is absent, BuildError() turns a failed build into a message, and ExpectStringRef() follows a
// string offset to its text. Setters store descriptions and Build() lays out the file, so offsets
// are asked for after it and many mistakes are reported there. Several tests build twice with one
// writer; setting a description again replaces the earlier one.
uint32_t DataOf(const CGameDataWriter& writer, const std::string& tag, int occurrence = 0)
{
    const uint32_t chunk = writer.ChunkOffset(tag, occurrence);
    return chunk == 0 ? 0 : chunk + 8;
}

// The message Build() fails with; "" when it succeeds.
std::string BuildError(CGameDataWriter& writer)
{
    // Catches the writer's own error type alone; another exception would pass through and fail the
    // test.
    try
    {
        writer.Build();
    }
    catch (const GameDataWriterError& error)
    {
        return error.what();
    }
    return "";
}

// A string reference points at the first character, with the text's length
// in the word before it, and the STRG table lists that length word.
void ExpectStringRef(const std::vector<uint8_t>& image, uint32_t refAt, const std::string& text)
{
    const uint32_t offset = ImageU32(image, refAt);
    ASSERT_NE(offset, 0u) << text;
    EXPECT_EQ(ImageText(image, offset), text);
    EXPECT_EQ(ImageU32(image, offset - 4), text.size()) << text;
    // A zero byte ends the text. The length word does not count it.
    EXPECT_EQ(image.at(offset + text.size()), 0) << text;
    EXPECT_EQ((offset - 4) % 4, 0u) << text;
}

} // namespace

// ---- Container ---------------------------------------------------------------------

TEST(GameDataWriterContainer, EmptyWriterGivesAnEmptyForm)
{
    CGameDataWriter writer;
    const std::vector<uint8_t> image = writer.Build();
    // The tag and a length of 0 are the whole file: no chunk is written for something that was not
    // set, STRG included.
    ASSERT_EQ(image.size(), 8u);
    EXPECT_EQ(ImageTag(image, 0), "FORM");
    EXPECT_EQ(ImageU32(image, 4), 0u);
}

TEST(GameDataWriterContainer, ChunksComeInTheFixedOrderWithAlignedLengths)
{
    // Calls in an order unlike the file's.
    CGameDataWriter writer;
    writer.SetCodeUnits({"vls_Script_a", "vls_GlobalScript_b"});
    writer.AddTexturePage({0, 0, {1, 2, 3}});
    writer.AddTexturePageEntry({"e", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
    writer.SetCodeFromUnits();
    writer.SetFunctions({});
    writer.SetVariables(GameDataVariables::Compiled(3, 4));
    writer.SetGameEnd({});
    writer.SetGlobalInit({GameDataCodeRef::Unit("vls_GlobalScript_b")});
    writer.SetScripts({GameDataScript{"vls_Script_a", GameDataCodeRef::Unit("vls_Script_a"), false}});
    writer.SetLanguages({});
    writer.SetOptions({});
    // Five bytes, so that the padding to a whole word can be seen.
    writer.AddRawChunk("DAFL", std::vector<uint8_t>{1, 2, 3, 4, 5});
    writer.AddRawChunk("AUDO", std::vector<uint8_t>{});
    writer.SetHeader({});
    const std::vector<uint8_t> image = writer.Build();

    // STRG appears although no string was added directly, because the script and entry names need
    // it.
    const std::vector<std::string> expected = {"GEN8", "OPTN", "LANG", "SCPT", "GLOB", "VLEN", "TPAG",
                                               "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO", "DAFL"};
    EXPECT_EQ(ImageTags(image), expected);
    // The outer length leaves out its own 8-byte head, as the lengths of the chunks do.
    EXPECT_EQ(ImageU32(image, 4), image.size() - 8);
    // Each step adds the head and the stored length. It lands on the next tag because the stored
    // length includes the padding.
    for (uint32_t at = 8; at < image.size(); at += 8 + ImageU32(image, at + 4))
    {
        EXPECT_EQ(at % 4, 0u) << ImageTag(image, at);
        EXPECT_EQ(ImageU32(image, at + 4) % 4, 0u) << ImageTag(image, at);
    }
    // The raw chunk keeps its bytes, padded to a whole word; the empty one stays 0.
    const uint32_t dafl = writer.ChunkOffset("DAFL");
    EXPECT_EQ(ImageU32(image, dafl + 4), 8u);
    EXPECT_EQ(image[dafl + 8 + 4], 5);
    EXPECT_EQ(image[dafl + 8 + 5], 0);
    EXPECT_EQ(ImageU32(image, writer.ChunkOffset("AUDO") + 4), 0u);
}

TEST(GameDataWriterContainer, RawChunkFollowsTheDescribedChunkOfItsTag)
{
    CGameDataWriter writer;
    // Added before the described options, yet expected as the second OPTN chunk: order of calls
    // does not matter between the two kinds.
    writer.AddRawChunk("OPTN", std::vector<uint8_t>{9, 9, 9, 9});
    writer.SetOptions({});
    // A raw chunk can stand alone, without a description for the same tag.
    writer.AddRawChunk("GEN8", std::vector<uint8_t>{});
    const std::vector<uint8_t> image = writer.Build();
    EXPECT_EQ(ImageTags(image), (std::vector<std::string>{"GEN8", "OPTN", "OPTN"}));
    // The described chunk starts with the word 0x80000000 and the raw one with its own bytes, so
    // the first words tell which is which.
    EXPECT_EQ(ImageU32(image, DataOf(writer, "OPTN", 0)), 0x80000000u);
    EXPECT_EQ(ImageU32(image, DataOf(writer, "OPTN", 1)), 0x09090909u);
}

TEST(GameDataWriterContainer, TagsOutsideTheTableAreRefused)
{
    // Covers an unknown tag, wrong case, a short tag, the outer container's tag and a further tag
    // outside the table. AddRawChunk() takes them without complaint and Build() refuses them.
    for (const char* tag : {"ABCD", "gen8", "GEN", "FORM", "INST"})
    {
        CGameDataWriter writer;
        writer.AddRawChunk(tag, std::vector<uint8_t>{});
        EXPECT_NE(BuildError(writer).find(std::string("\"") + tag + "\""), std::string::npos) << tag;
    }
    for (const char* tag : {"GEN7", "GENL", "PSPS", "STAT", "RASP", "HELP", "NINE", "DAFL", "AGRP"})
        EXPECT_TRUE(GameDataWriter_IsKnownTag(tag)) << tag;
}

TEST(GameDataWriterContainer, WriteFileStoresTheBuiltBytes)
{
    // The process id in the name keeps test runs that overlap from sharing a directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zk_writer_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    CGameDataWriter writer;
    writer.SetHeader({});
    writer.WriteFile((dir / "game.unx").string());
    std::ifstream in(dir / "game.unx", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Builds a second time and expects the same bytes, so building must not change the writer's
    // state in a way that shows.
    EXPECT_EQ(bytes, writer.Build());
    // The parent directory does not exist and WriteFile() does not create it, so the write fails
    // with the writer's own error.
    EXPECT_THROW(writer.WriteFile((dir / "missing" / "game.unx").string()), GameDataWriterError);
    std::filesystem::remove_all(dir);
}

// ---- Strings ----------------------------------------------------------------------------

TEST(GameDataWriterStrings, PoolIsDeduplicatedWithExplicitStringsFirst)
{
    CGameDataWriter writer;
    writer.AddString("first");
    GameDataHeader header;
    header.gameName = "same";
    header.projectName = "same";
    // An empty text is still a string: it gets a place in the pool and an offset. A name that is
    // not given is written as 0 instead, as the configuration name shows below.
    header.displayName = "";
    writer.SetHeader(header);
    const std::vector<uint8_t> image = writer.Build();

    const uint32_t strg = DataOf(writer, "STRG");
    ASSERT_NE(strg, 0u);
    ASSERT_EQ(ImageU32(image, strg), 3u); // "first", "same", ""
    const std::vector<std::string> texts = {"first", "same", ""};
    for (uint32_t i = 0; i < texts.size(); i++)
    {
        // The table points at the length word, while StringOffset() and the references in other
        // chunks point at the first character, 4 bytes later.
        const uint32_t lengthWord = ImageU32(image, strg + 4 + 4 * i);
        EXPECT_EQ(ImageU32(image, lengthWord), texts[i].size());
        EXPECT_EQ(ImageText(image, lengthWord + 4), texts[i]);
        EXPECT_EQ(writer.StringOffset(texts[i]), lengthWord + 4);
    }
    const uint32_t gen8 = DataOf(writer, "GEN8");
    EXPECT_EQ(ImageU32(image, gen8 + 4), ImageU32(image, gen8 + 40)); // one copy of "same"
    ExpectStringRef(image, gen8 + 4, "same");
    ExpectStringRef(image, gen8 + 100, "");
    EXPECT_EQ(ImageU32(image, gen8 + 8), 0u); // no configuration name
}

TEST(GameDataWriterStrings, NoStringsNoStrgUnlessAsked)
{
    CGameDataWriter writer;
    writer.SetOptions({});
    EXPECT_EQ(ImageTags(writer.Build()), std::vector<std::string>{"OPTN"});
    // The option takes effect at the next Build() of the same writer.
    writer.SetWriteEmptyStrings(true);
    const std::vector<uint8_t> image = writer.Build();
    EXPECT_EQ(ImageTags(image), (std::vector<std::string>{"OPTN", "STRG"}));
    // One word of data, the count of 0.
    EXPECT_EQ(ImageU32(image, writer.ChunkOffset("STRG") + 4), 4u);
    EXPECT_EQ(ImageU32(image, DataOf(writer, "STRG")), 0u);
}

// ---- GEN8 ---------------------------------------------------------------------------------

TEST(GameDataWriterHeader, NewestFormatFieldsAtTheirOffsets)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.debugByte = 0;
    header.gameName = "Game";
    header.configurationName = "Config";
    header.lastInstanceId = 100007;
    header.lastTileId = 10000003;
    header.gameId = 4242;
    // Four different values, so that swapped words would be noticed.
    header.identifier = {1, 2, 3, 4};
    header.projectName = "Project";
    header.windowWidth = 320;
    header.windowHeight = 240;
    header.windowFlags = 0xC3;
    header.displayName = "Display";
    // The two halves differ, so the test shows which one comes first: the low word 0x00ABCDEF is
    // at 104 and the high word 0x12345678 at 108.
    header.value104 = 0x1234567800ABCDEFull;
    header.featureMask = 0x0200000000000001ull;
    header.value120 = 77;
    header.debuggerPort = 7000;
    header.roomOrder = {2, 0, 1};
    header.gameSpeed = 30.5f;
    writer.SetHeader(header);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "GEN8");

    // The file's head and the chunk's head take 8 bytes each.
    EXPECT_EQ(d, 16u);
    // The length is 176 bytes for an empty room order, plus 4 for each of the three rooms.
    EXPECT_EQ(ImageU32(image, writer.ChunkOffset("GEN8") + 4), 176u + 4 * 3);
    EXPECT_EQ(image[d + 0], 0);
    // The default format version.
    EXPECT_EQ(image[d + 1], 17);
    ExpectStringRef(image, d + 4, "Game");
    ExpectStringRef(image, d + 8, "Config");
    EXPECT_EQ(ImageU32(image, d + 12), 100007u);
    EXPECT_EQ(ImageU32(image, d + 16), 10000003u);
    EXPECT_EQ(ImageU32(image, d + 20), 4242u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(ImageU32(image, d + 24 + 4 * i), i + 1);
    ExpectStringRef(image, d + 40, "Project");
    EXPECT_EQ(ImageU32(image, d + 44), 2u);
    EXPECT_EQ(ImageU32(image, d + 60), 320u);
    EXPECT_EQ(ImageU32(image, d + 64), 240u);
    EXPECT_EQ(ImageU32(image, d + 68), 0xC3u);
    ExpectStringRef(image, d + 100, "Display");
    EXPECT_EQ(ImageU32(image, d + 104), 0x00ABCDEFu);
    EXPECT_EQ(ImageU32(image, d + 108), 0x12345678u);
    EXPECT_EQ(ImageU32(image, d + 112), 1u);
    EXPECT_EQ(ImageU32(image, d + 116), 0x02000000u);
    EXPECT_EQ(ImageU32(image, d + 120), 77u);
    EXPECT_EQ(ImageU32(image, d + 124), 7000u);
    EXPECT_EQ(ImageU32(image, d + 128), 3u);
    EXPECT_EQ(ImageI32(image, d + 132), 2);
    EXPECT_EQ(ImageI32(image, d + 136), 0);
    EXPECT_EQ(ImageI32(image, d + 140), 1);
    // The three rooms end at 144. Ten zero words follow up to 184, where the game speed takes the
    // last 4 of the 188 bytes. Fields behind the room order move by 4 for each room, which is why
    // the 12 is kept apart from the 172.
    for (uint32_t at = d + 144; at < d + 172 + 12; at += 4)
        EXPECT_EQ(ImageU32(image, at), 0u) << at - d;
    EXPECT_EQ(ImageF32(image, d + 172 + 12), 30.5f);
}

// What one format version is expected to give. roomOrderAt is the offset of the count word, with
// the indices right after it, and the length is the one before padding.
struct HeaderFormatCase
{
    uint8_t format;
    uint32_t roomOrderAt;
    uint32_t lengthWithTwoRooms;
    bool hasWindow;
    bool hasDisplayName;
};

// Adds nothing to the base class; it gives the parameterised test its name and parameter type.
class GameDataWriterHeaderFormat : public ::testing::TestWithParam<HeaderFormatCase>
{
};

TEST_P(GameDataWriterHeaderFormat, RoomOrderAndLengthFollowTheFormat)
{
    const HeaderFormatCase& c = GetParam();
    GameDataHeader header;
    header.formatVersion = c.format;
    header.roomOrder = {5, 6};
    header.displayName = "Shown";
    // In format 7 the count lies at 36 and the two indices at 40 and 44, where later formats keep
    // the project name and the major version. A value left in either would make the build fail.
    if (c.format < 8)
    {
        // The room order lies over the project name and major version here.
        header.projectName.reset();
        header.majorVersion = 0;
    }
    CGameDataWriter writer;
    writer.SetHeader(header);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "GEN8");

    EXPECT_EQ(GameDataHeader_RoomOrderOffset(c.format), c.roomOrderAt);
    EXPECT_EQ(GameDataHeader_Length(c.format, 2), c.lengthWithTwoRooms);
    // Rounds up to a whole word as the writer does for each chunk. The lengths in the list are
    // already multiples of 4.
    EXPECT_EQ(ImageU32(image, writer.ChunkOffset("GEN8") + 4), (c.lengthWithTwoRooms + 3) / 4 * 4);
    EXPECT_EQ(image[d + 1], c.format);
    EXPECT_EQ(ImageU32(image, d + c.roomOrderAt), 2u);
    EXPECT_EQ(ImageI32(image, d + c.roomOrderAt + 4), 5);
    EXPECT_EQ(ImageI32(image, d + c.roomOrderAt + 8), 6);
    if (c.hasWindow)
    {
        // The default window width.
        EXPECT_EQ(ImageU32(image, d + 60), 800u);
    }
    if (c.hasDisplayName)
    {
        ExpectStringRef(image, d + 100, "Shown");
    }
    if (c.format >= 14)
    {
        // Two rooms move the speed to 180, the last word of the 184 bytes. The value is the
        // default speed.
        EXPECT_EQ(ImageF32(image, d + 172 + 8), 60.0f);
    }
}

// Up to format 13 the room order ends the chunk, so the length is its offset plus 12: 36 gives 48
// and 124 gives 136. From 14 on another 44 bytes follow, so 128 + 12 + 44 gives 184.
INSTANTIATE_TEST_SUITE_P(
    Formats, GameDataWriterHeaderFormat,
    ::testing::Values(HeaderFormatCase{7, 36, 48, false, false}, HeaderFormatCase{8, 100, 112, true, false},
                      HeaderFormatCase{9, 100, 112, true, false}, HeaderFormatCase{10, 104, 116, true, true},
                      HeaderFormatCase{11, 112, 124, true, true}, HeaderFormatCase{12, 120, 132, true, true},
                      HeaderFormatCase{13, 124, 136, true, true}, HeaderFormatCase{14, 128, 184, true, true},
                      HeaderFormatCase{16, 128, 184, true, true}));

TEST(GameDataWriterHeader, OldFormatRoomOrderOverAGivenFieldFails)
{
    GameDataHeader header;
    header.formatVersion = 7;
    header.roomOrder = {0};
    CGameDataWriter writer;
    // The count is at 36 and the first index at 40, which is the place of the project name. The
    // default name is enough to cause the clash.
    writer.SetHeader(header); // project name "game" lies under the first index
    EXPECT_NE(BuildError(writer).find("project name"), std::string::npos);

    header.projectName.reset();
    // An empty order still writes its count word at 36, so it still clashes with the fourth
    // identifier word, at 24 + 12.
    header.roomOrder = {};
    header.identifier = {0, 0, 0, 9};
    writer.SetHeader(header); // the count lies over the last identifier word
    EXPECT_NE(BuildError(writer).find("identifier"), std::string::npos);
}

TEST(GameDataWriterHeader, WideValuesMustReadBack)
{
    // When the top bit of the low word is set, the mask passes with a high word of all ones and
    // fails with 0 or 1 there. That is what reading the low word with its sign would give:
    // 0x80000000 would come back as 0xFFFFFFFF80000000.
    struct Case
    {
        uint64_t mask;
        bool ok;
    } cases[] = {
        {0x7FFFFFFFull, true},
        {0xFFFFFFFF80000000ull, true},
        {0x80000000ull, false},
        {0x0000000180000000ull, false},
    };
    for (const Case& c : cases)
    {
        GameDataHeader header;
        header.featureMask = c.mask;
        CGameDataWriter writer;
        writer.SetHeader(header);
        const std::string error = BuildError(writer);
        // The message is printed beside the mask, so an unexpected refusal explains itself.
        EXPECT_EQ(error.empty(), c.ok) << std::hex << c.mask << error;
        if (!c.ok)
        {
            EXPECT_NE(error.find("feature mask"), std::string::npos);
        }
    }
    // Only formats that hold the field check it.
    GameDataHeader old;
    // Format 11 has its room order at 112, where newer formats keep the mask, so the same value
    // that failed above is simply not written.
    old.formatVersion = 11;
    old.featureMask = 0x80000000ull;
    CGameDataWriter writer;
    writer.SetHeader(old);
    EXPECT_EQ(BuildError(writer), "");
}

TEST(GameDataWriterHeader, OtherHeaderTags)
{
    GameDataHeader header;
    header.tag = "GENL";
    CGameDataWriter writer;
    writer.SetHeader(header);
    EXPECT_EQ(ImageTags(writer.Build()).front(), "GENL");
    // The tag is stored by the setter and judged by Build(), whose message must name it.
    header.tag = "GEN9";
    writer.SetHeader(header);
    EXPECT_NE(BuildError(writer).find("GEN9"), std::string::npos);
}

// ---- OPTN and LANG ---------------------------------------------------------------------------

TEST(GameDataWriterOptions, NewLayout)
{
    GameDataOptions options;
    options.flags = kGameDataOptionCursor | kGameDataOptionNewAudio | kGameDataOptionCopyOnWrite;
    options.value16 = 5;
    options.windowColour = 0x112233;
    options.value36 = 36;
    options.value40 = 40;
    options.text52 = "fifty-two";
    options.flag56 = 1;
    options.constants = {{"@@DrawColour", "0xFF0000FF"}, {"VersionMajor", "1"}};
    CGameDataWriter writer;
    writer.SetOptions(options);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "OPTN");

    // Two constants with a name and a value each make four string offsets, 16 bytes.
    EXPECT_EQ(ImageU32(image, d - 4), kGameDataOptionsNewHead + 16);
    // The words up to offset 52, zeros included, so that a field written in the wrong place is
    // noticed. The flags are at word 2, value16 at word 4 and the colour at word 5.
    const uint32_t words[] = {0x80000000u, 2, options.flags, 0, 5, 0x112233, 0, 0, 0, 36, 40, 0, 0};
    for (uint32_t i = 0; i < std::size(words); i++)
        EXPECT_EQ(ImageU32(image, d + 4 * i), words[i]) << "word " << i;
    ExpectStringRef(image, d + 52, "fifty-two");
    EXPECT_EQ(ImageU32(image, d + 56), 1u);
    // The number of constants, not of strings. The pairs start right after it, 8 bytes apart.
    EXPECT_EQ(ImageU32(image, d + 60), 2u);
    ExpectStringRef(image, d + 64, "@@DrawColour");
    ExpectStringRef(image, d + 68, "0xFF0000FF");
    ExpectStringRef(image, d + 72, "VersionMajor");
    ExpectStringRef(image, d + 76, "1");
}

TEST(GameDataWriterOptions, OldLayoutWords)
{
    GameDataOptions options;
    options.oldLayout = true;
    // In this layout flags become whole words of 0 or 1 and not bits. Six flags are set and five
    // words of 1 are expected, at 0, 8, 16, 128 and 136.
    options.flags = kGameDataOptionFullScreen | kGameDataOptionNewAudio | kGameDataOptionCursor |
                    kGameDataOptionErrorsEndGame | kGameDataOptionFlag23 | kGameDataOptionCopyOnWrite;
    options.value16 = 100;
    options.windowColour = 0xABCDEF;
    options.flag56 = 255;
    options.text52 = "old";
    options.constants = {{"k", "v"}};
    CGameDataWriter writer;
    writer.SetOptions(options);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "OPTN");

    EXPECT_EQ(ImageU32(image, d - 4), kGameDataOptionsOldHead + 8);
    // Goes through all 35 words before the constants. Offsets without a case must be 0, so a flag
    // that lands in the wrong word fails at two places.
    for (uint32_t at = 0; at < 140; at += 4)
    {
        uint32_t expected = 0;
        switch (at)
        {
        case 0:
        case 8:
        case 16:
        case 128:
        case 136:
            expected = 1;
            break;
        case 20:
            expected = 100;
            break;
        case 32:
            expected = 0xABCDEF;
            break;
        case 112:
            expected = 255;
            break;
        case 104:
            // The expected value is a file offset, which is known after the build alone, so it
            // cannot be a constant here.
            expected = writer.StringOffset("old");
            break;
        default:
            break;
        }
        EXPECT_EQ(ImageU32(image, d + at), expected) << "offset " << at;
    }
    EXPECT_EQ(ImageU32(image, d + 140), 1u);
    ExpectStringRef(image, d + 144, "k");
    ExpectStringRef(image, d + 148, "v");
}

TEST(GameDataWriterLanguages, Layout)
{
    GameDataLanguages languages;
    languages.keys = {"hello", "bye"};
    // A missing region and a missing translation are both written as offset 0; the second language
    // has one of each.
    languages.languages = {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", std::nullopt, {"Hallo", std::nullopt}}};
    CGameDataWriter writer;
    writer.SetLanguages(languages);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "LANG");

    // Three words of head, two key names, and for each of the two languages a name, a region and
    // one text per key: 12 + 8 + 2 * 16 = 52 bytes.
    EXPECT_EQ(ImageU32(image, d - 4), 12u + 8 + 2 * (8 + 8));
    EXPECT_EQ(ImageU32(image, d + 0), 0u);
    EXPECT_EQ(ImageU32(image, d + 4), 2u);
    EXPECT_EQ(ImageU32(image, d + 8), 2u);
    ExpectStringRef(image, d + 12, "hello");
    ExpectStringRef(image, d + 16, "bye");
    ExpectStringRef(image, d + 20, "English");
    ExpectStringRef(image, d + 24, "GB");
    ExpectStringRef(image, d + 28, "Hello");
    ExpectStringRef(image, d + 32, "Bye");
    ExpectStringRef(image, d + 36, "Deutsch");
    EXPECT_EQ(ImageU32(image, d + 40), 0u);
    ExpectStringRef(image, d + 44, "Hallo");
    EXPECT_EQ(ImageU32(image, d + 48), 0u);
}

TEST(GameDataWriterLanguages, StringCountMustMatchTheKeys)
{
    GameDataLanguages languages;
    languages.keys = {"a", "b"};
    // One text for two keys. Since each language is written with one text per key and no count of
    // its own, a shorter list would shift what follows, and the build names the language instead.
    languages.languages = {{"Short", std::nullopt, {"x"}}};
    CGameDataWriter writer;
    writer.SetLanguages(languages);
    const std::string error = BuildError(writer);
    EXPECT_NE(error.find("\"Short\""), std::string::npos) << error;
}

// ---- VARI, FUNC, CODE ----------------------------------------------------------------------

TEST(GameDataWriterCode, CompiledVariablesAreThirtyTwoBytes)
{
    CGameDataWriter writer;
    writer.SetVariables(GameDataVariables::Compiled(163, 170));
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "VARI");
    // The two counts are followed by six zero words. The size is that of a 12-byte head and one
    // empty 20-byte record.
    EXPECT_EQ(ImageU32(image, d - 4), 32u);
    EXPECT_EQ(ImageU32(image, d), 163u);
    EXPECT_EQ(ImageU32(image, d + 4), 170u);
    for (uint32_t at = 8; at < 32; at += 4)
        EXPECT_EQ(ImageU32(image, d + at), 0u);
}

TEST(GameDataWriterCode, VariableRecordsByFormat)
{
    GameDataVariables variables;
    variables.globalCount = 1;
    variables.instanceCount = 2;
    variables.maxLocals = 3;
    // A name and four numbers. The older format is expected to leave out the 7 and the 8.
    variables.records = {{"score", 7, 8, 0, 0}};
    for (const uint8_t format : {uint8_t(17), uint8_t(14)})
    {
        GameDataHeader header;
        header.formatVersion = format;
        CGameDataWriter writer;
        writer.SetHeader(header);
        writer.SetVariables(variables);
        const std::vector<uint8_t> image = writer.Build();
        const uint32_t d = DataOf(writer, "VARI");
        if (format == 17)
        {
            // A head of 12 bytes, the record of 20 and an empty record of 20 that ends the list
            // and starts at 32.
            EXPECT_EQ(ImageU32(image, d - 4), 12u + 20 + 20);
            EXPECT_EQ(ImageU32(image, d + 8), 3u);
            ExpectStringRef(image, d + 12, "score");
            EXPECT_EQ(ImageU32(image, d + 16), 7u);
            EXPECT_EQ(ImageU32(image, d + 20), 8u);
            EXPECT_EQ(ImageU32(image, d + 32), 0u); // terminator
        }
        else
        {
            // No head and no closing record: the chunk is the one 12-byte record, and it starts
            // with the name.
            EXPECT_EQ(ImageU32(image, d - 4), 12u);
            ExpectStringRef(image, d, "score");
            EXPECT_EQ(ImageU32(image, d + 4), 0u);
        }
    }
}

TEST(GameDataWriterCode, FunctionsAndCodeLocals)
{
    CGameDataWriter writer;
    writer.SetFunctions({});
    std::vector<uint8_t> image = writer.Build();
    // Even an empty description writes both counts, one for functions and one for code units with
    // locals.
    EXPECT_EQ(ImageU32(image, writer.ChunkOffset("FUNC") + 4), 8u);
    EXPECT_EQ(ImageU32(image, DataOf(writer, "FUNC")), 0u);
    EXPECT_EQ(ImageU32(image, DataOf(writer, "FUNC") + 4), 0u);

    GameDataFunctions functions;
    functions.functions = {{"show_debug_message", 0, 0}};
    functions.codeLocals = {{"vls_Script_a", {{0, "i"}, {1, "j"}}}};
    writer.SetFunctions(functions);
    image = writer.Build();
    // Asked for again because the second build has laid the file out anew.
    const uint32_t d = DataOf(writer, "FUNC");
    EXPECT_EQ(ImageU32(image, d), 1u);
    ExpectStringRef(image, d + 4, "show_debug_message");
    // The function record takes 12 bytes after its count, so the second list starts at 16. In it
    // the number of locals comes before the unit's name, and each local is an index followed by a
    // name.
    EXPECT_EQ(ImageU32(image, d + 16), 1u);
    EXPECT_EQ(ImageU32(image, d + 20), 2u);
    ExpectStringRef(image, d + 24, "vls_Script_a");
    EXPECT_EQ(ImageU32(image, d + 28), 0u);
    ExpectStringRef(image, d + 32, "i");
    EXPECT_EQ(ImageU32(image, d + 36), 1u);
    ExpectStringRef(image, d + 40, "j");
}

TEST(GameDataWriterCode, CodeEntriesOfTheNewerFormat)
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"vls_Object_a_Create_0", "vls_Script_b"});
    writer.SetCodeFromUnits();
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "CODE");
    ASSERT_EQ(ImageU32(image, d), 2u);
    const std::vector<std::string> names = {"vls_Object_a_Create_0", "vls_Script_b"};
    for (uint32_t i = 0; i < 2; i++)
    {
        const uint32_t entry = ImageU32(image, d + 4 + 4 * i);
        // The count and two offsets take 12 bytes; the entries follow at 20 bytes each.
        EXPECT_EQ(entry, d + 12 + 20 * i);
        ExpectStringRef(image, entry, names[i]);
        EXPECT_EQ(ImageU32(image, entry + 4), 0u);
        EXPECT_EQ(ImageU32(image, entry + 8), 0u);
        // Empty byte code lies just after the entries, still inside the chunk.
        EXPECT_EQ(entry + 12 + ImageU32(image, entry + 12), d + 12 + 40);
        EXPECT_EQ(ImageU32(image, entry + 16), 0u);
    }
}

TEST(GameDataWriterCode, CodeEntryFieldsAndByteCode)
{
    GameDataCode code;
    GameDataCodeEntry entry;
    entry.name = "unit";
    entry.byteCode = {1, 2, 3, 4, 5, 6};
    entry.localCount = 3;
    entry.argumentWord = 0xE002;
    entry.start = 4;
    // The same name twice is accepted here, unlike in the list of code units. Each entry gets its
    // own copy of the byte code.
    code.entries = {entry, entry};
    // Changes the length that is written and nothing else: the six bytes are stored in full.
    code.entries[1].lengthOverride = 99;

    CGameDataWriter writer;
    writer.SetCode(code);
    std::vector<uint8_t> image = writer.Build();
    uint32_t d = DataOf(writer, "CODE");
    const uint32_t first = ImageU32(image, d + 4);
    EXPECT_EQ(ImageU32(image, first + 4), 6u);
    EXPECT_EQ(ImageI16(image, first + 8), 3);
    EXPECT_EQ(static_cast<uint16_t>(ImageI16(image, first + 10)), 0xE002);
    // Byte code is kept apart from the entries, so it is reached through the distance stored at
    // 12, counted from that word.
    const uint32_t bytes = first + 12 + ImageU32(image, first + 12);
    EXPECT_EQ(bytes % 4, 0u);
    EXPECT_EQ(image[bytes], 1);
    EXPECT_EQ(image[bytes + 5], 6);
    EXPECT_EQ(ImageU32(image, first + 16), 4u);
    const uint32_t second = ImageU32(image, d + 8);
    EXPECT_EQ(ImageU32(image, second + 4), 99u);
    // The first entry's six bytes are padded to eight before the second entry's code starts.
    EXPECT_EQ(second + 12 + ImageU32(image, second + 12), bytes + 8); // padded to a word

    GameDataHeader header;
    // In the older format the entry is the name, the length and then the byte code itself, without
    // locals, argument word or distance.
    header.formatVersion = 14;
    writer.SetHeader(header);
    image = writer.Build();
    // Setting a header adds a chunk in front, so CODE has moved and its offset must be asked for
    // again.
    d = DataOf(writer, "CODE");
    const uint32_t old = ImageU32(image, d + 4);
    ExpectStringRef(image, old, "unit");
    EXPECT_EQ(ImageU32(image, old + 4), 6u);
    EXPECT_EQ(image[old + 8], 1);
    EXPECT_EQ(image[old + 13], 6);
    // 8 bytes of head and 6 of code make 14, rounded up to 16.
    EXPECT_EQ(ImageU32(image, d + 8), old + 16);
}

// ---- SCPT, GLOB, VLEN and code ids ----------------------------------------------------------

TEST(GameDataWriterCode, ScriptsWithEmptySlotsAndTheFlag)
{
    CGameDataWriter writer;
    // A unit's id is its position in this list: the object gets 0, the first script 1 and the
    // second script 2.
    writer.SetCodeUnits({"vls_Object_o_Create_0", "vls_Script_first", "vls_Script_second"});
    writer.SetScripts({GameDataScript{"vls_Script_second", GameDataCodeRef::Unit("vls_Script_second"), true},
                       std::nullopt,
                       GameDataScript{"vls_Script_first", GameDataCodeRef::Unit("vls_Script_first"), false}});
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "SCPT");
    EXPECT_EQ(ImageU32(image, d), 3u);
    EXPECT_EQ(ImageU32(image, d + 8), 0u);
    const uint32_t first = ImageU32(image, d + 4);
    const uint32_t third = ImageU32(image, d + 12);
    // The count and three slots take 16 bytes. The empty slot has an offset of 0 and no record, so
    // the third script's 8-byte record follows the first one's directly.
    EXPECT_EQ(first, d + 16);
    EXPECT_EQ(third, d + 24);
    ExpectStringRef(image, first, "vls_Script_second");
    // The flag is the top bit of the code id word: 0x80000000 together with id 2.
    EXPECT_EQ(ImageU32(image, first + 4), 0x80000002u);
    ExpectStringRef(image, third, "vls_Script_first");
    EXPECT_EQ(ImageU32(image, third + 4), 1u);
}

TEST(GameDataWriterCode, GlobalInitAndGameEndLists)
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"a", "b", "c"});
    // Kept in the order given and not sorted by id, so the words are 2 and then 0.
    writer.SetGlobalInit({GameDataCodeRef::Unit("c"), GameDataCodeRef::Unit("a")});
    // A numeric id may take the place of a name. With a unit list present it is checked against
    // the size of that list.
    writer.SetGameEnd({GameDataCodeRef::Id(1)});
    EXPECT_EQ(writer.CodeId("b"), 1);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t glob = DataOf(writer, "GLOB");
    EXPECT_EQ(ImageU32(image, glob - 4), 12u);
    EXPECT_EQ(ImageU32(image, glob), 2u);
    EXPECT_EQ(ImageU32(image, glob + 4), 2u);
    EXPECT_EQ(ImageU32(image, glob + 8), 0u);
    const uint32_t vlen = DataOf(writer, "VLEN");
    EXPECT_EQ(ImageU32(image, vlen), 1u);
    EXPECT_EQ(ImageU32(image, vlen + 4), 1u);
}

TEST(GameDataWriterCode, CodeMistakesNameTheAsset)
{
    // Each case applies one mistake to a writer with the units a and b. The functions are lambdas
    // without captures, so a plain function pointer can hold them.
    struct Case
    {
        const char* what;
        void (*set)(CGameDataWriter&);
        const char* expected;
    } cases[] = {
        {"unknown script unit",
         [](CGameDataWriter& w) {
             w.SetScripts({GameDataScript{"vls_Script_x", GameDataCodeRef::Unit("vls_Script_missing"), false}});
         },
         "SCPT script \"vls_Script_x\": unknown code unit \"vls_Script_missing\""},
        {"script without code",
         [](CGameDataWriter& w) {
             w.SetScripts({GameDataScript{"vls_Script_x", GameDataCodeRef::None(), false}});
         },
         "SCPT script \"vls_Script_x\": no code given"},
        {"unknown GLOB unit",
         [](CGameDataWriter& w) {
             // The first reference is valid, which shows that the number in the message is the
             // position in the list, counted from 0.
             w.SetGlobalInit({GameDataCodeRef::Unit("a"), GameDataCodeRef::Unit("zz")});
         },
         "GLOB entry 1: unknown code unit \"zz\""},
        {"VLEN id outside the table", [](CGameDataWriter& w) { w.SetGameEnd({GameDataCodeRef::Id(2)}); },
         "VLEN entry 0: code id 2 is outside the compiled-code table of 2 units"},
        {"CodeId of an unknown name", [](CGameDataWriter& w) { EXPECT_EQ(w.CodeId("nope"), -1); },
         "unknown code unit \"nope\""},
        {"duplicate unit",
         [](CGameDataWriter& w) {
             w.SetCodeUnits({"a", "b", "a"});
         },
         "code unit \"a\" appears twice"},
    };
    for (const Case& c : cases)
    {
        CGameDataWriter writer;
        // Comes before the case's own call, so that the duplicate case can replace the list.
        writer.SetCodeUnits({"a", "b"});
        c.set(writer);
        // CodeId() answers -1 for an unknown name at once, but the writer remembers it, so the
        // build still fails with a message.
        const std::string error = BuildError(writer);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
}

TEST(GameDataWriterCode, NumericIdsPassUncheckedWithoutATable)
{
    CGameDataWriter writer;
    // Without a list of units there is no size to check against, so the number goes into the file
    // as given.
    writer.SetGlobalInit({GameDataCodeRef::Id(1000)});
    const std::vector<uint8_t> image = writer.Build();
    EXPECT_EQ(ImageU32(image, DataOf(writer, "GLOB") + 4), 1000u);
}

// ---- TPAG and TXTR ----------------------------------------------------------------------------

TEST(GameDataWriterTextures, EntriesAndPagesLayout)
{
    CGameDataWriter writer;
    EXPECT_EQ(writer.AddTexturePage({1, 0, {0x89, 'P', 'N', 'G', 1}}), 0);
    // A page without image bytes. It still gets an index and a record, with a length and a data
    // offset of 0.
    EXPECT_EQ(writer.AddTexturePage({0, 7, {}}), 1);
    writer.AddTexturePageEntry({"sprite", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1});
    writer.AddTexturePageEntry({"font", -1, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0});
    const std::vector<uint8_t> image = writer.Build();

    const uint32_t tpag = DataOf(writer, "TPAG");
    // The count and two offsets take 12 bytes. An entry has eleven 16-bit fields, 22 bytes, and is
    // padded to 24.
    EXPECT_EQ(ImageU32(image, tpag - 4), 12u + 2 * 24);
    EXPECT_EQ(ImageU32(image, tpag), 2u);
    const uint32_t sprite = ImageU32(image, tpag + 4);
    EXPECT_EQ(sprite, tpag + 12);
    EXPECT_EQ(sprite, writer.TexturePageEntryOffset("sprite"));
    EXPECT_EQ(ImageU32(image, tpag + 8), sprite + 24);
    // The first ten fields were given as 1 to 10, so a field's value is its position plus one. The
    // eleventh is the page index, 1.
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(ImageI16(image, sprite + 2 * i), i == 10 ? 1 : i + 1) << "field " << i;
    // The field is signed: -1 is read back as -1.
    EXPECT_EQ(ImageI16(image, sprite + 24), -1);
    EXPECT_EQ(ImageI16(image, sprite + 24 + 20), 0);

    const uint32_t txtr = DataOf(writer, "TXTR");
    EXPECT_EQ(ImageU32(image, txtr), 2u);
    const uint32_t page0 = ImageU32(image, txtr + 4);
    const uint32_t page1 = ImageU32(image, txtr + 8);
    EXPECT_EQ(page0, txtr + 12);
    EXPECT_EQ(page1, page0 + 16);
    EXPECT_EQ(ImageU32(image, page0), 1u);
    EXPECT_EQ(ImageU32(image, page0 + 8), 5u);
    const uint32_t blob = ImageU32(image, page0 + 12);
    // Image data comes after the last page record, so the first page's data is not next to its own
    // record.
    EXPECT_EQ(blob, page1 + 16);
    EXPECT_EQ(image[blob], 0x89);
    EXPECT_EQ(image[blob + 4], 1);
    EXPECT_EQ(ImageU32(image, page1 + 4), 7u);
    EXPECT_EQ(ImageU32(image, page1 + 8), 0u);
    EXPECT_EQ(ImageU32(image, page1 + 12), 0u);
    // TPAG precedes TXTR, and TXTR comes after STRG.
    EXPECT_LT(writer.ChunkOffset("TPAG"), writer.ChunkOffset("TXTR"));
}

TEST(GameDataWriterTextures, PagesWithoutEntriesStillWriteTpag)
{
    CGameDataWriter writer;
    writer.AddTexturePage({0, 0, {1}});
    const std::vector<uint8_t> image = writer.Build();
    // A page alone brings in TPAG with a count of 0, although no entry was added.
    EXPECT_EQ(ImageTags(image), (std::vector<std::string>{"TPAG", "TXTR"}));
    EXPECT_EQ(ImageU32(image, DataOf(writer, "TPAG")), 0u);
}

TEST(GameDataWriterTextures, ReferencesFromOtherChunksResolveToTheEntry)
{
    CGameDataWriter writer;
    writer.AddTexturePage({0, 0, {1}});
    writer.AddTexturePageEntry({"frame", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
    CGameDataBlock sprites;
    sprites.U32(1);
    // Refers to the label before it is set on the next line. The word is filled in by Build(), so
    // a block may point forwards.
    sprites.LabelRef("my.sprite", "SPRT");
    sprites.Label("my.sprite");
    sprites.String(std::string("spr"), "SPRT sprite");
    // The text is no part of the output; it tells an error message who made the reference, as the
    // listing test shows.
    sprites.EntryRef("frame", "SPRT sprite \"spr\"");
    writer.AddRawChunk("SPRT", sprites);
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "SPRT");
    // The count and the reference take 8 bytes, so the label lies at 8 and the stored offset is a
    // position in the file, not in the block.
    EXPECT_EQ(ImageU32(image, d + 4), d + 8);
    EXPECT_EQ(writer.LabelOffset("my.sprite"), d + 8);
    ExpectStringRef(image, d + 8, "spr");
    EXPECT_EQ(ImageU32(image, d + 12), writer.TexturePageEntryOffset("frame"));
}

TEST(GameDataWriterTextures, ListingMistakesNameTheEntry)
{
    // listing is passed to ListTexturePageEntries(), reference is a name used by a SPRT chunk or
    // null for none, and page is the page index given to entry b.
    struct Case
    {
        const char* what;
        std::vector<std::string> listing;
        const char* reference;
        int16_t page;
        const char* expected;
    } cases[] = {
        {"listed twice", {"a", "b", "a"}, nullptr, 0, "TPAG lists texture-page entry \"a\" twice"},
        {"referenced, not listed",
         {"a"},
         "b",
         0,
         "SPRT sprite \"s\" refers to texture-page entry \"b\", which TPAG does not list"},
        {"referenced, never added",
         {"a", "b"},
         "c",
         0,
         "SPRT sprite \"s\" refers to texture-page entry \"c\", which was never added"},
        {"listed, never added",
         {"a", "b", "d"},
         nullptr,
         0,
         "TPAG lists texture-page entry \"d\", which was never added"},
        {"page outside", {"a", "b"}, nullptr, 1, "texture-page entry \"b\" names page 1 but there are 1 pages"},
    };
    for (const Case& c : cases)
    {
        CGameDataWriter writer;
        // One page exists, so 0 is the sole valid index and the last case's 1 lies just outside.
        writer.AddTexturePage({0, 0, {1}});
        writer.AddTexturePageEntry({"a", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
        writer.AddTexturePageEntry({"b", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, c.page});
        writer.ListTexturePageEntries(c.listing);
        if (c.reference != nullptr)
        {
            CGameDataBlock block;
            block.EntryRef(c.reference, "SPRT sprite \"s\"");
            writer.AddRawChunk("SPRT", block);
        }
        const std::string error = BuildError(writer);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
}

TEST(GameDataWriterTextures, ExplicitListingSetsTheTpagOrder)
{
    CGameDataWriter writer;
    writer.AddTexturePage({0, 0, {1}});
    writer.AddTexturePageEntry({"a", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
    writer.AddTexturePageEntry({"b", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
    // The reverse of the order in which the entries were added, so the result shows which of the
    // two orders the table follows.
    writer.ListTexturePageEntries({"b", "a"});
    const std::vector<uint8_t> image = writer.Build();
    const uint32_t d = DataOf(writer, "TPAG");
    EXPECT_EQ(ImageU32(image, d + 4), writer.TexturePageEntryOffset("b"));
    EXPECT_EQ(ImageU32(image, d + 8), writer.TexturePageEntryOffset("a"));
}

TEST(GameDataWriterTextures, DuplicateEntryNamesAndLabelsFail)
{
    CGameDataWriter writer;
    writer.AddTexturePage({0, 0, {1}});
    writer.AddTexturePageEntry({"a", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
    // The second entry with the same name is not dropped or merged, even though its fields are
    // equal to the first one's.
    writer.AddTexturePageEntry({"a", 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0});
    EXPECT_NE(BuildError(writer).find("texture-page entry \"a\" is added twice"), std::string::npos);

    CGameDataWriter labels;
    CGameDataBlock block;
    block.Label("x");
    block.LabelRef("y", "DAFL");
    labels.AddRawChunk("DAFL", block);
    // The same block under a second tag sets label "x" again, since labels are shared by the whole
    // file and not kept per chunk.
    labels.AddRawChunk("HELP", block);
    const std::string error = BuildError(labels);
    // Both mistakes are expected in the one message, so Build() goes on after the first problem
    // and reports them together.
    EXPECT_NE(error.find("label \"x\" is set twice"), std::string::npos) << error;
    EXPECT_NE(error.find("DAFL refers to label \"y\", which is not set"), std::string::npos) << error;
}
