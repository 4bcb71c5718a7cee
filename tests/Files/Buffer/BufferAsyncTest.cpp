// Asynchronous buffer save and load through the built-ins: groups, the
// request on the request list, the save-and-load event and the in-use counts.
#include "BufferTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/IO/LoadSave.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/IO/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// What ErrorOf returns when the call raised nothing, so a test can compare success and failure in
// the same way.
constexpr const char* kNone = "<none>";

// The numbers one event carried, copied out of its map so that a test can compare them after the
// pump has returned.
struct SaveLoadEvent
{
    int kind;
    double id;
    double status;
    double error;
};

std::vector<SaveLoadEvent> g_events;

void RecordEvent(int kind, int32_t map)
{
    // The map is read while the hook runs, and only plain numbers are kept, so nothing here holds
    // on to the map handle.
    g_events.push_back(
        {kind, AsyncTest_MapReal(map, "id"), AsyncTest_MapReal(map, "status"), AsyncTest_MapReal(map, "error")});
}

// A call's argument: a number or a text.
struct Arg
{
    Arg(double x) : value(RValue_MakeReal(x)) {}
    Arg(int x) : value(RValue_MakeReal(x)) {}
    // The value is made undefined first and then turned into a text. Arg has no release step of
    // its own: Call drops the reference after the built-in returns, so a text Arg is good for one
    // call.
    Arg(const char* text) : value(RValue_MakeUndefined()) { RValue_InitString(&value, text); }
    RValue value;
};

// Each case runs in private file areas with an empty buffer table, the
// buffer built-ins registered, the console captured and event 72 recorded.
// A case that leaves a group open or requests pending is cleaned up here.
class BufferAsyncTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        // A failed Enter ends SetUp here, before the tables are emptied and the hook and console
        // are replaced.
        ASSERT_TRUE(m_areas.Enter("bufferasync"));
        // With the table empty the first buffer a test makes gets index 0, which the message
        // checked in FinishReportsBuffersThatWentAway relies on.
        Buffer_DeleteAll();
        Builtin_FreeAll();
        Buffer_RegisterBuiltins();
        g_events.clear();
        // The hook is installed after the old events are dropped, so g_events holds only what the
        // running test causes.
        Async_SetEventHook(RecordEvent);
        // The save prefix logs itself when first made: make it before the
        // console is captured.
        GetSavePrefix();
        // Function names and the tests' own checks don't go through this pointer. It is put back
        // in TearDown, since m_console dies with the fixture.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        // The group is closed and the requests are run first, while the private areas, the hook
        // and the capturing console are still in place. Running the requests also gives back the
        // in-use counts of pending loads before the buffers are deleted.
        CloseAnyGroup();
        Async_ProcessRequests();
        g_pConsole = m_saved;
        Async_SetEventHook(nullptr);
        g_events.clear();
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Buffer_DeleteAll();
        Builtin_FreeAll();
        m_areas.Leave();
    }

    // Ends a group a case left open, through the built-ins.
    void CloseAnyGroup()
    {
        // With errors suppressed a refused call returns instead of throwing, so the same steps
        // work whether or not a group is open.
        Error_SetSuppressed(true);
        Error_SetRaised(false);
        // If a group is already open this call is refused and the steps below act on that group.
        // If none is open it starts one, so the end call always has a group to close.
        Value ignored(Call("buffer_async_group_begin", {"cleanup"}));
        const double buffer = Real("buffer_create", {1, kBufferFixed, 1});
        // Ending an empty group would raise and leave it open, so the group is given an entry. In
        // a group of loads this save is refused as mixed, but such a group already has its
        // content.
        Value save(Call("buffer_save_async", {buffer, "cleanup.bin", 0, 1}));
        Value end(Call("buffer_async_group_end", {}));
        Error_SetSuppressed(false);
    }

    // Runs a built-in as a script call would: the name gives an id, the id gives the record, and
    // the arguments go over as one array. The caller owns the result, and the tests hand it to a
    // Value.
    static RValue Call(const char* name, std::vector<Arg> args)
    {
        std::vector<RValue> values;
        for (Arg& arg : args)
            values.push_back(arg.value);
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        EXPECT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr)) << name;
        RValue result = RValue_MakeUndefined();
        // Many tests expect the built-in to throw, so the text arguments have to be dropped on
        // that path too before the exception goes on to ErrorOf.
        try
        {
            Builtin_Call(entry, result, nullptr, nullptr, int(values.size()), values.data());
        }
        catch (...)
        {
            ReleaseAll(values);
            throw;
        }
        ReleaseAll(values);
        return result;
    }

    static void ReleaseAll(std::vector<RValue>& values)
    {
        // Only reference kinds hold something to give back. Numbers are skipped.
        for (RValue& v : values)
            if (RValue_IsRefKind(RValue_Kind(&v)))
                RValue_DropRef(&v);
    }

    // Calls a built-in and turns its result into a number. The Value keeps the result until the
    // conversion is done.
    static double Real(const char* name, std::vector<Arg> args)
    {
        Value result(Call(name, std::move(args)));
        return RValue_ToReal(&result.v);
    }

    // Gives the message of the error a call raised, or kNone. It works only while errors are not
    // suppressed, because a suppressed error doesn't throw. An exception of another type passes
    // through and fails the test.
    static std::string ErrorOf(const char* name, std::vector<Arg> args)
    {
        try
        {
            Value result(Call(name, std::move(args)));
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return kNone;
    }

    // A fixed buffer holding the text's bytes.
    double BufferWith(const std::string& bytes)
    {
        // The buffer is exactly as large as the text, so ranges that reach past the text also
        // reach past the buffer.
        const double index = Real("buffer_create", {double(bytes.size()), kBufferFixed, 1});
        IBuffer* buffer = Buffer_Get(int32_t(index));
        memcpy(buffer->m_pData, bytes.data(), bytes.size());
        // The bytes were copied in directly, past the buffer's own write methods, so the used size
        // has to be set by hand.
        buffer->m_UsedSize = int32_t(bytes.size());
        return index;
    }

    std::string Saved(const std::string& relative) const
    {
        return TestFileAreas::ReadFile(m_areas.SaveDir() / relative);
    }
    bool SavedExists(const std::string& relative) const
    {
        return std::filesystem::exists(m_areas.SaveDir() / relative);
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

} // namespace

TEST_F(BufferAsyncTest, GroupOfSavesMakesOneRequestAndOneEvent)
{
    const double a = BufferWith("first");
    const double b = BufferWith("second");
    Value begin(Call("buffer_async_group_begin", {"slot1"}));
    EXPECT_EQ(RValue_Kind(&begin.v), kRValueUndefined);
    // Inside a group a save only adds an entry and returns -1. The id comes from the call that
    // ends the group.
    EXPECT_EQ(Real("buffer_save_async", {a, "a.bin", 0, 5}), -1.0);
    EXPECT_EQ(Real("buffer_save_async", {b, "b.bin", 0, 6}), -1.0);
    // Reading the next id doesn't use it up, so it can be taken beforehand and compared with what
    // the end call returns.
    const int32_t expectedId = Async_NextRequestId();
    EXPECT_EQ(Real("buffer_async_group_end", {}), double(expectedId));
    // Later changes to a buffer do not reach its file: the bytes were copied.
    Buffer_Get(int32_t(a))->m_pData[0] = 'X';
    // Ending the group only queues the request. The files appear when Async_ProcessRequests runs.
    EXPECT_FALSE(SavedExists("slot1/a.bin"));
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kAsyncEventAudioGroup);
    EXPECT_EQ(g_events[0].id, double(expectedId));
    EXPECT_EQ(g_events[0].status, 1.0);
    EXPECT_EQ(g_events[0].error, 0.0);
    EXPECT_EQ(Saved("slot1/a.bin"), "first");
    EXPECT_EQ(Saved("slot1/b.bin"), "second");
    // A finished request leaves the list, so the list is empty again.
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(BufferAsyncTest, SaveOutsideAGroupGoesToTheDefaultDirectoryAtOnce)
{
    const double a = BufferWith("abcdef");
    const int32_t expectedId = Async_NextRequestId();
    // Outside a group the save makes a request of its own and returns its id. Offset 1 and size 3
    // of "abcdef" select "bcd".
    EXPECT_EQ(Real("buffer_save_async", {a, "one.bin", 1, 3}), double(expectedId));
    ASSERT_NE(Async_ListHead(), nullptr);
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].status, 1.0);
    EXPECT_EQ(Saved("default/one.bin"), "bcd");
}

TEST_F(BufferAsyncTest, SaveRangeIsCutToTheBuffer)
{
    const double a = BufferWith("abcd");
    struct Case
    {
        const char* name;
        double offset;
        double size;
        const char* bytes;
    };
    // The range is cut, not moved. Offset -2 with size 4 covers positions -2 to 1, and only 0 and
    // 1 exist, so "ab" is written rather than four bytes. A range with nothing left still makes a
    // file, an empty one.
    const Case cases[] = {
        {"past.bin", 2, 100, "cd"},
        {"before.bin", -2, 4, "ab"},
        {"beyond.bin", 10, 4, ""},
        {"negative.bin", 1, -3, ""},
    };
    // Each save is outside a group, so the four calls make four requests and four events.
    for (const Case& c : cases)
        Value id(Call("buffer_save_async", {a, c.name, c.offset, c.size}));
    Async_ProcessRequests();
    EXPECT_EQ(g_events.size(), std::size(cases));
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SavedExists(std::string("default/") + c.name)) << c.name;
        EXPECT_EQ(Saved(std::string("default/") + c.name), c.bytes) << c.name;
    }
}

// A save whose "<group directory>/<name>" is longer than a joined name may be
// writes nothing: cut short, the name would name another file. The request
// reports status 0, in a group and outside one.
TEST_F(BufferAsyncTest, ASaveWhoseJoinedNameIsTooLongWritesNothing)
{
    const double a = BufferWith("data");
    for (const char* group : {"g", kAsyncSaveLoadDefaultGroup})
    {
        SCOPED_TRACE(group);
        // Ten characters past the limit, the cut falling inside the last
        // component; every component stays short enough for a file system.
        const std::string directory = std::string(GetSavePrefix()) + group;
        // The length is chosen so that directory, slash and name together come to
        // kAsyncSaveLoadFileNameMax + 10 characters, whatever the length of the save prefix.
        const size_t length = size_t(kAsyncSaveLoadFileNameMax) + 10 - (directory.size() + 1);
        std::string name;
        // Each round adds 151 characters and runs only while more than 200 are missing. So after
        // any round the last component gets 50 to 200 characters, and a cut of ten falls inside
        // it.
        while (length - name.size() > 200)
            name += std::string(150, 'd') + "/";
        name += std::string(length - name.size(), 'f');

        g_events.clear();
        // The default group can't be tested by opening it by name here. It is reached by saving
        // with no group open.
        const bool grouped = std::string(group) != kAsyncSaveLoadDefaultGroup;
        if (grouped)
        {
            Value begin(Call("buffer_async_group_begin", {group}));
        }
        Value save(Call("buffer_save_async", {a, name.c_str(), 0, 4}));
        if (grouped)
        {
            Value end(Call("buffer_async_group_end", {}));
        }
        Async_ProcessRequests();
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].status, 0.0);
        // Looks for the first component of the name. If it had been created, the save would have
        // begun making directories before it noticed the length.
        EXPECT_FALSE(SavedExists(std::string(group) + "/" + name.substr(0, name.find('/'))))
            << "nothing was made under the group's directory";
    }
}

TEST_F(BufferAsyncTest, LoadHoldsTheBufferUntilItsEvent)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "default" / "in.bin", "grouped");
    // This file lies directly in the save directory, not under "default", so loading it exercises
    // the second place that is tried.
    TestFileAreas::WriteFile(m_areas.SaveDir() / "plain.bin", "plain");
    const double grow = Real("buffer_create", {2, kBufferGrow, 1});
    const double fixed = Real("buffer_create", {8, kBufferFixed, 1});
    EXPECT_GE(Real("buffer_load_async", {grow, "in.bin", 1, -1}), 0.0);
    // Outside a group the name alone is tried after "default/<name>".
    EXPECT_GE(Real("buffer_load_async", {fixed, "plain.bin", 2, 3}), 0.0);
    // The count goes up when the load is requested, not when it runs. That is what makes
    // buffer_delete refuse in the meantime.
    EXPECT_EQ(Buffer_Get(int32_t(grow))->m_InUse, 1);
    EXPECT_EQ(ErrorOf("buffer_delete", {grow}), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_EQ(Buffer_Get(int32_t(grow))->m_Size, 2) << "nothing is read before the pump";
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].status, 1.0);
    EXPECT_EQ(g_events[1].status, 1.0);
    IBuffer* g = Buffer_Get(int32_t(grow));
    EXPECT_EQ(g->m_InUse, 0);
    // Size -1 loads the whole file: the 7 bytes of "grouped" at offset 1 need 8 bytes, so the
    // buffer grows from 2 to 8.
    EXPECT_EQ(g->m_Size, 8);
    EXPECT_EQ(BufferBytes(*g, 1, 7), (std::vector<uint8_t>{'g', 'r', 'o', 'u', 'p', 'e', 'd'}));
    // Offset 2 and size 3 take "pla" from "plain" and put it at positions 2 to 4. The bytes around
    // it stay zero.
    EXPECT_EQ(BufferBytes(*Buffer_Get(int32_t(fixed)), 0, 8), (std::vector<uint8_t>{0, 0, 'p', 'l', 'a', 0, 0, 0}));
    EXPECT_NE(m_console.text.find("LOAD: numFiles 1, numBundleFiles 0\n"), std::string::npos);
    // With the event sent the count is back at 0, and the same delete that was refused before now
    // succeeds.
    EXPECT_EQ(ErrorOf("buffer_delete", {grow}), kNone);
    EXPECT_EQ(Buffer_Get(int32_t(grow)), nullptr);
}

TEST_F(BufferAsyncTest, MissingFileSetsStatusZeroWithoutStoppingTheOthers)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "g" / "here.bin", "ok");
    const double a = Real("buffer_create", {4, kBufferFixed, 1});
    const double b = Real("buffer_create", {4, kBufferFixed, 1});
    Value begin(Call("buffer_async_group_begin", {"g"}));
    // The missing file comes first, so the second load shows that a failed entry doesn't end the
    // work on the group.
    EXPECT_EQ(Real("buffer_load_async", {a, "missing.bin", 0, -1}), -1.0);
    EXPECT_EQ(Real("buffer_load_async", {b, "here.bin", 0, -1}), -1.0);
    EXPECT_GE(Real("buffer_async_group_end", {}), 0.0);
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 1u);
    // One failed entry is enough to give the whole group status 0, even though the other file was
    // loaded.
    EXPECT_EQ(g_events[0].status, 0.0);
    EXPECT_EQ(g_events[0].error, 0.0);
    EXPECT_EQ(BufferBytes(*Buffer_Get(int32_t(b)), 0, 2), (std::vector<uint8_t>{'o', 'k'}));
    // The failed load gives its buffer back as well. Otherwise the buffer could never be deleted
    // by a script.
    EXPECT_EQ(Buffer_Get(int32_t(a))->m_InUse, 0);
    EXPECT_EQ(Buffer_Get(int32_t(b))->m_InUse, 0);
}

TEST_F(BufferAsyncTest, GroupMisuseRaisesItsErrors)
{
    const double a = BufferWith("abcd");
    EXPECT_EQ(ErrorOf("buffer_async_group_end", {}), "no matching buffer_group_begin");
    // Each name holds one refused character: a space, a tab, either line end, or either slash.
    // None of these calls opens a group, as the begin after the loop succeeds.
    for (const char* name : {"a b", "a\tb", "a\rb", "a\nb", "a\\b", "a/b"})
        EXPECT_EQ(ErrorOf("buffer_async_group_begin", {name}),
                  "Group name should not contain whitespace or slash characters.")
            << name;
    Value begin(Call("buffer_async_group_begin", {"g"}));
    EXPECT_EQ(ErrorOf("buffer_async_group_begin", {"h"}), "only one buffer group at a time");
    // Ending an empty group raises and leaves it open.
    EXPECT_EQ(ErrorOf("buffer_async_group_end", {}), "no content in group to save");
    EXPECT_EQ(ErrorOf("buffer_async_group_begin", {"h"}), "only one buffer group at a time");
    // The first entry decides whether the group saves or loads. From here on a load is refused.
    Value save(Call("buffer_save_async", {a, "x.bin", 0, 4}));
    EXPECT_EQ(ErrorOf("buffer_load_async", {a, "x.bin", 0, -1}), "mixing async save and loads in the same group");
    // The refusal comes without the buffer being held, so its count is still 0.
    EXPECT_EQ(Buffer_Get(int32_t(a))->m_InUse, 0);
    // A bad index raises without adding an entry. The group stays usable, and only x.bin is
    // written.
    EXPECT_EQ(ErrorOf("buffer_save_async", {99, "y.bin", 0, 4}), "Illegal Buffer Index 99");
    EXPECT_GE(Real("buffer_async_group_end", {}), 0.0);
    Async_ProcessRequests();
    EXPECT_EQ(Saved("g/x.bin"), "abcd");
    EXPECT_FALSE(SavedExists("g/y.bin"));

    Value begin2(Call("buffer_async_group_begin", {"g2"}));
    Value load(Call("buffer_load_async", {a, "x.bin", 0, -1}));
    EXPECT_EQ(ErrorOf("buffer_save_async", {a, "x.bin", 0, 4}), "mixing async save and loads in the same group");
    EXPECT_EQ(ErrorOf("buffer_load_async", {99, "x.bin", 0, -1}), "Illegal Buffer Index 99");
    // Under suppression the same mistake returns -1 instead of throwing.
    Error_SetSuppressed(true);
    EXPECT_EQ(Real("buffer_load_async", {99, "x.bin", 0, -1}), -1.0);
    Error_SetSuppressed(false);
    // The request is left pending on purpose of nothing more than its id; TearDown runs it.
    EXPECT_GE(Real("buffer_async_group_end", {}), 0.0);
}

TEST_F(BufferAsyncTest, RefusedLoadGroupGivesItsBuffersBack)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "bundled.bin", "b");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "saved.bin", "s");
    const double a = Real("buffer_create", {4, kBufferFixed, 1});
    const double b = Real("buffer_create", {4, kBufferFixed, 1});
    Value begin(Call("buffer_async_group_begin", {"mixed"}));
    Value first(Call("buffer_load_async", {a, "saved.bin", 0, -1}));
    Value second(Call("buffer_load_async", {b, "bundled.bin", 0, -1}));
    EXPECT_EQ(Buffer_Get(int32_t(a))->m_InUse, 1);
    // The id is noted so the test can show that a refused group uses no id and queues no request.
    const int32_t nextId = Async_NextRequestId();
    EXPECT_EQ(ErrorOf("buffer_async_group_end", {}), "Do not mix buffer loads from bundle and savedata in one group.");
    // Entries are checked newest first; the first bundle file ends the check.
    EXPECT_EQ(m_console.text, "LOAD: checking file bundled.bin\nLOAD: numFiles 2, numBundleFiles 1\n");
    EXPECT_EQ(Async_NextRequestId(), nextId);
    EXPECT_EQ(Async_ListHead(), nullptr);
    // No request exists that could give the buffers back later, so the refusal itself has to do it
    // for both of them.
    EXPECT_EQ(Buffer_Get(int32_t(a))->m_InUse, 0);
    EXPECT_EQ(Buffer_Get(int32_t(b))->m_InUse, 0);
    EXPECT_EQ(ErrorOf("buffer_delete", {a}), kNone);
    // The group is closed: a new one may begin.
    EXPECT_EQ(ErrorOf("buffer_async_group_begin", {"next"}), kNone);

    // Repeats the refusal with errors suppressed, in the group "next" opened above. Both loads
    // name the same buffer, so its count must come back to 0 after two entries.
    Error_SetSuppressed(true);
    Value load(Call("buffer_load_async", {b, "saved.bin", 0, -1}));
    Value load2(Call("buffer_load_async", {b, "bundled.bin", 0, -1}));
    EXPECT_EQ(Real("buffer_async_group_end", {}), -1.0);
    Error_SetSuppressed(false);
    EXPECT_EQ(Buffer_Get(int32_t(b))->m_InUse, 0);
}

TEST_F(BufferAsyncTest, FinishReportsBuffersThatWentAway)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "f.bin", "f");
    const double a = Real("buffer_create", {4, kBufferFixed, 1});
    Value id(Call("buffer_load_async", {a, "f.bin", 0, -1}));
    // Taken away behind the script's back (shutdown does this).
    Buffer_Delete(int32_t(a));
    // Drops what the load call itself logged, so the comparison below sees only the text from the
    // pump.
    m_console.text.clear();
    Async_ProcessRequests();
    // The event is still sent although the buffer is gone. Only giving the buffer back fails, and
    // that is logged, not raised.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(m_console.text, "Attempting to dec buffer ref count on buffer that doesn't exist index: 0\n");
}

TEST_F(BufferAsyncTest, GroupOptionsAnswerByKind)
{
    struct Case
    {
        const char* option;
        const char* text; // the value when given, else the number
        double number;
        double result;
    };
    // Three options answer 1 and the rest 0. A known option that answers 0 is told from an unknown
    // one only by the log, which must name just "colour" and "Subtitle". Names are compared with
    // case, and no group needs to be open.
    const Case cases[] = {
        {"subtitle", "Saving", 0, 1},      {"slottitle", "Slot", 0, 1},         {"showdialog", nullptr, 1, 1},
        {"savepadindex", nullptr, 2, 0},   {"saveslotsize", nullptr, 1024, 0},  {"vita_outofspace_msg", nullptr, 1, 0},
        {"accountindex", nullptr, 3, 0},   {"ps_create_backup", nullptr, 1, 0}, {"colour", nullptr, 5, 0},
        {"Subtitle", "exact names", 0, 0},
    };
    for (const Case& c : cases)
    {
        const Arg value = c.text != nullptr ? Arg(c.text) : Arg(c.number);
        EXPECT_EQ(Real("buffer_async_group_option", {c.option, value}), c.result) << c.option;
    }
    EXPECT_EQ(m_console.text, "unknown option colour passed to F_BUFFER_Async_Group_Option\n"
                              "unknown option Subtitle passed to F_BUFFER_Async_Group_Option\n");
}

// A temporary location must not open a directory outside the save area to
// script writes: the option is only logged.
TEST_F(BufferAsyncTest, TemporaryLocationIsIgnored)
{
    const std::string directory = (m_areas.Root() / "temp").string();
    EXPECT_EQ(Real("buffer_async_group_option", {"temprloc", directory.c_str()}), 0.0);
    EXPECT_FALSE(LoadSave_WhitelistMatch(g_pFileWhitelist, (directory + "/x.bin").c_str()));
    // The list is still null, so the option has not added the directory to it.
    EXPECT_EQ(g_pFileWhitelist, nullptr);
    EXPECT_EQ(m_console.text, "buffer_async_group_option: option temprloc is ignored on this platform\n");
}
