// Fuzz target of the message cutting: one socket fed an arbitrary stream in
// arbitrary reads, as a framed or a raw connection, under an arbitrary
// largest message. Every read lies in a heap block of exactly its size, so
// a cut past the bytes received is a reported fault; a cut that stops
// advancing, a message outside the bytes in hand, or (when nothing was
// discarded) delivered and kept bytes that differ from the bytes fed, stop
// the program. Built with libFuzzer by scripts/fuzz, and as a plain program
// (with GameDataFuzzReplay.cpp) that replays the seed corpus in the tests.
//
// Input: a flags byte (bit 0 framed, bit 1 a small largest message taken
// from the next byte), then reads, each a length byte and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"

namespace
{

constexpr uint8_t kFlagFramed = 1;
constexpr uint8_t kFlagSmallLimit = 2;
constexpr int32_t kSmallLimitStep = 8;

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Empty() const { return at >= size; }
    uint8_t Byte() { return Empty() ? 0 : data[at++]; }
    std::vector<uint8_t> Take(size_t count)
    {
        const size_t n = count < size - at ? count : size - at;
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }
};

void Check(bool holds)
{
    if (!holds)
        abort();
}

bool Within(const uint8_t* message, int length, const uint8_t* from, int64_t size)
{
    return message >= from && length >= 0 && message + length <= from + size;
}

// Cuts one read; the delivered bytes are appended to `delivered`.
void CutRead(zkSocket* socket, const std::vector<uint8_t>& read, std::vector<uint8_t>* delivered)
{
    const uint8_t* cursor = read.data();
    const uint8_t* end = read.data() + read.size();
    const uint8_t* message = nullptr;
    int length = 0;
    size_t cuts = 0;
    while (UnpackVLT(socket, &cursor, &end, &message, &length))
    {
        Check(++cuts <= read.size());
        Check(Within(message, length, read.data(), static_cast<int64_t>(read.size())) ||
              Within(message, length, socket->m_partialPacket.Data(), socket->m_partialPacket.Capacity()));
        delivered->insert(delivered->end(), message, message + length);
    }
    Check(cursor == end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input{data, size};
    const uint8_t flags = input.Byte();
    if ((flags & kFlagSmallLimit) != 0)
        Network_SetMaxMessage(1 + input.Byte() * kSmallLimitStep);
    std::vector<uint8_t> fed;
    std::vector<uint8_t> delivered;
    {
        zkSocket socket(eSocketType_tcp);
        socket.m_framed = (flags & kFlagFramed) != 0;
        while (!input.Empty())
        {
            const std::vector<uint8_t> read = input.Take(input.Byte());
            fed.insert(fed.end(), read.begin(), read.end());
            CutRead(&socket, read, &delivered);
        }
        if (!socket.m_messageTooLarge)
        {
            NetBytes& kept = socket.m_partialPacket;
            delivered.insert(delivered.end(), kept.Data(), kept.Data() + kept.used);
            Check(delivered == fed);
        }
    }
    Network_SetMaxMessage(kNetworkDefaultMaxMessage);
    return 0;
}
