// The storage of the network's byte arrays grows without clearing: a buffer
// that grows read by read up to megabytes keeps every byte written into it
// and has the allocator clear nothing on the way (the bytes beyond those
// written are only ever overwritten).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/NetBlock.h"
#include "Files/Networking/Sockets/NetQueue.h"
#include "Files/Networking/Sockets/zkSocket.h"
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
} // namespace
