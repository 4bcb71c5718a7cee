// The debugger's game-data reply (command 2) and debug-file reply (command
// 21), read back from the far end of a socket pair: the header and its
// patched length, the version section's exact bytes, objects with and
// without events, scripts with and without code, rooms with creation code
// and the companion's instance names, timelines, and the companion file sent
// byte for byte.
#include "Files/Debug/DebugGameData.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "Files/Debug/Debugger.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/TimeLine/TimeLine.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Has the game-data and debug-file replies sent into one end of a socket pair and decodes what
// comes out of the other. The fixture empties the global tables, a test fills those it is about,
// SendGameData runs the sender, and a WireReader walks the packet. The sections follow one another
// without an index: version, code, objects, scripts, names, rooms, timelines. A test must
// therefore read or skip everything ahead of its own section, which the ReadUpTo and Skip helpers
// do. The room fixture adds a code table and a file area for the companion. Byte code belongs to
// the tests, so records must let go of it before they are freed.
constexpr uint32_t kMagic = 0xBE11C0DEu;
// What -1 looks like when read as an unsigned word: no mask, no parent or no code.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A reader over the bytes that arrived; every read past the end fails the
// test and gives zeros.
class WireReader
{
  public:
    explicit WireReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    uint32_t U32() { return uint32_t(Take(4)); }
    uint64_t U64() { return Take(8); }
    std::string String()
    {
        // The length counts the terminating NUL: "hp" arrives as 3, 'h', 'p', 0. A length of 0 is
        // therefore malformed, as even empty text needs 1.
        const uint32_t n = U32();
        // m_at does not pass the size, so the subtraction can't wrap; adding n to m_at instead
        // could overflow for a huge length on a 32-bit size_t.
        if (n == 0 || n > m_bytes.size() - m_at)
        {
            ADD_FAILURE() << "bad string length " << n << " at " << m_at;
            // After a bad length the rest can't be lined up again, so the reader jumps to the end
            // and later reads fail too instead of giving plausible values.
            m_at = m_bytes.size();
            return "";
        }
        EXPECT_EQ(m_bytes[m_at + n - 1], 0) << "the debugger string ends with its NUL";
        std::string text(reinterpret_cast<const char*>(&m_bytes[m_at]), n - 1);
        m_at += n;
        return text;
    }
    size_t Position() const { return m_at; }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  private:
    // Reads width bytes, lowest first, so DE C0 11 BE becomes 0xBE11C0DE.
    uint64_t Take(int width)
    {
        if (m_bytes.size() - m_at < size_t(width))
        {
            ADD_FAILURE() << "read past the end at " << m_at;
            m_at = m_bytes.size();
            return 0;
        }
        uint64_t value = 0;
        // Each byte is widened to 64 bits before the shift, because the upper half of a handle
        // needs shifts of 32 to 56.
        for (int i = 0; i < width; ++i)
            value |= uint64_t(m_bytes[m_at + size_t(i)]) << (8 * i);
        m_at += size_t(width);
        return value;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// One event as it stands in the packet. An event without code has an all-ones code index, a handle
// of 0 and the name "<null>".
struct EventEntry
{
    uint32_t number;
    uint32_t codeIndex;
    uint64_t handle;
    std::string name;
};

// One object as sent: six words, the name, then the events. Signed values are kept as raw words,
// so a depth of -20 has to be compared with uint32_t(-20).
struct ObjectEntry
{
    uint32_t index;
    uint32_t flags;
    uint32_t sprite;
    uint32_t mask;
    uint32_t depth;
    uint32_t parent;
    std::string name;
    std::vector<std::vector<EventEntry>> events; // by type 0..14
};

// Consumes exactly one object. SkipObjects depends on this too, so a change in the object layout
// has to be followed here or all later sections are read from the wrong place.
ObjectEntry ReadObject(WireReader& reader)
{
    ObjectEntry object;
    object.index = reader.U32();
    object.flags = reader.U32();
    object.sprite = reader.U32();
    object.mask = reader.U32();
    object.depth = reader.U32();
    object.parent = reader.U32();
    object.name = reader.String();
    // Event types are not numbered in the packet. A count is sent for each type in order, zeros
    // included, and its position tells the type.
    for (int type = 0; type < kEventTypeCount; ++type)
    {
        std::vector<EventEntry> events(reader.U32());
        for (EventEntry& event : events)
        {
            event.number = reader.U32();
            event.codeIndex = reader.U32();
            event.handle = reader.U64();
            event.name = reader.String();
        }
        object.events.push_back(events);
    }
    return object;
}

// A few words of byte code the test owns, in a buffer over them.
struct TestWords
{
    TestWords()
        : buffer(std::make_unique<VMBuffer>(int32_t(words.size() * 4), 0, 0, reinterpret_cast<uint8_t*>(words.data())))
    {
    }
    // The buffer would free code it takes for its own.
    ~TestWords() { buffer->code = nullptr; }
    // The buffer points into this object's own words, so a copy would refer to the words of the
    // original.
    TestWords(const TestWords&) = delete;
    TestWords& operator=(const TestWords&) = delete;
    // The address of the first word is the handle that replies are expected to carry for this
    // code.
    uint64_t Handle() const { return uint64_t(reinterpret_cast<uintptr_t>(words.data())); }

    // Declared ahead of the buffer, so the words exist before the buffer is built over them and
    // outlive it on destruction.
    std::array<uint32_t, 4> words = {0, 0, 0, 0};
    std::unique_ptr<VMBuffer> buffer;
};

// A code record over test-owned byte code.
struct TestCode : TestWords
{
    // Creating the record also enters it in the global code list, which is how the code section
    // finds it without further set-up.
    TestCode(int32_t index, const char* name, int32_t start = 0)
    {
        code = new CCode(index);
        code->name = name;
        code->byteCode = buffer.get();
        code->scriptFlagOrStart = start;
    }
    ~TestCode()
    {
        // Null after Release, when another owner has the record.
        if (code != nullptr)
        {
            // The buffer belongs to the TestWords part, which frees it after this body; the record
            // must not still point at it when it is deleted.
            code->byteCode = nullptr;
            delete code;
        }
    }
    // For owners that delete the record themselves; the test takes the byte
    // code back (byteCode = nullptr) before the owner goes.
    CCode* Release()
    {
        CCode* released = code;
        code = nullptr;
        return released;
    }
    CCode* code = nullptr;
};

class DebugGameDataTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The first descriptor goes to the connection that the sender writes to, the second stays
        // with the test as the far end.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair), 0);
        m_connection = std::make_unique<zkSocket>(m_pair[0], eSocketType_tcp, false);
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        // These tables are global and would otherwise bring entries of earlier tests into the
        // reply, upsetting the exact counts expected below.
        Object_ResetTable();
        Script_Init();
        Builtin_FreeAll();
        Variable_InitTables(0, 0);
        Room_FreeAll();
        TimeLine_Init();
    }

    void TearDown() override
    {
        // Objects go before the handlers that their event tables point to.
        Object_FreeAll();
        // Handlers made through Handler() belong to the fixture and are deleted here.
        for (CEventHandler* handler : m_handlers)
            delete handler;
        Script_Init();
        Builtin_FreeAll();
        Variable_FreeTables();
        Room_FreeAll();
        TimeLine_FreeAll();
        GameData_FreeDebugCompanion();
        g_pConsole = m_saved;
        m_connection.reset();
        // Just the far end is closed by hand, since m_pair[0] was handed to the connection.
        close(m_pair[1]);
    }

    // Everything the far end has received so far.
    WireReader Received()
    {
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        for (;;)
        {
            // Sending and receiving happen on one thread, so all the data is already queued and an
            // empty queue means the end, not a delay. For the same reason a packet has to fit in
            // the socket's own buffer. Reading drains it, so a second reply in the same test
            // starts clean.
            const ssize_t got = recv(m_pair[1], chunk, sizeof(chunk), MSG_DONTWAIT);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return WireReader(std::move(bytes));
    }

    WireReader SendGameData()
    {
        // Starts smaller than any reply: even an empty game takes 76 bytes (24 for header and
        // version, 52 for tags and counts), so the buffer has to grow while it is written.
        Buffer_Standard reply(64, kBufferGrow, 1);
        Debug_SendGameData(m_connection.get(), &reply);
        return Received();
    }

    // Reads the header and the sections up to the object section's count.
    void ReadUpToObjects(WireReader& reader)
    {
        EXPECT_EQ(reader.U32(), kMagic);
        // The length counts the header as well, so it equals the number of bytes received.
        EXPECT_EQ(reader.U32(), reader.Size()) << "the patched length is the packet's";
        EXPECT_EQ(reader.U32(), 2u);
        // The version's three words are just passed over here; the empty-game test checks them
        // byte for byte.
        reader.U32(); // 'VER_'
        reader.U32();
        reader.U32();
        EXPECT_EQ(reader.U32(), kDebugTagCode);
        const uint32_t codes = reader.U32();
        for (uint32_t i = 0; i < codes; ++i)
        {
            reader.U32();
            reader.String();
        }
        // Stops after the tag, with the object count as the next word.
        EXPECT_EQ(reader.U32(), kDebugTagObjects);
    }

    // Starts at the count, because ReadUpToObjects has already taken the tag. SkipScripts and
    // SkipNames read their own tags.
    void SkipObjects(WireReader& reader)
    {
        const uint32_t objects = reader.U32();
        for (uint32_t i = 0; i < objects; ++i)
            ReadObject(reader);
    }

    void SkipScripts(WireReader& reader)
    {
        EXPECT_EQ(reader.U32(), kDebugTagScripts);
        const uint32_t scripts = reader.U32();
        for (uint32_t i = 0; i < scripts; ++i)
        {
            // The two handles are present just for a script with code; after the marker the name
            // follows at once.
            if (reader.U32() != kNone)
            {
                reader.U64();
                reader.U64();
            }
            reader.String();
        }
    }

    void SkipNames(WireReader& reader)
    {
        EXPECT_EQ(reader.U32(), kDebugTagNames);
        // Built-in functions are bare names in order, whereas user variables below carry an id
        // before each name.
        const uint32_t builtins = reader.U32();
        for (uint32_t i = 0; i < builtins; ++i)
            reader.String();
        const uint32_t users = reader.U32();
        for (uint32_t i = 0; i < users; ++i)
        {
            reader.U32();
            reader.String();
        }
    }

    // Up to the room section's tag, read.
    void ReadUpToRooms(WireReader& reader)
    {
        ReadUpToObjects(reader);
        SkipObjects(reader);
        SkipScripts(reader);
        SkipNames(reader);
        // Leaves the reader at the room count.
        EXPECT_EQ(reader.U32(), kDebugTagRooms);
    }

    // Makes a handler and keeps it for TearDown to delete. The owner matters: an event whose owner
    // is another object counts as inherited and is not sent.
    CEventHandler* Handler(int32_t owner, CCode* code)
    {
        auto* handler = new CEventHandler(owner);
        handler->code = code;
        m_handlers.push_back(handler);
        return handler;
    }

    int m_pair[2] = {-1, -1};
    std::unique_ptr<zkSocket> m_connection;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    std::vector<CEventHandler*> m_handlers;
};

// A script chunk image of one script record {name offset, code id}.
std::vector<uint8_t> ScriptImage(const char* name, uint32_t codeId)
{
    std::vector<uint8_t> image(64, 0);
    // Written at offset 8: the count 1, then at 12 the offset of the record, 16. The record there
    // holds the name's offset, 24, and the code id. Offsets count from the start of the image.
    const uint32_t words[] = {1, 16, 24, codeId};
    std::memcpy(image.data() + 8, words, sizeof(words));
    // The 64-byte image leaves 40 bytes for the name and its NUL.
    std::memcpy(image.data() + 24, name, std::strlen(name) + 1);
    return image;
}

} // namespace

TEST_F(DebugGameDataTest, AnEmptyGameGivesTheHeaderTheVersionAndEverySectionInOrder)
{
    WireReader reader = SendGameData();
    // Three header words and three version words, 24 bytes.
    const std::vector<uint8_t> head(reader.Bytes().begin(), reader.Bytes().begin() + 24);
    // The length bytes are taken from what arrived, low byte first; the two upper ones are fixed
    // at 0, which is right for a packet below 64 KB.
    const std::vector<uint8_t> expected = {0xDE, 0xC0, 0x11, 0xBE, uint8_t(reader.Size()), uint8_t(reader.Size() >> 8),
                                           0, 0, 2, 0, 0, 0,
                                           // 'VER_', 16, the system's code 6
                                           0x5F, 0x52, 0x45, 0x56, 0x10, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(head, expected);

    ReadUpToRooms(reader);
    EXPECT_EQ(reader.U32(), 0u) << "no rooms";
    EXPECT_EQ(reader.U32(), kDebugTagTimelines);
    EXPECT_EQ(reader.U32(), 0u) << "no timelines";
    EXPECT_EQ(reader.Position(), reader.Size()) << "nothing after the last section";
}

TEST_F(DebugGameDataTest, CodeUnitsAreListedWithTheirIndexesAndLogged)
{
    TestCode first(7, "gml_Object_obj_a_Create_0");
    // A record without a name must still be listed, as "<null>".
    TestCode second(9, nullptr);
    WireReader reader = SendGameData();
    for (int i = 0; i < 6; ++i)
        reader.U32(); // header and version
    EXPECT_EQ(reader.U32(), kDebugTagCode);
    const uint32_t count = reader.U32();
    // Compared with the list's own count and not with 2, as the list is global and may hold other
    // records. The two made here are found at its head.
    ASSERT_EQ(count, uint32_t(Code_ListCount()));
    std::vector<std::pair<uint32_t, std::string>> listed;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t index = reader.U32();
        listed.emplace_back(index, reader.String());
    }
    // The list's head is the newest record.
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[0], std::make_pair(9u, std::string("<null>")));
    EXPECT_EQ(listed[1], std::make_pair(7u, std::string("gml_Object_obj_a_Create_0")));
    EXPECT_NE(m_console.text.find(std::to_string(count) + " code buffers added ("), std::string::npos)
        << m_console.text;
}

TEST_F(DebugGameDataTest, AnObjectWithoutEventsSendsFifteenZeroCountsAfterItsName)
{
    const int32_t index = Object_AddInternal();
    ASSERT_GE(index, 0);
    CObjectDefinition* object = Object_Get(index);
    // Sets one flag that the reply leaves out, to show that flags are filtered and not copied
    // whole.
    object->flags = kObjectDefFlagSolid | kObjectDefFlagPersistent | kObjectDefFlagIndexedOnDemand;
    object->spriteIndex = 4;
    object->maskIndex = -1;
    object->depth = -20;
    object->parentIndex = -1;

    WireReader reader = SendGameData();
    ReadUpToObjects(reader);
    EXPECT_EQ(reader.U32(), 1u);
    // Worked out before the object is read: from its start, 24 bytes of words, 4 for the string
    // length, then the text and its NUL. That is where the event counts begin.
    const size_t nameEnd = reader.Position() + 24 + 4 + std::strlen(object->name) + 1;
    const ObjectEntry sent = ReadObject(reader);
    EXPECT_EQ(sent.index, uint32_t(index));
    EXPECT_EQ(sent.flags, 0x5u) << "solid and persistent; other flag bits stay home";
    EXPECT_EQ(sent.sprite, 4u);
    EXPECT_EQ(sent.mask, kNone);
    EXPECT_EQ(sent.depth, uint32_t(-20));
    EXPECT_EQ(sent.parent, kNone);
    EXPECT_EQ(sent.name, object->name);
    // Fifteen counts of four bytes are 60 bytes, looked at directly because ReadObject has already
    // consumed them.
    const std::vector<uint8_t> counts(reader.Bytes().begin() + long(nameEnd),
                                      reader.Bytes().begin() + long(nameEnd) + 60);
    EXPECT_EQ(counts, std::vector<uint8_t>(60, 0)) << "fifteen u32 zeros";
}

TEST_F(DebugGameDataTest, AnObjectSendsOnlyItsOwnEventsByType)
{
    const int32_t parent = Object_AddInternal();
    const int32_t child = Object_AddInternal();
    TestCode create(3, "gml_Object_child_Create_0");
    TestCode step(4, "gml_Object_child_Step_0");
    TestCode alarm(5, "gml_Object_child_Alarm_2");
    TestCode inherited(6, "gml_Object_parent_Step_1");
    CObjectDefinition* object = Object_Get(child);
    object->InsertEvent(Event_MakeKey(kEventCreate, 0), Handler(child, create.code));
    object->InsertEvent(Event_MakeKey(kEventStep, 0), Handler(child, step.code));
    object->InsertEvent(Event_MakeKey(kEventAlarm, 2), Handler(child, alarm.code));
    // Placed in the child's table but owned by the parent, so it stands for an inherited event.
    object->InsertEvent(Event_MakeKey(kEventStep, 1), Handler(parent, inherited.code));
    // Owned by the child but without code: it is still sent, with the marker, handle 0 and
    // "<null>".
    object->InsertEvent(Event_MakeKey(kEventDraw, 0), Handler(child, nullptr));

    WireReader reader = SendGameData();
    ReadUpToObjects(reader);
    ASSERT_EQ(reader.U32(), 2u);
    // The order of objects is not assumed: if the parent came first, the child is the next one.
    ObjectEntry sent = ReadObject(reader);
    if (sent.index != uint32_t(child))
        sent = ReadObject(reader);
    ASSERT_EQ(sent.index, uint32_t(child));

    struct Expected
    {
        int type;
        uint32_t number;
        uint32_t codeIndex;
        uint64_t handle;
        const char* name;
    };
    const Expected expected[] = {
        {kEventCreate, 0, 3, create.Handle(), "gml_Object_child_Create_0"},
        {kEventAlarm, 2, 5, alarm.Handle(), "gml_Object_child_Alarm_2"},
        {kEventStep, 0, 4, step.Handle(), "gml_Object_child_Step_0"},
        {kEventDraw, 0, kNone, 0, "<null>"},
    };
    // Five events were inserted and four are expected. The total also catches strays under types
    // that the list above does not mention.
    size_t total = 0;
    for (const auto& events : sent.events)
        total += events.size();
    EXPECT_EQ(total, 4u) << "the parent's step event is not the child's own";
    for (const Expected& e : expected)
    {
        // Must be fatal, since the first element is read next.
        ASSERT_EQ(sent.events[size_t(e.type)].size(), 1u) << "type " << e.type;
        const EventEntry& event = sent.events[size_t(e.type)][0];
        EXPECT_EQ(event.number, e.number) << "type " << e.type;
        EXPECT_EQ(event.codeIndex, e.codeIndex) << "type " << e.type;
        EXPECT_EQ(event.handle, e.handle) << "type " << e.type;
        EXPECT_EQ(event.name, e.name) << "type " << e.type;
    }
}

TEST_F(DebugGameDataTest, ScriptsWithAndWithoutCode)
{
    // An all-ones code id makes a script without code.
    const std::vector<uint8_t> image = ScriptImage("scr_nothing", kNone);
    ASSERT_TRUE(Script_Load(image.data() + 8, 8, image.data(), int64_t(image.size())));
    ASSERT_EQ(Script_Count(), 1);

    WireReader reader = SendGameData();
    ReadUpToObjects(reader);
    SkipObjects(reader);
    EXPECT_EQ(reader.U32(), kDebugTagScripts);
    EXPECT_EQ(reader.U32(), 1u);
    EXPECT_EQ(reader.U32(), kNone) << "no code: the marker, then the name, no handles";
    EXPECT_EQ(reader.String(), "scr_nothing");
    EXPECT_EQ(reader.U32(), kDebugTagNames);

    // The same script bound to byte code, with a start position inside it
    // and the flag bit in its code id.
    const std::vector<uint8_t> coded = ScriptImage("scr_add", 0x80000002u);
    ASSERT_TRUE(Script_Load(coded.data() + 8, 8, coded.data(), int64_t(coded.size())));
    TestCode unit(2, "gml_Script_scr_add", 8);
    CCode* code = unit.Release();
    Script_Get(0)->code = code;
    // The second load replaced the first script, so the count is 1 again.
    WireReader second = SendGameData();
    ReadUpToObjects(second);
    SkipObjects(second);
    EXPECT_EQ(second.U32(), kDebugTagScripts);
    EXPECT_EQ(second.U32(), 1u);
    EXPECT_EQ(second.U32(), 2u) << "the code id without bit 31";
    EXPECT_EQ(second.U64(), unit.Handle());
    EXPECT_EQ(second.U64(), unit.Handle() + 8) << "the handle plus the start position";
    EXPECT_EQ(second.String(), "scr_add");
    // The script table keeps the record until TearDown, but the byte code goes when this test
    // returns, so the link is cut first.
    code->byteCode = nullptr;
}

TEST_F(DebugGameDataTest, BuiltinNamesInRegistryOrderThenUserVariables)
{
    Builtin_Register("first_fn", nullptr, 0, 0);
    Builtin_Register("second_fn", nullptr, 1, 0);
    // A global setting, switched off again at the end for the sake of later tests.
    Variable_SetByteCodeVersionFlag(true);
    Variable_RecordUserName("speed_x", kUserVariableIdBase + 0);
    // Index 1 is skipped on purpose. Since unnamed variables are not sent, each name needs its id
    // beside it, and the count is 2 rather than 3.
    Variable_RecordUserName("hp", kUserVariableIdBase + 2);

    WireReader reader = SendGameData();
    ReadUpToObjects(reader);
    SkipObjects(reader);
    SkipScripts(reader);
    EXPECT_EQ(reader.U32(), kDebugTagNames);
    EXPECT_EQ(reader.U32(), 2u);
    EXPECT_EQ(reader.String(), "first_fn");
    EXPECT_EQ(reader.String(), "second_fn");
    EXPECT_EQ(reader.U32(), 2u) << "the name never recorded (index 1) is left out";
    EXPECT_EQ(int32_t(reader.U32()), kUserVariableIdBase);
    EXPECT_EQ(reader.String(), "speed_x");
    EXPECT_EQ(int32_t(reader.U32()), kUserVariableIdBase + 2);
    EXPECT_EQ(reader.String(), "hp");
    EXPECT_EQ(reader.U32(), kDebugTagRooms);
    Variable_SetByteCodeVersionFlag(false);
}

TEST_F(DebugGameDataTest, TimelinesWithTheirMomentsAndEmptySlots)
{
    const int32_t first = TimeLine_Add();
    const int32_t second = TimeLine_Add();
    // Deleting leaves the slot in place, so the reply counts two timelines and a receiver can go
    // on using the position as the index.
    ASSERT_TRUE(TimeLine_Delete(first)) << "an empty slot before the live one";
    TestCode moment(11, "gml_Timeline_tl_Moment_5");
    CTimeLine* timeline = TimeLine_Get(second);
    // Room for the moments is reserved before they are appended.
    ASSERT_TRUE(timeline->ReserveForLoad(2));
    auto* handler = new CEventHandler(-1);
    // Released because the timeline's handler takes the record over.
    CCode* code = moment.Release();
    handler->code = code;
    timeline->AppendLoaded(5, handler);
    timeline->AppendLoaded(9, nullptr);

    WireReader reader = SendGameData();
    ReadUpToRooms(reader);
    // The room count, 0 here, so no room entries follow.
    reader.U32();
    EXPECT_EQ(reader.U32(), kDebugTagTimelines);
    EXPECT_EQ(reader.U32(), 2u);
    EXPECT_EQ(reader.String(), "<undefined>");
    EXPECT_EQ(reader.U32(), 0u) << "an empty slot has no moments";
    EXPECT_EQ(reader.String(), TimeLine_GetName(second));
    EXPECT_EQ(reader.U32(), 2u);
    EXPECT_EQ(reader.U32(), 5u);
    EXPECT_EQ(reader.U32(), 11u);
    EXPECT_EQ(reader.U64(), moment.Handle());
    EXPECT_EQ(reader.U32(), 9u);
    // Here the handle is still sent, as 0, after the marker; a script or room without code has no
    // handle at all.
    EXPECT_EQ(reader.U32(), kNone) << "a moment without code";
    EXPECT_EQ(reader.U64(), 0u);
    EXPECT_EQ(reader.Position(), reader.Size());
    // The timeline is freed in TearDown, after the byte code of this test has gone, so the record
    // must not point at it any longer.
    code->byteCode = nullptr;
}

// ---- Rooms and the companion's instance names -------------------------------------------

namespace
{

// A companion FORM with one INST table: each name at its own offset; an
// empty name gives a word pointing at an empty text, nullptr a word of 0,
// and "!" a word outside the file.
std::string CompanionWithNames(const std::vector<const char*>& names)
{
    // The FORM header is 8 bytes and the INST header another 8; both sizes start as 0 and are
    // filled in once the length is known. The count then stands at 16 and the table at 20.
    std::vector<uint8_t> bytes = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'N', 'S', 'T', 0, 0, 0, 0};
    auto word = [&bytes](uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    // Overwrites a word that already exists, whereas word() adds one at the end.
    auto put = [&bytes](size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    word(uint32_t(names.size()));
    const size_t table = bytes.size();
    for (size_t i = 0; i < names.size(); ++i)
        word(0);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (names[i] == nullptr)
            continue;
        if (std::strcmp(names[i], "!") == 0)
        {
            put(table + 4 * i, 0x7FFFFFF0u);
            continue;
        }
        // Offsets count from the start of the file, not of the chunk.
        put(table + 4 * i, uint32_t(bytes.size()));
        bytes.insert(bytes.end(), names[i], names[i] + std::strlen(names[i]) + 1);
    }
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    // Neither size counts its own header. For {"a", "bb"} the names stand at 28 and 30 and end at
    // 33, padding makes it 36, so FORM gets 28 and INST gets 20.
    put(4, uint32_t(bytes.size() - 8));
    put(12, uint32_t(bytes.size() - 16)); // the names lie inside the chunk
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

class DebugGameDataRoomTest : public DebugGameDataTest
{
  protected:
    void SetUp() override
    {
        DebugGameDataTest::SetUp();
        ASSERT_TRUE(m_areas.Enter("debug_game_data_test"));
        // A code chunk of one entry, so the code table makes records for
        // the ids above it without binding them to anything.
        const CodeChunkView view = {reinterpret_cast<const uint8_t*>(m_chunk), sizeof(m_chunk),
                                    reinterpret_cast<const uint8_t*>(m_chunk), 1, kCodeEntryVersionWithOffsets};
        CodeData_SetChunk(&view);
        ASSERT_TRUE(CodeData_HasCode());
    }
    void TearDown() override
    {
        // The base part frees the rooms first, while the code records that they refer to still
        // exist.
        DebugGameDataTest::TearDown();
        // The units' byte code belonged to the test body and is gone by now, so the pointers are
        // cleared without being followed before the table is freed.
        for (int32_t i = 0; i < Code_TableCount(); ++i)
            if (Code_GetByIndex(i) != nullptr)
                Code_GetByIndex(i)->byteCode = nullptr;
        Code_FreeTable();
        // The chunk lies in this fixture, so the code data must forget it before the fixture is
        // destroyed.
        CodeData_SetChunk(nullptr);
        m_areas.Leave();
    }

    // A unit of the code table over test-owned byte code (none when null).
    int32_t AddCode(const char* name, TestWords* words)
    {
        // The next table index doubles as the code id. Tests add an empty entry at index 0 first,
        // so ids start at 1, above the chunk's single entry 0.
        const int32_t index = Code_Add(Code_TableCount());
        CCode* code = Code_GetByIndex(index);
        // A fatal assertion needs a function returning void, so the null case is tested again
        // below.
        EXPECT_NE(code, nullptr);
        if (code != nullptr)
        {
            code->name = name;
            code->byteCode = words != nullptr ? words->buffer.get() : nullptr;
        }
        return index;
    }

    // A placement record the test owns.
    uint8_t* Placement(int32_t id, int32_t creationCode)
    {
        // Builds the placement as a struct, then has it written in its record form, the form that
        // the room's list points to.
        RoomInstancePlacement placement = {};
        placement.id = id;
        placement.creationCode = creationCode;
        m_records.emplace_back();
        RoomPlacement_WriteInstance(m_records.back().data(), placement);
        return m_records.back().data();
    }

    void Place(CRoomRecord* room, const std::vector<uint8_t*>& records)
    {
        RoomPlacementList* list = RoomPlacementList_New(int64_t(records.size()), 0);
        ASSERT_NE(list, nullptr);
        for (size_t i = 0; i < records.size(); ++i)
            RoomPlacementList_Entries(list)[i] = records[i];
        // A list that the room already owns is freed before its pointer is overwritten.
        if (room->ownsInstancePlacements != 0)
            RoomPlacementList_Free(room->instancePlacements);
        room->instancePlacements = list;
        // The room now frees the list; the records it points to stay with the fixture.
        room->ownsInstancePlacements = 1;
    }

    TestFileAreas m_areas;
    uint32_t m_chunk[2] = {0, 0};
    std::deque<std::array<uint8_t, kRoomPlacementRecordSize>> m_records; // stable addresses
};

TEST_F(DebugGameDataRoomTest, RoomCodesAndInstanceCodesNamedFromTheCompanionAcrossRooms)
{
    // Names are used up one per instance sent, running on from room to room: 100001 takes the
    // first, 100005 the empty second, shown as "<null>", and 100006 in the next room the third.
    // Nothing is left for 100007.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "game.zkdebug",
                             CompanionWithNames({"inst_a_create", "", "inst_c_create"}));
    ASSERT_TRUE(GameData_LoadDebugCompanion("game.zkdebug"));
    // Code table: index 0 none, then two units with byte code.
    Code_Add(kCodeIdNone);
    TestWords roomCode;
    TestWords instanceCode;
    const int32_t roomCodeIndex = AddCode("gml_Room_rm_one_Create", &roomCode);
    const int32_t instanceCodeIndex = AddCode("gml_RoomCC_rm_one_0_Create", &instanceCode);

    const int32_t one = Room_Add();
    const int32_t two = Room_Add();
    ASSERT_GE(two, 0);
    Room_Get(one)->creationCode = Code_GetByIndex(roomCodeIndex);
    // Seven entries of which two are sent, 100001 and 100005. The five left out take no name from
    // the companion, or 100005 would not line up with the second.
    Place(Room_Get(one),
          {Placement(100001, instanceCodeIndex), Placement(100002, -1), nullptr, Placement(-1, instanceCodeIndex),
           Placement(100003, 0), Placement(100004, 999), Placement(100005, instanceCodeIndex)});
    Place(Room_Get(two), {Placement(100006, instanceCodeIndex), Placement(100007, instanceCodeIndex)});

    WireReader reader = SendGameData();
    ReadUpToRooms(reader);
    EXPECT_EQ(reader.U32(), 2u);
    // A new room may have no name, which is sent as "<null>".
    EXPECT_EQ(reader.String(), Room_Get(one)->name != nullptr ? Room_Get(one)->name : "<null>");
    EXPECT_EQ(reader.U32(), uint32_t(roomCodeIndex));
    EXPECT_EQ(reader.U64(), roomCode.Handle());
    EXPECT_EQ(reader.U32(), 2u) << "no code, a null record, a negative id, a null unit and an index "
                                   "outside the table are left out";
    const uint64_t handle = instanceCode.Handle();
    struct Expected
    {
        const char* name;
        uint32_t id;
    };
    auto expectInstance = [&](const Expected& e)
    {
        EXPECT_EQ(reader.U32(), uint32_t(instanceCodeIndex));
        EXPECT_EQ(reader.U64(), handle);
        EXPECT_EQ(reader.String(), e.name);
        EXPECT_EQ(reader.U32(), e.id);
    };
    expectInstance({"inst_a_create", 100001});
    expectInstance({"<null>", 100005});
    EXPECT_EQ(reader.String(), Room_Get(two)->name != nullptr ? Room_Get(two)->name : "<null>");
    // No handle follows the marker; the next word is already the instance count.
    EXPECT_EQ(reader.U32(), kNone) << "a room without creation code";
    EXPECT_EQ(reader.U32(), 2u);
    expectInstance({"inst_c_create", 100006});
    expectInstance({"<null>", 100007}); // past the end of the names
    EXPECT_EQ(reader.U32(), kDebugTagTimelines);
}

TEST_F(DebugGameDataRoomTest, CompanionNamesOutsideTheFileAreNull)
{
    // The first name lies outside the file and the second has no offset. Both still use up their
    // turn, so "ok" goes to the third instance.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "game.zkdebug", CompanionWithNames({"!", nullptr, "ok"}));
    ASSERT_TRUE(GameData_LoadDebugCompanion("game.zkdebug"));
    Code_Add(kCodeIdNone);
    // A unit in the table but without byte code: its instances are listed all the same, with
    // handle 0.
    const int32_t codeIndex = AddCode("gml_RoomCC_rm_0_Create", nullptr);
    const int32_t room = Room_Add();
    Place(Room_Get(room), {Placement(100001, codeIndex), Placement(100002, codeIndex), Placement(100003, codeIndex)});

    WireReader reader = SendGameData();
    ReadUpToRooms(reader);
    EXPECT_EQ(reader.U32(), 1u);
    reader.String();
    EXPECT_EQ(reader.U32(), kNone);
    EXPECT_EQ(reader.U32(), 3u);
    for (const char* name : {"<null>", "<null>", "ok"})
    {
        reader.U32();
        EXPECT_EQ(reader.U64(), 0u) << "a unit without byte code has handle 0";
        EXPECT_EQ(reader.String(), name);
        reader.U32();
    }
}

// ---- The debug-file reply ---------------------------------------------------------------

TEST_F(DebugGameDataRoomTest, DebugFileReplyWithoutACompanionIsTwelveBytes)
{
    Buffer_Standard reply(16, kBufferGrow, 1);
    Debug_SendZkDebug(m_connection.get(), &reply);
    WireReader reader = Received();
    // The magic, the length 12 and a zero word where the file would begin.
    const std::vector<uint8_t> expected = {0xDE, 0xC0, 0x11, 0xBE, 12, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(reader.Bytes(), expected);
    EXPECT_NE(m_console.text.find("Debug_SendZkDebug: packet size 12\n"), std::string::npos) << m_console.text;
}

TEST_F(DebugGameDataRoomTest, DebugFileReplySendsTheCompanionByteForByte)
{
    const std::string companion = CompanionWithNames({"a", "bb"});
    TestFileAreas::WriteFile(m_areas.BundleDir() / "game.zkdebug", companion);
    ASSERT_TRUE(GameData_LoadDebugCompanion("game.zkdebug"));
    Buffer_Standard reply(16, kBufferGrow, 1);
    // Left-overs of an earlier reply in the buffer change nothing.
    reply.Seek(kBufferSeekStart, 12);
    Debug_SendZkDebug(m_connection.get(), &reply);
    WireReader reader = Received();
    EXPECT_EQ(reader.U32(), kMagic);
    // Eight bytes of magic and length, then the file at once. This companion is 36 bytes long, so
    // the packet has 44.
    EXPECT_EQ(reader.U32(), 8 + companion.size());
    // Fatal, because the comparison below steps eight bytes into the data.
    ASSERT_EQ(reader.Size(), 8 + companion.size()) << "no command word";
    EXPECT_EQ(std::string(reader.Bytes().begin() + 8, reader.Bytes().end()), companion);
    EXPECT_NE(m_console.text.find("Debug_SendZkDebug: packet size " + std::to_string(8 + companion.size())),
              std::string::npos);
}

// ---- Small helpers ------------------------------------------------------------------------

TEST(DebugByteBlock, LengthBytesAndPaddingToFourBytes)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> wire;
    };
    // The length word gives the true number of bytes and leaves out the padding: six bytes are
    // sent as 6, the bytes and two zeros. Four bytes need no padding, and an empty block is just
    // its length 0.
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},
        {{7}, {1, 0, 0, 0, 7, 0, 0, 0}},
        {{1, 2, 3, 4}, {4, 0, 0, 0, 1, 2, 3, 4}},
        {{1, 2, 3, 4, 5, 6}, {6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Four bytes hold no more than the length word, so a block with content makes the buffer
        // grow.
        Buffer_Standard buffer(4, kBufferGrow, 1);
        Debug_WriteByteBlock(&buffer, c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Position), c.wire)
            << c.bytes.size() << " bytes";
    }
    Buffer_Standard buffer(4, kBufferGrow, 1);
    // A null pointer overrides the claimed length of 5: the zero length word is all that is
    // written.
    Debug_WriteByteBlock(&buffer, nullptr, 5);
    EXPECT_EQ(buffer.m_Position, 4) << "no bytes: an empty block";
}

// The marks are the debugger's: its shutdown forgets them, and every case
// starts and ends without any.
class DebugMarkIndexSent : public ::testing::Test
{
  protected:
    void SetUp() override { Debugger_DestroyInterface(); }
    void TearDown() override { Debugger_DestroyInterface(); }
};

TEST_F(DebugMarkIndexSent, MarksOnceAndRefusesNothingOutsideItsRange)
{
    // 1 means the index has not been marked yet and is marked by this call; 0 means it was marked
    // before.
    EXPECT_EQ(Debug_MarkIndexSent(12), 1);
    EXPECT_EQ(Debug_MarkIndexSent(12), 0) << "a marked index";
    EXPECT_EQ(Debug_MarkIndexSent(13), 1);
    EXPECT_EQ(Debug_MarkIndexSent(99999), 1) << "the marks grow";
    EXPECT_EQ(Debug_MarkIndexSent(99999), 0);
    // 99999 above is the last index that can be marked. 100000 is asked twice to show that it
    // gives 1 again: an index out of range is reported as new each time, and negative ones must
    // not reach the marks.
    for (int32_t index : {100000, 100000, INT32_MAX, -1, INT32_MIN})
        EXPECT_EQ(Debug_MarkIndexSent(index), 1) << index << " is never marked";

    Debugger_DestroyInterface();
    EXPECT_EQ(Debug_MarkIndexSent(12), 1) << "the debugger's shutdown forgot the marks";
    EXPECT_EQ(Debug_MarkIndexSent(12), 0);
}
