// Background images downloaded over HTTP: the request, and the callbacks that
// turn its reply into the image-loaded event and the background's image.
#include "Files/Background/BackgroundDownload.h"

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundRuntime.h"
#include "Files/Base/Console.h"
#include "Files/IO/Http.h"
#include "Files/Support/AsyncMaps.h"
#include "Platform/MemoryManager.h"

namespace
{

// Lies outside the table, so Background_Get answers null for it.
constexpr int32_t kNoIndex = -1;

bool Flag(int32_t flags, int32_t bit)
{
    return (flags & bit) != 0;
}

} // namespace

void BackgroundDownload_Start(int32_t index, const char* url, bool removeBackground, bool smooth, bool preload)
{
    // Carries the index and options until the reply arrives. It holds an index rather than a
    // pointer because the background may be gone by then.
    auto* record = static_cast<BackgroundDownload*>(ZK_ALLOC(sizeof(BackgroundDownload)));
    record->index = index;
    record->flags = (removeBackground ? kBackgroundDownloadRemoveBackground : 0) |
                    (smooth ? kBackgroundDownloadSmooth : 0) | (preload ? kBackgroundDownloadPreload : 0);
    g_HttpInUse.store(1);
    // A null result means no request was started, so the record is freed here; otherwise
    // Background_FreeDownload does it.
    if (Http_Get(url, Background_OnImageDownloaded, Background_FreeDownload, record) == nullptr)
        ZK_FREE(record);
}

// Returns the event id on every path, so a failed download is still announced, with the details in
// the map.
int Background_OnImageDownloaded(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId)
{
    const auto* record = static_cast<const BackgroundDownload*>(userData);
    const int32_t index = record != nullptr ? record->index : kNoIndex;
    const int32_t flags = record != nullptr ? record->flags : 0;
    const char* url = context->m_pURL != nullptr ? context->m_pURL : "";
    // A missing buffer or a negative count becomes 0, which selects the empty status below.
    const int32_t received = context->m_pBuffer != nullptr && context->m_received > 0 ? context->m_received : 0;
    *outMapId =
        DsMap_CreateWithValues(kBackgroundLoadedMapEntries, "filename", 0.0, url, "id", double(index), nullptr,
                               "http_status", double(context->m_httpStatus), nullptr, "status",
                               received > 0 ? kBackgroundLoadedStatusData : kBackgroundLoadedStatusEmpty, nullptr);

    // The slot may have been deleted (or the table cleared) meanwhile.
    CBackgroundImage* background = Background_Get(index);
    // The map's status depends on the byte count alone: a 404 reply with a 200-byte body reports
    // data there, yet stops here and leaves the background unchanged.
    if (context->m_httpStatus != kBackgroundHttpOk || received <= 0 || background == nullptr)
        return kBackgroundImageLoadedEvent;
    const bool removeBackground = Flag(flags, kBackgroundDownloadRemoveBackground);
    // The format is kept exactly when no background is removed, which preserves the image's own
    // alpha. DecodeImage prints nothing itself, so a failure gives one line, naming the URL.
    if (!background->DecodeImage(context->m_pBuffer, received, removeBackground, Flag(flags, kBackgroundDownloadSmooth),
                                 Flag(flags, kBackgroundDownloadPreload), !removeBackground))
        g_pConsole->Output(kBackgroundDownloadFailedFormat, url);
    return kBackgroundImageLoadedEvent;
}

void Background_FreeDownload(HTTP_REQ_CONTEXT* context)
{
    ZK_FREE(context->m_pUserData);
    // Cleared so that the context does not keep a pointer to the freed record.
    context->m_pUserData = nullptr;
}
