// The surface formats of render targets: one- and two-channel 8-bit storage
// for formats 1 and 2 when GL has it (Mesa's llvmpipe does), RGBA8 otherwise,
// kept when the GL objects are made again; what drawing into them and the
// video upload of padded planes into them leave there, read back.
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Video/VideoSurfaces.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/GraphicsTestContext.h"

namespace
{

// The window only brings up the GL context; the tests draw into render targets of their own size.
constexpr int kWindowSize = 32;
// Off the 4-byte row alignment on purpose, as a 100-pixel video frame is.
constexpr int kWidth = 100;
constexpr int kHeight = 6;

// Frees the pixel block that Surface_ReadPixels hands over. Holding it in a unique_ptr means it is
// released even when an ASSERT leaves the test early.
struct BlockDeleter
{
    void operator()(uint8_t* block) const { ZK_FREE(block); }
};
using Block = std::unique_ptr<uint8_t, BlockDeleter>;

// Asks GL which storage the texture really has, rather than trusting the pixelFormat field. The
// query reads whatever is bound to GL_TEXTURE_2D, so the bind has to come first, and the texture
// stays bound afterwards.
GLint InternalFormatOf(GPUTexture* texture)
{
    EXPECT_TRUE(Gfx_BindForUpdate(texture));
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

struct UnpackState
{
    // GL holds neither a row length nor an alignment of -1, so the start values can't be mistaken
    // for state that was read.
    GLint rowLength = -1;
    GLint alignment = -1;
};

UnpackState CurrentUnpackState()
{
    UnpackState state;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &state.rowLength);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &state.alignment);
    return state;
}

// Clears the whole render target to the colour (8-bit channels).
void ClearTarget(GPUTexture* texture, const uint8_t rgba[4])
{
    RenderTarget_BindFramebuffer(texture->framebuffer);
    // glClear obeys the scissor box, so a scissor left on would clear only part of the target. It
    // stays off afterwards.
    glDisable(GL_SCISSOR_TEST);
    // Dividing by 255 makes the round trip exact: 0x40 becomes 64/255, which an 8-bit channel
    // stores as 64 again.
    glClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    RenderTarget_BindFramebuffer(RenderTarget_GetCurrentFramebuffer());
}

// All tests of the suite share one GL context, while the console and the textureRG flag are saved
// and put back around each test. A test may therefore change the flag, and needn't destroy what
// Target gave it.
class SurfaceFormatTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        // The result is kept rather than asserted here, so that SetUp can fail each test with the
        // context's own error text.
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
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        m_textureRG = g_GLCaps.textureRG;
    }
    void TearDown() override
    {
        // Textures and surfaces go while the context still lives; TearDownTestSuite deletes it
        // only after the last test.
        for (GPUTexture* texture : m_textures)
            GPUTexture_Destroy(texture);
        Surface_FreeAll();
        g_GLCaps.textureRG = m_textureRG;
        g_pConsole = m_oldConsole;
    }
    // Makes a kWidth by kHeight render target with depth and notes it for TearDown, which destroys
    // it. Tests may release its GL objects but must not destroy the texture itself.
    GPUTexture* Target(int32_t pixelFormat)
    {
        GPUTexture* texture = GPUTexture_CreateEmpty(
            kWidth, kHeight, 0, kGPUTextureCreateRenderTarget | kGPUTextureCreateDepth, pixelFormat);
        m_textures.push_back(texture);
        return texture;
    }

    static TestGraphics* s_gl;
    static bool s_started;
    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
    bool m_textureRG = false;
    std::vector<GPUTexture*> m_textures;
};
TestGraphics* SurfaceFormatTest::s_gl = nullptr;
bool SurfaceFormatTest::s_started = false;

// A channel that the storage lacks reads back as 0, or as 255 for alpha. GL_RG8 thus turns the
// clear colour 40 80 C0 20 into 40 80 00 FF.
struct FormatCase
{
    int32_t pixelFormat;
    GLint internalFormat;
    uint8_t readBack[4]; // of a clear to {0x40, 0x80, 0xC0, 0x20}
};
constexpr uint8_t kClearColour[4] = {0x40, 0x80, 0xC0, 0x20};
constexpr FormatCase kFormatCases[] = {
    {kGPUTextureFormatSurface1, GL_R8, {0x40, 0x00, 0x00, 0xFF}},
    {kGPUTextureFormatSurface2, GL_RG8, {0x40, 0x80, 0x00, 0xFF}},
    {kGPUTextureFormatRGBA8, GL_RGBA8, {0x40, 0x80, 0xC0, 0x20}},
};

TEST_F(SurfaceFormatTest, TheVirtualDisplaysGLHasOneAndTwoChannelTextures)
{
    // Checks the flag and the driver's extension string separately. Other tests assert the flag,
    // so a GL without these textures fails them instead of skipping them.
    EXPECT_TRUE(Gfx_TextureRGSupported());
    EXPECT_TRUE(GL_HasExtension(GL_String(GL_EXTENSIONS), "GL_ARB_texture_rg"));
}

TEST_F(SurfaceFormatTest, EachFormatGetsItsStorageAndReadsBackItsChannels)
{
    ASSERT_TRUE(Gfx_TextureRGSupported());
    for (const FormatCase& c : kFormatCases)
    {
        SCOPED_TRACE(c.pixelFormat);
        GPUTexture* target = Target(c.pixelFormat);
        ASSERT_NE(target, nullptr);
        ASSERT_GT(target->framebuffer, 0);
        EXPECT_EQ(target->pixelFormat, c.pixelFormat);
        EXPECT_EQ(InternalFormatOf(target), c.internalFormat);
        // The function is reached through a pointer in g_GL, so it is checked before the call.
        ASSERT_NE(g_GL.CheckFramebufferStatus, nullptr);
        RenderTarget_BindFramebuffer(target->framebuffer);
        EXPECT_EQ(g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        RenderTarget_BindFramebuffer(RenderTarget_GetCurrentFramebuffer());

        ClearTarget(target, kClearColour);
        const Block block(Surface_ReadPixels(target, 0, 0, kWidth, kHeight));
        ASSERT_NE(block, nullptr);
        // Texels 0, 99 and 599: the first, the end of the first row and the very last. A clear
        // that covered only part of the target, or a read with a wrong row size, would show at one
        // of them.
        for (int texel : {0, kWidth - 1, kWidth * kHeight - 1})
            EXPECT_EQ(std::memcmp(block.get() + texel * 4, c.readBack, 4), 0) << "texel " << texel;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(SurfaceFormatTest, StorageIsKeptWhenTheGLObjectsAreMadeAgain)
{
    ASSERT_TRUE(Gfx_TextureRGSupported());
    for (const FormatCase& c : kFormatCases)
    {
        SCOPED_TRACE(c.pixelFormat);
        GPUTexture* target = Target(c.pixelFormat);
        // Release drops the GL names but leaves the struct. Upload is given no format, so the
        // right storage can only come back if the struct kept its pixelFormat.
        GPUTexture_Release(target);
        ASSERT_EQ(target->glTexture, kGPUTextureNoName);
        GPUTexture_Upload(target, true, kMipModeOff);
        ASSERT_GT(target->framebuffer, 0);
        EXPECT_EQ(target->pixelFormat, c.pixelFormat);
        EXPECT_EQ(InternalFormatOf(target), c.internalFormat);
    }
}

TEST_F(SurfaceFormatTest, WithoutOneAndTwoChannelTexturesEveryFormatIsRGBA8)
{
    // Has to be off before Target runs, since the storage is chosen when the texture is made. The
    // texture still reports the format that was asked for; only the GL storage behind it falls
    // back to RGBA8.
    g_GLCaps.textureRG = false;
    EXPECT_FALSE(Gfx_TextureRGSupported());
    for (int32_t format : {kGPUTextureFormatSurface1, kGPUTextureFormatSurface2})
    {
        GPUTexture* target = Target(format);
        EXPECT_EQ(target->pixelFormat, format);
        EXPECT_EQ(InternalFormatOf(target), GL_RGBA8);
        const GPUTextureStorage storage = GPUTexture_RenderTargetStorage(format);
        EXPECT_EQ(storage.internalFormat, GL_RGBA8);
        EXPECT_EQ(storage.format, static_cast<uint32_t>(GL_RGBA));
    }
}

// A luma plane and an interleaved chroma plane whose rows are padded beyond
// the width (as a decoder's line sizes are) land unsheared through the video
// upload, which reads the rows a line size apart (the unpack row length);
// the unpack state it found is put back.
TEST_F(SurfaceFormatTest, PaddedPlanesUploadExactlyWithTheRowLengthSet)
{
    ASSERT_TRUE(Gfx_TextureRGSupported());
    struct PlaneCase
    {
        int32_t pixelFormat;
        GLenum format;
        int channels;
    };
    constexpr int kPaddingTexels = 28;  // 100 texels in lines of 128
    constexpr GLint kPackAlignment = 4; // GL's own
    for (const PlaneCase& c : {PlaneCase{kVideoLumaFormat, GL_RED, 1}, PlaneCase{kVideoChromaFormat, GL_RG, 2}})
    {
        SCOPED_TRACE(c.pixelFormat);
        const int texelsPerLine = kWidth + kPaddingTexels;
        // In bytes: 128 for the luma plane, and 256 for the chroma plane with its two bytes per
        // texel.
        const int lineSize = texelsPerLine * c.channels;
        std::vector<uint8_t> plane(size_t(lineSize) * kHeight, 0xEE); // 0xEE: padding
        // Each row starts 7 higher than the one above, so a sheared or shifted row can't match.
        // The largest value is 199 + 5 * 7 = 234, below the padding's 0xEE (238), so a padding
        // byte that slips into the picture always shows as a difference.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * c.channels; ++x)
                plane[size_t(y) * lineSize + x] = static_cast<uint8_t>(x + y * 7);
        const int32_t surface = Surface_CreateExt(kWidth, kHeight, -1, c.pixelFormat);
        ASSERT_GE(surface, 0);
        // A row length left set would shear later uploads that expect tightly packed rows, so the
        // state is compared across the call.
        const UnpackState before = CurrentUnpackState();
        VideoSurfaces_UploadPlane(surface, plane.data(), lineSize, kWidth, kHeight, c.channels);
        const UnpackState after = CurrentUnpackState();
        EXPECT_EQ(after.rowLength, before.rowLength);
        EXPECT_EQ(after.alignment, before.alignment);

        GPUTexture* texture = Texture_GetObject(Surface_GetTexture(surface));
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(Gfx_BindForUpdate(texture));
        EXPECT_EQ(InternalFormatOf(texture), c.channels == 1 ? GL_R8 : GL_RG8);
        std::vector<uint8_t> back(size_t(kWidth) * kHeight * c.channels);
        // With alignment 1 GL writes the rows without gaps, which is the layout that back is sized
        // for.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, back.data());
        glPixelStorei(GL_PACK_ALIGNMENT, kPackAlignment);
        // Compared row by row because the strides differ: back steps by the picture's width in
        // bytes, plane by lineSize.
        for (int y = 0; y < kHeight; ++y)
            EXPECT_EQ(std::memcmp(back.data() + size_t(y) * kWidth * c.channels, plane.data() + size_t(y) * lineSize,
                                  size_t(kWidth) * c.channels),
                      0)
                << "row " << y;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A plain substring search would wrongly accept the longer rgb10_a2ui name and the one with a
// leading X. The list with both rgb10_a2ui and the real name shows that the search must go on
// after a partial hit.
TEST(GLExtensionNames, OnlyWholeNamesAreFound)
{
    struct Case
    {
        const char* extensions;
        bool found;
    };
    const Case cases[] = {
        {"GL_ARB_texture_rg", true},
        {"GL_A GL_ARB_texture_rg GL_B", true},
        {"GL_A GL_ARB_texture_rg", true},
        {"GL_ARB_texture_rgb10_a2ui", false},
        {"GL_ARB_texture_rgb10_a2ui GL_ARB_texture_rg", true},
        {"XGL_ARB_texture_rg", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GL_HasExtension(c.extensions, "GL_ARB_texture_rg"), c.found)
            << (c.extensions != nullptr ? c.extensions : "(null)");
    // An empty name counts as absent, although a substring search would find it in any string.
    EXPECT_FALSE(GL_HasExtension("GL_A", ""));
}

} // namespace
