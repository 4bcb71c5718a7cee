// HTTP requests against a small server that the test runs on 127.0.0.1.
#include "Files/IO/Http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Files/Base/Console.h"
#include "tests/Files/IO/AsyncTestSupport.h"

namespace
{
constexpr int kPollSliceMs = 50;
constexpr int kReadTimeoutMs = 5000;
constexpr size_t kBigResponseBytes = 300000;
constexpr size_t kLongPostBytes = 200000;

struct ServedRequest
{
    std::string method;
    std::string path;
    std::vector<std::string> headerLines;
    std::string body;
};

// Serves one request per connection until stopped. Every response carries
// exactly the headers Content-Type, X-A, Content-Length and Connection.
class LoopbackServer
{
  public:
    LoopbackServer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listen, 16);
        socklen_t length = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~LoopbackServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<ServedRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

  private:
    void Run()
    {
        while (!m_stop)
        {
            pollfd entry{m_listen, POLLIN, 0};
            if (poll(&entry, 1, kPollSliceMs) <= 0)
                continue;
            int connection = accept(m_listen, nullptr, nullptr);
            if (connection < 0)
                continue;
            Serve(connection);
            close(connection);
        }
    }
    static bool ReadMore(int connection, std::string& data)
    {
        pollfd entry{connection, POLLIN, 0};
        if (poll(&entry, 1, kReadTimeoutMs) <= 0)
            return false;
        char chunk[4096];
        ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return false;
        data.append(chunk, static_cast<size_t>(got));
        return true;
    }
    static void SendAll(int connection, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    void Serve(int connection)
    {
        std::string data;
        size_t headerEnd;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(connection, data))
                return;
        ServedRequest request;
        std::string head = data.substr(0, headerEnd);
        size_t contentLength = 0;
        bool expectContinue = false;
        size_t lineStart = 0;
        for (bool first = true; lineStart <= head.size(); first = false)
        {
            size_t lineEnd = head.find("\r\n", lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = head.size();
            std::string line = head.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 2;
            if (first)
            {
                size_t space = line.find(' ');
                request.method = line.substr(0, space);
                request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
                continue;
            }
            request.headerLines.push_back(line);
            if (line.rfind("Content-Length: ", 0) == 0)
                contentLength = std::stoul(line.substr(16));
            if (line == "Expect: 100-continue")
                expectContinue = true;
        }
        if (expectContinue)
            SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < contentLength)
            if (!ReadMore(connection, request.body))
                break;
        std::string body = request.path == "/big" ? std::string(kBigResponseBytes, 'b') : request.method + " " + request.path;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<ServedRequest> m_requests;
};

// A port on 127.0.0.1 on which nothing listens.
int ClosedPort()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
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
    std::vector<ServedRequest> served = server.Requests();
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
    std::vector<ServedRequest> served = server.Requests();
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
    std::vector<ServedRequest> served = server.Requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].body, std::string(bytes, 4));
}
} // namespace
