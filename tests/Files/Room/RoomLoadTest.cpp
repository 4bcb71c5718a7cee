// The room table: loading ROOM records, the accessors, the play order and
// the rooms scripts make at run time.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Code/IdCounters.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Room/RoomInternal.h"
#include "tests/support/CapturingConsole.h"
#include "tests/support/RuntimeErrorOf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace roomtest
{
namespace
{

class RoomLoadTest : public RoomTest
{
  protected:
    // The word at `offset` inside the record of room `index` in the image.
    uint32_t RecordWord(int32_t index, uint32_t offset) const
    {
        const CRoomRecord* room = Room_Get(index);
        uint32_t word = 0;
        std::memcpy(&word, room->dataRecord + offset, sizeof(word));
        return word;
    }
};

GameDataRoom FullRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_full");
    room.caption = std::string("The caption");
    room.width = 1024;
    room.height = 768;
    room.speed = 45;
    room.persistent = true;
    room.colour = 0x123456;
    room.showColour = false;
    room.creationCode = GameDataCodeRef::Unit(eventtest::UnitName(3));
    room.enableViews = true;
    room.keepDisplayBuffer = true;
    room.physicsWorld = true;
    room.gravityX = -2.5f;
    room.gravityY = 9.8f;
    room.pixelsToMetres = 0.25f;
    GameDataRoomBackground stretched;
    stretched.visible = true;
    stretched.index = 0;
    stretched.x = 5;
    stretched.y = -6;
    stretched.tileH = false;
    stretched.speedH = 2;
    stretched.stretch = true;
    GameDataRoomBackground invalid = stretched;
    invalid.index = 7;
    room.backgrounds = {stretched, invalid};
    GameDataRoomView view;
    view.visible = true;
    view.x = 10;
    view.width = 320;
    view.portWidth = 800;
    view.borderH = 7;
    view.speedV = 3;
    view.follow = 1;
    room.views = {view};
    GameDataRoomInstance a;
    a.x = 10;
    a.y = 20;
    a.object = 0;
    a.id = 100001;
    a.creationCode = GameDataCodeRef::Unit(eventtest::UnitName(1));
    GameDataRoomInstance b = a;
    b.id = 100002;
    b.creationCode = GameDataCodeRef::None();
    b.preCreateCode = GameDataCodeRef::Unit(eventtest::UnitName(2));
    room.instances = {a, b};
    GameDataRoomTile tile;
    tile.x = 32;
    tile.depth = 1000;
    tile.id = 10000001;
    tile.colour = 0x80FF0000;
    room.tiles = {tile};
    return room;
}

TEST_F(RoomLoadTest, ReadsEveryFieldOfTheRecord)
{
    ASSERT_TRUE(Load({Obj("obj")}, {FullRoom()}));
    ASSERT_EQ(Room_Count(), 1);
    const CRoomRecord* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->name, "rm_full");
    EXPECT_STREQ(Room_GetName(0), "rm_full");
    EXPECT_STREQ(room->caption, "The caption");
    EXPECT_EQ(room->width, 1024);
    EXPECT_EQ(room->height, 768);
    EXPECT_EQ(room->speed, 45);
    EXPECT_EQ(room->persistent, 1);
    EXPECT_EQ(room->colour, 0x123456u);
    EXPECT_EQ(room->showColour, 0);
    EXPECT_EQ(room->enableViews, 1);
    EXPECT_EQ(room->clearViewBackground, 0);
    EXPECT_EQ(room->clearDisplayBuffer, 0);
    ASSERT_NE(room->creationCode, nullptr);
    EXPECT_STREQ(room->creationCodeText, "");
    // Gravity is truncated to whole numbers.
    EXPECT_EQ(room->physics, 1);
    EXPECT_EQ(room->gravityX, -2);
    EXPECT_EQ(room->gravityY, 9);
    EXPECT_FLOAT_EQ(room->pixelsToMetres, 0.25f);

    const RoomBackground& stretched = *room->backgrounds[0];
    EXPECT_EQ(stretched.visible, 1);
    EXPECT_EQ(stretched.backgroundIndex, 0);
    EXPECT_FLOAT_EQ(stretched.x, 5.0f);
    EXPECT_FLOAT_EQ(stretched.y, -6.0f);
    EXPECT_EQ(stretched.tileH, 0);
    EXPECT_EQ(stretched.tileV, 1);
    EXPECT_FLOAT_EQ(stretched.speedH, 2.0f);
    EXPECT_FLOAT_EQ(stretched.xScale, 4.0f);
    EXPECT_FLOAT_EQ(stretched.yScale, 3.0f);
    EXPECT_EQ(stretched.blend, 0xFFFFFF);
    // Stretch over an invalid background keeps the scales.
    EXPECT_FLOAT_EQ(room->backgrounds[1]->xScale, 1.0f);
    EXPECT_FLOAT_EQ(room->backgrounds[1]->yScale, 1.0f);
    // Slots the list leaves out keep their defaults.
    EXPECT_EQ(room->backgrounds[2]->backgroundIndex, -1);

    const RoomView& view = *room->views[0];
    EXPECT_EQ(view.visible, 1);
    EXPECT_FLOAT_EQ(view.viewX, 10.0f);
    EXPECT_FLOAT_EQ(view.viewWidth, 320.0f);
    EXPECT_EQ(view.portWidth, 800);
    EXPECT_EQ(view.borderH, 7);
    EXPECT_EQ(view.speedV, 3);
    EXPECT_EQ(view.followedObject, 1);
    EXPECT_EQ(room->views[1]->portHeight, 480);
    EXPECT_EQ(room->views[1]->borderV, 32);
    EXPECT_EQ(room->views[1]->speedH, -1);

    ASSERT_NE(room->instancePlacements, nullptr);
    ASSERT_EQ(room->instancePlacements->count, 2);
    const RoomInstancePlacement a = RoomPlacement_ReadInstance(RoomPlacementList_Entries(room->instancePlacements)[0]);
    const RoomInstancePlacement b = RoomPlacement_ReadInstance(RoomPlacementList_Entries(room->instancePlacements)[1]);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.id, 100001);
    EXPECT_EQ(b.id, 100002);
    // The code ids became code-table indices: a's creation code is unit 1,
    // b has none but a pre-create code.
    ASSERT_NE(Code_GetByIndex(a.creationCode), nullptr);
    EXPECT_EQ(Code_GetByIndex(a.preCreateCode), nullptr);
    EXPECT_EQ(Code_GetByIndex(b.creationCode), nullptr);
    ASSERT_NE(Code_GetByIndex(b.preCreateCode), nullptr);
    EXPECT_NE(Code_GetByIndex(a.creationCode), Code_GetByIndex(b.preCreateCode));

    ASSERT_NE(room->tilePlacements, nullptr);
    ASSERT_EQ(room->tilePlacements->count, 1);
    const RoomTilePlacement tile = RoomPlacement_ReadTile(RoomPlacementList_Entries(room->tilePlacements)[0]);
    EXPECT_EQ(tile.x, 32);
    EXPECT_EQ(tile.depth, 1000);
    EXPECT_EQ(tile.colour, 0x80FF0000u);
}

TEST_F(RoomLoadTest, AnEmptyInstanceListLeavesNoPlacementsAndZeroInTheImage)
{
    ASSERT_TRUE(Load({Obj("obj")}, {PlacedRoom("rm_empty", {})}));
    EXPECT_EQ(Room_Get(0)->instancePlacements, nullptr);
    EXPECT_EQ(RecordWord(0, kRoomRecordInstances), 0u);
    EXPECT_NE(Room_Get(0)->tilePlacements, nullptr);
}

TEST_F(RoomLoadTest, EmptySlotsNamesAndLookups)
{
    GameDataRooms rooms = {PlacedRoom("rm_a", {}), std::nullopt, PlacedRoom("rm_B", {}), PlacedRoom("rm_a", {})};
    ASSERT_TRUE(Load({Obj("obj")}, rooms));
    EXPECT_EQ(Room_Count(), 4);
    EXPECT_EQ(Room_CountUsed(), 3);
    EXPECT_FALSE(Room_IsValid(1));
    EXPECT_FALSE(Room_IsValid(-1));
    EXPECT_FALSE(Room_IsValid(4));
    EXPECT_EQ(Room_Get(1), nullptr);
    EXPECT_EQ(Room_Get(9), nullptr);
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(99), "<undefined>");
    EXPECT_EQ(Room_Lookup("rm_a"), 0);
    EXPECT_EQ(Room_Lookup("rm_B"), 2);
    EXPECT_EQ(Room_Lookup("rm_b"), -1);
    EXPECT_EQ(Room_IndexOf(Room_Get(3)), 3);
    EXPECT_EQ(Room_IndexOf(nullptr), -1);
}

TEST_F(RoomLoadTest, TheHeaderSetsOrderAndCounters)
{
    ASSERT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {}), PlacedRoom("r1", {})}, {1, 0}, 104242));
    EXPECT_EQ(Room_GetInstanceIdCounter(), 104242);
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Last(), 0);
}

TEST_F(RoomLoadTest, PreviousAndNextWalkThePlayOrder)
{
    const int32_t order[] = {3, 1, 2};
    Room_SetOrder(order, 3);
    struct Case
    {
        int32_t (*walk)(int32_t);
        int32_t room;
        int32_t expected;
    };
    const Case cases[] = {
        {Room_Previous, 1, 3}, {Room_Previous, 2, 1}, {Room_Next, 1, 2},
        {Room_Next, 3, 1},     {Room_Previous, 7, 1}, {Room_Next, 7, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.walk(c.room), c.expected) << c.room;
    const int32_t single[] = {5};
    Room_SetOrder(single, 1);
    EXPECT_EQ(Room_Previous(5), -1);
    EXPECT_EQ(Room_Next(5), -1);
    Room_SetOrder(nullptr, 0);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
}

TEST_F(RoomLoadTest, AddAndDuplicateAppendNamedRooms)
{
    GameDataRooms rooms;
    for (int i = 0; i < 5; ++i)
        rooms.push_back(PlacedRoom(("r" + std::to_string(i)).c_str(), {{0, 100001 + i}}));
    ASSERT_TRUE(Load({Obj("obj")}, rooms));
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    ASSERT_NE(Room_Get(5)->dataRecord, nullptr);
    EXPECT_EQ(Room_Get(5)->speed, 30);
    ASSERT_NE(Room_Get(5)->instancePlacements, nullptr);
    EXPECT_EQ(Room_Get(5)->instancePlacements->count, 0);

    EXPECT_EQ(Room_Duplicate(2), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    const CRoomRecord* copy = Room_Get(6);
    EXPECT_EQ(copy->runtimeData, 1);
    ASSERT_NE(copy->instancePlacements, nullptr);
    ASSERT_EQ(copy->instancePlacements->count, 1);
    // The duplicate holds its own copy of the placement records.
    const uint8_t* original = RoomPlacementList_Entries(Room_Get(2)->instancePlacements)[0];
    const uint8_t* copied = RoomPlacementList_Entries(copy->instancePlacements)[0];
    EXPECT_NE(original, copied);
    EXPECT_EQ(std::memcmp(original, copied, kRoomPlacementRecordSize), 0);
    EXPECT_EQ(Room_Duplicate(1), 7);
    EXPECT_EQ(Room_Duplicate(99), -1);
}

TEST_F(RoomLoadTest, AssignReplacesTheSlotWithACopy)
{
    ASSERT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {}), PlacedRoom("r1", {})}));
    Room_Get(1)->width = 77;
    EXPECT_EQ(Room_Assign(0, 1), 1);
    EXPECT_EQ(Room_Get(0)->width, 77);
    EXPECT_EQ(Room_Assign(0, 5), 0);
    EXPECT_EQ(Room_Assign(5, 0), 0);
}

// room_instance_add: the new placement takes the next id and no creation
// code of its own, while every earlier placement keeps its own code.
TEST_F(RoomLoadTest, AddedPlacementsKeepTheirOwnCreationCode)
{
    GameDataRoom room = PlacedRoom("r0", {{0, 100001}, {0, 100002}, {0, 100003}});
    room.instances[0].creationCode = GameDataCodeRef::Unit(eventtest::UnitName(1));
    room.instances[2].creationCode = GameDataCodeRef::Unit(eventtest::UnitName(2));
    ASSERT_TRUE(Load({Obj("obj")}, {room}, {}, 100003));
    CRoomRecord* record = Room_Get(0);
    auto codeOf = [&](int i)
    {
        return Code_GetByIndex(
            RoomPlacement_ReadInstance(RoomPlacementList_Entries(record->instancePlacements)[i]).creationCode);
    };
    CCode* first = codeOf(0);
    CCode* third = codeOf(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);

    EXPECT_EQ(record->AddPlacement(0, 12.7f, -3.2f), 100004);
    EXPECT_EQ(Room_GetInstanceIdCounter(), 100004);
    record->ClearPlacements();
    ASSERT_EQ(record->instancePlacements->count, 4);
    EXPECT_EQ(codeOf(0), first);
    EXPECT_EQ(codeOf(1), nullptr);
    EXPECT_EQ(codeOf(2), third);
    EXPECT_EQ(codeOf(3), nullptr);
    const RoomInstancePlacement added =
        RoomPlacement_ReadInstance(RoomPlacementList_Entries(record->instancePlacements)[3]);
    EXPECT_EQ(added.x, 12);
    EXPECT_EQ(added.y, -3);
    EXPECT_EQ(added.colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(added.imageSpeed, 1.0f);
    EXPECT_EQ(Code_GetByIndex(added.preCreateCode), nullptr);
}

TEST_F(RoomLoadTest, TilePlacementsGrowAndClear)
{
    ASSERT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {})}));
    Room_SetTileIdCounter(50);
    CRoomRecord* record = Room_Get(0);
    EXPECT_EQ(record->AddTilePlacement(1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 0xFF000000u), 51);
    ASSERT_EQ(record->tilePlacements->count, 1);
    EXPECT_EQ(RoomPlacement_ReadTile(RoomPlacementList_Entries(record->tilePlacements)[0]).depth, 8);
    record->ClearTilePlacements();
    EXPECT_EQ(record->tilePlacements->count, 0);
}

// Ids are never reused: placements (with instance or tile ids) and live
// tiles take the last id once, then raise and add nothing, and add nothing
// while errors are suppressed; the counter never passes the last id.
TEST_F(RoomLoadTest, PlacementsAndTilesStopAtTheLastId)
{
    ASSERT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {})}));
    const int32_t instanceIds = Room_GetInstanceIdCounter();
    const int32_t tileIds = Room_GetTileIdCounter();
    CRoomRecord* record = Room_Get(0);
    struct Case
    {
        const char* name;
        void (*setCounter)(int32_t);
        int32_t (*counter)();
        const char* error;
        std::function<int32_t()> add; // the new id, -1 for none
        std::function<int64_t()> count;
    };
    const Case cases[] = {
        {"instance placement", Room_SetInstanceIdCounter, Room_GetInstanceIdCounter, kRoomErrorNoInstanceIds,
         [record] { return record->AddPlacement(0, 1.0f, 2.0f); },
         [record] { return record->instancePlacements->count; }},
        {"tile placement", Room_SetTileIdCounter, Room_GetTileIdCounter, kRoomErrorNoTileIds,
         [record] { return record->AddTilePlacement(1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 0xFF000000u); },
         [record] { return record->tilePlacements->count; }},
        {"live tile", Room_SetTileIdCounter, Room_GetTileIdCounter, kRoomErrorNoTileIds,
         [record]
         {
             const int32_t at = record->AddTile(RoomTile{});
             return at < 0 ? -1 : record->tiles[at].id;
         },
         [record] { return int64_t(record->tileCount); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.setCounter(kIdCounterLast - 1);
        EXPECT_EQ(c.add(), kIdCounterLast);
        const int64_t count = c.count();
        EXPECT_EQ(RuntimeErrorOf([&] { c.add(); }), c.error);
        Error_SetSuppressed(true);
        EXPECT_EQ(c.add(), -1);
        EXPECT_TRUE(Error_IsRaised());
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        EXPECT_EQ(c.count(), count);
        EXPECT_EQ(c.counter(), kIdCounterLast);
    }
    Room_SetInstanceIdCounter(instanceIds);
    Room_SetTileIdCounter(tileIds);
}

// Malformed records fail the load with the reader's message, never a read
// outside the image.
TEST_F(RoomLoadTest, MalformedRecordsFailTheLoad)
{
    GameDataRoom tooMany = PlacedRoom("r0", {});
    ASSERT_TRUE(Load({Obj("obj")}, {tooMany}));
    // Nine background entries: patch the count of the loaded room's list.
    std::vector<uint8_t> image = m_image;
    uint32_t record = 0;
    std::memcpy(&record, image.data() + m_writerRoomChunk + kGameDataChunkHead + 4, 4);
    uint32_t list = 0;
    std::memcpy(&list, image.data() + record + kRoomRecordBackgrounds, 4);
    const uint32_t nine = 9;
    std::memcpy(image.data() + list, &nine, 4);
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    EXPECT_FALSE(Room_LoadAll(ChunkAt(image, m_writerRoomChunk)));

    // A view list offset of 0.
    image = m_image;
    std::memset(image.data() + record + kRoomRecordViews, 0, 4);
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    EXPECT_FALSE(Room_LoadAll(ChunkAt(image, m_writerRoomChunk)));

    // A record offset past the end of the image.
    image = m_image;
    const uint32_t past = uint32_t(image.size()) - 8;
    std::memcpy(image.data() + m_writerRoomChunk + kGameDataChunkHead + 4, &past, 4);
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    EXPECT_FALSE(Room_LoadAll(ChunkAt(image, m_writerRoomChunk)));
    g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
}

// Gravity is kept in whole numbers. A value that is not a number or lies
// outside the int range is corrupt: the load fails and says why. The ends of
// the range load truncated.
TEST_F(RoomLoadTest, GravityOutsideTheIntRangeFailsTheLoad)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kTwoTo31 = 2147483648.0f;
    const float belowTwoTo31 = std::nextafter(kTwoTo31, 0.0f);
    const float belowMinusTwoTo31 = std::nextafter(-kTwoTo31, -kInf);
    struct Case
    {
        float x;
        float y;
        bool loads;
        int32_t gravityX;
        int32_t gravityY;
    };
    const Case cases[] = {
        {kNaN, 0.0f, false, 0, 0},
        {0.0f, -kNaN, false, 0, 0},
        {kInf, 0.0f, false, 0, 0},
        {0.0f, -kInf, false, 0, 0},
        {kTwoTo31, 0.0f, false, 0, 0},
        {0.0f, belowMinusTwoTo31, false, 0, 0},
        {belowTwoTo31, -kTwoTo31, true, int32_t(belowTwoTo31), INT32_MIN},
        {-0.75f, 99.9f, true, 0, 99},
    };
    for (const Case& c : cases)
    {
        GameDataRoom room = PlacedRoom("r0", {});
        room.gravityX = c.x;
        room.gravityY = c.y;
        // The records of the last case point into the image Load replaces.
        Room_FreeAll();
        CapturingConsole console;
        tagIConsole* saved = g_pConsole;
        g_pConsole = &console;
        const bool loaded = Load({Obj("obj")}, {room});
        g_pConsole = saved;
        EXPECT_EQ(loaded, c.loads) << c.x << ", " << c.y;
        if (!c.loads)
        {
            EXPECT_NE(console.text.find("bad game data: ROOM room gravity out of range"), std::string::npos)
                << console.text;
            continue;
        }
        ASSERT_NE(Room_Get(0), nullptr);
        EXPECT_EQ(Room_Get(0)->gravityX, c.gravityX);
        EXPECT_EQ(Room_Get(0)->gravityY, c.gravityY);
    }
}

// Each value of a view port lies within kRoomViewPortLimit either way, so
// that its edges (x + width, y + height) and what the window size and the
// drawing work out from them fit. A port outside fails the load and says
// why; the ends of the range load.
TEST_F(RoomLoadTest, ViewPortsOutsideTheirRangeFailTheLoad)
{
    constexpr int32_t kLimit = kRoomViewPortLimit;
    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
        bool loads;
    };
    const Case cases[] = {
        {INT32_MAX - 100, 0, 640, 480, false}, // x + width past INT32_MAX
        {0, INT32_MAX - 100, 640, 480, false}, // y + height past INT32_MAX
        {0, 0, INT32_MAX, 480, false},
        {0, 0, 640, INT32_MIN, false},
        {kLimit + 1, 0, 640, 480, false},
        {0, -kLimit - 1, 640, 480, false},
        {kLimit, -kLimit, kLimit, -kLimit, true},
        {-kLimit, kLimit, -kLimit, kLimit, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.width << ", " << c.height);
        GameDataRoom room = PlacedRoom("r0", {});
        GameDataRoomView view;
        view.visible = true;
        view.portX = c.x;
        view.portY = c.y;
        view.portWidth = c.width;
        view.portHeight = c.height;
        room.views = {view};
        // The records of the last case point into the image Load replaces.
        Room_FreeAll();
        CapturingConsole console;
        tagIConsole* saved = g_pConsole;
        g_pConsole = &console;
        const bool loaded = Load({Obj("obj")}, {room});
        g_pConsole = saved;
        EXPECT_EQ(loaded, c.loads);
        if (!c.loads)
        {
            EXPECT_NE(console.text.find("bad game data: ROOM view port out of range"), std::string::npos)
                << console.text;
            continue;
        }
        ASSERT_NE(Room_Get(0), nullptr);
        const RoomView* read = Room_Get(0)->views[0];
        EXPECT_EQ(read->portX, c.x);
        EXPECT_EQ(read->portY, c.y);
        EXPECT_EQ(read->portWidth, c.width);
        EXPECT_EQ(read->portHeight, c.height);
    }
}

// Layers made at run time take ids above the highest loaded one: a loaded
// layer id leaves room to count on, or the load fails and says why.
TEST_F(RoomLoadTest, ALayerIdBelowZeroOrWithoutRoomToCountOnFailsTheLoad)
{
    const int32_t loadedMax = RoomLayers_GetLoadedLayerIdMax();
    struct Case
    {
        int32_t id;
        bool loads;
    };
    const Case cases[] = {
        {INT32_MAX, false},
        {kIdCounterFileCeiling + 1, false},
        {kIdCounterFileCeiling, true},
        // -1 means "no layer" to the layer functions.
        {-1, false},
        {INT32_MIN, false},
        {0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        GameDataRoom room = PlacedRoom("r0", {});
        GameDataRoomLayer layer;
        layer.name = std::string("Walls");
        layer.id = c.id;
        room.layers = {layer};
        Room_FreeAll();
        CapturingConsole console;
        tagIConsole* saved = g_pConsole;
        g_pConsole = &console;
        const bool loaded = Load({Obj("obj")}, {room});
        g_pConsole = saved;
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(console.text.find("bad game data: ROOM layer id out of range") != std::string::npos, !c.loads)
            << console.text;
        EXPECT_EQ(RoomLayers_GetLoadedLayerIdMax(), c.loads ? std::max(loadedMax, c.id) : loadedMax);
        RoomLayers_SetLoadedLayerIdMax(loadedMax);
    }
}

// Room data whose ids no saved game could hold fails the load and says
// why: two layers of one id in a room (the layer functions could not tell
// them apart), an instance placed twice under one id in a room or under an
// id below the instance range (an object's index, a special target), a tile
// placed twice under one id in a room or under an id of 0 or below (a save
// of the room would be refused), and a placed instance or tile id past the
// ceiling (the counters, raised to the placed ids, would have no ids left to
// hand out). Layers, placed instances or tiles of one id in two rooms, the
// first instance and tile ids and placed ids at the ceiling, load.
TEST_F(RoomLoadTest, RoomDataWhoseIdsNoSaveCouldHoldFailsTheLoad)
{
    auto layer = [](const char* name, int32_t id)
    {
        GameDataRoomLayer made;
        made.name = std::string(name);
        made.id = id;
        return made;
    };
    auto tile = [](int32_t id)
    {
        GameDataRoomTile made;
        made.id = id;
        return made;
    };
    GameDataRoom twoLayers = PlacedRoom("r0", {});
    twoLayers.layers = {layer("Walls", 7), layer("Floor", 7)};
    GameDataRoom walls = PlacedRoom("r0", {});
    walls.layers = {layer("Walls", 7)};
    GameDataRoom floor = PlacedRoom("r1", {});
    floor.layers = {layer("Floor", 7)};
    GameDataRoom tilePastCeiling = PlacedRoom("r0", {});
    tilePastCeiling.tiles = {tile(kIdCounterFileCeiling + 1)};
    GameDataRoom atCeiling = PlacedRoom("r0", {{0, kIdCounterFileCeiling}});
    atCeiling.tiles = {tile(kIdCounterFileCeiling)};
    auto tiled = [&](const char* name, const std::vector<int32_t>& ids)
    {
        GameDataRoom made = PlacedRoom(name, {});
        for (const int32_t id : ids)
            made.tiles.push_back(tile(id));
        return made;
    };
    struct Case
    {
        const char* name;
        GameDataRooms rooms;
        const char* failure; // null: the data loads
    };
    const Case cases[] = {
        {"two layers of one id in a room", {twoLayers}, "bad game data: ROOM layer id twice in one room"},
        {"an instance placed past the ceiling",
         {PlacedRoom("r0", {{0, kIdCounterFileCeiling + 1}})},
         "bad game data: ROOM instance id out of range"},
        {"a tile placed past the ceiling", {tilePastCeiling}, "bad game data: ROOM tile id out of range"},
        {"an instance placed under id 0",
         {PlacedRoom("r0", {{0, 100001}, {0, 0}})},
         "bad game data: ROOM instance id out of range"},
        {"an instance placed under id 5", {PlacedRoom("r0", {{0, 5}})}, "bad game data: ROOM instance id out of range"},
        {"an instance placed under the id below the range",
         {PlacedRoom("r0", {{0, kInstanceIdCounterFloor}})},
         "bad game data: ROOM instance id out of range"},
        {"an instance placed under -4", {PlacedRoom("r0", {{0, -4}})}, "bad game data: ROOM instance id out of range"},
        {"one instance id twice in a room",
         {PlacedRoom("r0", {{0, 100001}, {0, 100002}, {0, 100001}})},
         "bad game data: ROOM instance id twice in one room"},
        {"a tile placed under id 0", {tiled("r0", {1, 0})}, "bad game data: ROOM tile id out of range"},
        {"a tile placed under -3", {tiled("r0", {-3})}, "bad game data: ROOM tile id out of range"},
        {"a tile placed under the lowest id", {tiled("r0", {INT32_MIN})}, "bad game data: ROOM tile id out of range"},
        {"one tile id twice in a room", {tiled("r0", {4, 5, 4})}, "bad game data: ROOM tile id twice in one room"},
        {"one layer id in two rooms", {walls, floor}, nullptr},
        {"one tile id in two rooms", {tiled("r0", {4}), tiled("r1", {4})}, nullptr},
        {"the first tile id", {tiled("r0", {1})}, nullptr},
        {"one instance id in two rooms", {PlacedRoom("r0", {{0, 100001}}), PlacedRoom("r1", {{0, 100001}})}, nullptr},
        {"the first instance id", {PlacedRoom("r0", {{0, kInstanceIdCounterFloor + 1}})}, nullptr},
        {"placed ids at the ceiling", {atCeiling}, nullptr},
    };
    const int32_t loadedMax = RoomLayers_GetLoadedLayerIdMax();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Room_FreeAll();
        ConsoleCapture captured;
        const bool loaded = Load({Obj("obj")}, c.rooms);
        EXPECT_EQ(loaded, c.failure == nullptr);
        if (c.failure != nullptr)
            EXPECT_NE(captured.Text().find(c.failure), std::string::npos) << captured.Text();
        else
            EXPECT_EQ(captured.Text().find("bad game data"), std::string::npos) << captured.Text();
        RoomLayers_SetLoadedLayerIdMax(loadedMax);
    }
}

// Placed instance and tile ids above the header's last ids (the header is
// the counters' start) raise the counters as the game is prepared, so that
// the first instance and tile made take ids no placement holds; data whose
// header lies above its placements keeps the header's counters.
TEST_F(RoomLoadTest, PlacementsAboveTheHeadersLastIdsRaiseTheCounters)
{
    GameDataRoom first = PlacedRoom("r0", {{0, 100001}, {0, 100005}});
    GameDataRoomTile tile;
    tile.id = 40;
    first.tiles = {tile};
    const GameDataRooms rooms = {first, PlacedRoom("r1", {{0, 100003}})};
    struct Case
    {
        uint32_t lastInstanceId;
        int32_t nextInstanceId;
        int32_t nextTileId;
    };
    // The header's last tile id is 0.
    const Case cases[] = {{100000, 100006, 41}, {100100, 100101, 41}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lastInstanceId);
        Room_FreeAll();
        ASSERT_TRUE(Load({Obj("obj")}, rooms, {}, c.lastInstanceId));
        EXPECT_EQ(Room_GetInstanceIdCounter(), int32_t(c.lastInstanceId));
        Room_Prepare();
        EXPECT_EQ(Room_NextInstanceId(), c.nextInstanceId);
        EXPECT_EQ(Room_NextTileId(), c.nextTileId);
    }
}

} // namespace
} // namespace roomtest
