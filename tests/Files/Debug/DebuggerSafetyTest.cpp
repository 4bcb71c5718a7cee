// The debugger is off unless asked for, reachable only from this machine and
// only with the shared token: the start conditions, the bound address, the
// token check of a connection's first packet, and which connection's end
// disconnects the debugger.
#include "DebuggerLinkSupport.h"

#include "Files/Run/CommandLine.h"
#include "Files/Run/Frame.h"
#include "Files/Run/Runner.h"

namespace
{

// No debugger option is parsed here, so initialising creates no interface and the calls after it
// have to cope with its absence. The test passes only if each of them returns: one that blocked
// for a client would hang the run.
TEST_F(DebuggerSafety, WithoutTheOptionNothingStartsAndEveryEntryReturnsAtOnce)
{
    ParseCommandLine("-game a.unx");
    Debug_InitRemoteInterface();
    EXPECT_FALSE(Debugger_InterfaceExists());
    Debugger_Tick();
    EXPECT_EQ(Debugger_WaitWhilePaused(), 0) << "nothing could resume the game";
    EXPECT_FALSE(Debugger_IsPaused());
    // With no server there is no port a client could reach, so a wait here would never end; the
    // call has to notice the missing interface and return.
    Debugger_WaitForConnection();
    EXPECT_FALSE(Debugger_InterfaceExists());
    EXPECT_EQ(m_console.text.find("[DbgServer]"), std::string::npos) << m_console.text;
}

// Probes both edges of the accepted length: 15 characters fail and 16 pass, the longest permitted
// token passes and one character more fails. An unset variable and an empty one are separate
// cases, yet both must give the "at least 16" line.
TEST_F(DebuggerSafety, TheTokenMustBeInTheEnvironmentWithSixteenTo256Characters)
{
    // Both strings are named locals because the table below keeps only their c_str() pointers;
    // temporaries would leave those dangling before the loop runs.
    const std::string longest(kDebuggerMaxTokenLength, 'k');
    const std::string tooLong = longest + "k";
    const struct
    {
        const char* token; // null: the variable is unset
        bool starts;
        const char* why; // the line when it does not start
    } cases[] = {
        {nullptr, false, "at least 16"}, {"", false, "at least 16"},  {"0123456789abcde", false, "at least 16"},
        {"0123456789abcdef", true, ""},  {longest.c_str(), true, ""}, {tooLong.c_str(), false, "at most 256"},
    };
    for (const auto& c : cases)
    {
        // setenv needs a real string, so the null entry is turned into an unset variable instead
        // of being passed on.
        if (c.token == nullptr)
            unsetenv(kDebuggerTokenVariable);
        else
            setenv(kDebuggerTokenVariable, c.token, 1);
        // The log is emptied for each case; otherwise the "at least 16" line of an earlier case
        // could satisfy the search of a later one.
        m_console.text.clear();
        EXPECT_EQ(Debugger_Start(LinkTest_FreePort(), false), c.starts) << (c.token ? c.token : "(unset)");
        EXPECT_EQ(Debugger_InterfaceExists(), c.starts);
        if (!c.starts)
        {
            EXPECT_NE(m_console.text.find(std::string("Debugger not started: ZK_DEBUGGER_TOKEN must hold a token of ") +
                                          c.why + " characters\n"),
                      std::string::npos)
                << m_console.text;
        }
        // Runs for refused starts too, so that the next case begins without an interface and its
        // existence check reflects its own start alone.
        Debugger_DestroyInterface();
    }
}

TEST_F(DebuggerSafety, TheOptionWithoutATokenSaysWhyAndStartsNothing)
{
    unsetenv(kDebuggerTokenVariable);
    // This option asks the game to wait for a debugger. As the token is missing, the waiting state
    // must stay off too, or the game would wait for a connection no server can accept.
    ParseCommandLine("-debuggerwait");
    Debug_InitRemoteInterface();
    EXPECT_FALSE(Debugger_InterfaceExists());
    EXPECT_FALSE(Debugger_WaitingForDebugger()) << "no server: nothing to wait for";
    EXPECT_NE(m_console.text.find("Debugger not started"), std::string::npos) << m_console.text;
}

TEST_F(DebuggerSafety, TheServerListensOnTheLoopbackAddressOnlyAndSaysItsPort)
{
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // Asks the operating system what the listening socket is really bound to, instead of relying
    // on what the server reports. The address and port come back in network byte order, hence the
    // conversions below.
    ASSERT_EQ(getsockname(Debugger_Server()->m_pListen->m_osHandle, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), port);
    // The newline is part of the search so that a longer number cannot match: port 5000 would
    // otherwise be found in "[DbgServer]50001".
    EXPECT_NE(m_console.text.find("[DbgServer]" + std::to_string(port) + "\n"), std::string::npos) << m_console.text;
}

// Every first packet but command 22 with the exact token closes the
// connection; what follows it in the same read is never answered.
TEST_F(DebuggerSafety, AnyFirstPacketButTheRightTokenClosesTheConnectionUnanswered)
{
    const std::string token = kLinkTestToken;
    // The length word counts the token plus one byte, as for a well-formed string, but that last
    // byte is 'x' instead of the terminator. Length and text are right, so only a check of the
    // final byte can refuse it.
    std::vector<uint8_t> noNul = ServerTest_Words({static_cast<uint32_t>(token.size() + 1)});
    noNul.insert(noNul.end(), token.begin(), token.end());
    noNul.push_back('x');
    const struct
    {
        const char* name;
        std::vector<uint8_t> first;
    } cases[] = {
        {"wrong last character",
         LinkTest_Request(kDebugCmdToken, LinkTest_TokenBody(token.substr(0, token.size() - 1) + "X"))},
        {"a prefix of the token", LinkTest_Request(kDebugCmdToken, LinkTest_TokenBody(token.substr(0, 16)))},
        {"the token and more", LinkTest_Request(kDebugCmdToken, LinkTest_TokenBody(token + "z"))},
        {"empty text", LinkTest_Request(kDebugCmdToken, LinkTest_TokenBody(""))},
        {"length 0", LinkTest_Request(kDebugCmdToken, ServerTest_Words({0}))},
        {"length past the packet", LinkTest_Request(kDebugCmdToken, ServerTest_Words({1000, 0x41414141}))},
        {"no length word", LinkTest_Request(kDebugCmdToken)},
        {"no NUL at the end", LinkTest_Request(kDebugCmdToken, noNul)},
        {"a ping first", LinkTest_Request(15)},
    };
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    for (const auto& c : cases)
    {
        m_console.text.clear();
        LoopbackClient client(port);
        LogIn(client);
        // The ping travels in the same send as the bad packet. A server that refused the token but
        // went on working through its buffer would answer it, and the emptiness check below would
        // catch the reply.
        ASSERT_TRUE(client.Send(LinkTest_Concat(c.first, LinkTest_Request(15))));
        EXPECT_TRUE(ReadUntilClosed(client).empty()) << c.name;
        EXPECT_TRUE(client.WaitClosed(Serve)) << c.name;
        EXPECT_FALSE(Debugger_IsConnected()) << c.name;
        // Only the common start of the line is compared, because the reason after it differs
        // between cases: a ping first is not reported as a wrong token.
        EXPECT_NE(m_console.text.find("Debugger connection refused: "), std::string::npos) << c.name << "\n"
                                                                                           << m_console.text;
    }
}

TEST_F(DebuggerSafety, TheRightTokenConnectsAndAPingThenGetsItsSixteenBytes)
{
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    LoopbackClient client(port);
    Authenticate(client);
    EXPECT_NE(m_console.text.find("Debugger connected\n"), std::string::npos);
    ASSERT_TRUE(client.Send(LinkTest_Request(15)));
    // Read as little-endian words, the reply is 0xBE11C0DE, 16, 15 and 0xFFFFFFFF: the second
    // equals the reply's size in bytes, the third the command it answers.
    EXPECT_EQ(ServerTest_Hex(client.Receive(16, Serve)), "dec011be100000000f000000ffffffff");
}

// While one debugger holds the token, another login is refused even with
// the token, and a connection that never authenticated leaves without
// disconnecting the debugger.
TEST_F(DebuggerSafety, OnlyTheAuthenticatedConnectionCountsAndOnlyItsEndDisconnects)
{
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    LoopbackClient debugger(port);
    Authenticate(debugger);

    {
        LoopbackClient idle(port);
        LogIn(idle);
        idle.Close();
    }
    // Waits until the debugger is the only client left. Without this the checks below could run
    // before the server had handled the idle client's end, and would prove nothing about it.
    ASSERT_TRUE(ServeUntil([] { return Debugger_Server()->m_clientCount == 1; })) << "the idle client's end was seen";
    LoopbackClient second(port);
    LogIn(second);
    // The token sent is the right one, so the refusal can only come from the place being taken,
    // which the logged reason confirms.
    ASSERT_TRUE(second.Send(LinkTest_Request(kDebugCmdToken, LinkTest_TokenBody(kLinkTestToken))));
    EXPECT_TRUE(second.WaitClosed(Serve));
    EXPECT_NE(m_console.text.find("refused: a debugger is already connected"), std::string::npos) << m_console.text;

    EXPECT_TRUE(Debugger_IsConnected());
    // A ping still answered shows that the first connection itself survived, not merely the flag
    // that says so.
    ASSERT_TRUE(debugger.Send(LinkTest_Request(15)));
    EXPECT_EQ(debugger.Receive(16, Serve), LinkTest_PingReply());
}

TEST_F(DebuggerSafety, TheDebuggersEndResumesClearsTheStepAndTurnsTheFrameWaitBackOn)
{
    const int port = StartServer();
    ASSERT_GT(port, 0) << m_console.text;
    LoopbackClient debugger(port);
    Authenticate(debugger);
    // Pause, step and frame wait are all moved away from the values expected at the end, so the
    // checks below can pass only if the disconnect resets them.
    Debugger_SetPaused(true);
    Debugger_SetStepKind(kDebuggerStepOver);
    Debugger_SetFrameWait(false);

    debugger.Close();
    // Closing the client changes nothing on the server until it is served again, so the state is
    // examined only after serving has noticed the end.
    ASSERT_TRUE(ServeUntil([] { return !Debugger_IsConnected(); }));
    EXPECT_FALSE(Debugger_IsPaused());
    EXPECT_EQ(Debugger_StepKind(), kDebuggerStepNone);
    EXPECT_EQ(g_FrameState.roomSpeedWait, 1);
    EXPECT_NE(m_console.text.find("Debugger disconnected\n"), std::string::npos);
}

} // namespace
