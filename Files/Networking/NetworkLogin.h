// The connection handshake's texts and login words, shared by the server side
// and the client side. The four signature words are fixed for every server
// and client of this system; they prove that the peer speaks the protocol.
#pragma once

#include <cstdint>

// The identification a framed server sends to each new client: 17 characters
// and a terminating zero byte.
constexpr char kNetworkIdentification[] = "VL:Kestio-Connect";
constexpr int kNetworkIdentificationSize = 18;
// The refusal sent before a refused client is closed: the characters only.
constexpr char kNetworkRefusal[] = "VL:BYE";
constexpr int kNetworkRefusalSize = 6;

// The client's login: signature 1, signature 2, the size 16, a free word.
constexpr uint32_t kNetworkLoginSignature1 = 0x5A4B4C31u;
constexpr uint32_t kNetworkLoginSignature2 = 0x0F1E2D3Cu;
constexpr uint32_t kNetworkLoginSize = 16;
constexpr uint32_t kNetworkLoginWord3 = 0;
// The server's answer to a good login: signature 1, signature 2, the size 12.
constexpr uint32_t kNetworkAnswerSignature1 = 0x5A4B4C32u;
constexpr uint32_t kNetworkAnswerSignature2 = 0xC3D2E1F0u;
constexpr uint32_t kNetworkAnswerSize = 12;

// interface settled
