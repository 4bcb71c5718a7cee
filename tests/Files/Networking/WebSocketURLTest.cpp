// WebSocket URLs: scheme, host, port and path, good and bad.
#include <gtest/gtest.h>

#include "Files/Networking/WebSocketClient.h"

#include <string>

namespace
{
// One row holds the two arguments of ParseURL and the outcome expected. When good is false the
// test reads only text and defaultSecure, so the last four fields are fillers.
struct UrlCase
{
    const char* text;
    bool defaultSecure;
    bool good;
    int secure;
    const char* host;
    // A URL that names no port expects 80 when secure is 0 and 443 when it is 1.
    int port;
    const char* path;
};

// The port rows pin both ends of the range: 0 and 65535 pass, 65536 fails, and 00081 reads as 81.
// A query straight after the port, as in 80?q, is rejected, while /x?q stays whole in the path.
const UrlCase kUrlCases[] = {
    // Good URLs.
    {"ws://example.test", false, true, 0, "example.test", 80, "/"},
    {"wss://example.test/chat/room?id=7&x=y", false, true, 1, "example.test", 443, "/chat/room?id=7&x=y"},
    {"ws://127.0.0.1:8080/a", false, true, 0, "127.0.0.1", 8080, "/a"},
    {"wss://host:65535", false, true, 1, "host", 65535, "/"},
    {"ws://host:0/", false, true, 0, "host", 0, "/"},
    {"ws:///host/p", false, true, 0, "host", 80, "/p"}, // slashes after the scheme are skipped
    {"ws://host/", false, true, 0, "host", 80, "/"},
    {"localhost", false, true, 0, "localhost", 80, "/"},
    {"localhost", true, true, 1, "localhost", 443, "/"}, // no scheme on a secure socket
    {"localhost:9000/x?q", true, true, 1, "localhost", 9000, "/x?q"},
    {"ws://h:00081", false, true, 0, "h", 81, "/"},
    // A scheme wins over the default.
    {"ws://host", true, true, 0, "host", 80, "/"},
    // Bad URLs.
    {"http://host", false, false, 0, "", 0, ""},
    {"WS://host", false, false, 0, "", 0, ""},
    {"://host", false, false, 0, "", 0, ""},
    {"ws://", false, false, 0, "", 0, ""},
    {"ws:///", false, false, 0, "", 0, ""},
    {"ws://:80/", false, false, 0, "", 0, ""},
    {"", false, false, 0, "", 0, ""},
    {"ws://host:", false, false, 0, "", 0, ""},
    {"ws://host:/p", false, false, 0, "", 0, ""},
    {"ws://host:x1", false, false, 0, "", 0, ""},
    {"ws://host:65536", false, false, 0, "", 0, ""},
    {"ws://host:99999999999999999999", false, false, 0, "", 0, ""},
    {"ws://host:80x", false, false, 0, "", 0, ""},
    {"ws://host:80?q", false, false, 0, "", 0, ""},
};

TEST(WebSocketURL, CasesOfTheTable)
{
    for (const UrlCase& c : kUrlCases)
    {
        // Names the row in any failure below, since all rows share the same assertions.
        SCOPED_TRACE(std::string("url '") + c.text + "' default secure " + (c.defaultSecure ? "1" : "0"));
        if (!c.good)
        {
            try
            {
                RawWebSocketClient::ParseURL(c.text, c.defaultSecure);
                // Reached only when ParseURL returned without throwing; the failure is recorded
                // and the loop goes on to the next row.
                ADD_FAILURE() << "accepted";
            }
            catch (const WebSocketURLError& error)
            {
                // The message must quote the input unchanged, even when it is empty.
                EXPECT_EQ(std::string("Invalid WebSocket URL '") + c.text + "'", error.what());
            }
            continue;
        }
        const WebSocketURL url = RawWebSocketClient::ParseURL(c.text, c.defaultSecure);
        EXPECT_EQ(c.secure, url.secure);
        EXPECT_EQ(c.host, url.host);
        EXPECT_EQ(c.port, url.port);
        EXPECT_EQ(c.path, url.path);
    }
}

TEST(WebSocketURL, NullTextIsRejected)
{
    // Null has its own test because the table loop builds strings from text, which a null pointer
    // would break.
    EXPECT_THROW(RawWebSocketClient::ParseURL(nullptr, false), WebSocketURLError);
}
} // namespace
