// Background, sprite, tile and tilemap elements on room layers, written by the
// writer and read back by the runner's layer builder: every field lands in
// its element, the tilemap's cells (with their mirror, flip and rotate bits)
// stay in the image, and the live copy animates as the step does.
#include "tools/gamedata/GameDataWriter.h"

#include "Files/Room/Layer.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Runner/GameData.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "tools/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Round-trips room layers through the file format: builder functions describe layers, Read has
// CGameDataWriter encode them into an image, and RoomLayers_BuildFromData decodes that image into
// m_room, whose elements the tests compare with the descriptions. Two tests go on to copy m_room
// into m_live, to check who owns the cells and how one step animates the copy. The image is
// reached through the global g_GameDataImage, so m_image has to stay alive while it is in use. The
// last test stops at the writer, which must refuse bad input.
constexpr uint32_t kRoomLayerListWord = 88; // the ROOM record's layer-list offset

// Leaves visibility, vertical tiling and foreground unset, so the test's expectations for those
// come from the description's defaults.
GameDataRoomLayer BackgroundLayer()
{
    GameDataRoomLayer layer;
    layer.name = "Sky";
    layer.id = 1;
    layer.type = kGameDataLayerBackground;
    layer.depth = 500;
    layer.xOffset = 3.0f;
    layer.speedH = -0.5f;
    layer.background.sprite = 2;
    layer.background.tileH = true;
    layer.background.stretch = true;
    layer.background.blend = 0x8000FF00u; // green at alpha 128
    layer.background.firstFrame = 1.0f;
    layer.background.animationSpeed = 0.25f;
    layer.background.speedType = kLayerSpeedPerFrame;
    return layer;
}

// Puts one sprite and one tile on the same layer, so the reader has to produce two kinds of
// element from it. The negative y and x scale check that signs survive, and the fractional scale
// that it is not rounded.
GameDataRoomLayer AssetLayer()
{
    GameDataRoomLayer layer;
    layer.name = "Props";
    layer.id = 2;
    layer.type = kGameDataLayerAssets;
    layer.depth = 100;
    GameDataLayerAsset tree;
    tree.name = "graphic_tree";
    tree.asset = 4;
    tree.x = 40;
    tree.y = -8;
    tree.xScale = -1.0f;
    tree.yScale = 2.0f;
    tree.blend = 0xFF0000FFu;
    tree.animationSpeed = 15.0f;
    tree.speedType = 0;
    tree.frame = 3.0f;
    tree.rotation = 90.0f;
    layer.sprites = std::vector<GameDataLayerAsset>{tree};
    GameDataLayerTile tile;
    tile.x = 16;
    tile.y = 32;
    tile.tileset = 5;
    tile.regionX = 8;
    tile.regionY = 4;
    tile.width = 8;
    tile.height = 6;
    tile.xScale = 3.0f;
    tile.yScale = 0.5f;
    tile.blend = 0x40FFFFFFu;
    layer.tiles = std::vector<GameDataLayerTile>{tile};
    return layer;
}

// The six cells match 3 x 2, which the writer insists on. They cover a plain index, one index with
// each flag bit, an empty value of 0, and 0x7FFFF, which has its low 19 bits all set.
GameDataRoomLayer TilemapLayer()
{
    GameDataRoomLayer layer;
    layer.name = "Ground";
    layer.id = 3;
    layer.type = kGameDataLayerTilemap;
    layer.depth = 200;
    layer.tileset = 1;
    layer.tilemapWidth = 3;
    layer.tilemapHeight = 2;
    layer.cells = {1, 2 | kTileMirrorBit, 3 | kTileFlipBit, 4 | kTileRotateBit, 0, 0x7FFFFu};
    return layer;
}

class LayerElementWriterTest : public ::testing::Test
{
  protected:
    // Prepares the pools before either room state, and both states before a test reads or copies
    // layers. A failed assertion here skips the test body.
    void SetUp() override
    {
        RoomLayers_ForceLayerSystem(1);
        RoomLayers_InitPools();
        ASSERT_TRUE(RoomLayers_InitState(&m_room));
        ASSERT_TRUE(RoomLayers_InitState(&m_live));
    }

    // Puts process-wide state back so that later tests do not inherit it: the forced layer system,
    // the sprites and the 60 fps timer of the animation test, and the image pointer. The pointer
    // is cleared because m_image is destroyed with the fixture; it is still set while the two
    // states are released.
    void TearDown() override
    {
        RoomLayers_TermState(&m_live);
        RoomLayers_TermState(&m_room);
        RoomLayers_ForceLayerSystem(-1);
        Sprite_Init();
        FrameTimer_Init(&g_GameTimer, 0);
        g_GameDataImage = {nullptr, 0};
    }

    // Builds the image with one room holding `layers` and reads its layer
    // list into the template.
    bool Read(const std::vector<GameDataRoomLayer>& layers)
    {
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        GameDataRoom room;
        room.name = "rm_layers";
        room.layers = layers;
        writer.SetRooms({room});
        // Kept in a member, not a local, because the tilemap element points at its cells inside
        // this buffer after Read returns.
        m_image = writer.Build();
        // Has to be set before GameDataReader_ForImage, which takes no argument and so depends on
        // the global image.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        // Follows two offsets: the word 12 bytes past the chunk offset locates the first room's
        // record, and the word at 88 within that record locates its layer list. With a single
        // room, the first record is the one just written.
        const uint32_t record = ImageU32(m_image, writer.ChunkOffset("ROOM") + 12);
        GameDataReader reader = GameDataReader_ForImage();
        return RoomLayers_BuildFromData(&m_room, reader, ImageU32(m_image, record + kRoomLayerListWord));
    }

    // Walks the template's element list and returns the first element of the kind, or null if the
    // layer or the kind is absent. The cast is unchecked, so T must be the type that belongs to
    // the kind passed in.
    template <typename T> T* Only(int32_t layerId, int32_t kind)
    {
        CLayerRecord* layer = RoomLayers_FindLayer(&m_room, layerId);
        if (layer == nullptr)
            return nullptr;
        for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
        {
            if (e->kind == kind)
                return static_cast<T*>(e);
        }
        return nullptr;
    }

    std::vector<uint8_t> m_image;
    // The template decoded from the image; m_live below is filled from it by RoomLayers_CopyFrom,
    // so that stepping the copy is separate from reading.
    CRoomLayers m_room{};
    CRoomLayers m_live{};
};

TEST_F(LayerElementWriterTest, ABackgroundLayerBecomesItsBackgroundElement)
{
    ASSERT_TRUE(Read({BackgroundLayer()}));
    const CLayerRecord* layer = RoomLayers_FindLayer(&m_room, 1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 500);
    EXPECT_EQ(layer->xOffset, 3.0f);
    EXPECT_EQ(layer->hSpeed, -0.5f);
    const BackgroundElement* element = Only<BackgroundElement>(1, kLayerElementBackground);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->data, nullptr);
    const BackgroundLayerData& data = *element->data;
    EXPECT_EQ(data.sprite, 2);
    EXPECT_TRUE(data.visible && data.hTiled && !data.vTiled && data.stretch && !data.foreground);
    // One blend word is split in two: 0x8000FF00 gives the colour 0x00FF00 from its low 24 bits
    // and the alpha 128/255 from its top byte, 0x80.
    EXPECT_EQ(data.colour, 0x00FF00u);
    EXPECT_FLOAT_EQ(data.alpha, 128.0f / 255.0f);
    EXPECT_EQ(data.imageIndex, 1.0f);
    EXPECT_EQ(data.imageSpeed, 0.25f);
    EXPECT_EQ(data.speedType, kLayerSpeedPerFrame);
    EXPECT_EQ(data.xScale, 1.0f);
    EXPECT_EQ(data.yScale, 1.0f);
}

TEST_F(LayerElementWriterTest, AnAssetLayerBecomesItsSpriteAndTileElements)
{
    ASSERT_TRUE(Read({AssetLayer()}));
    const SpriteElement* sprite = Only<SpriteElement>(2, kLayerElementSprite);
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(sprite->name, "graphic_tree");
    EXPECT_EQ(sprite->sprite, 4);
    EXPECT_EQ(sprite->x, 40.0f);
    EXPECT_EQ(sprite->y, -8.0f);
    EXPECT_EQ(sprite->xScale, -1.0f);
    EXPECT_EQ(sprite->yScale, 2.0f);
    // The blend 0xFF0000FF splits into colour 0x0000FF and a top byte of 255, which is alpha 1.
    EXPECT_EQ(sprite->colour, 0xFFu);
    EXPECT_EQ(sprite->alpha, 1.0f);
    EXPECT_EQ(sprite->imageSpeed, 15.0f);
    EXPECT_EQ(sprite->speedType, 0);
    EXPECT_EQ(sprite->imageIndex, 3.0f);
    EXPECT_EQ(sprite->angle, 90.0f);

    const TileElement* tile = Only<TileElement>(2, kLayerElementTile);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->visible, 1);
    EXPECT_EQ(tile->tileset, 5);
    EXPECT_EQ(tile->x, 16.0f);
    EXPECT_EQ(tile->y, 32.0f);
    EXPECT_EQ(tile->regionX, 8);
    EXPECT_EQ(tile->regionY, 4);
    EXPECT_EQ(tile->width, 8);
    EXPECT_EQ(tile->height, 6);
    EXPECT_EQ(tile->xScale, 3.0f);
    EXPECT_EQ(tile->yScale, 0.5f);
    EXPECT_EQ(tile->colour, 0xFFFFFFu);
    // The top byte of 0x40FFFFFF is 0x40, or 64, hence 64/255.
    EXPECT_FLOAT_EQ(tile->alpha, 64.0f / 255.0f);
}

TEST_F(LayerElementWriterTest, ATilemapLayerKeepsItsCellsInTheImageAndTheLiveCopyOwnsItsOwn)
{
    ASSERT_TRUE(Read({TilemapLayer()}));
    const TilemapElement* tilemap = Only<TilemapElement>(3, kLayerElementTilemap);
    ASSERT_NE(tilemap, nullptr);
    EXPECT_EQ(tilemap->tileset, 1);
    EXPECT_EQ(tilemap->width, 3);
    EXPECT_EQ(tilemap->height, 2);
    EXPECT_EQ(tilemap->tileMask, kTilemapDefaultMask);
    ASSERT_NE(tilemap->cells, nullptr);
    // The template borrows the cells from the image and makes no copy, so they are valid only as
    // long as m_image keeps its storage.
    EXPECT_TRUE(GameData_IsInImage(tilemap->cells));
    const std::vector<uint32_t> expected = TilemapLayer().cells;
    EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + 6), expected);

    RoomLayers_CopyFrom(&m_live, &m_room);
    CLayerRecord* live = RoomLayers_FindLayer(&m_live, 3);
    ASSERT_NE(live, nullptr);
    // The tilemap is the only element described for this layer, so the first one is cast without
    // checking its kind.
    const auto* copy = static_cast<const TilemapElement*>(live->elements.first);
    ASSERT_NE(copy, nullptr);
    // The copy's cells lie outside the image, so a change to the live room cannot alter the loaded
    // data, yet the values and flag bits are the same.
    EXPECT_FALSE(GameData_IsInImage(copy->cells));
    EXPECT_EQ(std::vector<uint32_t>(copy->cells, copy->cells + 6), expected);
}

TEST_F(LayerElementWriterTest, TheLiveCopyOfWrittenLayersScrollsAndAnimatesEachStep)
{
    Sprite_Init();
    const int32_t sprites = 5;
    // Five sprites are added so that the indices 2 and 4 used by the layers exist. Four frames
    // each keep the results 1.25 and 3.25 below the frame count, so no wrap-around enters the
    // sums.
    for (int32_t i = 0; i < sprites; ++i)
        Sprite_Get(Sprite_AddEmpty())->frameCount = 4;
    // The rate must be set before the animation step, because a per-second speed is divided by it.
    FrameTimer_Init(&g_GameTimer, 60.0);
    ASSERT_TRUE(Read({BackgroundLayer(), AssetLayer()}));
    RoomLayers_CopyFrom(&m_live, &m_room);
    RoomLayers_AnimateElements(&m_live);

    CLayerRecord* sky = RoomLayers_FindLayer(&m_live, 1);
    ASSERT_NE(sky, nullptr);
    // One step adds the horizontal speed to the offset: 3.0 - 0.5 = 2.5.
    EXPECT_EQ(sky->xOffset, 2.5f);
    // This speed is per frame, so it is added whole, whatever the timer's rate: 1.0 + 0.25 = 1.25.
    EXPECT_EQ(static_cast<BackgroundElement*>(sky->elements.first)->data->imageIndex, 1.25f);
    CLayerRecord* props = RoomLayers_FindLayer(&m_live, 2);
    ASSERT_NE(props, nullptr);
    const SpriteElement* tree = nullptr;
    // The layer also holds a tile, so the sprite is picked by kind and not by position. Only
    // cannot serve here, since it searches m_room and not the live copy.
    for (LayerElement* e = props->elements.first; e != nullptr; e = e->next)
    {
        if (e->kind == kLayerElementSprite)
            tree = static_cast<SpriteElement*>(e);
    }
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->imageIndex, 3.25f); // 15 per second at 60 fps
}

TEST_F(LayerElementWriterTest, ATilemapWhoseCellsDoNotFitItsSizeFailsTheBuild)
{
    GameDataRoomLayer layer = TilemapLayer();
    // Leaves five cells for a 3 x 2 map, which needs six.
    layer.cells.pop_back();
    CGameDataWriter writer;
    writer.SetHeader(GameDataHeader());
    GameDataRoom room;
    room.name = "rm_bad";
    room.layers = {layer};
    writer.SetRooms({room});
    try
    {
        // Build reports the mismatch by throwing, so the failure line below it is reached only
        // when the bad layer was accepted. The message is checked too, so that a build failing for
        // another reason does not pass.
        writer.Build();
        FAIL() << "the build should fail";
    }
    catch (const GameDataWriterError& error)
    {
        EXPECT_NE(std::string(error.what()).find("tilemap cell count is not width x height"), std::string::npos)
            << error.what();
    }
}

} // namespace
