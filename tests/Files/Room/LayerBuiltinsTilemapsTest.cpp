// The tilemap and tile built-ins called by name through the registry: tile
// values, the index check against the tileset and both masks, cells by
// column and row and by room position (layer offset included), resizing,
// refused grid sizes, the element functions, and their messages.
#include "tests/Files/Room/LayerBuiltinsFixture.h"

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundRuntime.h"
#include "Files/Room/LayerTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The room acted on is the fixture's live room; tileset 0 has ten 16 x 8
// tiles, tileset 1 none.
class TilemapBuiltins : public LayerBuiltinsTest
{
  protected:
    // Prepares the shared state the tests rely on. The background table is cleared before anything
    // is added, so the two tilesets get the indices 0 and 1 that the tests pass as plain numbers.
    void SetUp() override
    {
        LayerBuiltinsTest::SetUp();
        Background_Clear();
        CBackgroundImage* tileset = Background_AddEmpty();
        tileset->tileWidth = kTileWidth;
        tileset->tileHeight = kTileHeight;
        tileset->tileCount = kTileCount;
        // Tileset 1 exists but has no tiles, which differs from an index such as 7 that has no
        // table entry at all.
        Background_AddEmpty()->tileCount = 0;
        // The global mask lives outside the fixture and some tests change it, so each test begins
        // from the default.
        TilemapGlobalMask = kTilemapDefaultMask;
        m_layer = RoomLayers_CreateLayer(&m_room, 100, "ground");
        ASSERT_NE(m_layer, nullptr);
    }

    // Puts back the mask and the background table, which outlive the fixture object, before the
    // base class tears down its own state.
    void TearDown() override
    {
        TilemapGlobalMask = kTilemapDefaultMask;
        Background_Clear();
        LayerBuiltinsTest::TearDown();
    }

    // A new tilemap of tileset 0 on the layer at (x, y); its id.
    double Create(int32_t width, int32_t height, double x = 0, double y = 0, double tileset = 0)
    {
        return Real(Call("layer_tilemap_create", {R(m_layer->id), R(x), R(y), R(tileset), R(width), R(height)}));
    }

    // Gives direct access to fields the built-ins check or hide, such as cells and tileMask. It
    // looks only in the live room, and the cast is right only for the id of a tilemap.
    TilemapElement* Element(double id)
    {
        return static_cast<TilemapElement*>(RoomLayers_FindElement(&m_room, int32_t(id), nullptr));
    }

    // Returns a copy of all console text since the last clear, so a test that checks one call's
    // message must empty the console first.
    std::string Printed() const { return m_console.text; }

    // Width and height differ so that a mix-up of the two axes gives a wrong cell.
    static constexpr int32_t kTileWidth = 16;
    static constexpr int32_t kTileHeight = 8;
    // Valid tile indices in tileset 0 are therefore 0 to 9, and 10 is the first one refused.
    static constexpr int32_t kTileCount = 10;
    CLayerRecord* m_layer = nullptr;
};

// ---- Tile values ---------------------------------------------------------------------------

TEST_F(TilemapBuiltins, TileValuesAreBuiltAndReadBitByBit)
{
    // The three flags are single bits, 28 for mirror, 29 for flip and 30 for rotate, well above
    // the 19 index bits (0x7FFFF).
    constexpr double kFlip = 0x20000000;
    constexpr double kMirror = 0x10000000;
    constexpr double kRotate = 0x40000000;
    // A flag is set only by a value above 0.5: exactly 0.5 clears it and 0.51 sets it. Changing
    // the index replaces the low 19 bits and keeps the flags, so 3 with flip becomes 5 with flip.
    // Emptying -1 clears those bits of 0xFFFFFFFF, leaving 0xFFF80000, which is -0x80000 as a
    // signed number. Index 0x40000 is not empty because it is the highest index bit.
    struct Case
    {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"tile_set_flip", {5, 0.5}, 5},
        {"tile_set_flip", {5 + kFlip, 0.5}, 5},
        {"tile_set_flip", {5, 0.6}, 5 + kFlip},
        {"tile_set_mirror", {7, 1}, 7 + kMirror},
        {"tile_set_mirror", {7 + kMirror, 0}, 7},
        {"tile_set_rotate", {7, 0.51}, 7 + kRotate},
        {"tile_set_rotate", {7 + kRotate, 0.5}, 7},
        {"tile_set_index", {3 + kFlip, 5}, 5 + kFlip},
        {"tile_set_index", {0, 0x80001}, 0x80001}, // above the index bits: kept as given
        {"tile_set_index", {0x7FFFF + kMirror, 0}, kMirror},
        {"tile_set_empty", {0x7FFFF + kMirror + kFlip}, kMirror + kFlip},
        {"tile_set_empty", {-1}, -0x80000}, // a built value is signed
        {"tile_get_empty", {kMirror}, 1},
        {"tile_get_empty", {0x40000}, 0},
        {"tile_get_index", {0x7FFFF + kRotate}, 0x7FFFF},
        {"tile_get_flip", {kFlip + 3}, 1},
        {"tile_get_flip", {kMirror + kRotate}, 0},
        {"tile_get_mirror", {kMirror}, 1},
        {"tile_get_mirror", {kFlip}, 0},
        {"tile_get_rotate", {kRotate}, 1},
        {"tile_get_rotate", {kFlip + kMirror}, 0},
    };
    for (const Case& c : cases)
    {
        // The argument values are made afresh for each row and live until its call has returned.
        const std::vector<RValue> args = RealArgs(c.args);
        EXPECT_EQ(Real(Call(c.name, Args(args))), c.expected) << c.name << " " << c.args[0];
    }
}

// ---- Writing and reading cells -------------------------------------------------------------

TEST_F(TilemapBuiltins, AWrittenIndexMustNameATileOfTheTilesetThroughBothMasks)
{
    const double map = Create(4, 3);
    constexpr double kRotate = 0x40000000;
    // The tile's index is combined with both masks before it is compared with the tile count, but
    // the cell receives the value as given: 12 under mask 7 passes as 4 and still reads back as
    // 12. Flags do not count towards the index, so 9 with rotate is accepted.
    struct Case
    {
        double value;
        uint32_t globalMask;
        uint32_t tileMask;
        bool written;
    } cases[] = {
        {10, kTilemapDefaultMask, kTilemapDefaultMask, false},
        {9 + kRotate, kTilemapDefaultMask, kTilemapDefaultMask, true},
        {0x7FFFF, 0, kTilemapDefaultMask, true}, // the masked index is 0
        {12, kTilemapDefaultMask, 0x7, true},    // 12 & 7 = 4
        {15, 0x8, kTilemapDefaultMask, true},    // 15 & 8 = 8
        {15, kTilemapDefaultMask, 0xF, false},
        {0x80000 + 12, kTilemapDefaultMask, kTilemapDefaultMask, false},
    };
    for (const Case& c : cases)
    {
        TilemapGlobalMask = c.globalMask;
        Element(map)->tileMask = c.tileMask;
        m_console.text.clear();
        // Resets the cell to 0, an index that passes under every mask. Without this, a refused
        // write would leave the previous row's value to be read. It must also print nothing, since
        // the console was cleared just before it.
        Call("tilemap_set", {R(map), R(0), R(1), R(1)});
        const RValue done = Call("tilemap_set", {R(map), R(c.value), R(1), R(1)});
        // Both outcomes return a boolean value, not a number, so the kind is checked apart from
        // the truth.
        EXPECT_EQ(RValue_Kind(&done), kRValueBool) << c.value;
        EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(1), R(1)})), c.written ? c.value : 0) << c.value;
        EXPECT_EQ(Printed(), c.written ? "" : "tilemap_set() - tile index outside tile set size\n") << c.value;
    }
    // A tilemap without a tileset takes any index.
    TilemapGlobalMask = kTilemapDefaultMask;
    // The table holds only tilesets 0 and 1, so there is no tile count to compare with and the
    // largest index is accepted.
    Element(map)->tileset = 5;
    EXPECT_TRUE(Call("tilemap_set", {R(map), R(0x7FFFF), R(0), R(0)}).val != 0);
    EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(0), R(0)})), 0x7FFFF);
}

TEST_F(TilemapBuiltins, CellsOutsideTheMapAreNeitherWrittenNorReadAndNothingIsLogged)
{
    const double map = Create(4, 3);
    ASSERT_TRUE(Call("tilemap_set", {R(map), R(1), R(3), R(2)}).val != 0); // the last cell
    // The cells lie just past each edge, plus one far away. Column 4 of row 0 matters most: 0 * 4
    // + 4 is 4, a real position in the 12-cell array, so each axis must be checked by itself and
    // not just the combined index.
    const int cells[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {100000, 2}};
    for (const auto& cell : cells)
    {
        const RValue done = Call("tilemap_set", {R(map), R(2), R(cell[0]), R(cell[1])});
        EXPECT_EQ(done.val, 0.0) << cell[0] << "," << cell[1];
        EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(cell[0]), R(cell[1])})), -1) << cell[0] << "," << cell[1];
    }
    EXPECT_EQ(Printed(), "");
    // The last cell still holds its 1, so none of the refused writes reached it.
    EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(3), R(2)})), 1);
}

TEST_F(TilemapBuiltins, ClearFillsEveryCellUncheckedAndCellsReadAsUnsigned)
{
    const double map = Create(3, 2);
    // Clearing skips the check against the ten tiles: all 32 bits go into every cell. Reading
    // gives 4294967295, unlike the tile value functions, whose result is signed.
    Call("tilemap_clear", {R(map), R(-1)});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(x), R(y)})), 4294967295.0) << x << "," << y;
}

// ---- Room positions ------------------------------------------------------------------------

TEST_F(TilemapBuiltins, RoomPositionsFindCellsFromTheTilemapAndLayerOffsets)
{
    // 4 x 3 cells of 16 x 8 at (100, 50): the map covers x 100..163, y 50..73.
    const double map = Create(4, 3, 100, 50);
    // Each cell holds its own position plus one, so a value read back tells which cell was found.
    // Writing the array directly bypasses the index check, which would refuse 10 to 12.
    for (int i = 0; i < 12; ++i)
        Element(map)->cells[i] = uint32_t(i + 1);
    // A cell is found by taking the map and layer offsets from the position and dividing by the
    // tile size. For (131, 58), 31 / 16 gives column 1 and 8 / 8 gives row 1. With the layer moved
    // by (-16, 8) the distances are 47 and 0, so column 2, row 0. A position just left of the map,
    // such as 99.99, must be outside; cutting -0.01 / 16 to 0 would wrongly pick the first column.
    struct Case
    {
        float layerX, layerY, x, y;
        double column, row; // -1: outside
    } cases[] = {
        {0, 0, 100, 50, 0, 0},       {0, 0, 99.99f, 50, -1, -1},
        {0, 0, 164, 50, -1, -1}, // x equal to 16 x 4 past the start: outside
        {0, 0, 163.9f, 73.9f, 3, 2}, {0, 0, 100, 74, -1, -1},
        {0, 0, 131, 58, 1, 1},       {32, 0, 131, 58, -1, -1}, // the layer moved right: left of the map
        {32, 0, 163, 58, 1, 1},                                // the cell follows the layer
        {-16, 8, 131, 58, 2, 0},
    };
    for (const Case& c : cases)
    {
        m_layer->xOffset = c.layerX;
        m_layer->yOffset = c.layerY;
        SCOPED_TRACE(std::to_string(c.layerX) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(Real(Call("tilemap_get_cell_x_at_pixel", {R(map), R(c.x), R(c.y)})), c.column);
        EXPECT_EQ(Real(Call("tilemap_get_cell_y_at_pixel", {R(map), R(c.x), R(c.y)})), c.row);
        // Rows are stored one after another, four cells each: column 3 of row 2 is position 11 and
        // holds 12.
        const double value = c.column < 0 ? -1 : c.column + c.row * 4 + 1;
        EXPECT_EQ(Real(Call("tilemap_get_at_pixel", {R(map), R(c.x), R(c.y)})), value);
        // Index 9 is the highest that tileset 0 allows, and it differs from what every cell chosen
        // by these rows held before, so the write is visible.
        const RValue done = Call("tilemap_set_at_pixel", {R(map), R(9), R(c.x), R(c.y)});
        EXPECT_EQ(done.val, c.column < 0 ? 0.0 : 1.0);
        if (c.column >= 0)
        {
            EXPECT_EQ(Element(map)->cells[int(c.column + c.row * 4)], 9u);
        }
        // Undoes the write, because a later row may read the same cell: two of them find column 1,
        // row 1.
        for (int i = 0; i < 12; ++i)
            Element(map)->cells[i] = uint32_t(i + 1);
    }
    EXPECT_EQ(Printed(), "");
    // With the offsets back at 0 the position (100, 50) is the first cell again, so the refusal
    // below can only come from the index.
    m_layer->xOffset = m_layer->yOffset = 0;
    EXPECT_EQ(Call("tilemap_set_at_pixel", {R(map), R(10), R(100), R(50)}).val, 0.0);
    EXPECT_EQ(Printed(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
}

// ---- Size -----------------------------------------------------------------------------------

TEST_F(TilemapBuiltins, ResizingKeepsTheCellsBothGridsShare)
{
    const double map = Create(4, 3);
    for (int i = 0; i < 12; ++i)
        Element(map)->cells[i] = uint32_t(i + 1);
    Call("tilemap_set_width", {R(map), R(2)});
    ASSERT_EQ(Real(Call("tilemap_get_width", {R(map)})), 2);
    // The old rows were 1 to 4, 5 to 8 and 9 to 12, and each keeps its first two columns. Copying
    // the first six values in a run would give 1 to 6 instead, so the copy must go row by row.
    const double kept[3][2] = {{1, 2}, {5, 6}, {9, 10}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(x), R(y)})), kept[y][x]) << x << "," << y;
    // The new row is filled with 0 while the old rows stay: column 1 of row 2 is still 10.
    Call("tilemap_set_height", {R(map), R(4)});
    EXPECT_EQ(Real(Call("tilemap_get_height", {R(map)})), 4);
    EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(1), R(2)})), 10);
    EXPECT_EQ(Real(Call("tilemap_get", {R(map), R(1), R(3)})), 0);
    // A negative height becomes 1 here, unlike at creation, where a negative size leaves a 0 by 0
    // map.
    Call("tilemap_set_height", {R(map), R(-5)});
    EXPECT_EQ(Real(Call("tilemap_get_height", {R(map)})), 1);
}

// Grids whose cell count cannot be held keep no cells: never a short array
// that later writes run past.
TEST_F(TilemapBuiltins, RefusedGridSizesLeaveATilemapWithoutCells)
{
    // Only this part of the message is searched for, so its numbers and other wording are free to
    // change.
    const std::string tooLarge = "larger than";
    // The limit is 4096 x 4096, or 16777216 cells, and is itself allowed. The huge sizes have
    // products beyond 32 bits, which would wrap to a small count if multiplied as int32_t.
    // Negative or zero sizes give no cells and no message, and a width of 0 keeps its height of 5.
    // The lowest int is written as a subtraction because 2147483648 does not fit an int.
    struct Case
    {
        int32_t width, height;
        double keptWidth, keptHeight;
        bool printed;
    } cases[] = {
        {100000, 100000, 0, 0, true},
        {2147483647, 2147483647, 0, 0, true},
        {-1, 5, 0, 0, false},
        {5, -2147483647 - 1, 0, 0, false},
        {0, 5, 0, 5, false},
        {4096, 4097, 0, 0, true}, // one row past the cell limit
        {4096, 4096, 4096, 4096, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        m_console.text.clear();
        const double map = Create(c.width, c.height);
        // Even a refused size yields a tilemap with a valid id; only its cells are absent.
        ASSERT_GE(map, 0);
        const bool cells = c.keptWidth > 0 && c.keptHeight > 0;
        EXPECT_EQ(Element(map)->cells != nullptr, cells);
        EXPECT_EQ(Real(Call("tilemap_get_width", {R(map)})), c.keptWidth);
        EXPECT_EQ(Real(Call("tilemap_get_height", {R(map)})), c.keptHeight);
        EXPECT_EQ(Printed().find(tooLarge) != std::string::npos, c.printed) << Printed();
        // Empties the console again so that the creation's size message does not mix with the one
        // from the write.
        m_console.text.clear();
        // Cell (3, 3) lies inside the one grid that is kept, so there the write succeeds. For the
        // others it must return false and not touch the null array; the message says 0 by 0 even
        // for the 0 by 5 map.
        EXPECT_EQ(Call("tilemap_set", {R(map), R(1), R(3), R(3)}).val, cells ? 1.0 : 0.0);
        if (!cells)
        {
            EXPECT_EQ(Printed(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        }
        // Frees the row's map before the next one, which matters for the grid of over 16 million
        // cells.
        Call("layer_tilemap_destroy", {R(map)});
    }
    // Growing an existing map past the limit drops its cells the same way.
    for (const char* grow : {"tilemap_set_width", "tilemap_set_height"})
    {
        // Growing one side of a 4 x 4 map to 100000000 asks for 400 million cells. The width reads
        // 0 afterwards even when it was the height that grew.
        const double map = Create(4, 4);
        m_console.text.clear();
        Call(grow, {R(map), R(100000000)});
        EXPECT_EQ(Element(map)->cells, nullptr) << grow;
        EXPECT_EQ(Real(Call("tilemap_get_width", {R(map)})), 0) << grow;
        EXPECT_NE(Printed().find(tooLarge), std::string::npos) << grow;
        // This cell was valid before the failed growth, so a write that still trusted the old size
        // would be caught here.
        EXPECT_EQ(Call("tilemap_set", {R(map), R(1), R(3), R(3)}).val, 0.0) << grow;
    }
}

// ---- Elements ---------------------------------------------------------------------------------

TEST_F(TilemapBuiltins, TilemapsAreMadeFoundChangedAndDestroyed)
{
    const double map = Create(4, 3, 10.5, -3);
    ASSERT_GE(map, 0);
    // The layer was created as "ground", so finding it as "GROUND" shows that layer names ignore
    // letter case.
    EXPECT_EQ(Real(Call("layer_tilemap_exists", {S("GROUND"), R(map)})), 1);
    EXPECT_EQ(Real(Call("tilemap_get_x", {R(map)})), 10.5);
    EXPECT_EQ(Real(Call("tilemap_get_y", {R(map)})), -3);
    EXPECT_EQ(Real(Call("tilemap_get_tileset", {R(map)})), 0);
    EXPECT_EQ(Real(Call("tilemap_get_tile_width", {R(map)})), kTileWidth);
    EXPECT_EQ(Real(Call("tilemap_get_tile_height", {R(map)})), kTileHeight);
    EXPECT_EQ(Real(Call("tilemap_get_mask", {R(map)})), double(kTilemapDefaultMask));
    EXPECT_EQ(Real(Call("tilemap_get_frame", {R(map)})), 0);
    Call("tilemap_x", {R(map), R(7)});
    Call("tilemap_y", {R(map), R(8)});
    // Tileset 1 has no tiles, yet it can still be assigned: the setter does not look at the tile
    // count.
    Call("tilemap_tileset", {R(map), R(1)});
    // All 32 bits must survive the trip through a double and come back unsigned, not as -1.
    Call("tilemap_set_mask", {R(map), R(4294967295.0)});
    EXPECT_EQ(Real(Call("tilemap_get_x", {R(map)})), 7);
    EXPECT_EQ(Real(Call("tilemap_get_y", {R(map)})), 8);
    EXPECT_EQ(Real(Call("tilemap_get_tileset", {R(map)})), 1);
    EXPECT_EQ(Real(Call("tilemap_get_mask", {R(map)})), 4294967295.0);
    // This changes state shared by all tilemaps; TearDown puts the default back for the next test.
    Call("tilemap_set_global_mask", {R(0x1234)});
    EXPECT_EQ(Real(Call("tilemap_get_global_mask", {})), 0x1234);

    // The layer's own tilemap carries the layer's name (any letter case).
    EXPECT_EQ(Real(Call("layer_tilemap_get_id", {R(m_layer->id)})), -1);
    // The name is written into the element directly. Until then the lookup by layer returned -1
    // although the tilemap was already on that layer, so being on it is not enough.
    Element(map)->name = "Ground";
    EXPECT_EQ(Real(Call("layer_tilemap_get_id", {S("ground")})), map);

    Call("layer_tilemap_destroy", {R(map)});
    EXPECT_EQ(Real(Call("layer_tilemap_exists", {R(m_layer->id), R(map)})), 0);
    // Once destroyed, the id behaves like an unknown one: the getter gives -1 and logs nothing.
    EXPECT_EQ(Real(Call("tilemap_get_x", {R(map)})), -1);
    EXPECT_EQ(Printed(), "");
}

TEST_F(TilemapBuiltins, ATilemapStartsAtOnceInTheLiveRoomAndWaitsInAStoredOne)
{
    EXPECT_EQ(Element(Create(2, 2))->initialised, 1);

    // The stored room's layer has the same name as the live one, so a lookup in the wrong room
    // would still succeed and be caught by the element counts below.
    CLayerRecord* stored = Layer("ground", 0, &m_stored);
    LayerTargetRoom = kStoredRoom;
    const double map = Real(Call("layer_tilemap_create", {S("ground"), R(0), R(0), R(0), R(2), R(2)}));
    // Returns the built-ins to the live room before any assertion, since a failing ASSERT leaves
    // the test at once and would keep the stored room selected.
    LayerTargetRoom = -1;
    ASSERT_GE(map, 0);
    ASSERT_EQ(stored->elements.count, 1);
    EXPECT_EQ(stored->elements.first->id, int32_t(map));
    EXPECT_EQ(stored->elements.first->initialised, 0);
    // The live layer still has only the tilemap made in the first line of this test.
    EXPECT_EQ(m_layer->elements.count, 1);
}

TEST_F(TilemapBuiltins, ElementsOfAnotherKindAreNotTilemaps)
{
    SpriteElement* sprite = Sprite("s");
    // The sprite has a valid id on the right layer, so only its kind can make the tilemap
    // functions turn it down.
    const double id = RoomLayers_AddElement(&m_room, m_layer, sprite, false);
    EXPECT_EQ(Real(Call("layer_tilemap_exists", {R(m_layer->id), R(id)})), 0);
    EXPECT_EQ(Real(Call("tilemap_get_width", {R(id)})), -1);
    EXPECT_EQ(Call("tilemap_set", {R(id), R(1), R(0), R(0)}).val, 0.0);
    // The console holds this one message, which also shows that the existence check and the width
    // getter were silent.
    EXPECT_EQ(Printed(), "tilemap_set() - couldn't find specified tilemap\n");
}

TEST_F(TilemapBuiltins, TilesetNamesComeFromTheBackgroundTable)
{
    const std::string name = Background_GetName(0);
    // If entry 0 had the placeholder name, the comparison below could pass without a real name
    // being found.
    ASSERT_NE(name, kBackgroundUndefinedName);
    RValue found = Call("tileset_get_name", {R(0)});
    EXPECT_STREQ(RValue_StringText(&found), name.c_str());
    // The returned string holds a reference that the caller must drop after the last use of its
    // text.
    RValue_DropRef(&found);
    // The table has entries 0 and 1, so these are one below it, one past its end and one far
    // beyond.
    for (double missing : {-1.0, 2.0, 99.0})
    {
        RValue none = Call("tileset_get_name", {R(missing)});
        EXPECT_STREQ(RValue_StringText(&none), "<undefined>") << missing;
        RValue_DropRef(&none);
    }
}

// ---- Messages ---------------------------------------------------------------------------------

TEST_F(TilemapBuiltins, MissingTilemapsAreLoggedOrSilentWithTheDefaultResult)
{
    // An unknown id gives the function's default, and whether it is logged varies: setting the
    // mask prints a message, reading it does not. In the draw_tile rows the first argument is a
    // tileset, so 7 is missing while 0 exists and index 10 is one past its last tile.
    struct Case
    {
        const char* name;
        std::vector<double> args;
        double result; // -1, 0 (also false)
        const char* printed;
    } cases[] = {
        {"layer_tilemap_get_id", {999}, -1, "layer_tilemap_get_id() - specified tilemap not found\n"},
        {"layer_tilemap_exists", {999, 1}, 0, "layer_tilemap_exists() - specified tilemap not found\n"},
        {"tilemap_get_frame", {999}, -1, "tilemap_get_frame() - couldn't find specified tilemap\n"},
        {"tilemap_set_mask", {999, 1}, -1, "tilemap_set_mask() - couldn't find specified tilemap\n"},
        {"tilemap_get_mask", {999}, -1, ""},
        {"tilemap_get_tile_width", {999}, -1, ""},
        {"tilemap_set", {999, 1, 0, 0}, 0, "tilemap_set() - couldn't find specified tilemap\n"},
        {"tilemap_get", {999, 0, 0}, -1, "tilemap_get() - couldn't find specified tilemap\n"},
        {"tilemap_set_at_pixel", {999, 1, 0, 0}, 0, "tilemap_set_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_get_at_pixel", {999, 0, 0}, -1, "tilemap_get_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_get_cell_x_at_pixel",
         {999, 0, 0},
         -1,
         "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_get_cell_y_at_pixel",
         {999, 0, 0},
         -1,
         "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_clear", {999, 1}, -1, ""},
        {"draw_tilemap", {999, 0, 0}, -1, "draw_tilemap() - couldn't find specified tilemap\n"},
        {"draw_tile", {7, 1, 0, 0, 0}, -1, "draw_tile() - couldn't find specified tilemap\n"},
        {"draw_tile", {0, 10, 0, 0, 0}, -1, "draw_tile() - tile index outside tile set count\n"},
        {"layer_tilemap_destroy", {999}, -1, ""},
    };
    for (const Case& c : cases)
    {
        m_console.text.clear();
        const std::vector<RValue> args = RealArgs(c.args);
        const RValue result = Call(c.name, Args(args));
        // Comparing the numeric field lets one table cover numbers and booleans, as false is held
        // as 0.
        EXPECT_EQ(result.val, c.result) << c.name;
        EXPECT_EQ(Printed(), c.printed) << c.name;
    }
}

TEST_F(TilemapBuiltins, TilemapsWithoutCellsOrTilesetRaiseTheFunctionsErrors)
{
    // The first map has a height but no cells. The second has cells but a tileset index with no
    // entry, so each error below has a single cause.
    const double empty = Create(0, 3);
    const double noTileset = Create(2, 2, 0, 0, 7);
    // These cases stop the call with an error instead of logging. Plain tilemap_set is not listed
    // for the empty map, because it only logs and returns false there, while tilemap_set_at_pixel
    // raises. Some texts end in a line break and some do not, and the exact match keeps that
    // difference.
    struct Case
    {
        const char* name;
        std::vector<double> args;
        const char* error;
    } cases[] = {
        {"layer_tilemap_create",
         {999, 0, 0, 0, 1, 1},
         "layer_tilemap_create() - could not find specified layer in current room\n"},
        {"tilemap_get", {empty, 0, 0}, "tilemap_get() - tilemap element corrupted"},
        {"tilemap_set_at_pixel", {empty, 1, 0, 0}, "tilemap_set_at_pixel() - tilemap element corrupted\n"},
        {"tilemap_get_at_pixel", {empty, 0, 0}, "tilemap_get_at_pixel() - tilemap element corrupted"},
        {"tilemap_get_cell_x_at_pixel", {empty, 0, 0}, "tilemap_get_cell_x_at_pixel() - tilemap element corrupted"},
        {"tilemap_get_cell_y_at_pixel", {empty, 0, 0}, "tilemap_get_cell_y_at_pixel() - tilemap element corrupted"},
        {"tilemap_clear", {empty, 1}, "tilemap_clear() - tilemap element corrupted"},
        {"draw_tilemap", {empty, 0, 0}, "draw_tilemap() - tilemap element corrupted"},
        {"tilemap_get_tile_width", {noTileset}, "tilemap_get_tile_width() - could not find tileset for this map"},
        {"tilemap_get_tile_height", {noTileset}, "tilemap_get_tile_height() - could not find tileset for this map"},
        {"tilemap_set_at_pixel",
         {noTileset, 1, 0, 0},
         "tilemap_set_at_pixel() - could not find tileset for this map\n"},
        {"tilemap_get_at_pixel", {noTileset, 0, 0}, "tilemap_get_at_pixel() - could not find tileset for this map"},
        {"tilemap_get_cell_x_at_pixel",
         {noTileset, 0, 0},
         "tilemap_get_cell_x_at_pixel() - could not find tileset for this map"},
        {"tilemap_get_cell_y_at_pixel",
         {noTileset, 0, 0},
         "tilemap_get_cell_y_at_pixel() - could not find tileset for this map"},
    };
    for (const Case& c : cases)
    {
        const std::vector<RValue> args = RealArgs(c.args);
        // The call is wrapped in a lambda so that the helper can run it and hand back the error
        // text. The lambda refers to this row's arguments and must run before they go out of
        // scope.
        EXPECT_EQ(RuntimeErrorOf([&] { Call(c.name, Args(args)); }), c.error) << c.name;
    }
}

TEST_F(TilemapBuiltins, AWrongArgumentCountRaisesTheFunctionsOwnMessage)
{
    // Each count is one short of what the function takes. The texts are exact: tilemap_set's ends
    // in a line break, and the tile_get functions name themselves with a tilemap_ prefix that is
    // not part of the name they are called by.
    const CountCase cases[] = {
        {"layer_tilemap_get_id", 0, "layer_tilemap_get_id() - wrong number of arguments"},
        {"layer_tilemap_exists", 1, "layer_tilemap_exists() - wrong number of arguments"},
        {"layer_tilemap_create", 5, "layer_tilemap_create() - wrong number of arguments"},
        {"layer_tilemap_destroy", 0, "layer_tilemap_destroy() - wrong number of arguments"},
        {"tilemap_tileset", 1, "tilemap_tileset() - wrong number of arguments"},
        {"tilemap_x", 1, "tilemap_x() - wrong number of arguments"},
        {"tilemap_y", 1, "tilemap_y() - wrong number of arguments"},
        {"tilemap_set", 3, "tilemap_set() - wrong number of arguments\n"},
        {"tilemap_set_at_pixel", 3, "tilemap_set_at_pixel() - wrong number of arguments"},
        {"tileset_get_name", 0, "tileset_get_name() - wrong number of arguments"},
        {"tilemap_get_tileset", 0, "tilemap_get_tileset() - wrong number of arguments"},
        {"tilemap_get_tile_width", 0, "tilemap_get_tile_width() - wrong number of arguments"},
        {"tilemap_get_tile_height", 0, "tilemap_get_tile_height() - wrong number of arguments"},
        {"tilemap_get_width", 0, "tilemap_get_width() - wrong number of arguments"},
        {"tilemap_get_height", 0, "tilemap_get_height() - wrong number of arguments"},
        {"tilemap_set_width", 1, "tilemap_set_width() - wrong number of arguments"},
        {"tilemap_set_height", 1, "tilemap_set_height() - wrong number of arguments"},
        {"tilemap_get_x", 0, "tilemap_get_x() - wrong number of arguments"},
        {"tilemap_get_y", 0, "tilemap_get_y() - wrong number of arguments"},
        {"tilemap_get", 2, "tilemap_get() - wrong number of arguments"},
        {"tilemap_get_at_pixel", 2, "tilemap_get_at_pixel() - wrong number of arguments"},
        {"tilemap_get_cell_x_at_pixel", 2, "tilemap_get_cell_x_at_pixel() - wrong number of arguments"},
        {"tilemap_get_cell_y_at_pixel", 2, "tilemap_get_cell_y_at_pixel() - wrong number of arguments"},
        {"tilemap_clear", 1, "tilemap_clear() - wrong number of arguments"},
        {"draw_tilemap", 2, "draw_tilemap() - wrong number of arguments"},
        {"draw_tile", 4, "draw_tile() - wrong number of arguments"},
        {"tilemap_set_global_mask", 0, "tilemap_set_global_mask() - wrong number of arguments"},
        {"tilemap_set_mask", 1, "tilemap_set_mask() - wrong number of arguments"},
        {"tilemap_get_mask", 0, "tilemap_get_mask() - wrong number of arguments"},
        {"tilemap_get_frame", 0, "tilemap_get_frame() - wrong number of arguments"},
        {"tile_set_empty", 0, "tile_set_empty() - wrong number of arguments"},
        {"tile_set_index", 1, "tile_set_index() - wrong number of arguments"},
        {"tile_set_flip", 1, "tile_set_flip() - wrong number of arguments"},
        {"tile_set_mirror", 1, "tile_set_mirror() - wrong number of arguments"},
        {"tile_set_rotate", 1, "tile_set_rotate() - wrong number of arguments"},
        {"tile_get_empty", 0, "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_get_index", 0, "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_flip", 0, "tilemap_tile_get_flip() - wrong number of arguments"},
        {"tile_get_mirror", 0, "tilemap_tile_get_mirror() - wrong number of arguments"},
        {"tile_get_rotate", 0, "tilemap_tile_get_rotate() - wrong number of arguments"},
    };
    ExpectCountMessages(cases);
    // The global mask's reader does not look at the count.
    EXPECT_EQ(Real(Call("tilemap_get_global_mask", {R(1), R(2)})), double(kTilemapDefaultMask));
}
