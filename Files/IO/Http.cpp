// HTTP requests over libcurl's multi interface.
#include "Files/IO/Http.h"

#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/HttpReceive.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

std::atomic<uint8_t> g_HttpInUse{0};

namespace
{
// Main thread only, as is everything below but the contexts' list links.
bool g_curlInitialised = false;
CURLM* g_pMulti = nullptr;
// The transfers in flight, in no order; a null entry is a free place. The
// multi handle exists whenever one is in flight.
HTTP_REQ_CONTEXT_LINUX* g_pInFlight[kHttpMaxInFlight] = {};
HttpLimits g_limits = kHttpDefaultLimits;

constexpr const char* kUserAgent = "libcurl-agent/1.0";
constexpr const char* kDefaultMethod = "GET";
constexpr const char* kAcceptedSchemes[] = {"http://", "https://"};
constexpr const char* kLineBreaks = "\r\n";
constexpr int32_t kNoResponse = 0;
constexpr int kNoPlace = -1;
constexpr long kOn = 1L;

char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(ZK_ALLOC(length));
    memcpy(copy, text, length);
    return copy;
}

// Splits `text` in place at CR and LF and calls `visit` for every non-empty line.
template <typename Visit> void ForEachLine(char* text, Visit visit)
{
    char* line = text;
    while (line != nullptr && *line != '\0')
    {
        size_t length = strcspn(line, kLineBreaks);
        char* next = line[length] != '\0' ? line + length + 1 : nullptr;
        line[length] = '\0';
        if (length > 0)
            visit(line);
        line = next;
    }
}

void LogDone()
{
    g_pConsole->Output("done 1\n");
}

int PlaceOf(const HTTP_REQ_CONTEXT_LINUX* context)
{
    for (int place = 0; place < kHttpMaxInFlight; ++place)
        if (g_pInFlight[place] == context)
            return place;
    return kNoPlace;
}

int FreePlace()
{
    return PlaceOf(nullptr);
}

// Transfers in flight to `host`.
int RunningTo(const char* host)
{
    int count = 0;
    for (const HTTP_REQ_CONTEXT_LINUX* running : g_pInFlight)
        count += running != nullptr && strcmp(running->m_pHost, host) == 0 ? 1 : 0;
    return count;
}

// A place is free and the request's host has not used its share.
bool HasRoomFor(const HTTP_REQ_CONTEXT_LINUX* context)
{
    return FreePlace() != kNoPlace && RunningTo(context->m_pHost) < kHttpMaxPerHost;
}

void Complete(HTTP_REQ_CONTEXT_LINUX* context, int32_t httpStatus)
{
    context->m_httpStatus = httpStatus;
    context->m_status.store(kAsyncStatusComplete, std::memory_order_release);
}

void Wait(HTTP_REQ_CONTEXT_LINUX* context)
{
    context->m_status.store(context->m_bodyLength > 0 ? kAsyncStatusQueuedWithBody : kAsyncStatusQueuedNoBody,
                            std::memory_order_release);
}

// A request that cannot be started completes at once with no response.
void FailStart(HTTP_REQ_CONTEXT_LINUX* context)
{
    Complete(context, kNoResponse);
    if (g_HttpInUse.load() != 0)
        g_pConsole->Output("Error starting http request\n");
    LogDone();
}

// The waiting request made first among those whose hosts have room:
// contexts go in at the head, so it is the one nearest the tail.
HTTP_REQ_CONTEXT_LINUX* OldestStartable()
{
    MutexLock lock(Async_HttpMutex());
    HTTP_REQ_CONTEXT_LINUX* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
    {
        int32_t status = context->m_status.load(std::memory_order_acquire);
        if (context->m_active == 0 || (status != kAsyncStatusQueuedWithBody && status != kAsyncStatusQueuedNoBody))
            continue;
        // Only HTTP requests are ever given the waiting statuses.
        auto* waiting = static_cast<HTTP_REQ_CONTEXT_LINUX*>(context);
        if (HasRoomFor(waiting))
            oldest = waiting;
    }
    return oldest;
}

// Takes the transfer out of the multi handle and frees its place.
void ReleaseEasy(HTTP_REQ_CONTEXT_LINUX* context)
{
    const int place = PlaceOf(context);
    if (place != kNoPlace)
        g_pInFlight[place] = nullptr;
    CURL* easy = static_cast<CURL*>(context->m_pEasy);
    if (easy == nullptr)
        return;
    if (g_pMulti != nullptr)
        curl_multi_remove_handle(g_pMulti, easy);
    curl_easy_cleanup(easy);
    context->m_pEasy = nullptr;
}

void ReleaseMulti()
{
    if (g_pMulti != nullptr)
        curl_multi_cleanup(g_pMulti);
    g_pMulti = nullptr;
}

// The request as the caller gave it, then the deadlines.
void SetOptions(CURL* easy, HTTP_REQ_CONTEXT_LINUX* context)
{
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, context->m_errorText);
    curl_easy_setopt(easy, CURLOPT_URL, context->m_pURL);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Http_BodyCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, context);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Http_HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, context);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    if (context->m_bodyLength > 0)
    {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(context->m_bodyLength));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, context->m_pBuffer);
    }
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, context->m_pMethod != nullptr ? context->m_pMethod : kDefaultMethod);
    if (context->m_pHeaderList != nullptr)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, context->m_pHeaderList);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, g_limits.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, g_limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, g_limits.lowSpeedSeconds);
    // A deadline is never kept with a signal, which could land on any thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, kOn);
}

// The transfer of `context` has ended with `result`. A failed transfer (a
// missed deadline among them) reports no response, whatever came of one.
void FinishTransfer(HTTP_REQ_CONTEXT_LINUX* context, CURLcode result)
{
    long responseCode = 0;
    curl_easy_getinfo(static_cast<CURL*>(context->m_pEasy), CURLINFO_RESPONSE_CODE, &responseCode);
    if (context->m_errorText[0] != '\0')
        g_pConsole->Output("Http Error: %s\n", context->m_errorText);
    if (context->m_pHeaderText != nullptr)
        context->ParseResponseHeaders(context->m_pHeaderText);
    ReleaseEasy(context);
    Complete(context, result == CURLE_OK ? static_cast<int32_t>(responseCode) : kNoResponse);
}

// Completes every transfer that has ended; true when one has.
bool FinishEndedTransfers()
{
    bool ended = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(g_pMulti, &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message does not outlive the handle's removal: read it first.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        ended = true;
        HTTP_REQ_CONTEXT_LINUX* context = nullptr;
        for (HTTP_REQ_CONTEXT_LINUX* running : g_pInFlight)
            if (running != nullptr && running->m_pEasy == easy)
                context = running;
        if (context != nullptr)
            FinishTransfer(context, result);
    }
    return ended;
}

// Fills the free places with waiting requests, oldest first, passing over
// those whose hosts have their share. A request that cannot start completes
// at once; the next one is tried.
void StartWaiting()
{
    while (FreePlace() != kNoPlace)
    {
        HTTP_REQ_CONTEXT_LINUX* waiting = OldestStartable();
        if (waiting == nullptr)
            return;
        Http_Start(waiting);
    }
}

HTTP_REQ_CONTEXT_LINUX* MakeRequest(const char* url, const char* method, const char* headerText, const void* body,
                                    PFUNC_async process, PFUNC_cleanup cleanup, void* userData, int32_t bodyLength)
{
    if (!Http_IsAcceptedUrl(url))
        return nullptr;
    HTTP_REQ_CONTEXT_LINUX* context =
        new HTTP_REQ_CONTEXT_LINUX(url, method, headerText, process, cleanup, userData, body, bodyLength);
    Http_Start(context);
    return context;
}
} // namespace

HTTP_REQ_CONTEXT_LINUX::HTTP_REQ_CONTEXT_LINUX(const char* url, const char* method, const char* headerText,
                                               PFUNC_async process, PFUNC_cleanup cleanup, void* userData,
                                               const void* body, int32_t bodyLength)
    : HTTP_REQ_CONTEXT(url, kHttpBufferSize, process, cleanup, userData, false), m_pMethod(CopyText(method)),
      m_pHeaderText(nullptr), m_pHeaderList(nullptr), m_bodyLength(0), m_pEasy(nullptr),
      m_pHost(Http_HostKey(url)), m_errorText{}
{
    if (headerText != nullptr)
    {
        char* lines = CopyText(headerText);
        ForEachLine(lines, [this](const char* line) { m_pHeaderList = curl_slist_append(m_pHeaderList, line); });
        ZK_FREE(lines);
    }
    if (body == nullptr)
        return;
    size_t length = bodyLength < 0 ? strlen(static_cast<const char*>(body)) : static_cast<size_t>(bodyLength);
    if (length > static_cast<size_t>(INT32_MAX))
        return;
    MutexLock lock(Async_HttpMutex());
    if (length > static_cast<size_t>(kHttpBufferSize))
    {
        // The recorded buffer size stays as it is: the response's first growth
        // comes once that many bytes have arrived.
        ZK_FREE(m_pBuffer);
        m_pBuffer = static_cast<uint8_t*>(ZK_ALLOC(length));
    }
    memcpy(m_pBuffer, body, length);
    m_bodyLength = static_cast<int32_t>(length);
}

HTTP_REQ_CONTEXT_LINUX::~HTTP_REQ_CONTEXT_LINUX()
{
    ReleaseEasy(this);
    ZK_FREE(m_pMethod);
    ZK_FREE(m_pHeaderText);
    ZK_FREE(m_pHost);
    curl_slist_free_all(m_pHeaderList);
}

char* Http_HostKey(const char* url)
{
    std::string key;
    if (CURLU* parsed = curl_url(); parsed != nullptr)
    {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        {
            for (const char* c = host; *c != '\0'; ++c)
                key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            key += ':';
            key += port;
        }
        curl_free(host);
        curl_free(port);
        curl_url_cleanup(parsed);
    }
    return CopyText(key.c_str());
}

bool Http_IsAcceptedUrl(const char* url)
{
    if (url == nullptr)
        return false;
    for (const char* scheme : kAcceptedSchemes)
        if (strncmp(url, scheme, strlen(scheme)) == 0)
            return true;
    return false;
}

HTTP_REQ_CONTEXT_LINUX* Http_Get(const char* url, PFUNC_async process, PFUNC_cleanup cleanup, void* userData)
{
    return MakeRequest(url, "GET", nullptr, nullptr, process, cleanup, userData, 0);
}

HTTP_REQ_CONTEXT_LINUX* Http_Post(const char* url, const char* body, PFUNC_async process, PFUNC_cleanup cleanup,
                                  void* userData)
{
    return MakeRequest(url, "POST", nullptr, body, process, cleanup, userData, -1);
}

HTTP_REQ_CONTEXT_LINUX* Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                                     PFUNC_async process, PFUNC_cleanup cleanup, void* userData, int32_t bodyLength)
{
    return MakeRequest(url, method, headerText, body, process, cleanup, userData, bodyLength);
}

int Http_InFlightCount()
{
    int count = 0;
    for (const HTTP_REQ_CONTEXT_LINUX* context : g_pInFlight)
        count += context != nullptr ? 1 : 0;
    return count;
}

bool Http_InFlight()
{
    return Http_InFlightCount() > 0;
}

void Http_SetLimits(const HttpLimits& limits)
{
    g_limits = limits;
}

HttpLimits Http_GetLimits()
{
    return g_limits;
}

void Http_Start(HTTP_REQ_CONTEXT_LINUX* context)
{
    if (!HasRoomFor(context))
    {
        Wait(context);
        return;
    }
    const int place = FreePlace();
    if (!g_curlInitialised)
    {
        curl_global_init(CURL_GLOBAL_ALL);
        g_curlInitialised = true;
    }
    if (g_pMulti == nullptr)
        g_pMulti = curl_multi_init();
    if (g_pMulti == nullptr)
    {
        FailStart(context);
        return;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
    {
        Complete(context, kNoResponse);
        return;
    }
    context->m_errorText[0] = '\0';
    SetOptions(easy, context);
    context->m_pEasy = easy;
    curl_multi_add_handle(g_pMulti, easy);
    g_pInFlight[place] = context;
    context->m_status.store(kAsyncStatusInProgress, std::memory_order_release);
}

void Http_Poll()
{
    if (!Http_InFlight())
        return;
    int running = 0;
    curl_multi_perform(g_pMulti, &running);
    if (!FinishEndedTransfers())
        return;
    StartWaiting();
    if (Http_InFlight())
        return;
    LogDone();
    ReleaseMulti();
}

void Http_Shutdown()
{
    if (!g_curlInitialised)
        return;
    LogDone();
    for (HTTP_REQ_CONTEXT_LINUX* context : g_pInFlight)
        if (context != nullptr)
            ReleaseEasy(context);
    ReleaseMulti();
    curl_global_cleanup();
    g_curlInitialised = false;
}
