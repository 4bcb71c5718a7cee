// The network's clock and its wait for a readable socket. Tests put in their
// own to see deadlines pass without waiting for them; the debugger's thread
// reads them too, hence the atomics.
#include "Files/Networking/Network.h"
#include "Files/Support/Linux/Timing.h"

#include <poll.h>

#include <atomic>
#include <cerrno>

namespace
{
constexpr int64_t kMicrosecondsPerMillisecond = 1000;

std::atomic<NetworkClock> s_clock{nullptr};
std::atomic<NetworkWait> s_wait{nullptr};

// poll() for the handle, the microseconds rounded up to whole milliseconds;
// a signal only ends the wait early.
int PollReadable(int handle, int64_t microseconds)
{
    const int64_t milliseconds = (microseconds + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond;
    pollfd entry{handle, POLLIN, 0};
    const int result = poll(&entry, 1, milliseconds <= 0 ? 0 : static_cast<int>(milliseconds));
    return result < 0 && errno == EINTR ? 0 : result;
}
} // namespace

void Network_SetClock(NetworkClock clock)
{
    s_clock.store(clock);
}

void Network_SetWait(NetworkWait wait)
{
    s_wait.store(wait);
}

int64_t Network_Now()
{
    const NetworkClock clock = s_clock.load();
    return clock != nullptr ? clock() : Timing_Time();
}

int Network_WaitReadable(int handle, int64_t microseconds)
{
    const NetworkWait wait = s_wait.load();
    return wait != nullptr ? wait(handle, microseconds) : PollReadable(handle, microseconds);
}
