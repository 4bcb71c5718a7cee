// The asynchronous request list and the event poster.
//
// Work that finishes outside the script's flow of control is a request
// context in one process-wide singly linked list. Producers (any thread) add
// contexts and mark them complete; once per frame the asynchronous phase calls
// Async_ProcessRequests on the main thread, which raises the event of every
// complete context with its result map as async_load and deletes the context.
//
// Lock order: "HttpMutex" is always taken before "DsMutex" and released after
// it. Code that holds "DsMutex" must not then take "HttpMutex". Both are
// recursive, so event code run by the pass may post and use data structures.
#pragma once

#include <atomic>
#include <cstdint>

struct Mutex;
struct HTTP_REQ_CONTEXT;

// Returns the event kind to raise (above kAsyncLastSilentKind) and stores the
// map id to expose as async_load in *outMapId.
using PFUNC_async = int (*)(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId);
using PFUNC_cleanup = void (*)(HTTP_REQ_CONTEXT* context);
using PFUNC_tick = void (*)(HTTP_REQ_CONTEXT* context);

// Context status values.
constexpr int32_t kAsyncStatusInProgress = 1;
constexpr int32_t kAsyncStatusReportProgress = 3; // one progress event per pass
constexpr int32_t kAsyncStatusComplete = 7;       // processed at the next pass
constexpr int32_t kAsyncStatusQueuedWithBody = 8; // waiting HTTP request with a body
constexpr int32_t kAsyncStatusQueuedNoBody = 9;   // waiting HTTP request without a body

// Asynchronous event kinds (Other sub-events).
constexpr int kAsyncEventHttp = 62;
constexpr int kAsyncEventDialog = 63;
constexpr int kAsyncEventNetworking = 68;
constexpr int kAsyncEventVideo = 70;
constexpr int kAsyncEventAudioGroup = 72;
constexpr int kAsyncEventAudioRecording = 73;
constexpr int kAsyncEventAudioQueue = 74;
constexpr int kAsyncEventSystem = 75;
// A process callback returning this kind or less raises no event.
constexpr int kAsyncLastSilentKind = 59;

constexpr int32_t kAsyncNoMap = -1;
constexpr int32_t kAsyncNoBuffer = -1;
constexpr int32_t kAsyncExpectedUnknown = -1;
constexpr int32_t kAsyncDefaultHttpStatus = 200;
constexpr uint8_t kAsyncBufferFill = 0xFF;

struct HTTP_REQ_CONTEXT
{
    // Under both mutexes: allocates the work buffer (filled with 0xFF; none for
    // size 0), links the context at the head of the list (at the tail when
    // append is set and the list is not empty), takes the next request id and
    // creates an empty ds_map entered in the map table.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, PFUNC_async process, PFUNC_cleanup cleanup, void* userData,
                     bool append);
    // Frees the buffer and URL and destroys the result map (clearing its table
    // slot). The context must already be out of the list.
    virtual ~HTTP_REQ_CONTEXT();

    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Under "DsMutex": splits `headerText` in place at CR and LF; every line
    // holding ": " adds key (before the first ": ") -> value (after it) to the
    // result map as strings, keeping the first value of a repeated key.
    void ParseResponseHeaders(char* headerText);

    HTTP_REQ_CONTEXT* m_pNext;
    uint8_t* m_pBuffer;
    void* m_pUserData;
    char* m_pURL;
    PFUNC_async m_pProcess;
    PFUNC_cleanup m_pCleanup;
    PFUNC_tick m_pTick;
    uint8_t m_active;
    // Written by producers on other threads after the context is linked
    // (release); read by the pass (acquire).
    std::atomic<int32_t> m_status;
    int32_t m_id;
    int32_t m_httpStatus;
    int32_t m_resultMap;
    int32_t m_reserved;
    int32_t m_bufferSize;
    int32_t m_received;
    int32_t m_expected;
};

// The user data of a posted event.
struct AsyncEventData
{
    int32_t mapId;
    int32_t eventKind;
    int32_t bufferId; // deleted after the event has run; kAsyncNoBuffer for none
};

// Raises one asynchronous event (kind above kAsyncLastSilentKind) with
// `asyncLoadMap` as async_load. Dispatching events to objects belongs to the
// game loop, which installs this hook; while it is null nothing is raised
// (the contexts are still processed and freed).
using AsyncEventHook = void (*)(int eventKind, int32_t asyncLoadMap);
void Async_SetEventHook(AsyncEventHook hook);
AsyncEventHook Async_GetEventHook();

// The map exposed as async_load while an event runs; kAsyncNoMap otherwise.
int32_t Async_GetAsyncLoad();
// Sets it for an event raised outside the pass (the sequences' broadcast
// messages); main thread, reset to kAsyncNoMap by the caller afterwards.
void Async_SetAsyncLoad(int32_t map);

// Start-up: makes "HttpMutex" and lets the end-of-game sweep of the data
// structures reset async_load.
void Async_Init();

// "HttpMutex", created on first use.
Mutex* Async_HttpMutex();

// Head of the request list (read under "HttpMutex").
HTTP_REQ_CONTEXT* Async_ListHead();
// Its last context, where posts are linked (null when the list is empty).
HTTP_REQ_CONTEXT* Async_ListTail();
// The id the next context will take (ids count up from 0 across all kinds).
int32_t Async_NextRequestId();
// The counter itself, which the runner interface hands to native extensions.
std::atomic<int32_t>* Async_RequestCounter();

// Posts an event with a ready-made map: the map is destroyed after its event.
void Async_PostEvent(int32_t mapId, int eventKind);
// The same; the buffer is also deleted after the event has run.
void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int eventKind);
int Async_EventProcess(HTTP_REQ_CONTEXT* context, void* data, int* outMapId);
void Async_EventCleanup(HTTP_REQ_CONTEXT* context);

// The processing pass of the asynchronous phase (the HTTP poll runs first).
void Async_ProcessRequests();

// interface settled
