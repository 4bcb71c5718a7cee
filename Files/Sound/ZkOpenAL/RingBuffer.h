// A byte ring shared by one writer thread and one reader thread. Each index
// update and each copy happens under the ring's recursive mutex
// ("ZkRingBufferMutex"). Read index = write index means empty, so the ring
// holds at most capacity - 1 bytes. Writes store what fits and drop the rest;
// reads deliver what is waiting, up to the length asked for.
#pragma once

#include <cstdint>

struct Mutex;

class RingBuffer
{
  public:
    // Capacity in bytes (at least 1); the data is zero-filled.
    explicit RingBuffer(uint32_t capacity);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Bytes stored: min(length, WriteAvailable()).
    uint32_t Write(const void* data, uint32_t length);
    // Bytes delivered: min(length, ReadAvailable()).
    uint32_t Read(void* destination, uint32_t length);
    uint32_t ReadAvailable() const;
    uint32_t WriteAvailable() const;

    uint32_t Capacity() const { return m_capacity; }
    uint32_t ReadIndex() const;
    uint32_t WriteIndex() const;

  private:
    Mutex* m_mutex;
    uint8_t* m_data;
    uint32_t m_capacity;
    uint32_t m_readIndex = 0;
    uint32_t m_writeIndex = 0;
};
