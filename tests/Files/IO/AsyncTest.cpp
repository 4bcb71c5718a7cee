// The asynchronous request list: posting order, processing and freeing.
#include "Files/IO/Async.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Files/Buffer/BufferManager.h"
#include "Files/Function/Function_StackQueue.h"
#include "Files/Support/AsyncMaps.h"
#include "support/RuntimeErrorOf.h"
#include "tests/Files/IO/AsyncTestSupport.h"

namespace
{
// Runs the request list through its public calls and checks what each pass of
// Async_ProcessRequests raises, frees and leaves linked. In the fixture tests a hook copies each
// event into the shared g_events while its map is still alive, because the pass destroys the map
// once the event returns. Contexts built by hand carry a probe that sets the process result and
// counts the callbacks; they must be marked complete before a pass will process and free them. The
// later tests need no hook and work directly on map and queue handles, so they destroy the maps
// they create themselves.
struct RaisedEvent
{
    int kind;
    int32_t map;
    double n; // the map's "n" while the event runs
};

// Shared by the hook and the test bodies. A captureless hook can't reach a test's locals, so a
// global carries the results out; the fixture clears it on both sides of each test.
std::vector<RaisedEvent> g_events;

void RecordEvent(int kind, int32_t map)
{
    // The value of "n" has to be read here, inside the event. After the pass the handle in map no
    // longer resolves, so a test can compare its number but not read through it.
    g_events.push_back({kind, map, AsyncTest_MapReal(map, "n")});
}

class AsyncTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        g_events.clear();
        Async_SetEventHook(RecordEvent);
    }
    void TearDown() override
    {
        // The hook is global state, so it is removed before the next test. Left in place, it would
        // keep appending to g_events in tests that don't use this fixture.
        Async_SetEventHook(nullptr);
        g_events.clear();
    }
    // Builds the one-entry map that identifies a post in the recorded events. The double parameter
    // converts integer arguments such as 7 before they join the value list, and the null text
    // selects the real as the entry's value.
    static int32_t MapWithN(double n)
    {
        return DsMap_CreateWithValues(1, "n", n, nullptr);
    }
};

TEST_F(AsyncTest, TwoPostsRaiseTheirEventsInPostingOrder)
{
    int32_t first = MapWithN(1);
    int32_t second = MapWithN(2);
    Async_PostEvent(first, kAsyncEventSystem);
    Async_PostEvent(second, kAsyncEventNetworking);
    // Posting only links a request; nothing is raised until a pass runs.
    EXPECT_TRUE(g_events.empty());
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].kind, kAsyncEventSystem);
    EXPECT_EQ(g_events[0].map, first);
    EXPECT_EQ(g_events[0].n, 1);
    EXPECT_EQ(g_events[1].kind, kAsyncEventNetworking);
    EXPECT_EQ(g_events[1].map, second);
    EXPECT_EQ(g_events[1].n, 2);
    // The maps are destroyed after their events and the list is empty.
    EXPECT_EQ(DsMap_Get(first), nullptr);
    EXPECT_EQ(DsMap_Get(second), nullptr);
    EXPECT_EQ(Async_ListHead(), nullptr);
    // The current event map is reset after the last event, so code running outside an event finds
    // no map.
    EXPECT_EQ(Async_GetAsyncLoad(), kAsyncNoMap);
    // A second pass over the emptied list must not raise the events again.
    Async_ProcessRequests();
    EXPECT_EQ(g_events.size(), 2u);
}

// Posting with a buffer hands it over to the request. The buffer stays valid up to and during the
// event, then goes together with the map, so the poster must not delete it.
TEST_F(AsyncTest, PostedBufferIsDeletedAfterItsEvent)
{
    int32_t buffer = Buffer_Create(16, 1, 1);
    ASSERT_GE(buffer, 0);
    int32_t map = MapWithN(3);
    Async_PostEventWithBuffer(map, buffer, kAsyncEventAudioGroup);
    ASSERT_NE(Buffer_Get(buffer), nullptr);
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kAsyncEventAudioGroup);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(DsMap_Get(map), nullptr);
}

// Stands behind a context as its user data. kind and outMap are what ProbeProcess will answer; the
// two counters record how often the callbacks ran. The pass uses it through a raw pointer, so a
// probe on the stack must outlive the pass that frees its context.
struct ContextProbe
{
    int kind;
    int32_t outMap;
    int processCalls = 0;
    int cleanupCalls = 0;
};

// Answers with the probe's settings: the return value is the event kind, and the map for that
// event goes out through outMapId. The data argument is the user data given to the constructor.
int ProbeProcess(HTTP_REQ_CONTEXT* /*context*/, void* data, int* outMapId)
{
    ContextProbe* probe = static_cast<ContextProbe*>(data);
    ++probe->processCalls;
    *outMapId = probe->outMap;
    return probe->kind;
}

void ProbeCleanup(HTTP_REQ_CONTEXT* context)
{
    // Cleanup receives no data argument, so the probe is reached through the context, which
    // therefore still has to be intact when cleanup runs.
    ++static_cast<ContextProbe*>(context->m_pUserData)->cleanupCalls;
}

// The process result is compared with a threshold: kinds up to and including kAsyncLastSilentKind
// raise nothing, and the next value already does. The cases sit on both sides of that boundary.
TEST_F(AsyncTest, ProcessResultDecidesWhetherAnEventIsRaised)
{
    const struct
    {
        int kind;
        size_t events;
    } cases[] = {{0, 0}, {kAsyncLastSilentKind, 0}, {kAsyncLastSilentKind + 1, 1}, {kAsyncEventHttp, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        g_events.clear();
        ContextProbe probe{c.kind, MapWithN(7)};
        // The constructor links the context into the list and the pass deletes it, so the test
        // never does.
        HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT("u", 8, ProbeProcess, ProbeCleanup, &probe, true);
        // Read before the pass, since the context can't be touched afterwards. This is the
        // context's own result map, separate from the one the process callback exposes.
        int32_t ownMap = context->m_resultMap;
        ASSERT_NE(DsMap_Get(ownMap), nullptr);
        context->m_status.store(kAsyncStatusComplete);
        Async_ProcessRequests();
        EXPECT_EQ(g_events.size(), c.events);
        if (c.events == 1)
        {
            EXPECT_EQ(g_events[0].map, probe.outMap);
            EXPECT_EQ(g_events[0].n, 7);
        }
        // Raised or not, the exposed map and the context (with its own map)
        // are freed and the cleanup ran once.
        EXPECT_EQ(probe.processCalls, 1);
        EXPECT_EQ(probe.cleanupCalls, 1);
        EXPECT_EQ(DsMap_Get(probe.outMap), nullptr);
        EXPECT_EQ(DsMap_Get(ownMap), nullptr);
        EXPECT_EQ(Async_ListHead(), nullptr);
    }
}

// Covers numbering, link position and initial fields. Ids follow construction order, whichever end
// of the list a context joins.
TEST_F(AsyncTest, NewContextState)
{
    int32_t firstId = Async_NextRequestId();
    ContextProbe probe{0, kAsyncNoMap};
    HTTP_REQ_CONTEXT* a = new HTTP_REQ_CONTEXT("http://x/", 4, ProbeProcess, ProbeCleanup, &probe, false);
    // A null URL and a size of 0 leave both pointers null. With no cleanup callback either, this
    // context and the next add nothing to cleanupCalls.
    HTTP_REQ_CONTEXT* b = new HTTP_REQ_CONTEXT(nullptr, 0, ProbeProcess, nullptr, &probe, false);
    HTTP_REQ_CONTEXT* c = new HTTP_REQ_CONTEXT(nullptr, 0, ProbeProcess, nullptr, &probe, true);
    EXPECT_EQ(a->m_id, firstId);
    EXPECT_EQ(b->m_id, firstId + 1);
    EXPECT_EQ(c->m_id, firstId + 2);
    // b at the head, c appended at the tail.
    EXPECT_EQ(Async_ListHead(), b);
    EXPECT_EQ(b->m_pNext, a);
    EXPECT_EQ(a->m_pNext, c);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a->m_pBuffer[i], kAsyncBufferFill);
    EXPECT_EQ(b->m_pBuffer, nullptr);
    EXPECT_STREQ(a->m_pURL, "http://x/");
    EXPECT_EQ(b->m_pURL, nullptr);
    EXPECT_EQ(a->m_status.load(), kAsyncStatusInProgress);
    EXPECT_EQ(a->m_httpStatus, kAsyncDefaultHttpStatus);
    EXPECT_EQ(a->m_expected, kAsyncExpectedUnknown);
    EXPECT_EQ(a->m_received, 0);
    EXPECT_EQ(a->m_bufferSize, 4);
    EXPECT_EQ(a->m_active, 1);
    EXPECT_EQ(a->m_pTick, nullptr);
    // Contexts still in progress are left alone by the pass.
    Async_ProcessRequests();
    EXPECT_EQ(probe.processCalls, 0);
    // All three share one probe, so completing them gives three process calls but a single cleanup
    // call, from the first context.
    for (HTTP_REQ_CONTEXT* context : {a, b, c})
        context->m_status.store(kAsyncStatusComplete);
    Async_ProcessRequests();
    EXPECT_EQ(probe.processCalls, 3);
    EXPECT_EQ(probe.cleanupCalls, 1);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(AsyncTest, ResponseHeadersBecomeMapEntries)
{
    HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT("http://h/", 0, nullptr, nullptr, nullptr, false);
    // The sample mixes accepted and ignored lines. The status line and "bare" hold no colon, and
    // "X-C:tight" has no space after its colon, so none of them gives an entry. "X-B: a: b" splits
    // at the first separator only and keeps "a: b" as its value.
    char text[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\nX-A: 2\r\nX-B: a: b\r\nbare\r\n"
                  "X-C:tight\r\n\r\n";
    context->ParseResponseHeaders(text);
    std::vector<std::string> keys = AsyncTest_MapKeys(context->m_resultMap);
    // Sorted so that the comparison doesn't depend on the order in which the map lists its keys.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Content-Type", "X-A", "X-B"}));
    EXPECT_EQ(AsyncTest_MapString(context->m_resultMap, "Content-Type"), "text/plain");
    EXPECT_EQ(AsyncTest_MapString(context->m_resultMap, "X-A"), "1"); // the first value stays
    EXPECT_EQ(AsyncTest_MapString(context->m_resultMap, "X-B"), "a: b");
    context->m_status.store(kAsyncStatusComplete);
    // A context without process or cleanup callbacks still completes and is freed.
    Async_ProcessRequests();
    EXPECT_EQ(Async_ListHead(), nullptr);
}

// While the status asks for progress, each pass raises one HTTP event with a fresh map and keeps
// the context linked. The process callback waits until the status becomes complete.
TEST_F(AsyncTest, ProgressIsReportedOncePerPass)
{
    ContextProbe probe{0, kAsyncNoMap};
    HTTP_REQ_CONTEXT* context = new HTTP_REQ_CONTEXT("http://p/", 0, ProbeProcess, nullptr, &probe, false);
    context->m_expected = 100;
    context->m_received = 40;
    context->m_status.store(kAsyncStatusReportProgress);
    std::vector<int32_t> maps;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Replaces the recording hook because progress maps carry no "n"; sizeDownloaded is stored
        // in that field instead. A failed ASSERT leaves only the lambda, but then no event is
        // recorded and the size check after the pass fails too.
        Async_SetEventHook([](int kind, int32_t map) {
            ASSERT_EQ(kind, kAsyncEventHttp);
            g_events.push_back({kind, map, AsyncTest_MapReal(map, "sizeDownloaded")});
            EXPECT_EQ(AsyncTest_MapReal(map, "status"), 1);
            EXPECT_EQ(AsyncTest_MapReal(map, "contentLength"), 100);
            EXPECT_EQ(AsyncTest_MapString(map, "url"), "http://p/");
        });
        Async_ProcessRequests();
        ASSERT_EQ(g_events.size(), static_cast<size_t>(pass + 1));
        EXPECT_EQ(g_events[pass].n, 40);
        EXPECT_EQ(DsMap_Get(g_events[pass].map), nullptr);
    }
    EXPECT_EQ(probe.processCalls, 0);
    // Completion ends the reports: the last pass calls process once, and its result of 0 raises no
    // further event.
    context->m_status.store(kAsyncStatusComplete);
    Async_ProcessRequests();
    EXPECT_EQ(probe.processCalls, 1);
    EXPECT_EQ(g_events.size(), 2u);
}

// The last context reached from the head; null for an empty list.
HTTP_REQ_CONTEXT* WalkToLast()
{
    HTTP_REQ_CONTEXT* last = nullptr;
    for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
        last = context;
    return last;
}

// Posts are linked behind a tail the list keeps: it must stay the last
// context through links at the head and unlinks at the head, in the middle
// and at the end, or a post would be lost behind a freed context.
TEST_F(AsyncTest, PostsGoBehindTheLastContextThroughLinksAndUnlinks)
{
    ContextProbe waiting{0, kAsyncNoMap};
    auto post = [](double n) { Async_PostEvent(MapWithN(n), kAsyncEventSystem); };
    // Returns the recorded values in order and empties g_events, so each check sees only the
    // events since the previous one.
    auto ns = []
    {
        std::vector<double> n;
        for (const RaisedEvent& event : g_events)
            n.push_back(event.n);
        g_events.clear();
        return n;
    };

    post(1);
    // The kept tail is compared with the end found by walking the links, which shows a tail that
    // has gone stale even when the head is right.
    EXPECT_EQ(Async_ListTail(), WalkToLast());
    // An unfinished request linked at the head, as HTTP requests are.
    HTTP_REQ_CONTEXT* request = new HTTP_REQ_CONTEXT("u", 0, ProbeProcess, ProbeCleanup, &waiting, false);
    EXPECT_EQ(Async_ListHead(), request);
    // The list is now request, 1, 2: the post went behind the older post, not behind the newly
    // linked head.
    post(2);
    EXPECT_EQ(Async_ListTail(), WalkToLast());
    Async_ProcessRequests(); // unlinks the posts behind the request: the middle one, then the last
    EXPECT_EQ(ns(), (std::vector<double>{1, 2}));
    EXPECT_EQ(Async_ListHead(), request);
    EXPECT_EQ(Async_ListTail(), request);
    // The tail is the request itself here, so this post is reached only if the earlier unlinks
    // moved the tail back to it.
    post(3);
    EXPECT_EQ(Async_ListTail(), WalkToLast());
    request->m_status.store(kAsyncStatusComplete);
    Async_ProcessRequests(); // unlinks the head, then the only context left
    EXPECT_EQ(ns(), (std::vector<double>{3}));
    EXPECT_EQ(waiting.cleanupCalls, 1);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(Async_ListTail(), nullptr);
    // Posting into a list that has been emptied must set head and tail anew; a leftover tail would
    // link this post behind freed memory.
    post(4);
    post(5);
    EXPECT_EQ(Async_ListTail(), WalkToLast());
    Async_ProcessRequests();
    EXPECT_EQ(ns(), (std::vector<double>{4, 5}));
    EXPECT_EQ(Async_ListTail(), nullptr);
}

TEST_F(AsyncTest, EventCodeMayPostAndItsEventRunsInTheSamePass)
{
    Async_SetEventHook([](int kind, int32_t map) {
        RecordEvent(kind, map);
        // Only the first event posts. Without this condition each event would add another and the
        // pass would never reach the end of the list.
        if (g_events.size() == 1)
            Async_PostEvent(DsMap_CreateWithValues(1, "n", 9.0, nullptr), kAsyncEventVideo);
    });
    Async_PostEvent(MapWithN(8), kAsyncEventSystem);
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].n, 8);
    EXPECT_EQ(g_events[1].kind, kAsyncEventVideo);
    EXPECT_EQ(g_events[1].n, 9);
}

// Threads may interleave freely, but the posts of one thread must keep their order. Each value
// encodes its origin as thread * 1000 + index, so 2003 is post 3 of thread 2; this works while a
// thread makes fewer than 1000 posts.
TEST_F(AsyncTest, PostsFromSeveralThreadsKeepEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPostsPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPostsPerThread; ++i)
                Async_PostEvent(DsMap_CreateWithValues(1, "n", t * 1000.0 + i, nullptr), kAsyncEventAudioQueue);
        });
    // Joining before the pass makes the expected total exact: 4 threads with 25 posts each give
    // 100 events.
    for (std::thread& thread : threads)
        thread.join();
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), static_cast<size_t>(kThreads * kPostsPerThread));
    int next[kThreads] = {};
    for (const RaisedEvent& event : g_events)
    {
        int thread = static_cast<int>(event.n) / 1000;
        ASSERT_LT(thread, kThreads);
        // next holds the index expected from each thread, so a lost, repeated or swapped post
        // shows up as a mismatch.
        EXPECT_EQ(static_cast<int>(event.n) % 1000, next[thread]++);
        EXPECT_EQ(DsMap_Get(event.map), nullptr);
    }
}
// ---- Event maps and the services over the map table ----------------------

TEST(AsyncMapsTest, CreateWithValuesBuildsTheEntries)
{
    AsyncTest_Start();
    int32_t empty = DsMap_CreateWithValues(0);
    ASSERT_GE(empty, 0);
    ASSERT_NE(DsMap_Get(empty), nullptr);
    EXPECT_EQ(DsMap_Get(empty)->Size(), 0);
    DsMap_Destroy(empty);

    // The count is of entries, not arguments: each entry is a key, a real and a text, and a
    // non-null text wins over the real. Four entries give a size of 3 because "id" appears twice.
    int32_t map = DsMap_CreateWithValues(4, "id", 5.0, nullptr, "status", 0.0, "ok", "id", 6.0, nullptr, "blank",
                                         3.0, "");
    ASSERT_GE(map, 0);
    EXPECT_EQ(DsMap_Get(map)->Size(), 3);
    EXPECT_EQ(AsyncTest_MapReal(map, "id"), 5); // a repeated key keeps the first value
    EXPECT_EQ(AsyncTest_MapString(map, "status"), "ok");
    EXPECT_EQ(AsyncTest_MapString(map, "blank"), ""); // an empty text is a string, not the real
    EXPECT_EQ(AsyncTest_MapKeys(map), AsyncTest_MapKeys(map));
    DsMap_Destroy(map);
    EXPECT_EQ(DsMap_Get(map), nullptr);
}

// Handles are recycled: a destroyed map's number goes to the next map created, even while a later
// slot is in use. A stale handle can therefore name a different, live map.
TEST(AsyncMapsTest, FreedSlotIsReusedByTheNextMap)
{
    AsyncTest_Start();
    int32_t first = DsMap_CreateWithValues(0);
    int32_t second = DsMap_CreateWithValues(0);
    ASSERT_NE(first, second);
    DsMap_Destroy(first);
    int32_t third = DsMap_CreateWithValues(0);
    EXPECT_EQ(third, first);
    DsMap_Destroy(second);
    // This also releases the slot of first, as both handles are the same number by now.
    DsMap_Destroy(third);
}

TEST(AsyncMapsTest, MapsCreatedOnSeveralThreadsGetDistinctHandles)
{
    AsyncTest_Start();
    constexpr int kThreads = 4;
    constexpr int kMapsPerThread = 40;
    // Sized before the threads start. Each thread appends only to its own inner vector, so the
    // test needs no lock of its own.
    std::vector<std::vector<int32_t>> handles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &handles] {
            for (int i = 0; i < kMapsPerThread; ++i)
                handles[t].push_back(DsMap_CreateWithValues(1, "v", t * 1000.0 + i, nullptr));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int32_t> all;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kMapsPerThread; ++i)
        {
            int32_t handle = handles[t][i];
            ASSERT_GE(handle, 0);
            // Reading the value back shows that the handle leads to the map its thread built, not
            // merely that the numbers differ.
            EXPECT_EQ(AsyncTest_MapReal(handle, "v"), t * 1000.0 + i);
            all.push_back(handle);
        }
    // std::unique removes only adjacent repeats, so equal handles have to be brought together
    // first. No map is destroyed before this check, since a freed slot could be handed out again
    // and look like a duplicate.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    for (int32_t handle : all)
        DsMap_Destroy(handle);
}

TEST(AsyncMapsTest, CheckedAddsRefuseBadHandlesAndKeepPresentKeys)
{
    AsyncTest_Start();
    int32_t map = DsMap_CreateWithValues(1, "k", 1.0, nullptr);
    // The result reports that the handle and key were usable, not that a value was stored: a
    // present key returns 1 and keeps its old value.
    EXPECT_EQ(DsMap_AddRealChecked(map, "k", 2.0), 1);
    EXPECT_EQ(AsyncTest_MapReal(map, "k"), 1);
    EXPECT_EQ(DsMap_AddStringChecked(map, "s", "text"), 1);
    EXPECT_EQ(AsyncTest_MapString(map, "s"), "text");
    EXPECT_EQ(DsMap_AddBoolChecked(map, "b", 1u), 1);
    const RValue* flag = AsyncTest_MapValue(map, "b");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(RValue_Kind(flag), static_cast<uint32_t>(kRValueBool));
    EXPECT_EQ(flag->val, 1.0);
    EXPECT_EQ(DsMap_AddRealChecked(map, nullptr, 2.0), 0);
    // Covers a negative handle, the first index past the table and one far beyond it.
    for (int32_t bad : {-1, DsTable_Capacity(kDsKindMap), 1 << 30})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DsMap_AddRealChecked(bad, "k", 1.0), 0);
        EXPECT_EQ(DsMap_AddStringChecked(bad, "k", "x"), 0);
        EXPECT_EQ(DsMap_AddBoolChecked(bad, "k", 0u), 0);
        EXPECT_EQ(DsMap_Get(bad), nullptr);
    }
    DsMap_Destroy(map);
    // A handle inside the table's range is refused as well once its map is gone.
    EXPECT_EQ(DsMap_AddRealChecked(map, "k", 1.0), 0);
}

TEST(AsyncMapsTest, QueueHelpers)
{
    AsyncTest_Start();
    int32_t queue = DsQueue_Create();
    ASSERT_GE(queue, 0);
    int marker = 0;
    // Values come in pairs of a real and a text, and a non-null text replaces the real. Together
    // with the pointer pairs below, the queue holds 1.5, "x", the address of marker and 4.0, in
    // that order.
    DsQueue_EnqueueValues(queue, 2, 1.5, static_cast<const char*>(nullptr), 0.0, "x");
    DsQueue_EnqueuePointers(queue, 2, 0.0, static_cast<void*>(&marker), 4.0, static_cast<void*>(nullptr));
    EXPECT_EQ(DsQueue_Size(queue), 4);
    RValue value = RValue_MakeUndefined();
    DsQueue_Dequeue(queue, &value);
    EXPECT_EQ(RValue_Kind(&value), static_cast<uint32_t>(kRValueReal));
    EXPECT_EQ(value.val, 1.5);
    DsQueue_Dequeue(queue, &value);
    ASSERT_EQ(RValue_Kind(&value), static_cast<uint32_t>(kRValueString));
    EXPECT_STREQ(RValue_StringText(&value), "x");
    // The dequeued string holds a reference that the caller has to drop before the variable is
    // reused.
    RValue_DropRef(&value);
    value = RValue_MakeUndefined();
    DsQueue_Dequeue(queue, &value);
    EXPECT_EQ(RValue_Kind(&value), static_cast<uint32_t>(kRValuePtr));
    EXPECT_EQ(value.ptr, &marker);
    // The 4.0 is still queued here, so the clear has something to remove.
    DsQueue_Clear(queue);
    EXPECT_EQ(DsQueue_Size(queue), 0);
    // Negative handles do nothing.
    EXPECT_EQ(DsQueue_Size(-1), 0);
    DsQueue_EnqueueValues(-1, 1, 1.0, static_cast<const char*>(nullptr));
    DsQueue_Clear(-1);
    // The 7 acts as a marker: a dequeue on a negative handle must leave the output as it was,
    // rather than set it to undefined.
    RValue untouched = RValue_MakeReal(7);
    DsQueue_Dequeue(-1, &untouched);
    EXPECT_EQ(untouched.val, 7);
    // An empty queue dequeues undefined, as ds_queue_dequeue does.
    DsQueue_Dequeue(queue, &untouched);
    EXPECT_EQ(RValue_Kind(&untouched), static_cast<uint32_t>(kRValueUndefined));
}

// A handle that is not negative but names no queue raises an error, unlike the negative handles,
// which are ignored. Creating a queue and destroying it through the builtin gives such a handle.
TEST(AsyncMapsTest, QueueHelpersRaiseTheBuiltinsErrorForAHandleOfNoQueue)
{
    AsyncTest_Start();
    const int32_t gone = DsQueue_Create();
    ASSERT_GE(gone, 0);
    RValue handle = RValue_MakeReal(gone);
    RValue ignored = RValue_MakeUndefined();
    F_DsQueueDestroy(ignored, nullptr, nullptr, 1, &handle);
    const std::pair<const char*, std::function<void()>> helpers[] = {
        {"enqueue values", [gone] { DsQueue_EnqueueValues(gone, 1, 1.0, static_cast<const char*>(nullptr)); }},
        {"enqueue pointers", [gone] { DsQueue_EnqueuePointers(gone, 1, 1.0, static_cast<void*>(nullptr)); }},
        {"dequeue",
         [gone] {
             RValue value = RValue_MakeUndefined();
             DsQueue_Dequeue(gone, &value);
         }},
        {"size", [gone] { DsQueue_Size(gone); }},
        {"clear", [gone] { DsQueue_Clear(gone); }},
    };
    // Every helper has to raise the same error text; the name tells which one failed, since they
    // all share this line.
    for (const auto& [name, call] : helpers)
        EXPECT_EQ(RuntimeErrorOf(call), kDsBadHandle) << name;
}
} // namespace
