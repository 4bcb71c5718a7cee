// The older data's fallback font: the built-in glyph image gets its own GPU
// texture so that the texture table can own and delete it without touching
// the overlay's copy.
#include "Files/Graphics/DefaultFont.h"

#include "Files/Font/Font.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Linux/EmbeddedImages.h"

namespace
{

constexpr uint8_t kFirstCode = 32;
static_assert(sizeof(OverlayGlyph) == kFontDebugRectBytes, "glyph rectangles are read as 4 bytes per code");
static_assert(kFontDebugAtlasWidth == kOverlayFontWidth && kFontDebugAtlasHeight == kOverlayFontHeight);

int32_t s_glyphTexture = kNoTextureId;

} // namespace

int32_t DefaultFont_DebugGlyphTexture()
{
    if (s_glyphTexture != kNoTextureId && Texture_Exists(s_glyphTexture))
        return s_glyphTexture;
    s_glyphTexture = kNoTextureId;
    GPUTexture* texture = EmbeddedImage_CreateTexture(kEmbeddedImageOverlayFont);
    if (texture == nullptr)
        return kNoTextureId;
    s_glyphTexture = Texture_AddGPUTexture(texture, kOverlayFontWidth, kOverlayFontHeight);
    return s_glyphTexture;
}

const uint8_t* DefaultFont_DebugGlyphRects()
{
    // The overlay's table covers every byte value, so codes 32..136 are
    // consecutive entries of it; codes past the image's glyphs are blank.
    return reinterpret_cast<const uint8_t*>(&Overlay_GetGlyph(kFirstCode));
}

void DefaultFont_ForgetDebugGlyphTexture()
{
    s_glyphTexture = kNoTextureId;
}
