// Instance, layer and tile ids and the instance lists through room moves
// and saved games: the room_ids test program plays walks of ops (moves,
// room_duplicate, room_add, room_assign, room_instance_add, persistent rooms
// and objects, creation, instance_copy, instance_change, destruction,
// activation by object, region and layer, layers, saves and loads,
// game_restart), one op or several in one event, some run by an instance's
// own Create, Destroy, Clean Up, Room End or Step event. After every step it
// checks that no room holds an id twice, that every id a live room or a room
// resource holds lies at or below its counter, that the instance-id map
// names only the current room's instances, that every instance lies in the
// list its flags say and has run its Create, that instance_number agrees
// with the room's active list (the rules of
// tests/games/room_ids/RoomIdsRules.h), that no instance ran its Step twice
// or outside the current room, that each load took its record into the room
// the game was in or going to, with no end or restart, and that each move
// carried the live persistent instances of the room it left. The first play
// runs the hand-written walks and the random ones, saving records on the
// way; the second, a fresh process, makes as many rooms as the first could
// have made (as a game makes its rooms again before it loads), then loads
// each of those records, checks, goes on and checks again; it loads too
// copies of one record whose instance or tile counter was lowered below
// ids its rooms hold, which the engine's writer never writes. A walk that stops the program is reported with
// what the program said; the walks after it run in another process.
#include <gtest/gtest.h>

#include <sstream>

#include "support/TestGameRun.h"
#include "tests/Linux/RoomIdsRecord.h"
#include "tests/Linux/RoomIdsWalks.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kWindowSize = 64;
constexpr int32_t kTileSize = 4;
constexpr uint32_t kLastTileId = 100;
constexpr int32_t kUpperLayerDepth = -100;
constexpr int32_t kEventBeginStep = 1;
constexpr int32_t kEventNumber = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherRoomEnd = 5;
constexpr int32_t kEventCleanUp = 12;

constexpr const char* kFirstPlayRecords = "rec-";
constexpr int32_t kFirstPlayMarkers = 1000;
constexpr const char* kSecondPlayRecords = "fresh-";
constexpr int32_t kSecondPlayMarkers = 10000;
constexpr const char* kBadIdsRecords = "bad-";
constexpr int32_t kBadIdsMarkers = 20000;

// rm_e's lowest placed instance and tile ids, above the header's last ids.
constexpr int32_t kRoomEInstanceId = 100150;
constexpr int32_t kRoomETileId = 150;

constexpr uint32_t kFirstSeed = 1;
constexpr int32_t kRandomWalks = 12;
constexpr int32_t kRandomOps = 32;
constexpr uint32_t kOneEventFirstSeed = 1;
constexpr int32_t kOneEventWalks = 8;
constexpr int32_t kOneEventSteps = 32;

enum Object : int32_t
{
    kObjControl,
    kObjPlain,
    kObjPers,
    kObjHook,
    kObjectCount,
};

// An object whose Step event reports that it ran.
GameDataObject Counted(const char* name, bool persistent)
{
    GameDataObject object = TestGame_Object(name);
    object.persistent = persistent;
    object.events[kTestGameStep] = {TestGame_On(kEventNumber, "Counted_Step")};
    return object;
}

// obj_ctrl plays the walks in its Begin Step; obj_pers is persistent;
// obj_plain's Create marks it; obj_hook runs the ops armed for its Create,
// Destroy, Clean Up, Room End and Step events.
GameDataObjects Objects()
{
    GameDataObjects objects(kObjectCount);
    GameDataObject control = TestGame_Object("obj_ctrl");
    control.persistent = true;
    control.events[kTestGameStep] = {TestGame_On(kEventBeginStep, "Control_BeginStep")};
    control.events[kTestGameCreate] = {TestGame_On(kEventNumber, "Control_Create")};
    objects[kObjControl] = control;
    GameDataObject plain = Counted("obj_plain", false);
    plain.events[kTestGameCreate] = {TestGame_On(kEventNumber, "Plain_Create")};
    objects[kObjPlain] = plain;
    objects[kObjPers] = Counted("obj_pers", true);
    GameDataObject hook = Counted("obj_hook", false);
    hook.events[kTestGameCreate] = {TestGame_On(kEventNumber, "Hook_Create")};
    hook.events[kEventDestroy] = {TestGame_On(kEventNumber, "Hook_Destroy")};
    hook.events[kEventCleanUp] = {TestGame_On(kEventNumber, "Hook_CleanUp")};
    hook.events[kEventOther] = {TestGame_On(kOtherRoomEnd, "Hook_RoomEnd")};
    hook.events[kTestGameStep] = {TestGame_On(kEventNumber, "Hook_Step")};
    objects[kObjHook] = hook;
    return objects;
}

// A room of legacy tiles of those ids, an instance layer (id `layerId`)
// holding every placement and an empty layer above it.
GameDataRoom Room(const char* name, bool persistent, int32_t layerId, std::vector<GameDataRoomInstance> placed,
                  const std::vector<int32_t>& tiles)
{
    GameDataRoom room;
    room.name = std::string(name);
    room.width = room.height = kWindowSize;
    room.persistent = persistent;
    GameDataRoomLayer instances = TestGame_Layer("Instances", layerId, kGameDataLayerInstances, 0);
    for (const GameDataRoomInstance& placement : placed)
        instances.instances.push_back(placement.id);
    room.instances = std::move(placed);
    for (const int32_t id : tiles)
    {
        GameDataRoomTile tile;
        tile.x = kTileSize * id;
        tile.width = tile.height = kTileSize;
        tile.id = id;
        room.tiles.push_back(tile);
    }
    room.layers = {instances, TestGame_Layer("Upper", layerId + 1, kGameDataLayerEmpty, kUpperLayerDepth)};
    return room;
}

// A game of these rooms, in this order, and the objects above.
std::vector<uint8_t> ImageOf(const GameDataRooms& rooms)
{
    std::vector<int32_t> order;
    for (size_t i = 0; i < rooms.size(); ++i)
        order.push_back(int32_t(i));
    GameDataHeader header = TestGame_Header(kWindowSize, kWindowSize, order);
    header.lastTileId = kLastTileId;
    CGameDataWriter writer =
        TestGame_Writer(header, {"vls_Object_Control_BeginStep", "vls_Object_Hook_Create", "vls_Object_Hook_Destroy",
                                 "vls_Object_Hook_CleanUp", "vls_Object_Hook_RoomEnd", "vls_Object_Counted_Step",
                                 "vls_Object_Plain_Create", "vls_Object_Control_Create", "vls_Object_Hook_Step"});
    writer.SetObjects(Objects());
    writer.SetRooms(rooms);
    return writer.Build();
}

// rm_a places the controller; rm_b is persistent; rm_b and rm_d place an
// obj_pers. rm_e places instance and tile ids above the header's last ids,
// which the counters rise to as the game is prepared; every other id lies
// at or below them.
std::vector<uint8_t> GameImage()
{
    return ImageOf({
        Room("rm_a", false, 1,
             {TestGame_Placement(kObjControl, 100001), TestGame_Placement(kObjPlain, 100002, 8, 8),
              TestGame_Placement(kObjPlain, 100003, 16, 8)},
             {1, 2}),
        Room("rm_b", true, 11,
             {TestGame_Placement(kObjPers, 100011, 8, 8), TestGame_Placement(kObjPlain, 100012, 16, 8),
              TestGame_Placement(kObjPlain, 100013, 24, 8)},
             {11}),
        Room("rm_c", false, 21, {TestGame_Placement(kObjPlain, 100021, 8, 8)}, {21, 22}),
        Room("rm_d", false, 31,
             {TestGame_Placement(kObjPers, 100031, 8, 8), TestGame_Placement(kObjPlain, 100032, 16, 8)}, {}),
        Room("rm_e", false, 41,
             {TestGame_Placement(kObjPlain, kRoomEInstanceId, 8, 8),
              TestGame_Placement(kObjPers, kRoomEInstanceId + 1, 16, 8)},
             {kRoomETileId, kRoomETileId + 1}),
    });
}

// Game data whose first room places one instance id twice and ids below
// the instance range.
std::vector<uint8_t> BadIdsImage()
{
    return ImageOf({
        Room("rm_a", false, 1,
             {TestGame_Placement(kObjControl, 100001), TestGame_Placement(kObjPlain, 100002, 8, 8),
              TestGame_Placement(kObjPlain, 100002, 16, 8), TestGame_Placement(kObjPlain, 0, 24, 8),
              TestGame_Placement(kObjPlain, 5, 32, 8)},
             {1}),
    });
}

// The hand-written walks (the ops are in tests/games/room_ids/RoomIdsOps.h):
// the orders known to break the rules, then others around them. Rooms: a
// (the controller's), b (persistent, places obj_pers), c, d (places
// obj_pers); n<k> is the walk's k-th made room.
const IdWalkRow kHandRows[] = {
    // A persistent room's deactivated persistent instance, and the copy of
    // its placement that a duplicate makes and carries back to it.
    {"duplicate-places-a-deactivated-persistent-again", "goto:b dup:b deact:pers goto:n0 goto:b save load"},
    {"duplicate-of-duplicate-places-it-again", "goto:b dup:b dup:n0 deact:pers goto:n1 goto:n0 goto:b"},
    // An id room_instance_add handed out after the save is handed out again
    // after the load: by a visit, a restart, a first visit of a persistent
    // room, from file and buffer records. A record saved then would hold an
    // id above its counter, were the counters not raised at the load (the
    // fresh process loads copies of a record whose counters were lowered).
    {"load-then-visit-a-room-placed-after-the-save", "save place:c:plain load goto:c create:plain save load"},
    {"load-then-restart-a-room-placed-after-the-save", "goto:c save place:c:plain load restart create:plain save load"},
    {"buffer-load-then-visit-a-room-placed-after-the-save",
     "goto:b bsave place:c:plain bload goto:c create:plain bsave bload"},
    {"load-then-first-visit-of-a-persistent-room-placed-after-the-save", "save place:b:plain load goto:b create:plain"},
    {"buffer-load-then-restart-with-a-persistent-placement", "goto:c bsave place:c:pers bload restart create:pers"},
    {"record-holds-an-id-above-its-counter", "save place:c:plain load goto:c save load"},
    {"two-persistent-instances-of-one-id-leave-a-room", "save place:d:pers load goto:d create:pers goto:a"},
    // A kept room's deactivated instances while it rests: named by their id
    // from another room, through a load, revisited after a load, and beside
    // a duplicate of the room that goes to rest itself.
    {"resting-deactivated-instance-named-from-another-room", "goto:b deact:plain mark goto:a wake goto:b asleep"},
    {"load-while-a-kept-room-rests-with-deactivated-instances", "save goto:b deact:plain goto:a load"},
    {"kept-room-of-a-record-revisited-with-deactivated-instances",
     "goto:b deact:plain goto:a save goto:b act:plain goto:a load goto:b"},
    {"duplicate-of-a-room-resting-with-deactivated-instances-goes-to-rest", "goto:b deact:plain dup:b goto:n0 goto:a"},
    {"data-room-made-persistent-rests-deactivated", "persist:c:1 goto:c deact:plain goto:a goto:c act:plain save load"},
    // Persistent objects and rooms mixed.
    {"persistent-instances-carried-through-every-room", "goto:b goto:c goto:d goto:a save goto:b load goto:d"},
    {"persistent-room-restarted", "goto:b create:pers deact:plain restart act:plain save load"},
    {"persistent-room-deactivated-all-and-back", "goto:b deactall goto:a goto:b actall save load"},
    {"persistent-instance-made-then-destroyed-elsewhere", "goto:b create:pers goto:a destroy:pers goto:b save load"},
    {"save-carried-then-load-in-the-kept-room", "goto:b goto:c save goto:b load goto:b"},
    // Rooms made at run time.
    {"duplicate-of-duplicate-visited", "goto:b dup:b dup:n0 goto:n1 goto:n0 goto:b save load"},
    {"added-room-visited-twice", "add place:n0:plain place:n0:pers goto:n0 create:plain goto:a goto:n0 save load"},
    {"added-room-made-persistent",
     "add persist:n0:1 place:n0:plain goto:n0 deact:plain goto:a goto:n0 act:plain save load"},
    {"duplicate-of-the-controllers-room-restarted", "dup:a goto:n0 restart create:plain save load"},
    {"save-in-a-duplicate", "goto:b dup:b goto:n0 create:plain save load"},
    {"tiles-through-duplicates", "goto:c dup:c goto:n0 dup:n0 goto:n1 save load"},
    // Layers made in one room, then moves, saves and loads.
    {"layers-made-then-moving",
     "newlayer newlayer droplayer goto:b newlayer goto:a newlayer save goto:b load newlayer bsave bload"},
    {"layers-of-a-kept-room-across-a-load",
     "goto:b newlayer goto:a newlayer save goto:b droplayer load goto:b newlayer"},
    // rm_e's ids above the game data's last ids: visited, duplicated, saved
    // and loaded (here and by the fresh process).
    {"room-placing-ids-above-the-game-datas-counters", "goto:e save load dup:e goto:n0 create:plain save load"},
    {"room-placing-ids-above-the-game-datas-counters-kept", "persist:e:1 goto:e goto:a bsave goto:e bload goto:e"},
    // Instances made and destroyed around loads.
    {"destroy-and-create-around-loads",
     "create:plain destroy:plain save create:plain create:pers load destroy:pers create:pers bsave goto:c bload"},
    {"load-in-another-room-then-revisit", "goto:b save goto:c create:plain load goto:c goto:b"},
};

// Walks of several built-ins in one event (ops joined by '+') and of ops
// that obj_hook's own events run (on:E): each keeps the instance lists in
// one truth, which the rules and the Step rule read.
const IdWalkRow kOneEventRows[] = {
    // instance_number(all) right after a creation, a copy and a load, and
    // instance_deactivate_all after them.
    {"number-of-all-after-a-creation-and-a-copy", "create:plain+copy:plain deactall actall"},
    {"deactivate-all-after-a-load", "create:plain save create:plain create:pers load deactall actall"},
    // A carried persistent instance meets the holder of its id in a kept
    // room, which takes it over: made not persistent by its variable, or
    // changed into another object.
    {"take-over-by-a-holder-made-not-persistent", "persist:c:1 goto:d goto:c persvar:100031:0 goto:d goto:c"},
    {"take-over-by-a-holder-changed-into-another-object",
     "persist:c:1 goto:d goto:c change:100031:plain goto:d goto:c"},
    // room_assign onto a made room, then its visits, a save and a load.
    {"room-assign-makes-no-live-instance", "add assign:n0:d goto:n0 save load goto:a goto:n0"},
    // Activation and instance_change of one instance in one event, in a kept
    // room that is then left.
    {"activation-and-change-in-one-event", "goto:b deact:plain act:plain+change:plain:hook goto:a goto:b"},
    // instance_copy in the Destroy event of its original, then the copy
    // destroyed.
    {"copy-made-in-a-destroy-event-is-destroyed", "create:hook on:destroy+copy:self destroy:hook destroy:hook"},
    // Layer activation beside unflushed changes of the layer's instances
    // (a layer lists its newest instance first): the pause menu's pattern
    // (in its Step the menu's controller, on the layer before its items,
    // deactivates all but itself, then activates its own layer; the game
    // was paused once before), and a deactivation before the layer's.
    {"menu-deactivates-all-then-activates-its-layer",
     "newlayer createon:hook createon:plain createon:plain deactall actall on:step+deactall+actlayer+actctrl"},
    {"activate-layer-beside-a-deactivation-in-one-event",
     "newlayer createon:pers createon:plain createon:plain deact:plain+actlayer"},
    {"deactivate-layer-beside-a-deactivation-in-one-event",
     "newlayer createon:plain createon:pers createon:plain deact:plain+deactlayer"},
};

// Saves and loads sharing an event with other built-ins, or inside Create,
// Room End and Clean Up events: each record loads into the state the game
// was in or heading for.
const IdWalkRow kSavedGameRows[] = {
    // A save in the event of an activation, a deactivation or a destruction.
    {"save-beside-activate-all", "deactall actall+save load goto:b goto:a"},
    {"save-beside-activating-a-persistent-object", "goto:b deactall act:pers+save load goto:a goto:b"},
    {"save-beside-a-deactivation", "goto:b deact:plain+save load goto:a goto:b goto:a load"},
    {"save-beside-a-destruction", "destroy:plain+save load goto:b goto:a load"},
    // A save inside the Create of a room's first placed instance on the
    // room's first visit, inside Room End during a move, and after game_end
    // or game_restart in its event.
    {"save-in-the-create-of-a-rooms-first-placed-instance",
     "add place:n0:hook place:n0:plain place:n0:plain on:create+save goto:n0 load"},
    {"save-in-room-end-during-a-move", "create:hook on:roomend+save goto:c load"},
    {"save-after-game-restart-in-its-event", "gamerestart+save load"},
    // A load discards a resting room whose instance has a Clean Up event.
    {"load-runs-no-clean-up-of-a-resting-rooms-instances", "save goto:b create:hook on:cleanup+bump goto:a load"},
    // Buffer saves and loads: the buffer deleted in the event that queued its
    // load (a new buffer takes its index), a save into a buffer too small.
    {"buffer-deleted-in-the-event-that-queued-its-load", "bsave bload+bdel+bsave"},
    // A room made at run time in a record, saved beside the move into it.
    {"save-beside-a-move-to-an-added-room", "add place:n0:plain goto:n0+save load placed"},
    {"restart-in-a-loaded-added-room", "add place:n0:plain goto:n0 save restart", "restart create:plain goto:a"},
};

// The plan's first walk, so that its room is the first made in each
// process: a record whose current room, persistent, was made by room_add,
// loaded by a fresh process that then adds a room of its own (the same
// index) and visits it from another.
const IdWalkRow kFirstWalkRow = {"added-room-of-a-record-then-a-room-added-in-a-fresh-process",
                                 "add persist:n0:1 place:n0:plain goto:n0 save",
                                 "add place:n0:pers goto:a goto:n0 placed"};

// A save into a fixed buffer too small for the record: the engine says so
// while the op runs (the test below reads the log).
const IdWalkRow kSmallBufferRow = {"save-into-a-too-small-fixed-buffer", "save bsmall"};
constexpr size_t kSmallBufferOp = 1;

// The plan's last walk: game_end then game_save in one event ends the game,
// and the fresh process loads the record.
const IdWalkRow kGameEndRow = {"save-after-game-end-in-its-event", "save gameend+save"};

std::vector<IdWalk> WalksOf(const IdWalkRow* rows, size_t count)
{
    std::vector<IdWalk> walks;
    for (size_t i = 0; i < count; ++i)
        walks.push_back(RoomIdsWalks_FromRow(rows[i]));
    return walks;
}

std::vector<IdWalk> HandWalks()
{
    return WalksOf(kHandRows, std::size(kHandRows));
}

std::vector<IdWalk> OneEventWalks()
{
    return WalksOf(kOneEventRows, std::size(kOneEventRows));
}

std::vector<IdWalk> SavedGameWalks()
{
    std::vector<IdWalk> walks = WalksOf(kSavedGameRows, std::size(kSavedGameRows));
    walks.push_back(RoomIdsWalks_FromRow(kSmallBufferRow));
    return walks;
}

std::vector<IdWalk> RandomWalks()
{
    return RoomIdsWalks_Random(kFirstSeed, kRandomWalks, kRandomOps);
}

std::vector<IdWalk> OneEventRandomWalks()
{
    return RoomIdsWalks_Random(kOneEventFirstSeed, kOneEventWalks, kOneEventSteps, IdWalkMix::kOneEvent);
}

// A walk over the bad game data: its first room runs, saves and loads.
const IdWalkRow kBadIdsRow = {"bad-ids-saved-and-loaded", "save load create:plain save load"};

// The ops after each record's load in the fresh process, unless its walk
// names others: a move to a kept room the record may hold,
// room_instance_add and a visit of that room, a creation, a save and a load
// of its own.
constexpr const char* kFreshOps = "goto:b place:c:plain goto:c create:plain bsave bload";

// The fresh process first makes as many rooms as the first play's walks
// could have made (dup, add), as a game makes its rooms again before it
// loads a record that holds them: the load of a room the game has not made
// is refused.
IdWalk RoomsMadeAgain(const std::vector<IdWalk>& played)
{
    IdWalk walk{"fresh-rooms-made-again", {}, {}};
    for (const IdWalk& w : played)
        for (const std::string& joined : w.ops)
        {
            // The ops of one event are joined by '+'.
            std::stringstream parts(joined);
            std::string op;
            while (std::getline(parts, op, '+'))
                if (op == "add" || op.rfind("dup:", 0) == 0)
                    walk.ops.push_back("add");
        }
    return walk;
}

std::string FreshOpsOf(const std::vector<IdWalk>& walks, const std::string& name)
{
    for (const IdWalk& walk : walks)
        if (walk.name == name && !walk.fresh.empty())
            return walk.fresh;
    return kFreshOps;
}

std::vector<IdWalk> FreshWalks(const std::vector<IdRecord>& records, const std::vector<IdWalk>& played)
{
    std::vector<IdWalk> walks;
    const IdWalk rooms = RoomsMadeAgain(played);
    if (!rooms.ops.empty())
        walks.push_back(rooms);
    for (const IdRecord& record : records)
    {
        const std::string name = "fresh-" + record.file.substr(0, record.file.find('.'));
        const std::string ops =
            "open:" + record.file + ":" + std::to_string(record.marker) + " " + FreshOpsOf(played, record.walk);
        walks.push_back(RoomIdsWalks_FromRow({name.c_str(), ops.c_str()}));
    }
    return walks;
}

// Records whose rooms hold ids above the record's own counters, which the
// engine's writer never writes (it raises the counters to every placed id):
// copies of the first record of the walk that saves in rm_e, its instance
// or its tile counter lowered below rm_e's ids. The fresh process opens
// each, creates an instance and goes on.
const char* const kLoweredCountersWalk = "room-placing-ids-above-the-game-datas-counters";
constexpr const char* kLoweredOps = "create:plain goto:b place:c:plain goto:c create:plain bsave bload";

struct LoweredCounter
{
    const char* file;
    bool tile;
    int32_t value;
};

const LoweredCounter kLoweredCounters[] = {
    {"lowered-instance-counter.sav", false, kRoomEInstanceId - 1},
    {"lowered-tile-counter.sav", true, kRoomETileId - 1},
};

// The lowered copies, as files for the fresh process and the walks that
// open them; `*failure` says why there are none.
void LoweredCounterRecords(const IdPlay& first, std::vector<std::pair<std::string, std::string>>* files,
                           std::vector<IdWalk>* walks, std::string* failure)
{
    const IdRecord* record = nullptr;
    for (const IdRecord& r : first.log.records)
        if (record == nullptr && r.walk == kLoweredCountersWalk)
            record = &r;
    if (record == nullptr)
    {
        *failure = std::string("walk ") + kLoweredCountersWalk + " saved no record";
        return;
    }
    const std::string& bytes = first.records.at(record->file);
    IdRecordCounters counters;
    if (!RoomIdsRecord_Counters(bytes, &counters))
    {
        *failure = record->file + ": no id counters where the reader finds them";
        return;
    }
    // rm_e's ids lie at or below the counters of a record saved in it.
    if (counters.instance < kRoomEInstanceId + 1 || counters.tile < kRoomETileId + 1)
    {
        *failure = record->file + ": counters " + std::to_string(counters.instance) + ", " +
                   std::to_string(counters.tile) + " lie below rm_e's ids";
        return;
    }
    for (const LoweredCounter& lowered : kLoweredCounters)
    {
        const size_t at = lowered.tile ? counters.tileAt : counters.instanceAt;
        files->push_back(
            {std::string(kTestGameSaveArea) + lowered.file, RoomIdsRecord_WithWord(bytes, at, lowered.value)});
        const std::string name = std::string("fresh-") + lowered.file;
        const std::string ops =
            std::string("open:") + lowered.file + ":" + std::to_string(record->marker) + " " + kLoweredOps;
        walks->push_back(RoomIdsWalks_FromRow({name.c_str(), ops.c_str()}));
    }
}

class RoomIdsGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        std::vector<IdWalk> walks = {RoomIdsWalks_FromRow(kFirstWalkRow)};
        for (const std::vector<IdWalk>& family :
             {HandWalks(), OneEventWalks(), SavedGameWalks(), RandomWalks(), OneEventRandomWalks()})
            walks.insert(walks.end(), family.begin(), family.end());
        walks.push_back(RoomIdsWalks_FromRow(kGameEndRow));
        const std::vector<uint8_t> image = GameImage();
        s_first = RoomIdsWalks_Play(image, walks, {kFirstPlayRecords, kFirstPlayMarkers});
        std::vector<std::pair<std::string, std::string>> records;
        for (const auto& [file, bytes] : s_first.records)
            records.push_back({std::string(kTestGameSaveArea) + file, bytes});
        s_fresh = FreshWalks(s_first.log.records, walks);
        LoweredCounterRecords(s_first, &records, &s_lowered, &s_loweredFailure);
        std::vector<IdWalk> second = s_fresh;
        second.insert(second.end(), s_lowered.begin(), s_lowered.end());
        s_second = RoomIdsWalks_Play(image, second, {kSecondPlayRecords, kSecondPlayMarkers}, records);
    }

    static void TearDownTestSuite()
    {
        s_first = IdPlay{};
        s_second = IdPlay{};
        s_fresh.clear();
        s_lowered.clear();
        s_loweredFailure.clear();
    }

    static void ExpectWalksKeepTheRules(const IdRunLog& log, const std::vector<IdWalk>& walks)
    {
        for (const IdWalk& walk : walks)
        {
            const std::string failures = RoomIdsWalks_Failures(log, walk);
            EXPECT_TRUE(failures.empty()) << failures;
        }
    }

    static inline IdPlay s_first;
    static inline IdPlay s_second;
    static inline std::vector<IdWalk> s_fresh;
    static inline std::vector<IdWalk> s_lowered;
    static inline std::string s_loweredFailure;
};

// One run each: a walk that stops the program (its sanitizer report or
// failed check shows here) leaves the walks after it to another run.
TEST_F(RoomIdsGame, EachPlayIsOneRunThatEndsCleanly)
{
    for (const IdPlay* play : {&s_first, &s_second})
    {
        EXPECT_EQ(play->runs.size(), 1u);
        for (const GameRunResult& run : play->runs)
        {
            TestGame_ExpectEndedCleanly(run);
            for (const char* line : {"ids: no built-in", "ids: plan error"})
                EXPECT_EQ(run.output.find(line), std::string::npos) << line;
        }
    }
}

TEST_F(RoomIdsGame, HandWrittenWalksKeepTheIdRules)
{
    ExpectWalksKeepTheRules(s_first.log, HandWalks());
}

TEST_F(RoomIdsGame, WalksOfSeveralBuiltinsInOneEventKeepTheRules)
{
    ExpectWalksKeepTheRules(s_first.log, OneEventWalks());
}

TEST_F(RoomIdsGame, SavesAndLoadsBesideOtherBuiltinsKeepTheRules)
{
    std::vector<IdWalk> walks = SavedGameWalks();
    walks.push_back(RoomIdsWalks_FromRow(kFirstWalkRow));
    walks.push_back(RoomIdsWalks_FromRow(kGameEndRow));
    ExpectWalksKeepTheRules(s_first.log, walks);
}

// game_save_buffer into a fixed buffer too small for the record says so at
// once, not only when the cut record is loaded.
TEST_F(RoomIdsGame, ASaveIntoATooSmallFixedBufferIsReportedAtOnce)
{
    const auto walk = s_first.log.walks.find(kSmallBufferRow.name);
    ASSERT_NE(walk, s_first.log.walks.end());
    const auto said = walk->second.said.find(kSmallBufferOp);
    ASSERT_NE(said, walk->second.said.end()) << "the op never ran";
    bool reported = false;
    for (const std::string& line : said->second)
        reported = reported || line.find("save") != std::string::npos || line.find("Save") != std::string::npos;
    EXPECT_TRUE(reported) << "game_save_buffer into a fixed buffer too small for the record said nothing";
}

TEST_F(RoomIdsGame, RandomWalksKeepTheIdRules)
{
    ExpectWalksKeepTheRules(s_first.log, RandomWalks());
}

TEST_F(RoomIdsGame, RandomWalksOfSeveralBuiltinsInOneEventKeepTheRules)
{
    ExpectWalksKeepTheRules(s_first.log, OneEventRandomWalks());
}

// Every record of the first play reaches the second, which takes each one
// (its marker is back) and goes on keeping the rules.
TEST_F(RoomIdsGame, AFreshProcessTakesEveryRecordAndGoesOnKeepingTheIdRules)
{
    ASSERT_FALSE(s_first.log.records.empty());
    for (const IdRecord& record : s_first.log.records)
        EXPECT_NE(s_first.records.at(record.file), "") << record.file << " of walk " << record.walk;
    ExpectWalksKeepTheRules(s_second.log, s_fresh);
}

// A record whose rooms hold instance or tile ids above its own counters
// loads in a fresh process, which goes on keeping the rules: the counters
// rise above every id the rooms hold, so a creation takes an id no room
// holds.
TEST_F(RoomIdsGame, AFreshProcessLoadsARecordHoldingIdsAboveItsCounters)
{
    ASSERT_EQ(s_loweredFailure, "");
    ASSERT_EQ(s_lowered.size(), std::size(kLoweredCounters));
    ExpectWalksKeepTheRules(s_second.log, s_lowered);
}

// Game data that places one instance id twice in a room, or ids below the
// instance range, is either refused as bad game data (the program ends by
// itself with an error before any walk) or runs rooms whose saves load.
TEST(RoomIdsBadGameData, IsRefusedOrItsRoomsSaveAndLoad)
{
    const IdWalk walk = RoomIdsWalks_FromRow(kBadIdsRow);
    const IdPlay play = RoomIdsWalks_Play(BadIdsImage(), {walk}, {kBadIdsRecords, kBadIdsMarkers});
    ASSERT_EQ(play.runs.size(), 1u);
    const GameRunResult& run = play.runs[0];
    const auto found = play.log.walks.find(walk.name);
    if (found == play.log.walks.end() || !found->second.begun)
    {
        EXPECT_TRUE(run.exited) << run.output;
        EXPECT_EQ(run.signal, 0) << run.errors;
        EXPECT_NE(run.exitStatus, 0) << "the game data was neither run nor refused\n" << run.output;
        return;
    }
    TestGame_ExpectEndedCleanly(run);
    EXPECT_EQ(RoomIdsWalks_Failures(play.log, walk), "");
}

} // namespace
