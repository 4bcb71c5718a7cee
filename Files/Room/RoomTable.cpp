// The room table: templates, names, the play order, the id counters; the
// live-room table and the current room.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Files/Code/IdCounters.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Room/Layer.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{

// A growable array of pointers (rooms or names) with its count.
template <typename T> struct SlotArray
{
    // Keeps the room templates, their names, the live rooms and the play order in file-level
    // arrays shared by the functions below. A template and its name sit at the same index of two
    // parallel arrays, which are resized together. The table owns its records, and a template
    // replaced through Room_Assign is retired instead of deleted, because a live room may still
    // use its placements. Room_FreeTables therefore frees live rooms before templates and retired
    // records. The current room is only a borrowed pointer.
    T** items = nullptr;
    int32_t count = 0;

    // Growing clears the new slots, so going from 3 to 5 leaves slots 3 and 4 null. When memory
    // runs out the old array and count stay as they were. Shrinking only forgets the pointers;
    // whoever owns the items has to free them first.
    bool Resize(int32_t newCount)
    {
        if (newCount <= 0)
        {
            ZK_FREE(items);
            items = nullptr;
            count = 0;
            return true;
        }
        auto* moved = static_cast<T**>(ZK_REALLOC(items, size_t(newCount) * sizeof(T*)));
        if (moved == nullptr)
            return false;
        for (int32_t i = count; i < newCount; ++i)
            moved[i] = nullptr;
        items = moved;
        count = newCount;
        return true;
    }
    // Null means either an index out of range or an empty slot; callers cannot tell the two apart.
    T* At(int32_t index) const { return index >= 0 && index < count ? items[index] : nullptr; }
};

SlotArray<CRoomRecord> s_Rooms;
SlotArray<char> s_Names;
SlotArray<CRoomRecord> s_Live;
// Holds room indices, not pointers, in an array this table owns.
int32_t* s_Order = nullptr;
int32_t s_OrderCount = 0;
// Both counters hold the last id given out, not the next one.
int32_t s_InstanceIdCounter = 0;
int32_t s_TileIdCounter = 0;
CRoomRecord* s_Current = nullptr;
int32_t s_CurrentIndex = -1;

// Enough for kRoomNewNameFormat with any int.
constexpr size_t kNewNameSize = 32;

char* NewRoomName(int32_t number)
{
    char text[kNewNameSize];
    snprintf(text, sizeof(text), kRoomNewNameFormat, number);
    return MemoryManager_CopyText(text);
}

void FreeNames()
{
    for (int32_t i = 0; i < s_Names.count; ++i)
        RoomText_Free(s_Names.items[i]);
    s_Names.Resize(0);
}

// Empty slots need no test, since deleting a null pointer does nothing.
void DeleteRooms(SlotArray<CRoomRecord>& rooms)
{
    for (int32_t i = 0; i < rooms.count; ++i)
    {
        delete rooms.items[i];
        rooms.items[i] = nullptr;
    }
    rooms.Resize(0);
}

// Appends a new room named for the current name count; -1 on no memory.
int32_t AppendRoom(CRoomRecord* room)
{
    // Takes ownership of the room: each failure path deletes it, so callers must not touch it
    // after a result of -1.
    const int32_t index = s_Rooms.count;
    char* name = NewRoomName(s_Names.count);
    if (name == nullptr || !s_Rooms.Resize(index + 1))
    {
        RoomText_Free(name);
        delete room;
        return -1;
    }
    if (s_Names.count <= index && !s_Names.Resize(index + 1))
    {
        RoomText_Free(name);
        delete room;
        // Takes back the slot just added, so that the room count does not include a room that was
        // never stored.
        s_Rooms.Resize(index);
        return -1;
    }
    // The name array can already reach this index, in which case the slot may hold an earlier name
    // that has to be freed.
    RoomText_Free(s_Names.items[index]);
    s_Names.items[index] = name;
    s_Rooms.items[index] = room;
    return index;
}

// The counter plus one, which the counter takes; once it holds the last id,
// the runtime error and no id.
int32_t TakeNextId(int32_t* counter, const char* exhausted)
{
    // Testing before the increment keeps the counter from passing kIdCounterLast or overflowing. A
    // counter of 100 becomes 101 and 101 is returned.
    if (*counter >= kIdCounterLast)
    {
        RaiseRuntimeError("%s", exhausted);
        return kRoomNoId;
    }
    return ++*counter;
}

} // namespace

int32_t g_RoomPendingDeletions = 0;

// Leaves count empty slots in both arrays for RoomTable_Store to fill. Pointers to earlier
// templates and names are invalid afterwards.
bool RoomTable_ResetSlots(int32_t count)
{
    DeleteRooms(s_Rooms);
    FreeNames();
    return s_Rooms.Resize(count) && s_Names.Resize(count);
}

// Owns the room from the call on, deleting it when the index is out of range, while the name is
// copied and stays the caller's. The previous record is deleted at once, not retired as in
// Room_Assign, so no live room may still depend on it.
void RoomTable_Store(int32_t index, CRoomRecord* room, const char* name)
{
    if (index < 0 || index >= s_Rooms.count || index >= s_Names.count)
    {
        delete room;
        return;
    }
    delete s_Rooms.items[index];
    s_Rooms.items[index] = room;
    RoomText_Free(s_Names.items[index]);
    s_Names.items[index] = MemoryManager_CopyText(name);
}

void Room_InitGlobals()
{
    Room_FreeTables();
    if (Room_Services().resetViewSettings != nullptr)
        Room_Services().resetViewSettings();
}

void Room_Prepare()
{
    Room_RaiseIdCounters(Room_GetInstanceIdCounter(), Room_GetTileIdCounter());
}

int32_t Room_Count()
{
    return s_Rooms.count;
}

// Counts filled slots only, where Room_Count includes the empty ones: five slots with two empty
// give 3.
int32_t Room_CountUsed()
{
    int32_t used = 0;
    for (int32_t i = 0; i < s_Rooms.count; ++i)
        used += s_Rooms.items[i] != nullptr ? 1 : 0;
    return used;
}

bool Room_IsValid(int32_t index)
{
    return s_Rooms.At(index) != nullptr;
}

CRoomRecord* Room_Get(int32_t index)
{
    return s_Rooms.At(index);
}

// The text belongs to the table and must not be freed; it lasts until the slot's name is replaced
// or the tables are freed.
const char* Room_GetName(int32_t index)
{
    if (!Room_IsValid(index))
        return kRoomUndefinedName;
    const char* name = s_Names.At(index);
    return name != nullptr ? name : kRoomUndefinedName;
}

// The match is case-sensitive, and the lowest index wins when names repeat. A named slot without a
// room is passed over.
int32_t Room_Lookup(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < s_Rooms.count; ++i)
    {
        const char* slotName = s_Names.At(i);
        if (s_Rooms.items[i] != nullptr && slotName != nullptr && strcmp(slotName, name) == 0)
            return i;
    }
    return -1;
}

int32_t Room_IndexOf(const CRoomRecord* room)
{
    if (room == nullptr)
        return -1;
    for (int32_t i = 0; i < s_Rooms.count; ++i)
    {
        if (s_Rooms.items[i] == room)
            return i;
    }
    return -1;
}

// Copies the list, so the caller keeps its own. The old order is dropped first: null, an empty
// list or failed memory all leave no order.
void Room_SetOrder(const int32_t* rooms, int32_t count)
{
    ZK_FREE(s_Order);
    s_Order = nullptr;
    s_OrderCount = 0;
    if (rooms == nullptr || count <= 0)
        return;
    s_Order = static_cast<int32_t*>(ZK_ALLOC(size_t(count) * sizeof(int32_t)));
    if (s_Order == nullptr)
        return;
    memcpy(s_Order, rooms, size_t(count) * sizeof(int32_t));
    s_OrderCount = count;
}

int32_t Room_OrderCount()
{
    return s_OrderCount;
}

int32_t Room_First()
{
    return s_OrderCount > 0 ? s_Order[0] : -1;
}

int32_t Room_Last()
{
    return s_OrderCount > 0 ? s_Order[s_OrderCount - 1] : -1;
}

int32_t Room_Previous(int32_t room)
{
    if (s_OrderCount < 2)
        return -1;
    // Starts at 1 because the entry at 0 has nothing before it. With the order 4, 7, 2, the room
    // before 2 is 7.
    for (int32_t i = 1; i < s_OrderCount; ++i)
    {
        if (s_Order[i] == room)
            return s_Order[i - 1];
    }
    return s_Order[s_OrderCount - 2];
}

int32_t Room_Next(int32_t room)
{
    if (s_OrderCount < 2)
        return -1;
    // Starts at the last entry that has a successor and runs backwards, so a room listed twice
    // uses its later listing: with 4, 7, 4, 2, the room after 4 is 2.
    for (int32_t i = s_OrderCount - 2; i >= 0; --i)
    {
        if (s_Order[i] == room)
            return s_Order[i + 1];
    }
    return s_Order[1];
}

void Room_SetInstanceIdCounter(int32_t id)
{
    s_InstanceIdCounter = id;
}

int32_t Room_GetInstanceIdCounter()
{
    return s_InstanceIdCounter;
}

void Room_SetTileIdCounter(int32_t id)
{
    s_TileIdCounter = id;
}

int32_t Room_GetTileIdCounter()
{
    return s_TileIdCounter;
}

int32_t Room_NextInstanceId()
{
    return TakeNextId(&s_InstanceIdCounter, kRoomErrorNoInstanceIds);
}

int32_t Room_NextTileId()
{
    return TakeNextId(&s_TileIdCounter, kRoomErrorNoTileIds);
}

int32_t Room_Add()
{
    auto* room = new CRoomRecord();
    if (!room->CreateEmptyData())
    {
        delete room;
        return -1;
    }
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index)
{
    CRoomRecord* source = Room_Get(index);
    if (source == nullptr)
        return -1;
    auto* room = new CRoomRecord();
    room->runtimeData = 1;
    const int32_t slot = AppendRoom(room);
    // AppendRoom has already deleted the new room on failure, so deleting it here would free it
    // twice.
    if (slot < 0)
        return -1;
    // The source pointer is still good after the append, since growing the table moves the slots
    // and not the records they point to.
    room->CopyFrom(source, false, false);
    return slot;
}

int32_t Room_Assign(int32_t index, int32_t source)
{
    CRoomRecord* from = Room_Get(source);
    if (!Room_IsValid(index) || from == nullptr)
        return 0;
    // A live room may still share the replaced record's placements: it is
    // retired, not deleted, until the tables are freed. The new record is a
    // resource as a duplicate is (settings, views, layers, its own copies of
    // the placements with their creation code) and holds no live instance:
    // the placements become instances when the room is entered.
    auto* room = new CRoomRecord();
    room->runtimeData = 1;
    // Retiring also keeps the source alive when index and source are the same slot, so CopyFrom
    // below still reads a valid record. The slot keeps its name.
    RoomRetired_AddRoom(s_Rooms.items[index]);
    s_Rooms.items[index] = room;
    room->CopyFrom(from, false, false);
    return 1;
}

// Live rooms go first because they may share placements with templates or retired records. The id
// counters are left alone.
void Room_FreeTables()
{
    RoomLive_FreeAll();
    DeleteRooms(s_Rooms);
    RoomRetired_FreeAll();
    FreeNames();
    ZK_FREE(s_Order);
    s_Order = nullptr;
    s_OrderCount = 0;
}

void Room_FreeAll()
{
    Room_FreeTables();
    s_Current = nullptr;
    s_CurrentIndex = -1;
}

// ---- Live rooms -------------------------------------------------------------------------

CRoomRecord* RoomLive_Get(int32_t index)
{
    return s_Live.At(index);
}

// Grows the table as needed: setting index 5 in a table of 2 leaves slots 2 to 4 null. A room
// already in the slot is overwritten without being deleted, so its owner has to deal with it
// beforehand.
bool RoomLive_Set(int32_t index, CRoomRecord* room)
{
    if (index < 0)
        return false;
    if (index >= s_Live.count && !s_Live.Resize(index + 1))
        return false;
    s_Live.items[index] = room;
    return true;
}

int32_t RoomLive_Count()
{
    return s_Live.count;
}

void RoomLive_Delete(int32_t index)
{
    CRoomRecord* room = s_Live.At(index);
    if (room == nullptr)
        return;
    // The slot is emptied before the delete, so a lookup of this index during destruction finds
    // null. The current pointer is cleared only afterwards, and the current index is kept.
    s_Live.items[index] = nullptr;
    delete room;
    if (s_Current == room)
        s_Current = nullptr;
}

void RoomLive_FreeAll()
{
    for (int32_t i = 0; i < s_Live.count; ++i)
        RoomLive_Delete(i);
    s_Live.Resize(0);
}

CRoomRecord* Room_Current()
{
    return s_Current;
}

int32_t Room_CurrentIndex()
{
    return s_CurrentIndex;
}

void Room_SetCurrent(CRoomRecord* room, int32_t index)
{
    s_Current = room;
    s_CurrentIndex = index;
}

bool Room_LayersOn()
{
    return RoomLayers_LayerSystemOn();
}

// ---- Retired blocks --------------------------------------------------------------------------

namespace
{
SlotArray<CRoomRecord> s_RetiredRooms;
SlotArray<RoomPlacementList> s_RetiredLists;

// Passes ownership to the array until RoomRetired_FreeAll. An item must be retired only once, or
// it would be freed twice.
template <typename T> void Retire(SlotArray<T>& array, T* item)
{
    if (item == nullptr)
        return;
    const int32_t at = array.count;
    if (array.Resize(at + 1))
        array.items[at] = item;
}
} // namespace

void RoomRetired_AddRoom(CRoomRecord* room)
{
    Retire(s_RetiredRooms, room);
}

void RoomRetired_AddList(RoomPlacementList* list)
{
    Retire(s_RetiredLists, list);
}

void RoomRetired_FreeAll()
{
    DeleteRooms(s_RetiredRooms);
    for (int32_t i = 0; i < s_RetiredLists.count; ++i)
        RoomPlacementList_Free(s_RetiredLists.items[i]);
    s_RetiredLists.Resize(0);
}
