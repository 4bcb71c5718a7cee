// Sending one WebSocket message: a client socket hands it to its WebSocket
// client; a server's client writes it as one unmasked frame.
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketFrame.h"

#include <climits>
#include <cstring>
#include <vector>

namespace
{
// The data with the packet header in front.
std::vector<uint8_t> WithHeader(const void* data, int length)
{
    // The caller has already limited length so that header plus data fits an int; a length of 0
    // gives a packet that is the header alone.
    std::vector<uint8_t> joined(kPacketHeaderSize + static_cast<size_t>(length));
    PacketHeader_Write(joined.data(), static_cast<uint32_t>(length));
    if (length > 0)
        std::memcpy(joined.data() + kPacketHeaderSize, data, static_cast<size_t>(length));
    return joined;
}

int SendFromClient(zkSocket* socket, const void* data, int length, bool text)
{
    if (socket->m_pWebSocketClient == nullptr)
        return -1;
    return socket->m_pWebSocketClient->SendMessage(data, length, text) ? 0 : -1;
}

int SendFromServer(zkSocket* socket, const void* data, int length, bool text)
{
    NetBytes& staging = socket->m_sendStaging;
    // size goes in as the room available and comes back as the frame's size. When the first write
    // fails for lack of room, that returned size is what Reserve must provide before the second
    // try.
    int size = staging.Capacity();
    if (!Network_WriteWebSocketFrame(staging.Data(), &size, data, length, false, text))
    {
        if (size <= 0 || !staging.Reserve(size) ||
            !Network_WriteWebSocketFrame(staging.Data(), &size, data, length, false, text))
            return -1;
    }
    // A partial send counts as failure, since the peer would be left with a cut-off frame.
    return socket->Send(staging.Data(), size) == size ? 0 : -1;
}
} // namespace

int zkSocket::SendWebSocketMessage(const void* data, int length, bool framed, bool text)
{
    if (length < 0 || (data == nullptr && length > 0) ||
        (framed && length > INT_MAX - static_cast<int>(kPacketHeaderSize)))
        return -1;
    // Declared outside the branch because bytes may point into it until the send below is over.
    std::vector<uint8_t> joined;
    const void* bytes = data;
    int count = length;
    if (framed)
    {
        joined = WithHeader(data, length);
        bytes = joined.data();
        count = static_cast<int>(joined.size());
    }
    const int sent =
        m_pServer == nullptr ? SendFromClient(this, bytes, count, text) : SendFromServer(this, bytes, count, text);
    // Reports the caller's own length without the header, so an empty message succeeds with 0 and
    // only a negative result means failure.
    return sent < 0 ? -1 : length;
}
