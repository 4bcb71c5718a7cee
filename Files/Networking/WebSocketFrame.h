// WebSocket frames (base framing of the WebSocket protocol), shared by the
// server side and the client side: the frame writer, the header reader, the
// accept key and the random masking and handshake keys.
#pragma once

#include <cstdint>

constexpr int kWebSocketOpContinuation = 0;
constexpr int kWebSocketOpText = 1;
constexpr int kWebSocketOpBinary = 2;
constexpr int kWebSocketOpClose = 8;
constexpr int kWebSocketOpPing = 9;
constexpr int kWebSocketOpPong = 10;
constexpr int kWebSocketMaxHeader = 14;

// Writes one final text or binary frame into `out` when *size suffices;
// otherwise only sets *size to the bytes needed and returns false. A masked
// frame takes its key from the system's random source.
bool Network_WriteWebSocketFrame(uint8_t* out, int* size, const void* data, int length, bool masked, bool text);
// The same for any opcode (close, ping, pong answers).
bool WebSocket_WriteFrame(uint8_t* out, int* size, int opcode, const void* data, int length, bool masked);

struct WebSocketFrameHeader
{
    bool final;
    uint8_t reserved; // bits 4 to 6 of byte 0, shifted down (RSV1 to RSV3)
    int opcode;
    bool masked;
    uint8_t key[4];
    int headerLength;       // bytes before the payload
    uint64_t payloadLength; // as the header claims it
};

constexpr int kWebSocketHeaderIncomplete = 0; // more bytes needed
constexpr int kWebSocketHeaderOk = 1;
constexpr int kWebSocketHeaderTooLarge = 2; // payload above Network_MaxMessage

// Reads the header at the start of `available` bytes; never reads past them.
int WebSocket_ReadFrameHeader(const uint8_t* data, int64_t available, WebSocketFrameHeader* header);
// XORs payload byte i with key byte i mod 4.
void WebSocket_Unmask(uint8_t* payload, uint64_t length, const uint8_t key[4]);

// The Sec-WebSocket-Accept text of a key: Base64 of the SHA-1 digest of the
// key followed by the protocol's GUID. `out` holds kWebSocketAcceptKeySize.
constexpr int kWebSocketAcceptKeySize = 29;
void WebSocket_AcceptKey(const char* key, int keyLength, char* out);

// Random bytes from the system (getrandom), for masking keys and the
// client's Sec-WebSocket-Key; never the clock.
void WebSocket_RandomBytes(uint8_t* out, int count);

// interface settled
