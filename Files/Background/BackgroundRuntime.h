// Backgrounds made while the game runs: from image files in the save or
// bundle area, from downloads (finished by the image-loaded event), or as
// copies of other backgrounds. They join the background table of
// Background.h; a new slot is always appended, and a deleted one stays empty,
// so indices are never reused. No built-in is registered over these; this is
// the background module's interface for images made at run time.
// Main thread only.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// The asynchronous event (an Other event) a finished image download raises.
constexpr int kBackgroundImageLoadedEvent = 60;
// Flag bits of a download request.
constexpr int32_t kBackgroundDownloadRemoveBackground = 1;
constexpr int32_t kBackgroundDownloadSmooth = 2;
constexpr int32_t kBackgroundDownloadPreload = 4;
// Entries of the image-loaded event's map.
constexpr int32_t kBackgroundLoadedMapEntries = 4;
constexpr double kBackgroundLoadedStatusData = 0.0;
constexpr double kBackgroundLoadedStatusEmpty = -1.0;
constexpr int32_t kBackgroundHttpOk = 200;

constexpr const char* kBackgroundDownloadFailedFormat = "Failed to decode data in Sprite_Add %s\n";

class CBackgroundImage;

// Appends a slot holding a new empty background; the record, or its index.
CBackgroundImage* Background_AddEmpty();
int32_t Background_Create();

// A file (save area first, then bundle area) or an "http://" / "https://"
// URL. The new index; -1 for a null name, a file in neither area, or a file
// that does not decode (its slot stays, empty). A URL gives the index at
// once; the slot stays an empty background until the reply is decoded.
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);
// 1 after loading a file into slot `index`; 0 for a URL (the image comes
// later), an index outside the table, a missing file or one that does not
// decode (the slot then keeps what it held).
int32_t Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);
// Files only, with the background colour removed and no smoothing.
int32_t Background_AddFromFile(const char* name, bool preload);
int32_t Background_ReplaceFromFile(int32_t index, const char* name, bool preload);
// 1 after destroying the slot's background and freeing its name (the slot
// stays, empty); 0 for an index outside the table or an empty slot.
int32_t Background_Delete(int32_t index);
// A new slot holding a copy with its own image (read back from its texture
// page for a background of the game data); -1 for an index that is not valid.
int32_t Background_Duplicate(int32_t index);
// Makes `destination` a copy of `source` (an empty destination slot first
// gets a background); 0 when either index is outside the table or the source
// slot is empty.
int32_t Background_Assign(int32_t destination, int32_t source);

// The process callback of a download (the request's user data is its
// record): builds the event map, decodes the reply into the slot, and asks
// for the image-loaded event.
int Background_OnImageDownloaded(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);
// The cleanup callback: frees the request record.
void Background_FreeDownload(HTTP_REQ_CONTEXT* context);
