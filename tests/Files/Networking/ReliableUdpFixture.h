// Shared helpers of the reliable-UDP tests: packets built by hand, a stepped
// clock, the layer's pending packets read back, and UDP rows bound to
// loopback ports whose datagrams the test reads itself. Nothing here runs the
// per-frame update: the tests drive Rely_ReceivePacket and Rely_Pump directly.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Buffer/BufferManager.h"
#include "Files/IO/AsyncTestSupport.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/ReliableUdpState.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Support/Checksum.h"
#include "support/CapturingConsole.h"

using RelyBytes = std::vector<uint8_t>;

constexpr int64_t kRelyTestSecond = 1000000;

inline RelyBytes RelyTest_Text(const std::string& text)
{
    return RelyBytes(text.begin(), text.end());
}

inline void RelyTest_PutU32(RelyBytes* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes->push_back(uint8_t(value >> (8 * i)));
}

inline uint32_t RelyTest_U32(const RelyBytes& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// Writes the check word of a packet (bytes 4 to the end).
inline void RelyTest_Seal(RelyBytes* packet)
{
    const uint32_t check = Crc32_Buffer(packet->data() + 4, int64_t(packet->size()) - 4);
    for (int i = 0; i < 4; ++i)
        (*packet)[size_t(i)] = uint8_t(check >> (8 * i));
}

// A packet with a good check: kind 0 has an 8-byte header, others 12.
inline RelyBytes RelyTest_Packet(uint8_t kind, uint32_t number, const RelyBytes& payload)
{
    RelyBytes packet = {0, 0, 0, 0, kind, 0, 0, 0};
    if (kind != kRelyKindPlain)
        RelyTest_PutU32(&packet, number);
    packet.insert(packet.end(), payload.begin(), payload.end());
    RelyTest_Seal(&packet);
    return packet;
}

inline RelyBytes RelyTest_AckList(uint32_t number, const std::vector<uint32_t>& ids)
{
    RelyBytes payload;
    for (uint32_t id : ids)
        RelyTest_PutU32(&payload, id);
    return RelyTest_Packet(kRelyKindAcks, number, payload);
}

// The bytes of an engine buffer (its whole size).
inline RelyBytes RelyTest_BufferBytes(int32_t id)
{
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        return {};
    return RelyBytes(buffer->m_pData, buffer->m_pData + buffer->m_Size);
}

inline int64_t& RelyTest_Now()
{
    static int64_t now = 0;
    return now;
}

inline int64_t RelyTest_Clock()
{
    return RelyTest_Now();
}

// A UDP row as the creating built-ins make it (its row noted, a receive
// buffer), bound to a loopback port the OS picked (*port); -1 on failure.
inline int RelyTest_OpenUdpRow(int* port, bool reliable)
{
    NetworkLock lock;
    const int row = Network_AllocRow();
    if (row < 0)
        return -1;
    auto* socket = new zkSocket(eSocketType_udp);
    socket->m_row = row;
    socket->m_receive.Reserve(kSocketReceiveSize);
    socket->m_reliableUdp = reliable;
    Network_Slots()[row].socket = socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socket->CreateSocket() < 0 || socket->Bind(address) != 0 ||
        getsockname(socket->m_osHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return row;
}

// A received packet as the layer answered it.
struct RelyReceipt
{
    bool delivered = false;
    RelyBytes payload;
};

class ReliableUdpTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        Network_FreeAll();
        Rely_FreeAll();
        RelyTest_Now() = 100 * kRelyTestSecond;
        Rely_SetClock(RelyTest_Clock);
    }
    void TearDown() override
    {
        Rely_FreeAll();
        Network_FreeAll();
        Rely_SetClock(nullptr);
        Rely_SetOption("resend_time", "3");
        Rely_SetOption("ack_send_time", "1");
        g_pConsole = m_savedConsole;
    }

    static void Advance(double seconds) { RelyTest_Now() += int64_t(seconds * double(kRelyTestSecond)); }

    static RelyReceipt Receive(int row, const RelyBytes& packet, const char* sender, int port)
    {
        RelyReceipt receipt;
        int length = -1;
        const uint8_t* payload = Rely_ReceivePacket(row, packet.data(), int(packet.size()), sender, port, &length);
        receipt.delivered = payload != nullptr;
        if (payload != nullptr)
        {
            EXPECT_GE(payload, packet.data());
            EXPECT_LE(payload + length, packet.data() + packet.size());
            receipt.payload.assign(payload, payload + length);
        }
        else
            EXPECT_EQ(length, 0);
        return receipt;
    }

    static std::vector<const RelyPacket*> Pending()
    {
        std::vector<const RelyPacket*> packets;
        for (const RelyPacket& packet : Rely_PendingPackets())
            packets.push_back(&packet);
        return packets;
    }
    static bool IsPending(int32_t number)
    {
        for (const RelyPacket& packet : Rely_PendingPackets())
            if (packet.number == number)
                return true;
        return false;
    }
    // Pending acknowledgement lists (kind 2), oldest first.
    static std::vector<RelyBytes> PendingLists()
    {
        std::vector<RelyBytes> lists;
        for (const RelyPacket& packet : Rely_PendingPackets())
        {
            RelyBytes bytes = RelyTest_BufferBytes(packet.buffer);
            if (bytes.size() >= 12 && bytes[4] == kRelyKindAcks)
                lists.push_back(bytes);
        }
        return lists;
    }
    static std::vector<uint32_t> ListedNumbers(const RelyBytes& list)
    {
        std::vector<uint32_t> numbers;
        for (size_t offset = 12; offset + 4 <= list.size(); offset += 4)
            numbers.push_back(RelyTest_U32(list, offset));
        return numbers;
    }

    static int OpenUdpRow(int* port) { return RelyTest_OpenUdpRow(port, false); }

    // The next datagram waiting at the row's socket (loopback sends arrive
    // before sendto returns, so nothing waiting means nothing was sent);
    // false when none waits.
    static bool NextDatagram(int row, RelyBytes* bytes, std::string* sender = nullptr, int* senderPort = nullptr)
    {
        zkSocket* socket = Network_RowSocket(row);
        if (socket == nullptr)
            return false;
        pollfd waiting{socket->m_osHandle, POLLIN, 0};
        if (poll(&waiting, 1, 0) != 1)
            return false;
        RelyBytes buffer(65536);
        char text[kSocketAddressTextSize] = {};
        int port = 0;
        const int received = socket->RecvFrom(buffer.data(), int(buffer.size()), text, &port);
        if (received < 0)
            return false;
        buffer.resize(size_t(received));
        *bytes = buffer;
        if (sender != nullptr)
            *sender = text;
        if (senderPort != nullptr)
            *senderPort = port;
        return true;
    }
    static std::vector<RelyBytes> Drain(int row)
    {
        std::vector<RelyBytes> datagrams;
        for (RelyBytes bytes; NextDatagram(row, &bytes);)
            datagrams.push_back(bytes);
        return datagrams;
    }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};
