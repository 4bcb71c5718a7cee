// GPU texture records: creation, pixels, release and destruction, and the
// list of every texture. Uploading is in GPUTextureUpload.cpp, the stages and
// the sampler cache in GPUTextureSampler.cpp.
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/DeferredClear.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace
{

// Creates, fills, releases and destroys texture records, all linked into the list headed by
// s_pTextureList. A record draws its pixels from a blob that it points to but does not own, or
// from an RGBA buffer of its own; a render target has GL storage instead. GPUTexture_Upload makes
// the GL texture for the first two kinds, at once from GPUTexture_SetPixels when graphics are
// ready or later through GPUTexture_Prefetch. Releasing deletes the GL objects but keeps the
// record and its pixel source, while destroying also frees the owned buffer and unlinks the record
// before freeing it.
GPUTextureLogServices s_GPUTextureLogServices = {};

} // namespace

// The services are copied, so the caller's struct need not outlive the call. Null clears all
// callbacks.
void GPUTexture_SetLogServices(const GPUTextureLogServices* services)
{
    s_GPUTextureLogServices = services != nullptr ? *services : GPUTextureLogServices{};
}

// Refers to the live table, so a later GPUTexture_SetLogServices shows through a reference
// obtained earlier.
const GPUTextureLogServices& GPUTexture_LogServices()
{
    return s_GPUTextureLogServices;
}

namespace
{

constexpr int32_t kBytesPerTexel = 4;
constexpr int32_t kBitsPerTexel32 = 32;
constexpr int32_t kBitsPerTexel16 = 16;
// The pixel buffer keeps this many spare texels past the last row.
constexpr int32_t kPixelBufferSpareTexels = 4;
// Depth and stencil are requested together: one creation flag sets both.
constexpr uint32_t kRenderTargetDepthFlags = kGPUTextureFlagDepth | kGPUTextureFlagStencil;

// The blob of a record made from no image at all: recognised as nothing.
const uint8_t kNoImage[4] = {};

GPUTexture* s_pTextureList = nullptr;

// The zeroed block already gives no size, no flags and null pointers; only fields whose empty
// value is not zero are set. The record is linked in here, so every one that was created can be
// reached by GPUTexture_ReleaseAll.
GPUTexture* NewRecord()
{
    auto* texture = static_cast<GPUTexture*>(ZK_ALLOC_ZEROED(sizeof(GPUTexture)));
    if (texture == nullptr)
        return nullptr;
    texture->textureId = -1;
    // A GL name of -1 means that no object exists yet. Zero is a different state, given by
    // GPUTexture_CreateEmpty to a record without a size.
    texture->glTexture = kGPUTextureNoName;
    texture->framebuffer = kGPUTextureNoName;
    texture->depthBuffer = kGPUTextureNoName;
    texture->stencilBuffer = kGPUTextureNoName;
    texture->magFilter = -1;
    texture->minFilter = -1;
    texture->mipFilter = -1;
    texture->wrapS = -1;
    texture->wrapT = -1;
    texture->minLod = -1.0f;
    texture->maxLod = -1.0f;
    texture->lodBias = -1.0f;
    texture->anisotropy = -1;
    texture->samplerGenerationSeen = kSamplerGenerationNever;
    texture->next = s_pTextureList;
    s_pTextureList = texture;
    return texture;
}

// Walks the addresses of the links, not the records, so removing the head needs no special case.
// The record must still be allocated, since its `next` is read; one that is not in the list
// changes nothing.
void Unlink(GPUTexture* texture)
{
    for (GPUTexture** link = &s_pTextureList; *link != nullptr; link = &(*link)->next)
    {
        if (*link == texture)
        {
            *link = texture->next;
            return;
        }
    }
}

// 300 becomes 512, and 1 or less becomes 1. Doubling also stops at the texture limit: with a limit
// of 4096, a size of 5000 gives 4096, smaller than asked for.
int32_t RoundUpToPowerOfTwo(int32_t size)
{
    int32_t rounded = 1;
    while (rounded < size && rounded < g_MaxTextureSize)
        rounded *= 2;
    return rounded;
}

bool IsPowerOfTwo(int32_t size)
{
    // A power of two shares no bits with the number below it: 256 & 255 is 0, but 384 & 383 is
    // 256. Zero would pass that test and is excluded first.
    return size > 0 && (size & (size - 1)) == 0;
}

void ReportFlushed(GPUTexture* texture)
{
    if ((texture->flags & kGPUTextureFlagResident) == 0)
        return;
    // Cleared before the callback and also when logging is off, so a release followed by a destroy
    // reports the texture once.
    texture->flags &= ~kGPUTextureFlagResident;
    const GPUTextureLogServices& log = s_GPUTextureLogServices;
    if (log.messagesOn != nullptr && log.messagesOn() && log.logFlushed != nullptr)
        log.logFlushed(texture);
}

void DeleteRenderbuffer(int32_t* name)
{
    // Leaves out both -1 and 0, so neither reaches GL as a name. The field is reset even when
    // nothing could be deleted.
    if (*name > 0 && g_GL.haveFramebuffers)
    {
        const auto glName = static_cast<GLuint>(*name);
        g_GL.DeleteRenderbuffers(1, &glName);
    }
    *name = kGPUTextureNoName;
}

// GL texture, framebuffer and render buffers deleted; the names become -1.
// Returns whether there was a GL texture.
bool DeleteGLObjects(GPUTexture* texture)
{
    // Also true for the name 0 of a record without a size, although nothing is deleted in GL for
    // it.
    const bool hadTexture = texture->glTexture != kGPUTextureNoName;
    if (texture->glTexture > 0)
    {
        const auto name = static_cast<GLuint>(texture->glTexture);
        glDeleteTextures(1, &name);
    }
    texture->glTexture = kGPUTextureNoName;
    if (texture->framebuffer > 0 && g_GL.haveFramebuffers)
    {
        const auto name = static_cast<GLuint>(texture->framebuffer);
        // GL may give the same name to a later framebuffer, so a clear still recorded under it has
        // to be dropped before the name is freed.
        DeferredClear_Forget(name);
        g_GL.DeleteFramebuffers(1, &name);
    }
    texture->framebuffer = kGPUTextureNoName;
    DeleteRenderbuffer(&texture->depthBuffer);
    DeleteRenderbuffer(&texture->stencilBuffer);
    return hadTexture;
}

// The caller may pass null when it wants no information back. The fourth member is 0 in every
// case.
void FillInfo(TextureInfo* info, int32_t width, int32_t height, int32_t bits, int32_t format)
{
    if (info != nullptr)
        *info = {width, height, bits, 0, format};
}

// Takes size and format from the header only; pixels are decoded later. The fixed offsets can be
// read because GPUTexture_BlobKind has checked the blob's length first. `bits` becomes 16 only for
// a 16-bit raw blob, or for an unrecognised one created as RGBA4444.
void ReadBlobHeader(GPUTexture* texture, int32_t* bits)
{
    *bits = kBitsPerTexel32;
    switch (GPUTexture_BlobKind(texture))
    {
    case GPUTextureBlobKind::Raw:
        texture->width = GPUTexture_BlobI32(texture->blob + kRawBlobWidthAt);
        texture->height = GPUTexture_BlobI32(texture->blob + kRawBlobHeightAt);
        texture->pixelFormat = GPUTexture_BlobI32(texture->blob + kRawBlobKindAt) == kRawBlobKind16Bit
                                   ? kGPUTextureFormatRGBA4444
                                   : kGPUTextureFormatRGBA8;
        if (texture->pixelFormat == kGPUTextureFormatRGBA4444)
            *bits = kBitsPerTexel16;
        break;
    case GPUTextureBlobKind::PNG:
    {
        // Read into a local, so that a header PNG_ReadInfo cannot read leaves the format chosen by
        // the creator in place.
        int32_t format = texture->pixelFormat;
        if (PNG_ReadInfo(texture->blob, texture->blobSize, &texture->width, &texture->height, &format))
            texture->pixelFormat = format;
        break;
    }
    case GPUTextureBlobKind::Page:
        TexturePage_GetSize(texture->blob, &texture->width, &texture->height);
        texture->pixelFormat = kGPUTextureFormatRGBA8;
        break;
    case GPUTextureBlobKind::PVR:
        texture->width = GPUTexture_BlobI32(texture->blob + kPVRBlobWidthAt);
        texture->height = GPUTexture_BlobI32(texture->blob + kPVRBlobHeightAt);
        texture->pixelFormat = kGPUTextureFormatRGBA8;
        break;
    default:
        // Nothing is known about the image, so the size stays 0 and the depth follows from the
        // format given at creation.
        if (texture->pixelFormat == kGPUTextureFormatRGBA4444)
            *bits = kBitsPerTexel16;
        break;
    }
}

} // namespace

// Copied with memcpy because a field in a blob need not be aligned for an int32_t. The bytes are
// taken in the machine's order, and the tag constants in GPUTexture_BlobKind are written for
// little-endian.
int32_t GPUTexture_BlobI32(const uint8_t* at)
{
    int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Tests tag and length together, so the callers may read the header fields of the kind returned
// without a check of their own. NoBlob means the record has no blob pointer at all; Unknown means
// there is one that fits no format.
GPUTextureBlobKind GPUTexture_BlobKind(const GPUTexture* texture)
{
    constexpr uint32_t kRawTag = 0x20574152;   // "RAW "
    constexpr uint32_t kPNGTag = 0x474E5089;   // "\x89PNG"
    constexpr uint32_t kPageTag = 0x716F6966;  // "fioq"
    constexpr uint32_t kPage2Tag = 0x716F7A32; // "2zoq"
    constexpr uint32_t kPVRTag = 0x21525650;   // "PVR!"
    // This tag lies inside the header and not at its start, so the blob needs at least 48 bytes
    // before it can be read.
    constexpr int32_t kPVRTagAt = 44;
    constexpr int32_t kPageHeaderSize = 8;
    constexpr int32_t kTagSize = 4;
    constexpr int64_t kRawBytes16 = 2;

    const uint8_t* blob = texture->blob;
    const int32_t size = texture->blobSize;
    if (blob == nullptr)
        return GPUTextureBlobKind::NoBlob;
    if (size < kTagSize)
        return GPUTextureBlobKind::Unknown;
    const auto tag = static_cast<uint32_t>(GPUTexture_BlobI32(blob));
    if (tag == kRawTag && size >= kRawBlobPixelsAt)
    {
        // The pixels must all be inside the blob.
        const int64_t width = GPUTexture_BlobI32(blob + kRawBlobWidthAt);
        const int64_t height = GPUTexture_BlobI32(blob + kRawBlobHeightAt);
        const int64_t bytes =
            GPUTexture_BlobI32(blob + kRawBlobKindAt) == kRawBlobKind16Bit ? kRawBytes16 : kBytesPerTexel;
        // A 64 x 64 image needs 8192 bytes after the header at 16 bits and 16384 at 32 bits. The
        // size limits are tested before the product, and the 64-bit arithmetic keeps a
        // hostile-looking or damaged header from wrapping round to a small number.
        if (width >= 0 && height >= 0 && width <= g_MaxTextureSize && height <= g_MaxTextureSize &&
            kRawBlobPixelsAt + width * height * bytes <= size)
            return GPUTextureBlobKind::Raw;
        return GPUTextureBlobKind::Unknown;
    }
    if (tag == kPNGTag)
        return GPUTextureBlobKind::PNG;
    // TexturePage_GetSize is given no length, so this check is what guarantees it eight header
    // bytes.
    if ((tag == kPageTag || tag == kPage2Tag) && size >= kPageHeaderSize)
        return GPUTextureBlobKind::Page;
    if (size >= kPVRTagAt + kTagSize && static_cast<uint32_t>(GPUTexture_BlobI32(blob + kPVRTagAt)) == kPVRTag)
        return GPUTextureBlobKind::PVR;
    return GPUTextureBlobKind::Unknown;
}

// Makes no GL call. The blob is neither copied nor freed, so it must stay valid for as long as the
// record may read it. An unrecognised image still gives a record, with size 0; null is returned
// only when the record cannot be allocated.
GPUTexture* GPUTexture_Create(const void* blob, int32_t blobSize, TextureInfo* info, int32_t pixelFormat,
                              int32_t scalable)
{
    GPUTexture* texture = NewRecord();
    if (texture == nullptr)
    {
        FillInfo(info, 0, 0, kBitsPerTexel32, pixelFormat);
        return nullptr;
    }
    const bool hasImage = blob != nullptr && blobSize > 0;
    // Without an image the pointer is still set, so the kind is Unknown and not NoBlob, which
    // would stand for a record with its own pixels.
    texture->blob = hasImage ? static_cast<const uint8_t*>(blob) : kNoImage;
    texture->blobSize = hasImage ? blobSize : 0;
    texture->pixelFormat = pixelFormat;
    if (scalable == 0)
        texture->flags |= kGPUTextureFlagFullRes;
    int32_t bits = kBitsPerTexel32;
    ReadBlobHeader(texture, &bits);
    FillInfo(info, texture->width, texture->height, bits, texture->pixelFormat);
    return texture;
}

// Gives one of three results: a record without a size, a render target with GL storage and a
// framebuffer, or a record with a pixel buffer and no GL texture yet. If that buffer cannot be
// allocated the record is still returned, with null pixels.
GPUTexture* GPUTexture_CreateEmpty(int32_t width, int32_t height, int32_t creatorValue, uint32_t flags,
                                   int32_t pixelFormat)
{
    GPUTexture* texture = NewRecord();
    if (texture == nullptr)
        return nullptr;
    texture->pixelFormat = pixelFormat;
    texture->creatorValue = creatorValue;
    if (width <= 0 || height <= 0)
    {
        // Nothing to draw: no size, GL names 0 and nothing else.
        texture->glTexture = 0;
        // Zero keeps the record away from both sides: tests for kGPUTextureNoName see a texture
        // that already exists, and the delete code skips names that are not above 0.
        texture->framebuffer = 0;
        texture->depthBuffer = 0;
        texture->stencilBuffer = 0;
        return texture;
    }
    // The record may be larger than requested, so later code has to use its size and not the
    // caller's.
    texture->width = g_NonPowerOfTwoTextures ? width : RoundUpToPowerOfTwo(width);
    texture->height = g_NonPowerOfTwoTextures ? height : RoundUpToPowerOfTwo(height);
    if (Gfx_GetDefaultTexture() != nullptr)
        Gfx_BindDefaultOnActiveStage();
    if ((flags & kGPUTextureCreateRenderTarget) != 0)
    {
        if ((flags & kGPUTextureCreateDepth) != 0)
            texture->flags |= kRenderTargetDepthFlags;
        GLuint name = 0;
        glGenTextures(1, &name);
        texture->glTexture = static_cast<int32_t>(name);
        Gfx_BindForUpdate(texture);
        const GPUTextureStorage storage = GPUTexture_RenderTargetStorage(texture->pixelFormat);
        // The null pointer reserves storage without filling it; the contents are undefined until
        // something is drawn or cleared there.
        glTexImage2D(GL_TEXTURE_2D, 0, storage.internalFormat, texture->width, texture->height, 0, storage.format,
                     GL_UNSIGNED_BYTE, nullptr);
        if (!IsPowerOfTwo(texture->width) || !IsPowerOfTwo(texture->height))
            texture->flags |= kGPUTextureFlagNonPow2;
        GPUTexture_CreateFramebuffer(texture, texture->width, texture->height);
        return texture;
    }
    // Widened before multiplying so that large sizes do not overflow 32 bits. 256 x 256 gives
    // 65536 + 4 texels, or 262160 bytes. The buffer is not cleared here.
    const size_t texels = size_t(texture->width) * size_t(texture->height) + kPixelBufferSpareTexels;
    texture->ownedPixels = static_cast<uint8_t*>(ZK_ALLOC(texels * kBytesPerTexel));
    // Both pointers name the same block; only ownedPixels is freed, in GPUTexture_Destroy.
    texture->pixels = texture->ownedPixels;
    return texture;
}

// The information returned holds the record's size. Where only powers of two are allowed, a 100 x
// 60 image gives a 128 x 64 texture, and GPUTexture_SetPixels fills the rest with zeros.
GPUTexture* GPUTexture_CreateFromPixels(const void* pixels, int32_t width, int32_t height, TextureInfo* info)
{
    GPUTexture* texture = GPUTexture_CreateEmpty(width, height, 0, 0, kGPUTextureFormatRGBA8);
    if (texture != nullptr)
        GPUTexture_SetPixels(texture, width, height, pixels);
    FillInfo(info, texture != nullptr ? texture->width : 0, texture != nullptr ? texture->height : 0, kBitsPerTexel32,
             kGPUTextureFormatRGBA8);
    return texture;
}

// Expects tightly packed RGBA rows and places them at the top left of the buffer. Records without
// a buffer, such as render targets and those made from a blob, are refused, as is an image larger
// than the texture.
bool GPUTexture_SetPixels(GPUTexture* texture, int32_t width, int32_t height, const void* pixels)
{
    if (texture == nullptr || pixels == nullptr || width <= 0 || height <= 0 || texture->pixels == nullptr ||
        width > texture->width || height > texture->height)
        return false;
    const size_t rowBytes = size_t(width) * kBytesPerTexel;
    // Source and destination rows can differ in length: 100 texels in a texture 128 wide copy 400
    // bytes per row but advance 512.
    const size_t stride = size_t(texture->width) * kBytesPerTexel;
    if (width < texture->width || height < texture->height)
        std::memset(texture->pixels, 0, stride * size_t(texture->height));
    const auto* source = static_cast<const uint8_t*>(pixels);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(texture->pixels + stride * size_t(row), source + rowBytes * size_t(row), rowBytes);
    // A texture that is already in GL shows the new pixels after its next
    // release and upload. Without graphics there is no GL to upload to yet.
    if (texture->glTexture == kGPUTextureNoName && Gfx_IsReady())
        GPUTexture_Upload(texture, true, kMipModeOff);
    g_pConsole->Output("finished(2)!!\n");
    return true;
}

// Sends part of the record's own pixel buffer to GL, so the caller has to change that buffer
// first.
bool GPUTexture_UpdateRegion(GPUTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (texture == nullptr || texture->pixels == nullptr || texture->glTexture == kGPUTextureNoName)
        return false;
    const int32_t left = x < 0 ? 0 : x;
    const int32_t top = y < 0 ? 0 : y;
    // Added in 64 bits so that x + w cannot overflow. With x = -10 and w = 50 the left edge
    // becomes 0 and the right edge 40, which leaves 40 columns.
    const int64_t right = std::min<int64_t>(int64_t(x) + w, texture->width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + h, texture->height);
    // A rectangle wholly outside the texture counts as success, since nothing needs updating.
    if (right <= left || bottom <= top)
        return true;
    const auto width = static_cast<int32_t>(right - left);
    const auto height = static_cast<int32_t>(bottom - top);
    // Rows in the buffer lie a full texture width apart, while the upload below reads them packed,
    // so the rectangle is first gathered into a block of its own.
    auto* block = static_cast<uint8_t*>(ZK_ALLOC(size_t(width) * size_t(height) * kBytesPerTexel));
    if (block == nullptr)
        return false;
    const size_t rowBytes = size_t(width) * kBytesPerTexel;
    for (int32_t row = 0; row < height; ++row)
    {
        const size_t from = (size_t(top + row) * size_t(texture->width) + size_t(left)) * kBytesPerTexel;
        std::memcpy(block + rowBytes * size_t(row), texture->pixels + from, rowBytes);
    }
    Gfx_BindDefaultOnActiveStage();
    Gfx_BindForUpdate(texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, width, height, GL_RGBA, GL_UNSIGNED_BYTE, block);
    // The new texels may contain transparency, so the texture can no longer be taken as opaque.
    texture->flags &= ~kGPUTextureFlagOpaque;
    // glTexSubImage2D has read the block by the time it returns, so it can go at once.
    ZK_FREE(block);
    return true;
}

// The record, its blob and its buffer survive, so the texture can be uploaded again. Logging comes
// first, while the record still carries its GL names.
void GPUTexture_Release(GPUTexture* texture)
{
    if (texture == nullptr)
        return;
    ReportFlushed(texture);
    texture->flags &= ~kGPUTextureFlagHasMipmaps;
    if (DeleteGLObjects(texture))
        GPUTexture_ForgetOnStages(texture);
    // A new GL texture starts with GL's default sampler settings, so whatever was applied to the
    // old one must be sent again after the next upload.
    texture->forceSampler = 1;
    texture->samplerGenerationSeen = kSamplerGenerationNever;
}

// Pointers to the record in the vertex batch, the stages and the default slot are cleared before
// the memory goes, since they would dangle otherwise. The blob is left to its owner.
void GPUTexture_Destroy(GPUTexture* texture)
{
    if (texture == nullptr)
        return;
    if (g_VertexBatch.pTexture == texture)
        g_VertexBatch.pTexture = nullptr;
    GPUTexture_ForgetOnStages(texture);
    if (g_TextureStages.textures[kGPUTextureDefaultSlot] == texture)
        g_TextureStages.textures[kGPUTextureDefaultSlot] = nullptr;
    ReportFlushed(texture);
    DeleteGLObjects(texture);
    ZK_FREE(texture->ownedPixels);
    Unlink(texture);
    ZK_FREE(texture);
}

void GPUTexture_Prefetch(GPUTexture* texture)
{
    if (texture == nullptr || !Gfx_IsReady())
        return;
    // The mip setting of stage 0 decides, whichever stage the texture is used on later.
    const auto mipMode = static_cast<int32_t>(RenderState_GetSampler(0, kSSMipEnable));
    if (texture->glTexture == kGPUTextureNoName)
    {
        GPUTexture_Upload(texture, true, mipMode);
    }
    else if (GPUTexture_MipRuleWantsUpload(texture, mipMode))
    {
        // The existing texture does not suit the mip setting; it is released first so that the
        // upload starts without a GL name.
        GPUTexture_Release(texture);
        GPUTexture_Upload(texture, true, mipMode);
    }
}

void GPUTexture_Preload(GPUTexture*) {}

void GPUTexture_SetPriority(GPUTexture*, int32_t) {}

// Releasing does not unlink a record, so the walk can safely go on through `next`. Textures with
// the keep flag are passed over unless `all` is set.
void GPUTexture_ReleaseAll(bool all)
{
    for (GPUTexture* texture = s_pTextureList; texture != nullptr; texture = texture->next)
    {
        if (all || (texture->flags & kGPUTextureFlagKeep) == 0)
            GPUTexture_Release(texture);
    }
}

// The result may be the record's own buffer, a place inside the blob, or newly decoded memory. The
// two flags tell these apart and must be handed to GPUTexture_FreeSourcePixels with the pointer.
// They are set only when decoding succeeded, so a failure leaves nothing to free.
uint8_t* GPUTexture_GetPixels(GPUTexture* texture, bool* decodedPNG, bool* decodedPage, int32_t* sourceWidth)
{
    *decodedPNG = false;
    *decodedPage = false;
    if (texture == nullptr)
        return nullptr;
    int32_t width = texture->width;
    int32_t height = texture->height;
    uint8_t* pixels = nullptr;
    switch (GPUTexture_BlobKind(texture))
    {
    case GPUTextureBlobKind::NoBlob:
        pixels = texture->pixels;
        break;
    case GPUTextureBlobKind::Raw:
        width = GPUTexture_BlobI32(texture->blob + kRawBlobWidthAt);
        // 16-bit pixels are not returned: the result is null, though the width is still reported.
        // For 32-bit data the pointer leads into the caller's blob, and the const_cast does not
        // make that memory writable.
        if (GPUTexture_BlobI32(texture->blob + kRawBlobKindAt) != kRawBlobKind16Bit)
            pixels = const_cast<uint8_t*>(texture->blob + kRawBlobPixelsAt);
        break;
    case GPUTextureBlobKind::PNG:
        pixels = PNG_Decode(texture->blob, texture->blobSize, &width, &height, false);
        *decodedPNG = pixels != nullptr;
        break;
    case GPUTextureBlobKind::Page:
        pixels = TexturePage_Decode(texture->blob, texture->blobSize, &width, &height);
        *decodedPage = pixels != nullptr;
        break;
    case GPUTextureBlobKind::PVR:
        break;
    case GPUTextureBlobKind::Unknown:
        g_pConsole->Output("FAILED\n");
        break;
    }
    // This is the width of the image as read, which a caller needs to step from row to row.
    if (sourceWidth != nullptr)
        *sourceWidth = width;
    return pixels;
}

// With both flags false nothing is freed, because the pixels belong to the record or the blob.
// PNG_Free takes no pointer, so the PNG decoder keeps track of its buffer itself.
void GPUTexture_FreeSourcePixels(uint8_t* pixels, bool decodedPNG, bool decodedPage)
{
    if (decodedPNG)
        PNG_Free();
    if (decodedPage)
        TexturePage_Free(pixels);
}
