// The runner interface's asynchronous entries: posted events, HTTP requests
// against a loopback server, and the image load's three callbacks.
#include "Files/Extension/ZkRunnerInterface.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Files/Base/Console.h"
#include "Files/Extension/RunnerInterface.h"
#include "Files/IO/Async.h"
#include "Files/IO/Http.h"
#include "Files/Sprite/SpriteDownload.h"
#include "support/CapturingConsole.h"
#include "support/LoopbackHttpServer.h"
#include "tests/Files/IO/AsyncTestSupport.h"

namespace
{

// Only a failing run waits this long; a passing one ends with its events.
constexpr auto kFrameDeadline = std::chrono::seconds(30);
// RunUntilEvents sleeps this long between two polls, so that waiting for a transfer does not spin.
constexpr auto kFramePause = std::chrono::milliseconds(2);
// Both ways into the queue carry this number: the posted events pass it as an argument, and
// Complete returns it for an HTTP request.
constexpr int kEventKind = 69;

struct SeenEvent
{
    int kind;
    std::string text;
};
// The event hook is a plain function with no user data, so what it sees has to go through a
// global. SetUp and TearDown both empty it, because RunUntilEvents counts from the start of the
// list.
std::vector<SeenEvent> g_events;

// Copies the text out of the event's map while the hook runs, so the checks made later do not
// depend on the map still existing.
void RecordEvent(int kind, int32_t map)
{
    g_events.push_back({kind, AsyncTest_MapString(map, "text")});
}

// What a request's completion saw: the user data and the body received.
struct Completion
{
    std::string body;
    // Set by Cleanup, which shows that the request's last callback ran as well as its completion.
    bool cleaned = false;
};

// Hands the runner an event by returning its kind and storing a new map's id in outMapId. The body
// is copied by its received length, so the copy itself needs no terminator.
int Complete(HTTP_REQ_CONTEXT* context, void* userData, int* outMapId)
{
    auto* completion = static_cast<Completion*>(userData);
    completion->body.assign(reinterpret_cast<const char*>(context->m_pBuffer), size_t(context->m_received));
    *outMapId = DsMap_CreateWithValues(1, "text", 0.0, completion->body.c_str());
    return kEventKind;
}

void Cleanup(HTTP_REQ_CONTEXT* context)
{
    static_cast<Completion*>(context->m_pUserData)->cleaned = true;
}

// Answers with the method, path and body joined by spaces. A GET without a body therefore ends in
// a space, as in "GET /get ".
LoopbackReply Echo(const LoopbackRequest& request)
{
    return {200, request.method + " " + request.path + " " + request.body};
}

class RunnerInterfaceRequests : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        Extension_FillRunnerInterface(&zk);
        g_events.clear();
        m_savedHook = Async_GetEventHook();
        Async_SetEventHook(RecordEvent);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }
    // Leftovers of a failed test are drained here. Transfers stop first, then each request still
    // listed is marked complete so that one processing pass can finish it. The recording hook and
    // the captured console go only after that pass, so late events do not reach the saved hook.
    void TearDown() override
    {
        Http_Shutdown();
        for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
            context->m_status.store(kAsyncStatusComplete);
        Async_ProcessRequests();
        Async_SetEventHook(m_savedHook);
        g_pConsole = m_savedConsole;
        Extension_ClearPendingError();
        g_events.clear();
    }
    // Plays the part of the game's frames: polls the transfers, then processes finished requests.
    // The count is the total since SetUp, not the number of new events, and false means the
    // deadline passed first.
    static bool RunUntilEvents(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kFrameDeadline;
        while (g_events.size() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Http_Poll();
            Async_ProcessRequests();
            std::this_thread::sleep_for(kFramePause);
        }
        return true;
    }

    ZkRunnerInterface zk{};

  private:
    AsyncEventHook m_savedHook = nullptr;
    tagIConsole* m_savedConsole = nullptr;
    CapturingConsole m_console;
};

} // namespace

TEST_F(RunnerInterfaceRequests, PostedEventsReachTheGameFromAnyThread)
{
    // The thread is joined before anything is processed, so both events were posted from another
    // thread but reach the hook on the test's own thread.
    std::thread(
        [&]
        {
            zk.PostAsyncEvent(zk.DsMapCreate(1, "text", 0.0, "from a thread"), kEventKind);
            const int32_t buffer = zk.BufferCreate(4, 0, 1);
            zk.PostAsyncEventWithBuffer(zk.DsMapCreate(1, "text", 0.0, "with a buffer"), buffer, kEventKind);
        })
        .join();
    Async_ProcessRequests();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].kind, kEventKind);
    EXPECT_EQ(g_events[0].text, "from a thread");
    EXPECT_EQ(g_events[1].text, "with a buffer");
}

TEST_F(RunnerInterfaceRequests, HttpEntriesPassTheirArgumentsThrough)
{
    LoopbackHttpServer server(Echo);
    ASSERT_TRUE(server.Listening());
    Completion get, post, request;
    ASSERT_NE(zk.HttpGet(server.Url("/get").c_str(), Complete, Cleanup, &get), nullptr);
    ASSERT_NE(zk.HttpPost(server.Url("/post").c_str(), "posted", Complete, Cleanup, &post), nullptr);
    // The last argument is the body's length: 5 sends only "sized" out of "sized body", which the
    // echoed reply shows.
    ASSERT_NE(zk.HttpRequest(server.Url("/put").c_str(), "PUT", "X-Test: 1\r\n", "sized body", Complete, Cleanup,
                             &request, 5),
              nullptr);
    // The three transfers may finish in a different order from their start, so the checks read
    // each request's own Completion and not a position in g_events.
    ASSERT_TRUE(RunUntilEvents(3));
    EXPECT_EQ(get.body, "GET /get ");
    EXPECT_EQ(post.body, "POST /post posted");
    EXPECT_EQ(request.body, "PUT /put sized");
    EXPECT_TRUE(get.cleaned && post.cleaned && request.cleaned);

    // A URL with a file scheme and a null URL both give a null request instead of a started one.
    Completion refused;
    EXPECT_EQ(zk.HttpGet("file:///etc/passwd", Complete, Cleanup, &refused), nullptr);
    EXPECT_EQ(zk.HttpGet(nullptr, Complete, Cleanup, &refused), nullptr);
}

TEST_F(RunnerInterfaceRequests, ImageLoadUsesTheSpriteDownload)
{
    EXPECT_EQ(zk.ImageLoadProcess, &Sprite_OnHttpComplete);
    EXPECT_EQ(zk.ImageLoadCleanup, &Sprite_FreeDownloadRecord);
    // The sprite index -1 gives null user data, and the refusal leaves no pending error behind.
    EXPECT_EQ(zk.ImageLoadMakeUserData(-1, 1, false, false, false, false, 0, 0), nullptr);
    EXPECT_FALSE(Extension_HasPendingError());
}
