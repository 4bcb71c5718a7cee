// Nine-slice sprites drawn on a real window: borders keep their pixel size
// while the middle stretches, narrow boxes take what fits of the borders,
// repeated, mirrored, single and hidden regions, cropped frames, mirrored
// boxes that keep their winding, and placement by origin and angle.
#include "Files/Sprite/NineSlice.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <vector>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsWindow.h"
#include "support/TestRootContainer.h"

namespace
{

constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;
constexpr uint32_t kWhite = 0xFFFFFFu;

// 0xAABBGGRR.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// A stretch of equal pixels along a row.
struct PixelRun
{
    uint32_t colour;
    int length;
    bool operator==(const PixelRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PixelRun& run)
{
    return out << std::hex << "0x" << run.colour << std::dec << " x" << run.length;
}

// The runs of row y from x0 up to x1.
std::vector<PixelRun> RowRuns(int y, int x0, int x1)
{
    std::vector<PixelRun> runs;
    for (int x = x0; x < x1; x++)
    {
        const uint32_t pixel = TestGraphicsWindow::BackBufferPixel(x, y);
        if (!runs.empty() && runs.back().colour == pixel)
            runs.back().length++;
        else
            runs.push_back({pixel, 1});
    }
    return runs;
}

// Columns of one colour each, left to right: (colour, width).
using Stripes = std::vector<PixelRun>;

// 32 columns: left border red, middle green, right border blue then yellow.
const Stripes kBorderStripes = {{kRed, 8}, {kGreen, 16}, {kBlue, 4}, {kYellow, 4}};

// Twice the signed area of each triangle of the cached geometry.
std::vector<float> TriangleAreas(const NineSliceGeometry& geometry)
{
    std::vector<float> areas;
    for (int32_t i = 0; i + 2 < geometry.count; i += 3)
    {
        const NineSlicePoint a = geometry.positions[i];
        const NineSlicePoint b = geometry.positions[i + 1];
        const NineSlicePoint c = geometry.positions[i + 2];
        areas.push_back((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    return areas;
}

class NineSliceDrawTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(640, 480, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        TexturedQuads_SetServices(nullptr);
        SpriteServices services = {};
        services.drawNineSlice = NineSlice_DrawSprite;
        Sprite_SetServices(&services);
        g_SpriteNoCull = 1;
        TPE_ResetTable();
        Sprite_Init();
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        End_Frame(false);
        Sprite_Init();
        for (int32_t texture : m_textures)
            Texture_Delete(texture);
        TPE_ResetTable();
        Sprite_SetServices(nullptr);
        g_SpriteNoCull = 0;
    }

    // A one-frame sprite `height` rows high whose columns are `stripes`,
    // with borders (left, top, right, bottom) and every mode stretch. The
    // first `cropLeft` columns are cropped away: the page holds the rest.
    CSprite* StripedSprite(const Stripes& stripes, int32_t height, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, int32_t cropLeft = 0)
    {
        std::vector<uint32_t> columns;
        for (const PixelRun& stripe : stripes)
            columns.insert(columns.end(), size_t(stripe.length), stripe.colour);
        const int32_t width = int32_t(columns.size());
        const int32_t stored = width - cropLeft;
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < height; y++)
            pixels.insert(pixels.end(), columns.begin() + cropLeft, columns.end());
        const int32_t texture =
            Texture_CreateFromPixels(stored, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                                     uint32_t(pixels.size() * sizeof(uint32_t)));
        EXPECT_NE(texture, kNoTextureId);
        m_textures.push_back(texture);
        auto& entry = m_entries.emplace_back();
        entry = {};
        entry.width = entry.drawnWidth = int16_t(stored);
        entry.height = entry.drawnHeight = entry.frameHeight = int16_t(height);
        entry.frameWidth = int16_t(width);
        entry.xOffset = int16_t(cropLeft);
        entry.texturePage = int16_t(texture);

        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        sprite->width = width;
        sprite->height = height;
        sprite->frameCount = 1;
        sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(sizeof(TexturePageEntry*)));
        sprite->frames[0] = &entry;
        auto* nine = new CNineSliceData();
        nine->left = left;
        nine->top = top;
        nine->right = right;
        nine->bottom = bottom;
        nine->enabled = true;
        sprite->SetNineSlice(nine);
        return sprite;
    }

    static void Flush() { VertexBatch_Flush(); }

    static inline TestGraphicsWindow* s_window = nullptr;
    std::vector<int32_t> m_textures;
    std::deque<TexturePageEntry> m_entries; // stable addresses for the frames
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(NineSliceDrawTest, BordersKeepTheirSizeAndNarrowBoxesTakeWhatFits)
{
    struct Case
    {
        float width;
        std::vector<PixelRun> runs; // from the box's left edge, then black
    };
    const Case cases[] = {
        {100, {{kRed, 8}, {kGreen, 84}, {kBlue, 4}, {kYellow, 4}}},
        // Below both borders: the right column is the first 4 pixels of
        // the right border.
        {12, {{kRed, 8}, {kBlue, 4}}},
        // Below the left border: that many pixels of it, nothing else.
        {5, {{kRed, 5}}},
    };
    // Stretch-only settings draw without the cache; a stored mode outside
    // 0..4 goes through it and draws as stretch.
    for (int32_t centreMode : {int32_t(kNineSliceStretch), 9})
    {
        for (const Case& c : cases)
        {
            Draw_Clear(kBlack);
            CSprite* sprite = StripedSprite(kBorderStripes, 32, 8, 8, 8, 8);
            sprite->nineSlice->tileModes[kNineSliceCentre] = centreMode;
            sprite->DrawStretched(0, kWhite, 20, 40, c.width, 32, 1);
            Flush();
            std::vector<PixelRun> expected = c.runs;
            expected.push_back({kBlack, 110 - int(c.width)});
            // A corner row and a middle row.
            EXPECT_EQ(RowRuns(43, 20, 130), expected) << "width " << c.width << ", centre mode " << centreMode;
            EXPECT_EQ(RowRuns(60, 20, 130), expected) << "width " << c.width << ", centre mode " << centreMode;
            EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(22, 72), kBlack) << "the box is 32 high";
            EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(22, 71), kRed);
        }
    }
}

TEST_F(NineSliceDrawTest, TileModesFillTheCentreFromItsTopLeft)
{
    // A 10-pixel middle (green then magenta) drawn 25 wide between 10-pixel
    // borders.
    const Stripes stripes = {{kRed, 10}, {kGreen, 5}, {kMagenta, 5}, {kBlue, 10}};
    struct Case
    {
        int32_t mode;
        std::vector<PixelRun> centre;
    };
    const Case cases[] = {
        {kNineSliceRepeat, {{kGreen, 5}, {kMagenta, 5}, {kGreen, 5}, {kMagenta, 5}, {kGreen, 5}}},
        {kNineSliceMirror, {{kGreen, 5}, {kMagenta, 10}, {kGreen, 10}}},
        {kNineSliceSingle, {{kGreen, 5}, {kMagenta, 5}, {kBlack, 15}}},
        {kNineSliceHidden, {{kBlack, 25}}},
    };
    for (const Case& c : cases)
    {
        Draw_Clear(kBlack);
        CSprite* sprite = StripedSprite(stripes, 4, 10, 0, 10, 0);
        sprite->nineSlice->tileModes[kNineSliceCentre] = c.mode;
        sprite->DrawStretched(0, kWhite, 10, 60, 45, 4, 1);
        Flush();
        std::vector<PixelRun> expected = {{kRed, 10}};
        expected.insert(expected.end(), c.centre.begin(), c.centre.end());
        expected.push_back({kBlue, 10});
        expected.push_back({kBlack, 5});
        EXPECT_EQ(RowRuns(62, 10, 60), expected) << "mode " << c.mode;
    }
}

TEST_F(NineSliceDrawTest, TheLastRepeatedTileIsCutWithItsTextureInProportion)
{
    CSprite* sprite = StripedSprite({{kRed, 10}, {kGreen, 10}, {kBlue, 10}}, 4, 10, 0, 10, 0);
    sprite->nineSlice->tileModes[kNineSliceCentre] = kNineSliceRepeat;
    sprite->DrawStretched(0, kWhite, 10, 60, 45, 4, 1);
    VertexBatch_Reset();

    // Left border, three tiles, right border: five quads.
    const NineSliceGeometry& geometry = sprite->nineSlice->geometry;
    ASSERT_EQ(geometry.count, 5 * 6);
    const float texel = Texture_GetSlot(m_textures[0])->texelWidth;
    // The third tile: top-left, top-right, bottom-left, ..., bottom-right.
    const int32_t third = 3 * 6;
    EXPECT_FLOAT_EQ(geometry.positions[third].x, 30);
    EXPECT_FLOAT_EQ(geometry.positions[third + 1].x, 35);
    EXPECT_FLOAT_EQ(geometry.positions[third + 5].x, 35);
    EXPECT_FLOAT_EQ(geometry.texCoords[third].x, 10 * texel);
    EXPECT_FLOAT_EQ(geometry.texCoords[third + 1].x, 15 * texel);
    EXPECT_FLOAT_EQ(geometry.positions[third + 5].y, 4);
}

TEST_F(NineSliceDrawTest, ACroppedFrameDrawsNothingWhereItHasNoPixels)
{
    // The page holds columns 3..31 of the frame; the left corner starts 3 in.
    CSprite* sprite = StripedSprite(kBorderStripes, 32, 8, 8, 8, 8, 3);
    sprite->nineSlice->tileModes[kNineSliceCentre] = 9; // through the cache
    sprite->DrawStretched(0, kWhite, 20, 40, 32, 32, 1);
    Flush();
    const std::vector<PixelRun> expected = {{kBlack, 3}, {kRed, 5},    {kGreen, 16},
                                            {kBlue, 4},  {kYellow, 4}, {kBlack, 8}};
    EXPECT_EQ(RowRuns(45, 20, 60), expected);
    ASSERT_GT(sprite->nineSlice->geometry.count, 0);
    EXPECT_FLOAT_EQ(sprite->nineSlice->geometry.positions[0].x, 3);
}

TEST_F(NineSliceDrawTest, AMirroredBoxFlipsAboutTheOriginAndKeepsItsWinding)
{
    CSprite* sprite = StripedSprite(kBorderStripes, 32, 8, 8, 8, 8);
    CNineSliceData* nine = sprite->nineSlice;
    nine->tileModes[kNineSliceCentre] = 9; // through the cache

    // x scale -100/32 about the origin (0, 0) at x 120: the box spans 20..120.
    SpriteDraw(sprite, kWhite, 0, 120, 40, -100.0f / 32, 1, 0, 1);
    Flush();
    const std::vector<PixelRun> expected = {{kYellow, 4}, {kBlue, 4}, {kGreen, 84}, {kRed, 8}, {kBlack, 5}};
    EXPECT_EQ(RowRuns(50, 20, 125), expected);

    nine->BuildGeometry(0, sprite, 100, 32);
    const std::vector<float> plain = TriangleAreas(nine->geometry);
    ASSERT_FALSE(plain.empty());
    for (const auto& [width, height] : {std::pair{-100.0f, 32.0f}, {100.0f, -32.0f}, {-100.0f, -32.0f}})
    {
        nine->BuildGeometry(0, sprite, width, height);
        const std::vector<float> areas = TriangleAreas(nine->geometry);
        ASSERT_EQ(areas.size(), plain.size());
        for (size_t i = 0; i < areas.size(); i++)
            EXPECT_EQ(areas[i] > 0, plain[i] > 0) << "triangle " << i << " of " << width << " x " << height;
    }
}

TEST_F(NineSliceDrawTest, TheOriginScalesWithTheBoxAndTheAngleTurnsItLikeOtherSprites)
{
    CSprite* sprite = StripedSprite(kBorderStripes, 32, 8, 8, 8, 8);
    sprite->xOrigin = 16;
    sprite->yOrigin = 16;
    // Origin 16 of 32 scaled to a 100-wide box: 50 pixels left of x.
    SpriteDraw(sprite, kWhite, 0, 70, 50, 100.0f / 32, 1, 0, 1);
    Flush();
    EXPECT_EQ(RowRuns(40, 20, 125),
              (std::vector<PixelRun>{{kRed, 8}, {kGreen, 84}, {kBlue, 4}, {kYellow, 4}, {kBlack, 5}}));
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(22, 33), kBlack);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(22, 34), kRed);

    // 90 degrees with the origin at the top-left: the frame's +x axis
    // points up the screen and its +y axis right, as for plain sprites.
    Draw_Clear(kBlack);
    sprite->xOrigin = 0;
    sprite->yOrigin = 0;
    SpriteDraw(sprite, kWhite, 0, 150, 120, 1, 1, 90, 1);
    Flush();
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(160, 116), kRed);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(160, 100), kGreen);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(160, 90), kYellow);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(160, 124), kBlack);
}

TEST_F(NineSliceDrawTest, ARegionNeedingTooManyTilesIsStretchedInstead)
{
    // A one-pixel middle between one-pixel borders: a box w wide needs
    // w - 2 tiles.
    CSprite* sprite = StripedSprite({{kRed, 1}, {kGreen, 1}, {kBlue, 1}}, 1, 1, 0, 1, 0);
    CNineSliceData* nine = sprite->nineSlice;
    nine->tileModes[kNineSliceCentre] = kNineSliceRepeat;
    struct Case
    {
        float width;
        int32_t vertices;
    };
    const Case cases[] = {
        {float(kNineSliceMaxTilesPerRegion + 2), int32_t(kNineSliceMaxTilesPerRegion + 2) * 6},
        {float(kNineSliceMaxTilesPerRegion + 3), 3 * 6},
        {1.0e6f, 3 * 6},
    };
    for (const Case& c : cases)
    {
        nine->BuildGeometry(0, sprite, c.width, 1);
        EXPECT_EQ(nine->geometry.count, c.vertices) << "width " << c.width;
    }
}

} // namespace
