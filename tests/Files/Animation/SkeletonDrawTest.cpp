// Drawing a posed skeleton: the kit fixture at (100, 100), y-down, on a
// 64 x 32 page whose red and blue regions are solid. The vertices it puts
// in the shared batch (corners, texture coordinates, colours, clipping),
// the blend factors per slot with the switch on and the states restored
// after, the tint uniform cache, and the pixels that reach the window.
#include "Files/Animation/SkeletonDrawInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/Skeleton.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Shader/Shader.h"
#include "SkeletonKitFixture.h"
#include "support/GraphicsWindow.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

constexpr int kDisplaySize = 256;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;
constexpr int kPageWidth = 64;
constexpr int kPageHeight = 32;
constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kWhite = 0xFFFFFFu; // a draw colour (no alpha byte)

// The fixture's page: red at (0, 0) and blue at (16, 8), 16 x 16 each.
std::vector<uint32_t> PagePixels()
{
    std::vector<uint32_t> pixels(size_t(kPageWidth) * kPageHeight, 0u);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
        {
            pixels[size_t(y) * kPageWidth + size_t(x)] = kRed;
            pixels[size_t(y + 8) * kPageWidth + size_t(x + 16)] = kBlue;
        }
    return pixels;
}

class SkeletonDraw : public KitTest
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplaySize, kDisplaySize, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        KitTest::SetUp();
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        Load();
        const std::vector<uint32_t> pixels = PagePixels();
        texture = Texture_CreateFromPixels(kPageWidth, kPageHeight, reinterpret_cast<const uint8_t*>(pixels.data()),
                                           uint32_t(pixels.size() * sizeof(uint32_t)));
        ASSERT_NE(texture, kNoTextureId);
        atlas->pages[0]->texture = texture;
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        RenderState_SetBlendMode(0);
        RenderState_Set(kRSBlendEnable, 1);
        Skeleton_SetBlendModesEnabled(false);
        SkeletonDraw_ResetTintCache();
        // Room for every vertex a test writes, so that none of them flushes.
        VertexBatch_Flush();
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideTextured, kVertexBatchMaxVertices);
        VertexBatch_Reset();
        SkelKit_SetYDown(true);
        skeleton = SkelSkeleton_Create(data);
        ASSERT_NE(skeleton, nullptr);
        skeleton->x = 100;
        skeleton->y = 100;
        SkelSkeleton_UpdateWorldTransform(skeleton);
    }
    void TearDown() override
    {
        VertexBatch_Flush();
        VertexBatch_Reset();
        Skeleton_SetBlendModesEnabled(false);
        SkeletonDraw_ResetTintCache();
        SkelSkeleton_Dispose(skeleton);
        SkelClipper_Dispose(clipper);
        Texture_Delete(texture);
        KitTest::TearDown();
    }

    void Draw(uint32_t colour = kWhite, float alpha = 1.0f)
    {
        SkeletonDraw_Posed(skeleton, false, &clipper, colour, alpha);
    }
    void Unclip() { ASSERT_TRUE(SkelSkeleton_SetAttachment(skeleton, "clip", nullptr)); }

    static const TexturedVertex* Vertices() { return reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer); }

    static inline TestGraphicsWindow* s_window = nullptr;
    int32_t texture = kNoTextureId;
    SkelSkeleton* skeleton = nullptr;
    SkelClipper* clipper = nullptr;
};

TEST_F(SkeletonDraw, ARegionIsTwoTrianglesOfItsCornersInTheDrawColour)
{
    Gfx_SetDepth(-5.0f);
    Draw(0xFF00FFu, 0.5f);

    // The hand lies wholly outside the fixture's clipping polygon: only the
    // body is drawn.
    ASSERT_EQ(g_VertexBatch.vertexCount, 6);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleList);
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideTextured);
    EXPECT_EQ(g_VertexBatch.pTexture, Texture_GetObject(texture));
    ASSERT_NE(clipper, nullptr) << "made on the first clipping attachment";
    // Corners bottom left, top left, top right, bottom right of the image,
    // on a y-down screen; triangles 0 1 2 and 2 3 0.
    const float xs[] = {92, 92, 108, 108, 108, 92};
    const float ys[] = {108, 92, 92, 92, 108, 108};
    const float us[] = {0, 0, 0.25f, 0.25f, 0.25f, 0};
    const float vs[] = {0.5f, 0, 0, 0, 0.5f, 0.5f};
    for (int i = 0; i < 6; i++)
    {
        const TexturedVertex& v = Vertices()[i];
        EXPECT_NEAR(v.x, xs[i], 1e-4) << i;
        EXPECT_NEAR(v.y, ys[i], 1e-4) << i;
        EXPECT_FLOAT_EQ(v.u, us[i]) << i;
        EXPECT_FLOAT_EQ(v.v, vs[i]) << i;
        EXPECT_EQ(v.z, -5.0f);
        EXPECT_EQ(v.colour, 0x7FFF00FFu) << "red and blue of the draw colour, alpha 0.5 truncated";
    }
}

TEST_F(SkeletonDraw, SlotColoursMultiplyIntoTheVertexColour)
{
    Unclip();
    Draw();
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    EXPECT_EQ(Vertices()[0].colour, 0xFFFFFFFFu);
    // The hand's slot colour is ff800033: (1, 128 / 255, 0, 0.2).
    EXPECT_EQ(Vertices()[6].colour, 0x330080FFu);
    EXPECT_NEAR(Vertices()[6].x, 162.0f, 1e-3) << "the arm at 150, the hand 20 further";

    VertexBatch_Reset();
    skeleton->color = SkelColor{0.5f, 1, 1, 1};
    SkelSkeleton_FindSlot(skeleton, "body")->color = SkelColor{1, 1, 1, 0.5f};
    Draw(kWhite, 0.5f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    EXPECT_EQ(Vertices()[0].colour, 0x3FFFFF7Fu) << "skeleton red 0.5, slot alpha 0.5 x draw alpha 0.5";
}

TEST_F(SkeletonDraw, ClippingCutsTheSlotsUpToTheEndSlot)
{
    // Root-space polygon x 60..70: the hand (162..178 on the screen) keeps
    // its part from 162 to 170.
    auto* clip = static_cast<SkelClippingAttachment*>(
        SkelSkeleton_GetAttachment(skeleton, SkelSkeletonData_FindSlotIndex(data, "clip"), "clipper"));
    ASSERT_NE(clip, nullptr);
    const float vertices[] = {60, -20, 70, -20, 70, 20, 60, 20};
    clip->vertices.assign(std::begin(vertices), std::end(vertices));
    Draw();

    const int32_t handVertices = g_VertexBatch.vertexCount - 6;
    ASSERT_GT(handVertices, 0);
    EXPECT_EQ(handVertices % 3, 0);
    float minX = 1e9f;
    float maxX = -1e9f;
    for (int32_t i = 6; i < g_VertexBatch.vertexCount; i++)
    {
        minX = std::min(minX, Vertices()[i].x);
        maxX = std::max(maxX, Vertices()[i].x);
        EXPECT_EQ(Vertices()[i].colour, 0x330080FFu);
    }
    EXPECT_NEAR(minX, 162.0f, 1e-3);
    EXPECT_NEAR(maxX, 170.0f, 1e-3);
    EXPECT_FALSE(SkelClipper_IsClipping(clipper)) << "clipping ends with the draw";

    // Drawn again, the body (before the clipping slot) is still whole and
    // the hand cut the same way.
    const int32_t first = g_VertexBatch.vertexCount;
    Draw();
    EXPECT_EQ(g_VertexBatch.vertexCount, first * 2);
}

// The pixel at the hand's centre on grey, with the hand's slot white.
struct BlendCase
{
    const char* what;
    bool switchOn;
    uint32_t handPixel;
};

TEST_F(SkeletonDraw, TheBlendSwitchDrawsAnAdditiveSlotAdditivelyAndRestoresTheStates)
{
    Unclip();
    SkelSkeleton_FindSlot(skeleton, "hand")->color = SkelColor{1, 1, 1, 1};
    const BlendCase cases[] = {
        {"off: the blend mode current before the draw", false, kBlue},
        {"on: source alpha, one", true, 0xFFFF8080u},
    };
    for (const BlendCase& c : cases)
    {
        Skeleton_SetBlendModesEnabled(c.switchOn);
        EXPECT_EQ(Skeleton_BlendModesEnabled(), c.switchOn);
        RenderState_SetBlendMode(0);
        Draw_Clear(kGrey);
        const uint32_t before[] = {RenderState_Get(kRSSrcBlend), RenderState_Get(kRSDestBlend),
                                   RenderState_Get(kRSSrcBlendAlpha), RenderState_Get(kRSDestBlendAlpha)};
        Draw();
        EXPECT_EQ(RenderState_Get(kRSSrcBlend), before[0]) << c.what;
        EXPECT_EQ(RenderState_Get(kRSDestBlend), before[1]) << c.what;
        EXPECT_EQ(RenderState_Get(kRSSrcBlendAlpha), before[2]) << c.what;
        EXPECT_EQ(RenderState_Get(kRSDestBlendAlpha), before[3]) << c.what;
        VertexBatch_Flush();
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(170, 100), c.handPixel) << c.what;
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(100, 100), kRed) << c.what;
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(130, 100), kGrey) << c.what;
    }
}

// A 32 x 16 region at (0, 0) of the page, stored upright or turned
// counter-clockwise, drawn 32 x 16 at (100, 100): the pixels at the middle
// of each quarter of the image (upper and lower half of its left and right
// halves) and grey past its left and right edges.
// - 0: the page's 32 x 16 at (0, 0): red on the left, the right half
//   empty above and blue below.
// - 90: the page's 16 x 32 at (0, 0), whose upper half is red and lower
//   half empty. The image's top edge runs up the left side of it, so the
//   page's upper half is the image's right half: red on the right.
// - 180: the page's 32 x 16 upside down: the red on the right, the left
//   half blue above and empty below.
// - 270: the top edge runs down the right side of the page's 16 x 32, so
//   the page's upper half is the image's left half: red on the left.
struct TurnedDraw
{
    const char* rotate;
    uint32_t upperLeft, lowerLeft, upperRight, lowerRight;
};

const TurnedDraw kTurnedDraws[] = {
    {"0", kRed, kRed, kGrey, kBlue},
    {"true", kGrey, kGrey, kRed, kRed},
    {"180", kBlue, kGrey, kRed, kRed},
    {"270", kRed, kRed, kGrey, kGrey},
};

TEST_F(SkeletonDraw, ATurnedRegionIsDrawnUpright)
{
    const char* skeletonText = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root",
        "attachment": "turned"}], "skins": {"default": {"s": {"turned": {"width": 32, "height": 16}}}}})";
    for (const TurnedDraw& c : kTurnedDraws)
    {
        SCOPED_TRACE(c.rotate);
        const std::string atlasText =
            std::string("page.png\nsize: 64,32\nturned\n  rotate: ") + c.rotate + "\n  xy: 0, 0\n  size: 32, 16\n";
        SkelAtlas* turnedAtlas = SkelAtlas_Create(atlasText.c_str(), atlasText.size(), "", nullptr);
        ASSERT_NE(turnedAtlas, nullptr) << SkelKit_LastError();
        turnedAtlas->pages[0]->texture = texture;
        SkelJsonReader* reader = SkelJson_Create(turnedAtlas);
        SkelSkeletonData* turnedData = SkelJson_ReadData(reader, skeletonText, strlen(skeletonText));
        SkelJson_Dispose(reader);
        ASSERT_NE(turnedData, nullptr) << SkelKit_LastError();
        {
            SkeletonScope scope(turnedData);
            scope.skeleton->x = 100;
            scope.skeleton->y = 100;
            SkelSkeleton_UpdateWorldTransform(scope.skeleton);
            Draw_Clear(kGrey);
            SkeletonDraw_Posed(scope.skeleton, false, &clipper, kWhite, 1.0f);
            VertexBatch_Flush();
        }
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(92, 96), c.upperLeft) << "upper left";
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(92, 104), c.lowerLeft) << "lower left";
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(108, 96), c.upperRight) << "upper right";
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(108, 104), c.lowerRight) << "lower right";
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(120, 100), kGrey) << "past the right edge";
        EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(80, 100), kGrey) << "past the left edge";
        SkelSkeletonData_Dispose(turnedData);
        SkelAtlas_Dispose(turnedAtlas);
    }
}

TEST_F(SkeletonDraw, BoundsLinesOutlineTheRectangleAndEachPolygon)
{
    SkelBounds* bounds = SkelBounds_Create();
    SkelBounds_Update(bounds, skeleton, true);
    Draw_Clear(0xFF000000u);
    Draw_SetColour(kWhite);
    Draw_SetAlpha(1.0f);
    CSkeletonResource::DrawBounds(bounds);
    VertexBatch_Flush();
    SkelBounds_Dispose(bounds);
    // The box (150..190, 95..105) is both the rectangle and the polygon.
    EXPECT_NE(TestGraphicsWindow::BackBufferPixel(170, 95), 0xFF000000u) << "the top edge";
    EXPECT_NE(TestGraphicsWindow::BackBufferPixel(150, 100), 0xFF000000u) << "the left edge";
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(170, 100), 0xFF000000u) << "inside: nothing";
}

// A shader with the tint uniform: what the draws send is read back from GL.
constexpr const char* kTintVertex =
    "#version 120\n"
    "attribute vec3 in_Position;\n"
    "attribute vec4 in_Colour;\n"
    "varying vec4 v_colour;\n"
    "void main() { v_colour = in_Colour; gl_Position = vec4(in_Position.xy, 0.0, 1.0); }\n";
constexpr const char* kTintFragment = "#version 120\n"
                                      "varying vec4 v_colour;\n"
                                      "uniform vec4 vl_SpineTintBlackColour;\n"
                                      "void main() { gl_FragColor = v_colour + vl_SpineTintBlackColour; }\n";

TEST_F(SkeletonDraw, DrawsWithOneShaderAndOneTintSendTheUniformOnce)
{
    ShaderDescription description{};
    description.name = "sh_skeleton_tint";
    description.sources[2] = kTintVertex;
    description.sources[3] = kTintFragment;
    Shader* shader = Shader_Add(description);
    ASSERT_NE(shader, nullptr);
    Shader_Compile(shader);
    ASSERT_EQ(shader->errorText, nullptr) << shader->errorText;
    int32_t location = -1;
    const int32_t handle = Shader_GetUniformHandle(shader, kSkeletonTintUniform, &location);
    (void)location;
    ASSERT_GE(handle, 0);
    Shader_SetPending(shader);
    VertexBatch_Flush();
    // Every slot without a dark colour: one tint for the whole skeleton.
    SkelSkeleton_FindSlot(skeleton, "hand")->hasDark = false;
    auto uniform = [&]
    {
        VertexBatch_Flush();
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // Room for the largest uniform: GL writes the whole of it.
        float values[16] = {-1, -1, -1, -1};
        g_GL.GetUniformfv(GLuint(program), g_GL.GetUniformLocation(GLuint(program), kSkeletonTintUniform), values);
        return std::vector<float>(values, values + 4);
    };
    using Values = std::vector<float>;

    Draw(kWhite, 1.0f);
    EXPECT_EQ(uniform(), (Values{0, 0, 0, 1})) << "the first draw with the shader sends";
    const float marker[4] = {9, 9, 9, 9};
    ASSERT_TRUE(Shader_SetUniformFloatArray(handle, 4, marker));
    Draw(kWhite, 1.0f);
    EXPECT_EQ(uniform(), (Values{9, 9, 9, 9})) << "the same shader and tint: nothing sent";
    Draw(kWhite, 0.5f);
    EXPECT_EQ(uniform(), (Values{0, 0, 0, 0.5f})) << "another alpha is sent";
    SkelSkeleton_FindSlot(skeleton, "hand")->hasDark = true;
    Unclip();
    ASSERT_TRUE(SkelSkeleton_SetAttachment(skeleton, "box", nullptr)); // the hand's slot is the last
    Draw(0x0000FFu, 1.0f);
    // The hand's dark colour 102030 times the draw colour's red.
    EXPECT_EQ(uniform(), (Values{float(0x10) / 255.0f, 0, 0, 1})) << "the last slot's tint";

    Shader_Reset();
    VertexBatch_Flush();
    Shader_FreeRecords();
}

// The resource's draws pose a temporary state: the hand follows the arm.
class SkeletonResourceDraw : public SkeletonDraw
{
  protected:
    void SetUp() override
    {
        SkeletonDraw::SetUp();
        // A clipping polygon round everything, and the hand's slot white.
        auto* clip = static_cast<SkelClippingAttachment*>(
            SkelSkeleton_GetAttachment(skeleton, SkelSkeletonData_FindSlotIndex(data, "clip"), "clipper"));
        ASSERT_NE(clip, nullptr);
        const float vertices[] = {-500, -500, 500, -500, 500, 500, -500, 500};
        clip->vertices.assign(std::begin(vertices), std::end(vertices));
        SkelSkeletonData_FindSlot(data, "hand")->color = SkelColor{1, 1, 1, 1};
        resource.data = data;
        resource.atlas = atlas;
        data = nullptr;
        atlas = nullptr;
    }
    void TearDown() override
    {
        // The skeleton made by the base fixture uses the resource's data.
        SkelSkeleton_Dispose(skeleton);
        skeleton = nullptr;
        SkeletonDraw::TearDown();
    }

    // The centre of the hand's vertices (the batch's after the body's six).
    static void HandCentre(float* x, float* y)
    {
        const int32_t count = g_VertexBatch.vertexCount - 6;
        ASSERT_GT(count, 0);
        *x = 0;
        *y = 0;
        for (int32_t i = 6; i < g_VertexBatch.vertexCount; i++)
        {
            *x += Vertices()[i].x / float(count);
            *y += Vertices()[i].y / float(count);
        }
    }

    CSkeletonResource resource;
};

TEST_F(SkeletonResourceDraw, DrawsPoseATemporaryStateAtTheirFrameOrTime)
{
    struct Case
    {
        const char* what;
        void (*draw)(CSkeletonResource* resource);
        float x, y;
    };
    // The arm at (150, 100) turned counter-clockwise on the screen; the
    // hand's centre 20 along it.
    const Case cases[] = {
        {"time 0",
         [](CSkeletonResource* r)
         { CSkeletonResource::DrawTime(r, "swing", nullptr, 0, 100, 100, 1, 1, 0, kWhite, 1); },
         170.0f, 100.0f},
        {"half a second: frame 15 of 30",
         [](CSkeletonResource* r)
         { CSkeletonResource::DrawTime(r, nullptr, nullptr, 0.5f, 100, 100, 1, 1, 0, kWhite, 1); },
         164.142f, 85.858f},
        {"draw_skeleton of another animation",
         [](CSkeletonResource* r)
         { CSkeletonResource::Draw(r, "hold60", "default", 0, 100, 100, 1, 1, 0, kWhite, 1, nullptr); },
         160.0f, 82.679f},
        {"the sprite drawer without an instance",
         [](CSkeletonResource* r)
         { EXPECT_TRUE(CSkeletonResource::DrawForSprite(r, kWhite, 15, 100, 100, 1, 1, 0, 1)); },
         164.142f, 85.858f},
    };
    for (const Case& c : cases)
    {
        VertexBatch_Reset();
        c.draw(&resource);
        float x = 0;
        float y = 0;
        HandCentre(&x, &y);
        EXPECT_NEAR(x, c.x, 0.01f) << c.what;
        EXPECT_NEAR(y, c.y, 0.01f) << c.what;
    }
}

TEST_F(SkeletonResourceDraw, AnInstanceCopyDrawsWithTheInstancesAttachmentsAndLeavesItAlone)
{
    CSkeletonAnimation instanceState(&resource);
    // The instance shows the red region on its hand slot.
    SkelSkin* alt = SkelSkeletonData_FindSkin(resource.data, "alt");
    ASSERT_NE(alt, nullptr);
    instanceState.SetSkin("alt");
    instanceState.Pose(nullptr, nullptr, 0, 300, 300, 1, 1, 0);
    const float instanceX = instanceState.skeleton->x;

    CSkeletonResource::DrawInstance(&resource, &instanceState, "swing", "alt", 15, 100, 100, 1, 1, 0, kWhite, 1);
    ASSERT_EQ(g_VertexBatch.vertexCount % 3, 0);
    float x = 0;
    float y = 0;
    HandCentre(&x, &y);
    EXPECT_NEAR(x, 164.142f, 0.01f) << "posed at the frame given";
    EXPECT_NEAR(y, 85.858f, 0.01f);
    // The hand samples the red region of the page: u below 0.25.
    EXPECT_LT(Vertices()[g_VertexBatch.vertexCount - 1].u, 0.25f + 1e-4f);
    EXPECT_EQ(instanceState.skeleton->x, instanceX) << "the instance's own state is not posed";
    EXPECT_STREQ(instanceState.GetSkinName(), "alt");

    VertexBatch_Reset();
    CSkeletonResource::DrawInstance(&resource, nullptr, nullptr, nullptr, 0, 100, 100, 1, 1, 0, kWhite, 1);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "no state: nothing";
}

TEST_F(SkeletonResourceDraw, TheCollisionDrawOutlinesTheBoundsOfTheFrame)
{
    Draw_Clear(0xFF000000u);
    Draw_SetColour(kWhite);
    Draw_SetAlpha(1.0f);
    CSkeletonResource::DrawCollision(&resource, "swing", nullptr, 0, 100, 100, 1, 1, 0);
    VertexBatch_Flush();
    EXPECT_NE(TestGraphicsWindow::BackBufferPixel(170, 95), 0xFF000000u) << "the box's top edge";
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(100, 100), 0xFF000000u) << "no region is drawn";
}

TEST_F(SkeletonResourceDraw, BothRegionsReachTheWindowInPlace)
{
    Draw_Clear(0xFF000000u);
    CSkeletonResource::Draw(&resource, nullptr, nullptr, 0, 100, 100, 1, 1, 0, kWhite, 1, nullptr);
    VertexBatch_Flush();
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(100, 100), kRed);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(93, 93), kRed);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(170, 100), kBlue);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(130, 100), 0xFF000000u);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(100, 120), 0xFF000000u);
}

struct FactorCase
{
    SkelBlend blend;
    bool premultiplied;
    uint32_t source, destination;
};

TEST(SkeletonBlendFactors, EachBlendModeAndAlphaKindHasItsFactors)
{
    const FactorCase cases[] = {
        {SkelBlend::Normal, false, 5, 6},  {SkelBlend::Normal, true, 2, 6},    {SkelBlend::Additive, false, 5, 2},
        {SkelBlend::Additive, true, 2, 2}, {SkelBlend::Multiply, false, 9, 6}, {SkelBlend::Multiply, true, 9, 6},
        {SkelBlend::Screen, false, 2, 4},  {SkelBlend::Screen, true, 2, 4},    {SkelBlend(7), false, 5, 6},
        {SkelBlend(7), true, 5, 6},
    };
    for (const FactorCase& c : cases)
    {
        const SkeletonBlendFactors f = SkeletonDraw_BlendFactors(c.blend, c.premultiplied);
        EXPECT_EQ(f.source, c.source) << int(c.blend) << " " << c.premultiplied;
        EXPECT_EQ(f.destination, c.destination) << int(c.blend) << " " << c.premultiplied;
    }
}

TEST(SkeletonTintCache, TheSameShaderAndTintAreSentOnce)
{
    SkeletonTintCache cache;
    const auto* shaderA = reinterpret_cast<const Shader*>(0x1000);
    const auto* shaderB = reinterpret_cast<const Shader*>(0x2000);
    const float tint[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float other[4] = {0.1f, 0.2f, 0.3f, 0.5f};

    SkeletonTint_SeeShader(&cache, shaderA, 3);
    EXPECT_TRUE(SkeletonTint_TakeValues(&cache, tint)) << "a new shader forces the first send";
    EXPECT_FALSE(SkeletonTint_TakeValues(&cache, tint)) << "the same values again";
    EXPECT_TRUE(SkeletonTint_TakeValues(&cache, other));
    EXPECT_FALSE(SkeletonTint_TakeValues(&cache, other));
    SkeletonTint_SeeShader(&cache, shaderB, 5);
    EXPECT_TRUE(SkeletonTint_TakeValues(&cache, other)) << "another shader has not seen them";
    EXPECT_EQ(cache.handle, 5);
}

} // namespace
