// video_draw on a real GL context (Xvfb, Mesa): the planes reach the luma
// and chroma surfaces exactly, rows unsheared although the clip's width is
// off the line alignment, one frame per 1/30 s of the clock, and surfaces a
// script freed are made again instead of uploading into whatever is bound.
#include "tests/Files/Video/VideoTestFixture.h"

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using namespace videotest;
using testclip::kHeight;
using testclip::kWidth;

constexpr int kWindowSize = 128;
constexpr int kBytesPerTexel = 4; // read back as RGBA
constexpr uint32_t kOpaqueRed = 0xFF0000FFu;

// A surface's texels as RGBA bytes, rows in upload order.
std::vector<uint8_t> SurfaceTexels(int32_t surface)
{
    const int w = Surface_GetWidth(surface);
    const int h = Surface_GetHeight(surface);
    GPUTexture* texture = Texture_GetObject(Surface_GetTexture(surface));
    uint8_t* block = texture != nullptr && w > 0 && h > 0 ? Surface_ReadPixels(texture, 0, 0, w, h) : nullptr;
    std::vector<uint8_t> texels;
    if (block != nullptr)
        texels.assign(block, block + static_cast<size_t>(w) * h * kBytesPerTexel);
    ZK_FREE(block);
    return texels;
}

// The luma plane read back from the red channel.
std::vector<uint8_t> LumaPlane(int32_t surface)
{
    const std::vector<uint8_t> texels = SurfaceTexels(surface);
    std::vector<uint8_t> plane(texels.size() / kBytesPerTexel);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = texels[i * kBytesPerTexel];
    return plane;
}

// Columns where a bar row differs from the layout; empty when none.
std::vector<int> WrongColumns(const std::vector<uint8_t>& plane, int row)
{
    std::vector<int> wrong;
    for (int x = 0; x < kWidth; ++x)
    {
        if (plane[static_cast<size_t>(row) * kWidth + x] != testclip::LumaAt(x, row, 0, kWidth, kHeight))
            wrong.push_back(x);
    }
    return wrong;
}

class VideoSurfaces : public VideoFixture
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        VideoFixture::SetUp();
        ASSERT_EQ(CallReal(F_VideoOpen, Args{S(testclip::kClipFile)}), 0.0) << m_console.text;
    }
    void TearDown() override
    {
        VideoFixture::TearDown();
        Surface_FreeAll();
    }

    // The clip decodes to planar 4:2:0, so its first frame only sets up the
    // conversion to NV12: the second frame is the first uploaded.
    static DrawResult DrawTwoFrames()
    {
        Draw();
        NextClipFrame();
        return Draw();
    }

    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* VideoSurfaces::s_gl = nullptr;
bool VideoSurfaces::s_started = false;

TEST_F(VideoSurfaces, LumaBarsArriveExactAndUnsheared)
{
    const DrawResult drawn = DrawTwoFrames();
    ASSERT_EQ(drawn.status, kVideoDrawOk);
    const auto luma = static_cast<int32_t>(drawn.luma);
    ASSERT_EQ(Surface_GetWidth(luma), kWidth);
    ASSERT_EQ(Surface_GetHeight(luma), kHeight);
    const std::vector<uint8_t> plane = LumaPlane(luma);
    ASSERT_EQ(plane.size(), static_cast<size_t>(kWidth) * kHeight);
    // Every bar edge at the same column in the first and the last row: a
    // plane read with the wrong row length drifts row by row.
    EXPECT_EQ(WrongColumns(plane, 0), std::vector<int>());
    EXPECT_EQ(WrongColumns(plane, kHeight - 1), std::vector<int>());
    for (int bar = 0; bar < testclip::kBarCount; ++bar)
        EXPECT_EQ(plane[static_cast<size_t>(kHeight - 1) * kWidth + testclip::BarLeft(bar, kWidth)],
                  testclip::kBarLuma[bar]);
    EXPECT_EQ(testclip::ReadCounter(plane.data(), kWidth, kWidth, kHeight), 1);
}

TEST_F(VideoSurfaces, ChromaArrivesInterleavedAtHalfSize)
{
    const DrawResult drawn = DrawTwoFrames();
    ASSERT_EQ(drawn.status, kVideoDrawOk);
    const auto chroma = static_cast<int32_t>(drawn.chroma);
    ASSERT_EQ(Surface_GetWidth(chroma), kWidth / 2);
    ASSERT_EQ(Surface_GetHeight(chroma), kHeight / 2);
    const std::vector<uint8_t> texels = SurfaceTexels(chroma);
    ASSERT_EQ(texels.size(), static_cast<size_t>(kWidth / 2) * (kHeight / 2) * kBytesPerTexel);
    for (int cy : {0, kHeight / 2 - 1})
    {
        for (int cx = 0; cx < kWidth / 2; ++cx)
        {
            const uint8_t* texel = &texels[(static_cast<size_t>(cy) * (kWidth / 2) + cx) * kBytesPerTexel];
            EXPECT_EQ(texel[0], testclip::ChromaUAt(cx, cy, kWidth, kHeight)) << cx << "," << cy;
            EXPECT_EQ(texel[1], testclip::ChromaVAt(cx, cy, kWidth, kHeight)) << cx << "," << cy;
        }
    }
}

// One new frame per 1/30 s of the clock: after k frames of time the counter
// shows k, give or take one frame.
TEST_F(VideoSurfaces, TheCounterAdvancesOneFramePerFrameOfTime)
{
    const DrawResult first = Draw();
    ASSERT_EQ(first.status, kVideoDrawOk);
    const auto luma = static_cast<int32_t>(first.luma);
    for (int step = 1; step < testclip::kFrames - 2; ++step)
    {
        NextClipFrame();
        ASSERT_EQ(Draw().status, kVideoDrawOk);
        const std::vector<uint8_t> plane = LumaPlane(luma);
        const int shown = testclip::ReadCounter(plane.data(), kWidth, kWidth, kHeight);
        EXPECT_GE(shown, step - 1) << "step " << step;
        EXPECT_LE(shown, step + 1) << "step " << step;
    }
}

TEST_F(VideoSurfaces, AFreedLumaSurfaceIsMadeAgainNotAnotherTexture)
{
    const DrawResult first = DrawTwoFrames();
    ASSERT_EQ(first.status, kVideoDrawOk);
    // Another surface, filled red and bound where drawing would find it.
    const int32_t other = Surface_Create(kWidth, kHeight, -1);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(Surface_SetTarget(0, other));
    Draw_Clear(kOpaqueRed);
    ASSERT_TRUE(Surface_ResetTarget());
    Texture_Bind(Surface_GetTexture(other));

    Surface_Free(static_cast<int32_t>(first.luma), false);
    Surface_Free(static_cast<int32_t>(first.chroma), false);
    NextClipFrame();
    const DrawResult again = Draw();
    ASSERT_EQ(again.status, kVideoDrawOk);
    const auto luma = static_cast<int32_t>(again.luma);
    ASSERT_TRUE(Surface_Exists(luma));
    ASSERT_TRUE(Surface_Exists(static_cast<int32_t>(again.chroma)));
    EXPECT_EQ(Surface_GetWidth(luma), kWidth);
    EXPECT_EQ(Surface_GetHeight(luma), kHeight);
    EXPECT_EQ(Surface_GetWidth(static_cast<int32_t>(again.chroma)), kWidth / 2);
    EXPECT_EQ(WrongColumns(LumaPlane(luma), 0), std::vector<int>());

    const std::vector<uint8_t> texels = SurfaceTexels(other);
    ASSERT_FALSE(texels.empty());
    const uint8_t red[4] = {0xFF, 0x00, 0x00, 0xFF};
    for (size_t i = 0; i < texels.size(); i += kBytesPerTexel)
        ASSERT_EQ(std::memcmp(&texels[i], red, 4), 0) << "texel " << i / kBytesPerTexel;
}

} // namespace
