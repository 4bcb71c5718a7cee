// Reliable UDP: framed datagrams of a socket with reliable delivery on carry
// a check word, a kind and a packet number; the sender keeps each packet and
// sends it again until the receiver acknowledges its number, and the receiver
// drops duplicates and sends lists of the numbers it received.
//
// Packet (little-endian): u32 check (CRC-32 register of bytes 4 to the end),
// u8 kind (0 plain, 1 reliable, 2 acknowledgement list), 3 zero bytes, u32
// number (kinds 1 and 2), then the payload (from offset 8 for kind 0, 12
// otherwise). Main thread only, under "SocketMutex".
#pragma once

#include <cstdint>

constexpr uint8_t kRelyKindPlain = 0;
constexpr uint8_t kRelyKindReliable = 1;
constexpr uint8_t kRelyKindAcks = 2;
constexpr int kRelyPlainHeaderSize = 8;
constexpr int kRelyHeaderSize = 12;
constexpr int kRelyRingSize = 255;
constexpr int kRelyNoPayloadResult = -4;

int Rely_SendReliable(int row, const char* address, int port, const uint8_t* data, int length);
int Rely_SendAcks(int row, const char* address, int port, int32_t idBuffer);
int Rely_SendRaw(int row, const char* address, int port, int32_t buffer, int length);
// The payload of a received packet (inside `data`) and its length, or null.
const uint8_t* Rely_ReceivePacket(int row, const uint8_t* data, int length, const char* sender, int senderPort,
                                  int* payloadLength);
bool Rely_RecordReceived(int row, const char* sender, int senderPort, uint32_t number);
void Rely_Pump();
// "resend_time" (up to 30 s) and "ack_send_time" (up to 10 s), any case.
void Rely_SetOption(const char* name, const char* value);
// Forgets a freed row: its pending packets (freed, never resent from a
// socket that takes the row later) and the peers it received from.
void Rely_ForgetRow(int row);
// Frees every pending packet and peer (shutdown, tests).
void Rely_FreeAll();

// The clock of send and acknowledgement times, microseconds: Timing_Time
// unless set (null puts it back). Tests step it.
using RelyClock = int64_t (*)();
void Rely_SetClock(RelyClock clock);

// interface settled
