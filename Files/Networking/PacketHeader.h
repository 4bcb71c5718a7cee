// Reading the headers of the engine's framed messages and of the debugger's
// packets. Both are three little-endian words; a header is "known" only when
// its length word is possible and within the largest message
// (Network_MaxMessage), so a parser never trusts a length it cannot hold.
#pragma once

#include <cstdint>

enum class PacketHeaderKind
{
    None,       // no known magic: the bytes carry no header
    Framed,     // 0xDEADC0DE, 12, payload length
    Debugger,   // 0xBE11C0DE, 44, total length
    Impossible, // a known magic whose total is below the header's own 12 bytes
    OverLimit,  // a known magic announcing a payload above Network_MaxMessage
};

struct PacketHeaderInfo
{
    PacketHeaderKind kind;
    int64_t total; // header included; meaningful for Framed and Debugger
};

// The three words of the 12 bytes at `data`, classified.
PacketHeaderInfo PacketHeader_Read(const uint8_t* data);

// True when the `count` bytes (1 to 11) can begin a header: they match the
// start of either magic followed by its second word.
bool PacketHeader_IsPrefix(const uint8_t* data, int count);

// The bytes of a delivered message a script receives: past the header when
// the message starts with a framed header whose payload the message holds
// (the payload is then the header's length, whatever follows it); otherwise
// the whole message.
void PacketHeader_Payload(const uint8_t* data, int length, const uint8_t** payload, int* payloadLength);
