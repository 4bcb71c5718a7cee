// What the two halves of the WebSocket client (the handshake and the frames)
// share.
#pragma once

#include "Files/Networking/WebSocketClient.h"

// The most one read of the client takes from its stream.
constexpr int kWebSocketClientReadSize = 64 * 1024;

// Reads up to `size` bytes from the stream behind the bytes received so far
// (the array grows first); the stream's result, added to the count when
// positive.
int WebSocketClient_ReadMore(RawWebSocketClient& client, int size);

// Takes the first `count` received bytes, keeping the rest in order.
void WebSocketClient_DropReceived(RawWebSocketClient& client, int64_t count);
