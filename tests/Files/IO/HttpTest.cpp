// HTTP requests against a small server that the test runs on 127.0.0.1.
#include "Files/IO/Http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <new>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Files/Base/Console.h"
#include "support/CapturingConsole.h"
#include "support/FailingAllocations.h"
#include "support/LoopbackHttpServer.h"
#include "support/StalledHttpServer.h"
#include "tests/Files/IO/AsyncTestSupport.h"

namespace
{
constexpr size_t kBigResponseBytes = 300000;
constexpr size_t kHugeResponseBytes = 8000000;
// Past the buffer's second growth and short of its third, which asks for
// kFailedGrowthBytes; the server's own copies of the body stay below that.
constexpr size_t kGrowResponseBytes = 600000;
constexpr size_t kFailedGrowthBytes = size_t(kHttpBufferSize) << 3;
constexpr size_t kLongPostBytes = 200000;
constexpr int kSettleFrames = 5;
// Frames a test may run while it waits for transfers; with a pause after each
// this is far more time than any transfer of these tests needs.
constexpr int kMaxPumpFrames = 30000;
constexpr auto kPumpPause = std::chrono::milliseconds(1);
// Deadlines a test can wait out, each shortened alone so that a request is
// ended by the deadline meant for it: libcurl counts the low-speed window in
// whole seconds, so one (the few bytes of a half answer stay far below the
// rate), and a connect timeout of a tenth of a second.
constexpr HttpLimits kStallLimits{kHttpConnectTimeoutMs, 1000, 1};
constexpr HttpLimits kConnectLimits{100, kHttpLowSpeedBytesPerSecond, kHttpLowSpeedSeconds};
// Deadlines no test outlasts: a request to a silent host stalls to the end.
constexpr HttpLimits kNeverEndingLimits{kHttpConnectTimeoutMs, kHttpLowSpeedBytesPerSecond, 3600};
// Requests to one silent host: more than every place there is.
constexpr int kStalledRequests = 200;
static_assert(kStalledRequests > kHttpMaxInFlight);

// "/big", "/huge" and "/grow" answer with that many bytes, any other path
// with "<method> <path>".
LoopbackReply EchoRequestLine(const LoopbackRequest& request)
{
    if (request.path == "/big")
        return {200, std::string(kBigResponseBytes, 'b')};
    if (request.path == "/huge")
        return {200, std::string(kHugeResponseBytes, 'h')};
    if (request.path == "/grow")
        return {200, std::string(kGrowResponseBytes, 'g')};
    return {200, request.method + " " + request.path};
}

// The loopback server answering with EchoRequestLine.
class LoopbackServer : public LoopbackHttpServer
{
  public:
    LoopbackServer() : LoopbackHttpServer(EchoRequestLine) {}
};

int ClosedPort()
{
    return LoopbackHttp_ClosedPort();
}

class ConsoleCapture
{
  public:
    ConsoleCapture() : m_saved(g_pConsole) { g_pConsole = &m_console; }
    ~ConsoleCapture() { g_pConsole = m_saved; }
    std::string Text() { return m_console.Text(); }

  private:
    tagIConsole* m_saved;
    CapturingConsole m_console;
};

size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The sizes named by "Growing http buffer to %d bytes" lines, in order.
std::vector<long> GrowthSizes(const std::string& text)
{
    std::vector<long> sizes;
    const std::string prefix = "Growing http buffer to ";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        sizes.push_back(std::stol(text.substr(at + prefix.size())));
    return sizes;
}

struct HttpResult
{
    int32_t id;
    int32_t httpStatus;
    std::string body;
    std::vector<std::string> headerKeys;
};

std::vector<HttpResult> g_results;

int RecordResult(HTTP_REQ_CONTEXT* context, void* /*user*/, int* outMapId)
{
    HttpResult result{
        context->m_id, context->m_httpStatus,
        std::string(reinterpret_cast<const char*>(context->m_pBuffer), static_cast<size_t>(context->m_received)),
        AsyncTest_MapKeys(context->m_resultMap)};
    g_results.push_back(result);
    *outMapId = kAsyncNoMap;
    return kAsyncEventHttp;
}

class HttpTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        g_results.clear();
    }
    void TearDown() override
    {
        // Whatever is left is finished and swept so no request outlives the test.
        Http_Shutdown();
        Http_SetLimits(kHttpDefaultLimits);
        for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
            context->m_status.store(kAsyncStatusComplete);
        Async_ProcessRequests();
        g_results.clear();
    }
    // Frames (the poll, then the pass) until `done` holds, at most
    // kMaxPumpFrames of them, each followed by a short pause for the transfers
    // to move; true when `done` held. How long it took decides nothing.
    template <typename Done> static bool PumpUntil(Done done)
    {
        for (int frame = 0; frame < kMaxPumpFrames; ++frame)
        {
            if (done())
                return true;
            Http_Poll();
            Async_ProcessRequests();
            std::this_thread::sleep_for(kPumpPause);
        }
        return done();
    }
    // The result of request `id`, or null.
    static const HttpResult* ResultOf(int32_t id)
    {
        for (const HttpResult& result : g_results)
            if (result.id == id)
                return &result;
        return nullptr;
    }
    // Runs frames (poll, then the pass) until `count` results are in.
    static bool RunFramesUntil(size_t count)
    {
        return PumpUntil([count] { return g_results.size() >= count; });
    }
};

TEST_F(HttpTest, RequestsBeyondTheHostsShareWaitAndEveryOneIsServed)
{
    LoopbackServer server;
    const int32_t firstId = Async_NextRequestId();
    std::vector<HTTP_REQ_CONTEXT_LINUX*> made;
    for (int i = 0; i < kHttpMaxPerHost; ++i)
        made.push_back(Http_Get(server.Url("/" + std::to_string(i)).c_str(), RecordResult, nullptr, nullptr));
    // Two more than run at once to one host: the first carries a body, the
    // second none.
    made.push_back(Http_Post(server.Url("/post").c_str(), "payload", RecordResult, nullptr, nullptr));
    made.push_back(
        Http_Request(server.Url("/put").c_str(), "PUT", nullptr, nullptr, RecordResult, nullptr, nullptr, 0));
    ASSERT_EQ(std::count(made.begin(), made.end(), nullptr), 0);
    for (int i = 0; i < kHttpMaxPerHost; ++i)
        EXPECT_EQ(made[size_t(i)]->m_status.load(), kAsyncStatusInProgress) << i;
    HTTP_REQ_CONTEXT_LINUX* post = made[kHttpMaxPerHost];
    HTTP_REQ_CONTEXT_LINUX* put = made[kHttpMaxPerHost + 1];
    EXPECT_EQ(post->m_status.load(), kAsyncStatusQueuedWithBody);
    EXPECT_EQ(put->m_status.load(), kAsyncStatusQueuedNoBody);
    EXPECT_EQ(Http_InFlightCount(), kHttpMaxPerHost);
    EXPECT_EQ(Async_ListHead(), put);

    // The waiting requests start oldest first: the later one never runs while
    // the earlier still waits. (A context is gone once its result is in.)
    const size_t total = made.size();
    const int32_t postId = post->m_id;
    const int32_t putId = put->m_id;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (ResultOf(postId) == nullptr)
            {
                const bool postWaits = post->m_status.load() == kAsyncStatusQueuedWithBody;
                const bool putRuns = ResultOf(putId) != nullptr || put->m_status.load() != kAsyncStatusQueuedNoBody;
                EXPECT_FALSE(postWaits && putRuns);
            }
            return g_results.size() == total;
        }));
    // One result each, and no more once everything is done.
    for (int frame = 0; frame < kSettleFrames; ++frame)
    {
        Http_Poll();
        Async_ProcessRequests();
    }
    ASSERT_EQ(g_results.size(), total);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_FALSE(Http_InFlight());

    std::vector<HttpResult> results = g_results;
    std::sort(results.begin(), results.end(), [](const HttpResult& a, const HttpResult& b) { return a.id < b.id; });
    for (size_t i = 0; i < total; ++i)
    {
        SCOPED_TRACE(i);
        const std::string expectedBody = i < size_t(kHttpMaxPerHost)    ? "GET /" + std::to_string(i)
                                         : i == size_t(kHttpMaxPerHost) ? "POST /post"
                                                                        : "PUT /put";
        EXPECT_EQ(results[i].id, firstId + int32_t(i));
        EXPECT_EQ(results[i].httpStatus, 200);
        EXPECT_EQ(results[i].body, expectedBody);
        std::vector<std::string> keys = results[i].headerKeys;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"Connection", "Content-Length", "Content-Type", "X-A"}));
    }
    std::vector<LoopbackRequest> served = server.Requests();
    ASSERT_EQ(served.size(), total);
    const auto servedPost = std::find_if(served.begin(), served.end(),
                                         [](const LoopbackRequest& request) { return request.path == "/post"; });
    ASSERT_NE(servedPost, served.end());
    EXPECT_EQ(servedPost->body, "payload");
    EXPECT_EQ(std::count_if(served.begin(), served.end(),
                            [](const LoopbackRequest& request) { return request.method == "PUT"; }),
              1);
}

TEST_F(HttpTest, UnreachablePortGivesFailedResult)
{
    std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    ASSERT_NE(Http_Get(url.c_str(), RecordResult, nullptr, nullptr), nullptr);
    ASSERT_TRUE(RunFramesUntil(1));
    EXPECT_EQ(g_results[0].httpStatus, 0);
    EXPECT_TRUE(g_results[0].body.empty());
    EXPECT_TRUE(g_results[0].headerKeys.empty());
    EXPECT_FALSE(Http_InFlight());
}

TEST_F(HttpTest, SilentServerDoesNotBlockTheFrame)
{
    // A socket that listens but never answers: the connection is made and the
    // reply never comes.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    socklen_t length = sizeof(address);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    HTTP_REQ_CONTEXT_LINUX* context = Http_Get(url.c_str(), RecordResult, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    // A poll that waited for the answer would never come back.
    for (int frame = 0; frame < 20; ++frame)
    {
        Http_Poll();
        Async_ProcessRequests();
    }
    EXPECT_TRUE(Http_InFlight());
    EXPECT_TRUE(g_results.empty());
    // Shutting down drops the transfer; the context is then completed and freed.
    Http_Shutdown();
    EXPECT_FALSE(Http_InFlight());
    context->m_status.store(kAsyncStatusComplete);
    Async_ProcessRequests();
    EXPECT_EQ(g_results.size(), 1u);
    EXPECT_EQ(Async_ListHead(), nullptr);
    close(silent);
}

TEST_F(HttpTest, OnlyHttpAndHttpsUrlsMakeRequests)
{
    int32_t idBefore = Async_NextRequestId();
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "127.0.0.1/", "", "HTTPX://a"})
    {
        SCOPED_TRACE(url);
        EXPECT_EQ(Http_Get(url, RecordResult, nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(Http_Get(nullptr, RecordResult, nullptr, nullptr), nullptr);
    EXPECT_EQ(Async_NextRequestId(), idBefore);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_TRUE(Http_IsAcceptedUrl("http://x"));
    EXPECT_TRUE(Http_IsAcceptedUrl("https://x"));
}

TEST_F(HttpTest, LargeResponseArrivesWholeAndGrowthIsLoggedWhileInUse)
{
    LoopbackServer server;
    for (uint8_t inUse : {uint8_t{1}, uint8_t{0}})
    {
        SCOPED_TRACE(static_cast<int>(inUse));
        g_results.clear();
        g_HttpInUse.store(inUse);
        ConsoleCapture capture;
        ASSERT_NE(Http_Get(server.Url("/big").c_str(), RecordResult, nullptr, nullptr), nullptr);
        ASSERT_TRUE(RunFramesUntil(1));
        g_HttpInUse.store(0);
        EXPECT_EQ(g_results[0].httpStatus, 200);
        EXPECT_EQ(g_results[0].body, std::string(kBigResponseBytes, 'b'));
        std::vector<long> sizes = GrowthSizes(capture.Text());
        if (inUse == 0)
        {
            EXPECT_TRUE(sizes.empty());
            continue;
        }
        // Each growth is one line; sizes rise, and the last one held the rest.
        ASSERT_FALSE(sizes.empty());
        EXPECT_GT(sizes.front(), 2L * kHttpBufferSize - 1);
        for (size_t i = 1; i < sizes.size(); ++i)
            EXPECT_GT(sizes[i], sizes[i - 1]);
        EXPECT_GT(sizes.back(), static_cast<long>(kBigResponseBytes));
    }
}

TEST_F(HttpTest, LongPostBodyAndHeaderLinesAreSent)
{
    LoopbackServer server;
    std::string body(kLongPostBytes, 'p');
    ASSERT_NE(Http_Request(server.Url("/p").c_str(), "POST", "X-One: 1\r\nX-Two: 2\r\n", body.c_str(), RecordResult,
                           nullptr, nullptr, -1),
              nullptr);
    ASSERT_TRUE(RunFramesUntil(1));
    std::vector<LoopbackRequest> served = server.Requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].body, body);
    const std::vector<std::string>& lines = served[0].headerLines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X-One: 1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X-Two: 2"), lines.end());
}

TEST_F(HttpTest, BinaryBodyWithLengthIsSentExactly)
{
    LoopbackServer server;
    const char bytes[] = {'a', '\0', 'b', '\0'};
    ASSERT_NE(Http_Request(server.Url("/bin").c_str(), "POST", nullptr, bytes, RecordResult, nullptr, nullptr, 4),
              nullptr);
    ASSERT_TRUE(RunFramesUntil(1));
    std::vector<LoopbackRequest> served = server.Requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].body, std::string(bytes, 4));
}

// One host that accepts and never answers is sent more requests than there
// are places in all. It holds only its own share; a request to another host
// starts at once beside them and is answered in full while they stall.
TEST_F(HttpTest, AHostThatNeverAnswersDelaysOnlyItsOwnRequests)
{
    Http_SetLimits(kNeverEndingLimits);
    StalledHttpServer silent;
    LoopbackServer server;
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(server.Listening());
    std::vector<HTTP_REQ_CONTEXT_LINUX*> stalled;
    for (int i = 0; i < kStalledRequests; ++i)
        stalled.push_back(Http_Get(silent.Url("/" + std::to_string(i)).c_str(), RecordResult, nullptr, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return silent.Accepted() >= kHttpMaxPerHost; }));

    // Later requests, one after another, each answered while those wait.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        g_results.clear();
        HTTP_REQ_CONTEXT_LINUX* later = Http_Get(server.Url("/later").c_str(), RecordResult, nullptr, nullptr);
        ASSERT_NE(later, nullptr);
        ASSERT_EQ(later->m_status.load(), kAsyncStatusInProgress);
        const int32_t laterId = later->m_id;
        ASSERT_TRUE(PumpUntil([] { return !g_results.empty(); }));
        ASSERT_EQ(g_results.size(), 1u);
        EXPECT_EQ(g_results[0].id, laterId);
        EXPECT_EQ(g_results[0].httpStatus, 200);
        EXPECT_EQ(g_results[0].body, "GET /later");
        EXPECT_EQ(Http_InFlightCount(), kHttpMaxPerHost);
    }
    // The stalled host's first requests run, the rest wait their turn.
    EXPECT_EQ(silent.Accepted(), kHttpMaxPerHost);
    for (size_t i = 0; i < stalled.size(); ++i)
        EXPECT_EQ(stalled[i]->m_status.load(),
                  i < size_t(kHttpMaxPerHost) ? kAsyncStatusInProgress : kAsyncStatusQueuedNoBody)
            << i;
}

// Every place is taken by hosts that never answer. When one of them goes,
// its places go to the oldest waiting requests whose hosts have room: an
// older request to a host that still has its share is passed over.
TEST_F(HttpTest, AFreedPlaceGoesToTheOldestRequestWhoseHostHasRoom)
{
    Http_SetLimits(kNeverEndingLimits);
    std::vector<std::unique_ptr<StalledHttpServer>> hosts;
    for (int host = 0; host < kHttpMaxInFlight / kHttpMaxPerHost; ++host)
    {
        hosts.push_back(std::make_unique<StalledHttpServer>());
        ASSERT_TRUE(hosts.back()->Listening());
        for (int i = 0; i < kHttpMaxPerHost; ++i)
            ASSERT_NE(Http_Get(hosts.back()->Url("/").c_str(), RecordResult, nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(Http_InFlightCount(), kHttpMaxInFlight);
    LoopbackServer server;
    HTTP_REQ_CONTEXT_LINUX* toFullHost = Http_Get(hosts[0]->Url("/more").c_str(), RecordResult, nullptr, nullptr);
    HTTP_REQ_CONTEXT_LINUX* later = Http_Get(server.Url("/later").c_str(), RecordResult, nullptr, nullptr);
    ASSERT_NE(toFullHost, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(toFullHost->m_status.load(), kAsyncStatusQueuedNoBody);
    EXPECT_EQ(later->m_status.load(), kAsyncStatusQueuedNoBody);
    const int32_t laterId = later->m_id;
    ASSERT_TRUE(PumpUntil([&] { return hosts.back()->Accepted() == kHttpMaxPerHost; }));

    // The last host closes its connections: its transfers fail.
    hosts.pop_back();
    ASSERT_TRUE(PumpUntil([&] { return ResultOf(laterId) != nullptr; }));
    EXPECT_EQ(ResultOf(laterId)->httpStatus, 200);
    EXPECT_EQ(ResultOf(laterId)->body, "GET /later");
    EXPECT_EQ(std::count_if(g_results.begin(), g_results.end(), [](const HttpResult& r) { return r.httpStatus == 0; }),
              kHttpMaxPerHost);
    EXPECT_EQ(toFullHost->m_status.load(), kAsyncStatusQueuedNoBody);
    EXPECT_EQ(Http_InFlightCount(), kHttpMaxInFlight - kHttpMaxPerHost);
}

TEST_F(HttpTest, TheHostKeyIsTheLowerCaseHostAndThePortLibcurlConnectsTo)
{
    const struct
    {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://Example.COM/a", "example.com:80"},
        {"https://example.com", "example.com:443"},
        {"http://user:secret@127.0.0.1:8080/p?q=1#f", "127.0.0.1:8080"},
        {"https://[::1]:81/", "[::1]:81"},
        {"http://", ""},
    };
    for (const auto& c : cases)
    {
        char* key = Http_HostKey(c.url);
        EXPECT_STREQ(key, c.key) << c.url;
        ZK_FREE(key);
    }
}

TEST_F(HttpTest, StalledRequestsEndAsFailedRequestsDo)
{
    StalledHttpServer silent;
    StalledHttpServer half("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nX-A: 1\r\n\r\nhalf");
    FullHttpListener full;
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(half.Listening());
    ASSERT_TRUE(full.Listening());
    ConsoleCapture capture;
    const struct
    {
        std::string url;
        HttpLimits limits;
        std::string body;
        std::vector<std::string> headerKeys;
    } cases[] = {
        // A refused connection: the failure every stall must end as.
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", kHttpDefaultLimits, "", {}},
        // Connected, never answered: the low-speed limit ends it.
        {silent.Url("/"), kStallLimits, "", {}},
        // Half answered, then nothing: the body is what came.
        {half.Url("/"), kStallLimits, "half", {"Content-Length", "X-A"}},
        // Never connected: the connect timeout ends it.
        {full.Url("/"), kConnectLimits, "", {}},
    };
    std::vector<int32_t> ids;
    for (const auto& c : cases)
    {
        Http_SetLimits(c.limits);
        HTTP_REQ_CONTEXT_LINUX* context = Http_Get(c.url.c_str(), RecordResult, nullptr, nullptr);
        ASSERT_NE(context, nullptr);
        ids.push_back(context->m_id);
    }
    ASSERT_TRUE(PumpUntil([&] { return g_results.size() == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].url);
        const HttpResult* result = ResultOf(ids[i]);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->httpStatus, 0);
        EXPECT_EQ(result->body, cases[i].body);
        std::vector<std::string> keys = result->headerKeys;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, cases[i].headerKeys);
    }
    EXPECT_FALSE(Http_InFlight());
    EXPECT_EQ(Async_ListHead(), nullptr);
    // Each failure is logged with libcurl's words, and the multi handle goes.
    const std::string text = capture.Text();
    EXPECT_EQ(CountOf(text, "Http Error: "), std::size(cases)) << text;
    EXPECT_NE(text.find("done 1\n"), std::string::npos);
}

TEST_F(HttpTest, ALargeBodyArrivesWholeWithTheBufferGrowingGeometrically)
{
    LoopbackServer server;
    g_HttpInUse.store(1);
    ConsoleCapture capture;
    ASSERT_NE(Http_Get(server.Url("/huge").c_str(), RecordResult, nullptr, nullptr), nullptr);
    ASSERT_TRUE(PumpUntil([] { return !g_results.empty(); }));
    g_HttpInUse.store(0);
    EXPECT_EQ(g_results[0].httpStatus, 200);
    ASSERT_EQ(g_results[0].body.size(), kHugeResponseBytes);
    EXPECT_EQ(g_results[0].body, std::string(kHugeResponseBytes, 'h'));

    // One line per growth, each at least doubling: the received bytes are
    // copied once per growth, so about as many bytes in all as the body holds,
    // and a growth of a fixed step would have taken some sixty lines.
    const std::vector<long> sizes = GrowthSizes(capture.Text());
    size_t doublings = 0;
    for (size_t size = kHttpBufferSize; size <= kHugeResponseBytes; size *= kHttpBufferGrowthFactor)
        ++doublings;
    ASSERT_FALSE(sizes.empty());
    EXPECT_LE(sizes.size(), doublings);
    EXPECT_GE(sizes.front(), long(kHttpBufferGrowthFactor) * kHttpBufferSize);
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_GE(sizes[i], kHttpBufferGrowthFactor * sizes[i - 1]) << i;
    EXPECT_GT(sizes.back(), long(kHugeResponseBytes));
}

void ThrowOnFailure(const char* /*text*/, int /*code*/)
{
    throw std::bad_alloc();
}

TEST_F(HttpTest, AGrowthThatFailsEndsItsTransferAndTheNextOneRuns)
{
    LoopbackServer server;
    ConsoleCapture capture;
    const MemoryFailureCallback saved = MemoryManager_GetFailureCallback();
    MemoryManager_SetFailureCallback(ThrowOnFailure);
    {
        // The failure callback throws inside libcurl's body callback: the
        // transfer ends as a failed one and nothing unwinds through libcurl.
        FailingAllocations failing(kFailedGrowthBytes);
        ASSERT_NE(Http_Get(server.Url("/grow").c_str(), RecordResult, nullptr, nullptr), nullptr);
        ASSERT_TRUE(PumpUntil([] { return !g_results.empty(); }));
    }
    MemoryManager_SetFailureCallback(saved);
    EXPECT_EQ(g_results[0].httpStatus, 0);
    EXPECT_LT(g_results[0].body.size(), kFailedGrowthBytes);
    EXPECT_GE(g_results[0].body.size(), kFailedGrowthBytes / 4);
    EXPECT_EQ(g_results[0].body, std::string(g_results[0].body.size(), 'g'));
    EXPECT_EQ(CountOf(capture.Text(), "Http Error: "), 1u);

    ASSERT_NE(Http_Get(server.Url("/after").c_str(), RecordResult, nullptr, nullptr), nullptr);
    ASSERT_TRUE(PumpUntil([] { return g_results.size() == 2; }));
    EXPECT_EQ(g_results[1].httpStatus, 200);
    EXPECT_EQ(g_results[1].body, "GET /after");
}
} // namespace
