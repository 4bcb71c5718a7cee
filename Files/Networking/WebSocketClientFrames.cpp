// The WebSocket client's messages: masked frames out, the server's frames in,
// with the answers to pings and closes. Answers are only queued while the
// frames are parsed; the bytes waiting to be sent go to the stream when a
// receive ends (and before every send and receive). They never pass
// kNetworkSendQueueLimit (one larger message may wait alone): a server that
// does not take them closes the client. A receive reads at most the
// client's budget for the update; the rest waits in the stream.
//
// Frames from the server are never masked; a masked one ends the connection.
// No frame or message above Network_MaxMessage is held: its bytes are dropped
// as they arrive and a line is logged.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketClientParts.h"
#include "Files/Networking/WebSocketFrame.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kCloseStatusBytes = 2;

enum class FrameResult
{
    Message, // the current message is complete
    More,    // the bytes in hand end before a message does
    Stop,    // the connection closed
};

// Writes as much of the bytes waiting to be sent as the stream takes.
void FlushSends(RawWebSocketClient& client)
{
    while (!client.m_toSend.Empty() && !client.m_sendOverflow)
    {
        const int length = static_cast<int>(std::min<int64_t>(client.m_toSend.Size(), INT32_MAX));
        const int written = client.m_pStream->Write(client.m_toSend.Front(), length);
        if (written <= 0)
            return;
        client.m_toSend.Consume(written);
    }
}

// Queues one masked frame of any opcode; false, with the client closed, when
// the bytes waiting to be sent would pass their limit.
bool QueueFrame(RawWebSocketClient& client, int opcode, const uint8_t* data, int length)
{
    int size = 0;
    WebSocket_WriteFrame(nullptr, &size, opcode, data, length, true);
    const int64_t waiting = client.m_toSend.Size();
    if (client.m_sendOverflow || (waiting > 0 && waiting + size > kNetworkSendQueueLimit))
    {
        client.m_sendOverflow = true;
        client.m_closed = true;
        return false;
    }
    WebSocket_WriteFrame(client.m_toSend.Back(size), &size, opcode, data, length, true);
    client.m_toSend.Commit(size);
    return true;
}

// Drops the current message; the rest of it goes too when more frames of it
// are to come.
void DropOversized(RawWebSocketClient& client, const WebSocketFrameHeader& header, uint64_t length)
{
    g_pConsole->Output("WebSocket frame or message of %llu bytes is over the limit of %d bytes; dropping it.\n",
                       static_cast<unsigned long long>(length), Network_MaxMessage());
    client.m_message.clear();
    client.m_dropMessage = header.opcode <= kWebSocketOpBinary && !header.final;
}

// Drops bytes in hand that belong to a frame over the limit.
void DiscardInHand(RawWebSocketClient& client)
{
    const uint64_t count = std::min<uint64_t>(client.m_discardLeft, static_cast<uint64_t>(client.m_received.Size()));
    WebSocketClient_DropReceived(client, static_cast<int64_t>(count));
    client.m_discardLeft -= count;
}

void Close(RawWebSocketClient& client, const uint8_t* payload, uint64_t length)
{
    if (length >= kCloseStatusBytes)
    {
        g_pConsole->Output("WebSocket connection closed, error code %d.\n", (payload[0] << 8) | payload[1]);
        QueueFrame(client, kWebSocketOpClose, payload, kCloseStatusBytes);
    }
    else
    {
        g_pConsole->Output("WebSocket connection closed, no error.\n");
        QueueFrame(client, kWebSocketOpClose, nullptr, 0);
    }
    client.m_closed = true;
}

// Adds a data frame's payload to the current message; false when the
// message would pass the limit (it is then dropped).
bool AddPayload(RawWebSocketClient& client, const WebSocketFrameHeader& header, const uint8_t* payload)
{
    if (header.opcode != kWebSocketOpContinuation)
    {
        client.m_message.clear();
        client.m_messageIsText = header.opcode == kWebSocketOpText;
        client.m_dropMessage = false;
    }
    else if (client.m_dropMessage)
    {
        client.m_dropMessage = !header.final;
        return false;
    }
    const uint64_t total = client.m_message.size() + header.payloadLength;
    if (total > static_cast<uint64_t>(Network_MaxMessage()))
    {
        DropOversized(client, header, total);
        return false;
    }
    client.m_message.insert(client.m_message.end(), payload, payload + header.payloadLength);
    return true;
}

// Handles the complete frame at the start of the bytes in hand (the caller
// removes it afterwards unless the connection stopped).
FrameResult HandleFrame(RawWebSocketClient& client, const WebSocketFrameHeader& header, const uint8_t* payload)
{
    switch (header.opcode)
    {
    case kWebSocketOpText:
    case kWebSocketOpBinary:
    case kWebSocketOpContinuation:
        if (AddPayload(client, header, payload) && header.final)
            return FrameResult::Message;
        return FrameResult::More;
    case kWebSocketOpClose:
        Close(client, payload, header.payloadLength);
        return FrameResult::Stop;
    case kWebSocketOpPing:
        QueueFrame(client, kWebSocketOpPong, payload, static_cast<int>(header.payloadLength));
        return FrameResult::More;
    case kWebSocketOpPong:
        return FrameResult::More;
    default:
        g_pConsole->Output("Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", header.opcode,
                           client.m_received.Front()[0], static_cast<int>(header.payloadLength));
        return FrameResult::More;
    }
}

// Parses frames from the bytes in hand until a message is complete, the
// bytes run out or the connection stops.
FrameResult ParseFrames(RawWebSocketClient& client)
{
    for (;;)
    {
        DiscardInHand(client);
        if (client.m_discardLeft > 0)
            return FrameResult::More;
        WebSocketFrameHeader header{};
        const uint8_t* frame = client.m_received.Front();
        const int read = WebSocket_ReadFrameHeader(frame, client.m_received.Size(), &header);
        if (read == kWebSocketHeaderIncomplete)
            return FrameResult::More;
        if (read == kWebSocketHeaderTooLarge)
        {
            DropOversized(client, header, header.payloadLength);
            const uint64_t headerLength = static_cast<uint64_t>(header.headerLength);
            client.m_discardLeft =
                header.payloadLength > UINT64_MAX - headerLength ? UINT64_MAX : headerLength + header.payloadLength;
            continue;
        }
        if (header.masked)
        {
            g_pConsole->Output("WebSocket server sent a masked frame; closing the connection.\n");
            client.m_closed = true;
            return FrameResult::Stop;
        }
        const uint64_t frameLength = header.headerLength + header.payloadLength;
        if (frameLength > static_cast<uint64_t>(client.m_received.Size()))
            return FrameResult::More;
        const FrameResult result = HandleFrame(client, header, frame + header.headerLength);
        if (result == FrameResult::Stop)
            return result;
        WebSocketClient_DropReceived(client, static_cast<int64_t>(frameLength));
        if (result == FrameResult::Message)
            return result;
    }
}
} // namespace

bool RawWebSocketClient::SendMessage(const void* data, int length, bool text)
{
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    if (!QueueFrame(*this, text ? kWebSocketOpText : kWebSocketOpBinary, static_cast<const uint8_t*>(data), length))
        return false;
    FlushSends(*this);
    return true;
}

namespace
{
// Reads more of the stream, within the budget; false when nothing more can
// be read now (none in the stream, or the budget spent) or the stream ended.
bool ReadMoreWithinBudget(RawWebSocketClient& client)
{
    if (client.m_readBudget <= 0 || !client.m_pStream->HasData())
        return false;
    const int size = static_cast<int>(std::min<int64_t>(kWebSocketClientReadSize, client.m_readBudget));
    const int got = WebSocketClient_ReadMore(client, size);
    if (got <= 0)
    {
        client.m_closed = true;
        return false;
    }
    client.m_readBudget -= got;
    return true;
}

bool NextMessage(RawWebSocketClient& client, const uint8_t** data, int* length, bool* text)
{
    while (!client.m_closed)
    {
        const FrameResult result = ParseFrames(client);
        if (result == FrameResult::Message)
        {
            *data = client.m_message.data();
            *length = static_cast<int>(client.m_message.size());
            *text = client.m_messageIsText;
            client.m_messageDelivered = true;
            return true;
        }
        if (result == FrameResult::Stop || !ReadMoreWithinBudget(client))
            return false;
    }
    return false;
}
} // namespace

bool RawWebSocketClient::ReceiveMessage(const uint8_t** data, int* length, bool* text)
{
    if (!m_open)
    {
        g_pConsole->Output("WARNING: RawWebSocketClient::ReceiveMessage() called before handshake completed\n");
        return false;
    }
    if (m_messageDelivered)
    {
        m_message.clear();
        m_messageDelivered = false;
    }
    FlushSends(*this);
    const bool got = NextMessage(*this, data, length, text);
    FlushSends(*this); // the answers to the pings and closes just parsed
    return got;
}
