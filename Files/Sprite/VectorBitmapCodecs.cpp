// The one place vector loading reaches the JPEG and GIF decoders of
// Files/Graphics_API/JPEG_Main.
#include "Files/Sprite/VectorSprite.h"

#include "Files/Graphics_API/JPEG_Main/ImageDecode.h"

uint8_t* VectorBitmap_DecodeCompressed(int32_t imageType, const uint8_t* bytes, int32_t length, int32_t* width,
                                       int32_t* height)
{
    int w = 0;
    int h = 0;
    uint8_t* pixels = imageType == kVectorImageGIF ? ReadGIF(bytes, length, &w, &h) : ReadJPEG(bytes, length, &w, &h);
    *width = w;
    *height = h;
    return pixels;
}
