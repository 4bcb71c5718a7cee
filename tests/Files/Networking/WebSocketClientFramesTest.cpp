// The WebSocket client over an in-memory stream: the upgrade request and the
// checks of the answer, messages in every frame form, pings, closes, masked
// frames from the server and the message limit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Runner/Base64.h"
#include "WebSocketClientFakeStream.h"
#include "support/CapturingConsole.h"

namespace
{
// A received message copied out of the client, so that whole sequences can be compared with one
// EXPECT_EQ. Both the kind and the bytes must match, so a binary "x" is not equal to a text "x".
struct Message
{
    bool text;
    std::string payload;
    bool operator==(const Message& other) const { return text == other.text && payload == other.payload; }
};

// Lets gtest print a readable mismatch. The payload is cut to its first 40 bytes because some
// tests compare messages of 65536 bytes; the full size follows in brackets, so two long messages
// that differ in length can still be told apart.
std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << (m.text ? "text '" : "binary '") << m.payload.substr(0, 40) << "' (" << m.payload.size() << ")";
}

// The accept value a server has to send back for `key`. The buffer starts zeroed and is returned
// as a C string, so the result ends at its first zero byte.
std::string AcceptOf(const std::string& key)
{
    char accept[kWebSocketAcceptKeySize] = {};
    WebSocket_AcceptKey(key.data(), static_cast<int>(key.size()), accept);
    return accept;
}

// Queues `bytes` as chunks of at most `size` bytes. One read of the fake stream stays within one
// chunk, so `size` also bounds what a read returns: 10 bytes in slices of 3 arrive as 3, 3, 3 and
// 1. `size` must not be 0, or the loop would not advance; empty `bytes` queue nothing.
std::string Slices(const std::string& bytes, size_t size, std::deque<std::string>* out)
{
    for (size_t at = 0; at < bytes.size(); at += size)
        out->push_back(bytes.substr(at, size));
    return bytes;
}

// Drives a real client over the fake stream. The order matters: NewClient makes the pair, the
// first Step writes the request, Key and GoodAnswer read that request back, and the next Step
// takes the queued answer. Only then can ReceiveAll deliver messages. OpenClient runs this
// sequence for tests that start from an open connection.
class WebSocketClientFake : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        // The message limit is set through a global function, so it is saved here and put back in
        // TearDown; otherwise a test that lowers it to 100 would change the tests that run after
        // it.
        m_savedMax = Network_MaxMessage();
    }
    void TearDown() override
    {
        Network_SetMaxMessage(m_savedMax);
        // Restored before the fixture's members are destroyed, so the global pointer is not left
        // aimed at a dead m_console. The client is destroyed later than this and sees the restored
        // console.
        g_pConsole = m_savedConsole;
    }

    // Replaces the client and its stream. The previous client is destroyed by the assignment, so
    // references from an earlier NewClient or OpenClient are dangling afterwards, and m_stream
    // already points to the new stream.
    RawWebSocketClient& NewClient(const char* url = "ws://example.test:8080/chat?x=1")
    {
        m_stream = new FakeWebSocketStream;
        m_client = std::make_unique<RawWebSocketClient>(RawWebSocketClient::ParseURL(url, false), m_stream);
        return *m_client;
    }
    // The key of the request the client wrote.
    std::string Key() const
    {
        const std::string name = "Sec-WebSocket-Key: ";
        const size_t at = m_stream->written.find(name);
        // With no request written yet, or after `written` was cleared, there is no key and the
        // result is empty.
        if (at == std::string::npos)
            return "";
        const size_t end = m_stream->written.find("\r\n", at);
        // `end` and `at` are positions in the whole request, so the name's 19 characters are taken
        // off too: with the name at 100 and the line's end at 143, the key is 143 - 100 - 19 = 24
        // characters.
        return m_stream->written.substr(at + name.size(), end - at - name.size());
    }
    // The accept value is computed from the key in the written request, so this must be called
    // after the client's first Step and before `written` is cleared.
    std::string GoodAnswer() const
    {
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " +
               AcceptOf(Key()) + "\r\n\r\n";
    }
    // A client whose upgrade went through; `behind` follows the answer in the
    // same read.
    RawWebSocketClient& OpenClient(const std::string& behind = "")
    {
        RawWebSocketClient& client = NewClient();
        // The first Step sends the request and finds nothing to read, which leaves the handshake
        // under way. It has to come first because GoodAnswer needs the key it writes.
        EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
        // Answer and `behind` form a single chunk, so one read can return the end of the headers
        // together with the first frames.
        m_stream->chunks.push_back(GoodAnswer() + behind);
        EXPECT_EQ(kWebSocketStepOpen, client.Step());
        // Drops the request, so that ClientFrames can parse `written` from its first byte and a
        // test's frame counts cover what was sent after the upgrade. Key returns an empty string
        // from here on.
        m_stream->written.clear();
        return client;
    }
    // Receives until the client has no whole message left, copying each payload before the next
    // call. An empty result can mean that nothing has arrived or that the client is closed; tests
    // tell these apart with IsClosed.
    std::vector<Message> ReceiveAll()
    {
        std::vector<Message> messages;
        const uint8_t* data = nullptr;
        int length = 0;
        bool text = false;
        // The guard ends the loop after 1000 messages if the client keeps reporting one, so a
        // fault shows as a mismatch and not as a hang. A test that expects more messages needs its
        // own loop.
        for (int guard = 0; guard < 1000 && m_client->ReceiveMessage(&data, &length, &text); ++guard)
            messages.push_back({text, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length))});
        return messages;
    }
    bool Logged(const std::string& text) const { return m_console.text.find(text) != std::string::npos; }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    int32_t m_savedMax = kNetworkDefaultMaxMessage;
    FakeWebSocketStream* m_stream = nullptr; // owned by the client
    // Declared last and therefore destroyed first, while the console and the other members still
    // exist.
    std::unique_ptr<RawWebSocketClient> m_client;
};
} // namespace

TEST_F(WebSocketClientFake, UpgradeRequestCarriesAFreshRandomKey)
{
    RawWebSocketClient& client = NewClient("ws://example.test:8080/chat?x=1");
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
    const std::string key = Key();
    ASSERT_EQ(24u, key.size());
    // 24 Base64 characters stand for 18 bytes less one for each '=' at the end; 16 bytes means two
    // of them, the key size the WebSocket standard asks for.
    EXPECT_EQ(16u, Base64_DecodedSize(key.c_str()));
    const std::string request = "GET /chat?x=1 HTTP/1.1\r\nHost: example.test:8080\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Key: " +
                                key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    EXPECT_EQ(request, m_stream->written);
    // The client works out the accept value it will demand while it sends the request, before any
    // answer has come.
    EXPECT_EQ(AcceptOf(key), client.m_expectedAccept);
    // The request goes once.
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
    EXPECT_EQ(request, m_stream->written);

    // Port 80 is left out of the host line; a second client has another key.
    NewClient("ws://example.test/");
    m_client->Step();
    EXPECT_NE(std::string::npos, m_stream->written.find("\r\nHost: example.test\r\n"));
    // Keys are 16 random bytes, so two equal ones would point to a fixed or reused key and not to
    // chance.
    EXPECT_NE(key, Key());
}

TEST_F(WebSocketClientFake, AnswersToTheUpgrade)
{
    struct Case
    {
        const char* name;
        // A function and not a string, because the accept value depends on the random key of each
        // case's client, which is known only after its first Step.
        std::function<std::string(const std::string& accept)> answer;
        int result;
        std::string refusal; // why the client says it stopped
    };
    // The usual headers between the status line and the accept value. The case with the header
    // name in lower case leaves them out and still expects the connection to open.
    const std::string rest = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    const std::string wrongAccept = "the answer's 'Sec-WebSocket-Accept' does not match the key";
    const std::string noAccept = "the answer has no 'Sec-WebSocket-Accept'";
    const Case cases[] = {
        {"good",
         [&](const std::string& a)
         { return "HTTP/1.1 101 Switching Protocols\r\n" + rest + "Sec-WebSocket-Accept: " + a + "\r\n\r\n"; },
         kWebSocketStepOpen, ""},
        {"header name in lower case, blanks around the value",
         [&](const std::string& a) { return "HTTP/1.1 101 OK\r\nsec-websocket-accept: \t " + a + "  \r\n\r\n"; },
         kWebSocketStepOpen, ""},
        {"status 200",
         [&](const std::string& a) { return "HTTP/1.1 200 OK\r\n" + rest + "Sec-WebSocket-Accept: " + a + "\r\n\r\n"; },
         kWebSocketStepFailed, "the answer is 'HTTP/1.1 200 OK', not 'HTTP/1.1 101'"},
        {"HTTP/1.0",
         [&](const std::string& a)
         { return "HTTP/1.0 101 Switching Protocols\r\n" + rest + "Sec-WebSocket-Accept: " + a + "\r\n\r\n"; },
         kWebSocketStepFailed, "the answer is 'HTTP/1.0 101 Switching Protocols', not 'HTTP/1.1 101'"},
        {"status line with bytes that do not print",
         [&](const std::string&) { return std::string("HTTP/1.1 4\x01\xff bad\r\n\r\n"); }, kWebSocketStepFailed,
         "the answer is 'HTTP/1.1 4?? bad', not 'HTTP/1.1 101'"},
        {"wrong accept",
         [&](const std::string&)
         {
             // A well-formed accept value, but for a key this client did not send. It can be
             // refused only by comparing it with the expected one, not by its shape or length.
             return "HTTP/1.1 101 Switching Protocols\r\n" + rest +
                    "Sec-WebSocket-Accept: " + AcceptOf("dGhlIHNhbXBsZSBub25jZQ==") + "\r\n\r\n";
         },
         kWebSocketStepFailed, wrongAccept},
        {"accept with a character more",
         [&](const std::string& a)
         { return "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + a + "x\r\n\r\n"; },
         kWebSocketStepFailed, wrongAccept},
        {"no accept", [&](const std::string&) { return "HTTP/1.1 101 Switching Protocols\r\n" + rest + "\r\n"; },
         kWebSocketStepFailed, noAccept},
        {"accept only as another header's value",
         [&](const std::string& a) { return "HTTP/1.1 101 Switching Protocols\r\nX-Echo: " + a + "\r\n\r\n"; },
         kWebSocketStepFailed, noAccept},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new client for each case, since a handshake that has opened or failed cannot be used
        // for another answer.
        RawWebSocketClient& client = NewClient();
        ASSERT_EQ(kWebSocketStepUnderWay, client.Step());
        m_stream->chunks.push_back(c.answer(AcceptOf(Key())));
        EXPECT_EQ(c.result, client.Step());
        EXPECT_EQ(c.result == kWebSocketStepOpen, client.m_open);
        // The reason stays empty when the upgrade succeeds, so the "good" cases also check that
        // nothing was recorded.
        EXPECT_EQ(c.refusal, client.m_stopReason);
    }
    // A server that closes before it answers.
    RawWebSocketClient& client = NewClient();
    ASSERT_EQ(kWebSocketStepUnderWay, client.Step());
    // With an empty queue this makes HasData true while Read returns 0, which is how the fake
    // shows that the peer has closed.
    m_stream->endReported = true;
    EXPECT_EQ(kWebSocketStepFailed, client.Step());
    EXPECT_EQ("the server closed the connection before its answer", client.m_stopReason);
}

TEST_F(WebSocketClientFake, AnswerInPiecesOpensWhenItsEmptyLineArrives)
{
    RawWebSocketClient& client = NewClient();
    ASSERT_EQ(kWebSocketStepUnderWay, client.Step());
    const std::string answer = GoodAnswer();
    // The pieces are 10, 20, size - 31 and 1 bytes, which add up to the whole answer. The second
    // ends 30 bytes in, inside the 32-character status line; the last is the final LF alone. Each
    // Step takes one piece, so the results below follow the pieces one by one.
    m_stream->chunks = {answer.substr(0, 10), answer.substr(10, 20), answer.substr(30, answer.size() - 31),
                        answer.substr(answer.size() - 1)};
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step()); // fewer than 12 bytes
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step()); // all but the last LF
    EXPECT_EQ(kWebSocketStepOpen, client.Step());
    // The headers are removed from the receive buffer once they are accepted; anything left would
    // be parsed as the start of a frame.
    EXPECT_EQ(0, client.m_received.Size());
    EXPECT_EQ(kWebSocketStepOpen, client.Step()); // stays open, reads nothing more
}

TEST_F(WebSocketClientFake, FrameBytesBehindTheAnswerAreTheFirstMessages)
{
    // The binary payload is built with an explicit length because a plain literal would end at its
    // leading zero byte.
    OpenClient(ServerFrame(kWebSocketOpText, "first") + ServerFrame(kWebSocketOpBinary, std::string("\0\1", 2)));
    const std::vector<Message> expected = {{true, "first"}, {false, std::string("\0\1", 2)}};
    EXPECT_EQ(expected, ReceiveAll());
}

TEST_F(WebSocketClientFake, UpgradeAnswerIsReadAtMostTheLimitDeep)
{
    // An answer without its end within the limit fails, and no read asks for
    // more than the limit.
    RawWebSocketClient& client = NewClient();
    ASSERT_EQ(kWebSocketStepUnderWay, client.Step());
    // The padding holds no empty line, so the end of the headers does not come however much is
    // read.
    m_stream->chunks.push_back("HTTP/1.1 101 Switching Protocols\r\nX-Pad: " + std::string(20000, 'a'));
    int result = kWebSocketStepUnderWay;
    // Ten steps at most, so a client that kept waiting would fail the check below and not loop
    // forever.
    for (int i = 0; i < 10 && result == kWebSocketStepUnderWay; ++i)
        result = client.Step();
    EXPECT_EQ(kWebSocketStepFailed, result);
    EXPECT_LE(client.m_received.Size(), kNetworkMaxUpgrade);
    EXPECT_LE(m_stream->largestRead, kNetworkMaxUpgrade);
    EXPECT_TRUE(Logged("WebSocket upgrade answer is longer than 8192 bytes.\n"));
    EXPECT_EQ("the answer is longer than 8192 bytes", client.m_stopReason);

    // An answer just inside the limit with a frame crossing it: the frame's
    // bytes beyond the limit are read as frame data.
    m_console.text.clear();
    NewClient();
    ASSERT_EQ(kWebSocketStepUnderWay, m_client->Step());
    std::string answer = GoodAnswer();
    // Inserted before the final CRLF, so the padding is one more header and the empty line stays
    // last. "X-Pad: " and its CRLF add 9 bytes to the padding, which makes the answer 20 - 9 = 11
    // bytes shorter than the limit. The frame then has its 4-byte header and 7 payload bytes
    // inside the limit and the other 2993 beyond it.
    answer.insert(answer.size() - 2, "X-Pad: " + std::string(kNetworkMaxUpgrade - 20 - answer.size(), 'b') + "\r\n");
    ASSERT_LT(answer.size(), static_cast<size_t>(kNetworkMaxUpgrade));
    const std::string payload(3000, 'p');
    m_stream->chunks.push_back(answer + ServerFrame(kWebSocketOpText, payload));
    EXPECT_EQ(kWebSocketStepOpen, m_client->Step());
    EXPECT_EQ((std::vector<Message>{{true, payload}}), ReceiveAll());
    EXPECT_FALSE(Logged("longer than"));
}

TEST_F(WebSocketClientFake, StreamConnectResultsPassThrough)
{
    // The two results of Connect other than open. Step and WaitForHandshake hand them on
    // unchanged, and no request is written while the stream is not connected.
    for (const int result : {kWebSocketStepUnderWay, kWebSocketStepFailed})
    {
        SCOPED_TRACE(result);
        RawWebSocketClient& client = NewClient();
        m_stream->connectResult = result;
        EXPECT_EQ(result, client.Step());
        EXPECT_EQ(result, client.WaitForHandshake(0));
        EXPECT_TRUE(m_stream->written.empty());
    }
    // A request the stream does not take whole fails.
    RawWebSocketClient& client = NewClient();
    // The stream accepts 10 bytes of the request. Unlike a message, the rest of a request is not
    // kept for later: the handshake fails at once.
    m_stream->writeLimit = 10;
    EXPECT_EQ(kWebSocketStepFailed, client.Step());
}

TEST_F(WebSocketClientFake, ReceivingBeforeTheHandshakeWarns)
{
    RawWebSocketClient& client = NewClient();
    const uint8_t* data = nullptr;
    int length = -1;
    bool text = false;
    EXPECT_FALSE(client.ReceiveMessage(&data, &length, &text));
    // The whole console text is compared, so the call must log this one warning and nothing else.
    EXPECT_EQ("WARNING: RawWebSocketClient::ReceiveMessage() called before handshake completed\n", m_console.text);
}

TEST_F(WebSocketClientFake, MessagesInEveryFrameFormWholeOrSliced)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<Message> messages;
    };
    // The smallest sizes that need the longer length fields: 125 still fits the 7-bit form, 126
    // takes the 16-bit one, and 65536 is the first beyond 65535 and takes the 64-bit one.
    const std::string p126(126, 'm'), p64k(65536, 'L');
    // The bare opcodes are 0 for a continuation, 1 for text, 2 for binary and 10 for a pong. The
    // pong case shows that a control frame between two pieces does not end the message. In the cut
    // UTF-8 case neither piece is valid alone, so the check has to run on across pieces.
    const Case cases[] = {
        {"text", ServerFrame(1, "hello"), {{true, "hello"}}},
        {"binary with zero bytes", ServerFrame(2, std::string("a\0b", 3)), {{false, std::string("a\0b", 3)}}},
        {"empty text", ServerFrame(1, ""), {{true, ""}}},
        {"three pieces",
         ServerFrame(1, "ab", false) + ServerFrame(0, "cd", false) + ServerFrame(0, "ef"),
         {{true, "abcdef"}}},
        {"binary pieces then text",
         ServerFrame(2, "x", false) + ServerFrame(0, "y") + ServerFrame(1, "z"),
         {{false, "xy"}, {true, "z"}}},
        {"16-bit length", ServerFrame(2, p126), {{false, p126}}},
        {"64-bit length", ServerFrame(1, p64k) + ServerFrame(1, "next"), {{true, p64k}, {true, "next"}}},
        {"pong between pieces", ServerFrame(1, "a", false) + ServerFrame(10, "") + ServerFrame(0, "b"), {{true, "ab"}}},
        {"UTF-8 text cut between pieces",
         ServerFrame(1, "\xe2\x82", false) + ServerFrame(0, "\xac \xf0\x9f\x98\x80"),
         {{true, "\xe2\x82\xac \xf0\x9f\x98\x80"}}},
        {"binary need not be UTF-8", ServerFrame(2, "\xff\xc0"), {{false, "\xff\xc0"}}},
    };
    // Each case runs whole and in slices of 1, 3 and 4096 bytes. Slices of 1 stop the input at
    // every possible place, inside headers and extended lengths as well as payloads, and the
    // result must not depend on it.
    for (const Case& c : cases)
        for (const size_t slice : {c.bytes.size(), size_t{1}, size_t{3}, size_t{4096}})
        {
            SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(slice));
            OpenClient();
            Slices(c.bytes, slice, &m_stream->chunks);
            EXPECT_EQ(c.messages, ReceiveAll());
            EXPECT_FALSE(m_client->IsClosed());
            // Every byte was consumed, so no part of a frame is left to be misread as the next
            // header.
            EXPECT_EQ(0, m_client->m_received.Size());
        }
}

TEST_F(WebSocketClientFake, PingIsAnsweredWithItsPayloadMasked)
{
    OpenClient(ServerFrame(kWebSocketOpPing, "beat") + ServerFrame(kWebSocketOpText, "after"));
    EXPECT_EQ((std::vector<Message>{{true, "after"}}), ReceiveAll());
    const std::vector<ClientFrame> frames = ClientFrames(m_stream->written);
    // One frame in all: the ping is answered once, and receiving the text writes nothing.
    ASSERT_EQ(1u, frames.size());
    EXPECT_TRUE(frames[0].final);
    EXPECT_EQ(kWebSocketOpPong, frames[0].opcode);
    EXPECT_TRUE(frames[0].masked);
    EXPECT_EQ("beat", frames[0].payload);
}

// A close from the server with a status it may send (and a UTF-8 reason),
// or with none, is answered with its status; the client then stops and
// sends nothing more.
TEST_F(WebSocketClientFake, CloseIsAnsweredWithItsStatus)
{
    struct Case
    {
        std::string payload;
        const char* line;
        std::string answer;
    };
    // A close payload starts with its status in two bytes, high byte first: 0x03 0xe8 is 3 * 256 +
    // 232 = 1000, and 0x13 0x87 is 19 * 256 + 135 = 4999. The answers repeat the status without
    // the reason. "bye" is a separate literal because its 'b' would otherwise be read as one more
    // digit of the hex escape.
    const Case cases[] = {
        {"\x03\xe8"
         "bye",
         "WebSocket connection closed, error code 1000.\n", "\x03\xe8"},
        {"\x03\xe9\xc3\xa9t\xc3\xa9", "WebSocket connection closed, error code 1001.\n", "\x03\xe9"},
        {"\x03\xf6", "WebSocket connection closed, error code 1014.\n", "\x03\xf6"},
        {"\x0b\xb8", "WebSocket connection closed, error code 3000.\n", "\x0b\xb8"},
        {"\x0f\xa1", "WebSocket connection closed, error code 4001.\n", "\x0f\xa1"},
        {"\x13\x87", "WebSocket connection closed, error code 4999.\n", "\x13\x87"},
        {"", "WebSocket connection closed, no error.\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        m_console.text.clear();
        // All three frames come with the upgrade answer, so "after" is already within the client's
        // reach when it handles the close and must still not be delivered.
        OpenClient(ServerFrame(kWebSocketOpText, "before") + ServerFrame(kWebSocketOpClose, c.payload) +
                   ServerFrame(kWebSocketOpText, "after"));
        EXPECT_EQ((std::vector<Message>{{true, "before"}}), ReceiveAll());
        EXPECT_TRUE(m_client->IsClosed());
        EXPECT_EQ("the closing handshake is over", m_client->m_stopReason);
        EXPECT_EQ(c.line, m_console.text);
        const std::vector<ClientFrame> frames = ClientFrames(m_stream->written);
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ(kWebSocketOpClose, frames[0].opcode);
        EXPECT_TRUE(frames[0].masked);
        EXPECT_EQ(c.answer, frames[0].payload);
        EXPECT_TRUE(ReceiveAll().empty());
        EXPECT_FALSE(m_client->SendMessage("late", 4, true)) << "nothing is sent after a close";
        EXPECT_EQ(1u, ClientFrames(m_stream->written).size());
    }
}

// Every frame that breaks the protocol fails the connection: the messages
// before it are delivered, nothing after it; the one frame the client
// writes is a close with the status of the rule broken; it says why it
// stopped and sends nothing more.
TEST_F(WebSocketClientFake, FramesThatBreakTheProtocolCloseWithTheirStatus)
{
    // A low limit keeps the oversized cases small: 200 bytes is over it in one frame, while two
    // pieces of 60 are each under it and reach 120 together.
    Network_SetMaxMessage(100);
    struct Case
    {
        const char* name;
        std::string bytes;
        int status;
    };
    const std::string big(200, 'B'), sixty(60, 's');
    // Builds a close frame for any 16-bit status, high byte first: 999 becomes the bytes 3 and
    // 231.
    const auto close = [](int status) {
        return ServerFrame(kWebSocketOpClose, {static_cast<char>(status >> 8), static_cast<char>(status & 0xFF)});
    };
    // Reserved bits are passed along with the opcode, as ServerFrame ORs it into the first byte:
    // 0x40 with text gives 0xC1. The 2^63 cases are bare 10-byte headers, so they must be refused
    // on the length alone. Pings of 126 and 2^63 bytes are over the limit too but expect 1002: the
    // rule for control frames, at most 125 bytes, goes before the limit's 1009.
    const Case cases[] = {
        {"reserved bit 1", ServerFrame(0x40 | kWebSocketOpText, "x"), 1002},
        {"reserved bit 2", ServerFrame(0x20 | kWebSocketOpBinary, "x"), 1002},
        {"reserved bit 3", ServerFrame(0x10 | kWebSocketOpText, "x"), 1002},
        {"reserved bit on a ping", ServerFrame(0x40 | kWebSocketOpPing, ""), 1002},
        {"continuation with no message", ServerFrame(kWebSocketOpContinuation, "x"), 1002},
        {"unknown data opcode", ServerFrame(3, "zz"), 1002},
        {"unknown control opcode", ServerFrame(11, ""), 1002},
        {"masked frame", ServerFrame(kWebSocketOpText, "m", true, true), 1002},
        {"text that is not UTF-8", ServerFrame(kWebSocketOpText, "\xff"), 1007},
        {"overlong form", ServerFrame(kWebSocketOpText, "\xc0\xaf"), 1007},
        {"surrogate", ServerFrame(kWebSocketOpText, "\xed\xa0\x80"), 1007},
        {"above U+10FFFF", ServerFrame(kWebSocketOpText, "\xf4\x90\x80\x80"), 1007},
        {"sequence cut short", ServerFrame(kWebSocketOpText, "ab\xe2\x82"), 1007},
        {"bad sequence across pieces",
         ServerFrame(kWebSocketOpText, "\xe2", false) + ServerFrame(kWebSocketOpContinuation, "\x28\xa1"), 1007},
        {"close with one byte", ServerFrame(kWebSocketOpClose, "x"), 1002},
        {"close 999", close(999), 1002},
        {"close 1004", close(1004), 1002},
        {"close 1005", close(1005), 1002},
        {"close 1006", close(1006), 1002},
        {"close 1015", close(1015), 1002},
        {"close 1016", close(1016), 1002},
        {"close 2999", close(2999), 1002},
        {"close 5000", close(5000), 1002},
        {"close 65535", close(65535), 1002},
        {"close reason that is not UTF-8", ServerFrame(kWebSocketOpClose, "\x03\xe8\xff"), 1007},
        {"frame above the limit", ServerFrame(kWebSocketOpBinary, big), 1009},
        {"pieces adding up above the limit",
         ServerFrame(kWebSocketOpText, sixty, false) + ServerFrame(kWebSocketOpContinuation, sixty), 1009},
        {"64-bit length of 2^63", std::string("\x81\x7f\x80\0\0\0\0\0\0\0", 10), 1009},
        {"ping of 126 bytes", ServerFrame(kWebSocketOpPing, std::string(126, 'p')), 1002},
        {"ping of 2^63 bytes", std::string("\x89\x7f\x80\0\0\0\0\0\0\0", 10), 1002},
        {"pong in pieces", ServerFrame(kWebSocketOpPong, "", false), 1002},
        {"text inside a message in pieces",
         ServerFrame(kWebSocketOpBinary, "ab", false) + ServerFrame(kWebSocketOpText, "cd"), 1002},
    };
    for (const Case& c : cases)
        for (const size_t slice : {size_t{4096}, size_t{1}})
        {
            SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(slice));
            m_console.text.clear();
            OpenClient();
            // A good frame on each side shows that the failure takes effect at the bad frame
            // itself, neither earlier nor later, also when the bytes come one at a time.
            Slices(ServerFrame(kWebSocketOpText, "before") + c.bytes + ServerFrame(kWebSocketOpText, "after"), slice,
                   &m_stream->chunks);
            EXPECT_EQ((std::vector<Message>{{true, "before"}}), ReceiveAll());
            EXPECT_TRUE(m_client->IsClosed());
            EXPECT_FALSE(m_client->m_stopReason.empty());
            const std::vector<ClientFrame> frames = ClientFrames(m_stream->written);
            ASSERT_EQ(1u, frames.size());
            EXPECT_EQ(kWebSocketOpClose, frames[0].opcode);
            EXPECT_EQ(std::string({static_cast<char>(c.status >> 8), static_cast<char>(c.status & 0xFF)}),
                      frames[0].payload);
            // The message being put together stays within the limit of 100, so a piece that would
            // pass it is refused before it is added.
            EXPECT_LE(m_client->m_message.Size(), 100);
            EXPECT_FALSE(m_client->SendMessage("late", 4, true));
            EXPECT_TRUE(ReceiveAll().empty());
            // Neither the refused send nor another receive adds a frame; the close stays the only
            // one.
            EXPECT_EQ(1u, ClientFrames(m_stream->written).size());
        }
}

TEST_F(WebSocketClientFake, MaskedFrameFromTheServerEndsTheConnection)
{
    // The last argument sets the mask bit and adds a key. The standard has clients mask their
    // frames and servers not, so this frame is refused although its content could be decoded.
    OpenClient(ServerFrame(kWebSocketOpText, "one") + ServerFrame(kWebSocketOpText, "masked", true, true) +
               ServerFrame(kWebSocketOpText, "two"));
    EXPECT_EQ((std::vector<Message>{{true, "one"}}), ReceiveAll());
    EXPECT_TRUE(m_client->IsClosed());
    EXPECT_TRUE(Logged("masked frame"));
    EXPECT_EQ("a masked frame", m_client->m_stopReason);
}

// On a framed connection text messages carry the engine's binary packet
// header: they are not held to UTF-8.
TEST_F(WebSocketClientFake, TextOfAFramedConnectionNeedNotBeUtf8)
{
    OpenClient(ServerFrame(kWebSocketOpText, "\xde\xc0\xad\xde"));
    // Set while the frame is already waiting behind the answer. That is early enough because text
    // is checked when it is received, not when its bytes are read in.
    m_client->m_textMustBeUtf8 = false;
    EXPECT_EQ((std::vector<Message>{{true, "\xde\xc0\xad\xde"}}), ReceiveAll());
    EXPECT_FALSE(m_client->IsClosed());
}

// The failure's line follows the line that names the unknown opcode.
TEST_F(WebSocketClientFake, UnknownOpcodeIsLoggedAndFailsTheConnection)
{
    OpenClient(ServerFrame(3, "zz") + ServerFrame(kWebSocketOpText, "ok"));
    EXPECT_TRUE(ReceiveAll().empty());
    // The header byte is 0x80 for a final frame plus opcode 3, so 0x83; the length is the two
    // bytes of "zz".
    EXPECT_EQ("Unknown WebSocket opcode 3 (header is 0x83, length is 2)\n"
              "WebSocket connection failed: the server sent an unknown opcode; closing it with status 1002.\n",
              m_console.text);
    EXPECT_EQ("an unknown opcode", m_client->m_stopReason);
}

TEST_F(WebSocketClientFake, EndOfTheStreamClosesTheClient)
{
    OpenClient(ServerFrame(kWebSocketOpText, "last"));
    // The end shows only when nothing is queued, so "last" has to be delivered before the client
    // closes.
    m_stream->endReported = true;
    EXPECT_EQ((std::vector<Message>{{true, "last"}}), ReceiveAll());
    EXPECT_TRUE(m_client->IsClosed());
    EXPECT_EQ("the server closed the connection", m_client->m_stopReason);
}

// A frame or message over the limit is never held: the line names its
// size and the limit, and the connection closes with 1009 instead of
// dropping every later byte; one of exactly the limit is a message.
TEST_F(WebSocketClientFake, MessagesOverTheLimitCloseTheConnectionWithALine)
{
    Network_SetMaxMessage(100);
    ASSERT_EQ(100, Network_MaxMessage());
    const std::string hundred(100, 'h');
    // The limit itself is allowed: 100 bytes pass without closing the connection or logging a
    // line.
    OpenClient(ServerFrame(kWebSocketOpBinary, hundred));
    EXPECT_EQ((std::vector<Message>{{false, hundred}}), ReceiveAll());
    EXPECT_FALSE(m_client->IsClosed());
    EXPECT_TRUE(m_console.text.empty()) << m_console.text;

    // The eight length bytes start with 0x80, which makes 2^63, a value that does not fit a signed
    // 64-bit integer. The line below must print it as a positive number. The 5000 bytes behind the
    // header would be its payload and must not appear as messages.
    OpenClient(std::string("\x81\x7f\x80\0\0\0\0\0\0\0", 10) + std::string(5000, 'x'));
    EXPECT_TRUE(ReceiveAll().empty());
    EXPECT_EQ("WebSocket frame or message of 9223372036854775808 bytes is over the limit of 100 bytes; closing the "
              "connection with status 1009.\n",
              m_console.text);
    EXPECT_TRUE(m_client->IsClosed());
    EXPECT_EQ("a frame or message over the limit", m_client->m_stopReason);
    EXPECT_TRUE(ReceiveAll().empty());
}

TEST_F(WebSocketClientFake, SentMessagesAreMaskedFinalFramesAndWaitForTheStream)
{
    RawWebSocketClient& client = OpenClient();
    EXPECT_TRUE(client.SendMessage("hello", 5, true));
    const std::string binary("\0\xff\x10", 3);
    EXPECT_TRUE(client.SendMessage(binary.data(), 3, false));
    // 70000 is above 65535, so this frame has to carry the 64-bit length.
    const std::string large(70000, 'q');
    EXPECT_TRUE(client.SendMessage(large.data(), static_cast<int>(large.size()), false));
    std::vector<ClientFrame> frames = ClientFrames(m_stream->written);
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(kWebSocketOpText, frames[0].opcode);
    EXPECT_EQ("hello", frames[0].payload);
    EXPECT_EQ(kWebSocketOpBinary, frames[1].opcode);
    EXPECT_EQ(binary, frames[1].payload);
    EXPECT_EQ(large, frames[2].payload);
    for (const ClientFrame& frame : frames)
    {
        EXPECT_TRUE(frame.final);
        EXPECT_TRUE(frame.masked);
    }

    // A stream that takes nothing keeps the bytes; the next receive sends them.
    m_stream->written.clear();
    m_stream->writeLimit = 0;
    // Success means that the message was accepted, not that it was written: with a stream that
    // takes nothing, the frame waits in the client.
    EXPECT_TRUE(client.SendMessage("later", 5, true));
    EXPECT_TRUE(m_stream->written.empty());
    m_stream->writeLimit = 4;
    // The frame is 2 header bytes, 4 key bytes and 5 of payload, 11 in all, so at 4 bytes a write
    // it needs three writes. ReceiveAll makes a single receive call here, since no message is
    // waiting, and that one call must send it all.
    EXPECT_TRUE(ReceiveAll().empty());
    frames = ClientFrames(m_stream->written);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ("later", frames[0].payload);

    // A negative length, or no data with a length above zero, is refused even on an open
    // connection.
    EXPECT_FALSE(client.SendMessage("x", -1, true));
    EXPECT_FALSE(client.SendMessage(nullptr, 3, true));
}

// Frames are taken from the front of the bytes received without moving the
// rest after each one: however small the frames, the bytes moved stay below
// the bytes received (moving after each frame costs their square).
TEST_F(WebSocketClientFake, ManyTinyFramesAreReceivedInLinearWork)
{
    constexpr int kFrames = 60000;
    const std::string frame = ServerFrame(kWebSocketOpBinary, "");
    std::string bytes;
    for (int i = 0; i < kFrames; ++i)
        bytes += frame;
    OpenClient();
    // Each frame is 2 bytes and the slice size is odd, so a full slice holds 2047 frames and one
    // byte over, and frames keep being split between reads.
    Slices(bytes, 4095, &m_stream->chunks); // frames cut by the reads
    int messages = 0;
    const uint8_t* data = nullptr;
    int length = 0;
    bool text = false;
    // Counts in its own loop, as ReceiveAll would stop after 1000 of the 60000 messages.
    while (m_client->ReceiveMessage(&data, &length, &text))
        ++messages;
    EXPECT_EQ(kFrames, messages);
    // The frames make 120000 bytes in all. Moving the rest of just one slice after each of its
    // 2047 frames would cost 4093 + 4091 + ... + 1 = 4190209 bytes, far above this bound.
    EXPECT_LE(m_client->m_received.BytesMoved(), bytes.size());
    EXPECT_EQ(0, m_client->m_received.Size());
}

// A receive reads no more of the stream than the client's budget allows; the
// rest waits in the stream until the budget is given again (each update).
TEST_F(WebSocketClientFake, ReceivingReadsAtMostTheBudget)
{
    OpenClient();
    const std::string frame = ServerFrame(kWebSocketOpText, "ab"); // 4 bytes
    std::string bytes;
    for (int i = 0; i < 750; ++i)
        bytes += frame;
    // All 3000 bytes are one chunk, so it is the budget and not the end of a chunk that limits a
    // read.
    m_stream->chunks.push_back(bytes);
    m_stream->largestRead = 0; // the upgrade's reads are not counted
    m_client->m_readBudget = 1000;
    // 1000 bytes of budget at 4 bytes a frame give 250 messages. The budget is used up by then, so
    // the receive stops although 2000 bytes are still queued, and that must not be taken for the
    // end of the stream.
    EXPECT_EQ(250u, ReceiveAll().size());
    EXPECT_LE(m_stream->largestRead, 1000);
    EXPECT_FALSE(m_client->IsClosed());
    m_client->m_readBudget = 1000;
    EXPECT_EQ(250u, ReceiveAll().size());
    m_client->m_readBudget = 1000;
    EXPECT_EQ(250u, ReceiveAll().size());
    EXPECT_TRUE(m_stream->chunks.empty());
}

// Answers to pings wait with the bytes to be sent; what waits never passes
// its limit: a stream that takes nothing closes the client instead.
TEST_F(WebSocketClientFake, AnswersWaitingForAStreamThatTakesNothingStayBounded)
{
    OpenClient();
    m_stream->writeLimit = 0;
    const std::string ping = ServerFrame(kWebSocketOpPing, std::string(125, 'p')); // its answer: 131 bytes
    std::string pings;
    for (int i = 0; i < 1000; ++i)
        pings += ping;
    // Counts the rounds completed, including the one that closes the client. The cap of 1000 ends
    // the loop if the client never closes, and the IsClosed check below then fails.
    int rounds = 0;
    for (; rounds < 1000 && !m_client->IsClosed(); ++rounds)
    {
        m_stream->chunks.push_back(pings);
        ReceiveAll();
        // Checked after every round and not just at the end, so the queue may not pass its limit
        // even for a while, nor in the round that closes the client.
        ASSERT_LE(m_client->m_toSend.Size(), kNetworkSendQueueLimit);
    }
    EXPECT_TRUE(m_client->IsClosed());
    EXPECT_TRUE(m_client->m_sendOverflow);
    // A round brings at most 1000 new pings and so at most 1000 * 131 = 131000 bytes of answers.
    // The limit cannot be reached in fewer rounds than this, so closing sooner would mean that the
    // client gave up while there was still room.
    EXPECT_GE(rounds, static_cast<int>(kNetworkSendQueueLimit / (1000 * 131)));
    EXPECT_FALSE(m_client->SendMessage("x", 1, false));
}
