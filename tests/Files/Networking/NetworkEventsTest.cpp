// The networking events as scripts see them: the keys of each event type
// with their values, and what a delivered message's buffer holds.
#include "Files/Networking/NetTestSupport.h"

#include "Files/Run/CommandLine.h"

#include <algorithm>
#include <cstring>

namespace
{

using Bytes = std::vector<uint8_t>;
using Keys = std::vector<std::string>;

// The full key set of a data event posted without a message kind; a delivery that gives a kind
// adds "message_type" to these.
const Keys kDataKeys = {"type", "id", "buffer", "size", "ip", "port"};

// A map lists its keys in the order of its hash table, not the order they
// were added: the events are compared by their sets of keys.
Keys Sorted(Keys keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Builds a header of three words, each written low byte first, and puts the payload behind it. The
// claimed size is written as given and not checked against the payload, so a test can make a
// header that lies: Framed("abc", 4) is 15 bytes, 12 of header and 3 of payload, with 04 00 00 00
// as its last header word.
Bytes Framed(const std::string& payload, uint32_t claimed)
{
    Bytes out;
    for (uint32_t word : {kPacketMagic, kPacketHeaderSize, claimed})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The honest form: the header announces exactly the bytes that follow it.
Bytes Framed(const std::string& payload)
{
    return Framed(payload, static_cast<uint32_t>(payload.size()));
}

// A socket standing in a row of the table, as a connected client would,
// with its peer's address and port.
class NetworkEventsTest : public NetTest
{
  protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // Tracing is a global option, so it is saved here and put back in TearDown. It starts off
        // because the tracing test first checks that nothing is logged.
        m_savedTrace = g_RunnerOptions.networkDebug;
        g_RunnerOptions.networkDebug = false;
    }
    void TearDown() override
    {
        g_RunnerOptions.networkDebug = m_savedTrace;
        NetTest::TearDown();
    }
    // The socket gets no OS handle, only the row, peer text and port that the events report. The
    // lock covers both taking the row and filling its slot. The slot keeps the socket; no test
    // here deletes it.
    zkSocket* RowSocket(const char* peer, int port)
    {
        NetworkLock lock;
        const int row = Network_AllocRow();
        EXPECT_GE(row, 0);
        auto* socket = new zkSocket(eSocketType_tcp);
        socket->m_row = row;
        snprintf(socket->m_peerText, sizeof(socket->m_peerText), "%s", peer);
        socket->m_port = port;
        Network_Slots()[row].socket = socket;
        return socket;
    }
    // Hands the bytes straight to the socket, with no read from the OS. This only queues the
    // event: scripts see it when a later Frame() runs, which is why the tests deliver first and
    // count afterwards.
    void Deliver(zkSocket* socket, const Bytes& message, int kind = kNetMessageKindNone)
    {
        NetworkLock lock;
        socket->PostDataEvent(static_cast<int>(message.size()), message.data(), kind);
    }

    bool m_savedTrace = false;
};

TEST_F(NetworkEventsTest, ConnectAndDisconnectEventsNameServerClientAndPorts)
{
    // Rows 5 and 9 hold no sockets here: every value of these events comes from the arguments. The
    // last one picks connect or disconnect, and a null address must arrive as an empty "ip", not
    // as a missing key.
    Network_PostConnectEvent(5, 9, 6510, 40123, "127.0.0.1", true);
    Network_PostConnectEvent(5, 9, 6510, 40123, nullptr, false);
    Frame();
    ASSERT_EQ(NetTest_Events().size(), 2u);
    const Keys keys = {"type", "id", "socket", "port", "other_port", "ip"};
    for (size_t i = 0; i < 2; ++i)
    {
        const NetEvent& event = NetTest_Events()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Sorted(event.keys), Sorted(keys));
        EXPECT_EQ(event.Real("type"), i == 0 ? kNetEventConnect : kNetEventDisconnect);
        EXPECT_EQ(event.Real("id"), 5);
        EXPECT_EQ(event.Real("socket"), 9);
        EXPECT_EQ(event.Real("port"), 6510);
        EXPECT_EQ(event.Real("other_port"), 40123);
    }
    EXPECT_EQ(NetTest_Events()[0].strings.at("ip"), "127.0.0.1");
    EXPECT_EQ(NetTest_Events()[1].strings.at("ip"), "");
}

TEST_F(NetworkEventsTest, ConnectResultCarriesTheRowTwiceAndItsAddress)
{
    zkSocket* socket = RowSocket("10.1.2.3", 8080);
    // The call passes only the row and the outcome, so the "ip" and "port" checked below have to
    // come from the socket standing in that row.
    Network_PostConnectResult(socket->m_row, true);
    Network_PostConnectResult(socket->m_row, false);
    Frame();
    ASSERT_EQ(NetTest_Events().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const NetEvent& event = NetTest_Events()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Sorted(event.keys), Sorted({"type", "socket", "id", "succeeded", "ip", "port"}));
        EXPECT_EQ(event.Real("type"), kNetEventNonBlockingConnect);
        EXPECT_EQ(event.Real("socket"), socket->m_row);
        EXPECT_EQ(event.Real("id"), socket->m_row);
        EXPECT_EQ(event.Real("succeeded"), i == 0 ? 1 : 0);
        EXPECT_EQ(event.strings.at("ip"), "10.1.2.3");
        EXPECT_EQ(event.Real("port"), 8080);
    }
}

TEST_F(NetworkEventsTest, DataEventHoldsThePayloadAndTheKindOnlyWhenGiven)
{
    zkSocket* socket = RowSocket("127.0.0.1", 7000);
    // Three deliveries cover the combinations: a header without a kind, a kind without a header,
    // and both. The third shows that giving a kind does not stop the header from being cut.
    Deliver(socket, Framed("abc"));
    Deliver(socket, Bytes{'h', 'e', 'l', 'l', 'o'}, kNetMessageKindText);
    Deliver(socket, Framed("xy"), kNetMessageKindBinary);
    Frame();
    ASSERT_EQ(NetTest_Events().size(), 3u);
    const NetEvent& framed = NetTest_Events()[0];
    EXPECT_EQ(Sorted(framed.keys), Sorted(kDataKeys));
    EXPECT_EQ(framed.Real("type"), kNetEventData);
    EXPECT_EQ(framed.Real("id"), socket->m_row);
    EXPECT_EQ(framed.Real("size"), 3);
    EXPECT_EQ(framed.Text(), "abc");
    EXPECT_EQ(framed.strings.at("ip"), "127.0.0.1");
    EXPECT_EQ(framed.Real("port"), 7000);
    Keys withKind = kDataKeys;
    withKind.push_back("message_type");
    EXPECT_EQ(Sorted(NetTest_Events()[1].keys), Sorted(withKind));
    EXPECT_EQ(Sorted(NetTest_Events()[2].keys), Sorted(withKind));
    EXPECT_EQ(NetTest_Events()[1].Real("message_type"), kNetMessageKindText);
    EXPECT_EQ(NetTest_Events()[1].Text(), "hello");
    EXPECT_EQ(NetTest_Events()[2].Real("message_type"), kNetMessageKindBinary);
    EXPECT_EQ(NetTest_Events()[2].Text(), "xy");
    // Each event had a buffer of its own; all are gone after their events.
    EXPECT_NE(framed.Real("buffer"), NetTest_Events()[1].Real("buffer"));
    // The buffers no longer exist by now, so the texts compared above are what was recorded while
    // each event ran.
    for (const NetEvent& event : NetTest_Events())
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(event.Real("buffer"))), nullptr);
}

TEST_F(NetworkEventsTest, EmptyPayloadGivesAnEmptyBuffer)
{
    zkSocket* socket = RowSocket("127.0.0.1", 7000);
    // The start value tells failures apart: -1 means the hook never ran, -2 that it found no
    // buffer, and 0 is the expected size of a buffer that exists but is empty.
    int32_t seenSize = -1;
    // The hook captures nothing, so it reaches the local through this static pointer. The
    // assignment is separate because a static's initializer runs only once, while the local is new
    // on each run of the test.
    static int32_t* s_seen = nullptr;
    s_seen = &seenSize;
    // Look at the buffer while its event runs.
    Async_SetEventHook(
        [](int kind, int32_t map)
        {
            // This hook stands in for the recording one, so it must record the event itself or the
            // list checked below would stay empty.
            NetTest_RecordEvent(kind, map);
            IBuffer* buffer = Buffer_Get(static_cast<int32_t>(AsyncTest_MapReal(map, "buffer")));
            *s_seen = buffer == nullptr ? -2 : buffer->m_Size;
        });
    Deliver(socket, Framed(""));
    Frame();
    ASSERT_EQ(NetTest_Events().size(), 1u);
    EXPECT_EQ(NetTest_Events()[0].Real("size"), 0);
    EXPECT_EQ(seenSize, 0);
}

// Datagrams are delivered whole: the header goes only when the datagram holds
// what it announces.
TEST_F(NetworkEventsTest, HeaderIsDroppedOnlyWhenTheMessageHoldsItsPayload)
{
    struct Case
    {
        const char* name;
        Bytes message;
        Bytes delivered;
    };
    // Three payload bytes are there but four are announced, so all 15 bytes must be delivered,
    // header included.
    const Bytes announcesMore = Framed("abc", 4);
    const Bytes debugger = {0xDE, 0xC0, 0x11, 0xBE, 44, 0, 0, 0, 14, 0, 0, 0, 'h', 'i'};
    // The 4 GB case guards the size comparison against overflow: in 32 bits 12 + 0xFFFFFFFF wraps
    // to 11, which would seem to fit the 15 bytes present. Where the header claims less, the bytes
    // past the claim are dropped: "abcdef" with a claim of 2 gives "ab".
    const Case cases[] = {
        {"framed datagram", Framed("payload"), Bytes{'p', 'a', 'y', 'l', 'o', 'a', 'd'}},
        {"header claiming more than the datagram", announcesMore, announcesMore},
        {"header claiming 4 GB", Framed("abc", 0xFFFFFFFFu), Framed("abc", 0xFFFFFFFFu)},
        {"header claiming less", Framed("abcdef", 2), Bytes{'a', 'b'}},
        {"debugger header", debugger, debugger},
        {"raw", Bytes{1, 2, 3}, Bytes{1, 2, 3}},
    };
    zkSocket* socket = RowSocket("127.0.0.1", 7000);
    for (const Case& c : cases)
        Deliver(socket, c.message);
    Frame();
    // Events are matched to cases by position, so a missing one must stop the test before the loop
    // indexes the list.
    ASSERT_EQ(NetTest_Events().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(NetTest_Events()[i].bytes, cases[i].delivered);
        EXPECT_EQ(NetTest_Events()[i].Real("size"), static_cast<double>(cases[i].delivered.size()));
    }
}

// Reads back the port the OS chose, in host byte order. The address starts zeroed, so a failed
// query gives 0.
int LocalPort(int handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

TEST_F(NetworkEventsTest, FramedDatagramArrivesWithoutItsHeader)
{
    // The row's own peer is left blank, so the address and port in the event can only be those of
    // the datagram's sender.
    zkSocket* receiver = RowSocket("", 0);
    // RowSocket makes a TCP socket; the type has to change before CreateSocket makes the OS
    // socket. The receive buffer is needed too, since the update does not read a socket without
    // one.
    receiver->m_type = eSocketType_udp;
    receiver->m_receive.Reserve(kSocketReceiveSize);
    ASSERT_GE(receiver->CreateSocket(), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, which asks the OS for any free one; LocalPort finds it
    // for the sender.
    ASSERT_EQ(receiver->Bind(address), 0);
    zkSocket sender(eSocketType_udp);
    ASSERT_GE(sender.CreateSocket(), 0);
    // The last argument asks for the header, so 12 + 3 = 15 bytes go out.
    ASSERT_EQ(sender.SendTo("127.0.0.1", LocalPort(receiver->m_osHandle), "abc", 3, true), 15);
    ASSERT_TRUE(FramesUntilEvents(1));
    const NetEvent& event = NetTest_Events()[0];
    EXPECT_EQ(event.Text(), "abc");
    EXPECT_EQ(event.Real("size"), 3);
    EXPECT_EQ(event.Real("id"), receiver->m_row);
    EXPECT_EQ(event.strings.at("ip"), "127.0.0.1");
    // The sender was never bound: the OS gave it a port when it first sent, so this can be asked
    // only after SendTo.
    EXPECT_EQ(event.Real("port"), LocalPort(sender.m_osHandle));
    EXPECT_EQ(Sorted(event.keys), Sorted(kDataKeys));
}

TEST_F(NetworkEventsTest, TracingShowsReceivedMessagesOnlyWhenOn)
{
    zkSocket* socket = RowSocket("127.0.0.1", 7000);
    Deliver(socket, Framed("a"));
    EXPECT_FALSE(Logged("RCV : "));
    // The line is logged during delivery, before any frame runs. The check for silence has to come
    // before this switch, and both messages still become events.
    g_RunnerOptions.networkDebug = true;
    Deliver(socket, Bytes{'o', 'k'});
    EXPECT_TRUE(Logged("RCV : 00000000 ::  6f 6b\t o k\n")) << m_console.text;
    Frame();
    EXPECT_EQ(NetTest_Events().size(), 2u);
}

TEST_F(NetworkEventsTest, NothingIsPostedWithoutARow)
{
    // A debugger connection has no row; a freed row names no socket.
    zkSocket rowless(eSocketType_tcp);
    Deliver(&rowless, Framed("abc"));
    // Counted before the buffer below is created, so the final comparison holds only if that
    // buffer has been freed.
    int32_t live = Buffer_CountLive(nullptr);
    const int32_t buffer = Buffer_Create(4, kBufferFixed, 1);
    // No socket was put in the last row. The call takes over the buffer even so, and must free it
    // when there is no one to receive the message.
    Network_PostReceivedData(kSocketRows - 1, buffer, 4, kNetMessageKindNone);
    Network_PostConnectResult(kSocketRows - 1, true);
    Frame();
    EXPECT_TRUE(NetTest_Events().empty());
    EXPECT_EQ(Buffer_Get(buffer), nullptr) << "the buffer of a message nobody receives is freed";
    EXPECT_EQ(Buffer_CountLive(nullptr), live);
}

} // namespace
