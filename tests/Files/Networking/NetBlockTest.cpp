// The storage of the network's byte arrays grows without clearing: a buffer
// that grows read by read up to megabytes keeps every byte written into it
// and has the allocator clear nothing on the way (the bytes beyond those
// written are only ever overwritten). A unit whose size its header gave
// grows straight to that size before its last bytes could move it whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/NetBlock.h"
#include "Files/Networking/Sockets/NetQueue.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketTestFrames.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr int64_t kStep = 64 * 1024; // one read's worth
constexpr int64_t kTotal = 8 * 1024 * 1024;

uint8_t PatternAt(int64_t at)
{
    return static_cast<uint8_t>(at * 7 + at / 251);
}

// A grower makes room for `count` more bytes behind the `held` ones and
// gives where they go; the reader gives the bytes held from the start.
struct Grower
{
    const char* name;
    std::function<uint8_t*(int64_t held, int64_t count)> grow;
    std::function<const uint8_t*()> read;
};

TEST(NetBlockTest, GrowthKeepsTheBytesHeldAndClearsNothing)
{
    NetBlock block;
    NetBytes bytes;
    NetQueue queue;
    const Grower growers[] = {
        {"a block resized (a WebSocket client's message)",
         [&](int64_t held, int64_t count) { return block.Resize(held + count) ? block.Data() + held : nullptr; },
         [&] { return block.Data(); }},
        {"bytes reserved (a partial packet, frame or message)",
         [&](int64_t held, int64_t count) { return bytes.Reserve(held + count) ? bytes.Data() + held : nullptr; },
         [&] { return bytes.Data(); }},
        {"a queue's room (a send queue, a WebSocket client's input)",
         [&](int64_t, int64_t count)
         {
             uint8_t* room = queue.Back(count);
             queue.Commit(room != nullptr ? count : 0);
             return room;
         },
         [&] { return queue.Front(); }},
    };
    for (const Grower& grower : growers)
    {
        SCOPED_TRACE(grower.name);
        const uint64_t clearedBefore = MemoryManager_ThreadBytesCleared();
        for (int64_t held = 0; held < kTotal; held += kStep)
        {
            uint8_t* room = grower.grow(held, kStep);
            ASSERT_NE(room, nullptr) << held;
            for (int64_t i = 0; i < kStep; ++i)
                room[i] = PatternAt(held + i);
        }
        EXPECT_EQ(MemoryManager_ThreadBytesCleared() - clearedBefore, 0u) << "the growth had bytes cleared";
        const uint8_t* all = grower.read();
        int64_t wrong = 0;
        for (int64_t at = 0; at < kTotal; ++at)
            wrong += all[at] != PatternAt(at) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "bytes held were lost in a growth";
    }
}

// A 1 MiB message (a framed packet; a WebSocket frame to a server) arriving
// in reads of 16 KiB: each time its bytes move to a larger array, fewer than
// half of it move, and it arrives whole. (Doubling alone would move all
// 1 MiB for its last header's worth of bytes.)
TEST(NetBlockTest, AUnitOfKnownSizeNeverMovesMoreThanHalfOfItselfAtOnce)
{
    constexpr size_t kPayload = 1024 * 1024;
    constexpr size_t kRead = 16 * 1024;
    zkServer server(true);
    struct Case
    {
        const char* name;
        int type;
        std::vector<uint8_t> unit;
        NetBytes& (*kept)(zkSocket&);
    };
    std::vector<uint8_t> packet(kPacketHeaderSize);
    PacketHeader_Write(packet.data(), kPayload);
    packet.resize(kPacketHeaderSize + kPayload, 'p');
    const Case cases[] = {
        {"framed packet", eSocketType_tcp, packet, [](zkSocket& s) -> NetBytes& { return s.m_partialPacket; }},
        {"WebSocket frame", eSocketType_ws, WsTest_ClientFrame(kWebSocketOpBinary, std::vector<uint8_t>(kPayload, 'p')),
         [](zkSocket& s) -> NetBytes& { return s.m_partialFrame; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zkSocket socket(kSocketNoHandle, c.type, true);
        socket.m_framed = true;
        socket.m_pServer = c.type == eSocketType_ws ? &server : nullptr;
        socket.m_state = kSocketStateConnected;
        server.m_clients[1] = c.type == eSocketType_ws ? &socket : nullptr;
        NetBytes& kept = c.kept(socket);
        size_t delivered = 0;
        int64_t mostMoved = 0;
        for (size_t at = 0; at < c.unit.size(); at += kRead)
        {
            std::vector<uint8_t> read(c.unit.begin() + static_cast<std::ptrdiff_t>(at),
                                      c.unit.begin() +
                                          static_cast<std::ptrdiff_t>(std::min(at + kRead, c.unit.size())));
            const uint8_t* array = kept.Data();
            const int64_t held = kept.used;
            const uint8_t* cursor = read.data();
            const uint8_t* end = read.data() + read.size();
            const uint8_t* message = nullptr;
            int length = 0;
            bool text = false;
            while (c.type == eSocketType_ws ? socket.DecodeWebSocketFrames(&cursor, &end, &message, &length, &text)
                                            : UnpackVLT(&socket, &cursor, &end, &message, &length))
                delivered += static_cast<size_t>(length);
            if (kept.Data() != array)
                mostMoved = std::max(mostMoved, held);
        }
        EXPECT_EQ(delivered, c.type == eSocketType_ws ? kPayload : c.unit.size());
        EXPECT_LE(mostMoved, static_cast<int64_t>(c.unit.size() / 2));
        server.RemoveClient(&socket);
    }
}
} // namespace
