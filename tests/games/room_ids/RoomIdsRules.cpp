/*
 * Compares the engine's id counters, room lists, placement records and instance-id map with each
 * other and turns each mismatch into a line of text. RoomIdsRules_Check passes one Faults through
 * the live rooms, the room resources, the map and the instance counts in that order, and a fault
 * never stops the later checks. The checks only read the engine's state, so they can run between
 * ops without changing what the next op sees. RoomIdsRules_CheckEngine stands apart and relays the
 * engine's own verdict.
 */
#include "games/room_ids/RoomIdsRules.h"

#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/InstanceCheck.h"
#include "games/support/ScriptCalls.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace
{

// Size of one fault line with its terminator; longer text is cut at 319 characters.
constexpr size_t kLineSize = 320;
// The objects whose instance_number is checked.
const char* const kCountedObjects[] = {"obj_ctrl", "obj_plain", "obj_pers", "obj_hook"};

// Collects the faults of one check run in the order they are found. The checks take it by
// reference, so their lines end up in one list.
class Faults
{
  public:
    // The format is argument 2 because the hidden `this` counts as argument 1; the attribute lets
    // the compiler check the values against the format.
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[kLineSize];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        lines.emplace_back(line);
    }

    std::vector<std::string> lines;
};

// "room 1 (rm_b)"; a live room a fresh process has no resource for says so.
std::string RoomText(int32_t index)
{
    // The index is tested before the name is asked for, and a null name is replaced, so a fault
    // about an odd room can still be printed.
    const char* name = Room_IsValid(index) ? Room_GetName(index) : nullptr;
    return "room " + std::to_string(index) + " (" + (name != nullptr ? name : "no resource") + ")";
}

// The caller says which list to name. CheckInstances and CheckFlags pass the list the instance was
// found in, so the text can differ from its flags; CheckIdMap passes the flag for map entries, as
// the map knows no list.
std::string InstanceText(const CInstance* instance, bool deactivatedList)
{
    const char* name = Object_Name(instance->objectIndex);
    return std::string(name != nullptr ? name : "?") + (deactivatedList ? " deactivated" : " active");
}

// Each instance of the room's lists, active ones first.
template <typename Visit> void EachInstance(const CRoomRecord* room, Visit visit)
{
    for (const CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
        visit(i, false);
    for (const CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
        visit(i, true);
}

// One `seen` map spans both lists, so an id held once as active and once as deactivated counts as
// a duplicate too.
void CheckInstances(int32_t index, const CRoomRecord* room, Faults& faults)
{
    const int32_t counter = Room_GetInstanceIdCounter();
    const std::string where = RoomText(index);
    std::map<int32_t, std::string> seen;
    EachInstance(room,
                 [&](const CInstance* instance, bool deactivated)
                 {
                     const std::string what = InstanceText(instance, deactivated);
                     // emplace leaves an existing entry alone, so on a repeat `first` still
                     // describes the earlier holder and the fault can name both.
                     const auto [first, added] = seen.emplace(instance->id, what);
                     if (!added)
                         faults.Add("%s holds instance id %d twice: %s, %s", where.c_str(), instance->id,
                                    first->second.c_str(), what.c_str());
                     // The counter is the last id handed out, so an equal id is fine: with the
                     // counter at 100011, id 100011 passes and 100012 is a fault.
                     if (instance->id > counter)
                         faults.Add("%s holds instance id %d (%s) above the instance id counter %d", where.c_str(),
                                    instance->id, what.c_str(), counter);
                 });
}

// Between steps an instance lies in the list its flags say, none is marked
// destroyed and each obj_plain has run its Create.
void CheckFlags(int32_t index, const CRoomRecord* room, Faults& faults)
{
    const std::string where = RoomText(index);
    const int32_t plain = Object_Find("obj_plain");
    EachInstance(room,
                 [&](const CInstance* instance, bool deactivatedList)
                 {
                     const std::string what = InstanceText(instance, deactivatedList);
                     const bool deactivated = (instance->instanceFlags & kInstanceFlagDeactivated) != 0;
                     // The flag is compared with the list being walked, which catches a move
                     // between lists that changed only one of the two.
                     if (deactivated != deactivatedList)
                         faults.Add("%s holds instance %d (%s) marked %s", where.c_str(), instance->id, what.c_str(),
                                    deactivated ? "deactivated" : "active");
                     if ((instance->instanceFlags & kInstanceFlagDestroyed) != 0)
                         faults.Add("%s still holds instance %d (%s), marked destroyed", where.c_str(), instance->id,
                                    what.c_str());
                     // An exact comparison works here because Create assigns this very constant
                     // and nothing is computed from it.
                     if (instance->objectIndex == plain && instance->imageSpeed != kRoomIdsCreatedImageSpeed)
                         faults.Add("%s holds instance %d (%s), which never ran its Create event", where.c_str(),
                                    instance->id, what.c_str());
                 });
}

// Takes the finished place text, not an index, because both live rooms and room resources are
// checked with it and they are worded differently.
void CheckLayers(const std::string& where, CRoomLayers* layers, Faults& faults)
{
    const int32_t last = RoomLayers_LastLayerId();
    std::set<int32_t> seen;
    for (const CLayerRecord* layer = layers->first; layer != nullptr; layer = layer->next)
    {
        // insert reports false in `second` when the id was already there; a third layer with the
        // same id gives another line.
        if (!seen.insert(layer->id).second)
            faults.Add("%s holds layer id %d twice", where.c_str(), layer->id);
        if (layer->id > last)
            faults.Add("%s holds layer id %d above the last layer id %d", where.c_str(), layer->id, last);
    }
}

// Tiles of a live room stand in one array of tileCount records, so a plain index loop reaches them
// where instances and layers need their links followed.
void CheckTiles(int32_t index, const CRoomRecord* room, Faults& faults)
{
    const int32_t counter = Room_GetTileIdCounter();
    const std::string where = RoomText(index);
    std::set<int32_t> seen;
    for (int32_t i = 0; i < room->tileCount; ++i)
    {
        const int32_t id = room->tiles[i].id;
        if (!seen.insert(id).second)
            faults.Add("%s holds tile id %d twice", where.c_str(), id);
        if (id > counter)
            faults.Add("%s holds tile id %d above the tile id counter %d", where.c_str(), id, counter);
    }
}

void CheckLiveRooms(Faults& faults)
{
    for (int32_t i = 0; i < RoomLive_Count(); ++i)
    {
        CRoomRecord* room = RoomLive_Get(i);
        // A slot without a live room is null and has nothing to check; the index still counts on,
        // as it is also the room's index in the fault text.
        if (room == nullptr)
            continue;
        CheckInstances(i, room, faults);
        CheckFlags(i, room, faults);
        CheckLayers(RoomText(i), &room->layers, faults);
        CheckTiles(i, room, faults);
    }
    // Compares addresses: a second record with the same content would still be a fault, since
    // changes to one would not show in the other.
    if (Room_Current() != RoomLive_Get(Room_CurrentIndex()))
        faults.Add("the current room is not the live record of its index %d", Room_CurrentIndex());
}

// Calls visit(record) for each placement record of the list.
template <typename Visit> void EachPlacement(const RoomPlacementList* list, Visit visit)
{
    // A room may have no list of this kind, which counts as an empty one.
    if (list == nullptr)
        return;
    // The entries are pointers to raw records; a null entry is passed over, so `visit` can read
    // its record without a test.
    const uint8_t* const* entries = RoomPlacementList_Entries(list);
    for (int64_t i = 0; i < list->count; ++i)
        if (entries[i] != nullptr)
            visit(entries[i]);
}

// A resource holds placement records for instances not yet made, so ids are read out of the
// records here and not from instance lists. Its counters are the same ones the live rooms are held
// to.
void CheckResource(int32_t index, CRoomRecord* room, Faults& faults)
{
    const std::string where = "room resource " + std::to_string(index);
    const int32_t instances = Room_GetInstanceIdCounter();
    std::set<int32_t> seen;
    EachPlacement(room->instancePlacements,
                  [&](const uint8_t* record)
                  {
                      const RoomInstancePlacement placement = RoomPlacement_ReadInstance(record);
                      // A placement without an object is left out before its id is noted, so it
                      // can neither clash with another placement nor exceed the counter.
                      if (placement.objectIndex < 0)
                          return;
                      if (!seen.insert(placement.id).second)
                          faults.Add("%s places instance id %d twice", where.c_str(), placement.id);
                      if (placement.id > instances)
                          faults.Add("%s places instance id %d above the instance id counter %d", where.c_str(),
                                     placement.id, instances);
                  });
    const int32_t tiles = Room_GetTileIdCounter();
    // Tile placements are held only to the counter; repeats among them are not reported, unlike
    // the tiles of a live room.
    EachPlacement(room->tilePlacements,
                  [&](const uint8_t* record)
                  {
                      const int32_t id = RoomPlacement_ReadTile(record).id;
                      if (id > tiles)
                          faults.Add("%s places tile id %d above the tile id counter %d", where.c_str(), id, tiles);
                  });
    CheckLayers(where, &room->layers, faults);
}

// Where a live room holds the instance: "in room 1 (rm_b)'s deactivated
// list", or that none does.
std::string WhereHeld(const CInstance* instance)
{
    // Stays as it is when the search finds nothing. The search does not stop at a match, so with
    // several holders the last one found is named.
    std::string where = "which no live room holds";
    for (int32_t i = 0; i < RoomLive_Count(); ++i)
    {
        const CRoomRecord* room = RoomLive_Get(i);
        if (room == nullptr)
            continue;
        EachInstance(room,
                     [&](const CInstance* held, bool deactivated)
                     {
                         if (held == instance)
                             where =
                                 "held in " + RoomText(i) + "'s " + (deactivated ? "deactivated" : "active") + " list";
                     });
    }
    return where;
}

// Checks both directions. The first pass goes from the map to the current room and finds entries
// that are foreign, repeated or under a wrong id; the second goes from the room to the map and
// finds instances the map lacks.
void CheckIdMap(Faults& faults)
{
    const CRoomRecord* current = Room_Current();
    // Addresses of the current room's instances from both lists. Without a current room the set
    // stays empty, so each entry left in the map is reported as foreign.
    std::set<const CInstance*> own;
    if (current != nullptr)
        EachInstance(current, [&](const CInstance* instance, bool) { own.insert(instance); });
    std::map<const CInstance*, int32_t> nodes;
    g_InstanceIdMap.ForEach(
        [&](InstanceIdMap::Node* node)
        {
            const CInstance* instance = node->value;
            // Reports only when the count reaches 2, so an instance with three entries still gives
            // one line.
            if (++nodes[instance] == 2)
                faults.Add("the instance-id map names instance %d twice", instance->id);
            if (node->key != instance->id)
                faults.Add("the instance-id map files instance %d under id %d", instance->id, node->key);
            // Tested by address, not by id, so another instance that carries the same id does not
            // pass. The text adds where the instance really is, which shows an entry left over
            // from a room at rest.
            if (own.count(instance) == 0)
                faults.Add("the instance-id map names instance %d (%s), %s, in %s", instance->id,
                           InstanceText(instance, (instance->instanceFlags & kInstanceFlagDeactivated) != 0).c_str(),
                           WhereHeld(instance).c_str(), RoomText(Room_CurrentIndex()).c_str());
        });
    if (current == nullptr)
        return;
    EachInstance(current,
                 [&](const CInstance* instance, bool deactivated)
                 {
                     // Asks for this id with this very instance, so an entry under the id that
                     // leads to a different instance counts as absent.
                     if (!InstanceIdMap_Holds(instance->id, instance))
                         faults.Add("instance %d (%s) of the current %s is not in the instance-id map", instance->id,
                                    InstanceText(instance, deactivated).c_str(), RoomText(Room_CurrentIndex()).c_str());
                 });
}

// instance_number against the current room's active list.
void CheckCounts(Faults& faults)
{
    // An instance with either flag is not counted, even if it still stands in the active list.
    constexpr uint32_t kNotActive = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
    const CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    std::map<int32_t, int32_t> counts;
    int32_t all = 0;
    for (const CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
        if ((i->instanceFlags & kNotActive) == 0)
        {
            ++all;
            ++counts[i->objectIndex];
        }
    const std::string where = RoomText(Room_CurrentIndex());
    // Counts are small whole numbers, which a double holds exactly, so comparing without a
    // tolerance is right.
    const double number = Number("instance_number", {double(kTargetAll)});
    if (number != double(all))
        faults.Add("instance_number(all) is %.0f in %s, which holds %d active instances", number, where.c_str(), all);
    for (const char* name : kCountedObjects)
    {
        const int32_t object = Object_Find(name);
        const double count = Number("instance_number", {double(object)});
        // Indexing the map gives 0 for an object with no active instance, so instance_number must
        // then be 0 as well.
        if (count != double(counts[object]))
            faults.Add("instance_number(%s) is %.0f in %s, which holds %d active instances of it", name, count,
                       where.c_str(), counts[object]);
    }
}

} // namespace

// Gives at most one line, since the engine's check hands back a single text, or null when it finds
// nothing broken.
std::vector<std::string> RoomIdsRules_CheckEngine()
{
    // The engine's own check of every place an instance's state lives, at
    // the loosest point: an op may leave changes for the step's flush.
    if (const char* broken = Run_CheckInstances(InstanceCheckPoint::BetweenFlushes))
        return {std::string("instance check: ") + broken};
    return {};
}

std::vector<std::string> RoomIdsRules_Check()
{
    Faults faults;
    CheckLiveRooms(faults);
    // Covers the whole room table, also rooms never visited; an empty slot gives null and is
    // skipped.
    for (int32_t i = 0; i < Room_Count(); ++i)
        if (CRoomRecord* room = Room_Get(i))
            CheckResource(i, room, faults);
    CheckIdMap(faults);
    CheckCounts(faults);
    return faults.lines;
}
