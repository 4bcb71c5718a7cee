// The network's per-frame update under hostile or demanding peers, run as
// the game runs it, one frame every 1/60 s: Network_Update, then the
// asynchronous phase that raises the networking events (the data events'
// buffers are freed after their event, as a script that keeps nothing). It
// reports the process's memory, the events seen and its longest frame. The
// peers are other programs (peers/net_hold_peer.py with run-net-hold.sh;
// any peer or server given to run-net-attack.sh).
//
// Usage:
//   net_hold_bench framed|websocket [SECONDS]
//       a framed server (network_create_server, type 0) or a raw WebSocket
//       server (network_create_server_raw, type 6) on a free loopback port
//   net_hold_bench server TYPE RAW PORT SECONDS
//       a server of TYPE (0 or 6), raw when RAW is 1, on PORT
//   net_hold_bench tcpclient PORT FRAMED ASYNC SECONDS
//       a TCP socket (network_create_socket, type 0) connected to 127.0.0.1
//       at PORT: network_connect when FRAMED is 1, else network_connect_raw;
//       their _async forms when ASYNC is 1
//   net_hold_bench wsclient URL PORT SECONDS
//       a WebSocket socket (type 6) connected with network_connect_raw
//
// A server prints "ready <port>" once it listens; a client prints
// "connected <row>" once its connect has succeeded. Then a line a second:
//   t=<s> rss=<MB> peak=<MB> clients=<n> data=<n> longest=<ms> arriving=<ms>
//   cpu=<ms>/<ms> start=<MB>
// (resident memory VmRSS and its peak VmHWM in 10^6 bytes; clients: connect
// events less disconnect events; data: data events; longest: the longest
// frame so far; arriving: the longest of the frames that raised no data
// event, in which bytes only arrived; cpu: the same two in the thread's
// processor time, which leaves out the time other programs of a busy
// machine took; start: VmRSS before the server or socket was made), and
// "end" with the same figures after SECONDS. With NET_BENCH_SLOW_MS set, each
// frame whose processor time is above that many milliseconds also prints
//   slow wall=<ms> cpu=<ms> data=<n>
// (its data events), for the spread of a flood's frames or to find the frame
// that completes a large message.
//
// With NET_HOLD_GAME_ROWS=1 in the environment each of those lines ends with
// " rows=<n> own=<socket>/<server>": the socket rows in use, and whether the
// game could make a socket (network_create_socket) and a server
// (network_create_server) right then, "yes" or "no"; both are destroyed at
// once.
#include "NetBenchCalls.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/RuntimeError.h"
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
constexpr auto kAsyncConnectBound = std::chrono::seconds(60);
constexpr double kBytesPerMB = 1e6;
constexpr double kBytesPerKB = 1024.0;
constexpr double kMsPerSecond = 1e3;
constexpr double kNsPerMs = 1e6;

const char* const kUsage = "usage: net_hold_bench framed|websocket [SECONDS]\n"
                           "       net_hold_bench server TYPE RAW PORT SECONDS\n"
                           "       net_hold_bench tcpclient PORT FRAMED ASYNC SECONDS\n"
                           "       net_hold_bench wsclient URL PORT SECONDS";

double g_slowMs = -1.0; // NET_BENCH_SLOW_MS; below 0: no slow lines
int g_clients = 0;
int g_data = 0;
int g_connectResult = -1; // "succeeded" of the last non-blocking connect event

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
    else if (type == kNetEventNonBlockingConnect)
        g_connectResult = static_cast<int>(NetBench_MapReal(map, "succeeded"));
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

// Makes what the built-in makes and destroys it again; whether it could
// (the built-in raises when no row is free).
bool GameCanMake(const char* builtin, std::initializer_list<NetBenchValue> args)
{
    double row = -1;
    try
    {
        row = NetBench_Call(builtin, args);
    }
    catch (const ZkVLSException&)
    {
        return false;
    }
    if (row >= 0)
        NetBench_Call("network_destroy", {row});
    return row >= 0;
}

// " rows=<n> own=<yes|no>/<yes|no>" when NET_HOLD_GAME_ROWS is set, else "".
std::string GameRows()
{
    const char* wanted = std::getenv("NET_HOLD_GAME_ROWS");
    if (wanted == nullptr || std::strcmp(wanted, "1") != 0)
        return "";
    int inUse = 0;
    {
        NetworkLock lock;
        for (int row = 0; row < kSocketRows; ++row)
            inUse += Network_Slots()[row].inUse ? 1 : 0;
    }
    const bool socket = GameCanMake("network_create_socket", {double(eSocketType_tcp)});
    const bool server =
        GameCanMake("network_create_server", {double(eSocketType_tcp), double(NetBench_FreePort()), 4.0});
    return " rows=" + std::to_string(inUse) + " own=" + (socket ? "yes" : "no") + "/" + (server ? "yes" : "no");
}

void Report(const char* label, double seconds, const Longest& wall, const Longest& cpu, double startMB)
{
    std::printf("%s=%.0f rss=%.1f peak=%.1f clients=%d data=%d longest=%.1f arriving=%.1f cpu=%.1f/%.1f "
                "start=%.1f%s\n",
                label, seconds, StatusMB("VmRSS"), StatusMB("VmHWM"), g_clients, g_data, wall.any, wall.arriving,
                cpu.any, cpu.arriving, startMB, GameRows().c_str());
    std::fflush(stdout);
}

// Prints the complaint; false, for the caller to return.
bool Fail(const char* what)
{
    std::fprintf(stderr, "net_hold_bench: %s\n", what);
    return false;
}

// One frame as the game runs it: the sockets, then the asynchronous phase.
void Frame()
{
    Network_Update();
    Async_ProcessRequests();
}

// Frames every 1/60 s for `seconds`, reporting every second and at the end.
void RunFrames(int seconds, double startMB)
{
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
        Frame();
        const std::chrono::duration<double, std::milli> taken = Clock::now() - frameStart;
        wall.Note(taken.count(), g_data == dataBefore);
        const double cpuTaken = ThreadCpuMs() - cpuStart;
        cpu.Note(cpuTaken, g_data == dataBefore);
        if (g_slowMs >= 0.0 && cpuTaken > g_slowMs)
            std::printf("slow wall=%.1f cpu=%.1f data=%d\n", taken.count(), cpuTaken, g_data - dataBefore);
        if (Clock::now() >= nextReport)
        {
            Report("t", std::chrono::duration<double>(Clock::now() - start).count(), wall, cpu, startMB);
            nextReport += kReportPeriod;
        }
        nextFrame += kFramePeriod;
        if (nextFrame < Clock::now())
            nextFrame = Clock::now();
        std::this_thread::sleep_until(nextFrame);
    }
    Report("end", seconds, wall, cpu, startMB);
}

// A server as the creating built-ins make it; false when it did not start.
bool StartServer(int type, bool raw, int port)
{
    const char* create = raw ? "network_create_server_raw" : "network_create_server";
    if (NetBench_Call(create, {double(type), double(port), double(kServerMaxClients)}) < 0)
        return false;
    std::printf("ready %d\n", port);
    std::fflush(stdout);
    return true;
}

// Serves frames until the non-blocking connect has its event; true when it
// succeeded.
bool AwaitAsyncConnect()
{
    const Clock::time_point deadline = Clock::now() + kAsyncConnectBound;
    while (g_connectResult < 0 && Clock::now() < deadline)
    {
        Frame();
        std::this_thread::sleep_for(kFramePeriod);
    }
    return g_connectResult == 1;
}

// A client socket of `type` connected to `host` at `port`; false on failure.
bool ConnectClient(int type, const char* host, int port, bool framed, bool async)
{
    const double row = NetBench_Call("network_create_socket", {double(type)});
    if (row < 0)
        return false;
    const char* connect = framed ? (async ? "network_connect_async" : "network_connect")
                                 : (async ? "network_connect_raw_async" : "network_connect_raw");
    if (NetBench_Call(connect, {row, host, double(port)}) < 0)
        return false;
    if (async && !AwaitAsyncConnect())
        return false;
    std::printf("connected %d\n", static_cast<int>(row));
    std::fflush(stdout);
    return true;
}

int Arg(int argc, char** argv, int index)
{
    return index < argc ? std::atoi(argv[index]) : -1;
}

// Makes what the mode names and sets *seconds; false (after a message) when
// the arguments are wrong or the server or the connection failed.
bool SetUp(int argc, char** argv, int* seconds)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "framed" || mode == "websocket")
    {
        const bool websocket = mode == "websocket";
        *seconds = argc > 2 ? std::atoi(argv[2]) : kDefaultSeconds;
        return StartServer(websocket ? eSocketType_ws : eSocketType_tcp, websocket, NetBench_FreePort()) ||
               Fail("the server did not start");
    }
    if (mode == "server" && argc == 6)
    {
        *seconds = Arg(argc, argv, 5);
        return StartServer(Arg(argc, argv, 2), Arg(argc, argv, 3) == 1, Arg(argc, argv, 4)) ||
               Fail("the server did not start");
    }
    if (mode == "tcpclient" && argc == 6)
    {
        *seconds = Arg(argc, argv, 5);
        return ConnectClient(eSocketType_tcp, "127.0.0.1", Arg(argc, argv, 2), Arg(argc, argv, 3) == 1,
                             Arg(argc, argv, 4) == 1) ||
               Fail("the client did not connect");
    }
    if (mode == "wsclient" && argc == 5)
    {
        *seconds = Arg(argc, argv, 4);
        return ConnectClient(eSocketType_ws, argv[2], Arg(argc, argv, 3), false, false) ||
               Fail("the client did not connect");
    }
    return Fail(kUsage);
}
} // namespace

int main(int argc, char** argv)
{
    DsMutex_Init();
    Wire_DsLockHooks();
    Async_Init();
    Buffer_RegisterBuiltins();
    Network_RegisterBuiltins();
    Async_SetEventHook(OnNetworkEvent);
    if (const char* slow = std::getenv("NET_BENCH_SLOW_MS"))
        g_slowMs = std::atof(slow);

    const double startMB = StatusMB("VmRSS");
    int seconds = 0;
    if (!SetUp(argc, argv, &seconds))
        return 1;
    RunFrames(seconds, startMB);
    Network_FreeAll();
    Async_ProcessRequests();
    return 0;
}
