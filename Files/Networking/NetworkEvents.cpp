// The networking events: each poster builds its async_load map under
// "DsMutex", keys in the order scripts see them (Network.h), releases the
// lock, then posts the map as Other event 68 (posting takes "HttpMutex",
// which must never be taken inside "DsMutex").
#include "Files/Buffer/BufferManager.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <cstdio>

namespace
{

// The "ip" and "port" of a row: its socket's peer address text and port.
struct RowAddress
{
    char ip[kSocketAddressTextSize];
    int port;
};

// Read under "SocketMutex"; false when the row names no socket.
bool RowAddressOf(int row, RowAddress* address)
{
    NetworkLock lock;
    const zkSocket* socket = Network_RowSocket(row);
    if (socket == nullptr)
        return false;
    snprintf(address->ip, sizeof(address->ip), "%s", socket->m_peerText);
    address->port = socket->m_port;
    return true;
}

// One key and value of an event map: a real, or a text when `text` is set.
struct EventKey
{
    const char* key;
    double real;
    const char* text;
};

template <size_t N> int32_t BuildMap(const EventKey (&keys)[N], bool withKind, int kind)
{
    DsMutexScope lock;
    const int32_t map = DsMap_Create();
    for (const EventKey& each : keys)
    {
        if (each.text != nullptr)
            DsMap_AddString(map, each.key, each.text);
        else
            DsMap_AddReal(map, each.key, each.real);
    }
    if (withKind)
        DsMap_AddReal(map, "message_type", kind);
    return map;
}

} // namespace

void Network_PostConnectEvent(int serverRow, int clientRow, int port, int otherPort, const char* address,
                              bool connected)
{
    const EventKey keys[] = {
        {"type", static_cast<double>(connected ? kNetEventConnect : kNetEventDisconnect), nullptr},
        {"id", static_cast<double>(serverRow), nullptr},
        {"socket", static_cast<double>(clientRow), nullptr},
        {"port", static_cast<double>(port), nullptr},
        {"other_port", static_cast<double>(otherPort), nullptr},
        {"ip", 0.0, address != nullptr ? address : ""},
    };
    Async_PostEvent(BuildMap(keys, false, kNetMessageKindNone), kAsyncEventNetworking);
}

void Network_PostConnectResult(int row, bool succeeded)
{
    RowAddress address{};
    if (!RowAddressOf(row, &address))
        return;
    const EventKey keys[] = {
        {"type", static_cast<double>(kNetEventNonBlockingConnect), nullptr},
        {"socket", static_cast<double>(row), nullptr},
        {"id", static_cast<double>(row), nullptr},
        {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
        {"ip", 0.0, address.ip},
        {"port", static_cast<double>(address.port), nullptr},
    };
    Async_PostEvent(BuildMap(keys, false, kNetMessageKindNone), kAsyncEventNetworking);
}

void Network_PostReceivedData(int row, int32_t bufferId, int size, int kind)
{
    RowAddress address{};
    if (!RowAddressOf(row, &address))
    {
        // Nobody can receive it: the buffer goes with the message.
        if (bufferId >= 0)
            Buffer_Delete(bufferId);
        return;
    }
    const EventKey keys[] = {
        {"type", static_cast<double>(kNetEventData), nullptr},
        {"id", static_cast<double>(row), nullptr},
        {"buffer", static_cast<double>(bufferId), nullptr},
        {"size", static_cast<double>(size), nullptr},
        {"ip", 0.0, address.ip},
        {"port", static_cast<double>(address.port), nullptr},
    };
    const bool withKind = kind == kNetMessageKindBinary || kind == kNetMessageKindText;
    Async_PostEventWithBuffer(BuildMap(keys, withKind, kind), bufferId, kAsyncEventNetworking);
}
