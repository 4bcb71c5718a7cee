// Reading a WebSocket upgrade request line by line and writing its answer.
// No reader goes past the bytes it was given. Header names are compared
// without case, as HTTP has them; values as they stand.
#include "Files/Networking/WebSocketUpgrade.h"

#include "Files/Networking/WebSocketFrame.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace
{
constexpr char kRequestMethod[] = "GET";
constexpr int kRequestMethodSize = 3;
constexpr int kValueOffset = 2; // the colon and one blank
constexpr char kAnswerHead[] = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: ";
constexpr char kAnswerTail[] = "\r\n\r\n";
constexpr char kBadRequestAnswer[] = "HTTP/1.1 400 Bad Request\r\nSec-WebSocket-Version: 13\r\n"
                                     "Content-Length: 0\r\n\r\n";
constexpr char kProtocolVersion[] = "13";
constexpr char kNoKey[] = "'Sec-WebSocket-Key' was not sent";
constexpr char kEmptyKey[] = "'Sec-WebSocket-Key' is empty";
constexpr char kNoVersion[] = "'Sec-WebSocket-Version' was not sent";
constexpr char kWrongVersion[] = "'Sec-WebSocket-Version' is not 13";
// The refusals answered with 400 and the version this server speaks.
constexpr const char* kBadRequests[] = {kNoKey, kEmptyKey, kNoVersion, kWrongVersion};

struct Line
{
    int start;
    int end;  // before the line end
    int next; // after the line end
};

// The line starting at `start`; one without a line end runs to `length`.
Line LineAt(const uint8_t* data, int length, int start)
{
    const uint8_t* found = static_cast<const uint8_t*>(std::memchr(data + start, '\n', length - start));
    if (found == nullptr)
        return {start, length, length};
    int end = static_cast<int>(found - data);
    const int next = end + 1;
    if (end > start && data[end - 1] == '\r')
        --end;
    return {start, end, next};
}

struct UpgradeHeaders
{
    bool upgrade = false;
    bool connection = false;
    bool key = false;
    bool version = false;
    bool versionKnown = false; // the version is 13
};

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One header line; the failure reason of a header that refuses the upgrade.
const char* ReadHeader(std::string_view name, std::string_view value, UpgradeHeaders* seen, std::string* key)
{
    if (SameName(name, "Upgrade"))
    {
        if (value.substr(0, 9) != "websocket")
            return "'Upgrade' is not 'websocket'";
        seen->upgrade = true;
    }
    else if (SameName(name, "Connection"))
    {
        if (value.find("Upgrade") == std::string_view::npos)
            return "'Connection' does not contain 'Upgrade'";
        seen->connection = true;
    }
    else if (SameName(name, "Sec-WebSocket-Key"))
    {
        key->assign(value);
        seen->key = true;
    }
    else if (SameName(name, "Sec-WebSocket-Version"))
    {
        seen->version = true;
        seen->versionKnown = TrimBlanks(value) == kProtocolVersion;
    }
    return nullptr;
}
} // namespace

int WebSocket_FindRequestEnd(const uint8_t* data, int length)
{
    if (data == nullptr)
        return -1;
    for (int start = 0; start < length;)
    {
        const Line line = LineAt(data, length, start);
        if (line.next == length && (length == 0 || data[length - 1] != '\n'))
            return -1; // the last line has not ended yet
        if (line.end == line.start)
            return line.next;
        start = line.next;
    }
    return -1;
}

bool WebSocket_StartsLikeRequest(const uint8_t* data, int length)
{
    const int compared = std::min(length, kRequestMethodSize);
    return data != nullptr && std::memcmp(data, kRequestMethod, static_cast<size_t>(std::max(compared, 0))) == 0;
}

const char* WebSocket_ParseUpgrade(const uint8_t* data, int length, std::string* key)
{
    UpgradeHeaders seen;
    const char* text = reinterpret_cast<const char*>(data);
    for (int start = 0; data != nullptr && start < length;)
    {
        const Line line = LineAt(data, length, start);
        start = line.next;
        const std::string_view content(text + line.start, static_cast<size_t>(line.end - line.start));
        const size_t colon = content.find(':');
        if (colon == std::string_view::npos)
            continue;
        // A line that ends at its colon has an empty value, never one
        // taken from the next line.
        const size_t valueStart = std::min(colon + kValueOffset, content.size());
        const char* reason = ReadHeader(content.substr(0, colon), content.substr(valueStart), &seen, key);
        if (reason != nullptr)
            return reason;
    }
    if (!seen.key)
        return kNoKey;
    if (key->empty())
        return kEmptyKey;
    if (!seen.connection)
        return "'Connection' was not sent";
    if (!seen.upgrade)
        return "'Upgrade' was not sent";
    if (!seen.version)
        return kNoVersion;
    if (!seen.versionKnown)
        return kWrongVersion;
    return nullptr;
}

bool WebSocket_RefusalIsBadRequest(const char* reason)
{
    for (const char* each : kBadRequests)
        if (reason != nullptr && std::strcmp(reason, each) == 0)
            return true;
    return false;
}

std::string WebSocket_BadRequestAnswer()
{
    return kBadRequestAnswer;
}

std::string WebSocket_UpgradeAnswer(const std::string& key)
{
    char accept[kWebSocketAcceptKeySize] = {};
    WebSocket_AcceptKey(key.data(), static_cast<int>(key.size()), accept);
    return std::string(kAnswerHead) + accept + kAnswerTail;
}
