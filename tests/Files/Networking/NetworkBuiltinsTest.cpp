// The network built-ins: registration, the errors they raise, the rows they
// take and free, name resolution and the settings calls.
#include "tests/Files/Networking/NetworkBuiltinsFixture.h"
#include "tests/Files/Networking/ServerTestSupport.h"

#include "Files/Function/Function_Network.h"

#include <sys/socket.h>
#include <sys/time.h>

namespace netbuiltins
{
namespace
{

// Calls the network built-ins by name through the fixture and checks what each call leaves behind:
// its result, the raised text, the console line, and the rows of Network_Slots(). That row table
// is the state the tests share: creating calls take a row and answer its number, later calls name
// the row by that number, and destroying or shutting down gives it back. Tables of cases feed most
// loops, and kRow and kBuffer in them stand for the row and buffer handed to the call, since
// neither exists yet when a table is written. Many checks create an extra socket first, so that a
// row number cannot be confused with a zeroed field and an innocent row can be seen to survive.
// Real loopback sockets and OS queries confirm what the engine's own fields claim.
struct Registered
{
    const char* name;
    // The count the registry reports, which does not by itself limit a call: network_send_raw is
    // listed with 3, yet the error cases pass it four arguments and reach its check of the
    // options.
    int32_t argumentCount;
};

// The family's names, in the order that gives their ids.
const Registered kRegistered[] = {
    {"network_create_socket", 1},     {"network_create_socket_ext", 2}, {"network_create_server", 3},
    {"network_create_server_raw", 3}, {"network_connect", 3},           {"network_connect_raw", 3},
    {"network_connect_async", 3},     {"network_connect_raw_async", 3}, {"network_send_packet", 3},
    {"network_send_raw", 3},          {"network_send_broadcast", 3},    {"network_send_udp", 5},
    {"network_send_udp_raw", 5},      {"network_resolve", 1},           {"network_destroy", 1},
    {"network_set_timeout", 3},       {"network_set_config", 2},
};

// The position in kRegistered is the expected id, so inserting a built-in in the middle of the
// family shifts the ids after it and fails here for each of them.
TEST_F(NetworkBuiltinsTest, RegistersTheSeventeenInOrderWithTheirArgumentCounts)
{
    // This has to stop the test rather than just record a failure: the loop runs to
    // Builtin_Count(), and a larger count would index past the end of kRegistered.
    ASSERT_EQ(Builtin_Count(), static_cast<int32_t>(std::size(kRegistered)));
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        int32_t count = 0;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, &count));
        EXPECT_STREQ(entry->name, kRegistered[id].name) << id;
        EXPECT_EQ(count, kRegistered[id].argumentCount) << entry->name;
        EXPECT_NE(entry->handler, nullptr) << entry->name;
    }
}

// Rows 0 and 1 are taken first and seen to be taken, so the empty table afterwards can only come
// from registering again.
TEST_F(NetworkBuiltinsTest, RegistrationStartsWithEveryRowFree)
{
    CreateSocket(eSocketType_tcp);
    CreateSocket(eSocketType_udp);
    ASSERT_EQ(RowsInUse(), (std::vector<int>{0, 1}));
    Network_RegisterBuiltins();
    EXPECT_TRUE(RowsInUse().empty());
}

// What is set up before an error case runs. A socket or server supplies the row that kRow stands
// for; with Nothing the row stays -1, so those cases write their row numbers out instead of using
// kRow.
enum class Made
{
    Nothing,
    TcpSocket,
    Server
};

// One call that must raise, with the exact text it must raise. The arguments may hold kRow and
// kBuffer, which are filled in when the call is made.
struct ErrorCase
{
    const char* label;
    Made made;
    const char* builtin;
    std::vector<Arg> args;
    const char* message;
};

const char* const kBluetooth = "Error: Bluetooth not yet implemented";
// Raised by the connects for a row outside the table, for a free row, and also for a row in use
// that holds a server, because connecting needs a socket.
const char* const kIllegalSocket = "Illegal socket index";
// The connects raise this for two arguments and for four, so both sides of the accepted three are
// covered.
const char* const kIllegalCount = "Illegal argument count";

// Some cases fix the order of the checks by being wrong in two ways at once. Type 7 with 5000
// clients must complain about the clients, not about WSS, and network_send_raw with options 3 on
// the free row 9 must complain about the options. Moving a check in the built-in changes which
// text scripts see.
const ErrorCase kErrorCases[] = {
    {"bluetooth socket", Made::Nothing, "network_create_socket", {N(2)}, kBluetooth},
    {"bluetooth socket ext", Made::Nothing, "network_create_socket_ext", {N(2), N(0)}, kBluetooth},
    {"bluetooth server", Made::Nothing, "network_create_server", {N(2), N(0), N(4)}, kBluetooth},
    {"bluetooth raw server", Made::Nothing, "network_create_server_raw", {N(2), N(0), N(4)}, kBluetooth},
    {"wss server", Made::Nothing, "network_create_server", {N(7), N(0), N(4)}, "Error: WSS not yet implemented"},
    {"wss raw server",
     Made::Nothing,
     "network_create_server_raw",
     {N(7), N(0), N(4)},
     "Error: WSS not yet implemented"},
    {"1015 clients",
     Made::Nothing,
     "network_create_server",
     {N(0), N(0), N(1015)},
     "Maximum number of clients for server must be less than 1014 on this platform"},
    {"the maximum is checked before the type",
     Made::Nothing,
     "network_create_server_raw",
     {N(7), N(0), N(5000)},
     "Maximum number of clients for server must be less than 1014 on this platform"},
    {"0 clients",
     Made::Nothing,
     "network_create_server",
     {N(0), N(0), N(0)},
     "Maximum number of clients for server cannot be less than 1"},
    {"negative clients",
     Made::Nothing,
     "network_create_server_raw",
     {N(1), N(0), N(-3)},
     "Maximum number of clients for server cannot be less than 1"},
    {"send_raw options 3, before the row is looked at",
     Made::Nothing,
     "network_send_raw",
     {N(9), kBuffer, N(3), N(3)},
     "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
    {"send_raw options 4",
     Made::TcpSocket,
     "network_send_raw",
     {kRow, kBuffer, N(3), N(4)},
     "network_send_raw() - Invalid 'options' parameter"},
    {"send_raw binary on TCP",
     Made::TcpSocket,
     "network_send_raw",
     {kRow, kBuffer, N(3), N(1)},
     "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
    {"send_raw text on TCP",
     Made::TcpSocket,
     "network_send_raw",
     {kRow, kBuffer, N(3), N(2)},
     "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
    {"unknown config 99", Made::Nothing, "network_set_config", {N(99), N(0)}, "network_set_config : unknown parameter"},
    {"unknown config -1", Made::Nothing, "network_set_config", {N(-1), N(0)}, "network_set_config : unknown parameter"},
    {"reliable UDP on a server",
     Made::Server,
     "network_set_config",
     {N(2), kRow},
     "unable to enable reliable UDP on a server it must be a socket"},
    {"reliable UDP off a server",
     Made::Server,
     "network_set_config",
     {N(3), kRow},
     "unable to disable reliable UDP on a server it must be a socket"},
    {"connect on a free row", Made::Nothing, "network_connect", {N(5), T("127.0.0.1"), N(1)}, kIllegalSocket},
    {"connect on row 64", Made::Nothing, "network_connect", {N(64), T("127.0.0.1"), N(1)}, kIllegalSocket},
    {"connect_raw on row -1", Made::Nothing, "network_connect_raw", {N(-1), T("127.0.0.1"), N(1)}, kIllegalSocket},
    {"connect_async on a free row",
     Made::Nothing,
     "network_connect_async",
     {N(5), T("127.0.0.1"), N(1)},
     kIllegalSocket},
    {"connect_raw_async on a free row",
     Made::Nothing,
     "network_connect_raw_async",
     {N(5), T("127.0.0.1"), N(1)},
     kIllegalSocket},
    {"connect on a server row", Made::Server, "network_connect", {kRow, T("127.0.0.1"), N(1)}, kIllegalSocket},
    {"connect_raw on a server row", Made::Server, "network_connect_raw", {kRow, T("127.0.0.1"), N(1)}, kIllegalSocket},
    {"connect with two arguments", Made::TcpSocket, "network_connect", {kRow, T("127.0.0.1")}, kIllegalCount},
    {"connect with four arguments",
     Made::TcpSocket,
     "network_connect",
     {kRow, T("127.0.0.1"), N(1), N(1)},
     kIllegalCount},
    {"connect_async with four arguments",
     Made::TcpSocket,
     "network_connect_async",
     {kRow, T("127.0.0.1"), N(1), N(1)},
     kIllegalCount},
    {"connect_raw_async with two arguments",
     Made::TcpSocket,
     "network_connect_raw_async",
     {kRow, T("127.0.0.1")},
     kIllegalCount},
    {"broadcast with three arguments", Made::TcpSocket, "network_send_broadcast", {kRow, N(1), kBuffer}, kIllegalCount},
    {"broadcast without a buffer",
     Made::TcpSocket,
     "network_send_broadcast",
     {kRow, N(1), N(kNoSuchBuffer), N(3)},
     "Illegal Buffer ID"},
};

// Each error has its exact text, and a raising call leaves the rows as they
// were: no row is taken, and none is freed.
TEST_F(NetworkBuiltinsTest, ErrorsRaiseTheirTextsAndLeaveTheRowsAlone)
{
    const int32_t buffer = MakeBuffer();
    for (const ErrorCase& c : kErrorCases)
    {
        SCOPED_TRACE(c.label);
        // Gives back the row of the case before, so that a fixed number such as 5 or 9 in the
        // table names a free row whatever order the cases stand in.
        Network_FreeAll();
        int row = -1;
        if (c.made == Made::TcpSocket)
            row = CreateSocket(eSocketType_tcp);
        else if (c.made == Made::Server)
            row = static_cast<int>(Call("network_create_server", {N(0), N(NetTest_FreePort()), N(4)}));
        // A failed setup would leave kRow standing for -1, and the call would then raise an error
        // about the row instead of the one under test.
        ASSERT_TRUE(c.made == Made::Nothing || row >= 0);
        // Taken after the setup and before the call, so the comparison below sees only what the
        // raising call itself did to the table.
        const std::vector<int> rows = RowsInUse();
        EXPECT_EQ(ErrorOf(c.builtin, c.args, row, buffer), c.message);
        EXPECT_EQ(RowsInUse(), rows);
    }
}

// The creating built-ins answer -1 when they raise.
TEST_F(NetworkBuiltinsTest, CreationThatRaisesAnswersMinusOne)
{
    double result = 0;
    // The two -1 arguments are the row and buffer for kRow and kBuffer, which these argument lists
    // do not use. The last argument receives the result, which is there to read even though the
    // call raised.
    EXPECT_EQ(ErrorOf("network_create_socket", {N(2)}, -1, -1, &result), kBluetooth);
    EXPECT_EQ(result, -1.0);
    // ErrorOf answers "<no error>" when nothing was raised. The texts themselves are checked in
    // kErrorCases, so here it is enough that there was one.
    EXPECT_NE(ErrorOf("network_create_server", {N(7), N(0), N(4)}, -1, -1, &result), "<no error>");
    EXPECT_EQ(result, -1.0);
    EXPECT_NE(ErrorOf("network_create_server", {N(0), N(0), N(1015)}, -1, -1, &result), "<no error>");
    EXPECT_EQ(result, -1.0);
}

// Sockets and servers draw on the same table, so filling it with sockets alone must stop both
// kinds. Their texts differ by one space, "any more" against "anymore", and the comparison is
// exact.
TEST_F(NetworkBuiltinsTest, SixtyFifthSocketOrServerFindsNoRow)
{
    // Also shows that an empty table is handed out from row 0 upward without gaps, which other
    // tests rely on when they name row 0 or 1.
    for (int row = 0; row < kSocketRows; ++row)
        ASSERT_EQ(CreateSocket(eSocketType_tcp), row);
    EXPECT_EQ(ErrorOf("network_create_socket", {N(0)}), "Cannot allocate any more sockets");
    EXPECT_EQ(ErrorOf("network_create_socket_ext", {N(1), N(0)}), "Cannot allocate any more sockets");
    EXPECT_EQ(ErrorOf("network_create_server", {N(0), N(0), N(4)}), "Cannot allocate anymore sockets");
    EXPECT_EQ(ErrorOf("network_create_server_raw", {N(0), N(0), N(4)}), "Cannot allocate anymore sockets");
    // A freed row is the next one taken.
    Call("network_destroy", {N(10)});
    EXPECT_EQ(CreateSocket(eSocketType_udp), 10);
}

// The clients a server accepts leave kSocketRowsReserved rows to the game:
// the client that would take one of them is refused as a full server
// refuses it, and the game still makes its sockets and a server in every
// reserved row.
TEST_F(NetworkBuiltinsTest, AcceptedClientsLeaveTheReservedRowsToTheGame)
{
    const int port = NetTest_FreePort();
    // The limit is the largest on offer, so that it is the table running short of rows, and not
    // the server's own limit, that turns the last client away.
    const int server = static_cast<int>(Call("network_create_server_raw", {N(0), N(port), N(kServerMaxClients)}));
    ASSERT_GE(server, 0);
    // The server holds one row itself and each accepted client takes one more, so this many
    // clients leave exactly kSocketRowsReserved rows free.
    const size_t accepted = kSocketRows - 1 - kSocketRowsReserved;
    // Keeps every connection open until the test ends, because a client that hung up early could
    // give its row back. Holding pointers lets the vector grow without moving the clients.
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    while (clients.size() < accepted)
    {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        ASSERT_TRUE(clients.back()->Connected());
        // The OS completes a connect from the listen queue before the server has accepted it, so
        // Connected() alone proves little. Running frames until the event arrives makes sure this
        // client has its row before the next one comes.
        ASSERT_TRUE(FramesUntil([&] { return EventsOfType(kNetEventConnect).size() == clients.size(); }));
    }
    // The clients accepted so far may have logged their own lines; without clearing them the check
    // that "Connected" is absent would be looking at old text.
    m_console.text.clear();
    LoopbackClient newcomer(port);
    // The newcomer connects as far as the OS is concerned; the refusal comes afterwards, as bytes
    // sent by the server.
    ASSERT_TRUE(newcomer.Connected());
    // The server runs in this same process, so the client has to run frames while it waits or no
    // answer would ever be sent. The whole reply is compared, so nothing may come before or after
    // the six bytes.
    EXPECT_EQ(newcomer.Receive(SIZE_MAX, [] { Frame(); }), (std::vector<uint8_t>{'V', 'L', ':', 'B', 'Y', 'E'}));
    EXPECT_TRUE(Logged("Client Refused: 127.0.0.1\n")) << m_console.text;
    EXPECT_FALSE(Logged("Connected")) << m_console.text;
    EXPECT_EQ(EventsOfType(kNetEventConnect).size(), accepted);
    // The refused client must not be left in the count, or the server would believe it is fuller
    // than it is.
    EXPECT_EQ(Network_Slots()[server].server->m_clientCount, static_cast<int32_t>(accepted));

    // Stops one short of the reserve to leave a row for the server made next: were the reserve 3,
    // this would make 2 sockets and the server would take the third. The error after that shows
    // that the table is then full.
    for (int row = 0; row + 1 < kSocketRowsReserved; ++row)
        EXPECT_GE(CreateSocket(eSocketType_tcp), 0);
    EXPECT_GE(Call("network_create_server", {N(0), N(NetTest_FreePort()), N(4)}), 0);
    EXPECT_EQ(ErrorOf("network_create_socket", {N(0)}), "Cannot allocate any more sockets");
}

// A socket type and whether m_osHandle must already be valid when creation returns.
struct MadeSocket
{
    int type;
    bool opened; // the OS socket opens at creation
};

TEST_F(NetworkBuiltinsTest, CreatedSocketKnowsItsRowTypeAndReceiveBuffer)
{
    // Type 2 is left out because it raises the Bluetooth error instead of making a socket. Type 7
    // is here because only servers refuse it.
    const MadeSocket kMade[] = {{0, false}, {1, true}, {3, false}, {4, true}, {5, true}, {6, false}, {7, false}};
    CreateSocket(eSocketType_tcp); // so that rows and zeros differ
    for (const MadeSocket& m : kMade)
    {
        SCOPED_TRACE(m.type);
        const int row = CreateSocket(m.type);
        ASSERT_GT(row, 0);
        zkSocket* socket = Network_Slots()[row].socket;
        ASSERT_NE(socket, nullptr);
        EXPECT_EQ(socket->m_row, row);
        EXPECT_EQ(socket->m_type, m.type);
        EXPECT_EQ(socket->m_receive.Capacity(), kSocketReceiveSize);
        EXPECT_EQ(socket->m_osHandle >= 0, m.opened);
        Call("network_destroy", {N(row)});
        EXPECT_FALSE(Network_Slots()[row].inUse);
    }
}

// The port to test with must be free for the same protocol, since TCP and UDP number their ports
// separately; osType says which of the two to search.
struct BoundCase
{
    int type;
    int osType;
    bool bound; // type 3 is never bound
};

TEST_F(NetworkBuiltinsTest, SocketExtBindsAnyAddressAtItsPort)
{
    const BoundCase kCases[] = {
        {0, SOCK_STREAM, true}, {1, SOCK_DGRAM, true}, {6, SOCK_STREAM, true}, {3, SOCK_STREAM, false}};
    for (const BoundCase& c : kCases)
    {
        SCOPED_TRACE(c.type);
        const int port = NetTest_FreePort(c.osType);
        const int row = static_cast<int>(Call("network_create_socket_ext", {N(c.type), N(port)}));
        ASSERT_GE(row, 0);
        zkSocket* socket = Network_Slots()[row].socket;
        // Unlike network_create_socket, which leaves types 0, 3 and 6 without an OS socket, this
        // built-in has one open on return for those types too.
        ASSERT_GE(socket->m_osHandle, 0);
        EXPECT_EQ(socket->m_receive.Capacity(), kSocketReceiveSize);
        const sockaddr_in bound = BoundAddress(socket->m_osHandle);
        EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_ANY);
        // The OS reports port 0 and the any address for a socket that was never bound, which is
        // why type 3 expects 0 here and still passes the address check above.
        EXPECT_EQ(ntohs(bound.sin_port), c.bound ? port : 0);
        Call("network_destroy", {N(row)});
    }
}

// The other socket shows that a failed call frees the row it took and no more.
TEST_F(NetworkBuiltinsTest, SocketExtOnABusyPortAnswersMinusOneAndFreesItsRow)
{
    PlainSocket busy(SOCK_DGRAM);
    const int other = CreateSocket(eSocketType_tcp);
    // Type 1 is a datagram socket like the busy one; a stream socket could share the port number
    // without a clash.
    EXPECT_EQ(Call("network_create_socket_ext", {N(1), N(busy.Port())}), -1.0);
    // Ports end at 65535. Cut to 16 bits, 70000 would become 4464 and might well bind, so the
    // number has to be refused before it is narrowed.
    EXPECT_EQ(Call("network_create_socket_ext", {N(1), N(70000)}), -1.0);
    EXPECT_EQ(RowsInUse(), std::vector<int>{other});
}

// Both ends of the accepted range. The values just outside, 0 and 1015, raise errors in
// kErrorCases.
TEST_F(NetworkBuiltinsTest, ServerClientLimitsOfOneAndOf1014AreAccepted)
{
    for (int limit : {1, 1014})
    {
        SCOPED_TRACE(limit);
        const int row = static_cast<int>(Call("network_create_server", {N(0), N(NetTest_FreePort()), N(limit)}));
        ASSERT_GE(row, 0);
        ASSERT_NE(Network_Slots()[row].server, nullptr);
        EXPECT_EQ(Network_Slots()[row].server->m_maxClients, limit);
        Call("network_destroy", {N(row)});
    }
    // Only servers refuse the secure type.
    EXPECT_GE(CreateSocket(eSocketType_wss), 0);
}

// A port that is taken, or that no socket can have.
TEST_F(NetworkBuiltinsTest, ServerOnABusyPortAnswersMinusOneAndFreesItsRow)
{
    PlainSocket busy(SOCK_STREAM, true);
    const int other = CreateSocket(eSocketType_tcp);
    for (const char* builtin : {"network_create_server", "network_create_server_raw"})
        for (int port : {busy.Port(), 70000, -1})
        {
            SCOPED_TRACE(builtin);
            SCOPED_TRACE(port);
            EXPECT_EQ(Call(builtin, {N(0), N(port), N(4)}), -1.0);
            EXPECT_EQ(RowsInUse(), std::vector<int>{other});
            // The other socket has row 0, so the failed server would have had row 1. Its pointer
            // must be cleared as well as its in-use mark, or the table would still lead to a
            // server that failed to start.
            EXPECT_EQ(Network_Slots()[1].server, nullptr);
        }
}

// Whether m_raw must be set depends on which built-in made the server and not on its type, so type
// 0 appears with both values.
struct ServerCase
{
    const char* builtin;
    int type;
    bool raw;
};

// Scripts' servers listen on every local address, raw or not, and know
// their row.
TEST_F(NetworkBuiltinsTest, ScriptServerListensOnAnyAddress)
{
    const ServerCase kCases[] = {{"network_create_server", 0, false},
                                 {"network_create_server_raw", 0, true},
                                 {"network_create_server", 6, false},
                                 {"network_create_server_raw", 1, true}};
    // Takes row 0, so that a server whose m_row was never set could not pass by holding zero.
    CreateSocket(eSocketType_tcp);
    for (const ServerCase& c : kCases)
    {
        SCOPED_TRACE(c.builtin);
        SCOPED_TRACE(c.type);
        // Type 1 listens on a datagram socket, and a port that is free for TCP says nothing about
        // UDP.
        const int port = NetTest_FreePort(c.type == 1 ? SOCK_DGRAM : SOCK_STREAM);
        const int row = static_cast<int>(Call(c.builtin, {N(c.type), N(port), N(4)}));
        ASSERT_GT(row, 0);
        zkServer* server = Network_Slots()[row].server;
        ASSERT_NE(server, nullptr);
        // The listening socket hangs on the server, not on the row, so code that reads the row's
        // socket must expect null for a server row.
        EXPECT_EQ(Network_Slots()[row].socket, nullptr);
        EXPECT_EQ(server->m_row, row);
        EXPECT_EQ(server->m_raw, c.raw);
        ASSERT_NE(server->m_pListen, nullptr);
        const sockaddr_in bound = BoundAddress(server->m_pListen->m_osHandle);
        EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_ANY);
        EXPECT_EQ(ntohs(bound.sin_port), port);
        Call("network_destroy", {N(row)});
        EXPECT_FALSE(Network_Slots()[row].inUse);
    }
}

TEST_F(NetworkBuiltinsTest, ResolveGivesTheDottedAddress)
{
    const std::pair<const char*, const char*> kCases[] = {
        {"localhost", "127.0.0.1"}, {"127.0.0.1", "127.0.0.1"}, {"10.20.30.40", "10.20.30.40"}};
    for (const auto& [host, dotted] : kCases)
    {
        // Invoke is used in place of Call because the answer is a string and Call gives a number.
        // The value then belongs to the test, which has to release it.
        RValue result = RValue_MakeUndefined();
        Invoke("network_resolve", {T(host)}, result);
        // Checked before the text is read, because a value of another kind has no text to compare.
        ASSERT_EQ(RValue_Kind(&result), kRValueString) << host;
        EXPECT_STREQ(RValue_StringText(&result), dotted) << host;
        // Comes last because the text compared above is read out of this value.
        Release(result);
    }
}

// Three outcomes are kept apart: a row in use is freed, a free row is passed over silently, and a
// number outside the table is logged.
TEST_F(NetworkBuiltinsTest, DestroyFreesItsRowAndLogsRowsOutsideTheTable)
{
    const int row = CreateSocket(eSocketType_udp);
    Call("network_destroy", {N(row)});
    EXPECT_TRUE(RowsInUse().empty());
    Call("network_destroy", {N(row)}); // a free row: nothing at all
    EXPECT_EQ(m_console.text, "");
    for (int outside : {64, -1, 1000})
    {
        // The comparison is with the whole console text, so the line from the number before has to
        // go first.
        m_console.text.clear();
        Call("network_destroy", {N(outside)});
        EXPECT_EQ(m_console.text, "FreeSocket: Specified socket " + std::to_string(outside) + " invalid\n");
    }
}

// A row that holds a server is destroyed with its server.
TEST_F(NetworkBuiltinsTest, DestroyFreesAServerRow)
{
    const int row = static_cast<int>(Call("network_create_server_raw", {N(0), N(NetTest_FreePort()), N(4)}));
    ASSERT_GE(row, 0);
    Call("network_destroy", {N(row)});
    EXPECT_TRUE(RowsInUse().empty());
    // The pointer is checked besides the in-use mark, because a free row that still pointed at its
    // old server could mislead the next code to look at it.
    EXPECT_EQ(Network_Slots()[row].server, nullptr);
}

// Whole milliseconds, with the rest of the microseconds dropped: 1 second and 500000 microseconds
// give 1500.
int64_t Milliseconds(const timeval& t)
{
    return int64_t(t.tv_sec) * 1000 + t.tv_usec / 1000;
}

TEST_F(NetworkBuiltinsTest, SetTimeoutTakesMilliseconds)
{
    // A UDP socket has its OS handle from creation on. A TCP socket made this way has none yet,
    // and there would be nothing to ask getsockopt about.
    const int row = CreateSocket(eSocketType_udp);
    // The first number is the receive timeout and the second the send timeout; they differ so that
    // swapping them would show.
    EXPECT_EQ(Call("network_set_timeout", {N(row), N(1500), N(200)}), 0.0);
    const int fd = Network_Slots()[row].socket->m_osHandle;
    timeval read{}, write{};
    socklen_t length = sizeof(timeval);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &read, &length), 0);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &write, &length), 0);
    EXPECT_NEAR(Milliseconds(read), 1500, 10); // the OS keeps whole clock ticks
    EXPECT_NEAR(Milliseconds(write), 200, 10);
    // Rows that are not valid change nothing and answer 0.
    EXPECT_EQ(Call("network_set_timeout", {N(row + 1), N(1), N(1)}), 0.0);
    EXPECT_EQ(Call("network_set_timeout", {N(-4), N(1), N(1)}), 0.0);
}

// Option 0 sets the connect timeout and option 1 the asynchronous switch. Both are global settings
// that belong to no row, and the switch is turned on and off again so that each direction is seen.
TEST_F(NetworkBuiltinsTest, SetConfigChangesTheConnectSettings)
{
    EXPECT_EQ(Call("network_set_config", {N(0), N(1234)}), 0.0);
    EXPECT_EQ(g_network_connect_timeout.load(), 1234);
    EXPECT_EQ(Call("network_set_config", {N(1), N(1)}), 0.0);
    EXPECT_TRUE(g_network_async_connect.load());
    EXPECT_EQ(Call("network_set_config", {N(1), N(0)}), 0.0);
    EXPECT_FALSE(g_network_async_connect.load());
}

// Option 2 switches reliable UDP on and option 3 switches it off, with the row as the value. A
// free row or one outside the table is ignored with an answer of 0, whereas a row that holds a
// server raises an error, as kErrorCases shows.
TEST_F(NetworkBuiltinsTest, SetConfigSwitchesReliableUdpOfASocketRow)
{
    const int row = CreateSocket(eSocketType_udp);
    zkSocket* socket = Network_Slots()[row].socket;
    EXPECT_EQ(Call("network_set_config", {N(2), N(row)}), 0.0);
    EXPECT_TRUE(socket->m_reliableUdp);
    EXPECT_EQ(Call("network_set_config", {N(3), N(row)}), 0.0);
    EXPECT_FALSE(socket->m_reliableUdp);
    // Rows that are not valid: nothing happens.
    for (double invalid : {double(row + 1), -1.0, 64.0})
        for (double option : {2.0, 3.0, 4.0})
            EXPECT_EQ(Call("network_set_config", {N(option), N(invalid)}), 0.0);
}

TEST_F(NetworkBuiltinsTest, SetConfigClearsLinger)
{
    const int row = CreateSocket(eSocketType_udp);
    const int fd = Network_Slots()[row].socket->m_osHandle;
    const linger on{1, 5};
    // Linger is off on a new socket, so without switching it on first the test would pass even if
    // option 4 did nothing.
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &on, sizeof(on)), 0);
    EXPECT_EQ(Call("network_set_config", {N(4), N(row)}), 0.0);
    linger now{};
    socklen_t length = sizeof(now);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &now, &length), 0);
    EXPECT_EQ(now.l_onoff, 0);
}

// One socket and one server are made, so that shutdown is seen to free both kinds of row.
TEST_F(NetworkBuiltinsTest, ShutdownFreesEveryRow)
{
    CreateSocket(eSocketType_tcp);
    Call("network_create_server", {N(0), N(NetTest_FreePort()), N(4)});
    ASSERT_EQ(RowsInUse().size(), 2u);
    Network_Shutdown();
    EXPECT_TRUE(RowsInUse().empty());
}

} // namespace
} // namespace netbuiltins
