// The allocator's failing-request test mode for the length of a scope:
// requests of at least `minimumSize` bytes fail once `allowed` of them have
// been served (MemoryManager_FailRequestsOfAtLeast). The mode ends with the
// scope.
#pragma once

#include "Platform/MemoryManager.h"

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
