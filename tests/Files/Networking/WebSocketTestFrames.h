// WebSocket frames as the tests write them: a client's (masked unless told
// otherwise) or a server's (unmasked), whole or only their header, and the
// upgrade request of the sample key; and the frames in bytes a peer read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Networking/WebSocketFrame.h"

constexpr uint8_t kWsTestKey[4] = {0x37, 0xFA, 0x21, 0x3D};

// The header of a frame whose payload has `length` bytes; the masking key
// follows when masked.
inline std::vector<uint8_t> WsTest_FrameHead(int opcode, uint64_t length, bool final = true, bool masked = true)
{
    std::vector<uint8_t> frame = {static_cast<uint8_t>((final ? 0x80 : 0) | opcode)};
    const uint8_t mask = masked ? 0x80 : 0;
    if (length <= 125)
        frame.push_back(static_cast<uint8_t>(mask | length));
    else if (length <= 65535)
        frame.insert(frame.end(), {static_cast<uint8_t>(mask | 126), static_cast<uint8_t>(length >> 8),
                                   static_cast<uint8_t>(length)});
    else
    {
        frame.push_back(static_cast<uint8_t>(mask | 127));
        for (int i = 7; i >= 0; --i)
            frame.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    if (masked)
        frame.insert(frame.end(), kWsTestKey, kWsTestKey + 4);
    return frame;
}

// One whole frame as a client writes it (masked unless told otherwise).
inline std::vector<uint8_t> WsTest_ClientFrame(int opcode, const std::vector<uint8_t>& payload, bool final = true,
                                               bool masked = true)
{
    std::vector<uint8_t> frame = WsTest_FrameHead(opcode, payload.size(), final, masked);
    for (size_t i = 0; i < payload.size(); ++i)
        frame.push_back(masked ? static_cast<uint8_t>(payload[i] ^ kWsTestKey[i % 4]) : payload[i]);
    return frame;
}

// One whole frame as a server writes it (unmasked).
inline std::vector<uint8_t> WsTest_ServerFrame(int opcode, const std::vector<uint8_t>& payload, bool final = true)
{
    return WsTest_ClientFrame(opcode, payload, final, false);
}

// An upgrade request with the sample key of RFC 6455, and its answer.
inline std::string WsTest_Request()
{
    return "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}
inline std::string WsTest_Answer()
{
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
}

// The whole frames in `bytes` as a peer reads them, unmasked: opcode and
// payload; an unfinished frame at the end is left out.
inline std::vector<std::pair<int, std::vector<uint8_t>>> WsTest_FramesIn(const std::vector<uint8_t>& bytes)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> frames;
    size_t at = 0;
    WebSocketFrameHeader header{};
    while (at < bytes.size() &&
           WebSocket_ReadFrameHeader(bytes.data() + at, static_cast<int64_t>(bytes.size() - at), &header) ==
               kWebSocketHeaderOk &&
           header.headerLength + header.payloadLength <= bytes.size() - at)
    {
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(at + header.headerLength);
        std::vector<uint8_t> payload(start, start + static_cast<std::ptrdiff_t>(header.payloadLength));
        WebSocket_Unmask(payload.data(), payload.size(), header.key);
        frames.emplace_back(header.opcode, payload);
        at += header.headerLength + header.payloadLength;
    }
    return frames;
}
