// Parsing a WebSocket URL: [ws:// | wss://] host [: port] [/ path-and-query].
#include "Files/Networking/WebSocketClient.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{
constexpr uint16_t kWebSocketPlainPort = 80;
constexpr uint16_t kWebSocketSecurePort = 443;
constexpr uint32_t kWebSocketLargestPort = 65535;

[[noreturn]] void Reject(const char* text)
{
    // A null text is shown as an empty one, because appending a null pointer to a std::string is
    // undefined.
    throw WebSocketURLError(std::string("Invalid WebSocket URL '") + (text != nullptr ? text : "") + "'");
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits at `at` as a port; rejects no digits and values above 65535.
uint16_t ParsePort(std::string_view url, size_t* at, const char* text)
{
    uint32_t port = 0;
    const size_t first = *at;
    while (*at < url.size() && IsDigit(url[*at]))
    {
        port = port * 10 + static_cast<uint32_t>(url[*at] - '0');
        // Checked after each digit, so port is at most 65535 before the next multiplication; 65535
        // * 10 + 9 fits easily in 32 bits and a long run of digits cannot wrap round.
        if (port > kWebSocketLargestPort)
            Reject(text);
        ++*at;
    }
    if (*at == first)
        Reject(text);
    return static_cast<uint16_t>(port);
}
} // namespace

WebSocketURL RawWebSocketClient::ParseURL(const char* text, bool defaultSecure)
{
    if (text == nullptr)
        Reject(text);
    const std::string_view url(text);
    WebSocketURL parsed;
    size_t at = 0;
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos)
    {
        const std::string_view name = url.substr(0, scheme);
        if (name != "ws" && name != "wss")
            Reject(text);
        parsed.secure = name == "wss" ? 1 : 0;
        at = scheme + 3;
        while (at < url.size() && url[at] == '/')
            ++at;
    }
    else
        parsed.secure = defaultSecure ? 1 : 0;

    const size_t hostEnd = std::min(url.find_first_of(":/", at), url.size());
    if (hostEnd == at)
        Reject(text);
    parsed.host = std::string(url.substr(at, hostEnd - at));
    at = hostEnd;

    if (at < url.size() && url[at] == ':')
    {
        ++at;
        // Moves at past the digits, so the path check below starts at whatever follows the port;
        // "host:80x" is rejected there at the 'x'.
        parsed.port = ParsePort(url, &at, text);
    }
    else
        parsed.port = parsed.secure != 0 ? kWebSocketSecurePort : kWebSocketPlainPort;

    if (at == url.size())
        parsed.path = "/";
    else if (url[at] == '/')
        parsed.path = std::string(url.substr(at));
    else
        Reject(text);
    return parsed;
}
