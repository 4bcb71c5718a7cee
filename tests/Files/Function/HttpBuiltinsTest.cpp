// The HTTP built-ins against a small server that the test runs on
// 127.0.0.1: requests go out as scripts ask, and each finished request raises
// one event 62 whose map the process routines build.
#include "Files/Function/Function_Http.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Http.h"
#include "Files/IO/LoadSave.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "support/LoopbackHttpServer.h"
#include "support/StalledHttpServer.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/IO/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using gamebuiltins::GameCall;

namespace
{
// Frames a test may run while it waits for events; with a pause after each
// this is far more time than any request of these tests needs.
constexpr int kMaxFrames = 15000;
constexpr auto kFramePause = std::chrono::milliseconds(2);
constexpr int kSettleFrames = 5;
// A low-speed window a test can wait out (libcurl counts it in whole seconds),
// with the usual connect timeout: a silent server is then ended by the
// low-speed limit alone.
constexpr HttpLimits kStallLimits{kHttpConnectTimeoutMs, 1000, 1};
// A body with a zero byte inside it.
const std::string kZeroBody("ab\0cd", 5);

// "/echo" answers with the request's body, "/empty" with no body, "/zero"
// with kZeroBody; any other path with "<method> <path>".
LoopbackReply BodyFor(const LoopbackRequest& request)
{
    if (request.path == "/echo")
        return {200, request.body};
    if (request.path == "/empty")
        return {200, ""};
    if (request.path == "/zero")
        return {200, kZeroBody};
    return {200, request.method + " " + request.path};
}

// The loopback server answering with BodyFor.
class LoopbackServer : public LoopbackHttpServer
{
  public:
    LoopbackServer() : LoopbackHttpServer(BodyFor) {}
};

// What one raised event showed while it ran.
struct SeenEvent
{
    int kind = 0;
    int frame = 0;
    int32_t map = kAsyncNoMap;
    std::vector<std::string> keys; // sorted
    double id = NAN;
    std::string url;
    std::string resultText;
    double resultReal = NAN;
    double httpStatus = NAN;
    double status = NAN;
    double headers = NAN;
    double contentLength = NAN;
    double sizeDownloaded = NAN;
    std::vector<std::string> headerKeys; // sorted
};

std::vector<SeenEvent> g_events;
int g_frame = 0;

std::vector<std::string> Sorted(std::vector<std::string> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

void RecordEvent(int kind, int32_t map)
{
    SeenEvent seen;
    seen.kind = kind;
    seen.frame = g_frame;
    seen.map = map;
    seen.keys = Sorted(AsyncTest_MapKeys(map));
    seen.id = AsyncTest_MapReal(map, "id");
    seen.url = AsyncTest_MapString(map, "url");
    seen.resultText = AsyncTest_MapString(map, "result");
    seen.resultReal = AsyncTest_MapReal(map, "result");
    seen.httpStatus = AsyncTest_MapReal(map, "http_status");
    seen.status = AsyncTest_MapReal(map, "status");
    seen.headers = AsyncTest_MapReal(map, "response_headers");
    seen.contentLength = AsyncTest_MapReal(map, "contentLength");
    seen.sizeDownloaded = AsyncTest_MapReal(map, "sizeDownloaded");
    if (!std::isnan(seen.headers))
        seen.headerKeys = Sorted(AsyncTest_MapKeys(static_cast<int32_t>(seen.headers)));
    g_events.push_back(seen);
}

const std::vector<std::string> kTextEventKeys =
    Sorted({"id", "url", "result", "http_status", "response_headers", "status"});
const std::vector<std::string> kServedHeaderKeys = {"Connection", "Content-Length", "Content-Type", "X-A"};

// The HTTP rows alone in the registry, events recorded through the event
// hook, private file areas and the console captured.
class HttpBuiltins : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        ASSERT_TRUE(m_areas.Enter("httpbuiltins"));
        GetSavePrefix();
        Builtin_FreeAll();
#define ZK_HTTP_REGISTER(name, handler, count) Builtin_Register(#name, handler, count, 0);
        ZK_HTTP_BUILTINS(ZK_HTTP_REGISTER)
#undef ZK_HTTP_REGISTER
        g_events.clear();
        g_frame = 0;
        m_savedHook = Async_GetEventHook();
        Async_SetEventHook(RecordEvent);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        // Whatever is left is finished and swept so no request outlives the test.
        Http_Shutdown();
        for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
            context->m_status.store(kAsyncStatusComplete);
        Async_ProcessRequests();
        Async_SetEventHook(m_savedHook);
        g_pConsole = m_savedConsole;
        g_HttpInUse.store(0);
        Http_SetLimits(kHttpDefaultLimits);
        Buffer_DeleteAll();
        Builtin_FreeAll();
        m_areas.Leave();
        g_events.clear();
    }

    // One frame's asynchronous phase: the poll, then the pass.
    static void Frame()
    {
        ++g_frame;
        Http_Poll();
        Async_ProcessRequests();
    }
    // Runs frames until `count` events have been raised, at most kMaxFrames
    // of them with a short pause after each, then a few more to show that no
    // further event comes. How long it took decides nothing.
    static bool RunUntilEvents(size_t count)
    {
        for (int frame = 0; frame < kMaxFrames && g_events.size() < count; ++frame)
        {
            Frame();
            std::this_thread::sleep_for(kFramePause);
        }
        if (g_events.size() < count)
            return false;
        for (int i = 0; i < kSettleFrames; ++i)
            Frame();
        return true;
    }

    // The event of request `id`, or null.
    static const SeenEvent* EventOf(double id)
    {
        for (const SeenEvent& seen : g_events)
            if (seen.id == id)
                return &seen;
        return nullptr;
    }

    static double Call(const char* name, Args&& args)
    {
        RValue result = GameCall(name, static_cast<Args&&>(args));
        return gamebuiltins::RealOf(result);
    }

    static int32_t MakeMap(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const int32_t map = DsMap_Create();
        for (const auto& [key, value] : entries)
            DsMap_AddString(map, key.c_str(), value.c_str());
        return map;
    }

    // A buffer whose content (its used size) is `bytes`.
    static int32_t MakeBuffer(int size, int type, const std::string& bytes)
    {
        const int32_t index = Buffer_Create(size, type, 1);
        IBuffer* buffer = Buffer_Get(index);
        memcpy(buffer->m_pData, bytes.data(), bytes.size());
        buffer->m_UsedSize = int32_t(bytes.size());
        return index;
    }

    static bool HasLine(const LoopbackRequest& request, const std::string& line)
    {
        return std::find(request.headerLines.begin(), request.headerLines.end(), line) != request.headerLines.end();
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    AsyncEventHook m_savedHook = nullptr;
};

TEST_F(HttpBuiltins, ThreeGetsInOneFrameRunTogetherWithOneEventEach)
{
    LoopbackServer server;
    const int32_t firstId = Async_NextRequestId();
    const char* paths[] = {"/a", "/b", "/c"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Call("http_get", {S(server.Url(paths[i]).c_str())}), firstId + i);
    EXPECT_EQ(Http_InFlightCount(), 3);
    ASSERT_TRUE(RunUntilEvents(3));
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(Async_ListHead(), nullptr);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const SeenEvent* found = EventOf(firstId + i);
        ASSERT_NE(found, nullptr);
        const SeenEvent& seen = *found;
        EXPECT_EQ(seen.kind, kAsyncEventHttp);
        EXPECT_EQ(seen.keys, kTextEventKeys);
        EXPECT_EQ(seen.url, server.Url(paths[i]));
        EXPECT_EQ(seen.resultText, std::string("GET ") + paths[i]);
        EXPECT_EQ(seen.httpStatus, 200);
        EXPECT_EQ(seen.status, 0);
        EXPECT_EQ(seen.headerKeys, kServedHeaderKeys);
        // The header map goes with its request once the event has run.
        EXPECT_EQ(DsMap_Find(static_cast<int32_t>(seen.headers)), nullptr);
        EXPECT_EQ(DsMap_Find(seen.map), nullptr);
    }
    std::vector<std::string> servedPaths;
    for (const LoopbackRequest& request : server.Requests())
        servedPaths.push_back(request.path);
    EXPECT_EQ(Sorted(servedPaths), (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST_F(HttpBuiltins, AStalledGetEndsWithTheEventOfAFailedOneWhileAnotherCompletes)
{
    StalledHttpServer silent;
    LoopbackServer server;
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(server.Listening());
    // Held keeps the long deadlines and stalls for the whole test; only the
    // stalled request gets the short low-speed window, so no deadline can end
    // the requests that are meant to be answered or refused.
    const double heldId = Call("http_get", {S(silent.Url("/held").c_str())});
    Http_SetLimits(kStallLimits);
    const double stalledId = Call("http_get", {S(silent.Url("/").c_str())});
    Http_SetLimits(kHttpDefaultLimits);
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackHttp_ClosedPort()) + "/";
    const double refusedId = Call("http_get", {S(refused.c_str())});
    const double answeredId = Call("http_get", {S(server.Url("/a").c_str())});
    ASSERT_TRUE(RunUntilEvents(3));
    ASSERT_EQ(g_events.size(), 3u);

    // Answered while the held request still stalls.
    const SeenEvent* answered = EventOf(answeredId);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->httpStatus, 200);
    EXPECT_EQ(answered->status, 0);
    EXPECT_EQ(answered->resultText, "GET /a");
    EXPECT_EQ(EventOf(heldId), nullptr);
    EXPECT_EQ(Http_InFlightCount(), 1);
    // The stalled request's event is the one a refused connection gives.
    const SeenEvent* stalled = EventOf(stalledId);
    const SeenEvent* failed = EventOf(refusedId);
    ASSERT_NE(stalled, nullptr);
    ASSERT_NE(failed, nullptr);
    for (const SeenEvent* seen : {stalled, failed})
    {
        EXPECT_EQ(seen->kind, kAsyncEventHttp);
        EXPECT_EQ(seen->keys, kTextEventKeys);
        EXPECT_EQ(seen->httpStatus, 0);
        EXPECT_EQ(seen->status, -1);
        EXPECT_EQ(seen->resultText, "");
        EXPECT_TRUE(seen->headerKeys.empty());
    }
    EXPECT_EQ(stalled->url, silent.Url("/"));
    EXPECT_EQ(failed->url, refused);
    EXPECT_NE(m_console.text.find("Http Error: "), std::string::npos);
}

TEST_F(HttpBuiltins, PostStringSendsItsBody)
{
    LoopbackServer server;
    const double id = Call("http_post_string", {S(server.Url("/echo").c_str()), S("name=value&x=1")});
    EXPECT_GE(id, 0);
    ASSERT_TRUE(RunUntilEvents(1));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].id, id);
    EXPECT_EQ(g_events[0].keys, kTextEventKeys);
    EXPECT_EQ(g_events[0].resultText, "name=value&x=1");
    EXPECT_EQ(g_events[0].status, 0);
    const std::vector<LoopbackRequest> served = server.Requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].method, "POST");
    EXPECT_EQ(served[0].body, "name=value&x=1");
}

TEST_F(HttpBuiltins, UnreachablePortGivesAFailedEventAndNoHang)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackHttp_ClosedPort()) + "/";
    const double id = Call("http_get", {S(url.c_str())});
    EXPECT_GE(id, 0);
    ASSERT_TRUE(RunUntilEvents(1));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].id, id);
    EXPECT_EQ(g_events[0].httpStatus, 0);
    EXPECT_EQ(g_events[0].status, -1);
    EXPECT_EQ(g_events[0].resultText, "");
    EXPECT_TRUE(g_events[0].headerKeys.empty());
}

TEST_F(HttpBuiltins, OnlyHttpAndHttpsUrlsStartRequests)
{
    const int32_t idBefore = Async_NextRequestId();
    for (const char* url :
         {"ftp://127.0.0.1/", "file:///etc/passwd", "HTTP://127.0.0.1/", "127.0.0.1/", "", " http://127.0.0.1/"})
    {
        SCOPED_TRACE(url);
        g_HttpInUse.store(0);
        EXPECT_EQ(Call("http_get", {S(url)}), -1);
        // The diagnostics are on even when nothing starts.
        EXPECT_EQ(g_HttpInUse.load(), 1);
        EXPECT_EQ(Call("http_post_string", {S(url), S("x")}), -1);
        EXPECT_EQ(Call("http_get_file", {S(url), S("f.txt")}), -1);
        EXPECT_EQ(Call("http_request", {S(url), S("GET"), R(-1), S("x")}), -1);
    }
    EXPECT_EQ(Async_NextRequestId(), idBefore);
    EXPECT_EQ(Async_ListHead(), nullptr);
    for (int i = 0; i < kSettleFrames; ++i)
        Frame();
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(std::filesystem::exists(m_areas.SaveDir() / "f.txt"));
    EXPECT_EQ(m_console.text, "");
}

TEST_F(HttpBuiltins, MissingArgumentsRaiseInsteadOfReadingPastTheCall)
{
    const int32_t idBefore = Async_NextRequestId();
    EXPECT_THROW(Call("http_get", {}), ZkVLSException);
    EXPECT_THROW(Call("http_post_string", {S("http://127.0.0.1/")}), ZkVLSException);
    EXPECT_THROW(Call("http_get_file", {S("http://127.0.0.1/")}), ZkVLSException);
    EXPECT_THROW(Call("http_request", {S("http://127.0.0.1/"), S("GET"), R(-1)}), ZkVLSException);
    EXPECT_EQ(Async_NextRequestId(), idBefore);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(HttpBuiltins, TextResultIsCutAtAZeroAndAnEmptyBodyFails)
{
    LoopbackServer server;
    const double zeroId = Call("http_get", {S(server.Url("/zero").c_str())});
    const double emptyId = Call("http_get", {S(server.Url("/empty").c_str())});
    ASSERT_TRUE(RunUntilEvents(2));
    ASSERT_EQ(g_events.size(), 2u);
    const SeenEvent* zero = EventOf(zeroId);
    const SeenEvent* empty = EventOf(emptyId);
    ASSERT_TRUE(zero != nullptr && empty != nullptr);
    EXPECT_EQ(zero->resultText, "ab");
    EXPECT_EQ(zero->status, 0);
    EXPECT_EQ(empty->httpStatus, 200);
    EXPECT_EQ(empty->resultText, "");
    EXPECT_EQ(empty->status, -1);
}

TEST_F(HttpBuiltins, GetFileWritesIntoANewSaveAreaDirectory)
{
    LoopbackServer server;
    const double id = Call("http_get_file", {S(server.Url("/file").c_str()), S("downloads/new/page.txt")});
    EXPECT_GE(id, 0);
    // The directories exist as soon as the request is made.
    EXPECT_TRUE(std::filesystem::is_directory(m_areas.SaveDir() / "downloads" / "new"));
    ASSERT_TRUE(RunUntilEvents(1));
    ASSERT_EQ(g_events.size(), 1u);
    const SeenEvent& seen = g_events[0];
    EXPECT_EQ(seen.id, id);
    EXPECT_EQ(seen.keys, kTextEventKeys);
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(seen.httpStatus, 200);
    const std::filesystem::path written = m_areas.SaveDir() / "downloads" / "new" / "page.txt";
    EXPECT_EQ(std::filesystem::path(seen.resultText).lexically_normal(), written.lexically_normal());
    EXPECT_EQ(TestFileAreas::ReadFile(written), "GET /file");
}

TEST_F(HttpBuiltins, GetFileRefusesANameThatClimbsOutOfTheSaveArea)
{
    LoopbackServer server;
    const int32_t idBefore = Async_NextRequestId();
    EXPECT_EQ(Call("http_get_file", {S(server.Url("/file").c_str()), S("../../escaped.txt")}), -1);
    EXPECT_EQ(Async_NextRequestId(), idBefore);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpBuiltins, RequestWithContentLengthSendsThatManyBufferBytes)
{
    LoopbackServer server;
    const int32_t buffer = MakeBuffer(16, kBufferGrow, "0123456789");
    const int32_t headers = MakeMap({{"Content-Length", "5"}, {"X-Custom", "abc"}});
    const double id = Call("http_request", {S(server.Url("/echo").c_str()), S("POST"), R(headers), R(buffer)});
    EXPECT_GE(id, 0);
    ASSERT_TRUE(RunUntilEvents(1));
    const std::vector<LoopbackRequest> served = server.Requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].method, "POST");
    EXPECT_EQ(served[0].body, "01234");
    EXPECT_TRUE(HasLine(served[0], "Content-Length: 5"));
    EXPECT_TRUE(HasLine(served[0], "X-Custom: abc"));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].keys, kTextEventKeys);
    EXPECT_EQ(g_events[0].resultText, "01234");
    // A buffer with content only lends its bytes: it is not held.
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
    DsMap_Destroy(headers);
}

TEST_F(HttpBuiltins, ContentLengthNeverReachesPastTheBuffer)
{
    LoopbackServer server;
    const int32_t buffer = MakeBuffer(8, kBufferFixed, "abc");
    const struct
    {
        const char* asked;
        const char* line;
        const char* body;
    } cases[] = {{"100", "Content-Length: 3", "abc"}, {"-4", "Content-Length: 0", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        g_events.clear();
        const size_t servedBefore = server.Requests().size();
        const int32_t headers = MakeMap({{"Content-Length", c.asked}});
        EXPECT_GE(Call("http_request", {S(server.Url("/echo").c_str()), S("POST"), R(headers), R(buffer)}), 0);
        ASSERT_TRUE(RunUntilEvents(1));
        const std::vector<LoopbackRequest> served = server.Requests();
        ASSERT_EQ(served.size(), servedBefore + 1);
        EXPECT_EQ(served.back().body, c.body);
        EXPECT_TRUE(HasLine(served.back(), c.line));
        DsMap_Destroy(headers);
    }
}

TEST_F(HttpBuiltins, RequestIntoAnEmptyGrowBufferFillsItFromItsPosition)
{
    LoopbackServer server;
    const int32_t buffer = Buffer_Create(4, kBufferGrow, 1);
    IBuffer* target = Buffer_Get(buffer);
    target->Seek(kBufferSeekStart, 2);
    ASSERT_EQ(target->m_UsedSize, 0);
    const double id = Call("http_request", {S(server.Url("/data").c_str()), S("GET"), R(-1), R(buffer)});
    EXPECT_GE(id, 0);
    // Held while the request runs, so scripts cannot delete it.
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 1);
    ASSERT_TRUE(RunUntilEvents(1));
    ASSERT_EQ(g_events.size(), 1u);
    const SeenEvent& seen = g_events[0];
    const std::string body = "GET /data";
    EXPECT_EQ(seen.id, id);
    EXPECT_EQ(seen.keys, Sorted({"id", "url", "result", "http_status", "response_headers", "contentLength",
                                 "sizeDownloaded", "status"}));
    EXPECT_EQ(seen.resultReal, 2 + double(body.size()));
    EXPECT_EQ(seen.contentLength, double(body.size()));
    EXPECT_EQ(seen.sizeDownloaded, double(body.size()));
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(seen.httpStatus, 200);
    EXPECT_EQ(seen.headerKeys, kServedHeaderKeys);
    target = Buffer_Get(buffer);
    ASSERT_NE(target, nullptr);
    EXPECT_GE(target->m_Size, int32_t(2 + body.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target->m_pData) + 2, body.size()), body);
    EXPECT_EQ(target->m_Position, int32_t(2 + body.size()));
    EXPECT_EQ(target->m_InUse, 0);
    EXPECT_EQ(m_console.text.find("Decrementing"), std::string::npos);
}

TEST_F(HttpBuiltins, FixedBufferKeepsWhatFitsAndAnEmptyResponseLeavesThePosition)
{
    LoopbackServer server;
    const int32_t fixed = Buffer_Create(4, kBufferFixed, 1);
    const int32_t grow = Buffer_Create(4, kBufferGrow, 1);
    Buffer_Get(grow)->Seek(kBufferSeekStart, 3);
    const double longId = Call("http_request", {S(server.Url("/long").c_str()), S("GET"), R(-1), R(fixed)});
    const double emptyId = Call("http_request", {S(server.Url("/empty").c_str()), S("GET"), R(-1), R(grow)});
    ASSERT_TRUE(RunUntilEvents(2));
    ASSERT_EQ(g_events.size(), 2u);
    const SeenEvent* full = EventOf(longId);
    const SeenEvent* empty = EventOf(emptyId);
    ASSERT_TRUE(full != nullptr && empty != nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_Get(fixed)->m_pData), 4), "GET ");
    EXPECT_EQ(full->status, 0);
    EXPECT_EQ(empty->status, -1);
    EXPECT_EQ(empty->contentLength, 0);
    EXPECT_EQ(empty->resultReal, 3);
    EXPECT_EQ(Buffer_Get(grow)->m_Position, 3);
    EXPECT_EQ(Buffer_Get(fixed)->m_InUse, 0);
    EXPECT_EQ(Buffer_Get(grow)->m_InUse, 0);
}

TEST_F(HttpBuiltins, ReleasingAnUnheldBufferIsLoggedAndKeptAtZero)
{
    LoopbackServer server;
    const int32_t buffer = Buffer_Create(4, kBufferGrow, 1);
    Call("http_request", {S(server.Url("/x").c_str()), S("GET"), R(-1), R(buffer)});
    ASSERT_EQ(Buffer_Get(buffer)->m_InUse, 1);
    Buffer_Get(buffer)->m_InUse = 0;
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(Buffer_Get(buffer)->m_InUse, 0);
    EXPECT_NE(m_console.text.find("Decrementing buffer ref count to less than zero\n"), std::string::npos);
}

TEST_F(HttpBuiltins, RequestWithTextBodyMethodAndHeaderLines)
{
    LoopbackServer server;
    const int32_t headers = MakeMap({{"X-One", "1"}, {"Content-Type", "application/json"}});
    const double putId = Call("http_request", {S(server.Url("/echo").c_str()), S("PUT"), R(headers), S("{\"a\":1}")});
    // No map: no header lines of the script's own.
    const double deleteId = Call("http_request", {S(server.Url("/plain").c_str()), S("DELETE"), R(-1), R(-1)});
    ASSERT_TRUE(RunUntilEvents(2));
    const std::vector<LoopbackRequest> served = server.Requests();
    ASSERT_EQ(served.size(), 2u);
    const LoopbackRequest& put = served[0].method == "PUT" ? served[0] : served[1];
    const LoopbackRequest& plain = served[0].method == "PUT" ? served[1] : served[0];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.body, "{\"a\":1}");
    EXPECT_TRUE(HasLine(put, "X-One: 1"));
    EXPECT_TRUE(HasLine(put, "Content-Type: application/json"));
    EXPECT_EQ(plain.method, "DELETE");
    EXPECT_TRUE(plain.body.empty());
    EXPECT_FALSE(HasLine(plain, "X-One: 1"));
    ASSERT_EQ(g_events.size(), 2u);
    ASSERT_TRUE(EventOf(putId) != nullptr && EventOf(deleteId) != nullptr);
    EXPECT_EQ(EventOf(putId)->resultText, "{\"a\":1}");
    EXPECT_EQ(EventOf(deleteId)->resultText, "DELETE /plain");
    DsMap_Destroy(headers);
}

TEST_F(HttpBuiltins, CrossOriginRowsAreFixed)
{
    RValue text = GameCall("http_get_request_crossorigin", {});
    EXPECT_EQ(RValue_Kind(&text), kRValueString);
    EXPECT_STREQ(RValue_StringText(&text), "");
    RValue_DropRef(&text);
    RValue nothing = GameCall("http_set_request_crossorigin", {S("use-credentials")});
    EXPECT_EQ(RValue_Kind(&nothing), kRValueUndefined);
    text = GameCall("http_get_request_crossorigin", {});
    EXPECT_STREQ(RValue_StringText(&text), "");
    RValue_DropRef(&text);
}

TEST_F(HttpBuiltins, RowsAreInTheFamilyOrder)
{
    const struct
    {
        const char* name;
        int32_t count;
    } rows[] = {{"http_post_string", 2},
                {"http_get", 1},
                {"http_get_file", 2},
                {"http_request", 4},
                {"http_get_request_crossorigin", 0},
                {"http_set_request_crossorigin", 1}};
    ASSERT_EQ(Builtin_Count(), int32_t(std::size(rows)));
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, rows[id].name);
        EXPECT_EQ(entry->argumentCount, rows[id].count);
    }
}
} // namespace
