// What a WebSocket endpoint checks in the frames it receives, the same on
// the server side and the client side: no extension is ever negotiated, so
// no reserved bit may be set; only the six known opcodes exist; a control
// frame (close, ping, pong) carries at most 125 bytes and is never in
// pieces; a message in pieces is continued only by continuation frames,
// which continue nothing else; text is UTF-8; a close frame carries
// nothing, or a status a peer may send followed by a UTF-8 reason. A frame
// that breaks a rule fails the connection with the status named here.
#pragma once

#include "Files/Networking/WebSocketFrame.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t kWebSocketCloseProtocolError = 1002;
constexpr uint16_t kWebSocketCloseInvalidData = 1007;
constexpr uint16_t kWebSocketCloseTooBig = 1009;
constexpr int kWebSocketCloseStatusSize = 2;

// The most a control frame carries.
constexpr uint64_t kWebSocketMaxControlPayload = 125;

// Text, binary, continuation, close, ping and pong.
bool WebSocket_IsKnownOpcode(int opcode);

// Opcodes 8 to 15: close, ping, pong and those reserved for more of them.
bool WebSocket_IsControlOpcode(int opcode);

// The rules a frame's header alone decides about control frames and pieces,
// given whether a message in pieces is unfinished: 0 when the frame keeps
// them, else 1002 with *reason saying which it breaks (a control frame of
// more than 125 bytes or not final, a text or binary frame inside a message
// in pieces, a continuation with no message to continue). Checked as soon
// as the header is in, before any of the payload is kept.
uint16_t WebSocket_CheckPieces(const WebSocketFrameHeader& header, bool inPieces, const char** reason);

// Strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF, no
// sequence cut short.
bool WebSocket_IsUtf8(const uint8_t* data, size_t length);

// A status a peer may put in a close frame: 1000 to 1003, 1007 to 1014,
// 3000 to 4999 (never 1004, 1005, 1006 or 1015: reserved, or only names of
// what happened).
bool WebSocket_IsValidCloseStatus(int status);

// The payload of a received close frame: 0 when it may be answered, else
// the status to fail the connection with, *reason then saying why.
uint16_t WebSocket_CheckClose(const uint8_t* payload, uint64_t length, const char** reason);
