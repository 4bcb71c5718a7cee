// Sprite drawing on a real window: plain, scaled, rotated, part and stretched
// draws land on the expected pixels; the circle cull drops a sprite just
// outside the view and keeps one just inside; frame selection and the
// operations that draw nothing.
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/NineSlice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <GL/gl.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"
#include "support/GameDataChunkAt.h"
#include "support/GraphicsWindow.h"
#include "tools/gamedata/GameDataWriter.h"
#include "support/TestRootContainer.h"

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A 2 x 2 image: red, green / blue, grey.
const uint32_t kPixels[4] = {kRed, kGreen, kBlue, kGrey};

uint32_t BackBufferPixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

class SpriteDrawTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight);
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
        Sprite_SetServices(nullptr);
        g_SpriteNoCull = 0;
        TPE_ResetTable();
        Sprite_Init();
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        m_texture = Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(kPixels), 16);
        ASSERT_NE(m_texture, kNoTextureId);
        for (TexturePageEntry& entry : m_entries)
        {
            entry = {};
            entry.width = entry.drawnWidth = entry.frameWidth = 2;
            entry.height = entry.drawnHeight = entry.frameHeight = 2;
            entry.texturePage = static_cast<int16_t>(m_texture);
        }
        m_sprite = MakeSprite(2, 2, 1);
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        End_Frame(false);
        Sprite_Init();
        Texture_Delete(m_texture);
        TPE_ResetTable();
        Sprite_SetServices(nullptr);
        g_SpriteNoCull = 0;
    }

    // A data-style sprite whose frames are the test entries.
    CSprite* MakeSprite(int32_t width, int32_t height, int32_t frames)
    {
        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        sprite->width = width;
        sprite->height = height;
        sprite->frameCount = frames;
        sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(size_t(frames) * sizeof(void*)));
        for (int32_t i = 0; i < frames; i++)
            sprite->frames[i] = &m_entries[i % kEntries];
        sprite->cullRadius = 3;
        return sprite;
    }

    // Vertices queued since the last flush.
    // The matrices widened to show 200 pixels around the window's view while
    // the view bounds (and so the cull rectangle) stay the window's, with
    // culling left on: the cull cases see the circle cull alone, never the
    // batch's own clipping of quads that would not show.
    static void ShowAroundTheCullRect()
    {
        Gfx_SetViewOrtho2D(-200, -200, kWindowWidth + 400, kWindowHeight + 400, 0);
        g_SpriteNoCull = 0;
    }

    static int32_t Queued() { return g_VertexBatch.vertexCount; }
    static void Flush() { VertexBatch_Flush(); }

    static constexpr int kEntries = 4;
    static inline TestGraphicsWindow* s_window = nullptr;
    int32_t m_texture = kNoTextureId;
    TexturePageEntry m_entries[kEntries] = {};
    CSprite* m_sprite = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(SpriteDrawTest, PlainDrawPutsTheOriginOnThePosition)
{
    m_sprite->xOrigin = 1;
    m_sprite->yOrigin = 1;
    SpriteDrawSimple(m_sprite, 0, 21, 31);
    Flush();
    EXPECT_EQ(BackBufferPixel(20, 30), kRed);
    EXPECT_EQ(BackBufferPixel(21, 30), kGreen);
    EXPECT_EQ(BackBufferPixel(20, 31), kBlue);
    EXPECT_EQ(BackBufferPixel(21, 31), kGrey);
    EXPECT_EQ(BackBufferPixel(22, 31), kBlack);
    EXPECT_EQ(BackBufferPixel(19, 30), kBlack);
}

TEST_F(SpriteDrawTest, ScaledDrawScalesAboutTheOrigin)
{
    m_sprite->xOrigin = 1;
    m_sprite->yOrigin = 0;
    m_sprite->cullRadius = 3;
    // Origin x 1 scaled by 10: the frame starts 10 pixels left of x.
    SpriteDraw(m_sprite, 0xFFFFFF, 0.0f, 60, 40, 10, 10, 0, 1);
    Flush();
    EXPECT_EQ(BackBufferPixel(55, 45), kRed);
    EXPECT_EQ(BackBufferPixel(65, 45), kGreen);
    EXPECT_EQ(BackBufferPixel(55, 55), kBlue);
    EXPECT_EQ(BackBufferPixel(65, 55), kGrey);
    EXPECT_EQ(BackBufferPixel(49, 45), kBlack);
    EXPECT_EQ(BackBufferPixel(70, 45), kBlack);
}

TEST_F(SpriteDrawTest, RotatedDrawTurnsCounterClockwiseOnTheScreen)
{
    // 90 degrees: the frame's +x axis points up the screen, its +y axis right.
    SpriteDraw(m_sprite, 0xFFFFFF, 0.0f, 100, 100, 10, 10, 90, 1);
    Flush();
    EXPECT_EQ(BackBufferPixel(105, 95), kRed);   // frame (0..10, 0..10)
    EXPECT_EQ(BackBufferPixel(105, 85), kGreen); // frame (10..20, 0..10)
    EXPECT_EQ(BackBufferPixel(115, 95), kBlue);  // frame (0..10, 10..20)
    EXPECT_EQ(BackBufferPixel(115, 85), kGrey);
    EXPECT_EQ(BackBufferPixel(105, 105), kBlack);
}

TEST_F(SpriteDrawTest, PartAndStretchedDraws)
{
    // The right column (green over grey) at (30, 20), scaled by 5.
    m_sprite->DrawPart(0, 0xFFFFFF, 1, 0, 1, 2, 30, 20, 5, 5, 1);
    // The whole frame stretched to 40 x 8 at (100, 20).
    m_sprite->DrawStretched(0, 0xFFFFFF, 100, 20, 40, 8, 1);
    Flush();
    EXPECT_EQ(BackBufferPixel(32, 22), kGreen);
    EXPECT_EQ(BackBufferPixel(32, 27), kGrey);
    EXPECT_EQ(BackBufferPixel(36, 22), kBlack);
    EXPECT_EQ(BackBufferPixel(110, 22), kRed);
    EXPECT_EQ(BackBufferPixel(130, 22), kGreen);
    EXPECT_EQ(BackBufferPixel(130, 26), kGrey);
    EXPECT_EQ(BackBufferPixel(141, 22), kBlack);
    EXPECT_EQ(BackBufferPixel(110, 29), kBlack);
}

TEST_F(SpriteDrawTest, GeneralDrawColoursEachCorner)
{
    m_sprite->DrawGeneral(0, kWhite, kWhite, kWhite, kWhite, 0, 0, 2, 2, 10, 100, 10, 10, 0, 1);
    Flush();
    EXPECT_EQ(BackBufferPixel(15, 105), kRed);
    EXPECT_EQ(BackBufferPixel(25, 115), kGrey);
}

// The sprite of the cull cases: 32 x 16, origin (0, 0), radius 36.
TEST_F(SpriteDrawTest, TheCircleCullUsesTheRadiusTimesTheLargerScale)
{
    CSprite* sprite = MakeSprite(32, 16, 1);
    sprite->cullRadius = 36;
    const GfxRect rect = Gfx_UpdateCullRect();
    const float y = (rect.top + rect.bottom) / 2;
    ShowAroundTheCullRect();
    VertexBatch_Reset();

    SpriteDraw(sprite, 0xFFFFFF, 0, rect.left - 37, y, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 0) << "one pixel beyond the radius";
    SpriteDraw(sprite, 0xFFFFFF, 0, rect.left - 35, y, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 6) << "one pixel inside the radius";
    VertexBatch_Reset();
    SpriteDraw(sprite, 0xFFFFFF, 0, rect.right + 71, y, -2, 1, 0, 1);
    EXPECT_EQ(Queued(), 6) << "x scale -2 doubles the radius";
    VertexBatch_Reset();
    SpriteDraw(sprite, 0xFFFFFF, 0, rect.right + 73, y, -2, 1, 0, 1);
    EXPECT_EQ(Queued(), 0);
    SpriteDrawSimple(sprite, 0, rect.left + 10, rect.bottom + 37);
    EXPECT_EQ(Queued(), 0) << "the simple form uses the plain radius";
    SpriteDrawSimple(sprite, 0, rect.left + 10, rect.bottom + 35);
    EXPECT_EQ(Queued(), 6);
    VertexBatch_Reset();

    // Never culled while the flag is set.
    g_SpriteNoCull = 1;
    SpriteDraw(sprite, 0xFFFFFF, 0, rect.left - 150, y, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 6);
    VertexBatch_Reset();
}

// A view set up with the orthographic set-up stores no view bounds: what it
// shows is drawn, however far it lies from the room's view. The perspective
// set-ups turn culling back on, and a surface target keeps the flag of the
// view that was current when it was set.
TEST_F(SpriteDrawTest, AnOrthographicViewAwayFromTheRoomViewIsNotCulled)
{
    Gfx_SetViewOrtho2D(1000, 1000, kWindowWidth, kWindowHeight, 0);
    SpriteDrawSimple(m_sprite, 0, 1020, 1030);
    Flush();
    EXPECT_EQ(BackBufferPixel(20, 30), kRed);
    EXPECT_EQ(BackBufferPixel(21, 31), kGrey);

    const int32_t surface = Surface_Create(8, 8, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    Gfx_SetViewPerspective2D(0, 0, 8, 8, 0);
    EXPECT_EQ(g_SpriteNoCull, 0);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_SpriteNoCull, 1) << "the pop restores the flag of the view it returns to";
    Surface_Free(surface, true);

    Gfx_SetViewPerspective2D(0, 0, kWindowWidth, kWindowHeight, 0);
    EXPECT_EQ(g_SpriteNoCull, 0);
}

// Newer data under an active perspective camera: the 2D cull rectangle does
// not describe what the camera shows, so nothing is culled.
TEST_F(SpriteDrawTest, UnderAPerspectiveCameraOfNewerDataNothingIsCulled)
{
    GameDataHeader header;
    header.majorVersion = 2;
    CGameDataWriter writer;
    writer.SetHeader(header);
    std::vector<uint8_t> image = writer.Build();
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(image, writer.ChunkOffset("GEN8"))));
    ASSERT_TRUE(GameData_IsMajorVersion2());
    CViewCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    const int32_t id = camera->GetId();
    const Matrix perspective = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0}};
    camera->SetProjMatrix(&perspective);
    g_CameraManager.SetActiveCamera(id);
    const GfxRect rect = Gfx_UpdateCullRect();
    ShowAroundTheCullRect();
    VertexBatch_Reset();

    SpriteDraw(m_sprite, 0xFFFFFF, 0, rect.left - 150, rect.top - 150, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 6);
    VertexBatch_Reset();

    g_CameraManager.SetActiveCamera(-1);
    g_CameraManager.DestroyCamera(id);
    GameHeader_Reset();
    g_GameDataImage = {nullptr, 0};
    SpriteDraw(m_sprite, 0xFFFFFF, 0, rect.left - 150, rect.top - 150, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 0) << "without the camera the sprite is culled";
}

TEST_F(SpriteDrawTest, FrameSelectionWrapsAndSequencesRefuseNegativeFrames)
{
    CSprite* sprite = MakeSprite(2, 2, 4);
    for (int i = 0; i < kEntries; i++)
        m_entries[i].x = int16_t(0); // same image; told apart by their texture page below
    // Frames 0-2 name a page that is not a texture: only frame 3 draws.
    TexturePageEntry bad = m_entries[0];
    bad.texturePage = 999;
    for (int i = 0; i < 3; i++)
        sprite->frames[i] = &bad;
    g_SpriteNoCull = 1;
    VertexBatch_Reset();
    SpriteDraw(sprite, 0xFFFFFF, -0.5f, 10, 10, 1, 1, 0, 1); // floor gives -1: frame 3
    EXPECT_EQ(Queued(), 6);
    VertexBatch_Reset();
    SpriteDraw(sprite, 0xFFFFFF, 2.9f, 10, 10, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 0);
    SpriteDraw(sprite, 0xFFFFFF, 7.0f, 10, 10, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 6);
    VertexBatch_Reset();
    EXPECT_EQ(TPE_FromHandle(sprite->GetFrameTexture(-1)), nullptr) << "test entries are not registered";
    EXPECT_EQ(sprite->GetFrameEntry(-1), &m_entries[3]);

    // A sprite with a sequence draws nothing for a negative frame.
    sprite->sequence = reinterpret_cast<CSequence*>(&bad);
    SpriteDraw(sprite, 0xFFFFFF, -1.0f, 10, 10, 1, 1, 0, 1);
    EXPECT_EQ(Queued(), 0);
    sprite->sequence = nullptr;
}

TEST_F(SpriteDrawTest, InstanceFormsTruncateTheImageIndexAndReadTheInstance)
{
    CSprite* sprite = MakeSprite(2, 2, 4);
    TexturePageEntry bad = m_entries[0];
    bad.texturePage = 999;
    for (int i = 1; i < 4; i++)
        sprite->frames[i] = &bad;
    CInstance instance(100001, 99, false, 40, 50);
    instance.SetImageIndex(-0.5f); // truncates to 0: frame 0 draws
    VertexBatch_Reset();
    SpriteDraw_Instance(sprite, &instance);
    EXPECT_EQ(Queued(), 6);
    Flush();
    EXPECT_EQ(BackBufferPixel(40, 50), kRed);
    EXPECT_EQ(BackBufferPixel(41, 51), kGrey);
    instance.x = 60;
    SpriteDrawSimple_Instance(sprite, &instance);
    EXPECT_EQ(Queued(), 6);
    Flush();
    EXPECT_EQ(BackBufferPixel(60, 50), kRed);
    EXPECT_EQ(BackBufferPixel(61, 51), kGrey);
    instance.SetImageIndex(1.0f);
    VertexBatch_Reset();
    SpriteDraw_Instance(sprite, &instance);
    EXPECT_EQ(Queued(), 0) << "frame 1 names no texture";
}

TEST_F(SpriteDrawTest, StretchedToNothingAndEmptySpritesDrawNothing)
{
    g_SpriteNoCull = 1;
    VertexBatch_Reset();
    m_sprite->DrawStretched(0, 0xFFFFFF, 0, 0, 0, 8, 1);
    EXPECT_EQ(Queued(), 0);
    CSprite* empty = Sprite_Get(Sprite_AddEmpty());
    SpriteDraw(empty, 0xFFFFFF, 0, 10, 10, 1, 1, 0, 1);
    SpriteDrawSimple(empty, 0, 10, 10);
    EXPECT_EQ(Queued(), 0);
}

TEST_F(SpriteDrawTest, NineSliceSpritesGoToTheirDrawer)
{
    // The drawer is a plain function, so what it saw lives in statics; they
    // start afresh on every run of the test.
    static int s_calls;
    static bool s_topLeft;
    static float s_width;
    s_calls = 0;
    s_topLeft = false;
    s_width = 0;
    SpriteServices services = {};
    services.drawNineSlice =
        [](CSprite*, uint32_t, int32_t, float, float, float width, float, float, float, bool topLeft)
    {
        s_calls++;
        s_topLeft = topLeft;
        s_width = width;
        return true;
    };
    Sprite_SetServices(&services);
    auto* nine = new CNineSliceData();
    nine->enabled = true;
    m_sprite->SetNineSlice(nine);
    g_SpriteNoCull = 1;
    VertexBatch_Reset();
    SpriteDraw(m_sprite, 0xFFFFFF, 0, 10, 10, 3, 1, 0, 1);
    EXPECT_EQ(s_calls, 1);
    EXPECT_FALSE(s_topLeft);
    EXPECT_EQ(s_width, 6.0f);
    m_sprite->DrawStretched(0, 0xFFFFFF, 10, 10, 16, 16, 1);
    EXPECT_EQ(s_calls, 2);
    EXPECT_TRUE(s_topLeft);
    EXPECT_EQ(Queued(), 0);

    // The forms that cannot draw nine-slice sprites refuse with a script error.
    const char* refusal = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    auto errorOf = [](const std::function<void()>& draw) -> std::string
    {
        try
        {
            draw();
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "<none>";
    };
    EXPECT_EQ(errorOf([&] { m_sprite->DrawPart(0, 0xFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1, 1); }), refusal);
    EXPECT_EQ(errorOf([&] { m_sprite->DrawGeneral(0, 0, 0, 0, 0, 0, 0, 1, 1, 10, 10, 1, 1, 0, 1); }), refusal);
    EXPECT_EQ(errorOf([&] { m_sprite->DrawTiled(0, true, true, 0, 0, 0, 1, 1, 0, 0, 10, 10, 1); }), refusal);
    EXPECT_EQ(errorOf([&] { m_sprite->DrawPos(0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1); }), refusal);
    EXPECT_EQ(Queued(), 0);
}

} // namespace
