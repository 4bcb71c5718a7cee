// GPU textures: sizes, the blob kinds and what they upload, the mip rule, the
// sampler cache, the stages, release and destruction, and the CPU mipmaps.
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "support/CapturingConsole.h"
#include "support/GraphicsTestContext.h"
#include "tools/gamedata/GameDataPng.h"

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr int kWindowSize = 64;

// Grows the blob with zero bytes where needed, so fields can be written in any order, and stores
// the value in the machine's own byte order.
void PutI32(Bytes* out, size_t at, int32_t value)
{
    if (out->size() < at + 4)
        out->resize(at + 4, 0);
    std::memcpy(out->data() + at, &value, 4);
}

// Builds a 16-byte header, which is the tag, width, height and kind at offsets 0, 4, 8 and 12,
// followed by the pixels. The tests use kind 0 for 32-bit and kind 1 for 16-bit texels. The pixel
// count is not checked against the size, so truncated blobs can be built too.
Bytes RawBlob(int32_t width, int32_t height, int32_t kind, const Bytes& pixels)
{
    Bytes out = {'R', 'A', 'W', ' '};
    PutI32(&out, 4, width);
    PutI32(&out, 8, height);
    PutI32(&out, 12, kind);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A plain 4 x 1 texture page: one literal texel, then a difference and a run.
Bytes PageBlob()
{
    return {'f', 'i', 'o', 'q', 4, 0, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 1, 2, 3, 4, 0xE0, 0x00, 0x00, 0x41};
}

// Just a 48-byte header with the height at offset 4, before the width at 8, and the tag in the
// last four bytes. No image data follows.
Bytes PvrBlob(int32_t width, int32_t height)
{
    Bytes out(48, 0);
    PutI32(&out, 4, height);
    PutI32(&out, 8, width);
    std::memcpy(out.data() + 44, "PVR!", 4);
    return out;
}

// The four channels run differently, so swapped channels or shifted texels show up: texel 5 is 50,
// 250, 15, 205. The casts would wrap from texel 26 on, but the largest image used here has 25
// texels.
Bytes Gradient(int width, int height)
{
    Bytes out;
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), {uint8_t(i * 10), uint8_t(255 - i), uint8_t(i * 3), uint8_t(200 + i)});
    return out;
}

// Holds everything a test borrows: textures to destroy, blobs to keep alive, and the globals for
// the console and the texture limits, which are saved in SetUp and put back in TearDown.
class GPUTextureTest : public ::testing::Test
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
        m_oldConsole = g_pConsole;
        // Many tests read the log to learn whether an upload took place or why it failed, so
        // messages go to a console that keeps its text.
        g_pConsole = &m_console;
        m_nonPowerOfTwo = g_NonPowerOfTwoTextures;
        m_maxSize = g_MaxTextureSize;
        // With mipmaps off on stage 0, a plain bind uploads just level 0 unless a test asks for
        // more.
        SetMipMode(0, kMipModeOff);
    }
    void TearDown() override
    {
        // A texture destroyed by a test itself must be taken off this list first, or it would be
        // destroyed twice.
        for (GPUTexture* texture : m_textures)
            GPUTexture_Destroy(texture);
        SetMipMode(0, kMipModeOff);
        SetMipMode(3, kMipModeOff);
        Gfx_SetActiveTextureStage(0);
        g_NonPowerOfTwoTextures = m_nonPowerOfTwo;
        g_MaxTextureSize = m_maxSize;
        // Put back last, so anything logged while cleaning up still reaches m_console, which lives
        // as long as the fixture.
        g_pConsole = m_oldConsole;
    }

    // Registers the texture for TearDown and hands back the same pointer, so it can wrap a create
    // call directly.
    GPUTexture* Keep(GPUTexture* texture)
    {
        m_textures.push_back(texture);
        return texture;
    }
    GPUTexture* FromBlob(const Bytes& blob, TextureInfo* info = nullptr, int32_t format = kGPUTextureFormatUnknown)
    {
        // Callers often pass a temporary, while decoding may come as late as a bind. The copy kept
        // here lives as long as the fixture. When m_blobs grows it moves the inner vectors, which
        // keep their buffers, so pointers handed out earlier stay valid.
        m_blobs.push_back(blob);
        return Keep(GPUTexture_Create(m_blobs.back().data(), static_cast<int32_t>(m_blobs.back().size()), info, format,
                                      kGPUTextureScalable));
    }
    GPUTexture* FromPixels(int width, int height)
    {
        // This vector ends with the call, so the texture must not depend on the pointer
        // afterwards. Later uploads have to come from the record's own pixels.
        const Bytes pixels = Gradient(width, height);
        return Keep(GPUTexture_CreateFromPixels(pixels.data(), width, height, nullptr));
    }
    void Forget(GPUTexture* texture) { std::erase(m_textures, texture); }

    // Requests the mode and applies it at once. Applying takes along any other sampler state still
    // pending, which the minification filter test makes use of.
    static void SetMipMode(int stage, int32_t mode)
    {
        RenderState_SetSampler(stage, kSSMipEnable, static_cast<uint32_t>(mode));
        RenderState_ApplyPending();
    }
    // Level `level` of the texture as GL holds it, as RGBA bytes.
    static Bytes ReadBack(GPUTexture* texture, int level = 0)
    {
        // The texture is bound for this read and stays bound, so the helper changes what GL has on
        // the active stage.
        EXPECT_TRUE(Gfx_BindForUpdate(texture));
        GLint width = 0;
        GLint height = 0;
        // The size is asked from GL and not from the record, so a wrong upload size shows as a
        // byte count that does not fit.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        Bytes out(size_t(width) * size_t(height) * 4);
        // Alignment 1 leaves no gaps between rows, matching the buffer size worked out above. 4 is
        // GL's default and is restored after the read.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return out;
    }
    // GL reports width 0 for a level that was never defined, so the tests also use this to ask
    // whether a level exists.
    static GLint LevelWidth(GPUTexture* texture, int level)
    {
        EXPECT_TRUE(Gfx_BindForUpdate(texture));
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        return width;
    }
    // Reads the value GL holds for the texture object, not the back end's cached one, so the tests
    // can tell a sent parameter from a skipped one.
    static GLint Parameter(GPUTexture* texture, GLenum name)
    {
        EXPECT_TRUE(Gfx_BindForUpdate(texture));
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }

    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
    bool m_nonPowerOfTwo = true;
    int32_t m_maxSize = 0;
    std::vector<GPUTexture*> m_textures;
    std::vector<Bytes> m_blobs;

    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* GPUTextureTest::s_gl = nullptr;
bool GPUTextureTest::s_started = false;

// ---- sizes ----------------------------------------------------------------------

TEST_F(GPUTextureTest, EmptyTexturesRoundToPowersOfTwoOnlyWithoutSupport)
{
    // Without support each side goes up to the next power of two, 100 to 128 and 60 to 64. With
    // support the size stays and the texture is flagged, but only when a side is not a power of
    // two, and 1 counts as one.
    const struct
    {
        bool nonPowerOfTwo;
        int32_t width, height;
        int32_t wantWidth, wantHeight;
        bool flagged;
    } cases[] = {
        {false, 100, 60, 128, 64, false},
        {true, 100, 60, 100, 60, true},
        {false, 64, 1, 64, 1, false},
        {true, 64, 32, 64, 32, false},
    };
    for (const auto& c : cases)
    {
        g_NonPowerOfTwoTextures = c.nonPowerOfTwo;
        GPUTexture* texture = Keep(GPUTexture_CreateEmpty(c.width, c.height, 0, 0, kGPUTextureFormatRGBA8));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, c.wantWidth) << c.width;
        EXPECT_EQ(texture->height, c.wantHeight) << c.height;
        EXPECT_NE(texture->pixels, nullptr);
        EXPECT_EQ(texture->glTexture, kGPUTextureNoName) << "uploads wait for the first bind";
        // The flag is checked after an explicit upload, and the GL width is then compared with
        // that of the record.
        GPUTexture_Upload(texture, false, kMipModeOff);
        EXPECT_EQ((texture->flags & kGPUTextureFlagNonPow2) != 0, c.flagged) << c.width << "x" << c.height;
        EXPECT_EQ(LevelWidth(texture, 0), c.wantWidth);
    }
}

TEST_F(GPUTextureTest, RoundingStopsAtTheMaximumSize)
{
    g_NonPowerOfTwoTextures = false;
    g_MaxTextureSize = 256;
    // 300 would round up to 512, which is above the limit of 256, so the limit is taken. 3 becomes
    // 4 as usual.
    GPUTexture* texture = Keep(GPUTexture_CreateEmpty(300, 3, 0, 0, kGPUTextureFormatRGBA8));
    EXPECT_EQ(texture->width, 256);
    EXPECT_EQ(texture->height, 4);
}

TEST_F(GPUTextureTest, ZeroSizeGivesARecordWithNamesZeroAndNothingElse)
{
    GPUTexture* texture = Keep(GPUTexture_CreateEmpty(0, 10, 0, 0, kGPUTextureFormatRGBA8));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 0);
    // The names are 0 here and not kGPUTextureNoName, the value of a texture that is still waiting
    // for its upload.
    EXPECT_EQ(texture->glTexture, 0);
    EXPECT_EQ(texture->framebuffer, 0);
    EXPECT_EQ(texture->pixels, nullptr);
    const Bytes pixels(16, 0xFF);
    EXPECT_FALSE(GPUTexture_SetPixels(texture, 2, 2, pixels.data()));
    // Its names 0 are no render target: binding it is not refused.
    Gfx_SetTexture(0, texture);
    EXPECT_EQ(m_console.text.find("also bound as surface"), std::string::npos);
}

// ---- blobs ----------------------------------------------------------------------

TEST_F(GPUTextureTest, Raw16BitBlobHasFormat11NoMipmapsAndNoSourcePixels)
{
    // 3 x 2 texels 0xF00F (red, opaque); odd rows are 6 bytes long.
    Bytes pixels;
    // The bytes 0F F0 form the word 0xF00F. Four bits per channel make red F, green 0, blue 0 and
    // alpha F, which widen to FF 00 00 FF when read back.
    for (int i = 0; i < 6; ++i)
        pixels.insert(pixels.end(), {0x0F, 0xF0});
    TextureInfo info = {};
    GPUTexture* texture = FromBlob(RawBlob(3, 2, 1, pixels), &info);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitsPerTexel, 16);
    EXPECT_EQ(info.reserved, 0);
    EXPECT_EQ(info.pixelFormat, kGPUTextureFormatRGBA4444);

    // Both flags start as true so that the call has to clear them.
    bool png = true;
    bool page = true;
    EXPECT_EQ(GPUTexture_GetPixels(texture, &png, &page), nullptr);
    EXPECT_FALSE(png);
    EXPECT_FALSE(page);

    // Mipmaps are asked for on purpose: a 16-bit blob must come out without them and without the
    // uploaded flag.
    GPUTexture_Upload(texture, true, kMipModeOn);
    EXPECT_EQ(texture->pixelFormat, kGPUTextureFormatRGBA4444);
    EXPECT_EQ(texture->flags & (kGPUTextureFlagHasMipmaps | kGPUTextureFlagUploaded), 0u);
    // The rows are 6 bytes long. With GL's default unpack alignment of 4 the second row would be
    // taken from byte 8, running past the 12 bytes of pixels, so the upload has to use a tighter
    // one.
    const Bytes back = ReadBack(texture);
    ASSERT_EQ(back.size(), 24u);
    for (size_t i = 0; i < back.size(); i += 4)
        EXPECT_EQ(Bytes(back.begin() + long(i), back.begin() + long(i) + 4), (Bytes{0xFF, 0, 0, 0xFF})) << i;
}

TEST_F(GPUTextureTest, Raw32BitBlobGivesItsPixelsAndUploadsThem)
{
    const Bytes pixels = Gradient(2, 2);
    TextureInfo info = {};
    GPUTexture* texture = FromBlob(RawBlob(2, 2, 0, pixels), &info);
    EXPECT_EQ(info.bitsPerTexel, 32);
    EXPECT_EQ(info.pixelFormat, kGPUTextureFormatRGBA8);
    bool png = false;
    bool page = false;
    int32_t sourceWidth = 0;
    // For 32-bit raw data the returned pixels equal those behind the blob's header, and neither
    // decoder is involved.
    const uint8_t* source = GPUTexture_GetPixels(texture, &png, &page, &sourceWidth);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(sourceWidth, 2);
    EXPECT_EQ(Bytes(source, source + 16), pixels);
    GPUTexture_Upload(texture, true, kMipModeOff);
    EXPECT_EQ(ReadBack(texture), pixels);
    EXPECT_NE(texture->flags & kGPUTextureFlagUploaded, 0u);
}

TEST_F(GPUTextureTest, PNGBlobUploadsItsDecodedPixels)
{
    const Bytes pixels = Gradient(3, 2);
    Bytes png;
    ASSERT_TRUE(GameDataPng_Encode(pixels.data(), 3, 2, &png));
    TextureInfo info = {};
    // Format 0 is passed in, yet the info reports RGBA8, so for a PNG the format comes from the
    // image and not from the argument.
    GPUTexture* texture = FromBlob(png, &info, 0);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitsPerTexel, 32);
    EXPECT_EQ(info.pixelFormat, kGPUTextureFormatRGBA8);

    // The first bind is what decodes and uploads. The log line, the resident flag and the GL name
    // checked below all result from it.
    Gfx_SetTexture(0, texture);
    ASSERT_NE(texture->glTexture, kGPUTextureNoName);
    EXPECT_EQ(g_TextureStages.textures[0], texture);
    EXPECT_NE(texture->flags & kGPUTextureFlagResident, 0u);
    EXPECT_NE(m_console.text.find("Texture #3 3,2\n"), std::string::npos);
    EXPECT_EQ(ReadBack(texture), pixels);

    bool decodedPNG = false;
    bool decodedPage = false;
    uint8_t* source = GPUTexture_GetPixels(texture, &decodedPNG, &decodedPage);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(decodedPNG);
    EXPECT_EQ(Bytes(source, source + pixels.size()), pixels);
    // The two flags tell how the pixels were produced, so they have to go back together with the
    // pointer.
    GPUTexture_FreeSourcePixels(source, decodedPNG, decodedPage);
}

TEST_F(GPUTextureTest, PageBlobUploadsItsDecodedPixels)
{
    const Bytes blob = PageBlob();
    int width = 0;
    int height = 0;
    // The expected pixels come from the decoder itself, so this test covers the way from blob to
    // GL and not the decoding.
    uint8_t* decoded = TexturePage_Decode(blob.data(), int(blob.size()), &width, &height);
    ASSERT_NE(decoded, nullptr);
    const Bytes expected(decoded, decoded + size_t(width) * size_t(height) * 4);
    TexturePage_Free(decoded);

    TextureInfo info = {};
    GPUTexture* texture = FromBlob(blob, &info);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 1);
    EXPECT_EQ(info.bitsPerTexel, 32);
    Gfx_SetTexture(0, texture);
    ASSERT_NE(texture->glTexture, kGPUTextureNoName);
    EXPECT_NE(m_console.text.find("Texture #3-QOI 4,1\n"), std::string::npos);
    EXPECT_EQ(ReadBack(texture), expected);

    bool png = false;
    bool page = false;
    uint8_t* source = GPUTexture_GetPixels(texture, &png, &page);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(page);
    EXPECT_EQ(Bytes(source, source + expected.size()), expected);
    GPUTexture_FreeSourcePixels(source, png, page);
}

TEST_F(GPUTextureTest, CorruptPNGLogsAndStaysWithoutAGLNameAtEveryBind)
{
    Bytes png;
    const Bytes pixels = Gradient(4, 4);
    ASSERT_TRUE(GameDataPng_Encode(pixels.data(), 4, 4, &png));
    // The PNG signature and header chunk fill the first 33 bytes. Overwriting from byte 40 leaves
    // the size readable and spoils what follows, so the failure comes while decoding.
    for (size_t i = 40; i < png.size(); ++i)
        png[i] = uint8_t(i * 7);
    GPUTexture* texture = FromBlob(png);
    Gfx_SetTexture(0, texture);
    EXPECT_EQ(texture->glTexture, kGPUTextureNoName);
    EXPECT_NE(m_console.text.find("LoadTextureFromPNG :: a PNG error occured"), std::string::npos);
    EXPECT_EQ(texture->flags & kGPUTextureFlagResident, 0u);
    // The stage draws with the default texture meanwhile.
    EXPECT_EQ(g_TextureStages.textures[0], Gfx_GetDefaultTexture());

    // Cleared so that the message found next can only come from the second bind, which proves that
    // the upload is tried again each time.
    m_console.text.clear();
    Gfx_SetTexture(0, texture);
    EXPECT_NE(m_console.text.find("LoadTextureFromPNG :: a PNG error occured"), std::string::npos);
    EXPECT_EQ(texture->glTexture, kGPUTextureNoName);
}

TEST_F(GPUTextureTest, CorruptPageLogsAndStaysWithoutAGLName)
{
    Bytes blob = PageBlob();
    // The 21 bytes are cut to 14, so the page is still recognised by its start but its texel data
    // ends early.
    blob.resize(14);
    GPUTexture* texture = FromBlob(blob);
    Gfx_SetTexture(0, texture);
    EXPECT_EQ(texture->glTexture, kGPUTextureNoName);
    EXPECT_NE(m_console.text.find("LoadTextureFromQOIF :: a QOIF error occured"), std::string::npos);
}

TEST_F(GPUTextureTest, UnknownAndTruncatedBlobsUploadNothing)
{
    // The number in the message is the first four bytes read as a little-endian word: 41 42 43 44
    // prints as 44434241, and the raw tag 52 41 57 20 as 20574152. A blob shorter than four bytes
    // prints zeros. The second row declares 4 x 4 x 4 = 64 bytes of pixels and has 12.
    const struct
    {
        Bytes blob;
        const char* message;
    } cases[] = {
        {{'A', 'B', 'C', 'D', 0, 0, 0, 0}, "FAILED: Unknown texture format. 44434241\n"},
        // A raw header whose pixels are not all there.
        {RawBlob(4, 4, 0, Bytes(12, 0)), "FAILED: Unknown texture format. 20574152\n"},
        {RawBlob(-1, 4, 0, Bytes(12, 0)), "FAILED: Unknown texture format. 20574152\n"},
        {{'P', 'V'}, "FAILED: Unknown texture format. 00000000\n"},
    };
    for (const auto& c : cases)
    {
        m_console.text.clear();
        // Filled with ones so that the zeros afterwards must have been written by the call. The
        // format 9 is passed through unchanged, as an unknown blob has none of its own.
        TextureInfo info = {1, 1, 1, 1, 1};
        GPUTexture* texture = FromBlob(c.blob, &info, 9);
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.height, 0);
        EXPECT_EQ(info.pixelFormat, 9);
        GPUTexture_Upload(texture, true, kMipModeOff);
        EXPECT_EQ(texture->glTexture, kGPUTextureNoName);
        // The whole text is compared, so the upload may log nothing besides this one line.
        EXPECT_EQ(m_console.text, c.message);
        bool png = false;
        bool page = false;
        m_console.text.clear();
        EXPECT_EQ(GPUTexture_GetPixels(texture, &png, &page), nullptr);
        EXPECT_EQ(m_console.text, "FAILED\n");
    }
}

TEST_F(GPUTextureTest, NoImageAtAllIsAnUnknownBlob)
{
    TextureInfo info = {};
    // A null image of size 0 still yields a record. The failure appears only at the bind, with
    // zeros in place of the tag.
    GPUTexture* texture = Keep(GPUTexture_Create(nullptr, 0, &info, kGPUTextureFormatRGBA8, kGPUTextureScalable));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.width, 0);
    Gfx_SetTexture(0, texture);
    EXPECT_EQ(texture->glTexture, kGPUTextureNoName);
    EXPECT_EQ(texture->framebuffer, kGPUTextureNoName);
    EXPECT_NE(m_console.text.find("FAILED: Unknown texture format. 00000000\n"), std::string::npos);
}

TEST_F(GPUTextureTest, PVRBlobHasTheHeaderSizeAndNoContents)
{
    TextureInfo info = {};
    GPUTexture* texture = FromBlob(PvrBlob(16, 8), &info);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.bitsPerTexel, 32);
    bool png = false;
    bool page = false;
    EXPECT_EQ(GPUTexture_GetPixels(texture, &png, &page), nullptr);
    // The upload creates a GL texture of the header's size without contents, so there is a name
    // and a level width while the uploaded flag stays clear.
    GPUTexture_Upload(texture, true, kMipModeOff);
    ASSERT_NE(texture->glTexture, kGPUTextureNoName);
    EXPECT_EQ(LevelWidth(texture, 0), 16);
    EXPECT_EQ(texture->flags & kGPUTextureFlagUploaded, 0u);
}

TEST_F(GPUTextureTest, ScalableFlagZeroKeepsFullResolution)
{
    const Bytes blob = PvrBlob(4, 4);
    // The two calls differ in the last argument alone: 0 marks the texture as full resolution and
    // 1 does not.
    GPUTexture* full = Keep(GPUTexture_Create(blob.data(), int32_t(blob.size()), nullptr, 0, 0));
    GPUTexture* scaled = Keep(GPUTexture_Create(blob.data(), int32_t(blob.size()), nullptr, 0, 1));
    EXPECT_NE(full->flags & kGPUTextureFlagFullRes, 0u);
    EXPECT_EQ(scaled->flags & kGPUTextureFlagFullRes, 0u);
}

// ---- pixels -----------------------------------------------------------------------

TEST_F(GPUTextureTest, SetPixelsClearsASmallerCopyAndRefusesALargerOne)
{
    GPUTexture* texture = Keep(GPUTexture_CreateEmpty(4, 4, 0, 0, kGPUTextureFormatRGBA8));
    const Bytes pixels = Gradient(2, 2);
    ASSERT_TRUE(GPUTexture_SetPixels(texture, 2, 2, pixels.data()));
    EXPECT_NE(m_console.text.find("finished(2)!!\n"), std::string::npos);
    ASSERT_NE(texture->glTexture, kGPUTextureNoName) << "a texture without a GL name uploads at once";
    // The texture is 4 x 4 with 16 bytes per row. The two source rows of 8 bytes go to offsets 0
    // and 16, and all the rest, including the right half of those rows, has to be zero.
    Bytes expected(64, 0);
    std::memcpy(expected.data(), pixels.data(), 8);
    std::memcpy(expected.data() + 16, pixels.data() + 8, 8);
    EXPECT_EQ(ReadBack(texture), expected);

    const Bytes large = Gradient(5, 5);
    // One side too large is enough to be refused: 5 exceeds the width although the height of 4
    // fits. A width of 0 is refused as well.
    EXPECT_FALSE(GPUTexture_SetPixels(texture, 5, 4, large.data()));
    EXPECT_FALSE(GPUTexture_SetPixels(texture, 0, 4, large.data()));
}

TEST_F(GPUTextureTest, UpdateRegionSendsTheClippedRectangle)
{
    GPUTexture* texture = FromPixels(4, 4);
    Gfx_SetTexture(0, texture);
    // The whole CPU copy is changed, but only the region is sent, so 0x11 marks exactly the texels
    // that reached GL. The gradient's red values are multiples of 10 and never equal 0x11 = 17.
    std::memset(texture->pixels, 0x11, 64);
    // Columns and rows -1 to 1 are asked for. Clipping leaves 0 and 1, a 2 x 2 corner.
    EXPECT_TRUE(GPUTexture_UpdateRegion(texture, -1, -1, 3, 3));
    EXPECT_EQ(g_TextureStages.disturbed[0], 1);
    const Bytes back = ReadBack(texture);
    const Bytes original = Gradient(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const size_t at = size_t(y * 4 + x) * 4;
            const bool inside = x < 2 && y < 2;
            EXPECT_EQ(back[at], inside ? 0x11 : original[at]) << x << "," << y;
        }
    GPUTexture* noName = Keep(GPUTexture_CreateEmpty(4, 4, 0, 0, kGPUTextureFormatRGBA8));
    // Without a GL name there is nothing to update, so the call reports failure.
    EXPECT_FALSE(GPUTexture_UpdateRegion(noName, 0, 0, 1, 1));
}

// ---- mipmaps ------------------------------------------------------------------------

TEST(GPUTextureMipmaps, NextLevelAveragesBlocksWithTruncation)
{
    // A side of length 1 is not halved, so blocks shrink to pairs: (10 + 21) / 2 = 15 down a
    // column and (7 + 8) / 2 = 7 along a row. For the odd width the first two columns give (4 + 8
    // + 4 + 8) / 4 = 6.
    const struct
    {
        int width, height;
        Bytes level;
        Bytes next;
    } cases[] = {
        // 2 x 2 -> 1 x 1: (1 + 2 + 3 + 5) / 4 = 2 (truncated), 255 x 4 / 4, ...
        {2, 2, {1, 255, 0, 10, 2, 255, 0, 11, 3, 255, 1, 12, 5, 255, 1, 13}, {2, 255, 0, 11}},
        // One texel wide: pairs down the column.
        {1, 4, {10, 0, 0, 0, 21, 0, 0, 0, 100, 1, 0, 0, 200, 2, 0, 0}, {15, 0, 0, 0, 150, 1, 0, 0}},
        // One texel high: pairs along the row.
        {4, 1, {0, 0, 7, 0, 0, 0, 8, 0, 9, 9, 9, 9, 10, 10, 10, 10}, {0, 0, 7, 0, 9, 9, 9, 9}},
        // An odd width drops its last column.
        {3, 2, {4, 0, 0, 0, 8, 0, 0, 0, 99, 99, 99, 99, 4, 0, 0, 0, 8, 0, 0, 0, 99, 99, 99, 99}, {6, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        // Filled with 0xCD so that a byte the function leaves unwritten makes the comparison fail.
        Bytes next(c.next.size(), 0xCD);
        GPUTexture_HalveLevel(c.level.data(), c.width, c.height, next.data());
        EXPECT_EQ(next, c.next) << c.width << "x" << c.height;
    }
}

TEST_F(GPUTextureTest, MipmapLevelsAreUploadedDownToOneTexel)
{
    GPUTexture* texture = FromPixels(4, 2);
    GPUTexture_Upload(texture, true, kMipModeOn);
    EXPECT_NE(texture->flags & kGPUTextureFlagHasMipmaps, 0u);
    const Bytes level0 = Gradient(4, 2);
    // The sizes run 4 x 2, 2 x 1, 1 x 1, which is 8 bytes and then 4. Level 2 is built from level
    // 1 and not from level 0, because truncating at each step can give another result than
    // averaging once.
    Bytes level1(8);
    GPUTexture_HalveLevel(level0.data(), 4, 2, level1.data());
    Bytes level2(4);
    GPUTexture_HalveLevel(level1.data(), 2, 1, level2.data());
    EXPECT_EQ(ReadBack(texture, 1), level1);
    EXPECT_EQ(ReadBack(texture, 2), level2);
}

TEST_F(GPUTextureTest, OneTexelTextureCountsAsMipmappedWithoutExtraLevels)
{
    GPUTexture* texture = FromPixels(1, 1);
    GPUTexture_Upload(texture, true, kMipModeOn);
    EXPECT_NE(texture->flags & kGPUTextureFlagHasMipmaps, 0u);
    // Width 0 shows that GL has no level 1, even though the record counts as mipmapped.
    EXPECT_EQ(LevelWidth(texture, 1), 0);
    // So the mip rule does not upload it again at every bind.
    EXPECT_FALSE(GPUTexture_MipRuleWantsUpload(texture, kMipModeOn));
}

TEST_F(GPUTextureTest, MipRuleUploadsAgainWhenTheStageStateDisagrees)
{
    // A bind uploads again when the texture's mipmaps do not match the stage's mode. Off wants
    // none, on wants them, and the third mode follows the texture's own wish flag. Any other mode,
    // such as 7, leaves the texture as it is.
    const struct
    {
        int32_t mode;
        bool uploadWithMipmaps;
        bool wants;
        bool reuploaded;
        bool mipmappedAfter;
    } cases[] = {
        {kMipModeOff, true, false, true, false},          {kMipModeOff, false, false, false, false},
        {kMipModeOn, false, false, true, true},           {kMipModeOn, true, false, false, true},
        {kMipModeAsTextureAsks, false, true, true, true}, {kMipModeAsTextureAsks, true, false, true, false},
        {kMipModeAsTextureAsks, true, true, false, true}, {7, true, false, false, true},
    };
    for (const auto& c : cases)
    {
        GPUTexture* texture = FromPixels(4, 4);
        if (c.wants)
            texture->flags |= kGPUTextureFlagWantsMipmaps;
        // Released first so that the following upload alone decides whether mipmaps are there at
        // the start of the row.
        GPUTexture_Release(texture);
        GPUTexture_Upload(texture, true, c.uploadWithMipmaps ? kMipModeOn : kMipModeOff);
        // The mode changes only after the upload, which creates the disagreement that the bind
        // then has to settle.
        SetMipMode(0, c.mode);
        m_console.text.clear();
        Gfx_SetTexture(0, texture);
        const bool uploaded = m_console.text.find("Texture #1 4,4\n") != std::string::npos;
        EXPECT_EQ(uploaded, c.reuploaded) << "mode " << c.mode << " mipmaps " << c.uploadWithMipmaps;
        EXPECT_EQ((texture->flags & kGPUTextureFlagHasMipmaps) != 0, c.mipmappedAfter) << "mode " << c.mode;
        // Asks GL as well as the flag: after a second upload without mipmaps the old level 1 must
        // be gone, not just unused.
        EXPECT_EQ(LevelWidth(texture, 1) != 0, c.mipmappedAfter) << "mode " << c.mode;
        EXPECT_EQ(g_TextureStages.textures[0], texture);
        GPUTexture_Release(texture);
    }
}

TEST_F(GPUTextureTest, PrefetchFollowsTheRequestedMipState)
{
    GPUTexture* texture = FromPixels(4, 4);
    // Only requested and not applied. The prefetch has to look at the requested value, or it would
    // still see mipmaps as off.
    RenderState_SetSampler(0, kSSMipEnable, kMipModeOn);
    GPUTexture_Prefetch(texture);
    EXPECT_NE(texture->glTexture, kGPUTextureNoName);
    EXPECT_NE(texture->flags & kGPUTextureFlagHasMipmaps, 0u);
    RenderState_SetSampler(0, kSSMipEnable, kMipModeOff);
    // The texture is already uploaded, so this must replace it with one that has no mipmaps.
    GPUTexture_Prefetch(texture);
    EXPECT_EQ(texture->flags & kGPUTextureFlagHasMipmaps, 0u);
}

// ---- stages and sampler cache -----------------------------------------------------

TEST_F(GPUTextureTest, SamplerParametersAreSentOnlyForChangedState)
{
    RenderState_SetTexRepeat(0, true);
    RenderState_ApplyPending();
    GPUTexture* texture = FromPixels(4, 4);
    Gfx_SetTexture(0, texture);
    EXPECT_EQ(texture->samplerGenerationSeen, g_SamplerGeneration);
    EXPECT_EQ(texture->forceSampler, 0);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), GL_REPEAT);

    // Poison GL's copy: a parameter that is sent would overwrite it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    // Binding the texture already on the stage normally returns early. Forcing it runs the sampler
    // code again without any other change.
    g_TextureStages.forceRebind = 1;
    Gfx_SetTexture(0, texture);
    g_TextureStages.forceRebind = 0;
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT) << "same generation: nothing sent";
    // Even a different stage value is not looked at within one generation.
    g_GLSamplers.wrapU[0] = 1;
    g_TextureStages.forceRebind = 1;
    Gfx_SetTexture(0, texture);
    g_TextureStages.forceRebind = 0;
    g_GLSamplers.wrapU[0] = 0;
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);

    // A new generation without a changed value sends nothing either.
    Gfx_NextSamplerGeneration();
    g_TextureStages.forceRebind = 1;
    // The new generation makes the bind compare the values once more. They equal those last sent
    // to this texture, so only the generation it has seen moves on and the planted value stays.
    Gfx_SetTexture(0, texture);
    g_TextureStages.forceRebind = 0;
    EXPECT_EQ(texture->samplerGenerationSeen, g_SamplerGeneration);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);

    // A changed wrap state reaches the texture bound on its stage; the other
    // parameter stays untouched.
    Gfx_SetTexture(0, texture);
    g_TextureStages.disturbed[0] = 0;
    RenderState_SetSampler(0, kSSAddressU, 1);
    // No bind follows here: applying the state by itself must bring the parameter to the texture
    // on the stage.
    RenderState_ApplyPending();
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);

    // After a release everything is sent again.
    GPUTexture_Release(texture);
    // The release gives up the GL texture, so what was last sent to it no longer counts. The T
    // direction shows this, as it held the planted value until now.
    Gfx_SetTexture(0, texture);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    // The fixture resets only the mip mode, so a test that changes other sampler states has to put
    // them back itself.
    RenderState_SetTexRepeat(0, true);
    RenderState_ApplyPending();
}

TEST_F(GPUTextureTest, MinificationFilterFollowsTheMipmapTable)
{
    // Filter 0 is nearest, while 1 and 2 are both linear, for each of the two filters. Without
    // mipmaps the mip filter is ignored, so 1 with 2 gives plain GL_LINEAR. With mipmaps the pair
    // selects one of GL's four combined modes.
    const struct
    {
        uint32_t minFilter, mipFilter;
        bool mipmaps;
        GLint want;
    } cases[] = {
        {0, 0, false, GL_NEAREST},
        {1, 2, false, GL_LINEAR},
        {0, 0, true, GL_NEAREST_MIPMAP_NEAREST},
        {1, 0, true, GL_LINEAR_MIPMAP_NEAREST},
        {0, 1, true, GL_NEAREST_MIPMAP_LINEAR},
        {2, 2, true, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const auto& c : cases)
    {
        RenderState_SetSampler(0, kSSMinFilter, c.minFilter);
        RenderState_SetSampler(0, kSSMipFilter, c.mipFilter);
        SetMipMode(0, c.mipmaps ? kMipModeOn : kMipModeOff);
        // A new texture for each row, so no parameter sent for an earlier row can be mistaken for
        // this one's.
        GPUTexture* texture = FromPixels(4, 4);
        Gfx_SetTexture(0, texture);
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), c.want) << c.minFilter << "," << c.mipFilter;
    }
    RenderState_SetSampler(0, kSSMinFilter, 0);
    RenderState_SetSampler(0, kSSMipFilter, 0);
    RenderState_ApplyPending();
}

TEST_F(GPUTextureTest, ReleasingATextureOnStage3EmptiesThatStage)
{
    GPUTexture* texture = FromPixels(4, 4);
    Gfx_SetTexture(3, texture);
    ASSERT_EQ(g_TextureStages.textures[3], texture);
    EXPECT_EQ(g_TextureStages.activeStage, 3);
    // Cleared by hand so that the 1 found after the release can only have been set by the release.
    g_TextureStages.disturbed[3] = 0;
    GPUTexture_Release(texture);
    EXPECT_EQ(g_TextureStages.textures[3], nullptr);
    EXPECT_EQ(g_TextureStages.disturbed[3], 1);
    EXPECT_EQ(texture->glTexture, kGPUTextureNoName);
    EXPECT_EQ(texture->flags & kGPUTextureFlagResident, 0u);
    EXPECT_NE(texture->pixels, nullptr) << "the record keeps its pixels";

    const int32_t binds = g_TextureBindCount;
    // The kept pixels are enough for a new upload, so a released texture can simply be bound
    // again.
    Gfx_SetTexture(3, texture);
    EXPECT_EQ(g_TextureStages.textures[3], texture);
    EXPECT_NE(texture->glTexture, kGPUTextureNoName);
    EXPECT_GT(g_TextureBindCount, binds);
}

TEST_F(GPUTextureTest, BindingTheSameTextureAgainIsFree)
{
    GPUTexture* texture = FromPixels(4, 4);
    Gfx_SetTexture(2, texture);
    const int32_t binds = g_TextureBindCount;
    Gfx_SetTexture(2, texture);
    EXPECT_EQ(g_TextureBindCount, binds);

    Gfx_SetTexture(1, nullptr);
    // Null does not empty a stage but puts the default texture on it.
    EXPECT_EQ(g_TextureStages.textures[1], Gfx_GetDefaultTexture());
    const int32_t afterDefault = g_TextureBindCount;
    Gfx_SetTexture(1, nullptr);
    EXPECT_EQ(g_TextureBindCount, afterDefault) << "null on a stage holding the default does nothing";

    // Stage numbers past either end are ignored, as the unchanged bind count shows.
    Gfx_SetTexture(8, texture);
    Gfx_SetTexture(-1, texture);
    EXPECT_EQ(g_TextureBindCount, afterDefault);
}

TEST_F(GPUTextureTest, DisturbedStagesAreBoundAgainForTheDraw)
{
    GPUTexture* drawn = FromPixels(4, 4);
    GPUTexture* uploaded = FromPixels(2, 2);
    Gfx_SetTexture(0, drawn);
    // Stage 0 is active, so the upload binds its own texture there while the stage's record still
    // names the other. The disturbed mark notes that GL and the record have parted.
    GPUTexture_Upload(uploaded, false, kMipModeOff);
    EXPECT_EQ(g_TextureStages.disturbed[0], 1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, uploaded->glTexture);

    Gfx_RebindDisturbedStages(1);
    EXPECT_EQ(g_TextureStages.disturbed[0], 0);
    // The rebind must repair GL's side and not just clear the mark.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, drawn->glTexture);
}

TEST_F(GPUTextureTest, ATextureOfTheCurrentTargetIsNotBound)
{
    GPUTexture* target = Keep(GPUTexture_CreateEmpty(16, 16, 0, kGPUTextureCreateRenderTarget, kGPUTextureFormatRGBA8));
    ASSERT_GT(target->framebuffer, 0);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourTarget(0, target));
    // Puts the default texture on the stage first, so after the refusal it is known what must
    // still be there. Sampling a texture while drawing into it gives undefined results in GL.
    Gfx_SetTexture(0, nullptr);
    Gfx_SetTexture(0, target);
    EXPECT_NE(m_console.text.find("Trying to set texture that is also bound as surface - bailing...\n"),
              std::string::npos);
    EXPECT_EQ(g_TextureStages.textures[0], Gfx_GetDefaultTexture());
    // Once the previous target is back, the same texture is no longer drawn into and can be bound.
    RenderTarget_Pop();
    Gfx_SetTexture(0, target);
    EXPECT_EQ(g_TextureStages.textures[0], target);
}

TEST_F(GPUTextureTest, RenderTargetsWithDepthGetFlags0x09)
{
    GPUTexture* target = Keep(GPUTexture_CreateEmpty(16, 16, 0, kGPUTextureCreateRenderTarget | kGPUTextureCreateDepth,
                                                     kGPUTextureFormatSurface1));
    // Only depth was asked for, but depth and stencil come together: the two flags make up 0x09.
    EXPECT_EQ(target->flags & (kGPUTextureFlagDepth | kGPUTextureFlagStencil), 0x09u);
    EXPECT_EQ(target->pixelFormat, kGPUTextureFormatSurface1);
    EXPECT_EQ(target->pixels, nullptr);
    EXPECT_GT(target->glTexture, 0);
    EXPECT_GT(target->framebuffer, 0);
    // Releasing gives up the framebuffer as well as the texture, and the upload has to bring both
    // back, although this texture has no CPU pixels.
    GPUTexture_Release(target);
    EXPECT_EQ(target->framebuffer, kGPUTextureNoName);
    GPUTexture_Upload(target, true, kMipModeOff);
    EXPECT_GT(target->framebuffer, 0) << "a render target gets its framebuffer again";
}

// ---- lifecycle ------------------------------------------------------------------------

TEST_F(GPUTextureTest, DestroyEmptiesStagesAndTheBatchForgetsIt)
{
    GPUTexture* texture = FromPixels(4, 4);
    Gfx_SetTexture(4, texture);
    // Reserving vertices makes the batch refer to the texture, a pointer that would dangle if
    // destroying did not clear it.
    VertexBatch_Reserve(kPrimitiveTriangleList, texture, kVertexStrideTextured, 3);
    ASSERT_EQ(g_VertexBatch.pTexture, texture);
    // Taken off the fixture's list first, or TearDown would destroy the same texture a second
    // time.
    Forget(texture);
    GPUTexture_Destroy(texture);
    EXPECT_EQ(g_VertexBatch.pTexture, nullptr);
    EXPECT_EQ(g_TextureStages.textures[4], nullptr);
    EXPECT_EQ(g_TextureStages.disturbed[4], 1);
    VertexBatch_Reset();
}

TEST_F(GPUTextureTest, ReleaseAllSkipsKeptTexturesUnlessAll)
{
    GPUTexture* kept = FromPixels(2, 2);
    GPUTexture* other = FromPixels(2, 2);
    GPUTexture_Upload(kept, false, kMipModeOff);
    GPUTexture_Upload(other, false, kMipModeOff);
    // The flag guards only against the first call: passing true releases kept textures too.
    kept->flags |= kGPUTextureFlagKeep;
    GPUTexture_ReleaseAll(false);
    EXPECT_NE(kept->glTexture, kGPUTextureNoName);
    EXPECT_EQ(other->glTexture, kGPUTextureNoName);
    GPUTexture_ReleaseAll(true);
    EXPECT_EQ(kept->glTexture, kGPUTextureNoName);
    // The default texture is uploaded again at its next bind.
    Gfx_BindDefaultOnActiveStage();
    EXPECT_NE(Gfx_GetDefaultTexture()->glTexture, kGPUTextureNoName);
}

TEST_F(GPUTextureTest, DefaultTextureIsSixteenSquareOpaqueWhite)
{
    GPUTexture* texture = Gfx_GetDefaultTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, kDefaultTextureSize);
    EXPECT_EQ(texture->height, kDefaultTextureSize);
    EXPECT_EQ(texture->creatorValue, 1);
    ASSERT_NE(texture->glTexture, kGPUTextureNoName);
    // Every byte being 0xFF makes all channels and the alpha full, which is opaque white.
    EXPECT_EQ(ReadBack(texture), Bytes(kDefaultTextureSize * kDefaultTextureSize * 4, 0xFF));
    // Made again, the old one is gone and the new one is uploaded at once.
    Gfx_CreateDefaultTexture();
    ASSERT_NE(Gfx_GetDefaultTexture(), nullptr);
    EXPECT_NE(Gfx_GetDefaultTexture()->glTexture, kGPUTextureNoName);
}

TEST_F(GPUTextureTest, ResidencyIsReportedThroughTheLog)
{
    // The callbacks are plain functions and cannot capture, so the list has to be static. It
    // outlives the test, hence the clear before use.
    static std::vector<std::string> s_lines;
    s_lines.clear();
    const GPUTextureLogServices log = {
        [] { return true; },
        [](const GPUTexture* t) { s_lines.push_back("unpacked " + std::to_string(t->width)); },
        [](const GPUTexture* t) { s_lines.push_back("flushed " + std::to_string(t->width)); },
    };
    GPUTexture_SetLogServices(&log);
    GPUTexture* texture = FromPixels(2, 2);
    Gfx_SetTexture(0, texture);
    GPUTexture_Release(texture);
    // The second release finds nothing resident and must not report again, which is why a single
    // flushed line is expected.
    GPUTexture_Release(texture);
    // The service table is a local variable, so it has to be taken out before the test ends and
    // the fixture releases its textures.
    GPUTexture_SetLogServices(nullptr);
    EXPECT_EQ(s_lines, (std::vector<std::string>{"unpacked 2", "flushed 2"}));
}

} // namespace
