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
#include "Files/Run/Base64.h"
#include "WebSocketClientFakeStream.h"
#include "support/CapturingConsole.h"

namespace
{
struct Message
{
    bool text;
    std::string payload;
    bool operator==(const Message& other) const { return text == other.text && payload == other.payload; }
};

std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << (m.text ? "text '" : "binary '") << m.payload.substr(0, 40) << "' (" << m.payload.size() << ")";
}

std::string AcceptOf(const std::string& key)
{
    char accept[kWebSocketAcceptKeySize] = {};
    WebSocket_AcceptKey(key.data(), static_cast<int>(key.size()), accept);
    return accept;
}

std::string Slices(const std::string& bytes, size_t size, std::deque<std::string>* out)
{
    for (size_t at = 0; at < bytes.size(); at += size)
        out->push_back(bytes.substr(at, size));
    return bytes;
}

class WebSocketClientFake : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        m_savedMax = Network_MaxMessage();
    }
    void TearDown() override
    {
        Network_SetMaxMessage(m_savedMax);
        g_pConsole = m_savedConsole;
    }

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
        if (at == std::string::npos)
            return "";
        const size_t end = m_stream->written.find("\r\n", at);
        return m_stream->written.substr(at + name.size(), end - at - name.size());
    }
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
        EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
        m_stream->chunks.push_back(GoodAnswer() + behind);
        EXPECT_EQ(kWebSocketStepOpen, client.Step());
        m_stream->written.clear();
        return client;
    }
    std::vector<Message> ReceiveAll()
    {
        std::vector<Message> messages;
        const uint8_t* data = nullptr;
        int length = 0;
        bool text = false;
        for (int guard = 0; guard < 1000 && m_client->ReceiveMessage(&data, &length, &text); ++guard)
            messages.push_back({text, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length))});
        return messages;
    }
    bool Logged(const std::string& text) const { return m_console.text.find(text) != std::string::npos; }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    int32_t m_savedMax = kNetworkDefaultMaxMessage;
    FakeWebSocketStream* m_stream = nullptr; // owned by the client
    std::unique_ptr<RawWebSocketClient> m_client;
};
} // namespace

TEST_F(WebSocketClientFake, UpgradeRequestCarriesAFreshRandomKey)
{
    RawWebSocketClient& client = NewClient("ws://example.test:8080/chat?x=1");
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
    const std::string key = Key();
    ASSERT_EQ(24u, key.size());
    EXPECT_EQ(16u, Base64_DecodedSize(key.c_str()));
    const std::string request = "GET /chat?x=1 HTTP/1.1\r\nHost: example.test:8080\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Key: " +
                                key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    EXPECT_EQ(request, m_stream->written);
    EXPECT_EQ(AcceptOf(key), client.m_expectedAccept);
    // The request goes once.
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
    EXPECT_EQ(request, m_stream->written);

    // Port 80 is left out of the host line; a second client has another key.
    NewClient("ws://example.test/");
    m_client->Step();
    EXPECT_NE(std::string::npos, m_stream->written.find("\r\nHost: example.test\r\n"));
    EXPECT_NE(key, Key());
}

TEST_F(WebSocketClientFake, AnswersToTheUpgrade)
{
    struct Case
    {
        const char* name;
        std::function<std::string(const std::string& accept)> answer;
        int result;
    };
    const std::string rest = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    const Case cases[] = {
        {"good",
         [&](const std::string& a)
         { return "HTTP/1.1 101 Switching Protocols\r\n" + rest + "Sec-WebSocket-Accept: " + a + "\r\n\r\n"; },
         kWebSocketStepOpen},
        {"header name in lower case, blanks around the value",
         [&](const std::string& a) { return "HTTP/1.1 101 OK\r\nsec-websocket-accept: \t " + a + "  \r\n\r\n"; },
         kWebSocketStepOpen},
        {"status 200",
         [&](const std::string& a) { return "HTTP/1.1 200 OK\r\n" + rest + "Sec-WebSocket-Accept: " + a + "\r\n\r\n"; },
         kWebSocketStepFailed},
        {"HTTP/1.0",
         [&](const std::string& a)
         { return "HTTP/1.0 101 Switching Protocols\r\n" + rest + "Sec-WebSocket-Accept: " + a + "\r\n\r\n"; },
         kWebSocketStepFailed},
        {"wrong accept",
         [&](const std::string&)
         {
             return "HTTP/1.1 101 Switching Protocols\r\n" + rest +
                    "Sec-WebSocket-Accept: " + AcceptOf("dGhlIHNhbXBsZSBub25jZQ==") + "\r\n\r\n";
         },
         kWebSocketStepFailed},
        {"accept with a character more",
         [&](const std::string& a)
         { return "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + a + "x\r\n\r\n"; },
         kWebSocketStepFailed},
        {"no accept", [&](const std::string&) { return "HTTP/1.1 101 Switching Protocols\r\n" + rest + "\r\n"; },
         kWebSocketStepFailed},
        {"accept only as another header's value",
         [&](const std::string& a) { return "HTTP/1.1 101 Switching Protocols\r\nX-Echo: " + a + "\r\n\r\n"; },
         kWebSocketStepFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawWebSocketClient& client = NewClient();
        ASSERT_EQ(kWebSocketStepUnderWay, client.Step());
        m_stream->chunks.push_back(c.answer(AcceptOf(Key())));
        EXPECT_EQ(c.result, client.Step());
        EXPECT_EQ(c.result == kWebSocketStepOpen, client.m_open);
    }
}

TEST_F(WebSocketClientFake, AnswerInPiecesOpensWhenItsEmptyLineArrives)
{
    RawWebSocketClient& client = NewClient();
    ASSERT_EQ(kWebSocketStepUnderWay, client.Step());
    const std::string answer = GoodAnswer();
    m_stream->chunks = {answer.substr(0, 10), answer.substr(10, 20), answer.substr(30, answer.size() - 31),
                        answer.substr(answer.size() - 1)};
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step()); // fewer than 12 bytes
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step());
    EXPECT_EQ(kWebSocketStepUnderWay, client.Step()); // all but the last LF
    EXPECT_EQ(kWebSocketStepOpen, client.Step());
    EXPECT_EQ(0, client.m_received.Size());
    EXPECT_EQ(kWebSocketStepOpen, client.Step()); // stays open, reads nothing more
}

TEST_F(WebSocketClientFake, FrameBytesBehindTheAnswerAreTheFirstMessages)
{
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
    m_stream->chunks.push_back("HTTP/1.1 101 Switching Protocols\r\nX-Pad: " + std::string(20000, 'a'));
    int result = kWebSocketStepUnderWay;
    for (int i = 0; i < 10 && result == kWebSocketStepUnderWay; ++i)
        result = client.Step();
    EXPECT_EQ(kWebSocketStepFailed, result);
    EXPECT_LE(client.m_received.Size(), kNetworkMaxUpgrade);
    EXPECT_LE(m_stream->largestRead, kNetworkMaxUpgrade);
    EXPECT_TRUE(Logged("WebSocket upgrade answer is longer than 8192 bytes.\n"));

    // An answer just inside the limit with a frame crossing it: the frame's
    // bytes beyond the limit are read as frame data.
    m_console.text.clear();
    NewClient();
    ASSERT_EQ(kWebSocketStepUnderWay, m_client->Step());
    std::string answer = GoodAnswer();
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
    const std::string p126(126, 'm'), p64k(65536, 'L');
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
    };
    for (const Case& c : cases)
        for (const size_t slice : {c.bytes.size(), size_t{1}, size_t{3}, size_t{4096}})
        {
            SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(slice));
            OpenClient();
            Slices(c.bytes, slice, &m_stream->chunks);
            EXPECT_EQ(c.messages, ReceiveAll());
            EXPECT_FALSE(m_client->IsClosed());
            EXPECT_EQ(0, m_client->m_received.Size());
        }
}

TEST_F(WebSocketClientFake, PingIsAnsweredWithItsPayloadMasked)
{
    OpenClient(ServerFrame(kWebSocketOpPing, "beat") + ServerFrame(kWebSocketOpText, "after"));
    EXPECT_EQ((std::vector<Message>{{true, "after"}}), ReceiveAll());
    const std::vector<ClientFrame> frames = ClientFrames(m_stream->written);
    ASSERT_EQ(1u, frames.size());
    EXPECT_TRUE(frames[0].final);
    EXPECT_EQ(kWebSocketOpPong, frames[0].opcode);
    EXPECT_TRUE(frames[0].masked);
    EXPECT_EQ("beat", frames[0].payload);
}

TEST_F(WebSocketClientFake, CloseIsAnsweredWithItsStatus)
{
    struct Case
    {
        std::string payload;
        const char* line;
        std::string answer;
    };
    const Case cases[] = {
        {"\x03\xe8"
         "bye",
         "WebSocket connection closed, error code 1000.\n", "\x03\xe8"},
        {"\x0f\xa1", "WebSocket connection closed, error code 4001.\n", "\x0f\xa1"},
        {"", "WebSocket connection closed, no error.\n", ""},
        {"x", "WebSocket connection closed, no error.\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        m_console.text.clear();
        OpenClient(ServerFrame(kWebSocketOpText, "before") + ServerFrame(kWebSocketOpClose, c.payload) +
                   ServerFrame(kWebSocketOpText, "after"));
        EXPECT_EQ((std::vector<Message>{{true, "before"}}), ReceiveAll());
        EXPECT_TRUE(m_client->IsClosed());
        EXPECT_EQ(c.line, m_console.text);
        const std::vector<ClientFrame> frames = ClientFrames(m_stream->written);
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ(kWebSocketOpClose, frames[0].opcode);
        EXPECT_TRUE(frames[0].masked);
        EXPECT_EQ(c.answer, frames[0].payload);
        EXPECT_TRUE(ReceiveAll().empty());
    }
}

TEST_F(WebSocketClientFake, MaskedFrameFromTheServerEndsTheConnection)
{
    OpenClient(ServerFrame(kWebSocketOpText, "one") + ServerFrame(kWebSocketOpText, "masked", true, true) +
               ServerFrame(kWebSocketOpText, "two"));
    EXPECT_EQ((std::vector<Message>{{true, "one"}}), ReceiveAll());
    EXPECT_TRUE(m_client->IsClosed());
    EXPECT_TRUE(Logged("masked frame"));
}

TEST_F(WebSocketClientFake, UnknownOpcodeIsLoggedAndSkipped)
{
    OpenClient(ServerFrame(3, "zz") + ServerFrame(kWebSocketOpText, "ok"));
    EXPECT_EQ((std::vector<Message>{{true, "ok"}}), ReceiveAll());
    EXPECT_EQ("Unknown WebSocket opcode 3 (header is 0x83, length is 2)\n", m_console.text);
}

TEST_F(WebSocketClientFake, EndOfTheStreamClosesTheClient)
{
    OpenClient(ServerFrame(kWebSocketOpText, "last"));
    m_stream->endReported = true;
    EXPECT_EQ((std::vector<Message>{{true, "last"}}), ReceiveAll());
    EXPECT_TRUE(m_client->IsClosed());
}

TEST_F(WebSocketClientFake, MessagesOverTheLimitAreDroppedAndLogged)
{
    Network_SetMaxMessage(100);
    ASSERT_EQ(100, Network_MaxMessage());
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<Message> messages;
        bool logged;
    };
    const std::string big(200, 'B'), sixty(60, 's'), hundred(100, 'h');
    const Case cases[] = {
        {"one frame over", ServerFrame(1, big) + ServerFrame(1, "ok"), {{true, "ok"}}, true},
        {"pieces adding up over",
         ServerFrame(1, sixty, false) + ServerFrame(0, sixty, false) + ServerFrame(0, "tail") + ServerFrame(2, "ok"),
         {{false, "ok"}},
         true},
        {"a piece over after a small one",
         ServerFrame(1, "a", false) + ServerFrame(0, big, false) + ServerFrame(0, "z") + ServerFrame(1, "ok"),
         {{true, "ok"}},
         true},
        {"exactly the limit", ServerFrame(2, hundred), {{false, hundred}}, false},
        {"64-bit length of 2^63", std::string("\x81\x7f\x80\0\0\0\0\0\0\0", 10), {}, true},
    };
    for (const Case& c : cases)
        for (const size_t slice : {c.bytes.size(), size_t{7}})
        {
            SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(slice));
            m_console.text.clear();
            OpenClient();
            Slices(c.bytes, slice, &m_stream->chunks);
            EXPECT_EQ(c.messages, ReceiveAll());
            EXPECT_EQ(c.logged, Logged("over the limit of 100 bytes")) << m_console.text;
            EXPECT_LE(m_client->m_message.size(), 100u);
        }
}

TEST_F(WebSocketClientFake, SentMessagesAreMaskedFinalFramesAndWaitForTheStream)
{
    RawWebSocketClient& client = OpenClient();
    EXPECT_TRUE(client.SendMessage("hello", 5, true));
    const std::string binary("\0\xff\x10", 3);
    EXPECT_TRUE(client.SendMessage(binary.data(), 3, false));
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
    EXPECT_TRUE(client.SendMessage("later", 5, true));
    EXPECT_TRUE(m_stream->written.empty());
    m_stream->writeLimit = 4;
    EXPECT_TRUE(ReceiveAll().empty());
    frames = ClientFrames(m_stream->written);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ("later", frames[0].payload);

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
    Slices(bytes, 4095, &m_stream->chunks); // frames cut by the reads
    int messages = 0;
    const uint8_t* data = nullptr;
    int length = 0;
    bool text = false;
    while (m_client->ReceiveMessage(&data, &length, &text))
        ++messages;
    EXPECT_EQ(kFrames, messages);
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
    m_stream->chunks.push_back(bytes);
    m_stream->largestRead = 0; // the upgrade's reads are not counted
    m_client->m_readBudget = 1000;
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
    int rounds = 0;
    for (; rounds < 1000 && !m_client->IsClosed(); ++rounds)
    {
        m_stream->chunks.push_back(pings);
        ReceiveAll();
        ASSERT_LE(m_client->m_toSend.Size(), kNetworkSendQueueLimit);
    }
    EXPECT_TRUE(m_client->IsClosed());
    EXPECT_TRUE(m_client->m_sendOverflow);
    EXPECT_GE(rounds, static_cast<int>(kNetworkSendQueueLimit / (1000 * 131)));
    EXPECT_FALSE(m_client->SendMessage("x", 1, false));
}
