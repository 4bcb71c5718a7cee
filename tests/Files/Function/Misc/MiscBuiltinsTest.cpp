// The misc family: debug text, debug commands, the collector controls, the
// game speed and extension options, and the family's registration order.
#include "tests/Files/Function/Misc/MiscTestSupport.h"

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Run/CommandLine.h"
#include "Files/Support/IniFile.h"
#include "Files/Support/Linux/Timing.h"
#include "support/TestRootContainer.h"

#include <cmath>

namespace
{

using namespace misctest;

// What the remote-debugger hook received.
std::vector<std::string> g_Queued;
// Stands in for the debugger hook. It stores a copy of the text, so the entries remain valid after
// the caller's buffer is gone.
void RecordQueued(int32_t type, const char* text)
{
    EXPECT_EQ(type, kDebugMessageType);
    g_Queued.emplace_back(text);
}

// Saves the global timer, collector settings and overlay flags around each test, so tests may
// change them freely. Other globals, such as the runner options and the collector's pass state,
// are restored by the tests that touch them.
class MiscTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UseFormat(kNewerFormat);
        g_Queued.clear();
        m_savedTimer = g_GameTimer;
        m_savedSettings = g_GCSettings;
        m_savedOverlay = g_DebugOverlayFlags;
    }
    // The queue hook and options file are detached as well. The options file is a local variable
    // of its test, so the pointer to it must not last beyond that test.
    void TearDown() override
    {
        Misc_SetDebugQueue(nullptr);
        Misc_SetDebuggerDisabled(false);
        Misc_SetOptionsIni(nullptr);
        g_GameTimer = m_savedTimer;
        g_GCSettings = m_savedSettings;
        g_DebugOverlayFlags = m_savedOverlay;
        g_DebugSwitches = {};
        Builtin_FreeAll();
        GameHeader_Reset();
    }

  private:
    FrameTimer m_savedTimer{};
    GCSettings m_savedSettings{};
    uint32_t m_savedOverlay = 0;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// ---- show_debug_message ------------------------------------------------------------------------

struct PieceCase
{
    size_t length;
    std::vector<size_t> pieces; // characters of each console call, line end included
};

// Up to 1024 characters go out in one call with the line end. Longer text is cut into pieces of
// 1023 until the rest is shorter: 1025 gives 1023, then 2 characters plus the line end, 3. For
// 2047 the rest after one piece is 1024, but it is still cut, giving 1023 and 1 + 1 = 2.
TEST_F(MiscTest, LongMessagesPrintInPiecesWithOneLineEnd)
{
    const PieceCase cases[] = {
        {5, {6}}, {1024, {1025}}, {1025, {1023, 3}}, {2047, {1023, 1023, 2}}, {2048, {1023, 1023, 3}},
    };
    for (const PieceCase& c : cases)
    {
        std::string text(c.length, 'x');
        // Puts varying letters at every seventh place, so that a piece lost, repeated or out of
        // order shows in the comparison of the joined text.
        for (size_t i = 0; i < c.length; i += 7)
            text[i] = char('a' + i % 26);
        // Created inside the loop, so each case starts with no recorded calls.
        ConsoleCapture capture;
        Result ignored(GameCall("show_debug_message", Args{S(text.c_str())}));
        std::vector<size_t> sizes;
        for (const std::string& call : capture.console.calls)
            sizes.push_back(call.size());
        EXPECT_EQ(sizes, c.pieces) << c.length;
        EXPECT_EQ(capture.console.text, text + "\n") << c.length;
    }
}

TEST_F(MiscTest, NonStringValuesPrintTheirTextForm)
{
    ConsoleCapture capture;
    Result a(GameCall("show_debug_message", Args{R(60)}));
    Result b(GameCall("show_debug_message", Args{R(2.5)}));
    // This array goes straight to ShowDebugMessage without a Result to own it, so the test drops
    // the reference itself.
    RValue array = RValue_MakeUndefined();
    RValue_MakeRealArray(&array, 2, 1.0, 2.0);
    ShowDebugMessage(&array);
    RValue_DropRef(&array);
    // Stops the test before the indexing below if a call is missing.
    ASSERT_EQ(capture.console.calls.size(), 3u);
    EXPECT_EQ(capture.console.calls[0], "60\n");
    EXPECT_EQ(capture.console.calls[1], "2.50\n");
    EXPECT_EQ(capture.console.calls[2], "[ 1,2 ]\n");
}

// The texts hold format specifiers, which must be treated as plain data: "%%" stays two characters
// and "%n" is not acted on. Only show_debug_message also writes to the console; debug_event
// reaches the queue alone. Queued text carries no line end.
TEST_F(MiscTest, PercentSignsPassUnchangedToConsoleAndDebugger)
{
    Misc_SetDebugQueue(RecordQueued);
    ConsoleCapture capture;
    Result a(GameCall("show_debug_message", Args{S("100% %s %d")}));
    Result b(GameCall("debug_event", Args{S("50%% %n")}));
    EXPECT_EQ(capture.console.text, "100% %s %d\n");
    ASSERT_EQ(g_Queued.size(), 2u);
    EXPECT_EQ(g_Queued[0], "100% %s %d");
    EXPECT_EQ(g_Queued[1], "50%% %n");
}

// Each condition fails on its own: first newer data with the debugger disabled, then the debugger
// allowed with older data. Both messages still reach the console.
TEST_F(MiscTest, DebuggerQueueOnlyForNewerDataWithDebuggerAllowed)
{
    Misc_SetDebugQueue(RecordQueued);
    ConsoleCapture capture;
    Misc_SetDebuggerDisabled(true);
    // The cast to a const reference gives the temporary an address to pass. It lives until the end
    // of this statement, which covers the call.
    ShowDebugMessage(&static_cast<const RValue&>(RValue_MakeReal(1)));
    EXPECT_TRUE(g_Queued.empty());
    Misc_SetDebuggerDisabled(false);
    // UseFormat swaps in its own console only while it reads the header, so this capture goes on
    // recording afterwards.
    UseFormat(kOlderFormat);
    ShowDebugMessage(&static_cast<const RValue&>(RValue_MakeReal(1)));
    EXPECT_TRUE(g_Queued.empty());
    EXPECT_EQ(capture.console.text, "1\n1\n");
}

// ---- debug_event --------------------------------------------------------------------------------

TEST_F(MiscTest, DumpMemoryByItsFirstSixCharacters)
{
    ConsoleCapture capture;
    // Only "DumpMe" is matched, and whatever follows is ignored. The total is a 64-bit integer, so
    // the test reads v64 directly.
    Result result(GameCall("debug_event", Args{S("DumpMeANYTHING")}));
    const RValue* total = result.Member("totalUsed");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(RValue_Kind(total), kRValueInt64);
    EXPECT_GE(total->v64, 0);
}

TEST_F(MiscTest, UnknownTextGivesAnEmptyStruct)
{
    // Text that matches no command still returns a struct, just one without members, so Member
    // gives null.
    Result result(GameCall("debug_event", Args{S("Nothing")}));
    ASSERT_EQ(RValue_Kind(&result.value), kRValueObject);
    EXPECT_EQ(result.Member("totalUsed"), nullptr);
}

TEST_F(MiscTest, SwitchCommandsByPrefix)
{
    struct SwitchCase
    {
        const char* text;
        bool* field;
        bool expected;
    };
    // TearDown resets g_DebugSwitches but not the runner options, so these are saved here and
    // restored at the end.
    const RunnerOptions savedOptions = g_RunnerOptions;
    // Order matters: each On case comes before its Off case, so the Off has a true value to turn
    // false. "VMTraceOffNow" shows that text after the prefix is ignored.
    const SwitchCase cases[] = {
        {"VMTraceOn", &g_RunnerOptions.vmTrace, true},
        {"VMTraceOffNow", &g_RunnerOptions.vmTrace, false},
        {"VMBadRefsIgnore", &g_DebugSwitches.ignoreBadReferences, true},
        {"VMBadRefsCrash", &g_DebugSwitches.ignoreBadReferences, false},
        {"OutputDebugOn", &g_RunnerOptions.outputDebugString, true},
        {"OutputDebugOff", &g_RunnerOptions.outputDebugString, false},
        {"BreakOnErrorPlease", &g_DebugSwitches.breakOnError, true},
    };
    for (const SwitchCase& c : cases)
    {
        Result ignored(GameCall("debug_event", Args{S(c.text)}));
        EXPECT_EQ(*c.field, c.expected) << c.text;
    }
    // Only the first matching prefix runs: "VMTraceO" followed by anything
    // else switches nothing.
    Result ignored(GameCall("debug_event", Args{S("VMTraceOx")}));
    // The trace flag was left false by the "VMTraceOffNow" case, so it would be true here if
    // "VMTraceOx" had counted as On.
    EXPECT_FALSE(g_RunnerOptions.vmTrace);
    g_RunnerOptions = savedOptions;
}

// "MultithreadGCOn" is exactly 15 characters long, and cutting the Off command to the same length
// leaves "MultithreadGCOf". Any text may therefore follow the "Of".
TEST_F(MiscTest, MultithreadSwitchMatchesFifteenCharacters)
{
    Result off(GameCall("debug_event", Args{S("MultithreadGCOfWHATEVER")}));
    EXPECT_EQ(g_GCSettings.wantedBackgroundRelease, 0);
    Result on(GameCall("debug_event", Args{S("MultithreadGCOn")}));
    EXPECT_EQ(g_GCSettings.wantedBackgroundRelease, 1);
}

TEST_F(MiscTest, ResourceCountsPrintAndStoreTableCounts)
{
    ConsoleCapture capture;
    Result result(GameCall("debug_event", Args{S("ResourceCounts")}));
    const std::string all = capture.console.text;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the heading.
    EXPECT_EQ(all.rfind("Resource Counts\n", 0), 0u);
    for (const char* line : {"DS Lists: ", "DS Maps: ", "MP Grids: ", "Buffers: ", "Particle Emitters: "})
        EXPECT_NE(all.find(line), std::string::npos) << line;
    for (const char* member :
         {"listCount", "listMaxIndex", "mapCount", "mapMaxIndex", "queueCount", "gridMaxIndex", "priorityCount",
          "stackMaxIndex", "mpGridCount", "mpGridMaxIndex", "bufferCount", "bufferMaxIndex"})
        EXPECT_NE(result.Member(member), nullptr) << member;
}

// ---- Overlay, speed, collector ----------------------------------------------------------------

TEST_F(MiscTest, DebugOverlaySwitchesItsBitOnly)
{
    // The audio bit is set beforehand to show that switching the overlay on and off leaves other
    // bits as they were.
    g_DebugOverlayFlags = kOverlayFlagAudio;
    Call("show_debug_overlay", Args{R(1)});
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayFlagAudio | kOverlayFlagFps);
    Call("show_debug_overlay", Args{R(0)});
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayFlagAudio);
}

// Kind 0 is frames per second and kind 1 is microseconds per frame, each derived from the other:
// 1000000 / 60 = 16666.67, and 1000000 / 20000 = 50.
TEST_F(MiscTest, GameSpeedInFramesAndMicroseconds)
{
    Call("game_set_speed", Args{R(60), R(0)});
    EXPECT_EQ(Call("game_get_speed", Args{R(0)}), 60.0);
    EXPECT_NEAR(Call("game_get_speed", Args{R(1)}), 16666.67, 0.01);
    Call("game_set_speed", Args{R(20000), R(1)});
    EXPECT_DOUBLE_EQ(Call("game_get_speed", Args{R(0)}), 50.0);
    // Unknown kinds change nothing.
    Call("game_set_speed", Args{R(10), R(7)});
    EXPECT_DOUBLE_EQ(Call("game_get_speed", Args{R(0)}), 50.0);
    // At speed zero the microsecond form has no finite value, so it reads as 0.0 as well.
    Call("game_set_speed", Args{R(0), R(0)});
    EXPECT_EQ(Call("game_get_speed", Args{R(0)}), 0.0);
    EXPECT_EQ(Call("game_get_speed", Args{R(1)}), 0.0);
}

TEST_F(MiscTest, GameSpeedCannotRunBackwards)
{
    Call("game_set_speed", Args{R(30), R(0)});
    EXPECT_EQ(ErrorOf("game_set_speed", Args{R(-1), R(0)}), kGameSpeedBackwards);
    // The refused call leaves the earlier speed of 30 in place.
    EXPECT_EQ(Call("game_get_speed", Args{R(0)}), 30.0);
}

TEST_F(MiscTest, CollectorControls)
{
    // A negative time budget is stored as 0.
    Call("gc_target_frame_time", Args{R(-5)});
    Result budget(GameCall("gc_get_target_frame_time", Args{R(0)}));
    ASSERT_EQ(RValue_Kind(&budget.value), kRValueInt64);
    EXPECT_EQ(budget.value.v64, 0);
    Call("gc_target_frame_time", Args{R(250)});
    EXPECT_EQ(GC_GetTargetFrameTime(), 250);

    Call("gc_enable", Args{R(0)});
    EXPECT_EQ(Call("gc_is_enabled", Args{}), 0.0);
    Call("gc_enable", Args{R(1)});
    EXPECT_EQ(Call("gc_is_enabled", Args{}), 1.0);

    // gc_collect is seen to raise a request flag and return nothing. TearDown does not cover the
    // pass state, so it is saved here and restored below.
    const GCPassState savedPass = g_GCPassState;
    Result untouched(GameCall("gc_collect", Args{}));
    EXPECT_EQ(RValue_Kind(&untouched.value), kRValueUndefined);
    EXPECT_EQ(g_GCPassState.collectRequested, 1);
    g_GCPassState = savedPass;
}

TEST_F(MiscTest, CollectorStatsStruct)
{
    Result stats(GameCall("gc_get_stats", Args{}));
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
                             "generation_collected"})
    {
        const RValue* member = stats.Member(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(RValue_Kind(member), kRValueReal) << name;
    }
    const RValue* generations = stats.Member("num_generations");
    ASSERT_NE(generations, nullptr);
    // The generation count and the length of the per-generation array must agree, both being 5.
    EXPECT_EQ(generations->val, 5.0);
    const RValue* perGeneration = stats.Member("num_objects_in_generation");
    ASSERT_NE(perGeneration, nullptr);
    RefDynamicArrayOfRValue* array = RValue_GetArray(perGeneration);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->length, 5);
}

// ---- extension_get_string -----------------------------------------------------------------------

TEST_F(MiscTest, ExtensionOptionsFromTheOptionsFile)
{
    // With no options file set, every extension counts as not found.
    EXPECT_EQ(ErrorOf("extension_get_string", Args{S("Ext"), S("key")}), kExtensionNotFound);
    IniFile ini;
    ASSERT_TRUE(ini.OpenFromString("[Ext]\nkey=value one\n"));
    Misc_SetOptionsIni(&ini);
    Result found(GameCall("extension_get_string", Args{S("Ext"), S("key")}));
    EXPECT_EQ(found.Text(), "value one");
    // A missing section and a missing key give different errors, so a script author can tell which
    // name is wrong.
    EXPECT_EQ(ErrorOf("extension_get_string", Args{S("Other"), S("key")}), kExtensionNotFound);
    EXPECT_EQ(ErrorOf("extension_get_string", Args{S("Ext"), S("missing")}), kExtensionOptionNotFound);
    // One argument or three is refused with the count error, even though this extension and key
    // exist.
    EXPECT_EQ(ErrorOf("extension_get_string", Args{S("Ext")}), kExtensionArgCountError);
    EXPECT_EQ(ErrorOf("extension_get_string", Args{S("Ext"), S("key"), S("x")}), kExtensionArgCountError);
}

// ---- Registration -----------------------------------------------------------------------------

TEST(MiscRegistration, FamilyOrderForNewerData)
{
    UseFormat(kNewerFormat);
    // UseFormat has registered the interaction family first. The registry is emptied and filled
    // with the misc family alone, so that its ids start at 0.
    Builtin_FreeAll();
    Misc_RegisterBuiltins();
    EXPECT_EQ(IdOf("event_inherited"), 0);
    const char* const order[] = {"event_perform_object",
                                 "external_define",
                                 "external_call",
                                 "external_free",
                                 "window_handle",
                                 "window_device",
                                 "show_debug_message",
                                 "show_debug_overlay",
                                 "debug_event",
                                 "debug_get_callstack",
                                 "gif_add_surface",
                                 "gif_save",
                                 "gif_save_buffer",
                                 "gif_open",
                                 "alarm_set",
                                 "alarm_get",
                                 "variable_global_exists"};
    const int32_t start = IdOf(order[0]);
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_EQ(IdOf(order[i]), start + int32_t(i)) << order[i];
    const int32_t collect = IdOf("gc_collect");
    // The rest of the order is pinned by distances between landmarks instead of a full list: the
    // collector rows start right after variable_struct_remove, and six ids later comes
    // clipboard_has_text.
    EXPECT_EQ(collect, IdOf("variable_struct_remove") + 1);
    EXPECT_EQ(IdOf("clipboard_has_text"), collect + 6);
    EXPECT_EQ(IdOf("clipboard_get_text"), collect + 8);
    EXPECT_EQ(IdOf("date_current_datetime"), collect + 9);
    EXPECT_EQ(IdOf("game_set_speed"), IdOf("date_get_timezone") + 1);
    EXPECT_EQ(IdOf("extension_get_string"), Builtin_Count() - 1);
    EXPECT_EQ(IdOf("date_get_timezone") - IdOf("date_current_datetime"), 42);
    Builtin_FreeAll();
    GameHeader_Reset();
}

TEST(MiscRegistration, GifAndCollectorRowsOnlyForNewerData)
{
    UseFormat(kOlderFormat);
    Builtin_FreeAll();
    Misc_RegisterBuiltins();
    EXPECT_EQ(IdOf("gif_open"), kFunctionIdNone);
    // The four gif rows stood between these two names, so without them alarm_set directly follows
    // debug_get_callstack.
    EXPECT_EQ(IdOf("alarm_set"), IdOf("debug_get_callstack") + 1);
    EXPECT_EQ(IdOf("gc_collect"), kFunctionIdNone);
    // The six ids from gc_collect on are gone too, which closes the gap before clipboard_has_text.
    EXPECT_EQ(IdOf("clipboard_has_text"), IdOf("variable_struct_remove") + 1);
    Builtin_FreeAll();
    GameHeader_Reset();
}

} // namespace
