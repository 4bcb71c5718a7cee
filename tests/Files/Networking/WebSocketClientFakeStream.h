// A WebSocket client over an in-memory stream: the test plays the server by
// queueing the bytes the client will read and looking at what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketFrame.h"

struct FakeWebSocketStream : RawWebSocketClient::Stream
{
    int Connect() override { return connectResult; }
    int Read(void* buffer, int size) override
    {
        ++reads;
        largestRead = std::max(largestRead, size);
        if (chunks.empty())
            return readAtEnd;
        std::string& chunk = chunks.front();
        const int count = std::min(size, static_cast<int>(chunk.size()));
        std::memcpy(buffer, chunk.data(), static_cast<size_t>(count));
        chunk.erase(0, static_cast<size_t>(count));
        if (chunk.empty())
            chunks.pop_front();
        return count;
    }
    bool HasData() override { return !chunks.empty() || endReported; }
    int Write(const void* data, int length) override
    {
        const int count = std::min(length, writeLimit);
        if (count > 0)
            written.append(static_cast<const char*>(data), static_cast<size_t>(count));
        return count;
    }

    int connectResult = kWebSocketStepOpen;
    std::deque<std::string> chunks; // each chunk is what one read can return at most
    int readAtEnd = 0;              // a read with nothing queued
    bool endReported = false;       // HasData is true with nothing queued (the peer closed)
    int writeLimit = INT_MAX;       // bytes one write takes
    std::string written;
    int reads = 0;
    int largestRead = 0;
};

// One frame as a server writes it (unmasked unless asked).
inline std::string ServerFrame(int opcode, const std::string& payload, bool final = true, bool masked = false)
{
    std::string frame;
    frame += static_cast<char>((final ? 0x80 : 0) | opcode);
    const uint8_t mask = masked ? 0x80 : 0;
    const uint64_t length = payload.size();
    if (length <= 125)
        frame += static_cast<char>(mask | length);
    else if (length <= 65535)
    {
        frame += static_cast<char>(mask | 126);
        frame += static_cast<char>(length >> 8);
        frame += static_cast<char>(length & 0xFF);
    }
    else
    {
        frame += static_cast<char>(mask | 127);
        for (int i = 7; i >= 0; --i)
            frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    std::string body = payload;
    if (masked)
    {
        const char key[4] = {1, 2, 3, 4};
        frame.append(key, 4);
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(body[i] ^ key[i % 4]);
    }
    return frame + body;
}

// A frame the client wrote, unmasked.
struct ClientFrame
{
    bool final = false;
    int opcode = -1;
    bool masked = false;
    std::string payload;
};

// Cuts the client's frames out of `bytes` (whole frames only).
inline std::vector<ClientFrame> ClientFrames(const std::string& bytes)
{
    std::vector<ClientFrame> frames;
    size_t at = 0;
    while (at + 2 <= bytes.size())
    {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        WebSocketFrameHeader header{};
        if (WebSocket_ReadFrameHeader(data, static_cast<int64_t>(bytes.size() - at), &header) != kWebSocketHeaderOk ||
            header.headerLength + header.payloadLength > bytes.size() - at)
            break;
        ClientFrame frame;
        frame.final = header.final;
        frame.opcode = header.opcode;
        frame.masked = header.masked;
        frame.payload.assign(bytes, at + static_cast<size_t>(header.headerLength), header.payloadLength);
        if (header.masked)
            WebSocket_Unmask(reinterpret_cast<uint8_t*>(frame.payload.data()), header.payloadLength, header.key);
        frames.push_back(frame);
        at += static_cast<size_t>(header.headerLength + header.payloadLength);
    }
    return frames;
}
