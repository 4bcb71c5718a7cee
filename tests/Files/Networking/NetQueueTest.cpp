// The byte queue of the sockets and the WebSocket client: bytes come out in
// the order they went in, and the bytes moved to make room never add up to
// more than the bytes taken, whatever the sizes of the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Files/Networking/Sockets/NetQueue.h"

namespace
{
TEST(NetQueueTest, PiecesComeOutInOrderAndMovesStayBelowTheBytesTaken)
{
    struct Case
    {
        const char* name;
        int64_t put;  // bytes appended each round
        int64_t take; // bytes taken each round
        int rounds;
    };
    const Case cases[] = {
        {"one byte taken at a time from large appends", 65536, 1, 200000},
        {"equal pieces", 4096, 4096, 1000},
        {"taking a little less than comes", 1000, 999, 5000},
        {"a large backlog taken in small pieces", 1 << 20, 7, 100000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetQueue queue;
        uint8_t next = 0;  // the next byte to append
        uint8_t first = 0; // the byte expected at the front
        int64_t taken = 0;
        std::vector<uint8_t> piece(static_cast<size_t>(c.put));
        for (int round = 0; round < c.rounds; ++round)
        {
            if (queue.Size() < c.take)
            {
                for (uint8_t& byte : piece)
                    byte = next++;
                queue.Append(piece.data(), c.put);
            }
            ASSERT_EQ(queue.Front()[0], first);
            const int64_t count = std::min(c.take, queue.Size());
            first = static_cast<uint8_t>(first + count);
            queue.Consume(count);
            taken += count;
            ASSERT_LE(queue.BytesMoved(), static_cast<uint64_t>(taken));
        }
    }
}

TEST(NetQueueTest, BackAndCommitAddWhatWasWritten)
{
    NetQueue queue;
    queue.Append("ab", 2);
    uint8_t* room = queue.Back(10);
    room[0] = 'c';
    room[1] = 'd';
    queue.Commit(2);
    ASSERT_EQ(queue.Size(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(queue.Front()), 4), "abcd");
    queue.Consume(10); // at most all
    EXPECT_TRUE(queue.Empty());
    queue.Append("e", 1);
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0);
}

// A queue grown large gives its room back only when it holds no more than
// the working size, and keeps the bytes it holds, in order, at the front of
// a block of that size; a queue already that small gives nothing.
TEST(NetQueueTest, GiveBackKeepsWhatIsHeldInABlockOfTheWorkingSize)
{
    constexpr int64_t kWorking = 4096;
    struct Case
    {
        const char* name;
        int64_t appended, taken;
        int64_t given, capacity;
    };
    const Case cases[] = {
        {"grown large, then nearly emptied", 100000, 99000, 128000 - kWorking, kWorking},
        {"grown large, holding more than the working size", 100000, 90000, 0, 128000},
        {"never above the working size", 3000, 1000, 0, 4000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetQueue queue;
        std::vector<uint8_t> bytes(static_cast<size_t>(c.appended));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
        // In pieces of 1000, so that the room doubles from 1000 to 128000.
        for (int64_t at = 0; at < c.appended; at += 1000)
            ASSERT_TRUE(queue.Append(bytes.data() + at, std::min<int64_t>(1000, c.appended - at)));
        queue.Consume(c.taken);
        EXPECT_EQ(queue.GiveBack(kWorking), c.given);
        EXPECT_EQ(queue.Capacity(), c.capacity);
        ASSERT_EQ(queue.Size(), c.appended - c.taken);
        EXPECT_EQ(std::vector<uint8_t>(queue.Front(), queue.Front() + queue.Size()),
                  std::vector<uint8_t>(bytes.begin() + c.taken, bytes.end()));
    }
}
} // namespace
