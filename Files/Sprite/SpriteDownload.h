// The download behind sprite_add and sprite_replace of a URL: its record
// and the three callbacks the HTTP request runs with (kept apart so that
// each can be installed on its own).
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Asynchronous Other event raised when a download's image is in its slot.
constexpr int kSpriteImageLoadedEvent = 60;

// What a download remembers until it completes; owned by its request.
struct SpriteDownload
{
    int32_t index;
    int32_t imageCount;
    int32_t xOrigin;
    int32_t yOrigin;
    uint32_t flags; // kSpriteDownload* bits
};
constexpr uint32_t kSpriteDownloadPrecise = 1u << 0;
constexpr uint32_t kSpriteDownloadRemoveBackground = 1u << 1;
constexpr uint32_t kSpriteDownloadSmooth = 1u << 2;
constexpr uint32_t kSpriteDownloadPreload = 1u << 3; // kept, not used: run-time textures upload at once

// A new record for a download into slot `index`, whose empty slot first gets
// a new sprite; null outside the table.
SpriteDownload* Sprite_MakeDownloadRecord(int32_t index, int32_t imageCount, bool precise, bool removeBackground,
                                          bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
// The completion: builds the result map {"filename", "id", "http_status",
// "status"} into *outMapId and, for a 200 reply with a body, decodes it into
// the slot (JPEG, GIF, PNG by signature). Returns kSpriteImageLoadedEvent.
int Sprite_OnHttpComplete(HTTP_REQ_CONTEXT* context, void* record, int* outMapId);
// The request's cleanup: frees its record.
void Sprite_FreeDownloadRecord(HTTP_REQ_CONTEXT* context);
