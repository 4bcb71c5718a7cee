// The socket table and the socket object.
//
// Every network endpoint a script can name is one row of a fixed table of 64
// rows; the row index is the handle scripts receive. A row holds a socket
// (a client or datagram socket, or a client a server accepted) or a server.
// "SocketMutex", a recursive mutex, guards the table: every built-in, the
// per-frame update and the debugger's thread hold it for their whole body
// (use NetworkLock).
#pragma once

#include "Files/Networking/Sockets/NetBlock.h"
#include "Files/Networking/Sockets/NetQueue.h"

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class IBuffer;
class zkServer;
class RawWebSocketClient;
struct WebSocketURL;

// Socket types (the type argument of the creating built-ins). Types 3, 4 and
// 5 have no protocol of their own: 3 is a stream type, 4 and 5 datagram types.
enum eSocketType : int32_t
{
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

bool Socket_IsStreamType(int type);    // 0, 3, 6, 7
bool Socket_IsDatagramType(int type);  // 1, 4, 5
bool Socket_IsWebSocketType(int type); // 6, 7

// Socket states.
constexpr int32_t kSocketStateNew = 0;
constexpr int32_t kSocketStateAwaitingLogin = 1; // server side
constexpr int32_t kSocketStateConnected = 2;
constexpr int32_t kSocketStateClosed = 3;
constexpr int32_t kSocketStateAwaitingUpgrade = 4; // server side, WebSocket

constexpr int kSocketRows = 64;
// Rows the clients a server accepts never take: however many peers connect,
// the game's own sockets and servers find this many rows free (a socket and
// a server). The rest, 61 clients beside one server, stay for the peers.
constexpr int kSocketRowsReserved = 2;
constexpr int kSocketNoRow = -1;
constexpr int kSocketNoHandle = -1;
constexpr int32_t kSocketReceiveSize = 64 * 1024;      // sockets made by the built-ins
constexpr int32_t kServerClientReceiveSize = 4 * 1024; // clients accepted by a server
constexpr int32_t kSocketDebuggerBufferSize = 128 * 1024;
constexpr int32_t kSocketDefaultTimeout = 120; // read and write, milliseconds
constexpr int kSocketAddressTextSize = 64;

// Message kinds of a data event: WebSocket messages only carry one.
constexpr int kNetMessageKindNone = 0;
constexpr int kNetMessageKindBinary = 1;
constexpr int kNetMessageKindText = 2;

// Room a byte array may take beyond the largest message: a header, a
// receive buffer's worth of read and the growth step of a read.
constexpr int64_t kNetBytesHeadroom = 256 * 1024;
// A unit whose size is known (a packet or a frame whose header is in) grows
// by doubling until its array holds a kNetBytesWholeDivisor-th of it, then
// straight to its whole size, so that its last bytes never make the array
// move all those before them (at most half the unit moves at once).
constexpr int64_t kNetBytesWholeDivisor = 4;

// A byte array reused from message to message: it grows, and shrinks only
// when asked (GiveBack). Its growth keeps the bytes up to the old capacity
// and clears nothing (NetBlock.h): the bytes beyond those written are
// indeterminate.
struct NetBytes
{
    NetBlock bytes; // Size() is the capacity
    int32_t used = 0;

    // Grows the capacity to at least `size`; false (nothing changed) when
    // `size` is negative or above the largest message (Network_MaxMessage)
    // plus the room a header and a read need, or no block can be had.
    bool Reserve(int64_t size);
    // Reserve for `size` bytes of a unit of `whole` bytes (kNetBytesWholeDivisor).
    bool ReserveOf(int64_t size, int64_t whole);
    // An array above `working` bytes that holds no more than that gives its
    // memory back: its capacity becomes what it holds (kNetworkWorkingBytes).
    // The bytes given back.
    int64_t GiveBack(int64_t working);
    // Gives the block up (NetBlock::Release): the array is empty and holds
    // nothing.
    uint8_t* TakeBlock();
    uint8_t* Data() { return bytes.Data(); }
    int32_t Capacity() const { return static_cast<int32_t>(bytes.Size()); }
    // Gives the block back: nothing held, capacity 0.
    void Free();
};
// The largest capacity NetBytes::Reserve grants, never above INT32_MAX.
int64_t NetBytes_Limit();

class zkSocket
{
  public:
    // A client, datagram or listening socket of the type; nothing open.
    explicit zkSocket(int type);
    // A server's accepted client around an accepted OS handle; with a 4 KB
    // receive buffer when asked (servers always ask).
    zkSocket(int osHandle, int type, bool withReceiveBuffer);
    // Destroy: the WebSocket client, every buffer, both OS sockets, the URL.
    ~zkSocket();

    zkSocket(const zkSocket&) = delete;
    zkSocket& operator=(const zkSocket&) = delete;

    // Operating-system operations.
    int Open();
    int CreateSocket();
    int Bind(const sockaddr_in& address);
    int Listen(int backlog);
    int Accept();
    int Connect(const char* host, int port);
    int CheckConnected();
    int BytesPending();
    int Recv(void* buffer, int size, int flags);
    // Never waits. On a stream socket the bytes the OS does not take at once
    // wait in the send queue (zkSocketSend.cpp); the result is `length` then,
    // or -1 when the send failed or would overflow the queue.
    int Send(const void* data, int length);
    // Adds bytes behind those waiting to be sent, without sending. False,
    // with the socket marked as overflowed, when the queue would pass
    // kNetworkSendQueueLimit (a larger message may only wait alone).
    bool QueueSend(const void* data, int64_t length);
    // Sends what waits in the queue as far as the OS takes it; -1 when the
    // connection failed (the waiting bytes are dropped), else 0.
    int FlushSendQueue();
    // True once the peer let the send queue (or the WebSocket client's bytes
    // waiting to be sent) overflow: the owner closes the connection.
    bool SendOverflowed() const;
    // Logs "Socket(%d): closing the connection to %s: <reason>.".
    void LogClosing(const char* reason) const;
    // "the peer does not read: <n> bytes wait to be sent, the limit is <n>".
    std::string SendOverflowReason() const;
    // One datagram; the sender's dotted address (kSocketAddressTextSize) and
    // port are written when the receive succeeds.
    int RecvFrom(void* buffer, int size, char* senderText, int* senderPort);
    // Reads at most `wanted` bytes of those pending into the receive buffer.
    int ReadPending(int wanted);
    // Bytes this socket may read in this update: kNetworkReadBytesPerUpdate,
    // or what is left of kNetworkPreLoginBytes for a server's client that has
    // not logged in yet.
    int ReadBudget() const;
    // A server's client in state 1 or 4.
    bool AwaitsLogin() const;
    // Bytes kept between reads: a partial packet or frame, a message in
    // pieces, an upgrade request; on a WebSocket client socket also what its
    // WebSocket client holds (a frame not whole yet, a message in pieces).
    int64_t KeptBytes() const;
    // Bytes of messages read from the peer so far: every byte read but those
    // of WebSocket control frames (pings, pongs), which carry nothing of a
    // message and so are no progress of one. A WebSocket client socket's
    // bytes are read, and kept, by its WebSocket client too.
    int64_t MessageBytesRead() const;
    // The watch over input kept unfinished, on a server's logged-in client
    // and on a connected client socket alike (zkSocketUnfinished.cpp): while
    // any is kept, at least kNetworkUnfinishedMinBytes of messages must be
    // read in each kNetworkUnfinishedWindowUs. The window starts when
    // something is first kept, starts again each time enough has been read
    // within it, and ends when nothing is kept any more. True, with the
    // reason written, once a window has passed without enough.
    bool UnfinishedStalled(int64_t now, char* reason, size_t size);
    // Lets go of what is kept unfinished, and of the memory that held it,
    // on a connection that has closed (the WebSocket client goes with it).
    void DropUnfinished();
    int SendDatagram(const char* host, int port, const void* data, int length);
    int Broadcast(int port, const void* data, int length);
    void ReadPeerAddress();
    int SetTimeouts(int readTimeout, int writeTimeout);
    int ClearLinger();
    void Close();

    // Framing and data events.
    int SendPacket(const void* data, int length);
    int SendTo(const char* host, int port, const void* data, int length, bool framed);
    // Delivers one received message (header included, when it has one) to
    // the script as a data event for the socket's row.
    void PostDataEvent(int length, const uint8_t* data, int kind);
    // True when the connection cuts its bytes as framed messages: a framed
    // connect, or a client of a framed server.
    bool IsFramedStream() const;

    // Per-frame work of a client socket: pending connects and handshakes.
    void Poll();
    int HandshakeStep1();
    int ReadStream(zkServer* server);
    // True while messages already read wait to be delivered (m_receiveNext).
    bool HasWaitingMessages() const;
    void ReadDatagram();

    // WebSocket.
    int SendWebSocketMessage(const void* data, int length, bool framed, bool text);
    bool DecodeWebSocketFrames(const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int* length,
                               bool* text);
    void CreateWebSocketClient();
    void DestroyWebSocketClient();

    // Fields, in the order of the record.
    int32_t m_osHandle = kSocketNoHandle;
    int32_t m_broadcastHandle = kSocketNoHandle;
    int32_t m_type = 0;
    int32_t m_peerAddressLength = 0;
    sockaddr_in m_peerAddress{};
    int32_t m_state = kSocketStateNew;
    bool m_debugger = false;
    bool m_connecting = false;
    bool m_webSocketPending = false;
    bool m_handshakeWanted = false;
    bool m_framed = false;
    bool m_handshakeInProgress = false;
    bool m_reliableUdp = false;
    int32_t m_handshakeStep = 0;
    int64_t m_handshakeStepStart = 0;
    int64_t m_connectStart = 0;
    IBuffer* m_pDebuggerBuffer = nullptr; // owned
    NetBytes m_receive;                   // capacity 0 when the socket has none
    // Messages read but over the update's count (kNetworkMessagesPerUpdate)
    // wait for the next updates, in order: the bytes of m_receive from
    // m_receiveNext to its used count are still to be cut (or decoded), and
    // the packets of a decoded WebSocket message from m_messageRest to
    // m_messageEnd still to be cut. The message lies where it was decoded (the
    // receive buffer, the partial frame or the message assembly), none of
    // which is written until it has been cut. While any wait, nothing more is
    // read from the peer.
    int32_t m_receiveNext = 0;
    const uint8_t* m_messageRest = nullptr;
    const uint8_t* m_messageEnd = nullptr;
    int m_messageRestKind = 0;
    NetBytes m_sendStaging;
    NetBytes m_partialPacket;
    NetBytes m_partialFrame;
    int32_t m_row = kSocketNoRow;
    char m_peerText[kSocketAddressTextSize] = {};
    int32_t m_port = 0;
    int32_t m_otherPort = 0;
    int32_t m_readTimeout = kSocketDefaultTimeout;
    int32_t m_writeTimeout = kSocketDefaultTimeout;
    WebSocketURL* m_pURL = nullptr;                   // owned
    RawWebSocketClient* m_pWebSocketClient = nullptr; // owned
    zkServer* m_pServer = nullptr;                    // not owned
    NetBytes m_messageAssembly;
    uint8_t m_messageIsText = 0;
    // A message in pieces has begun and its final frame has not come yet.
    bool m_messageInPieces = false;
    // An upgrade request that has not ended yet (server side, state 4).
    NetBytes m_upgradeRequest;
    // Stream sockets: bytes the OS has not taken yet, in order.
    NetQueue m_sendQueue;
    std::atomic<bool> m_sendOverflow{false};
    // Network_Now() when a server accepted this client.
    int64_t m_acceptTime = 0;
    // Bytes ReadStream has read from the peer so far.
    int64_t m_bytesRead = 0;
    // Of those, the bytes of the WebSocket control frames decoded.
    int64_t m_controlBytesRead = 0;
    // Input kept unfinished: since when its window runs (Network_Now()) and
    // MessageBytesRead() then (UnfinishedStalled).
    bool m_unfinished = false;
    int64_t m_unfinishedSince = 0;
    int64_t m_unfinishedFrom = 0;
    // Set by the cutting (UnpackVLT) when a framed peer announced a message
    // above the largest message (Network_MaxMessage) or one that could not be
    // kept; the bytes in hand were discarded. A server drops such a client.
    bool m_messageTooLarge = false;
    // The largest message (header included) the peer may send on this
    // connection, which also bounds what one read takes; 0: only the largest
    // message of the network (Network_MaxMessage) applies. Above it the
    // cutting acts as for m_messageTooLarge.
    int32_t m_messageLimit = 0;
};

// One row of the socket table.
struct SocketSlot
{
    bool inUse;
    bool serverClient;
    zkSocket* socket; // owned
    zkServer* server; // owned
};

// The table itself; read and written under "SocketMutex".
SocketSlot* Network_Slots();

void Network_Lock();
void Network_Unlock();

// Holds "SocketMutex" for a scope.
class NetworkLock
{
  public:
    NetworkLock() { Network_Lock(); }
    ~NetworkLock() { Network_Unlock(); }
    NetworkLock(const NetworkLock&) = delete;
    NetworkLock& operator=(const NetworkLock&) = delete;
};

void Network_InitSockets();
// The lowest free row, marked in use with neither socket nor server; -1.
int Network_AllocRow();
// A row for a client a server accepts, as Network_AllocRow, but only while
// more than kSocketRowsReserved rows are free; -1 otherwise.
int Network_AllocClientRow();
void FreeSocket(int row);
int Network_FreeSocketObject(zkSocket* socket);
// Frees every row (shutdown and tests); the reliable-UDP layer has Rely_FreeAll.
void Network_FreeAll();
void Network_ProcessServers();
// The socket of a valid row (in use): its socket, or the listening socket of
// its server; null otherwise.
zkSocket* Network_RowSocket(int row);

// A 16-byte IPv4 socket address (caller frees with MemoryManager_Free), or
// null; "localhost" is 127.0.0.1 without asking the resolver.
sockaddr_in* Network_ResolveHost(const char* text);
// Resolves the host into *address with the port set; false (the resolver's
// error code in Network_LastError) when it does not resolve.
bool Network_ResolveAddress(const char* host, int port, sockaddr_in* address);
// A copy of the dotted text (MemoryManager_Free), or null.
char* Network_ResolveToText(const char* text);
// The resolver's error code of the last failed resolution.
int Network_LastError();
// The dotted "%d.%d.%d.%d" text of an address (kSocketAddressTextSize bytes).
void Network_AddressText(const sockaddr_in& address, char* text);

// interface settled
