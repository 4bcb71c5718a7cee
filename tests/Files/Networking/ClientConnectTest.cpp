// Client connections: synchronous and non-blocking connects, the client side
// of the connection handshake, and the connect result events (type 4).
#include "Files/Networking/ClientSocketSupport.h"
#include "Files/Networking/NetTestSupport.h"
#include "Files/Networking/SocketTestSupport.h"
#include "Files/Networking/WebSocketClient.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::vector<std::string> kConnectResultKeys = {"type", "socket", "id", "succeeded", "ip", "port"};
const std::vector<std::string> kDataKeys = {"type", "id", "buffer", "size", "ip", "port"};
const char kLoginHex[] = "314c4b5a3c2d1e0f1000000000000000";

class ClientConnectTest : public NetTest
{
  protected:
};

// A trigger file the "slow" peer waits for; removed when it goes.
class TriggerFile
{
  public:
    TriggerFile() : m_path("/tmp/zk-nettrigger-" + std::to_string(getpid())) { std::remove(m_path.c_str()); }
    ~TriggerFile() { std::remove(m_path.c_str()); }
    void Pull() const { std::ofstream(m_path) << "go"; }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};
} // namespace

TEST_F(ClientConnectTest, SynchronousFramedConnectToServerOfThisProcessCompletesItsHandshake)
{
    ConnectSettingsScope settings(false, kNetworkDefaultConnectTimeout);
    const int port = NetTest_FreePort();
    const int serverRow = NetTest_AddServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(serverRow, 0);
    zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
    ASSERT_NE(client, nullptr);

    EXPECT_EQ(ConnectWrap(client, "127.0.0.1", port, true), 0);
    EXPECT_TRUE(Logged("Socket(" + std::to_string(client->m_row) + "): Handshake completed.\n"));
    EXPECT_TRUE(Logged("Synchronous connection completed\n"));
    EXPECT_FALSE(client->m_handshakeInProgress);
    EXPECT_FALSE(client->m_connecting);

    // The server posts its client's connect event; the client posts no type 4.
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventConnect).empty(); }));
    Frames(5);
    EXPECT_TRUE(EventsOfType(kNetEventNonBlockingConnect).empty());

    // The connection carries framed packets from the server's client to ours.
    const int serverClientRow = static_cast<int>(EventsOfType(kNetEventConnect)[0].Real("socket"));
    {
        NetworkLock lock;
        zkSocket* serverClient = Network_RowSocket(serverClientRow);
        ASSERT_NE(serverClient, nullptr);
        EXPECT_EQ(serverClient->SendPacket("abc", 3), 15);
    }
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventData).empty(); }));
    const NetEvent data = EventsOfType(kNetEventData)[0];
    EXPECT_EQ(data.Real("id"), client->m_row);
    EXPECT_EQ(data.Text(), "abc");
    EXPECT_EQ(NetTest_KeySet(data.keys), NetTest_KeySet(kDataKeys));
}

TEST_F(ClientConnectTest, SynchronousConnectToClosedPortFailsAtOnce)
{
    ConnectSettingsScope settings(false, kNetworkDefaultConnectTimeout);
    for (const bool framed : {false, true})
    {
        SCOPED_TRACE(framed);
        zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(ConnectWrap(client, "127.0.0.1", NetTest_FreePort(), framed), -1);
        EXPECT_TRUE(Logged("Socket ConnectWrap failed error:-1\n"));
        EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
    }
    Frames(3);
    EXPECT_TRUE(NetTest_Events().empty());
}

TEST_F(ClientConnectTest, AsyncFramedConnectSucceedsOnlyAfterTheLoginAnswer)
{
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    TriggerFile trigger;
    PythonPeer peer(NetTest_FramedServerPeer(), {"slow", trigger.Path()});
    const int port = peer.WaitReady();
    ASSERT_GT(port, 0);
    zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
    ASSERT_NE(client, nullptr);

    EXPECT_EQ(ConnectWrap(client, "127.0.0.1", port, true), 0);
    EXPECT_TRUE(Logged("ConnectWrap with g_network_async_connect setting handshake state to 1 " +
                       std::to_string(client->m_row) + "\n"));

    // TCP is connected and the login went out: still no result, and the
    // identification was not taken for data.
    EXPECT_EQ(peer.WaitForLine("login ", [] { Frame(); }), kLoginHex);
    Frames(30);
    EXPECT_TRUE(NetTest_Events().empty());
    EXPECT_TRUE(client->m_handshakeInProgress);

    trigger.Pull();
    ASSERT_TRUE(FramesUntilEvents(2));
    const NetEvent& result = NetTest_Events()[0];
    EXPECT_EQ(NetTest_KeySet(result.keys), NetTest_KeySet(kConnectResultKeys));
    EXPECT_EQ(result.Real("type"), kNetEventNonBlockingConnect);
    EXPECT_EQ(result.Real("socket"), client->m_row);
    EXPECT_EQ(result.Real("id"), client->m_row);
    EXPECT_EQ(result.Real("succeeded"), 1);
    EXPECT_EQ(result.strings.at("ip"), "127.0.0.1");
    EXPECT_EQ(result.Real("port"), port);
    EXPECT_TRUE(Logged("ProcessVLTHandshakeData2 returning true " + std::to_string(client->m_row) + "\n"));

    // The packet behind the answer is the first data.
    const NetEvent& data = NetTest_Events()[1];
    EXPECT_EQ(data.Real("type"), kNetEventData);
    EXPECT_EQ(NetTest_KeySet(data.keys), NetTest_KeySet(kDataKeys));
    EXPECT_EQ(data.Text(), "hey");
    EXPECT_EQ(NetTest_Events().size(), 2u);
}

// A peer that stops answering fails the step it stops in once the step has
// waited longer than the connect time-out; the socket is closed, the row kept.
TEST_F(ClientConnectTest, AsyncFramedConnectToSilentPeerFailsAfterTheTimeOut)
{
    ConnectSettingsScope settings(true, 300);
    struct Case
    {
        const char* behaviour;
        const char* line;
    };
    const Case cases[] = {
        {"silent", "Handshake step 1 timed out (start="},
        {"mute", "Handshake step 2 timed out (start="},
    };
    PythonPeer peer(NetTest_FramedServerPeer(), {"silent,mute"});
    const int port = peer.WaitReady();
    ASSERT_GT(port, 0);
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.behaviour);
        NetTest_Events().clear();
        m_console.text.clear();
        zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
        ASSERT_NE(client, nullptr);
        const int row = client->m_row;

        ASSERT_EQ(ConnectWrap(client, "127.0.0.1", port, true), 0);
        ASSERT_TRUE(FramesUntilEvents(1));
        Frames(5);
        ASSERT_EQ(NetTest_Events().size(), 1u);
        EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventNonBlockingConnect);
        EXPECT_EQ(NetTest_Events()[0].Real("succeeded"), 0);
        EXPECT_TRUE(Logged("Socket(" + std::to_string(row) + "): " + each.line)) << m_console.text;
        EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
        EXPECT_TRUE(RowInUse(row));
        FreeSocket(row);
    }
    EXPECT_EQ(peer.WaitExit(), 0);
}

// A listener whose queue is full drops further connection requests, so a
// connect to it stays under way until the connect time-out ends it.
TEST_F(ClientConnectTest, AsyncConnectThatNeverCompletesTimesOut)
{
    ConnectSettingsScope settings(true, 300);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Fill the queue (nothing accepts).
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(filler, 0);
    connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof(address));

    zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
    ASSERT_NE(client, nullptr);
    const int row = client->m_row;
    ASSERT_EQ(ConnectWrap(client, "127.0.0.1", ntohs(address.sin_port), false), 0);
    ASSERT_TRUE(FramesUntilEvents(1));
    Frames(5);
    close(filler);
    close(listener);
    ASSERT_EQ(NetTest_Events().size(), 1u);
    EXPECT_EQ(NetTest_Events()[0].Real("succeeded"), 0);
    EXPECT_TRUE(Logged("Socket(" + std::to_string(row) + "): Socket connection timed out (start=")) << m_console.text;
    EXPECT_FALSE(client->m_connecting);
    EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
    EXPECT_TRUE(RowInUse(row));
}

// Anything but the exact identification, or a wrong answer, fails the
// handshake at once (the connect time-out stays long) and closes the socket:
// a non-blocking connect posts its failure, a synchronous one returns -1.
TEST_F(ClientConnectTest, FramedClientFailsOnAnythingButTheIdentificationAndAnswer)
{
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    struct Case
    {
        const char* behaviour;
        bool synchronous;
        const char* line;
        const char* detail;
    };
    const Case cases[] = {
        {"bye", false, "Handshake step 1 failed (format mismatch).\n", nullptr},
        {"badident", false, "Handshake step 1 failed (format mismatch).\n", nullptr},
        {"short", false, "Handshake step 1 failed (format mismatch).\n", nullptr},
        {"badanswer", false, "Handshake step 2 failed (format mismatch).\n",
         "ProcessVLTHandshakeData2 failed SIG1 7 SIG2 8 Size 12\n"},
        {"bye", true, "Handshake step 1 failed (format mismatch).\n", nullptr},
        {"badanswer", true, "Handshake step 2 failed (format mismatch).\n", nullptr},
    };
    std::string behaviours;
    for (const Case& each : cases)
        behaviours += std::string(behaviours.empty() ? "" : ",") + each.behaviour;
    PythonPeer peer(NetTest_FramedServerPeer(), {behaviours});
    const int port = peer.WaitReady();
    ASSERT_GT(port, 0);

    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::string(each.behaviour) + (each.synchronous ? " synchronous" : ""));
        NetTest_Events().clear();
        m_console.text.clear();
        g_network_async_connect = !each.synchronous;
        zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
        ASSERT_NE(client, nullptr);
        const int result = ConnectWrap(client, "127.0.0.1", port, true);
        if (each.synchronous)
        {
            EXPECT_EQ(result, -1);
            Frames(3);
            EXPECT_TRUE(NetTest_Events().empty());
        }
        else
        {
            ASSERT_EQ(result, 0);
            ASSERT_TRUE(FramesUntilEvents(1));
            EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventNonBlockingConnect);
            EXPECT_EQ(NetTest_Events()[0].Real("succeeded"), 0);
        }
        EXPECT_TRUE(Logged("Socket(" + std::to_string(client->m_row) + "): " + each.line)) << m_console.text;
        if (each.detail != nullptr)
        {
            EXPECT_TRUE(Logged(each.detail)) << m_console.text;
        }
        EXPECT_FALSE(Logged("timed out"));
        EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
        FreeSocket(client->m_row);
    }
    EXPECT_EQ(peer.WaitExit(), 0);
}

TEST_F(ClientConnectTest, AsyncRawConnectSucceedsAtConnectAndItsDataHasNoMessageType)
{
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    PythonPeer peer(NetTest_FramedServerPeer(), {"raw"});
    const int port = peer.WaitReady();
    ASSERT_GT(port, 0);
    zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
    ASSERT_NE(client, nullptr);

    ASSERT_EQ(ConnectWrap(client, "127.0.0.1", port, false), 0);
    ASSERT_TRUE(FramesUntilEvents(2));
    const NetEvent& result = NetTest_Events()[0];
    EXPECT_EQ(NetTest_KeySet(result.keys), NetTest_KeySet(kConnectResultKeys));
    EXPECT_EQ(result.Real("succeeded"), 1);
    const NetEvent& data = NetTest_Events()[1];
    EXPECT_EQ(NetTest_KeySet(data.keys), NetTest_KeySet(kDataKeys));
    EXPECT_EQ(data.Real("id"), client->m_row);
    EXPECT_EQ(data.Text(), "hello raw");
    EXPECT_FALSE(Logged("Starting VLT handshake"));
}

TEST_F(ClientConnectTest, AsyncConnectToClosedPortPostsOneFailureAndKeepsTheRow)
{
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
    ASSERT_NE(client, nullptr);
    const int row = client->m_row;
    const int result = ConnectWrap(client, "127.0.0.1", NetTest_FreePort(), true);
    if (result != 0) // refused before the call returned: no event to wait for
    {
        EXPECT_EQ(result, -1);
        return;
    }
    ASSERT_TRUE(FramesUntilEvents(1));
    Frames(5);
    ASSERT_EQ(NetTest_Events().size(), 1u);
    EXPECT_EQ(NetTest_Events()[0].Real("succeeded"), 0);
    EXPECT_EQ(NetTest_Events()[0].Real("socket"), row);
    EXPECT_FALSE(client->m_connecting);
    EXPECT_FALSE(Logged("Starting VLT handshake"));
    EXPECT_TRUE(RowInUse(row));
}

// The URL of a WebSocket connect: the scheme, the upgrade of an insecure URL
// on a secure socket, and the port argument. The ports are closed, so the
// connects themselves fail or stay under way; only the URL is looked at.
TEST_F(ClientConnectTest, WebSocketConnectTakesItsURL)
{
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    const int closed = NetTest_FreePort();
    const std::string closedText = std::to_string(closed);
    struct Case
    {
        int type;
        std::string url;
        int port;
        int secure;
        int urlPort;
        bool upgraded;
    };
    const Case cases[] = {
        {eSocketType_ws, "ws://127.0.0.1:1/x", closed, 0, closed, false},
        {eSocketType_wss, "ws://127.0.0.1/", 0, 1, 443, true},
        {eSocketType_wss, "ws://127.0.0.1:" + closedText + "/", 0, 1, closed, true},
        {eSocketType_wss, "127.0.0.1:" + closedText, 0, 1, closed, false},
        {eSocketType_ws, "127.0.0.1:" + closedText + "/a?b", 0, 0, closed, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.url);
        m_console.text.clear();
        zkSocket* client = NetTest_AddSocket(each.type);
        ASSERT_NE(client, nullptr);
        ConnectWrap(client, each.url.c_str(), each.port, false);
        ASSERT_NE(client->m_pURL, nullptr);
        EXPECT_EQ(client->m_pURL->secure, each.secure);
        EXPECT_EQ(client->m_pURL->port, each.urlPort);
        EXPECT_EQ(client->m_pURL->host, "127.0.0.1");
        EXPECT_EQ(
            Logged("Socket type is eSocketType_wss, but URL (" + each.url + ") is insecure - upgrading to wss://\n"),
            each.upgraded);
        FreeSocket(client->m_row);
    }
}

TEST_F(ClientConnectTest, WebSocketConnectWithBadURLFailsBeforeConnecting)
{
    ConnectSettingsScope settings(false, kNetworkDefaultConnectTimeout);
    for (const char* url : {"http://127.0.0.1/", "ws://", "ws://127.0.0.1:/"})
    {
        SCOPED_TRACE(url);
        zkSocket* client = NetTest_AddSocket(eSocketType_ws);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(ConnectWrap(client, url, 0, false), -1);
        EXPECT_TRUE(Logged(std::string("Unable to parse WebSocket URL '") + url + "'\n"));
        EXPECT_EQ(client->m_pURL, nullptr);
        EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
    }
    zkSocket* client = NetTest_AddSocket(eSocketType_ws);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(ConnectWrap(client, "ws://127.0.0.1/", 70000, false), -1);
    EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
}

// A WebSocket client of this process connects to a WebSocket server of this
// process: the upgrade and the framed handshake run inside the synchronous
// connect, then packets travel both ways as WebSocket messages.
TEST_F(ClientConnectTest, SynchronousWebSocketConnectToServerOfThisProcess)
{
    ConnectSettingsScope settings(false, kNetworkDefaultConnectTimeout);
    const int port = NetTest_FreePort();
    const int serverRow = NetTest_AddServer(eSocketType_ws, port, 4, false);
    ASSERT_GE(serverRow, 0);
    zkSocket* client = NetTest_AddSocket(eSocketType_ws);
    ASSERT_NE(client, nullptr);

    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    ASSERT_EQ(ConnectWrap(client, url.c_str(), 0, true), 0) << m_console.text;
    EXPECT_TRUE(
        Logged("Socket(" + std::to_string(client->m_row) + "): Waiting for synchronous connection to 127.0.0.1"));
    EXPECT_TRUE(Logged("Socket(" + std::to_string(client->m_row) + "): Handshake completed.\n"));
    EXPECT_FALSE(client->m_webSocketPending);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventConnect).empty(); }));
    const int serverClientRow = static_cast<int>(EventsOfType(kNetEventConnect)[0].Real("socket"));

    {
        NetworkLock lock;
        EXPECT_EQ(client->SendWebSocketMessage("abc", 3, true, false), 3);
        zkSocket* serverClient = Network_RowSocket(serverClientRow);
        ASSERT_NE(serverClient, nullptr);
        EXPECT_EQ(serverClient->SendWebSocketMessage("wxyz", 4, true, true), 4);
    }
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventData).size() >= 2; }));
    Frames(3);
    EXPECT_TRUE(EventsOfType(kNetEventNonBlockingConnect).empty());
    std::map<int, NetEvent> byRow;
    for (const NetEvent& event : EventsOfType(kNetEventData))
        byRow[static_cast<int>(event.Real("id"))] = event;
    ASSERT_EQ(byRow.size(), 2u);
    EXPECT_EQ(byRow[serverClientRow].Text(), "abc");
    EXPECT_EQ(byRow[serverClientRow].Real("message_type"), kNetMessageKindBinary);
    EXPECT_EQ(byRow[client->m_row].Text(), "wxyz");
    EXPECT_EQ(byRow[client->m_row].Real("message_type"), kNetMessageKindText);
}

// Non-blocking, the WebSocket stage runs in the update: the result comes once
// the upgrade is answered, and the connection then carries raw messages.
TEST_F(ClientConnectTest, AsyncWebSocketConnectSucceedsOnceTheUpgradeIsAnswered)
{
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    const int port = NetTest_FreePort();
    ASSERT_GE(NetTest_AddServer(eSocketType_ws, port, 4, true), 0);
    zkSocket* client = NetTest_AddSocket(eSocketType_ws);
    ASSERT_NE(client, nullptr);

    ASSERT_EQ(ConnectWrap(client, ("127.0.0.1:" + std::to_string(port)).c_str(), 0, false), 0);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventNonBlockingConnect).empty(); }));
    const NetEvent result = EventsOfType(kNetEventNonBlockingConnect)[0];
    EXPECT_EQ(result.Real("succeeded"), 1);
    EXPECT_EQ(result.Real("port"), port);
    EXPECT_FALSE(client->m_webSocketPending);
    EXPECT_FALSE(Logged("Starting VLT handshake"));

    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventConnect).empty(); }));
    const int serverClientRow = static_cast<int>(EventsOfType(kNetEventConnect)[0].Real("socket"));
    {
        NetworkLock lock;
        zkSocket* serverClient = Network_RowSocket(serverClientRow);
        ASSERT_NE(serverClient, nullptr);
        EXPECT_EQ(serverClient->SendWebSocketMessage("raw text", 8, false, true), 8);
    }
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventData).empty(); }));
    const NetEvent data = EventsOfType(kNetEventData)[0];
    EXPECT_EQ(data.Real("id"), client->m_row);
    EXPECT_EQ(data.Text(), "raw text");
    EXPECT_EQ(data.Real("message_type"), kNetMessageKindText);
}

// A synchronous framed connect to a listener that never says anything waits
// for the server's bytes in poll(), at most kNetworkSyncServeIntervalUs at a
// time (serving the servers of this process in between), and gives up when
// the step's deadline has passed on the network clock: every wait but the
// last is a whole interval, and none is spun.
TEST_F(ClientConnectTest, SynchronousFramedConnectToASilentListenerWaitsInPollUntilItsDeadline)
{
    constexpr int32_t kTimeoutMs = 1000;
    ConnectSettingsScope settings(false, kTimeoutMs);
    LoopbackSocket listener; // accepts nothing: the OS completes the connect
    ASSERT_GT(listener.port, 0);
    NetTestClock clock;
    const int64_t start = NetTestClock::Now();
    zkSocket* client = NetTest_AddSocket(eSocketType_tcp);
    ASSERT_NE(client, nullptr);

    EXPECT_EQ(ConnectWrap(client, "127.0.0.1", listener.port, true), -1);
    EXPECT_TRUE(Logged("Socket(" + std::to_string(client->m_row) + "): Handshake step 1 timed out (start=" +
                       std::to_string(start) + ", now=" + std::to_string(start + kTimeoutMs * 1000 + 1) + ")."))
        << m_console.text;
    EXPECT_EQ(NetTestClock::Now(), start + kTimeoutMs * 1000 + 1);
    EXPECT_EQ(NetTestClock::Waits(), kTimeoutMs * 1000 / kNetworkSyncServeIntervalUs + 1);
    EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
}

// A synchronous WebSocket connect to a listener that never answers the
// upgrade gives up once the connect time-out has passed on the network
// clock, and says so as the non-blocking connect does.
TEST_F(ClientConnectTest, SynchronousWebSocketUpgradeThatIsNeverAnsweredTimesOutWithALine)
{
    constexpr int32_t kTimeoutMs = 1000;
    ConnectSettingsScope settings(false, kTimeoutMs);
    LoopbackSocket listener; // accepts nothing: the OS completes the connect
    ASSERT_GT(listener.port, 0);
    NetTestClock clock;
    const int64_t start = NetTestClock::Now();
    zkSocket* client = NetTest_AddSocket(eSocketType_ws);
    ASSERT_NE(client, nullptr);

    const std::string url = "ws://127.0.0.1:" + std::to_string(listener.port) + "/";
    EXPECT_EQ(ConnectWrap(client, url.c_str(), 0, false), -1);
    const int64_t end = NetTestClock::Now();
    EXPECT_GT(end, start + kTimeoutMs * 1000);
    EXPECT_TRUE(Logged("Socket(" + std::to_string(client->m_row) + "): WebSocket connection timed out (start=" +
                       std::to_string(start) + ", now=" + std::to_string(end) + ")\n"))
        << m_console.text;
    EXPECT_EQ(client->m_pWebSocketClient, nullptr);
    EXPECT_EQ(client->m_osHandle, kSocketNoHandle);
}
