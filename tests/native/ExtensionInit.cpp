// The entry points a runner calls on a library of its own accord: an
// extension library's initialisation entry, which receives the runner
// interface, and the options file's pre-graphics entry.
#include <cstdio>
#include <cstring>

#include "Files/Extension/ZkRunnerInterface.h"
#include "NativeRecord.h"

namespace
{

// Entries of the table the runner said it handed over, as far as they fit the
// interface this library knows.
size_t EntriesGiven(unsigned long size)
{
    const size_t entries = size / sizeof(void*);
    return entries < kZkRunnerInterfaceSlots ? entries : kZkRunnerInterfaceSlots;
}

} // namespace

// C++ linkage on purpose: the runner binds the mangled name.
void ZkExtensionInitialise(const ZkRunnerInterface* runner, unsigned long size)
{
    NativeRecord("ZkExtensionInitialise size=%lu", size);
    if (runner == nullptr)
        return;
    char nulls[kZkRunnerInterfaceSlots * 4] = "";
    const size_t entries = EntriesGiven(size);
    for (size_t i = 0; i < entries; ++i)
    {
        void* entry = nullptr;
        memcpy(&entry, reinterpret_cast<const char*>(runner) + i * sizeof(void*), sizeof(entry));
        if (entry == nullptr)
        {
            const size_t used = strlen(nulls);
            snprintf(nulls + used, sizeof(nulls) - used, "%s%zu", used > 0 ? "," : "", i);
        }
    }
    NativeRecord("ZkExtensionInitialise null=%s", nulls);
    if (entries > 0 && runner->DebugConsoleOutput != nullptr)
        runner->DebugConsoleOutput("test extension: runner interface of %lu bytes\n", size);
}

extern "C" void PreGraphicsInitialisation(const char* argument)
{
    NativeRecord("PreGraphicsInitialisation(%s)", argument != nullptr ? argument : "<null>");
}
