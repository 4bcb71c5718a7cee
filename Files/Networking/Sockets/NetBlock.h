// The storage under the network's byte arrays (receive buffers, partial
// messages, message assemblies, send queues): a block of bytes whose growth
// clears nothing.
//
// A std::vector<uint8_t> clears as it grows: the engine's operator new hands
// out zeroed blocks, and resize() zeroes every new byte. For a buffer that
// doubles while a 16 MiB message arrives, that is a whole block cleared in
// one frame, only for the reads to overwrite it. A NetBlock takes its blocks
// from the engine allocator uncleared, copies the bytes it holds into a new
// one and leaves the rest as the block has it: bytes beyond those written
// are indeterminate, and every user writes before it reads.
#pragma once

#include <cstdint>

class NetBlock
{
  public:
    NetBlock() = default;
    ~NetBlock();
    NetBlock(const NetBlock&) = delete;
    NetBlock& operator=(const NetBlock&) = delete;

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    int64_t Size() const { return m_size; }
    // The bytes of the block it has (at least Size()).
    int64_t Allocated() const { return m_allocated; }

    // Makes the size `size` (never below 0), keeping the bytes held up to
    // the smaller of the two sizes. Beyond the block it has, it takes one of
    // at least twice that, so that growing step by step costs linear time.
    // False, with nothing changed, when no block can be had.
    bool Resize(int64_t size);
    // Gives back what the block holds beyond Size(): a block of exactly
    // that size takes the bytes (none at all for size 0). False, with
    // nothing changed, when no smaller block can be had.
    bool ShrinkToFit();
    // Gives the block up and holds nothing: the block, which the caller now
    // frees with MemoryManager_Free (null when there was none).
    uint8_t* Release();

  private:
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_allocated = 0;
};
