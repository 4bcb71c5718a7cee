// The asynchronous request list and the event poster.
#include "Files/IO/Async.h"

#include <cstring>

#include "Files/Buffer/BufferManager.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/Checksum.h"
#include "Files/Support/DsTables.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace
{
// Keeps the list of pending request contexts and turns finished ones into script events. A context
// links itself in as it is constructed; a posted event is just a context whose user data holds a
// map id, an event kind and a buffer id. Async_ProcessRequests walks the list, unlinks each
// complete context, lets its process callback choose the event kind and map, calls the installed
// hook, then destroys the map, runs the cleanup callback and deletes the context. The current map
// id is shared with event code through g_asyncLoad.
Mutex* g_pHttpMutex = nullptr;
// The list's ends, guarded by "HttpMutex": posts go behind the tail in a
// step however long the list (a flood of events would otherwise cost the
// square of its length).
HTTP_REQ_CONTEXT* g_pHead = nullptr;
HTTP_REQ_CONTEXT* g_pTail = nullptr;
std::atomic<int32_t> g_nextRequestId{0};
std::atomic<AsyncEventHook> g_eventHook{nullptr};
int32_t g_asyncLoad = kAsyncNoMap; // main thread, inside the pass

constexpr const char* kHttpMutexName = "HttpMutex";
constexpr int kProgressStatus = 1; // "status" of a progress event map
// Must equal the number of key, number and text groups ReportProgress passes.
constexpr int kProgressEntries = 5;

// Holds "HttpMutex" then "DsMutex" for a scope; releases in reverse order.
class BothLocks
{
  public:
    BothLocks()
    {
        Mutex_Lock(Async_HttpMutex());
        DsMutex_Lock(nullptr);
    }
    ~BothLocks()
    {
        DsMutex_Unlock(nullptr);
        Mutex_Unlock(Async_HttpMutex());
    }
    BothLocks(const BothLocks&) = delete;
    BothLocks& operator=(const BothLocks&) = delete;
};

// A null text stays null, which ReportProgress later turns into "". The copy comes from ZK_ALLOC
// because the destructor releases it with ZK_FREE.
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(ZK_ALLOC(length));
    memcpy(copy, text, length);
    return copy;
}

// Destroys the map and clears its slot; an empty or out-of-range slot is left
// alone without a message (a posted event's cleanup finds its map already
// destroyed by the pass). Callers hold "DsMutex".
void DestroyMapIfPresent(int32_t map)
{
    if (map >= 0 && DsMap_Find(map) != nullptr)
        DsMap_Destroy(map);
}

void RaiseEvent(int eventKind, int32_t asyncLoadMap)
{
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot lead to a call through null.
    AsyncEventHook hook = g_eventHook.load(std::memory_order_acquire);
    if (hook != nullptr)
        hook(eventKind, asyncLoadMap);
}

// With A, B in the list, appending C gives A, B, C; without append it gives C, A, B. Appending to
// an empty list falls through to the head case, which sets both ends.
void LinkContext(HTTP_REQ_CONTEXT* context, bool append)
{
    context->m_pNext = nullptr;
    if (append && g_pHead != nullptr)
    {
        g_pTail->m_pNext = context;
        g_pTail = context;
        return;
    }
    context->m_pNext = g_pHead;
    g_pHead = context;
    if (g_pTail == nullptr)
        g_pTail = context;
}

// `previous` must be the direct predecessor, or null when the context is the head. Removing the
// only context leaves both ends null.
void UnlinkContext(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* context)
{
    if (previous == nullptr)
        g_pHead = context->m_pNext;
    else
        previous->m_pNext = context->m_pNext;
    if (g_pTail == context)
        g_pTail = previous;
    context->m_pNext = nullptr;
}

void ReportProgress(HTTP_REQ_CONTEXT* context)
{
    // Uses a temporary map rather than m_resultMap, because the request is still running and its
    // result map must survive this event.
    int32_t map = DsMap_CreateWithValues(kProgressEntries, "id", static_cast<double>(context->m_id), nullptr, "status",
                                         static_cast<double>(kProgressStatus), nullptr, "url", 0.0,
                                         context->m_pURL != nullptr ? context->m_pURL : "", "contentLength",
                                         static_cast<double>(context->m_expected), nullptr, "sizeDownloaded",
                                         static_cast<double>(context->m_received), nullptr);
    g_asyncLoad = map;
    RaiseEvent(kAsyncEventHttp, map);
    g_asyncLoad = kAsyncNoMap;
    DestroyMapIfPresent(map);
}

// Runs one complete, already unlinked context and deletes it.
void ProcessComplete(HTTP_REQ_CONTEXT* context)
{
    // Cleared first so that a missing process callback, or one that stores no map, cannot leave an
    // older id to be destroyed below. Without a callback the kind stays 0, which is silent.
    g_asyncLoad = kAsyncNoMap;
    int eventKind = 0;
    if (context->m_pProcess != nullptr)
        eventKind = context->m_pProcess(context, context->m_pUserData, &g_asyncLoad);
    if (eventKind > kAsyncLastSilentKind)
        RaiseEvent(eventKind, g_asyncLoad);
    // The map is destroyed even when the kind was silent and no event ran.
    if (g_asyncLoad >= 0)
    {
        // The destructor must not destroy this index a second time: by then the
        // slot could hold a map that is not the context's.
        if (g_asyncLoad == context->m_resultMap)
            context->m_resultMap = kAsyncNoMap;
        DestroyMapIfPresent(g_asyncLoad);
    }
    g_asyncLoad = kAsyncNoMap;
    // Runs after the event, so event code can still use a posted buffer, and before the delete,
    // while m_pUserData is still reachable.
    if (context->m_pCleanup != nullptr)
        context->m_pCleanup(context);
    delete context;
}

void PostEvent(int32_t mapId, int32_t bufferId, int eventKind)
{
    // The field order differs from the parameter order: the kind comes before the buffer.
    AsyncEventData* data = new AsyncEventData{mapId, eventKind, bufferId};
    // The constructor links the context, so the list keeps it from here on. Once the status below
    // is complete the pass may delete it, so it must not be touched after that store.
    HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT(nullptr, 0, Async_EventProcess, Async_EventCleanup, data, true);
    // Completed only once fully linked and the locks are released, so the pass
    // never sees a half-built complete context.
    context->m_status.store(kAsyncStatusComplete, std::memory_order_release);
}
} // namespace

Mutex* Async_HttpMutex()
{
    return Mutex_GetOrCreate(&g_pHttpMutex, kHttpMutexName);
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, PFUNC_async process, PFUNC_cleanup cleanup,
                                   void* userData, bool append)
    : m_pNext(nullptr), m_pBuffer(nullptr), m_pUserData(userData), m_pURL(nullptr), m_pProcess(process),
      m_pCleanup(cleanup), m_pTick(nullptr), m_active(1), m_status(kAsyncStatusInProgress), m_id(0),
      m_httpStatus(kAsyncDefaultHttpStatus), m_resultMap(kAsyncNoMap), m_reserved(0), m_bufferSize(bufferSize),
      m_received(0), m_expected(kAsyncExpectedUnknown)
{
    BothLocks locks;
    if (bufferSize > 0)
    {
        m_pBuffer = static_cast<uint8_t*>(ZK_ALLOC(static_cast<size_t>(bufferSize)));
        memset(m_pBuffer, kAsyncBufferFill, static_cast<size_t>(bufferSize));
    }
    // Linking before the URL, id and map are set is harmless to the pass, which needs "HttpMutex"
    // for its whole walk and so waits until the constructor ends.
    LinkContext(this, append);
    m_pURL = CopyText(url);
    m_id = g_nextRequestId.fetch_add(1);
    m_resultMap = DsMap_CreateWithValues(0);
}

// Does not free m_pUserData; that is left to the cleanup callback.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MutexLock httpLock(Async_HttpMutex());
    ZK_FREE(m_pBuffer);
    ZK_FREE(m_pURL);
    m_pBuffer = nullptr;
    m_pURL = nullptr;
    if (m_resultMap >= 0)
    {
        DsMutexScope dsLock;
        DestroyMapIfPresent(m_resultMap);
        m_resultMap = kAsyncNoMap;
    }
}

void Async_SetEventHook(AsyncEventHook hook)
{
    g_eventHook.store(hook, std::memory_order_release);
}

AsyncEventHook Async_GetEventHook()
{
    return g_eventHook.load(std::memory_order_acquire);
}

int32_t Async_GetAsyncLoad()
{
    return g_asyncLoad;
}

void Async_SetAsyncLoad(int32_t map)
{
    g_asyncLoad = map;
}

HTTP_REQ_CONTEXT* Async_ListHead()
{
    return g_pHead;
}

HTTP_REQ_CONTEXT* Async_ListTail()
{
    return g_pTail;
}

int32_t Async_NextRequestId()
{
    // Only a look at the counter: it reserves nothing, so another thread may take this id first.
    return g_nextRequestId.load();
}

std::atomic<int32_t>* Async_RequestCounter()
{
    return &g_nextRequestId;
}

void Async_PostEvent(int32_t mapId, int eventKind)
{
    PostEvent(mapId, kAsyncNoBuffer, eventKind);
}

void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int eventKind)
{
    PostEvent(mapId, bufferId, eventKind);
}

int Async_EventProcess(HTTP_REQ_CONTEXT* /*context*/, void* data, int* outMapId)
{
    const AsyncEventData* eventData = static_cast<const AsyncEventData*>(data);
    *outMapId = eventData->mapId;
    return eventData->eventKind;
}

void Async_EventCleanup(HTTP_REQ_CONTEXT* context)
{
    AsyncEventData* data = static_cast<AsyncEventData*>(context->m_pUserData);
    if (data == nullptr)
        return;
    {
        // The inner block ends this hold before Buffer_Delete. Inside the pass the outer hold
        // remains.
        BothLocks locks;
        DestroyMapIfPresent(data->mapId);
    }
    if (data->bufferId >= 0)
        Buffer_Delete(data->bufferId);
    delete data;
    // Makes a second call return early instead of deleting the data twice.
    context->m_pUserData = nullptr;
}

void Async_ProcessRequests()
{
    // Held while callbacks and events run, so other threads creating contexts wait for the pass to
    // end. Status stores take no lock and can arrive during the walk.
    BothLocks locks;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* context = g_pHead;
    while (context != nullptr)
    {
        if (context->m_active == 0)
        {
            previous = context;
            context = context->m_pNext;
            continue;
        }
        // Runs before the status is read, so a tick that completes its request has it processed in
        // this same pass.
        if (context->m_pTick != nullptr)
            context->m_pTick(context);
        int32_t status = context->m_status.load(std::memory_order_acquire);
        if (status == kAsyncStatusReportProgress && context->m_pProcess != nullptr)
            ReportProgress(context);
        if (status == kAsyncStatusComplete)
        {
            // Unlinked before its callbacks run, so event code that posts works on a list that no
            // longer holds this context.
            UnlinkContext(previous, context);
            ProcessComplete(context);
            // Event code may have changed the list, so the walk restarts at the head. If B's event
            // posts C, C is reached in this same pass.
            previous = nullptr;
            context = g_pHead;
            continue;
        }
        previous = context;
        context = context->m_pNext;
    }
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(char* headerText)
{
    constexpr const char* kSeparator = ": ";
    constexpr size_t kSeparatorLength = 2;
    DsMutexScope lock;
    CDS_Map* map = m_resultMap >= 0 ? DsMap_Find(m_resultMap) : nullptr;
    char* line = headerText;
    while (line != nullptr && *line != '\0')
    {
        // For "A: 1\r\nB: 2" the first length is 4 and the CR becomes the terminator. The next
        // line starts at the LF, has length 0 and adds nothing; then "B: 2" is read.
        size_t length = strcspn(line, "\r\n");
        char* next = line[length] != '\0' ? line + length + 1 : nullptr;
        line[length] = '\0';
        // Only the first ": " splits, so "K: a: b" gives "K" the value "a: b". A line without it,
        // such as a status line, is skipped.
        char* separator = strstr(line, kSeparator);
        if (separator != nullptr && map != nullptr)
        {
            *separator = '\0';
            DsMap_AddPair(map, line, separator + kSeparatorLength, 0.0);
        }
        line = next;
    }
}

namespace
{
// Only forgets the id; it destroys no map.
void ResetAsyncLoad()
{
    g_asyncLoad = kAsyncNoMap;
}
} // namespace

void Async_Init()
{
    Mutex_GetOrCreate(&g_pHttpMutex, kHttpMutexName);
    // Event maps are hashed on other threads too: build the table before them.
    Crc32_InitTable();
    Ds_SetAsyncLoadReset(ResetAsyncLoad);
}
