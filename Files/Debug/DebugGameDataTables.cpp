// The game-data reply's name, room and timeline sections.
#include <cstdint>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Variables.h"
#include "Files/Debug/DebugGameDataInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/TimeLine/TimeLine.h"

namespace
{

// Bytes per entry of the name table; each entry is a 32-bit offset from the start of the
// companion.
constexpr uint32_t kCompanionWord = 4;

// Entry `index` of the companion's table of instance creation-code names:
// null when there is no such entry, its offset lies outside the companion,
// its text does not end there, or the text is empty.
const char* InstanceCodeName(uint32_t index)
{
    const DebugCompanion& companion = GameData_DebugCompanion();
    const DebugCompanionTable& table = companion.instances;
    if (companion.bytes == nullptr || table.entries == nullptr || index >= table.count)
        return nullptr;
    uint32_t offset = 0;
    // The table is raw file bytes with no promise of alignment, so the offset is copied out
    // instead of read through a cast pointer. Widening the index first keeps the product from
    // wrapping in 32 bits where size_t is 64 bits wide.
    memcpy(&offset, table.entries + static_cast<size_t>(index) * kCompanionWord, sizeof(offset));
    // Offset 0 stands for no text, and an offset at or past the size would point outside the
    // companion. This must come before the first byte of the text is read.
    if (offset == 0 || offset >= companion.size)
        return nullptr;
    const uint8_t* text = companion.bytes + offset;
    // The search for the ending NUL is limited to the bytes left in the companion, so an unended
    // text is refused instead of being read past the end.
    if (text[0] == 0 || memchr(text, 0, companion.size - offset) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(text);
}

// Twelve bytes: a 32-bit index and a 64-bit handle. A null unit goes out as 0xFFFFFFFF and 0.
void WriteCodeRef(IBuffer* reply, const CCode* code)
{
    DebugWire_U32(reply, static_cast<uint32_t>(DebugGame_CodeIndex(code)));
    DebugWire_U64(reply, DebugGame_CodeHandle(code));
}

// The placed instances of a room that have creation code; `nameIndex` runs
// on across the rooms.
void WriteInstanceCodes(IBuffer* reply, const CRoomRecord* room, uint32_t* nameIndex)
{
    const int countAt = DebugWire_BeginCount(reply);
    uint32_t count = 0;
    const RoomPlacementList* list = room != nullptr ? room->instancePlacements : nullptr;
    // A missing room or list leaves this null, and the loop condition tests it before it touches
    // the list's count. The section is then just a count of 0.
    const uint8_t* const* entries = list != nullptr ? RoomPlacementList_Entries(list) : nullptr;
    for (int64_t i = 0; entries != nullptr && i < list->count; ++i)
    {
        if (entries[i] == nullptr)
            continue;
        const RoomInstancePlacement placement = RoomPlacement_ReadInstance(entries[i]);
        const CCode* code = placement.creationCode != -1 ? Code_GetByIndex(placement.creationCode) : nullptr;
        // A placement is left out when its id is negative or it has no code unit. These tests also
        // decide which placements use up a name, so changing them shifts the names of all later
        // ones.
        if (placement.id < 0 || code == nullptr)
            continue;
        WriteCodeRef(reply, code);
        // Names are matched by order alone. If the first room writes two placements, they take
        // names 0 and 1 and the next room starts at 2. The index advances even when the name found
        // is null.
        Debug_WriteString(reply, InstanceCodeName((*nameIndex)++));
        DebugWire_U32(reply, static_cast<uint32_t>(placement.id));
        ++count;
    }
    DebugWire_EndCount(reply, countAt, count);
}

// An empty room slot is sent as a room without a name, creation code or
// instances, so the count of slots still holds.
void WriteRoom(IBuffer* reply, int32_t index, uint32_t* nameIndex)
{
    const CRoomRecord* room = Room_Get(index);
    Debug_WriteString(reply, room != nullptr ? room->name : nullptr);
    if (room != nullptr && room->creationCode != nullptr)
        WriteCodeRef(reply, room->creationCode);
    else
        DebugWire_U32(reply, kDebugNoData);
    WriteInstanceCodes(reply, room, nameIndex);
}

// A moment's event code; a script moment (added at run time) has none.
const CCode* MomentCode(const CTimeLine* timeline, int32_t moment)
{
    const TimeLineMomentCode code = timeline->GetEvent(moment);
    if (code.kind != TimeLineMomentCode::Kind::Handler || code.handler == nullptr)
        return nullptr;
    return code.handler->code;
}

// A missing timeline is sent with its name and 0 moments, so the timeline is not used below when
// it is null. Each moment is its time followed by a code reference.
void WriteTimeline(IBuffer* reply, int32_t index)
{
    const CTimeLine* timeline = TimeLine_Get(index);
    Debug_WriteString(reply, TimeLine_GetName(index));
    const int32_t moments = timeline != nullptr ? timeline->GetMomentCount() : 0;
    DebugWire_U32(reply, static_cast<uint32_t>(moments));
    for (int32_t moment = 0; moment < moments; ++moment)
    {
        DebugWire_U32(reply, static_cast<uint32_t>(timeline->GetMomentTime(moment)));
        WriteCodeRef(reply, MomentCode(timeline, moment));
    }
}

// An id without a variable can come back as a placeholder text instead of null, so both are
// tested.
bool UserNameExists(const char* name)
{
    return name != nullptr && strcmp(name, kUnknownVariableName) != 0;
}

uint32_t Positive(int32_t count)
{
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

} // namespace

// Two lists of different shape. Built-in names carry no id because their position is the id; user
// names can have gaps, so each goes out with its id and the count is filled in afterwards.
void Debug_WriteNames(IBuffer* reply)
{
    const int32_t builtins = Builtin_Count();
    DebugWire_U32(reply, Positive(builtins));
    for (int32_t id = 0; id < builtins; ++id)
    {
        BuiltinRecord* entry = nullptr;
        Builtin_Get(id, &entry, nullptr, nullptr);
        // An id without a record still writes a null name; skipping it would move every later
        // built-in to the wrong id.
        Debug_WriteString(reply, entry != nullptr ? entry->name : nullptr);
    }
    const int countAt = DebugWire_BeginCount(reply);
    uint32_t count = 0;
    const int32_t users = Variable_UserCount();
    for (int32_t index = 0; index < users; ++index)
    {
        // User variable ids start at kUserVariableIdBase, so the loop index is shifted before the
        // lookup, and the shifted id is the one sent.
        const char* name = Variable_GetUserName(nullptr, nullptr, kUserVariableIdBase + index);
        if (!UserNameExists(name))
            continue;
        DebugWire_S32(reply, kUserVariableIdBase + index);
        Debug_WriteString(reply, name);
        ++count;
    }
    DebugWire_EndCount(reply, countAt, count);
}

// Rooms are written in index order with one name counter shared by all of them, which the matching
// of creation-code names depends on.
void Debug_WriteRoomCodes(IBuffer* reply)
{
    const int32_t rooms = Room_Count();
    DebugWire_U32(reply, Positive(rooms));
    uint32_t nameIndex = 0;
    for (int32_t index = 0; index < rooms; ++index)
        WriteRoom(reply, index, &nameIndex);
}

void Debug_WriteTimelines(IBuffer* reply)
{
    const int32_t timelines = TimeLine_Count();
    DebugWire_U32(reply, Positive(timelines));
    // One entry per index, so the count written beforehand holds even when a slot is empty.
    for (int32_t index = 0; index < timelines; ++index)
        WriteTimeline(reply, index);
}
