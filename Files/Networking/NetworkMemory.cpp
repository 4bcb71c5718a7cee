// What the network lets go of: once large blocks have gone back to the C
// heap, the next update hands the heap's free pages back to the system. The
// debugger's thread serves its server too, hence the atomics.
#include "Files/Networking/Network.h"
#include "Platform/MemoryManager.h"

#include <atomic>

namespace
{
std::atomic<int64_t> s_letGo{0};
std::atomic<NetworkReturnPages> s_returnPages{nullptr};
} // namespace

void Network_LetGo(int64_t bytes)
{
    if (bytes > 0)
        s_letGo.fetch_add(bytes);
}

void Network_SetReturnPages(NetworkReturnPages returnPages)
{
    s_returnPages.store(returnPages);
}

// Network_Update runs it before it reads: the blocks noted in the last frame
// (the script buffers among them) have gone by then.
void Network_ReturnPagesLetGo()
{
    if (s_letGo.load() < kNetworkReturnBytes)
        return;
    s_letGo.store(0);
    const NetworkReturnPages returnPages = s_returnPages.load();
    if (returnPages != nullptr)
        returnPages();
    else
        MemoryManager_ReturnFreePages();
}
