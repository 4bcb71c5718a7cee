// Networking benchmark: a framed client and a framed echo server of the
// engine on 127.0.0.1, in one process, polled in a tight loop. Everything
// goes through the network built-ins and the per-frame update as a game's
// scripts would use them: the server is network_create_server (type 0), the
// client a type 0 socket with the synchronous framed connect (handshake and
// login included), and the echo is done by the networking event's handler,
// which sends the data event's buffer back with network_send_packet. The
// client sends its next message when the echo of the last one arrives.
//
// Prints round trips per second with 64-byte payloads and MB/s (10^6 payload
// bytes echoed per second, one direction) with 64 KB payloads.
//
// Usage: net_bench [round trips of 64 B] [round trips of 64 KB]
// (tools/bench/run-net.sh runs it beside the python and LOVE echoes)
#include "NetBenchCalls.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Run/Wiring.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
constexpr int kSmallPayload = 64;
constexpr int kLargePayload = 64 * 1024;
constexpr int kDefaultSmallRounds = 20000;
constexpr int kDefaultLargeRounds = 2000;
constexpr int kWarmUpRounds = 100;
constexpr int kServerMaxClients = 1;
constexpr auto kStallLimit = std::chrono::seconds(10);
constexpr double kBytesPerMB = 1e6;

int g_clientRow = -1;
const BuiltinRecord* g_sendPacket = nullptr;
int32_t g_payloadBuffer = -1;
int g_payloadSize = 0;
int g_echoes = 0;
int g_target = 0; // echoes wanted; the client stops sending there
bool g_failed = false;

void SendPayload()
{
    if (NetBench_Call(g_sendPacket, {double(g_clientRow), double(g_payloadBuffer), double(g_payloadSize)}) < 0)
        g_failed = true;
}

// The "script" of the networking event: the server's side echoes, the
// client's side counts the echo and sends the next message.
void OnNetworkEvent(int kind, int32_t map)
{
    if (kind != kAsyncEventNetworking || NetBench_MapReal(map, "type") != kNetEventData)
        return;
    const double row = NetBench_MapReal(map, "id");
    const double size = NetBench_MapReal(map, "size");
    if (row != g_clientRow)
    {
        if (NetBench_Call(g_sendPacket, {row, NetBench_MapReal(map, "buffer"), size}) < 0)
            g_failed = true;
        return;
    }
    if (size != g_payloadSize)
        g_failed = true;
    ++g_echoes;
    if (g_echoes < g_target)
        SendPayload();
}

void Frame()
{
    Network_Update();
    Async_ProcessRequests();
}

// Sends the first message and runs frames until `rounds` echoes came back,
// with no message left on the way; false on a failure or when no echo comes
// for a long time.
bool RunRounds(int rounds)
{
    g_target = g_echoes + rounds;
    int seen = g_echoes;
    auto lastProgress = std::chrono::steady_clock::now();
    SendPayload();
    while (g_echoes < g_target && !g_failed)
    {
        Frame();
        if (g_echoes != seen)
        {
            seen = g_echoes;
            lastProgress = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - lastProgress > kStallLimit)
            return false;
    }
    return !g_failed;
}

// Seconds taken by `rounds` round trips of `size` bytes, or a negative value.
double TimeRounds(int size, int rounds)
{
    g_payloadSize = size;
    g_payloadBuffer = Buffer_Create(size, kBufferFixed, 1);
    memset(Buffer_Get(g_payloadBuffer)->m_pData, 'x', static_cast<size_t>(size));
    if (!RunRounds(kWarmUpRounds))
        return -1.0;
    const auto start = std::chrono::steady_clock::now();
    if (!RunRounds(rounds))
        return -1.0;
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    Buffer_Delete(g_payloadBuffer);
    return taken.count();
}

int Fail(const char* what)
{
    fprintf(stderr, "net_bench: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    const int smallRounds = argc > 1 ? atoi(argv[1]) : kDefaultSmallRounds;
    const int largeRounds = argc > 2 ? atoi(argv[2]) : kDefaultLargeRounds;
    if (smallRounds <= 0 || largeRounds <= 0)
        return Fail("usage: net_bench [round trips of 64 B] [round trips of 64 KB]");
    DsMutex_Init();
    Wire_DsLockHooks();
    Async_Init();
    Buffer_RegisterBuiltins();
    Network_RegisterBuiltins();
    Async_SetEventHook(OnNetworkEvent);
    g_sendPacket = NetBench_Builtin("network_send_packet");

    const int port = NetBench_FreePort();
    if (NetBench_Call("network_create_server", {0.0, double(port), double(kServerMaxClients)}) < 0)
        return Fail("the server did not start");
    g_clientRow = static_cast<int>(NetBench_Call("network_create_socket", {0.0}));
    if (g_clientRow < 0 || NetBench_Call("network_connect", {double(g_clientRow), "127.0.0.1", double(port)}) < 0)
        return Fail("the client did not connect");

    const double small = TimeRounds(kSmallPayload, smallRounds);
    const double large = small < 0 ? -1.0 : TimeRounds(kLargePayload, largeRounds);
    if (small < 0 || large < 0)
        return Fail("an echo did not come back");
    printf("engine  64 B: %d round trips in %.3f s: %.0f round trips/s\n", smallRounds, small, smallRounds / small);
    printf("engine 64 KB: %d round trips in %.3f s: %.1f MB/s\n", largeRounds, large,
           double(largeRounds) * kLargePayload / large / kBytesPerMB);
    Network_FreeAll();
    return 0;
}
