// Run-time sprite editing on a real GL context: duplicates of game-data
// sprites read back from their page (trimmed, scaled-down and overhanging
// entries), merging, alpha from another sprite, assigning with nine-slice
// settings, and frame bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTableInternal.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Sprite/RuntimeSpriteFrames.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

// After the writer: the X11 headers define None.
#include "support/GameDataChunkAt.h"
#include "support/GraphicsTestContext.h"
#include "support/RuntimeErrorOf.h"
#include "support/TestRootContainer.h"

namespace
{
using namespace runtimesprites;

constexpr int kContextSize = 32;
// Opaque greys whose colour channels are 0x1E (30) and 0xC8 (200). The alpha test finds the same
// bytes again as the alpha of its target texels.
constexpr uint32_t kGrey30 = 0xFF1E1E1Eu;
constexpr uint32_t kGrey200 = 0xFFC8C8C8u;

// The 8 x 2 page: a 2 x 2 block (red, green / blue, white) at (0, 0), clear
// texels at x 2..3, yellow at x 4..7.
constexpr int kPageWidth = 8;
constexpr int kPageHeight = 2;
// Row-major, one source line per page row: 8 x 2 gives 16 texels, and texel (x, y) is element y *
// 8 + x.
Texels PageTexels()
{
    return {kRed,  kGreen, kClear, kClear, kYellow, kYellow, kYellow, kYellow,
            kBlue, kWhite, kClear, kClear, kYellow, kYellow, kYellow, kYellow};
}

// One row serves twice: Load writes it as a page entry plus a sprite of the same name, and the
// duplicate test compares the copy against it. The name is the key for both lookups, so it has to
// be unique in the table.
struct EntryCase
{
    const char* name;
    // x to height is the region stored on the page, the offsets place it within the frame,
    // drawnWidth and drawnHeight are the size it covers there, and frameWidth and frameHeight are
    // the whole frame.
    int16_t x, y, width, height, xOffset, yOffset, drawnWidth, drawnHeight, frameWidth, frameHeight;
    // The bitmap a duplicate holds (its entry is drawn at the frame's size).
    int32_t bitmapWidth, bitmapHeight;
    // Expected copy, row by row, with bitmapWidth * bitmapHeight elements.
    Texels texels;
};

// In the overhang row a region 4 wide starts at column 1 of a frame 3 wide, so just its first two
// columns fit. Each expected row is therefore one clear texel followed by two yellow ones.
const EntryCase kEntries[] = {
    {"block", 0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 2, 2, {kRed, kGreen, kBlue, kWhite}},
    // Trimmed: the stored region lies at (1, 1) of a 4 x 3 frame.
    {"trimmed",
     0,
     0,
     2,
     2,
     1,
     1,
     2,
     2,
     4,
     3,
     4,
     3,
     {kClear, kClear, kClear, kClear, kClear, kRed, kGreen, kClear, kClear, kBlue, kWhite, kClear}},
    // Stored on a page at half scale: read back at that scale, drawn at full size.
    {"half", 0, 0, 2, 2, 0, 0, 4, 4, 4, 4, 2, 2, {kRed, kGreen, kBlue, kWhite}},
    // The region passes the frame's right edge: only what fits is kept.
    {"overhang", 4, 0, 4, 2, 1, 0, 4, 2, 3, 2, 3, 2, {kClear, kYellow, kYellow, kClear, kYellow, kYellow}},
};

// One GL context is shared by the whole suite, while the page, the entries and the sprites are
// loaded afresh for each test, so a test may change or delete sprites freely.
class SpriteEditTest : public ::testing::Test
{
  protected:
    // The result is only stored here. SetUp asserts it, so a context that cannot start is reported
    // with its error text by each test.
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kContextSize, kContextSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    // The entry and sprite tables are emptied before Load, so the indices and names that a test
    // looks up come from this load alone.
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        Sprite_SetServices(nullptr);
        TPE_ResetTable();
        Sprite_Init();
        // A fatal assertion inside Load returns from Load only. This wrapper ends SetUp as well,
        // and googletest then skips the test body instead of running it on half-loaded data.
        ASSERT_NO_FATAL_FAILURE(Load());
    }

    void TearDown() override
    {
        // Sprites go first, while the page textures and the entries their frames point at still
        // exist. The global image pointer is cleared because it refers to m_image, which dies with
        // the fixture.
        Sprite_Init();
        GameData_FreeTextures();
        g_GameDataImage = {nullptr, 0};
        TPE_ResetTable();
    }

    // The page, one entry and one data sprite per row of kEntries.
    void Load()
    {
        const Texels page = PageTexels();
        std::vector<uint8_t> png;
        ASSERT_TRUE(GameDataPng_EncodeWords(page.data(), kPageWidth, kPageHeight, &png));
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.AddTexturePage({0, 0, png});
        GameDataSprites sprites;
        for (const EntryCase& row : kEntries)
        {
            writer.AddTexturePageEntry({row.name, row.x, row.y, row.width, row.height, row.xOffset, row.yOffset,
                                        row.drawnWidth, row.drawnHeight, row.frameWidth, row.frameHeight, 0});
            GameDataSprite sprite;
            sprite.name = row.name;
            sprite.width = row.frameWidth;
            sprite.height = row.frameHeight;
            // Box edges are inclusive: a frame 4 wide has columns 0 to 3, so its right edge is 3.
            sprite.bboxRight = row.frameWidth - 1;
            sprite.bboxBottom = row.frameHeight - 1;
            // The frame is given by its entry's name, which ties the sprite to the page entry
            // added just above.
            sprite.frames = {row.name};
            sprites.push_back(sprite);
        }
        writer.SetSprites(sprites);
        // Kept in a member because the loaded entries and sprites refer to bytes of this image. It
        // must not be rebuilt or moved while a test runs.
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        // The real texture services are needed just for the page load below, since the duplicates
        // are read back from an actual GL texture.
        Wire_GameDataTextureServices();
        // The order matters: entries are remembered first so that the page load can give them
        // their texture, and sprites come last because their frames refer to those entries.
        GameData_RememberTexturePageEntries(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TPAG")));
        const bool pages = GameData_LoadTextures(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TXTR")));
        // Done before the result is asserted: ASSERT_TRUE returns at once on failure and would
        // leave the services installed for later tests.
        GameData_SetTextureServices(nullptr);
        ASSERT_TRUE(pages);
        ASSERT_TRUE(Sprite_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("SPRT"))));
    }

    static CSprite* Named(const char* name) { return Sprite_Get(Sprite_Lookup(name)); }

    std::vector<uint8_t> m_image;
    static TestGraphics* s_gl;
    static bool s_started;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TestGraphics* SpriteEditTest::s_gl = nullptr;
bool SpriteEditTest::s_started = false;

// Runs each row of kEntries through Sprite_Duplicate and checks three things: the pixels read
// back, the entry made for them, and that the source sprite was not altered.
TEST_F(SpriteEditTest, DuplicateOfADataSpriteOwnsTheFramePixelsOfItsPage)
{
    for (const EntryCase& row : kEntries)
    {
        SCOPED_TRACE(row.name);
        const int32_t copy = Sprite_Duplicate(Sprite_Lookup(row.name));
        ASSERT_GE(copy, 0);
        const CSprite* duplicate = Sprite_Get(copy);
        ASSERT_EQ(duplicate->bitmapCount, 1);
        // The bitmap has the stored scale and not the drawn one: "half" gives 2 x 2 here although
        // its frame is 4 x 4.
        EXPECT_EQ(duplicate->bitmaps[0]->width, row.bitmapWidth);
        EXPECT_EQ(duplicate->bitmaps[0]->height, row.bitmapHeight);
        EXPECT_EQ(FrameTexels(copy, 0), row.texels);
        // Its own entry and texture, drawn at the data frame's size.
        ASSERT_TRUE(duplicate->framesOwned);
        const TexturePageEntry* entry = duplicate->GetFrameEntry(0);
        ASSERT_NE(entry, nullptr);
        // The copy's entry covers the whole frame even for "trimmed", whose 2 x 2 region was drawn
        // at (1, 1) of 4 x 3. The trimming now lives in the bitmap as clear texels.
        EXPECT_EQ(entry->drawnWidth, row.frameWidth);
        EXPECT_EQ(entry->drawnHeight, row.frameHeight);
        EXPECT_EQ(entry->frameWidth, row.frameWidth);
        EXPECT_EQ(entry->frameHeight, row.frameHeight);
        EXPECT_NE(duplicate->GetFrameTextureId(0), -1);
        EXPECT_EQ(duplicate->index, copy);
        // The copy has a name of its own; if it kept the source's, this lookup could not tell the
        // two sprites apart.
        EXPECT_EQ(Sprite_Lookup(duplicate->name), copy);
        // The data sprite is left as it was.
        EXPECT_EQ(Named(row.name)->bitmapCount, 0);
        EXPECT_FALSE(Named(row.name)->framesOwned);
    }
}

// Merge appends the source's frames to the destination and works on bitmaps. Sprites fresh from
// the game data hold none, so both sides are duplicated first.
TEST_F(SpriteEditTest, MergeWorksIntoADuplicateAndRefusesTheDataSprite)
{
    const int32_t copy = Sprite_Duplicate(Sprite_Lookup("block"));
    const int32_t trimmed = Sprite_Duplicate(Sprite_Lookup("trimmed"));
    CSprite* duplicate = Sprite_Get(copy);
    EXPECT_EQ(RuntimeErrorOf([&] { duplicate->Merge(Sprite_Get(trimmed)); }), "<no error>");
    ASSERT_EQ(duplicate->frameCount, 2);
    // The 4 x 3 frame resized to 2 x 2, nearest neighbour: texels (0, 0),
    // (2, 0), (0, 1) and (2, 1) of it.
    EXPECT_EQ(FrameTexels(copy, 1), (Texels{kClear, kClear, kClear, kGreen}));
    // The appended frame gets an owned entry and a texture besides its bitmap; without them it
    // would count as a frame but could not be drawn.
    EXPECT_EQ(duplicate->ownedEntryCount, 2);
    EXPECT_NE(duplicate->GetFrameTextureId(1), -1);

    EXPECT_EQ(RuntimeErrorOf([&] { Named("block")->Merge(Sprite_Get(trimmed)); }),
              "sprite_merge() requires the destination sprite to have been duplicated");
    EXPECT_EQ(RuntimeErrorOf([&] { duplicate->Merge(Named("trimmed")); }),
              "sprite_merge() requires the source sprite to have been duplicated");
    // The refused calls must leave no trace: the data sprite still has its one frame and the
    // duplicate the two from the first merge.
    EXPECT_EQ(Named("block")->frameCount, 1);
    EXPECT_EQ(duplicate->frameCount, 2);
}

// Source and destination are the same object, so the number of frames to append has to be fixed
// before the first is added. Frames 0 and 1 come back as 2 and 3; following the growing count
// would never end.
TEST_F(SpriteEditTest, MergeOfASpriteIntoItselfDoublesItsFrames)
{
    const int32_t index = AddRuntimeSprite(1, 1, {{kRed}, {kGreen}});
    CSprite* sprite = Sprite_Get(index);
    sprite->Merge(sprite);
    ASSERT_EQ(sprite->frameCount, 4);
    EXPECT_EQ(FrameTexels(index, 2), Texels{kRed});
    EXPECT_EQ(FrameTexels(index, 3), Texels{kGreen});
}

// A data sprite whose automatic box read its frames back holds bitmaps but
// the game data's entries; frames added to it need entries of their own.
TEST_F(SpriteEditTest, MergeIntoADataSpriteWithReadBackFramesGivesEveryFrameAnEntry)
{
    // Reading the frames back gives the data sprite a bitmap, which is enough for Merge to accept
    // it as a destination although it was never duplicated.
    CSprite* block = Named("block");
    ASSERT_EQ(block->BuildBitmapsFromFrames(), 1);
    const int32_t other = AddRuntimeSprite(2, 2, {{kWhite, kWhite, kWhite, kWhite}});
    block->Merge(Sprite_Get(other));
    ASSERT_EQ(block->frameCount, 2);
    // Ownership covers the whole array, so frame 0 also moves from its game-data entry to an owned
    // one: two frames, two owned entries. Its pixels must survive the move, as the last check
    // shows.
    EXPECT_TRUE(block->framesOwned);
    EXPECT_EQ(block->ownedEntryCount, 2);
    EXPECT_NE(block->GetFrameEntry(1), nullptr);
    EXPECT_EQ(FrameTexels(Sprite_Lookup("block"), 0), (Texels{kRed, kGreen, kBlue, kWhite}));
}

// The source's grey level becomes the target's alpha while the colour stays: white under grey 30
// turns into 0x1EFFFFFF. Source frames are reused from the start when they run out, so target
// frame 2 takes source frame 0.
TEST_F(SpriteEditTest, AlphaFromTwoSourceFramesIntoThreeUsesZeroOneZero)
{
    const int32_t target = AddRuntimeSprite(1, 1, {{kWhite}, {kWhite}, {kWhite}});
    const int32_t source = AddRuntimeSprite(1, 1, {{kGrey30}, {kGrey200}});
    Sprite_Get(target)->SetAlphaFromSprite(Sprite_Get(source));
    EXPECT_EQ(FrameTexels(target, 0), Texels{0x1EFFFFFFu});
    EXPECT_EQ(FrameTexels(target, 1), Texels{0xC8FFFFFFu});
    EXPECT_EQ(FrameTexels(target, 2), Texels{0x1EFFFFFFu});
    // Only lowered: a white source leaves every alpha as it was.
    Sprite_Get(target)->SetAlphaFromSprite(Sprite_Get(AddRuntimeSprite(1, 1, {{kWhite}})));
    // The lower of old and new alpha wins: 0xC8 against 0xFF stays 0xC8. The source has a single
    // frame, which serves frame 1 too.
    EXPECT_EQ(FrameTexels(target, 1), Texels{0xC8FFFFFFu});
}

TEST_F(SpriteEditTest, AlphaRefusesSpritesWhoseFramesComeFromTheGameData)
{
    const int32_t runtime = AddRuntimeSprite(1, 1, {{kWhite}});
    EXPECT_EQ(RuntimeErrorOf([&] { Named("block")->SetAlphaFromSprite(Sprite_Get(runtime)); }),
              "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    EXPECT_EQ(RuntimeErrorOf([&] { Sprite_Get(runtime)->SetAlphaFromSprite(Named("block")); }),
              "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    // The second call had this sprite as its destination, and the refusal must come before any
    // texel is touched.
    EXPECT_EQ(FrameTexels(runtime, 0), Texels{kWhite});
}

TEST_F(SpriteEditTest, AssignCopiesFramesOriginAndNineSliceSettings)
{
    const int32_t source = AddRuntimeSprite(2, 1, {{kRed, kGreen}, {kBlue, kWhite}});
    CSprite* from = Sprite_Get(source);
    from->xOrigin = 1;
    auto* settings = new CNineSliceData();
    // Four different values, so that a copy which swaps two sides shows up in the checks below.
    // The tile modes equal their own index for the same reason.
    settings->left = 1;
    settings->top = 2;
    settings->right = 3;
    settings->bottom = 4;
    settings->enabled = true;
    for (int32_t mode = 0; mode < kNineSliceModeCount; mode++)
        settings->tileModes[mode] = mode;
    from->SetNineSlice(settings);
    const int32_t target = AddRuntimeSprite(1, 1, {{kYellow}});
    // Held as a string of its own, so the comparison after the assignment does not depend on the
    // storage of the sprite's name.
    const std::string targetName = Sprite_GetName(target);

    ASSERT_EQ(Sprite_Assign(target, source), 1);
    const CSprite* copy = Sprite_Get(target);
    ASSERT_EQ(copy->frameCount, 2);
    EXPECT_EQ(FrameTexels(target, 0), (Texels{kRed, kGreen}));
    EXPECT_EQ(FrameTexels(target, 1), (Texels{kBlue, kWhite}));
    // Bitmaps and nine-slice settings are deep copies. With shared pointers, editing or deleting
    // one sprite would change or break the other.
    EXPECT_NE(copy->bitmaps[0], from->bitmaps[0]);
    EXPECT_EQ(copy->xOrigin, 1);
    EXPECT_EQ(copy->ownedEntryCount, 2);
    ASSERT_NE(copy->nineSlice, nullptr);
    EXPECT_NE(copy->nineSlice, from->nineSlice);
    EXPECT_EQ(copy->nineSlice->left, 1);
    EXPECT_EQ(copy->nineSlice->bottom, 4);
    EXPECT_TRUE(copy->nineSlice->enabled);
    EXPECT_EQ(copy->nineSlice->tileModes[4], 4);
    // The copied settings are marked for a rebuild, so the target works out its slices anew.
    EXPECT_TRUE(copy->nineSlice->geometry.dirty);
    // Name and index belong to the table slot and not to the contents, so the target keeps both
    // while everything else is replaced.
    EXPECT_EQ(Sprite_GetName(target), targetName);
    EXPECT_EQ(copy->index, target);

    // A missing source or a destination outside the table: nothing.
    EXPECT_EQ(Sprite_Assign(target, Sprite_Count() + 3), 0);
    EXPECT_EQ(Sprite_Assign(Sprite_Count(), source), 0);
}

// Clearing the destination before reading the source would lose the frames here, as both are one
// sprite.
TEST_F(SpriteEditTest, AssigningASpriteToItselfKeepsIt)
{
    const int32_t index = AddRuntimeSprite(2, 1, {{kRed, kGreen}});
    ASSERT_EQ(Sprite_Assign(index, index), 1);
    ASSERT_EQ(Sprite_Get(index)->frameCount, 1);
    EXPECT_EQ(FrameTexels(index, 0), (Texels{kRed, kGreen}));
}

// Without a readable page the copy keeps referring to the data entries: it
// must do so through an array of its own, since each sprite frees its array.
TEST_F(SpriteEditTest, DuplicateWhosePageCannotBeReadKeepsAnEntryArrayOfItsOwn)
{
    // Page 999 is not a texture, so the readback has nothing to read. The entry is static because
    // sprites keep its address.
    static TexturePageEntry orphan = {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 999};
    auto* sprite = new CSprite();
    sprite->frameCount = 1;
    sprite->width = sprite->height = 2;
    sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(sizeof(TexturePageEntry*)));
    sprite->frames[0] = &orphan;
    // Reserves a slot, removes the placeholder sprite in it and puts the hand-made one at the same
    // index under a known name.
    const int32_t index = Sprite_AddEmpty();
    ASSERT_EQ(Sprite_Delete(index), 1);
    Sprite_SetLoaded(index, sprite, "orphan");

    const int32_t copy = Sprite_Duplicate(index);
    ASSERT_GE(copy, 0);
    const CSprite* duplicate = Sprite_Get(copy);
    EXPECT_EQ(duplicate->bitmapCount, 0);
    ASSERT_NE(duplicate->frames, nullptr);
    // The arrays differ but both hold the address of the one entry. Deleting the copy and then the
    // original would free the same array twice if it were shared.
    EXPECT_NE(duplicate->frames, sprite->frames);
    EXPECT_EQ(duplicate->GetFrameEntry(0), &orphan);
    EXPECT_EQ(Sprite_Delete(copy), 1);
    EXPECT_EQ(Sprite_Delete(index), 1);
}

// Covers each source GetFrameBounds can use: an entry, a bare bitmap, or nothing for a frame out
// of range.
TEST_F(SpriteEditTest, FrameBoundsByKindOfFrame)
{
    const int32_t runtime = AddRuntimeSprite(3, 2, {{kClear, kRed, kClear, kClear, kRed, kRed}});
    // Without entries the bitmap's opaque part is the frame's content.
    const int32_t bare = AddRuntimeSprite(3, 2, {{kClear, kRed, kClear, kClear, kRed, kRed}});
    Sprite_Get(bare)->DropFrameEntries();
    struct Row
    {
        const char* what;
        int32_t sprite;
        int32_t frame;
        // Left, top, right, bottom. Entries give right and bottom one past the content: offset 1
        // plus size 2 is 3 for "trimmed". The bitmap scan gives the last opaque texel instead:
        // columns 1 to 2 and rows 0 to 1 yield {1, 0, 2, 1}.
        float expected[4];
    };
    const Row rows[] = {
        {"run-time frame's own entry", runtime, 0, {0, 0, 3, 2}},
        {"opaque part of a bitmap without entries", bare, 0, {1, 0, 2, 1}},
        {"frame past the end", runtime, 1, {0, 0, 0, 0}},
        {"negative frame", runtime, -1, {0, 0, 0, 0}},
        {"trimmed data entry", Sprite_Lookup("trimmed"), 0, {1, 1, 3, 3}},
        {"untrimmed data entry", Sprite_Lookup("block"), 0, {0, 0, 2, 2}},
    };
    for (const Row& row : rows)
    {
        // The caller gets a new block of four floats and must release it with ZK_FREE. A frame out
        // of range still yields a block, filled with zeros, and not null.
        float* bounds = Sprite_Get(row.sprite)->GetFrameBounds(row.frame);
        ASSERT_NE(bounds, nullptr) << row.what;
        EXPECT_EQ(std::vector<float>(bounds, bounds + 4), std::vector<float>(row.expected, row.expected + 4))
            << row.what;
        ZK_FREE(bounds);
    }
}

} // namespace
