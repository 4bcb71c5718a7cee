// HTTP and HTTPS requests over libcurl's multi interface: one transfer at a
// time, polled (never waited on) once per frame on the main thread. Each
// request is a context of the asynchronous request list; the body accumulates
// in its buffer and the response headers in its result map.
#pragma once

#include <atomic>
#include <cstdint>

#include "Files/IO/Async.h"

struct curl_slist;

constexpr int32_t kHttpBufferSize = 131072; // initial work buffer and growth step
constexpr int kHttpErrorTextSize = 256;

struct HTTP_REQ_CONTEXT_LINUX : HTTP_REQ_CONTEXT
{
    // Put at the head of the list with a kHttpBufferSize buffer. Header text
    // lines (split at CR and LF, empty ones dropped) become request headers. A
    // negative body length means `body` is a zero-terminated text; otherwise
    // that many bytes are copied. A body larger than the buffer gets a buffer of
    // exactly its size; the recorded buffer size stays kHttpBufferSize.
    HTTP_REQ_CONTEXT_LINUX(const char* url, const char* method, const char* headerText, PFUNC_async process,
                           PFUNC_cleanup cleanup, void* userData, const void* body, int32_t bodyLength);
    ~HTTP_REQ_CONTEXT_LINUX() override;

    char* m_pMethod;
    char* m_pHeaderText; // received header lines as received; null until the first
    curl_slist* m_pHeaderList;
    int32_t m_bodyLength;
    void* m_pEasy; // the libcurl easy handle while the request runs
    char m_errorText[kHttpErrorTextSize];
};

// Set by the HTTP built-ins before every request; turns on the growth and
// start-failure log lines.
extern std::atomic<uint8_t> g_HttpInUse;

// Only "http://" and "https://" URLs are accepted; any other URL (or null)
// makes no request and returns null. Otherwise the request starts at once when
// none is in flight, or waits (status 8 with a body, 9 without).
HTTP_REQ_CONTEXT_LINUX* Http_Get(const char* url, PFUNC_async process, PFUNC_cleanup cleanup, void* userData);
HTTP_REQ_CONTEXT_LINUX* Http_Post(const char* url, const char* body, PFUNC_async process, PFUNC_cleanup cleanup,
                                  void* userData);
HTTP_REQ_CONTEXT_LINUX* Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                                     PFUNC_async process, PFUNC_cleanup cleanup, void* userData, int32_t bodyLength);
bool Http_IsAcceptedUrl(const char* url);

void Http_Start(HTTP_REQ_CONTEXT_LINUX* context);
// Advances the transfer in flight without blocking; completes it and starts
// the oldest waiting request when it has ended.
void Http_Poll();
void Http_Shutdown();
// True while a transfer is in flight.
bool Http_InFlight();

// interface settled
