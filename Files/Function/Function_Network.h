// The network built-ins: sockets, servers, connects, sends, name resolution
// and the two settings calls. Scripts name a socket or a server by its row of
// the socket table (0 to 63). Every handler holds "SocketMutex" for its whole
// body. Creation and connects live in Function_Network.cpp, the sends and
// settings in Function_NetworkSend.cpp; the one registration table is in
// Function_Network.cpp.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class IBuffer;
class zkSocket;

#define ZK_NETWORK_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_NETWORK_HANDLER(F_NetworkCreateSocket);
ZK_NETWORK_HANDLER(F_NetworkCreateSocketExt);
ZK_NETWORK_HANDLER(F_NetworkCreateServer);
ZK_NETWORK_HANDLER(F_NetworkCreateServerRaw);
ZK_NETWORK_HANDLER(F_NetworkConnect);
ZK_NETWORK_HANDLER(F_NetworkConnectRaw);
ZK_NETWORK_HANDLER(F_NetworkConnectAsync);
ZK_NETWORK_HANDLER(F_NetworkConnectRawAsync);
// Function_NetworkSend.cpp
ZK_NETWORK_HANDLER(F_NetworkSendPacket);
ZK_NETWORK_HANDLER(F_NetworkSendRaw);
ZK_NETWORK_HANDLER(F_NetworkSendBroadcast);
ZK_NETWORK_HANDLER(F_NetworkSendUdp);
ZK_NETWORK_HANDLER(F_NetworkSendUdpRaw);
ZK_NETWORK_HANDLER(F_NetworkResolve);
ZK_NETWORK_HANDLER(F_NetworkDestroy);
ZK_NETWORK_HANDLER(F_NetworkSetTimeout);
ZK_NETWORK_HANDLER(F_NetworkSetConfig);

#undef ZK_NETWORK_HANDLER

// The result of a send or create that did not happen.
constexpr double kNetworkFailed = -1.0;

// network_send_raw's options.
constexpr int32_t kNetworkSendBinary = 1;
constexpr int32_t kNetworkSendText = 2;

// network_set_config's options.
constexpr int32_t kNetworkConfigConnectTimeout = 0;
constexpr int32_t kNetworkConfigAsyncConnect = 1;
constexpr int32_t kNetworkConfigReliableOn = 2;
constexpr int32_t kNetworkConfigReliableOff = 3;
constexpr int32_t kNetworkConfigClearLinger = 4;

// One datagram to host:port from the row's socket (or its server's listening
// socket) with the first `size` bytes of the buffer (cut to the buffer's
// size). Framed sends of a socket with reliable UDP on go through the
// reliable layer. -1 for an invalid row, a missing buffer, a negative size or
// a server without a listening socket; otherwise the send's result.
int Network_SendUDP(int row, const char* host, int port, int32_t bufferId, int size, bool framed);

// Shutdown: frees every row of the socket table, then every pending
// reliable packet and peer.
void Network_Shutdown();

// Shared by the two files of the family.
// The result becomes the real x.
void NetworkBuiltin_SetReal(RValue& result, double x);
// The socket of a valid row (a row's socket, or its server's listening
// socket), or null.
zkSocket* NetworkBuiltin_RowSocket(int32_t row);
// The bytes a send takes from `buffer`: the first `size` bytes, cut to the
// buffer's size. False (nothing to send) for a missing buffer or a negative
// size.
bool NetworkBuiltin_SendBytes(IBuffer* buffer, int32_t size, const uint8_t** data, int* length);

// interface settled
