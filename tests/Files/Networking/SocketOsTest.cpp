// The socket's OS operations on loopback sockets made in the test.
#include "Platform/MemoryManager.h"
#include "SocketTestSupport.h"
#include "support/OpenFileLimit.h"

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Counts the calls that reach the resolver, then asks the real one.
namespace
{
// The count covers the whole process, so a test sets it to zero right before the calls it
// measures.
std::atomic<int> g_resolverCalls{0};
}
// C linkage gives this function the name of the C library's own, so calls that bind to the
// program's definition land here and are counted. That includes the calls a test makes directly.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** results)
{
    using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    // RTLD_NEXT finds the next definition after this one. A plain lookup by name could give this
    // function back and recurse without end. The static keeps the lookup to the first call.
    static const auto real = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
    ++g_resolverCalls;
    // When the lookup gave nothing, the caller gets an ordinary resolver error and `results` stays
    // untouched.
    return real == nullptr ? EAI_SYSTEM : real(node, service, hints, results);
}

namespace
{

using SocketOsTest = SocketTest;

// The array holds the longest dotted text, 15 characters, and its terminator. It starts zeroed, so
// a failed conversion gives an empty string.
std::string AddressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return text;
}

TEST(SocketResolveTest, DottedTextAndLocalhostNeverReachTheResolver)
{
    struct Case
    {
        const char* text;
        const char* dotted;
    };
    const Case cases[] = {{"localhost", "127.0.0.1"},
                          {"127.0.0.1", "127.0.0.1"},
                          {"10.1.2.3", "10.1.2.3"},
                          {"255.255.255.255", "255.255.255.255"}};
    for (const Case& c : cases)
    {
        // Set to zero for each case, so the check at the end of the loop covers both resolving
        // calls of this text and nothing before them.
        g_resolverCalls = 0;
        sockaddr_in* address = Network_ResolveHost(c.text);
        ASSERT_NE(address, nullptr) << c.text;
        EXPECT_EQ(address->sin_family, AF_INET);
        EXPECT_EQ(address->sin_port, 0);
        EXPECT_EQ(AddressText(*address), c.dotted);
        // The caller owns the result of either resolving call and gives it back through
        // MemoryManager_Free.
        MemoryManager_Free(address);

        char* text = Network_ResolveToText(c.text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.dotted);
        MemoryManager_Free(text);
        EXPECT_EQ(g_resolverCalls.load(), 0) << c.text;
    }
}

TEST(SocketResolveTest, OtherTextGoesToTheResolverOnce)
{
    // The counter sees the resolver (it is asked directly once here).
    g_resolverCalls = 0;
    addrinfo* direct = nullptr;
    // Without this check the zero counts expected in the test above would prove little: they would
    // also come out if the counter were never reached.
    ASSERT_EQ(getaddrinfo("127.0.0.1", nullptr, nullptr, &direct), 0);
    freeaddrinfo(direct);
    ASSERT_EQ(g_resolverCalls.load(), 1);

    // A numeric form that is not dotted text: the resolver reads it without
    // asking any name server.
    g_resolverCalls = 0;
    // The last part of a shortened address fills all the bytes that remain: 0x7f is 127 and the 1
    // fills the lower three bytes, which gives 127.0.0.1.
    char* text = Network_ResolveToText("0x7f.1");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "127.0.0.1");
    MemoryManager_Free(text);
    EXPECT_EQ(g_resolverCalls.load(), 1);
}

// Resolves a name in a child with a network of its own, where no name
// server can be reached; reports on standard error what the failure gave.
void ResolveWithoutANetwork()
{
    // The new user namespace is what lets an unprivileged process make a network namespace. It
    // needs a process with a single thread, which the forked child of a death test is. If the
    // system refuses, exit code 10 tells that apart from a failed check.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        _exit(10);
    // There is no fixture here to capture the log, so the child sets up its own console. It may
    // live on the stack because the process leaves through _exit while it still exists.
    CapturingConsole console;
    g_pConsole = &console;
    // The second call runs only if the first gave null, as it should, so both failures are logged
    // on the expected path.
    if (Network_ResolveHost("nothing.invalid") != nullptr || Network_ResolveToText("nothing.invalid") != nullptr)
        _exit(11);
    // Taken before the two socket calls, which resolve again, so that their results are compared
    // with the code of the plain resolving calls.
    const int error = Network_LastError();
    zkSocket socket(eSocketType_tcp);
    const int connectResult = socket.Connect("nothing.invalid", 80);
    zkSocket datagram(eSocketType_udp);
    // This socket was never opened, yet the resolver's code is expected and not the -2 that an
    // unopened socket gives for a good address: the name is resolved before the handle matters.
    const int sendResult = datagram.SendDatagram("nothing.invalid", 80, "x", 1);
    if (error == 0 || connectResult != error || sendResult != error || socket.m_osHandle != kSocketNoHandle)
        _exit(12);
    // The death test matches only what the child writes to standard error, so the captured log has
    // to be printed there.
    std::fprintf(stderr, "%s", console.text.c_str());
    _exit(0);
}

TEST(SocketResolveDeathTest, AFailedResolutionIsLoggedAndItsCodeReturned)
{
    // The four lines come from Network_ResolveHost, Network_ResolveToText, Connect and
    // SendDatagram, one each. The pattern is anchored at both ends, so an extra or missing line
    // fails. The sign is optional because resolver codes may be negative.
    EXPECT_EXIT(ResolveWithoutANetwork(), ::testing::ExitedWithCode(0),
                "^(getaddrinfo\\(nothing\\.invalid\\) \\(ipv4\\) - failed with error -?[0-9]+\n){4}$");
}

TEST(SocketResolveTest, NoTextResolvesToNothing)
{
    EXPECT_EQ(Network_ResolveHost(nullptr), nullptr);
    EXPECT_EQ(Network_ResolveToText(nullptr), nullptr);
    // A null name counts as a failure with a code of its own, so a caller that reads the last
    // error after a null result finds one.
    EXPECT_NE(Network_LastError(), 0);
}

TEST_F(SocketOsTest, ConnectToAClosedPortFailsAtOnceWithMinusOne)
{
    const int port = SocketTest_ClosedPort();
    ASSERT_GT(port, 0);

    zkSocket socket(eSocketType_tcp);
    EXPECT_EQ(socket.Connect("127.0.0.1", port), -1);
    // A failed connect gives up the handle but keeps the port and the peer's text, as the next two
    // checks show.
    EXPECT_EQ(socket.m_osHandle, kSocketNoHandle);
    EXPECT_EQ(socket.m_port, port);
    EXPECT_STREQ(socket.m_peerText, "127.0.0.1");
    const std::string refused = "ocket error connecting " + std::to_string(ECONNREFUSED) + "\n";
    // The message is compared from its second letter on, so it passes with a small or a capital
    // first letter.
    EXPECT_TRUE(m_console.text == "s" + refused || m_console.text == "S" + refused) << m_console.text;
}

// The socket stays non-blocking once connected: its sends never wait for
// the peer (what the OS does not take waits in its send queue).
TEST_F(SocketOsTest, SynchronousConnectLeavesANonBlockingConnectedSocket)
{
    LoopbackSocket listener;
    ASSERT_GT(listener.port, 0);
    zkSocket socket(eSocketType_tcp);
    ASSERT_EQ(socket.Connect("localhost", listener.port), 0) << m_console.text;
    ASSERT_GE(socket.m_osHandle, 0);
    EXPECT_FALSE(socket.m_connecting);
    EXPECT_NE(fcntl(socket.m_osHandle, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(SocketTest_CloseOnExec(socket.m_osHandle));
    EXPECT_EQ(socket.CheckConnected(), 1);

    const int accepted = listener.AcceptOne();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(socket.Send("ping", 4), 4);
    // Zeroed and larger than the message: the four bytes read leave a terminator behind them for
    // the string comparison.
    char text[8] = {};
    ASSERT_TRUE(SocketTest_Readable(accepted));
    EXPECT_EQ(read(accepted, text, sizeof(text)), 4);
    EXPECT_STREQ(text, "ping");
    close(accepted);
}

TEST_F(SocketOsTest, AsynchronousConnectIsFinishedByCheckConnected)
{
    // With this set, Connect returns 0 while the connection is still being made, and the caller
    // has to poll CheckConnected: 0 means still pending, 1 connected and -1 failed.
    g_network_async_connect = true;
    LoopbackSocket listener;
    zkSocket good(eSocketType_tcp);
    ASSERT_EQ(good.Connect("127.0.0.1", listener.port), 0);
    EXPECT_TRUE(good.m_connecting);
    EXPECT_GT(good.m_connectStart, 0);
    int state = 0;
    // Bounded to 5000 tries with a millisecond between them, so a connection that never finishes
    // fails the check below after some seconds instead of hanging the test.
    for (int tries = 0; tries < 5000 && state == 0; ++tries)
    {
        state = good.CheckConnected();
        if (state == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(state, 1);

    const int port = SocketTest_ClosedPort();
    zkSocket refused(eSocketType_tcp);
    const int result = refused.Connect("127.0.0.1", port);
    // A refusal may come from the connect call itself or later.
    if (result == 0)
    {
        state = 0;
        for (int tries = 0; tries < 5000 && state == 0; ++tries)
        {
            state = refused.CheckConnected();
            if (state == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(state, -1);
    }
    else
    {
        EXPECT_EQ(result, -1);
    }
    zkSocket none(eSocketType_tcp);
    // A socket that never had a handle reports failure, not pending, so a polling loop over it
    // ends at once.
    EXPECT_EQ(none.CheckConnected(), -1);
}

TEST_F(SocketOsTest, ConnectThatNobodyAnswersTimesOutWithMinusFive)
{
    // A listener whose queue is full drops further connection requests.
    LoopbackSocket listener(SOCK_STREAM, 0);
    std::vector<int> fillers;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i)
    {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in address = SocketTest_Loopback(listener.port);
        // The result is not looked at: a non-blocking connect normally returns -1 while it is in
        // progress. The poll below tells whether it got through.
        connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
        pollfd entry{filler, POLLOUT, 0};
        // A filler that is not writable after 100 ms got no answer to its request, which means the
        // queue is full and the next connect will meet the same silence.
        full = poll(&entry, 1, 100) == 0;
    }
    ASSERT_TRUE(full) << "the listener's queue never filled";

    g_network_connect_timeout = 200;
    zkSocket socket(eSocketType_tcp);
    // A timeout has its own result, apart from the -1 of a refused connection, and the handle is
    // given up in both cases.
    EXPECT_EQ(socket.Connect("127.0.0.1", listener.port), -5);
    EXPECT_EQ(m_console.text, "Socket timeout connecting\n");
    EXPECT_EQ(socket.m_osHandle, kSocketNoHandle);
    for (int filler : fillers)
        close(filler);
}

// Sends to a peer that reset the connection until three sends failed; the
// exit code says whether they did (with SIGPIPE at its default action a send
// without protection ends the process instead).
void SendAfterThePeerWent()
{
    // An ignored SIGPIPE would be inherited by the child and hide a send that lacks protection, so
    // the default action is put back first.
    signal(SIGPIPE, SIG_DFL);
    LoopbackSocket listener;
    zkSocket socket(eSocketType_tcp);
    if (socket.Connect("127.0.0.1", listener.port) != 0)
        _exit(2);
    const int accepted = listener.AcceptOne();
    // Linger on with a time of zero makes the close below reset the connection instead of ending
    // it in order.
    const linger reset{1, 0};
    setsockopt(accepted, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(accepted);
    int failures = 0;
    // The first sends may still succeed until the reset has arrived, so only failures are counted.
    // Several are needed because the first may report just the reset, while a later one meets the
    // broken pipe that raises SIGPIPE.
    for (int i = 0; i < 2000 && failures < 3; ++i)
    {
        if (socket.Send("data", 4) < 0)
            ++failures;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    _exit(failures == 3 ? 0 : 3);
}

TEST(SocketOsDeathTest, SendToAPeerThatWentFailsWithoutSigpipe)
{
    EXPECT_EXIT(SendAfterThePeerWent(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketOsTest, TimeoutsAreMillisecondsOnTheOsSocket)
{
    // The kernel keeps the times in clock ticks: the values are whole ticks.
    struct Case
    {
        int read, write;
        timeval readTime, writeTime;
    };
    // Milliseconds are split into seconds and microseconds: 2500 becomes 2 s and 500000 us. Zero
    // means no timeout to the OS, and a negative value is set there as zero too, while the
    // socket's own field keeps the -7 it was given.
    const Case cases[] = {
        {120, 120, {0, 120000}, {0, 120000}},
        {2500, 40, {2, 500000}, {0, 40000}},
        {0, 60000, {0, 0}, {60, 0}},
        {-7, 1000, {0, 0}, {1, 0}},
    };
    for (const Case& c : cases)
    {
        zkSocket socket(eSocketType_tcp);
        ASSERT_GE(socket.CreateSocket(), 0);
        EXPECT_EQ(socket.SetTimeouts(c.read, c.write), 0);
        EXPECT_EQ(socket.m_readTimeout, c.read);
        EXPECT_EQ(socket.m_writeTimeout, c.write);
        timeval readTime{}, writeTime{};
        socklen_t length = sizeof(timeval);
        ASSERT_EQ(getsockopt(socket.m_osHandle, SOL_SOCKET, SO_RCVTIMEO, &readTime, &length), 0);
        ASSERT_EQ(getsockopt(socket.m_osHandle, SOL_SOCKET, SO_SNDTIMEO, &writeTime, &length), 0);
        EXPECT_EQ(readTime.tv_sec, c.readTime.tv_sec) << c.read;
        EXPECT_EQ(readTime.tv_usec, c.readTime.tv_usec) << c.read;
        EXPECT_EQ(writeTime.tv_sec, c.writeTime.tv_sec) << c.write;
        EXPECT_EQ(writeTime.tv_usec, c.writeTime.tv_usec) << c.write;
    }
    zkSocket closed(eSocketType_tcp);
    // Without an OS socket the call fails, but both values are still stored in the fields.
    EXPECT_NE(closed.SetTimeouts(10, 20), 0);
    EXPECT_EQ(closed.m_readTimeout, 10);
    EXPECT_EQ(closed.m_writeTimeout, 20);
}

TEST_F(SocketOsTest, OpenConfiguresTheListeningSocketOfEachType)
{
    struct Case
    {
        int type;
        bool debugger;
        int result, kind, linger;
    };
    // A linger of -1 marks cases where the option is not checked: the datagram socket and the two
    // types that Open refuses. Only the debugger's socket is opened with linger on.
    const Case cases[] = {
        {eSocketType_tcp, false, 0, SOCK_STREAM, 0},
        {eSocketType_tcp, true, 0, SOCK_STREAM, 1},
        {eSocketType_ws, false, 0, SOCK_STREAM, 0},
        {eSocketType_udp, false, 0, SOCK_DGRAM, -1},
        {3, false, -1, 0, -1},
        {eSocketType_wss, false, -1, 0, -1},
    };
    for (const Case& c : cases)
    {
        zkSocket socket(c.type);
        socket.m_debugger = c.debugger;
        EXPECT_EQ(socket.Open(), c.result) << c.type;
        if (c.result != 0)
        {
            EXPECT_EQ(socket.m_osHandle, kSocketNoHandle);
            continue;
        }
        const int handle = socket.m_osHandle;
        int kind = 0;
        socklen_t length = sizeof(kind);
        getsockopt(handle, SOL_SOCKET, SO_TYPE, &kind, &length);
        EXPECT_EQ(kind, c.kind);
        EXPECT_NE(fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_TRUE(SocketTest_CloseOnExec(handle));
        timeval readTime{};
        // getsockopt writes the size it used back into `length`, so it is set again before an
        // option of another type is read.
        length = sizeof(readTime);
        getsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &readTime, &length);
        // The read timeout that Open sets is 120 ms.
        EXPECT_EQ(readTime.tv_usec, 120000);
        if (c.kind != SOCK_STREAM)
            continue;
        int noDelay = 0;
        length = sizeof(noDelay);
        getsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
        EXPECT_NE(noDelay, 0);
        linger lingerOption{};
        length = sizeof(lingerOption);
        getsockopt(handle, SOL_SOCKET, SO_LINGER, &lingerOption, &length);
        EXPECT_EQ(lingerOption.l_onoff, c.linger);
        EXPECT_EQ(lingerOption.l_linger, 0);
        // This changes something only for the debugger case, whose linger was on. For the others
        // it has to succeed and leave the option off.
        EXPECT_EQ(socket.ClearLinger(), 0);
        getsockopt(handle, SOL_SOCKET, SO_LINGER, &lingerOption, &length);
        EXPECT_EQ(lingerOption.l_onoff, 0);
    }
}

TEST_F(SocketOsTest, BindListenAcceptAndThePeerAddress)
{
    zkSocket server(eSocketType_tcp);
    ASSERT_EQ(server.Open(), 0);
    // Port 0 lets the OS choose a free port, which is read back from the handle once the socket is
    // bound.
    ASSERT_EQ(server.Bind(SocketTest_Loopback(0)), 0);
    ASSERT_EQ(server.Listen(5), 0);
    const int port = SocketTest_LocalPort(server.m_osHandle);

    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = SocketTest_Loopback(port);
    // This blocking connect returns although nobody has accepted yet, because the kernel completes
    // the connection in the listener's queue.
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(SocketTest_Readable(server.m_osHandle));
    const int handle = server.Accept();
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(SocketTest_CloseOnExec(handle));
    EXPECT_NE(fcntl(handle, F_GETFL) & O_NONBLOCK, 0) << "an accepted client never makes a send wait";
    EXPECT_EQ(server.m_peerAddressLength, static_cast<int>(sizeof(sockaddr_in)));
    // Accept returns a bare handle and leaves the client's address in the listening socket. The
    // socket built on that handle has to ask for the address itself, through ReadPeerAddress.
    EXPECT_EQ(AddressText(server.m_peerAddress), "127.0.0.1");
    EXPECT_EQ(ntohs(server.m_peerAddress.sin_port), SocketTest_LocalPort(client));

    zkSocket accepted(handle, eSocketType_tcp, true);
    accepted.ReadPeerAddress();
    EXPECT_STREQ(accepted.m_peerText, "127.0.0.1");
    EXPECT_EQ(accepted.m_otherPort, SocketTest_LocalPort(client));

    // Nothing else waits: accepting fails at once on the non-blocking socket.
    EXPECT_EQ(server.Accept(), -1);

    accepted.Close();
    EXPECT_EQ(accepted.m_osHandle, kSocketNoHandle);
    char byte = 0;
    ASSERT_TRUE(SocketTest_Readable(client));
    // Zero bytes is an orderly end of the stream. A reset would give -1, and a connection left
    // open would have nothing to read.
    EXPECT_EQ(read(client, &byte, 1), 0);
    close(client);
}

TEST_F(SocketOsTest, BindAndListenFailuresAreLogged)
{
    LoopbackSocket busy;
    zkSocket socket(eSocketType_tcp);
    ASSERT_GE(socket.CreateSocket(), 0);
    // The listener already holds this port, so the bind fails with the address-in-use code that
    // the log line must end in.
    EXPECT_NE(socket.Bind(SocketTest_Loopback(busy.port)), 0);
    EXPECT_EQ(m_console.text, "Error: Socket " + std::to_string(socket.m_osHandle) + " Can't bind port " +
                                  std::to_string(busy.port) + " -- " + std::to_string(EADDRINUSE) + "\n");

    m_console.text.clear();
    zkSocket datagram(eSocketType_udp);
    ASSERT_GE(datagram.CreateSocket(), 0);
    // A datagram socket cannot listen, which makes this a failure that needs no second socket.
    EXPECT_NE(datagram.Listen(5), 0);
    EXPECT_EQ(m_console.text, "Error: Can't listen to socket\n");
}

TEST_F(SocketOsTest, CreateSocketMakesUdpOnlyForTypeOne)
{
    for (int type : {0, 1, 3, 4, 5, 6, 7})
    {
        zkSocket socket(type);
        const int handle = socket.CreateSocket();
        ASSERT_GE(handle, 0);
        EXPECT_EQ(socket.m_osHandle, handle);
        // A second call returns the same handle, so it can be made on an open socket without
        // leaking the first one.
        EXPECT_EQ(socket.CreateSocket(), handle); // an open socket is kept
        int kind = 0;
        socklen_t length = sizeof(kind);
        getsockopt(socket.m_osHandle, SOL_SOCKET, SO_TYPE, &kind, &length);
        EXPECT_EQ(kind, type == 1 ? SOCK_DGRAM : SOCK_STREAM) << type;
        EXPECT_TRUE(SocketTest_CloseOnExec(socket.m_osHandle));
        EXPECT_NE(fcntl(socket.m_osHandle, F_GETFL) & O_NONBLOCK, 0) << type;
    }
}

// A connected pair: a zkSocket with a receive buffer of `capacity` bytes
// and the OS socket at the other end.
struct StreamPair
{
    // The ends are connected from the start and need no listener. One end is handed to the
    // zkSocket, and the destructor closes only the other. With a capacity of 0 the socket has no
    // receive buffer.
    explicit StreamPair(int32_t capacity)
    {
        int ends[2] = {-1, -1};
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        socket = std::make_unique<zkSocket>(ends[0], eSocketType_tcp, false);
        socket->m_receive.Reserve(capacity);
        peer = ends[1];
    }
    ~StreamPair() { close(peer); }
    // Goes on after partial writes and gives up silently on an error, which then shows in the byte
    // counts the tests check. Nobody reads meanwhile, so the bytes must fit in the kernel's buffer
    // or the write blocks.
    void Write(const std::vector<uint8_t>& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t wrote = write(peer, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0)
                return;
            done += static_cast<size_t>(wrote);
        }
    }
    std::unique_ptr<zkSocket> socket;
    int peer = -1;
};

// The term i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts each repeat, so a lost
// or swapped block shows: byte 0 is 0, while byte 256 is 1792 + 1, which is 1 after the cast.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST_F(SocketOsTest, ReadPendingGrowsByTheShortfallAndKeepsEveryByte)
{
    StreamPair pair(kServerClientReceiveSize);
    const std::vector<uint8_t> sent = Pattern(10000);
    pair.Write(sent);
    EXPECT_EQ(pair.socket->BytesPending(), 10000);

    // The wanted count is far above what waits, so only the pending bytes decide how much is read.
    EXPECT_EQ(pair.socket->ReadPending(1 << 20), 10000);
    // The buffer grows by the shortfall, 10000 - 4096 = 5904, and by another 16384 on top, so one
    // call takes in all 10000 bytes.
    EXPECT_EQ(pair.socket->m_receive.Capacity(), kServerClientReceiveSize + (10000 - 4096) + 16384);
    EXPECT_EQ(pair.socket->m_receive.used, 10000);
    EXPECT_EQ(std::vector<uint8_t>(pair.socket->m_receive.Data(), pair.socket->m_receive.Data() + 10000), sent);
    EXPECT_EQ(pair.socket->BytesPending(), 0);
    EXPECT_EQ(pair.socket->ReadPending(1 << 20), 0);
}

TEST_F(SocketOsTest, ReadPendingStopsAtTheWantedCountAndStartsAtTheBufferStart)
{
    StreamPair pair(kServerClientReceiveSize);
    const std::vector<uint8_t> sent = Pattern(300);
    pair.Write(sent);
    EXPECT_EQ(pair.socket->ReadPending(100), 100);
    EXPECT_EQ(pair.socket->m_receive.Data()[0], sent[0]);
    EXPECT_EQ(pair.socket->ReadPending(100), 100);
    // Each call writes from the start of the buffer over what the last one read, so a caller must
    // use the bytes before it reads again. Byte 100 of the pattern is 188 where byte 0 is 0, which
    // tells the two reads apart.
    EXPECT_EQ(pair.socket->m_receive.Data()[0], sent[100]);
    EXPECT_EQ(pair.socket->BytesPending(), 100);
}

TEST_F(SocketOsTest, ReadPendingReadsNothingWithoutAReceiveBuffer)
{
    StreamPair pair(0);
    pair.Write(Pattern(10));
    // Nothing is taken from the OS when there is no room for it: the ten bytes stay pending and
    // are not lost.
    EXPECT_EQ(pair.socket->ReadPending(100), 0);
    EXPECT_EQ(pair.socket->BytesPending(), 10);
}

// Lets the OS hold only a few kilobytes of the pair's sends, so that the send
// queue fills after little more than its limit.
void ShrinkSendBuffer(const StreamPair& pair)
{
    const int small = 4096;
    setsockopt(pair.socket->m_osHandle, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
}

// Sends what waits as the peer reads it; everything the peer received.
std::vector<uint8_t> DrainToThePeer(StreamPair& pair, size_t expected)
{
    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(65536);
    // One thread plays both ends, so neither may block: each round hands the OS what it will take
    // and then reads what has come. The bound on the rounds ends the loop if bytes are missing,
    // and the caller's comparison then fails.
    for (int rounds = 0; got.size() < expected && rounds < 100000; ++rounds)
    {
        EXPECT_EQ(pair.socket->FlushSendQueue(), 0);
        const ssize_t read = recv(pair.peer, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (read > 0)
            got.insert(got.end(), chunk.begin(), chunk.begin() + read);
    }
    return got;
}

// A peer that does not read never makes a send wait: what the OS does not
// take waits in the send queue, which holds at most its limit. The send that
// would pass it fails and marks the socket, which sends nothing more; what
// was taken goes out in order once the peer reads.
TEST_F(SocketOsTest, SendsQueueWhatTheOsDoesNotTakeUpToTheLimit)
{
    StreamPair pair(0);
    ShrinkSendBuffer(pair);
    const std::vector<uint8_t> chunk = Pattern(100003);
    const int size = static_cast<int>(chunk.size());
    std::vector<uint8_t> taken;
    int result = 0;
    for (int sends = 0; sends < 1000 && result >= 0; ++sends)
    {
        result = pair.socket->Send(chunk.data(), size);
        if (result >= 0)
        {
            // A send is taken whole or refused whole. What the OS did not accept is queued and
            // still counted as sent, so the result is never a part of the size.
            EXPECT_EQ(result, size);
            taken.insert(taken.end(), chunk.begin(), chunk.end());
        }
        ASSERT_LE(pair.socket->m_sendQueue.Size(), kNetworkSendQueueLimit);
    }
    ASSERT_EQ(result, -1);
    EXPECT_TRUE(pair.socket->SendOverflowed());
    EXPECT_GT(pair.socket->m_sendQueue.Size() + size, kNetworkSendQueueLimit) << "the refused send did not fit";
    // The overflow lasts: after the refused send even a single byte is turned down.
    EXPECT_EQ(pair.socket->Send("x", 1), -1);

    // Equality with the accepted chunks shows that no part of the refused send reached the stream.
    // Flushing still works after the overflow.
    EXPECT_EQ(DrainToThePeer(pair, taken.size()), taken);
    EXPECT_TRUE(pair.socket->m_sendQueue.Empty());
}

// One message larger than the limit may wait alone; nothing may join it.
TEST_F(SocketOsTest, AMessageLargerThanTheSendQueueLimitWaitsAlone)
{
    StreamPair pair(0);
    ShrinkSendBuffer(pair);
    const std::vector<uint8_t> large = Pattern(static_cast<size_t>(kNetworkSendQueueLimit) + 100000);
    const int size = static_cast<int>(large.size());
    // The queue is empty when this message comes, so it is taken although what is left of it
    // exceeds the limit on its own.
    EXPECT_EQ(pair.socket->Send(large.data(), size), size);
    EXPECT_GT(pair.socket->m_sendQueue.Size(), kNetworkSendQueueLimit);
    EXPECT_FALSE(pair.socket->SendOverflowed());
    EXPECT_EQ(pair.socket->Send("x", 1), -1);
    EXPECT_TRUE(pair.socket->SendOverflowed());
    EXPECT_EQ(DrainToThePeer(pair, large.size()), large);
}

TEST_F(SocketOsTest, DatagramsCarryTheSenderAddressAndPort)
{
    zkSocket receiver(eSocketType_udp);
    ASSERT_GE(receiver.CreateSocket(), 0);
    ASSERT_EQ(receiver.Bind(SocketTest_Loopback(0)), 0);
    const int receiverPort = SocketTest_LocalPort(receiver.m_osHandle);

    LoopbackSocket sender(SOCK_DGRAM);
    const sockaddr_in to = SocketTest_Loopback(receiverPort);
    ASSERT_EQ(sendto(sender.handle, "hello", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 5);
    ASSERT_TRUE(SocketTest_Readable(receiver.m_osHandle));
    char data[16] = {};
    char text[kSocketAddressTextSize] = {};
    int port = 0;
    EXPECT_EQ(receiver.RecvFrom(data, sizeof(data), text, &port), 5);
    EXPECT_STREQ(data, "hello");
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(port, sender.port);

    zkSocket out(eSocketType_udp);
    ASSERT_GE(out.CreateSocket(), 0);
    // Success is 0 here, not the number of bytes as with Send.
    EXPECT_EQ(out.SendDatagram("localhost", sender.port, "back", 4), 0);
    ASSERT_TRUE(SocketTest_Readable(sender.handle));
    char back[8] = {};
    EXPECT_EQ(recv(sender.handle, back, sizeof(back), 0), 4);
    EXPECT_STREQ(back, "back");
    // A negative length and a socket that was never opened both give -2. The call does not open a
    // socket by itself.
    EXPECT_EQ(out.SendDatagram("127.0.0.1", sender.port, "x", -1), -2);
    zkSocket unopened(eSocketType_udp);
    EXPECT_EQ(unopened.SendDatagram("127.0.0.1", sender.port, "x", 1), -2);
}

// Broadcasts in a child with a network of its own (no interface up), so that
// nothing leaves the machine: the sends fail, and the broadcast socket is
// made once with SO_BROADCAST on. The exit code names the check that failed.
void BroadcastInAnEmptyNetwork()
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        _exit(10);
    zkSocket socket(eSocketType_udp);
    // The namespace has no interface that is up and so no way out, which makes the send fail with
    // -2 after the broadcast socket has been made.
    if (socket.Broadcast(9, "x", 1) != -2)
        _exit(11);
    const int first = socket.m_broadcastHandle;
    int on = 0;
    socklen_t length = sizeof(on);
    if (first < 0 || getsockopt(first, SOL_SOCKET, SO_BROADCAST, &on, &length) != 0 || on == 0)
        _exit(12);
    if (!SocketTest_CloseOnExec(first))
        _exit(13);
    // The handle outlives the failed send, and the second broadcast uses it again instead of
    // opening another.
    if (socket.Broadcast(9, "y", 1) != -2 || socket.m_broadcastHandle != first)
        _exit(14);
    // Broadcasting uses a handle of its own and leaves the ordinary one unopened.
    if (socket.m_osHandle != kSocketNoHandle)
        _exit(15);
    _exit(0);
}

TEST(SocketOsDeathTest, BroadcastMakesOneBroadcastSocketAndReusesIt)
{
    EXPECT_EXIT(BroadcastInAnEmptyNetwork(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketOsTest, HandlesAbove1024WorkForConnectAndReads)
{
    // Above 1024, the number of handles an fd_set can hold, so waiting with select could not work
    // on this socket.
    constexpr int kHigh = 1500;
    // The limit is one more than the highest handle allowed, so 1501 is the least that permits
    // 1500.
    const OpenFileLimitScope limit(static_cast<rlim_t>(kHigh) + 1);
    ASSERT_TRUE(limit.Ok()) << limit.Error();
    LoopbackSocket listener;
    zkSocket socket(eSocketType_tcp);
    const int low = socket.CreateSocket();
    ASSERT_GE(low, 0);
    // Both handles share one open socket, so its non-blocking mode carries over and closing the
    // low one leaves the socket alive. The field must then name the new handle, because the old
    // number may be given out again.
    ASSERT_EQ(dup2(low, kHigh), kHigh);
    close(low);
    socket.m_osHandle = kHigh;

    ASSERT_EQ(socket.Connect("127.0.0.1", listener.port), 0) << m_console.text;
    // Connect uses the handle the socket already has. Had it opened a new one, the low number
    // would make the rest of the test meaningless.
    EXPECT_EQ(socket.m_osHandle, kHigh);
    EXPECT_EQ(socket.CheckConnected(), 1);
    const int accepted = listener.AcceptOne();
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(write(accepted, "high", 4), 4);
    socket.m_receive.Reserve(kSocketReceiveSize);
    // The bytes may take a moment to arrive, and ReadPending takes only what is already there, so
    // the test first waits until all four are pending.
    for (int tries = 0; tries < 5000 && socket.BytesPending() < 4; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(socket.ReadPending(kSocketReceiveSize), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(socket.m_receive.Data()), 4), "high");
    close(accepted);
}

} // namespace
