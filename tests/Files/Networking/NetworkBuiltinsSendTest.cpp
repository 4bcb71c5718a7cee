// The network built-ins that connect and send, against plain loopback
// sockets of the test process.
#include "tests/Files/Networking/NetworkBuiltinsFixture.h"

#include "Files/Function/Function_Network.h"
#include "Files/Networking/ReliableUdpState.h"

namespace netbuiltins
{
namespace
{

// "abc" with the engine's header in front.
const std::string kFramedPayload("\xDE\xC0\xAD\xDE\x0C\x00\x00\x00\x03\x00\x00\x00"
                                 "abc",
                                 15);

struct SendCase
{
    const char* label;
    const char* builtin;
    std::vector<Arg> args;
    double result;
    std::string bytes; // what the peer gets
};

// One connection takes every case in turn: a case that must send nothing
// would show up as stray bytes in front of the next case's.
TEST_F(NetworkBuiltinsTest, SendsOnTcpWriteFramedOrRawBytes)
{
    const SendCase kCases[] = {
        {"packet", "network_send_packet", {kRow, kBuffer, N(3)}, 15, kFramedPayload},
        {"packet cut to the buffer", "network_send_packet", {kRow, kBuffer, N(100)}, 15, kFramedPayload},
        {"packet of a negative size", "network_send_packet", {kRow, kBuffer, N(-1)}, -1, ""},
        {"packet of nothing",
         "network_send_packet",
         {kRow, kBuffer, N(0)},
         12,
         kFramedPayload.substr(0, 8) + std::string(4, '\0')},
        {"packet from no buffer", "network_send_packet", {kRow, N(kNoSuchBuffer), N(3)}, -1, ""},
        {"packet on a free row", "network_send_packet", {N(5), kBuffer, N(3)}, -1, ""},
        {"packet on row 64", "network_send_packet", {N(64), kBuffer, N(3)}, -1, ""},
        {"raw", "network_send_raw", {kRow, kBuffer, N(3)}, 3, "abc"},
        {"raw cut to the buffer", "network_send_raw", {kRow, kBuffer, N(4000)}, 3, "abc"},
        {"raw with options 0", "network_send_raw", {kRow, kBuffer, N(2), N(0)}, 2, "ab"},
        {"raw of a negative size", "network_send_raw", {kRow, kBuffer, N(-7)}, -1, ""},
        {"raw from no buffer", "network_send_raw", {kRow, N(kNoSuchBuffer), N(3)}, -1, ""},
        {"raw on row -1", "network_send_raw", {N(-1), kBuffer, N(3)}, -1, ""},
        {"closing raw", "network_send_raw", {kRow, kBuffer, N(1)}, 1, "a"},
    };
    PlainSocket peer(SOCK_STREAM, true);
    const int32_t buffer = MakeBuffer();
    const int row = CreateSocket(eSocketType_tcp);
    ASSERT_EQ(Call("network_connect_raw", {kRow, T("127.0.0.1"), N(peer.Port())}, row), 0.0);
    for (const SendCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Call(c.builtin, c.args, row, buffer), c.result);
        if (!c.bytes.empty())
        {
            EXPECT_EQ(peer.Read(static_cast<int>(c.bytes.size())), c.bytes);
        }
    }
    EXPECT_TRUE(peer.Quiet());
}

TEST_F(NetworkBuiltinsTest, UdpSendsFramedAndRawDatagrams)
{
    const SendCase kCases[] = {
        {"udp", "network_send_udp", {kRow, T("127.0.0.1"), N(0), kBuffer, N(3)}, 15, kFramedPayload},
        {"udp cut to the buffer", "network_send_udp", {kRow, T("localhost"), N(0), kBuffer, N(64)}, 15, kFramedPayload},
        {"udp_raw", "network_send_udp_raw", {kRow, T("127.0.0.1"), N(0), kBuffer, N(3)}, 3, "abc"},
        {"udp_raw cut to the buffer", "network_send_udp_raw", {kRow, T("127.0.0.1"), N(0), kBuffer, N(9)}, 3, "abc"},
        {"udp of a negative size", "network_send_udp", {kRow, T("127.0.0.1"), N(0), kBuffer, N(-1)}, -1, ""},
        {"udp_raw from no buffer",
         "network_send_udp_raw",
         {kRow, T("127.0.0.1"), N(0), N(kNoSuchBuffer), N(3)},
         -1,
         ""},
        {"udp on a free row", "network_send_udp", {N(9), T("127.0.0.1"), N(0), kBuffer, N(3)}, -1, ""},
        {"udp_raw on row 64", "network_send_udp_raw", {N(64), T("127.0.0.1"), N(0), kBuffer, N(3)}, -1, ""},
    };
    PlainSocket peer(SOCK_DGRAM);
    const int32_t buffer = MakeBuffer();
    const int row = CreateSocket(eSocketType_udp);
    for (const SendCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        std::vector<Arg> args = c.args;
        args[2] = N(peer.Port());
        EXPECT_EQ(Call(c.builtin, args, row, buffer), c.result);
        if (!c.bytes.empty())
        {
            EXPECT_EQ(peer.Read(64), c.bytes);
        }
        EXPECT_TRUE(peer.Quiet());
    }
}

// Network_SendUDP, which the two datagram built-ins share, refuses what it
// cannot send before touching any socket.
TEST_F(NetworkBuiltinsTest, SendUdpRefusesRowsBuffersAndSizesItCannotSend)
{
    const int32_t buffer = MakeBuffer();
    const int row = CreateSocket(eSocketType_udp);
    EXPECT_EQ(Network_SendUDP(-1, "127.0.0.1", 9, buffer, 3, false), -1);
    EXPECT_EQ(Network_SendUDP(64, "127.0.0.1", 9, buffer, 3, true), -1);
    EXPECT_EQ(Network_SendUDP(row + 1, "127.0.0.1", 9, buffer, 3, false), -1);
    EXPECT_EQ(Network_SendUDP(row, "127.0.0.1", 9, -1, 3, false), -1);
    EXPECT_EQ(Network_SendUDP(row, "127.0.0.1", 9, buffer, -3, true), -1);
}

// A broadcast that has no socket, or a negative size, sends nothing: the
// broadcast socket is never made. (No test here broadcasts for real.)
TEST_F(NetworkBuiltinsTest, BroadcastThatCannotSendMakesNoBroadcastSocket)
{
    const int32_t buffer = MakeBuffer();
    const int row = CreateSocket(eSocketType_udp);
    EXPECT_EQ(Call("network_send_broadcast", {N(row + 1), N(9), kBuffer, N(3)}, row, buffer), -1.0);
    EXPECT_EQ(Call("network_send_broadcast", {N(-1), N(9), kBuffer, N(3)}, row, buffer), -1.0);
    EXPECT_EQ(Call("network_send_broadcast", {kRow, N(9), kBuffer, N(-2)}, row, buffer), -1.0);
    EXPECT_EQ(Network_Slots()[row].socket->m_broadcastHandle, kSocketNoHandle);
}

TEST_F(NetworkBuiltinsTest, RawConnectAnswersZeroOrFailsAtOnceOnAClosedPort)
{
    PlainSocket peer(SOCK_STREAM, true);
    const int row = CreateSocket(eSocketType_tcp);
    EXPECT_EQ(Call("network_connect_raw", {kRow, T("127.0.0.1"), N(peer.Port())}, row), 0.0);
    for (const char* builtin : {"network_connect_raw", "network_connect"})
    {
        SCOPED_TRACE(builtin);
        const int other = CreateSocket(eSocketType_tcp);
        EXPECT_EQ(Call(builtin, {kRow, T("127.0.0.1"), N(NetTest_FreePort())}, other), -1.0);
    }
    EXPECT_TRUE(NetTest_Events().empty());
}

// The asynchronous connects answer the socket's row, not 0, and leave the
// setting as they found it.
TEST_F(NetworkBuiltinsTest, AsyncConnectsAnswerTheRowAndRestoreTheSetting)
{
    PlainSocket peer(SOCK_STREAM, true);
    CreateSocket(eSocketType_tcp);
    CreateSocket(eSocketType_tcp);
    for (bool setting : {false, true})
        for (const char* builtin : {"network_connect_async", "network_connect_raw_async"})
        {
            SCOPED_TRACE(builtin);
            SCOPED_TRACE(setting);
            g_network_async_connect.store(setting);
            const int row = CreateSocket(eSocketType_tcp);
            EXPECT_EQ(Call(builtin, {kRow, T("127.0.0.1"), N(peer.Port())}, row), row);
            EXPECT_EQ(g_network_async_connect.load(), setting);
            EXPECT_TRUE(Network_Slots()[row].socket->m_connecting);
            Call("network_destroy", {N(row)});
        }
}

// A raw asynchronous connect finishes in the per-frame update with a type 4
// event for its row.
TEST_F(NetworkBuiltinsTest, RawAsyncConnectFinishesWithAnEvent)
{
    PlainSocket peer(SOCK_STREAM, true);
    CreateSocket(eSocketType_tcp);
    const int row = CreateSocket(eSocketType_tcp);
    ASSERT_EQ(Call("network_connect_raw_async", {kRow, T("127.0.0.1"), N(peer.Port())}, row), row);
    ASSERT_TRUE(FramesUntilEvents(1));
    const NetEvent& event = NetTest_Events()[0];
    EXPECT_EQ(event.Real("type"), kNetEventNonBlockingConnect);
    EXPECT_EQ(event.Real("socket"), row);
    EXPECT_EQ(event.Real("succeeded"), 1.0);
}

// The data events that reached scripts, in order.
std::vector<NetEvent> DataEvents()
{
    std::vector<NetEvent> data;
    for (const NetEvent& event : NetTest_Events())
        if (event.Real("type") == kNetEventData)
            data.push_back(event);
    return data;
}

// A framed connect to a server of this process; the packet arrives whole,
// without its header.
TEST_F(NetworkBuiltinsTest, FramedConnectToAServerOfThisProcessDeliversThePacket)
{
    const int32_t buffer = MakeBuffer();
    const int server = static_cast<int>(Call("network_create_server", {N(0), N(NetTest_FreePort()), N(4)}));
    ASSERT_GE(server, 0);
    const int port = Network_Slots()[server].server->m_pListen->m_port;
    const int row = CreateSocket(eSocketType_tcp);
    ASSERT_EQ(Call("network_connect", {kRow, T("127.0.0.1"), N(port)}, row), 0.0);
    EXPECT_EQ(Call("network_send_packet", {kRow, kBuffer, N(3)}, row, buffer), 15.0);
    ASSERT_TRUE(FramesUntil([] { return !DataEvents().empty(); }));
    EXPECT_EQ(DataEvents()[0].Text(), "abc");
    EXPECT_EQ(DataEvents()[0].Real("size"), 3.0);
}

struct WebSocketSendCase
{
    const char* label;
    const char* builtin;
    std::vector<Arg> args;
    double result;
    double messageType;
};

// On a WebSocket the payload is the message: the result is its size, and
// the server's script sees the message with its kind.
TEST_F(NetworkBuiltinsTest, WebSocketSendsAnswerThePayloadSize)
{
    const WebSocketSendCase kCases[] = {
        {"packet", "network_send_packet", {kRow, kBuffer, N(3)}, 3, kNetMessageKindBinary},
        {"packet cut to the buffer", "network_send_packet", {kRow, kBuffer, N(50)}, 3, kNetMessageKindBinary},
        {"raw", "network_send_raw", {kRow, kBuffer, N(3)}, 3, kNetMessageKindBinary},
        {"raw binary", "network_send_raw", {kRow, kBuffer, N(3), N(1)}, 3, kNetMessageKindBinary},
        {"raw text", "network_send_raw", {kRow, kBuffer, N(3), N(2)}, 3, kNetMessageKindText},
    };
    const int32_t buffer = MakeBuffer();
    const int server = static_cast<int>(Call("network_create_server_raw", {N(6), N(NetTest_FreePort()), N(4)}));
    ASSERT_GE(server, 0);
    const int port = Network_Slots()[server].server->m_pListen->m_port;
    const int row = CreateSocket(eSocketType_ws);
    ASSERT_EQ(Call("network_connect_raw", {kRow, T("ws://127.0.0.1"), N(port)}, row), 0.0);
    size_t seen = 0;
    for (const WebSocketSendCase& c : kCases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Call(c.builtin, c.args, row, buffer), c.result);
        ASSERT_TRUE(FramesUntil([seen] { return DataEvents().size() > seen; }));
        const NetEvent event = DataEvents()[seen++];
        EXPECT_EQ(event.Text(), "abc");
        EXPECT_EQ(event.Real("message_type"), c.messageType);
    }
    // The server's side of the connection sends to our client the same way.
    int accepted = -1;
    for (const NetEvent& event : NetTest_Events())
        if (event.Real("type") == kNetEventConnect)
            accepted = static_cast<int>(event.Real("socket"));
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(Call("network_send_packet", {kRow, kBuffer, N(3)}, accepted, buffer), 3.0);
    ASSERT_TRUE(FramesUntil([seen] { return DataEvents().size() > seen; }));
    EXPECT_EQ(DataEvents()[seen].Real("id"), row);
    EXPECT_EQ(DataEvents()[seen].Text(), "abc");
}

// With reliable UDP on, framed sends go out as kept reliable packets (kind 1,
// the payload after the 12-byte header); raw sends stay plain datagrams.
TEST_F(NetworkBuiltinsTest, ReliableUdpTakesOnlyTheFramedSends)
{
    PlainSocket peer(SOCK_DGRAM);
    const int32_t buffer = MakeBuffer();
    const int row = CreateSocket(eSocketType_udp);
    ASSERT_EQ(Call("network_set_config", {N(2), kRow}, row), 0.0);
    ASSERT_GE(Call("network_send_udp", {kRow, T("127.0.0.1"), N(peer.Port()), kBuffer, N(3)}, row, buffer), 0.0);
    const std::string reliable = peer.Read(64);
    ASSERT_EQ(reliable.size(), 15u);
    EXPECT_EQ(reliable[4], char(kRelyKindReliable));
    EXPECT_EQ(reliable.substr(12), "abc");
    EXPECT_EQ(Rely_PendingPackets().size(), 1u);
    EXPECT_EQ(Call("network_send_udp_raw", {kRow, T("127.0.0.1"), N(peer.Port()), kBuffer, N(3)}, row, buffer), 3.0);
    EXPECT_EQ(peer.Read(64), "abc");
    EXPECT_EQ(Rely_PendingPackets().size(), 1u);
    // Switched off, framed sends are the engine's framed datagrams again.
    ASSERT_EQ(Call("network_set_config", {N(3), kRow}, row), 0.0);
    EXPECT_EQ(Call("network_send_udp", {kRow, T("127.0.0.1"), N(peer.Port()), kBuffer, N(3)}, row, buffer), 15.0);
    EXPECT_EQ(peer.Read(64), kFramedPayload);
}

} // namespace
} // namespace netbuiltins
