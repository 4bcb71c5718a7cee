// The TLS stream without a peer: the shared context and its users, a stream
// used before its connection is set up, OpenSSL's error lines printed
// through a console that throws, and a handshake that a silent peer lets
// expire on the network's clock.
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Networking/ClientSocketSupport.h"
#include "Files/Networking/NetTestSupport.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketSSLStream.h"
#include "support/CapturingConsole.h"

namespace
{
// Keeps every line but throws on OpenSSL's error lines (all but ours).
struct ThrowingConsole : CapturingConsole
{
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buffer[kConsoleBufferSize];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        text += buffer;
        if (std::string(buffer) != "Unable to create SSL_CTX.\n")
            throw std::runtime_error("console failed");
    }
};

SSL_CTX* FailingMaker()
{
    return SSL_CTX_new(nullptr); // null method: fails with an error queued
}

class WebSocketSSLStreamTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        Network_SetSSLContextMaker(nullptr);
        g_pConsole = m_savedConsole;
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};
} // namespace

TEST_F(WebSocketSSLStreamTest, StreamsShareOneContextFreedWithTheLast)
{
    EXPECT_EQ(0, Network_SSLContextUsers());
    auto first = std::unique_ptr<RawWebSocketClient::Stream>(Network_CreateSSLStream(nullptr, "localhost"));
    auto second = std::unique_ptr<RawWebSocketClient::Stream>(Network_CreateSSLStream(nullptr, "127.0.0.1"));
    EXPECT_EQ(2, Network_SSLContextUsers());
    first.reset();
    EXPECT_EQ(1, Network_SSLContextUsers());
    second.reset();
    EXPECT_EQ(0, Network_SSLContextUsers());
    EXPECT_EQ("", m_console.text);
}

TEST_F(WebSocketSSLStreamTest, StreamBeforeItsConnectionIsSetUp)
{
    auto stream = std::unique_ptr<RawWebSocketClient::Stream>(Network_CreateSSLStream(nullptr, "localhost"));
    char buffer[8];
    EXPECT_EQ(-1, stream->Read(buffer, sizeof(buffer)));
    EXPECT_EQ("RawWebSocketClientSSLStream::Read() called with null m_ssl - connection not ready?\n", m_console.text);
    EXPECT_FALSE(stream->HasData());
    EXPECT_EQ(-1, stream->Write("x", 1));
}

TEST_F(WebSocketSSLStreamTest, ContextFailureFailsTheConnectAndNothingThrowsThroughOpenSSL)
{
    Network_SetSSLContextMaker(FailingMaker);
    ThrowingConsole console;
    g_pConsole = &console;
    std::unique_ptr<RawWebSocketClient::Stream> stream;
    EXPECT_NO_THROW(stream.reset(Network_CreateSSLStream(nullptr, "localhost")));
    g_pConsole = &m_console;
    EXPECT_EQ(0u, console.text.find("Unable to create SSL_CTX.\n"));
    EXPECT_GT(console.text.size(), std::string("Unable to create SSL_CTX.\n").size()) << "error lines printed";
    EXPECT_EQ(0, Network_SSLContextUsers());
    EXPECT_EQ(kWebSocketStepFailed, stream->Connect());
    EXPECT_EQ(0u, ERR_peek_error()) << "the error queue was emptied";
}

namespace
{
class WebSocketSSLStreamClockTest : public NetTest
{
};
} // namespace

// A peer that never answers the TLS hello: the handshake stays under way
// while the network's clock stands still, however often it is stepped, and
// expires once the clock passes the connect time-out since its start.
TEST_F(WebSocketSSLStreamClockTest, TlsHandshakeWithASilentPeerExpiresOnTheNetworkClock)
{
    constexpr int kTimeoutMs = 300;
    ConnectSettingsScope settings(true, kTimeoutMs);
    NetTestClock clock;
    int ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    zkSocket* socket = NetTest_AddSocketAround(ends[0], eSocketType_wss);
    ASSERT_NE(socket, nullptr);
    std::unique_ptr<RawWebSocketClient::Stream> stream(Network_CreateSSLStream(socket, "localhost"));
    EXPECT_EQ(kWebSocketStepUnderWay, stream->Connect()); // set up
    for (int step = 0; step < 100; ++step)
        ASSERT_EQ(kWebSocketStepUnderWay, stream->Connect());
    clock.Advance(kTimeoutMs * 1000);
    EXPECT_EQ(kWebSocketStepUnderWay, stream->Connect()) << "the time-out itself is still in time";
    clock.Advance(1);
    EXPECT_EQ(kWebSocketStepFailed, stream->Connect());
    EXPECT_TRUE(Logged("Socket(" + std::to_string(socket->m_row) + "): SSL handshake expired (start="))
        << m_console.text;
    stream.reset();
    close(ends[1]);
}
