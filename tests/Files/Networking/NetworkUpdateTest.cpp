// The per-frame update: which rows it reads, datagram sockets, WebSocket
// clients' messages and the WebSocket stage of a non-blocking connect (with a
// scripted WebSocket client in place of a real one).
#include "Files/Networking/ClientSocketSupport.h"
#include "Files/Networking/NetTestSupport.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketTestFrames.h"
#include "Files/Support/Linux/Timing.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

const std::vector<std::string> kDataKeys = {"type", "id", "buffer", "size", "ip", "port"};

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Framed(const std::string& payload)
{
    Bytes bytes(kPacketHeaderSize);
    PacketHeader_Write(bytes.data(), static_cast<uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

// What a scripted WebSocket client does and what was done to it; shared with
// the test, which outlives nothing the socket frees.
struct WebSocketScript
{
    std::deque<int> steps; // Step results; the last one repeats
    std::deque<std::pair<Bytes, bool>> messages;
    std::vector<Bytes> sent;
    bool destroyed = false;
};

class NullStream : public RawWebSocketClient::Stream
{
  public:
    int Connect() override { return kWebSocketStepOpen; }
    int Read(void*, int) override { return 0; }
    bool HasData() override { return false; }
    int Write(const void*, int length) override { return length; }
};

class ScriptedWebSocketClient : public RawWebSocketClient
{
  public:
    explicit ScriptedWebSocketClient(std::shared_ptr<WebSocketScript> script)
        : RawWebSocketClient(WebSocketURL{}, new NullStream), m_script(std::move(script))
    {
    }
    ~ScriptedWebSocketClient() override { m_script->destroyed = true; }

    int Step() override
    {
        const int step = m_script->steps.empty() ? kWebSocketStepUnderWay : m_script->steps.front();
        if (m_script->steps.size() > 1)
            m_script->steps.pop_front();
        return step;
    }
    bool SendMessage(const void* data, int length, bool text) override
    {
        EXPECT_FALSE(text);
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_script->sent.emplace_back(bytes, bytes + length);
        return true;
    }
    bool ReceiveMessage(const uint8_t** data, int* length, bool* text) override
    {
        if (m_script->messages.empty())
            return false;
        m_current = m_script->messages.front();
        m_script->messages.pop_front();
        *data = m_current.first.data();
        *length = static_cast<int>(m_current.first.size());
        *text = m_current.second;
        return true;
    }
    bool IsClosed() override { return false; }

  private:
    std::shared_ptr<WebSocketScript> m_script;
    std::pair<Bytes, bool> m_current;
};

// The two ends of a local stream connection; the test keeps the peer's end.
struct SocketPair
{
    int ours = -1;
    int peer = -1;
    SocketPair()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        ours = ends[0];
        peer = ends[1];
    }
    ~SocketPair()
    {
        if (peer >= 0)
            close(peer);
    }
    void Write(const Bytes& bytes) const
    {
        EXPECT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int PendingForUs() const
    {
        int pending = 0;
        ioctl(ours, FIONREAD, &pending);
        return pending;
    }
};

// A datagram socket bound to an OS-chosen loopback port.
sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int BoundPort(int osHandle)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(osHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

class NetworkUpdateTest : public NetTest
{
  protected:
    // A datagram socket in a new row, bound to an OS-chosen loopback port.
    static zkSocket* AddBoundDatagramSocket(int receiveSize, int* port)
    {
        zkSocket* socket = NetTest_AddSocket(eSocketType_udp, receiveSize);
        if (socket == nullptr || socket->CreateSocket() < 0 || socket->Bind(LoopbackAddress(0)) != 0)
            return nullptr;
        *port = BoundPort(socket->m_osHandle);
        return socket;
    }
    // A WebSocket client socket around one end of a socket pair, its client scripted.
    zkSocket* AddWebSocketClient(SocketPair& pair, const std::shared_ptr<WebSocketScript>& script)
    {
        zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_ws);
        if (socket != nullptr)
            socket->m_pWebSocketClient = new ScriptedWebSocketClient(script);
        return socket;
    }
};
} // namespace

TEST_F(NetworkUpdateTest, ReadsEverySocketRowInRowOrder)
{
    SocketPair first, second;
    zkSocket* rowA = NetTest_AddSocketAround(first.ours, eSocketType_tcp);
    zkSocket* rowB = NetTest_AddSocketAround(second.ours, eSocketType_tcp);
    ASSERT_NE(rowA, nullptr);
    ASSERT_NE(rowB, nullptr);
    second.Write(ToBytes("to the second"));
    first.Write(Framed("to the first"));

    Frame();
    ASSERT_EQ(NetTest_Events().size(), 2u);
    EXPECT_EQ(NetTest_Events()[0].Real("id"), rowA->m_row);
    EXPECT_EQ(NetTest_Events()[0].Text(), "to the first");
    EXPECT_EQ(NetTest_Events()[1].Real("id"), rowB->m_row);
    EXPECT_EQ(NetTest_Events()[1].Text(), "to the second");
    for (const NetEvent& event : NetTest_Events())
    {
        EXPECT_EQ(event.Real("type"), kNetEventData);
        EXPECT_EQ(NetTest_KeySet(event.keys), NetTest_KeySet(kDataKeys));
    }
}

// Rows whose bytes belong to someone else keep them: a server's client (its
// server reads it), a socket without a receive buffer, and a client whose
// connection handshake waits for the rest of the identification.
TEST_F(NetworkUpdateTest, LeavesTheBytesOfRowsItDoesNotRead)
{
    enum class Kind
    {
        ServerClient,
        NoReceiveBuffer,
        HandshakeWaiting,
    };
    const Kind kinds[] = {Kind::ServerClient, Kind::NoReceiveBuffer, Kind::HandshakeWaiting};
    for (const Kind kind : kinds)
    {
        SCOPED_TRACE(static_cast<int>(kind));
        SocketPair pair;
        zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_tcp, kind != Kind::NoReceiveBuffer);
        ASSERT_NE(socket, nullptr);
        {
            NetworkLock lock;
            if (kind == Kind::ServerClient)
                Network_Slots()[socket->m_row].serverClient = true;
            if (kind == Kind::HandshakeWaiting)
            {
                socket->m_framed = true;
                socket->m_handshakeWanted = true;
                socket->m_handshakeInProgress = true;
                socket->m_handshakeStep = 1;
                socket->m_handshakeStepStart = Timing_Time();
            }
        }
        pair.Write(ToBytes("VL:Kes"));
        Frames(3);
        EXPECT_TRUE(NetTest_Events().empty());
        EXPECT_EQ(pair.PendingForUs(), 6);
        Network_FreeAll();
    }
}

TEST_F(NetworkUpdateTest, DatagramSocketPostsEachDatagramWithItsSender)
{
    int port = 0;
    zkSocket* socket = AddBoundDatagramSocket(16, &port); // smaller than the large datagram
    ASSERT_NE(socket, nullptr);
    const sockaddr_in target = LoopbackAddress(port);

    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    const sockaddr_in from = LoopbackAddress(0);
    ASSERT_EQ(bind(sender, reinterpret_cast<const sockaddr*>(&from), sizeof(from)), 0);
    const int senderPort = BoundPort(sender);
    // An empty datagram first: it must not hold up the ones behind it.
    const std::vector<std::string> datagrams = {"", "one", "two", std::string(40000, 'x')};
    for (const std::string& datagram : datagrams)
        ASSERT_EQ(sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                         sizeof(target)),
                  static_cast<ssize_t>(datagram.size()));
    close(sender);

    ASSERT_TRUE(FramesUntilEvents(3));
    Frames(3);
    ASSERT_EQ(NetTest_Events().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const NetEvent& event = NetTest_Events()[i];
        EXPECT_EQ(NetTest_KeySet(event.keys), NetTest_KeySet(kDataKeys));
        EXPECT_EQ(event.Real("id"), socket->m_row);
        EXPECT_EQ(event.Text(), datagrams[i + 1]);
        EXPECT_EQ(event.Real("size"), datagrams[i + 1].size());
        EXPECT_EQ(event.strings.at("ip"), "127.0.0.1");
        EXPECT_EQ(event.Real("port"), senderPort);
    }
}

// One WebSocket message carries one packet, or its bytes as they are; the
// kind becomes "message_type"; a message with nothing to cut is dropped.
TEST_F(NetworkUpdateTest, WebSocketClientMessagesBecomeDataEventsWithTheirKind)
{
    auto script = std::make_shared<WebSocketScript>();
    Bytes framedWithTail = Framed("abc");
    framedWithTail.push_back('z');
    framedWithTail.push_back('z');
    script->messages = {{ToBytes("hello"), true}, {Framed("abc"), false}, {Bytes(), false}, {framedWithTail, true}};
    SocketPair pair;
    zkSocket* socket = AddWebSocketClient(pair, script);
    ASSERT_NE(socket, nullptr);

    Frame();
    struct Expected
    {
        std::string text;
        int kind;
    };
    const Expected expected[] = {
        {"hello", kNetMessageKindText}, {"abc", kNetMessageKindBinary}, {"abc", kNetMessageKindText}};
    ASSERT_EQ(NetTest_Events().size(), 3u);
    std::vector<std::string> keys = kDataKeys;
    keys.push_back("message_type");
    for (size_t i = 0; i < 3; ++i)
    {
        const NetEvent& event = NetTest_Events()[i];
        EXPECT_EQ(NetTest_KeySet(event.keys), NetTest_KeySet(keys));
        EXPECT_EQ(event.Text(), expected[i].text);
        EXPECT_EQ(event.Real("message_type"), expected[i].kind);
        EXPECT_EQ(event.Real("id"), socket->m_row);
    }
    EXPECT_TRUE(Logged("Got a WebSocket message, but UnpackVLT() didn't like it, dropping!\n"));
}

// The WebSocket stage of a non-blocking connect: its result event, and what
// stays of the socket when the stage fails (the OS socket stays open).
TEST_F(NetworkUpdateTest, WebSocketStageEndsWithItsConnectResult)
{
    ConnectSettingsScope settings(true, 300);
    struct Case
    {
        const char* name;
        int step;
        bool startedLongAgo;
        int succeeded; // -1: no event yet
        bool clientKept;
        const char* line;
    };
    const Case cases[] = {
        {"open", kWebSocketStepOpen, false, 1, true, nullptr},
        {"failed", kWebSocketStepFailed, false, 0, false, nullptr},
        {"under way", kWebSocketStepUnderWay, false, -1, true, nullptr},
        {"timed out", kWebSocketStepUnderWay, true, 0, false, "WebSocket connection timed out (start="},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        NetTest_Events().clear();
        m_console.text.clear();
        auto script = std::make_shared<WebSocketScript>();
        script->steps = {each.step};
        SocketPair pair;
        zkSocket* socket = AddWebSocketClient(pair, script);
        ASSERT_NE(socket, nullptr);
        socket->m_webSocketPending = true;
        socket->m_connectStart = Timing_Time() - (each.startedLongAgo ? 10 * kMicrosecondsPerSecond : 0);

        Frames(3);
        if (each.succeeded < 0)
            EXPECT_TRUE(NetTest_Events().empty());
        else
        {
            ASSERT_EQ(NetTest_Events().size(), 1u);
            EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventNonBlockingConnect);
            EXPECT_EQ(NetTest_Events()[0].Real("succeeded"), each.succeeded);
            EXPECT_FALSE(socket->m_webSocketPending);
        }
        EXPECT_EQ(socket->m_pWebSocketClient != nullptr, each.clientKept);
        EXPECT_EQ(script->destroyed, !each.clientKept);
        EXPECT_EQ(socket->m_osHandle, pair.ours);
        if (each.line != nullptr)
        {
            EXPECT_TRUE(Logged("Socket(" + std::to_string(socket->m_row) + "): " + each.line));
        }
        Network_FreeAll();
    }
}

// Over WebSocket the handshake's texts travel as whole messages: the login
// goes out as one binary message of 16 bytes, and a message of another size
// fails the step, destroying the client and closing the socket.
TEST_F(NetworkUpdateTest, ConnectionHandshakeOverWebSocketMessages)
{
    ConnectSettingsScope settings(true, kNetworkDefaultConnectTimeout);
    const Bytes identification(kNetworkIdentification, kNetworkIdentification + kNetworkIdentificationSize);
    const Bytes answer = Words({kNetworkAnswerSignature1, kNetworkAnswerSignature2, kNetworkAnswerSize});
    struct Case
    {
        const char* name;
        std::deque<std::pair<Bytes, bool>> messages;
        int succeeded;
        const char* line;
    };
    const Case cases[] = {
        {"good", {{identification, false}, {answer, false}}, 1, "Handshake completed.\n"},
        {"short identification",
         {{Bytes(identification.begin(), identification.end() - 1), false}},
         0,
         "Handshake step 1 failed (format mismatch).\n"},
        {"bad answer",
         {{identification, false}, {Words({1, 2, 12}), false}},
         0,
         "Handshake step 2 failed (format mismatch).\n"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        NetTest_Events().clear();
        m_console.text.clear();
        auto script = std::make_shared<WebSocketScript>();
        script->steps = {kWebSocketStepOpen};
        script->messages = each.messages;
        SocketPair pair;
        zkSocket* socket = AddWebSocketClient(pair, script);
        ASSERT_NE(socket, nullptr);
        socket->m_webSocketPending = true;
        socket->m_handshakeWanted = true;
        socket->m_framed = true;
        socket->m_connectStart = Timing_Time();

        ASSERT_TRUE(FramesUntilEvents(1));
        Frames(3);
        ASSERT_EQ(NetTest_Events().size(), 1u);
        EXPECT_EQ(NetTest_Events()[0].Real("succeeded"), each.succeeded);
        EXPECT_TRUE(Logged("Socket(" + std::to_string(socket->m_row) + "): " + each.line)) << m_console.text;
        EXPECT_FALSE(socket->m_handshakeInProgress);
        if (each.succeeded == 1)
        {
            ASSERT_EQ(script->sent.size(), 1u);
            EXPECT_EQ(script->sent[0],
                      Words({kNetworkLoginSignature1, kNetworkLoginSignature2, kNetworkLoginSize, kNetworkLoginWord3}));
            EXPECT_EQ(socket->m_osHandle, pair.ours);
        }
        else
        {
            EXPECT_TRUE(script->destroyed);
            EXPECT_EQ(socket->m_osHandle, kSocketNoHandle);
        }
        Network_FreeAll();
    }
}

// With reliable delivery on, a datagram goes through the reliable layer and
// only the payload it accepts is posted: a bad packet posts nothing.
TEST_F(NetworkUpdateTest, ReliableDatagramSocketPostsOnlyThePayloadsTheLayerAccepts)
{
    int receiverPort = 0;
    int senderPort = 0;
    zkSocket* receiver = AddBoundDatagramSocket(kSocketReceiveSize, &receiverPort);
    zkSocket* sender = AddBoundDatagramSocket(kSocketReceiveSize, &senderPort);
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(sender, nullptr);
    receiver->m_reliableUdp = true;
    sender->m_reliableUdp = true; // its acknowledgement lists are the layer's too

    const int stranger = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    const sockaddr_in target = LoopbackAddress(receiverPort);
    const std::string garbage = "no reliable header here";
    ASSERT_EQ(
        sendto(stranger, garbage.data(), garbage.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target)),
        static_cast<ssize_t>(garbage.size()));
    close(stranger);
    {
        NetworkLock lock;
        const Bytes hello = ToBytes("hello");
        ASSERT_EQ(Rely_SendReliable(sender->m_row, "127.0.0.1", receiverPort, hello.data(), 5), 5);
    }

    ASSERT_TRUE(FramesUntilEvents(1));
    Frames(5);
    ASSERT_EQ(NetTest_Events().size(), 1u);
    const NetEvent& event = NetTest_Events()[0];
    EXPECT_EQ(event.Real("id"), receiver->m_row);
    EXPECT_EQ(event.Text(), "hello");
    EXPECT_EQ(event.Real("size"), 5);
    EXPECT_EQ(event.strings.at("ip"), "127.0.0.1");
    EXPECT_EQ(event.Real("port"), senderPort);
}

// A framed client told of a message above the largest one discards the bytes
// in hand and logs; the connection stays and later packets arrive.
TEST_F(NetworkUpdateTest, FramedClientDiscardsAMessageAboveTheLimitAndReadsOn)
{
    struct MaxMessageScope
    {
        MaxMessageScope() { Network_SetMaxMessage(64); }
        ~MaxMessageScope() { Network_SetMaxMessage(kNetworkDefaultMaxMessage); }
    } limit;
    SocketPair pair;
    zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_tcp);
    ASSERT_NE(socket, nullptr);
    socket->m_framed = true;

    Bytes oversized = Framed(std::string(20, 'x'));
    PacketHeader_Write(oversized.data(), 1000);
    pair.Write(oversized);
    Frames(3);
    EXPECT_TRUE(NetTest_Events().empty());
    // The cutting's own line names the socket and the bytes it discarded.
    EXPECT_TRUE(Logged("Socket(" + std::to_string(socket->m_row) + "): ")) << m_console.text;
    EXPECT_TRUE(Logged("discarded")) << m_console.text;

    pair.Write(Framed("after"));
    ASSERT_TRUE(FramesUntilEvents(1));
    EXPECT_EQ(NetTest_Events()[0].Text(), "after");
    EXPECT_EQ(socket->m_osHandle, pair.ours);
}

namespace
{
size_t DataEventCount()
{
    size_t count = 0;
    for (const NetEvent& event : NetTest_Events())
        count += event.Real("type") == kNetEventData ? 1 : 0;
    return count;
}

// The data events each of `frames` updates posted.
std::vector<size_t> EventsPerUpdate(int frames)
{
    std::vector<size_t> counts;
    for (int i = 0; i < frames; ++i)
    {
        const size_t before = DataEventCount();
        Network_Update(); // one frame, as NetTest::Frame runs it
        Async_ProcessRequests();
        counts.push_back(DataEventCount() - before);
    }
    return counts;
}
} // namespace

// One update reads at most its byte budget of a stream socket; the rest
// stays with the OS for the next update, and nothing is lost.
TEST_F(NetworkUpdateTest, StreamSocketReadsAtMostItsBudgetEachUpdate)
{
    constexpr int kPacketSize = 1024; // header included: 64 fit the budget exactly
    static_assert(kNetworkReadBytesPerUpdate % kPacketSize == 0);
    const size_t perUpdate = kNetworkReadBytesPerUpdate / kPacketSize;
    const size_t packets = perUpdate + perUpdate / 2;
    SocketPair pair;
    ASSERT_NE(NetTest_AddSocketAround(pair.ours, eSocketType_tcp), nullptr);
    Bytes all;
    for (size_t i = 0; i < packets; ++i)
    {
        const Bytes packet = Framed(std::string(kPacketSize - kPacketHeaderSize, static_cast<char>('a' + i % 26)));
        all.insert(all.end(), packet.begin(), packet.end());
    }
    pair.Write(all);
    EXPECT_EQ(EventsPerUpdate(3), (std::vector<size_t>{perUpdate, packets - perUpdate, 0}));
    for (size_t i = 0; i < packets; ++i)
        EXPECT_EQ(NetTest_Events()[i].Text(), std::string(kPacketSize - kPacketHeaderSize, 'a' + i % 26));
}

// A flood of the smallest packets, a read and a half's worth: an update hands on at
// most kNetworkMessagesPerUpdate of them and keeps the rest of its read; while
// any wait, nothing more is read (the rest stays with the OS, so TCP would
// hold the sender back); every packet arrives, in order.
TEST_F(NetworkUpdateTest, StreamClientFloodIsHandedOnACountAnUpdateInOrder)
{
    constexpr uint32_t kPacketSize = 16; // a header and a four-byte number
    constexpr uint32_t kPackets = 3 * kNetworkReadBytesPerUpdate / 2 / kPacketSize;
    SocketPair pair;
    zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_tcp);
    ASSERT_NE(socket, nullptr);
    Bytes all;
    for (uint32_t i = 0; i < kPackets; ++i)
    {
        const Bytes packet = Framed(std::string(reinterpret_cast<const char*>(&i), sizeof(i)));
        all.insert(all.end(), packet.begin(), packet.end());
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(kPackets) * kPacketSize);
    pair.Write(all);
    size_t delivered = 0;
    for (int update = 0; delivered < kPackets && update < 2 * static_cast<int>(kPackets); ++update)
    {
        const bool waiting = socket->HasWaitingMessages();
        const int withTheOs = pair.PendingForUs();
        const size_t count = EventsPerUpdate(1)[0];
        ASSERT_GT(count, 0u) << "update " << update;
        ASSERT_LE(count, static_cast<size_t>(kNetworkMessagesPerUpdate)) << "update " << update;
        if (waiting)
        {
            ASSERT_EQ(pair.PendingForUs(), withTheOs) << "read from the OS while messages waited, update " << update;
        }
        delivered += count;
    }
    EXPECT_FALSE(socket->HasWaitingMessages());
    EXPECT_EQ(pair.PendingForUs(), 0);
    ASSERT_EQ(NetTest_Events().size(), kPackets);
    for (uint32_t i = 0; i < kPackets; ++i)
        ASSERT_EQ(NetTest_Events()[i].Text(), std::string(reinterpret_cast<const char*>(&i), sizeof(i))) << i;
}

// The engine's WebSocket client hands on at most kNetworkMessagesPerUpdate
// messages an update; the rest wait in the client, in order.
TEST_F(NetworkUpdateTest, WebSocketClientFloodIsHandedOnACountAnUpdateInOrder)
{
    constexpr size_t kRest = 5;
    constexpr size_t kMessages = 2 * kNetworkMessagesPerUpdate + kRest;
    auto script = std::make_shared<WebSocketScript>();
    for (size_t i = 0; i < kMessages; ++i)
        script->messages.emplace_back(ToBytes(std::to_string(i)), false);
    SocketPair pair;
    ASSERT_NE(AddWebSocketClient(pair, script), nullptr);
    EXPECT_EQ(EventsPerUpdate(4),
              (std::vector<size_t>{kNetworkMessagesPerUpdate, kNetworkMessagesPerUpdate, kRest, 0}));
    ASSERT_EQ(NetTest_Events().size(), kMessages);
    for (size_t i = 0; i < kMessages; ++i)
        EXPECT_EQ(NetTest_Events()[i].Text(), std::to_string(i));
}

// Counts the times the update hands the heap's free pages back, in place of
// handing them back, for its scope.
struct ReturnedPages
{
    ReturnedPages()
    {
        Count() = 0;
        Network_SetReturnPages([] { ++Count(); });
    }
    ~ReturnedPages() { Network_SetReturnPages(nullptr); }
    ReturnedPages(const ReturnedPages&) = delete;
    ReturnedPages& operator=(const ReturnedPages&) = delete;
    static int& Count()
    {
        static int count = 0;
        return count;
    }
};

// A packet far above the working size arrives in pieces: its partial-packet
// array holds it while it is unfinished, and once it is whole the array's
// block becomes the script's buffer (nothing copied, nothing cleared) and
// the array keeps no large block; once that buffer has gone with its event,
// the next update hands the heap's free pages back, once.
TEST_F(NetworkUpdateTest, LargePacketIsHandedOnInTheBlockThatGatheredIt)
{
    ReturnedPages returned;
    constexpr size_t kSize = 1024 * 1024;
    std::string payload(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i)
        payload[i] = static_cast<char>(i * 13 + i / 509);
    const Bytes packet = Framed(payload);
    SocketPair pair;
    zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_tcp);
    ASSERT_NE(socket, nullptr);
    const size_t piece = kNetworkReadBytesPerUpdate / 2;
    uint64_t cleared = 0;
    const uint8_t* gathered = nullptr;
    for (size_t at = 0; at < packet.size() && NetTest_Events().empty(); at += piece)
    {
        pair.Write(Bytes(packet.begin() + static_cast<std::ptrdiff_t>(at),
                         packet.begin() + static_cast<std::ptrdiff_t>(std::min(packet.size(), at + piece))));
        if (at + piece < packet.size())
        {
            Frame();
            continue;
        }
        EXPECT_GT(socket->m_partialPacket.Capacity(), kNetworkWorkingBytes);
        gathered = socket->m_partialPacket.Data();
        const uint64_t before = MemoryManager_ThreadBytesCleared();
        Network_Update(); // the update that completes it, without the test's own copy of the event
        cleared = MemoryManager_ThreadBytesCleared() - before;
        Async_ProcessRequests();
    }
    ASSERT_EQ(NetTest_Events().size(), 1u);
    EXPECT_EQ(NetTest_Events()[0].Text(), payload);
    EXPECT_EQ(NetTest_Events()[0].address, gathered + kPacketHeaderSize);
    EXPECT_LE(socket->m_partialPacket.Capacity(), kNetworkWorkingBytes);
    EXPECT_LT(cleared, kSize / 4);
    EXPECT_EQ(ReturnedPages::Count(), 0);
    pair.Write(Framed("small"));
    Frame();
    Frame();
    EXPECT_EQ(ReturnedPages::Count(), 1);
    EXPECT_EQ(NetTest_Events().back().Text(), "small");
}

// One update reads at most its datagram budget (a count, and bytes: the
// datagram that reaches the byte budget is the last one); the rest wait.
TEST_F(NetworkUpdateTest, DatagramSocketReadsAtMostItsBudgetEachUpdate)
{
    struct Case
    {
        const char* name;
        size_t size;
        size_t count;
        std::vector<size_t> perUpdate;
    };
    const size_t byCount = kNetworkDatagramsPerUpdate;
    const size_t bySize = kNetworkReadBytesPerUpdate / 8192;
    const Case cases[] = {
        {"small datagrams: the count", 64, byCount + 36, {byCount, 36, 0}},
        {"large datagrams: the bytes", 8192, bySize + 4, {bySize, 4, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTest_Events().clear();
        int port = 0;
        zkSocket* socket = AddBoundDatagramSocket(kSocketReceiveSize, &port);
        ASSERT_NE(socket, nullptr);
        const sockaddr_in target = LoopbackAddress(port);
        const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender, 0);
        const std::string datagram(c.size, 'd');
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                             sizeof(target)),
                      static_cast<ssize_t>(datagram.size()));
        close(sender);
        EXPECT_EQ(EventsPerUpdate(3), c.perUpdate);
        FreeSocket(socket->m_row);
    }
}

namespace
{
// A real WebSocket client over the plain stream, its upgrade taken as done.
zkSocket* AddOpenWebSocketClient(SocketPair& pair)
{
    zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_ws);
    if (socket == nullptr)
        return nullptr;
    auto* client = new RawWebSocketClient(WebSocketURL{}, new RawWebSocketClientPlaintextStream(socket));
    client->m_streamReady = client->m_requestSent = client->m_open = true;
    socket->m_pWebSocketClient = client;
    return socket;
}

constexpr int64_t kPingPayload = 125;               // the most a control frame carries
constexpr int64_t kPingSize = 2 + kPingPayload;     // from the server: not masked
constexpr int64_t kPongSize = 2 + 4 + kPingPayload; // from the client: masked

// Writes whole ping frames to the socket until the OS takes no more.
void FillWithPings(const SocketPair& pair)
{
    const Bytes pings = []
    {
        Bytes bytes;
        for (int i = 0; i < 64; ++i)
        {
            bytes.insert(bytes.end(), {0x89, static_cast<uint8_t>(kPingPayload)});
            bytes.insert(bytes.end(), kPingPayload, 'p');
        }
        return bytes;
    }();
    while (send(pair.peer, pings.data(), pings.size(), MSG_DONTWAIT) == static_cast<ssize_t>(pings.size()))
    {
    }
}
} // namespace

// A server that floods the client with pings and never reads: every update
// returns, reading at most its budget, the answers wait in a send queue that
// never passes its limit, and once it would the connection is closed.
TEST_F(NetworkUpdateTest, PingFloodFromAServerThatNeverReadsClosesTheClient)
{
    SocketPair pair;
    const int small = 4096;
    setsockopt(pair.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    fcntl(pair.peer, F_SETFL, O_NONBLOCK);
    zkSocket* socket = AddOpenWebSocketClient(pair);
    ASSERT_NE(socket, nullptr);
    int updates = 0;
    for (; updates < 1000 && socket->m_osHandle >= 0; ++updates)
    {
        FillWithPings(pair);
        const int64_t before = socket->m_sendQueue.Size();
        Frame();
        ASSERT_LE(socket->m_sendQueue.Size(), kNetworkSendQueueLimit);
        // One update answers the pings of its budget, and one that the last
        // update's budget cut.
        ASSERT_LE(socket->m_sendQueue.Size() - before, (kNetworkReadBytesPerUpdate / kPingSize + 1) * kPongSize);
    }
    EXPECT_EQ(socket->m_osHandle, kSocketNoHandle);
    EXPECT_GE(updates,
              static_cast<int>(kNetworkSendQueueLimit / ((kNetworkReadBytesPerUpdate / kPingSize + 1) * kPongSize)));
    EXPECT_TRUE(Logged("Socket(" + std::to_string(socket->m_row) +
                       "): closing the connection to : the peer does not "
                       "read: "))
        << m_console.text;
    EXPECT_EQ(socket->Send("x", 1), -1);
}

namespace
{
// Everything the peer's end can read now, and whether it then saw the end.
Bytes ReadAllFromPeer(const SocketPair& pair, bool* ended)
{
    Bytes all;
    *ended = false;
    for (;;)
    {
        uint8_t chunk[4096];
        const ssize_t got = recv(pair.peer, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (got <= 0)
        {
            *ended = got == 0;
            return all;
        }
        all.insert(all.end(), chunk, chunk + got);
    }
}
} // namespace

// A WebSocket client whose connection has ended closes it in the update that
// saw the end: after the closing handshake (its answer sent first), or after
// a frame that broke the protocol (its close with the status sent first). A
// line names the peer and why.
TEST_F(NetworkUpdateTest, EndedWebSocketClientClosesItsConnection)
{
    struct Case
    {
        const char* name;
        Bytes fromServer;
        std::vector<std::pair<int, Bytes>> answer;
        const char* reason;
    };
    const Case cases[] = {
        {"closing handshake",
         {0x88, 0x02, 0x03, 0xE8},
         {{kWebSocketOpClose, {0x03, 0xE8}}},
         "the closing handshake is over"},
        {"reserved bits", {0xC1, 0x01, 'x'}, {{kWebSocketOpClose, {0x03, 0xEA}}}, "a frame with reserved bits set"},
        {"close status 1006",
         {0x88, 0x02, 0x03, 0xEE},
         {{kWebSocketOpClose, {0x03, 0xEA}}},
         "a close frame with a status no peer may send"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_console.text.clear();
        SocketPair pair;
        zkSocket* socket = AddOpenWebSocketClient(pair);
        ASSERT_NE(socket, nullptr);
        pair.Write(c.fromServer);
        Frame();
        EXPECT_EQ(socket->m_osHandle, kSocketNoHandle);
        EXPECT_TRUE(
            Logged("Socket(" + std::to_string(socket->m_row) + "): closing the connection to : " + c.reason + ".\n"))
            << m_console.text;
        bool ended = false;
        const Bytes written = ReadAllFromPeer(pair, &ended);
        EXPECT_EQ(WsTest_FramesIn(written), c.answer);
        EXPECT_TRUE(ended);
        Network_FreeAll();
    }
}

namespace
{
// A WebSocket client whose upgrade is under way on a socket pair, as a
// non-blocking connect leaves it once TCP has connected.
zkSocket* AddUpgradingWebSocketClient(SocketPair& pair)
{
    zkSocket* socket = NetTest_AddSocketAround(pair.ours, eSocketType_ws);
    if (socket == nullptr)
        return nullptr;
    socket->m_pWebSocketClient =
        new RawWebSocketClient(WebSocketURL{0, "127.0.0.1", 80, "/"}, new RawWebSocketClientPlaintextStream(socket));
    socket->m_webSocketPending = true;
    socket->m_connectStart = Network_Now();
    return socket;
}

// The key of the upgrade request the peer has been sent.
std::string RequestKey(const SocketPair& pair)
{
    bool ended = false;
    const Bytes request = ReadAllFromPeer(pair, &ended);
    const std::string text(request.begin(), request.end());
    const std::string name = "Sec-WebSocket-Key: ";
    const size_t at = text.find(name);
    if (at == std::string::npos)
        return "";
    return text.substr(at + name.size(), text.find("\r\n", at) - at - name.size());
}

std::string AcceptFor(const std::string& key)
{
    char accept[kWebSocketAcceptKeySize] = {};
    WebSocket_AcceptKey(key.data(), static_cast<int>(key.size()), accept);
    return accept;
}
} // namespace

// A refused upgrade is never silent: the line gives the socket and the
// reason, and the non-blocking connect ends with its failure; so does an
// upgrade that the network's clock sees outlast the connect time-out.
TEST_F(NetworkUpdateTest, RefusedUpgradeIsLoggedAndFailsTheConnect)
{
    constexpr int32_t kTimeoutMs = 300;
    ConnectSettingsScope settings(true, kTimeoutMs);
    struct Case
    {
        const char* name;
        std::function<std::string(const std::string& accept)> answer; // null: none
        std::string line;
    };
    const Case cases[] = {
        {"status 200", [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\n\r\n"); },
         "WebSocket upgrade refused: the answer is 'HTTP/1.1 200 OK', not 'HTTP/1.1 101'.\n"},
        {"wrong accept",
         [](const std::string&)
         { return "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + AcceptFor("other") + "\r\n\r\n"; },
         "WebSocket upgrade refused: the answer's 'Sec-WebSocket-Accept' does not match the key.\n"},
        {"good accept",
         [](const std::string& accept)
         { return "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n"; },
         ""},
        {"no answer in time", nullptr, "WebSocket connection timed out (start="},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock;
        NetTest_Events().clear();
        m_console.text.clear();
        SocketPair pair;
        zkSocket* socket = AddUpgradingWebSocketClient(pair);
        ASSERT_NE(socket, nullptr);
        Frame(); // the request goes out
        const std::string key = RequestKey(pair);
        ASSERT_FALSE(key.empty());
        if (c.answer)
        {
            const std::string answer = c.answer(AcceptFor(key));
            pair.Write(Bytes(answer.begin(), answer.end()));
        }
        else
        {
            clock.Advance(kTimeoutMs * 1000);
            Frame();
            EXPECT_TRUE(NetTest_Events().empty()) << "the time-out itself is still in time";
            clock.Advance(1);
        }
        Frame();
        ASSERT_EQ(NetTest_Events().size(), 1u);
        EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventNonBlockingConnect);
        EXPECT_EQ(NetTest_Events()[0].Real("succeeded"), c.line.empty() ? 1 : 0);
        EXPECT_FALSE(socket->m_webSocketPending);
        if (!c.line.empty())
        {
            EXPECT_TRUE(Logged("Socket(" + std::to_string(socket->m_row) + "): " + c.line)) << m_console.text;
            EXPECT_EQ(socket->m_pWebSocketClient, nullptr);
        }
        Network_FreeAll();
    }
}
