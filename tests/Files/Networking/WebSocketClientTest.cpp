// The WebSocket client against python peers: plain and TLS streams on real
// sockets, the answers a server can give to the upgrade, keep-alive pings,
// closes, certificate checks, and whole connects through ConnectWrap and the
// per-frame update.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientSocketSupport.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketSSLStream.h"
#include "NetTestSupport.h"
#include "WebSocketClientPeer.h"

namespace
{
// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv
{
  public:
    // Keeps the pointer to the name rather than a copy, so the name must outlive the scope; the
    // callers here pass literals.
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv runs, because the pointer getenv returned may no
        // longer hold it afterwards.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // An empty m_old means the variable did not exist, which is put back by unsetting it, not
        // by setting it to an empty text.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// One message as ReceiveMessage hands it out. The equality lets whole vectors be compared, so
// count, order, kind and bytes are checked at once.
struct Received
{
    bool text;
    std::string payload;
    bool operator==(const Received& other) const { return text == other.text && payload == other.payload; }
};

class WebSocketClientPeerTest : public NetTest
{
  protected:
    // Runs once for the suite. The directory has to exist before the peer starts, as the peer
    // writes its keys and certificates there. It prints its ready line after the trust and port
    // lines.
    static void SetUpTestSuite()
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/zk-wsclient-XXXXXX";
        s_dir = mkdtemp(pattern) != nullptr ? pattern : "";
        s_peer = new PythonPeer(kWebSocketClientPeerCode, {s_dir});
        s_peer->WaitReady();
    }
    static void TearDownTestSuite()
    {
        // The peer goes first, then the directory it works in. The error_code overload keeps a
        // failed removal from throwing.
        delete s_peer;
        s_peer = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(s_dir, ignored);
    }
    void TearDown() override
    {
        // Without this the socket would live until the fixture object is destroyed, which is after
        // the base class has torn down.
        m_socket.reset();
        NetTest::TearDown();
    }

    static int Port(const std::string& server)
    {
        // The peer binds to port 0 and prints what the system chose, as in "port ws 40123", of
        // which "40123" is converted here. The space after the name matters: "port ws" alone would
        // also begin the line for wssA. No line gives -1.
        const std::string rest = s_peer->WaitForLine("port " + server + " ");
        return rest.empty() ? -1 : std::stoi(rest);
    }
    static std::string TrustFile() { return s_peer->WaitForLine("trust "); }

    // A client socket of the type connected by hand to 127.0.0.1 and given
    // a WebSocket client for the URL: the stage ConnectWrap reaches after TCP.
    RawWebSocketClient* Client(int type, const std::string& url, int port)
    {
        // Replaces, and so destroys, the socket of an earlier call; a client pointer returned by
        // that call must not be used any more.
        m_socket = std::make_unique<zkSocket>(type);
        // The row is what log lines carry, hence the "Socket(7): " that the TLS tests look for.
        m_socket->m_row = 7;
        m_socket->m_pURL = new WebSocketURL(RawWebSocketClient::ParseURL(url.c_str(), type == eSocketType_wss));
        EXPECT_EQ(0, m_socket->Connect("127.0.0.1", port));
        m_socket->CreateWebSocketClient();
        EXPECT_TRUE(m_socket->m_webSocketPending);
        return m_socket->m_pWebSocketClient;
    }
    // Steps the client until its handshake ends (bounded).
    static int Handshake(RawWebSocketClient* client)
    {
        // If the bound runs out, this is still the under-way value, which matches neither the open
        // nor the failed result a test expects.
        int result = kWebSocketStepUnderWay;
        FramesUntil([&] { return (result = client->Step()) != kWebSocketStepUnderWay; });
        return result;
    }
    // Receives until `count` messages came or the client closed (bounded).
    static std::vector<Received> Receive(RawWebSocketClient* client, size_t count)
    {
        std::vector<Received> messages;
        FramesUntil(
            [&]
            {
                const uint8_t* data = nullptr;
                int length = 0;
                bool text = false;
                // Drains all that is ready before looking at the count or the close, so messages
                // that arrived together with a close are still returned. The result can therefore
                // hold more than `count` messages, or fewer if the client closed. The explicit
                // length keeps zero bytes in the payload.
                while (client->ReceiveMessage(&data, &length, &text))
                    messages.push_back({text, std::string(reinterpret_cast<const char*>(data), length)});
                return messages.size() >= count || client->IsClosed();
            });
        return messages;
    }
    // Sends a text, a binary with zero bytes and a large binary, and checks
    // that the echo brings them back in order.
    static void ExpectEcho(RawWebSocketClient* client)
    {
        // The explicit 3 is needed because the literal starts with a zero byte. 70000 is above
        // 65535, so that frame needs the 64-bit length form, while the two short ones fit the
        // 7-bit form.
        const std::vector<Received> sent = {
            {true, "hello"}, {false, std::string("\0\1\2", 3)}, {false, std::string(70000, 'E')}};
        // All three are sent before anything is read, so the echoes can pile up and must still
        // come out whole and in order.
        for (const Received& m : sent)
            EXPECT_TRUE(client->SendMessage(m.payload.data(), static_cast<int>(m.payload.size()), m.text));
        EXPECT_EQ(sent, Receive(client, sent.size()));
    }

    static PythonPeer* s_peer;
    static std::string s_dir;
    std::unique_ptr<zkSocket> m_socket;
};

PythonPeer* WebSocketClientPeerTest::s_peer = nullptr;
std::string WebSocketClientPeerTest::s_dir;

SSL_CTX* FailingContextMaker()
{
    return SSL_CTX_new(nullptr); // fails, leaving an error on OpenSSL's queue
}
} // namespace

TEST_F(WebSocketClientPeerTest, PlainStreamSendsAndReceivesTextAndBinary)
{
    const int port = Port("ws");
    RawWebSocketClient* client = Client(eSocketType_ws, "ws://127.0.0.1/echo", port);
    ASSERT_EQ(kWebSocketStepOpen, Handshake(client));
    ExpectEcho(client);
}

TEST_F(WebSocketClientPeerTest, FrameBytesInTheReadOfThe101AreKept)
{
    RawWebSocketClient* client = Client(eSocketType_ws, "ws://127.0.0.1/framebehind", Port("raw"));
    ASSERT_EQ(kWebSocketStepOpen, Handshake(client));
    // The peer sends nothing after that single write, so frame bytes dropped along with the HTTP
    // answer would never come again and Receive would run to its bound.
    EXPECT_EQ((std::vector<Received>{{true, "first"}, {false, "\x05\x06"}}), Receive(client, 2));
}

TEST_F(WebSocketClientPeerTest, UpgradeAnswersThatFail)
{
    // In turn: a status other than 101, an accept value hashed from the key "x" instead of the key
    // sent, and a 101 with no accept header at all.
    for (const char* path : {"/status200", "/badaccept", "/noaccept"})
    {
        SCOPED_TRACE(path);
        RawWebSocketClient* client = Client(eSocketType_ws, std::string("ws://127.0.0.1") + path, Port("raw"));
        EXPECT_EQ(kWebSocketStepFailed, Handshake(client));
    }
}

TEST_F(WebSocketClientPeerTest, KeepAlivePingsAreAnsweredForThreeSeconds)
{
    RawWebSocketClient* client = Client(eSocketType_ws, "ws://127.0.0.1/keepalive", Port("ws"));
    ASSERT_EQ(kWebSocketStepOpen, Handshake(client));
    // The peer pings every 0.2 s and gives up 0.5 s after an unanswered ping, so without pongs the
    // connection would be lost well before "alive" is sent at 3 s. Only the ReceiveMessage calls
    // inside Receive run the client meanwhile.
    EXPECT_EQ((std::vector<Received>{{true, "alive"}}), Receive(client, 1));
    s_peer->WaitForLine("keepalive ok");
    EXPECT_FALSE(s_peer->HasLine("lost /keepalive")) << s_peer->Output();
    EXPECT_FALSE(client->IsClosed());
}

TEST_F(WebSocketClientPeerTest, CloseIsAnsweredWithTheServersStatus)
{
    RawWebSocketClient* client = Client(eSocketType_ws, "ws://127.0.0.1/close", Port("ws"));
    ASSERT_EQ(kWebSocketStepOpen, Handshake(client));
    // No message ever comes on this path, so it is the close, not the count, that ends Receive.
    EXPECT_TRUE(Receive(client, 1).empty());
    EXPECT_TRUE(client->IsClosed());
    EXPECT_TRUE(Logged("WebSocket connection closed, error code 4001.\n"));
    m_socket.reset(); // the script destroys its socket; the peer then sees the TCP end
    // The peer prints the status it received in the client's close frame, so this proves 4001 was
    // sent back, beyond being logged.
    EXPECT_EQ("4001", s_peer->WaitForLine("closed "));
}

TEST_F(WebSocketClientPeerTest, TlsChecksTheCertificateAgainstTheHost)
{
    struct Case
    {
        const char* server;
        const char* url;
        bool works;
    };
    const Case cases[] = {
        {"wssA", "wss://localhost/echo", true},  // name in the certificate
        {"wssA", "wss://127.0.0.1/echo", false}, // an address the certificate does not name
        {"wssB", "wss://127.0.0.1/echo", true},  // the certificate's IP address
        {"wssB", "wss://localhost/echo", false}, // another name
        {"wssC", "wss://localhost/echo", false}, // right name, untrusted
        {"wssA", "localhost/echo", true},        // no scheme on a secure socket
    };
    // OpenSSL takes its default trusted certificates from the file this variable names. The file
    // holds the certificates of wssA and wssB but not of wssC, which is why wssC fails despite its
    // matching name.
    ScopedEnv trust("SSL_CERT_FILE", TrustFile());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.server) + " " + c.url);
        // A failure line left from an earlier case would otherwise be found in the next case that
        // works.
        m_console.text.clear();
        RawWebSocketClient* client = Client(eSocketType_wss, c.url, Port(c.server));
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(1, client->m_secure);
        EXPECT_EQ(c.works ? kWebSocketStepOpen : kWebSocketStepFailed, Handshake(client));
        EXPECT_EQ(!c.works, Logged("Socket(7): SSL handshake failed.\n")) << m_console.text;
        if (c.works)
            ExpectEcho(client);
        // Released inside the loop so that the user count can be checked for each case, including
        // those whose handshake failed.
        m_socket.reset();
        EXPECT_EQ(0, Network_SSLContextUsers()); // the last stream freed the context
    }
}

TEST_F(WebSocketClientPeerTest, TlsHandshakeWithASilentServerExpires)
{
    // The raw server waits for an HTTP request and never answers a TLS hello.
    ConnectSettingsScope settings(false, 300);
    // The TCP connect succeeds, so what ends this attempt is the limit of 300 set above, reached
    // during the handshake. It has its own log line, distinct from that of a failed handshake.
    RawWebSocketClient* client = Client(eSocketType_wss, "wss://localhost/", Port("raw"));
    EXPECT_EQ(kWebSocketStepFailed, Handshake(client));
    EXPECT_TRUE(Logged("Socket(7): SSL handshake expired (start=")) << m_console.text;
    EXPECT_FALSE(Logged("SSL handshake failed"));
}

TEST_F(WebSocketClientPeerTest, TlsContextThatCannotBeMadeFailsTheConnect)
{
    // Stays in place over both the client's creation and its handshake. Passing nullptr afterwards
    // drops it again, which the second half of the test relies on.
    Network_SetSSLContextMaker(FailingContextMaker);
    RawWebSocketClient* client = Client(eSocketType_wss, "wss://localhost/echo", Port("wssA"));
    EXPECT_EQ(kWebSocketStepFailed, Handshake(client));
    Network_SetSSLContextMaker(nullptr);
    EXPECT_TRUE(Logged("Unable to create SSL_CTX.\n")) << m_console.text;
    // "SSL_CTX.\n" is 9 characters long, so the outer search starts right behind that line;
    // finding another newline means at least one more line was logged.
    EXPECT_NE(m_console.text.find("\n", m_console.text.find("SSL_CTX.\n") + 9), std::string::npos)
        << "OpenSSL's error lines follow";
    m_socket.reset();
    EXPECT_EQ(0, Network_SSLContextUsers());

    // The next stream makes a good context.
    ScopedEnv trust("SSL_CERT_FILE", TrustFile());
    client = Client(eSocketType_wss, "wss://localhost/echo", Port("wssA"));
    EXPECT_EQ(kWebSocketStepOpen, Handshake(client));
}

// Whole connects: ConnectWrap, then the per-frame update delivering messages
// as data events.
TEST_F(WebSocketClientPeerTest, SynchronousConnectDeliversMessagesAsDataEvents)
{
    ConnectSettingsScope settings(false, kNetworkDefaultConnectTimeout);
    zkSocket* client = NetTest_AddSocket(eSocketType_ws);
    ASSERT_NE(nullptr, client);
    ASSERT_EQ(0, ConnectWrap(client, "ws://127.0.0.1/echo", Port("ws"), false));
    EXPECT_TRUE(Logged("Synchronous connection completed\n"));
    // The result counts payload bytes, without the frame header: 5 for "hello".
    EXPECT_EQ(5, client->SendWebSocketMessage("hello", 5, false, true));
    EXPECT_EQ(3, client->SendWebSocketMessage("\x01\x00\x02", 3, false, false));
    // Nothing here calls Step or ReceiveMessage; the frames run by FramesUntil have to deliver
    // both echoes.
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventData).size() >= 2; }));
    const std::vector<NetEvent> data = EventsOfType(kNetEventData);
    // An exact count, so adding a key to the data event means changing this number too.
    EXPECT_EQ(7u, data[0].keys.size());
    EXPECT_EQ(client->m_row, data[0].Real("id"));
    EXPECT_EQ("hello", data[0].Text());
    EXPECT_EQ(5, data[0].Real("size"));
    EXPECT_EQ(kNetMessageKindText, data[0].Real("message_type"));
    EXPECT_EQ(std::string("\x01\x00\x02", 3), data[1].Text());
    EXPECT_EQ(kNetMessageKindBinary, data[1].Real("message_type"));
    // A synchronous connect reports through ConnectWrap's return value and must not post a connect
    // result as well.
    EXPECT_TRUE(EventsOfType(kNetEventNonBlockingConnect).empty());
}

TEST_F(WebSocketClientPeerTest, UpdateKeepsAnsweringPingsForThreeSeconds)
{
    ConnectSettingsScope settings(false, kNetworkDefaultConnectTimeout);
    zkSocket* client = NetTest_AddSocket(eSocketType_ws);
    ASSERT_NE(nullptr, client);
    ASSERT_EQ(0, ConnectWrap(client, "ws://127.0.0.1/keepalive", Port("ws"), false));
    // Here the pongs have to come from the per-frame update, since the test itself never touches
    // the client while it waits.
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventData).empty(); }));
    EXPECT_EQ("alive", EventsOfType(kNetEventData)[0].Text());
    EXPECT_FALSE(s_peer->HasLine("lost /keepalive")) << s_peer->Output();
}

TEST_F(WebSocketClientPeerTest, NonBlockingSecureConnectsPostTheirResult)
{
    struct Case
    {
        const char* server;
        const char* url;
        bool works;
    };
    const Case cases[] = {
        {"wssA", "localhost/echo", true},
        {"wssC", "wss://localhost/echo", false},
    };
    ScopedEnv trust("SSL_CERT_FILE", TrustFile());
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.server);
        // The checks below take the first event of a type, which would be the previous case's if
        // the list were not emptied.
        NetTest_Events().clear();
        m_console.text.clear();
        zkSocket* client = NetTest_AddSocket(eSocketType_wss);
        ASSERT_NE(nullptr, client);
        // Returns 0 even for the server whose certificate will be refused; that outcome arrives
        // later, as the event awaited next.
        ASSERT_EQ(0, ConnectWrap(client, c.url, Port(c.server), false));
        ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventNonBlockingConnect).empty(); }));
        const NetEvent result = EventsOfType(kNetEventNonBlockingConnect)[0];
        EXPECT_EQ(client->m_row, result.Real("socket"));
        EXPECT_EQ(c.works ? 1 : 0, result.Real("succeeded"));
        EXPECT_EQ(!c.works, Logged("Socket(" + std::to_string(client->m_row) + "): SSL handshake failed.\n"))
            << m_console.text;
        if (!c.works)
            continue;
        EXPECT_EQ(8, client->SendWebSocketMessage("over tls", 8, false, true));
        ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventData).empty(); }));
        EXPECT_EQ("over tls", EventsOfType(kNetEventData)[0].Text());
    }
}
