// What a WebSocket endpoint checks in the frames it receives, the same on
// the server side and the client side: no extension is ever negotiated, so
// no reserved bit may be set; only the six known opcodes exist; text is
// UTF-8; a close frame carries nothing, or a status a peer may send
// followed by a UTF-8 reason. A frame that breaks a rule fails the
// connection with the status named here.
#pragma once

#include "Files/Networking/WebSocketFrame.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t kWebSocketCloseProtocolError = 1002;
constexpr uint16_t kWebSocketCloseInvalidData = 1007;
constexpr uint16_t kWebSocketCloseTooBig = 1009;
constexpr int kWebSocketCloseStatusSize = 2;

// Text, binary, continuation, close, ping and pong.
bool WebSocket_IsKnownOpcode(int opcode);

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
