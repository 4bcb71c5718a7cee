// Fuzz target of the reliable-UDP receiver: the input is a run of datagrams,
// each handed to Rely_ReceivePacket as if it came from one of two senders,
// with the layer's clock stepped and its pump run between them, over a few
// pending packets made first so that acknowledgement lists have something to
// remove. Every input starts from nothing: the layer is freed at the end.
// Built with libFuzzer by scripts/fuzz, and as a plain program (with
// GameDataFuzzReplay.cpp) that replays the seed corpus in the tests.
//
// Input: records of [control u8][length u8][length bytes]; a record cut
// short takes what is left. Control bit 0 picks the sender (port 7000 or
// 7001), bit 1 steps the clock by 1.5 s and pumps before the datagram, bit 2
// first hands in a good list, from that sender, of every number pending
// (numbers come from one counter of the process, which inputs cannot know).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/ReliableUdpState.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Support/Checksum.h"

namespace
{

constexpr int kRow = 3;
constexpr const char* kSender = "127.0.0.1";
constexpr int kSenderPort = 7000;
constexpr int kPendingPackets = 3;
constexpr int64_t kStep = 1500000; // microseconds

int64_t s_now = 0;
uint32_t s_listNumber = 0;

int64_t FuzzClock()
{
    return s_now;
}

void PutU32(std::vector<uint8_t>* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void ReceivePendingList(int senderPort)
{
    std::vector<uint8_t> list = {0, 0, 0, 0, kRelyKindAcks, 0, 0, 0};
    PutU32(&list, 0x70000000u + ++s_listNumber);
    for (const RelyPacket& packet : Rely_PendingPackets())
        PutU32(&list, static_cast<uint32_t>(packet.number));
    const uint32_t check = Crc32_Buffer(list.data() + 4, static_cast<int64_t>(list.size()) - 4);
    for (int i = 0; i < 4; ++i)
        list[static_cast<size_t>(i)] = static_cast<uint8_t>(check >> (8 * i));
    int payloadLength = 0;
    Rely_ReceivePacket(kRow, list.data(), static_cast<int>(list.size()), kSender, senderPort, &payloadLength);
}

void ReceiveRecords(const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at + 2 <= size)
    {
        const uint8_t control = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        if (control & 2)
        {
            s_now += kStep;
            Rely_Pump();
        }
        if (control & 4)
            ReceivePendingList(kSenderPort + (control & 1));
        // A copy of exactly the datagram's length, so that a read past it
        // is a sanitizer report.
        const std::vector<uint8_t> datagram(data + at, data + at + length);
        int payloadLength = 0;
        Rely_ReceivePacket(kRow, datagram.data(), static_cast<int>(length), kSender, kSenderPort + (control & 1),
                           &payloadLength);
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rely_SetClock(FuzzClock);
    s_now = 0;
    s_listNumber = 0;
    const uint8_t payload[4] = {1, 2, 3, 4};
    // The row holds no socket: sends fail, the packets are kept.
    for (int i = 0; i < kPendingPackets; ++i)
        Rely_SendReliable(kRow, kSender, kSenderPort, payload, i);
    ReceiveRecords(data, size);
    Rely_FreeAll();
    Rely_SetClock(nullptr);
    return 0;
}
