// Uploading a texture to GL from its source (pixel buffer, raw / PNG /
// texture-page / PVR blob, or nothing for a render target), and the mipmap
// levels computed on the CPU.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int32_t kChannels = 4;
constexpr int32_t kBlock = 2;
constexpr int32_t kBlockTexels = kBlock * kBlock;
// Rows of 16-bit texels are not 4-byte aligned for odd widths.
constexpr GLint kUnpackAlignmentPacked = 1;
constexpr GLint kUnpackAlignmentDefault = 4;

// The sign test comes first because 0 & -1 is also 0 and would pass. For 64, 64 & 63 is 0, so it
// is accepted; for 96, 96 & 95 is 64, so it is not.
bool IsPowerOfTwo(int32_t size)
{
    return size > 0 && (size & (size - 1)) == 0;
}

// Modes other than these two, kMipModeOff among them, give false whatever the texture's own flag
// says.
bool WantsMipmaps(const GPUTexture* texture, int32_t mipMode)
{
    return mipMode == kMipModeOn ||
           (mipMode == kMipModeAsTextureAsks && (texture->flags & kGPUTextureFlagWantsMipmaps) != 0);
}

// The glTexImage2D calls of the upload paths act on whichever texture is bound, so each path runs
// this before it sends level 0. The texture must hold its new name before the bind call, which is
// handed only the texture.
void GenerateAndBind(GPUTexture* texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    texture->glTexture = static_cast<int32_t>(name);
    Gfx_BindForUpdate(texture);
}

// Levels 1.. down to 1 x 1 from level 0, into two alternating scratch blocks.
// The flag says the chain is complete, also for a 1 x 1 texture whose level 0
// is the whole chain (so the mip rule does not upload it again and again).
void BuildMipmaps(GPUTexture* texture, const uint8_t* level0, int32_t width, int32_t height)
{
    // Level 1 is the largest level ever written to scratch, so a block of its size fits all later
    // ones. For a 5 x 3 texture that is 2 x 1 texels, or 8 bytes per block and 16 in total.
    const size_t scratchTexels = size_t(std::max(1, width / kBlock)) * size_t(std::max(1, height / kBlock));
    auto* scratch = static_cast<uint8_t*>(ZK_ALLOC(scratchTexels * kChannels * 2));
    // Level 0 is already in GL by now. Leaving without the flag keeps the texture marked as having
    // no mipmaps, so the mip rule can ask for it again.
    if (scratch == nullptr)
        return;
    uint8_t* blocks[2] = {scratch, scratch + scratchTexels * kChannels};
    const uint8_t* source = level0;
    for (GLint level = 1; width > 1 || height > 1; ++level)
    {
        // Odd levels go to the second block and even ones to the first, so a level is never
        // written over the one it is being computed from.
        uint8_t* destination = blocks[level & 1];
        // This call takes the size of the source level, so width and height may be halved only
        // after it; glTexImage2D below then needs the new size. From 5 x 3 the levels are 2 x 1
        // and 1 x 1.
        GPUTexture_HalveLevel(source, width, height, destination);
        width = std::max(1, width / kBlock);
        height = std::max(1, height / kBlock);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        source = destination;
    }
    ZK_FREE(scratch);
    texture->flags |= kGPUTextureFlagHasMipmaps;
}

// Whether every texel's alpha is 255 (the scan stops at the first that is
// not).
bool AllOpaque(const uint8_t* pixels, int32_t width, int32_t height)
{
    constexpr uint8_t kOpaqueAlpha = 255;
    constexpr size_t kAlphaAt = 3;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kChannels;
    // Starting at byte 3 and stepping by 4 visits the alpha bytes alone: 3, 7, 11 and so on. An
    // empty image has no such byte and counts as opaque.
    for (size_t i = kAlphaAt; i < bytes; i += kChannels)
        if (pixels[i] != kOpaqueAlpha)
            return false;
    return true;
}

// Level 0 of 8-bit RGBA texels, then the mipmaps the mode asks for.
void SendRGBA8(GPUTexture* texture, const uint8_t* pixels, int32_t mipMode)
{
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    texture->flags |= kGPUTextureFlagUploaded;
    if (pixels != nullptr && AllOpaque(pixels, texture->width, texture->height))
        texture->flags |= kGPUTextureFlagOpaque;
    if (WantsMipmaps(texture, mipMode))
        BuildMipmaps(texture, pixels, texture->width, texture->height);
}

void UploadPixelBuffer(GPUTexture* texture, int32_t mipMode)
{
    g_pConsole->Output("Texture #1 %d,%d\n", texture->width, texture->height);
    g_pConsole->Output("Texture #2 %d,%d\n", texture->width, texture->height);
    GenerateAndBind(texture);
    SendRGBA8(texture, texture->pixels, mipMode);
}

} // namespace

// Single- and two-channel surfaces get the smaller R8 and RG8 storage only where GL has those
// formats. Every other format, and both of these without that support, falls back to RGBA8.
GPUTextureStorage GPUTexture_RenderTargetStorage(int32_t pixelFormat)
{
    if (Gfx_TextureRGSupported())
    {
        if (pixelFormat == kGPUTextureFormatSurface1)
            return {GL_R8, GL_RED};
        if (pixelFormat == kGPUTextureFormatSurface2)
            return {GL_RG8, GL_RG};
    }
    return {GL_RGBA8, GL_RGBA};
}

namespace
{

void UploadRenderTarget(GPUTexture* texture)
{
    g_pConsole->Output("Texture #1 %d,%d\n", texture->width, texture->height);
    GenerateAndBind(texture);
    const GPUTextureStorage storage = GPUTexture_RenderTargetStorage(texture->pixelFormat);
    // A null pointer makes GL allocate the level without filling it. The storage has to exist
    // before the framebuffer is made, as an attachment without an image leaves a framebuffer
    // incomplete.
    glTexImage2D(GL_TEXTURE_2D, 0, storage.internalFormat, texture->width, texture->height, 0, storage.format,
                 GL_UNSIGNED_BYTE, nullptr);
    GPUTexture_CreateFramebuffer(texture, texture->width, texture->height);
}

// The size comes from the blob's header and replaces what the texture held. The 16-bit kind
// returns early, so it gets neither mipmaps nor the opaque and uploaded flags that SendRGBA8 sets.
void UploadRaw(GPUTexture* texture, int32_t mipMode)
{
    texture->width = GPUTexture_BlobI32(texture->blob + kRawBlobWidthAt);
    texture->height = GPUTexture_BlobI32(texture->blob + kRawBlobHeightAt);
    const uint8_t* pixels = texture->blob + kRawBlobPixelsAt;
    GenerateAndBind(texture);
    if (GPUTexture_BlobI32(texture->blob + kRawBlobKindAt) == kRawBlobKind16Bit)
    {
        texture->pixelFormat = kGPUTextureFormatRGBA4444;
        // A row of 3 texels takes 6 bytes, but with an alignment of 4 GL would step 8 bytes and
        // skew each following row.
        glPixelStorei(GL_UNPACK_ALIGNMENT, kUnpackAlignmentPacked);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                     pixels);
        // The alignment belongs to the GL context, not to the texture, so it would otherwise carry
        // over to later uploads.
        glPixelStorei(GL_UNPACK_ALIGNMENT, kUnpackAlignmentDefault);
        return;
    }
    texture->pixelFormat = kGPUTextureFormatRGBA8;
    SendRGBA8(texture, pixels, mipMode);
}

// Shared by the PNG and texture-page paths. The pixels stay the caller's: glTexImage2D has copied
// them by the time it returns, so the caller can free them straight afterwards.
void UploadDecoded(GPUTexture* texture, const uint8_t* pixels, int32_t width, int32_t height, int32_t mipMode)
{
    if (texture != Gfx_GetDefaultTexture())
        Gfx_BindDefaultOnActiveStage();
    // The decoder's size wins over the one in the texture, since a PNG may have been halved.
    // SendRGBA8 reads these fields, so they must be set before it runs.
    texture->width = width;
    texture->height = height;
    GenerateAndBind(texture);
    SendRGBA8(texture, pixels, mipMode);
    texture->pixelFormat = kGPUTextureFormatRGBA8;
}

void UploadPNG(GPUTexture* texture, int32_t mipMode)
{
    g_pConsole->Output("Texture #3 %d,%d\n", texture->width, texture->height);
    int32_t width = 0;
    int32_t height = 0;
    const bool halve = (texture->flags & kGPUTextureFlagFullRes) == 0;
    const uint8_t* pixels = PNG_Decode(texture->blob, texture->blobSize, &width, &height, halve);
    if (pixels == nullptr)
    {
        // No GL name has been generated at this point, and the texture keeps its earlier size and
        // name. PNG_Free is still called, as it is after a successful upload.
        g_pConsole->Output("LoadTextureFromPNG :: a PNG error occured");
        PNG_Free();
        return;
    }
    UploadDecoded(texture, pixels, width, height, mipMode);
    PNG_Free();
}

void UploadPage(GPUTexture* texture, int32_t mipMode)
{
    g_pConsole->Output("Texture #3-QOI %d,%d\n", texture->width, texture->height);
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = TexturePage_Decode(texture->blob, texture->blobSize, &width, &height);
    if (pixels == nullptr)
    {
        g_pConsole->Output("LoadTextureFromQOIF :: a QOIF error occured");
        return;
    }
    UploadDecoded(texture, pixels, width, height, mipMode);
    // Unlike PNG_Free, this takes the buffer itself, so it must come after the upload has read the
    // pixels. The failure path above has no buffer to hand back.
    TexturePage_Free(pixels);
}

// The blob's pixels are never sent: the texture has the header's size and
// whatever GL allocates.
void UploadPVR(GPUTexture* texture)
{
    texture->width = GPUTexture_BlobI32(texture->blob + kPVRBlobWidthAt);
    texture->height = GPUTexture_BlobI32(texture->blob + kPVRBlobHeightAt);
    texture->pixelFormat = kGPUTextureFormatRGBA8;
    GenerateAndBind(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void UploadFromSource(GPUTexture* texture, int32_t mipMode)
{
    // Cleared up front so that a source with transparent texels, or a path that never scans alpha,
    // does not keep the result of an earlier upload.
    texture->flags &= ~kGPUTextureFlagOpaque;
    switch (GPUTexture_BlobKind(texture))
    {
    case GPUTextureBlobKind::NoBlob:
        // With no blob, the pixel pointer alone decides: set means a pixel buffer, null means a
        // render target with nothing to send.
        if (texture->pixels != nullptr)
            UploadPixelBuffer(texture, mipMode);
        else
            UploadRenderTarget(texture);
        break;
    case GPUTextureBlobKind::Raw:
        UploadRaw(texture, mipMode);
        break;
    case GPUTextureBlobKind::PNG:
        UploadPNG(texture, mipMode);
        break;
    case GPUTextureBlobKind::Page:
        UploadPage(texture, mipMode);
        break;
    case GPUTextureBlobKind::PVR:
        UploadPVR(texture);
        break;
    case GPUTextureBlobKind::Unknown:
    {
        constexpr int32_t kWordSize = 4;
        // A blob shorter than four bytes is logged as 0 rather than read past its end.
        const uint32_t word =
            texture->blobSize >= kWordSize ? static_cast<uint32_t>(GPUTexture_BlobI32(texture->blob)) : 0;
        g_pConsole->Output("FAILED: Unknown texture format. %08x\n", word);
        break;
    }
    }
}

} // namespace

// Each output texel is the truncated average of a 2 x 2 block, per channel: 10, 20, 30 and 41 sum
// to 101 and give 25. An odd last column or row is dropped, so width 5 becomes 2. At least one
// side must be larger than 1, because the one-wide case reads a second row.
void GPUTexture_HalveLevel(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination)
{
    const int32_t nextWidth = std::max(1, width / kBlock);
    const int32_t nextHeight = std::max(1, height / kBlock);
    const size_t stride = size_t(width) * kChannels;
    for (int32_t y = 0; y < nextHeight; ++y)
    {
        for (int32_t x = 0; x < nextWidth; ++x)
        {
            uint8_t* out = destination + (size_t(y) * size_t(nextWidth) + size_t(x)) * kChannels;
            const uint8_t* first = source + size_t(kBlock * y) * stride + size_t(kBlock * x) * kChannels;
            for (int32_t c = 0; c < kChannels; ++c)
            {
                uint32_t sum = 0;
                // One-texel-wide or one-texel-high levels have no neighbour in that direction, so
                // only the two texels along the other side are averaged.
                if (width == 1)
                    sum = (first[c] + first[stride + c]) / kBlock;
                else if (height == 1)
                    sum = (first[c] + first[kChannels + c]) / kBlock;
                else
                    sum = (first[c] + first[kChannels + c] + first[stride + c] + first[stride + kChannels + c]) /
                          kBlockTexels;
                // The narrowing loses nothing: four values of 255 sum to 1020, and a quarter of
                // that is 255 again.
                out[c] = static_cast<uint8_t>(sum);
            }
        }
    }
}

// Compares the mipmaps the texture has with those the mode calls for; true means they differ and a
// new upload is wanted.
bool GPUTexture_MipRuleWantsUpload(const GPUTexture* texture, int32_t mipMode)
{
    const bool has = (texture->flags & kGPUTextureFlagHasMipmaps) != 0;
    switch (mipMode)
    {
    case kMipModeOff:
        return has;
    case kMipModeOn:
        // Without the uploaded flag there is no level 0 sent by SendRGBA8 to complete, so the mode
        // alone does not ask for an upload.
        return (texture->flags & kGPUTextureFlagUploaded) != 0 && !has;
    case kMipModeAsTextureAsks:
        return ((texture->flags & kGPUTextureFlagWantsMipmaps) != 0) != has;
    default:
        return false;
    }
}

void GPUTexture_Upload(GPUTexture* texture, bool bindDefaultFirst, int32_t mipMode)
{
    if (texture == nullptr)
        return;
    if (bindDefaultFirst && Gfx_ShadersSupported() && texture != Gfx_GetDefaultTexture())
        Gfx_BindDefaultOnActiveStage();
    UploadFromSource(texture, mipMode);
    // A failed decode can leave the texture without a name, and then it is not marked resident.
    // The flag also limits the log call to the first upload that finds it clear.
    if (texture->glTexture != kGPUTextureNoName && (texture->flags & kGPUTextureFlagResident) == 0)
    {
        texture->flags |= kGPUTextureFlagResident;
        const GPUTextureLogServices& log = GPUTexture_LogServices();
        if (log.messagesOn != nullptr && log.messagesOn() && log.logUnpacked != nullptr)
            log.logUnpacked(texture);
    }
    // Tested after the upload because the blob paths may have changed the size, and set or cleared
    // so that an old result does not linger.
    if (!IsPowerOfTwo(texture->width) || !IsPowerOfTwo(texture->height))
        texture->flags |= kGPUTextureFlagNonPow2;
    else
        texture->flags &= ~kGPUTextureFlagNonPow2;
    // A newly generated GL texture starts with GL's default filter and wrap settings, so sampler
    // state recorded for the previous name cannot be relied on.
    texture->forceSampler = 1;
    texture->samplerGenerationSeen = kSamplerGenerationNever;
}
