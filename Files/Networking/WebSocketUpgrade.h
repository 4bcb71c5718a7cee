// The server's reading of a WebSocket upgrade request (an HTTP GET with the
// Upgrade, Connection, Sec-WebSocket-Key and Sec-WebSocket-Version headers)
// and its answers.
#pragma once

#include <cstdint>
#include <string>

// Where the request's header block ends: the offset just past its blank line
// (a line ends at CR LF or at a lone LF), or -1 when the blank line has not
// arrived within `length` bytes.
int WebSocket_FindRequestEnd(const uint8_t* data, int length);

// True while the bytes can still be the start of a GET request (fewer than
// three bytes that agree with "GET", or "GET" itself).
bool WebSocket_StartsLikeRequest(const uint8_t* data, int length);

// Reads the header lines of a whole request (`length` bytes, up to and
// including its blank line; header names in any case). Null when the
// request asks for the upgrade with a key and version 13, and then `key`
// holds the Sec-WebSocket-Key text; otherwise the failure reason.
const char* WebSocket_ParseUpgrade(const uint8_t* data, int length, std::string* key);

// True for the refusals answered with WebSocket_BadRequestAnswer: a key
// missing or empty, a version missing or other than 13.
bool WebSocket_RefusalIsBadRequest(const char* reason);

// "HTTP/1.1 400 Bad Request" with the version this server speaks
// (Sec-WebSocket-Version: 13).
std::string WebSocket_BadRequestAnswer();

// The 101 answer with the accept key of `key`.
std::string WebSocket_UpgradeAnswer(const std::string& key);
