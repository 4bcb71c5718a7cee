// Every member of every services table once the runner has started on the
// minimal fixture game (the wiring_probe program walks them from its global
// script). A member still null must be on the list below, which names the
// subsystem, still to be built, that fills it, or why nothing fills it on
// this platform; a listed member that is set must leave the list. A null
// member falls back silently at run time, so only this test sees one that
// nothing fills.
#include <gtest/gtest.h>

// Before the X11 headers, whose macro None would hide a writer name.
#include "FixtureGame.h"

#include <X11/Xlib.h>

#include <set>
#include <sstream>
#include <string>

#include "RunnerProcess.h"
#include "games/wiring_probe/ServiceTables.h"
#include "support/SanitizerReports.h"
#include "support/Xvfb.h"

namespace
{

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 60s;
constexpr const char* kDefaultCaption = "Made with Vorlune: Kestio";

struct StillNull
{
    const char* member;   // "<table>.<member>"
    const char* filledBy; // the subsystem still to be built that fills it, or why none does
};

const StillNull kStillNull[] = {
    {"PlatformServiceHooks.analyticsEvent", "none on this platform (cloud, rating, analytics)"},
    {"PlatformServiceHooks.analyticsEventExt", "none on this platform (cloud, rating, analytics)"},
    {"PlatformServiceHooks.cloudSave", "none on this platform (cloud, rating, analytics)"},
    {"PlatformServiceHooks.cloudSynchronise", "none on this platform (cloud, rating, analytics)"},
    {"PlatformServiceHooks.leaveRating", "none on this platform (cloud, rating, analytics)"},
    {"RunnerServices.release[kReleaseDisplayMode]",
     "none on this platform: the video mode is only read, never changed (full screen goes through the window manager)"},
};

std::string ProbeProgram()
{
    return std::string(ZK_TEST_GAMES_DIR) + "/wiring_probe";
}

// The members after kWiringProbeNullLine, one per line of the output.
std::set<std::string> NullMembers(const std::string& output)
{
    std::set<std::string> members;
    std::istringstream lines(output);
    const std::string prefix = kWiringProbeNullLine;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            members.insert(line.substr(prefix.size()));
    return members;
}

std::string Joined(const std::set<std::string>& members)
{
    std::string text;
    for (const std::string& member : members)
        text += "  " + member + "\n";
    return text;
}

TEST(NullHooks, EveryMemberIsSetOrListedWithTheSubsystemThatFillsIt)
{
    TestXvfb xvfb;
    ASSERT_TRUE(xvfb.Start()) << xvfb.Error();
    X11Client client;
    ASSERT_NE(client.Get(), nullptr);
    RunnerProcess game(ProbeProgram());
    game.WriteFile("assets/game.unx", FixtureGame_Minimal().Build());
    ASSERT_TRUE(game.Start({}, xvfb.DisplayName().c_str()));
    const Window window = client.WaitForGameWindow(kDefaultCaption, kStartTimeout);
    ASSERT_NE(window, 0u) << game.Stdout() << game.Stderr();
    ASSERT_TRUE(game.WaitForOutput(kWiringProbeDoneLine, kStartTimeout)) << game.Stdout() << game.Stderr();
    client.SendDeleteWindow(window);
    ASSERT_TRUE(game.Wait(kExitTimeout)) << game.Stdout() << game.Stderr();
    EXPECT_EQ(game.ExitStatus(), 0) << game.Stderr();
    EXPECT_EQ(SanitizerReports_Own(game.Stderr()), "") << game.Stderr();

    const std::set<std::string> found = NullMembers(game.Stdout());
    std::set<std::string> listed;
    for (const StillNull& entry : kStillNull)
    {
        EXPECT_TRUE(listed.insert(entry.member).second) << "listed twice: " << entry.member;
        EXPECT_STRNE(entry.filledBy, "") << entry.member;
    }
    std::set<std::string> unlisted;
    for (const std::string& member : found)
        if (listed.count(member) == 0)
            unlisted.insert(member);
    std::set<std::string> nowSet;
    for (const std::string& member : listed)
        if (found.count(member) == 0)
            nowSet.insert(member);
    EXPECT_TRUE(unlisted.empty()) << "null after start-up and not listed:\n" << Joined(unlisted);
    EXPECT_TRUE(nowSet.empty()) << "listed but now set (take them off the list):\n" << Joined(nowSet);
}

} // namespace
