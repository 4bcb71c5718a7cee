// Framed sends, the header reader, the cutting of byte streams into messages
// and the trace dump.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/PacketHeader.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Run/CommandLine.h"
#include "support/CapturingConsole.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Shifting takes the low byte first, so the result is little-endian on a host of either byte
// order: the word 12 becomes 0C 00 00 00.
Bytes Words(uint32_t a, uint32_t b, uint32_t c)
{
    Bytes out;
    for (uint32_t word : {a, b, c})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return out;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Cat(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The third word counts the payload alone, without the twelve header bytes: "abc" gives a length
// word of 3 and 15 bytes in all.
Bytes Framed(const std::string& payload)
{
    return Cat(Words(kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(payload.size())), Text(payload));
}

// Unlike Framed, the third word here is the size of the whole packet, header included, so a total
// of 20 leaves eight bytes of filler. Each filler byte holds the low byte of its own offset, which
// makes a cut at the wrong place show up in a comparison.
Bytes DebuggerPacket(uint32_t total)
{
    Bytes out = Words(kDebugPacketMagic, kDebugPacketHeaderWord, total);
    for (uint32_t i = 12; i < total; ++i)
        out.push_back(static_cast<uint8_t>(i));
    return out;
}

// The range is half open, and the caller must keep from <= to <= bytes.size(), since the iterator
// arithmetic checks nothing.
Bytes Part(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// The last slice holds whatever is left: 37 bytes in slices of 5 give seven full ones and one of
// 2. The size must be above zero, or the loop would not advance.
std::vector<Bytes> Slices(const Bytes& bytes, size_t size)
{
    std::vector<Bytes> out;
    for (size_t at = 0; at < bytes.size(); at += size)
        out.push_back(Part(bytes, at, std::min(bytes.size(), at + size)));
    return out;
}

// Console capture, the largest message and the trace switch put back after
// each test.
class FramingTest : public ::testing::Test
{
  protected:
    // Tracing is switched off as well as saved, because traced sends write to the same console
    // whose text the tests search and compare.
    void SetUp() override
    {
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        m_savedTrace = g_RunnerOptions.networkDebug;
        g_RunnerOptions.networkDebug = false;
    }
    // The console must be put back before the fixture goes away, since g_pConsole points at its
    // member m_console until then. The message limit returns to the default constant, not to a
    // value saved in SetUp.
    void TearDown() override
    {
        Network_SetMaxMessage(kNetworkDefaultMaxMessage);
        g_RunnerOptions.networkDebug = m_savedTrace;
        g_pConsole = m_savedConsole;
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    bool m_savedTrace = false;
};

// ---- sending -----------------------------------------------------------------

// One end of a connected stream pair inside a socket object; the other end
// reads what was sent.
class SendPacketTest : public FramingTest
{
  protected:
    // The base SetUp runs first so that the console is already captured when the socket object is
    // made. If socketpair fails, the assertion leaves m_socket null and the test body is skipped,
    // but TearDown still runs and has to cope with that.
    void SetUp() override
    {
        FramingTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_ends), 0);
        m_socket = new zkSocket(m_ends[0], eSocketType_tcp, false);
    }
    // Only the reading end is closed here; m_ends[0] was handed to the socket object. The base
    // TearDown comes last so that the captured console is still in place while the socket is
    // deleted.
    void TearDown() override
    {
        delete m_socket;
        close(m_ends[1]);
        FramingTest::TearDown();
    }
    // Takes what is waiting, up to 4096 bytes, without blocking. With nothing sent recv returns
    // -1, which becomes an empty result, so a test can prove that a refused send wrote nothing.
    // Bytes taken here are gone from the stream, and the next call shows just what was sent since.
    Bytes Received()
    {
        Bytes out(4096);
        const ssize_t got = recv(m_ends[1], out.data(), out.size(), MSG_DONTWAIT);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    }

    int m_ends[2] = {-1, -1};
    zkSocket* m_socket = nullptr;
};

TEST_F(SendPacketTest, PutsTheHeaderInFrontAndCountsIt)
{
    EXPECT_EQ(m_socket->SendPacket("abc", 3), 15);
    // The bytes are spelled out instead of built with Words, so this pins the wire order
    // independently of the helper that the other tests rely on.
    const Bytes expected = {0xDE, 0xC0, 0xAD, 0xDE, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63};
    EXPECT_EQ(Received(), expected);
    // The staging buffer is reused: a shorter message after a longer one
    // carries no bytes of the first.
    EXPECT_EQ(m_socket->SendPacket("", 0), 12);
    EXPECT_EQ(Received(), Words(kPacketMagic, kPacketHeaderSize, 0));
    EXPECT_EQ(m_console.text.find("WRI : "), std::string::npos);
}

TEST_F(SendPacketTest, RefusesMessagesAboveTheLimitAndBadLengths)
{
    // The limit applies to the payload and not to the bytes on the wire: nine bytes are refused,
    // while eight pass and go out as 20 with the header.
    Network_SetMaxMessage(8);
    EXPECT_EQ(m_socket->SendPacket("123456789", 9), -1);
    EXPECT_NE(m_console.text.find("above the limit"), std::string::npos);
    EXPECT_EQ(m_socket->SendPacket("abc", -1), -1);
    EXPECT_EQ(m_socket->SendPacket(nullptr, 4), -1);
    // Checked before the accepted send below, so a header written ahead of a refusal would be seen
    // here.
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(m_socket->SendPacket("12345678", 8), 20);
}

TEST_F(SendPacketTest, TracesThePayloadWhenTracingIsOn)
{
    g_RunnerOptions.networkDebug = true;
    ASSERT_TRUE(Network_Tracing());
    EXPECT_EQ(m_socket->SendPacket("abc", 3), 15);
    // The dump covers the three payload bytes alone, although 15 bytes were sent.
    EXPECT_EQ(m_console.text, "WRI : 00000000 ::  61 62 63\t a b c\n");
}

// A loopback datagram socket of the OS to receive what was sent.
class LoopbackReceiver
{
  public:
    // The port in the zeroed address is 0, which asks the system for a free one, and getsockname
    // then reads back the port chosen. If a step fails, m_port stays -1, which the test checks
    // before sending.
    LoopbackReceiver()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LoopbackReceiver() { close(m_fd); }
    int Port() const { return m_port; }
    // One datagram, waiting at most a generous bound for it.
    Bytes Next()
    {
        pollfd entry{m_fd, POLLIN, 0};
        Bytes out(4096);
        // A timeout or a poll error gives an empty result, the same as an empty datagram would, so
        // a mismatch in the caller reports the missing packet and the test does not hang.
        if (poll(&entry, 1, 10000) != 1)
            return {};
        const ssize_t got = recv(m_fd, out.data(), out.size(), 0);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    }

  private:
    int m_fd = -1;
    int m_port = -1;
};

// Each recv takes one datagram, so comparing whole results also shows that header and payload
// travel together in a single datagram and not in two.
TEST_F(FramingTest, DatagramsCarryTheHeaderOnlyWhenFramed)
{
    LoopbackReceiver receiver;
    ASSERT_GT(receiver.Port(), 0);
    zkSocket sender(eSocketType_udp);
    ASSERT_GE(sender.CreateSocket(), 0);
    EXPECT_EQ(sender.SendTo("127.0.0.1", receiver.Port(), "abc", 3, true), 15);
    EXPECT_EQ(receiver.Next(), Framed("abc"));
    EXPECT_EQ(sender.SendTo("127.0.0.1", receiver.Port(), "abc", 3, false), 3);
    EXPECT_EQ(receiver.Next(), Text("abc"));
    EXPECT_EQ(sender.SendTo("127.0.0.1", receiver.Port(), "", 0, true), 12);
    EXPECT_EQ(receiver.Next(), Framed(""));
    // Bad lengths and messages above the limit send nothing.
    EXPECT_EQ(sender.SendTo("127.0.0.1", receiver.Port(), "abc", -3, false), -1);
    // The limit holds for unframed datagrams too: three bytes against a limit of two are refused
    // though no header is asked for.
    Network_SetMaxMessage(2);
    EXPECT_EQ(sender.SendTo("127.0.0.1", receiver.Port(), "abc", 3, false), -1);
}

// ---- the header reader -----------------------------------------------------------

TEST_F(FramingTest, HeaderReaderTrustsOnlyPossibleLengthsWithinTheLimit)
{
    // With a payload limit of 100 the largest whole framed message is 112 bytes. The limit cases
    // use a total of 113 for both headers: 12 + 101 for the framed one, and the stated total
    // itself for the debugger one.
    Network_SetMaxMessage(100);
    struct Case
    {
        const char* name;
        Bytes header;
        PacketHeaderKind kind;
        // Needs 64 bits: a length word of 0xFFFFFFFF plus the header is 4294967307, which would
        // wrap to 11 in 32 bits.
        int64_t total;
    };
    const Case cases[] = {
        {"framed", Words(kPacketMagic, 12, 5), PacketHeaderKind::Framed, 17},
        {"framed empty", Words(kPacketMagic, 12, 0), PacketHeaderKind::Framed, 12},
        {"framed at the limit", Words(kPacketMagic, 12, 100), PacketHeaderKind::Framed, 112},
        {"framed above the limit", Words(kPacketMagic, 12, 101), PacketHeaderKind::OverLimit, 113},
        {"framed 4 GB", Words(kPacketMagic, 12, 0xFFFFFFFFu), PacketHeaderKind::OverLimit, 0xFFFFFFFFll + 12},
        {"debugger", Words(kDebugPacketMagic, 44, 20), PacketHeaderKind::Debugger, 20},
        {"debugger header only", Words(kDebugPacketMagic, 44, 12), PacketHeaderKind::Debugger, 12},
        {"debugger total below its header", Words(kDebugPacketMagic, 44, 11), PacketHeaderKind::Impossible, 11},
        {"debugger above the limit", Words(kDebugPacketMagic, 44, 113), PacketHeaderKind::OverLimit, 113},
        {"framed magic, wrong size word", Words(kPacketMagic, 13, 5), PacketHeaderKind::None, 0},
        {"debugger magic, framed size word", Words(kDebugPacketMagic, 12, 5), PacketHeaderKind::None, 0},
        {"magic in the wrong byte order", Words(0xDEC0ADDEu, 12, 5), PacketHeaderKind::None, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The reader is given a pointer and no length, so each case supplies the full twelve
        // bytes.
        const PacketHeaderInfo info = PacketHeader_Read(c.header.data());
        EXPECT_EQ(info.kind, c.kind);
        // The zero totals in the None rows are fillers and are not compared.
        if (c.kind != PacketHeaderKind::None)
        {
            EXPECT_EQ(info.total, c.total);
        }
    }
}

TEST_F(FramingTest, PrefixesOfBothHeadersInTheirWireOrder)
{
    struct Case
    {
        Bytes bytes;
        bool prefix;
    };
    // Both headers begin with DE C0 and part at the third byte, AD or 11, so the first two bytes
    // fit either. Bytes five to eight must match the size word of the magic seen, while the last
    // four are a length and may hold anything, as the row ending in FF FF FF shows.
    const Case cases[] = {
        {{0xDE}, true},
        {{0xDE, 0xC0, 0xAD, 0xDE, 0x0C}, true},
        {{0xDE, 0xC0, 0xAD, 0xDE, 0x0C, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, true},
        {{0xDE, 0xC0, 0x11, 0xBE, 0x2C, 0x00}, true},
        {{0xDE, 0xC0, 0x11, 0xBE, 0x2C, 0x00, 0x00, 0x00, 0x01}, true},
        {{0xBE, 0x11, 0xC0, 0xDE}, false},
        {{0xDE, 0xAD, 0xC0, 0xDE}, false},
        {{0xDE, 0xC0, 0xAD, 0xDE, 0x0D}, false},
        {{0xDE, 0xC0, 0xAD, 0xDE, 0x0C, 0x00, 0x00, 0x01}, false},
        {{'h', 'i'}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(PacketHeader_IsPrefix(c.bytes.data(), static_cast<int>(c.bytes.size())), c.prefix);
    }
    const Bytes twelve = Words(kPacketMagic, 12, 0);
    EXPECT_FALSE(PacketHeader_IsPrefix(twelve.data(), 12)) << "twelve bytes are a header or not, never a prefix";
    // Zero bytes do not count as a prefix either, so an empty buffer gives no reason to wait.
    EXPECT_FALSE(PacketHeader_IsPrefix(twelve.data(), 0));
}

// ---- cutting -----------------------------------------------------------------------

struct CutCase
{
    // Also becomes the suffix of the test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Decides what happens to doubtful bytes. A framed connection waits on the start of a header
    // and discards a message above the limit; a raw one passes both on as a message. Once a
    // possible header is complete, the raw one waits for the rest as well.
    bool framed;
    std::vector<Bytes> reads;
    // The messages cut after each read (headers kept).
    std::vector<std::vector<Bytes>> expected;
    int32_t maxMessage = kNetworkDefaultMaxMessage;
    // The bytes in hand were discarded and the socket was told.
    bool discards = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CutCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<CutCase> CutCases()
{
    const Bytes a = Framed("abc");
    const Bytes b = Framed("0123456789");
    const Bytes empty = Framed("");
    const Bytes huge = Cat(Words(kPacketMagic, 12, 0xFFFFFFFFu), Text("tail"));
    // These are also the first five bytes of any framed message, so Part(b, 5, b.size()) completes
    // them into b in the waiting case below.
    const Bytes prefix = {0xDE, 0xC0, 0xAD, 0xDE, 0x0C};
    const Bytes ab = Cat(a, b);
    // a is 15 bytes and b is 22, so the 37 bytes make eight slices. The third ends exactly where a
    // does and the eighth holds the last two bytes of b; the other reads must yield nothing.
    std::vector<Bytes> slices = Slices(ab, 5);
    std::vector<std::vector<Bytes>> sliced(slices.size());
    sliced[2] = {a}; // a ends with byte 15
    sliced[7] = {b}; // b ends with byte 37
    const Bytes debug = DebuggerPacket(20);
    // 112 bytes with the header, so slices of 50 arrive as 50, 50 and 12, and the message is
    // complete at the third read.
    const Bytes atLimit = Framed(std::string(100, 'x'));
    return {
        {"TwoMessagesInOneRead", true, {ab}, {{a, b}}},
        {"SplitAfterTheHeader", true, {Part(b, 0, 12), Part(b, 12, b.size())}, {{}, {b}}},
        {"SplitInsideThePayloadRaw", false, {Part(b, 0, 15), Part(b, 15, b.size())}, {{}, {b}}},
        {"FiveByteSlicesArriveWhole", true, slices, sliced},
        {"EmptyPayload", true, {Cat(empty, a)}, {{empty, a}}},
        {"HugeClaimOnARawConnectionIsOneMessage", false, {huge, a}, {{huge}, {a}}},
        {"HugeClaimOnAFramedConnectionIsDiscarded", true, {huge, a}, {{}, {a}}, kNetworkDefaultMaxMessage, true},
        {"HugeClaimAfterAMessageIsDiscarded", true, {Cat(a, huge), a}, {{a}, {a}}, kNetworkDefaultMaxMessage, true},
        {"ShortRawBytesAreOneMessage", false, {Text("hello"), prefix}, {{Text("hello")}, {prefix}}},
        {"ShortFramedBytesWithoutAHeaderStart", true, {Cat(a, Text("hi"))}, {{a, Text("hi")}}},
        {"FramedTrailingPrefixWaits",
         true,
         {Cat(a, prefix), Part(b, 5, b.size())},
         {{a}, {Cat(prefix, Part(b, 5, b.size()))}}},
        {"FramedPrefixGrowingByOneByte",
         true,
         Slices(a, 1),
         {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {a}}},
        {"FramedPrefixThatTurnsOutNotAHeader",
         true,
         {{0xDE, 0xC0}, Text("xyz")},
         {{}, {Bytes{0xDE, 0xC0, 'x', 'y', 'z'}}}},
        {"FramedPrefixBrokenAfterTwelveBytes",
         true,
         {prefix, Text("not a header at all")},
         {{}, {Cat(prefix, Text("not a header at all"))}}},
        {"DebuggerPacketCutByItsTotal", true, {Cat(debug, a)}, {{debug, a}}},
        {"DebuggerPacketSplit", true, {Part(debug, 0, 7), Part(debug, 7, 20)}, {{}, {debug}}},
        {"DebuggerTotalBelowItsHeaderIsOneMessage",
         true,
         {Cat(Words(kDebugPacketMagic, 44, 8), a)},
         {{Cat(Words(kDebugPacketMagic, 44, 8), a)}}},
        {"RawBytesWithoutAHeaderAreOneMessage",
         false,
         {Cat(Text("not framed at all"), a)},
         {{Cat(Text("not framed at all"), a)}}},
        {"KeptMessageThenRawBytes",
         false,
         {Part(b, 0, 14), Cat(Part(b, 14, b.size()), Text("xyz"))},
         {{}, {b, Text("xyz")}}},
        {"KeptMessageThenTwoMessages", true, {Part(a, 0, 13), Cat(Part(a, 13, a.size()), ab)}, {{}, {a, a, b}}},
        {"EmptyReadChangesNothing", true, {Part(b, 0, 13), Bytes{}, Part(b, 13, b.size())}, {{}, {}, {b}}},
        {"AtTheLimitWaitsForTheWhole", true, Slices(atLimit, 50), {{}, {}, {atLimit}}, 100},
        {"AboveTheLimitOnAFramedConnection",
         true,
         {Cat(Words(kPacketMagic, 12, 101), Text("x")), a},
         {{}, {a}},
         100,
         true},
        {"AboveTheLimitAfterAKeptPrefix",
         true,
         {Part(Words(kPacketMagic, 12, 101), 0, 6), Cat(Part(Words(kPacketMagic, 12, 101), 6, 12), Text("x")), a},
         {{}, {}, {a}},
         100,
         true},
        {"AboveTheLimitOnARawConnection",
         false,
         {Cat(Words(kPacketMagic, 12, 101), Text("x"))},
         {{Cat(Words(kPacketMagic, 12, 101), Text("x"))}},
         100},
    };
}

// The base fixture supplies the console searched for the discard message and resets the limit that
// each case sets.
class CutTest : public FramingTest, public ::testing::WithParamInterface<CutCase>
{
};

// Every read lies in a heap block of exactly its size, so a read past the
// bytes received is a reported fault; a cut that does not advance would
// loop past the bound.
TEST_P(CutTest, CutsEachReadIntoItsMessages)
{
    const CutCase& c = GetParam();
    Network_SetMaxMessage(c.maxMessage);
    // Each case needs its own socket, because bytes kept between reads and the discard flag live
    // in it.
    zkSocket socket(eSocketType_tcp);
    socket.m_framed = c.framed;
    // Stops the test on a badly written case, since the loop indexes expected by the number of the
    // read.
    ASSERT_EQ(c.reads.size(), c.expected.size());
    for (size_t r = 0; r < c.reads.size(); ++r)
    {
        SCOPED_TRACE("read " + std::to_string(r));
        const std::vector<uint8_t> read = c.reads[r];
        const uint8_t* cursor = read.data();
        const uint8_t* end = read.data() + read.size();
        std::vector<Bytes> got;
        const uint8_t* message = nullptr;
        int length = -1;
        // One read can yield several messages, so the call is repeated until it returns false.
        // False means either that the read is used up or that the rest was kept or discarded.
        while (UnpackVLT(&socket, &cursor, &end, &message, &length))
        {
            // Each message has to use at least one byte of the current read, so there can be no
            // more messages than bytes.
            ASSERT_LE(got.size(), read.size()) << "the cutting does not advance";
            ASSERT_GE(length, 0);
            // Copied at once: a message joined from two reads cannot lie in the current one, so
            // the pointer may lead to storage that the next call reuses.
            got.emplace_back(message, message + length);
        }
        EXPECT_EQ(got, c.expected[r]);
    }
    // Looked at after the last read, so the flag must stay set even when a later read was cut
    // normally.
    EXPECT_EQ(socket.m_messageTooLarge, c.discards);
    EXPECT_EQ(m_console.text.find("discarded") != std::string::npos, c.discards) << m_console.text;
}

INSTANTIATE_TEST_SUITE_P(Streams, CutTest, ::testing::ValuesIn(CutCases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// Cuts every read of the stream in turn; the messages in order.
std::vector<Bytes> CutReads(zkSocket* socket, const std::vector<Bytes>& reads)
{
    std::vector<Bytes> got;
    for (const Bytes& read : reads)
    {
        const uint8_t* cursor = read.data();
        const uint8_t* end = read.data() + read.size();
        const uint8_t* message = nullptr;
        int length = 0;
        // The bound spans all reads together and turns a cut that does not advance into a failed
        // comparison instead of an endless loop.
        while (UnpackVLT(socket, &cursor, &end, &message, &length) && got.size() < 100)
            got.emplace_back(message, message + length);
    }
    return got;
}

TEST_F(FramingTest, FramedStreamArrivesWholeHoweverItIsSliced)
{
    const std::vector<Bytes> messages = {Framed("abc"), DebuggerPacket(30), Framed(""), Framed(std::string(40, 'q'))};
    Bytes stream;
    for (const Bytes& message : messages)
        stream = Cat(stream, message);
    // The messages take 15, 30, 12 and 52 bytes, 109 in all. The slices run from single bytes up
    // to the whole stream in one read, so each possible first cut is covered, inside headers as
    // well as payloads.
    for (size_t slice = 1; slice <= stream.size(); ++slice)
    {
        SCOPED_TRACE("slices of " + std::to_string(slice));
        zkSocket socket(eSocketType_tcp);
        socket.m_framed = true;
        EXPECT_EQ(CutReads(&socket, Slices(stream, slice)), messages);
        // Nothing may be left waiting once the last message is out.
        EXPECT_EQ(socket.m_partialPacket.used, 0);
    }
}

TEST_F(FramingTest, KeptBytesWaitInTheSocketAndOnlyThere)
{
    const Bytes b = Framed("0123456789");
    zkSocket first(eSocketType_tcp);
    zkSocket second(eSocketType_tcp);
    first.m_framed = second.m_framed = true;
    const Bytes head = Part(b, 0, 16);
    const uint8_t* cursor = head.data();
    const uint8_t* end = head.data() + head.size();
    const uint8_t* message = nullptr;
    int length = 0;
    EXPECT_FALSE(UnpackVLT(&first, &cursor, &end, &message, &length));
    EXPECT_EQ(cursor, end) << "kept bytes count as taken";
    EXPECT_EQ(first.m_partialPacket.used, 16);
    EXPECT_EQ(second.m_partialPacket.used, 0);
    // The rest read by the other socket is not the kept message's rest.
    const Bytes tail = Part(b, 16, b.size());
    cursor = tail.data();
    end = tail.data() + tail.size();
    // The tail is the six digits 456789. They cannot start a header, so even a framed socket hands
    // them over at once instead of waiting.
    EXPECT_TRUE(UnpackVLT(&second, &cursor, &end, &message, &length));
    EXPECT_EQ(Bytes(message, message + length), tail);
    EXPECT_EQ(first.m_partialPacket.used, 16);
}

TEST_F(FramingTest, FramedStreamsAreFramedConnectsAndClientsOfFramedServers)
{
    // The constructor argument runs opposite to m_framed: false makes a framed server and true a
    // raw one. Both servers are declared before the loop so that they outlive the sockets pointing
    // at them.
    zkServer framedServer(false);
    zkServer rawServer(true);
    struct Case
    {
        const char* name;
        bool framedConnect;
        zkServer* server;
        bool framed;
    };
    const Case cases[] = {
        {"raw connect", false, nullptr, false},
        {"framed connect", true, nullptr, true},
        {"client of a framed server", false, &framedServer, true},
        {"client of a raw server", false, &rawServer, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zkSocket socket(eSocketType_tcp);
        socket.m_framed = c.framedConnect;
        socket.m_pServer = c.server;
        EXPECT_EQ(socket.IsFramedStream(), c.framed);
    }
}

TEST_F(FramingTest, CuttingRefusesMissingArguments)
{
    zkSocket socket(eSocketType_tcp);
    const Bytes a = Framed("abc");
    const uint8_t* cursor = a.data();
    const uint8_t* end = a.data() + a.size();
    const uint8_t* message = nullptr;
    int length = 0;
    EXPECT_FALSE(UnpackVLT(nullptr, &cursor, &end, &message, &length));
    EXPECT_FALSE(UnpackVLT(&socket, &cursor, &end, nullptr, &length));
    EXPECT_FALSE(UnpackVLT(&socket, &cursor, &end, &message, nullptr));
    // A refused call takes nothing, so the same cursor serves all three calls and still stands at
    // the start.
    EXPECT_EQ(cursor, a.data());
}

// ---- the trace dump ---------------------------------------------------------------

TEST_F(FramingTest, TraceDumpsSixteenBytesALine)
{
    // 18 characters and two more bytes make 20, one full line of 16 and a short one of 4.
    Bytes bytes = Text("Hi, 0123456789AZaz");
    bytes.push_back(0x00);
    bytes.push_back(0xFF);
    CapturingConsole dump;
    Network_TraceBytes(&dump, bytes.data(), static_cast<int>(bytes.size()));
    // The offset is in hex, so the second line starts at 10. The text column shows letters and
    // digits as they are and a dot for the rest, even for the printable comma and space. A short
    // line is not padded before the tab.
    EXPECT_EQ(dump.text, "00000000 ::  48 69 2c 20 30 31 32 33 34 35 36 37 38 39 41 5a\t"
                         " H i . . 0 1 2 3 4 5 6 7 8 9 A Z\n"
                         "00000010 ::  61 7a 00 ff\t a z . .\n");
    CapturingConsole none;
    Network_TraceBytes(&none, bytes.data(), 0);
    EXPECT_EQ(none.text, "");
}

} // namespace
