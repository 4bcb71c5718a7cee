// HTTP requests over libcurl's multi interface.
#include "Files/IO/Http.h"

#include <climits>
#include <cstring>
#include <curl/curl.h>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

std::atomic<uint8_t> g_HttpInUse{0};

namespace
{
bool g_curlInitialised = false;
CURLM* g_pMulti = nullptr;
HTTP_REQ_CONTEXT_LINUX* g_pInFlight = nullptr;

constexpr const char* kUserAgent = "libcurl-agent/1.0";
constexpr const char* kDefaultMethod = "GET";
constexpr const char* kAcceptedSchemes[] = {"http://", "https://"};
constexpr const char* kHeaderSeparator = ": ";
constexpr const char* kLineBreaks = "\r\n";
constexpr int32_t kNoResponse = 0;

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
template <typename Visit>
void ForEachLine(char* text, Visit visit)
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

size_t BodyCallback(char* data, size_t size, size_t count, void* user)
{
    HTTP_REQ_CONTEXT_LINUX* context = static_cast<HTTP_REQ_CONTEXT_LINUX*>(user);
    size_t bytes = size * count;
    size_t received = static_cast<size_t>(context->m_received);
    // The counts are 32-bit: a response that would overflow them is refused
    // (returning a short count makes libcurl end the transfer with an error).
    if (bytes > static_cast<size_t>(INT32_MAX - kHttpBufferSize) - received)
        return 0;
    if (received + bytes >= static_cast<size_t>(context->m_bufferSize))
    {
        size_t newSize = received + bytes + kHttpBufferSize;
        if (g_HttpInUse.load() != 0)
            g_pConsole->Output("Growing http buffer to %d bytes\n", static_cast<int>(newSize));
        uint8_t* grown = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(newSize));
        if (received > 0)
            memcpy(grown, context->m_pBuffer, received);
        ZK_FREE(context->m_pBuffer);
        context->m_pBuffer = grown;
        context->m_bufferSize = static_cast<int32_t>(newSize);
    }
    memcpy(context->m_pBuffer + received, data, bytes);
    context->m_received = static_cast<int32_t>(received + bytes);
    return bytes;
}

size_t HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    HTTP_REQ_CONTEXT_LINUX* context = static_cast<HTTP_REQ_CONTEXT_LINUX*>(user);
    size_t bytes = size * count;
    size_t used = context->m_pHeaderText != nullptr ? strlen(context->m_pHeaderText) : 0;
    char* text = static_cast<char*>(ZK_REALLOC(context->m_pHeaderText, used + bytes + 1));
    memcpy(text + used, data, bytes);
    text[used + bytes] = '\0';
    context->m_pHeaderText = text;
    return bytes;
}

void LogDone()
{
    g_pConsole->Output("done 1\n");
}

// A request that cannot be started completes at once with no response.
void FailStart(HTTP_REQ_CONTEXT_LINUX* context)
{
    context->m_httpStatus = kNoResponse;
    context->m_status.store(kAsyncStatusComplete, std::memory_order_release);
    if (g_HttpInUse.load() != 0)
        g_pConsole->Output("Error starting http request\n");
    LogDone();
}

// The waiting request made first: contexts go in at the head, so it is the
// one nearest the tail.
HTTP_REQ_CONTEXT_LINUX* OldestWaiting()
{
    MutexLock lock(Async_HttpMutex());
    HTTP_REQ_CONTEXT* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
    {
        int32_t status = context->m_status.load(std::memory_order_acquire);
        if (context->m_active != 0 && (status == kAsyncStatusQueuedWithBody || status == kAsyncStatusQueuedNoBody))
            oldest = context;
    }
    // Only HTTP requests are ever given the waiting statuses.
    return static_cast<HTTP_REQ_CONTEXT_LINUX*>(oldest);
}

void ReleaseEasy(HTTP_REQ_CONTEXT_LINUX* context)
{
    CURL* easy = static_cast<CURL*>(context->m_pEasy);
    if (easy == nullptr)
        return;
    if (g_pMulti != nullptr)
        curl_multi_remove_handle(g_pMulti, easy);
    curl_easy_cleanup(easy);
    context->m_pEasy = nullptr;
}

HTTP_REQ_CONTEXT_LINUX* MakeRequest(const char* url, const char* method, const char* headerText, const void* body,
                                    PFUNC_async process, PFUNC_cleanup cleanup, void* userData, int32_t bodyLength)
{
    if (!Http_IsAcceptedUrl(url))
        return nullptr;
    HTTP_REQ_CONTEXT_LINUX* context =
        new HTTP_REQ_CONTEXT_LINUX(url, method, headerText, process, cleanup, userData, body, bodyLength);
    if (g_pInFlight == nullptr)
        Http_Start(context);
    else
        context->m_status.store(context->m_bodyLength > 0 ? kAsyncStatusQueuedWithBody : kAsyncStatusQueuedNoBody,
                                std::memory_order_release);
    return context;
}
} // namespace

HTTP_REQ_CONTEXT_LINUX::HTTP_REQ_CONTEXT_LINUX(const char* url, const char* method, const char* headerText,
                                               PFUNC_async process, PFUNC_cleanup cleanup, void* userData,
                                               const void* body, int32_t bodyLength)
    : HTTP_REQ_CONTEXT(url, kHttpBufferSize, process, cleanup, userData, false), m_pMethod(CopyText(method)),
      m_pHeaderText(nullptr), m_pHeaderList(nullptr), m_bodyLength(0), m_pEasy(nullptr), m_errorText{}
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
    if (g_pInFlight == this)
    {
        ReleaseEasy(this);
        g_pInFlight = nullptr;
    }
    ZK_FREE(m_pMethod);
    ZK_FREE(m_pHeaderText);
    curl_slist_free_all(m_pHeaderList);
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

bool Http_InFlight()
{
    return g_pInFlight != nullptr;
}

void Http_Start(HTTP_REQ_CONTEXT_LINUX* context)
{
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
        context->m_httpStatus = kNoResponse;
        context->m_status.store(kAsyncStatusComplete, std::memory_order_release);
        return;
    }
    context->m_errorText[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, context->m_errorText);
    curl_easy_setopt(easy, CURLOPT_URL, context->m_pURL);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, BodyCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, context);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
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
    context->m_pEasy = easy;
    curl_multi_add_handle(g_pMulti, easy);
    g_pInFlight = context;
    context->m_status.store(kAsyncStatusInProgress, std::memory_order_release);
}

void Http_Poll()
{
    if (g_pInFlight == nullptr)
        return;
    int running = 0;
    curl_multi_perform(g_pMulti, &running);
    if (running > 0)
        return;
    HTTP_REQ_CONTEXT_LINUX* context = g_pInFlight;
    long responseCode = 0;
    curl_easy_getinfo(static_cast<CURL*>(context->m_pEasy), CURLINFO_RESPONSE_CODE, &responseCode);
    if (context->m_errorText[0] != '\0')
        g_pConsole->Output("Http Error: %s\n", context->m_errorText);
    context->m_httpStatus = static_cast<int32_t>(responseCode);
    if (context->m_pHeaderText != nullptr)
        context->ParseResponseHeaders(context->m_pHeaderText);
    ReleaseEasy(context);
    g_pInFlight = nullptr;
    context->m_status.store(kAsyncStatusComplete, std::memory_order_release);

    // A waiting request that cannot start completes at once; try the next.
    for (HTTP_REQ_CONTEXT_LINUX* waiting = OldestWaiting(); waiting != nullptr; waiting = OldestWaiting())
    {
        Http_Start(waiting);
        if (g_pInFlight != nullptr)
            return;
    }
    LogDone();
    if (g_pMulti != nullptr)
        curl_multi_cleanup(g_pMulti);
    g_pMulti = nullptr;
}

void Http_Shutdown()
{
    if (!g_curlInitialised)
        return;
    LogDone();
    if (g_pInFlight != nullptr)
    {
        ReleaseEasy(g_pInFlight);
        g_pInFlight = nullptr;
    }
    if (g_pMulti != nullptr)
        curl_multi_cleanup(g_pMulti);
    g_pMulti = nullptr;
    curl_global_cleanup();
    g_curlInitialised = false;
}
