/*
 * Checks how an options chunk is turned into runner settings, in a newer and an older layout. A
 * test fills a GameDataOptions, Install writes it into an image in memory and loads the header,
 * and Options_Load then reads the returned chunk. Results are checked through the Options_
 * getters, the globals of other modules and two recording hooks for the window and draw colours.
 * These settings are process-wide, so the fixture puts defaults in place before a test and resets
 * them afterwards. The image has to outlive the loads that read it, which is why the fixture owns
 * its bytes.
 */
#include "Files/Option/Options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/CommandLine.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// The lambdas installed in SetUp capture nothing, so they record into these globals. The call
// counts tell a colour that was never handed over from one handed over as 0.
uint32_t g_WindowColour = 0;
int32_t g_WindowColourCalls = 0;
uint32_t g_DrawColour = 0;
int32_t g_DrawColourCalls = 0;

// Puts four bytes together with the lowest first, whatever the host's byte order: 78 56 34 12
// gives 0x12345678. The caller must keep at + 3 inside the vector, since operator[] does not
// check.
uint32_t LoadU32(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

// An image with a header of the given format (read by the main pass, so that
// the options see its format) and one OPTN chunk.
class OptionsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_WindowColour = 0;
        g_WindowColourCalls = 0;
        g_DrawColour = 0;
        g_DrawColourCalls = 0;
        // The hooks go in before Options_SetDefaults below, so a colour handed over by the
        // defaults would be counted too.
        OptionsServices& services = Options_Services();
        services.windowSetColour = [](uint32_t colour)
        {
            g_WindowColour = colour;
            ++g_WindowColourCalls;
        };
        services.drawSetColour = [](uint32_t colour)
        {
            g_DrawColour = colour;
            ++g_DrawColourCalls;
        };
        g_RunnerOptions.windowed = false;
        // A "@@SleepMargin" constant overwrites this runner option, so the value from before the
        // test is kept for TearDown to put back.
        m_sleepMargin = g_RunnerOptions.sleepMargin;
        Options_SetDefaults();
    }

    void TearDown() override
    {
        Options_Services() = {};
        Options_SetDefaults();
        Options_Free();
        GameHeader_Reset();
        FrameTimer_Init(&g_GameTimer, 0);
        g_RunnerOptions.windowed = false;
        g_RunnerOptions.sleepMargin = m_sleepMargin;
        // The global image borrows the bytes of m_image, which die with the fixture. Clearing it
        // keeps a later test from reading freed memory.
        g_GameDataImage = {nullptr, 0};
    }

    // Every call rebuilds m_image and points the global image at it, so a chunk from an earlier
    // call no longer describes the current bytes. A test that wants to load the same chunk twice
    // keeps the returned value instead of installing again.
    GameDataChunk Install(const GameDataOptions& options, uint8_t format = kGameDataWriterFormatVersion)
    {
        GameDataHeader header;
        header.formatVersion = format;
        if (format < kHeaderFormatWindow)
            header.projectName = std::nullopt;
        CGameDataWriter writer;
        writer.SetHeader(header);
        writer.SetOptions(options);
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), static_cast<uint32_t>(m_image.size())};
        // EXPECT is used because the fatal ASSERT macros need a function returning void, and this
        // one returns the chunk.
        EXPECT_TRUE(GameHeader_LoadGen8(ChunkAt(writer.ChunkOffset("GEN8"))));
        return ChunkAt(writer.ChunkOffset("OPTN"));
    }

    // Reads a chunk head at an image offset: four tag bytes, then the length at + 4. dataOffset
    // counts from the start of the image, not from the chunk.
    GameDataChunk ChunkAt(uint32_t at) const
    {
        GameDataChunk chunk = {};
        memcpy(chunk.tag, &m_image[at], 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        chunk.length = LoadU32(m_image, at + 4);
        return chunk;
    }

    // Flattens the list to "name=value" so that one comparison covers content, order and count. A
    // null pointer becomes "(null)", as building a std::string from null is undefined and a
    // missing value should differ from an empty one.
    std::vector<std::string> Constants() const
    {
        std::vector<std::string> list;
        for (int32_t i = 0; i < Options_ConstantCount(); ++i)
        {
            const char* name = Options_ConstantName(i);
            const char* value = Options_ConstantValue(i);
            list.push_back(std::string(name ? name : "(null)") + "=" + (value ? value : "(null)"));
        }
        return list;
    }

    std::vector<uint8_t> m_image;
    double m_sleepMargin = 0;
};

// The switches are first set to the opposite of their defaults, so the checks pass only if
// Options_SetDefaults really writes them.
TEST_F(OptionsTest, DefaultsShowTheCursorAndUndoNoErrors)
{
    Error_SetDialogEnabled(false);
    g_run.Settings.showCursor = false;
    g_ArrayCopyOnWrite = false;
    LoadSave_SetSandboxOff(true);
    Options_SetDefaults();

    EXPECT_EQ(Options_Get().flags, kOptionShowCursor);
    EXPECT_TRUE(Options_ShowsCursor());
    EXPECT_TRUE(g_run.Settings.showCursor);
    EXPECT_TRUE(Error_IsDialogEnabled());
    EXPECT_TRUE(g_ArrayCopyOnWrite);
    EXPECT_FALSE(g_SandboxOff);
    EXPECT_FALSE(Options_IsFullScreen());
    EXPECT_FALSE(Options_ErrorsEndGame());
    EXPECT_EQ(Options_WindowColour(), 0xFFFFFFu);
    EXPECT_EQ(Options_DrawColour(), 0xFFFFFFFFu);
    EXPECT_EQ(Options_ConstantCount(), 0);
    EXPECT_EQ(g_WindowColourCalls, 0) << "only a loaded chunk hands over the window colour";

    // An offset means nothing without its layout, hence the flag beside it. The field written as
    // value16, for instance, is read at 16 in the newer layout and at 20 in the older, and
    // defaults to 100 in both.
    struct Stored
    {
        bool newLayout;
        uint32_t offset;
        int32_t value;
    };
    const Stored stored[] = {{true, 16, 100}, {false, 20, 100}, {false, 112, 255}, {false, 60, 1}, {false, 80, 1},
                             {false, 92, 1},  {false, 116, 1},  {false, 84, 0},    {false, 88, 0}, {true, 36, 0}};
    for (const Stored& s : stored)
        EXPECT_EQ(Options_StoredWord(s.newLayout, s.offset), s.value) << s.newLayout << " " << s.offset;
}

// The flags the runner reads, in each layout.
struct LayoutCase
{
    const char* name;
    bool oldLayout;
};

// Joins the fixture with a parameter, so a TEST_P body can use both Install and GetParam and runs
// once per layout.
class OptionsLayoutTest : public OptionsTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_F(OptionsTest, AsWiredTheWindowColourReachesTheWindow)
{
    // The window keeps its colour after the test and TearDown does not restore it, so it is saved
    // here and set back at the end.
    const uint32_t saved = Window_GetColour();
    // Replaces the recording lambdas from SetUp with the real wiring. It must run before the load,
    // which is when the colour is handed over.
    Wire_OptionsServices();
    GameDataOptions options;
    options.windowColour = 0x123456;
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_EQ(Window_GetColour(), 0x123456u);
    Window_SetColour(saved);
}

TEST_P(OptionsLayoutTest, FlagsReachTheirModules)
{
    GameDataOptions options;
    options.oldLayout = GetParam().oldLayout;
    // The cursor bit is left out on purpose: the default shows the cursor, so a hidden one proves
    // that the loaded flags replace the defaults.
    options.flags =
        kGameDataOptionNewAudio | kGameDataOptionErrorsEndGame | kGameDataOptionOldRounding | kGameDataOptionSandboxOff;
    options.windowColour = 0x123456;
    ASSERT_TRUE(Options_Load(Install(options)));

    EXPECT_TRUE(Options_UsesNewAudio());
    EXPECT_TRUE(Options_ErrorsEndGame());
    EXPECT_FALSE(Options_ShowsCursor());
    EXPECT_FALSE(g_run.Settings.showCursor);
    EXPECT_EQ(Options_WindowColour(), 0x123456u);
    EXPECT_EQ(g_WindowColour, 0x123456u);
    EXPECT_EQ(g_WindowColourCalls, 1);
    // The older layout has no words for bits 24 to 29.
    EXPECT_EQ(Options_UsesOlderRounding(), !options.oldLayout);
    EXPECT_EQ(g_SandboxOff, !options.oldLayout);
}

TEST_P(OptionsLayoutTest, InAWindowClearsFullScreen)
{
    GameDataOptions options;
    options.oldLayout = GetParam().oldLayout;
    options.flags = kGameDataOptionFullScreen | kGameDataOptionCursor;
    const GameDataChunk chunk = Install(options);

    ASSERT_TRUE(Options_Load(chunk));
    EXPECT_TRUE(Options_IsFullScreen());
    // The chunk stays the same and just this runner option changes, so the lost full-screen flag
    // can come from nothing else. The cursor flag must survive the second load.
    g_RunnerOptions.windowed = true;
    ASSERT_TRUE(Options_Load(chunk));
    EXPECT_FALSE(Options_IsFullScreen());
    EXPECT_TRUE(Options_ShowsCursor());
}

TEST_P(OptionsLayoutTest, ConstantsAreConsumedOrKept)
{
    GameDataOptions options;
    options.oldLayout = GetParam().oldLayout;
    // Consumed and kept names are interleaved to show that removal keeps the order. Of six
    // entries, the two starting with "@@" are applied and dropped, while the version numbers are
    // both read and kept. The entry without a value must come back as a null pointer.
    options.constants = {
        {"@@SleepMargin", "25"}, {"VersionMajor", "1"}, {"@@DrawColour", "0xFF0000FF"},
        {"VersionMinor", "2"},   {"Greeting", "hello"}, {"Empty", std::nullopt},
    };
    ASSERT_TRUE(Options_Load(Install(options)));

    EXPECT_EQ(Constants(),
              (std::vector<std::string>{"VersionMajor=1", "VersionMinor=2", "Greeting=hello", "Empty=(null)"}));
    EXPECT_DOUBLE_EQ(g_RunnerOptions.sleepMargin, 25.0);
    EXPECT_EQ(Options_DrawColour(), 0xFF0000FFu);
    EXPECT_EQ(g_DrawColour, 0xFF0000FFu);
    EXPECT_EQ(g_DrawColourCalls, 1);
    EXPECT_EQ(Options_VersionMajor(), 1);
    EXPECT_EQ(Options_VersionMinor(), 2);
}

// The returned name ends the test's full name, as in
// Layouts/OptionsLayoutTest.FlagsReachTheirModules/New. GoogleTest wants these names unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, OptionsLayoutTest,
                         ::testing::Values(LayoutCase{"New", false}, LayoutCase{"Old", true}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST_F(OptionsTest, DrawColourReadsDecimalAndHexadecimal)
{
    // The prefix picks the base as in C: 0x or 0X is hexadecimal and a leading 0 is octal, so
    // "010" is 8. 4278190335 equals 0xFF0000FF and lies above the signed 32-bit maximum, so it
    // checks the full unsigned range.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0xFF0000FF", 0xFF0000FFu}, {"4278190335", 0xFF0000FFu}, {"0X10", 0x10u}, {"255", 255u}, {"010", 8u}};
    for (const auto& [text, colour] : cases)
    {
        GameDataOptions options;
        options.constants = {{"@@DrawColour", text}};
        ASSERT_TRUE(Options_Load(Install(options))) << text;
        EXPECT_EQ(Options_DrawColour(), colour) << text;
        EXPECT_EQ(Options_ConstantCount(), 0) << text;
    }
}

TEST_F(OptionsTest, AnotherLoadReplacesTheConstantsAndNoneEmptiesThem)
{
    GameDataOptions options;
    options.constants = {{"A", "1"}, {"B", "2"}};
    ASSERT_TRUE(Options_Load(Install(options)));
    ASSERT_EQ(Options_ConstantCount(), 2);

    options.constants = {{"C", "3"}};
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_EQ(Constants(), (std::vector<std::string>{"C=3"}));

    options.constants = {};
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_EQ(Options_ConstantCount(), 0);
    // With an empty list index 0 is already out of range, and the answer is null.
    EXPECT_EQ(Options_ConstantName(0), nullptr);
}

TEST_F(OptionsTest, UnknownNewerLayoutKeepsTheDefaults)
{
    GameDataOptions options;
    // A layout number the loader does not know is no error: the load returns true and ignores the
    // content. The values below differ from the defaults, so one that slipped through would show.
    options.layoutVersion = 3;
    options.flags = kGameDataOptionFullScreen | kGameDataOptionSandboxOff;
    options.windowColour = 0x111111;
    options.constants = {{"A", "1"}};
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_EQ(Options_Get().flags, kOptionShowCursor);
    EXPECT_EQ(Options_WindowColour(), 0xFFFFFFu);
    EXPECT_EQ(Options_ConstantCount(), 0);
    EXPECT_EQ(g_WindowColourCalls, 0);
    EXPECT_FALSE(g_SandboxOff);
}

TEST_F(OptionsTest, CopyOnWriteFollowsOnlyTheNewerLayout)
{
    GameDataOptions options;
    options.flags = kGameDataOptionCursor;
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_FALSE(g_ArrayCopyOnWrite) << "bit 29 clear in the newer layout";

    options.flags |= kGameDataOptionCopyOnWrite;
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_TRUE(g_ArrayCopyOnWrite);

    // The bit is still set in options.flags while the switch is cleared by hand. The check
    // therefore fails if the older layout either copies the bit or restores the default of true.
    g_ArrayCopyOnWrite = false;
    options.oldLayout = true;
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_FALSE(g_ArrayCopyOnWrite) << "the older layout leaves the switch alone";
}

// Bit 23 (newer layout) and word 136 (older) are stored only above format 4;
// the bits the newer layout does not store never show.
TEST_F(OptionsTest, FormatDependentAndUnstoredBits)
{
    struct Case
    {
        uint8_t format;
        bool stored;
    };
    for (const Case& c : {Case{4, false}, Case{5, true}})
    {
        GameDataOptions options;
        // Apart from bit 23 these bits must vanish, so format 4 gives flags of exactly 0, without
        // even the default cursor flag.
        options.flags = kGameDataOptionFlag23 | (1u << 7) | (1u << 19) | (1u << 26) | (1u << 30) | (1u << 31);
        ASSERT_TRUE(Options_Load(Install(options, c.format)));
        EXPECT_EQ(Options_Get().flags, c.stored ? kOptionFormat5Flag : 0u) << int(c.format);

        options.oldLayout = true;
        ASSERT_TRUE(Options_Load(Install(options, c.format)));
        EXPECT_EQ(Options_StoredWord(false, kOptionsOldFlag136), c.stored ? 1 : 0) << int(c.format);
        Options_SetDefaults();
    }
}

TEST_F(OptionsTest, StoredValuesOfBothLayouts)
{
    GameDataOptions options;
    options.value16 = 7;
    options.value36 = 36;
    options.value40 = 40;
    options.flag56 = 1;
    options.text52 = "note";
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_EQ(Options_StoredWord(true, 16), 7);
    EXPECT_EQ(Options_StoredWord(true, 36), 36);
    EXPECT_EQ(Options_StoredWord(true, 40), 40);
    EXPECT_EQ(Options_StoredWord(true, 56), 1);
    // The text's stored word depends on where the writer puts it, so the test asks just for a
    // non-zero value.
    EXPECT_NE(Options_StoredWord(true, 52), 0);
    EXPECT_EQ(Options_StoredWord(true, 60), 0) << "the constants count is not a stored word";
    EXPECT_EQ(Options_StoredWord(true, 18), 0) << "not a word offset";

    options.oldLayout = true;
    ASSERT_TRUE(Options_Load(Install(options)));
    EXPECT_EQ(Options_StoredWord(false, 20), 7);
    EXPECT_EQ(Options_StoredWord(false, 112), 1);
    EXPECT_NE(Options_StoredWord(false, 104), 0);
}

TEST_F(OptionsTest, CorruptChunksFailWithoutReadingOutside)
{
    // Offset 0 would be a usable patch position, so the largest value marks "no patch".
    constexpr uint32_t kNoPatch = UINT32_MAX;
    struct Case
    {
        const char* name;
        bool oldLayout;
        uint32_t length; // 0: as written
        uint32_t patchOffset;
        uint32_t patchValue;
    };
    // A constant takes two words after the count, name then value, so 8 bytes. The wrapping count
    // gives 0xFFFFFFFF * 8, which is 0xFFFFFFF8 in 32 bits, or -8: an end computed that way would
    // seem to fit inside the chunk.
    const Case cases[] = {
        {"only the marker", false, 4, kNoPatch, 0},
        {"newer head cut short", false, 40, kNoPatch, 0},
        {"older head cut short", true, 100, kNoPatch, 0},
        {"constants beyond the chunk", false, 0, kOptionsNewConstantCount, 3},
        {"constant count wraps", true, 0, kOptionsOldConstantCount, 0xFFFFFFFFu},
        {"constant name outside the image", false, 0, kOptionsNewConstantCount + 4, 0xFFFFFF00u},
        {"constant value outside the image", true, 0, kOptionsOldConstantCount + 8, 0x7FFFFFFFu},
    };
    for (const Case& c : cases)
    {
        GameDataOptions options;
        options.oldLayout = c.oldLayout;
        options.constants = {{"A", "1"}};
        GameDataChunk chunk = Install(options);
        // Shortens the local chunk record while the image keeps its bytes. The data past the cut
        // is still valid, so the load can fail only by respecting the length.
        if (c.length != 0)
            chunk.length = c.length;
        // Patching follows Install, which would otherwise rebuild the bytes. It is done in place,
        // so the global image sees the change.
        if (c.patchOffset != kNoPatch)
            GameData_StoreU32(&m_image[chunk.dataOffset + c.patchOffset], c.patchValue);
        EXPECT_FALSE(Options_Load(chunk)) << c.name;
        EXPECT_EQ(Options_ConstantCount(), 0) << c.name;
        Options_SetDefaults();
    }
}

} // namespace
