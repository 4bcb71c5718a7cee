// The debugger link's tests: a fixture that starts the debugger server in
// the test process (loopback, a token in the environment, the networking
// layer's hooks installed, the console captured, the token deadline on a
// clock of the test's own that stands still unless the test moves it) and
// loopback clients that the test drives while the server is served by
// Debugger_Tick.
#pragma once

#include <gtest/gtest.h>

#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/DebuggerInternal.h"
#include "Files/Networking/ServerTestSupport.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "support/CapturingConsole.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

constexpr const char* kLinkTestToken = "0123456789abcdef-link-test";

// A port nothing listens on right now (the OS's pick), for Debugger_Start,
// which tries the next ones as well when it is taken meanwhile.
inline int LinkTest_FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A debugger request: magic, 44, total length, command, then the body.
inline std::vector<uint8_t> LinkTest_Request(uint32_t command, const std::vector<uint8_t>& body = {})
{
    std::vector<uint8_t> bytes =
        ServerTest_Words({kDebugPacketMagic, kDebugPacketHeaderWord, static_cast<uint32_t>(16 + body.size()), command});
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Command 22's body: u32 n (the NUL counted), the text and its NUL.
inline std::vector<uint8_t> LinkTest_TokenBody(const std::string& token)
{
    std::vector<uint8_t> body = ServerTest_Words({static_cast<uint32_t>(token.size() + 1)});
    body.insert(body.end(), token.begin(), token.end());
    body.push_back(0);
    return body;
}

inline std::vector<uint8_t> LinkTest_Concat(std::vector<uint8_t> first, const std::vector<uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The ping's reply: magic, 16, 15, no data.
inline std::vector<uint8_t> LinkTest_PingReply()
{
    return ServerTest_Words({kDebugPacketMagic, 16, 15, 0xFFFFFFFFu});
}

class DebuggerLinkTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        setenv(kDebuggerTokenVariable, kLinkTestToken, 1);
        Wire_NetworkDebuggerHooks();
        Wire_InputQueryServices();
        Now() = 0;
        Network_SetClock([] { return Now(); });
    }

    void TearDown() override
    {
        Debugger_DestroyInterface();
        Network_SetClock(nullptr);
        Network_SetDebuggerHooks(NetworkDebuggerHooks{});
        unsetenv(kDebuggerTokenVariable);
        g_pConsole = m_oldConsole;
    }

    // The network's clock in these tests, µs.
    static int64_t& Now()
    {
        static int64_t now = 0;
        return now;
    }

    // Starts the server; its port, or -1.
    int StartServer(bool wait = false)
    {
        if (!Debugger_Start(LinkTest_FreePort(), wait) || Debugger_Server() == nullptr)
            return -1;
        return Debugger_Server()->m_pListen->m_port;
    }

    static void Serve() { Debugger_Tick(); }

    // A client through the engine's login.
    void LogIn(LoopbackClient& client)
    {
        ASSERT_TRUE(client.Connected());
        ServerTest_LogIn(client, Serve);
    }

    // A client through the login and a good token.
    void Authenticate(LoopbackClient& client)
    {
        LogIn(client);
        ASSERT_TRUE(client.Send(LinkTest_Request(kDebugCmdToken, LinkTest_TokenBody(kLinkTestToken))));
        ASSERT_TRUE(ServeUntil([] { return Debugger_IsConnected(); })) << m_console.text;
    }

    // Serves until the condition holds; the bound only keeps a broken
    // server from hanging the test.
    template <typename Condition> static bool ServeUntil(Condition condition)
    {
        for (int pass = 0; pass < kMaxPasses && !condition(); ++pass)
        {
            Serve();
            usleep(kPassSleepUs);
        }
        return condition();
    }

    static constexpr int kMaxPasses = 20000;
    static constexpr int kPassSleepUs = 1000;

    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
};

// The start conditions and the connections' checks: the command line is put
// back after each test.
class DebuggerSafety : public DebuggerLinkTest
{
  protected:
    void TearDown() override
    {
        ParseCommandLine("");
        DebuggerLinkTest::TearDown();
    }

    // Everything the server sends the client until it closes (bounded).
    static std::vector<uint8_t> ReadUntilClosed(LoopbackClient& client) { return client.Receive(SIZE_MAX, Serve); }
};
