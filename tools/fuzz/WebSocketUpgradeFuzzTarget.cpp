// Fuzz target of the WebSocket upgrade reader: the request-end search and
// the header reader over exactly the input's bytes, then the upgrade of a
// server's client fed the input in slices (the first byte chooses the slice
// size). The client has no OS socket, so its answer goes nowhere and its
// identification fails, which closes it. Built with libFuzzer by
// scripts/fuzz, and as a plain program (with GameDataFuzzReplay.cpp) that
// replays the seed corpus in the tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketUpgrade.h"

namespace
{
constexpr size_t kSliceChoices = 64;
constexpr size_t kLargestInput = 64 * 1024;

void ParseWhole(const std::vector<uint8_t>& exact)
{
    const int length = static_cast<int>(exact.size());
    WebSocket_StartsLikeRequest(exact.data(), length);
    const int end = WebSocket_FindRequestEnd(exact.data(), length);
    std::string key;
    if (WebSocket_ParseUpgrade(exact.data(), end < 0 ? length : end, &key) == nullptr)
        WebSocket_UpgradeAnswer(key);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kLargestInput)
        return 0;
    ParseWhole(std::vector<uint8_t>(data, data + size));

    zkServer server(false); // framed: no connect event
    auto* client = new zkSocket(kSocketNoHandle, eSocketType_ws, true);
    client->m_pServer = &server;
    client->m_state = kSocketStateAwaitingUpgrade;
    server.m_clients[1] = client;
    server.m_clientCount = 1;
    const size_t slice = data[0] % kSliceChoices == 0 ? size : data[0] % kSliceChoices;
    for (size_t at = 1; at < size && client->m_state == kSocketStateAwaitingUpgrade; at += slice)
    {
        const size_t count = std::min(slice, size - at);
        const std::vector<uint8_t> read(data + at, data + at + count);
        server.HandleWebSocketUpgrade(client, read.data(), static_cast<int>(read.size()));
    }
    server.RemoveClient(client);
    delete client;
    return 0;
}
