// What the networking benchmarks share: built-ins called by name as compiled
// code calls them, the real values of an event map, and a free loopback port.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/DsMap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>

constexpr int kNetBenchMaxArgs = 3;

// A built-in's registry entry, found by name once as compiled code has its
// id; null when there is none.
inline const BuiltinRecord* NetBench_Builtin(const char* name)
{
    int32_t id = kFunctionIdNone;
    BuiltinRecord* entry = nullptr;
    if (!Function_FindByName(name, &id) || !Builtin_Get(id, &entry, nullptr, nullptr))
        return nullptr;
    return entry;
}

// A number or a text argument.
struct NetBenchValue
{
    NetBenchValue(double x) : number(x) {}
    NetBenchValue(const char* t) : text(t) {}
    double number = 0.0;
    const char* text = nullptr;
};

// Calls the built-in with the arguments; its real result (-1 for any other).
inline double NetBench_Call(const BuiltinRecord* entry, std::initializer_list<NetBenchValue> args)
{
    RValue values[kNetBenchMaxArgs];
    int count = 0;
    for (const NetBenchValue& arg : args)
    {
        if (count == kNetBenchMaxArgs)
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

inline double NetBench_Call(const char* name, std::initializer_list<NetBenchValue> args)
{
    return NetBench_Call(NetBench_Builtin(name), args);
}

// The real value of `key` in an event map; -1 when it has none.
inline double NetBench_MapReal(int32_t map, const char* key)
{
    CDS_Map* table = DsMap_Get(map);
    RValue name = RValue_MakeUndefined();
    RValue_InitString(&name, key);
    DsMapPair* pair = table != nullptr ? table->Find(&name) : nullptr;
    RValue_DropRef(&name);
    return pair != nullptr && RValue_Kind(&pair->value) == kRValueReal ? pair->value.val : -1.0;
}

// A loopback port that was free a moment ago (the OS picks it); -1 on failure.
inline int NetBench_FreePort()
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
