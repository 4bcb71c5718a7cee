// The one place vector loading reaches the JPEG and GIF decoders of
// Files/Graphics_API/JPEG_Main. A build without them decodes no such image:
// the bitmap item then has no texture and the fills using it draw nothing.
#include "Files/Sprite/VectorSprite.h"

#if __has_include("Files/Graphics_API/JPEG_Main/JPEG_Main.h")
#include "Files/Graphics_API/JPEG_Main/JPEG_Main.h"
#define ZK_VECTOR_HAS_DECODERS 1
#endif

uint8_t* VectorBitmap_DecodeCompressed(int32_t imageType, const uint8_t* bytes, int32_t length, int32_t* width,
                                       int32_t* height)
{
#ifdef ZK_VECTOR_HAS_DECODERS
    int w = 0;
    int h = 0;
    uint8_t* pixels = imageType == kVectorImageGIF ? ReadGIF(bytes, length, &w, &h) : ReadJPEG(bytes, length, &w, &h);
    *width = w;
    *height = h;
    return pixels;
#else
    (void)imageType;
    (void)bytes;
    (void)length;
    (void)width;
    (void)height;
    return nullptr;
#endif
}
