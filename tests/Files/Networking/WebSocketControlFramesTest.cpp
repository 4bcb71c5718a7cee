// Control frames and pieces as RFC 6455 has them, at both ends, on live
// loopback connections: a close, ping or pong carries at most 125 bytes and
// is never in pieces, and no text or binary frame starts inside a message in
// pieces. A peer that breaks either gets a close with 1002 and the
// connection ends; a ping of 125 bytes is still answered with its payload.
// A ping announcing megabytes fails as soon as its header is in, so nothing
// of it is kept and no answer as large is ever queued.
#include "ClientSocketSupport.h"
#include "NetTestSupport.h"
#include "ServerTestSupport.h"
#include "WebSocketTestFrames.h"

#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketFrame.h"

namespace
{
using Bytes = std::vector<uint8_t>;

auto* const B = &NetTest_Bytes;
auto* const Join = &NetTest_Join;

// A frame as the peer writes it: masked from a client, not from a server.
using Writer = Bytes (*)(int opcode, const Bytes& payload, bool final);
Bytes FromClient(int opcode, const Bytes& payload, bool final)
{
    return WsTest_ClientFrame(opcode, payload, final);
}
Bytes FromServer(int opcode, const Bytes& payload, bool final)
{
    return WsTest_ServerFrame(opcode, payload, final);
}

constexpr uint64_t kHugePing = 16 * 1024 * 1024;

struct Case
{
    const char* name;
    std::function<Bytes(Writer, bool masked)> bytes;
    const char* reason; // null: answered with a pong of 125 bytes, the connection stays
};

// The cases of both ends, written by the end's peer.
std::vector<Case> Cases()
{
    const Bytes p125(125, 'p');
    const Bytes p126(126, 'p');
    Bytes close126 = {0x03, 0xE8};
    close126.resize(126, 'r');
    return {
        {"a ping of 125 bytes", [=](Writer w, bool) { return w(kWebSocketOpPing, p125, true); }, nullptr},
        {"a ping of 126 bytes", [=](Writer w, bool) { return w(kWebSocketOpPing, p126, true); },
         "a control frame of more than 125 bytes"},
        {"a pong of 126 bytes", [=](Writer w, bool) { return w(kWebSocketOpPong, p126, true); },
         "a control frame of more than 125 bytes"},
        {"a close of 126 bytes", [=](Writer w, bool) { return w(kWebSocketOpClose, close126, true); },
         "a control frame of more than 125 bytes"},
        {"a ping announcing 16 MiB, its header alone",
         [=](Writer, bool masked) {
             return Join({WsTest_FrameHead(kWebSocketOpPing, kHugePing, true, masked), p125});
         },
         "a control frame of more than 125 bytes"},
        {"a ping in pieces", [=](Writer w, bool) { return w(kWebSocketOpPing, B("p"), false); },
         "a control frame in pieces"},
        {"a pong in pieces", [=](Writer w, bool) { return w(kWebSocketOpPong, {}, false); },
         "a control frame in pieces"},
        {"a close in pieces",
         [=](Writer w, bool) {
             return w(kWebSocketOpClose, {0x03, 0xE8}, false);
         },
         "a control frame in pieces"},
        {"a text frame inside a message in pieces",
         [=](Writer w, bool) {
             return Join({w(kWebSocketOpBinary, B("ab"), false), w(kWebSocketOpText, B("cd"), true)});
         },
         "a text or binary frame inside an unfinished message in pieces"},
        {"a binary frame inside a message in pieces",
         [=](Writer w, bool) {
             return Join({w(kWebSocketOpText, B("ab"), false), w(kWebSocketOpBinary, B("cd"), false)});
         },
         "a text or binary frame inside an unfinished message in pieces"},
    };
}

const Bytes kClose1002 = {0x03, 0xEA};

class WebSocketControlFramesTest : public NetTest
{
  protected:
    static std::function<void()> Pump()
    {
        return [] { Frame(); };
    }
};

// A raw WebSocket server and a client of the test's own.
TEST_F(WebSocketControlFramesTest, TheServerFailsControlFramesAndPiecesOutOfTheRulesWith1002)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        NetTest_Events().clear();
        m_console.text.clear();
        const int port = NetTest_FreePort();
        const int row = ServerTest_CreateServer(eSocketType_ws, port, 4, true, nullptr, INADDR_LOOPBACK);
        ASSERT_GE(row, 0);
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(B(WsTest_Request())));
        EXPECT_EQ(client.Receive(WsTest_Answer().size(), Pump()), B(WsTest_Answer()));
        ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventConnect).size() == 1; }));
        const int clientRow = static_cast<int>(EventsOfType(kNetEventConnect)[0].Real("socket"));

        ASSERT_TRUE(client.Send(Join({FromClient(kWebSocketOpText, B("before"), true), c.bytes(FromClient, true),
                                      FromClient(kWebSocketOpText, B("after"), true)})));
        if (c.reason == nullptr)
        {
            const Bytes pong = client.Receive(127, Pump());
            EXPECT_EQ(WsTest_FramesIn(pong), (std::vector<std::pair<int, Bytes>>{{kWebSocketOpPong, Bytes(125, 'p')}}));
            ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventData).size() == 2; }));
            EXPECT_EQ(EventsOfType(kNetEventData)[1].Text(), "after");
            EXPECT_TRUE(EventsOfType(kNetEventDisconnect).empty());
        }
        else
        {
            const Bytes answer = client.Receive(SIZE_MAX, Pump());
            EXPECT_TRUE(client.WaitClosed(Pump()));
            EXPECT_EQ(WsTest_FramesIn(answer), (std::vector<std::pair<int, Bytes>>{{kWebSocketOpClose, kClose1002}}))
                << "the close alone, nothing answered before it";
            EXPECT_TRUE(Logged("Socket(" + std::to_string(clientRow) + "): WebSocket client sent " + c.reason +
                               ", closing the connection with status 1002.\n"))
                << m_console.text;
            ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventDisconnect).empty(); }));
            EXPECT_EQ(EventsOfType(kNetEventDisconnect)[0].Real("socket"), clientRow);
            const std::vector<NetEvent> data = EventsOfType(kNetEventData);
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0].Text(), "before");
        }
        FreeSocket(row);
    }
}

// A listening loopback socket, connected to and accepted: the two ends of a
// TCP connection, the test keeping the server's.
struct LoopbackPair
{
    int ours = -1;
    int peer = -1;
    LoopbackPair()
    {
        const int port = NetTest_FreePort();
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(listener, 1), 0);
        ours = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(ours, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        peer = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~LoopbackPair()
    {
        if (peer >= 0)
            close(peer);
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    // What the peer's end can read now (waiting a while for the first byte).
    Bytes ReadAvailable() const
    {
        Bytes all;
        pollfd entry{peer, POLLIN, 0};
        poll(&entry, 1, 5000);
        uint8_t chunk[4096];
        for (ssize_t got = recv(peer, chunk, sizeof(chunk), MSG_DONTWAIT); got > 0;
             got = recv(peer, chunk, sizeof(chunk), MSG_DONTWAIT))
            all.insert(all.end(), chunk, chunk + got);
        return all;
    }
    // What the peer's end reads until the other end closes (frames run meanwhile).
    Bytes ReadUntilClosed(const std::function<void()>& frame) const
    {
        Bytes all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            frame();
            pollfd entry{peer, POLLIN, 0};
            if (poll(&entry, 1, 1) != 1)
                continue;
            uint8_t chunk[4096];
            const ssize_t got = recv(peer, chunk, sizeof(chunk), 0);
            if (got <= 0)
                break;
            all.insert(all.end(), chunk, chunk + got);
        }
        return all;
    }
};

// The engine's WebSocket client socket, its upgrade taken as done, and a
// server of the test's own at the other end.
TEST_F(WebSocketControlFramesTest, TheClientFailsControlFramesAndPiecesOutOfTheRulesWith1002)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        NetTest_Events().clear();
        m_console.text.clear();
        LoopbackPair pair;
        ASSERT_GE(pair.peer, 0);
        zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_ws);
        ASSERT_NE(socket, nullptr);
        auto* client = new RawWebSocketClient(WebSocketURL{}, new RawWebSocketClientPlaintextStream(socket));
        client->m_streamReady = client->m_requestSent = client->m_open = true;
        socket->m_pWebSocketClient = client;

        const Bytes bytes = Join({FromServer(kWebSocketOpText, B("before"), true), c.bytes(FromServer, false),
                                  FromServer(kWebSocketOpText, B("after"), true)});
        ASSERT_EQ(send(pair.peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        if (c.reason == nullptr)
        {
            ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventData).size() == 2; }));
            EXPECT_EQ(EventsOfType(kNetEventData)[1].Text(), "after");
            EXPECT_EQ(WsTest_FramesIn(pair.ReadAvailable()),
                      (std::vector<std::pair<int, Bytes>>{{kWebSocketOpPong, Bytes(125, 'p')}}));
            EXPECT_NE(socket->m_osHandle, kSocketNoHandle);
        }
        else
        {
            const Bytes answer = pair.ReadUntilClosed(Pump());
            EXPECT_EQ(WsTest_FramesIn(answer), (std::vector<std::pair<int, Bytes>>{{kWebSocketOpClose, kClose1002}}))
                << "the close alone, nothing answered before it";
            EXPECT_EQ(socket->m_osHandle, kSocketNoHandle);
            EXPECT_TRUE(Logged(std::string("WebSocket connection failed: the server sent ") + c.reason +
                               "; closing it with status 1002.\n"))
                << m_console.text;
            EXPECT_TRUE(
                Logged("Socket(" + std::to_string(socket->m_row) + "): closing the connection to : " + c.reason))
                << m_console.text;
            const std::vector<NetEvent> data = EventsOfType(kNetEventData);
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0].Text(), "before");
        }
        Network_FreeAll();
    }
}
} // namespace
