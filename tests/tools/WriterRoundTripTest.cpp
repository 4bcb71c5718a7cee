// Write with the writer, load with the runner's own loaders, compare: every
// chunk the runner can load today reads back as it was described.
#include "tools/gamedata/GameDataWriter.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "tools/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{

// The fake texture table: ids start at 70 so that they differ from page numbers.
constexpr int32_t kFirstTextureId = 70;
// The bytes of each created texture in call order: index i belongs to id kFirstTextureId + i.
std::vector<std::vector<uint8_t>> g_Textures;
// Each value call as an (id, value) pair, repeats included, so the size also tells how many calls
// were made.
std::vector<std::pair<int32_t, uint32_t>> g_TextureValues;

// The id is worked out after the append: the first call sees a size of 1 and returns 70 + 1 - 1 =
// 70. Null data is stored as an empty vector, so it still takes a place and later ids stay in step
// with the indices.
int32_t CreateTexture(const uint8_t* data, uint32_t size, uint32_t /*flags*/)
{
    g_Textures.emplace_back(data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
    return kFirstTextureId + static_cast<int32_t>(g_Textures.size()) - 1;
}

void SetTextureValue(int32_t id, uint32_t value)
{
    g_TextureValues.emplace_back(id, value);
}

// The context must be the vector that Install passes, since the cast is unchecked. The chunk is
// copied, and its dataOffset counts from the start of the image.
bool CollectChunk(const GameDataChunk& chunk, void* context)
{
    static_cast<std::vector<GameDataChunk>*>(context)->push_back(chunk);
    return true;
}

// The writer, image and chunk list are new for each test, but the runner keeps its loaded data in
// globals. SetUp and TearDown therefore both put those globals back, so that no test depends on
// what ran before it.
class WriterRoundTrip : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GameHeader_Reset();
        GameHeader_Services() = {};
        g_RunnerOptions.windowed = false;
        Variable_InitTables(0, 0);
        Options_SetDefaults();
        g_Textures.clear();
        g_TextureValues.clear();
        // The two fakes stand in for the graphics side: loading a page only logs its bytes and its
        // value, and the tests compare those logs.
        const GameDataTextureServices textures = {CreateTexture, SetTextureValue};
        GameData_SetTextureServices(&textures);
    }

    void TearDown() override
    {
        GameData_SetTextureServices(nullptr);
        GameData_FreeTextures();
        Script_Free();
        Language_Free();
        Options_Free();
        GameDataCode_Free();
        GameHeader_Reset();
        Builtin_FreeAll();
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        // The global points into m_image, which is destroyed with the fixture. It is cleared last,
        // so the free calls above still run with the image in place.
        g_GameDataImage = {nullptr, 0};
    }

    // Builds the image, installs it and finds its chunks with the runner's
    // own container check and walk.
    void Install()
    {
        // The new image replaces the old one, so a pointer a loader took from an earlier build is
        // no longer valid. Tests that call Install in a loop must load again after each call.
        m_image = m_writer.Build();
        g_GameDataImage = {m_image.data(), static_cast<uint32_t>(m_image.size())};
        ASSERT_TRUE(GameData_CheckContainer(m_image.data(), static_cast<uint32_t>(m_image.size()), "game.unx"));
        // The callback only appends. Without this, a second Install would leave the old chunks in
        // front and Chunk would return an outdated offset.
        m_chunks.clear();
        ASSERT_TRUE(
            GameData_WalkChunks(m_image.data(), static_cast<uint32_t>(m_image.size()), CollectChunk, &m_chunks));
    }

    // Returns the first chunk with this tag. When there is none, it records a failure without
    // ending the test and returns a zeroed chunk.
    GameDataChunk Chunk(const std::string& tag)
    {
        for (const GameDataChunk& chunk : m_chunks)
        {
            if (tag == chunk.tag)
                return chunk;
        }
        ADD_FAILURE() << "no chunk " << tag;
        return {};
    }

    CGameDataWriter m_writer;
    std::vector<uint8_t> m_image;
    std::vector<GameDataChunk> m_chunks;
};

} // namespace

TEST_F(WriterRoundTrip, TheRunnersWalkSeesTheChunksAsWritten)
{
    m_writer.SetHeader({});
    m_writer.SetOptions({});
    m_writer.SetVariables(GameDataVariables::Compiled(1, 2));
    // A chunk handed over as plain bytes must take its place in the walk like the ones the writer
    // encodes itself.
    m_writer.AddRawChunk("DAFL", std::vector<uint8_t>{1, 2, 3});
    Install();
    // ImageTags steps through the file by the stored lengths alone, which gives a second list,
    // independent of the runner's walk, to compare with.
    const std::vector<std::string> tags = ImageTags(m_image);
    ASSERT_EQ(m_chunks.size(), tags.size());
    for (size_t i = 0; i < tags.size(); i++)
    {
        EXPECT_EQ(tags[i], m_chunks[i].tag);
        // The runner's offset names the first data byte, the writer's the start of the tag, hence
        // the 8 between them. The length is the word 4 bytes after the tag.
        EXPECT_EQ(m_chunks[i].dataOffset, m_writer.ChunkOffset(tags[i]) + 8);
        EXPECT_EQ(m_chunks[i].length, ImageU32(m_image, m_writer.ChunkOffset(tags[i]) + 4));
    }
}

TEST_F(WriterRoundTrip, HeaderOfTheNewestFormat)
{
    GameDataHeader header;
    header.debugByte = 0;
    header.gameName = "Round";
    header.configurationName = "Trip";
    header.lastInstanceId = 100050;
    header.lastTileId = 10000020;
    header.gameId = 31337;
    header.identifier = {9, 8, 7, 6};
    header.projectName = "round_trip";
    header.windowWidth = 480;
    header.windowHeight = 270;
    header.windowFlags = 0x42;
    header.displayName = "Round Trip";
    // The two 32-bit halves differ, so swapped halves or a zeroed upper half would show in the
    // comparison below.
    header.value104 = 0xFFFFFFFF80000001ull;
    // The shift is done on a 64-bit one because the feature mask is 64 bits wide.
    // GameHeader_UsesPhysics must then find the same bit.
    header.featureMask = 1ull << kHeaderFeaturePhysicsBit;
    header.value120 = 12;
    header.debuggerPort = 6600;
    // Descending on purpose: a reader that sorted the rooms or returned their positions would give
    // 0, 1 and fail.
    header.roomOrder = {1, 0};
    header.gameSpeed = 50.0f;
    m_writer.SetHeader(header);
    Install();

    const GameDataChunk chunk = Chunk("GEN8");
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));
    const GameHeaderInfo& info = GameHeader_Get();
    EXPECT_EQ(info.debugByte, 0);
    // The test never sets a format or a major version, so 17 and 2 are the defaults of
    // GameDataHeader as the runner reads them.
    EXPECT_EQ(GameData_FormatVersion(), 17);
    EXPECT_TRUE(GameData_IsMajorVersion2());
    EXPECT_STREQ(GameHeader_ConfigName(), "Trip");
    EXPECT_STREQ(GameHeader_ProjectName(), "round_trip");
    EXPECT_STREQ(GameHeader_DisplayName(), "Round Trip");
    EXPECT_EQ(info.lastInstanceId, 100050);
    EXPECT_EQ(info.lastTileId, 10000020);
    EXPECT_EQ(GameHeader_GameId(), 31337);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(info.uniqueId[i], header.identifier[i]);
    EXPECT_EQ(info.windowWidth, 480);
    EXPECT_EQ(info.windowHeight, 270);
    EXPECT_EQ(info.windowFlags, 0x42);
    EXPECT_EQ(info.value104, header.value104);
    EXPECT_EQ(GameHeader_FeatureMask(), header.featureMask);
    EXPECT_TRUE(GameHeader_UsesPhysics());
    EXPECT_EQ(info.value120, 12);
    EXPECT_EQ(GameHeader_DebuggerPort(), 6600);
    ASSERT_EQ(GameHeader_RoomOrderCount(), 2);
    EXPECT_EQ(GameHeader_RoomOrderAt(0), 1);
    EXPECT_EQ(GameHeader_RoomOrderAt(1), 0);
    EXPECT_EQ(GameHeader_GameSpeed(), 50.0f);
}

TEST_F(WriterRoundTrip, HeaderRoomOrderOfEveryFormat)
{
    // The room order must be found in each of these formats, whatever else the header holds.
    // Format 17 is left to the test above.
    for (const uint8_t format : {7, 8, 9, 10, 11, 12, 13, 14, 16})
    {
        GameDataHeader header;
        header.formatVersion = format;
        header.roomOrder = {3, 4};
        header.windowWidth = 640;
        // A format 7 header is described without a project name and with major version 0.
        if (format < 8)
        {
            header.projectName.reset();
            header.majorVersion = 0;
        }
        m_writer.SetHeader(header);
        Install();
        const GameDataChunk chunk = Chunk("GEN8");
        ASSERT_TRUE(GameHeader_FirstPass(chunk)) << int(format);
        ASSERT_TRUE(GameHeader_LoadGen8(chunk)) << int(format);
        EXPECT_EQ(GameData_FormatVersion(), format);
        ASSERT_EQ(GameHeader_RoomOrderCount(), 2) << int(format);
        EXPECT_EQ(GameHeader_RoomOrderAt(0), 3) << int(format);
        EXPECT_EQ(GameHeader_RoomOrderAt(1), 4) << int(format);
        // A width of 640 is given each time, but format 7 must read back as 800: the described
        // width does not reach the runner there. From format 8 on the 640 comes back.
        EXPECT_EQ(GameHeader_Get().windowWidth, format < 8 ? 800 : 640) << int(format);
        // TearDown frees the built-ins once, after the whole loop, so each pass has to free them
        // itself before the next header is loaded.
        Builtin_FreeAll();
    }
}

TEST_F(WriterRoundTrip, OptionsOfBothLayouts)
{
    for (const bool oldLayout : {false, true})
    {
        GameDataOptions options;
        options.oldLayout = oldLayout;
        // Two flags are set for both layouts. Old rounding and copy-on-write are added only for
        // the new one, so the old layout is never asked to carry them.
        options.flags = kGameDataOptionNewAudio | kGameDataOptionErrorsEndGame |
                        (oldLayout ? 0 : kGameDataOptionOldRounding | kGameDataOptionCopyOnWrite);
        options.windowColour = 0x203040;
        options.value16 = 123;
        // Four constants go in, but the runner must count three: "@@DrawColour" sets the draw
        // colour and is not listed. The version constants set the version and stay in the list,
        // which puts "Custom" at index 2.
        options.constants = {
            {"@@DrawColour", "0xFF00FF00"}, {"VersionMajor", "3"}, {"VersionMinor", "4"}, {"Custom", "value"}};
        m_writer.SetOptions(options);
        Install();
        // Brings the options back to their defaults, so the second pass cannot succeed on values
        // left by the first.
        Options_SetDefaults();
        ASSERT_TRUE(Options_Load(Chunk("OPTN")));
        EXPECT_EQ(Options_Get().newLayout, !oldLayout);
        // The mask limits the comparison to bits that come from the file, so other bits in the
        // runner's flags do not matter.
        EXPECT_EQ(Options_Get().flags & kOptionStoredBits, options.flags) << oldLayout;
        EXPECT_FALSE(Options_ShowsCursor());
        EXPECT_TRUE(Options_UsesNewAudio());
        EXPECT_EQ(Options_WindowColour(), 0x203040u);
        // The same value sits at a different place in each layout: byte 20 in the old one, byte 16
        // in the new one.
        EXPECT_EQ(Options_StoredWord(!oldLayout, oldLayout ? 20 : 16), 123);
        EXPECT_EQ(Options_DrawColour(), 0xFF00FF00u);
        EXPECT_EQ(Options_VersionMajor(), 3);
        EXPECT_EQ(Options_VersionMinor(), 4);
        ASSERT_EQ(Options_ConstantCount(), 3);
        EXPECT_STREQ(Options_ConstantName(2), "Custom");
        EXPECT_STREQ(Options_ConstantValue(2), "value");
    }
}

TEST_F(WriterRoundTrip, Languages)
{
    GameDataLanguages languages;
    languages.keys = {"greeting", "farewell"};
    // Strings are matched to keys by position, so "Bye" belongs to "farewell". The second language
    // lacks a region and its second string, and both must come back as null, not as empty text.
    languages.languages = {{"English", "GB", {"Hello", "Bye"}}, {"Norsk", std::nullopt, {"Hei", std::nullopt}}};
    m_writer.SetLanguages(languages);
    Install();
    ASSERT_TRUE(Language_Load(Chunk("LANG")));
    ASSERT_EQ(Language_Count(), 2);
    ASSERT_EQ(Language_KeyCount(), 2);
    EXPECT_EQ(Language_Current(), 0);
    EXPECT_STREQ(Language_KeyName(1), "farewell");
    EXPECT_STREQ(Language_Get(0)->name, "English");
    EXPECT_STREQ(Language_Get(0)->region, "GB");
    EXPECT_STREQ(Language_String(0, 1), "Bye");
    EXPECT_STREQ(Language_Get(1)->name, "Norsk");
    EXPECT_EQ(Language_Get(1)->region, nullptr);
    EXPECT_STREQ(Language_String(1, 0), "Hei");
    EXPECT_EQ(Language_String(1, 1), nullptr);
}

TEST_F(WriterRoundTrip, StringTableAndReferencesAgree)
{
    // Added before the header is described, so it takes index 0 and the game name follows at index
    // 1.
    m_writer.AddString("byte code text");
    GameDataHeader header;
    header.gameName = "named";
    // With no project name the game name is the only text the header adds, which makes the
    // expected count 2.
    header.projectName.reset();
    m_writer.SetHeader(header);
    Install();
    ASSERT_TRUE(Strings_FirstPass(Chunk("STRG")));
    ASSERT_EQ(Strings_Count(), 2);
    uint32_t length = 0;
    EXPECT_STREQ(Strings_Get(0, &length), "byte code text");
    // The length leaves out the terminating NUL: "byte code text" has 14 characters.
    EXPECT_EQ(length, 14u);
    const char* name = Strings_Get(1, &length);
    EXPECT_STREQ(name, "named");
    EXPECT_EQ(length, 5u);
    // The record's reference and the table name the same bytes.
    EXPECT_EQ(name, reinterpret_cast<const char*>(m_image.data() + ImageU32(m_image, Chunk("GEN8").dataOffset + 4)));
}

TEST_F(WriterRoundTrip, VariablesOfACompiledGame)
{
    // Only the counts are given, with no variable records, so the runner must report 163 and 170
    // while its table of user variables stays empty.
    m_writer.SetVariables(GameDataVariables::Compiled(163, 170));
    Install();
    ASSERT_TRUE(VARI_LoadLayout(Chunk("VARI"), true));
    EXPECT_EQ(VARI_GlobalCount(), 163);
    EXPECT_EQ(VARI_InstanceCount(), 170);
    EXPECT_EQ(VARI_LocalCount(), 0);
    EXPECT_EQ(Variable_UserCount(), 0);
}

TEST_F(WriterRoundTrip, VariableRecordsOfBothLayouts)
{
    for (const bool newLayout : {true, false})
    {
        GameDataVariables variables;
        variables.globalCount = 1;
        variables.instanceCount = 4;
        variables.maxLocals = 2;
        variables.records = {{"health", 0, 0, 0, 0}, {"speed_bonus", 0, 0, 0, 0}};
        GameDataHeader header;
        // The header's format and the layout flag given to VARI_LoadLayout must agree: 17 goes
        // with the new layout, 14 with the old.
        header.formatVersion = newLayout ? 17 : 14;
        m_writer.SetHeader(header);
        m_writer.SetVariables(variables);
        Install();
        // Starts each pass with empty tables, so a name found below was registered by this load
        // and not by an earlier one.
        Variable_InitTables(0, 0);
        ASSERT_TRUE(VARI_LoadLayout(Chunk("VARI"), newLayout)) << newLayout;
        // For the old layout only a successful load is checked. For the new one the names must
        // also have ids in the user range; the exact ids are left open.
        if (newLayout)
        {
            EXPECT_GE(Variable_FindUserId("health"), kUserVariableIdBase);
            EXPECT_GE(Variable_FindUserId("speed_bonus"), kUserVariableIdBase);
            EXPECT_EQ(VARI_InstanceCount(), 4);
            EXPECT_EQ(VARI_LocalCount(), 2);
        }
        GameDataCode_Free();
    }
}

TEST_F(WriterRoundTrip, CodeScriptsAndCodeLists)
{
    // The position in this list is the code id: the object event is 0, scr_b 1, scr_a 2 and the
    // global script 3. The scripts below are given in another order, so a script slot cannot pass
    // for a code id.
    m_writer.SetCodeUnits({"vls_Object_obj_Create_0", "vls_Script_scr_b", "vls_Script_scr_a", "vls_GlobalScript_g"});
    m_writer.SetCodeFromUnits();
    m_writer.SetScripts({GameDataScript{"vls_Script_scr_a", GameDataCodeRef::Unit("vls_Script_scr_a"), true},
                         std::nullopt,
                         GameDataScript{"vls_Script_scr_b", GameDataCodeRef::Unit("vls_Script_scr_b"), false}});
    m_writer.SetGlobalInit({GameDataCodeRef::Unit("vls_GlobalScript_g")});
    m_writer.SetGameEnd({GameDataCodeRef::Unit("vls_Script_scr_b"), GameDataCodeRef::Unit("vls_Object_obj_Create_0")});
    m_writer.SetFunctions({});
    Install();

    ASSERT_TRUE(Code_FirstPassVersion(Chunk("CODE"), 17));
    EXPECT_TRUE(Code_ChunkPresent());
    ASSERT_TRUE(Code_LoadLayout(Chunk("CODE"), true));
    const GameDataChunk scripts = Chunk("SCPT");
    // Script_Load takes pointers and sizes instead of a chunk: first the chunk's own data, then
    // the whole image, whose start is the base for file offsets.
    ASSERT_TRUE(Script_Load(m_image.data() + scripts.dataOffset, static_cast<int32_t>(scripts.length), m_image.data(),
                            static_cast<int64_t>(m_image.size())));
    ASSERT_EQ(Script_Count(), 3);
    EXPECT_STREQ(Script_GetNameRaw(0), "vls_Script_scr_a");
    // The true in the description sets the top bit over the code id: 0x80000000 | 2. The second
    // script has false and keeps a plain 1.
    EXPECT_EQ(Script_Get(0)->codeId, static_cast<int32_t>(0x80000002u));
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_STREQ(Script_GetNameRaw(2), "vls_Script_scr_b");
    EXPECT_EQ(Script_Get(2)->codeId, 1);
    // The script is found without its "vls_Script_" prefix, and the result is 100000 plus its
    // slot. The empty slot counts, so scr_b is 2 and not 1.
    EXPECT_EQ(Script_FindByName("scr_b"), 100002);

    ASSERT_TRUE(GlobalInit_Load(Chunk("GLOB")));
    ASSERT_TRUE(GameEnd_Load(Chunk("VLEN")));
    ASSERT_EQ(GameEnd_Count(), 2);
    // The list keeps the order it was given in: scr_b with id 1 comes before the object event with
    // id 0.
    EXPECT_EQ(GameEnd_CodeId(0), 1);
    EXPECT_EQ(GameEnd_CodeId(1), 0);
    ASSERT_TRUE(Function_LoadReferencesLayout(Chunk("FUNC"), true));
}

TEST_F(WriterRoundTrip, FunctionReferencesAndCodeLocals)
{
    m_writer.SetCodeUnits({"vls_Script_helper"});
    m_writer.SetScripts({GameDataScript{"vls_Script_helper", GameDataCodeRef::Unit("vls_Script_helper"), false}});
    GameDataFunctions functions;
    functions.functions = {{"vls_Script_helper", 0, 0}};
    // Each local is an index and a name, grouped under the code unit that owns it.
    functions.codeLocals = {{"vls_Script_helper", {{0, "i"}, {1, "total"}}}};
    m_writer.SetFunctions(functions);
    m_writer.SetCodeFromUnits();
    Install();
    Wire_FunctionLookupHooks(); // the registry finds functions among the scripts
    ASSERT_TRUE(Code_FirstPassVersion(Chunk("CODE"), 17));
    const GameDataChunk scripts = Chunk("SCPT");
    ASSERT_TRUE(Script_Load(m_image.data() + scripts.dataOffset, static_cast<int32_t>(scripts.length), m_image.data(),
                            static_cast<int64_t>(m_image.size())));
    // This load comes last because the function is looked up among the scripts, so both the hooks
    // and the script table have to be in place.
    EXPECT_TRUE(Function_LoadReferencesLayout(Chunk("FUNC"), true));
}

TEST_F(WriterRoundTrip, TexturePagesAndEntries)
{
    // The fake decodes nothing, so a few bytes will do. They must come back unchanged, with
    // nothing added or cut off.
    const std::vector<uint8_t> first = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A};
    m_writer.AddTexturePage({1, 0, first});
    m_writer.AddTexturePage({0, 5, {'f', 'i', 'o', 'q'}});
    // The last number is the page: hero lies on page 1 and font on page 0, the reverse of the
    // order they are added in, so an entry's own position cannot pass for its page.
    m_writer.AddTexturePageEntry({"hero", 2, 4, 16, 24, 1, 0, 16, 24, 18, 24, 1});
    m_writer.AddTexturePageEntry({"font", 0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0});
    Install();
    // The entries have to be remembered before the textures load, because that load writes the new
    // texture ids into them.
    GameData_RememberTexturePageEntries(Chunk("TPAG"));
    ASSERT_TRUE(GameData_LoadTextures(Chunk("TXTR")));

    ASSERT_EQ(GameData_TexturePageCount(), 2);
    ASSERT_EQ(g_Textures.size(), 2u);
    EXPECT_EQ(g_Textures[0], first);
    EXPECT_EQ(g_Textures[1], (std::vector<uint8_t>{'f', 'i', 'o', 'q'}));
    EXPECT_EQ(GameData_TexturePageId(0), kFirstTextureId);
    EXPECT_EQ(GameData_TexturePageId(1), kFirstTextureId + 1);
    // Only the second page has a non-zero value, 5, and only that page may lead to a value call.
    ASSERT_EQ(g_TextureValues.size(), 1u);
    EXPECT_EQ(g_TextureValues[0], std::make_pair(kFirstTextureId + 1, 5u));

    // Each listed entry's page index now holds its page's texture id; the
    // other fields are untouched.
    const uint32_t hero = m_writer.TexturePageEntryOffset("hero");
    const uint32_t font = m_writer.TexturePageEntryOffset("font");
    // The load changes m_image itself, so the test reads the image again: hero's page 1 has become
    // 71 and font's page 0 has become 70.
    EXPECT_EQ(ImageI16(m_image, hero + kTexturePageEntryPageOffset), kFirstTextureId + 1);
    EXPECT_EQ(ImageI16(m_image, font + kTexturePageEntryPageOffset), kFirstTextureId);
    // Fields are two bytes each, so offset 2 is the second number given for hero, 4, and offset 16
    // is the ninth, 18.
    EXPECT_EQ(ImageI16(m_image, hero + 2), 4);
    EXPECT_EQ(ImageI16(m_image, hero + 16), 18);
}

TEST_F(WriterRoundTrip, OldFormatCodeIsConvertedWhereTheWriterPutIt)
{
    GameDataHeader header;
    header.formatVersion = 14;
    m_writer.SetHeader(header);
    GameDataCode code;
    GameDataCodeEntry entry;
    entry.name = "old_unit";
    // Two instructions of the older set without operands: kinds 1 and 17.
    entry.byteCode = {0, 0, 0, 0x01, 0, 0, 0, 0x11};
    code.entries = {entry};
    m_writer.SetCode(code);
    Install();
    ASSERT_TRUE(Code_LoadLayout(Chunk("CODE"), false));
    // The chunk data begins with the entry count, and the word after it is the offset of the first
    // entry's record.
    const uint32_t at = ImageU32(m_image, Chunk("CODE").dataOffset + 4);
    EXPECT_EQ(ImageU32(m_image, at + 4), 8u);
    // In this format the byte code follows the name and the length inside the record. The kind is
    // the top byte of each little-endian word: 1 must have become 5 with the other bits still
    // zero, and 17 must have become 21.
    EXPECT_EQ(ImageU32(m_image, at + 8), 5u << 24);
    EXPECT_EQ(ImageU32(m_image, at + 12) >> 24, 21u);
}
