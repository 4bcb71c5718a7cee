/*
 * Checks how the game header chunk is read in two passes and where its values end up. A test
 * describes a header, has the writer build it into an image, installs that image and runs the
 * first pass, a main pass or both on the chunk. The results are read back through the header's
 * getters, the run settings, the frame timer and a log filled by hooks that stand in for the rooms
 * and the application surface. Nearly all of this is global state, so the fixture resets it before
 * and after each test, and tests that loop over cases also clean up between rounds.
 */
#include "Files/Runner/GameHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/IdCounters.h"
#include "Files/Code/Variables.h"
#include "Files/Graphics/Surface.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/Linux/Timing.h"
#include "tests/support/CapturingConsole.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// What the header handed to the neighbouring subsystems' hooks.
struct HookLog
{
    // Copied from the pointer the hook gets, so the log does not depend on how long the header
    // keeps its array.
    std::vector<int32_t> roomOrder;
    // Tells an empty order that was handed over from a hook that was never called.
    int32_t roomOrderCalls = 0;
    // Here and below, -1 means that the hook has not been called.
    int32_t lastInstanceId = -1;
    int32_t lastTileId = -1;
    int32_t surfaceWidth = -1;
    int32_t surfaceHeight = -1;
};
HookLog g_Hooks;

// Optional for a test, since SetUp leaves the services empty. The lambdas capture nothing and
// write to the global log.
void InstallHooks()
{
    GameHeaderServices& services = GameHeader_Services();
    services.roomSetOrder = [](const int32_t* rooms, int32_t count)
    {
        g_Hooks.roomOrder.assign(rooms, rooms + count);
        ++g_Hooks.roomOrderCalls;
    };
    services.roomSetLastInstanceId = [](int32_t id) { g_Hooks.lastInstanceId = id; };
    services.roomSetLastTileId = [](int32_t id) { g_Hooks.lastTileId = id; };
    services.applicationSurfaceSetSize = [](int32_t width, int32_t height)
    {
        g_Hooks.surfaceWidth = width;
        g_Hooks.surfaceHeight = height;
    };
}

// Low byte first: the bytes 78 56 34 12 give 0x12345678.
uint32_t LoadU32(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

// The header written by the writer, installed as the game-data image.
class GameHeaderTest : public ::testing::Test
{
  protected:
    // Clears the header, services, built-ins and hook log before the test installs anything. The
    // windowed option is cleared too, because it changes the window flags a pass stores.
    void SetUp() override
    {
        GameHeader_Reset();
        GameHeader_Services() = {};
        // The first pass registers the built-ins into an empty registry.
        Builtin_FreeAll();
        g_Hooks = {};
        g_RunnerOptions.windowed = false;
    }

    void TearDown() override
    {
        GameHeader_Reset();
        GameHeader_Services() = {};
        Builtin_FreeAll();
        Variable_SetByteCodeVersionFlag(false);
        // A header with a game speed changes this timer and SetUp does not touch it. Tests without
        // a speed expect a target of 0.0, so it must be put back here.
        FrameTimer_Init(&g_GameTimer, 0);
        g_RunnerOptions.windowed = false;
        // m_image goes away with the fixture, so the global must not keep pointing at it.
        g_GameDataImage = {nullptr, 0};
    }

    // Writes the header and installs the image; answers the header chunk.
    GameDataChunk Install(const GameDataHeader& header)
    {
        CGameDataWriter writer;
        writer.SetHeader(header);
        // A second Install in the same test replaces this buffer. A chunk from an earlier Install
        // then no longer describes the installed image.
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), static_cast<uint32_t>(m_image.size())};
        // Looked up by the header's own tag, so that a header written as GEN7 is found as well.
        const uint32_t at = writer.ChunkOffset(header.tag);
        GameDataChunk chunk = {};
        memcpy(chunk.tag, &m_image[at], 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        chunk.length = LoadU32(m_image, at + 4);
        return chunk;
    }

    // Changes the installed image in place, with the offset counted from the start of the chunk
    // data. It has to come after Install and before the pass that should see the value.
    void Patch(const GameDataChunk& chunk, uint32_t offset, uint32_t value)
    {
        GameData_StoreU32(&m_image[chunk.dataOffset + offset], value);
    }

    std::vector<uint8_t> m_image;
};

// A header with every field the tests read set to a value of its own, so that a mix-up of two
// fields shows. Tests change single fields of the copy they get. The format version stays at the
// writer's default, which the first test finds to be 17.
GameDataHeader FullHeader()
{
    GameDataHeader header;
    header.debugByte = 0;
    header.gameName = "Marsh Run";
    header.configurationName = "Release";
    header.lastInstanceId = 100123;
    header.lastTileId = 10000456;
    header.gameId = 424242;
    header.identifier = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    header.projectName = "marsh_run";
    header.majorVersion = 2;
    header.windowWidth = 320;
    header.windowHeight = 240;
    header.windowFlags = 0xC3;
    header.displayName = "Marsh Run Deluxe";
    // The low word has its top bit clear, as has that of the feature mask below, so sign extension
    // leaves both values as written.
    header.value104 = 0x0000000712345678ull;
    header.featureMask = (1ull << kHeaderFeaturePhysicsBit) | 0x5ull;
    header.value120 = 77;
    header.debuggerPort = 6510;
    header.roomOrder = {4, 0, 2};
    // 45.5 is exact in binary, so the timer's double can be compared with it directly.
    header.gameSpeed = 45.5f;
    return header;
}

// Runs both passes in their normal order, then looks for each value in the places it should reach:
// the header's getters, the run settings, the timer and the hooks.
TEST_F(GameHeaderTest, BothPassesReadBackEveryFieldAsWritten)
{
    InstallHooks();
    const GameDataChunk chunk = Install(FullHeader());
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));

    const GameHeaderInfo& info = GameHeader_Get();
    EXPECT_EQ(info.debugByte, 0);
    EXPECT_EQ(GameData_FormatVersion(), 17);
    EXPECT_TRUE(GameData_IsFormatAbove14());
    EXPECT_TRUE(Variable_ByteCodeVersionFlag());
    EXPECT_TRUE(GameData_IsMajorVersion2());
    EXPECT_EQ(GameHeader_DataGeneration(), kDataGenerationGen8);
    EXPECT_STREQ(GameHeader_ConfigName(), "Release");
    EXPECT_STREQ(GameHeader_ProjectName(), "marsh_run");
    EXPECT_STREQ(GameHeader_DisplayName(), "Marsh Run Deluxe");
    EXPECT_STREQ(g_run.Settings.pDisplayName, "Marsh Run Deluxe");
    EXPECT_EQ(GameHeader_GameId(), 424242);
    EXPECT_EQ(info.uniqueId[0], 0x11111111u);
    EXPECT_EQ(info.uniqueId[3], 0x44444444u);
    EXPECT_EQ(info.value104, 0x0000000712345678ull);
    EXPECT_EQ(GameHeader_FeatureMask(), (1ull << kHeaderFeaturePhysicsBit) | 0x5ull);
    EXPECT_TRUE(GameHeader_UsesPhysics());
    EXPECT_EQ(info.value120, 77);
    EXPECT_EQ(GameHeader_DebuggerPort(), 6510);
    EXPECT_EQ(g_run.Settings.windowWidth, 320);
    EXPECT_EQ(g_run.Settings.windowHeight, 240);
    EXPECT_EQ(g_run.GameOptionFlags, 0xC3);
    EXPECT_EQ(info.lastInstanceId, 100123);
    EXPECT_EQ(info.lastTileId, 10000456);
    ASSERT_EQ(GameHeader_RoomOrderCount(), 3);
    EXPECT_EQ(GameHeader_RoomOrderAt(0), 4);
    EXPECT_EQ(GameHeader_RoomOrderAt(1), 0);
    EXPECT_EQ(GameHeader_RoomOrderAt(2), 2);
    // An index past the end or below zero answers -1 instead of reading outside the order.
    EXPECT_EQ(GameHeader_RoomOrderAt(3), -1);
    EXPECT_EQ(GameHeader_RoomOrderAt(-1), -1);
    EXPECT_FLOAT_EQ(GameHeader_GameSpeed(), 45.5f);
    EXPECT_DOUBLE_EQ(g_GameTimer.target, 45.5);
    EXPECT_TRUE(GameHeader_IsLoaded());
    EXPECT_EQ(info.chunk.dataOffset, chunk.dataOffset);
    EXPECT_STREQ(info.gameName, "Marsh Run");

    EXPECT_EQ(g_Hooks.roomOrder, (std::vector<int32_t>{4, 0, 2}));
    EXPECT_EQ(g_Hooks.lastInstanceId, 100123);
    EXPECT_EQ(g_Hooks.lastTileId, 10000456);
    EXPECT_EQ(g_Hooks.surfaceWidth, 320);
    EXPECT_EQ(g_Hooks.surfaceHeight, 240);
}

// As the running game has it wired: the application surface takes the
// window size before it is made, and the rooms take the order and the ids.
TEST_F(GameHeaderTest, AsWiredTheHeaderReachesTheApplicationSurfaceAndTheRooms)
{
    // The real rooms and surface are changed here, not the log, so their state is saved first and
    // put back at the end.
    const ApplicationSurface savedSurface = g_ApplicationSurface;
    const int32_t savedInstanceId = Room_GetInstanceIdCounter();
    const int32_t savedTileId = Room_GetTileIdCounter();
    Wire_GameHeaderServices();
    const GameDataChunk chunk = Install(FullHeader());
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    // Checked between the passes: the size must have reached the surface after the first pass
    // alone.
    EXPECT_EQ(g_ApplicationSurface.width, 320);
    EXPECT_EQ(g_ApplicationSurface.height, FullHeader().windowHeight);
    ASSERT_TRUE(GameHeader_Load(chunk));
    EXPECT_EQ(Room_GetInstanceIdCounter(), int32_t(FullHeader().lastInstanceId));
    EXPECT_EQ(Room_GetTileIdCounter(), int32_t(FullHeader().lastTileId));
    ASSERT_EQ(Room_OrderCount(), 3);
    // Leaves the rooms without an order, so that the three rooms of this header do not carry over
    // into later tests.
    Room_SetOrder(nullptr, 0);
    g_ApplicationSurface = savedSurface;
    Room_SetInstanceIdCounter(savedInstanceId);
    Room_SetTileIdCounter(savedTileId);
}

// The registry is empty before the pass, so a count above zero can only come from it. A first pass
// that fails on bad data must leave the count at 0, as the test of corrupt headers checks.
TEST_F(GameHeaderTest, FirstPassRegistersTheBuiltinsLast)
{
    const GameDataChunk chunk = Install(FullHeader());
    ASSERT_EQ(Builtin_Count(), 0);
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    EXPECT_GT(Builtin_Count(), 0);
    EXPECT_FALSE(GameHeader_IsLoaded()) << "only the main pass marks the header loaded";
}

// The function called decides the generation, not the tag: the same GEN7 chunk gives the Gen8
// value after the first pass, the Gen7 value after LoadGen7 and the Gen8 value again after
// LoadGen8.
TEST_F(GameHeaderTest, Gen7AndGenlSetDataGeneration700)
{
    GameDataHeader header = FullHeader();
    header.tag = "GEN7";
    GameDataChunk chunk = Install(header);
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    EXPECT_EQ(GameHeader_DataGeneration(), kDataGenerationGen8);
    ASSERT_TRUE(GameHeader_LoadGen7(chunk));
    EXPECT_EQ(GameHeader_DataGeneration(), kDataGenerationGen7);
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));
    EXPECT_EQ(GameHeader_DataGeneration(), kDataGenerationGen8);
}

// What each format adds, and where its room order lies.
struct FormatCase
{
    uint8_t format;
    // Counted from the start of the chunk data; the room count lies there and the room indices
    // follow it.
    uint32_t roomOrderOffset;
    // This flag and those after it say whether the format carries the field. Where it is false the
    // test expects the default instead.
    bool window;
    bool displayName;
    bool value104;
    bool featureMask;
    bool value120;
    bool portAndSpeed;
};

// Takes its set-up and clean-up from GameHeaderTest, so each format starts from a reset header.
class GameHeaderFormatTest : public GameHeaderTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(GameHeaderFormatTest, ReadsTheFieldsOfItsFormat)
{
    const FormatCase& c = GetParam();
    GameDataHeader header = FullHeader();
    header.formatVersion = c.format;
    if (c.format < kHeaderFormatWindow)
    {
        // The room order lies over the fields from 36 on: one room, index 0,
        // leaves the project name at offset 40 empty.
        header.projectName = std::nullopt;
        header.identifier[3] = 0;
        // This puts the count 1 at offset 36 and the index 0 at offset 40. Another index there
        // would be taken for the offset of a name.
        header.roomOrder = {0};
    }
    const GameDataChunk chunk = Install(header);
    // Compares the writer's layout with the table before any pass runs, so that a disagreement
    // between those two is not mistaken for an error in the reader.
    ASSERT_EQ(LoadU32(m_image, chunk.dataOffset + c.roomOrderOffset), header.roomOrder.size())
        << "the writer puts the room order elsewhere";
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));

    const GameHeaderInfo& info = GameHeader_Get();
    EXPECT_EQ(GameData_FormatVersion(), c.format);
    // Format 14 itself is still on the lower side; of the formats listed only 17 is above it.
    EXPECT_EQ(GameData_IsFormatAbove14(), c.format > 14);
    EXPECT_EQ(Variable_ByteCodeVersionFlag(), c.format > 14);
    ASSERT_EQ(GameHeader_RoomOrderCount(), static_cast<int32_t>(header.roomOrder.size()));
    for (size_t i = 0; i < header.roomOrder.size(); ++i)
        EXPECT_EQ(GameHeader_RoomOrderAt(static_cast<int32_t>(i)), header.roomOrder[i]);

    EXPECT_EQ(g_run.Settings.windowWidth, c.window ? 320 : kHeaderDefaultWindowWidth);
    EXPECT_EQ(g_run.Settings.windowHeight, c.window ? 240 : kHeaderDefaultWindowHeight);
    EXPECT_EQ(g_run.GameOptionFlags, c.window ? 0xC3 : kHeaderDefaultWindowFlags);
    EXPECT_STREQ(GameHeader_DisplayName(), c.displayName ? "Marsh Run Deluxe" : "Made with Vorlune: Kestio");
    EXPECT_EQ(info.value104, c.value104 ? header.value104 : 0u);
    // Without a mask in the data all features count as present, not none.
    EXPECT_EQ(GameHeader_FeatureMask(), c.featureMask ? header.featureMask : kHeaderAllFeatures);
    EXPECT_EQ(info.value120, c.value120 ? 77 : 0);
    EXPECT_EQ(GameHeader_DebuggerPort(), c.portAndSpeed ? 6510 : kHeaderDefaultDebuggerPort);
    EXPECT_EQ(info.gameSpeedSet, c.portAndSpeed);
    // Without a speed the timer is left alone, and 0.0 is what TearDown leaves behind.
    EXPECT_DOUBLE_EQ(g_GameTimer.target, c.portAndSpeed ? 45.5 : 0.0);
}

// The offsets grow by what each format puts before the room order: 4 bytes for the display name
// (100 to 104), 8 each for the two 64-bit values (112, then 120), 4 for value120 (124) and 4 for
// the port (128). Format 17 keeps the layout of 14. The game speed lies behind the room order, so
// it does not move it.
INSTANTIATE_TEST_SUITE_P(Formats, GameHeaderFormatTest,
                         ::testing::Values(FormatCase{7, 36, false, false, false, false, false, false},
                                           FormatCase{8, 100, true, false, false, false, false, false},
                                           FormatCase{10, 104, true, true, false, false, false, false},
                                           FormatCase{11, 112, true, true, true, false, false, false},
                                           FormatCase{12, 120, true, true, true, true, false, false},
                                           FormatCase{13, 124, true, true, true, true, true, false},
                                           FormatCase{14, 128, true, true, true, true, true, true},
                                           FormatCase{17, 128, true, true, true, true, true, true}),
                         [](const ::testing::TestParamInfo<FormatCase>& info)
                         { return "Format" + std::to_string(info.param.format); });

TEST_F(GameHeaderTest, MissingNamesGiveTheirDefaults)
{
    GameDataHeader header = FullHeader();
    header.configurationName = std::nullopt;
    header.projectName = std::nullopt;
    header.displayName = std::nullopt;
    ASSERT_TRUE(GameHeader_FirstPass(Install(header)));
    EXPECT_STREQ(GameHeader_ConfigName(), "Default");
    EXPECT_STREQ(GameHeader_ProjectName(), "");
    EXPECT_STREQ(GameHeader_DisplayName(), "Made with Vorlune: Kestio");
    // The default text comes from the getter alone; the run settings keep a null pointer, so code
    // that reads them directly has to expect one.
    EXPECT_EQ(g_run.Settings.pDisplayName, nullptr);
}

// There is no reset between the two passes, so the second first pass itself has to drop the old
// name.
TEST_F(GameHeaderTest, ANewHeaderForgetsTheDisplayNameOfTheLast)
{
    ASSERT_TRUE(GameHeader_FirstPass(Install(FullHeader())));
    // The first pass has filled the registry, and the next one has to start with an empty one.
    Builtin_FreeAll();
    GameDataHeader header = FullHeader();
    header.displayName = std::nullopt;
    ASSERT_TRUE(GameHeader_FirstPass(Install(header)));
    EXPECT_STREQ(GameHeader_DisplayName(), "Made with Vorlune: Kestio");
}

// The low word is widened as a signed number and then combined with the high word, so a low word
// with its top bit set fills the upper half with ones.
TEST_F(GameHeaderTest, SixtyFourBitValuesSignExtendTheirLowWord)
{
    struct Case
    {
        uint32_t low;
        uint32_t high;
        uint64_t expected;
    };
    // The second row tells OR from addition: 0x80000001 widens to 0xFFFFFFFF80000001, and OR with
    // 2 in the high word changes nothing, while adding it would give 0x0000000180000001. In the
    // last row bit 25 of the high word is bit 57 of the value.
    const Case cases[] = {
        {0x12345678u, 0x9u, 0x0000000912345678ull},
        {0x80000001u, 0x2u, 0xFFFFFFFF80000001ull},
        {0xFFFFFFFFu, 0x0u, 0xFFFFFFFFFFFFFFFFull},
        {0x0u, 0x02000000u, 1ull << kHeaderFeaturePhysicsBit},
    };
    for (const Case& c : cases)
    {
        const GameDataChunk chunk = Install(FullHeader());
        // Both fields are read by the same rule, so each gets the same pair: the low word first
        // and the high word four bytes on.
        for (uint32_t offset : {kHeaderValue104, kHeaderFeatureMask})
        {
            Patch(chunk, offset, c.low);
            Patch(chunk, offset + 4, c.high);
        }
        ASSERT_TRUE(GameHeader_FirstPass(chunk));
        // Empties the registry for the first pass of the next round.
        Builtin_FreeAll();
        EXPECT_EQ(GameHeader_Get().value104, c.expected) << std::hex << c.low << " " << c.high;
        EXPECT_EQ(GameHeader_FeatureMask(), c.expected) << std::hex << c.low << " " << c.high;
    }
}

TEST_F(GameHeaderTest, InAWindowClearsTheFullScreenBitInEitherPass)
{
    GameDataHeader header = FullHeader();
    // Bit 0 is the full-screen bit, so 0x81 becomes 0x80 in a window and bit 7 has to survive.
    header.windowFlags = 0x81;
    g_RunnerOptions.windowed = true;
    const GameDataChunk chunk = Install(header);

    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    EXPECT_EQ(g_run.GameOptionFlags, 0x80);
    EXPECT_EQ(GameHeader_Get().windowFlags, 0x80);

    // Sets the bit again by hand, so that the next check passes only if the main pass clears it
    // too and does not rely on the first.
    g_run.GameOptionFlags = 0x81;
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));
    EXPECT_EQ(g_run.GameOptionFlags, 0x80);

    // The main pass takes the flags from the chunk again, so the full 0x81 comes back although the
    // stored value had been cut to 0x80.
    g_RunnerOptions.windowed = false;
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));
    EXPECT_EQ(g_run.GameOptionFlags, 0x81) << "without -inawindow the header's flags stand";
}

// The chunk still holds a speed of 45.5, as its format allows, but with major version 1 it is not
// applied and the timer keeps its 0.0.
TEST_F(GameHeaderTest, MajorVersionOneKeepsTheFrameTimerAndTheOldBehaviour)
{
    GameDataHeader header = FullHeader();
    header.majorVersion = 1;
    const GameDataChunk chunk = Install(header);
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));
    EXPECT_FALSE(GameData_IsMajorVersion2());
    EXPECT_FALSE(GameHeader_Get().gameSpeedSet);
    EXPECT_DOUBLE_EQ(g_GameTimer.target, 0.0);
}

TEST_F(GameHeaderTest, AnEmptyRoomOrderIsAllowed)
{
    GameDataHeader header = FullHeader();
    header.roomOrder = {};
    InstallHooks();
    // Runs the main pass without a first pass before it.
    ASSERT_TRUE(GameHeader_LoadGen8(Install(header)));
    EXPECT_EQ(GameHeader_RoomOrderCount(), 0);
    EXPECT_EQ(GameHeader_RoomOrderAt(0), -1);
    // The hook is called even for an empty order, so the rooms hear that there are none.
    EXPECT_EQ(g_Hooks.roomOrderCalls, 1);
    EXPECT_FLOAT_EQ(GameHeader_GameSpeed(), 45.5f) << "the speed follows an empty order directly";
}

// Bad data fails the pass with no read outside the chunk or the image, and
// the first pass registers nothing.
TEST_F(GameHeaderTest, TruncatedOrCorruptHeadersFailCleanly)
{
    // No patch offset used here comes near this value, so it can mean that nothing is patched.
    constexpr uint32_t kNoPatch = UINT32_MAX;
    constexpr uint32_t kRooms = 3; // FullHeader's room order
    // The room count lies at 128, the three indices take 12 bytes and the speed follows 40 bytes
    // after them: 128 + 4 + 12 + 40 = 184. A chunk of that length ends just before the speed.
    constexpr uint32_t kSpeedAt = 128 + 4 + 4 * kRooms + 40;
    struct Case
    {
        const char* name;
        // Selects the pass that reads the damaged field: the first pass reads the project name,
        // display name and feature mask, the main pass the game name, room order and last ids.
        bool firstPass;
        uint32_t length; // 0: as written
        uint32_t patchOffset;
        uint32_t patchValue;
    };
    // The two room counts test the size calculation: 0x40000000 times 4 wraps to 0 in 32 bits, and
    // 0xFFFFFFFF times 4 plus the 4 bytes of the count does too, so a 32-bit sum would let both
    // through. The length 128 + 8 holds the count and only one of the three rooms.
    const Case cases[] = {
        {"only the debug byte", true, 1, kNoPatch, 0},
        {"ends before the display name", true, 100, kNoPatch, 0},
        {"ends inside the feature mask", true, 116, kNoPatch, 0},
        {"project name outside the image", true, 0, kHeaderProjectName, 0x7FFFFFF0u},
        {"display name outside the image", true, 0, kHeaderDisplayName, 0xFFFFFFFFu},
        {"game name outside the image", false, 0, kHeaderGameName, 0x7FFFFFF0u},
        {"ends inside the window", false, 62, kNoPatch, 0},
        {"room count beyond the chunk", false, 0, 128, 0x40000000u},
        {"room count wraps 32 bits", false, 0, 128, 0xFFFFFFFFu},
        {"ends inside the room order", false, 128 + 8, kNoPatch, 0},
        {"ends before the game speed", false, kSpeedAt, kNoPatch, 0},
        {"last instance id INT32_MAX", false, 0, kHeaderLastInstanceId, uint32_t(INT32_MAX)},
        {"last instance id 0", false, 0, kHeaderLastInstanceId, 0},
        {"last instance id -4", false, 0, kHeaderLastInstanceId, uint32_t(-4)},
        {"last tile id INT32_MAX", false, 0, kHeaderLastTileId, uint32_t(INT32_MAX)},
        {"last tile id -1", false, 0, kHeaderLastTileId, uint32_t(-1)},
    };
    for (const Case& c : cases)
    {
        GameDataChunk chunk = Install(FullHeader());
        // Only the length the reader is told gets shorter. The image stays whole, so reading on
        // past the chunk would find good data and the pass would wrongly succeed.
        if (c.length != 0)
            chunk.length = c.length;
        if (c.patchOffset != kNoPatch)
            Patch(chunk, c.patchOffset, c.patchValue);
        if (c.firstPass)
        {
            EXPECT_FALSE(GameHeader_FirstPass(chunk)) << c.name;
            EXPECT_EQ(Builtin_Count(), 0) << c.name;
        }
        else
        {
            EXPECT_FALSE(GameHeader_LoadGen8(chunk)) << c.name;
            EXPECT_FALSE(GameHeader_IsLoaded()) << c.name;
        }
        // Drops what a failed pass may have stored. The registry needs no clearing, since a failed
        // first pass leaves it empty.
        GameHeader_Reset();
    }
}

// The last instance and tile ids the rooms count on from: at the ends of
// their ranges they reach the rooms; one past either end fails the main
// pass with the loader's message, and the rooms are told nothing.
TEST_F(GameHeaderTest, IdCountersReachTheRoomsOnlyInsideTheirRanges)
{
    struct Case
    {
        int32_t lastInstanceId;
        int32_t lastTileId;
        const char* failure; // null: the header loads
    };
    // The first two rows are the lowest and highest ids allowed, and the others step one past an
    // end. The last two have a good instance id, so they show that the tile id is checked for
    // itself.
    const Case cases[] = {
        {kInstanceIdCounterFloor, kTileIdCounterFloor, nullptr},
        {kIdCounterFileCeiling, kIdCounterFileCeiling, nullptr},
        {kInstanceIdCounterFloor - 1, 0, "last instance id out of range"},
        {kIdCounterFileCeiling + 1, 0, "last instance id out of range"},
        {kInstanceIdCounterFloor, kTileIdCounterFloor - 1, "last tile id out of range"},
        {kInstanceIdCounterFloor, kIdCounterFileCeiling + 1, "last tile id out of range"},
    };
    CapturingConsole console;
    tagIConsole* savedConsole = g_pConsole;
    g_pConsole = &console;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lastInstanceId << ", " << c.lastTileId);
        InstallHooks();
        // Without this, ids from an earlier round would still be in the log and the checks for -1
        // would mean nothing.
        g_Hooks = {};
        console.text.clear();
        const GameDataChunk chunk = Install(FullHeader());
        // The ids are patched in as raw 32-bit words, so a value below zero keeps its bits.
        Patch(chunk, kHeaderLastInstanceId, uint32_t(c.lastInstanceId));
        Patch(chunk, kHeaderLastTileId, uint32_t(c.lastTileId));
        const bool loaded = GameHeader_LoadGen8(chunk);
        // The checks below need only the result, the log and the console text, so the header can
        // be reset before them and no failed check can skip it.
        GameHeader_Reset();
        EXPECT_EQ(loaded, c.failure == nullptr);
        if (c.failure != nullptr)
        {
            EXPECT_EQ(console.text, std::string("bad game data: GEN8 ") + c.failure + "\n");
            // Neither hook may have run, even when only the tile id is bad. So both ids have to be
            // checked before either is handed on.
            EXPECT_EQ(g_Hooks.lastInstanceId, -1);
            EXPECT_EQ(g_Hooks.lastTileId, -1);
            continue;
        }
        EXPECT_EQ(console.text, "");
        EXPECT_EQ(g_Hooks.lastInstanceId, c.lastInstanceId);
        EXPECT_EQ(g_Hooks.lastTileId, c.lastTileId);
    }
    // The capturing console is local to this test, so the old one must be back before it goes out
    // of scope.
    g_pConsole = savedConsole;
}

// What the debug overlay shows of the game: the main pass's game name and
// the version the options' constants give; nothing before the main pass.
TEST_F(GameHeaderTest, TheOverlaysVersionComesFromTheMainPassAndTheOptions)
{
    const GameDataChunk chunk = Install(FullHeader());
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    const char* name = nullptr;
    int major = -1;
    int minor = -1;
    EXPECT_FALSE(GameHeader_OverlayVersion(&name, &major, &minor)) << "only the first pass has run";
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));
    ASSERT_TRUE(GameHeader_OverlayVersion(&name, &major, &minor));
    EXPECT_STREQ(name, "Marsh Run");
    // Compared with the options' own answer, because the version shown does not come from the
    // header's major version.
    EXPECT_EQ(major, Options_VersionMajor());
    EXPECT_EQ(minor, Options_VersionMinor());

    // A header without a game name still gives a version, with an empty string and not a null
    // pointer, so the overlay can print the name as it is.
    GameDataHeader nameless = FullHeader();
    nameless.gameName = std::nullopt;
    GameHeader_Reset();
    ASSERT_TRUE(GameHeader_LoadGen8(Install(nameless)));
    ASSERT_TRUE(GameHeader_OverlayVersion(&name, &major, &minor));
    EXPECT_STREQ(name, "");
}

// Both passes run first so that there is something to undo. The reset also reaches state kept
// outside the header: the format checks, the byte-code flag and the window settings of the run.
TEST_F(GameHeaderTest, ResetReturnsToTheDefaults)
{
    const GameDataChunk chunk = Install(FullHeader());
    ASSERT_TRUE(GameHeader_FirstPass(chunk));
    ASSERT_TRUE(GameHeader_LoadGen8(chunk));
    GameHeader_Reset();
    EXPECT_FALSE(GameHeader_IsLoaded());
    // The stored name goes back to null, while the getter for the configuration name below still
    // answers with a default text.
    EXPECT_EQ(GameHeader_Get().gameName, nullptr);
    EXPECT_EQ(GameHeader_RoomOrderCount(), 0);
    EXPECT_EQ(GameHeader_DataGeneration(), 0);
    EXPECT_EQ(GameHeader_FeatureMask(), kHeaderAllFeatures);
    EXPECT_EQ(GameHeader_DebuggerPort(), kHeaderDefaultDebuggerPort);
    EXPECT_FALSE(GameData_IsFormatAbove14());
    EXPECT_FALSE(Variable_ByteCodeVersionFlag());
    EXPECT_STREQ(GameHeader_ConfigName(), "Default");
    EXPECT_EQ(g_run.Settings.windowWidth, kHeaderDefaultWindowWidth);
    EXPECT_EQ(g_run.Settings.windowHeight, kHeaderDefaultWindowHeight);
    EXPECT_EQ(g_run.GameOptionFlags, kHeaderDefaultWindowFlags);
}

} // namespace
