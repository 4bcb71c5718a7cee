// Textures made from and refreshed with CBitmap32 pixels, and the size and
// deletion of a bitmap that may be null.
#include "Files/Graphics/Bitmap32.h"

#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"

int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return kNoTextureId;
    return Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(),
                                    reinterpret_cast<const uint8_t*>(bitmap->GetBuffer()),
                                    uint32_t(bitmap->GetByteLength()));
}

int32_t Texture_CreateFromIBitmap(IBitmap* bitmap, bool removeBackground, bool smooth)
{
    if (bitmap == nullptr)
        return kNoTextureId;
    auto* converted = new CBitmap32(bitmap, removeBackground, smooth, false);
    const int32_t id = Texture_CreateFromBitmap(converted);
    delete converted;
    return id;
}

bool Texture_UpdatePixels(int32_t id, const CBitmap32* bitmap)
{
    GPUTexture* texture = Texture_GetObject(id);
    if (texture == nullptr || bitmap == nullptr || !bitmap->IsValid())
        return false;
    if (!GPUTexture_SetPixels(texture, bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetBuffer()))
        return false;
    // SetPixels uploads only a texture that GL does not hold yet; one already
    // sent would keep showing its old pixels.
    GPUTexture_UpdateRegion(texture, 0, 0, bitmap->GetWidth(), bitmap->GetHeight());
    return true;
}

int32_t Bitmap32_Width(const CBitmap32* bitmap)
{
    return bitmap != nullptr ? bitmap->GetWidth() : 0;
}

int32_t Bitmap32_Height(const CBitmap32* bitmap)
{
    return bitmap != nullptr ? bitmap->GetHeight() : 0;
}

void Bitmap32_Delete(CBitmap32* bitmap)
{
    delete bitmap;
}
