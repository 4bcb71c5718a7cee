// Networking: the per-frame update, client connections, network events, the
// engine's packet framing, the settings and the debugger's hooks.
//
// Everything scripts learn from the network arrives as an asynchronous
// networking event (Other event 68) whose async_load map has the keys, in
// this order: type 1/2 (client connected to / disconnected from a server)
// "type", "id", "socket", "port", "other_port", "ip"; type 3 (data) "type",
// "id", "buffer", "size", "ip", "port" and, for WebSocket messages only,
// "message_type"; type 4 (non-blocking connect finished) "type", "socket",
// "id", "succeeded", "ip", "port".
//
// Locks: "SocketMutex" first; an event map is built under "DsMutex", which is
// released before the event is posted (posting takes "HttpMutex", which is
// always taken before "DsMutex").
#pragma once

#include <atomic>
#include <cstdint>

class IBuffer;
struct tagIConsole;
class zkSocket;
class zkServer;

// Network event types.
constexpr int kNetEventConnect = 1;
constexpr int kNetEventDisconnect = 2;
constexpr int kNetEventData = 3;
constexpr int kNetEventNonBlockingConnect = 4;

// ---- framing -------------------------------------------------------------

// The 12-byte header of a framed message, three little-endian words.
struct PacketHeader
{
    uint32_t magic;
    uint32_t headerSize;
    uint32_t payloadLength;
};
constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
constexpr uint32_t kPacketHeaderSize = 12;
// The remote debugger's packets: magic, 44, total length including the
// header; recognised only so that they are cut correctly.
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugPacketHeaderWord = 44;

// Writes the header for a payload of `length` bytes (little-endian).
void PacketHeader_Write(uint8_t* out, uint32_t payloadLength);

// Cuts the next message from the bytes between *cursor and *end; advances
// the cursor. A message completed from kept bytes lies in the socket's
// partial-packet buffer and stays valid until the next call. False when
// nothing complete is left; incomplete bytes are kept. On a framed
// connection a header announcing more than Network_MaxMessage discards the
// bytes in hand and sets the socket's m_messageTooLarge (see zkSocket.h).
bool UnpackVLT(zkSocket* socket, const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int* length);

// 16 bytes a line: "%08x :: ", " %02x" each, a tab, " %c" each, a line end.
void Network_TraceBytes(tagIConsole* console, const uint8_t* data, int length);

// True when "-networkdebug" asked for the "WRI : " and "RCV : " traces.
bool Network_Tracing();

// ---- limits and settings -------------------------------------------------

// The largest message (framed payload, WebSocket frame or message) a
// connection takes; 16 MiB unless a test lowers it. Over it, a server drops
// the client and a client socket discards the bytes in hand and logs.
constexpr int32_t kNetworkDefaultMaxMessage = 16 * 1024 * 1024;
int32_t Network_MaxMessage();
void Network_SetMaxMessage(int32_t bytes);
// The largest WebSocket upgrade request or answer.
constexpr int32_t kNetworkMaxUpgrade = 8 * 1024;

// Milliseconds; bounds the synchronous connect wait, the non-blocking
// connect, the WebSocket and TLS handshakes and each handshake step.
constexpr int32_t kNetworkDefaultConnectTimeout = 50000;
extern std::atomic<int32_t> g_network_connect_timeout;
extern std::atomic<bool> g_network_async_connect;
// Microseconds of the engine clock since `start`, above the connect time-out.
bool Network_TimedOut(int64_t start, int64_t now);

// What one peer may cost. A stream socket's send queue holds at most
// kNetworkSendQueueLimit bytes (one larger message may wait alone); a peer
// that lets it overflow does not read and is disconnected. Each update reads
// at most kNetworkReadBytesPerUpdate bytes and kNetworkDatagramsPerUpdate
// datagrams of one socket; the rest waits for the next update. A server's
// client keeps at most kNetworkPreLoginBytes and has kNetworkPreLoginDeadlineUs
// from its accept to log in (or upgrade, on a raw WebSocket server), else it
// is closed. A synchronous connect waits in poll() and serves the servers of
// this process at least every kNetworkSyncServeIntervalUs.
constexpr int64_t kNetworkSendQueueLimit = 4 * 1024 * 1024;
constexpr int32_t kNetworkReadBytesPerUpdate = 64 * 1024;
// Each update also hands on at most kNetworkMessagesPerUpdate messages of one
// socket (each a data event, or a message its server handles); those read
// beyond them wait in the socket, in order, for the next updates, and nothing
// more is read from it until they have gone: the rest stays in the OS's
// buffer and TCP holds the sender back. A flood of the smallest messages thus
// costs a frame no more than that many events a socket.
constexpr int32_t kNetworkMessagesPerUpdate = 128;
// Once a message is whole, a socket's arrays of unfinished input (a partial
// packet or frame, a message in pieces) that are larger than this and hold
// no more give their memory back: a peer that once sent a large message does
// not keep its size for as long as it stays.
constexpr int64_t kNetworkWorkingBytes = 64 * 1024;
// Once the network has let go of blocks of kNetworkReturnBytes or more (an
// array giving its memory back, a message's script buffer, which goes after
// its event unless the script keeps it), the next update hands the C heap's
// free pages back to the system (MemoryManager_ReturnFreePages): the heap
// would otherwise keep them, and a server that once took large messages
// would stay that large.
constexpr int64_t kNetworkReturnBytes = 1024 * 1024;
// Notes blocks let go of (any thread).
void Network_LetGo(int64_t bytes);
// Hands the pages back when the blocks noted since the last time reach
// kNetworkReturnBytes; Network_Update's first step.
void Network_ReturnPagesLetGo();
// What hands the pages back; tests put in their own (null puts the
// allocator's back).
using NetworkReturnPages = void (*)();
void Network_SetReturnPages(NetworkReturnPages returnPages);
constexpr int32_t kNetworkDatagramsPerUpdate = 64;
constexpr int32_t kNetworkPreLoginBytes = 64 * 1024;
constexpr int64_t kNetworkPreLoginDeadlineUs = 10 * 1000 * 1000;
constexpr int64_t kNetworkSyncServeIntervalUs = 10 * 1000;

// What a logged-in client may keep unfinished (a packet, a frame, a message
// in pieces: zkSocket::KeptBytes). Input kept unfinished must be steady:
// while any is, at least kNetworkUnfinishedMinBytes of messages must be read
// from the peer within kNetworkUnfinishedWindowUs (WebSocket pings and pongs
// are no progress of a message), and the window starts again each time they
// have been (an honest sender of 1.6 KiB/s or more passes however
// large its message; a 16 MiB message at that rate takes under 3 hours). A
// client that sends less is closed. All clients of one server keep at most
// the budget (Network_UnfinishedBudget, kNetworkDefaultUnfinishedBudget:
// room for four of the largest messages at once) between them; past it the
// client whose input has not come for the longest (its window started
// earliest) is closed, until they are within it again; a peer sending at
// full speed starts its window again every update, so it goes last. Each
// closing is logged with the peer and the reason, and a client that had
// logged in gets its disconnect event. The engine's own client sockets hold
// their server to the same window (not to a budget): past it the connection
// is closed with the same line, and what it kept is let go.
constexpr int64_t kNetworkUnfinishedWindowUs = 10 * 1000 * 1000;
constexpr int64_t kNetworkUnfinishedMinBytes = 16 * 1024;
constexpr int64_t kNetworkDefaultUnfinishedBudget = 64 * 1024 * 1024;
int64_t Network_UnfinishedBudget();
// Tests lower it; a negative value counts as 0.
void Network_SetUnfinishedBudget(int64_t bytes);

// The network's clock (microseconds; the engine clock unless a test puts in
// its own) and its wait for a readable OS handle (poll(); > 0 readable, 0
// timed out, < 0 failed). Every connect, handshake and login deadline reads
// this clock. Null puts the engine's own back.
using NetworkClock = int64_t (*)();
using NetworkWait = int (*)(int handle, int64_t microseconds);
void Network_SetClock(NetworkClock clock);
void Network_SetWait(NetworkWait wait);
int64_t Network_Now();
int Network_WaitReadable(int handle, int64_t microseconds);

// ---- per-frame update, connections and events ----------------------------

void Network_Update();
int ConnectWrap(zkSocket* socket, const char* host, int port, bool framed);
int ProcessVLTHandshake(zkSocket* socket);
int ProcessVLTHandshakeData2(zkSocket* socket);

void Network_PostConnectEvent(int serverRow, int clientRow, int port, int otherPort, const char* address,
                              bool connected);
void Network_PostConnectResult(int row, bool succeeded);
void Network_PostReceivedData(int row, int32_t bufferId, int size, int kind);

// ---- the remote debugger's side of the servers ---------------------------

// Why a server let a debugger connection go (NetworkDebuggerHooks::ended).
enum class NetworkDebuggerEnd
{
    ServerFull,      // refused at once: the client table is full
    GreetingFailed,  // the identification could not be sent
    LoginFailed,     // the login was not the engine's
    MessageTooLarge, // a message above the connection's limit was announced
    ClosedByPeer,    // the peer closed, or the connection failed
    NotReading,      // the peer let the send queue overflow
    PreLoginBytes,   // it kept kNetworkPreLoginBytes before its login
    PreLoginLate,    // no login within kNetworkPreLoginDeadlineUs
    Unsteady,        // it kept input unfinished without sending enough of it
    OverBudget,      // it kept the most when the server's budget was passed
};

// Filled by the debugger; a null member does nothing.
struct NetworkDebuggerHooks
{
    // A debugger connection logged in: the announcement socket closes and
    // the debugger counts as connected.
    void (*loggedIn)(zkSocket* connection);
    // A debugger connection went: breakpoints cleared, running, disconnected.
    void (*disconnected)(zkSocket* connection);
    // One debugger packet; the connection's buffer is rewound to its start.
    void (*packet)(zkSocket* connection, IBuffer* buffer, const uint8_t* packet, int length);
    // A debugger connection was accepted (before its greeting and first read).
    void (*accepted)(zkSocket* connection);
    // The server is letting a debugger connection go, and why; the object
    // is still whole (its peer address read). Before `disconnected`.
    void (*ended)(zkSocket* connection, NetworkDebuggerEnd reason);
};
void Network_SetDebuggerHooks(const NetworkDebuggerHooks& hooks);
const NetworkDebuggerHooks& Network_DebuggerHooks();

// ---- built-ins -----------------------------------------------------------

void Network_RegisterBuiltins();

// interface settled
