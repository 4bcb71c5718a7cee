// Writes the seed corpus of the reliable-UDP fuzz target: runs of datagrams
// that between them hold every kind (plain, reliable, lists, unknown), bad
// checks, repeats, short packets, lists with a partial number, lists of the
// pending packets, pumps, a ring filled by one sender, and a peer left silent
// long enough to be forgotten while a flood of bad checks is counted.
// Usage: reliable_udp_make_corpus <directory>.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Files/Support/Checksum.h"
#include "tools/fuzz/CorpusFile.h"

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kOtherSender = 1;
constexpr uint8_t kPumpFirst = 2;
constexpr uint8_t kListPendingFirst = 4;
constexpr int kRingSize = 255;
// Pumps of the target (1.5 s of its clock each) past the peers' silence.
constexpr int kPumpsPastSilence = 41;
constexpr int kBadFlood = 20;

void PutU32(Bytes* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Seal(Bytes* packet, bool goodCheck = true)
{
    uint32_t check = Crc32_Buffer(packet->data() + 4, static_cast<int64_t>(packet->size()) - 4);
    if (!goodCheck)
        check ^= 1;
    for (int i = 0; i < 4; ++i)
        (*packet)[static_cast<size_t>(i)] = static_cast<uint8_t>(check >> (8 * i));
}

Bytes Packet(uint8_t kind, uint32_t number, const Bytes& payload, bool goodCheck = true)
{
    Bytes packet = {0, 0, 0, 0, kind, 0, 0, 0};
    if (kind != 0)
        PutU32(&packet, number);
    packet.insert(packet.end(), payload.begin(), payload.end());
    Seal(&packet, goodCheck);
    return packet;
}

Bytes List(uint32_t number, const std::vector<uint32_t>& ids, int cut = 0)
{
    Bytes payload;
    for (uint32_t id : ids)
        PutU32(&payload, id);
    payload.resize(payload.size() - static_cast<size_t>(cut));
    return Packet(2, number, payload);
}

void Record(Bytes* input, uint8_t control, const Bytes& datagram)
{
    input->push_back(control);
    input->push_back(static_cast<uint8_t>(datagram.size()));
    input->insert(input->end(), datagram.begin(), datagram.end());
}

std::vector<std::pair<std::string, Bytes>> Seeds()
{
    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    std::vector<std::pair<std::string, Bytes>> seeds;
    Bytes plain;
    Record(&plain, 0, Packet(0, 0, hello));
    Record(&plain, kOtherSender, Packet(0, 0, {}));
    seeds.emplace_back("plain.bin", plain);

    Bytes repeats;
    Record(&repeats, 0, Packet(1, 5, hello));
    Record(&repeats, 0, Packet(1, 5, hello));
    Record(&repeats, kOtherSender, Packet(1, 5, hello));
    Record(&repeats, kPumpFirst, Packet(1, 6, {}));
    Record(&repeats, kPumpFirst, Packet(1, 7, {}));
    seeds.emplace_back("reliable-repeats.bin", repeats);

    Bytes lists;
    Record(&lists, kListPendingFirst | kOtherSender, List(9, {}));
    Record(&lists, kListPendingFirst, List(10, {1, 2, 3}, 3));
    Record(&lists, 0, List(10, {1}));
    Record(&lists, kPumpFirst, List(11, {}));
    Record(&lists, kPumpFirst, List(12, {4}));
    seeds.emplace_back("lists.bin", lists);

    Bytes malformed;
    Record(&malformed, 0, Packet(1, 20, hello, false));
    Record(&malformed, 0, Packet(3, 21, hello));
    Record(&malformed, 0, Packet(0, 0, {}, false));
    for (uint8_t kind : {1, 2})
    {
        // Sealed again once cut: the check holds, the header is short.
        Bytes shortPacket = Packet(kind, 22, {});
        shortPacket.resize(10);
        Seal(&shortPacket);
        Record(&malformed, 0, shortPacket);
    }
    Record(&malformed, 0, Bytes{1, 2, 3});
    Record(&malformed, 0, Bytes{});
    seeds.emplace_back("malformed.bin", malformed);

    Bytes ring;
    for (uint32_t number = 100; number < 100 + kRingSize + 2; ++number)
        Record(&ring, 0, Packet(1, number, {}));
    Record(&ring, kPumpFirst, Packet(1, 150, {}));
    seeds.emplace_back("full-ring.bin", ring);

    // The first sender goes quiet while the other keeps sending: the first
    // is forgotten, so its old number is new again; the bad checks between
    // are counted, and the pump writes their count.
    Bytes silent;
    Record(&silent, 0, Packet(1, 30, hello));
    for (int i = 0; i < kBadFlood; ++i)
        Record(&silent, kOtherSender, Packet(1, 31, hello, false));
    for (uint32_t step = 0; step < kPumpsPastSilence; ++step)
        Record(&silent, kPumpFirst | kOtherSender, Packet(1, 40 + step, {}));
    Record(&silent, 0, Packet(1, 30, hello));
    seeds.emplace_back("silent-peer.bin", silent);
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: reliable_udp_make_corpus <directory>\n");
        return 2;
    }
    for (const auto& [name, input] : Seeds())
        if (!FuzzCorpus_WriteFile(std::string(argv[1]) + "/" + name, input))
        {
            fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    return 0;
}
