// The two passes over the chunks: the container rule, the dispatcher table,
// the progress line, and truncated or corrupt images.
#include "Files/Base/Console.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Option/Options.h"
#include "Files/Run/CommandLine.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "support/CapturingConsole.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The main console and the quiet console, each captured.
struct ConsoleCapture
{
    CapturingConsole main;
    CapturingConsole quiet;
    // Both old pointers are read by the member initialisers, before the constructor body replaces
    // them, so captures may be nested: each puts back what it found.
    tagIConsole* savedMain = g_pConsole;
    tagIConsole* savedQuiet = g_pStartupConsole;
    ConsoleCapture()
    {
        g_pConsole = &main;
        g_pStartupConsole = &quiet;
    }
    ~ConsoleCapture()
    {
        g_pConsole = savedMain;
        g_pStartupConsole = savedQuiet;
    }
};

// Overwrites four bytes with the value, lowest byte first: 12 becomes 0C 00 00 00. The bytes must
// already exist, because the vector does not grow here.
void SetWord(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = uint8_t(value >> (8 * i));
}

uint32_t ReadWord(const std::vector<uint8_t>& image, size_t at)
{
    return uint32_t(image[at]) | (uint32_t(image[at + 1]) << 8) | (uint32_t(image[at + 2]) << 16) |
           (uint32_t(image[at + 3]) << 24);
}

// Appends a chunk (any tag, any length) and fixes the FORM length.
void AppendChunk(std::vector<uint8_t>& image, const char* tag, const std::vector<uint8_t>& data)
{
    image.insert(image.end(), tag, tag + 4);
    const size_t at = image.size();
    image.resize(at + 4);
    SetWord(image, at, uint32_t(data.size()));
    image.insert(image.end(), data.begin(), data.end());
    // The FORM length counts what follows the 8-byte container head. A four-byte STAT chunk on an
    // empty container makes 8 + 4 + 4 + 4 = 20 bytes, so 12 is written.
    SetWord(image, 4, uint32_t(image.size() - 8));
}

std::vector<uint8_t> EmptyContainer()
{
    return {'F', 'O', 'R', 'M', 0, 0, 0, 0};
}

// The header plus whatever chunks the case appends.
std::vector<uint8_t> HeaderImage()
{
    CGameDataWriter writer;
    writer.SetHeader(GameDataHeader());
    return writer.Build();
}

class GameDataPassTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedAudio = g_RunnerOptions.audioOn;
        g_RunnerOptions.audioOn = true;
        GameHeader_Reset();
        Variable_InitTables(0, 0);
    }

    void TearDown() override
    {
        // Being the first local, the capture is destroyed after the last reset, and the real
        // consoles come back then.
        ConsoleCapture quiet; // the resets log their work
        GameData_FreeTextures();
        GameDataCode_Free();
        GameHeader_Reset();
        Options_Free();
        Script_Init();
        Builtin_FreeAll();
        Variable_FreeTables();
        FrameTimer_Init(&g_GameTimer, 0);
        // The bytes belong to a vector in the test body, which is already destroyed, so the
        // pointer must not reach the next test.
        g_GameDataImage = {nullptr, 0};
        g_RunnerOptions.audioOn = m_savedAudio;
    }

    // Hands over the vector's own bytes, not a copy, so the vector must not be resized while the
    // image is loaded.
    bool MainPass(std::vector<uint8_t>& image) { return LoadGameData(image.data(), uint32_t(image.size())); }

    bool m_savedAudio = false;
};

// ---- The dispatcher, one table of cases ---------------------------------------------------

struct DispatchCase
{
    const char* name;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks;
    bool audioOn;
    bool result;
    std::vector<const char*> mainHas; // lines the main console holds, in order
    std::vector<const char*> quietHas;
    std::vector<const char*> nowhere; // text neither console holds
};

// Read as one little-endian word this is 0x04030201, or 67305985, a count no small chunk can hold.
// EXTN and TMLN take their first word as the count and fail on it. SEQN and ACRV fail because four
// bytes end before their count, which is why their good rows have eight.
const std::vector<uint8_t> kFour = {1, 2, 3, 4};

// The tag as the number the unknown-chunk message prints, first letter in the lowest byte: "ZZZZ"
// is 0x5A5A5A5A, printed as 1515870810.
int32_t TagNumber(const char* tag)
{
    return int32_t(uint32_t(uint8_t(tag[0])) | (uint32_t(uint8_t(tag[1])) << 8) | (uint32_t(uint8_t(tag[2])) << 16) |
                   (uint32_t(uint8_t(tag[3])) << 24));
}

// Runs each row through the main pass on a new image, then checks the answer and the text of both
// consoles. A failed chunk turns the answer false without ending the walk: the row with ZZZZ still
// expects NINE's message after it.
TEST_F(GameDataPassTest, DispatchesEveryChunkByItsTag)
{
    // Kept in a named string because a row below stores its c_str(); a temporary would be gone
    // before the loop reads it.
    const std::string unknown = "unknown Chunk ZZZZ:" + std::to_string(TagNumber("ZZZZ")) + "\n";
    const DispatchCase cases[] = {
        {"a chunk of length 0 is not loaded", {{"SPRT", {}}, {"STAT", kFour}}, true, true, {}, {}, {"SPRT"}},
        {"an unknown tag fails the load, later chunks still load",
         {{"ZZZZ", kFour}, {"NINE", kFour}},
         true,
         false,
         {unknown.c_str()},
         {"Process Chunk: NINE", "Nine-slice resource type not handled yet\n"},
         {}},
        {"ignored tags say nothing",
         {{"DAFL", kFour},
          {"PSPS", kFour},
          {"STAT", kFour},
          {"RASP", kFour},
          {"HELP", kFour},
          {"STRG", kFour},
          {"VARI", kFour}},
         true,
         true,
         {},
         {"Process Chunk: DAFL", "Process Chunk: HELP", "Process Chunk: VARI"},
         {"not supported", "unknown"}},
        {"NINE only writes its message",
         {{"NINE", kFour}},
         true,
         true,
         {},
         {"Nine-slice resource type not handled yet\n"},
         {"not supported"}},
        {"AGRP is skipped with audio off", {{"AGRP", kFour}}, false, true, {}, {"Process Chunk: AGRP"}, {"chunk AGRP"}},
        {"AGRP with audio on reaches its owner", {{"AGRP", {0, 0, 0, 0}}}, true, true, {}, {}, {"not supported"}},
        {"SEQN and ACRV reach the sequence and curve tables",
         {{"ACRV", {0, 0, 0, 0, 0, 0, 0, 0}}, {"SEQN", {0, 0, 0, 0, 0, 0, 0, 0}}},
         true,
         true,
         {},
         {"Process Chunk: ACRV", "Process Chunk: SEQN"},
         {"not supported", "bad game data"}},
        {"a SEQN or ACRV without its count fails the load, naming it",
         {{"SEQN", kFour}, {"ACRV", kFour}},
         true,
         false,
         {"bad game data: SEQN", "bad game data: ACRV"},
         {},
         {"not supported"}},
        {"EXTN reaches the extension table", {{"EXTN", {0, 0, 0, 0}}}, true, true, {}, {}, {"not supported"}},
        {"an EXTN whose count runs past the chunk fails the load, naming it",
         {{"EXTN", kFour}},
         true,
         false,
         {"bad game data: EXTN"},
         {},
         {"not supported"}},
        {"TMLN reaches the timeline table", {{"TMLN", {0, 0, 0, 0}}}, true, true, {}, {}, {"not supported"}},
        {"a TMLN whose count runs past the chunk fails the load, naming it",
         {{"TMLN", kFour}},
         true,
         false,
         {"bad game data: TMLN"},
         {},
         {"not supported"}},
        {"TXTR without a texture creator is not supported yet",
         {{"TPAG", {0, 0, 0, 0}}, {"TXTR", {0, 0, 0, 0}}},
         true,
         true,
         {"chunk TXTR is not supported yet\n"},
         {},
         {}},
    };
    for (const DispatchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = HeaderImage();
        for (const auto& [tag, data] : c.chunks)
            AppendChunk(image, tag, data);
        g_RunnerOptions.audioOn = c.audioOn;
        ConsoleCapture capture;
        EXPECT_EQ(MainPass(image), c.result);
        size_t from = 0;
        for (const char* line : c.mainHas)
        {
            const size_t at = capture.main.text.find(line, from);
            EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << capture.main.text;
            // The next search starts where this line was found, which checks the order. After a
            // miss the position stays, so the remaining lines are still looked for and reported.
            from = at == std::string::npos ? from : at;
        }
        from = 0;
        for (const char* line : c.quietHas)
        {
            const size_t at = capture.quiet.text.find(line, from);
            EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << capture.quiet.text;
            from = at == std::string::npos ? from : at;
        }
        for (const char* text : c.nowhere)
        {
            EXPECT_EQ(capture.main.text.find(text), std::string::npos) << text;
            EXPECT_EQ(capture.quiet.text.find(text), std::string::npos) << text;
        }
        // TearDown runs once, after the last row, so the options and built-ins a row's load may
        // have recorded are dropped here before the next load.
        Options_Free();
        Builtin_FreeAll();
    }
}

TEST_F(GameDataPassTest, ASizeThatIsNotTheFormLengthFailsTheLoadAndReadsNoChunk)
{
    std::vector<uint8_t> image = HeaderImage();
    AppendChunk(image, "NINE", kFour);
    // Taken before the extra byte: the image then has formLength + 9 bytes where the FORM length
    // needs formLength + 8.
    const uint32_t formLength = uint32_t(image.size() - 8);
    image.push_back(0);
    ConsoleCapture capture;
    EXPECT_FALSE(MainPass(image));
    const std::string expected = "Game data (unnamed) is " + std::to_string(image.size()) +
                                 " bytes but its FORM length " + std::to_string(formLength) + " needs " +
                                 std::to_string(formLength + 8) + "\n";
    EXPECT_NE(capture.main.text.find(expected), std::string::npos) << capture.main.text;
    // NINE itself is intact; its missing progress line shows that the sizes are compared before
    // the walk starts.
    EXPECT_EQ(capture.quiet.text.find("Process Chunk"), std::string::npos);
    EXPECT_FALSE(GameData_FirstPass(image.data(), uint32_t(image.size())));
}

TEST_F(GameDataPassTest, NoImageFailsBothPasses)
{
    ConsoleCapture capture;
    EXPECT_FALSE(LoadGameData(nullptr, 0));
    EXPECT_FALSE(GameData_FirstPass(nullptr, 0));
}

// The number in brackets is length / 1048576 with two decimals: 1048576 gives 1.00, and 12 gives
// 0.0000114, shown as 0.00. The container has no header chunk, so the main pass does not insist on
// one.
TEST_F(GameDataPassTest, ProcessChunkLineShowsTheLengthInMegabytes)
{
    std::vector<uint8_t> image = EmptyContainer();
    AppendChunk(image, "STAT", std::vector<uint8_t>(1048576, 0));
    AppendChunk(image, "PSPS", std::vector<uint8_t>(12, 0));
    ConsoleCapture capture;
    EXPECT_TRUE(MainPass(image));
    EXPECT_NE(capture.quiet.text.find("Process Chunk: STAT   1048576  (1.00MB)\n"), std::string::npos)
        << capture.quiet.text;
    EXPECT_NE(capture.quiet.text.find("Process Chunk: PSPS   12  (0.00MB)\n"), std::string::npos);
    EXPECT_EQ(capture.quiet.text.find("initialise everything!\n"), 0u);
}

TEST_F(GameDataPassTest, EntryWritesItsLineAndLoadsTheInstalledImage)
{
    std::vector<uint8_t> image = HeaderImage();
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    ConsoleCapture capture;
    EXPECT_TRUE(LoadGameData_Entry());
    EXPECT_EQ(capture.quiet.text.find("LoadGameData()\n"), 0u);
    EXPECT_NE(capture.quiet.text.find("Process Chunk: GEN8"), std::string::npos);
    EXPECT_TRUE(GameHeader_IsLoaded());
}

// The same ZZZZ chunk that makes the main pass fail is passed over here without a message.
TEST_F(GameDataPassTest, FirstPassReadsTheHeaderAndIgnoresOtherChunks)
{
    std::vector<uint8_t> image = HeaderImage();
    AppendChunk(image, "ZZZZ", kFour); // not the first pass's business
    ConsoleCapture capture;
    EXPECT_TRUE(GameData_FirstPass(image.data(), uint32_t(image.size())));
    EXPECT_EQ(GameHeader_DataGeneration(), kDataGenerationGen8);
    // Equal pointers: the pass installs the caller's bytes rather than a copy, so they must
    // outlive the use of the image.
    EXPECT_EQ(g_GameDataImage.base, image.data());
    EXPECT_EQ(capture.main.text.find("unknown"), std::string::npos);
}

// ---- Truncated and corrupt images --------------------------------------------------------

// A small game with a chunk for each loader that exists.
std::vector<uint8_t> SmallGame()
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"vls_Object_o_Create_0", "vls_Script_s_init"});
    writer.SetHeader(GameDataHeader());
    GameDataOptions options;
    options.constants = {{std::string("VersionMajor"), std::string("1")},
                         {std::string("@@DrawColour"), std::string("0xFF0000FF")}};
    writer.SetOptions(options);
    GameDataLanguages languages;
    languages.keys = {std::string("hello")};
    languages.languages = {{std::string("English"), std::string("en"), {std::string("Hello")}}};
    writer.SetLanguages(languages);
    writer.SetVariables(GameDataVariables::Compiled(2, 3));
    writer.SetFunctions(GameDataFunctions());
    writer.SetCodeFromUnits();
    writer.SetScripts({GameDataScript{std::string("s_init"), GameDataCodeRef::Unit("vls_Script_s_init"), false}});
    writer.SetGlobalInit({GameDataCodeRef::Unit("vls_Script_s_init")});
    writer.SetGameEnd({GameDataCodeRef::Unit("vls_Object_o_Create_0")});
    GameDataTexturePage page;
    page.blob = {1, 2, 3, 4, 5};
    writer.AddTexturePage(page);
    GameDataTexturePageEntry entry;
    entry.name = "frame";
    entry.width = 4;
    writer.AddTexturePageEntry(entry);
    writer.AddString("extra");
    return writer.Build();
}

// Ignores its arguments and returns 3 for any blob, so damaged texture bytes reach no decoder and
// creation always succeeds.
int32_t CountingCreate(const uint8_t*, uint32_t, uint32_t)
{
    return 3;
}

// Every prefix of the image, cut and with its FORM length made to agree (so
// the walk, not the container check, meets the cut), once more with the cut
// chunk's length made to agree (so its loader meets it), and images with single
// bytes changed: each pass fails or loads, and never reads outside the image
// (AddressSanitizer watches the heap copy, which has no slack).
TEST_F(GameDataPassTest, PrefixesAndFlippedBytesFailOrLoadCleanly)
{
    const std::vector<uint8_t> game = SmallGame();
    // The current services with just createTexture replaced. Without a creator TXTR is answered as
    // not supported, and the cuts would not exercise its loader.
    GameDataTextureServices textures = GameData_TextureServices();
    textures.createTexture = CountingCreate;
    GameData_SetTextureServices(&textures);
    ConsoleCapture capture;
    {
        // The undamaged game must pass both passes first; if it failed early, the damaged images
        // would stop there too and prove little.
        std::vector<uint8_t> whole = game;
        EXPECT_TRUE(GameData_FirstPass(whole.data(), uint32_t(whole.size())));
        EXPECT_TRUE(MainPass(whole)) << capture.main.text;
        Builtin_FreeAll();
        GameDataCode_Free();
    }
    auto runBoth = [&](const std::vector<uint8_t>& bytes)
    {
        // An exact-size heap copy: one byte past it is a reported overflow.
        auto* copy = new uint8_t[bytes.size() == 0 ? 1 : bytes.size()];
        memcpy(copy, bytes.data(), bytes.size());
        // Both answers are dropped on purpose: failing and loading are equally right, and the test
        // fails by a bad read or a crash.
        GameData_FirstPass(copy, uint32_t(bytes.size()));
        LoadGameData(copy, uint32_t(bytes.size()));
        // What the passes recorded is released while the bytes still exist, then the global
        // pointer is cleared, and only then is the copy deleted.
        Builtin_FreeAll();
        GameDataCode_Free();
        GameData_FreeTextures();
        g_GameDataImage = {nullptr, 0};
        delete[] copy;
    };
    // The chunk heads of the whole image, to shorten the chunk a cut falls in.
    std::vector<size_t> heads;
    for (size_t at = 8; at + 8 <= game.size(); at += 8 + ReadWord(game, at + 4))
        heads.push_back(at);
    for (size_t length = 9; length < game.size(); ++length)
    {
        std::vector<uint8_t> prefix(game.begin(), game.begin() + long(length));
        SetWord(prefix, 4, uint32_t(length - 8));
        runBoth(prefix); // the walk meets a chunk running past the end
        for (size_t head : heads)
        {
            // True while the cut lies in this chunk's data: for a head at 8 with length 20, cuts
            // 16 to 35. At most one head matches a given cut.
            if (head + 8 <= length && length < head + 8 + ReadWord(game, head + 4))
            {
                // With the head at 8 and a cut at 30, the chunk now claims 14 bytes, exactly what
                // is left, so the walk accepts it and the loader has to notice the missing data.
                SetWord(prefix, head + 4, uint32_t(length - head - 8));
                runBoth(prefix); // the chunk's own loader meets the cut
            }
        }
    }
    // Begins after the container head, since a changed FORM length would be refused before the
    // walk. The step of 5 keeps the run short and still hits each byte position of a word in turn:
    // 8, 13, 18 and 23 are 0, 1, 2 and 3 modulo 4.
    for (size_t at = 8; at < game.size(); at += 5)
    {
        std::vector<uint8_t> flipped = game;
        flipped[at] ^= 0xFF;
        runBoth(flipped);
    }
    // The services struct is local to this test and must not stay installed after it.
    GameData_SetTextureServices(nullptr);
}

} // namespace
