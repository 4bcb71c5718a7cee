// What the runner interface's entries do, called through a filled table as a
// library calls them.
#include "Files/Extension/ZkRunnerInterface.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Extension/RunnerInterface.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Frame.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"
#include "Platform/Thread.h"
#include "support/CapturingConsole.h"
#include "support/FailingAllocations.h"
#include "support/FileAreaSandbox.h"
#include "support/TestRootContainer.h"
#include "tests/Files/IO/AsyncTestSupport.h"

namespace
{

// A handle far above what these tests create, used to make map, list and buffer lookups miss.
constexpr int32_t kNoSuchHandle = 9999;

// Fills a fresh table for each test and starts with no data structures and no pending error, so
// handles and messages left by one test cannot satisfy another.
class RunnerInterfaceSlots : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        Extension_FillRunnerInterface(&zk);
        m_saved = g_pConsole;
        g_pConsole = &console;
        Ds_FreeAll();
        Extension_ClearPendingError();
    }
    // The pending error is dropped first so that it cannot surface in a later test. The saved
    // console returns last, which keeps messages printed during the clean-up in the captured one.
    void TearDown() override
    {
        Extension_ClearPendingError();
        Ds_FreeAll();
        for (int32_t buffer : m_buffers)
            Buffer_Delete(buffer);
        g_pConsole = m_saved;
    }

    // Remembers only handles that were really created, since TearDown deletes each one it finds in
    // the list.
    int32_t NewBuffer(int32_t size, int32_t type)
    {
        const int32_t buffer = zk.BufferCreate(size, type, 1);
        if (buffer >= 0)
            m_buffers.push_back(buffer);
        return buffer;
    }
    // Reads a buffer through the interface. The block handed out belongs to the caller and is
    // returned with MemFree once its bytes are copied. An unknown handle yields a marker text, so
    // a comparison fails readably.
    std::string Content(int32_t buffer)
    {
        void* block = nullptr;
        int32_t length = -1;
        if (!zk.BufferGetContent(buffer, &block, &length))
            return "<unknown buffer>";
        std::string bytes(static_cast<const char*>(block), size_t(length));
        zk.MemFree(block);
        return bytes;
    }
    // Returns a pointer into the map's own pair, valid only while the map keeps that pair. An
    // unknown map and an absent key both give null.
    static RValue* MapValue(int32_t map, const char* key)
    {
        CDS_Map* found = DsMap_Find(map);
        if (found == nullptr)
            return nullptr;
        HeldValue keyValue;
        RValue_InitString(&keyValue.value, key);
        DsMapPair* pair = found->Find(&keyValue.value);
        return pair != nullptr ? &pair->value : nullptr;
    }
    static std::string PendingMessage()
    {
        try
        {
            Extension_RaisePendingError();
        }
        catch (const ZkVLSException& e)
        {
            return e.Message();
        }
        return "<none>";
    }

    ZkRunnerInterface zk{};
    CapturingConsole console;

  private:
    tagIConsole* m_saved = nullptr;
    std::vector<int32_t> m_buffers;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// Struct members need the variable-name and object-model services.
class RunnerInterfaceStructs : public RunnerInterfaceSlots
{
  protected:
    // The base fixture comes first. The variable tables are then set up before the services that
    // look names up and build objects are installed.
    void SetUp() override
    {
        RunnerInterfaceSlots::SetUp();
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
    }
    // Undoes SetUp from the outside in: the services are detached before the tables are freed, so
    // no installed service outlives the names it works with.
    void TearDown() override
    {
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        RunnerInterfaceSlots::TearDown();
    }
};

} // namespace

TEST_F(RunnerInterfaceSlots, ConsoleEntriesCutAtTheirBuffers)
{
    const std::string longText(3000, 'x');
    // The debug entry keeps 1023 characters, which leaves one place of a 1024 byte buffer for the
    // terminator. The 3000 x's fill it, so the "|7" behind them is lost.
    zk.DebugConsoleOutput("%s|%d", longText.c_str(), 7);
    EXPECT_EQ(console.text, std::string(1023, 'x'));
    console.text.clear();
    // The release entry has more room: 9000 characters and the "|7", 9002 in all, come through
    // whole.
    const std::string longer(9000, 'y');
    zk.ReleaseConsoleOutput("%s|%d", longer.c_str(), 7);
    EXPECT_EQ(console.text, longer + "|7");
    console.text.clear();
    // A null format prints nothing in either entry.
    zk.DebugConsoleOutput(nullptr);
    zk.ReleaseConsoleOutput(nullptr);
    EXPECT_EQ(console.text, "");
}

TEST_F(RunnerInterfaceSlots, MemoryAndTextCopies)
{
    char* block = static_cast<char*>(zk.MemAlloc(4));
    // Four bytes take the terminator along, so the block is still a valid string after MemRealloc
    // has enlarged and perhaps moved it.
    memcpy(block, "abc", 4);
    block = static_cast<char*>(zk.MemRealloc(block, 4096));
    EXPECT_STREQ(block, "abc");
    zk.MemFree(block);
    char* copy = zk.StringDuplicate("text");
    EXPECT_STREQ(copy, "text");
    zk.MemFree(copy);
}

// The runner reports a failed allocation as a runtime error; through the
// interface it is kept like any other and the block is null.
TEST_F(RunnerInterfaceSlots, FailedAllocationIsKeptNotThrown)
{
    const MemoryFailureCallback saved = MemoryManager_GetFailureCallback();
    // This callback throws from inside the allocator, so the entries have to catch it before it
    // reaches the caller. The callback is global and is put back before the results are checked.
    MemoryManager_SetFailureCallback([](const char* text, int) { RaiseRuntimeError("%s", text); });
    constexpr size_t kLarge = size_t(1) << 20;
    // Both pointers start non-null, so the null found later must have been stored by the entries.
    void* block = reinterpret_cast<void*>(1);
    char* text = reinterpret_cast<char*>(1);
    const std::string longText(kLarge, 'q');
    {
        // The braces limit the failing allocations to the two calls under test; the long text is
        // built beforehand.
        FailingAllocations failing(kLarge);
        EXPECT_NO_THROW(block = zk.MemAlloc(kLarge));
        EXPECT_NO_THROW(text = zk.StringDuplicate(longText.c_str()));
    }
    MemoryManager_SetFailureCallback(saved);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_NE(PendingMessage(), "<none>");
}

// Errors raised inside an entry are kept for the caller, never thrown into
// the library's frames.
TEST_F(RunnerInterfaceSlots, RuntimeErrorsWaitForTheCaller)
{
    EXPECT_NO_THROW(zk.RaiseRuntimeError("native says %d", 42));
    EXPECT_TRUE(Extension_HasPendingError());
    // An error is already waiting, so the first one is kept and the second only reaches the
    // console.
    EXPECT_NO_THROW(zk.RaiseRuntimeError("second"));
    EXPECT_EQ(PendingMessage(), "native says 42");
    EXPECT_FALSE(Extension_HasPendingError());
    EXPECT_NE(console.text.find("second"), std::string::npos);

    // A reader given the wrong kind still has to return something: 0.0 replaces the initial -1.0,
    // and the type error waits beside it.
    HeldValue text;
    RValue_InitString(&text.value, "not a number");
    double read = -1.0;
    EXPECT_NO_THROW(read = zk.ReadArgReal(&text.value, 0));
    EXPECT_EQ(read, 0.0);
    EXPECT_TRUE(Extension_HasPendingError());
    EXPECT_NE(PendingMessage().find("incorrect type"), std::string::npos);

    // The pending error belongs to the thread that raised it. The worker therefore has to look for
    // itself, and the test's thread sees nothing after the join.
    bool keptThere = false;
    std::thread(
        [&]
        {
            zk.RaiseRuntimeError("on a worker");
            keptThere = Extension_HasPendingError();
        })
        .join();
    EXPECT_TRUE(keptThere);
    EXPECT_FALSE(Extension_HasPendingError()) << "a worker's error stays with the worker";
}

// Each reader and conversion entry answers as the runtime function of its
// place does, for values on which neighbouring entries differ.
TEST_F(RunnerInterfaceSlots, ReadersAndConversionsAnswerAsTheRuntime)
{
    // -3.75 tells truncation from rounding and signed from unsigned. 3e9 is above the int32
    // maximum of 2147483647 but below the uint32 maximum of 4294967295. 1e10 and -1e12 fit only 64
    // bits, and 0.5 sits where a bool or rounding reader has to decide.
    RValue args[] = {RValue_MakeReal(-3.75), RValue_MakeReal(1e10), RValue_MakeReal(3e9), RValue_MakeReal(0.5),
                     RValue_MakeReal(-1e12)};
    for (int i = 0; i < int(std::size(args)); ++i)
    {
        EXPECT_EQ(zk.ReadArgBool(args, i), ZkGB(args, i)) << i;
        EXPECT_EQ(zk.ReadArgFloat(args, i), ZkGF(args, i)) << i;
        EXPECT_EQ(zk.ReadArgReal(args, i), ZkGR(args, i)) << i;
        EXPECT_EQ(zk.ReadArgInt32(args, i), ZkGI32(args, i)) << i;
        EXPECT_EQ(zk.ReadArgUint32(args, i), ZkGU32(args, i)) << i;
        EXPECT_EQ(zk.ReadArgInt64(args, i), ZkGI64(args, i)) << i;
        EXPECT_EQ(zk.ReadArgNumberOrPointer(args, i), ZkGNumberOrPtr(args, i)) << i;
        EXPECT_EQ(zk.ValueToBool(&args[i]), RValue_ToBool(&args[i])) << i;
        EXPECT_EQ(zk.ValueToReal(&args[i]), RValue_ToReal(&args[i])) << i;
        EXPECT_EQ(zk.ValueToPointer(&args[i]), RValue_ToPointer(&args[i])) << i;
        EXPECT_EQ(zk.ValueToInt64(&args[i]), RValue_ToInt64(&args[i])) << i;
        EXPECT_EQ(zk.ValueToInt32(&args[i]), RValue_ToInt32(&args[i])) << i;
        EXPECT_EQ(zk.ValueHash(&args[i]), RValue_Hash(&args[i])) << i;
    }
    HeldValue text;
    RValue_InitString(&text.value, "words");
    EXPECT_STREQ(zk.ReadArgString(&text.value, 0), "words");
    int marker = 0;
    // Pointers are checked apart from the table above, whose values are all numbers.
    const RValue pointer = RValue_MakePtr(&marker);
    EXPECT_EQ(zk.ReadArgPointer(&pointer, 0), &marker);
    EXPECT_FALSE(Extension_HasPendingError());
}

TEST_F(RunnerInterfaceSlots, WholeSlotSetAndGet)
{
    HeldValue slot;
    const RValue number = RValue_MakeReal(9.0);
    // With the whole-value index the slot itself is written and read, not an element of an array
    // in it.
    EXPECT_TRUE(zk.SetSlot(&slot.value, &number, nullptr, kArrayWholeValueIndex));
    HeldValue out;
    EXPECT_TRUE(zk.GetSlot(&out.value, &slot.value, nullptr, kArrayWholeValueIndex, false, false));
    EXPECT_EQ(zk.ValueToReal(&out.value), 9.0);
}

TEST_F(RunnerInterfaceSlots, ValueCopyKindAndRelease)
{
    HeldValue source;
    RValue_InitString(&source.value, "shared");
    // The raw record is kept so that its reference count can be followed: 2 while source and
    // destination share the string, 1 again once the destination holds something else.
    SharedString* record = source.value.pString;
    HeldValue destination;
    zk.CopyValue(&destination.value, &source.value);
    EXPECT_EQ(record->m_RefCount.load(), 2);
    const RValue number = RValue_MakeReal(3.5);
    zk.CopyValue(&destination.value, &number);
    EXPECT_EQ(record->m_RefCount.load(), 1) << "the destination's string is released first";
    EXPECT_EQ(zk.ValueToReal(&destination.value), 3.5);

    RValue flagged = RValue_MakeBool(true);
    // Sets the top bit of the kind, above the kind number itself. ValueKind has to mask it off and
    // still answer bool.
    flagged.kind |= 0x80000000u;
    EXPECT_EQ(zk.ValueKind(&flagged), uint32_t(kRValueBool));
    EXPECT_STREQ(zk.ValueKindName(&number), RValue_KindName(&number));

    // Shares the string once more, so that FreeValue has a reference to give back. Afterwards the
    // destination is undefined and only the source's reference is left.
    zk.CopyValue(&destination.value, &source.value);
    zk.FreeValue(&destination.value);
    EXPECT_EQ(zk.ValueKind(&destination.value), uint32_t(kRValueUndefined));
    EXPECT_EQ(record->m_RefCount.load(), 1);

    zk.SetString(&destination.value, "new");
    EXPECT_STREQ(RValue_StringText(&destination.value), "new");
}

TEST_F(RunnerInterfaceSlots, NumberArrayReplacesTheValue)
{
    // The result starts as a string, so the entry has to replace a value that already holds
    // something.
    HeldValue result;
    RValue_InitString(&result.value, "old");
    const double numbers[] = {1.5, -2.0, 8.0};
    zk.MakeRealArray(&result.value, 3, numbers);
    RefDynamicArrayOfRValue* array = RValue_GetArray(&result.value);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(Array_Length(array), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(RValue_Kind(Array_ElementAt(array, i)), uint32_t(kRValueReal));
        EXPECT_EQ(Array_ElementAt(array, i)->val, numbers[i]);
    }
}

TEST_F(RunnerInterfaceSlots, DsMapCreateAndAdd)
{
    // The leading 2 counts the groups of key, number and text. A null text means the number is
    // stored, so "n" becomes 4.0, while "t" has a text and its 0.0 is ignored. The cast gives the
    // null the pointer type that a variadic call cannot supply.
    const int32_t map = zk.DsMapCreate(2, "n", 4.0, static_cast<const char*>(nullptr), "t", 0.0, "text");
    ASSERT_GE(map, 0);
    ASSERT_NE(MapValue(map, "n"), nullptr);
    EXPECT_EQ(MapValue(map, "n")->val, 4.0);
    EXPECT_STREQ(RValue_StringText(MapValue(map, "t")), "text");

    HeldValue value;
    RValue_InitString(&value.value, "held");
    struct Row
    {
        const char* key;
        bool added;
        uint32_t kind;
    };
    // The adds run while this table is built, in the order written, so all five keys are in the
    // map before the loop looks at the first.
    const Row rows[] = {
        {"real", zk.DsMapAddReal(map, "real", 1.25), kRValueReal},
        {"string", zk.DsMapAddString(map, "string", "s"), kRValueString},
        {"int64", zk.DsMapAddInt64(map, "int64", INT64_C(1) << 40), kRValueInt64},
        {"bool", zk.DsMapAddBool(map, "bool", true), kRValueBool},
        {"value", zk.DsMapAddValue(map, "value", &value.value), kRValueString},
    };
    for (const Row& row : rows)
    {
        EXPECT_TRUE(row.added) << row.key;
        ASSERT_NE(MapValue(map, row.key), nullptr) << row.key;
        EXPECT_EQ(RValue_Kind(MapValue(map, row.key)), row.kind) << row.key;
    }
    EXPECT_FALSE(zk.DsMapAddReal(map, "real", 2.0)) << "a present key is not added again";
    // Unknown and negative map handles are refused by the return value alone; no runtime error is
    // left pending.
    EXPECT_FALSE(zk.DsMapAddReal(kNoSuchHandle, "k", 1.0));
    EXPECT_FALSE(zk.DsMapAddBool(-1, "k", true));
    EXPECT_FALSE(Extension_HasPendingError());

    zk.DsMapClear(map);
    EXPECT_EQ(DsMap_Find(map)->Size(), 0);
    // Destroying an unknown map does nothing and, as the last check shows, raises no error either.
    zk.DsMapDestroy(kNoSuchHandle);
    zk.DsMapDestroy(map);
    EXPECT_EQ(DsMap_Find(map), nullptr);
    EXPECT_FALSE(Extension_HasPendingError());
}

TEST_F(RunnerInterfaceSlots, DsListEntries)
{
    const int32_t list = zk.DsListCreate();
    const int32_t map = DsMap_Create();
    ASSERT_GE(list, 0);
    const RValue number = RValue_MakeReal(6.0);
    zk.DsListAddValue(list, &number);
    zk.DsListAddMap(list, map);
    // Adding to an unknown list is ignored, so the real list keeps its two entries: the number and
    // the map.
    zk.DsListAddValue(kNoSuchHandle, &number);
    ASSERT_EQ(DsList_Find(list)->Size(), 2);
    EXPECT_EQ(DsList_Find(list)->GetValue(0)->val, 6.0);
    zk.DsMapAddList(map, "inner", zk.DsListCreate());
    EXPECT_NE(MapValue(map, "inner"), nullptr);
    zk.DsListClear(list);
    EXPECT_EQ(DsList_Find(list)->Size(), 0);
    EXPECT_FALSE(Extension_HasPendingError());
    zk.DsListClear(kNoSuchHandle);
    EXPECT_NE(PendingMessage(), "<none>") << "a bad handle is the data structures' own error, kept";
}

TEST_F(RunnerInterfaceSlots, BufferCopiesInAndOut)
{
    struct Row
    {
        const char* name;
        int32_t type;
        int32_t size;
        int32_t offset;
        const char* bytes;
        bool grow;
        bool wrap;
        std::string content;
    };
    // Content ends at the last byte written, not at the buffer's size: 3 bytes at offset 2 of 8
    // give 5. A grow buffer of 4 becomes 2 + 6 = 8 bytes, while a fixed one cuts at 4 even when
    // growth is requested. Wrapping writes a and b at 2 and 3, c to f at 0 to 3, and so leaves
    // "cdef". Expected texts with zero bytes need their explicit lengths.
    const Row rows[] = {
        {"fixed, inside", kBufferFixed, 8, 2, "abc", false, false, std::string("\0\0abc", 5)},
        {"grow past the end", kBufferGrow, 4, 2, "abcdef", true, false, std::string("\0\0abcdef", 8)},
        {"fixed keeps its size", kBufferFixed, 4, 2, "abcdef", true, false, std::string("\0\0ab", 4)},
        {"wrap around", kBufferWrap, 4, 2, "abcdef", false, true, "cdef"},
    };
    for (const Row& row : rows)
    {
        const int32_t buffer = NewBuffer(row.size, row.type);
        ASSERT_GE(buffer, 0) << row.name;
        const int32_t length = int32_t(strlen(row.bytes));
        EXPECT_GE(zk.BufferSetContent(buffer, row.offset, row.bytes, length, row.grow, row.wrap), 0) << row.name;
        EXPECT_EQ(Content(buffer), row.content) << row.name;
    }
    EXPECT_EQ(zk.BufferSetContent(kNoSuchHandle, 0, "a", 1, true, false), -1);
    EXPECT_EQ(zk.BufferSetContent(-1, 0, "a", 1, true, false), -1);
    EXPECT_EQ(Content(kNoSuchHandle), "<unknown buffer>");
    // A known buffer with nothing in it answers true with a null block and length 0. Callers have
    // to tell that from the false of an unknown handle, so both outputs start with other values.
    void* block = reinterpret_cast<void*>(1);
    int32_t length = -1;
    EXPECT_TRUE(zk.BufferGetContent(NewBuffer(16, kBufferGrow), &block, &length)) << "an empty buffer is known";
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(RunnerInterfaceSlots, BufferOfIndexPositionAndData)
{
    const int32_t buffer = NewBuffer(8, kBufferFixed);
    IBuffer* found = zk.BufferOfIndex(buffer);
    ASSERT_EQ(found, Buffer_Get(buffer));
    // The position is set directly in the buffer object, which shows that the entry reads the
    // field of the very buffer it was given.
    found->m_Position = 5;
    EXPECT_EQ(zk.BufferPosition(found), 5);
    EXPECT_EQ(zk.BufferData(found), found->m_pData);
    EXPECT_EQ(zk.BufferOfIndex(kNoSuchHandle), nullptr);
    // A null buffer, such as a failed lookup returns, gives position 0 and null data.
    EXPECT_EQ(zk.BufferPosition(nullptr), 0);
    EXPECT_EQ(zk.BufferData(nullptr), nullptr);
}

// While another thread holds the frame's buffer mutex, a copy waits for it:
// the copying thread is seen waiting on the lock (the lock word of a
// contended glibc mutex is 2) and has not finished.
TEST_F(RunnerInterfaceSlots, BufferCopiesTakeTheBufferMutex)
{
    const int32_t buffer = NewBuffer(8, kBufferFixed);
    struct Copy
    {
        const char* name;
        std::function<void()> run;
    };
    void* block = nullptr;
    int32_t length = 0;
    // The copy out runs first and the copy in second, so the final check can find "zz" in the
    // buffer.
    const Copy copies[] = {
        {"out", [&] { zk.BufferGetContent(buffer, &block, &length); }},
        {"in", [&] { zk.BufferSetContent(buffer, 0, "zz", 2, false, false); }},
    };
    // Gets the shared frame mutex, creating it if no one has yet, so the test locks the same
    // object as the entries.
    Mutex* mutex = Mutex_GetOrCreate(&g_pBufferMutex, kFrameMutexName);
    for (const Copy& copy : copies)
    {
        Mutex_Lock(mutex);
        std::atomic<bool> done{false};
        std::thread copier(
            [&]
            {
                copy.run();
                done = true;
            });
        // The wait ends in one of two ways: the copier is blocked on the mutex, or it has finished
        // without taking it. The second way keeps a missing lock from hanging the test, and the
        // next check reports it.
        while (!done && __atomic_load_n(&mutex->handle.__data.__lock, __ATOMIC_ACQUIRE) != 2)
            std::this_thread::yield();
        EXPECT_FALSE(done) << copy.name << ": the copy ran without the buffer mutex";
        // Unlocking has to come before the join, because the copier cannot finish while this
        // thread holds the mutex.
        Mutex_Unlock(mutex);
        copier.join();
        EXPECT_TRUE(done) << copy.name;
    }
    zk.MemFree(block);
    EXPECT_EQ(Content(buffer).substr(0, 2), "zz");
}

TEST_F(RunnerInterfaceSlots, Base64NeedsFourPerGroupPlusFour)
{
    struct Row
    {
        const char* bytes;
        size_t outSize;
        bool encoded;
        const char* text;
    };
    // The room needed is four characters for each started group of three bytes, plus four: 0 bytes
    // need 4, 1 and 3 bytes need 8, and 4 bytes need 12. Each size is tried exactly and one short.
    // "A" is refused at 7 although "QQ==" and its terminator take only 5.
    const Row rows[] = {
        {"", 4, true, ""},
        {"", 3, false, nullptr},
        {"A", 8, true, "QQ=="},
        {"A", 7, false, nullptr},
        {"ABC", 8, true, "QUJD"},
        {"ABC", 7, false, nullptr},
        {"ABCD", 12, true, "QUJDRA=="},
        {"ABCD", 11, false, nullptr},
    };
    for (const Row& row : rows)
    {
        char out[32];
        // The filler shows whether a refused call touched the output: its first character must
        // still be '#'.
        memset(out, '#', sizeof(out));
        EXPECT_EQ(zk.Base64Encode(row.bytes, strlen(row.bytes), out, row.outSize), row.encoded)
            << row.bytes << " into " << row.outSize;
        if (row.encoded)
            EXPECT_STREQ(out, row.text);
        else
            EXPECT_EQ(out[0], '#') << "nothing written";
    }
    char out[8];
    EXPECT_FALSE(zk.Base64Encode("A", 1, nullptr, 8));
    EXPECT_FALSE(zk.Base64Encode(nullptr, 1, out, sizeof(out)));
}

TEST_F(RunnerInterfaceSlots, FileAreasAndPaths)
{
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("ifacegame"));
    // Each file exists in one area only, so an entry that searched the other area as well would be
    // caught.
    TestFileAreas::WriteFile(areas.BundleDir() / "in.txt", "b");
    TestFileAreas::WriteFile(areas.SaveDir() / "saved.txt", "s");
    EXPECT_TRUE(zk.BundleFileExists("in.txt"));
    EXPECT_FALSE(zk.BundleFileExists("saved.txt"));
    EXPECT_TRUE(zk.SaveFileExists("saved.txt"));
    EXPECT_FALSE(zk.SaveFileExists("in.txt"));
    EXPECT_FALSE(zk.BundleFileExists(nullptr));

    char path[kLoadSavePathSize];
    char expected[kLoadSavePathSize];
    // The bundle path is compared with the runner's own function, the save path with the prefix
    // the interface reports.
    ASSERT_TRUE(zk.MakeBundlePath(path, sizeof(path), "in.txt"));
    ASSERT_TRUE(LoadSave_MakeBundlePath(expected, sizeof(expected), "in.txt"));
    EXPECT_STREQ(path, expected);
    ASSERT_TRUE(zk.MakeSavePath(path, sizeof(path), "saved.txt"));
    EXPECT_EQ(std::string(path), std::string(zk.SavePrefix()) + "saved.txt");
    // Three ways to be refused: an output of 4 bytes, a name that climbs out of the save area, and
    // no output at all.
    EXPECT_FALSE(zk.MakeSavePath(path, 4, "saved.txt")) << "a path that does not fit";
    EXPECT_FALSE(zk.MakeSavePath(path, sizeof(path), "../../escape.txt"));
    EXPECT_FALSE(zk.MakeSavePath(nullptr, 0, "saved.txt"));

    EXPECT_STREQ(zk.SavePrefix(), GetSavePrefix());
    EXPECT_TRUE(zk.DirectoryExists(areas.SaveDir().c_str()));
    // An existing plain file is not a directory.
    EXPECT_FALSE(zk.DirectoryExists((areas.SaveDir() / "saved.txt").c_str()));
    EXPECT_FALSE(zk.DirectoryExists(nullptr));
}

TEST_F(RunnerInterfaceSlots, WhitelistsAddOnlyWhatTheyDoNotMatch)
{
    TestFileAreas areas; // empties both whitelists when it leaves
    ASSERT_TRUE(areas.Enter("ifacegame"));
    // Counts the entries of a whitelist by following its links; an empty list is null and counts
    // 0.
    auto count = [](const FileWhitelistEntry* list)
    {
        int n = 0;
        for (; list != nullptr; list = list->next)
            ++n;
        return n;
    };
    // Four calls leave two entries: the directory and /other/file.txt. The file in /data/dir/
    // already matches the directory, and the repeated file matches itself.
    zk.AddDirectoryToDialogWhitelist("/data/dir/");
    zk.AddFileToDialogWhitelist("/data/dir/file.txt");
    zk.AddFileToDialogWhitelist("/other/file.txt");
    zk.AddFileToDialogWhitelist("/other/file.txt");
    EXPECT_EQ(count(g_pFileWhitelist2), 2);
    EXPECT_TRUE(zk.DialogWhitelistDirectoryMatch("/data/dir/x"));
    EXPECT_FALSE(zk.DialogWhitelistDirectoryMatch("/other/file.txt")) << "a file entry is no directory";
    // The general entry takes the directory flag as its argument and brings the dialog list to
    // three.
    zk.AddToDialogWhitelist("/forced/", true);
    EXPECT_EQ(count(g_pFileWhitelist2), 3);

    // The save list is separate from the dialog list. Each path is added twice and kept once,
    // which makes two entries.
    zk.AddFileToSaveWhitelist("/s/one.txt");
    zk.AddFileToSaveWhitelist("/s/one.txt");
    zk.AddDirectoryToSaveWhitelist("/t/");
    zk.AddDirectoryToSaveWhitelist("/t/");
    EXPECT_EQ(count(g_pFileWhitelist), 2);
    EXPECT_TRUE(zk.SaveWhitelistMatch("/s/one.txt"));
    EXPECT_TRUE(zk.SaveWhitelistMatch("/t/inside"));
    EXPECT_FALSE(zk.SaveWhitelistMatch("/s/two.txt"));
    EXPECT_FALSE(zk.SaveWhitelistMatch(nullptr));
}

TEST_F(RunnerInterfaceStructs, MembersByName)
{
    HeldValue structure;
    zk.StructCreate(&structure.value);
    ASSERT_EQ(zk.ValueKind(&structure.value), uint32_t(kRValueObject));
    HeldValue text;
    RValue_InitString(&text.value, "v");
    zk.StructAddBool(&structure.value, "b", true);
    zk.StructAddReal(&structure.value, "r", 2.5);
    zk.StructAddInt(&structure.value, "i", 7);
    zk.StructAddValue(&structure.value, "v", &text.value);
    zk.StructAddString(&structure.value, "s", "str");
    // Looks at the members through the object itself, so the check does not rely on the interface
    // that wrote them.
    auto* object = static_cast<ZkObjectBase*>(structure.value.ptr);
    struct Row
    {
        const char* name;
        uint32_t kind;
        double number;
        const char* text;
    };
    // The int member is expected as a real: 7 is stored as 7.0. A null text marks the rows that
    // are compared by number.
    const Row rows[] = {
        {"b", kRValueBool, 1.0, nullptr}, {"r", kRValueReal, 2.5, nullptr}, {"i", kRValueReal, 7.0, nullptr},
        {"v", kRValueString, 0.0, "v"},   {"s", kRValueString, 0.0, "str"},
    };
    for (const Row& row : rows)
    {
        RValue* member = object->FindMemberByName(row.name);
        ASSERT_NE(member, nullptr) << row.name;
        EXPECT_EQ(RValue_Kind(member), row.kind) << row.name;
        if (row.text != nullptr)
            EXPECT_STREQ(RValue_StringText(member), row.text) << row.name;
        else
            EXPECT_EQ(member->val, row.number) << row.name;
        EXPECT_EQ(member->flags, 0u) << row.name << ": no property bits";
    }
    // The target has to be a struct. Adding to a plain number leaves it unchanged, and a null
    // target is ignored.
    RValue number = RValue_MakeReal(1.0);
    zk.StructAddReal(&number, "r", 1.0);
    zk.StructAddString(nullptr, "s", "x");
    EXPECT_EQ(number.val, 1.0) << "another kind is left alone";
}

TEST_F(RunnerInterfaceSlots, BlocksCountersMutexesAndLookups)
{
    // The table hands out the addresses of the runner's own error block and request counter, not
    // copies, so a library and the runner work on the same objects.
    EXPECT_EQ(zk.codeErrorBlock, Extension_CodeErrorBlock());
    EXPECT_EQ(zk.asyncRequestCounter, Async_RequestCounter());
    EXPECT_EQ(zk.asyncRequestCounter->load(), Async_NextRequestId());

    Mutex* mutex = zk.CreateMutex("ExtensionMutex");
    ASSERT_NE(mutex, nullptr);
    // The mutex is recursive: its owner may lock it twice without blocking, and has to unlock it
    // as many times before another thread can have it.
    zk.LockMutex(mutex);
    zk.LockMutex(mutex);
    bool takenElsewhere = true;
    // The attempt has to come from another thread, because the owner of a recursive mutex would
    // succeed. The flag starts true, so false proves that the attempt failed.
    std::thread([&] { takenElsewhere = pthread_mutex_trylock(&mutex->handle) == 0; }).join();
    EXPECT_FALSE(takenElsewhere);
    zk.UnlockMutex(mutex);
    zk.UnlockMutex(mutex);
    std::thread(
        [&]
        {
            takenElsewhere = pthread_mutex_trylock(&mutex->handle) == 0;
            // Only the thread that took the mutex may release it, and it must be free again before
            // DestroyMutex.
            if (takenElsewhere)
                pthread_mutex_unlock(&mutex->handle);
        })
        .join();
    EXPECT_TRUE(takenElsewhere);
    zk.DestroyMutex(mutex);
    zk.DestroyMutex(nullptr);

    const int64_t first = zk.TimeMicroseconds();
    // A sleep of zero is accepted, and the clock must not run backwards across it.
    zk.SleepMicroseconds(0);
    EXPECT_GE(zk.TimeMicroseconds(), first);

    // Starts at 0 so that the -1 has to come from the failed lookup: the entry sets the id as well
    // as returning false.
    int32_t id = 0;
    EXPECT_FALSE(zk.FunctionFindByName("no_such_function_anywhere", &id));
    EXPECT_EQ(id, -1);
    // Script lookups have no separate flag; a negative index is the failure, for an unknown name
    // and for null.
    EXPECT_LT(zk.ScriptFindByName("no_such_script_anywhere"), 0);
    EXPECT_LT(zk.ScriptFindByName(nullptr), 0);
}
