// The debugger's safety under the real runner: nothing listens without
// "-debugger", no server starts without a long enough token (and the output
// says why), the server listens on 127.0.0.1 only, and a connection whose
// first packet is not the right token is closed without a reply; requests
// that lie about their contents are dropped without a sanitizer report.
#include "support/SanitizerReports.h"
#include "support/TestGameRun.h"
#include "tests/Files/Debug/DebugClient.h"
#include "tests/Files/Debug/DebugReplies.h"
#include "tests/Files/Debug/DebuggerGame.h"
#include "tools/bytecode/BytecodeAssembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

using namespace std::chrono_literals;

constexpr uint32_t kCmdResume = 4;
constexpr uint32_t kCmdBreakpoints = 9;
constexpr uint32_t kCmdWatches = 10;
constexpr uint32_t kCmdPing = 15;
constexpr uint32_t kCmdMany = 19;

void ExpectEndedCleanly(DebuggerGame& game)
{
    const GameRunResult result = game.Finish(60s);
    EXPECT_TRUE(result.exited) << "the game did not end by itself\n" << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    EXPECT_EQ(SanitizerReports_Own(result.errors), "") << result.errors;
}

TEST(DebuggerSafetyRun, WithoutTheOptionOrAGoodTokenNoServerStarts)
{
    const struct
    {
        const char* name;
        const char* option; // null: none
        std::string token;
        const char* said; // a text the output must hold, or null
    } cases[] = {
        {"no option", nullptr, kDebuggerGameToken, nullptr},
        {"no token", "-debugger", "", "ZK_DEBUGGER_TOKEN"},
        {"a token of 15 characters", "-debugger", "0123456789abcde", "ZK_DEBUGGER_TOKEN"},
        // Waiting for a debugger that can never connect would hang the game.
        {"waiting without a token", "-debuggerwait", "", "ZK_DEBUGGER_TOKEN"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        const DebuggerGameData data = DebuggerGame_Data(DebuggerGame_FreePort());
        std::vector<std::string> arguments = {"-virtualclock", "-headless"};
        if (item.option != nullptr)
            arguments.push_back(item.option);
        DebuggerGame game;
        ASSERT_TRUE(game.Start(data.image, data.companion, arguments, item.token)) << game.Error();
        const GameRunResult result = game.Finish(60s);
        EXPECT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
        EXPECT_EQ(result.output.find("[DbgServer]"), std::string::npos) << result.output;
        EXPECT_EQ(result.debugLog.find("[DbgServer]"), std::string::npos) << result.debugLog;
        if (item.said != nullptr)
        {
            EXPECT_NE((result.output + result.debugLog).find(item.said), std::string::npos) << result.output;
        }
        EXPECT_EQ(SanitizerReports_Own(result.errors), "") << result.errors;
    }
}

// The listening sockets of /proc/net/<table> on `port`, as their local
// addresses in the table's hex form.
std::vector<std::string> Listening(const char* table, int port)
{
    std::ifstream in(std::string("/proc/net/") + table);
    std::vector<std::string> found;
    std::string line;
    char portText[8];
    std::snprintf(portText, sizeof(portText), ":%04X", port);
    std::getline(in, line); // the heading
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, portText) == 0)
            found.push_back(local.substr(0, local.size() - 5));
    }
    return found;
}

class DebuggerSafetyServer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const DebuggerGameData data = DebuggerGame_Data(DebuggerGame_FreePort());
        ASSERT_TRUE(m_game.Start(data.image, data.companion, {"-virtualclock", "-headless", "-debuggerwait"},
                                 kDebuggerGameToken))
            << m_game.Error();
        m_port = m_game.WaitForPort();
        ASSERT_GT(m_port, 0) << m_game.Error() << "\n" << m_game.Output();
    }

    // A good connection lets the waiting game go; it then runs to its end.
    void LetTheGameRun()
    {
        DebugClient client;
        ASSERT_TRUE(client.Open(m_port, kDebuggerGameToken)) << client.Error();
        ASSERT_TRUE(client.Send(kCmdBreakpoints, DebugWriter().U32(0).Data()));
        ASSERT_TRUE(client.Send(kCmdResume));
        // Answered pings show the connection served everything before them.
        ASSERT_TRUE(client.Send(kCmdPing));
        EXPECT_TRUE(client.ReceiveCommand(kCmdPing)) << client.Error();
        client.Close();
        ExpectEndedCleanly(m_game);
    }

    DebuggerGame m_game;
    int m_port = -1;
};

TEST_F(DebuggerSafetyServer, ListensOn127001Only)
{
    EXPECT_EQ(Listening("tcp", m_port), std::vector<std::string>{"0100007F"});
    EXPECT_EQ(Listening("tcp6", m_port), std::vector<std::string>{});
    LetTheGameRun();
}

TEST_F(DebuggerSafetyServer, AFirstPacketThatIsNotTheTokenClosesTheConnectionWithoutAReply)
{
    const std::string token = kDebuggerGameToken;
    const struct
    {
        const char* name;
        std::vector<uint8_t> first;
    } cases[] = {
        {"wrong token", DebugClient_Request(22, DebugWriter().String("wrong-token-0123456789abc").Data())},
        {"the token's prefix", DebugClient_Request(22, DebugWriter().String(token.substr(0, 16)).Data())},
        {"the token and more", DebugClient_Request(22, DebugWriter().String(token + "x").Data())},
        {"a length past the request", DebugClient_Request(22, DebugWriter().U32(4000).Data())},
        {"no string", DebugClient_Request(22)},
        {"a ping first", DebugClient_Request(kCmdPing)},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        DebugClient client;
        ASSERT_TRUE(client.Connect(m_port)) << client.Error();
        ASSERT_TRUE(client.LogIn()) << client.Error();
        ASSERT_TRUE(client.SendBytes(item.first)) << client.Error();
        client.Send(kCmdPing); // may meet a closed connection
        EXPECT_FALSE(client.Receive(10s)) << "a refused connection was answered";
        EXPECT_TRUE(client.WaitClosed()) << "a refused connection stayed open";
    }
    LetTheGameRun();
}

TEST_F(DebuggerSafetyServer, ThePingAfterTheTokenIsAnsweredInItsExactBytes)
{
    DebugClient client;
    ASSERT_TRUE(client.Open(m_port, kDebuggerGameToken)) << client.Error();
    ASSERT_TRUE(client.Send(kCmdPing));
    const std::optional<DebugReply> reply = client.Receive();
    ASSERT_TRUE(reply) << client.Error();
    const std::vector<uint8_t> expected = {0xDE, 0xC0, 0x11, 0xBE, 0x10, 0x00, 0x00, 0x00,
                                           0x0F, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(reply->bytes, expected);
    client.Close();
    LetTheGameRun();
}

// A watch request of one block over `code` whose variable fix-up lies at
// `fixup` and whose one exit lies at `exit`.
std::vector<uint8_t> WatchWithFixups(const std::vector<uint8_t>& code, uint32_t fixup, uint32_t exit)
{
    DebugWriter block;
    block.U32(1).U32(3).String("bad").U32(static_cast<uint32_t>(code.size())).Bytes(code);
    block.U32(1).String("watched").U32(1).U32(0).U32(fixup); // one variable
    block.U32(0).U32(0);                                     // no functions, no strings
    block.U32(1).U32(exit);
    return DebugClient_Request(kCmdWatches, block.Data());
}

// Requests that claim more than they carry, or name what does not exist, are
// dropped; the connection goes on answering and the game ends cleanly.
TEST_F(DebuggerSafetyServer, RequestsThatLieAboutTheirContentsAreDropped)
{
    DebugClient client;
    ASSERT_TRUE(client.Open(m_port, kDebuggerGameToken)) << client.Error();
    const std::vector<uint8_t> watch = DebugReplies_Expression("push.v global.watched\nret.v\n", false);
    std::vector<uint8_t> cutWatch(watch.begin(), watch.begin() + static_cast<long>(watch.size() / 2));
    BytecodeUnit unit;
    std::string error;
    ASSERT_TRUE(Bytecode_Assemble("push.v global.watched\nret.v\nret.v\n", &unit, &error)) << error;
    // Dropped requests send nothing; the not-found markers of dead handles
    // come back as ordinary replies.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> requests = {
        {"breakpoints: a huge count", DebugClient_Request(kCmdBreakpoints, DebugWriter().U32(0x7FFFFFFF).Data())},
        {"breakpoints: a dead handle",
         DebugClient_Request(kCmdBreakpoints, DebugWriter().U32(1).U64(0x10).U32(1).U32(0).Data())},
        {"breakpoints: a condition past the end",
         DebugClient_Request(kCmdBreakpoints, DebugWriter().U32(1).U64(0x10).U32(1).U32(100000).Data())},
        {"watches: a huge count", DebugClient_Request(kCmdWatches, DebugWriter().U32(0xFFFFFFFF).Data())},
        {"watches: a block cut short",
         DebugClient_Request(kCmdWatches, DebugWriter().U32(1).U32(5).Bytes(cutWatch).Data())},
        {"watches: a fix-up outside the code", WatchWithFixups(unit.bytes, 1000, 12)},
        {"watches: a fix-up whose word ends past the code",
         WatchWithFixups(unit.bytes, static_cast<uint32_t>(unit.bytes.size() - 4), 12)},
        {"watches: an exit below 4", WatchWithFixups(unit.bytes, 0, 2)},
        {"watches: an exit past the code", WatchWithFixups(unit.bytes, 0, 4000)},
        {"many: sub-commands past the end", DebugClient_Request(kCmdMany, DebugWriter().S32(1000).Data())},
        {"structs: a dead handle", DebugClient_Request(8, DebugWriter().U32(1).U64(0xDEADBEEF0).Data())},
        {"arrays: a dead handle", DebugClient_Request(12, DebugWriter().U32(1).U64(0x1000).S32(0).Data())},
    };
    for (const auto& [name, request] : requests)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(client.SendBytes(request)) << client.Error();
        ASSERT_TRUE(client.Send(kCmdPing)) << client.Error();
        const bool answered = std::string(name).find("dead handle") != std::string::npos &&
                              std::string(name).find("breakpoints") == std::string::npos;
        if (answered)
        {
            const std::optional<DebugReply> marker = client.Receive();
            ASSERT_TRUE(marker) << client.Error();
            EXPECT_EQ(marker->command, DebugReader(request, 12).U32());
            // The not-found marker ends it: a struct's u32 0, an array's length 0.
            EXPECT_EQ(DebugReader(marker->bytes, marker->bytes.size() - 4).U32(), 0u);
        }
        // The ping after it is answered first: nothing came for the request.
        const std::optional<DebugReply> ping = client.Receive();
        ASSERT_TRUE(ping) << client.Error() << "\n" << m_game.Output();
        EXPECT_EQ(ping->command, kCmdPing);
    }
    client.Close();
    LetTheGameRun();
}

} // namespace
