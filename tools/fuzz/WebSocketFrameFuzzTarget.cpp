// Fuzz target of the WebSocket frame reader: the header reader over exactly
// the input's bytes, then the server-side frame decoder fed the input in
// slices (the first byte chooses the slice size, as reads would cut it),
// with every message it yields read to its end. The client has no OS
// socket, so the pongs and close answers it queues are never sent. Built with
// libFuzzer by scripts/fuzz, and as a plain program (with
// GameDataFuzzReplay.cpp) that replays the seed corpus in the tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketFrame.h"

namespace
{
constexpr int32_t kFuzzMaxMessage = 64 * 1024;
constexpr size_t kSliceChoices = 16;
volatile uint32_t g_sink = 0;

uint32_t ReadAll(const uint8_t* message, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum += message[i];
    return sum;
}

void Decode(zkSocket* client, const std::vector<uint8_t>& input, size_t slice)
{
    for (size_t at = 0; at < input.size(); at += slice)
    {
        const size_t count = std::min(slice, input.size() - at);
        // A read's bytes, in a block of exactly their size.
        std::vector<uint8_t> read(input.begin() + static_cast<std::ptrdiff_t>(at),
                                  input.begin() + static_cast<std::ptrdiff_t>(at + count));
        const uint8_t* cursor = read.data();
        const uint8_t* end = read.data() + read.size();
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        while (client->DecodeWebSocketFrames(&cursor, &end, &message, &length, &text))
            g_sink = g_sink + ReadAll(message, length) + (text ? 1 : 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Network_SetMaxMessage(kFuzzMaxMessage);
    const std::vector<uint8_t> exact(data, data + size);
    WebSocketFrameHeader header{};
    WebSocket_ReadFrameHeader(exact.data(), static_cast<int64_t>(exact.size()), &header);
    if (size == 0)
        return 0;

    zkServer server(true);
    auto* client = new zkSocket(kSocketNoHandle, eSocketType_ws, true);
    client->m_pServer = &server;
    client->m_state = kSocketStateAwaitingLogin; // a drop posts no event
    server.m_clients[1] = client;
    server.m_clientCount = 1;
    const size_t slice = data[0] % kSliceChoices == 0 ? size : data[0] % kSliceChoices;
    Decode(client, std::vector<uint8_t>(data + 1, data + size), slice);
    server.RemoveClient(client);
    delete client;
    return 0;
}
