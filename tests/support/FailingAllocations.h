// The allocator's failing-request test mode for the length of a scope:
// requests of at least `minimumSize` bytes fail once `allowed` of them have
// been served (MemoryManager_FailRequestsOfAtLeast). The mode ends with the
// scope.
//
// LargeRequests refuses every request of at least `minimumSize` bytes for the
// length of a scope and counts them, through a failure callback of its own
// (the one before it comes back with the scope): a test shows with it that a
// damaged input never asked for such a block, without the block being made.
#pragma once

#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class FailingAllocations
{
  public:
    explicit FailingAllocations(size_t minimumSize, int32_t allowed = 0)
    {
        MemoryManager_FailRequestsOfAtLeast(minimumSize, allowed);
    }
    ~FailingAllocations() { MemoryManager_FailRequestsOfAtLeast(0, 0); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

class LargeRequests
{
  public:
    explicit LargeRequests(size_t minimumSize) : m_failing(minimumSize), m_saved(MemoryManager_GetFailureCallback())
    {
        Refusals().store(0);
        MemoryManager_SetFailureCallback([](const char*, int) { Refusals().fetch_add(1); });
    }
    ~LargeRequests() { MemoryManager_SetFailureCallback(m_saved); }
    LargeRequests(const LargeRequests&) = delete;
    LargeRequests& operator=(const LargeRequests&) = delete;

    // Requests refused so far in the scope.
    int32_t Refused() const { return Refusals().load(); }

  private:
    static std::atomic<int32_t>& Refusals()
    {
        static std::atomic<int32_t> refusals{0};
        return refusals;
    }

    FailingAllocations m_failing;
    MemoryFailureCallback m_saved;
};
