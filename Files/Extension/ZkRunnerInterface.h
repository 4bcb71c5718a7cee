// The runner interface handed to an extension library's initialisation
// entry: 89 pointer-sized entries into the runtime.
#pragma once

#include <cstddef>

constexpr size_t kZkRunnerInterfaceSlots = 89;

struct ZkRunnerInterface
{
    void* slots[kZkRunnerInterfaceSlots];
};

// Fills every entry (entry 31 stays null).
void Extension_FillRunnerInterface(ZkRunnerInterface* out);
