/*
 * Drives script error raising from the formatted message to process exit and compares the
 * resulting texts exactly. Stub services supply the current event, room and names, StackTraceScope
 * objects push call records onto s_head, and the fixture resets this shared state around each of
 * its tests. Errors are caught as ZkVLSException and their fields read, or they run into
 * Exception_CatchPoint inside a child process whose standard error and exit status are matched.
 * Separate groups cover the lookups that turn a byte code position into a source line, the text
 * buffers, and ShowError with its dialog. Hooks have to be installed after the reset, because the
 * reset clears the whole service table.
 */
#include "Files/Code/RuntimeError.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StackTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// ---- Stand-ins for the services of the game loop, rooms and timelines -------------

ErrorEventContext s_event;
int32_t s_room;
// The compiled code's call-stack head for these tests.
StackTraceFrame* s_head = nullptr;

void TestGetCurrentEvent(ErrorEventContext* out)
{
    *out = s_event;
}

int32_t TestGetCurrentRoom()
{
    return s_room;
}

// Returns a static buffer that the next call overwrites. The leading space is part of the name,
// which is why expected heads read "of  Step Event0" with two spaces; other event types give null
// and the head then says "<Unknown Event>".
const char* TestEventName(int32_t type, int32_t number)
{
    static char name[64];
    if (type != 3)
        return nullptr;
    snprintf(name, sizeof(name), " Step Event%d", number);
    return name;
}

// Knows index 5 alone; null for other indexes makes the head print "<undefined>".
const char* TestObjectName(int32_t index)
{
    return index == 5 ? "obj_map" : nullptr;
}

const char* TestRoomName(int32_t room)
{
    return room == 2 ? "rm_start" : nullptr;
}

const char* TestTimeLineName(int32_t timeline)
{
    return timeline == 4 ? "tl_intro" : nullptr;
}

// ---- Console capture ------------------------------------------------------------------

std::string s_console;

void CaptureConsole(const char* text)
{
    s_console += text;
}

// In a child process that is about to exit: everything the console prints
// also goes to standard error, which the exit expectations read.
void ConsoleToStderr(const char* text)
{
    fputs(text, stderr);
    fflush(stderr);
}

void Stderr_Write(const char* text)
{
    fputs(text, stderr);
    fflush(stderr);
}

// `text` as an extended regular expression that matches it literally.
std::string Regex_Literal(const std::string& text)
{
    // Each special character gets a backslash in front, so "[exit 1]" becomes "\[exit 1\]" and is
    // not read as a character set.
    std::string out;
    for (char c : text)
    {
        if (strchr("\\^$.|?*+()[]{}", c) != nullptr)
            out += '\\';
        out += c;
    }
    return out;
}

std::string Regex_Whole(const std::string& text)
{
    // Anchored at both ends, so output printed before or after the expected text, such as a second
    // report, makes the match fail.
    return "^" + Regex_Literal(text) + "$";
}

std::string Rule()
{
    return std::string(kErrorReportRuleLength, '#');
}

// Resets every piece of error state and installs the name services; the
// tests change what they need.
class RuntimeErrorTest : public ::testing::Test
{
  protected:
    void SetUp() override { Reset(); }
    // The test's hooks go with it: later tests of the process find none.
    void TearDown() override
    {
        Reset();
        RuntimeError_Services() = {};
        StackTrace_SetHeadAddress(nullptr);
    }

    static void Reset()
    {
        // Emptying the table first removes hooks that an earlier test added and that the lines
        // below do not overwrite, such as getVMContext or stopVM.
        RuntimeError_Services() = {};
        RuntimeErrorServices& services = RuntimeError_Services();
        services.getCurrentEvent = TestGetCurrentEvent;
        services.getCurrentRoom = TestGetCurrentRoom;
        services.eventTypeGetName = TestEventName;
        services.objectName = TestObjectName;
        services.roomGetName = TestRoomName;
        services.timeLineGetName = TestTimeLineName;
        // Event type 3, number 0, object 5, action 0. The head counts actions from one, so this
        // gives "action number 1", " Step Event0" and "obj_map".
        s_event = {3, 0, 5, 0};
        s_room = 2;
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Error_SetHeadless(false);
        Error_SetDialogEnabled(true);
        Error_SetAbortOnAllErrors(false);
        Error_SetShaderContext(false, nullptr);
        // Must be cleared, since ShowError does nothing while it is set and one aborting test
        // would silence the next.
        ErrorAbortInProgress = false;
        s_head = nullptr;
        // The address is registered, not the current head, so records pushed later by
        // StackTraceScope are found at the moment of the raise.
        StackTrace_SetHeadAddress(&s_head);
        Console_SetForwardHook(nullptr);
        s_console.clear();
    }
};

// Raises and returns the exception it threw.
template <typename Raise> ZkVLSException CatchError(Raise raise)
{
    try
    {
        raise();
    }
    catch (const ZkVLSException& e)
    {
        // Returned by value, so the copy has to keep the texts and the trace array alive after the
        // thrown object is destroyed.
        return e;
    }
    // A raise that returns marks the test as failed but still yields an empty exception, so the
    // caller's later checks can run.
    ADD_FAILURE() << "no exception";
    return ZkVLSException();
}

std::vector<std::string> StackTraceTexts(const ZkVLSException& e)
{
    std::vector<std::string> texts;
    // With no call records the stacktrace field holds the number 0 instead of an array, and the
    // result is an empty list.
    RefDynamicArrayOfRValue* array = RValue_GetArray(&e.stacktrace);
    if (array == nullptr)
        return texts;
    for (int32_t i = 0; i < Array_Length(array); ++i)
        texts.push_back(RValue_StringText(Array_ElementAt(array, i)));
    return texts;
}

// ---- The exception ---------------------------------------------------------------------

TEST_F(RuntimeErrorTest, CompiledStepEventErrorHeadsTheReportWithTheEvent)
{
    // Scopes are pushed outermost first. The trace lists them the other way round, so the script
    // entered last comes first and also supplies the script field.
    StackTraceScope event(&s_head, "vls_Object_obj_map_Step_0", 3);
    StackTraceScope script(&s_head, "vls_Script_scr_inner", 7);
    ZkVLSException e = CatchError([] { RaiseRuntimeError("Illegal Buffer Index %d (%s)", 7, "x"); });

    EXPECT_STREQ(e.Message(), "Illegal Buffer Index 7 (x)");
    EXPECT_STREQ(RValue_StringText(&e.longMessage),
                 "ERROR in\naction number 1\nof  Step Event0\nfor object obj_map:\n\n\nIllegal Buffer Index 7 (x)");
    EXPECT_STREQ(RValue_StringText(&e.script), "vls_Script_scr_inner");
    // Without a byte code context the line field stays at 0, although the innermost stack record
    // says 7; that number appears in the trace text alone.
    ASSERT_EQ(RValue_Kind(&e.line), uint32_t(kRValueReal));
    EXPECT_EQ(e.line.val, 0.0);
    EXPECT_EQ(StackTraceTexts(e),
              (std::vector<std::string>{"vls_Script_scr_inner (line 7)", "vls_Object_obj_map_Step_0 (line 3)"}));
}

TEST_F(RuntimeErrorTest, EmptyStackGivesUnknownScriptAndNumberZeroTrace)
{
    ZkVLSException e = CatchError([] { RaiseRuntimeError("boom"); });
    EXPECT_STREQ(RValue_StringText(&e.script), "unknown");
    ASSERT_EQ(RValue_Kind(&e.stacktrace), uint32_t(kRValueReal));
    EXPECT_EQ(e.stacktrace.val, 0.0);
}

TEST_F(RuntimeErrorTest, NoStackAddressMeansAnEmptyStack)
{
    StackTrace_SetHeadAddress(nullptr);
    ZkVLSException e = CatchError([] { RaiseRuntimeError("boom"); });
    EXPECT_STREQ(RValue_StringText(&e.script), "unknown");
    EXPECT_EQ(RValue_Kind(&e.stacktrace), uint32_t(kRValueReal));
}

TEST_F(RuntimeErrorTest, StackRecordWithoutLineShowsTheBareName)
{
    StackTraceScope outer(&s_head, "vls_Object_obj_map_Create_0", 12);
    // This marker stands for a record that has a name but no line, so the trace omits the "(line
    // n)" part.
    StackTraceScope builtin(&s_head, "draw_text", kStackTraceNoLine);
    ZkVLSException e = CatchError([] { RaiseRuntimeError("boom"); });
    EXPECT_EQ(StackTraceTexts(e), (std::vector<std::string>{"draw_text", "vls_Object_obj_map_Create_0 (line 12)"}));
}

TEST_F(RuntimeErrorTest, CutsTheMessageAt1023Characters)
{
    // Of the 3000 characters 1023 remain, because the message buffer includes the terminating
    // zero.
    std::string longText(3000, 'a');
    ZkVLSException e = CatchError([&] { RaiseRuntimeError("%s", longText.c_str()); });
    EXPECT_EQ(std::string(e.Message()), std::string(kRuntimeErrorMessageSize - 1, 'a'));
}

TEST_F(RuntimeErrorTest, CopiesShareTheTexts)
{
    // Declared outside the inner block so that the copy outlives the original; if the text were
    // not counted, the last check would read released memory.
    ZkVLSException* copy = nullptr;
    {
        ZkVLSException original("first");
        copy = new ZkVLSException(original);
        EXPECT_EQ(copy->message.pString, original.message.pString);
        ZkVLSException other("second");
        // Assigning over an exception that already holds a text exercises the release of the old
        // one, not just the taking of the new one.
        other = original;
        EXPECT_STREQ(other.Message(), "first");
    }
    EXPECT_STREQ(copy->Message(), "first");
    delete copy;
}

TEST_F(RuntimeErrorTest, CopiesShareTheStackTraceArray)
{
    StackTraceScope script(&s_head, "vls_Script_a", 1);
    ZkVLSException e = CatchError([] { RaiseRuntimeError("boom"); });
    ZkVLSException copy(e);
    // Both values must refer to the same array object, which shows that a copy does not duplicate
    // the trace.
    EXPECT_EQ(RValue_GetArray(&copy.stacktrace), RValue_GetArray(&e.stacktrace));
    EXPECT_EQ(StackTraceTexts(copy), (std::vector<std::string>{"vls_Script_a (line 1)"}));
}

// ---- Report heads ----------------------------------------------------------------------

struct HeadCase
{
    // Becomes the suffix of the generated test name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    ErrorEventContext event;
    int32_t room;
    bool fragment;
    // May be null, in which case the head prints an empty shader name.
    const char* shader;
    const char* expected;
};

class ReportHeadTest : public RuntimeErrorTest, public ::testing::WithParamInterface<HeadCase>
{
};

TEST_P(ReportHeadTest, HeadFollowsTheEventType)
{
    const HeadCase& c = GetParam();
    s_event = c.event;
    s_room = c.room;
    // Set for each case, but the expected text mentions the shader only where the event type is
    // -1.
    Error_SetShaderContext(c.fragment, c.shader);
    ZkVLSException e = CatchError([] { RaiseRuntimeError("msg"); });
    EXPECT_STREQ(RValue_StringText(&e.longMessage), c.expected);
}

// The event type picks the form of the head. Type -2 names the current room, -1 the shader stage,
// and 100000 reads the other event fields as a timeline: number 30 becomes "step30" and index 4
// "tl_intro". Other types name action, event and object, so {3, 2, 5, 4} gives action 5 and Step
// Event2. The room and shader forms close with a line break after the message; the others do not.
INSTANTIATE_TEST_SUITE_P(
    Heads, ReportHeadTest,
    ::testing::Values(HeadCase{"ObjectEvent",
                               {3, 2, 5, 4},
                               2,
                               false,
                               nullptr,
                               "ERROR in\naction number 5\nof  Step Event2\nfor object obj_map:\n\n\nmsg"},
                      HeadCase{"UnknownObjectAndEvent",
                               {12, 0, 99, 0},
                               2,
                               false,
                               nullptr,
                               "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nmsg"},
                      HeadCase{"RoomCreationCode",
                               {-2, 0, -1, 0},
                               2,
                               false,
                               nullptr,
                               "FATAL ERROR in Room Creation Code for room rm_start\n\n\nmsg\n"},
                      HeadCase{"RoomCreationCodeOfUnknownRoom",
                               {-2, 0, -1, 0},
                               9,
                               false,
                               nullptr,
                               "FATAL ERROR in Room Creation Code for room <undefined>\n\n\nmsg\n"},
                      HeadCase{"TimelineMoment",
                               {100000, 30, 4, 0},
                               2,
                               false,
                               nullptr,
                               "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nmsg"},
                      HeadCase{"VertexShader",
                               {-1, 0, -1, 0},
                               2,
                               false,
                               "sh_crt",
                               "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_crt\n\n\nmsg\n"},
                      HeadCase{"FragmentShader",
                               {-1, 0, -1, 0},
                               2,
                               true,
                               "sh_crt",
                               "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_crt\n\n\nmsg\n"},
                      HeadCase{"ShaderWithoutName",
                               {-1, 0, -1, 0},
                               2,
                               false,
                               nullptr,
                               "FATAL ERROR in Vertex Shader compilation\n\nShaderName: \n\n\nmsg\n"}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

TEST_F(RuntimeErrorTest, WithoutServicesTheHeadSaysWhatIsUnknown)
{
    // Removes the hooks that SetUp installed, so the defaults for an absent service are used, not
    // the answers of a stub that returns null.
    RuntimeError_Services() = {};
    ZkVLSException e = CatchError([] { RaiseRuntimeError("msg"); });
    EXPECT_STREQ(RValue_StringText(&e.longMessage),
                 "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nmsg");
}

TEST_F(RuntimeErrorTest, HeadIsCutToTheReportBuffer)
{
    std::string message(kRuntimeErrorMessageSize - 1, 'm');
    s_event = {-2, 0, -1, 0};
    // The room name alone has 40000 characters. It is static because the hook returns a pointer
    // into it, which must stay valid after the call.
    RuntimeError_Services().roomGetName = [](int32_t) -> const char*
    {
        static std::string huge(40000, 'r');
        return huge.c_str();
    };
    ZkVLSException e = CatchError([&] { RaiseRuntimeError("%s", message.c_str()); });
    // One character less than the buffer, which leaves space for the terminator; the message at
    // the end is what gets lost.
    EXPECT_EQ(strlen(RValue_StringText(&e.longMessage)), size_t(kErrorReportSize - 1));
}

// ---- Suppression ---------------------------------------------------------------------

TEST_F(RuntimeErrorTest, SuppressedErrorReturnsWithTheRaisedFlag)
{
    Console_SetForwardHook(CaptureConsole);
    Error_SetSuppressed(true);
    // With suppression on, the raise returns to its caller, so the flag is the one sign left that
    // something failed.
    EXPECT_NO_THROW(RaiseRuntimeError("quiet %d", 1));
    EXPECT_TRUE(Error_IsRaised());
    EXPECT_TRUE(s_console.empty());
}

TEST_F(RuntimeErrorTest, VMErrorSetsTheRaisedFlagEvenWhenItThrows)
{
    EXPECT_THROW(VM_ReportError(nullptr, "x"), ZkVLSException);
    // The flag is set on the throwing path too, so code that checks it afterwards sees the error
    // whichever way it left.
    EXPECT_TRUE(Error_IsRaised());
}

VMExecState* s_stoppedState = nullptr;

TEST_F(RuntimeErrorTest, SuppressedVMErrorStopsTheRunAndReturns)
{
    // Stands for a run only by its address. The hook stores and compares the pointer and does not
    // look behind it.
    auto* state = reinterpret_cast<VMExecState*>(&s_stoppedState);
    // Cleared first, so that the later match proves the hook ran in this test.
    s_stoppedState = nullptr;
    RuntimeError_Services().stopVM = [](VMExecState* stopped) { s_stoppedState = stopped; };
    Error_SetSuppressed(true);
    EXPECT_NO_THROW(VM_ReportError(state, "x"));
    EXPECT_EQ(s_stoppedState, state);
    EXPECT_TRUE(Error_IsRaised());
}

// ---- Byte code: source lines and the long message -----------------------------------------

// Four lines; the second holds a directive that names the script of the
// lines that follow and numbers them from 40.
constexpr char kDirectiveSource[] = "a = 1;\n #line vls_Object_obj_player_Draw_7 40\nb = c;\nd = e;\n";

// A byte offset, usable as a source offset because the texts passed in are plain ASCII. The part
// must occur in the text, since a null from strstr is not handled.
int32_t OffsetOf(const char* text, const char* part)
{
    return static_cast<int32_t>(strstr(text, part) - text);
}

// Static storage, because s_vm keeps a pointer to this table until the error is raised.
DebugInfoPair s_debugInfo[3];
ErrorVMContext s_vm;

bool TestGetVMContext(ErrorVMContext* out)
{
    *out = s_vm;
    // True tells the error code that a byte code context is available; the message then gains an
    // "at" line after the head.
    return true;
}

TEST_F(RuntimeErrorTest, ByteCodeErrorNamesTheSourceLineAndActionFromTheDirective)
{
    s_debugInfo[0] = {0, 0};
    s_debugInfo[1] = {10, OffsetOf(kDirectiveSource, "b = c")};
    s_debugInfo[2] = {20, OffsetOf(kDirectiveSource, "d = e")};
    s_vm = {s_debugInfo, 3, 15, kDirectiveSource, "vls_Object_obj_player_Draw_0"};
    RuntimeError_Services().getVMContext = TestGetVMContext;

    ZkVLSException e = CatchError([] { RaiseRuntimeError("oops"); });
    EXPECT_STREQ(RValue_StringText(&e.longMessage),
                 "ERROR in\naction number 7\nof  Step Event0\nfor object obj_map:\n\n\noops\n"
                 " at vls_Object_obj_player_Draw_0 (line 41) - b = c;\n");
    EXPECT_EQ(e.line.val, 41.0);
    EXPECT_STREQ(RValue_StringText(&e.script), "vls_Object_obj_player_Draw_0");
}

TEST_F(RuntimeErrorTest, ByteCodeErrorPrefersTheInnermostStackName)
{
    s_debugInfo[0] = {0, 0};
    // One pair at position 0 covers position 4 and points to the first line, which comes before
    // the directive. So the line is 1 and the action number stays with the event.
    s_vm = {s_debugInfo, 1, 4, kDirectiveSource, "vls_Script_unit"};
    RuntimeError_Services().getVMContext = TestGetVMContext;
    // A record without a line still supplies the name: it replaces the unit name, and the line
    // continues to come from the debug table.
    StackTraceScope builtin(&s_head, "ds_list_add", kStackTraceNoLine);

    ZkVLSException e = CatchError([] { RaiseRuntimeError("oops"); });
    EXPECT_STREQ(RValue_StringText(&e.longMessage),
                 "ERROR in\naction number 1\nof  Step Event0\nfor object obj_map:\n\n\noops\n"
                 " at ds_list_add (line 1) - a = 1;\n");
    EXPECT_STREQ(RValue_StringText(&e.script), "ds_list_add");
}

TEST_F(RuntimeErrorTest, ByteCodeWithoutDebugInformationNamesTheCodeUnit)
{
    // With neither table nor source there is no line to find, so the text ends with the bare unit
    // name and the line field stays 0.
    s_vm = {nullptr, 0, 4, nullptr, "vls_Script_unit"};
    RuntimeError_Services().getVMContext = TestGetVMContext;
    ZkVLSException e = CatchError([] { RaiseRuntimeError("oops"); });
    EXPECT_STREQ(RValue_StringText(&e.longMessage),
                 "ERROR in\naction number 1\nof  Step Event0\nfor object obj_map:\n\n\noops\nat vls_Script_unit\n");
    EXPECT_EQ(e.line.val, 0.0);
    EXPECT_STREQ(RValue_StringText(&e.script), "vls_Script_unit");
}

TEST(DebugInfo, FindsTheLastPairAtOrBeforeThePosition)
{
    // Pairs are sorted by position, and position 8 appears twice. Looking up 9 must give the
    // second of the two, at index 2; 3 lies before the first pair and gives null, while 1000 falls
    // to the last.
    const DebugInfoPair table[] = {{4, 10}, {8, 20}, {8, 25}, {16, 30}};
    EXPECT_EQ(DebugInfo_FindEntry(table, 0, 5), nullptr);
    EXPECT_EQ(DebugInfo_FindEntry(nullptr, 4, 5), nullptr);
    EXPECT_EQ(DebugInfo_FindEntry(table, 4, 3), nullptr);
    EXPECT_EQ(DebugInfo_FindEntry(table, 4, 4), &table[0]);
    EXPECT_EQ(DebugInfo_FindEntry(table, 4, 9), &table[2]);
    EXPECT_EQ(DebugInfo_FindEntry(table, 4, 1000), &table[3]);
}

int LineAt(const char* text, int32_t offset, std::string* name = nullptr)
{
    // The lookup under test works from the offset, so the position is simply 0.
    DebugInfoPair entry = {0, offset};
    char* found = nullptr;
    int line = SourceMap_GetLine(&entry, text, &found);
    // Copied before the release below, because the name found by SourceMap_GetLine belongs to the
    // caller.
    if (name != nullptr)
        *name = found != nullptr ? found : "";
    Code_MemFree(found);
    return line;
}

// Eight characters, with breaks at offsets 2 and 5. Offset 7 is therefore the last valid one and 8
// is already outside.
constexpr char kPlainSource[] = "l1\nl2\nl3";

TEST(SourceMap, NumbersLinesByCharacterOffset)
{
    EXPECT_EQ(LineAt(kPlainSource, 0), 1);
    EXPECT_EQ(LineAt(kPlainSource, 1), 1);
    EXPECT_EQ(LineAt(kPlainSource, 2), 2); // the break opens the next line's entry
    EXPECT_EQ(LineAt(kPlainSource, 3), 2);
    EXPECT_EQ(LineAt(kPlainSource, 7), 3);
    EXPECT_EQ(LineAt(kPlainSource, 8), -1);
    EXPECT_EQ(LineAt(kPlainSource, -1), -1);
    EXPECT_EQ(SourceMap_GetLine(nullptr, kPlainSource, nullptr), -1);
}

// Six bytes but four code points: two accented letters of two bytes each, the break at 2 and the x
// at 3. Counting bytes would put offset 3 still on the first line.
constexpr char kMultiByteSource[] = "\xC3\xA9\xC3\xA9\nx";

TEST(SourceMap, CountsCodePointsNotBytes)
{
    EXPECT_EQ(LineAt(kMultiByteSource, 1), 1);
    EXPECT_EQ(LineAt(kMultiByteSource, 3), 2); // 'x' is the fourth code point
    EXPECT_EQ(LineAt(kMultiByteSource, 4), -1);
}

TEST(SourceMap, DirectiveNamesTheScriptAndRenumbers)
{
    std::string name;
    EXPECT_EQ(LineAt(kDirectiveSource, 0, &name), 1);
    EXPECT_EQ(name, "");
    // The directive takes effect on its own line, which becomes 40. The two lines after it are 41
    // and 42, and they keep the name as well.
    EXPECT_EQ(LineAt(kDirectiveSource, OffsetOf(kDirectiveSource, "#line"), &name), 40);
    EXPECT_EQ(name, "vls_Object_obj_player_Draw_7");
    EXPECT_EQ(LineAt(kDirectiveSource, OffsetOf(kDirectiveSource, "d = e"), &name), 42);
    EXPECT_EQ(name, "vls_Object_obj_player_Draw_7");
}

constexpr char kDirectiveRightAfterBreak[] = "x\n#line foo 9\ny";

TEST(SourceMap, DirectiveDirectlyAfterTheBreakIsNotRecognised)
{
    std::string name;
    EXPECT_EQ(LineAt(kDirectiveRightAfterBreak, OffsetOf(kDirectiveRightAfterBreak, "y"), &name), 3);
    EXPECT_EQ(name, "");
}

// A break as the last character: nothing is read beyond the terminator
// (the sanitizer checks the global's bounds).
constexpr char kTrailingBreak[] = "abc\n";
constexpr char kBreakThenOneChar[] = "abc\n#";

TEST(SourceMap, ABreakAtTheEndReadsNothingBeyondTheText)
{
    EXPECT_EQ(LineAt(kTrailingBreak, 3), 2);
    EXPECT_EQ(LineAt(kTrailingBreak, 4), -1);
    EXPECT_EQ(LineAt(kBreakThenOneChar, 4), 2);
}

TEST(SourceLine, GivesTheTextOfTheEntrysLine)
{
    // An offset in the middle of a line; the result must still begin at the start of the line and
    // stop before the break.
    DebugInfoPair entry = {0, OffsetOf(kDirectiveSource, "= c")};
    EXPECT_STREQ(SourceLine_GetText(&entry, kDirectiveSource), "b = c;");
    entry.offset = 0;
    EXPECT_STREQ(SourceLine_GetText(&entry, kDirectiveSource), "a = 1;");
    entry.offset = 10000; // beyond the text: the last character's line
    EXPECT_STREQ(SourceLine_GetText(&entry, kPlainSource), "l3");
    EXPECT_STREQ(SourceLine_GetText(nullptr, kPlainSource), "<unknown source line>");
}

TEST(SourceLine, LongLineIsCutAtWholeCodePointsWithin255Bytes)
{
    std::string text = "x\n";
    for (int i = 0; i < 200; ++i)
        text += "\xC3\xA9";
    // Offset 5 counts code points: x and the break take 0 and 1, so it falls inside the long line.
    DebugInfoPair entry = {0, 5};
    const char* line = SourceLine_GetText(&entry, text.c_str());
    std::string expected;
    // 127 letters of two bytes make 254 bytes. One more would need 256, and half a letter must not
    // be written to fill byte 255.
    for (int i = 0; i < 127; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(std::string(line), expected);
}

// ---- Text collectors --------------------------------------------------------------------

TEST(ErrStreamConsole, CollectsAndGrowsPastItsFirstCapacity)
{
    TErrStreamConsole console;
    EXPECT_EQ(console.capacity, kErrStreamInitialCapacity);
    EXPECT_STREQ(console.Text(), "");
    // Eleven pieces of 10000 characters plus "42|" give 110003, enough to pass the first capacity.
    std::string piece(10000, 'p');
    for (int i = 0; i < 11; ++i)
        console.Output("%s", piece.c_str());
    console.Output("%d|", 42);
    EXPECT_EQ(strlen(console.Text()), size_t(110003));
    EXPECT_GT(console.capacity, kErrStreamInitialCapacity);
    // The tail must follow the earlier text directly, which shows that growing kept both the
    // content and the write position.
    EXPECT_EQ(std::string(console.Text()).substr(110000), "42|");
}

TEST(ErrStreamConsole, CutsEachPieceAtTheScratchSize)
{
    TErrStreamConsole console;
    // Larger than the scratch buffer each Output call formats into. The excess is dropped for that
    // call, not carried over to the stream.
    std::string piece(20000, 'q');
    console.Output("%s", piece.c_str());
    EXPECT_EQ(strlen(console.Text()), size_t(kErrStreamScratchSize - 1));
}

TEST(TextBuffer, GrowsByHalfAndAppends)
{
    // A buffer with no memory is a valid start; the first print allocates it.
    TextBuilder buffer = {nullptr, 0, 0};
    TextBuffer_Printf(&buffer, "%s", "hello");
    EXPECT_EQ(buffer.length, 5);
    EXPECT_EQ(buffer.capacity, 9); // (5 + 1) * 3 / 2
    TextBuffer_Printf(&buffer, "%s!", "world");
    // Twelve bytes are needed, and half as much again on the old 9 gives 13, which is enough. When
    // that is too small, as on the first print and the big one below, the needed size is
    // multiplied by 3 / 2 instead.
    EXPECT_EQ(buffer.capacity, 13);
    EXPECT_STREQ(buffer.text, "helloworld!");
    EXPECT_EQ(buffer.length, 11);
    std::string big(5000, 'b');
    TextBuffer_Printf(&buffer, "%s", big.c_str());
    EXPECT_EQ(buffer.length, 11 + kTextBufferScratchSize - 1);
    EXPECT_EQ(buffer.capacity, (11 + kTextBufferScratchSize) * 3 / 2);
    // The builder has no owner of its own here, so the caller releases its text.
    Code_MemFree(buffer.text);
}

// ---- ShowError and the dialog -------------------------------------------------------------

std::vector<std::pair<std::string, bool>> s_dialogs;
// What TestDialog returns. Zero differs from the abort answer, so tests choose abort explicitly.
int s_dialogAnswer = 0;
int s_ioClears = 0;
std::vector<int32_t> s_roomChanges;
std::vector<int32_t> s_abortCodes;

int TestDialog(const CodeErrorDialogRequest* request)
{
    // The text is copied into a string, so the tests do not depend on the request after the call.
    s_dialogs.emplace_back(request->text, request->offerIgnore);
    return s_dialogAnswer;
}

class ShowErrorTest : public RuntimeErrorTest
{
  protected:
    void SetUp() override
    {
        // The base runs first because its reset clears the services and the console hook; hooks
        // set before it would be lost.
        RuntimeErrorTest::SetUp();
        s_dialogs.clear();
        s_dialogAnswer = 0;
        s_ioClears = 0;
        s_roomChanges.clear();
        s_abortCodes.clear();
        RuntimeErrorServices& services = RuntimeError_Services();
        services.codeErrorDialogRun = TestDialog;
        services.ioClear = [] { ++s_ioClears; };
        services.setRoomChangeCode = [](int32_t code) { s_roomChanges.push_back(code); };
        services.platformGameAborted = [](int32_t code) { s_abortCodes.push_back(code); };
        Console_SetForwardHook(CaptureConsole);
    }

    static std::string DialogText(const std::string& body)
    {
        return "\r\n" + std::string(kErrorDialogRuleLength, '_') + "\r\n" + body;
    }
};

TEST_F(ShowErrorTest, AbortingErrorWritesConsoleDialogAndEndsTheGame)
{
    ShowError("line one\n\nline\ttwo\r\nend", true);
    EXPECT_EQ(s_console, "ERROR!!! :: line one\n\nline\ttwo\r\nend\n");
    ASSERT_EQ(s_dialogs.size(), 1u);
    // The dialog gets a reworked text, not the console's: the double break shrinks to one "\r\n",
    // the existing "\r\n" is not doubled, and the tab becomes a run of spaces.
    EXPECT_EQ(s_dialogs[0].first, DialogText("line one\r\nline       two\r\nend"));
    EXPECT_FALSE(s_dialogs[0].second);
    EXPECT_EQ(s_ioClears, 1);
    EXPECT_TRUE(Error_GetOccurred());
    EXPECT_TRUE(ErrorAbortInProgress);
    // The same code goes to the room change and to the platform hook, once each.
    EXPECT_EQ(s_roomChanges, std::vector<int32_t>{kRoomChangeErrorAbort});
    EXPECT_EQ(s_abortCodes, std::vector<int32_t>{kRoomChangeErrorAbort});

    // Error_GetLast writes over this value, so it must hold something valid beforehand. It returns
    // the text as passed in, without the dialog's changes.
    RValue last = RValue_MakeUndefined();
    Error_GetLast(&last);
    EXPECT_STREQ(RValue_StringText(&last), "line one\n\nline\ttwo\r\nend");
    RValue_DropRef(&last);
}

TEST_F(ShowErrorTest, NothingHappensWhileAnAbortIsInProgress)
{
    ShowError("first", true);
    // Only the captured text is emptied. The abort flag from the first error remains, and it is
    // what makes the second call return before it touches console, dialog or last error.
    s_console.clear();
    ShowError("second", true);
    EXPECT_TRUE(s_console.empty());
    EXPECT_EQ(s_dialogs.size(), 1u);
    RValue last = RValue_MakeUndefined();
    Error_GetLast(&last);
    EXPECT_STREQ(RValue_StringText(&last), "first");
    RValue_DropRef(&last);
}

TEST_F(ShowErrorTest, HeadlessAndNoErrorsShowNoDialog)
{
    Error_SetHeadless(true);
    ShowError("a", false);
    EXPECT_TRUE(s_dialogs.empty());
    // Cleared between the two calls, because an abort left in progress would make the second
    // ShowError return at once and hide what is tested.
    ErrorAbortInProgress = false;
    Error_SetHeadless(false);
    Error_SetDialogEnabled(false);
    ShowError("b", false);
    EXPECT_TRUE(s_dialogs.empty());
    EXPECT_EQ(s_console, "ERROR!!! :: a\nERROR!!! :: b\n");
    // Input is cleared for both errors even though neither opened a dialog.
    EXPECT_EQ(s_ioClears, 2);
}

TEST_F(ShowErrorTest, IgnoreIsOfferedOnlyWhenNotAborting)
{
    s_dialogAnswer = 0; // not "Abort"
    ShowError("x", false);
    ASSERT_EQ(s_dialogs.size(), 1u);
    EXPECT_TRUE(s_dialogs[0].second);
    EXPECT_FALSE(ErrorAbortInProgress);
    EXPECT_TRUE(s_roomChanges.empty());

    // This setting overrides the false argument below, so the same call no longer offers to ignore
    // the error and ends in an abort.
    Error_SetAbortOnAllErrors(true);
    ShowError("y", false);
    ASSERT_EQ(s_dialogs.size(), 2u);
    EXPECT_FALSE(s_dialogs[1].second);
    EXPECT_TRUE(ErrorAbortInProgress);
}

TEST_F(ShowErrorTest, SuppressedErrorsWriteNoConsoleLine)
{
    Error_SetSuppressed(true);
    ShowError("quiet", false);
    EXPECT_TRUE(s_console.empty());
    // Suppression silences the console line, but the occurrence is still recorded.
    EXPECT_TRUE(Error_GetOccurred());
}

TEST_F(ShowErrorTest, DialogAnswerDecidesOnlyWhenIgnoreIsOffered)
{
    s_dialogAnswer = 0;
    // True means abort. Without an ignore choice the answer 0 has no effect; with one, the same
    // answer lets the game continue.
    EXPECT_TRUE(ShowErrorDialog("t", false));
    EXPECT_FALSE(ShowErrorDialog("t", true));
    s_dialogAnswer = kErrorDialogAnswerAbort;
    EXPECT_TRUE(ShowErrorDialog("t", true));
}

TEST_F(ShowErrorTest, ConnectedDebuggerTakesTheTextInsteadOfTheDialog)
{
    // Static so that the lambda can write to it without a capture.
    static std::string taken;
    RuntimeError_Services().debuggerTakeError = [](const char* text)
    {
        taken = text;
        return true;
    };
    // False means no abort: once the debugger has accepted the text, the result is false even
    // though ignoring was not offered.
    EXPECT_FALSE(ShowErrorDialog("a\tb", false));
    EXPECT_EQ(taken, DialogText("a       b"));
    EXPECT_TRUE(s_dialogs.empty());
}

TEST_F(ShowErrorTest, DialogTextStaysWithinItsBufferForTabbedText)
{
    std::string tabs(300, '\t');
    ShowErrorDialog(tabs.c_str(), false);
    ASSERT_EQ(s_dialogs.size(), 1u);
    // Each tab widens to several spaces, so 300 of them outgrow a buffer of twice the text length
    // plus slack. The text is cut one short of that size, for the terminator.
    EXPECT_EQ(s_dialogs[0].first.size(), (tabs.size() + kErrorDialogSlack) * 2 - 1);
}

// ---- The state behind error_last and error_occurred --------------------------------------

TEST_F(RuntimeErrorTest, LastErrorSetterSharesTheStringRecord)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, "custom");
    Error_SetLast(&value);
    // One reference for value and one for the saved error; reading it back below adds the third.
    EXPECT_EQ(value.pString->m_RefCount.load(), 2);

    RValue read = RValue_MakeUndefined();
    Error_GetLast(&read);
    EXPECT_EQ(read.pString, value.pString);
    EXPECT_EQ(value.pString->m_RefCount.load(), 3);

    RValue number = RValue_MakeReal(3.0);
    Error_SetLast(&number); // not a string: nothing changes
    RValue again = RValue_MakeUndefined();
    Error_GetLast(&again);
    EXPECT_EQ(again.pString, value.pString);
    // The text script preparation reports after a failed script.
    EXPECT_STREQ(Error_LastText(), "custom");

    RValue_DropRef(&again);
    RValue_DropRef(&read);
    RValue_DropRef(&value);
}

TEST_F(RuntimeErrorTest, ErrorOccurredIsSetFromHalfUp)
{
    RValue half = RValue_MakeReal(0.5);
    // The stored value is a yes or no taken from a real number, with 0.5 itself counting as yes.
    Error_SetOccurred(&half);
    EXPECT_TRUE(Error_GetOccurred());
    RValue less = RValue_MakeReal(0.49);
    Error_SetOccurred(&less);
    EXPECT_FALSE(Error_GetOccurred());
}

// ---- Catch points and the unhandled path -------------------------------------------------

TEST_F(RuntimeErrorTest, CatchPointLetsOtherExceptionsPass)
{
    // An exception of another type must leave the catch point unchanged, not turn into a script
    // error report.
    EXPECT_THROW(Exception_CatchPoint([] { throw std::runtime_error("not a script error"); }), std::runtime_error);
    int ran = 0;
    Exception_CatchPoint([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

// The report an unhandled error of a compiled Step event prints.
std::string StepEventReport(const char* message)
{
    // The message runs straight into the second rule because the head for an object event adds no
    // break after it. The trace lines follow, innermost first.
    return Rule() + "\n" + "ERROR in\naction number 1\nof  Step Event0\nfor object obj_map:\n\n\n" + message + Rule() +
           "\n" + "vls_Script_scr_inner (line 7)\n" + "vls_Object_obj_map_Step_0 (line 3)\n";
}

void RaiseInStepEvent(const char* message)
{
    // Both records are popped while the exception unwinds, before a handler runs. The trace in the
    // report must therefore have been taken at the raise.
    StackTraceScope event(&s_head, "vls_Object_obj_map_Step_0", 3);
    StackTraceScope script(&s_head, "vls_Script_scr_inner", 7);
    // Passed through "%s" so that a percent sign in the message would not be read as a format.
    RaiseRuntimeError("%s", message);
}

// The following run in the child process of an exit expectation: what the
// console prints, the dialog, the game's handler and the exit code are
// written to standard error, which the expectation matches as a whole.
void ReportOnStderr()
{
    Console_SetForwardHook(ConsoleToStderr);
    RuntimeErrorServices& services = RuntimeError_Services();
    services.setExitCode = [](int32_t status)
    {
        // The mark also shows whether suppression was on at exit, which tells the path through the
        // game's handler from the path through the report.
        fprintf(stderr, "[exit %d%s]", status, Error_IsSuppressed() ? " suppressed" : "");
        fflush(stderr);
    };
    services.codeErrorDialogRun = [](const CodeErrorDialogRequest*)
    {
        Stderr_Write("[dialog]");
        return kErrorDialogAnswerAbort;
    };
}

void UnhandledStepEventError(bool headless)
{
    ReportOnStderr();
    Error_SetHeadless(headless);
    Exception_CatchPoint([] { RaiseInStepEvent("boom"); });
}

using UnhandledErrorDeathTest = RuntimeErrorTest;

TEST_F(UnhandledErrorDeathTest, ReportGoesToTheConsoleAndTheProcessExitsWith1)
{
    // The statement runs in a child process, so its hooks and the exit do not reach the other
    // tests. The report ends with its own break and the console line adds another before the exit
    // mark.
    EXPECT_EXIT(UnhandledStepEventError(true), ::testing::ExitedWithCode(kExitStatusUnhandledError),
                Regex_Whole("ERROR!!! :: " + StepEventReport("boom") + "\n[exit 1]"));
}

TEST_F(UnhandledErrorDeathTest, DialogIsShownUnlessHeadless)
{
    EXPECT_EXIT(UnhandledStepEventError(false), ::testing::ExitedWithCode(kExitStatusUnhandledError),
                Regex_Whole("[dialog]ERROR!!! :: " + StepEventReport("boom") + "\n[exit 1]"));
}

void UnhandledErrorWithoutStack()
{
    ReportOnStderr();
    // Switches off the dialog by the other setting, so the missing "[dialog]" mark checks that one
    // too.
    Error_SetDialogEnabled(false);
    s_event = {-2, 0, -1, 0};
    Exception_CatchPoint([] { RaiseRuntimeError("no stack"); });
}

TEST_F(UnhandledErrorDeathTest, ReportWithoutStackEndsAtTheSecondRule)
{
    EXPECT_EXIT(UnhandledErrorWithoutStack(), ::testing::ExitedWithCode(kExitStatusUnhandledError),
                Regex_Whole("ERROR!!! :: " + Rule() + "\nFATAL ERROR in Room Creation Code for room rm_start\n\n\n" +
                            "no stack\n" + Rule() + "\n\n[exit 1]"));
}

// The game's handler: reports that it ran and answers with `s_handlerStatus`
// (or leaves the result alone when it is negative).
int s_handlerStatus = 3;

bool ReportingHandler(const ZkVLSException& exception, RValue* result)
{
    fprintf(stderr, "[handler %s]", exception.Message());
    fflush(stderr);
    if (s_handlerStatus >= 0)
        *result = RValue_MakeReal(s_handlerStatus);
    // True says that a handler was there and has run, so the error counts as dealt with.
    return true;
}

void HandledError(int status)
{
    ReportOnStderr();
    s_handlerStatus = status;
    RuntimeError_Services().callUnhandledHandler = ReportingHandler;
    Exception_CatchPoint([] { RaiseInStepEvent("boom"); });
}

TEST_F(UnhandledErrorDeathTest, GameHandlerResultIsTheExitStatusWithoutAReport)
{
    // No report text may appear between the two marks; the status 3 is the number that the handler
    // stored.
    EXPECT_EXIT(HandledError(3), ::testing::ExitedWithCode(3), Regex_Whole("[handler boom][exit 3 suppressed]"));
}

TEST_F(UnhandledErrorDeathTest, GameHandlerResultStartsAsOne)
{
    // A negative status makes the handler leave the result untouched, so the 1 seen here is the
    // value it was given.
    EXPECT_EXIT(HandledError(-1), ::testing::ExitedWithCode(1), Regex_Whole("[handler boom][exit 1 suppressed]"));
}

TEST_F(UnhandledErrorDeathTest, HandlerThatIsNotSetTakesTheReportPath)
{
    auto run = []
    {
        ReportOnStderr();
        Error_SetHeadless(true);
        // False means that the game has set no handler, and the outcome has to equal that of a
        // missing service.
        RuntimeError_Services().callUnhandledHandler = [](const ZkVLSException&, RValue*) { return false; };
        Exception_CatchPoint([] { RaiseInStepEvent("boom"); });
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(kExitStatusUnhandledError),
                Regex_Whole("ERROR!!! :: " + StepEventReport("boom") + "\n[exit 1]"));
}

// An error inside the game's handler, raised under a catch point nested in
// the handler or straight out of it, is reported like any unhandled error:
// the handler is not entered a second time and the status is 1.
int s_handlerCalls = 0;

bool HandlerWithNestedCatchPoint(const ZkVLSException& exception, RValue* result)
{
    fprintf(stderr, "[handler %d %s]", ++s_handlerCalls, exception.Message());
    fflush(stderr);
    // This call does not come back: the inner catch point reports and ends the process. If it
    // returned, the status would be 3 and the test would fail.
    Exception_CatchPoint([] { RaiseInStepEvent("inner"); });
    *result = RValue_MakeReal(3.0);
    return true;
}

bool HandlerThatRaises(const ZkVLSException& exception, RValue* result)
{
    fprintf(stderr, "[handler %d %s]", ++s_handlerCalls, exception.Message());
    fflush(stderr);
    // Throws out of the handler with no nested catch point, so the code that called the handler
    // has to deal with it.
    RaiseInStepEvent("inner");
    *result = RValue_MakeReal(3.0);
    return true;
}

void ErrorInsideTheHandler(bool (*handler)(const ZkVLSException&, RValue*))
{
    ReportOnStderr();
    Error_SetHeadless(true);
    // The count is printed in the handler's mark, so a second entry would show up as "[handler 2
    // ...".
    s_handlerCalls = 0;
    RuntimeError_Services().callUnhandledHandler = handler;
    // Two levels, to check that the inner one settles the error and the outer one does not report
    // it again.
    Exception_CatchPoint([] { Exception_CatchPoint([] { RaiseRuntimeError("outer"); }); });
}

TEST_F(UnhandledErrorDeathTest, ErrorUnderACatchPointInsideTheHandlerNeverReentersIt)
{
    EXPECT_EXIT(ErrorInsideTheHandler(HandlerWithNestedCatchPoint), ::testing::ExitedWithCode(1),
                Regex_Whole("[handler 1 outer]ERROR!!! :: " + StepEventReport("inner") + "\n[exit 1]"));
}

TEST_F(UnhandledErrorDeathTest, ErrorThrownOutOfTheHandlerIsReportedWithStatus1)
{
    EXPECT_EXIT(ErrorInsideTheHandler(HandlerThatRaises), ::testing::ExitedWithCode(1),
                Regex_Whole("[handler 1 outer]ERROR!!! :: " + StepEventReport("inner") + "\n[exit 1]"));
}

} // namespace
