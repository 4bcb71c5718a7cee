// The loopback debugger client against a fake server of the test's own: the
// login words it sends and checks, the token request's exact bytes, replies
// cut by their header whatever the pieces they arrive in, and the headers
// and peers it refuses.
#include "tests/Files/Debug/DebugClient.h"

#include "Files/Networking/NetworkLogin.h"
#include "tools/bytecode/BytecodeAssembler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// Lays the words out little-endian, one after another, as the packets of these tests need them.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    DebugWriter writer;
    for (uint32_t word : words)
        writer.U32(word);
    return writer.Data();
}

std::vector<uint8_t> Identification()
{
    return std::vector<uint8_t>(kNetworkIdentification, kNetworkIdentification + kNetworkIdentificationSize);
}

// One connection on 127.0.0.1 served by `script` on a thread of its own.
class FakeServer
{
  public:
    using Script = std::function<void(FakeServer&)>;

    // Binds, listens and learns the port before the thread starts, so a client may connect as soon
    // as the constructor returns; the backlog holds it until accept.
    explicit FakeServer(Script script) : m_listen(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left 0, which lets the system choose a free one; getsockname then reads back
        // which it was.
        socklen_t length = sizeof(address);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listen, 1);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread(
            [this, script]
            {
                pollfd entry{m_listen, POLLIN, 0};
                // Bounded so that the thread ends, and Finish can join it, even when no client
                // ever connects. The script is then not run and m_client stays -1.
                if (poll(&entry, 1, 20000) != 1)
                    return;
                m_client = accept(m_listen, nullptr, nullptr);
                if (m_client >= 0)
                    script(*this);
            });
    }
    ~FakeServer()
    {
        // Joins before the listening socket is closed, because the thread may still be polling it.
        // Tests declare the client after the server, so on leaving the scope, a failed ASSERT
        // included, the client closes first and a script in Hold comes to its end.
        Finish();
        close(m_listen);
    }
    // The thread holds `this`, so the object must not be copied.
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int Port() const { return m_port; }
    void Send(const std::vector<uint8_t>& bytes) const { send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads exactly `count` bytes (fewer when the client closed or 20 s passed).
    std::vector<uint8_t> Read(size_t count) const
    {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count)
        {
            // The 20 s apply to each wait for a piece, not to the whole read.
            pollfd entry{m_client, POLLIN, 0};
            if (poll(&entry, 1, 20000) != 1)
                break;
            uint8_t chunk[256];
            // Never asks for more than is still missing, so bytes after `count` stay in the socket
            // for the next Read. With 16 wanted and 10 held, it asks for 6.
            const size_t want = count - bytes.size() < sizeof(chunk) ? count - bytes.size() : sizeof(chunk);
            const ssize_t got = recv(m_client, chunk, want, 0);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }
    // Waits until the client has closed its side, then closes the connection.
    void Hold() const { Read(SIZE_MAX); }
    // Called by a script on the server's thread, or by Finish once that thread has been joined, so
    // the two do not touch m_client together. The -1 makes a second call do nothing.
    void CloseClient()
    {
        if (m_client >= 0)
            close(m_client);
        m_client = -1;
    }
    // Joins the thread; what the script recorded is then safe to read.
    void Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        CloseClient();
    }

    // Filled by the script on its own thread; a test reads it after Finish.
    std::vector<uint8_t> recorded;

  private:
    int m_listen;
    int m_port = 0;
    // -1 while there is no connection.
    int m_client = -1;
    std::thread m_thread;
};

// The 16 bytes LogIn is expected to send, in its order.
std::vector<uint8_t> LoginWords()
{
    return Words({kNetworkLoginSignature1, kNetworkLoginSignature2, kNetworkLoginSize, kNetworkLoginWord3});
}

// The three words LogIn compares in the server's answer.
std::vector<uint8_t> AnswerWords()
{
    return Words({kNetworkAnswerSignature1, kNetworkAnswerSignature2, kNetworkAnswerSize});
}

TEST(DebugClientLogin, SendsTheLoginWordsAndThenTheTokenAsCommand22)
{
    FakeServer server(
        [](FakeServer& self)
        {
            self.Send(Identification());
            self.recorded = self.Read(16);
            self.Send(AnswerWords());
            // The token packet is 37 bytes: a 16-byte header, the string's count word, then 16
            // characters and their NUL.
            const std::vector<uint8_t> token = self.Read(16 + 4 + 17);
            self.recorded.insert(self.recorded.end(), token.begin(), token.end());
            self.Hold();
        });
    DebugClient client;
    ASSERT_TRUE(client.Open(server.Port(), "0123456789abcdef")) << client.Error();
    // The close ends the script's Hold. Without it, Finish would sit in the join until Hold's read
    // timed out.
    client.Close();
    server.Finish();

    std::vector<uint8_t> expected = LoginWords();
    // Magic, request word, total length 16 + 4 + 17 = 37, command 22, then the string's count of
    // 17. The numbers are written out here, so a changed constant in the client's header shows up
    // as a mismatch.
    const std::vector<uint8_t> header = Words({0xBE11C0DEu, 44, 37, 22, 17});
    expected.insert(expected.end(), header.begin(), header.end());
    const std::string token = "0123456789abcdef";
    expected.insert(expected.end(), token.begin(), token.end());
    expected.push_back(0);
    EXPECT_EQ(server.recorded, expected);
}

TEST(DebugClientLogin, RefusesAServerThatIsNotTheEngine)
{
    std::vector<uint8_t> wrongIdentification = Identification();
    wrongIdentification[3] = 'X';
    const std::vector<uint8_t> good = Identification();
    // Five bytes and then a close: LogIn must report a failure and not compare an incomplete
    // identification.
    const std::vector<uint8_t> cutIdentification(good.begin(), good.begin() + 5);
    std::vector<uint8_t> wrongAnswer = AnswerWords();
    // Byte 4 starts the second word, so the first signature still matches and only the second
    // differs.
    wrongAnswer[4] ^= 1;
    const struct
    {
        const char* name;
        std::vector<uint8_t> identification;
        std::vector<uint8_t> answer; // empty: the server closes instead
    } cases[] = {
        {"other identification", wrongIdentification, AnswerWords()},
        {"other answer", Identification(), wrongAnswer},
        {"closed before the answer", Identification(), {}},
        {"identification cut short", cutIdentification, {}},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        FakeServer server(
            [&item](FakeServer& self)
            {
                self.Send(item.identification);
                // After a full identification the script waits for the login before answering or
                // closing. In the case of the wrong one no login comes, and the read ends when the
                // client is destroyed. After the cut one it must not read, since the client is
                // itself still waiting for the missing bytes and both sides would stand until a
                // timeout.
                if (item.identification.size() == static_cast<size_t>(kNetworkIdentificationSize))
                    self.Read(16);
                if (!item.answer.empty())
                    self.Send(item.answer);
                self.CloseClient();
            });
        DebugClient client;
        ASSERT_TRUE(client.Connect(server.Port())) << client.Error();
        EXPECT_FALSE(client.LogIn());
        EXPECT_FALSE(client.Error().empty());
    }
}

TEST(DebugClientLogin, ConnectFailsWhenNothingListens)
{
    // Borrows a port from a server that is gone by the end of the inner block, so that later
    // attempts on it are refused.
    int port = 0;
    {
        FakeServer server([](FakeServer&) {});
        port = server.Port();
        DebugClient knock;
        ASSERT_TRUE(knock.Connect(port)) << knock.Error(); // lets the fake server's thread end
    }
    DebugClient client;
    // Refused attempts are repeated until the limit, so the short one keeps the test from taking
    // the default 20 s.
    EXPECT_FALSE(client.Connect(port, 100ms));
    EXPECT_NE(client.Error().find("connect"), std::string::npos) << client.Error();
}

// ---- replies -----------------------------------------------------------------

std::vector<uint8_t> Reply(uint32_t command, std::initializer_list<uint32_t> body)
{
    DebugWriter writer;
    // The length is three header words plus the body: Reply(11, {1, 2, 3}) announces 12 + 4 * 3 =
    // 24.
    writer.U32(0xBE11C0DEu).U32(static_cast<uint32_t>(12 + 4 * body.size())).U32(command);
    for (uint32_t word : body)
        writer.U32(word);
    return writer.Data();
}

TEST(DebugClientReplies, CutsRepliesByTheirLengthWhateverThePiecesTheyArriveIn)
{
    const std::vector<uint8_t> first = Reply(11, {1, 2, 3});
    const std::vector<uint8_t> second = Reply(15, {0xFFFFFFFFu});
    const std::vector<uint8_t> debugFile = Words({0xBE11C0DEu, 12, 0}); // command 21's form
    std::vector<uint8_t> stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), debugFile.begin(), debugFile.end());
    // Pieces that split the first header, join the end of one reply to the
    // start of the next and end on a reply's boundary.
    const std::vector<size_t> cuts = {3, 7, 13, 30, stream.size()};
    FakeServer server(
        [&](FakeServer& self)
        {
            // The script uses `stream` and `cuts` by reference; both are declared before the
            // server and so outlive its thread.
            size_t from = 0;
            for (size_t cut : cuts)
            {
                self.Send(std::vector<uint8_t>(stream.begin() + static_cast<long>(from),
                                               stream.begin() + static_cast<long>(cut)));
                from = cut;
                // Gives each piece time to arrive on its own. The expected replies are the same if
                // some of them join up.
                std::this_thread::sleep_for(5ms);
            }
            self.Hold();
        });
    DebugClient client;
    ASSERT_TRUE(client.Connect(server.Port())) << client.Error();
    const auto a = client.Receive();
    const auto b = client.Receive();
    const auto c = client.Receive();
    ASSERT_TRUE(a && b && c) << client.Error();
    EXPECT_EQ(a->bytes, first);
    EXPECT_EQ(a->command, 11u);
    EXPECT_EQ(b->bytes, second);
    EXPECT_EQ(b->command, 15u);
    EXPECT_EQ(c->bytes, debugFile);
    // Its third word is 0, so the length and the whole bytes are what identify this reply.
    EXPECT_EQ(c->length, 12u);
}

TEST(DebugClientReplies, ReceiveCommandSkipsOtherReplies)
{
    FakeServer server(
        [](FakeServer& self)
        {
            std::vector<uint8_t> both = Reply(1, {7});
            const std::vector<uint8_t> wanted = Reply(11, {1});
            // Both replies go out in one send, so the wanted one may already be held when the
            // first is dropped; it has to be served from the held bytes.
            both.insert(both.end(), wanted.begin(), wanted.end());
            self.Send(both);
            self.Hold();
        });
    DebugClient client;
    ASSERT_TRUE(client.Connect(server.Port())) << client.Error();
    const auto reply = client.ReceiveCommand(11);
    ASSERT_TRUE(reply) << client.Error();
    EXPECT_EQ(reply->bytes, Reply(11, {1}));
}

TEST(DebugClientReplies, RefusesHeadersThatAreNotRepliesAndRepliesCutShort)
{
    std::vector<uint8_t> cutShort = Reply(11, {1, 2, 3});
    // The header still announces 24 bytes but only 22 are sent, so the header passes and the wait
    // for the rest meets the close.
    cutShort.resize(cutShort.size() - 2);
    // `error` is a part of the message expected. It tells a refused header from a closed peer,
    // which a bare empty result would not.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"other magic", Words({0xDEADC0DEu, 12, 11}), "not the debugger's"},
        {"length below the header", Words({0xBE11C0DEu, 7, 11}), "not the debugger's"},
        {"length past the bound", Words({0xBE11C0DEu, kDebugClientMaxReply + 1, 11}), "not the debugger's"},
        {"closed inside a reply", cutShort, "closed"},
        {"closed before a reply", {}, "closed"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        FakeServer server(
            [&item](FakeServer& self)
            {
                // The bad headers come with 12 bytes at most. A length of 7 is one below the
                // smallest reply, and the one past the bound is refused without waiting for a
                // body. Empty bytes send nothing, so there the client sees only the close.
                self.Send(item.bytes);
                self.CloseClient();
            });
        DebugClient client;
        ASSERT_TRUE(client.Connect(server.Port())) << client.Error();
        EXPECT_FALSE(client.Receive());
        EXPECT_NE(client.Error().find(item.error), std::string::npos) << client.Error();
    }
}

TEST(DebugClientReplies, NoReplyWithinTheBoundIsNothingAndTheConnectionStaysOpen)
{
    FakeServer server(
        [](FakeServer& self)
        {
            // The server stays silent until the client has sent 4 bytes, so the first Receive is
            // certain to run out, however the threads are scheduled.
            self.Read(4);
            self.Send(Reply(15, {0xFFFFFFFFu}));
            self.Hold();
        });
    DebugClient client;
    ASSERT_TRUE(client.Connect(server.Port())) << client.Error();
    EXPECT_FALSE(client.Receive(50ms));
    EXPECT_FALSE(client.Closed());
    // One word, the 4 bytes the script is waiting for, which releases its reply.
    ASSERT_TRUE(client.SendBytes(Words({1})));
    const auto reply = client.Receive();
    ASSERT_TRUE(reply) << client.Error();
    EXPECT_EQ(reply->command, 15u);
}

TEST(DebugClientReplies, WaitClosedTellsAClosedPeerFromAQuietOne)
{
    FakeServer quiet([](FakeServer& self) { self.Hold(); });
    DebugClient open;
    ASSERT_TRUE(open.Connect(quiet.Port())) << open.Error();
    // A peer that is only silent uses up the whole limit and gives false.
    EXPECT_FALSE(open.WaitClosed(50ms));
    // Lets the quiet server's Hold return, so its thread can be joined without delay.
    open.Close();

    FakeServer closing([](FakeServer& self) { self.CloseClient(); });
    DebugClient closed;
    ASSERT_TRUE(closed.Connect(closing.Port())) << closed.Error();
    // The default limit is only an upper bound; the call returns as soon as the close is seen.
    EXPECT_TRUE(closed.WaitClosed());
}

// ---- requests and readers ----------------------------------------------------

TEST(DebugClientRequests, ARequestCarriesMagic44ItsTotalLengthAndTheCommand)
{
    // One body word makes the total 16 + 4 = 20; a request without a body is the bare 16-byte
    // header.
    const std::vector<uint8_t> request = DebugClient_Request(6, Words({1}));
    EXPECT_EQ(request, Words({0xBE11C0DEu, 44, 20, 6, 1}));
    EXPECT_EQ(DebugClient_Request(15), Words({0xBE11C0DEu, 44, 16, 15}));
}

TEST(DebugClientRequests, AnExpressionBlockNamesItsVariablesFunctionsAndStrings)
{
    // The numbers beside the assembly are byte offsets. The two kinds of use are expected at
    // different places: a variable at its instruction (20 and 32), a function at its operand (16).
    BytecodeUnit unit;
    std::string error;
    ASSERT_TRUE(Bytecode_Assemble("push.s \"a\"\n"          // 0, operand 4
                                  "conv.s.v\n"              // 8
                                  "call.i string 1\n"       // 12, operand 16
                                  "push.v global.watched\n" // 20, reference 24
                                  "add.v.v\n"               // 28
                                  "push.v self.x\n"         // 32, reference 36
                                  "add.v.v\n"
                                  "ret.v\n",
                                  &unit, &error))
        << error;
    // The watch and the condition blocks differ in one number only, the function offset checked
    // below.
    for (bool condition : {false, true})
    {
        SCOPED_TRACE(condition ? "condition" : "watch");
        const std::vector<uint8_t> block = DebugClient_ExpressionBlock("expr", unit, condition);
        // The reader keeps a reference to the bytes, so the block needs a name that lives as long
        // as the reader.
        DebugReader reader(block);
        EXPECT_EQ(reader.String(), "expr");
        const uint32_t size = reader.U32();
        ASSERT_EQ(size, unit.bytes.size());
        // Passes over the bytecode, whose size has just been checked; the tables start right
        // behind it.
        reader.Skip(size);
        // Sorted by name, so "watched" comes before "x". The counts are asserted, since the reads
        // after them rely on the layout.
        ASSERT_EQ(reader.U32(), 2u); // variables, by name
        EXPECT_EQ(reader.String(), "watched");
        EXPECT_EQ(reader.U32(), 1u);
        EXPECT_EQ(reader.U32(), 0u);  // scope kind
        EXPECT_EQ(reader.U32(), 20u); // the instruction; its reference follows
        EXPECT_EQ(reader.String(), "x");
        EXPECT_EQ(reader.U32(), 1u);
        EXPECT_EQ(reader.U32(), 0u);
        EXPECT_EQ(reader.U32(), 32u);
        ASSERT_EQ(reader.U32(), 1u); // functions
        EXPECT_EQ(reader.String(), "string");
        EXPECT_EQ(reader.U32(), 1u);
        // The operand at 16 for a watch, one word earlier for a condition.
        EXPECT_EQ(reader.U32(), condition ? 12u : 16u);
        ASSERT_EQ(reader.U32(), 1u); // strings
        EXPECT_EQ(reader.String(), "a");
        EXPECT_EQ(reader.U32(), 0u); // exits
        EXPECT_FALSE(reader.Failed());
        // Nothing is left over, so the block holds no fields beyond those read here.
        EXPECT_EQ(reader.Remaining(), 0u);
    }
}

TEST(DebugClientRequests, TheReaderFailsPastTheEndAndStaysFailed)
{
    // 4 + 7 + 8 = 19 bytes, which the three reads below use up exactly. Data() refers into the
    // temporary writer, so the bytes are copied into a vector of their own.
    const std::vector<uint8_t> bytes = DebugWriter().U32(0x01020304).String("hi").F64(2.5).Data();
    DebugReader reader(bytes);
    EXPECT_EQ(reader.U32(), 0x01020304u);
    EXPECT_EQ(reader.String(), "hi");
    EXPECT_EQ(reader.F64(), 2.5);
    EXPECT_FALSE(reader.Failed());
    // One byte past the end: the read gives 0, and the failure shows only in Failed(), since 0 is
    // also a valid value.
    EXPECT_EQ(reader.U8(), 0u);
    EXPECT_TRUE(reader.Failed());

    // A string longer than what is left.
    const std::vector<uint8_t> liar = DebugWriter().U32(100).U32(0).Data();
    // The count says 100 but 4 bytes follow it, so String gives nothing, and the read after it
    // fails as well.
    DebugReader strings(liar);
    EXPECT_EQ(strings.String(), "");
    EXPECT_TRUE(strings.Failed());
    EXPECT_EQ(strings.U32(), 0u);
}

} // namespace
