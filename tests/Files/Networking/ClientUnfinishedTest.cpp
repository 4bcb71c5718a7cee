// What the engine's own client sockets keep unfinished from their server, on
// a socket pair whose other end plays the server: as on a server's side,
// input kept unfinished (a packet, a WebSocket frame cut short, a message in
// pieces, a packet kept for the next WebSocket message) must keep coming, at
// least kNetworkUnfinishedMinBytes of messages in each
// kNetworkUnfinishedWindowUs of the network's clock, which the test moves. A
// client past it has its connection closed, with a line naming it and why,
// as when its server goes; a server that keeps sending is served.
#include "Files/Networking/ClientSocketSupport.h"
#include "Files/Networking/NetTestSupport.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketRules.h"
#include "Files/Networking/WebSocketTestFrames.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace
{
using Bytes = std::vector<uint8_t>;

auto* const Join = &NetTest_Join;

Bytes Slice(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// A framed packet whose header announces `announced` payload bytes, with
// `sent` of them.
Bytes Packet(size_t sent, size_t announced)
{
    Bytes bytes(kPacketHeaderSize);
    PacketHeader_Write(bytes.data(), static_cast<uint32_t>(announced));
    bytes.insert(bytes.end(), sent, 'p');
    return bytes;
}

Bytes Binary(const Bytes& payload, bool final = true, bool continuation = false)
{
    return WsTest_ServerFrame(continuation ? kWebSocketOpContinuation : kWebSocketOpBinary, payload, final);
}

Bytes Binary(size_t size, bool final = true, bool continuation = false)
{
    return Binary(Bytes(size, 'p'), final, continuation);
}

// Pings of the most a control frame carries, at least `bytes` of them.
Bytes Pings(size_t bytes)
{
    const Bytes ping = WsTest_ServerFrame(kWebSocketOpPing, Bytes(kWebSocketMaxControlPayload, 'i'));
    Bytes pings;
    while (pings.size() < bytes)
        pings = Join({pings, ping});
    return pings;
}

// How the client socket cuts what its server sends.
enum class Client
{
    FramedTcp,       // a framed connect
    RawTcp,          // a raw connect: only bytes with a packet header are kept
    WebSocket,       // a raw WebSocket connect
    FramedWebSocket, // a framed one: each message carries a packet, kept for the next when it claims more
};

// The two ends of a local stream connection: the client socket's, and the
// one the test writes to as the server.
struct SocketPair
{
    int ours = -1;
    int server = -1;
    SocketPair()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ours = ends[0];
        server = ends[1];
    }
    ~SocketPair()
    {
        if (server >= 0)
            close(server);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    void Write(const Bytes& bytes) const
    {
        EXPECT_EQ(write(server, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int PendingForClient() const
    {
        int pending = 0;
        ioctl(ours, FIONREAD, &pending);
        return pending;
    }
    // True when the client's end has closed (reading whatever came first).
    bool ClientClosed() const
    {
        uint8_t chunk[4096];
        for (;;)
        {
            const ssize_t got = recv(server, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (got <= 0)
                return got == 0;
        }
    }
};

class ClientUnfinishedTest : public NetTest
{
  protected:
    // A connected client socket of the kind around the pair's end, with the
    // receive buffer the creating built-in gives; a WebSocket one upgraded.
    static zkSocket* AddClient(SocketPair& pair, Client kind)
    {
        const bool websocket = kind == Client::WebSocket || kind == Client::FramedWebSocket;
        zkSocket* socket = NetTest_AddSocketAround(pair.ours, websocket ? eSocketType_ws : eSocketType_tcp);
        if (socket == nullptr)
            return nullptr;
        socket->m_receive.Reserve(kSocketReceiveSize);
        socket->m_framed = kind == Client::FramedTcp || kind == Client::FramedWebSocket;
        if (websocket)
        {
            auto* client = new RawWebSocketClient(WebSocketURL{}, new RawWebSocketClientPlaintextStream(socket));
            client->m_streamReady = client->m_requestSent = client->m_open = true;
            client->m_textMustBeUtf8 = !socket->m_framed;
            socket->m_pWebSocketClient = client;
        }
        return socket;
    }
    // The server sends the bytes; frames run until the client has read them.
    static void Feed(const SocketPair& pair, const Bytes& bytes)
    {
        pair.Write(bytes);
        ASSERT_TRUE(FramesUntil([&] { return pair.PendingForClient() == 0; }));
    }
    // A send of the script on the socket: what it answers once the
    // connection has closed tells whether the script could still use it.
    static int ScriptSend(zkSocket* socket)
    {
        if (socket->m_type == eSocketType_ws)
            return socket->SendWebSocketMessage("x", 1, socket->m_framed, false);
        return socket->m_framed ? socket->SendPacket("x", 1) : socket->Send("x", 1);
    }
};
} // namespace

// Input the server keeps unfinished with less than the least coming in a
// window (none, one byte short, or only pings, which are no part of the
// message) closes the client once the window has passed, not before: the
// line says what it keeps and what came, what it kept is let go, and the
// script's row stays with a connection that no longer sends.
TEST_F(ClientUnfinishedTest, InputTheServerLeavesUnfinishedClosesTheClientAfterItsWindow)
{
    const Bytes packet = Packet(1000, 1000000);
    struct Case
    {
        const char* name;
        Client client;
        Bytes first;  // all of it is read
        int64_t kept; // what of it is kept
        Bytes more;   // then sent half a window in
        const char* line;
    };
    const Case cases[] = {
        {"framed TCP: a packet announced",
         Client::FramedTcp,
         packet,
         1012,
         {},
         "it keeps 1012 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"framed TCP: one byte short of the least", Client::FramedTcp, packet, 1012,
         Bytes(kNetworkUnfinishedMinBytes - 1, 'q'),
         "it keeps 17395 bytes unfinished and sent 16383 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"raw TCP: a packet header",
         Client::RawTcp,
         packet,
         1012,
         {},
         "it keeps 1012 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"WebSocket: a frame cut short",
         Client::WebSocket,
         Slice(Binary(1000), 0, 500),
         500,
         {},
         "it keeps 500 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"WebSocket: a message in pieces kept while more than the least comes in pings", Client::WebSocket,
         Binary(1000, false), 1000, Pings(kNetworkUnfinishedMinBytes),
         "it keeps 1000 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"framed WebSocket: a packet kept for the next message",
         Client::FramedWebSocket,
         Binary(packet),
         1012,
         {},
         "it keeps 1012 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock;
        m_console.text.clear();
        SocketPair pair;
        zkSocket* socket = AddClient(pair, c.client);
        ASSERT_NE(socket, nullptr);
        const int row = socket->m_row;
        Feed(pair, c.first);
        EXPECT_EQ(socket->KeptBytes(), c.kept);
        // Half a window in: had what comes then been enough, the window
        // would start again there.
        clock.Advance(kNetworkUnfinishedWindowUs / 2);
        if (!c.more.empty())
            Feed(pair, c.more);

        clock.Advance(kNetworkUnfinishedWindowUs - kNetworkUnfinishedWindowUs / 2);
        Frame();
        ASSERT_EQ(socket->m_osHandle, pair.ours) << "the end of the window is still in time\n" << m_console.text;
        clock.Advance(1);
        Frame();
        EXPECT_EQ(socket->m_osHandle, kSocketNoHandle);
        EXPECT_TRUE(Logged("Socket(" + std::to_string(row) + "): closing the connection to : " + c.line))
            << m_console.text;
        EXPECT_EQ(socket->KeptBytes(), 0);
        EXPECT_EQ(socket->m_partialPacket.Capacity(), 0);
        EXPECT_EQ(socket->m_pWebSocketClient, nullptr);
        EXPECT_TRUE(pair.ClientClosed());
        EXPECT_TRUE(RowInUse(row));
        EXPECT_EQ(ScriptSend(socket), -1);
        Frames(2);
        EXPECT_TRUE(EventsOfType(kNetEventData).empty());
        FreeSocket(row);
    }
}

// A server sending its message at the least rate, the window running to its
// end each time before the next piece: the message, however large and
// however it is cut, arrives whole and the client stays connected. Once it
// is whole, no array of the socket or its WebSocket client keeps more than
// the working size.
TEST_F(ClientUnfinishedTest, AServerThatKeepsSendingIsServed)
{
    constexpr size_t kSize = 256 * 1024;
    const size_t piece = kNetworkUnfinishedMinBytes;
    const Bytes packet = Packet(kSize, kSize);
    Bytes inPieces;
    for (size_t at = 0; at < kSize; at += piece)
        inPieces = Join({inPieces, Binary(piece, at + piece >= kSize, at > 0)});
    // The packet in binary messages of `piece` bytes, the first with its header.
    Bytes overMessages;
    for (size_t at = 0; at < packet.size(); at += piece)
        overMessages = Join({overMessages, Binary(Slice(packet, at, std::min(at + piece, packet.size())))});
    struct Case
    {
        const char* name;
        Client client;
        Bytes bytes;
    };
    const Case cases[] = {
        {"framed TCP: one packet", Client::FramedTcp, packet},
        {"raw TCP: one packet", Client::RawTcp, packet},
        {"WebSocket: one frame", Client::WebSocket, Binary(kSize)},
        {"WebSocket: a message in pieces", Client::WebSocket, inPieces},
        {"framed WebSocket: a packet over messages", Client::FramedWebSocket, overMessages},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock;
        NetTest_Events().clear();
        m_console.text.clear();
        SocketPair pair;
        zkSocket* socket = AddClient(pair, c.client);
        ASSERT_NE(socket, nullptr);
        for (size_t at = 0; at < c.bytes.size(); at += piece)
        {
            Feed(pair, Slice(c.bytes, at, std::min(at + piece, c.bytes.size())));
            clock.Advance(kNetworkUnfinishedWindowUs);
            Frame();
            ASSERT_EQ(socket->m_osHandle, pair.ours) << "after " << at << " bytes\n" << m_console.text;
        }
        const std::vector<NetEvent> data = EventsOfType(kNetEventData);
        ASSERT_EQ(data.size(), 1u) << m_console.text;
        EXPECT_EQ(data[0].Text(), std::string(kSize, 'p'));
        EXPECT_EQ(socket->KeptBytes(), 0);
        EXPECT_LE(socket->m_partialPacket.Capacity(), kNetworkWorkingBytes);
        if (const RawWebSocketClient* client = socket->m_pWebSocketClient)
        {
            EXPECT_LE(client->m_received.Capacity(), kNetworkWorkingBytes);
            EXPECT_LE(client->m_message.Allocated(), kNetworkWorkingBytes);
        }
        EXPECT_FALSE(Logged("closing the connection")) << m_console.text;
        FreeSocket(socket->m_row);
    }
}
