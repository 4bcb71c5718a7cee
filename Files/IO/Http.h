// HTTP and HTTPS requests over libcurl's multi interface: up to
// kHttpMaxInFlight transfers at a time, at most kHttpMaxPerHost of them to one
// host, polled (never waited on) once per frame on the main thread; later
// requests wait for a free transfer. Each request is a context of the
// asynchronous request list; the body accumulates in its buffer and the
// response headers in its result map.
//
// A transfer that cannot connect in time, or that stalls, ends as any failed
// transfer does: "Http Error: %s" is logged, the HTTP status is 0 and the body
// is whatever had arrived.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "Files/IO/Async.h"

struct curl_slist;

constexpr int32_t kHttpBufferSize = 131072; // initial work buffer
// A full receive buffer grows to at least this many times its size, so a body
// is copied a bounded number of times in all however it is cut into chunks.
constexpr int32_t kHttpBufferGrowthFactor = 2;
// The counts are 32-bit: a body that would not fit ends its transfer.
constexpr int32_t kHttpMaxBufferSize = INT32_MAX;
constexpr int kHttpErrorTextSize = 256;

// Transfers running at once, in all and to one host (its name and port). A
// request made while all are busy, or while its host has its share, waits
// (status 8 with a body, 9 without); when a transfer ends, the oldest waiting
// requests whose hosts have room start. So a host that accepts and never
// answers holds only its own share and delays only its own requests: a
// request to another host starts at once, as long as fewer than
// kHttpMaxInFlight / kHttpMaxPerHost hosts stall together. The queue is the
// engine's own rather than libcurl's (CURLMOPT_MAX_HOST_CONNECTIONS): libcurl
// 7.88 wakes one pending transfer at a time, the first added, whatever its
// host, and its pending transfers would not show as waiting.
constexpr int kHttpMaxInFlight = 48;
constexpr int kHttpMaxPerHost = 6;

// Deadlines of one transfer, kept by libcurl itself: it fails a transfer that
// has not connected within connectTimeoutMs, or that moves fewer than
// lowSpeedBytesPerSecond for lowSpeedSeconds on end (a server that accepts
// and never answers, or stops in the middle of a body).
struct HttpLimits
{
    long connectTimeoutMs;
    long lowSpeedBytesPerSecond;
    long lowSpeedSeconds;
};
constexpr long kHttpConnectTimeoutMs = 10000;
constexpr long kHttpLowSpeedBytesPerSecond = 1;
constexpr long kHttpLowSpeedSeconds = 30;
constexpr HttpLimits kHttpDefaultLimits{kHttpConnectTimeoutMs, kHttpLowSpeedBytesPerSecond, kHttpLowSpeedSeconds};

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
    // "<host>:<port>" of the URL, the host in lower case (empty when libcurl
    // cannot parse the URL): the key of the per-host share.
    char* m_pHost;
    char m_errorText[kHttpErrorTextSize];
};

// Set by the HTTP built-ins before every request; turns on the growth and
// start-failure log lines.
extern std::atomic<uint8_t> g_HttpInUse;

// Only "http://" and "https://" URLs are accepted; any other URL (or null)
// makes no request and returns null. Otherwise the request starts at once when
// a transfer is free, or waits (status 8 with a body, 9 without).
HTTP_REQ_CONTEXT_LINUX* Http_Get(const char* url, PFUNC_async process, PFUNC_cleanup cleanup, void* userData);
HTTP_REQ_CONTEXT_LINUX* Http_Post(const char* url, const char* body, PFUNC_async process, PFUNC_cleanup cleanup,
                                  void* userData);
HTTP_REQ_CONTEXT_LINUX* Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                                     PFUNC_async process, PFUNC_cleanup cleanup, void* userData, int32_t bodyLength);
bool Http_IsAcceptedUrl(const char* url);

// Starts the transfer of `context`, or makes it wait when kHttpMaxInFlight
// transfers are running or kHttpMaxPerHost of them go to its host.
void Http_Start(HTTP_REQ_CONTEXT_LINUX* context);
// Advances the transfers in flight without blocking; completes every one that
// has ended and starts waiting requests in the freed places, oldest first,
// passing over those whose hosts have their share.
void Http_Poll();
void Http_Shutdown();
// True while a transfer is in flight.
bool Http_InFlight();
// Transfers in flight (0 to kHttpMaxInFlight).
int Http_InFlightCount();
// "<host>:<port>" of a URL as m_pHost holds it (engine allocator; the empty
// text when libcurl cannot parse the URL).
char* Http_HostKey(const char* url);

// The deadlines given to transfers started from now on (kHttpDefaultLimits
// until changed). Tests shorten them; the runner never changes them.
void Http_SetLimits(const HttpLimits& limits);
HttpLimits Http_GetLimits();

// interface settled
