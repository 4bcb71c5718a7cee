// HTTP requests against a small server that the test runs on 127.0.0.1.
#include "Files/IO/Http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Files/Base/Console.h"
#include "support/LoopbackHttpServer.h"
#include "tests/Files/IO/AsyncTestSupport.h"

namespace
{
constexpr size_t kBigResponseBytes = 300000;
constexpr size_t kLongPostBytes = 200000;

// "/big" answers with kBigResponseBytes bytes, any other path with
// "<method> <path>".
LoopbackReply EchoRequestLine(const LoopbackRequest& request)
{
    if (request.path == "/big")
        return {200, std::string(kBigResponseBytes, 'b')};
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

// Collects log text while it is installed as the console.
struct CaptureConsole : tagIConsole
{
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[kConsoleBufferSize];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        std::lock_guard<std::mutex> lock(mutex);
        text += line;
    }
    std::mutex mutex;
    std::string text;
};

class ConsoleCapture
{
  public:
    ConsoleCapture() : m_saved(g_pConsole) { g_pConsole = &m_console; }
    ~ConsoleCapture() { g_pConsole = m_saved; }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_console.mutex);
        return m_console.text;
    }

  private:
    tagIConsole* m_saved;
    CaptureConsole m_console;
};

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
    HttpResult result{context->m_id, context->m_httpStatus,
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
        Http_Shutdown();
        g_results.clear();
    }
    // Runs frames (poll, then the pass) until `count` results are in or a
    // generous deadline passes.
    static bool RunFramesUntil(size_t count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (g_results.size() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Http_Poll();
            Async_ProcessRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(HttpTest, ThreeRequestsInOneFrameAreServedInCallOrder)
{
    LoopbackServer server;
    int32_t firstId = Async_NextRequestId();
    HTTP_REQ_CONTEXT_LINUX* a = Http_Get(server.Url("/a").c_str(), RecordResult, nullptr, nullptr);
    HTTP_REQ_CONTEXT_LINUX* b = Http_Post(server.Url("/b").c_str(), "payload", RecordResult, nullptr, nullptr);
    HTTP_REQ_CONTEXT_LINUX* c =
        Http_Request(server.Url("/c").c_str(), "PUT", nullptr, nullptr, RecordResult, nullptr, nullptr, 0);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    // The first runs at once; the others wait, marked by whether they carry a body.
    EXPECT_EQ(a->m_status.load(), kAsyncStatusInProgress);
    EXPECT_EQ(b->m_status.load(), kAsyncStatusQueuedWithBody);
    EXPECT_EQ(c->m_status.load(), kAsyncStatusQueuedNoBody);
    EXPECT_EQ(Async_ListHead(), c);
    ASSERT_TRUE(RunFramesUntil(3));
    // One result each, and no more once everything is done.
    for (int frame = 0; frame < 5; ++frame)
    {
        Http_Poll();
        Async_ProcessRequests();
    }
    ASSERT_EQ(g_results.size(), 3u);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_FALSE(Http_InFlight());

    const char* expectedBodies[] = {"GET /a", "POST /b", "PUT /c"};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_results[i].id, firstId + i);
        EXPECT_EQ(g_results[i].httpStatus, 200);
        EXPECT_EQ(g_results[i].body, expectedBodies[i]);
        std::vector<std::string> keys = g_results[i].headerKeys;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"Connection", "Content-Length", "Content-Type", "X-A"}));
    }
    std::vector<LoopbackRequest> served = server.Requests();
    ASSERT_EQ(served.size(), 3u);
    EXPECT_EQ(served[0].path, "/a");
    EXPECT_EQ(served[1].path, "/b");
    EXPECT_EQ(served[1].body, "payload");
    EXPECT_EQ(served[2].method, "PUT");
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
} // namespace
