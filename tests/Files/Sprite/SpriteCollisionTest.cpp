// The collision operations on sprite records (packed masks of data sprites,
// masks and boxes rebuilt from run-time frames) and the instance bounding box
// fed by the sprite-shape hooks.
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Run/Wiring.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Alpha is the top byte of the word and the colour bytes stay zero, since the masks built here are
// judged by alpha. The half value has alpha 0x80.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kHalf = 0x80000000u;
constexpr uint32_t kClear = 0x00000000u;

// '#' opaque, '+' half alpha, anything else transparent.
SpriteBitmap* NewBitmap(const std::vector<std::string>& rows)
{
    // Width comes from the first row, so there must be at least one row and all rows must be
    // equally long. A longer row would make the running pixel pointer write past the allocation.
    auto* b = static_cast<SpriteBitmap*>(ZK_ALLOC_ZEROED(sizeof(SpriteBitmap)));
    b->width = int32_t(rows[0].size());
    b->height = int32_t(rows.size());
    b->pixels = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(b->width) * size_t(b->height) * 4));
    auto* px = reinterpret_cast<uint32_t*>(b->pixels);
    for (const std::string& row : rows)
        for (char c : row)
            *px++ = c == '#' ? kOpaque : c == '+' ? kHalf : kClear;
    return b;
}

// Gives the sprite run-time frames made from text.
void SetFrames(CSprite* s, const std::vector<std::vector<std::string>>& frames)
{
    // The first frame sets the size for all of them. No masks, bounds or frame entries are built
    // here, so each test decides which operation derives them from the bitmaps.
    s->width = int32_t(frames[0][0].size());
    s->height = int32_t(frames[0].size());
    s->frameCount = int32_t(frames.size());
    s->bitmapCount = s->frameCount;
    s->bitmaps = static_cast<SpriteBitmap**>(ZK_ALLOC_ZEROED(sizeof(SpriteBitmap*) * frames.size()));
    for (size_t i = 0; i < frames.size(); ++i)
        s->bitmaps[i] = NewBitmap(frames[i]);
}

// Reads an unpacked mask, which holds one element per pixel in rows of the sprite's width. The
// masks must already be unpacked, as there is no check for that here.
std::vector<std::string> MaskRows(const CSprite& s, int32_t frame)
{
    const SpriteMask& m = s.unpackedMasks[frame];
    std::vector<std::string> rows;
    for (int32_t y = 0; y < s.height; ++y)
    {
        std::string row;
        for (int32_t x = 0; x < s.width; ++x)
            row += m.pixels[y * s.width + x] != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::vector<float> Box(const CSprite& s)
{
    return {s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom};
}

// Much larger than any sprite here, so a point or line query is decided by the mask and not by the
// box.
const SpriteBox kWide{-100, -100, 100, 100};
} // namespace

// ---- Data sprites: packed masks -------------------------------------------------------------

TEST(SpriteCollisionMasks, OneSharedPackedMaskServesEveryFrame)
{
    CSprite s;
    s.width = 8;
    s.height = 2;
    s.frameCount = 4;
    // One byte per row of eight pixels, with the highest bit as the leftmost pixel: 0x40 is binary
    // 01000000, which sets x = 1 in row 0.
    const uint8_t packed[] = {0x40, 0x00}; // pixel (1, 0)
    s.packedMasks = packed;
    s.packedMaskCount = 1;
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        // With one mask for four frames, frames 1 to 3 have to fall back to mask 0 instead of
        // indexing past the end.
        EXPECT_EQ(s.MaskContainsPoint(frame, kWide, 0, 1, 1, 0, 0, 1, 0), 1) << frame;
        EXPECT_EQ(s.MaskContainsPoint(frame, kWide, 0, 1, 1, 0, 0, 0, 0), 0) << frame;
    }
    // Nothing unpacked the mask explicitly; the first query did so on demand.
    EXPECT_TRUE(s.masksUnpacked);
    EXPECT_FALSE(s.separateMasks);
    EXPECT_EQ(s.unpackedMaskCount, 1);
    // The array is declared after the sprite and so goes out of scope before it. Clearing the
    // pointer keeps the sprite's destructor from seeing dead storage.
    s.packedMasks = nullptr;
}

TEST(SpriteCollisionMasks, DataSpriteDropsItsMasksAndUnpacksThemAgain)
{
    CSprite s;
    s.width = 8;
    s.height = 1;
    s.frameCount = 1;
    const uint8_t packed[] = {0x80};
    TexturePageEntry* entries[1] = {nullptr};
    s.frames = entries; // the game data's, not owned
    s.packedMasks = packed;
    s.packedMaskCount = 1;
    // Unpacked first, so that the call below has something to drop.
    s.EnsureMasks();
    ASSERT_TRUE(s.masksUnpacked);
    // On a sprite built from game data this call discards the unpacked masks and ignores its other
    // arguments, so the requested full-image mode is not taken over.
    s.SetCollisionMask(true, kBBoxModeFullImage, 0, 0, 0, 0, kMaskKindRectangle, 0);
    EXPECT_FALSE(s.masksUnpacked);
    EXPECT_EQ(s.bboxMode, kBBoxModeAutomatic); // untouched
    // The query unpacks the packed byte again. 0x80 sets the leftmost pixel, so x = 0 hits and x =
    // 1 misses.
    EXPECT_EQ(s.MaskContainsPoint(0, kWide, 0, 1, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(s.MaskContainsPoint(0, kWide, 0, 1, 1, 0, 0, 1, 0), 0);
    // Both pointers refer to local arrays and are cleared before the sprite is destroyed.
    s.frames = nullptr;
    s.packedMasks = nullptr;
}

TEST(SpriteCollisionMasks, NoMaskDataAnswersSolid)
{
    CSprite s;
    s.width = 4;
    s.height = 4;
    s.frameCount = 1;
    // The point (-1, 2) lies outside the 4 x 4 image but inside the wide box. Without mask data
    // the answer is still a hit, so the sprite's own size is not consulted.
    EXPECT_EQ(s.MaskContainsPoint(0, kWide, 0, 1, 1, 0, 0, -1, 2), 1);
    EXPECT_EQ(s.MaskIntersectsLine(0, kWide, 0, 1, 1, 0, 0, 0, 0, 3, 3), 1);
}

// ---- Run-time sprites: sprite_collision_mask ----------------------------------------------------

TEST(SpriteCollisionMasks, SharedMasksMergeFrameZeroIntoEveryFrame)
{
    CSprite s;
    // Each frame has one opaque pixel at a different place, so a merged mask shows which frames
    // went into it.
    SetFrames(&s, {{"#..", "..."}, {"...", ".#."}, {"...", "..#"}});
    s.SetCollisionMask(false, kBBoxModeFullImage, 0, 0, 0, 0, kMaskKindPrecise, 0);
    ASSERT_TRUE(s.masksUnpacked);
    // Shared does not mean a single mask here: unlike a packed mask, which can serve all frames,
    // the run-time build makes one per frame.
    ASSERT_EQ(s.unpackedMaskCount, 3);
    EXPECT_FALSE(s.separateMasks);
    EXPECT_EQ(MaskRows(s, 0), (std::vector<std::string>{"#..", "..."}));
    // Frame 1 keeps its own pixel in the lower row and gains the top left one from frame 0. Frame
    // 2's pixel is absent, so the merge runs from frame 0 to the others and not between all of
    // them.
    EXPECT_EQ(MaskRows(s, 1), (std::vector<std::string>{"#..", ".#."}));
    EXPECT_EQ(MaskRows(s, 2), (std::vector<std::string>{"#..", "..#"}));

    // Separate masks are rebuilt from the bitmaps, not from the merged masks, so frame 0's pixel
    // disappears from frame 2 again.
    s.SetCollisionMask(true, kBBoxModeFullImage, 0, 0, 0, 0, kMaskKindPrecise, 0);
    EXPECT_EQ(MaskRows(s, 2), (std::vector<std::string>{"...", "..#"}));
}

TEST(SpriteCollisionMasks, BoxByMode)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> frame;
        int32_t mode;
        SpriteBox manual;
        uint32_t tolerance;
        std::vector<float> expected;
    };
    // The half transparent pixel is at (1, 1), the opaque ones at (2, 1) and (2, 2). The half
    // pixel alone decides whether the left edge is 1 or 2.
    const std::vector<std::string> shape = {"....", ".+#.", "..#.", "...."};
    // Box edges are inclusive, so the full 4 x 4 image is 0 to 3. The tolerance has to be
    // exceeded: alpha 0x80 counts at tolerance 0 but not at 0x80, which moves the left edge from 1
    // to 2. An image with no counted pixel gives a box of zeros, and manual edges are clamped to
    // the image.
    const std::vector<Case> cases = {
        {"automatic", shape, kBBoxModeAutomatic, {}, 0, {1, 1, 2, 2}},
        {"automatic above the tolerance", shape, kBBoxModeAutomatic, {}, 0x80u << 24, {2, 1, 2, 2}},
        {"automatic, fully transparent", {"....", "....", "....", "...."}, kBBoxModeAutomatic, {}, 0, {0, 0, 0, 0}},
        {"full image", shape, kBBoxModeFullImage, {}, 0, {0, 0, 3, 3}},
        {"manual, clamped", shape, kBBoxModeManual, {-5, -5, 100, 100}, 0, {0, 0, 3, 3}},
        {"manual inside", shape, kBBoxModeManual, {1, 0, 2, 3}, 0, {1, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSprite s;
        SetFrames(&s, {c.frame});
        s.SetCollisionMask(true, c.mode, c.manual.left, c.manual.top, c.manual.right, c.manual.bottom,
                           kMaskKindRectangle, c.tolerance);
        EXPECT_EQ(s.bboxMode, c.mode);
        EXPECT_EQ(Box(s), c.expected);
    }
}

TEST(SpriteCollisionMasks, ManualBoxOnA32PixelSprite)
{
    CSprite s;
    SetFrames(&s, {std::vector<std::string>(32, std::string(32, '#'))});
    s.SetCollisionMask(true, kBBoxModeManual, -5, -5, 100, 100, kMaskKindEllipse, 0);
    // The right and bottom edges clamp to size - 1, here 31, since they name the last pixel inside
    // the box.
    EXPECT_EQ(Box(s), (std::vector<float>{0, 0, 31, 31}));
}

TEST(SpriteCollisionMasks, AutomaticModeTrimsOwnedEntriesToTheOpaquePixels)
{
    CSprite s;
    // The opaque pixels of the first frame span x 1 to 2 and y 1 to 2, a region of 2 x 2. The
    // second frame has none, which exercises the fallback size.
    SetFrames(&s, {{"....", ".##.", ".#..", "...."}, {"....", "....", "....", "...."}});
    // The trimming works on texture page entries the sprite owns, so these have to be built before
    // the mask call.
    s.BuildFrameEntries();
    ASSERT_TRUE(s.framesOwned);
    for (int round = 0; round < 2; ++round) // trimming again must not move the region further
    {
        SCOPED_TRACE(round);
        s.SetCollisionMask(true, kBBoxModeAutomatic, 0, 0, 0, 0, kMaskKindPrecise, 0);
        const TexturePageEntry& e = *s.frames[0];
        // Trimming moves the source region and the drawing offset by the same amount, so the
        // remaining pixels appear where they did before. Adding the offset again in the second
        // round would give x = 2.
        EXPECT_EQ(e.xOffset, 1);
        EXPECT_EQ(e.yOffset, 1);
        EXPECT_EQ(e.x, 1);
        EXPECT_EQ(e.y, 1);
        EXPECT_EQ(e.drawnWidth, 2);
        EXPECT_EQ(e.drawnHeight, 2);
        EXPECT_EQ(e.width, 2);
        const TexturePageEntry& empty = *s.frames[1];
        EXPECT_EQ(empty.xOffset, 0);
        EXPECT_EQ(empty.x, 0);
        // A frame without opaque pixels shrinks to one pixel at the origin and not to zero size.
        EXPECT_EQ(empty.drawnWidth, 1);
        EXPECT_EQ(empty.drawnHeight, 1);
    }
}

TEST(SpriteCollisionMasks, VectorAndSkeletonSpritesAreLeftAlone)
{
    CSprite s;
    SetFrames(&s, {{"##", "##"}});
    // The frames are valid for a mask build, so the sprite type alone is what makes the call
    // return without changing anything.
    s.spriteType = kSpriteTypeVector;
    s.SetCollisionMask(true, kBBoxModeFullImage, 0, 0, 0, 0, kMaskKindPrecise, 0);
    EXPECT_FALSE(s.masksUnpacked);
    EXPECT_EQ(s.bboxMode, kBBoxModeAutomatic);
    // Restored so that the sprite is destroyed as the bitmap sprite that SetFrames built.
    s.spriteType = kSpriteTypeBitmap;
}

TEST(SpriteCollisionMasks, PreciseFlagRebuildsAlphaMasks)
{
    CSprite s;
    SetFrames(&s, {{"#.", ".+"}});
    // Starts from false so that the call below is a real change of the flag.
    s.precise = false;
    s.SetPrecise(true);
    ASSERT_TRUE(s.masksUnpacked);
    // The half transparent pixel becomes solid in the mask, as any alpha above zero counts here.
    EXPECT_EQ(MaskRows(s, 0), (std::vector<std::string>{"#.", ".#"}));
    s.SetPrecise(false);
    EXPECT_FALSE(s.masksUnpacked);
    s.transparent = false;
    s.SetPrecise(true);
    EXPECT_FALSE(s.masksUnpacked); // only transparent sprites get alpha masks
}

// ---- Bounds -----------------------------------------------------------------------------------

TEST(SpriteCollisionBounds, ComputeBoundsByModeAndTransparency)
{
    CSprite s;
    // The pixels are at (2, 1) in the first frame and (4, 2) in the second. The bounds are the
    // union over all frames, so the box is {2, 1, 4, 2}.
    SetFrames(&s, {{"......", "..#...", "......"}, {"......", "......", "....#."}});
    s.ComputeBounds();
    EXPECT_EQ(Box(s), (std::vector<float>{2, 1, 4, 2}));
    EXPECT_GT(s.cullRadius, 0);

    // Changing the mode recomputes the box at once; no separate ComputeBounds call is needed.
    s.SetBBoxMode(kBBoxModeFullImage);
    EXPECT_EQ(Box(s), (std::vector<float>{0, 0, 5, 2}));
    s.SetBBoxMode(3); // ignored
    EXPECT_EQ(s.bboxMode, kBBoxModeFullImage);

    s.SetManualBBox(1, 1, 2, 2); // only in manual mode
    EXPECT_EQ(Box(s), (std::vector<float>{0, 0, 5, 2}));
    s.SetBBoxMode(kBBoxModeManual);
    // The same call was ignored a few lines above, so the mode has to be set to manual before the
    // box is given.
    s.SetManualBBox(1, 1, 2, 2);
    EXPECT_EQ(Box(s), (std::vector<float>{1, 1, 2, 2}));
    s.ComputeBounds(); // the manual box stays
    EXPECT_EQ(Box(s), (std::vector<float>{1, 1, 2, 2}));

    // Returning to automatic derives the box from the pixels again, and the manual edges are lost.
    s.SetBBoxMode(kBBoxModeAutomatic);
    EXPECT_EQ(Box(s), (std::vector<float>{2, 1, 4, 2}));
}

TEST(SpriteCollisionBounds, FullyTransparentFramesKeepTheStartBox)
{
    CSprite s;
    SetFrames(&s, {{"....", "...."}});
    s.ComputeBounds();
    // The search starts from an inverted box, left and top at size - 1 (3 and 1) and right and
    // bottom at 0, and narrows it with each opaque pixel. With none it stays inverted, unlike
    // SetCollisionMask in automatic mode, which gives zeros for such an image.
    EXPECT_EQ(Box(s), (std::vector<float>{3, 1, 0, 0}));
}

TEST(SpriteCollisionBounds, NoFramesGivesAnEmptyBox)
{
    CSprite s;
    s.width = 8;
    s.height = 8;
    s.transparent = false;
    // A stale value, so that the test shows the box being overwritten and not merely left at its
    // defaults.
    s.bboxLeft = 5;
    s.ComputeBounds();
    EXPECT_EQ(Box(s), (std::vector<float>{0, 0, 0, 0}));
}

// ---- Sprite against sprite through the records -------------------------------------------------

TEST(SpriteCollisionPrecise, RecordsUnpackAndCompare)
{
    CSprite a;
    a.width = 8;
    a.height = 1;
    a.frameCount = 1;
    // The lowest bit is the rightmost of the eight pixels, so this sprite is solid at x = 7 and
    // empty elsewhere.
    const uint8_t packedA[] = {0x01}; // pixel 7
    a.packedMasks = packedA;
    a.packedMaskCount = 1;
    CSprite b;
    SetFrames(&b, {{"#"}});
    // Turning the flag off and on again forces the alpha mask to be built, whatever value the
    // sprite started with.
    b.SetPrecise(false);
    b.SetPrecise(true);

    const SpriteBox boxA{0, 0, 7, 0};
    // With b at x = 7 its one pixel meets the solid pixel of a. At x = 6 the boxes still overlap,
    // but a is empty there, so the mask comparison is what answers no. A null partner also gives
    // no collision.
    EXPECT_TRUE(PreciseCollision(&a, 0, boxA, &b, 0, 0, 1, 1, 0, 7, 0, 1, 1, 0, 0, SpriteBox{7, 0, 7, 0}));
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, &b, 0, 0, 1, 1, 0, 6, 0, 1, 1, 0, 0, SpriteBox{6, 0, 6, 0}));
    EXPECT_FALSE(PreciseCollision(&a, 0, boxA, nullptr, 0, 0, 1, 1, 0, 7, 0, 1, 1, 0, 0, SpriteBox{7, 0, 7, 0}));
    a.bboxRight = 7;
    // The boxes passed here extend one past the last pixel, so the eight-pixel sprite is {0, 0, 8,
    // 1} and not {0, 0, 7, 0} as in the calls above.
    EXPECT_TRUE(a.PreciseCollisionCentred(0, SpriteBox{0, 0, 8, 1}, &b, 0, 0, 1, 1, 0, 7, 0, 1, 1, 0, 0,
                                          SpriteBox{7, 0, 8, 1}));
    EXPECT_FALSE(a.PreciseCollisionCentred(0, SpriteBox{0, 0, 8, 1}, &b, 0, 0, 1, 1, 0, 6, 0, 1, 1, 0, 0,
                                           SpriteBox{6, 0, 7, 1}));
    a.packedMasks = nullptr;
}

// ---- The instance bounding box through the sprite-shape hooks -----------------------------------

class SpriteCollisionInstanceBox : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Sprite_Init();
        // The services in use are saved before the wiring replaces them, and TearDown puts them
        // back for later tests.
        m_saved = InstanceLoop_Services();
        Wire_InstanceLoopServices();
        m_index = Sprite_AddEmpty();
        ASSERT_GE(m_index, 0);
        CSprite* s = Sprite_Get(m_index);
        s->width = 32;
        s->height = 16;
        s->frameCount = 1;
        // Manual mode, with the box filled in by hand, since the sprite has no frames from which
        // one could be derived.
        s->bboxMode = kBBoxModeManual;
        s->bboxLeft = 0;
        s->bboxTop = 0;
        s->bboxRight = 31;
        s->bboxBottom = 15;
        s->precise = true;
    }
    void TearDown() override
    {
        Sprite_Init();
        InstanceLoop_SetServices(&m_saved);
    }

    static void ExpectBox(const CInstance& i, std::vector<float> expected)
    {
        const std::vector<float> box{i.bboxLeft, i.bboxTop, i.bboxRight, i.bboxBottom};
        // Compared with a small tolerance, because rotation and the nine-slice ratios give results
        // that are not exact in floating point.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(box[k], expected[k], 1e-3) << "edge " << k;
    }

    InstanceLoopServices m_saved{};
    int32_t m_index = -1;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(SpriteCollisionInstanceBox, FollowsScaleAngleAndNineSlice)
{
    CInstance instance(100001, -1, false, 100, 50);
    instance.spriteIndex = m_index;
    instance.maskIndex = -1;

    Compute_BoundingBox(&instance, false);
    // The sprite's inclusive edges become exclusive ones in the room: 100 + 31 + 1 = 132 and 50 +
    // 15 + 1 = 66.
    ExpectBox(instance, {100, 50, 132, 66});
    EXPECT_NE(instance.instanceFlags & kInstanceFlagPreciseShape, 0u);

    instance.imageXScale = 2;
    Compute_BoundingBox(&instance, false);
    ExpectBox(instance, {100, 50, 164, 66});

    instance.imageXScale = 1;
    instance.imageAngle = 90;
    Compute_BoundingBox(&instance, false);
    // At 90 degrees the sprite's width runs upwards from the instance, so the 32 pixels take y
    // from 50 to 18 and the 16 pixels of height take x from 100 to 116.
    ExpectBox(instance, {100, 18, 116, 50});

    // The origin moves the box; the mask index wins over the sprite index.
    CSprite* s = Sprite_Get(m_index);
    s->xOrigin = 16;
    s->yOrigin = 8;
    instance.imageAngle = 0;
    Compute_BoundingBox(&instance, false);
    // The origin is subtracted from the position: 100 - 16 = 84 and 50 - 8 = 42, with the size
    // unchanged.
    ExpectBox(instance, {84, 42, 116, 58});
    instance.maskIndex = m_index + 1; // names no sprite: a point
    Compute_BoundingBox(&instance, false);
    ExpectBox(instance, {100, 50, 100, 50});
    // A mask index of -1 makes the box follow the sprite index again.
    instance.maskIndex = -1;

    // Nine-slice: only the middle band stretches.
    s->xOrigin = 0;
    s->yOrigin = 0;
    s->bboxLeft = 8;
    s->bboxRight = 23;
    instance.imageXScale = 2;
    Compute_BoundingBox(&instance, false);
    // Plain scaling multiplies both edges: 100 + 8 * 2 = 116 and 100 + 24 * 2 = 148.
    ExpectBox(instance, {116, 50, 148, 66});
    auto* slice = new CNineSliceData();
    slice->left = slice->top = slice->right = slice->bottom = 4;
    slice->enabled = true;
    s->SetNineSlice(slice);
    Compute_BoundingBox(&instance, false);
    // At scale 2 the width is 64. The 4-pixel borders keep their size, so the middle band grows
    // from 24 to 56. The left edge, 4 pixels into that band, lands at about 113.33, and the right
    // edge, 20 pixels in, at about 150.67. The height is not scaled and stays as it was.
    ExpectBox(instance, {100 + 4 + 4.0f / 24 * 56, 50, 100 + 4 + 20.0f / 24 * 56, 66});
}

// ---- Profiler ----------------------------------------------------------------------------------

namespace
{
struct ProfilerLog
{
    int pushes = 0;
    int pops = 0;
    int32_t kind = -1;
    int32_t id = -1;
    std::string name;
};
// The hooks below capture nothing, so they reach the test's local log through this pointer. It has
// to be set before the hooks can run.
ProfilerLog* g_profilerLog = nullptr;
} // namespace

TEST(SpriteCollisionPrecise, ProfilerBlockClosesOnEveryWayOut)
{
    ProfilerLog log;
    g_profilerLog = &log;
    const SpriteServices saved = Sprite_Services();
    // Starts as a copy of the current services, so the three profiler hooks are replaced and the
    // rest keep working.
    SpriteServices services = saved;
    services.profilerIsOn = [] { return true; };
    services.profilerPush = [](int32_t kind, int32_t id, const char* name) {
        ++g_profilerLog->pushes;
        g_profilerLog->kind = kind;
        g_profilerLog->id = id;
        g_profilerLog->name = name;
    };
    services.profilerPop = [] { ++g_profilerLog->pops; };
    Sprite_SetServices(&services);

    CSprite a;
    SetFrames(&a, {{"#"}});
    const SpriteBox box{0, 0, 0, 0};
    // Three ways out are taken in turn: an early return for a null partner, a comparison that
    // finds a hit, and the null return of the centred variant.
    EXPECT_FALSE(PreciseCollision(&a, 0, box, nullptr, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, box));
    EXPECT_TRUE(PreciseCollision(&a, 0, box, &a, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, box));
    EXPECT_FALSE(a.PreciseCollisionCentred(0, box, nullptr, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, box));
    EXPECT_EQ(log.pushes, 3);
    // Equal counts show that each push was closed, including those of the two calls that return
    // early.
    EXPECT_EQ(log.pops, 3);
    EXPECT_EQ(log.kind, 6);
    EXPECT_EQ(log.id, 3);
    // The log holds the values of the last push, which came from the centred variant, so that
    // method reports under this same name.
    EXPECT_EQ(log.name, "PreciseCollision");

    // The hooks are taken out before the pointer is cleared, so no later collision test can call
    // them with a log that is gone.
    Sprite_SetServices(&saved);
    g_profilerLog = nullptr;
}
