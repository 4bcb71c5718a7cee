// The GPU built-ins that need the renderer started: matrix_set reaching the
// renderer's matrices, and draw_texture_flush releasing GL textures.
#include "tests/Files/Function/GPU/GpuBuiltinTestSupport.h"

#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "support/GraphicsWindow.h"

#include <cstdint>

namespace
{

using namespace gputest;

// Checks two built-ins that act on live graphics state, so one window is opened for the whole
// suite and shared by its tests through a static pointer. A test calls a built-in by name, then
// compares the outcome with what the renderer or the texture object itself holds. Teardown after
// each test empties the registry and resets the game header, but renderer state lives on with the
// window, so the tests put back the matrix and texture slots they change.
constexpr int kDisplaySize = 256;
constexpr int kWindowSize = 64;
constexpr int kTextureSize = 2;

class GpuWindowTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplaySize, kDisplaySize, kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }
    void SetUp() override
    {
        // A failed start surfaces here, not in the suite setup; the fatal assertion skips the test
        // body.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        UseFormat(kNewerFormat);
    }
    void TearDown() override
    {
        Builtin_FreeAll();
        GameHeader_Reset();
    }

    static inline TestGraphicsWindow* s_window = nullptr;
};

TEST_F(GpuWindowTest, MatrixSetReplacesTheRenderersMatrixAndGetReadsItBack)
{
    Matrix saved;
    Gfx_GetMatrix(kMatrixWorld, &saved);
    // Scales by 2 and 3 and moves by 10, 20. All these values are exact in float, so the round
    // trip can be compared with plain equality.
    const std::vector<double> world = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    CallReal("matrix_set", Args{R(kMatrixWorld), A(world)});
    EXPECT_EQ(CallArray("matrix_get", Args{R(kMatrixWorld)}), world);
    // The derived world-view matrix follows: world x view.
    Matrix view;
    Gfx_GetMatrix(kMatrixView, &view);
    Matrix worldView;
    Gfx_GetMatrix(kMatrixWorldView, &worldView);
    Matrix set;
    for (int i = 0; i < kMatrixElements; ++i)
        set.m[i] = float(world[size_t(i)]);
    Matrix expected;
    Matrix_Multiply(&expected, &set, &view);
    for (int i = 0; i < kMatrixElements; ++i)
        EXPECT_FLOAT_EQ(worldView.m[i], expected.m[i]) << i;
    // The window outlives this test, so the changed world matrix would otherwise carry over to the
    // next one.
    Gfx_SetMatrix(kMatrixWorld, &saved);
}

TEST_F(GpuWindowTest, TextureFlushReleasesAllButTheKeptTextures)
{
    const uint32_t pixels[kTextureSize * kTextureSize] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    GPUTexture* released = GPUTexture_CreateFromPixels(pixels, kTextureSize, kTextureSize, nullptr);
    GPUTexture* kept = GPUTexture_CreateFromPixels(pixels, kTextureSize, kTextureSize, nullptr);
    // Apart from the slot, this flag is the only difference between the two textures.
    kept->flags |= kGPUTextureFlagKeep;
    Gfx_SetTexture(0, released);
    Gfx_SetTexture(1, kept);
    // Both must own a GL name first, or the check for a released name would pass without any
    // flush.
    ASSERT_NE(released->glTexture, kGPUTextureNoName);
    ASSERT_NE(kept->glTexture, kGPUTextureNoName);

    EXPECT_EQ(CallReal("draw_texture_flush"), 0.0);
    EXPECT_EQ(released->glTexture, kGPUTextureNoName);
    EXPECT_NE(kept->glTexture, kGPUTextureNoName);
    // A released texture is uploaded again on its next use.
    Gfx_SetTexture(0, nullptr);
    Gfx_SetTexture(0, released);
    EXPECT_NE(released->glTexture, kGPUTextureNoName);
    // Both slots are emptied before the textures bound to them are destroyed.
    Gfx_SetTexture(0, nullptr);
    Gfx_SetTexture(1, nullptr);
    GPUTexture_Destroy(released);
    GPUTexture_Destroy(kept);
}

} // namespace
