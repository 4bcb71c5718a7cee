// The network's settings: the connect time-out and mode, the largest message,
// the servers' budget for unfinished input, the trace switch and the
// debugger's hooks.
#include "Files/Networking/Network.h"
#include "Files/Runner/RunnerOptions.h"

#include <climits>

// Values kept for the whole process and read at the moment of use, so a change applies from the
// next check on, as with the largest message, which is looked up for each header read.
std::atomic<int32_t> g_network_connect_timeout{kNetworkDefaultConnectTimeout};
std::atomic<bool> g_network_async_connect{false};

namespace
{
std::atomic<int32_t> g_maxMessage{kNetworkDefaultMaxMessage};
std::atomic<int64_t> g_unfinishedBudget{kNetworkDefaultUnfinishedBudget};
NetworkDebuggerHooks g_debuggerHooks{};
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
} // namespace

// With a time-out of 5, exactly 5000 microseconds elapsed is still in time and 5001 is not.
bool Network_TimedOut(int64_t start, int64_t now)
{
    const int64_t limit = static_cast<int64_t>(g_network_connect_timeout.load()) * kMicrosecondsPerMillisecond;
    return now - start > limit;
}

bool Network_Tracing()
{
    return g_RunnerOptions.networkDebug;
}

int32_t Network_MaxMessage()
{
    return g_maxMessage.load();
}

// Negative sizes become 0, which still admits a header announcing an empty payload.
void Network_SetMaxMessage(int32_t bytes)
{
    g_maxMessage.store(bytes < 0 ? 0 : bytes);
}

int64_t Network_UnfinishedBudget()
{
    return g_unfinishedBudget.load();
}

void Network_SetUnfinishedBudget(int64_t bytes)
{
    g_unfinishedBudget.store(bytes < 0 ? 0 : bytes);
}

void Network_SetDebuggerHooks(const NetworkDebuggerHooks& hooks)
{
    g_debuggerHooks = hooks;
}

// The reference is to the one shared struct, so its holder sees hooks set later.
const NetworkDebuggerHooks& Network_DebuggerHooks()
{
    return g_debuggerHooks;
}
