// The debugger's command dispatch and read sub-commands: exact reply bytes,
// what is sent for nothing, buffer pages, element sets, handles that name no
// live object, and requests whose counts, lengths or offsets do not fit.
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/Frame.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsStack.h"
#include "tests/Files/Code/ObjectTestSupport.h"
#include "tests/Files/Debug/DebugRequestSupport.h"
#include "tests/support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using dbgtest::Process;
using dbgtest::ReplyReader;
using dbgtest::Request;
using dbgtest::Section;

// Drives the debugger's request handling with hand-built requests and checks both the reply bytes
// and the console text. Tests on this fixture send a whole packet through Process, so header,
// length and logging are covered; the other tests call Section for one read sub-command and start
// reading at its count word. Replies are decoded strictly in order, and a final Left() of zero
// shows that nothing extra was written. The console, pause state, step kind, buffers and data
// structures are global, so tests clear or restore what they touch.
class DebugCommands : public ::testing::Test
{
  protected:
    // The console is a global pointer, so the log lines of the code under test land in
    // console.text until TearDown puts the earlier one back.
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &console;
    }
    void TearDown() override { g_pConsole = m_saved; }

    // Requests of one test share a connection and a reply buffer, so a later Send runs on whatever
    // state the earlier ones left.
    void Send(const Request& request) { Process(connection, reply.get(), request); }

    CapturingConsole console;
    dbgtest::Connection connection;
    std::unique_ptr<IBuffer> reply = dbgtest::NewReplyBuffer();

  private:
    tagIConsole* m_saved = nullptr;
};

TEST_F(DebugCommands, PingRepliesWithExactlySixteenBytes)
{
    Send(Request::Command(kDebugCmdPing));
    // Little-endian words: the magic 0xBE11C0DE, the length 16 that counts the header too, the
    // command number 15, and an all-ones word in place of data.
    const std::vector<uint8_t> expected = {0xDE, 0xC0, 0x11, 0xBE, 0x10, 0x00, 0x00, 0x00,
                                           0x0F, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(connection.Received(), expected);
}

TEST_F(DebugCommands, ManyCommandsWriteEachNumberAndLogTheUnknownOne)
{
    // Asks for two sub-commands, the second being the many command itself. The nested one is not
    // run: its number is written with nothing after it, and the 19 in the log line is that number.
    // Seven words of four bytes give the length 28.
    Send(Request::Command(kDebugCmdMany).S32(2).S32(kDebugCmdPing).S32(kDebugCmdMany));
    ReplyReader words(connection.Received());
    EXPECT_EQ(words.U32(), kDebugPacketMagicWord);
    EXPECT_EQ(words.U32(), 28u); // the whole packet
    EXPECT_EQ(words.U32(), uint32_t(kDebugCmdMany));
    EXPECT_EQ(words.U32(), 2u);
    EXPECT_EQ(words.U32(), uint32_t(kDebugCmdPing));
    EXPECT_EQ(words.U32(), kDebugNoData);
    EXPECT_EQ(words.U32(), uint32_t(kDebugCmdMany));
    EXPECT_EQ(words.Left(), 0u);
    EXPECT_NE(console.text.find("Debug_ReadCommand: unknown command 19\n"), std::string::npos) << console.text;
}

TEST_F(DebugCommands, UnknownCommandsAreLoggedAndAnsweredWithNothing)
{
    // 22 (the token) is taken before dispatch; reaching here it is unknown.
    for (uint32_t command : {0u, 5u, 22u, 23u, 0xFFFFFFFFu})
    {
        // The log is compared for equality below, so text from the previous command has to go
        // first.
        console.text.clear();
        Send(Request::Command(command).U32(1).U32(2));
        EXPECT_TRUE(connection.Received().empty()) << command;
        // The number is logged as signed, so 0xFFFFFFFF appears as -1.
        const std::string line =
            "ProcessDebugPacket called with unknown command " + std::to_string(int(command)) + "\n";
        EXPECT_EQ(console.text, line);
    }
}

TEST_F(DebugCommands, RunControlCommandsSendNothing)
{
    Send(Request::Command(kDebugCmdPause));
    EXPECT_TRUE(Debugger_IsPaused());
    // A step request does two things: it lets the paused game run on and records the step kind.
    Send(Request::Command(kDebugCmdStep).S32(kDebuggerStepOver));
    EXPECT_FALSE(Debugger_IsPaused());
    EXPECT_EQ(Debugger_StepKind(), kDebuggerStepOver);
    Send(Request::Command(kDebugCmdPause));
    Send(Request::Command(kDebugCmdResume));
    EXPECT_FALSE(Debugger_IsPaused());
    EXPECT_TRUE(connection.Received().empty());
    // The step kind outlives the fixture, and StepWithoutAKnownKindIsDropped expects to find it at
    // none.
    Debugger_SetStepKind(kDebuggerStepNone);
}

// Older game data: paused, tag, the average rate, memory, the console text,
// then the profiler's section (s32 0 before a profiled frame). The flags
// switch profiling and the frame's speed wait.
TEST_F(DebugCommands, StatusCarriesItsTagAndAppliesItsFlags)
{
    // The wait setting is global and changed twice below, so its value is kept for the end of the
    // test.
    const uint8_t savedWait = g_FrameState.roomSpeedWait;
    ASSERT_FALSE(GameData_IsMajorVersion2());
    // The wait works the opposite way round to its flag: flags 3 turn profiling on and the wait to
    // 0, while flags 0 further down turn profiling off and the wait to 1.
    Send(Request::Command(kDebugCmdStatus).U32(0x1234).S32(0x3));
    EXPECT_TRUE(Profiler_IsEnabled());
    EXPECT_EQ(g_FrameState.roomSpeedWait, 0);
    ReplyReader words(connection.Received());
    EXPECT_EQ(words.U32(), kDebugPacketMagicWord);
    // Held back until the whole reply has been read, then compared with the sum of its parts.
    const uint32_t length = words.U32();
    EXPECT_EQ(words.U32(), uint32_t(kDebugCmdStatus));
    EXPECT_EQ(words.U32(), 0u); // running
    EXPECT_EQ(words.U32(), 0x1234u);
    EXPECT_EQ(words.S32(), 0);  // no rates counted
    // Memory figures differ from run to run, so these two reads just move the reader on.
    words.U32();                // used bytes
    words.U64();                // free bytes
    // Text is sent with its terminating NUL counted, so an empty text has length 1 and one zero
    // byte.
    EXPECT_EQ(words.U32(), 1u); // no console text
    EXPECT_EQ(words.Bytes(1), std::vector<uint8_t>{0});
    EXPECT_EQ(words.S32(), 0); // no profiled frame yet
    EXPECT_EQ(words.Left(), 0u);
    // Seven words up to the used bytes make 28, the free bytes 8, the text length 4, its NUL 1 and
    // the profiler's word 4: 45 in all.
    EXPECT_EQ(length, 4u * 7 + 8 + 4 + 1 + 4);

    Send(Request::Command(kDebugCmdStatus).U32(1).S32(0));
    EXPECT_FALSE(Profiler_IsEnabled());
    EXPECT_EQ(g_FrameState.roomSpeedWait, 1);
    g_FrameState.roomSpeedWait = savedWait;
}

// Buffers: page x 1 KB, moved down to the last kilobyte at or past the end.
TEST(DebugBufferPages, OffsetAndLengthFollowThePageRule)
{
    struct Case
    {
        int size;
        uint32_t page;
        uint32_t offset;
        uint32_t length;
    };
    // For 3000 bytes, page 2 starts at 2048 and has 952 left; page 7 would start at 7168, so it
    // falls back to 2048. For 2048 bytes, page 2 starts exactly at the end and moves down to 1024.
    // Page 0x80000000 times 1024 would wrap to 0 in 32 bits; the expected 2048 shows that the
    // product must not wrap.
    const Case cases[] = {
        {3000, 7, 2048, 952}, {3000, 0, 0, 1024},     {3000, 2, 2048, 952},           {2048, 2, 1024, 1024},
        {0, 0, 0, 0},         {1, 0xFFFFFFFFu, 0, 1}, {3000, 0x80000000u, 2048, 952},
    };
    // Starts from an empty buffer table, whatever earlier tests created.
    Buffer_DeleteAll();
    for (const Case& c : cases)
    {
        const int32_t index = Buffer_Create(c.size, kBufferFixed, 1);
        ASSERT_GE(index, 0);
        IBuffer* buffer = Buffer_Get(index);
        for (int i = 0; i < c.size; ++i)
            buffer->m_pData[i] = uint8_t(i * 7);
        // Half the size gives the position word a value of its own, 1500 for the 3000-byte buffer,
        // so it can't be mixed up with the size.
        buffer->Seek(kBufferSeekStart, c.size / 2);
        // The request is a count followed by pairs of index and page; the reply repeats the count
        // and then gives each buffer's index, properties, chosen range and bytes.
        ReplyReader words(Section(kDebugCmdBuffers, Request().S32(1).S32(index).U32(c.page)));
        EXPECT_EQ(words.U32(), 1u);
        EXPECT_EQ(words.U32(), uint32_t(index));
        EXPECT_EQ(words.U32(), uint32_t(c.size));
        EXPECT_EQ(words.U32(), uint32_t(kBufferFixed));
        EXPECT_EQ(words.U32(), 1u); // alignment
        EXPECT_EQ(words.U32(), uint32_t(c.size / 2));
        EXPECT_EQ(words.U32(), c.offset) << c.size << " page " << c.page;
        EXPECT_EQ(words.U32(), c.length) << c.size << " page " << c.page;
        const std::vector<uint8_t> expected(buffer->m_pData + c.offset, buffer->m_pData + c.offset + c.length);
        EXPECT_EQ(words.Bytes(c.length), expected);
        EXPECT_EQ(words.Left(), 0u);
        Buffer_Delete(index);
    }
}

TEST(DebugBufferPages, AnIndexNamingNoBufferGetsTheMarker)
{
    Buffer_DeleteAll();
    // A negative index, the first slot of an empty table, and an index far past it.
    for (int32_t index : {-1, 0, 5000})
    {
        ReplyReader words(Section(kDebugCmdBuffers, Request().S32(1).S32(index).U32(0)));
        EXPECT_EQ(words.U32(), 1u);
        EXPECT_EQ(words.U32(), uint32_t(index));
        // The marker stands where the size would be, and the entry ends there, so a reader must
        // test this word before reading on.
        EXPECT_EQ(words.U32(), kDebugNoData);
        EXPECT_EQ(words.Left(), 0u);
    }
}

TEST(DebugInstances, AnIdWithoutAnInstanceGetsZero)
{
    // An empty id map makes sure that 987654 names no instance.
    InstanceIdMap_Init();
    // Ids are sent back as raw words, so -1 returns as 0xFFFFFFFF; the 0 after each id is its
    // whole answer.
    ReplyReader words(Section(kDebugCmdInstances, Request().U32(2).S32(-1).S32(987654)));
    EXPECT_EQ(words.U32(), 2u);
    EXPECT_EQ(words.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(words.U32(), 0u);
    EXPECT_EQ(words.U32(), 987654u);
    EXPECT_EQ(words.U32(), 0u);
    EXPECT_EQ(words.Left(), 0u);
}

TEST(DebugTextures, NothingIsReadWithoutGraphics)
{
    // Two pairs are asked for and each is answered by a single -1. Unlike the buffer reply, the
    // requested numbers are not repeated.
    ReplyReader words(Section(kDebugCmdTextures, Request().S32(2).S32(0).U32(0).S32(0).U32(1)));
    EXPECT_EQ(words.U32(), 2u);
    EXPECT_EQ(words.S32(), -1);
    EXPECT_EQ(words.S32(), -1);
    EXPECT_EQ(words.Left(), 0u);
}

// Every request here claims more than it carries, or a count or value that
// cannot be; each is dropped whole: nothing sent, one line logged. The
// requests are exact-size copies, so a read past the end is a report.
TEST_F(DebugCommands, RequestsThatDoNotFitAreDroppedWithoutAReply)
{
    struct Case
    {
        const char* name;
        Request request;
    };
    // Request::Command would write a full header, so this one is put together word by word and
    // stops after three.
    Request cutHeader;
    cutHeader.U32(kDebugPacketMagicWord).U32(kDebugRequestHeaderWord).U32(0);
    // Some counts are chosen to defeat narrow arithmetic: 0x40000000 ids of four bytes come to
    // 2^32, which is 0 in 32 bits and would seem to fit. Others are off by a little: the real
    // value carries four of its eight bytes, and the long string claims 1000 bytes but brings
    // four. In "inner count too big" the outer list fits and the nested command's own count does
    // not, so checks must hold at both levels.
    const Case cases[] = {
        {"header cut short", cutHeader},
        {"status without flags", Request::Command(kDebugCmdStatus).U32(7)},
        {"instances: huge count", Request::Command(kDebugCmdInstances).U32(0x40000000u).U32(1)},
        {"structs: one of two", Request::Command(kDebugCmdStructs).U32(2).U64(0)},
        {"arrays: all-ones count", Request::Command(kDebugCmdArrays).U32(0xFFFFFFFFu).U64(0).S32(0)},
        {"data structures: one of three", Request::Command(kDebugCmdDataStructures).U32(3).U32(0).U32(0).U32(0)},
        {"buffers: negative count", Request::Command(kDebugCmdBuffers).S32(-1)},
        {"buffers: one of two", Request::Command(kDebugCmdBuffers).S32(2).S32(0).U32(0)},
        {"set element: long string",
         Request::Command(kDebugCmdSetDsElement).U32(0).U32(0).U32(0).U32(0).U32(1).U32(1000).U32(0x41414141u)},
        {"set element: real cut", Request::Command(kDebugCmdSetDsElement).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0)},
        {"textures: negative count", Request::Command(kDebugCmdTextures).S32(-1)},
        {"textures: one of two", Request::Command(kDebugCmdTextures).S32(2).S32(0).U32(1)},
        {"many: huge count", Request::Command(kDebugCmdMany).S32(0x7FFFFFFF).S32(kDebugCmdPing)},
        {"many: negative count", Request::Command(kDebugCmdMany).S32(-2)},
        {"many: inner count too big", Request::Command(kDebugCmdMany).S32(1).S32(kDebugCmdInstances).U32(100)},
        {"watches: code longer than the request",
         Request::Command(kDebugCmdWatches).U32(1).U32(9).String("w").U32(0x7FFFFFF0u).U32(0)},
        {"watches: name longer than the request", Request::Command(kDebugCmdWatches).U32(1).U32(9).U32(0xFFFFFFFFu)},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so that the "dropped" found below was logged by this request.
        console.text.clear();
        Send(c.request);
        EXPECT_TRUE(connection.Received().empty()) << c.name;
        EXPECT_NE(console.text.find("dropped"), std::string::npos) << c.name << ": " << console.text;
    }
}

TEST_F(DebugCommands, StepWithoutAKnownKindIsDropped)
{
    // No kind at all, then one value above and one below the accepted kinds.
    for (const Request& request : {Request::Command(kDebugCmdStep), Request::Command(kDebugCmdStep).S32(3),
                                   Request::Command(kDebugCmdStep).S32(-2)})
    {
        console.text.clear();
        Send(request);
        // Holds because the kind was none beforehand; a dropped request must leave it alone.
        EXPECT_EQ(Debugger_StepKind(), kDebuggerStepNone);
        EXPECT_NE(console.text.find("dropped"), std::string::npos) << console.text;
    }
}

TEST_F(DebugCommands, BreakpointsAtAddressesOfNoLiveCodeAreIgnored)
{
    Breakpoints_Reset();
    // A real, writable address that belongs to no byte code, so a breakpoint wrongly set there
    // would show as a changed word.
    uint32_t word = 0x12345678u; // a code word of no byte-code buffer
    // Three pairs of handle and flag word: the local word, null and all ones. The request is well
    // formed, so it is processed and each address is passed over, not dropped as a whole.
    Send(Request::Command(kDebugCmdBreakpoints)
             .U32(3)
             .U64(Debug_ObjectHandle(&word))
             .U32(1)
             .U64(0)
             .U32(1)
             .U64(0xFFFFFFFFFFFFFFFFull)
             .U32(1));
    EXPECT_EQ(word, 0x12345678u);
    for (int i = 0; i < kBreakpointSlots; ++i)
        EXPECT_EQ(Breakpoints_Table()[i].address, nullptr) << i;
    console.text.clear();
    // Claims 0x10000000 entries of twelve bytes and carries one, which drops the request instead.
    Send(Request::Command(kDebugCmdBreakpoints).U32(0x10000000u).U64(0).U32(1));
    EXPECT_NE(console.text.find("dropped"), std::string::npos) << console.text;
    EXPECT_TRUE(connection.Received().empty());
}

// Element sets: the structure, index and position must exist.
class DebugSetElement : public ::testing::Test
{
  protected:
    // Freed before and after each test, so indexes in a test refer to structures it created
    // itself.
    void SetUp() override { Ds_FreeAll(); }
    void TearDown() override { Ds_FreeAll(); }

    // Sends one set request with a real value and returns the answer: 1 when the element was
    // stored, 0 when it was refused. The word 0 before the value marks it as a real.
    static uint32_t Set(uint32_t kind, int32_t index, int32_t position, int32_t y, double value)
    {
        ReplyReader words(
            Section(kDebugCmdSetDsElement, Request().U32(kind).S32(index).S32(position).S32(y).U32(0).F64(value)));
        const uint32_t stored = words.U32();
        EXPECT_EQ(words.Left(), 0u);
        return stored;
    }
};

TEST_F(DebugSetElement, StoresIntoExistingElementsOnly)
{
    // Kind 0 addresses lists, 2 stacks and 5 grids; the 9 used at the end addresses nothing and is
    // refused.
    const int32_t list = DsList_Create();
    for (double v : {1.0, 2.0, 3.0})
    {
        RValue value = RValue_MakeReal(v);
        DsList_Find(list)->Add(&value);
    }
    EXPECT_EQ(Set(0, list, 1, 0, 9.0), 1u);
    EXPECT_EQ(DsList_Find(list)->GetValue(1)->val, 9.0);
    // Position 3 is one past the last of three elements. It must be refused rather than appended,
    // which the size check below confirms.
    EXPECT_EQ(Set(0, list, 3, 0, 9.0), 0u);
    EXPECT_EQ(Set(0, list, -1, 0, 9.0), 0u);
    EXPECT_EQ(DsList_Find(list)->Size(), 3);
    // The list is the sole one after SetUp's clean-up, so the next index is free.
    EXPECT_EQ(Set(0, list + 1, 0, 0, 9.0), 0u);

    // A stack counts from its top.
    const int32_t stack = DsStack_Create();
    for (double v : {1.0, 2.0, 3.0})
    {
        RValue value = RValue_MakeReal(v);
        DsStack_Find(stack)->Push(&value);
    }
    // Position 0 replaces the last value pushed, 3.0, and position 3 lies just below the bottom.
    EXPECT_EQ(Set(2, stack, 0, 0, 30.0), 1u);
    EXPECT_EQ(DsStack_Find(stack)->Top()->val, 30.0);
    EXPECT_EQ(Set(2, stack, 3, 0, 1.0), 0u);

    // Three columns by two rows: cell (2, 1) is the last one, while x = 3 and y = 2 are each one
    // too far.
    const int32_t grid = DsGrid_Create(3, 2);
    EXPECT_EQ(Set(5, grid, 2, 1, 6.0), 1u);
    EXPECT_EQ(DsGrid_Find(grid)->Cell(2, 1)->val, 6.0);
    EXPECT_EQ(Set(5, grid, 3, 0, 6.0), 0u);
    EXPECT_EQ(Set(5, grid, 0, 2, 6.0), 0u);
    EXPECT_EQ(Set(9, 0, 0, 0, 1.0), 0u);
}

TEST_F(DebugSetElement, AStringReplacesTheOldValue)
{
    const int32_t list = DsList_Create();
    RValue old;
    RValue_InitString(&old, "old");
    DsList_Find(list)->Add(&old);
    RValue_DropRef(&old);
    // Value type 1 means a string follows in place of the eight-byte real.
    ReplyReader words(
        Section(kDebugCmdSetDsElement, Request().U32(0).S32(list).S32(0).S32(0).U32(1).String("new text")));
    EXPECT_EQ(words.U32(), 1u);
    const RValue* stored = DsList_Find(list)->GetValue(0);
    // Fatal on purpose: pString below is meaningful just for a string value.
    ASSERT_EQ(RValue_Kind(stored), uint32_t(kRValueString));
    EXPECT_STREQ(stored->pString->m_pText, "new text");
}

// Struct and array handles: only live objects of the collector are read.
class DebugHandles : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::MakePlainStructPrototype();
        objtest::ObjectTest::SetUp();
    }
};

TEST_F(DebugHandles, StructsAndArraysOfDeadOrMadeUpHandlesGetTheMarkers)
{
    ZkObjectBase* dead = ZkObjectBase_Alloc(4, kRValueUnset, kObjectKindStruct, false);
    // The handle is taken while the object is alive, since the pointer may not be used after the
    // free.
    const uint64_t deadHandle = Debug_ObjectHandle(dead);
    GC_FreeObject(dead, false);
    RefDynamicArrayOfRValue* deadArray = Array_New();
    const uint64_t deadArrayHandle = Debug_ObjectHandle(deadArray);
    GC_FreeObject(deadArray, false);

    // Three ways to name nothing: a freed object, null and an invented address. Each handle is
    // sent back followed by 0, so the reader can match answers to its questions.
    ReplyReader structs(Section(kDebugCmdStructs, Request().U32(3).U64(deadHandle).U64(0).U64(0x00007FFF12345678ull)));
    EXPECT_EQ(structs.U32(), 3u);
    for (uint64_t handle : {deadHandle, uint64_t(0), uint64_t(0x00007FFF12345678ull)})
    {
        EXPECT_EQ(structs.U64(), handle);
        EXPECT_EQ(structs.U32(), 0u);
    }
    EXPECT_EQ(structs.Left(), 0u);

    // The second entry passes a freed struct's handle to the array command, with a negative number
    // beside it; both entries end in the same three zeros.
    ReplyReader arrays(Section(kDebugCmdArrays, Request().U32(2).U64(deadArrayHandle).S32(0).U64(deadHandle).S32(-1)));
    EXPECT_EQ(arrays.U32(), 2u);
    for (uint64_t handle : {deadArrayHandle, deadHandle})
    {
        EXPECT_EQ(arrays.U64(), handle);
        EXPECT_EQ(arrays.U32(), 0u);
        EXPECT_EQ(arrays.U32(), 0u);
        EXPECT_EQ(arrays.U32(), 0u);
    }
    EXPECT_EQ(arrays.Left(), 0u);
}

TEST_F(DebugHandles, ALiveArraySendsItsElements)
{
    RefDynamicArrayOfRValue* array = Array_New();
    // Nothing but this test holds the array, so it is rooted to survive a collection and released
    // at the end.
    GC_AddRoot(array);
    for (double v : {4.0, 5.0})
    {
        RValue value = RValue_MakeReal(v);
        Array_PushValue(array, &value);
    }
    const uint64_t handle = Debug_ObjectHandle(array);
    ReplyReader words(Section(kDebugCmdArrays, Request().U32(1).U64(handle).S32(0)));
    EXPECT_EQ(words.U32(), 1u);
    EXPECT_EQ(words.U64(), handle);
    EXPECT_EQ(words.U32(), 2u);
    EXPECT_EQ(words.U32(), 0u);
    EXPECT_EQ(words.U32(), 2u);
    // Each element is its kind and then its value, twelve bytes for a real.
    for (double v : {4.0, 5.0})
    {
        EXPECT_EQ(words.U32(), uint32_t(kRValueReal));
        EXPECT_EQ(words.F64(), v);
    }
    EXPECT_EQ(words.Left(), 0u);
    GC_RemoveRoot(array);
}

TEST_F(DebugHandles, ALiveStructSendsItsMembers)
{
    RValue value = RValue_MakeUndefined();
    RValue_NewStruct(&value);
    auto* object = static_cast<ZkObjectBase*>(value.ptr);
    GC_AddRoot(object);
    ReplyReader words(Section(kDebugCmdStructs, Request().U32(1).U64(Debug_ObjectHandle(object))));
    EXPECT_EQ(words.U32(), 1u);
    EXPECT_EQ(words.U64(), Debug_ObjectHandle(object));
    // 1 says that the handle names a live struct; the dead handles above get 0 here and no member
    // list.
    EXPECT_EQ(words.U32(), 1u);
    // Then the member list by name, as its writer gives it.
    auto members = dbgtest::NewReplyBuffer();
    // The expected bytes come from the same writer into a separate buffer, so this checks that the
    // section carries the list unchanged, not how the list itself is laid out.
    Debug_WriteMembersByName(members.get(), object, true);
    EXPECT_EQ(words.Bytes(size_t(members->m_Position)),
              std::vector<uint8_t>(members->m_pData, members->m_pData + members->m_Position));
    EXPECT_EQ(words.Left(), 0u);
    GC_RemoveRoot(object);
}

} // namespace
