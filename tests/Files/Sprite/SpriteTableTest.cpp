// The sprite table without game data: appended sprites, deletion, names,
// frame wrapping, run-time frames and the number helpers.
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTableInternal.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameDataServices.h"
#include "Platform/MemoryManager.h"

namespace
{

// Exercises the sprite table and the sprite object with no window open: slots and their names,
// frame entries built at run time, the service hooks, tiling and a few number helpers. The fixture
// sets the table up before each of its tests, so indices begin at 0 there, and clears both the
// sprite table and the texture-page table afterwards. Services are global and lie outside that
// clean-up, so a test that installs some puts the old ones back or removes its own. The tests of
// the number helpers need no table and use no fixture.
class SpriteTableTest : public ::testing::Test
{
  protected:
    void SetUp() override { Sprite_Init(); }
    void TearDown() override
    {
        // A sprite can own registered texture-page entries, so the sprites are shut down while the
        // entry table is still in place.
        Sprite_Shutdown();
        TPE_ResetTable();
    }
};

TEST_F(SpriteTableTest, AppendedSpritesAreNamedByIndexAndDeletionLeavesAHole)
{
    // Eleven appends take the index to 10, so the generated name is also checked with two digits.
    for (int32_t i = 0; i < 11; i++)
        ASSERT_EQ(Sprite_AddEmpty(), i);
    EXPECT_STREQ(Sprite_GetName(10), "__newsprite10");
    EXPECT_EQ(Sprite_Lookup("__newsprite10"), 10);
    EXPECT_EQ(Sprite_Get(10)->index, 10);
    // EXPECT_EQ on C strings compares addresses, unlike EXPECT_STREQ above: the sprite and the
    // table share one string.
    EXPECT_EQ(Sprite_Get(10)->name, Sprite_GetName(10));

    EXPECT_EQ(Sprite_Delete(3), 1);
    // The result tells whether a sprite was removed: the hole gives 0, and so do -1 and 11, the
    // first index past the eleven slots.
    EXPECT_EQ(Sprite_Delete(3), 0);
    EXPECT_EQ(Sprite_Delete(-1), 0);
    EXPECT_EQ(Sprite_Delete(11), 0);
    // The hole still counts as a slot, so the count stays 11 while the used count drops to 10.
    EXPECT_EQ(Sprite_Count(), 11);
    EXPECT_EQ(Sprite_CountUsed(), 10);
    EXPECT_FALSE(Sprite_IsValid(3));
    EXPECT_EQ(Sprite_Get(3), nullptr);
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
    EXPECT_EQ(Sprite_Lookup("__newsprite3"), -1);
    // Appending does not fill the hole at 3, so an old index does not come to mean a new sprite.
    EXPECT_EQ(Sprite_AddEmpty(), 11);
    EXPECT_EQ(Sprite_Lookup(nullptr), -1);
    EXPECT_EQ(Sprite_Get(-1), nullptr);
}

// Two slots of one name (the name finds the later one): deleting the earlier
// slot leaves the later one findable; deleting that one takes the name away.
TEST_F(SpriteTableTest, DeletingASlotKeepsAnotherSlotOfTheSameNameFindable)
{
    ASSERT_TRUE(Sprite_ResizeForLoad(3));
    // The test does not delete these sprites: a slot takes over the sprite it is given.
    Sprite_SetLoaded(0, new CSprite(), "spr_twin");
    Sprite_SetLoaded(1, new CSprite(), "spr_twin");
    Sprite_SetLoaded(2, new CSprite(), "spr_other");
    ASSERT_EQ(Sprite_Lookup("spr_twin"), 1);

    EXPECT_EQ(Sprite_Delete(0), 1);
    EXPECT_EQ(Sprite_Lookup("spr_twin"), 1);
    EXPECT_EQ(Sprite_Lookup("spr_other"), 2);
    EXPECT_EQ(Sprite_Delete(1), 1);
    EXPECT_EQ(Sprite_Lookup("spr_twin"), -1);
    EXPECT_EQ(Sprite_Lookup("spr_other"), 2);
}

// Deleting every sprite takes the names with them (a leak check at exit
// catches a name left behind), and the table starts again from index 0.
TEST_F(SpriteTableTest, DeleteAllEmptiesTheTableWithItsNames)
{
    for (int32_t i = 0; i < 3; i++)
        ASSERT_EQ(Sprite_AddEmpty(), i);
    Sprite_DeleteAll();
    EXPECT_EQ(Sprite_Count(), 0);
    // Checked while the table is empty: the next sprites get the same generated names again, and a
    // leftover could then pass for a new one.
    EXPECT_EQ(Sprite_Lookup("__newsprite1"), -1);
    EXPECT_EQ(Sprite_AddEmpty(), 0);
    EXPECT_EQ(Sprite_Lookup("__newsprite0"), 0);
}

TEST_F(SpriteTableTest, ANewSpriteHasTheResetState)
{
    const CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->width, 1);
    EXPECT_EQ(sprite->height, 1);
    EXPECT_TRUE(sprite->transparent);
    EXPECT_TRUE(sprite->preload);
    EXPECT_TRUE(sprite->precise);
    EXPECT_FALSE(sprite->smooth);
    EXPECT_TRUE(sprite->separateMasks);
    EXPECT_EQ(sprite->playbackSpeed, 30.0f);
    EXPECT_EQ(sprite->frameCount, 0);
    // With no frames there is nothing to wrap the index into, so the result is -1 and not a
    // handle.
    EXPECT_EQ(sprite->GetFrameTexture(0), -1);
}

TEST_F(SpriteTableTest, RunTimeFramesGetOwnedEntriesNamedByHandles)
{
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    sprite->bitmapCount = 2;
    // The sprite takes over this array and the bitmaps in it, so they come from the memory manager
    // and the test does not free them.
    sprite->bitmaps = static_cast<SpriteBitmap**>(ZK_ALLOC_ZEROED(2 * sizeof(SpriteBitmap*)));
    for (int i = 0; i < 2; i++)
    {
        sprite->bitmaps[i] = static_cast<SpriteBitmap*>(ZK_ALLOC_ZEROED(sizeof(SpriteBitmap)));
        // The widths differ, 4 and 5, so that the entry of frame 1 can be told from that of frame
        // 0.
        sprite->bitmaps[i]->width = 4 + i;
        sprite->bitmaps[i]->height = 3;
    }
    sprite->frameCount = 2;
    // No graphics here: textures stay -1 and the entries carry it.
    sprite->BuildFrameEntries();
    ASSERT_TRUE(sprite->framesOwned);
    ASSERT_EQ(sprite->ownedEntryCount, 2);
    EXPECT_EQ(sprite->frames[1]->frameWidth, 5);
    EXPECT_EQ(sprite->frames[1]->drawnHeight, 3);
    // Frame -1 of 2 wraps to frame 1. The value is a handle to the entry, which TPE_FromHandle
    // turns back into its pointer.
    const int64_t handle = sprite->GetFrameTexture(-1);
    ASSERT_TRUE(TPE_IsHandleValue(handle));
    EXPECT_EQ(TPE_FromHandle(handle), sprite->frames[1]);
    EXPECT_EQ(TPE_RegisteredCount(), 2);
    sprite->Clear();
    // The handles die with the entries.
    EXPECT_EQ(TPE_FromHandle(handle), nullptr);
    EXPECT_EQ(TPE_RegisteredCount(), 0);
}

TEST_F(SpriteTableTest, TheWiringSetsTheTableResetAndTheInstanceHooks)
{
    // These are copies, not references, so they keep the old hooks while the wiring replaces the
    // global ones.
    const GameDataTableServices savedTables = GameData_TableServices();
    const InstanceLoopServices savedLoop = InstanceLoop_Services();
    const InstanceVariableServices savedVariables = InstanceVariables_Services();
    Wire_GameDataTableServices();
    Wire_InstanceLoopServices();
    Wire_InstanceVariableServices();
    EXPECT_EQ(GameData_TableServices().resetSprites, &Sprite_Init);
    ASSERT_NE(InstanceLoop_Services().spriteName, nullptr);
    ASSERT_NE(InstanceLoop_Services().spriteShape, nullptr);
    const int32_t index = Sprite_AddEmpty();
    EXPECT_STREQ(InstanceLoop_Services().spriteName(index), "__newsprite0");
    // Past the end the hook gives null, where Sprite_GetName would give "<undefined>".
    EXPECT_EQ(InstanceLoop_Services().spriteName(index + 1), nullptr);
    InstanceSpriteShape shape = {};
    EXPECT_TRUE(InstanceLoop_Services().spriteShape(index, &shape));
    EXPECT_FALSE(InstanceLoop_Services().spriteShape(-1, &shape));

    // sprite_width, sprite_xoffset, image_number and the rest read the sprite
    // through the instance-variable hook.
    ASSERT_NE(InstanceVariables_Services().describeSprite, nullptr);
    CSprite* sprite = Sprite_Get(index);
    // Five different values, one of them negative, so that swapped fields or a lost sign show up
    // below.
    sprite->width = 12;
    sprite->height = 24;
    sprite->xOrigin = 6;
    sprite->yOrigin = -3;
    sprite->frameCount = 2;
    BuiltinSpriteInfo info = {};
    ASSERT_TRUE(InstanceVariables_Services().describeSprite(index, &info));
    EXPECT_EQ(info.width, 12);
    EXPECT_EQ(info.height, 24);
    EXPECT_EQ(info.xOrigin, 6);
    EXPECT_EQ(info.yOrigin, -3);
    EXPECT_EQ(info.frameCount, 2);
    EXPECT_FALSE(info.skeletal);
    EXPECT_FALSE(InstanceVariables_Services().describeSprite(-1, &info));
    EXPECT_FALSE(InstanceVariables_Services().describeSprite(index + 1, &info));
    GameData_SetTableServices(&savedTables);
    InstanceLoop_SetServices(&savedLoop);
    InstanceVariables_SetServices(&savedVariables);
}

// A 10 x 10 vector sprite, origin 0, tiled horizontally over 0..100 from
// x = 5: 11 columns from x = -5, one row at y.
TEST_F(SpriteTableTest, VectorSpritesAreTiledHereThroughTheVectorDrawer)
{
    // Static, because the hook is a lambda without captures and can reach a local only if it is
    // static. It outlives the test, hence the clear.
    static std::vector<std::pair<float, float>> s_tiles;
    s_tiles.clear();
    SpriteServices services = {};
    services.drawVector = [](CSprite*, int32_t, uint32_t, float, float, float x, float y, float, float, float, float)
    {
        s_tiles.emplace_back(x, y);
        return true;
    };
    Sprite_SetServices(&services);
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    sprite->spriteType = kSpriteTypeVector;
    sprite->vector = true;
    sprite->width = 10;
    sprite->height = 10;
    sprite->frameCount = 1;
    sprite->DrawTiled(0, true, false, 0xFFFFFF, 5, 7, 1, 1, 0, 0, 100, 100, 1);
    ASSERT_EQ(s_tiles.size(), 11u);
    // Stepping back one width from 5 gives -5, which still covers 0; ten steps of 10 then reach
    // 95, and 105 would lie past 100.
    EXPECT_EQ(s_tiles[0], std::make_pair(-5.0f, 7.0f));
    EXPECT_EQ(s_tiles[10], std::make_pair(95.0f, 7.0f));
    s_tiles.clear();
    // At x scale 0 a tile is 10 x 0 = 0 wide, and stepping by that would never cross the area.
    sprite->DrawTiled(0, true, true, 0xFFFFFF, 5, 7, 0, 1, 0, 0, 100, 100, 1);
    EXPECT_TRUE(s_tiles.empty()) << "a zero scale draws nothing";
    sprite->DrawStretched(0, 0xFFFFFF, 1, 2, 20, 5, 1);
    ASSERT_EQ(s_tiles.size(), 1u);
    Sprite_SetServices(nullptr);
    // The sprite was only marked as a vector and holds no vector data, so it is a bitmap sprite
    // again before the table frees it.
    sprite->spriteType = kSpriteTypeBitmap;
}

TEST(SpriteNumbers, PositiveFmodWrapsIntoTheRange)
{
    // A negative remainder is moved up by one divisor: -0.5 + 4 = 3.5.
    EXPECT_FLOAT_EQ(PositiveFmod(-0.5f, 4.0f), 3.5f);
    // A zero divisor returns the value unchanged, where a plain fmod would give NaN.
    EXPECT_FLOAT_EQ(PositiveFmod(7.0f, 0.0f), 7.0f);
    EXPECT_FLOAT_EQ(PositiveFmod(9.0f, 4.0f), 1.0f);
    // An exact negative multiple gives 0, not 4: the upper end is outside the range.
    EXPECT_FLOAT_EQ(PositiveFmod(-8.0f, 4.0f), 0.0f);
}

TEST(SpriteNumbers, ColourHelpers)
{
    EXPECT_EQ(Colour_SetAlpha(0xAB123456u, 0x80), 0x80123456u);
    EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
    // Each channel rounds to the nearest: 255 x 0.75 = 191.25 gives 0xBF, and 255 x 0.25 = 63.75
    // gives 0x40.
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0xFF0000, 0.25f), 0x4000BFu);
    // The top byte is dropped even when both colours carry the same one.
    EXPECT_EQ(Colour_Lerp(0xFF123456u, 0xFF123456u, 1.0f), 0x123456u);
}

} // namespace
