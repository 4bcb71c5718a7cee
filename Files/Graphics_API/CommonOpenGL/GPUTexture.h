// The renderer's textures: one GPUTexture record per texture, where its pixels
// come from (an encoded image blob, a pixel buffer, or nothing for a render
// target), its size and format, its GL objects and the sampler parameters GL
// last got for it. Records are cheap; GL objects are made lazily at the first
// bind, can be released (record kept) and made again.
//
// Also here: the eight texture stages and what is bound on each, the default
// white texture, the per-texture sampler cache and the texture limits.
//
// Main thread only.
#pragma once

#include <cstdint>

// Pixel formats.
constexpr int32_t kGPUTextureFormatUnknown = 0; // no format given: the image decides
constexpr int32_t kGPUTextureFormatRGBA8 = 6;
constexpr int32_t kGPUTextureFormatRGBA4444 = 11;
// Surface formats a render target may carry: one 8-bit channel (red) and two
// (red, green). They get that storage when one- and two-channel textures are
// supported (Gfx_TextureRGSupported), 8-bit RGBA otherwise.
constexpr int32_t kGPUTextureFormatSurface1 = 12;
constexpr int32_t kGPUTextureFormatSurface2 = 13;

// Scalable flag of GPUTexture_Create: 1 lets the texture scale halve the image.
constexpr int32_t kGPUTextureScalable = 1;
constexpr int32_t kGPUTextureFullResolution = 0;

// Flags of GPUTexture_CreateEmpty.
constexpr uint32_t kGPUTextureCreateRenderTarget = 0x02;
constexpr uint32_t kGPUTextureCreateDepth = 0x04;
constexpr uint32_t kGPUTextureCreateExtended = 0x08;

// GPUTexture::flags.
constexpr uint32_t kGPUTextureFlagDepth = 0x01;   // wants depth/stencil as a render target
constexpr uint32_t kGPUTextureFlagFullRes = 0x02; // not halved by the texture scale
constexpr uint32_t kGPUTextureFlagNonPow2 = 0x04; // a dimension is 0 or not a power of two
constexpr uint32_t kGPUTextureFlagStencil = 0x08; // wants depth/stencil as a render target
constexpr uint32_t kGPUTextureFlagWantsMipmaps = 0x10;
constexpr uint32_t kGPUTextureFlagHasMipmaps = 0x20;
constexpr uint32_t kGPUTextureFlagUploaded = 0x40; // pixels were sent
constexpr uint32_t kGPUTextureFlagResident = 0x80; // counted as resident
constexpr uint32_t kGPUTextureFlagKeep = 0x100;    // kept by a selective release
// Every texel sent last had alpha 255 and nothing has written to the texture
// since: drawn with full vertex alpha, it covers what lies under it.
constexpr uint32_t kGPUTextureFlagOpaque = 0x200;

constexpr int32_t kGPUTextureNoName = -1; // GL names of a texture without GL objects
constexpr uint32_t kSamplerGenerationNever = 0xFFFFFFFFu;

constexpr int32_t kGPUTextureStageCount = 8;
constexpr int32_t kGPUTextureDefaultSlot = kGPUTextureStageCount; // the stage table's default entry

// Mip modes of GPUTexture_Upload (the "mipenable" sampler state values).
constexpr int32_t kMipModeOff = 0;
constexpr int32_t kMipModeOn = 1;
constexpr int32_t kMipModeAsTextureAsks = 2;

constexpr int32_t kDefaultTextureSize = 16;
constexpr int32_t kInitialMaxTextureSize = 2048;

// What GPUTexture_Create and GPUTexture_CreateFromPixels report.
struct TextureInfo
{
    int32_t width;
    int32_t height;
    int32_t bitsPerTexel;
    int32_t reserved; // always 0
    int32_t pixelFormat;
};

struct GPUTexture
{
    int32_t pixelFormat;
    int32_t width; // texels as sent to GL
    int32_t height;
    int32_t creatorValue; // 1 for the default and the screen texture, else 0
    int32_t textureId;    // texture-table id, -1 until the table sets it
    uint32_t flags;       // kGPUTextureFlag*
    int32_t glTexture;    // kGPUTextureNoName when none
    int32_t framebuffer;
    int32_t depthBuffer; // depth or packed depth-stencil render buffer
    int32_t stencilBuffer;
    // Sampler cache: what GL last got for this texture (-1 = never sent).
    int32_t magFilter;
    int32_t minFilter;
    int32_t mipFilter;
    int32_t wrapS;
    int32_t wrapT;
    float minLod;
    float maxLod;
    float lodBias;
    int32_t anisotropy;
    uint8_t forceSampler;           // 1: send every sampler parameter at the next bind
    uint32_t samplerGenerationSeen; // kSamplerGenerationNever when never
    uint8_t* ownedPixels;           // freed with the record
    uint8_t* pixels;                // RGBA, 4 bytes a texel, rows `width` apart
    const uint8_t* blob;            // encoded image, not owned
    int32_t blobSize;
    GPUTexture* next; // the list of every texture
};

// The eight stages, the default texture in entry kGPUTextureDefaultSlot, the
// active stage, and the stages whose binding an upload disturbed (the next
// draw binds them again).
struct GPUTextureStageTable
{
    GPUTexture* textures[kGPUTextureStageCount + 1];
    int32_t activeStage;
    uint8_t disturbed[kGPUTextureStageCount];
    uint8_t forceRebind;
};
extern GPUTextureStageTable g_TextureStages;

// Texture binds since the frame began (the overlay shows it; the frame
// bracket clears it).
extern int32_t g_TextureBindCount;
// Bumped (Gfx_NextSamplerGeneration) whenever a sampler state reaches GL; a
// texture that saw the current value needs no sampler parameters sent.
extern uint32_t g_SamplerGeneration;
void Gfx_NextSamplerGeneration();

// Limits, filled by capability detection at graphics start.
extern int32_t g_MaxTextureSize;     // kInitialMaxTextureSize until then
extern bool g_NonPowerOfTwoTextures; // sizes are used as asked when true
int32_t Gfx_GetMaxTextureSize();
// Whether GL has one- and two-channel 8-bit textures (GL_ARB_texture_rg), so
// that the surface formats 1 and 2 get R8 and RG8 storage; false until
// capability detection at graphics start finds the extension.
bool Gfx_TextureRGSupported();

// The texture log of the built-in library (unpacked / flushed lines), filled
// by Wire_GPUTextureLogServices (Files/Run/Wiring.h). Null members: no log.
// messagesOn null or false: nothing is reported.
struct GPUTextureLogServices
{
    bool (*messagesOn)();
    void (*logUnpacked)(const GPUTexture* texture);
    void (*logFlushed)(const GPUTexture* texture);
};
// Copies the table; null clears it.
void GPUTexture_SetLogServices(const GPUTextureLogServices* services);
const GPUTextureLogServices& GPUTexture_LogServices();

// --- records ---------------------------------------------------------------

// A record for an encoded image blob (raw "RAW ", PNG, texture page, PVR),
// not uploaded. `scalable` 0 keeps full resolution. An unrecognised blob gets
// size 0 x 0 and the given format. `info` may be null.
GPUTexture* GPUTexture_Create(const void* blob, int32_t blobSize, TextureInfo* info, int32_t pixelFormat,
                              int32_t scalable);
// A record without a blob; see kGPUTextureCreate* for `flags`. Render targets
// get their GL texture and framebuffer at once; others a pixel buffer that is
// uploaded at first bind.
GPUTexture* GPUTexture_CreateEmpty(int32_t width, int32_t height, int32_t creatorValue, uint32_t flags,
                                   int32_t pixelFormat);
// CreateEmpty (format 6) and SetPixels. `info` may be null.
GPUTexture* GPUTexture_CreateFromPixels(const void* pixels, int32_t width, int32_t height, TextureInfo* info);
// Copies width x height RGBA texels into the pixel buffer (cleared first when
// smaller than the texture) and uploads when there is no GL name yet. False,
// with nothing copied, for a zero size, a texture without a pixel buffer or a
// size beyond the texture's.
bool GPUTexture_SetPixels(GPUTexture* texture, int32_t width, int32_t height, const void* pixels);
// Sends a rectangle of the pixel buffer (clipped) to the GL texture. False
// without a pixel buffer or GL name.
bool GPUTexture_UpdateRegion(GPUTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// Makes the GL objects and sends the pixels; `mipMode` 0..2.
void GPUTexture_Upload(GPUTexture* texture, bool bindDefaultFirst, int32_t mipMode);
// Deletes the GL objects, keeps the record and its pixels.
void GPUTexture_Release(GPUTexture* texture);
// Deletes everything of the texture, record included. Null is ignored.
void GPUTexture_Destroy(GPUTexture* texture);
// Uploads now, with stage 0's requested mip mode.
void GPUTexture_Prefetch(GPUTexture* texture);
// No-ops: textures upload at first bind.
void GPUTexture_Preload(GPUTexture* texture);
void GPUTexture_SetPriority(GPUTexture* texture, int32_t priority);
// Releases the GL objects of every texture; with `all` false the textures
// flagged kGPUTextureFlagKeep are skipped.
void GPUTexture_ReleaseAll(bool all);

// RGBA texels of the texture's source, without GL: a raw blob's pixels (none
// for the 16-bit kind), a decoded PNG (*decodedPNG) or page (*decodedPage),
// the pixel buffer without a blob, nothing for PVR or an unknown blob.
// `sourceWidth` (optional) gets the row length of the result. Hand the
// result to GPUTexture_FreeSourcePixels.
uint8_t* GPUTexture_GetPixels(GPUTexture* texture, bool* decodedPNG, bool* decodedPage, int32_t* sourceWidth = nullptr);
// Frees what GetPixels decoded (nothing for the other sources).
void GPUTexture_FreeSourcePixels(uint8_t* pixels, bool decodedPNG, bool decodedPage);

// --- stages ------------------------------------------------------------------

// Binds a texture for drawing on stage 0..7; null means the default texture.
void Gfx_SetTexture(int32_t stage, GPUTexture* texture);
// Records and binds the default texture on the active stage (uploading it if
// needed) and applies its sampler parameters.
void Gfx_BindDefaultOnActiveStage();
// Makes the stage active and brings the sampler parameters of its texture up
// to date. Called whenever a sampler state reaches GL.
void Gfx_ApplySamplerForStage(int32_t stage);
// Makes a stage active in GL and in the table, whatever the table held.
void Gfx_SetActiveTextureStage(int32_t stage);
// Binds a texture on the active stage for an upload or update, not for
// drawing: the stage is marked disturbed. False without a GL name.
bool Gfx_BindForUpdate(GPUTexture* texture);
// For the draw: binds again the texture of every disturbed stage below
// `stageCount` (at most 8) with its sampler state, and clears the marks.
void Gfx_RebindDisturbedStages(int32_t stageCount);

// The default texture: 16 x 16 opaque white, uploaded at once. Creating it
// again destroys the old one.
void Gfx_CreateDefaultTexture();
void Gfx_DestroyDefaultTexture();
GPUTexture* Gfx_GetDefaultTexture();

// --- shared by the texture files ---------------------------------------------

// Blob header fields (byte offsets) and the raw blob's 16-bit pixel kind.
constexpr int32_t kRawBlobWidthAt = 4;
constexpr int32_t kRawBlobHeightAt = 8;
constexpr int32_t kRawBlobKindAt = 12;
constexpr int32_t kRawBlobPixelsAt = 16;
constexpr int32_t kRawBlobKind16Bit = 1;
constexpr int32_t kPVRBlobHeightAt = 4;
constexpr int32_t kPVRBlobWidthAt = 8;
int32_t GPUTexture_BlobI32(const uint8_t* at);

// Image blobs, recognised by their first bytes.
enum class GPUTextureBlobKind
{
    NoBlob, // no blob: a pixel buffer or a render target
    Raw,    // "RAW " header, then the pixels
    PNG,
    Page,    // "fioq" / "2zoq"
    PVR,     // "PVR!" at byte 44
    Unknown, // anything else, or too short for its header
};
GPUTextureBlobKind GPUTexture_BlobKind(const GPUTexture* texture);
// GL storage of a render target's colour texture: the internal format and the
// pixel format of its transfers (GL_R8 / GL_RED, GL_RG8 / GL_RG for the surface
// formats when supported, else GL_RGBA8 / GL_RGBA).
struct GPUTextureStorage
{
    int32_t internalFormat;
    uint32_t format;
};
GPUTextureStorage GPUTexture_RenderTargetStorage(int32_t pixelFormat);
// The next mip level of a w x h RGBA level: max(1, w/2) x max(1, h/2)
// texels, each the truncated per-channel mean of its 2 x 2 block (of the 2
// texels in the line when the level is one texel wide or high).
void GPUTexture_HalveLevel(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination);
// The mip rule: whether a texture with a GL name must be uploaded again for
// the "mipenable" value `mipMode`.
bool GPUTexture_MipRuleWantsUpload(const GPUTexture* texture, int32_t mipMode);
// Empties every stage (0..7) that holds the texture, marking the stages
// disturbed.
void GPUTexture_ForgetOnStages(GPUTexture* texture);
// interface settled
