// Sprites added or replaced while the game runs, from a local file or a
// download. A download's slot exists at once with an empty sprite; the
// completion callback fills the same slot in the asynchronous phase of a
// later step and raises asynchronous event 60 with the result map.
//
// The download keeps three separate callbacks: the record maker (which also
// gives an empty slot its sprite), the completion callback and the record
// freer that runs with the request's cleanup.
#include <cstring>
#include <strings.h>

#include "Files/Base/Console.h"
#include "Files/Function/Function_ResourceInternal.h"
#include "Files/IO/Http.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteDownload.h"
#include "Files/Sprite/SpriteTableInternal.h"
#include "Files/Sprite/VectorSprite.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int32_t kHttpOk = 200;
// Must equal the number of key, number, text triples handed to DsMap_CreateWithValues in
// Sprite_OnHttpComplete: filename, id, http_status and status. A new key needs a higher count.
constexpr int32_t kResultEntries = 4;
// The status tells whether body bytes arrived, not whether the request succeeded: a 404 answer
// with an error page still reports 0, and the code itself is under http_status.
constexpr double kStatusBody = 0.0;
constexpr double kStatusNoBody = -1.0;
constexpr const char* kDecodeFailed = "Failed to decode data in Sprite_Add %s\n";
constexpr const char* kVectorExtension = ".zks";

// The match is case-sensitive and covers the scheme only; a name that fails it is handled as a
// local file.
bool IsUrl(const char* name)
{
    return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0;
}

bool LocalFileExists(const char* name)
{
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

bool IsVectorFile(const char* name)
{
    // The extension string belongs to this function, so the comparison has to finish before the
    // free. Case is ignored: ".ZKS" counts as well.
    char* extension = Support_GetExtension(name);
    const bool vector = extension != nullptr && strcasecmp(extension, kVectorExtension) == 0;
    ZK_FREE(extension);
    return vector;
}

// Tries the decoders whose signature the body carries, JPEG, GIF then PNG;
// a signature whose decoder fails falls through to the next check.
bool DecodeInto(CSprite* sprite, const uint8_t* body, int32_t length, const SpriteDownload& record)
{
    // Unpacks the bits that Sprite_MakeDownloadRecord packed; a new option has to be added in both
    // places.
    const bool precise = (record.flags & kSpriteDownloadPrecise) != 0;
    const bool removeBackground = (record.flags & kSpriteDownloadRemoveBackground) != 0;
    const bool smooth = (record.flags & kSpriteDownloadSmooth) != 0;
    const int32_t count = record.imageCount;
    const int32_t x = record.xOrigin;
    const int32_t y = record.yOrigin;
    // The length is tested before the bytes in each condition, so a short body is not read past
    // its end. A 3-byte body can match JPEG but is too short for the other two checks.
    if (length >= 3 && body[0] == 0xFF && body[1] == 0xD8 && body[2] == 0xFF &&
        sprite->LoadJPEGFromMemory(body, length, count, precise, removeBackground, smooth, x, y, !removeBackground))
        return true;
    if (length >= 4 && memcmp(body, "GIF8", 4) == 0 &&
        sprite->LoadGIFFromMemory(body, length, count, precise, removeBackground, smooth, x, y, !removeBackground))
        return true;
    return length >= 4 && body[0] == 0x89 && memcmp(body + 1, "PNG", 3) == 0 &&
           sprite->LoadPNGFromMemory(body, length, count, precise, removeBackground, smooth, x, y, !removeBackground);
}

void QueueDownload(int32_t index, const char* url, int32_t imageCount, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xOrigin, int32_t yOrigin)
{
    SpriteDownload* record =
        Sprite_MakeDownloadRecord(index, imageCount, precise, removeBackground, smooth, preload, xOrigin, yOrigin);
    // No record means the index lies outside the table, so nothing is requested.
    if (record == nullptr)
        return;
    g_HttpInUse.store(1);
    // Once the request exists it owns the record, and Sprite_FreeDownloadRecord releases it with
    // the request. With no request there is no such cleanup, so the record is freed here.
    if (Http_Get(url, Sprite_OnHttpComplete, Sprite_FreeDownloadRecord, record) == nullptr)
        ZK_FREE(record);
}

} // namespace

SpriteDownload* Sprite_MakeDownloadRecord(int32_t index, int32_t imageCount, bool precise, bool removeBackground,
                                          bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin)
{
    // The slot gets its sprite before the request starts, so a script can use the index at once
    // and the completion callback has a sprite to decode into. An index outside the table ends
    // here, before anything is allocated.
    if (Sprite_FillSlot(index) == nullptr)
        return nullptr;
    auto* record = static_cast<SpriteDownload*>(ZK_ALLOC_ZEROED(sizeof(SpriteDownload)));
    record->index = index;
    record->imageCount = imageCount;
    record->xOrigin = xOrigin;
    record->yOrigin = yOrigin;
    record->flags = (precise ? kSpriteDownloadPrecise : 0u) |
                    (removeBackground ? kSpriteDownloadRemoveBackground : 0u) | (smooth ? kSpriteDownloadSmooth : 0u) |
                    (preload ? kSpriteDownloadPreload : 0u);
    return record;
}

// The request's cleanup: the record goes with it.
void Sprite_FreeDownloadRecord(HTTP_REQ_CONTEXT* context)
{
    ZK_FREE(context->m_pUserData);
    context->m_pUserData = nullptr;
}

// Always reports the event and a result map, whatever the outcome. The sprite is touched only when
// the answer is 200, bytes arrived and the slot still holds a sprite.
int Sprite_OnHttpComplete(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId)
{
    const auto* record = static_cast<const SpriteDownload*>(userData);
    // A missing buffer or a negative count becomes 0, so the later tests need to look at one
    // number only.
    const int32_t received = context->m_pBuffer != nullptr && context->m_received > 0 ? context->m_received : 0;
    const char* url = context->m_pURL != nullptr ? context->m_pURL : "";
    *outMapId = DsMap_CreateWithValues(kResultEntries, "filename", 0.0, url, "id", double(record->index), nullptr,
                                       "http_status", double(context->m_httpStatus), nullptr, "status",
                                       received > 0 ? kStatusBody : kStatusNoBody, nullptr);
    // The sprite is looked up again by index because the slot may have been deleted while the
    // download ran; a pointer kept from the start could be stale.
    CSprite* sprite = Sprite_Get(record->index);
    if (context->m_httpStatus != kHttpOk || received == 0 || sprite == nullptr)
        return kSpriteImageLoadedEvent;
    // A failed decode is only printed: the name is still entered and the instances are still
    // marked, as after a success.
    if (!DecodeInto(sprite, context->m_pBuffer, received, *record))
        g_pConsole->Output(kDecodeFailed, url);
    Sprite_EnterName(record->index);
    Sprite_MarkInstancesDirty(record->index);
    return kSpriteImageLoadedEvent;
}

// Returns the new index, or -1 when nothing was added. For a URL the index comes back at once,
// before the download is done and even if no request could be started; the sprite is then still
// empty.
int32_t Sprite_Add(const char* name, int32_t imageCount, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin)
{
    if (name == nullptr)
        return -1;
    // The slot is taken without a name map entry, so the generated name cannot be looked up until
    // Sprite_EnterName runs after the load.
    const int32_t index = Sprite_AddUnnamed();
    if (index < 0)
        return -1;
    if (IsUrl(name))
    {
        QueueDownload(index, name, imageCount, precise, removeBackground, smooth, preload, xOrigin, yOrigin);
        Sprite_EnterName(index);
        return index;
    }
    CSprite* sprite = Sprite_Get(index);
    // Existence is tested first, so neither loader is called for a missing file. A vector file
    // takes only the origin from the options; image count, precise, smooth and the rest do not
    // apply to it.
    const bool loaded = LocalFileExists(name) &&
                        (IsVectorFile(name) ? VectorSprite_LoadFile(sprite, name, xOrigin, yOrigin)
                                            : sprite->LoadFromFile(name, imageCount, precise, removeBackground, smooth,
                                                                   preload, xOrigin, yOrigin, !removeBackground) != 0);
    if (!loaded)
    {
        // Undoing the add relies on the new slot still being the last one in the table.
        Sprite_RemoveLast();
        return -1;
    }
    Sprite_EnterName(index);
    return index;
}

// Returns the loader's result for a local file. A 0 is ambiguous: it stands for a refused name or
// index, and also for a download that has been queued and will finish later.
int32_t Sprite_Replace(int32_t index, const char* name, int32_t imageCount, bool precise, bool removeBackground,
                       bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin)
{
    if (name == nullptr || index < 0 || index >= Sprite_Count())
        return 0;
    if (IsUrl(name))
    {
        QueueDownload(index, name, imageCount, precise, removeBackground, smooth, preload, xOrigin, yOrigin);
        return 0;
    }
    if (!LocalFileExists(name))
        return 0;
    // Filled only after the file is known to exist, so a missing file leaves an empty slot empty.
    CSprite* sprite = Sprite_FillSlot(index);
    const int32_t result = sprite->LoadFromFile(name, imageCount, precise, removeBackground, smooth, preload, xOrigin,
                                                yOrigin, !removeBackground);
    // Runs after a failed load too, since the slot may have just received a new sprite that has no
    // index or name yet.
    Sprite_EnterName(index);
    Sprite_MarkInstancesDirty(index);
    return result;
}

// Loads with fixed options: background removal on, smoothing off, preload on. The last argument is
// true here, where Sprite_Add passes the opposite of removeBackground. URLs are not recognised,
// and the name is in the map before the load starts.
int32_t Sprite_AddFromFile(const char* name, int32_t imageCount, bool precise, int32_t xOrigin, int32_t yOrigin)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return -1;
    if (sprite->LoadFromFile(name, imageCount, precise, true, false, true, xOrigin, yOrigin, true) == 0)
    {
        Sprite_RemoveLast();
        return -1;
    }
    Sprite_EnterName(index);
    return index;
}

int32_t Sprite_ReplaceFromFile(int32_t index, const char* name, int32_t imageCount, bool precise, int32_t xOrigin,
                               int32_t yOrigin)
{
    CSprite* sprite = Sprite_FillSlot(index);
    // Null only for an index outside the table; an empty slot has just been given a sprite.
    if (sprite == nullptr)
        return 0;
    const int32_t result = sprite->LoadFromFile(name, imageCount, precise, true, false, true, xOrigin, yOrigin, true);
    Sprite_EnterName(index);
    Sprite_MarkInstancesDirty(index);
    return result;
}

int32_t Sprite_AddFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t imageCount, bool precise,
                             bool smooth, int32_t xOrigin, int32_t yOrigin)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr)
        return -1;
    // The pixels come from the caller, so no file or URL is involved; a failed load gives the slot
    // back as in Sprite_AddFromFile.
    if (sprite->LoadFromPixels(pixels, width, height, imageCount, precise, false, smooth, xOrigin, yOrigin, true) == 0)
    {
        Sprite_RemoveLast();
        return -1;
    }
    Sprite_EnterName(index);
    return index;
}
