// Reading a saved-game record in two phases. The check reads the whole
// record (the global variables, the cameras into a scratch manager, every
// stored room into a new record, the virtual-key block) and refuses it with
// one warning when any part is damaged (an id counter outside the range the
// rooms hand out, or an id the engine never writes, is damage too:
// SavedGameIds.cpp) or when it names a room this game has not made (one the
// saving game made at run time); nothing of the running game has changed
// by then. Only a checked record replaces the running state, by reading
// again the parts that belong to shared tables (globals, cameras, the
// current room with its instances registered) and installing the other
// rooms it already read. The id counters are then raised to every id the
// record's rooms and the room resources hold, so that new instances, tiles
// and layers take ids nobody holds, and each later holder of an instance
// id takes a new one.
//
// The running game's instances, the current room's and those of the rooms
// at rest alike, are discarded without any event: the loaded state is the
// record's alone, and no Clean Up of an instance that is gone frees what a
// loaded instance names.
#include "Files/Run/SavedGame.h"
#include "Files/Run/SavedGameInternal.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/IdCounters.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ValueSerialise.h"
#include "Files/Graphics/Camera.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCheck.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameData.h"
#include "Platform/Assert.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRoomAbsent = 0;
constexpr int32_t kRoomPresent = 1;
constexpr int64_t kI32Bytes = 4;

// Fields 2 to 18 of the record.
struct SavedHeader
{
    int32_t gameId = 0;
    int32_t currentRoom = 0;
    int32_t roomChange = 0;
    int32_t transitionKind = 0;
    int32_t score = 0;
    int32_t showScore = 0;
    int32_t showScoreSecond = 0;
    std::string captionScore;
    int32_t lives = 0;
    int32_t showLives = 0;
    std::string captionLives;
    double health = 0.0;
    int32_t showHealth = 0;
    std::string captionHealth;
    int32_t cursorSprite = 0;
    int32_t stepCount = 0;
    int32_t automaticDraw = 0;
};

// What the check read: the header, where the shared parts start, and the
// stored rooms read into new records (null where a slot had none).
struct CheckedRecord
{
    SavedHeader header;
    int32_t globalsAt = 0;
    int32_t camerasAt = 0;
    int32_t nextInstanceId = 0;
    int32_t nextTileId = 0;
    std::vector<CRoomRecord*> rooms;
    SavedGameHeldIds held;
    std::vector<int32_t> roomAt;
    int32_t inputAt = 0;
};

// Typed reads that remember a read past the end.
class RecordReader
{
  public:
    explicit RecordReader(IBuffer* buffer) : m_buffer(buffer) {}

    int32_t I32()
    {
        RValue item = RValue_MakeUndefined();
        if (m_buffer->Read(kBufferS32, &item) != kBufferOk)
            m_ok = false;
        const int32_t value = static_cast<int32_t>(RValue_ToInt64(&item));
        RValue_DropRef(&item);
        return value;
    }

    double F64()
    {
        RValue item = RValue_MakeUndefined();
        if (m_buffer->Read(kBufferF64, &item) != kBufferOk)
            m_ok = false;
        const double value = RValue_ToReal(&item);
        RValue_DropRef(&item);
        return value;
    }

    std::string Text()
    {
        char* text = m_buffer->ReadString();
        if (text == nullptr)
        {
            m_ok = false;
            return std::string();
        }
        std::string copy(text);
        Code_MemFree(text);
        return copy;
    }

    // Whole i32 items left before the end.
    int64_t I32Left() const
    {
        const int64_t left = int64_t(m_buffer->m_Size) - m_buffer->m_Position;
        return left > 0 ? left / kI32Bytes : 0;
    }

    bool Ok() const { return m_ok; }

  private:
    IBuffer* m_buffer;
    bool m_ok = true;
};

// A room index at or past the end of the room table: a room the saving game
// made at run time (room_add, room_duplicate) that this one has not made.
bool IsUnmadeRoom(int32_t index)
{
    return index >= Room_Count();
}

// A room the check lets pass as unmade is refused after it (FirstUnmadeRoom).
bool IsRoomChange(int32_t code)
{
    return code == kRoomChangeNone || code == kRoomChangeEndGame || code == kRoomChangeRestart ||
           code == kRoomChangeAbort || Room_IsValid(code) || IsUnmadeRoom(code);
}

const char* ReadHeader(RecordReader& in, SavedHeader* header)
{
    if (in.I32() != kSavedGameMark || !in.Ok())
        return "format mark";
    header->gameId = in.I32();
    header->currentRoom = in.I32();
    header->roomChange = in.I32();
    header->transitionKind = in.I32();
    header->score = in.I32();
    header->showScore = in.I32();
    header->showScoreSecond = in.I32();
    header->captionScore = in.Text();
    header->lives = in.I32();
    header->showLives = in.I32();
    header->captionLives = in.Text();
    header->health = in.F64();
    header->showHealth = in.I32();
    header->captionHealth = in.Text();
    header->cursorSprite = in.I32();
    header->stepCount = in.I32();
    header->automaticDraw = in.I32();
    if (!in.Ok())
        return "game state";
    if (!IsRoomChange(header->roomChange))
        return "room change";
    return nullptr;
}

// A room read by the check but never installed: its instances leave without
// events, then the record goes.
void DiscardRoom(CRoomRecord* room)
{
    if (room == nullptr)
        return;
    room->DestroyActiveInstances();
    room->DestroyDeactivatedInstances();
    delete room;
}

void DiscardRooms(CheckedRecord* record)
{
    for (CRoomRecord*& room : record->rooms)
    {
        DiscardRoom(room);
        room = nullptr;
    }
}

const char* ReadRooms(IBuffer* buffer, RecordReader& in, CheckedRecord* record)
{
    const int32_t count = in.I32();
    record->nextInstanceId = in.I32();
    record->nextTileId = in.I32();
    // Every slot takes at least its present flag.
    if (!in.Ok() || count < 0 || count > in.I32Left())
        return "room count";
    if (!IdCounter_FileValueFits(record->nextInstanceId, kInstanceIdCounterFloor))
        return "next instance id";
    if (!IdCounter_FileValueFits(record->nextTileId, kTileIdCounterFloor))
        return "next tile id";
    record->rooms.assign(size_t(count), nullptr);
    record->roomAt.assign(size_t(count), 0);
    const SavedGameRoomState& state = SavedGame_RoomState();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t present = in.I32();
        if (!in.Ok() || (present != kRoomAbsent && present != kRoomPresent))
            return "room slot";
        if (present == kRoomAbsent)
            continue;
        if (state.load == nullptr)
            return "no room state reader";
        record->roomAt[size_t(i)] = buffer->m_Position;
        auto* room = new CRoomRecord();
        record->rooms[size_t(i)] = room;
        if (!state.load(room, buffer, false))
            return "room state";
        if (const char* failure = SavedGameIds_CheckRoom(room, &record->held))
            return failure;
    }
    const int32_t current = record->header.currentRoom;
    if (current < 0 || current >= count || record->rooms[size_t(current)] == nullptr)
        return "current room";
    // The new ids of the later holders come from the raised counter, which
    // must have room for them.
    const int64_t renumbered = int64_t(SavedGameIds_LaterHolders(record->rooms, current).size());
    const int32_t raised = Room_HighestPlacedInstanceId(std::max(record->nextInstanceId, record->held.instance));
    if (renumbered > int64_t(kIdCounterLast) - raised)
        return "next instance id";
    return nullptr;
}

const char* Check(IBuffer* buffer, CheckedRecord* record)
{
    RecordReader in(buffer);
    if (const char* failure = ReadHeader(in, &record->header))
        return failure;
    record->globalsAt = buffer->m_Position;
    if (!Variable_CheckSavedGlobals(buffer))
        return "global variables";
    record->camerasAt = buffer->m_Position;
    {
        CViewCameraManager scratch;
        if (!scratch.LoadState(buffer))
            return "cameras";
    }
    if (const char* failure = ReadRooms(buffer, in, record))
        return failure;
    record->inputAt = buffer->m_Position;
    if (!VirtualKeys_IsSavedBlock(buffer))
        return "input state";
    return nullptr;
}

// The first room of a checked record that this game has not made: the
// pending move's, the current one, then each stored room; -1 when none.
// Such a record cannot be loaded: a room without its resource cannot be
// restarted or entered again, and the next room_add would hand out its
// index.
int32_t FirstUnmadeRoom(const CheckedRecord& record)
{
    if (IsUnmadeRoom(record.header.roomChange))
        return record.header.roomChange;
    if (IsUnmadeRoom(record.header.currentRoom))
        return record.header.currentRoom;
    for (size_t i = 0; i < record.rooms.size(); ++i)
        if (record.rooms[i] != nullptr && IsUnmadeRoom(int32_t(i)))
            return int32_t(i);
    return -1;
}

void StoreHeader(const SavedHeader& header)
{
    GameState& state = g_GameState;
    state.gameId = header.gameId;
    Runner_SetRoomChangeCode(SavedGame_CarriedRoomChange(header.roomChange));
    state.transitionKind = header.transitionKind;
    state.score = header.score;
    state.showScore = header.showScore != 0;
    RValue_SetString(&state.captionScore, header.captionScore.c_str());
    state.lives = header.lives;
    state.showLives = header.showLives != 0;
    RValue_SetString(&state.captionLives, header.captionLives.c_str());
    state.health = header.health;
    state.showHealth = header.showHealth != 0;
    RValue_SetString(&state.captionHealth, header.captionHealth.c_str());
    state.cursorSprite = header.cursorSprite;
    state.stepCount = header.stepCount;
    state.automaticDraw = header.automaticDraw != 0;
}

// The running game's instances go: the current room's lists, the objects'
// lists and whatever the instance-id map still holds.
void DropRunningInstances()
{
    if (CRoomRecord* room = Room_Current())
    {
        room->DestroyActiveInstances();
        room->DestroyDeactivatedInstances();
    }
    Object_ClearInstanceLists();
    InstanceIdMap_DeleteAll();
}

// The cameras are the loaded ones by now: an old room must not destroy
// cameras of the same ids as it goes. Its instances go without events, as
// the current room's do (DropRunningInstances): a room at rest would run
// their Clean Up as it is freed, after the record's globals are in, and
// what such a Clean Up frees (a data structure by index) a loaded instance
// may name.
void DeleteLiveRoom(int32_t index)
{
    CRoomRecord* room = RoomLive_Get(index);
    if (room == nullptr)
        return;
    if (GameData_IsMajorVersion2())
        for (RoomView* view : room->views)
            if (view != nullptr)
                view->cameraId = -1;
    room->DestroyActiveInstances();
    room->DestroyDeactivatedInstances();
    RoomLive_Delete(index);
}

void InstallRooms(IBuffer* buffer, CheckedRecord* record)
{
    const int32_t count = int32_t(record->rooms.size());
    const int32_t old = RoomLive_Count();
    for (int32_t i = 0; i < old; ++i)
        DeleteLiveRoom(i);
    Room_SetInstanceIdCounter(record->nextInstanceId);
    Room_SetTileIdCounter(record->nextTileId);
    const int32_t current = record->header.currentRoom;
    for (int32_t i = 0; i < count; ++i)
    {
        CRoomRecord* room = record->rooms[size_t(i)];
        record->rooms[size_t(i)] = nullptr;
        if (i == current)
        {
            // Read again with its instances registered; the check read these
            // very bytes.
            DiscardRoom(room);
            room = new CRoomRecord();
            buffer->Seek(kBufferSeekStart, record->roomAt[size_t(i)]);
            SavedGame_RoomState().load(room, buffer, true);
        }
        if (room != nullptr && !RoomLive_Set(i, room))
            DiscardRoom(room);
    }
    Room_SetCurrent(RoomLive_Get(current), current);
}

// The counters move above every id the installed rooms and the room
// resources hold; then the later holders of an instance id take new ones.
void SettleIds(const CheckedRecord& record)
{
    Room_RaiseIdCounters(record.held.instance, record.held.tile);
    RoomLayers_RaiseLastLayerId(record.held.layer);
    std::vector<CRoomRecord*> rooms(record.rooms.size(), nullptr);
    for (size_t i = 0; i < rooms.size(); ++i)
        rooms[i] = RoomLive_Get(int32_t(i));
    SavedGameIds_Renumber(SavedGameIds_LaterHolders(rooms, record.header.currentRoom));
}

// Instances of the current room's active list that are not in the id map yet
// join it, the spatial index and their layers.
void RegisterCurrentInstances()
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    const RoomServices& services = Room_Services();
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
    {
        if (instance->id >= 0 && InstanceIdMap_Holds(instance->id, instance))
            continue;
        g_InstanceIdMap.Add(instance->id, instance);
        if (services.spatialAddInstance != nullptr)
            services.spatialAddInstance(instance);
        RoomLayers_AttachInstance(&room->layers, instance);
    }
    if (services.spatialRebuild != nullptr)
        services.spatialRebuild();
}

void Replace(IBuffer* buffer, CheckedRecord* record)
{
    StoreHeader(record->header);
    buffer->Seek(kBufferSeekStart, record->globalsAt);
    Variable_LoadGlobals(buffer);
    buffer->Seek(kBufferSeekStart, record->camerasAt);
    g_CameraManager.LoadState(buffer);
    DropRunningInstances();
    InstallRooms(buffer, record);
    SettleIds(*record);
    Room_ApplyWindowSize();
    RegisterCurrentInstances();
    buffer->Seek(kBufferSeekStart, record->inputAt);
    VirtualKeys_Load(buffer);
}

// Frees what the check read when the load stops, also by a runtime error.
struct CheckedRecordGuard
{
    CheckedRecord* record;
    ~CheckedRecordGuard() { DiscardRooms(record); }
};

} // namespace

bool SavedGame_Read(IBuffer* buffer)
{
    CheckedRecord record;
    CheckedRecordGuard guard{&record};
    if (const char* failure = Check(buffer, &record))
    {
        g_pConsole->Output(kSavedGameDamagedWarning, failure);
        return false;
    }
    if (const int32_t unmade = FirstUnmadeRoom(record); unmade >= 0)
    {
        g_pConsole->Output(kSavedGameUnmadeRoomWarning, unmade);
        return false;
    }
    Replace(buffer, &record);
    ZK_VALIDATE(Run_CheckInstances(InstanceCheckPoint::Settled));
    return true;
}
