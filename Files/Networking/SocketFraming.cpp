// The socket's side of the framing: sending framed messages and datagrams,
// and delivering a received message to the script as a data event.
#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/PacketHeader.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

constexpr int kSendFailed = -1;
constexpr int kScriptBufferAlignment = 1;

bool BadBytes(const void* data, int length)
{
    return length < 0 || (length > 0 && data == nullptr);
}

void Trace(const char* label, const void* data, int length)
{
    if (!Network_Tracing() || g_pConsole == nullptr)
        return;
    g_pConsole->Output("%s", label);
    Network_TraceBytes(g_pConsole, static_cast<const uint8_t*>(data), length);
}

// Stages `length` bytes, behind a header when framed, in the socket's send
// staging buffer; the staged size, or -1 when the message is above the
// largest one a peer takes.
int Stage(zkSocket* socket, const void* data, int length, bool framed)
{
    if (length > Network_MaxMessage())
    {
        if (g_pConsole != nullptr)
            g_pConsole->Output("Socket(%d): message of %d bytes is above the limit of %d bytes; not sent\n",
                               socket->m_row, length, Network_MaxMessage());
        return kSendFailed;
    }
    const int header = framed ? static_cast<int>(kPacketHeaderSize) : 0;
    if (!socket->m_sendStaging.Reserve(static_cast<int64_t>(length) + header))
        return kSendFailed;
    uint8_t* staged = socket->m_sendStaging.Data();
    if (framed)
        PacketHeader_Write(staged, static_cast<uint32_t>(length));
    if (length > 0)
        memcpy(staged + header, data, static_cast<size_t>(length));
    return length + header;
}

// A new fixed buffer holding the bytes, read from its start; -1 for none.
// Its block is taken uncleared and the bytes are copied into it once.
int32_t ScriptBufferOf(const uint8_t* bytes, int length)
{
    if (length == 0)
        return Buffer_Create(0, kBufferFixed, kScriptBufferAlignment);
    void* block = ZK_ALLOC(static_cast<size_t>(length));
    if (block == nullptr)
        return kBufferNoIndex;
    memcpy(block, bytes, static_cast<size_t>(length));
    const int32_t index = Buffer_CreateFromMemory(block, length, true, kBufferFixed, kScriptBufferAlignment);
    if (index == kBufferNoIndex)
        ZK_FREE(block); // no slot: the buffer never took it
    return index;
}

// The socket's array holding the payload, when that array may give its block
// to the script's buffer: the payload is above the working size (smaller
// ones are copied), and the array keeps nothing else (its used count is 0:
// the message it gathered has been handed out) and is not still being cut
// (the rest of a WebSocket message, m_messageRest, does not lie in it).
NetBytes* ArrayToHandOver(zkSocket* socket, const uint8_t* payload, int length)
{
    if (length <= kNetworkWorkingBytes)
        return nullptr;
    for (NetBytes* array : {&socket->m_partialPacket, &socket->m_partialFrame, &socket->m_messageAssembly})
    {
        const uint8_t* start = array->Data();
        const uint8_t* end = start + array->Capacity();
        if (start == nullptr || payload < start || payload + length > end)
            continue;
        const uint8_t* rest = socket->m_messageRest;
        const bool stillCut = rest != nullptr && rest < socket->m_messageEnd && rest >= start && rest < end;
        return array->used == 0 && !stillCut ? array : nullptr;
    }
    return nullptr;
}

// The script's buffer of the payload: the block of the array that gathered
// it when that array may give it (ArrayToHandOver), else a copy.
int32_t ScriptBufferFor(zkSocket* socket, const uint8_t* payload, int length)
{
    NetBytes* array = ArrayToHandOver(socket, payload, length);
    if (array == nullptr)
        return ScriptBufferOf(payload, length);
    const int32_t index = Buffer_CreateOverBlock(array->Data(), static_cast<int>(payload - array->Data()), length);
    if (index != kBufferNoIndex)
        array->TakeBlock(); // the buffer has it now
    return index;
}

} // namespace

bool zkSocket::IsFramedStream() const
{
    return m_framed || (m_pServer != nullptr && !m_pServer->m_raw);
}

int zkSocket::SendPacket(const void* data, int length)
{
    if (BadBytes(data, length))
        return kSendFailed;
    Trace("WRI : ", data, length);
    const int staged = Stage(this, data, length, true);
    if (staged < 0)
        return staged;
    return Send(m_sendStaging.Data(), staged);
}

int zkSocket::SendTo(const char* host, int port, const void* data, int length, bool framed)
{
    if (BadBytes(data, length))
        return kSendFailed;
    const int staged = Stage(this, data, length, framed);
    if (staged < 0)
        return staged;
    const int sent = SendDatagram(host, port, m_sendStaging.Data(), staged);
    return sent < 0 ? sent : staged;
}

// The script's buffer is made straight from the message where it lies: a
// message above the working size that an array gathered gets that array's
// block, and any other is copied once into a buffer of its own.
void zkSocket::PostDataEvent(int length, const uint8_t* data, int kind)
{
    if (BadBytes(data, length))
        return;
    Trace("RCV : ", data, length);
    // A debugger connection has no row: there is no script to tell.
    if (m_row < 0)
        return;
    const uint8_t* payload = nullptr;
    int payloadLength = 0;
    PacketHeader_Payload(data, length, &payload, &payloadLength);
    const int32_t buffer = ScriptBufferFor(this, payload, payloadLength);
    if (buffer == kBufferNoIndex)
        return;
    if (payloadLength > kNetworkWorkingBytes)
        Network_LetGo(payloadLength); // the buffer goes after its event
    Network_PostReceivedData(m_row, buffer, payloadLength, kind);
}
