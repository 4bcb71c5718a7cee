// What peers that keep input unfinished cost a server: its resident memory,
// how many of its clients stay connected, and its longest frame. The server
// is made by the built-ins on 127.0.0.1: a framed one (network_create_server,
// type 0) or a raw WebSocket one (network_create_server_raw, type 6). Frames
// run as the game runs them, one every 1/60 s: Network_Update, then the
// asynchronous phase that raises the networking events (the data events'
// buffers are freed after their event, as a script that keeps nothing).
// The peers are another program (peers/net_hold_peer.py; run-net-hold.sh
// runs both).
//
// Prints "ready <port>" once the server listens, then a line a second:
//   t=<s> rss=<MB> peak=<MB> clients=<n> data=<n> longest=<ms> arriving=<ms>
//   cpu=<ms>/<ms>
// (resident memory VmRSS and its peak VmHWM in 10^6 bytes; clients: connect
// events less disconnect events; data: data events; longest: the longest
// frame so far; arriving: the longest of the frames that raised no data
// event, in which bytes only arrived; cpu: the same two in the thread's
// processor time, which leaves out the time other programs of a busy
// machine took), and "end" with the same figures after SECONDS.
//
// Usage: net_hold_bench framed|websocket [SECONDS]
#include "NetBenchCalls.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Run/Wiring.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kDefaultSeconds = 30;
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
constexpr auto kReportPeriod = std::chrono::seconds(1);
constexpr double kBytesPerMB = 1e6;
constexpr double kBytesPerKB = 1024.0;
constexpr double kMsPerSecond = 1e3;
constexpr double kNsPerMs = 1e6;

int g_clients = 0;
int g_data = 0;

void OnNetworkEvent(int kind, int32_t map)
{
    if (kind != kAsyncEventNetworking)
        return;
    const double type = NetBench_MapReal(map, "type");
    if (type == kNetEventConnect)
        ++g_clients;
    else if (type == kNetEventDisconnect)
        --g_clients;
    else if (type == kNetEventData)
        ++g_data;
}

// A "Name:   <n> kB" line of /proc/self/status in 10^6 bytes; -1 when missing.
double StatusMB(const char* name)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atof(line.c_str() + prefix.size()) * kBytesPerKB / kBytesPerMB;
    return -1.0;
}

struct Longest
{
    double any = 0.0;      // ms
    double arriving = 0.0; // ms, frames without a data event

    void Note(double ms, bool arrivingOnly)
    {
        any = std::max(any, ms);
        if (arrivingOnly)
            arriving = std::max(arriving, ms);
    }
};

// Milliseconds of processor time this thread has used.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * kMsPerSecond + static_cast<double>(now.tv_nsec) / kNsPerMs;
}

void Report(const char* label, double seconds, const Longest& wall, const Longest& cpu)
{
    std::printf("%s=%.0f rss=%.1f peak=%.1f clients=%d data=%d longest=%.1f arriving=%.1f cpu=%.1f/%.1f\n", label,
                seconds, StatusMB("VmRSS"), StatusMB("VmHWM"), g_clients, g_data, wall.any, wall.arriving, cpu.any,
                cpu.arriving);
    std::fflush(stdout);
}

int Fail(const char* what)
{
    std::fprintf(stderr, "net_hold_bench: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    const bool websocket = argc > 1 && std::strcmp(argv[1], "websocket") == 0;
    if (argc < 2 || (!websocket && std::strcmp(argv[1], "framed") != 0))
        return Fail("usage: net_hold_bench framed|websocket [SECONDS]");
    const int seconds = argc > 2 ? std::atoi(argv[2]) : kDefaultSeconds;
    DsMutex_Init();
    Wire_DsLockHooks();
    Async_Init();
    Buffer_RegisterBuiltins();
    Network_RegisterBuiltins();
    Async_SetEventHook(OnNetworkEvent);

    const int port = NetBench_FreePort();
    const double type = websocket ? eSocketType_ws : eSocketType_tcp;
    const char* create = websocket ? "network_create_server_raw" : "network_create_server";
    if (NetBench_Call(create, {type, double(port), double(kServerMaxClients)}) < 0)
        return Fail("the server did not start");
    std::printf("ready %d\n", port);
    std::fflush(stdout);

    const Clock::time_point start = Clock::now();
    Clock::time_point nextFrame = start;
    Clock::time_point nextReport = start + kReportPeriod;
    Longest wall;
    Longest cpu;
    while (Clock::now() - start < std::chrono::seconds(seconds))
    {
        const int dataBefore = g_data;
        const Clock::time_point frameStart = Clock::now();
        const double cpuStart = ThreadCpuMs();
        Network_Update();
        Async_ProcessRequests();
        const std::chrono::duration<double, std::milli> taken = Clock::now() - frameStart;
        wall.Note(taken.count(), g_data == dataBefore);
        cpu.Note(ThreadCpuMs() - cpuStart, g_data == dataBefore);
        if (Clock::now() >= nextReport)
        {
            Report("t", std::chrono::duration<double>(Clock::now() - start).count(), wall, cpu);
            nextReport += kReportPeriod;
        }
        nextFrame += kFramePeriod;
        if (nextFrame < Clock::now())
            nextFrame = Clock::now();
        std::this_thread::sleep_until(nextFrame);
    }
    Report("end", seconds, wall, cpu);
    Network_FreeAll();
    Async_ProcessRequests();
    return 0;
}
