// The server side of WebSocket: reading the upgrade request, answering it,
// decoding a client's frames (pieces, control frames, limits, masking) and
// sending messages; first on a hand-made client over a socket pair, then on
// real servers with python clients.
#include "Files/Networking/NetTestSupport.h"
#include "Files/Networking/WebSocketTestFrames.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketUpgrade.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Bytes go in, and the messages, answers, log lines and network events that come out are compared
// with exact values. On the pair fixtures Read passes bytes through the client's receive buffer,
// the frame decoder and the send queue, while Upgrade hands them straight to the server's
// handshake. The script's events are looked at after Frame has run. A case that ends with a closed
// client must close m_peer, free both rows and make a new pair before the next. The python cases
// keep calling Frame while they wait for the other process.
auto* const B = &NetTest_Bytes;
auto* const Join = &NetTest_Join;

// Builds a request that is complete apart from the value of its Connection line, which the cases
// vary. The key is fixed, so each request made here that is accepted gets the same answer.
Bytes Request(const std::string& connection, const std::string& more = "")
{
    return B("GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: " + connection +
             "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + more + "Sec-WebSocket-Version: 13\r\n\r\n");
}

// Belongs to the key written in Request: if one changes, the other must change with it.
const char kSampleAccept[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// ---- the upgrade reader on its own ------------------------------------------------------

TEST(WebSocketUpgrade, HeaderLinesDecideTheUpgrade)
{
    struct Case
    {
        const char* name;
        std::string request;
        const char* reason; // null: accepted
        std::string key;
        bool badRequest = false; // answered with 400 before the client goes
    };
    // Holds the version line as well; keyOnly leaves it out for the rows that send another version
    // or none.
    const std::string key = "Sec-WebSocket-Key: abc==\r\nSec-WebSocket-Version: 13\r\n";
    const std::string keyOnly = "Sec-WebSocket-Key: abc==\r\n";
    // Header names match in any case but the values do not: the name "upgrade:" is accepted while
    // the value "upgrade" on the Connection line is refused. Faults in the key or the version are
    // marked for a 400 answer; faults in Upgrade or Connection are not.
    const Case cases[] = {
        {"plain", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n", nullptr, "abc=="},
        {"token list", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" + key + "\r\n",
         nullptr, "abc=="},
        {"lone line feeds",
         "GET / HTTP/1.1\nUpgrade: websocket\nConnection: Upgrade\nSec-WebSocket-Key: k1\nSec-WebSocket-Version: "
         "13\n\n",
         nullptr, "k1"},
        {"lower-case connection", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: upgrade\r\n" + key + "\r\n",
         "'Connection' does not contain 'Upgrade'", ""},
        {"capitalised upgrade", "GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n" + key + "\r\n",
         "'Upgrade' is not 'websocket'", ""},
        {"no key", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "'Sec-WebSocket-Key' was not sent", "", true},
        {"no connection", "GET / HTTP/1.1\r\nUpgrade: websocket\r\n" + key + "\r\n", "'Connection' was not sent", ""},
        {"no upgrade", "GET / HTTP/1.1\r\nConnection: Upgrade\r\n" + key + "\r\n", "'Upgrade' was not sent", ""},
        {"names in any case",
         "GET / HTTP/1.1\r\nupgrade: websocket\r\nCONNECTION: Upgrade\r\nsec-websocket-key: abc==\r\n"
         "SEC-WEBSOCKET-VERSION: 13\r\n\r\n",
         nullptr, "abc=="},
        {"version with blanks around it",
         "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + keyOnly +
             "Sec-WebSocket-Version:  13 \r\n\r\n",
         nullptr, "abc=="},
        {"no version", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + keyOnly + "\r\n",
         "'Sec-WebSocket-Version' was not sent", "", true},
        {"version 8",
         "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + keyOnly +
             "Sec-WebSocket-Version: 8\r\n\r\n",
         "'Sec-WebSocket-Version' is not 13", "", true},
        {"versions listed",
         "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + keyOnly +
             "Sec-WebSocket-Version: 13, 8\r\n\r\n",
         "'Sec-WebSocket-Version' is not 13", "", true},
        // A line ending at its colon has an empty value: the key is not
        // taken from the next line (an empty key is refused), and an empty
        // Upgrade is not websocket.
        {"key ends at its colon",
         "GET / HTTP/1.1\r\nSec-WebSocket-Key:\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n",
         "'Sec-WebSocket-Key' is empty", "", true},
        {"upgrade ends at its colon", "GET / HTTP/1.1\r\nUpgrade:\r\nConnection: Upgrade\r\n" + key + "\r\n",
         "'Upgrade' is not 'websocket'", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = B(c.request);
        std::string found = "unset";
        const char* reason = WebSocket_ParseUpgrade(bytes.data(), static_cast<int>(bytes.size()), &found);
        if (c.reason == nullptr)
        {
            // The message is put together only when the check fails, and then reason is not null,
            // so a null pointer is never streamed.
            EXPECT_EQ(reason, nullptr) << reason;
            EXPECT_EQ(found, c.key);
        }
        else
        {
            ASSERT_NE(reason, nullptr);
            EXPECT_STREQ(reason, c.reason);
        }
        // Accepted rows pass their null reason here too, and it must not count as a bad request.
        EXPECT_EQ(WebSocket_RefusalIsBadRequest(reason), c.badRequest);
    }
}

TEST(WebSocketUpgrade, ALastLineEndingAtItsColonReadsNothingPastTheBytes)
{
    // The bytes end right behind the colon, in a block of exactly their size.
    for (const std::string text : {"GET / HTTP/1.1\r\nSec-WebSocket-Key:", "GET / HTTP/1.1\r\nSec-WebSocket-Key: ",
                                   "GET / HTTP/1.1\r\nConnection:", "GET / HTTP/1.1\r\nUpgrade:\r"})
    {
        SCOPED_TRACE(text);
        const Bytes bytes = B(text);
        // The vector has no terminator behind its last byte, so a reader that looked for one, or
        // skipped blanks without checking the end, would leave the block. The start value shows
        // whether the parser set the key.
        std::string key = "unset";
        const char* reason = WebSocket_ParseUpgrade(bytes.data(), static_cast<int>(bytes.size()), &key);
        EXPECT_NE(reason, nullptr);
        // These requests are refused, so the key may be untouched or emptied; any other content
        // would have come from outside the value.
        EXPECT_TRUE(key == "unset" || key.empty()) << key;
    }
}

TEST(WebSocketUpgrade, RequestEndIsTheBlankLine)
{
    struct Case
    {
        std::string bytes;
        int end;
    };
    // The end is the count of bytes up to and including the blank line: 16 for the request line, 6
    // for "A: b" and 2 for the empty line give 24. Bytes behind it do not move it, and the first
    // blank line wins when there are two. A cut before the last line feed gives -1.
    const Case cases[] = {
        {"", -1},
        {"GET / HTTP/1.1\r\n", -1},
        {"GET / HTTP/1.1\r\nA: b\r\n\r", -1},
        {"GET / HTTP/1.1\r\nA: b\r\n\r\n", 24},
        {"GET / HTTP/1.1\nA: b\n\n", 21},
        {"GET / HTTP/1.1\r\n\r\n\x81\x85", 18},
        {"GET / HTTP/1.1\r\nA: b\r\n\r\nC: d\r\n\r\n", 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes = B(c.bytes);
        EXPECT_EQ(WebSocket_FindRequestEnd(bytes.data(), static_cast<int>(bytes.size())), c.end);
    }
    // An empty or partial "GET" still counts as a possible request, so a short first read can wait
    // for more. A single "P" already rules it out.
    const Bytes get = B("GET");
    EXPECT_TRUE(WebSocket_StartsLikeRequest(get.data(), 0));
    EXPECT_TRUE(WebSocket_StartsLikeRequest(get.data(), 2));
    EXPECT_TRUE(WebSocket_StartsLikeRequest(get.data(), 3));
    const Bytes post = B("POST");
    EXPECT_FALSE(WebSocket_StartsLikeRequest(post.data(), 1));
}

TEST(WebSocketUpgrade, BadRequestNamesTheVersionSpoken)
{
    EXPECT_EQ(WebSocket_BadRequestAnswer(),
              "HTTP/1.1 400 Bad Request\r\nSec-WebSocket-Version: 13\r\nContent-Length: 0\r\n\r\n");
}

TEST(WebSocketUpgrade, AnswerCarriesTheAcceptKey)
{
    EXPECT_EQ(WebSocket_UpgradeAnswer("dGhlIHNhbXBsZSBub25jZQ=="),
              std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: ") +
                  kSampleAccept + "\r\n\r\n");
}

// ---- a hand-made client of a server, over a socket pair -----------------------------------

// A WebSocket client of a server (not started: only its table matters),
// talking to the test through a socket pair. The server and the client
// each hold a row of the socket table.
class WebSocketPairTest : public NetTest
{
  protected:
    void SetUp() override
    {
        NetTest::SetUp();
        ASSERT_TRUE(MakePair(true));
    }
    void TearDown() override
    {
        // A case that has closed its end leaves -1 here. The limit goes back to the default
        // because several cases lower it and the setting outlives the fixture.
        if (m_peer >= 0)
            close(m_peer);
        Network_SetMaxMessage(kNetworkDefaultMaxMessage);
        NetTest::TearDown();
    }

    // A new server and client in two rows, the test's end in m_peer. A case
    // making a fresh pair has just freed the old one, so m_server and
    // m_client point at freed objects until this succeeds: the caller stops
    // at a failure (ASSERT_TRUE(MakePair(...)), a call that drops the result
    // being a warning).
    [[nodiscard]] ::testing::AssertionResult MakePair(bool raw)
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            return ::testing::AssertionFailure() << "socketpair failed: " << std::strerror(errno);
        // Stored before anything else can fail, so TearDown closes the test's end even when no row
        // is free.
        m_peer = fds[1];
        // Held until both rows are filled and linked, so other code that takes the lock does not
        // meet a client without its server.
        NetworkLock lock;
        m_serverRow = Network_AllocRow();
        if (m_serverRow < 0)
        {
            close(fds[0]);
            return ::testing::AssertionFailure() << "no row for the server";
        }
        m_server = new zkServer(raw);
        Network_Slots()[m_serverRow].server = m_server;
        m_server->m_type = eSocketType_ws;
        m_server->m_row = m_serverRow;
        m_clientRow = Network_AllocRow();
        if (m_clientRow < 0)
        {
            close(fds[0]);
            return ::testing::AssertionFailure() << "no row for the client";
        }
        // From here the socket object holds fds[0]; the failing paths above have to close it
        // themselves.
        m_client = new zkSocket(fds[0], eSocketType_ws, true);
        Network_Slots()[m_clientRow].socket = m_client;
        // No accept takes place, so the links are set by hand and have to agree: the slot points
        // at the socket, the socket knows its row and its server, and the server's table and count
        // include the client. HasClient and the checks of m_clientCount depend on them.
        Network_Slots()[m_clientRow].serverClient = true;
        m_client->m_row = m_clientRow;
        m_client->m_pServer = m_server;
        // Made-up ports and address. The connect event reports them as port, other_port and ip,
        // and the upgrade case checks for these values.
        m_client->m_port = 6510;
        m_client->m_otherPort = 40001;
        std::strcpy(m_client->m_peerText, "127.0.0.1");
        m_server->m_clients[1] = m_client;
        m_server->m_clientCount = 1;
        // A connected client is past the handshake, so frames can be decoded at once.
        // WebSocketUpgradeTest sets the state back to start before it.
        m_client->m_state = kSocketStateConnected;
        return ::testing::AssertionSuccess();
    }

    struct Message
    {
        std::string bytes;
        bool text;
        // Lets gtest compare whole vectors of messages. The text flag takes part, so a binary
        // message with the right bytes still fails where text was expected.
        bool operator==(const Message& other) const { return bytes == other.bytes && text == other.text; }
    };

    // One read of the client as the update makes it: the bytes land in the
    // receive buffer and every complete message is taken out. Answers to
    // pings and closes only wait in the client's send queue until the
    // server's pass sends what waits, as it does here after the read.
    std::vector<Message> Read(const Bytes& bytes)
    {
        std::vector<Message> messages;
        // The read is copied to the start of the buffer each time, so nothing of an earlier read
        // remains there. A frame cut by a read has to be kept elsewhere, in m_partialFrame.
        if (!m_client->m_receive.Reserve(static_cast<int64_t>(bytes.size())))
        {
            ADD_FAILURE() << "no room for " << bytes.size();
            return messages;
        }
        std::memcpy(m_client->m_receive.Data(), bytes.data(), bytes.size());
        const uint8_t* cursor = m_client->m_receive.Data();
        const uint8_t* end = cursor + bytes.size();
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        // Cursor and end are passed by address because the decoder moves them: each true is one
        // complete message, and false means that the rest was used up or kept. The message is
        // copied before the next call, so the result does not depend on how long its bytes stay in
        // place.
        while (m_client->DecodeWebSocketFrames(&cursor, &end, &message, &length, &text))
            messages.push_back(
                {std::string(reinterpret_cast<const char*>(message), static_cast<size_t>(length)), text});
        EXPECT_EQ(cursor, end) << "every byte of the read is used or kept";
        // Without this the answers would stay in the queue and PeerBytes would find nothing.
        m_client->FlushSendQueue();
        return messages;
    }
    std::vector<Message> ReadAll(const std::vector<Bytes>& reads)
    {
        // The reads go to the same client in order, so a frame or message left unfinished by one
        // read is continued by the next.
        std::vector<Message> all;
        for (const Bytes& read : reads)
            for (Message& each : Read(read))
                all.push_back(std::move(each));
        return all;
    }

    // What the server sent to the peer so far (waits up to `bound` for the
    // first byte when `wait` is set).
    Bytes PeerBytes(bool wait = false)
    {
        Bytes all;
        pollfd entry{m_peer, POLLIN, 0};
        if (wait)
            poll(&entry, 1, 5000);
        for (;;)
        {
            uint8_t chunk[4096];
            const ssize_t got = recv(m_peer, chunk, sizeof(chunk), MSG_DONTWAIT);
            // Nothing waiting (-1) and the end of the stream (0) both finish the collection.
            // Reading the end does not use it up, so PeerSeesEnd still finds it afterwards.
            if (got <= 0)
                return all;
            all.insert(all.end(), chunk, chunk + got);
        }
    }
    // True when the server's side of the pair has been closed.
    bool PeerSeesEnd()
    {
        // Call PeerBytes first: a byte still waiting makes recv return 1, and the result is false
        // even if the other side is closed. A closed peer wakes the poll, so the 5 seconds pass in
        // full only when nothing happens.
        pollfd entry{m_peer, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1)
            return false;
        uint8_t byte = 0;
        return recv(m_peer, &byte, 1, MSG_DONTWAIT) == 0;
    }
    std::string Row(const char* format)
    {
        // The format needs exactly one %d, which becomes the client's row. Text beyond 255
        // characters would be cut.
        char text[256];
        std::snprintf(text, sizeof(text), format, m_clientRow);
        return text;
    }

    // -1 stands for a closed end; TearDown closes any other value.
    int m_peer = -1;
    int m_serverRow = -1;
    int m_clientRow = -1;
    zkServer* m_server = nullptr;
    zkSocket* m_client = nullptr;
};

TEST_F(WebSocketPairTest, FramesBecomeMessages)
{
    // 11 bytes: 2 of header, 4 of key and 5 of payload. The cut after 3 bytes further down
    // therefore falls inside the key.
    const Bytes hello = WsTest_ClientFrame(kWebSocketOpText, B("hello"));
    // 200 bytes need the 16-bit form, so the frame is 8 + 200 = 208 bytes and the cut at 100 falls
    // in the payload.
    const Bytes big = WsTest_ClientFrame(kWebSocketOpBinary, Bytes(200, 0x41));
    struct Case
    {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Message> messages;
    };
    // A message made of pieces takes its kind from the first one, since continuation frames carry
    // none: a binary "ab" followed by "cd" gives one binary "abcd". A message with no bytes is
    // still delivered.
    const Case cases[] = {
        {"masked text", {hello}, {{"hello", true}}},
        {"16-bit length", {big}, {{std::string(200, 'A'), false}}},
        {"two in one read",
         {Join({hello, WsTest_ClientFrame(kWebSocketOpBinary, B("xy"))})},
         {{"hello", true}, {"xy", false}}},
        {"three pieces",
         {Join({WsTest_ClientFrame(kWebSocketOpText, B("one "), false),
                WsTest_ClientFrame(kWebSocketOpContinuation, B("two "), false),
                WsTest_ClientFrame(kWebSocketOpContinuation, B("three"))})},
         {{"one two three", true}}},
        {"pieces in separate reads keep the first kind",
         {WsTest_ClientFrame(kWebSocketOpBinary, B("ab"), false),
          WsTest_ClientFrame(kWebSocketOpContinuation, B("cd"))},
         {{"abcd", false}}},
        {"cut in the header",
         {Bytes(hello.begin(), hello.begin() + 3), Bytes(hello.begin() + 3, hello.end())},
         {{"hello", true}}},
        {"cut in the payload",
         {Bytes(big.begin(), big.begin() + 100), Bytes(big.begin() + 100, big.end())},
         {{std::string(200, 'A'), false}}},
        {"pong skipped", {Join({WsTest_ClientFrame(kWebSocketOpPong, B("p")), hello})}, {{"hello", true}}},
        {"empty message", {WsTest_ClientFrame(kWebSocketOpText, {})}, {{"", true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(c.reads), c.messages);
        // Each row ends on a frame boundary, so nothing may be kept. The rows share one client,
        // and a leftover would be taken for the start of the next row's first frame.
        EXPECT_EQ(m_client->m_partialFrame.used, 0);
    }
    EXPECT_TRUE(PeerBytes().empty()) << "data frames get no answer";
}

TEST_F(WebSocketPairTest, ByteByByteReadsGiveTheSameMessages)
{
    // With one byte per read, each place inside a frame becomes a cut, including the 16-bit length
    // of the 300-byte frame. The ping between the two pieces must leave the unfinished message
    // alone.
    const Bytes stream =
        Join({WsTest_ClientFrame(kWebSocketOpText, B("one "), false), WsTest_ClientFrame(kWebSocketOpPing, B("pp")),
              WsTest_ClientFrame(kWebSocketOpContinuation, B("two")),
              WsTest_ClientFrame(kWebSocketOpBinary, Bytes(300, 7))});
    std::vector<Bytes> reads;
    for (uint8_t byte : stream)
        reads.push_back({byte});
    const std::vector<Message> expected = {{"one two", true}, {std::string(300, '\7'), false}};
    EXPECT_EQ(ReadAll(reads), expected);
}

// A frame cut by a read is completed from the next read without taking
// that read whole: a read as large as a receive buffer can grow still fits
// beside a kept frame.
TEST_F(WebSocketPairTest, AKeptFrameTakesOnlyItsOwnBytesFromTheNextRead)
{
    Network_SetMaxMessage(1000);
    const Bytes first = WsTest_ClientFrame(kWebSocketOpBinary, Bytes(1000, 1));
    // The fullest read: one message of the largest size plus the buffer's headroom.
    const int64_t largestRead = 1000 + kNetBytesHeadroom;
    // The first frame has 8 header bytes and 1000 of payload. Its first 10 bytes go in the first
    // read, so the second read begins with the other 998.
    Bytes second(first.begin() + 10, first.end());
    // Starts at 1 for the frame that the second read completes.
    size_t frames = 1;
    // Large frames, then small ones, then one that fills the read to the byte.
    auto add = [&](const Bytes& frame)
    {
        second.insert(second.end(), frame.begin(), frame.end());
        ++frames;
    };
    // 1008 is a whole large frame and 131 the largest frame in the 7-bit form, 6 + 125. The
    // condition keeps more than 131 bytes free after each large frame, which leaves room for the
    // small ones.
    while (largestRead - static_cast<int64_t>(second.size()) > 1008 + 131)
        add(WsTest_ClientFrame(kWebSocketOpBinary, Bytes(1000, 2)));
    // A small frame is 106 bytes and is added only while more than 131 are free, so once one has
    // been added, between 26 and 131 bytes remain.
    while (largestRead - static_cast<int64_t>(second.size()) > 131)
        add(WsTest_ClientFrame(kWebSocketOpBinary, Bytes(100, 4)));
    const int64_t left = largestRead - static_cast<int64_t>(second.size());
    // The last payload is then 20 to 125 bytes, which keeps its header at 6 bytes and lets the
    // frame end exactly at the end of the read. The check below stops the case if the sum is off.
    add(WsTest_ClientFrame(kWebSocketOpText, Bytes(static_cast<size_t>(left - 6), 3)));
    ASSERT_EQ(static_cast<int64_t>(second.size()), largestRead);

    // The header and 2 payload bytes are kept, and no message comes out yet.
    EXPECT_TRUE(Read(Bytes(first.begin(), first.begin() + 10)).empty());
    const std::vector<Message> got = Read(second);
    ASSERT_EQ(got.size(), frames) << m_console.text;
    EXPECT_EQ(got[0].bytes, std::string(1000, '\1'));
    EXPECT_EQ(static_cast<int64_t>(got.back().bytes.size()), left - 6);
    EXPECT_TRUE(got.back().text);
    // A decoder that wanted room for the kept bytes and the whole read together would pass the
    // buffer's limit; the client must still be there.
    EXPECT_TRUE(m_server->HasClient(m_client));
}

TEST_F(WebSocketPairTest, PingIsAnsweredWithItsPayloadBetweenPieces)
{
    // The two pieces join although a ping lies between them: a control frame neither ends the
    // message nor adds to it.
    const std::vector<Message> expected = {{"abcd", true}};
    EXPECT_EQ(ReadAll({Join({WsTest_ClientFrame(kWebSocketOpText, B("ab"), false),
                             WsTest_ClientFrame(kWebSocketOpPing, B("ping!")),
                             WsTest_ClientFrame(kWebSocketOpContinuation, B("cd"))})}),
              expected);
    // Unmasked from the server, the ping's payload in it.
    EXPECT_EQ(PeerBytes(true), Join({{0x8A, 0x05}, B("ping!")}));
    // A ping without payload still gets a pong, with a length of 0.
    EXPECT_EQ(ReadAll({WsTest_ClientFrame(kWebSocketOpPing, {})}), std::vector<Message>{});
    EXPECT_EQ(PeerBytes(true), Bytes({0x8A, 0x00}));
}

// A close with a status a client may send (and a UTF-8 reason), or with
// none, is answered with its status; then the connection closes, the client
// leaves the server and its script hears that it went. The frames behind
// the close are never read.
TEST_F(WebSocketPairTest, CloseIsAnsweredWithItsStatusThenTheConnectionCloses)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        std::string log;
        Bytes answer;
    };
    // The statuses are big-endian: 03 E8 is 1000, 03 E9 is 1001 and 13 87 is 4999. The answer
    // repeats the status but not the reason, so its length is 2 whatever text came with it; a
    // close without a status gets an empty one back.
    const Case cases[] = {
        {"status 1000",
         {0x03, 0xE8, 'b', 'y', 'e'},
         "Socket(%d): Connection closed, error code 1000.\n",
         {0x88, 0x02, 0x03, 0xE8}},
        {"status 1001, a reason in UTF-8",
         {0x03, 0xE9, 0xC3, 0xA9},
         "Socket(%d): Connection closed, error code 1001.\n",
         {0x88, 0x02, 0x03, 0xE9}},
        {"status 4999", {0x13, 0x87}, "Socket(%d): Connection closed, error code 4999.\n", {0x88, 0x02, 0x13, 0x87}},
        {"no status", {}, "Socket(%d): Connection closed, no error.\n", {0x88, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTest_Events().clear();
        m_console.text.clear();
        // The text frame is complete and in the same read, so it would come out as a message if
        // decoding went on after the close.
        const std::vector<Message> got = Read(
            Join({WsTest_ClientFrame(kWebSocketOpClose, c.payload), WsTest_ClientFrame(kWebSocketOpText, B("late"))}));
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(m_console.text, Row(c.log.c_str()));
        EXPECT_EQ(PeerBytes(true), c.answer);
        EXPECT_TRUE(PeerSeesEnd());
        EXPECT_FALSE(m_server->HasClient(m_client));
        EXPECT_EQ(m_client->m_state, kSocketStateClosed);
        // The disconnect reaches the list of events only through a frame. The client's own fields
        // are checked before it.
        Frame();
        ASSERT_EQ(NetTest_Events().size(), 1u);
        EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventDisconnect);
        EXPECT_EQ(NetTest_Events()[0].Real("socket"), m_clientRow);
        close(m_peer);
        // Keeps TearDown from closing the same number again, which could by then belong to another
        // descriptor.
        m_peer = -1;
        FreeSocket(m_clientRow);
        FreeSocket(m_serverRow);
        ASSERT_TRUE(MakePair(true));
    }
}

// The unknown opcode keeps its line, followed by the failure's.
TEST_F(WebSocketPairTest, UnknownOpcodeIsLoggedAndClosesTheConnection)
{
    // The header byte 0x83 is the final bit with opcode 3. The length in the log is what was left
    // of the read and not the frame alone: 9 bytes here plus 10 for the text behind it, 19.
    const Bytes odd = WsTest_ClientFrame(3, B("abc"));
    const Bytes rest = WsTest_ClientFrame(kWebSocketOpText, B("late"));
    EXPECT_TRUE(Read(Join({odd, rest})).empty());
    EXPECT_EQ(m_console.text, Row("Socket(%d): Unknown WebSocket opcode 3 (header is 0x83, length is ") +
                                  std::to_string(odd.size() + rest.size()) + ")\n" +
                                  Row("Socket(%d): WebSocket client sent an unknown opcode, closing the connection "
                                      "with status 1002.\n"));
    EXPECT_FALSE(m_server->HasClient(m_client));
    // 03 EA is status 1002, the one named in the log line.
    EXPECT_EQ(PeerBytes(true), Bytes({0x88, 0x02, 0x03, 0xEA}));
    EXPECT_TRUE(PeerSeesEnd());
}

TEST_F(WebSocketPairTest, ProtocolBreaksDropTheClient)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> reads;
        Bytes close;
        const char* log;
    };
    // The mask bit makes the second byte FF, and the length is 2^32, which would read as 0 if only
    // its low 32 bits were used.
    const Bytes tooLarge64 = {0x82, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
    // 2^63 is negative as a signed 64-bit number, so a signed comparison would find it below the
    // limit.
    const Bytes length2to63 = {0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    // Close frames with status 1002 and, below, 1007. The rows about size expect 03 F1, which is
    // 1009.
    const Bytes protocolError = {0x88, 0x02, 0x03, 0xEA};
    const Bytes invalidData = {0x88, 0x02, 0x03, 0xEF};
    const Bytes ping126 = WsTest_ClientFrame(kWebSocketOpPing, Bytes(126, 'p'));
    // Splits the status into two big-endian bytes: 999 becomes 03 E7.
    const auto close = [](int status) {
        return WsTest_ClientFrame(kWebSocketOpClose, {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status)});
    };
    const char* const kBadCloseStatus =
        "Socket(%d): WebSocket client sent a close frame with a status no peer may send, closing the connection "
        "with status 1002.\n";
    // Some rows fix which rule wins. A ping of 2^63 bytes breaks the rule for control frames and
    // gets 1002, not the 1009 of a frame above the limit. Two pieces of 600 bytes each fit the
    // limit of 1000, but their sum does not. ED can start a valid UTF-8 sequence, and only A0 in
    // the next piece makes it a surrogate, so the check has to carry its state from piece to
    // piece.
    const Case cases[] = {
        {"unmasked",
         {WsTest_ClientFrame(kWebSocketOpText, B("hi"), true, false)},
         {0x88, 0x02, 0x03, 0xEA},
         "Socket(%d): WebSocket frame from a client is not masked, dropping the client.\n"},
        {"frame above the limit",
         {WsTest_ClientFrame(kWebSocketOpBinary, Bytes(1001, 1))},
         {0x88, 0x02, 0x03, 0xF1},
         "Socket(%d): WebSocket frame is larger than 1000 bytes, dropping the client.\n"},
        {"64-bit length above the limit",
         {tooLarge64},
         {0x88, 0x02, 0x03, 0xF1},
         "Socket(%d): WebSocket frame is larger than 1000 bytes, dropping the client.\n"},
        {"pieces above the limit",
         {WsTest_ClientFrame(kWebSocketOpBinary, Bytes(600, 1), false),
          WsTest_ClientFrame(kWebSocketOpContinuation, Bytes(600, 2))},
         {0x88, 0x02, 0x03, 0xF1},
         "Socket(%d): WebSocket message is larger than 1000 bytes, dropping the client.\n"},
        // Refused at its header: the piece's bytes are never kept.
        {"a piece announcing more than the message may still take",
         {WsTest_ClientFrame(kWebSocketOpBinary, Bytes(600, 1), false),
          WsTest_FrameHead(kWebSocketOpContinuation, 600)},
         {0x88, 0x02, 0x03, 0xF1},
         "Socket(%d): WebSocket message is larger than 1000 bytes, dropping the client.\n"},
        {"a ping of 126 bytes, cut in its header",
         {Bytes(ping126.begin(), ping126.begin() + 1), Bytes(ping126.begin() + 1, ping126.end())},
         protocolError,
         "Socket(%d): WebSocket client sent a control frame of more than 125 bytes, closing the connection with "
         "status 1002.\n"},
        {"a ping of 2^63 bytes",
         {WsTest_FrameHead(kWebSocketOpPing, uint64_t{1} << 63)},
         protocolError,
         "Socket(%d): WebSocket client sent a control frame of more than 125 bytes, closing the connection with "
         "status 1002.\n"},
        {"a pong in pieces, cut in its header",
         {{0x0A}, {0x80, 1, 2, 3, 4}},
         protocolError,
         "Socket(%d): WebSocket client sent a control frame in pieces, closing the connection with status 1002.\n"},
        {"64-bit length of 2^63",
         {length2to63},
         {0x88, 0x02, 0x03, 0xF1},
         "Socket(%d): WebSocket frame is larger than 1000 bytes, dropping the client.\n"},
        {"reserved bit 1",
         {WsTest_ClientFrame(0x40 | kWebSocketOpText, B("x"))},
         protocolError,
         "Socket(%d): WebSocket client sent a frame with reserved bits set, closing the connection with status "
         "1002.\n"},
        {"reserved bit 3 on a ping",
         {WsTest_ClientFrame(0x10 | kWebSocketOpPing, {})},
         protocolError,
         "Socket(%d): WebSocket client sent a frame with reserved bits set, closing the connection with status "
         "1002.\n"},
        {"continuation with no message",
         {WsTest_ClientFrame(kWebSocketOpText, B("whole")), WsTest_ClientFrame(kWebSocketOpContinuation, B("x"))},
         protocolError,
         "Socket(%d): WebSocket client sent a continuation frame with no message to continue, closing the "
         "connection with status 1002.\n"},
        {"text that is not UTF-8",
         {WsTest_ClientFrame(kWebSocketOpText, {0xC0, 0xAF})},
         invalidData,
         "Socket(%d): WebSocket client sent a text message that is not UTF-8, closing the connection with status "
         "1007.\n"},
        {"bad sequence across pieces",
         {WsTest_ClientFrame(kWebSocketOpText, {0xED}, false),
          WsTest_ClientFrame(kWebSocketOpContinuation, {0xA0, 0x80})},
         invalidData,
         "Socket(%d): WebSocket client sent a text message that is not UTF-8, closing the connection with status "
         "1007.\n"},
        {"close with one byte",
         {WsTest_ClientFrame(kWebSocketOpClose, {0x03})},
         protocolError,
         "Socket(%d): WebSocket client sent a close frame with a one-byte status, closing the connection with "
         "status 1002.\n"},
        {"close 999", {close(999)}, protocolError, kBadCloseStatus},
        {"close 1005", {close(1005)}, protocolError, kBadCloseStatus},
        {"close 1006", {close(1006)}, protocolError, kBadCloseStatus},
        {"close 1015", {close(1015)}, protocolError, kBadCloseStatus},
        {"close 5000", {close(5000)}, protocolError, kBadCloseStatus},
        {"close reason that is not UTF-8",
         {WsTest_ClientFrame(kWebSocketOpClose, {0x03, 0xE8, 0xFF})},
         invalidData,
         "Socket(%d): WebSocket client sent a close reason that is not UTF-8, closing the connection with status "
         "1007.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTest_Events().clear();
        m_console.text.clear();
        // Set before the first read of each row, since the limit is compared as the frames are
        // decoded.
        Network_SetMaxMessage(1000);
        const std::vector<Message> got = ReadAll(c.reads);
        // Only the row with the stray continuation yields a message, the complete "whole" sent
        // before it.
        EXPECT_TRUE(got.empty() || got == std::vector<Message>({{"whole", true}}));
        // The whole console text is compared, so a second line about the same failure would fail
        // the row.
        EXPECT_EQ(m_console.text, Row(c.log));
        EXPECT_FALSE(m_server->HasClient(m_client));
        EXPECT_EQ(m_server->m_clientCount, 0);
        EXPECT_EQ(m_client->m_state, kSocketStateClosed);
        // The peer gets the close frame with its status first and the end of the stream after it;
        // the order of the two checks follows that.
        EXPECT_EQ(PeerBytes(true), c.close);
        EXPECT_TRUE(PeerSeesEnd());
        // Bytes still arriving for it are dropped unread.
        EXPECT_TRUE(Read(WsTest_ClientFrame(kWebSocketOpText, B("more"))).empty());
        // A connected client's script hears that it went.
        Frame();
        // One event only, although more bytes came in after the close. Its id is the server's row
        // and its socket the client's.
        ASSERT_EQ(NetTest_Events().size(), 1u);
        EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventDisconnect);
        EXPECT_EQ(NetTest_Events()[0].Real("socket"), m_clientRow);
        EXPECT_EQ(NetTest_Events()[0].Real("id"), m_serverRow);
        // A fresh client for the next case.
        close(m_peer);
        m_peer = -1;
        FreeSocket(m_clientRow);
        FreeSocket(m_serverRow);
        ASSERT_TRUE(MakePair(true));
    }
}

// A framed server's clients put the engine's binary packet header in text
// messages too: their text is not held to UTF-8 (a raw server's is).
TEST_F(WebSocketPairTest, TextToAFramedServerNeedNotBeUtf8)
{
    // MakePair made a raw server; the flag is changed on the object because the decoder's
    // treatment of text depends on it.
    m_server->m_raw = false;
    // The little-endian words 0xDEADC0DE and 12. DE opens a two-byte UTF-8 sequence that C0 cannot
    // continue, so a raw server would refuse this text.
    const Bytes header = {0xDE, 0xC0, 0xAD, 0xDE, 0x0C, 0, 0, 0};
    EXPECT_EQ(Read(WsTest_ClientFrame(kWebSocketOpText, header)),
              std::vector<Message>({{std::string(header.begin(), header.end()), true}}));
    EXPECT_TRUE(m_server->HasClient(m_client));
    EXPECT_TRUE(PeerBytes().empty());
}

TEST_F(WebSocketPairTest, OtherSocketsHandTheWholeChunkOver)
{
    // Before the handshake the decoder does not look for frames: the request comes out whole, as
    // one message not marked as text, ready for the upgrade code.
    m_client->m_state = kSocketStateAwaitingUpgrade;
    const Bytes request = Request("Upgrade");
    EXPECT_EQ(Read(request), std::vector<Message>({{std::string(request.begin(), request.end()), false}}));
    m_client->m_state = kSocketStateConnected;
    m_client->m_pServer = nullptr; // a client socket of its own
    EXPECT_EQ(Read(B("raw")), std::vector<Message>({{"raw", false}}));
    // Links the client to its server again, so TearDown meets the pair as MakePair built it.
    m_client->m_pServer = m_server;
}

TEST_F(WebSocketPairTest, ServerSendsOneUnmaskedFrame)
{
    struct Case
    {
        const char* name;
        Bytes data;
        bool framed;
        bool text;
        Bytes head;
    };
    // The framed row has a payload of 15 (0x0F): a 12-byte packet header and 3 bytes of data in
    // one frame. The packet header is little-endian (0xDEADC0DE, 12, 3), while the WebSocket
    // length in the last row is big-endian.
    const Case cases[] = {
        {"binary", B("abc"), false, false, {0x82, 0x03}},
        {"text", B("abc"), false, true, {0x81, 0x03}},
        {"framed",
         B("abc"),
         true,
         false,
         {0x82, 0x0F, 0xDE, 0xC0, 0xAD, 0xDE, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}},
        {"64-bit form", Bytes(65536, 9), false, false, {0x82, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The result counts the caller's bytes only: 3 for "abc", with or without the packet
        // header and the frame's own head.
        EXPECT_EQ(m_client->SendWebSocketMessage(c.data.data(), static_cast<int>(c.data.size()), c.framed, c.text),
                  static_cast<int>(c.data.size()));
        Bytes got;
        const size_t want = c.head.size() + c.data.size();
        // The 65546 bytes of the last row may arrive in several parts. The bound on tries makes
        // missing bytes fail the comparison instead of looping for good.
        for (int tries = 0; got.size() < want && tries < 100; ++tries)
        {
            const Bytes more = PeerBytes(true);
            got.insert(got.end(), more.begin(), more.end());
        }
        EXPECT_EQ(got, Join({c.head, c.data}));
    }
}

TEST_F(WebSocketPairTest, SendsThatCannotGoOutGiveMinusOne)
{
    // Tried while the peer is still connected, so the length alone is the cause.
    EXPECT_EQ(m_client->SendWebSocketMessage("a", -1, false, false), -1);
    close(m_peer);
    m_peer = -1;
    EXPECT_EQ(m_client->SendWebSocketMessage("abc", 3, false, false), -1) << "the peer has gone";
    zkSocket lone(eSocketType_ws);
    EXPECT_EQ(lone.SendWebSocketMessage("abc", 3, false, false), -1) << "a client socket without its WebSocket client";
}

// A client that floods the server with pings and never reads: each pass of
// the server reads at most its budget, the answers wait in the client's send
// queue and go out only when the pass sends what waits; the queue never
// passes its limit, and once it would the client is closed with a line and
// its disconnect event.
TEST_F(WebSocketPairTest, PingFloodFromAClientThatNeverReadsClosesIt)
{
    // A small send buffer fills after a few pongs, and from then on the answers collect in the
    // client's own queue.
    const int small = 4096;
    setsockopt(m_client->m_osHandle, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    fcntl(m_peer, F_SETFL, O_NONBLOCK);
    // The ping itself is 6 + 125 = 131 bytes, more than its pong. The answers to one pass
    // therefore never outgrow the bytes it read, which the check on the queue's growth needs.
    const Bytes ping = WsTest_ClientFrame(kWebSocketOpPing, Bytes(125, 'p')); // its pong: 127 bytes
    Bytes pings;
    for (int i = 0; i < 64; ++i)
        pings.insert(pings.end(), ping.begin(), ping.end());
    // Copied because the checks after the loop need the row when the client object no longer
    // exists.
    const int clientRow = m_clientRow;
    int passes = 0;
    for (; passes < 1000 && m_server->HasClient(m_client); ++passes)
    {
        // The loop has no body: it sends batches of 64 pings until the pair takes no more, so each
        // pass of the server finds plenty to read.
        while (send(m_peer, pings.data(), pings.size(), MSG_DONTWAIT) == static_cast<ssize_t>(pings.size()))
        {
        }
        const int64_t before = m_client->m_sendQueue.Size();
        m_server->ProcessStream();
        // The pass may have closed the client and freed it, so its queue is read only while the
        // server still has it.
        if (!m_server->HasClient(m_client))
            break;
        ASSERT_LE(m_client->m_sendQueue.Size(), kNetworkSendQueueLimit);
        ASSERT_LE(m_client->m_sendQueue.Size() - before, kNetworkReadBytesPerUpdate)
            << "one pass answers at most the pings of its budget";
    }
    m_client = nullptr; // freed with its row
    EXPECT_FALSE(Network_Slots()[clientRow].inUse);
    // The queue grows by at most the read budget in a pass, so it cannot reach its limit in fewer
    // passes than this quotient. The closing pass is not counted, as the break skips the
    // increment; an early close for another reason would give a smaller number.
    EXPECT_GE(passes, static_cast<int>(kNetworkSendQueueLimit / kNetworkReadBytesPerUpdate));
    EXPECT_TRUE(Logged(Row("Socket(%d): closing the connection to 127.0.0.1: the peer does not read: ")))
        << m_console.text;
    Frame();
    ASSERT_EQ(NetTest_Events().size(), 1u);
    EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventDisconnect);
    EXPECT_EQ(NetTest_Events()[0].Real("socket"), clientRow);
}

// ---- the upgrade on a hand-made client ----------------------------------------------------

class WebSocketUpgradeTest : public WebSocketPairTest
{
  protected:
    void SetUp() override
    {
        // A failure there only leaves the base's SetUp, with no client made.
        ASSERT_NO_FATAL_FAILURE(WebSocketPairTest::SetUp());
        m_client->m_state = kSocketStateAwaitingUpgrade;
    }
    // Goes to the handshake directly, without Read and its flush, so the answer the peer sees was
    // sent by the handshake itself.
    void Upgrade(const Bytes& bytes)
    {
        m_server->HandleWebSocketUpgrade(m_client, bytes.data(), static_cast<int>(bytes.size()));
    }
    // Holds for requests that carry the key in Request, as the accept key is fixed.
    std::string Answer()
    {
        return std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                           "Upgrade\r\nSec-WebSocket-Accept: ") +
               kSampleAccept + "\r\n\r\n";
    }
};

TEST_F(WebSocketUpgradeTest, RequestInTwoReadsIsAnswered)
{
    const Bytes request = Request("keep-alive, Upgrade");
    // The cuts fall inside "GET", inside the name "Upgrade" (the first two lines take 37 bytes)
    // and just before the last line feed. That last one shows that the request waits for the
    // complete blank line.
    for (size_t cut : {size_t{2}, size_t{40}, request.size() - 1})
    {
        SCOPED_TRACE(cut);
        NetTest_Events().clear();
        m_console.text.clear();
        // The rows share one client, which the row before has left connected; the handshake has to
        // begin again.
        m_client->m_state = kSocketStateAwaitingUpgrade;
        Upgrade(Bytes(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(cut)));
        // An unfinished request changes nothing the peer or the log could show: same state, no
        // answer, no line.
        EXPECT_EQ(m_client->m_state, kSocketStateAwaitingUpgrade);
        EXPECT_TRUE(PeerBytes().empty());
        EXPECT_TRUE(m_console.text.empty()) << m_console.text;
        Upgrade(Bytes(request.begin() + static_cast<std::ptrdiff_t>(cut), request.end()));
        const Bytes answer = PeerBytes(true);
        EXPECT_EQ(std::string(answer.begin(), answer.end()), Answer());
        EXPECT_EQ(m_console.text, Row("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n"));
        EXPECT_EQ(m_client->m_state, kSocketStateConnected);
        // The part kept from the first read is given up once the request is complete, and the next
        // row starts with an empty store.
        EXPECT_EQ(m_client->m_upgradeRequest.used, 0);
        Frame();
        ASSERT_EQ(NetTest_Events().size(), 1u);
        const NetEvent& event = NetTest_Events()[0];
        EXPECT_EQ(event.Real("type"), kNetEventConnect);
        EXPECT_EQ(event.Real("id"), m_serverRow);
        EXPECT_EQ(event.Real("socket"), m_clientRow);
        EXPECT_EQ(event.Real("port"), 6510);
        EXPECT_EQ(event.Real("other_port"), 40001);
        EXPECT_EQ(event.strings.at("ip"), "127.0.0.1");
    }
}

TEST_F(WebSocketUpgradeTest, FramedServerSendsTheIdentificationAsOneBinaryMessage)
{
    m_server->m_raw = false;
    Upgrade(Request("Upgrade"));
    Bytes got = PeerBytes(true);
    const std::string answer = Answer();
    ASSERT_GE(got.size(), answer.size());
    EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(answer.size())), answer);
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(answer.size()));
    // The identification is a send of its own and may not have arrived when the first wait ended.
    if (got.empty())
        got = PeerBytes(true);
    // One binary frame of 18 bytes, the last of them the text's terminator. A client that receives
    // whole messages gets it in one piece.
    EXPECT_EQ(got, Join({{0x82, 18}, Bytes(kNetworkIdentification, kNetworkIdentification + 18)}));
    EXPECT_EQ(m_client->m_state, kSocketStateAwaitingLogin);
    Frame();
    EXPECT_TRUE(NetTest_Events().empty()) << "the connect event waits for the login";
}

// A client that does not wait for the answer: the frames behind its
// request are messages of a connected client, after its connect event; a
// frame cut at the end of the read is completed by the next read.
TEST_F(WebSocketUpgradeTest, FramesBehindTheRequestAreDecodedOnceGreeted)
{
    // The frame has 11 bytes and the cut comes after 4, in the middle of its key.
    const Bytes third = WsTest_ClientFrame(kWebSocketOpBinary, B("third"));
    Upgrade(Join({Request("Upgrade"), WsTest_ClientFrame(kWebSocketOpText, B("early")),
                  WsTest_ClientFrame(kWebSocketOpBinary, B("second")), Bytes(third.begin(), third.begin() + 4)}));
    ASSERT_EQ(m_client->m_state, kSocketStateConnected);
    Frame();
    // The connect event has to come first, or the script would get data from a socket it does not
    // know yet.
    ASSERT_EQ(NetTest_Events().size(), 3u);
    EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventConnect);
    EXPECT_EQ(NetTest_Events()[1].Text(), "early");
    EXPECT_EQ(NetTest_Events()[1].Real("message_type"), kNetMessageKindText);
    EXPECT_EQ(NetTest_Events()[2].Text(), "second");
    EXPECT_EQ(NetTest_Events()[2].Real("message_type"), kNetMessageKindBinary);
    // The rest arrives as an ordinary read, so the first 4 bytes must have passed from the
    // handshake to the decoder's store. The message would be lost otherwise.
    EXPECT_EQ(Read(Bytes(third.begin() + 4, third.end())), std::vector<Message>({{"third", false}}));
}

// A refused request drops the client without an event; one without a
// usable key or version 13 is answered with 400 and the version first.
TEST_F(WebSocketUpgradeTest, RefusedRequestsDropTheClientWithoutAnEvent)
{
    struct Case
    {
        Bytes request;
        const char* reason;
        bool badRequest;
    };
    const std::string head = "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    // The last request has no blank line and is 16 + 8200 = 8216 bytes long. Two reads of 4096
    // bring it to exactly 8192, so only the third one, of 24 bytes, passes the limit.
    const Case cases[] = {
        {Request("upgrade"), "'Connection' does not contain 'Upgrade'", false},
        {B(head + "Sec-WebSocket-Version: 13\r\n\r\n"), "'Sec-WebSocket-Key' was not sent", true},
        {B(head + "Sec-WebSocket-Key:\r\nSec-WebSocket-Version: 13\r\n\r\n"), "'Sec-WebSocket-Key' is empty", true},
        {B(head + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"), "'Sec-WebSocket-Version' was not sent", true},
        {B(head + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 7\r\n\r\n"),
         "'Sec-WebSocket-Version' is not 13", true},
        {B("GET / HTTP/1.1\r\nUpgrade: h2c\r\n\r\n"), "'Upgrade' is not 'websocket'", false},
        {B("GET / HTTP/1.1\r\n" + std::string(8200, 'a')), "request is longer than 8192 bytes", false},
    };
    const std::string badRequest = WebSocket_BadRequestAnswer();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        m_console.text.clear();
        // Reads of at most 4 KB, as a server's client receives them.
        for (size_t at = 0; at < c.request.size() && m_client->m_state == kSocketStateAwaitingUpgrade; at += 4096)
            Upgrade(Bytes(c.request.begin() + static_cast<std::ptrdiff_t>(at),
                          c.request.begin() + static_cast<std::ptrdiff_t>(std::min(at + 4096, c.request.size()))));
        EXPECT_EQ(m_console.text, Row("Socket(%d): WS handshake failed (") + c.reason + ").\n");
        EXPECT_FALSE(m_server->HasClient(m_client));
        EXPECT_EQ(m_server->m_clientCount, 0);
        EXPECT_EQ(m_client->m_state, kSocketStateClosed);
        const Bytes answer = PeerBytes(true);
        // Only faults in the key or the version get bytes back; the others get the end of the
        // stream alone, which also ends the wait.
        EXPECT_EQ(std::string(answer.begin(), answer.end()), c.badRequest ? badRequest : "");
        EXPECT_TRUE(PeerSeesEnd());
        Frame();
        // The script never heard of a connection here, so it must not hear of a disconnect either.
        EXPECT_TRUE(NetTest_Events().empty());
        close(m_peer);
        m_peer = -1;
        FreeSocket(m_clientRow);
        FreeSocket(m_serverRow);
        ASSERT_TRUE(MakePair(true));
        // MakePair leaves its client connected, so the next row needs the waiting state again.
        m_client->m_state = kSocketStateAwaitingUpgrade;
    }
}

// Header names in any case are the headers they name: a request that writes
// them in lower case (or in capitals) is answered and its client connected.
TEST_F(WebSocketUpgradeTest, HeaderNamesInAnyCaseAreAnswered)
{
    Upgrade(B("GET /chat HTTP/1.1\r\nhost: 127.0.0.1\r\nupgrade: websocket\r\nconnection: Upgrade\r\n"
              "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\nSEC-WEBSOCKET-VERSION: 13\r\n\r\n"));
    const Bytes answer = PeerBytes(true);
    EXPECT_EQ(std::string(answer.begin(), answer.end()), Answer());
    EXPECT_EQ(m_client->m_state, kSocketStateConnected);
    Frame();
    ASSERT_EQ(NetTest_Events().size(), 1u);
    EXPECT_EQ(NetTest_Events()[0].Real("type"), kNetEventConnect);
}

TEST_F(WebSocketUpgradeTest, NotARequestIsLoggedByteByByte)
{
    // The first byte already rules out a request. In the log, printable bytes stand as themselves
    // and the others as two hex digits: 0xFF must give ff, which a sign-extended char would not.
    Upgrade(Bytes({'P', 'O', 'S', 'T', 0x01, 0xFF, '\n'}));
    EXPECT_EQ(m_console.text, Row("Socket(%d): WS handshake failed (first packet isn't a HTTP request).\n") +
                                  "Request data: P O S T 01 ff 0a\n");
    EXPECT_FALSE(m_server->HasClient(m_client));
}

TEST_F(WebSocketUpgradeTest, ShortFirstPartWaitsWhenItCanStillBeARequest)
{
    Upgrade(B("GE"));
    EXPECT_EQ(m_client->m_state, kSocketStateAwaitingUpgrade);
    EXPECT_TRUE(m_console.text.empty());
    // The log shows G E X, so the bytes kept from the first read are judged and printed together
    // with the new one.
    Upgrade(B("X"));
    EXPECT_EQ(m_client->m_state, kSocketStateClosed);
    EXPECT_EQ(m_console.text,
              Row("Socket(%d): WS handshake failed (first packet isn't a HTTP request).\n") + "Request data: G E X\n");
}

// ---- real servers and python clients ----------------------------------------------------

// A WebSocket server (type 6) in a row of the table, on a free loopback port.
class WebSocketServerTest : public NetTest
{
  protected:
    void Start(bool raw)
    {
        // Held from the choice of the row until the server has started, so no update meets a row
        // whose server is not listening yet.
        NetworkLock lock;
        m_port = NetTest_FreePort();
        m_row = Network_AllocRow();
        ASSERT_GE(m_row, 0);
        auto* server = new zkServer(raw);
        Network_Slots()[m_row].server = server;
        // The row is set before Start, so the server knows its place in the table by the time
        // clients can reach it.
        server->SetRow(m_row);
        ASSERT_EQ(server->Start(eSocketType_ws, m_port, kServerMaxClients, false, INADDR_LOOPBACK), 0);
    }
    std::function<void()> Pump()
    {
        // The waits on the python process take this function and run frames meanwhile. Without
        // them the server would not answer, and the two sides would wait for each other.
        return [] { Frame(); };
    }

    int m_port = -1;
    int m_row = -1;
};

// The python client: one message, one in three pieces, then it idles with
// keep-alive pings every 0.2 s (a pong later than 0.5 s drops it), and
// closes with status 1000.
constexpr char kPythonMessages[] = R"PY(
import asyncio, sys
import websockets
async def main(port):
    async with websockets.connect("ws://127.0.0.1:%d/" % port, ping_interval=0.2, ping_timeout=0.5,
                                  close_timeout=0.5) as ws:
        await ws.send("hello")
        await ws.send(["one ", "two ", "three"])
        print("sent", flush=True)
        await asyncio.sleep(3)
        print("alive", ws.open, flush=True)
        await ws.close(1000)
        print("closed", ws.close_code, flush=True)
asyncio.run(main(int(sys.argv[1])))
)PY";

TEST_F(WebSocketServerTest, PythonClientOnARawServer)
{
    Start(true);
    PythonPeer peer(kPythonMessages, {std::to_string(m_port)});
    peer.WaitForLine("sent", Pump());
    // The line "sent" only says that python has written its messages; the server may need more
    // frames before both events are there.
    ASSERT_TRUE(FramesUntil([this] { return EventsOfType(kNetEventData).size() >= 2; }));
    const std::vector<NetEvent> data = EventsOfType(kNetEventData);
    ASSERT_EQ(EventsOfType(kNetEventConnect).size(), 1u);
    // In the connect event the client's row is "socket" and "id" is the server's; in a data event
    // "id" is the client's row.
    const int clientRow = static_cast<int>(EventsOfType(kNetEventConnect)[0].Real("socket"));
    EXPECT_EQ(data[0].Real("size"), 5);
    EXPECT_EQ(data[0].Real("message_type"), kNetMessageKindText);
    EXPECT_EQ(data[0].Real("id"), clientRow);
    EXPECT_EQ(data[0].Text(), "hello");
    // The complete set of keys is compared, so a field added to the data event has to be added
    // here. They are sorted first because their order in the event is not what this checks.
    std::vector<std::string> keys = data[0].keys;
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, std::vector<std::string>({"buffer", "id", "ip", "message_type", "port", "size", "type"}));
    // The three pieces make one event, so a script does not see how the client split its message.
    EXPECT_EQ(data[1].Text(), "one two three");
    EXPECT_EQ(data[1].Real("message_type"), kNetMessageKindText);
    // Three seconds of keep-alive pings, each answered in time.
    EXPECT_EQ(peer.WaitForLine("alive ", Pump(), std::chrono::seconds(20)), "True");
    EXPECT_EQ(peer.WaitForLine("closed ", Pump()), "1000");
    EXPECT_EQ(peer.WaitExit(Pump()), 0) << peer.Errors();
    EXPECT_TRUE(Logged("Connection closed, error code 1000.\n"));
    ASSERT_TRUE(FramesUntil([this] { return !EventsOfType(kNetEventDisconnect).empty(); }));
    // Still two: neither the keep-alive pings nor the close became data.
    EXPECT_EQ(EventsOfType(kNetEventData).size(), 2u);
}

// The framed server's greeting over WebSocket: the identification as one
// binary message, the login answered as one, then a framed packet.
constexpr char kPythonFramed[] = R"PY(
import asyncio, struct, sys
import websockets
async def main(port):
    async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.5) as ws:
        ident = await ws.recv()
        print("ident", type(ident).__name__, ident.hex(), flush=True)
        await ws.send(struct.pack("<IIII", 0x5A4B4C31, 0x0F1E2D3C, 16, 0))
        answer = await ws.recv()
        print("answer", type(answer).__name__, answer.hex(), flush=True)
        await ws.send(struct.pack("<III", 0xDEADC0DE, 12, 3) + b"abc")
        print("sent", flush=True)
asyncio.run(main(int(sys.argv[1])))
)PY";

TEST_F(WebSocketServerTest, PythonClientLogsInToAFramedServer)
{
    Start(false);
    PythonPeer peer(kPythonFramed, {std::to_string(m_port)});
    EXPECT_EQ(peer.WaitForLine("ident ", Pump()), "bytes 564c3a4b657374696f2d436f6e6e65637400");
    // 12 bytes in one binary message; the last word, 0c000000, is 12 in little-endian.
    EXPECT_EQ(peer.WaitForLine("answer ", Pump()), "bytes 324c4b5af0e1d2c30c000000");
    ASSERT_TRUE(FramesUntil([this] { return !EventsOfType(kNetEventData).empty(); }));
    ASSERT_EQ(EventsOfType(kNetEventConnect).size(), 1u);
    const NetEvent data = EventsOfType(kNetEventData)[0];
    // Python sent 15 bytes, and the 12-byte packet header is gone from what the script gets. The
    // kind is that of the WebSocket message that carried the packet.
    EXPECT_EQ(data.Text(), "abc");
    EXPECT_EQ(data.Real("message_type"), kNetMessageKindBinary);
    EXPECT_EQ(peer.WaitExit(Pump()), 0) << peer.Errors();
}

// Raw sockets: a request in two writes, a refused lower-case Connection, a
// token list, and unmasked frames, which drop the client.
constexpr char kPythonRaw[] = R"PY(
import socket, sys, time
port = int(sys.argv[1])
def connect():
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(20)
    return s
def request(connection):
    return ("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: %s\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" % connection).encode()
def answer(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    return data
def rest(s):
    data = b""
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return data.hex() + " end"
            data += chunk
    except ConnectionResetError:
        return data.hex() + " end"
    except socket.timeout:
        return data.hex() + " open"
s = connect()
r = request("Upgrade")
s.sendall(r[:30])
time.sleep(0.2)
s.sendall(r[30:])
a = answer(s)
print("two-part", a.split(b"\r\n")[0].decode(), b"s3pPLMBiTxaQ9kYGzzhZRbK+xOo=" in a, flush=True)
s2 = connect()
s2.sendall(request("upgrade"))
print("lower-case", rest(s2), flush=True)
s3 = connect()
s3.sendall(request("keep-alive, Upgrade"))
print("list", answer(s3).split(b"\r\n")[0].decode(), flush=True)
s3.sendall(b"\x81\x02hi")
print("unmasked", rest(s3), flush=True)
)PY";

TEST_F(WebSocketServerTest, PythonRawRequests)
{
    Start(true);
    PythonPeer peer(kPythonRaw, {std::to_string(m_port)});
    EXPECT_EQ(peer.WaitForLine("two-part ", Pump()), "HTTP/1.1 101 Switching Protocols True");
    // The peer prints what it received in hex and then "end" or "open"; nothing stands before the
    // blank here, so no answer was sent.
    EXPECT_EQ(peer.WaitForLine("lower-case ", Pump()), " end") << "nothing sent, then closed";
    EXPECT_TRUE(Logged("WS handshake failed ('Connection' does not contain 'Upgrade').\n"));
    EXPECT_EQ(peer.WaitForLine("list ", Pump()), "HTTP/1.1 101 Switching Protocols");
    // 88 02 03 ea is a close frame with status 1002, and "end" shows that the connection closed
    // after it.
    EXPECT_EQ(peer.WaitForLine("unmasked ", Pump()), "880203ea end");
    EXPECT_EQ(peer.WaitExit(Pump()), 0) << peer.Errors();
    EXPECT_TRUE(Logged("WebSocket frame from a client is not masked, dropping the client.\n"));
    // Two clients connected; the unmasked one went with its event; the
    // refused one never had one.
    ASSERT_TRUE(FramesUntil([this] { return EventsOfType(kNetEventDisconnect).size() >= 2; }));
    EXPECT_EQ(EventsOfType(kNetEventConnect).size(), 2u);
    // The "hi" in the unmasked frame must not reach the script, although its client was connected
    // when it arrived.
    EXPECT_TRUE(EventsOfType(kNetEventData).empty());
}
} // namespace
