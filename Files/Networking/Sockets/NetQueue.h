// A queue of bytes: appended behind, taken from the front.
//
// Taking bytes only moves an offset. The bytes still held are moved to the
// start only when the room behind them runs out and at least as many bytes
// have been taken as are held: every byte moved stands for a byte taken
// before it, so the moves never add up to more than the bytes that passed
// through (BytesMoved counts them). Without that, taking many small pieces
// from a large buffer costs the square of its size. The room grows without
// being cleared (NetBlock.h).
#pragma once

#include "Files/Networking/Sockets/NetBlock.h"

#include <cstdint>

class NetQueue
{
  public:
    int64_t Size() const { return m_end - m_start; }
    bool Empty() const { return m_end == m_start; }
    const uint8_t* Front() const { return m_bytes.Data() + m_start; }

    // False, with nothing added, when no room can be had.
    bool Append(const void* data, int64_t count);
    // Room for `count` bytes behind those held (null when none can be had);
    // Commit adds the ones written.
    uint8_t* Back(int64_t count);
    void Commit(int64_t count);
    // Takes `count` bytes (at most all) from the front.
    void Consume(int64_t count);
    void Clear();
    // A queue whose room is above `working` bytes and that holds no more
    // than that moves what it holds into a block of `working` bytes. The
    // bytes given back.
    int64_t GiveBack(int64_t working);
    int64_t Capacity() const { return m_bytes.Size(); }

    // Bytes moved to the start so far.
    uint64_t BytesMoved() const { return m_moved; }

  private:
    bool MakeRoom(int64_t count);

    NetBlock m_bytes; // Size() is the capacity
    int64_t m_start = 0;
    int64_t m_end = 0;
    uint64_t m_moved = 0;
};
