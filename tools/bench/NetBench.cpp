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
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/DsMap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
constexpr int kMaxArgs = 3;

int g_clientRow = -1;
const BuiltinRecord* g_sendPacket = nullptr;
int32_t g_payloadBuffer = -1;
int g_payloadSize = 0;
int g_echoes = 0;
int g_target = 0; // echoes wanted; the client stops sending there
bool g_failed = false;

// A built-in's registry entry, found by name once as compiled code has its
// id; null when there is none.
const BuiltinRecord* Builtin(const char* name)
{
    int32_t id = kFunctionIdNone;
    BuiltinRecord* entry = nullptr;
    if (!Function_FindByName(name, &id) || !Builtin_Get(id, &entry, nullptr, nullptr))
        return nullptr;
    return entry;
}

// A number or a text argument.
struct Value
{
    Value(double x) : number(x) {}
    Value(const char* t) : text(t) {}
    double number = 0.0;
    const char* text = nullptr;
};

// Calls the built-in with the arguments; its real result (-1 for any other).
double Call(const BuiltinRecord* entry, std::initializer_list<Value> args)
{
    RValue values[kMaxArgs];
    int count = 0;
    for (const Value& arg : args)
    {
        if (count == kMaxArgs)
            break;
        RValue& value = values[count++];
        value = RValue_MakeReal(arg.number);
        if (arg.text != nullptr)
            RValue_InitString(&value, arg.text);
    }
    RValue result = RValue_MakeUndefined();
    if (entry != nullptr)
        Builtin_Call(entry, result, nullptr, nullptr, count, values);
    for (int i = 0; i < count; ++i)
        if (RValue_IsRefKind(RValue_Kind(&values[i])))
            RValue_DropRef(&values[i]);
    return RValue_Kind(&result) == kRValueReal ? result.val : -1.0;
}

double Call(const char* name, std::initializer_list<Value> args)
{
    return Call(Builtin(name), args);
}

double MapReal(int32_t map, const char* key)
{
    CDS_Map* table = DsMap_Get(map);
    RValue name = RValue_MakeUndefined();
    RValue_InitString(&name, key);
    DsMapPair* pair = table != nullptr ? table->Find(&name) : nullptr;
    RValue_DropRef(&name);
    return pair != nullptr && RValue_Kind(&pair->value) == kRValueReal ? pair->value.val : -1.0;
}

void SendPayload()
{
    if (Call(g_sendPacket, {double(g_clientRow), double(g_payloadBuffer), double(g_payloadSize)}) < 0)
        g_failed = true;
}

// The "script" of the networking event: the server's side echoes, the
// client's side counts the echo and sends the next message.
void OnNetworkEvent(int kind, int32_t map)
{
    if (kind != kAsyncEventNetworking || MapReal(map, "type") != kNetEventData)
        return;
    const double row = MapReal(map, "id");
    const double size = MapReal(map, "size");
    if (row != g_clientRow)
    {
        if (Call(g_sendPacket, {row, MapReal(map, "buffer"), size}) < 0)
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

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = -1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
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
    g_sendPacket = Builtin("network_send_packet");

    const int port = FreePort();
    if (Call("network_create_server", {0.0, double(port), double(kServerMaxClients)}) < 0)
        return Fail("the server did not start");
    g_clientRow = static_cast<int>(Call("network_create_socket", {0.0}));
    if (g_clientRow < 0 || Call("network_connect", {double(g_clientRow), "127.0.0.1", double(port)}) < 0)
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
