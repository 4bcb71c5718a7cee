// ROOM from the writer: the record and list layout, layer records, build
// errors, and a round trip through the runner's main pass.
#include "tools/gamedata/GameDataWriter.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "tests/support/GameDataLoadWiring.h"
#include "tools/WriterTestUtil.h"

#include <gtest/gtest.h>

namespace
{

// Has one layer each of the instance, background, tilemap and asset types, and an entry in each
// list the layout test walks. Its two creation codes are unit names, so a writer without those
// units needs them replaced by None.
GameDataRoom Described()
{
    GameDataRoom room;
    room.name = "rm_start";
    room.caption = "Start";
    room.width = 320;
    room.speed = 60;
    room.colour = 0xABCDEF;
    room.creationCode = GameDataCodeRef::Unit("vls_Room_Create");
    // These two flags give the 0x5 in the low half of the word that also holds the record version.
    room.enableViews = true;
    room.keepDisplayBuffer = true;
    room.recordVersion = 3;
    room.backgrounds.resize(1);
    room.backgrounds[0].index = 2;
    room.backgrounds[0].stretch = true;
    room.views.resize(2);
    // Just the second view is changed, so reading 4 from it also shows that the views keep their
    // order.
    room.views[1].follow = 4;
    GameDataRoomInstance placed;
    placed.x = 16;
    placed.object = 0;
    placed.id = 100001;
    placed.creationCode = GameDataCodeRef::Unit("vls_Inst_Create");
    placed.colour = 0x80FFFFFF;
    room.instances = {placed};
    GameDataRoomTile tile;
    tile.id = 10000001;
    tile.depth = 100;
    room.tiles = {tile};

    GameDataRoomLayer instances;
    instances.name = "Instances";
    instances.id = 7;
    instances.type = kGameDataLayerInstances;
    instances.depth = 100;
    // The layer refers to the instance by its id, not by its place in room.instances.
    instances.instances = {100001};
    GameDataRoomLayer background;
    background.name = "Background";
    background.id = 8;
    background.type = kGameDataLayerBackground;
    background.depth = 200;
    background.background.sprite = 3;
    background.effectType = "_filter_tint";
    // A property is a type number and two texts, name and value, which makes three words in the
    // record.
    background.properties = {{1, std::string("g_TintCol"), std::string("#FF00FF00")}};
    GameDataRoomLayer tiles;
    tiles.name = "Tiles";
    tiles.id = 9;
    tiles.type = kGameDataLayerTilemap;
    tiles.depth = 300;
    tiles.tileset = 0;
    tiles.tilemapWidth = 2;
    tiles.tilemapHeight = 1;
    // Two cells for a map of 2 by 1.
    tiles.cells = {1, 2};
    GameDataRoomLayer assets;
    assets.name = "Assets";
    assets.id = 10;
    assets.type = kGameDataLayerAssets;
    assets.depth = 400;
    GameDataLayerAsset sprite;
    sprite.name = "graphic_1";
    sprite.asset = 5;
    sprite.x = 40;
    // The tile and sequence lists of this layer stay unset and are stored as zero offsets.
    assets.sprites = std::vector<GameDataLayerAsset>{sprite};
    // The layer records are written in this order, and the loader keeps it in its linked list.
    room.layers = {instances, background, tiles, assets};
    room.sequences = {0};
    return room;
}

// A unit's id is its position in this list, so vls_Room_Create is 0 and vls_Inst_Create is 1. The
// layout test expects these numbers, and reordering the list changes them.
CGameDataWriter Writer()
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"vls_Room_Create", "vls_Inst_Create"});
    return writer;
}

// The walk goes from the slot table to the record and from there through the offsets of its lists.
// The empty slot comes first, so the room's offset is the second one.
TEST(RoomWriter, RecordAndListsFollowTheLayout)
{
    CGameDataWriter writer = Writer();
    writer.SetRooms({std::nullopt, Described()});
    const std::vector<uint8_t> image = writer.Build();

    const uint32_t data = writer.ChunkOffset("ROOM") + 8;
    ASSERT_EQ(ImageU32(image, data), 2u);
    EXPECT_EQ(ImageU32(image, data + 4), 0u);
    const uint32_t record = ImageU32(image, data + 8);
    EXPECT_EQ(ImageText(image, ImageU32(image, record)), "rm_start");
    EXPECT_EQ(ImageText(image, ImageU32(image, record + 4)), "Start");
    EXPECT_EQ(ImageI32(image, record + 8), 320);
    EXPECT_EQ(ImageI32(image, record + 16), 60);
    EXPECT_EQ(ImageU32(image, record + 24), 0xABCDEFu);
    EXPECT_EQ(ImageI32(image, record + 32), 0); // the unit's position
    // Version 3 in the upper half and flags 0x5 in the lower make 0x30005.
    EXPECT_EQ(ImageU32(image, record + 36), (3u << 16) | 0x5u);
    // A default, since Described does not set it.
    EXPECT_EQ(ImageF32(image, record + 80), 10.0f);

    // Backgrounds, views, instances, tiles and layers share one shape: the record holds the list's
    // offset, and the list is a count followed by offsets to its entries.
    const uint32_t backgrounds = ImageU32(image, record + 40);
    ASSERT_EQ(ImageU32(image, backgrounds), 1u);
    const uint32_t background = ImageU32(image, backgrounds + 4);
    EXPECT_EQ(ImageI32(image, background + 8), 2);
    EXPECT_EQ(ImageU32(image, background + 36), 1u);
    const uint32_t views = ImageU32(image, record + 44);
    ASSERT_EQ(ImageU32(image, views), 2u);
    EXPECT_EQ(ImageI32(image, ImageU32(image, views + 8) + 52), 4);
    EXPECT_EQ(ImageI32(image, ImageU32(image, views + 8) + 48), -1);

    const uint32_t instances = ImageU32(image, record + 48);
    ASSERT_EQ(ImageU32(image, instances), 1u);
    const uint32_t placed = ImageU32(image, instances + 4);
    EXPECT_EQ(ImageI32(image, placed), 16);
    EXPECT_EQ(ImageI32(image, placed + 12), 100001);
    // The position of vls_Inst_Create among the units.
    EXPECT_EQ(ImageI32(image, placed + 16), 1);
    EXPECT_EQ(ImageU32(image, placed + 36), 0x80FFFFFFu);
    // Not set in Described, so the -1 comes from the defaults.
    EXPECT_EQ(ImageI32(image, placed + 44), -1);
    const uint32_t tiles = ImageU32(image, record + 52);
    ASSERT_EQ(ImageU32(image, tiles), 1u);
    EXPECT_EQ(ImageI32(image, ImageU32(image, tiles + 4) + 28), 100);

    const uint32_t layers = ImageU32(image, record + 88);
    ASSERT_EQ(ImageU32(image, layers), 4u);
    const uint32_t instanceLayer = ImageU32(image, layers + 4);
    EXPECT_EQ(ImageText(image, ImageU32(image, instanceLayer)), "Instances");
    EXPECT_EQ(ImageI32(image, instanceLayer + 4), 7);
    EXPECT_EQ(ImageI32(image, instanceLayer + 8), 2);
    // The properties follow their count directly, so with none of them the layer's own data starts
    // at 48.
    EXPECT_EQ(ImageU32(image, instanceLayer + 44), 0u); // no properties
    EXPECT_EQ(ImageU32(image, instanceLayer + 48), 1u); // one instance id
    EXPECT_EQ(ImageI32(image, instanceLayer + 52), 100001);
    const uint32_t backgroundLayer = ImageU32(image, layers + 8);
    EXPECT_EQ(ImageText(image, ImageU32(image, backgroundLayer + 40)), "_filter_tint");
    ASSERT_EQ(ImageU32(image, backgroundLayer + 44), 1u);
    EXPECT_EQ(ImageI32(image, backgroundLayer + 48), 1);
    EXPECT_EQ(ImageText(image, ImageU32(image, backgroundLayer + 52)), "g_TintCol");
    EXPECT_EQ(ImageText(image, ImageU32(image, backgroundLayer + 56)), "#FF00FF00");
    // One property of 12 bytes moves the layer's own data from 48 to 60, and the sprite is the
    // third word of it.
    EXPECT_EQ(ImageI32(image, backgroundLayer + 60 + 8), 3); // the sprite word
    const uint32_t tilemap = ImageU32(image, layers + 12);
    // The tileset, then width 2 and height 1, then the cells in place, so the second cell is at
    // 64.
    EXPECT_EQ(ImageI32(image, tilemap + 48), 0);
    EXPECT_EQ(ImageI32(image, tilemap + 52), 2);
    EXPECT_EQ(ImageU32(image, tilemap + 64), 2u);
    const uint32_t assets = ImageU32(image, layers + 16);
    EXPECT_EQ(ImageU32(image, assets + 48), 0u); // no tile list
    EXPECT_EQ(ImageU32(image, assets + 56), 0u); // no sequence list
    // The three list offsets lie side by side at 48, 52 and 56, and the middle one is in use.
    const uint32_t sprites = ImageU32(image, assets + 52);
    ASSERT_EQ(ImageU32(image, sprites), 1u);
    const uint32_t sprite = ImageU32(image, sprites + 4);
    EXPECT_EQ(ImageText(image, ImageU32(image, sprite)), "graphic_1");
    EXPECT_EQ(ImageI32(image, sprite + 8), 40);

    // This list holds the sequence numbers themselves and not offsets, so the word after the count
    // is 0 for sequence 0.
    const uint32_t sequences = ImageU32(image, record + 92);
    ASSERT_EQ(ImageU32(image, sequences), 1u);
    EXPECT_EQ(ImageI32(image, sequences + 4), 0);
}

TEST(RoomWriter, OlderRecordVersionsLeaveTheLayerAndSequenceWordsZero)
{
    CGameDataWriter writer = Writer();
    GameDataRoom room;
    room.recordVersion = 1;
    writer.SetRooms({room});
    const std::vector<uint8_t> image = writer.Build();
    // The 8 bytes of chunk head and the 4-byte count put the first slot at 12.
    const uint32_t record = ImageU32(image, writer.ChunkOffset("ROOM") + 12);
    // No flags are set, so the version stands alone: 1 << 16 is 65536.
    EXPECT_EQ(ImageU32(image, record + 36), 1u << 16);
    EXPECT_EQ(ImageU32(image, record + 88), 0u);
    EXPECT_EQ(ImageU32(image, record + 92), 0u);
}

// Three unrelated mistakes share one room: nine backgrounds where 8 are allowed, a layer in a
// version 1 record, and a unit that is not in the table. All three must be in the one error, so
// the writer may not stop at the first.
TEST(RoomWriter, MistakesFailTheBuild)
{
    CGameDataWriter writer = Writer();
    GameDataRoom room;
    room.name = "rm_bad";
    room.recordVersion = 1;
    room.backgrounds.resize(9);
    room.layers.resize(1);
    room.instances.resize(1);
    room.instances[0].creationCode = GameDataCodeRef::Unit("vls_Missing");
    writer.SetRooms({room});
    try
    {
        writer.Build();
        FAIL() << "the build should fail";
    }
    catch (const GameDataWriterError& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("ROOM room \"rm_bad\": more than 8 backgrounds or views"), std::string::npos) << text;
        EXPECT_NE(text.find("ROOM room \"rm_bad\": layers need record version 2 or more"), std::string::npos) << text;
        EXPECT_NE(text.find("vls_Missing"), std::string::npos) << text;
    }
}

// ---- Through the runner's main pass ---------------------------------------------------------

class RoomWriterRoundTrip : public ::testing::Test
{
  protected:
    // Three sets of services are copied before the wiring calls, so that TearDown can restore them
    // whatever the wiring installs.
    void SetUp() override
    {
        m_savedTables = GameData_TableServices();
        m_savedPrepare = GameData_PrepareServices();
        m_savedHeader = GameHeader_Services();
        GameHeader_Reset();
        Variable_InitTables(0, 0);
        TestWire_ObjectLoading();
        Wire_ObjectRoomServices();
        TestWire_RoomLoading();
        Wire_GameHeaderServices();
        Wire_InstanceGameLoopServices();
        Wire_InstanceLoopServices();
        Wire_LayerServices();
    }

    // Empties the globals that a load fills, rooms and layers included, and puts the saved
    // services back at the end. The test's image is a local vector that no longer exists here, so
    // its global pointer is cleared as well.
    void TearDown() override
    {
        Room_FreeAll();
        RoomLayers_FreePools();
        Object_FreeAll();
        Code_FreeTable();
        GameDataCode_Free();
        GameHeader_Reset();
        Options_Free();
        Script_Init();
        Builtin_FreeAll();
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        g_GameDataImage = {nullptr, 0};
        GameData_SetTableServices(&m_savedTables);
        GameData_SetPrepareServices(&m_savedPrepare);
        // The function returns a reference, so the saved copy is assigned through it instead of
        // going through a setter like the other two.
        GameHeader_Services() = m_savedHeader;
    }

    GameDataTableServices m_savedTables = {};
    GamePrepareServices m_savedPrepare = {};
    GameHeaderServices m_savedHeader = {};
};

TEST_F(RoomWriterRoundTrip, TheMainPassLoadsRoomsAndTheirLayers)
{
    // Made without Writer(), so it has no code units and the creation codes below have to be None.
    CGameDataWriter writer;
    GameDataHeader header;
    // The opposite of the slot order, so that Room_First shows which of the two orders is used.
    header.roomOrder = {1, 0};
    header.lastInstanceId = 100001;
    writer.SetHeader(header);
    GameDataObject object;
    object.name = "obj";
    // The placed instance refers to object 0, so the image has to hold one.
    writer.SetObjects({object});
    GameDataRoom first = Described();
    first.creationCode = GameDataCodeRef::None();
    first.instances[0].creationCode = GameDataCodeRef::None();
    // Version 2 is the lowest that takes layers. The sequence list is emptied along with the step
    // down from 3.
    first.recordVersion = 2;
    first.sequences.clear();
    GameDataRoom second;
    second.name = "rm_second";
    writer.SetRooms({first, second});
    std::vector<uint8_t> image = writer.Build();

    ASSERT_TRUE(GameData_FirstPass(image.data(), uint32_t(image.size())));
    // The layers name sprites 3 and 5 and tileset 0, which this writer was not given, and the load
    // still has to succeed.
    ASSERT_TRUE(LoadGameData(image.data(), uint32_t(image.size())));

    EXPECT_EQ(Room_Count(), 2);
    EXPECT_EQ(Room_Lookup("rm_second"), 1);
    EXPECT_EQ(Room_First(), 1);
    // Matches lastInstanceId from the header, which is also the id of the placed instance.
    EXPECT_EQ(Room_GetInstanceIdCounter(), 100001);
    const CRoomRecord* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->width, 320);
    ASSERT_NE(room->instancePlacements, nullptr);
    EXPECT_EQ(room->instancePlacements->count, 1);
    ASSERT_TRUE(RoomLayers_LayerSystemOn());
    EXPECT_EQ(room->layers.count, 4);
    // The ids are collected along the next links, so one comparison checks both order and length.
    std::vector<int32_t> ids;
    for (const CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
        ids.push_back(layer->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{7, 8, 9, 10}));
    // The record is const while the lookup takes a non-const pointer, hence the cast. Instance
    // 100001 is listed in the first layer, id 7.
    EXPECT_EQ(RoomLayers_GetInstanceLayerId(const_cast<CRoomLayers*>(&room->layers), 100001), 7);
}

} // namespace
