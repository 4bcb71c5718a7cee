// Masks, boxes and per-pixel tests on hand-made frames, without a sprite
// table or graphics.
#include "Files/Sprite/SpriteCollision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Checks how collision masks are unpacked from bits, built from frames and tested against points,
// rectangles, ellipses, lines and other sprites. Frames are drawn as text: Pixels turns the text
// into colours, MaskSet builds and owns the masks, and Rows turns a mask back into text to
// compare. SpriteFixture wraps one such mask in a one-frame view, which the tests then place with
// a position, scale and angle. A placement points at its view and the view at the masks, so both
// must outlive the call under test.
constexpr uint32_t kOpaque = 0xFF000000u;
// The colour bits are all set so that code testing the whole pixel for non-zero, instead of its
// alpha, would wrongly see it as solid.
constexpr uint32_t kClear = 0x00FFFFFFu; // white but fully transparent

// A frame or a mask drawn as text: '#' solid, anything else empty.
std::vector<uint32_t> Pixels(const std::vector<std::string>& rows)
{
    std::vector<uint32_t> out;
    // Rows are joined with no padding, so pixel (x, y) lands at y * width + x only if all rows
    // have the same length.
    for (const std::string& row : rows)
        for (char c : row)
            out.push_back(c == '#' ? kOpaque : kClear);
    return out;
}

// Turns a mask back into text, one string a row. Empty pixels come out as '.', so expected rows
// must use '.' and not another filler that Pixels would accept.
std::vector<std::string> Rows(const SpriteMask& mask, int32_t width, int32_t height)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y)
    {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += mask.pixels[y * width + x] != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Owns masks made from text for the test's lifetime.
struct MaskSet
{
    std::vector<SpriteMask> masks;
    ~MaskSet()
    {
        // The masks hold raw pixel memory that must be released through CollisionMask_Free;
        // destroying the vector alone would not do it.
        for (SpriteMask& m : masks)
            CollisionMask_Free(&m);
    }
    // Builds one mask from text and appends it. The width comes from the first row, so there must
    // be at least one row. Appending can move the vector's storage, so add every mask before
    // handing out masks.data().
    void Add(const std::vector<std::string>& rows)
    {
        const auto width = int32_t(rows[0].size());
        const auto height = int32_t(rows.size());
        SpriteMask m{};
        EXPECT_TRUE(CollisionMask_Allocate(&m, width, height));
        const std::vector<uint32_t> px = Pixels(rows);
        CollisionMask_BuildFromAlpha(&m, px.data(), width, height);
        // From here the stored entry stands for the pixels: the local m is not freed, the
        // destructor frees the entry instead.
        masks.push_back(m);
    }
};

// The L shape: solid at (1,1), (2,1) and (1,2).
const std::vector<std::string> kLShape = {"....", ".##.", ".#..", "...."};
// Column 3 solid.
const std::vector<std::string> kColumn3 = {"...#", "...#", "...#", "...#"};

// A one-frame sprite with one mask. The view points into set's vector, so use the fixture where it
// was made: a copy's view would still point at the first fixture's masks.
struct SpriteFixture
{
    MaskSet set;
    SpriteCollisionView view{};

    SpriteFixture(const std::vector<std::string>& rows, SpriteBox bbox, int32_t xOrigin = 0, int32_t yOrigin = 0)
    {
        set.Add(rows);
        // Taken after Add, when the vector has its final storage. The two 1s are the frame count
        // and the mask count.
        view = SpriteCollisionView{
            int32_t(rows[0].size()), int32_t(rows.size()), xOrigin, yOrigin, 1, bbox, true, true, 1, set.masks.data()};
    }
};

// Spans 0 to 30 on both axes, which takes in the spots probed with it, so the mask and not the
// instance box decides the result.
constexpr SpriteBox kWide{0.0f, 0.0f, 30.0f, 30.0f};
} // namespace

// ---- Unpacking -------------------------------------------------------------------------

TEST(CollisionMaskUnpack, ReadsTheTopBitFirstAndSkipsRowPadding)
{
    // 10 x 2: two bytes a row; bit 7 of the first byte is column 0.
    const uint8_t packed[] = {0x81, 0x40, 0x00, 0xC0};
    SpriteMask mask{};
    ASSERT_TRUE(CollisionMask_Unpack(packed, sizeof(packed), 1, 10, 2, &mask));
    // Row 0 is 0x81 0x40: bits 7 and 0 give columns 0 and 7, and bit 6 of the second byte gives
    // column 9. Row 1 is 0x00 0xC0, columns 8 and 9. The low six bits of each second byte are
    // padding.
    EXPECT_EQ(Rows(mask, 10, 2), (std::vector<std::string>{"#......#.#", "........##"}));
    CollisionMask_Free(&mask);
}

TEST(CollisionMaskUnpack, SecondMaskStartsRightAfterTheFirst)
{
    // Three columns still take a whole byte a row, so a mask is two bytes and the second starts at
    // byte 2: 0x40 is column 1, 0x20 is column 2.
    const uint8_t packed[] = {0x80, 0x00, 0x40, 0x20}; // two 3 x 2 masks
    SpriteMask masks[2]{};
    ASSERT_TRUE(CollisionMask_Unpack(packed, sizeof(packed), 2, 3, 2, masks));
    EXPECT_EQ(Rows(masks[0], 3, 2), (std::vector<std::string>{"#..", "..."}));
    EXPECT_EQ(Rows(masks[1], 3, 2), (std::vector<std::string>{".#.", "..#"}));
    CollisionMask_Free(&masks[0]);
    CollisionMask_Free(&masks[1]);
}

TEST(CollisionMaskUnpack, RefusesDataShorterThanTheMasks)
{
    const uint8_t packed[] = {0xFF, 0xFF, 0xFF};
    SpriteMask masks[2]{};
    // Two 8 x 2 masks need four bytes and there are three. The first mask alone would fit, yet it
    // must stay unallocated too: a refusal leaves nothing to free.
    EXPECT_FALSE(CollisionMask_Unpack(packed, sizeof(packed), 2, 8, 2, masks));
    EXPECT_EQ(masks[0].pixels, nullptr);
    // Here the data is long enough; the zero width alone causes the refusal.
    EXPECT_FALSE(CollisionMask_Unpack(packed, sizeof(packed), 1, 0, 2, masks));
}

// ---- Frame masks by kind -----------------------------------------------------------------

TEST(CollisionMaskBuild, EachKindFillsItsShape)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        SpriteBox bbox;
        std::vector<std::string> expected;
    };
    // Box edges are inclusive: {1, 1, 3, 2} fills columns 1 to 3 of rows 1 and 2. Over the full 5
    // x 5 box the ellipse loses just the four corners, while the diamond keeps pixels at most two
    // steps from the centre, counting across plus down. A kind that is not known gives an empty
    // mask.
    const std::vector<Case> cases = {
        {"rectangle", kMaskKindRectangle, {1, 1, 3, 2}, {".....", ".###.", ".###.", ".....", "....."}},
        {"ellipse", kMaskKindEllipse, {0, 0, 4, 4}, {".###.", "#####", "#####", "#####", ".###."}},
        {"diamond", kMaskKindDiamond, {0, 0, 4, 4}, {"..#..", ".###.", "#####", ".###.", "..#.."}},
        {"unknown kind", 9, {0, 0, 4, 4}, {".....", ".....", ".....", ".....", "....."}},
    };
    // The frame's own pixels must not matter for the shape kinds.
    const std::vector<uint32_t> frame = Pixels({"#####", "#####", "#####", "#####", "#####"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteMask mask{};
        ASSERT_TRUE(CollisionMask_Allocate(&mask, 5, 5));
        // With every pixel set beforehand, the empty places in the expected rows show that the
        // build clears them, most plainly for the unknown kind.
        std::fill(mask.pixels, mask.pixels + 25, uint8_t(1)); // stale content is cleared
        CollisionMask_BuildFrame(nullptr, &mask, frame.data(), 5, 5, c.bbox, c.kind, 0);
        EXPECT_EQ(Rows(mask, 5, 5), c.expected);
        CollisionMask_Free(&mask);
    }
}

TEST(CollisionMaskBuild, PreciseKindKeepsAlphaAboveTheTolerance)
{
    const std::vector<uint32_t> frame = {0x10FFFFFF, 0x80FFFFFF, 0x81000000, 0xFF000000};
    SpriteMask mask{};
    ASSERT_TRUE(CollisionMask_Allocate(&mask, 4, 1));
    // The tolerance sits in the alpha byte's position. 0x80FFFFFF is a larger number than
    // 0x80000000 but must stay empty, so colour bits do not count and an alpha equal to the
    // tolerance is not enough. 0x81 passes even with black.
    CollisionMask_BuildFrame(nullptr, &mask, frame.data(), 4, 1, SpriteBox{}, kMaskKindPrecise, 0x80u << 24);
    EXPECT_EQ(Rows(mask, 4, 1), (std::vector<std::string>{"..##"}));
    CollisionMask_BuildFrame(nullptr, &mask, frame.data(), 4, 1, SpriteBox{}, kMaskKindPrecise, 0);
    EXPECT_EQ(Rows(mask, 4, 1), (std::vector<std::string>{"####"}));
    CollisionMask_Free(&mask);
}

TEST(CollisionMaskBuild, MergesTheGivenMask)
{
    // The given mask is solid at (0,0) and the frame at (2,1); the result must hold both.
    MaskSet from;
    from.Add({"#..", "..."});
    const std::vector<uint32_t> frame = Pixels({"...", "..#"});
    SpriteMask mask{};
    ASSERT_TRUE(CollisionMask_Allocate(&mask, 3, 2));
    CollisionMask_BuildFrame(&from.masks[0], &mask, frame.data(), 3, 2, SpriteBox{}, kMaskKindPrecise, 0);
    EXPECT_EQ(Rows(mask, 3, 2), (std::vector<std::string>{"#..", "..#"}));
    CollisionMask_Free(&mask);
}

// ---- Boxes ---------------------------------------------------------------------------------

TEST(CollisionMaskBox, ManualBoxIsClampedIntoTheFrame)
{
    // Edges are inclusive, so the far limit in a 32-pixel frame is 31, the last pixel, and not 32.
    const SpriteBox box = CollisionMask_ClampBox(SpriteBox{-5, -5, 100, 100}, 32, 32);
    EXPECT_EQ(box.left, 0.0f);
    EXPECT_EQ(box.top, 0.0f);
    EXPECT_EQ(box.right, 31.0f);
    EXPECT_EQ(box.bottom, 31.0f);
}

TEST(CollisionMaskBox, OpaqueBoundsAndTheEmptyFrame)
{
    const std::vector<uint32_t> frame = Pixels(kLShape);
    const SpriteBox box = CollisionMask_OpaqueBounds(frame.data(), 4, 4);
    EXPECT_EQ((std::vector<float>{box.left, box.top, box.right, box.bottom}), (std::vector<float>{1, 1, 2, 2}));
    const std::vector<uint32_t> empty = Pixels({"...", "..."});
    const SpriteBox none = CollisionMask_OpaqueBounds(empty.data(), 3, 2);
    // With nothing opaque the box comes back inside out: left and top are the last column and row
    // (2 and 1 for 3 x 2), right and bottom are 0. Left greater than right therefore marks an
    // empty frame here.
    EXPECT_EQ((std::vector<float>{none.left, none.top, none.right, none.bottom}), (std::vector<float>{2, 1, 0, 0}));
}

TEST(CollisionMaskBox, NineSliceBoxByCase)
{
    struct Case
    {
        const char* name;
        NineSliceBoxInput in;
        float xScale, yScale;
        bool whole;
        SpriteBox expected;
    };
    const NineSliceBorders none{false, 0, 0, 0, 0};
    // Borders keep their size and the middle takes the rest. At scale 2 a 16-pixel frame is 32
    // wide, so its 8-pixel middle becomes 24, a factor of 3. In the inner box case, top 6 maps to
    // 4 + 2 * 3 = 10, less the scaled origin 16 gives -6, while left 2 lies in the border and
    // gives 2 - 16 = -14.
    const NineSliceBorders four{true, 4, 4, 4, 4};
    // A fractional result ends one past the last pixel: (15 + 1 - 8) * 2 = 16. Whole pixels take
    // one off, giving 15. Mirroring swaps the edges so that left stays the smaller one. At scale
    // 0.2 the box is 3.2 wide, less than a border, and is simply that wide.
    const std::vector<Case> cases = {
        {"plain, fractional", {{0, 0, 15, 15}, 16, 16, 8, 8, none}, 2, 1, false, {-16, -8, 16, 8}},
        {"plain, whole pixels", {{0, 0, 15, 15}, 16, 16, 8, 8, none}, 2, 1, true, {-16, -8, 15, 7}},
        {"plain, mirrored", {{0, 0, 15, 15}, 16, 16, 0, 0, none}, -1, 1, false, {-16, 0, 0, 16}},
        {"whole frame", {{0, 0, 15, 15}, 16, 16, 0, 0, four}, 2, 2, true, {0, 0, 31, 31}},
        {"frame through the bands", {{0, 0, 15, 15}, 16, 16, 0, 0, four}, 2, 2, false, {0, 0, 32, 32}},
        {"inner box, middle stretched", {{2, 6, 13, 9}, 16, 16, 8, 8, four}, 2, 2, false, {-14, -6, 14, 6}},
        {"scaled below the border", {{0, 0, 15, 15}, 16, 16, 0, 0, four}, 0.2f, 0.2f, false, {0, 0, 3.2f, 3.2f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SpriteBox b = CollisionMask_NineSliceBBox(c.in, c.xScale, c.yScale, c.whole);
        EXPECT_NEAR(b.left, c.expected.left, 1e-4);
        EXPECT_NEAR(b.top, c.expected.top, 1e-4);
        EXPECT_NEAR(b.right, c.expected.right, 1e-4);
        EXPECT_NEAR(b.bottom, c.expected.bottom, 1e-4);
    }
}

// ---- One-sprite tests -------------------------------------------------------------------------

TEST(CollisionMaskQuery, PointTestsUnscaledScaledAndRotated)
{
    SpriteFixture f(kLShape, SpriteBox{1, 1, 2, 2});
    struct Case
    {
        const char* name;
        float xScale, yScale, angle;
        int32_t px, py;
        int32_t expected;
    };
    // The sprite sits at (10,10), so unrotated frame pixel = (point - 10) / scale: 14 at scale 2
    // is column 2. At 90 degrees the frame's x axis points up and its y axis right. Column u then
    // covers the screen from 10 - u - 1 to 10 - u, so pixel (u, v) lands on (10 + v, 9 - u), and
    // (1,1) on (11,8).
    const std::vector<Case> cases = {
        {"solid pixel", 1, 1, 0, 11, 11, 1},
        {"transparent pixel", 1, 1, 0, 10, 10, 0},
        {"one pixel left of the frame", 1, 1, 0, 9, 11, 0},
        {"below the frame", 1, 1, 0, 11, 14, 0},
        {"scaled onto (1,1)", 2, 2, 0, 12, 12, 1},
        {"scaled onto (2,1)", 2, 2, 0, 14, 12, 1},
        {"scaled onto (3,1)", 2, 2, 0, 16, 12, 0},
        {"rotated onto (1,1)", 1, 1, 90, 11, 8, 1},
        {"rotated onto (2,1)", 1, 1, 90, 11, 7, 1},
        {"rotated onto (1,2)", 1, 1, 90, 12, 8, 1},
        {"rotated onto (2,2)", 1, 1, 90, 12, 7, 0},
        {"unrotated point of a rotated hit", 1, 1, 0, 11, 8, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PlacedMask s{&f.view, 0, kWide, 10, 10, c.xScale, c.yScale, c.angle};
        EXPECT_EQ(CollisionMask_ContainsPoint(s, c.px, c.py), c.expected);
    }
}

TEST(CollisionMaskQuery, NoMaskDataIsSolidAndNoFramesIsEmpty)
{
    SpriteFixture f(kLShape, SpriteBox{1, 1, 2, 2});
    SpriteCollisionView bare = f.view;
    bare.masksUnpacked = false;
    bare.masks = nullptr;
    bare.maskCount = 0;
    const PlacedMask s{&bare, 0, kWide, 10, 10, 1, 1, 0};
    // (10,10) is an empty corner of the L shape, so a hit shows that the missing mask counts as
    // solid. The rectangle below is nowhere near the frame's pixels and hits through the instance
    // box alone.
    EXPECT_EQ(CollisionMask_ContainsPoint(s, 10, 10), 1);
    EXPECT_EQ(CollisionMask_IntersectsRect(s, SpriteBox{0, 0, 1, 1}), 1);

    SpriteCollisionView noFrames = f.view;
    // The masks are still there and (11,11) would be solid; the frame count alone must stop the
    // test.
    noFrames.frameCount = 0;
    const PlacedMask n{&noFrames, 0, kWide, 10, 10, 1, 1, 0};
    EXPECT_EQ(CollisionMask_ContainsPoint(n, 11, 11), 0);
    EXPECT_EQ(CollisionMask_IntersectsLine(n, 0, 11, 30, 11), 0);
}

TEST(CollisionMaskQuery, FramesWrapOntoTheMasks)
{
    MaskSet set;
    set.Add({"#.", ".."});
    set.Add({"..", ".#"});
    // Four frames share two masks, so frame 2 uses mask 0 again. Negative frames count back from
    // the end: -1 is frame 3 and uses mask 1. A plain % would give a negative index there.
    const SpriteCollisionView v{2, 2, 0, 0, 4, SpriteBox{0, 0, 1, 1}, true, true, 2, set.masks.data()};
    const int32_t frames[] = {0, 1, 2, 3, -1, -2};
    const int32_t atTopLeft[] = {1, 0, 1, 0, 0, 1};
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        const PlacedMask s{&v, frames[i], kWide, 0, 0, 1, 1, 0};
        EXPECT_EQ(CollisionMask_ContainsPoint(s, 0, 0), atTopLeft[i]) << "frame " << frames[i];
    }
}

TEST(CollisionMaskQuery, RectangleTests)
{
    SpriteFixture f(kLShape, SpriteBox{1, 1, 2, 2});
    const SpriteBox instanceBox{10, 10, 13, 13};
    struct Case
    {
        const char* name;
        float angle;
        SpriteBox box;
        SpriteBox rect;
        int32_t expected;
    };
    // Rectangle edges are inclusive, so {11, 12, 11, 12} is one pixel. {12, 12, 20, 20} overlaps
    // the instance box but covers just frame pixels (2,2) to (3,3), all empty. The rotated cases
    // need kWide because the turned frame lies above y 10, outside instanceBox.
    const std::vector<Case> cases = {
        {"covers the empty corner", 0, instanceBox, {12, 12, 20, 20}, 0},
        {"covers (1,2)", 0, instanceBox, {11, 12, 11, 12}, 1},
        {"top-left pixel only", 0, instanceBox, {0, 0, 10, 10}, 0},
        {"outside the instance box", 0, instanceBox, {20, 20, 30, 30}, 0},
        {"rotated onto (1,1)", 90, kWide, {11, 8, 11, 8}, 1},
        {"rotated onto (2,2)", 90, kWide, {12, 7, 12, 7}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PlacedMask s{&f.view, 0, c.box, 10, 10, 1, 1, c.angle};
        EXPECT_EQ(CollisionMask_IntersectsRect(s, c.rect), c.expected);
    }
}

TEST(CollisionMaskQuery, EllipseSkipsTheCornersOfItsRectangle)
{
    SpriteFixture corner({"#..", "...", "..."}, SpriteBox{0, 0, 0, 0});
    const PlacedMask s{&corner.view, 0, SpriteBox{10, 10, 12, 12}, 10, 10, 1, 1, 0};
    // The one solid pixel is at (10,10). The rectangle includes it, and the ellipse in the same
    // box curves past it; the larger ellipse is centred right on it.
    EXPECT_EQ(CollisionMask_IntersectsRect(s, SpriteBox{10, 10, 12, 12}), 1);
    EXPECT_EQ(CollisionMask_IntersectsEllipse(s, SpriteBox{10, 10, 12, 12}), 0);
    EXPECT_EQ(CollisionMask_IntersectsEllipse(s, SpriteBox{8, 8, 12, 12}), 1);

    SpriteFixture l(kLShape, SpriteBox{1, 1, 2, 2});
    const PlacedMask scaled{&l.view, 0, kWide, 10, 10, 2, 2, 0};
    EXPECT_EQ(CollisionMask_IntersectsEllipse(scaled, SpriteBox{11, 11, 13, 13}), 1);
    EXPECT_EQ(CollisionMask_IntersectsEllipse(scaled, SpriteBox{16, 16, 20, 20}), 0);
}

TEST(CollisionMaskQuery, LineTests)
{
    SpriteFixture f(kLShape, SpriteBox{1, 1, 2, 2});
    const PlacedMask s{&f.view, 0, SpriteBox{10, 10, 13, 13}, 10, 10, 1, 1, 0};
    EXPECT_EQ(CollisionMask_IntersectsLine(s, 9, 11, 20, 11), 1);  // horizontal through row 1
    EXPECT_EQ(CollisionMask_IntersectsLine(s, 10, 0, 10, 20), 0);  // vertical through empty column 0
    EXPECT_EQ(CollisionMask_IntersectsLine(s, 10, 10, 13, 13), 1); // diagonal through (1,1)
    EXPECT_EQ(CollisionMask_IntersectsLine(s, 12, 10, 13, 11), 0); // misses the shape
    // At y 11 the line is at x 11.5, between columns 1 and 2 of row 1. Both are solid, so it hits
    // whichever way the half is rounded.
    EXPECT_EQ(CollisionMask_IntersectsLine(s, 11, 8, 12, 14), 1);  // steep, walked along y
    // At y 11 the line is at x 12.5, between solid column 2 and empty column 3, so the expected
    // miss depends on the half going to 13.
    EXPECT_EQ(CollisionMask_IntersectsLine(s, 12, 14, 13, 8), 0);  // steep, right of the shape
}

// ---- Sprite against sprite ----------------------------------------------------------------------

namespace
{
constexpr float kEpsilon = 0.00001f;

// The result keeps a pointer to v, so the view must outlive it. The frame is 0, and the box is not
// derived from the position or scale: pass one when the default is too wide.
PlacedSprite Place(const SpriteCollisionView& v, float x, float y, float xScale = 1, float yScale = 1, float angle = 0,
                   SpriteBox box = kWide)
{
    return PlacedSprite{&v, 0, box, x, y, xScale, yScale, angle};
}
} // namespace

TEST(CollisionMaskPrecise, UnitScaleRoundsPositionsHalvesToEven)
{
    SpriteFixture a({"#"}, SpriteBox{0, 0, 0, 0});
    SpriteFixture b({"#"}, SpriteBox{0, 0, 0, 0});
    // Both sprites get this same box, so the boxes overlap at every position tried and the rounded
    // positions alone decide.
    const SpriteBox area{0, 0, 6, 0};
    struct Case
    {
        float bx;
        bool expected;
    };
    // A sits at 2; B at 1.5 and 2.5 both round to 2, at 3.5 to 4.
    const Case cases[] = {{1.5f, true}, {2.5f, true}, {3.5f, false}, {2.0f, true}, {3.0f, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(
            CollisionMask_Precise(Place(a.view, 2, 0, 1, 1, 0, area), Place(b.view, c.bx, 0, 1, 1, 0, area), kEpsilon),
            c.expected)
            << "B at x = " << c.bx;
    }
}

TEST(CollisionMaskPrecise, ScaledAndMirrored)
{
    SpriteFixture a(kLShape, SpriteBox{1, 1, 2, 2});
    SpriteFixture b({"#"}, SpriteBox{0, 0, 0, 0});
    struct Case
    {
        const char* name;
        float xScale;
        float bx, by;
        bool expected;
    };
    // At scale 2 each frame pixel covers two screen pixels: (1,1) covers 12 and 13 on both axes.
    // Mirrored, the columns run left from x 10, so column 0 covers 8 and 9 and column 1 covers 6
    // and 7.
    const std::vector<Case> cases = {
        {"on (1,1)", 2, 13, 13, true},
        {"on (2,1)", 2, 14, 13, true},
        {"on (2,2)", 2, 14, 14, false},
        {"mirrored, on (1,1)", -2, 7, 12, true},
        {"mirrored, on (0,1)", -2, 8, 12, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CollisionMask_Precise(Place(a.view, 10, 10, c.xScale, 2), Place(b.view, c.bx, c.by), kEpsilon),
                  c.expected);
    }
}

TEST(CollisionMaskPrecise, RotatedMaskTurnsAColumnIntoARow)
{
    SpriteFixture a(kColumn3, SpriteBox{3, 0, 3, 3});
    SpriteFixture b({"#"}, SpriteBox{0, 0, 0, 0});
    // Turned by 90 degrees about (10.5, 10.5), column 3 becomes row 7, x 11 to 14.
    const auto hit = [&](float bx, float by)
    { return CollisionMask_Precise(Place(a.view, 10.5f, 10.5f, 1, 1, 90), Place(b.view, bx, by), kEpsilon); };
    EXPECT_TRUE(hit(12, 7));
    EXPECT_TRUE(hit(14, 7));
    // Row 8 is where empty column 2 lands, and x 9 in the next check is left of the turned frame.
    EXPECT_FALSE(hit(12, 8));
    EXPECT_FALSE(hit(9, 7));
}

TEST(CollisionMaskPrecise, NothingWithAZeroScaleOrAMissingSprite)
{
    SpriteFixture a({"#"}, SpriteBox{0, 0, 0, 0});
    EXPECT_FALSE(CollisionMask_Precise(Place(a.view, 0, 0, 0, 1), Place(a.view, 0, 0), kEpsilon));
    EXPECT_FALSE(CollisionMask_PreciseCentred(Place(a.view, 0, 0), Place(a.view, 0, 0, 1, 0), kEpsilon));
    // Place takes a reference, so a missing sprite has to be set afterwards.
    PlacedSprite missing = Place(a.view, 0, 0);
    missing.sprite = nullptr;
    EXPECT_FALSE(CollisionMask_Precise(Place(a.view, 0, 0), missing, kEpsilon));
    EXPECT_FALSE(CollisionMask_PreciseCentred(Place(a.view, 0, 0), missing, kEpsilon));
    // The same placement with scale 1 and a sprite does hit, so the refusals above come from the
    // zero scale or the null and not from the positions.
    EXPECT_TRUE(CollisionMask_Precise(Place(a.view, 0, 0), Place(a.view, 0, 0), kEpsilon));
}

TEST(CollisionMaskPreciseCentred, SamplesAtPixelCentres)
{
    SpriteFixture a(kLShape, SpriteBox{1, 1, 2, 2});
    SpriteFixture b({"#"}, SpriteBox{0, 0, 0, 0});
    // These boxes end one past the last pixel: 10 to 14 for four pixels, bx to bx + 1 for one. The
    // sample for x 11 is taken at 11.5, which is 1.5 into the frame and so column 1.
    const SpriteBox boxA{10, 10, 14, 14};
    const auto hit = [&](const SpriteCollisionView& va, float bx, float by)
    {
        return CollisionMask_PreciseCentred(Place(va, 10, 10, 1, 1, 0, boxA),
                                            Place(b.view, bx, by, 1, 1, 0, SpriteBox{bx, by, bx + 1, by + 1}),
                                            kEpsilon);
    };
    EXPECT_TRUE(hit(a.view, 11, 11));
    EXPECT_FALSE(hit(a.view, 10, 10));
    EXPECT_FALSE(hit(a.view, 12, 12));

    // Without precise collision only A's box counts (checked on the column).
    SpriteCollisionView boxOnly = a.view;
    boxOnly.precise = false;
    // The L shape's own box starts at 1 and would leave out (0,0). Widened to the whole frame, it
    // makes both empty pixels that missed above count as hits.
    boxOnly.bbox = SpriteBox{0, 0, 3, 3};
    EXPECT_TRUE(hit(boxOnly, 10, 10));
    EXPECT_TRUE(hit(boxOnly, 12, 12));
}

TEST(CollisionMaskPreciseCentred, RotatedSprite)
{
    SpriteFixture a(kColumn3, SpriteBox{0, 0, 3, 3});
    SpriteFixture b({"#"}, SpriteBox{0, 0, 0, 0});
    const auto hit = [&](float bx, float by)
    {
        return CollisionMask_PreciseCentred(Place(a.view, 10, 10, 1, 1, 90),
                                            Place(b.view, bx, by, 1, 1, 0, SpriteBox{bx, by, bx + 1, by + 1}),
                                            kEpsilon);
    };
    // About a whole-number origin, column 3 covers y 6 to 7, so it becomes row 6 with x 10 to 13.
    // Row 7 holds empty column 2, and x 9 is outside the frame.
    EXPECT_TRUE(hit(11, 6));
    EXPECT_TRUE(hit(13, 6));
    EXPECT_FALSE(hit(11, 7));
    EXPECT_FALSE(hit(9, 6));
}
