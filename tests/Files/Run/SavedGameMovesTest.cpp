// Saves inside a larger change of the game: in the Create event of a room's
// first placed instance on the room's first visit, in a Room End event while
// a room move is under way, and after game_end or game_restart in the same
// event. A load of each record ends in the state the game was heading for:
// every placed instance created once, the player in the room the move went
// to, and no end or restart carried by a record.
#include "tests/Files/Run/SavedGameEventFixture.h"

#include "Files/Run/InstanceCommands.h"
#include "Files/Run/RoomTransitionInternal.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameDataCodeParts.h"

#include <cstring>
#include <functional>
#include <vector>

namespace roomtest
{
namespace
{

enum Object : int32_t
{
    kObjSaver,  // its Create saves the game
    kObjLater,  // its Create sets x to kCreatedX
    kObjLeaver, // its Room End saves the game
};
enum Unit : int
{
    kUnitSaverCreate,
    kUnitLaterCreate,
    kUnitLeaverRoomEnd,
};
constexpr int32_t kSaverId = 100001;
constexpr int32_t kLaterIds[] = {100002, 100003};
constexpr int32_t kLeaverId = 100004;
constexpr int32_t kRoomOfSaver = 0;
constexpr int32_t kRoomOfLeaver = 1;
constexpr int32_t kRoomEmpty = 2;
constexpr float kCreatedX = 5.0f;
// The record's pending room change: its fourth i32.
constexpr size_t kRoomChangeAt = 3 * 4;

class SavedGameMovesTest : public SavedGameEventTest
{
  protected:
    void SetUp() override
    {
        SavedGameEventTest::SetUp();
        GameDataObject saver = Obj("obj_saver");
        saver.events[kEventCreate] = {On(0, kUnitSaverCreate)};
        GameDataObject later = Obj("obj_later");
        later.events[kEventCreate] = {On(0, kUnitLaterCreate)};
        GameDataObject leaver = Obj("obj_leaver");
        leaver.events[kEventOther] = {On(kOtherRoomEnd, kUnitLeaverRoomEnd)};
        ASSERT_TRUE(Load({saver, later, leaver},
                         {PlacedRoom("r0", {{kObjSaver, kSaverId}, {kObjLater, kLaterIds[0]}, {kObjLater, kLaterIds[1]}}),
                          PlacedRoom("r1", {{kObjLeaver, kLeaverId}}), PlacedRoom("r2", {})},
                         {kRoomOfSaver, kRoomOfLeaver, kRoomEmpty}, kLeaverId));
        SetBody(kUnitLaterCreate, [](CInstance* self, CInstance*) { self->x = kCreatedX; });
        m_record = Buffer_Create(64, kBufferGrow, 1);
    }

    void TearDown() override
    {
        GameEnd_Reset();
        SavedGameEventTest::TearDown();
    }

    // A body that saves the game into the test's record.
    std::function<void(CInstance*, CInstance*)> SaveInEvent()
    {
        const int32_t record = m_record;
        return [record](CInstance*, CInstance*) { SavedGame_SaveBuffer(record); };
    }

    static int RunsOf(int unit)
    {
        int count = 0;
        for (const eventtest::UnitRun& run : Runs())
            count += run.unit == unit ? 1 : 0;
        return count;
    }

    int32_t m_record = kBufferNoIndex;
};

// The autosave object placed first in a room saves in its Create on the
// room's first visit, reached by a room move or as the game's first room.
// The record holds the room with every placed instance created: a load
// brings the later ones back as their Create left them, and no Create runs
// again.
TEST_F(SavedGameMovesTest, ASaveInTheFirstPlacedInstancesCreateHoldsEveryPlacedInstanceCreated)
{
    struct Case
    {
        const char* name;
        std::function<void()> enter;
    };
    const Case cases[] = {
        {"a room move", [this] { GoTo(kRoomOfSaver); }},
        {"the game's first room",
         [this]
         {
             Run_StartFirstRoom();
             Remember(Room_Current());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        eventtest::Units().runs.clear();
        m_record = Buffer_Create(64, kBufferGrow, 1);
        SetBody(kUnitSaverCreate, SaveInEvent());
        c.enter();
        ASSERT_EQ(Room_CurrentIndex(), kRoomOfSaver);
        ASSERT_GT(Buffer_Get(m_record)->m_UsedSize, 0);
        ASSERT_EQ(RunsOf(kUnitLaterCreate), 2);
        SetBody(kUnitSaverCreate, nullptr);
        GoTo(kRoomEmpty);

        LoadRecord(m_record);
        ASSERT_EQ(Room_CurrentIndex(), kRoomOfSaver);
        for (int32_t id : kLaterIds)
        {
            CInstance* later = g_InstanceIdMap.Find(id);
            ASSERT_NE(later, nullptr) << id;
            EXPECT_EQ(later->x, kCreatedX) << id;
        }
        EXPECT_EQ(RunsOf(kUnitSaverCreate), 1);
        EXPECT_EQ(RunsOf(kUnitLaterCreate), 2);
        EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeNone);
        GoTo(kRoomEmpty);
    }
    Run_MarkStarted(false);
}

// A save in a Room End event while a room_goto is under way holds the room
// the move went to with no move pending: a load puts the player there, and
// the left room's Room End does not run again.
TEST_F(SavedGameMovesTest, ASaveInRoomEndDuringAMoveHoldsTheRoomTheMoveWentTo)
{
    SetBody(kUnitLeaverRoomEnd, SaveInEvent());
    GoTo(kRoomOfLeaver);
    Command_RoomGoto(kRoomEmpty);
    GoTo(g_run.RoomChangeCode);
    ASSERT_EQ(RunsOf(kUnitLeaverRoomEnd), 1);
    ASSERT_GT(Buffer_Get(m_record)->m_UsedSize, 0);
    g_GameState.score = 99;

    LoadRecord(m_record);
    EXPECT_EQ(Room_CurrentIndex(), kRoomEmpty);
    EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeNone);
    EXPECT_EQ(g_GameState.score, 0);
    EXPECT_EQ(RunsOf(kUnitLeaverRoomEnd), 1);
}

// A buffer save held by the move whose buffer the same event deletes, a new
// buffer taking its index: the move's end writes into no buffer and says
// why.
TEST_F(SavedGameMovesTest, AHeldBufferSaveNeverWritesIntoAnotherBuffer)
{
    static int32_t s_record = kBufferNoIndex;
    static int32_t s_other = kBufferNoIndex;
    s_record = m_record;
    SetBody(kUnitLeaverRoomEnd,
            [](CInstance*, CInstance*)
            {
                SavedGame_SaveBuffer(s_record);
                Buffer_Delete(s_record);
                s_other = Buffer_Create(64, kBufferGrow, 1);
            });
    GoTo(kRoomOfLeaver);
    ConsoleCapture captured;
    Command_RoomGoto(kRoomEmpty);
    GoTo(g_run.RoomChangeCode);
    ASSERT_EQ(s_other, s_record) << "the new buffer takes the deleted one's index";
    EXPECT_EQ(Buffer_Get(s_other)->m_UsedSize, 0);
    EXPECT_EQ(captured.Text(), "WARNING: Game save failed, buffer " + std::to_string(s_record) +
                                   " was deleted before the room move was complete\n");
}

// game_end or game_restart, then game_save, in one event: the record
// carries no end or restart, so its loads neither end nor restart the game.
// A room_goto beside the save is carried, as the move the game was making.
TEST_F(SavedGameMovesTest, AnEndOrRestartBeforeASaveIsNotCarriedByTheRecord)
{
    struct Case
    {
        const char* name;
        void (*inEvent)();
        int32_t carried;
    };
    const Case cases[] = {
        {"game_end", [] { Command_GameEnd(); }, kRoomChangeNone},
        {"game_restart", [] { Command_GameRestart(); }, kRoomChangeNone},
        {"room_goto", [] { Command_RoomGoto(kRoomEmpty); }, kRoomEmpty},
    };
    GoTo(kRoomEmpty);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameEnd_Reset();
        c.inEvent();
        const int32_t record = SaveRecord();
        int32_t written = 0;
        std::memcpy(&written, Buffer_Get(record)->m_pData + kRoomChangeAt, sizeof written);
        EXPECT_EQ(written, c.carried);

        g_run.RoomChangeCode = kRoomChangeNone;
        LoadRecord(record);
        EXPECT_EQ(g_run.RoomChangeCode, c.carried);
        g_run.RoomChangeCode = kRoomChangeNone;
    }
}

// Records written before carried the end or restart; they load without it,
// into the room they hold.
TEST_F(SavedGameMovesTest, ARecordAlreadyWrittenWithAnEndOrRestartLoadsWithoutIt)
{
    GoTo(kRoomEmpty);
    const int32_t record = SaveRecord();
    const std::vector<uint8_t> bytes(Buffer_Get(record)->m_pData,
                                     Buffer_Get(record)->m_pData + Buffer_Get(record)->m_UsedSize);
    for (const int32_t code : {kRoomChangeEndGame, kRoomChangeRestart, kRoomChangeAbort})
    {
        SCOPED_TRACE(code);
        std::vector<uint8_t> written = bytes;
        std::memcpy(written.data() + kRoomChangeAt, &code, sizeof code);
        const int32_t old = Buffer_Create(int(written.size()), kBufferGrow, 1);
        Buffer_Get(old)->WriteBlock(written.data(), 1, int64_t(written.size()));
        GoTo(kRoomOfLeaver);

        LoadRecord(old);
        EXPECT_EQ(Room_CurrentIndex(), kRoomEmpty);
        EXPECT_EQ(g_run.RoomChangeCode, kRoomChangeNone);
    }
}

} // namespace
} // namespace roomtest
