// The WebSocket client's messages: masked frames out, the server's frames in,
// with the answers to pings and closes. Answers are only queued while the
// frames are parsed; the bytes waiting to be sent go to the stream when a
// receive ends (and before every send and receive). They never pass
// kNetworkSendQueueLimit (one larger message may wait alone): a server that
// does not take them closes the client. A receive reads at most the
// client's budget for the update; the rest waits in the stream.
//
// A frame that breaks the protocol fails the connection: a close frame with
// the status goes out, the client is closed and says why (m_stopReason), and
// its socket then closes the connection (NetworkUpdate.cpp). So do a masked
// frame, reserved bits, an unknown opcode, a control frame of more than 125
// bytes or in pieces, a text or binary frame inside an unfinished message in
// pieces, a continuation with no message to continue (1002), text that is
// not UTF-8 (1007; not on framed connections, whose text messages hold a
// binary packet header), and a frame or message above Network_MaxMessage
// (1009). What a header decides is checked before its payload is waited
// for, so such a frame's bytes are never held, and a pong is never larger
// than a control frame. A close from the server is answered with its
// status and ends the connection the same way; nothing is sent after a
// close.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketClientParts.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketRules.h"
#include "Platform/Assert.h"

#include <algorithm>
#include <cstring>

namespace
{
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
// the bytes waiting to be sent would pass their limit (or no room can be
// had for them). A control frame carries at most 125 bytes.
bool QueueFrame(RawWebSocketClient& client, int opcode, const uint8_t* data, int length)
{
    ZK_ASSERT(!WebSocket_IsControlOpcode(opcode) || static_cast<uint64_t>(length) <= kWebSocketMaxControlPayload);
    int size = 0;
    WebSocket_WriteFrame(nullptr, &size, opcode, data, length, true);
    const int64_t waiting = client.m_toSend.Size();
    uint8_t* room = nullptr;
    if (!client.m_sendOverflow && (waiting == 0 || waiting + size <= kNetworkSendQueueLimit))
        room = client.m_toSend.Back(size);
    if (room == nullptr)
    {
        client.m_sendOverflow = true;
        client.m_closed = true;
        return false;
    }
    WebSocket_WriteFrame(room, &size, opcode, data, length, true);
    client.m_toSend.Commit(size);
    return true;
}

// The connection ends: the close frame goes out (the answer to the server's
// close, or the status of a failure) and nothing is read or sent after it.
FrameResult End(RawWebSocketClient& client, const uint8_t* payload, int length, const char* reason)
{
    QueueFrame(client, kWebSocketOpClose, payload, length);
    client.m_closed = true;
    client.m_stopReason = reason;
    return FrameResult::Stop;
}

FrameResult EndWithStatus(RawWebSocketClient& client, uint16_t status, const char* reason)
{
    const uint8_t payload[kWebSocketCloseStatusSize] = {static_cast<uint8_t>(status >> 8),
                                                        static_cast<uint8_t>(status)};
    return End(client, payload, kWebSocketCloseStatusSize, reason);
}

FrameResult Fail(RawWebSocketClient& client, uint16_t status, const char* reason)
{
    g_pConsole->Output("WebSocket connection failed: the server sent %s; closing it with status %d.\n", reason, status);
    return EndWithStatus(client, status, reason);
}

FrameResult TooLarge(RawWebSocketClient& client, uint64_t length)
{
    g_pConsole->Output("WebSocket frame or message of %llu bytes is over the limit of %d bytes; closing the "
                       "connection with status %d.\n",
                       static_cast<unsigned long long>(length), Network_MaxMessage(), kWebSocketCloseTooBig);
    client.m_message.Resize(0);
    return EndWithStatus(client, kWebSocketCloseTooBig, "a frame or message over the limit");
}

FrameResult Close(RawWebSocketClient& client, const uint8_t* payload, uint64_t length)
{
    const char* reason = nullptr;
    const uint16_t status = WebSocket_CheckClose(payload, length, &reason);
    if (status != 0)
        return Fail(client, status, reason);
    if (length == 0)
    {
        g_pConsole->Output("WebSocket connection closed, no error.\n");
        return End(client, nullptr, 0, "the closing handshake is over");
    }
    g_pConsole->Output("WebSocket connection closed, error code %d.\n", (payload[0] << 8) | payload[1]);
    return End(client, payload, kWebSocketCloseStatusSize, "the closing handshake is over");
}

// Adds a data frame's payload to the current message (the header check let
// through only frames that keep the rules of pieces).
FrameResult AddPayload(RawWebSocketClient& client, const WebSocketFrameHeader& header, const uint8_t* payload)
{
    NetBlock& message = client.m_message;
    if (header.opcode != kWebSocketOpContinuation)
    {
        message.Resize(0);
        client.m_messageIsText = header.opcode == kWebSocketOpText;
    }
    const int64_t held = message.Size();
    const uint64_t total = static_cast<uint64_t>(held) + header.payloadLength;
    if (total > static_cast<uint64_t>(Network_MaxMessage()) || !message.Resize(static_cast<int64_t>(total)))
        return TooLarge(client, total);
    if (header.payloadLength > 0)
        std::memcpy(message.Data() + held, payload, static_cast<size_t>(header.payloadLength));
    client.m_inMessage = !header.final;
    if (!header.final)
        return FrameResult::More;
    if (client.m_messageIsText && client.m_textMustBeUtf8 &&
        !WebSocket_IsUtf8(message.Data(), static_cast<size_t>(message.Size())))
        return Fail(client, kWebSocketCloseInvalidData, "a text message that is not UTF-8");
    return FrameResult::Message;
}

// Handles the complete frame at the start of the bytes in hand (the caller
// removes it afterwards unless the connection stopped). The bytes of a ping
// or a pong are no progress of a message.
FrameResult HandleFrame(RawWebSocketClient& client, const WebSocketFrameHeader& header, const uint8_t* payload)
{
    switch (header.opcode)
    {
    case kWebSocketOpClose:
        return Close(client, payload, header.payloadLength);
    case kWebSocketOpPing:
        client.m_controlBytesRead += header.headerLength + static_cast<int64_t>(header.payloadLength);
        QueueFrame(client, kWebSocketOpPong, payload, static_cast<int>(header.payloadLength));
        return FrameResult::More;
    case kWebSocketOpPong:
        client.m_controlBytesRead += header.headerLength + static_cast<int64_t>(header.payloadLength);
        return FrameResult::More;
    default:
        return AddPayload(client, header, payload);
    }
}

// A header that fails the connection before its payload matters; More when
// the frame may be read on. For a frame above the largest message the rules
// of control frames and pieces come first (a 2^63-byte ping breaks the
// control rule).
FrameResult CheckHeader(RawWebSocketClient& client, const WebSocketFrameHeader& header, int read)
{
    const char* reason = nullptr;
    const uint16_t pieces = WebSocket_CheckPieces(header, client.m_inMessage, &reason);
    if (read == kWebSocketHeaderTooLarge)
        return pieces != 0 ? Fail(client, pieces, reason) : TooLarge(client, header.payloadLength);
    if (header.masked)
    {
        g_pConsole->Output("WebSocket server sent a masked frame; closing the connection.\n");
        return EndWithStatus(client, kWebSocketCloseProtocolError, "a masked frame");
    }
    if (header.reserved != 0)
        return Fail(client, kWebSocketCloseProtocolError, "a frame with reserved bits set");
    if (!WebSocket_IsKnownOpcode(header.opcode))
    {
        g_pConsole->Output("Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", header.opcode,
                           client.m_received.Front()[0], static_cast<int>(header.payloadLength));
        return Fail(client, kWebSocketCloseProtocolError, "an unknown opcode");
    }
    if (pieces != 0)
        return Fail(client, pieces, reason);
    return FrameResult::More;
}

// Parses frames from the bytes in hand until a message is complete, the
// bytes run out or the connection stops.
FrameResult ParseFrames(RawWebSocketClient& client)
{
    for (;;)
    {
        WebSocketFrameHeader header{};
        const uint8_t* frame = client.m_received.Front();
        const int read = WebSocket_ReadFrameHeader(frame, client.m_received.Size(), &header);
        if (read == kWebSocketHeaderIncomplete)
            return FrameResult::More;
        if (CheckHeader(client, header, read) == FrameResult::Stop)
            return FrameResult::Stop;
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
    if (m_closed || length < 0 || (data == nullptr && length > 0))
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
        client.m_stopReason = "the server closed the connection";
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
            *data = client.m_message.Data();
            *length = static_cast<int>(client.m_message.Size());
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
        m_message.Resize(0);
        m_messageDelivered = false;
    }
    FlushSends(*this);
    const bool got = NextMessage(*this, data, length, text);
    FlushSends(*this); // the answers to the pings and closes just parsed
    return got;
}
