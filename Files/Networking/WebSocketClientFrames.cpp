// The WebSocket client's messages: masked frames out, the server's frames in,
// with the answers to pings and closes.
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
    while (!client.m_toSend.empty())
    {
        const int length = static_cast<int>(std::min<size_t>(client.m_toSend.size(), INT32_MAX));
        const int written = client.m_pStream->Write(client.m_toSend.data(), length);
        if (written <= 0)
            return;
        client.m_toSend.erase(client.m_toSend.begin(), client.m_toSend.begin() + written);
    }
}

// Queues one masked frame of any opcode and writes what the stream takes.
void QueueFrame(RawWebSocketClient& client, int opcode, const uint8_t* data, int length)
{
    int size = 0;
    WebSocket_WriteFrame(nullptr, &size, opcode, data, length, true);
    const size_t at = client.m_toSend.size();
    client.m_toSend.resize(at + static_cast<size_t>(size));
    WebSocket_WriteFrame(client.m_toSend.data() + at, &size, opcode, data, length, true);
    FlushSends(client);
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
    const uint64_t count = std::min<uint64_t>(client.m_discardLeft, static_cast<uint64_t>(client.m_receivedUsed));
    WebSocketClient_DropReceived(client, static_cast<int>(count));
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
                           client.m_received[0], static_cast<int>(header.payloadLength));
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
        const int read = WebSocket_ReadFrameHeader(client.m_received.data(), client.m_receivedUsed, &header);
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
        if (frameLength > static_cast<uint64_t>(client.m_receivedUsed))
            return FrameResult::More;
        const FrameResult result = HandleFrame(client, header, client.m_received.data() + header.headerLength);
        if (result == FrameResult::Stop)
            return result;
        WebSocketClient_DropReceived(client, static_cast<int>(frameLength));
        if (result == FrameResult::Message)
            return result;
    }
}
} // namespace

bool RawWebSocketClient::SendMessage(const void* data, int length, bool text)
{
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    QueueFrame(*this, text ? kWebSocketOpText : kWebSocketOpBinary, static_cast<const uint8_t*>(data), length);
    return true;
}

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
    while (!m_closed)
    {
        const FrameResult result = ParseFrames(*this);
        if (result == FrameResult::Message)
        {
            *data = m_message.data();
            *length = static_cast<int>(m_message.size());
            *text = m_messageIsText;
            m_messageDelivered = true;
            return true;
        }
        if (result == FrameResult::Stop || !m_pStream->HasData())
            return false;
        if (WebSocketClient_ReadMore(*this, kWebSocketClientReadSize) <= 0)
            m_closed = true;
    }
    return false;
}
