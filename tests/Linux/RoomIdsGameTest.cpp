// Instance, layer and tile ids through room moves and saved games: the
// room_ids test program plays walks of ops (moves, room_duplicate, room_add,
// room_instance_add, persistent rooms and objects, creation, destruction,
// deactivation, layers, saves and loads) and checks after every op that no
// room holds an id twice, that every id a live room or a room resource holds
// lies at or below its counter, that the instance-id map names only the
// current room's instances (the rules of tests/games/room_ids/RoomIdsRules.h),
// that each load took its record and that each move carried the live
// persistent instances of the room it left. The first play runs
// the hand-written walks and the random ones, saving records on the way;
// the second, a fresh process, makes as many rooms as the first could have
// made (as a game makes its rooms again before it loads), then loads each
// of those records, checks, goes on and checks again.
#include <gtest/gtest.h>

#include "support/TestGameRun.h"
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

constexpr const char* kFirstPlayRecords = "rec-";
constexpr int32_t kFirstPlayMarkers = 1000;
constexpr const char* kSecondPlayRecords = "fresh-";
constexpr int32_t kSecondPlayMarkers = 10000;

constexpr uint32_t kFirstSeed = 1;
constexpr int32_t kRandomWalks = 12;
constexpr int32_t kRandomOps = 32;

enum Object : int32_t
{
    kObjControl,
    kObjPlain,
    kObjPers,
    kObjectCount,
};

// obj_ctrl plays the walks in its Begin Step; obj_pers is persistent.
GameDataObjects Objects()
{
    GameDataObjects objects(kObjectCount);
    GameDataObject control = TestGame_Object("obj_ctrl");
    control.persistent = true;
    control.events[kTestGameStep] = {TestGame_On(kEventBeginStep, "Control_BeginStep")};
    objects[kObjControl] = control;
    objects[kObjPlain] = TestGame_Object("obj_plain");
    GameDataObject pers = TestGame_Object("obj_pers");
    pers.persistent = true;
    objects[kObjPers] = pers;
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

// rm_a places the controller; rm_b is persistent; rm_b and rm_d place an
// obj_pers. Every id lies at or below the header's last ids.
std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowSize, kWindowSize, {0, 1, 2, 3});
    header.lastTileId = kLastTileId;
    CGameDataWriter writer = TestGame_Writer(header, {"vls_Object_Control_BeginStep"});
    writer.SetObjects(Objects());
    writer.SetRooms({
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
    });
    return writer.Build();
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
    // room, from file and buffer records. A record saved then holds an id
    // above its counter.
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
    {"layers-made-then-moving", "layer+ layer+ layer- goto:b layer+ goto:a layer+ save goto:b load layer+ bsave bload"},
    {"layers-of-a-kept-room-across-a-load", "goto:b layer+ goto:a layer+ save goto:b layer- load goto:b layer+"},
    // Instances made and destroyed around loads.
    {"destroy-and-create-around-loads",
     "create:plain destroy:plain save create:plain create:pers load destroy:pers create:pers bsave goto:c bload"},
    {"load-in-another-room-then-revisit", "goto:b save goto:c create:plain load goto:c goto:b"},
};

std::vector<IdWalk> HandWalks()
{
    std::vector<IdWalk> walks;
    for (const IdWalkRow& row : kHandRows)
        walks.push_back(RoomIdsWalks_FromRow(row));
    return walks;
}

std::vector<IdWalk> RandomWalks()
{
    return RoomIdsWalks_Random(kFirstSeed, kRandomWalks, kRandomOps);
}

// The ops after each record's load in the fresh process: a move to a kept
// room the record may hold, room_instance_add and a visit of that room, a
// creation, a save and a load of its own.
constexpr const char* kFreshOps = "goto:b place:c:plain goto:c create:plain bsave bload";

// The fresh process first makes as many rooms as the first play's walks
// could have made (dup, add), as a game makes its rooms again before it
// loads a record that holds them: the load of a room the game has not made
// is refused.
IdWalk RoomsMadeAgain(const std::vector<IdWalk>& played)
{
    IdWalk walk{"fresh-rooms-made-again", {}};
    for (const IdWalk& w : played)
        for (const std::string& op : w.ops)
            if (op == "add" || op.rfind("dup:", 0) == 0)
                walk.ops.push_back("add");
    return walk;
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
        const std::string ops = "open:" + record.file + ":" + std::to_string(record.marker) + " " + kFreshOps;
        walks.push_back(RoomIdsWalks_FromRow({name.c_str(), ops.c_str()}));
    }
    return walks;
}

class RoomIdsGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        std::vector<IdWalk> walks = HandWalks();
        for (const IdWalk& walk : RandomWalks())
            walks.push_back(walk);
        const std::vector<uint8_t> image = GameImage();
        s_first = RoomIdsWalks_Play(image, walks, {kFirstPlayRecords, kFirstPlayMarkers});
        std::vector<std::pair<std::string, std::string>> records;
        for (const auto& [file, bytes] : s_first.records)
            records.push_back({std::string(kTestGameSaveArea) + file, bytes});
        s_fresh = FreshWalks(s_first.log.records, walks);
        s_second = RoomIdsWalks_Play(image, s_fresh, {kSecondPlayRecords, kSecondPlayMarkers}, records);
    }

    static void TearDownTestSuite()
    {
        s_first = IdPlay{};
        s_second = IdPlay{};
        s_fresh.clear();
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

TEST_F(RoomIdsGame, RandomWalksKeepTheIdRules)
{
    ExpectWalksKeepTheRules(s_first.log, RandomWalks());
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

} // namespace
