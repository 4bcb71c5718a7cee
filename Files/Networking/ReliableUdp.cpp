// Reliable UDP: building, sending and receiving packets.
#include "Files/Networking/ReliableUdp.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Networking/ReliableUdpState.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Support/Checksum.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Outgoing packets get a number, a checksummed header and an entry in the pending list; incoming
// ones are verified, then either handed back as a payload or used up as acknowledgements.
// Acknowledgement packets are numbered and kept like data packets. The entry points take the
// network lock, and Rely_SendRaw takes it again inside a send that already holds it, so the lock
// has to be re-entrant.
constexpr int kRelyCheckSize = 4; // the check covers every byte after it
constexpr int kRelyKindOffset = 4;
constexpr int kRelyNumberOffset = 8;
constexpr int kRelyNumberSize = 4;

// Clearing first gives the bytes no field covers, 5 to 7 among them, a fixed value, so the header
// written twice by BuildPacket differs in the check alone.
void WriteHeader(uint8_t* header, uint32_t check, uint8_t kind, uint32_t number)
{
    memset(header, 0, kRelyHeaderSize);
    Rely_WriteU32(header, check);
    header[kRelyKindOffset] = kind;
    Rely_WriteU32(header + kRelyNumberOffset, number);
}

// The destination in dotted form, as an acknowledgement from it will name
// it; false (the text as given) when it does not resolve.
bool DottedAddress(const char* address, std::string* dotted)
{
    // The returned text belongs to this function, which copies it and then frees it.
    char* text = Network_ResolveToText(address);
    if (text == nullptr)
    {
        *dotted = address;
        return false;
    }
    *dotted = text;
    MemoryManager_Free(text);
    return true;
}

// The raw send of a packet to a destination that did not resolve: what the
// send would give without asking the resolver (and logging) a second time.
int UnresolvedSend(int row, int32_t buffer)
{
    if (Buffer_Get(buffer) == nullptr || Network_RowSocket(row) == nullptr)
        return -1;
    return Network_LastError();
}

// A new fast buffer holding the packet: header with its check, then the
// bytes; -1 when none could be made.
int32_t BuildPacket(uint8_t kind, uint32_t number, const uint8_t* data, int length)
{
    const int32_t id = Buffer_Create(length + kRelyHeaderSize, kBufferFast, 1);
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        return -1;
    uint8_t header[kRelyHeaderSize];
    WriteHeader(header, 0, kind, number);
    buffer->WriteBytes(kBufferU8, header, kRelyHeaderSize);
    buffer->WriteBytes(kBufferU8, data, length);
    // Computed once kind, number and payload are in place, as it covers them all. The check's own
    // four bytes are left out, so filling them in afterwards does not change the result.
    const uint32_t check = Crc32_Buffer(buffer->m_pData + kRelyCheckSize, length + kRelyHeaderSize - kRelyCheckSize);
    WriteHeader(header, check, kind, number);
    // The writes above left the position behind the payload; without going back, the finished
    // header would be appended instead of replacing the first one.
    buffer->Seek(kBufferSeekStart, 0);
    buffer->WriteBytes(kBufferU8, header, kRelyHeaderSize);
    return id;
}

const uint8_t* ReceiveReliable(int row, const uint8_t* data, int length, const char* sender, int senderPort,
                               int* payloadLength)
{
    // When the number is not accepted, the payload is not delivered and the length stays 0, as
    // Rely_ReceivePacket set it.
    if (!Rely_RecordReceived(row, sender, senderPort, Rely_ReadU32(data + kRelyNumberOffset)))
        return nullptr;
    *payloadLength = length - kRelyHeaderSize;
    return data + kRelyHeaderSize;
}

void ReceiveAcks(int row, const uint8_t* data, int length, const char* sender, int senderPort)
{
    if (!Rely_RecordReceived(row, sender, senderPort, Rely_ReadU32(data + kRelyNumberOffset)))
        return;
    // Bytes after the last whole number are left unread.
    const int count = (length - kRelyHeaderSize) / kRelyNumberSize;
    Rely_RemoveAcknowledged(row, sender, senderPort, data + kRelyHeaderSize, count);
}

} // namespace

// Put together byte by byte, so neither the host's byte order nor the alignment of `bytes`
// matters: 01 02 00 00 reads as 513.
uint32_t Rely_ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void Rely_WriteU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// Call with the network lock held, as both senders here do. Once the packet is built it joins the
// pending list whatever the send returned, even when the address did not resolve; -1 from the
// argument check or the build leaves nothing pending.
int Rely_SendKept(int row, const char* address, int port, uint8_t kind, const uint8_t* data, int length)
{
    if (address == nullptr || length < 0 || (length > 0 && data == nullptr) ||
        length > kBufferMaxSize - kRelyHeaderSize)
        return -1;
    const uint32_t number = Rely_NextNumber();
    const int32_t buffer = BuildPacket(kind, number, data, length);
    if (buffer < 0)
        return -1;
    RelyPacket packet;
    const bool resolved = DottedAddress(address, &packet.address);
    const int sent =
        resolved ? Rely_SendRaw(row, packet.address.c_str(), port, buffer, -1) : UnresolvedSend(row, buffer);
    // The entry refers to the buffer by id, so the buffer has to outlive this call for as long as
    // the entry needs it.
    packet.number = static_cast<int32_t>(number);
    packet.buffer = buffer;
    packet.port = port;
    packet.row = row;
    packet.lastSend = Rely_Now();
    packet.kind = kind;
    Rely_PendingPackets().push_back(packet);
    return sent;
}

int Rely_SendReliable(int row, const char* address, int port, const uint8_t* data, int length)
{
    NetworkLock lock;
    const int sent = Rely_SendKept(row, address, port, kRelyKindReliable, data, length);
    // The header is taken off the count: a payload of 5 sent whole returns 5. A count from 0 up to
    // the header size gives kRelyNoPayloadResult, and a negative result is lowered by the header
    // size too, so -1 comes back as -1 - kRelyHeaderSize.
    if (sent > kRelyHeaderSize)
        return sent - kRelyHeaderSize;
    if (sent >= 0)
        return kRelyNoPayloadResult;
    return sent - kRelyHeaderSize;
}

int Rely_SendAcks(int row, const char* address, int port, int32_t idBuffer)
{
    NetworkLock lock;
    IBuffer* ids = Buffer_Get(idBuffer);
    if (ids == nullptr)
        return -1;
    // The whole buffer is taken as a list of four-byte numbers. Its bytes are written into the new
    // packet, so the pending entry does not refer to `idBuffer`.
    return Rely_SendKept(row, address, port, kRelyKindAcks, ids->m_pData, ids->m_Size);
}

int Rely_SendRaw(int row, const char* address, int port, int32_t buffer, int length)
{
    NetworkLock lock;
    IBuffer* data = Buffer_Get(buffer);
    zkSocket* socket = Network_RowSocket(row);
    if (data == nullptr || socket == nullptr || address == nullptr || length < -1)
        return -1;
    // For a buffer of 100 bytes, -1 and 150 both send 100, and 40 sends 40.
    if (length == -1 || length > data->m_Size)
        length = data->m_Size;
    return socket->SendTo(address, port, data->m_pData, length, false);
}

// The result points into `data`, so it lasts no longer than the caller's datagram. Null means
// there is nothing to deliver.
const uint8_t* Rely_ReceivePacket(int row, const uint8_t* data, int length, const char* sender, int senderPort,
                                  int* payloadLength)
{
    NetworkLock lock;
    int ignored = 0;
    if (payloadLength == nullptr)
        payloadLength = &ignored;
    *payloadLength = 0;
    // Shorter than the smallest header: dropped unread.
    if (data == nullptr || length < kRelyPlainHeaderSize)
        return nullptr;
    if (sender == nullptr)
        sender = "";
    // Checked before the kind is looked at, since a damaged packet's kind byte means nothing. The
    // range matches the one BuildPacket sums.
    if (Rely_ReadU32(data) != Crc32_Buffer(data + kRelyCheckSize, length - kRelyCheckSize))
    {
        Rely_NoteBadDatagram(RelyBadLine::Check, sender, senderPort, Rely_Now());
        return nullptr;
    }
    const uint8_t kind = data[kRelyKindOffset];
    // Plain packets carry no number, so they are neither recorded nor acknowledged here. An empty
    // one gives a non-null pointer with length 0, unlike a dropped packet.
    if (kind == kRelyKindPlain)
    {
        *payloadLength = length - kRelyPlainHeaderSize;
        return data + kRelyPlainHeaderSize;
    }
    if (kind != kRelyKindReliable && kind != kRelyKindAcks)
    {
        Rely_NoteBadDatagram(RelyBadLine::UnknownKind, sender, senderPort, Rely_Now());
        return nullptr;
    }
    // A numbered packet shorter than its header: dropped unread.
    if (length < kRelyHeaderSize)
        return nullptr;
    if (kind == kRelyKindReliable)
        return ReceiveReliable(row, data, length, sender, senderPort, payloadLength);
    // Acknowledgements are used up here, so the caller gets null although the packet was good.
    ReceiveAcks(row, data, length, sender, senderPort);
    return nullptr;
}
