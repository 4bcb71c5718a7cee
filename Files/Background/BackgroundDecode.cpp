// Backgrounds from encoded images: a file of the save or bundle area, or the
// bytes of a download, told apart by their first bytes (JPEG, GIF, PNG).
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Graphics_API/JPEG_Main/ImageDecode.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
// Four characters are enough for both GIF87a and GIF89a.
constexpr uint8_t kGifSignature[] = {'G', 'I', 'F', '8'};
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};
constexpr size_t kPathSize = 1024;

// (the file's path)
constexpr const char* kDecodeFailedFormat = "Failed to decode background data in %s\n";

// N comes from the array, so each signature brings its own length. The length test runs before
// memcmp and keeps it inside the buffer: 3 bytes can match JPEG but never the 4-byte PNG
// signature. Comparing as int also makes a negative length fail.
template <size_t N> bool HasSignature(const uint8_t* data, int length, const uint8_t (&signature)[N])
{
    return data != nullptr && length >= int(N) && std::memcmp(data, signature, N) == 0;
}

// The path of `name` in the area that holds it (for messages).
void AreaPath(const char* name, char* out, size_t size)
{
    // Makes the same choice of area as LoadFromFile, so the message names the file that was read.
    if (LoadSave_SaveFileExists(name))
        LoadSave_MakeSavePath(out, size, name);
    else
        LoadSave_MakeBundlePath(out, size, name);
}

} // namespace

bool CBackgroundImage::LoadPNG(const uint8_t* data, int length, bool removeBackground, bool smoothEdges,
                               bool preloadTexture, bool keepFormat)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    const uint8_t* pixels = PNG_Decode(data, length, &pixelWidth, &pixelHeight, false);
    // The short circuit skips CreateFromPixels when decoding failed, so the background is not
    // cleared for an image that does not exist.
    const bool made = pixels != nullptr && CreateFromPixels(pixels, pixelWidth, pixelHeight, removeBackground,
                                                            smoothEdges, preloadTexture, keepFormat);
    // The pixels are not freed one by one as in the JPEG and GIF loaders; PNG_Free is called
    // instead, on success and failure alike, and only once CreateFromPixels has finished reading
    // them.
    PNG_Free();
    return made;
}

bool CBackgroundImage::LoadJPEG(const uint8_t* data, int length, bool removeBackground, bool smoothEdges,
                                bool preloadTexture, bool keepFormat)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    uint8_t* pixels = ReadJPEG(data, length, &pixelWidth, &pixelHeight);
    // Leaving here keeps the old image: the background is cleared only later, in CreateFromBitmap,
    // which CreateFromPixels calls.
    if (pixels == nullptr)
        return false;
    const bool made =
        CreateFromPixels(pixels, pixelWidth, pixelHeight, removeBackground, smoothEdges, preloadTexture, keepFormat);
    // The decoded buffer belongs to this method and is released whether or not the image was made.
    ZK_FREE(pixels);
    return made;
}

bool CBackgroundImage::LoadGIF(const uint8_t* data, int length, bool removeBackground, bool smoothEdges,
                               bool preloadTexture, bool keepFormat)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    uint8_t* pixels = ReadGIF(data, length, &pixelWidth, &pixelHeight);
    if (pixels == nullptr)
        return false;
    // The background takes its size from the decoded image, and ownership of the pixels stays here
    // until the free below.
    const bool made =
        CreateFromPixels(pixels, pixelWidth, pixelHeight, removeBackground, smoothEdges, preloadTexture, keepFormat);
    ZK_FREE(pixels);
    return made;
}

bool CBackgroundImage::DecodeImage(const uint8_t* data, int length, bool removeBackground, bool smoothEdges,
                                   bool preloadTexture, bool keepFormat)
{
    // The first matching signature decides. If that decoder then fails, its false is returned and
    // no other format is tried. Null, too short or unknown data matches nothing and reaches the
    // final return.
    if (HasSignature(data, length, kJpegSignature))
        return LoadJPEG(data, length, removeBackground, smoothEdges, preloadTexture, keepFormat);
    if (HasSignature(data, length, kGifSignature))
        return LoadGIF(data, length, removeBackground, smoothEdges, preloadTexture, keepFormat);
    if (HasSignature(data, length, kPngSignature))
        return LoadPNG(data, length, removeBackground, smoothEdges, preloadTexture, keepFormat);
    return false;
}

bool CBackgroundImage::LoadFromMemory(const char* path, const uint8_t* data, int length, bool removeBackground,
                                      bool smoothEdges, bool preloadTexture, bool keepFormat)
{
    if (DecodeImage(data, length, removeBackground, smoothEdges, preloadTexture, keepFormat))
        return true;
    // A null path is printed as empty text, since the format expects a string.
    g_pConsole->Output(kDecodeFailedFormat, path != nullptr ? path : "");
    return false;
}

// A file that is not read or not decoded leaves the background as it was:
// its texture stays, so its page entry never names a freed texture id.
bool CBackgroundImage::LoadFromFile(const char* name, bool removeBackground, bool smoothEdges, bool preloadTexture,
                                    bool keepFormat)
{
    if (name == nullptr)
        return false;
    int length = 0;
    // A save file hides a bundle file of the same name. The buffer returned is owned here.
    char* data =
        LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &length) : LoadSave_ReadBundleFile(name, &length);
    // An unreadable file gives false without a console line; only a failed decode is reported.
    if (data == nullptr)
        return false;
    char path[kPathSize];
    AreaPath(name, path, sizeof(path));
    const bool loaded = LoadFromMemory(path, reinterpret_cast<const uint8_t*>(data), length, removeBackground,
                                       smoothEdges, preloadTexture, keepFormat);
    // Decoding is finished by now, so the file's bytes can go in both outcomes.
    ZK_FREE(data);
    return loaded;
}
