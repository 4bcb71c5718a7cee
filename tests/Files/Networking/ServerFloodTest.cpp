// What a server takes of its clients' input, on live loopback connections:
// an update hands on at most kNetworkMessagesPerUpdate messages of a client
// and keeps the rest, in order, for the next updates (framed, raw WebSocket
// and framed WebSocket clients); and once a large message is whole, the
// arrays that gathered it give their memory back.
#include "NetTestSupport.h"
#include "ServerTestSupport.h"
#include "WebSocketTestFrames.h"

#include "Files/Networking/WebSocketFrame.h"

namespace
{
using Bytes = std::vector<uint8_t>;

auto* const Join = &NetTest_Join;

enum class Server
{
    Framed,          // network_create_server, type 0
    RawWebSocket,    // network_create_server_raw, type 6
    FramedWebSocket, // network_create_server, type 6
};

Bytes Binary(const Bytes& payload, bool final = true, bool continuation = false)
{
    return WsTest_ClientFrame(continuation ? kWebSocketOpContinuation : kWebSocketOpBinary, payload, final);
}

// The payload of the i-th message of a flood: i in four bytes.
Bytes Numbered(uint32_t i)
{
    return ServerTest_Words({i});
}

// A framed packet with the payload.
Bytes Packet(const Bytes& payload)
{
    return ServerTest_Packet(std::string(payload.begin(), payload.end()));
}

class ServerFloodTest : public NetTest
{
  protected:
    static std::function<void()> Pump()
    {
        return [] { Frame(); };
    }
    void Start(Server kind)
    {
        m_kind = kind;
        m_port = NetTest_FreePort();
        const bool websocket = kind != Server::Framed;
        m_row = ServerTest_CreateServer(websocket ? eSocketType_ws : eSocketType_tcp, m_port, 8,
                                        kind == Server::RawWebSocket, nullptr, INADDR_LOOPBACK);
        ASSERT_GE(m_row, 0);
    }
    // The client upgrades and logs in as its server wants; its accepted
    // socket, once the script has heard that it connected.
    zkSocket* LogIn(LoopbackClient& client)
    {
        if (m_kind != Server::Framed)
        {
            const std::string request = WsTest_Request();
            EXPECT_TRUE(client.Send(Bytes(request.begin(), request.end())));
            const Bytes answer = client.Receive(WsTest_Answer().size(), Pump());
            EXPECT_EQ(std::string(answer.begin(), answer.end()), WsTest_Answer());
        }
        if (m_kind == Server::Framed)
            ServerTest_LogIn(client, Pump());
        if (m_kind == Server::FramedWebSocket)
        {
            const Bytes identification = WsTest_ServerFrame(kWebSocketOpBinary, ServerTest_Identification());
            EXPECT_EQ(client.Receive(identification.size(), Pump()), identification);
            EXPECT_TRUE(client.Send(Binary(ServerTest_Login())));
            const Bytes answer = WsTest_ServerFrame(kWebSocketOpBinary, ServerTest_Answer());
            EXPECT_EQ(client.Receive(answer.size(), Pump()), answer);
        }
        if (!FramesUntil([] { return !EventsOfType(kNetEventConnect).empty(); }))
            return nullptr;
        return Network_RowSocket(static_cast<int>(EventsOfType(kNetEventConnect).back().Real("socket")));
    }
    // Waits, without reading, until the OS holds `count` bytes of the
    // client for the server (every byte sent has arrived).
    static bool Arrived(zkSocket* accepted, int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (accepted->BytesPending() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The data events each of `updates` updates raised.
    static std::vector<size_t> DataPerUpdate(int updates)
    {
        std::vector<size_t> counts;
        for (int i = 0; i < updates; ++i)
        {
            const size_t before = EventsOfType(kNetEventData).size();
            Frame();
            counts.push_back(EventsOfType(kNetEventData).size() - before);
        }
        return counts;
    }

    Server m_kind = Server::Framed;
    int m_port = -1;
    int m_row = -1;
};

// A client floods its server with the smallest messages in one send: each
// update hands on at most kNetworkMessagesPerUpdate of them (the next
// updates take the rest from the socket although the OS has nothing new to
// read), and every message arrives in order; a client that closed right
// after sending is reported gone only after its last message. A framed
// WebSocket client's flood is one message holding every packet, so the rest
// of a message waits too.
TEST_F(ServerFloodTest, FloodIsHandedOnACountAnUpdateInOrder)
{
    constexpr uint32_t kRest = 37;
    constexpr uint32_t kMessages = 2 * kNetworkMessagesPerUpdate + kRest;
    Bytes packets;
    Bytes frames;
    for (uint32_t i = 0; i < kMessages; ++i)
    {
        packets = Join({packets, Packet(Numbered(i))});
        frames = Join({frames, Binary(Numbered(i))});
    }
    const struct
    {
        const char* name;
        Server kind;
        Bytes flood;
    } cases[] = {
        {"framed: packets", Server::Framed, packets},
        {"raw WebSocket: one message a frame", Server::RawWebSocket, frames},
        {"framed WebSocket: every packet in one message", Server::FramedWebSocket, Binary(packets)},
    };
    for (const auto& c : cases)
        for (const bool closes : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (closes ? ", then closes" : ", stays"));
            NetTest_Events().clear();
            Start(c.kind);
            LoopbackClient client(m_port);
            ASSERT_TRUE(client.Connected());
            zkSocket* accepted = LogIn(client);
            ASSERT_NE(accepted, nullptr);
            const double row = accepted->m_row;
            ASSERT_TRUE(client.Send(c.flood));
            if (closes)
                client.Close();
            ASSERT_TRUE(Arrived(accepted, static_cast<int>(c.flood.size())));

            EXPECT_EQ(DataPerUpdate(4),
                      (std::vector<size_t>{kNetworkMessagesPerUpdate, kNetworkMessagesPerUpdate, kRest, 0}));
            const std::vector<NetEvent> data = EventsOfType(kNetEventData);
            ASSERT_EQ(data.size(), kMessages);
            for (uint32_t i = 0; i < kMessages; ++i)
                ASSERT_EQ(data[i].bytes, Numbered(i)) << "message " << i;
            if (closes)
            {
                ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventDisconnect).empty(); }));
                EXPECT_EQ(EventsOfType(kNetEventDisconnect)[0].Real("socket"), row);
                EXPECT_EQ(NetTest_Events().back().Real("type"), kNetEventDisconnect);
            }
            else
                EXPECT_TRUE(EventsOfType(kNetEventDisconnect).empty());
            FreeSocket(m_row);
        }
}

// A message far above the working size arrives in every shape a client can
// give it; while it is unfinished its array holds it, once it is whole the
// script's buffer gets the block that gathered it (no copy), and every array
// of the client is back within the working size.
TEST_F(ServerFloodTest, ArraysGiveTheirMemoryBackOnceAMessageIsWhole)
{
    constexpr size_t kSize = 1024 * 1024;
    static_assert(kSize > 4 * kNetworkWorkingBytes);
    Bytes payload(kSize);
    for (size_t i = 0; i < kSize; ++i)
        payload[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const Bytes half1(payload.begin(), payload.begin() + kSize / 2);
    const Bytes half2(payload.begin() + kSize / 2, payload.end());
    const Bytes packet = Packet(payload);
    Bytes spread; // one packet over four messages
    for (size_t at = 0; at < packet.size(); at += packet.size() / 4 + 1)
        spread = Join({spread, Binary(Bytes(packet.begin() + static_cast<std::ptrdiff_t>(at),
                                            packet.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 packet.size(), at + packet.size() / 4 + 1))))});
    const struct
    {
        const char* name;
        Server kind;
        Bytes bytes;
        NetBytes zkSocket::*holder; // the array that holds it unfinished, in the block that gathers it whole
    } cases[] = {
        {"framed: one packet", Server::Framed, packet, &zkSocket::m_partialPacket},
        {"raw WebSocket: one frame", Server::RawWebSocket, Binary(payload), &zkSocket::m_partialFrame},
        // the first piece waits in the message assembly, which has taken room for the last
        {"raw WebSocket: a message in two pieces", Server::RawWebSocket,
         Join({Binary(half1, false), Binary(half2, true, true)}), &zkSocket::m_messageAssembly},
        {"framed WebSocket: a packet over four messages", Server::FramedWebSocket, spread, &zkSocket::m_partialPacket},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTest_Events().clear();
        Start(c.kind);
        LoopbackClient client(m_port);
        ASSERT_TRUE(client.Connected());
        zkSocket* accepted = LogIn(client);
        ASSERT_NE(accepted, nullptr);
        const Bytes allButLast(c.bytes.begin(), c.bytes.end() - 1);
        ASSERT_TRUE(client.Send(allButLast));
        const int64_t read = accepted->m_bytesRead + static_cast<int64_t>(allButLast.size());
        ASSERT_TRUE(FramesUntil([&] { return accepted->m_bytesRead == read; }));
        EXPECT_GT((accepted->*c.holder).Capacity(), kNetworkWorkingBytes);
        const uint8_t* block = (accepted->*c.holder).Data();
        const uint8_t* blockEnd = block + (accepted->*c.holder).Capacity();

        ASSERT_TRUE(client.Send(Bytes(c.bytes.end() - 1, c.bytes.end())));
        ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventData).empty(); }));
        const NetEvent data = EventsOfType(kNetEventData)[0];
        EXPECT_EQ(data.bytes, payload);
        EXPECT_TRUE(data.address >= block && data.address + kSize <= blockEnd) << "the bytes were copied";
        for (NetBytes zkSocket::*array :
             {&zkSocket::m_partialPacket, &zkSocket::m_partialFrame, &zkSocket::m_messageAssembly})
            EXPECT_LE((accepted->*array).Capacity(), kNetworkWorkingBytes);
        FreeSocket(m_row);
    }
}

} // namespace
