// Saved games over two live rooms whose state a small room writer of the
// test's own keeps (a mark, the size, and the register flag it was read
// with): the record round trip, the load queue, and loads of damaged records
// that must leave the running game as it was.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/IdCounters.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Graphics/Camera.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/GameState.h"
#include "Files/Run/Runner.h"
#include "Files/Run/SavedGame.h"
#include "support/CapturingConsole.h"
#include "support/FailingAllocations.h"
#include "support/FileAreaSandbox.h"
#include "support/RuntimeErrorOf.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace roomtest
{
namespace
{

constexpr int32_t kRoomStateMark = 4711;
constexpr int32_t kRoomRefusingPhysics = 1;
// Far beyond any block these records could need.
constexpr size_t kLargeRequestBytes = size_t(1) << 24;

struct RoomStateLog
{
    int loads = 0;
    int registeredLoads = 0;
};

RoomStateLog& Log()
{
    static RoomStateLog log;
    return log;
}

void PutI32(IBuffer* buffer, int32_t value)
{
    const RValue item = RValue_MakeReal(value);
    buffer->Write(kBufferS32, &item);
}

int32_t GetI32(IBuffer* buffer, bool* ok)
{
    RValue item = RValue_MakeUndefined();
    *ok = buffer->Read(kBufferS32, &item) == kBufferOk && *ok;
    return int32_t(RValue_ToReal(&item));
}

bool SaveRoom(CRoomRecord* room, IBuffer* buffer)
{
    if (room->physics == kRoomRefusingPhysics)
    {
        RaiseRuntimeError("ERROR: game_save unavailable for rooms using physics");
        return false;
    }
    PutI32(buffer, kRoomStateMark);
    PutI32(buffer, room->width);
    PutI32(buffer, room->height);
    return true;
}

bool LoadRoom(CRoomRecord* room, IBuffer* buffer, bool registerInstances)
{
    bool ok = true;
    const int32_t mark = GetI32(buffer, &ok);
    room->width = GetI32(buffer, &ok);
    room->height = GetI32(buffer, &ok);
    ++Log().loads;
    Log().registeredLoads += registerInstances ? 1 : 0;
    return ok && mark == kRoomStateMark;
}

// The bytes of a buffer's content.
std::vector<uint8_t> Bytes(IBuffer* buffer)
{
    return std::vector<uint8_t>(buffer->m_pData, buffer->m_pData + buffer->m_UsedSize);
}

class SavedGameTest : public RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        Log() = RoomStateLog{};
        const SavedGameRoomState state = {SaveRoom, LoadRoom};
        SavedGame_SetRoomState(&state);
        GameState_Init();
        Buffer_DeleteAll();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        ASSERT_TRUE(Load({Obj("obj_a")}, {PlacedRoom("r0", {}), PlacedRoom("r1", {})}));
        MakeLiveRoom(0, 320, 240);
        MakeLiveRoom(1, 640, 480);
        Room_SetCurrent(RoomLive_Get(0), 0);
        m_console.text.clear();
    }

    void TearDown() override
    {
        SavedGame_ClearQueue();
        Buffer_DeleteAll();
        g_pConsole = m_savedConsole;
        SavedGame_SetRoomState(nullptr);
        GameState_Release();
        Room_SetCurrent(nullptr, -1);
        RoomTest::TearDown();
    }

    static void MakeLiveRoom(int32_t index, int32_t width, int32_t height)
    {
        auto* room = new CRoomRecord();
        room->width = width;
        room->height = height;
        ASSERT_TRUE(RoomLive_Set(index, room));
    }

    // A new grow buffer holding the record of the running game.
    int32_t SaveToBuffer()
    {
        const int32_t index = Buffer_Create(64, kBufferGrow, 1);
        SavedGame_SaveBuffer(index);
        return index;
    }

    // Queues the buffer and runs the step's load phase.
    bool LoadNow(int32_t index)
    {
        if (!SavedGame_LoadBuffer(index))
            return false;
        SavedGame_PerformPendingLoad();
        return true;
    }

    // A buffer with a copy of `bytes`.
    static int32_t BufferWith(const std::vector<uint8_t>& bytes)
    {
        const int32_t index = Buffer_Create(int(bytes.size()), kBufferGrow, 1);
        Buffer_Get(index)->WriteBlock(bytes.data(), 1, int64_t(bytes.size()));
        return index;
    }

    // The byte offset of the global-variable block in a record written with
    // the default captions.
    static size_t GlobalsOffset()
    {
        const size_t captions = strlen(RValue_StringText(&g_GameState.captionScore)) +
                                strlen(RValue_StringText(&g_GameState.captionLives)) +
                                strlen(RValue_StringText(&g_GameState.captionHealth)) + 3;
        return 8 * 4 + 2 * 4 + 8 + 4 + 3 * 4 + captions;
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

TEST_F(SavedGameTest, LoadRestoresTheGameStateThePendingRoomChangeAndTheRooms)
{
    g_GameState.score = 7;
    g_GameState.stepCount = 42;
    g_GameState.cursorSprite = 3;
    RValue_SetString(&g_GameState.captionScore, "Points: ");
    g_run.RoomChangeCode = 1;
    const int32_t saved = SaveToBuffer();

    g_GameState.score = 99;
    g_GameState.stepCount = 50;
    g_GameState.cursorSprite = -1;
    RValue_SetString(&g_GameState.captionScore, "");
    g_run.RoomChangeCode = kRoomChangeNone;
    RoomLive_Get(1)->width = 1;

    ASSERT_TRUE(LoadNow(saved));
    EXPECT_EQ(g_GameState.score, 7);
    EXPECT_EQ(g_GameState.stepCount, 42);
    EXPECT_EQ(g_GameState.cursorSprite, 3);
    EXPECT_STREQ(RValue_StringText(&g_GameState.captionScore), "Points: ");
    EXPECT_EQ(g_run.RoomChangeCode, 1);
    EXPECT_EQ(RoomLive_Get(1)->width, 640);
    EXPECT_EQ(Room_CurrentIndex(), 0);
    EXPECT_EQ(Room_Current(), RoomLive_Get(0));
    EXPECT_EQ(Room_Current()->width, 320);
    // Both rooms read by the check, the current one again with its
    // instances registered.
    EXPECT_EQ(Log().loads, 3);
    EXPECT_EQ(Log().registeredLoads, 1);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(SavedGameTest, SavingRightAfterALoadWritesTheSameBytes)
{
    g_GameState.score = 7;
    const int32_t first = SaveToBuffer();
    const std::vector<uint8_t> before = Bytes(Buffer_Get(first));
    ASSERT_TRUE(LoadNow(first));
    const int32_t second = SaveToBuffer();
    EXPECT_EQ(Bytes(Buffer_Get(second)), before);
}

TEST_F(SavedGameTest, ASecondLoadInOneStepIsRefusedAndTheFirstRuns)
{
    g_GameState.score = 7;
    const int32_t first = SaveToBuffer();
    g_GameState.score = 8;
    const int32_t second = SaveToBuffer();
    g_GameState.score = 99;

    EXPECT_TRUE(SavedGame_LoadBuffer(first));
    EXPECT_FALSE(SavedGame_LoadBuffer(second));
    EXPECT_EQ(m_console.text, "WARNING: Load game being ignored due to load game already queued\n");
    SavedGame_PerformPendingLoad();
    EXPECT_EQ(g_GameState.score, 7);
    EXPECT_FALSE(SavedGame_LoadQueued());
}

TEST_F(SavedGameTest, LoadingNoBufferIsRefused)
{
    EXPECT_FALSE(SavedGame_LoadBuffer(17));
    EXPECT_EQ(m_console.text, "WARNING: No buffer available for 17\n");
    EXPECT_FALSE(SavedGame_LoadQueued());
}

// Each case damages one part of a good record; the load is refused with
// one warning and the running game stays as it was.
TEST_F(SavedGameTest, ADamagedRecordChangesNothing)
{
    g_GameState.score = 7;
    g_run.RoomChangeCode = 1;
    const std::vector<uint8_t> good = Bytes(Buffer_Get(SaveToBuffer()));
    const size_t globals = GlobalsOffset();
    auto setI32 = [](std::vector<uint8_t> bytes, size_t at, int32_t value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const size_t roomsAt = good.size() - (3 * 4 + 2 * (4 + 12)) - (2 * 4 + kVirtualKeyCount * 44);
    const Case cases[] = {
        {"mark", setI32(good, 0, 851), "format mark"},
        {"cut after the globals", std::vector<uint8_t>(good.begin(), good.begin() + long(globals) + 8), "cameras"},
        {"room change naming no room nor change", setI32(good, 12, -5), "room change"},
        {"current room out of range", setI32(good, 8, 2), "current room"},
        {"room count beyond the bytes", setI32(good, roomsAt, 0x7FFFFFFF), "room count"},
        {"second room damaged", setI32(good, roomsAt + 3 * 4 + 4 + 12 + 4, 1), "room state"},
        {"input block", setI32(good, good.size() - kVirtualKeyCount * 44 - 8, 1), "input state"},
        {"cut in the input block", std::vector<uint8_t>(good.begin(), good.end() - 4), "input state"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_GameState.score = 99;
        g_run.RoomChangeCode = kRoomChangeNone;
        CRoomRecord* current = Room_Current();
        CRoomRecord* other = RoomLive_Get(1);
        m_console.text.clear();
        ASSERT_TRUE(LoadNow(BufferWith(c.bytes)));
        EXPECT_EQ(m_console.text,
                  std::string("WARNING: Game load failed, the saved game is damaged (") + c.reason + ")\n");
        EXPECT_EQ(g_GameState.score, 99);
        EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeNone);
        EXPECT_EQ(Room_Current(), current);
        EXPECT_EQ(RoomLive_Get(1), other);
        EXPECT_EQ(RoomLive_Get(0)->width, 320);
    }
}

// A camera table the record cannot hold: a slot count past the rest of the
// record, its first camera's id far beyond the running table (the table
// grows to an id: 2.4 and 2.8 GB of slots). Refused before the table grows,
// asking for no such block; the running game, its cameras among it, stays
// as it was.
TEST_F(SavedGameTest, ACameraTableTheRecordCannotHoldIsRefusedAndAsksForNoMemory)
{
    CViewCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    const int32_t cameraId = camera->GetId();
    camera->SetViewX(12.0f);
    const int32_t capacity = g_CameraManager.GetCapacity();
    g_GameState.score = 7;
    const std::vector<uint8_t> good = Bytes(Buffer_Get(SaveToBuffer()));
    // No globals and no flags: the camera table follows their two counts,
    // its first slot holds the camera, whose record opens with its id.
    ASSERT_EQ(Variable_GlobalCount(), 0);
    const size_t camerasAt = GlobalsOffset() + 2 * 4;
    auto setI32 = [](std::vector<uint8_t> bytes, size_t at, int32_t value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    auto i32At = [&good](size_t at)
    {
        int32_t value = 0;
        std::memcpy(&value, good.data() + at, sizeof value);
        return value;
    };
    ASSERT_EQ(i32At(camerasAt), capacity);
    ASSERT_EQ(i32At(camerasAt + 2 * 4), cameraId);
    const struct
    {
        int32_t count;
        int32_t id;
    } cases[] = {{300000001, 300000000}, {INT32_MAX, 350000000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const int32_t damaged = BufferWith(setI32(setI32(good, camerasAt, c.count), camerasAt + 2 * 4, c.id));
        g_GameState.score = 99;
        m_console.text.clear();
        {
            LargeRequests large(kLargeRequestBytes);
            ASSERT_TRUE(LoadNow(damaged));
            EXPECT_EQ(large.Refused(), 0);
        }
        EXPECT_EQ(m_console.text, "WARNING: Game load failed, the saved game is damaged (cameras)\n");
        EXPECT_EQ(g_GameState.score, 99);
        EXPECT_EQ(g_CameraManager.GetCapacity(), capacity);
        EXPECT_EQ(g_CameraManager.FindCamera(cameraId), camera);
        EXPECT_EQ(camera->GetViewX(), 12.0f);
    }
    g_CameraManager.DestroyCamera(cameraId);
}

TEST_F(SavedGameTest, AChangedGlobalCountRaisesBeforeAnythingChanges)
{
    g_GameState.score = 7;
    std::vector<uint8_t> bytes = Bytes(Buffer_Get(SaveToBuffer()));
    const int32_t more = Variable_GlobalCount() + 1;
    std::memcpy(bytes.data() + GlobalsOffset(), &more, sizeof more);
    g_GameState.score = 99;
    ASSERT_TRUE(SavedGame_LoadBuffer(BufferWith(bytes)));
    EXPECT_EQ(RuntimeErrorOf([] { SavedGame_PerformPendingLoad(); }), "Save game format has changed");
    EXPECT_EQ(g_GameState.score, 99);
    EXPECT_FALSE(SavedGame_LoadQueued());
    EXPECT_EQ(Log().loads, 0);
}

// What a script may do with the buffer of a queued load before the next
// step: the load reads the record the buffer held when it was queued,
// never what the buffer (or a buffer made later in its slot) holds then.
TEST_F(SavedGameTest, AQueuedLoadReadsTheBufferAsItWasWhenQueued)
{
    struct Case
    {
        const char* name;
        void (*after)(int32_t queued, int32_t other);
    };
    const Case cases[] = {
        {"buffer_delete", [](int32_t queued, int32_t) { Buffer_Delete(queued); }},
        {"buffer_delete, then buffer_create of another record into the slot",
         [](int32_t queued, int32_t other)
         {
             Buffer_Delete(queued);
             IBuffer* source = Buffer_Get(other);
             const int32_t made = Buffer_Create(source->m_UsedSize, kBufferGrow, 1);
             ASSERT_EQ(made, queued);
             Buffer_Get(made)->WriteBlock(source->m_pData, 1, source->m_UsedSize);
         }},
        {"buffer_delete, then buffer_create of an empty buffer into the slot",
         [](int32_t queued, int32_t)
         {
             Buffer_Delete(queued);
             ASSERT_EQ(Buffer_Create(16, kBufferFixed, 1), queued);
         }},
        {"another record saved over it",
         [](int32_t queued, int32_t)
         {
             g_GameState.score = 8;
             Buffer_Get(queued)->Seek(kBufferSeekStart, 0);
             ASSERT_TRUE(SavedGame_SaveBuffer(queued));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Buffer_DeleteAll();
        g_GameState.score = 7;
        const int32_t queued = SaveToBuffer();
        g_GameState.score = 8;
        const int32_t other = SaveToBuffer();
        g_GameState.score = 99;
        m_console.text.clear();
        ASSERT_TRUE(SavedGame_LoadBuffer(queued));
        c.after(queued, other);
        g_GameState.score = 99;
        SavedGame_PerformPendingLoad();
        EXPECT_EQ(m_console.text, "");
        EXPECT_EQ(g_GameState.score, 7);
        EXPECT_FALSE(SavedGame_LoadQueued());
    }
}

// The load of a queued buffer reads the copy as it would have read the
// buffer: a wrap buffer's record, a record after bytes of the script's own
// in a buffer whose used size is 0, and a buffer of no record.
TEST_F(SavedGameTest, AQueuedCopyIsReadAsTheBufferWouldHaveBeen)
{
    g_GameState.score = 7;
    const std::vector<uint8_t> record = Bytes(Buffer_Get(SaveToBuffer()));
    const int size = int(record.size());
    const int32_t wrap = Buffer_Create(size, kBufferWrap, 1);
    Buffer_Get(wrap)->WriteBlock(record.data(), 1, size);
    const int32_t fast = Buffer_Create(size, kBufferFast, 1);
    Buffer_Get(fast)->WriteBlock(record.data(), 1, size);
    g_GameState.score = 99;
    ASSERT_TRUE(SavedGame_LoadBuffer(wrap));
    Buffer_Delete(wrap);
    SavedGame_PerformPendingLoad();
    EXPECT_EQ(g_GameState.score, 7);
    EXPECT_EQ(m_console.text, "");

    // A fast buffer reads only bytes: it holds no record for the load.
    g_GameState.score = 99;
    ASSERT_TRUE(SavedGame_LoadBuffer(fast));
    Buffer_Delete(fast);
    SavedGame_PerformPendingLoad();
    EXPECT_EQ(g_GameState.score, 99);
    EXPECT_EQ(m_console.text, "WARNING: Game load failed, the saved game is damaged (format mark)\n");
}

TEST_F(SavedGameTest, NoMemoryForTheCopyOfAQueuedBufferIsSaidAndQueuesNothing)
{
    g_GameState.score = 7;
    const int32_t record = SaveToBuffer();
    {
        FailingAllocations failing(size_t(Buffer_Get(record)->m_Size));
        EXPECT_FALSE(SavedGame_LoadBuffer(record));
    }
    EXPECT_EQ(m_console.text, "WARNING: Game load failed, no memory to copy buffer " + std::to_string(record) + "\n");
    EXPECT_FALSE(SavedGame_LoadQueued());
}

// A buffer of 0xAB bytes, its position at `position`.
int32_t FilledBuffer(int size, int type, int alignment, int position)
{
    const int32_t index = Buffer_Create(size, type, alignment);
    IBuffer* buffer = Buffer_Get(index);
    const std::vector<uint8_t> fill(size_t(size), 0xAB);
    buffer->WriteBlock(fill.data(), 1, size);
    buffer->Seek(kBufferSeekStart, position);
    return index;
}

// game_save_buffer into a buffer that cannot hold the whole record from its
// position (a fixed, wrap or fast buffer too small): one warning, false, and
// the buffer as it was, so that no cut record is left in it; a load of it
// is refused as it would have been before the save. A buffer with room
// takes the record, which loads.
TEST_F(SavedGameTest, ASaveIntoABufferTooSmallWarnsAndLeavesTheBufferAsItWas)
{
    g_GameState.score = 7;
    const int size = Buffer_Get(SaveToBuffer())->m_UsedSize;
    struct Case
    {
        const char* name;
        int size;
        int type;
        int alignment;
        int position;
        bool fits;
    };
    const Case cases[] = {
        {"fixed, one byte short", size - 1, kBufferFixed, 1, 0, false},
        {"fixed, a fifth of it", size / 5, kBufferFixed, 1, 0, false},
        {"fixed, the size but one byte in", size, kBufferFixed, 1, 1, false},
        {"fixed, aligned past its room", size + 2, kBufferFixed, 4, 1, false},
        {"wrap, one byte short", size - 1, kBufferWrap, 1, 0, false},
        {"fast, one byte short", size - 1, kBufferFast, 1, 0, false},
        {"fixed, the size", size, kBufferFixed, 1, 0, true},
        {"wrap, the size", size, kBufferWrap, 1, 0, true},
        {"grow, one byte", 1, kBufferGrow, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_GameState.score = 7;
        const int32_t index = FilledBuffer(c.size, c.type, c.alignment, c.position);
        IBuffer* buffer = Buffer_Get(index);
        const std::vector<uint8_t> before = Bytes(buffer);
        const int32_t usedBefore = buffer->m_UsedSize;
        m_console.text.clear();
        EXPECT_EQ(SavedGame_SaveBuffer(index), c.fits);
        if (c.fits)
        {
            EXPECT_EQ(m_console.text, "");
            EXPECT_EQ(buffer->m_Position, size);
            g_GameState.score = 99;
            ASSERT_TRUE(LoadNow(index));
            EXPECT_EQ(m_console.text, "");
            EXPECT_EQ(g_GameState.score, 7);
            continue;
        }
        // The record's length depends on the alignment.
        const std::string said = m_console.text;
        EXPECT_EQ(said.rfind("WARNING: Game save failed, the record (", 0), 0u) << said;
        const std::string end = " bytes) does not fit in buffer " + std::to_string(index) + "\n";
        EXPECT_TRUE(said.size() > end.size() && said.compare(said.size() - end.size(), end.size(), end) == 0) << said;
        if (c.alignment == 1)
        {
            EXPECT_NE(said.find("(" + std::to_string(size) + " bytes)"), std::string::npos) << said;
        }
        EXPECT_EQ(Bytes(buffer), before);
        EXPECT_EQ(buffer->m_UsedSize, usedBefore);
        EXPECT_EQ(buffer->m_Position, c.position);
        g_GameState.score = 99;
        m_console.text.clear();
        ASSERT_TRUE(LoadNow(index));
        EXPECT_EQ(m_console.text, "WARNING: Game load failed, the saved game is damaged (format mark)\n");
        EXPECT_EQ(g_GameState.score, 99);
        Buffer_Delete(index);
    }
}

// A record that fits takes the bytes and the position that writing it into
// the buffer in place gives, whatever the buffer's alignment and position.
TEST_F(SavedGameTest, ARecordThatFitsIsPutAsTheWriterPutsItInPlace)
{
    constexpr int kRoom = 1 << 16;
    RValue_SetString(&g_GameState.captionScore, "Points: ");
    for (const int alignment : {1, 4, 8})
        for (const int position : {0, 3})
        {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << ", position " << position);
            // Zeroed: the bytes the alignment passes over are zero in both.
            const int32_t saved = Buffer_Create(kRoom, kBufferFixed, alignment);
            const int32_t written = Buffer_Create(kRoom, kBufferFixed, alignment);
            Buffer_Get(saved)->Seek(kBufferSeekStart, position);
            Buffer_Get(written)->Seek(kBufferSeekStart, position);
            ASSERT_TRUE(SavedGame_SaveBuffer(saved));
            ASSERT_TRUE(SavedGame_Write(Buffer_Get(written)));
            EXPECT_EQ(Bytes(Buffer_Get(saved)), Bytes(Buffer_Get(written)));
            EXPECT_EQ(Buffer_Get(saved)->m_Position, Buffer_Get(written)->m_Position);
            Buffer_Delete(saved);
            Buffer_Delete(written);
        }
}

// A record whose pending move, current room or a stored room is a room the
// saving game made at run time (room_add, room_duplicate), loaded where the
// game has not made it: refused with a warning naming the room, and the
// game goes on as it was. Where the game has made the room again it loads,
// and the next room made takes an index no loaded room holds.
TEST_F(SavedGameTest, ARoomMadeAtRunTimeThatTheGameHasNotMadeIsRefusedByName)
{
    enum Where
    {
        kPendingMove,
        kCurrent,
        kStored
    };
    const struct
    {
        const char* name;
        Where where;
    } cases[] = {{"pending move", kPendingMove}, {"current room", kCurrent}, {"stored room", kStored}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The saving game: a room made at run time, index 2, with a live room.
        const int32_t made = Room_Add();
        ASSERT_EQ(made, 2);
        MakeLiveRoom(made, 800, 600);
        if (c.where == kCurrent)
            Room_SetCurrent(RoomLive_Get(made), made);
        if (c.where == kPendingMove)
        {
            RoomLive_Delete(made);
            g_run.RoomChangeCode = made;
        }
        g_GameState.score = 7;
        const std::vector<uint8_t> record = Bytes(Buffer_Get(SaveToBuffer()));

        // A fresh process of the same game: the rooms of the data only.
        Room_SetCurrent(RoomLive_Get(0), 0);
        RoomLive_Delete(made);
        ASSERT_TRUE(Load({Obj("obj_a")}, {PlacedRoom("r0", {}), PlacedRoom("r1", {})}));
        g_run.RoomChangeCode = kRoomChangeNone;
        g_GameState.score = 99;
        CRoomRecord* current = Room_Current();
        m_console.text.clear();
        ASSERT_TRUE(LoadNow(BufferWith(record)));
        EXPECT_EQ(m_console.text, "WARNING: Game load failed, room 2 of the saved game was made at run time "
                                  "(room_add, room_duplicate) and this game has not made it\n");
        EXPECT_EQ(g_GameState.score, 99);
        EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeNone);
        EXPECT_EQ(Room_Current(), current);
        EXPECT_EQ(Room_CurrentIndex(), 0);
        EXPECT_EQ(RoomLive_Get(made), nullptr);
        EXPECT_EQ(Room_Count(), 2);

        // The game makes the room again, then loads.
        ASSERT_EQ(Room_Add(), made);
        m_console.text.clear();
        ASSERT_TRUE(LoadNow(BufferWith(record)));
        EXPECT_EQ(m_console.text, "");
        EXPECT_EQ(g_GameState.score, 7);
        EXPECT_EQ(g_run.RoomChangeCode, c.where == kPendingMove ? made : kRoomChangeNone);
        EXPECT_EQ(Room_CurrentIndex(), c.where == kCurrent ? made : 0);
        EXPECT_EQ(RoomLive_Get(made) != nullptr, c.where != kPendingMove);
        const int32_t next = Room_Add();
        EXPECT_EQ(next, made + 1);
        EXPECT_EQ(RoomLive_Get(next), nullptr);

        // The next row starts from the fixture's game again.
        Room_SetCurrent(RoomLive_Get(0), 0);
        RoomLive_Delete(made);
        g_run.RoomChangeCode = kRoomChangeNone;
        ASSERT_TRUE(Load({Obj("obj_a")}, {PlacedRoom("r0", {}), PlacedRoom("r1", {})}));
    }
}

class SavedGameFileTest : public SavedGameTest
{
  protected:
    void SetUp() override
    {
        SavedGameTest::SetUp();
        ASSERT_TRUE(m_areas.Enter("savedgames"));
        GetSavePrefix();
        m_console.text.clear();
    }
    void TearDown() override
    {
        m_areas.Leave();
        SavedGameTest::TearDown();
    }
    TestFileAreas m_areas;
};

TEST_F(SavedGameFileTest, AGameSavedToAFileLoadsBackAndFreesItsBuffers)
{
    g_GameState.score = 7;
    SavedGame_Save("slot1.sav");
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
    g_GameState.score = 99;
    ASSERT_TRUE(SavedGame_Load("slot1.sav"));
    // The queued record is the queue's own: no script's buffer slot is taken.
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
    EXPECT_TRUE(SavedGame_LoadQueued());
    SavedGame_PerformPendingLoad();
    EXPECT_EQ(g_GameState.score, 7);
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
}

TEST_F(SavedGameFileTest, LoadFailuresWarnAndKeepNoBuffer)
{
    EXPECT_FALSE(SavedGame_Load(nullptr));
    EXPECT_EQ(m_console.text, "WARNING: Game load failed, null filename passed\n");
    m_console.text.clear();
    EXPECT_FALSE(SavedGame_Load("missing.sav"));
    EXPECT_EQ(m_console.text.rfind("WARNING: Game load failed, ", 0), 0u);
    EXPECT_NE(m_console.text.find("missing.sav not found\n"), std::string::npos);

    SavedGame_Save("slot1.sav");
    ASSERT_TRUE(SavedGame_Load("slot1.sav"));
    m_console.text.clear();
    EXPECT_FALSE(SavedGame_Load("slot1.sav"));
    EXPECT_EQ(m_console.text, "WARNING: Load game being ignored due to load game already queued\n");
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
}

// The save area's file is the full device: the record cannot be written,
// and the save says so.
TEST_F(SavedGameFileTest, ASaveTheFileCannotTakeWarns)
{
    ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the test writes to the full device";
    char path[kLoadSavePathSize];
    ASSERT_TRUE(LoadSave_MakeSavePath(path, sizeof(path), "full.sav"));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::create_symlink("/dev/full", path);
    SavedGame_Save("full.sav");
    EXPECT_EQ(m_console.text, "WARNING: Game save failed, full.sav could not be written\n");
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
}

TEST_F(SavedGameFileTest, ASaveARoomRefusesWritesNoFileAndFreesItsBuffer)
{
    RoomLive_Get(1)->physics = kRoomRefusingPhysics;
    EXPECT_EQ(RuntimeErrorOf([] { SavedGame_Save("slot1.sav"); }),
              "ERROR: game_save unavailable for rooms using physics");
    EXPECT_FALSE(LoadSave_SaveFileExists("slot1.sav"));
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
    RoomLive_Get(1)->physics = 0;
}

} // namespace
} // namespace roomtest

namespace roomtest
{
namespace
{

// The rooms' own state writer and reader, as the runner wires them, over a
// played room with two placed instances.
class SavedGameRoomStateTest : public RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        Wire_SavedGameServices();
        GameState_Init();
        Buffer_DeleteAll();
        // The header's last instance id is the highest placed one, as a
        // game's data has it. Rooms 1 and 2 are there for the stored rooms
        // of the cases.
        ASSERT_TRUE(Load({Obj("obj"), Obj("other")},
                         {PlacedRoom("r0", {{0, 100001}, {1, 100002}}), PlacedRoom("r1", {}), PlacedRoom("r2", {})},
                         {}, 100002));
        StartRoom(0);
        // The load deletes the instances the room started with.
        m_seen.clear();
    }

    void TearDown() override
    {
        SavedGame_ClearQueue();
        Buffer_DeleteAll();
        SavedGame_SetRoomState(nullptr);
        GameState_Release();
        // The loaded instances leave the map with their room.
        for (CInstance* i = Room_Current()->activeFirst; i != nullptr; i = i->roomNext)
            InstanceIdMap_Remove(i->id, i);
        Room_SetCurrent(nullptr, -1);
        RoomTest::TearDown();
    }
};

TEST_F(SavedGameRoomStateTest, ALoadedRoomRegistersItsInstancesAndSavesTheSameBytesAgain)
{
    g_GameState.score = 7;
    g_InstanceIdMap.Find(100002)->x = 40.0f;
    const int32_t first = Buffer_Create(64, kBufferGrow, 1);
    SavedGame_SaveBuffer(first);
    const std::vector<uint8_t> before = Bytes(Buffer_Get(first));
    g_GameState.score = 99;

    ASSERT_TRUE(SavedGame_LoadBuffer(first));
    SavedGame_PerformPendingLoad();
    EXPECT_EQ(g_GameState.score, 7);
    EXPECT_EQ(ActiveIds(Room_Current()), (std::vector<int32_t>{100001, 100002}));
    ASSERT_NE(g_InstanceIdMap.Find(100002), nullptr);
    EXPECT_EQ(g_InstanceIdMap.Find(100002)->x, 40.0f);

    const int32_t second = Buffer_Create(64, kBufferGrow, 1);
    SavedGame_SaveBuffer(second);
    EXPECT_EQ(Bytes(Buffer_Get(second)), before);
}

// The id counters a record brings lie in the range the rooms hand out, and
// its view ports in the range the window and the drawing can sum. A record
// outside is refused with one warning, and the running game, its counters
// among it, stays as it was; the ends of the ranges load, and the next ids
// follow the loaded counters.
TEST_F(SavedGameRoomStateTest, CountersAndViewPortsOutsideTheirRangesAreRefusedAndChangeNothing)
{
    constexpr int32_t kInstanceIds = 100050;
    constexpr int32_t kTileIds = 70;
    constexpr int32_t kPortX = 16;
    constexpr int32_t kPortWidth = 640;
    struct Case
    {
        const char* name;
        int32_t instanceIds;
        int32_t tileIds;
        int32_t portX;       // of the current room's first view, whose width is kPortWidth
        const char* refusal; // null: the record loads
    };
    const Case cases[] = {
        {"next instance id INT32_MAX", INT32_MAX, kTileIds, kPortX, "next instance id"},
        {"next instance id past the ceiling", kIdCounterFileCeiling + 1, kTileIds, kPortX, "next instance id"},
        {"next instance id 0: an object index next", 0, kTileIds, kPortX, "next instance id"},
        {"next instance id -4: the all target next", -4, kTileIds, kPortX, "next instance id"},
        {"next instance id an object index", kInstanceIdCounterFloor - 1, kTileIds, kPortX, "next instance id"},
        {"next tile id INT32_MAX", kInstanceIds, INT32_MAX, kPortX, "next tile id"},
        {"next tile id -1", kInstanceIds, -1, kPortX, "next tile id"},
        {"port x + width past INT32_MAX", kInstanceIds, kTileIds, INT32_MAX - kPortWidth / 2, "room state"},
        {"port x past the limit", kInstanceIds, kTileIds, kRoomViewPortLimit + 1, "room state"},
        {"the low ends", 100002, kTileIdCounterFloor, -kRoomViewPortLimit, nullptr},
        {"the high ends", kIdCounterFileCeiling, kIdCounterFileCeiling, kRoomViewPortLimit, nullptr},
    };
    ConsoleCapture captured;
    CapturingConsole& console = captured.console;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_GameState.score = 7;
        Room_SetInstanceIdCounter(c.instanceIds);
        Room_SetTileIdCounter(c.tileIds);
        RoomView* view = Room_Current()->views[0];
        view->portX = c.portX;
        view->portWidth = kPortWidth;
        const int32_t record = Buffer_Create(64, kBufferGrow, 1);
        SavedGame_SaveBuffer(record);

        g_GameState.score = 99;
        Room_SetInstanceIdCounter(kInstanceIds);
        Room_SetTileIdCounter(kTileIds);
        view->portX = kPortX;
        CRoomRecord* running = Room_Current();
        const std::vector<int32_t> ids = ActiveIds(running);
        console.text.clear();
        ASSERT_TRUE(SavedGame_LoadBuffer(record));
        SavedGame_PerformPendingLoad();
        if (c.refusal != nullptr)
        {
            EXPECT_EQ(console.text,
                      std::string("WARNING: Game load failed, the saved game is damaged (") + c.refusal + ")\n");
            EXPECT_EQ(g_GameState.score, 99);
            EXPECT_EQ(Room_GetInstanceIdCounter(), kInstanceIds);
            EXPECT_EQ(Room_GetTileIdCounter(), kTileIds);
            EXPECT_EQ(Room_Current(), running);
            if (Room_Current() != running)
                continue; // taken after all: the running room is gone
            EXPECT_EQ(ActiveIds(running), ids);
            EXPECT_EQ(running->views[0]->portX, kPortX);
            continue;
        }
        EXPECT_EQ(console.text, "");
        EXPECT_EQ(g_GameState.score, 7);
        EXPECT_EQ(Room_Current()->views[0]->portX, c.portX);
        EXPECT_EQ(Room_NextInstanceId(), c.instanceIds + 1);
        EXPECT_EQ(Room_NextTileId(), c.tileIds + 1);
    }
}

// Saves the running game into a new buffer and gives its index.
int32_t SaveToBuffer()
{
    const int32_t record = Buffer_Create(64, kBufferGrow, 1);
    SavedGame_SaveBuffer(record);
    return record;
}

// Queues the record and performs the load; false when it was not queued.
[[nodiscard]] bool LoadFromBuffer(int32_t record)
{
    if (!SavedGame_LoadBuffer(record))
        return false;
    SavedGame_PerformPendingLoad();
    return true;
}

// A stored (not current) room at `index` with an instance of each id: at
// rest, its instances are in its list and rooted, but not in the id map.
CRoomRecord* StoredRoom(int32_t index, const std::vector<int32_t>& ids)
{
    auto* room = new CRoomRecord();
    EXPECT_TRUE(RoomLive_Set(index, room));
    for (int32_t id : ids)
    {
        CInstance* instance = CInstance_New(id, Object_InternalIndex(), false, 0.0f, 0.0f);
        GC_AddRoot(instance);
        room->InsertActiveByDepth(instance);
    }
    return room;
}

// A layer made after a load takes an id above every layer id of the
// record's rooms, the stored ones too, whether the process made layers
// before (it counts from there) or starts afresh; the loaded layers keep
// their ids, and their names still find them.
TEST_F(SavedGameRoomStateTest, ALayerMadeAfterALoadTakesAnIdNoLoadedLayerHolds)
{
    for (const bool fresh : {true, false})
    {
        SCOPED_TRACE(fresh ? "loaded in a fresh process" : "loaded where it was saved");
        CRoomRecord* current = Room_Current();
        RoomLayers_FreeAll(&current->layers);
        RoomLayers_ResetMaps(&current->layers);
        const int32_t hud = RoomLayers_CreateLayer(&current->layers, 10, "hud")->id;
        // A stored room whose layer id lies above any made here so far.
        CRoomRecord* stored = StoredRoom(1, {});
        const int32_t far = hud + 1000;
        RoomLayers_CreateLayer(&stored->layers, 0, "far")->id = far;
        const int32_t record = SaveToBuffer();
        Remember(stored);
        if (fresh)
            RoomLayers_ResetLastLayerId();
        ASSERT_TRUE(LoadFromBuffer(record));

        current = Room_Current();
        CLayerRecord* made = RoomLayers_CreateLayer(&current->layers, 20, "made");
        ASSERT_NE(made, nullptr);
        EXPECT_GT(made->id, far);
        CLayerRecord* loaded = RoomLayers_FindLayerByName(&current->layers, "hud");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->id, hud);
        EXPECT_EQ(RoomLayers_FindLayer(&current->layers, hud), loaded);
        EXPECT_EQ(RoomLayers_FindLayer(&current->layers, made->id), made);
        ASSERT_NE(RoomLive_Get(1), nullptr);
        EXPECT_EQ(RoomLayers_FindLayerByName(&RoomLive_Get(1)->layers, "far")->id, far);
        RoomLive_Delete(1);
    }
    // The layers the next tests make count from the start again.
    RoomLayers_ResetLastLayerId();
}

// A change of the running room before a save; gives back what undoes it.
using RoomChange = std::function<std::function<void()>(CRoomRecord*)>;

// The counters of the running game in the cases below.
constexpr int32_t kSavedInstanceIds = 100050;
constexpr int32_t kSavedTileIds = 70;

// A layer of that id, and a second one unless `second` is kLayerNoId.
RoomChange LayerIds(int32_t id, int32_t second)
{
    return [id, second](CRoomRecord* room) -> std::function<void()>
    {
        RoomLayers_CreateLayer(&room->layers, 0, "a")->id = id;
        if (second != kLayerNoId)
            RoomLayers_CreateLayer(&room->layers, 1, "b")->id = second;
        return [room]
        {
            RoomLayers_FreeAll(&room->layers);
            RoomLayers_ResetMaps(&room->layers);
        };
    };
}

// The room's second instance under that id, its id-map node following it
// as a renaming moves it.
RoomChange SecondInstanceId(int32_t id)
{
    return [id](CRoomRecord* room) -> std::function<void()>
    {
        CInstance* second = room->activeFirst->roomNext;
        const int32_t old = second->id;
        g_InstanceIdMap.DetachValue(old, second);
        second->id = id;
        g_InstanceIdMap.Add(id, second);
        return [second, old]
        {
            g_InstanceIdMap.DetachValue(second->id, second);
            second->id = old;
            g_InstanceIdMap.Add(old, second);
        };
    };
}

RoomChange SetCounter(void (*set)(int32_t), int32_t value)
{
    return [set, value](CRoomRecord*) -> std::function<void()>
    {
        set(value);
        return [] {};
    };
}

// Live tiles of those ids, the tile counter at kSavedTileIds.
RoomChange Tiles(std::vector<int32_t> ids)
{
    return [ids](CRoomRecord* room) -> std::function<void()>
    {
        for (int32_t id : ids)
        {
            RoomTile tile{};
            tile.id = id;
            room->AddTile(tile);
            room->tiles[room->tileCount - 1].id = id;
        }
        Room_SetTileIdCounter(kSavedTileIds);
        return [room] { room->ClearTiles(); };
    };
}

// A record holding an id the engine never writes is refused with one
// warning naming it, and the running game stays as it was: a layer id below
// 0, two layers of one room with one id, an instance id below the instance
// range or two active instances of one id in one room, a tile id below 1 or
// twice in one room, and any id past the ceiling that leaves the counters
// ids to hand out. The ends of the ranges load.
TEST_F(SavedGameRoomStateTest, IdsTheEngineNeverWritesAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* name;
        RoomChange change;
        const char* refusal; // null: the record loads
    };
    const Case cases[] = {
        {"layer id -1", LayerIds(-1, kLayerNoId), "layer id"},
        {"layer id INT32_MIN", LayerIds(INT32_MIN, kLayerNoId), "layer id"},
        {"layer id past the ceiling", LayerIds(kIdCounterFileCeiling + 1, kLayerNoId), "layer id"},
        {"two layers of one id", LayerIds(7, 7), "layer id"},
        {"layer ids 0 and the ceiling", LayerIds(0, kIdCounterFileCeiling), nullptr},
        {"instance id 5: an object", SecondInstanceId(5), "instance id"},
        {"instance id -4: the all target", SecondInstanceId(-4), "instance id"},
        {"two active instances of one id", SecondInstanceId(100001), "instance id"},
        {"an instance id past the ceiling", SecondInstanceId(kIdCounterFileCeiling + 1), "instance id"},
        {"an instance id at the counter", SecondInstanceId(kSavedInstanceIds), nullptr},
        {"tile id 0", Tiles({0}), "tile id"},
        {"tile id -1", Tiles({-1}), "tile id"},
        {"two tiles of one id", Tiles({3, 3}), "tile id"},
        {"a tile id past the ceiling", Tiles({kIdCounterFileCeiling + 1}), "tile id"},
        {"tile ids 1 and the counter", Tiles({1, kSavedTileIds}), nullptr},
    };
    ConsoleCapture captured;
    CapturingConsole& console = captured.console;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_GameState.score = 7;
        Room_SetInstanceIdCounter(kSavedInstanceIds);
        Room_SetTileIdCounter(kSavedTileIds);
        CRoomRecord* running = Room_Current();
        const std::function<void()> undo = c.change(running);
        const int32_t record = SaveToBuffer();
        undo();

        g_GameState.score = 99;
        Room_SetInstanceIdCounter(kSavedInstanceIds);
        Room_SetTileIdCounter(kSavedTileIds);
        const std::vector<int32_t> ids = ActiveIds(running);
        console.text.clear();
        ASSERT_TRUE(LoadFromBuffer(record));
        if (c.refusal == nullptr)
        {
            EXPECT_EQ(console.text, "");
            EXPECT_EQ(g_GameState.score, 7);
            CRoomRecord* loaded = Room_Current();
            RoomLayers_FreeAll(&loaded->layers);
            RoomLayers_ResetMaps(&loaded->layers);
            loaded->ClearTiles();
            continue;
        }
        EXPECT_EQ(console.text,
                  std::string("WARNING: Game load failed, the saved game is damaged (") + c.refusal + ")\n");
        EXPECT_EQ(g_GameState.score, 99);
        EXPECT_EQ(Room_GetInstanceIdCounter(), kSavedInstanceIds);
        EXPECT_EQ(Room_GetTileIdCounter(), kSavedTileIds);
        ASSERT_EQ(Room_Current(), running);
        EXPECT_EQ(ActiveIds(running), ids);
        EXPECT_EQ(running->tileCount, 0);
        EXPECT_EQ(running->layers.first, nullptr);
    }
    RoomLayers_ResetLastLayerId();
}

// The engine writes records whose rooms hold ids above the counters beside
// them (a placement made after a save that a load brought back), and room
// resources may place ids above a record's counter (room_instance_add after
// the save). Such a record loads, and the next ids come above every id the
// record's rooms and the room resources hold.
TEST_F(SavedGameRoomStateTest, IdsAboveTheirCountersLoadAndTheNextIdsComeAboveThem)
{
    struct Case
    {
        const char* name;
        RoomChange change;
        void (*afterSave)();
        int32_t nextInstanceId;
        int32_t nextTileId;
    };
    const Case cases[] = {
        {"an instance id above the counter", SecondInstanceId(kSavedInstanceIds + 1), nullptr, kSavedInstanceIds + 2,
         kSavedTileIds + 1},
        {"the counter below the room's instances", SetCounter(Room_SetInstanceIdCounter, kInstanceIdCounterFloor),
         nullptr, 100003, kSavedTileIds + 1},
        {"a tile id above the counter", Tiles({kSavedTileIds + 1}), nullptr, kSavedInstanceIds + 1, kSavedTileIds + 2},
        // Last: the room resource keeps the placement.
        {"a placement made after the save", SetCounter(Room_SetInstanceIdCounter, kSavedInstanceIds),
         [] { ASSERT_EQ(Room_Get(0)->AddPlacement(0, 0.0f, 0.0f), kSavedInstanceIds + 1); }, kSavedInstanceIds + 2,
         kSavedTileIds + 1},
    };
    ConsoleCapture captured;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_GameState.score = 7;
        Room_SetInstanceIdCounter(kSavedInstanceIds);
        Room_SetTileIdCounter(kSavedTileIds);
        const std::function<void()> undo = c.change(Room_Current());
        const int32_t record = SaveToBuffer();
        undo();
        if (c.afterSave != nullptr)
            c.afterSave();

        g_GameState.score = 99;
        captured.console.text.clear();
        ASSERT_TRUE(LoadFromBuffer(record));
        EXPECT_EQ(captured.Text(), "");
        EXPECT_EQ(g_GameState.score, 7);
        EXPECT_EQ(Room_NextInstanceId(), c.nextInstanceId);
        EXPECT_EQ(Room_NextTileId(), c.nextTileId);
        // The next rows start from the room as it was.
        CRoomRecord* loaded = Room_Current();
        loaded->ClearTiles();
        loaded->activeFirst->roomNext->SetId(100002, true);
    }
}

// Before a room move gave the room's deactivated holder of a carried
// instance's id a new id, the engine wrote rooms holding one id active and
// deactivated. Such a record loads: the deactivated holder, the later one,
// takes a new id, in the current room (whose instances the id map then
// names under their ids) as in a stored one.
TEST_F(SavedGameRoomStateTest, ADeactivatedHolderOfAnActiveInstancesIdLoadsUnderANewId)
{
    CRoomRecord* current = Room_Current();
    CInstance* second = current->activeFirst->roomNext;
    second->instanceFlags |= kInstanceFlagDeactivated;
    current->ApplyActivationChanges();
    second->SetId(100001, true);
    CRoomRecord* stored = StoredRoom(1, {100005});
    CInstance* resting = CInstance_New(100005, Object_InternalIndex(), false, 0.0f, 0.0f);
    GC_AddRoot(resting);
    stored->AppendDeactivated(resting);
    resting->instanceFlags |= kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList;
    Room_SetInstanceIdCounter(100010);
    const int32_t record = SaveToBuffer();
    Remember(stored);
    {
        ConsoleCapture captured;
        ASSERT_TRUE(LoadFromBuffer(record));
        EXPECT_EQ(captured.Text(), "");
    }
    current = Room_Current();
    EXPECT_EQ(ActiveIds(current), (std::vector<int32_t>{100001}));
    EXPECT_EQ(DeactivatedIds(current), (std::vector<int32_t>{100011}));
    EXPECT_EQ(g_InstanceIdMap.Find(100001), current->activeFirst);
    EXPECT_EQ(g_InstanceIdMap.Find(100011), current->deactivatedFirst);
    ASSERT_NE(RoomLive_Get(1), nullptr);
    EXPECT_EQ(ActiveIds(RoomLive_Get(1)), (std::vector<int32_t>{100005}));
    EXPECT_EQ(DeactivatedIds(RoomLive_Get(1)), (std::vector<int32_t>{100012}));
    EXPECT_EQ(Room_NextInstanceId(), 100013);
    // The loaded current room's instances leave the map with it (TearDown
    // walks the active list only).
    InstanceIdMap_Remove(100011, current->deactivatedFirst);
}

// The engine may write one instance id in two rooms of a record; such a
// record loads. The current room's instance keeps the id, and so does the
// first stored room holding it; each later holder takes the next id.
TEST_F(SavedGameRoomStateTest, AnInstanceIdInTwoRoomsLoadsAndTheLaterHolderTakesANewId)
{
    Room_SetInstanceIdCounter(100010);
    Remember(StoredRoom(1, {100001, 100005}));
    Remember(StoredRoom(2, {100005, 100006}));
    const int32_t record = SaveToBuffer();
    Room_SetInstanceIdCounter(100020);
    {
        ConsoleCapture captured;
        ASSERT_TRUE(LoadFromBuffer(record));
        EXPECT_EQ(captured.Text(), "");
    }
    EXPECT_EQ(ActiveIds(Room_Current()), (std::vector<int32_t>{100001, 100002}));
    ASSERT_NE(RoomLive_Get(1), nullptr);
    ASSERT_NE(RoomLive_Get(2), nullptr);
    EXPECT_EQ(ActiveIds(RoomLive_Get(1)), (std::vector<int32_t>{100011, 100005}));
    EXPECT_EQ(ActiveIds(RoomLive_Get(2)), (std::vector<int32_t>{100012, 100006}));
    EXPECT_EQ(Room_NextInstanceId(), 100013);
    EXPECT_EQ(g_InstanceIdMap.Find(100001), Room_Current()->activeFirst);
}

} // namespace
} // namespace roomtest
