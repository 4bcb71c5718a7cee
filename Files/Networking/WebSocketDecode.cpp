// Decoding the frames a server-side WebSocket client sends: frames may be
// cut anywhere by the reads, messages may come in pieces, and control
// frames (close, ping, pong) come between them. Frames from a client must be
// masked, carry no reserved bit and a known opcode, keep the rules of
// control frames and pieces, hold UTF-8 when they are text (on a raw
// server), and be no larger than the largest message, as must a message: a
// client breaking a rule gets a close frame with the status of the rule
// (WebSocketRules.h) and is dropped. Everything a header decides is checked
// as soon as the header is in, before any of its payload is kept, so a
// frame that could never be taken (a ping of 16 MiB, a piece that would
// make the message too large) holds nothing. A client's close is answered
// with its status, then the connection closes.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketRules.h"
#include "Platform/Assert.h"

#include <algorithm>
#include <cstring>

namespace
{

struct Frame
{
    WebSocketFrameHeader header;
    uint8_t* payload;
    int length;
};

bool DecodesFrames(const zkSocket& socket)
{
    return socket.m_pServer != nullptr && socket.m_type == eSocketType_ws &&
           socket.m_state != kSocketStateAwaitingUpgrade;
}

// Queues one control frame (an answer to a ping or a close), written
// through the send staging buffer; it goes out when the server's pass
// flushes the client's send queue. Its payload is never above a control
// frame's 125 bytes (the header check refused any larger ping), so an
// answer always counts against the send queue's limit like any other send.
void SendControl(zkSocket* socket, int opcode, const uint8_t* payload, int length)
{
    ZK_ASSERT(length >= 0 && static_cast<uint64_t>(length) <= kWebSocketMaxControlPayload);
    int size = socket->m_sendStaging.Capacity();
    if (!WebSocket_WriteFrame(socket->m_sendStaging.Data(), &size, opcode, payload, length, false))
    {
        if (size <= 0 || !socket->m_sendStaging.Reserve(size))
            return;
        if (!WebSocket_WriteFrame(socket->m_sendStaging.Data(), &size, opcode, payload, length, false))
            return;
    }
    socket->QueueSend(socket->m_sendStaging.Data(), size);
}

// The connection ends: the client gets a close frame with the payload (the
// answer to its close, or the status of the rule it broke), leaves the
// server's table and its OS socket closes. A client that had connected gets
// its disconnect event; its row is freed by the server once the read is
// over.
void EndConnection(zkSocket* socket, const uint8_t* payload, int length)
{
    SendControl(socket, kWebSocketOpClose, payload, length);
    const bool connected = socket->m_state == kSocketStateConnected;
    zkServer* server = socket->m_pServer;
    server->RemoveClient(socket);
    socket->Close();
    socket->m_state = kSocketStateClosed;
    socket->m_partialFrame.used = 0;
    socket->m_messageAssembly.used = 0;
    if (connected && socket->m_row != kSocketNoRow)
        Network_PostConnectEvent(server->m_row, socket->m_row, socket->m_port, socket->m_otherPort, socket->m_peerText,
                                 false);
}

void DropClient(zkSocket* socket, uint16_t status)
{
    const uint8_t payload[kWebSocketCloseStatusSize] = {static_cast<uint8_t>(status >> 8),
                                                        static_cast<uint8_t>(status)};
    EndConnection(socket, payload, kWebSocketCloseStatusSize);
}

// A rule broken: a line naming it, then the close with its status.
void Fail(zkSocket* socket, uint16_t status, const char* reason)
{
    g_pConsole->Output("Socket(%d): WebSocket client sent %s, closing the connection with status %d.\n", socket->m_row,
                       reason, status);
    DropClient(socket, status);
}

enum class Fill
{
    Whole,   // the kept frame is complete now
    Waiting, // every new byte went to it and it is still short
    Dropped, // its header claimed too much: the client was dropped
};

bool AppendBytes(NetBytes* bytes, const uint8_t* from, int64_t count)
{
    if (!bytes->Reserve(bytes->used + count))
        return false;
    std::memcpy(bytes->Data() + bytes->used, from, static_cast<size_t>(count));
    bytes->used += static_cast<int32_t>(count);
    return true;
}

void LogTooLarge(const zkSocket* socket, const char* what)
{
    g_pConsole->Output("Socket(%d): WebSocket %s is larger than %d bytes, dropping the client.\n", socket->m_row, what,
                       Network_MaxMessage());
}

// The outcome of reading the frame (or only its header) at the cursor.
enum class Read
{
    Whole,      // the frame (or the header asked for) is in and keeps the rules
    Incomplete, // more bytes are needed
    Dropped,    // it broke a rule: the client was dropped
};

// Reads the header at the start of `available` bytes and checks everything
// it decides: the size, the mask, the reserved bits, the opcode, the rules
// of control frames and pieces (for a frame above the largest message
// those come first, so that a 2^63-byte ping breaks the control rule), and
// the size of the message a continuation would make.
Read CheckHeader(zkSocket* socket, const uint8_t* data, int64_t available, WebSocketFrameHeader* header)
{
    const int result = WebSocket_ReadFrameHeader(data, available, header);
    if (result == kWebSocketHeaderIncomplete)
        return Read::Incomplete;
    const char* reason = nullptr;
    const uint16_t pieces = WebSocket_CheckPieces(*header, socket->m_messageInPieces, &reason);
    if (result == kWebSocketHeaderTooLarge && pieces == 0)
    {
        LogTooLarge(socket, "frame");
        DropClient(socket, kWebSocketCloseTooBig);
    }
    else if (result == kWebSocketHeaderTooLarge)
        Fail(socket, pieces, reason);
    else if (!header->masked)
    {
        g_pConsole->Output("Socket(%d): WebSocket frame from a client is not masked, dropping the client.\n",
                           socket->m_row);
        DropClient(socket, kWebSocketCloseProtocolError);
    }
    else if (header->reserved != 0)
        Fail(socket, kWebSocketCloseProtocolError, "a frame with reserved bits set");
    else if (!WebSocket_IsKnownOpcode(header->opcode))
    {
        g_pConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", socket->m_row,
                           header->opcode, data[0], static_cast<int>(std::min<int64_t>(available, INT32_MAX)));
        Fail(socket, kWebSocketCloseProtocolError, "an unknown opcode");
    }
    else if (pieces != 0)
        Fail(socket, pieces, reason);
    else if (header->opcode == kWebSocketOpContinuation &&
             socket->m_messageAssembly.used + header->payloadLength > static_cast<uint64_t>(Network_MaxMessage()))
    {
        LogTooLarge(socket, "message");
        DropClient(socket, kWebSocketCloseTooBig);
    }
    else
        return Read::Whole;
    return Read::Dropped;
}

// A piece of a message in pieces (a first frame that is not final, or a
// continuation) that is a quarter in has the message assembly take room for
// it (the rule of NetBytes::ReserveOf), so that the frame completing it only
// copies into room already there instead of moving the pieces before it.
void ReserveForPiece(zkSocket* socket, const WebSocketFrameHeader& header, int64_t whole)
{
    const bool continuation = header.opcode == kWebSocketOpContinuation;
    const bool firstPiece = (header.opcode == kWebSocketOpText || header.opcode == kWebSocketOpBinary) && !header.final;
    if ((!continuation && !firstPiece) || socket->m_partialFrame.used * kNetBytesWholeDivisor < whole)
        return;
    NetBytes& assembly = socket->m_messageAssembly;
    const int64_t held = continuation ? assembly.used : 0;
    assembly.Reserve(held + static_cast<int64_t>(header.payloadLength)); // without room the piece is refused later
}

// A frame cut by the last read waits in the partial-frame buffer: the new
// bytes complete it, and only it (a byte at a time while its header is
// short, so that no byte of the next frame is taken, and its header is
// checked before any payload is added); the cursor moves past the bytes
// taken.
Fill FillPartial(zkSocket* socket, const uint8_t** cursor, const uint8_t* end)
{
    NetBytes& partial = socket->m_partialFrame;
    WebSocketFrameHeader header{};
    Read read = CheckHeader(socket, partial.Data(), partial.used, &header);
    while (read == Read::Incomplete && *cursor < end)
    {
        if (!AppendBytes(&partial, *cursor, 1))
            break;
        ++*cursor;
        read = CheckHeader(socket, partial.Data(), partial.used, &header);
    }
    if (read == Read::Dropped)
        return Fill::Dropped;
    if (read == Read::Incomplete)
        return Fill::Waiting;
    const int64_t whole = header.headerLength + static_cast<int64_t>(header.payloadLength);
    const int64_t taken = std::min<int64_t>(whole - partial.used, end - *cursor);
    if (taken > 0 && (!partial.ReserveOf(partial.used + taken, whole) || !AppendBytes(&partial, *cursor, taken)))
    {
        LogTooLarge(socket, "frame");
        DropClient(socket, kWebSocketCloseTooBig);
        return Fill::Dropped;
    }
    *cursor += std::max<int64_t>(taken, 0);
    ReserveForPiece(socket, header, whole);
    return partial.used == whole ? Fill::Whole : Fill::Waiting;
}

// Keeps the bytes of an incomplete frame for the next read.
bool KeepPartial(zkSocket* socket, const uint8_t* from, const uint8_t* end)
{
    socket->m_partialFrame.used = 0;
    return AppendBytes(&socket->m_partialFrame, from, end - from);
}

bool Append(NetBytes* assembly, const uint8_t* payload, int length)
{
    const int64_t total = static_cast<int64_t>(assembly->used) + length;
    if (total > Network_MaxMessage() || !assembly->Reserve(total))
        return false;
    if (length > 0)
        std::memcpy(assembly->Data() + assembly->used, payload, static_cast<size_t>(length));
    assembly->used = static_cast<int32_t>(total);
    return true;
}

enum class Step
{
    Next,    // the frame was handled; go on with the next one
    Message, // a whole message is ready
    Stop,    // the rest of the bytes in hand are dropped
};

Step Close(zkSocket* socket, const Frame& frame)
{
    const char* reason = nullptr;
    const uint16_t status = WebSocket_CheckClose(frame.payload, static_cast<uint64_t>(frame.length), &reason);
    if (status != 0)
        Fail(socket, status, reason);
    else if (frame.length >= kWebSocketCloseStatusSize)
    {
        g_pConsole->Output("Socket(%d): Connection closed, error code %d.\n", socket->m_row,
                           (frame.payload[0] << 8) | frame.payload[1]);
        EndConnection(socket, frame.payload, kWebSocketCloseStatusSize);
    }
    else
    {
        g_pConsole->Output("Socket(%d): Connection closed, no error.\n", socket->m_row);
        EndConnection(socket, nullptr, 0);
    }
    return Step::Stop;
}

// A whole message; on a raw server a text one must be UTF-8 (a framed
// server's clients put the engine's binary packet header in text messages
// too).
Step Deliver(zkSocket* socket, const uint8_t* payload, int length, const uint8_t** message, int* messageLength,
             bool* text)
{
    *text = socket->m_messageIsText != 0;
    if (*text && socket->m_pServer->m_raw && !WebSocket_IsUtf8(payload, static_cast<size_t>(length)))
    {
        Fail(socket, kWebSocketCloseInvalidData, "a text message that is not UTF-8");
        return Step::Stop;
    }
    *message = payload;
    *messageLength = length;
    return Step::Message;
}

// A data frame: a final first frame is a message by itself; pieces gather in
// the message assembly until the final continuation (the header check let
// through only frames that keep the rules of pieces).
Step Data(zkSocket* socket, const Frame& frame, const uint8_t** message, int* length, bool* text)
{
    NetBytes& assembly = socket->m_messageAssembly;
    if (frame.header.opcode != kWebSocketOpContinuation)
    {
        socket->m_messageIsText = frame.header.opcode == kWebSocketOpText ? 1 : 0;
        assembly.used = 0;
        socket->m_messageInPieces = !frame.header.final;
        if (frame.header.final)
            return Deliver(socket, frame.payload, frame.length, message, length, text);
    }
    if (!Append(&assembly, frame.payload, frame.length))
    {
        LogTooLarge(socket, "message");
        DropClient(socket, kWebSocketCloseTooBig);
        return Step::Stop;
    }
    if (!frame.header.final)
        return Step::Next;
    socket->m_messageInPieces = false;
    const int assembled = assembly.used;
    assembly.used = 0;
    return Deliver(socket, assembly.Data(), assembled, message, length, text);
}

// A frame whose header passed CheckHeader, so its opcode is one of the six.
// The bytes of a ping or a pong are no progress of a message.
Step Handle(zkSocket* socket, const Frame& frame, const uint8_t** message, int* length, bool* text)
{
    switch (frame.header.opcode)
    {
    case kWebSocketOpClose:
        return Close(socket, frame);
    case kWebSocketOpPing:
        socket->m_controlBytesRead += frame.header.headerLength + frame.length;
        SendControl(socket, kWebSocketOpPong, frame.payload, frame.length);
        return Step::Next;
    case kWebSocketOpPong:
        socket->m_controlBytesRead += frame.header.headerLength + frame.length;
        return Step::Next;
    default:
        return Data(socket, frame, message, length, text);
    }
}

Read ReadFrame(zkSocket* socket, const uint8_t* cursor, const uint8_t* end, Frame* frame)
{
    const int64_t available = end - cursor;
    const Read header = CheckHeader(socket, cursor, available, &frame->header);
    if (header != Read::Whole)
        return header;
    if (available - frame->header.headerLength < static_cast<int64_t>(frame->header.payloadLength))
        return Read::Incomplete;
    // The bytes are the socket's own (its receive or partial-frame buffer).
    frame->payload = const_cast<uint8_t*>(cursor) + frame->header.headerLength;
    frame->length = static_cast<int>(frame->header.payloadLength);
    WebSocket_Unmask(frame->payload, frame->header.payloadLength, frame->header.key);
    return Read::Whole;
}

// Decodes the frame at the cursor and moves the cursor past it. An
// incomplete frame is kept for the next read (Stop).
Step DecodeOne(zkSocket* socket, const uint8_t** cursor, const uint8_t* end, const uint8_t** message, int* length,
               bool* text)
{
    Frame frame{};
    const Read read = ReadFrame(socket, *cursor, end, &frame);
    if (read == Read::Incomplete && !KeepPartial(socket, *cursor, end))
    {
        LogTooLarge(socket, "frame");
        DropClient(socket, kWebSocketCloseTooBig);
    }
    if (read != Read::Whole)
        return Step::Stop;
    *cursor = frame.payload + frame.length;
    return Handle(socket, frame, message, length, text);
}

bool WholeChunk(const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int* length, bool* text)
{
    if (*cursor >= *end)
        return false;
    *message = *cursor;
    *length = static_cast<int>(*end - *cursor);
    *text = false;
    *cursor = *end;
    return true;
}
} // namespace

bool zkSocket::DecodeWebSocketFrames(const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int* length,
                                     bool* text)
{
    if (!DecodesFrames(*this))
        return WholeChunk(cursor, end, message, length, text);
    if (m_state == kSocketStateClosed || *cursor == nullptr || *end < *cursor)
    {
        *cursor = *end;
        return false;
    }
    if (m_partialFrame.used > 0)
    {
        const Fill fill = FillPartial(this, cursor, *end);
        if (fill != Fill::Whole)
        {
            *cursor = *end;
            return false;
        }
        // The kept frame is decoded where it stands; a message in it stays
        // valid until the next call.
        const uint8_t* kept = m_partialFrame.Data();
        const uint8_t* keptEnd = kept + m_partialFrame.used;
        m_partialFrame.used = 0;
        const Step step = DecodeOne(this, &kept, keptEnd, message, length, text);
        if (step == Step::Message)
            return true;
        if (step == Step::Stop)
        {
            *cursor = *end;
            return false;
        }
    }
    while (*cursor < *end)
    {
        const Step step = DecodeOne(this, cursor, *end, message, length, text);
        if (step == Step::Message)
            return true;
        if (step == Step::Stop)
            break;
    }
    *cursor = *end;
    return false;
}
