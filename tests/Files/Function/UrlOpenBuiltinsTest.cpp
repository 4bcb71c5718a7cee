// url_open and its forms, through a stand-in opener that records what it was
// started with. The stand-in waits for a go-file before writing, so a record
// that is still missing when the built-in has returned shows that the
// built-in did not wait for the opener.
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/FileAreaSandbox.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Function/Zekko_Functions.h"
#include "Files/Function/Zekko_FunctionsInternal.h"
#include "Linux/UrlOpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;
namespace fs = std::filesystem;

namespace
{

// Runs the URL-opening built-ins against a shell script that takes the opener's place and leaves
// one record file per start. SetUp builds the sandbox, writes the script and registers the
// platform built-ins; a test then calls a built-in through GameCall, and Records releases the
// script and collects what it wrote. The go-file in m_dir is the shared switch: until Go creates
// it, a started script only polls. Two further tests read /proc to check that ended openers are
// reaped.
constexpr auto kOpenerWait = std::chrono::seconds(20);
// Pause between directory scans while Records waits; each scan counts the record files afresh.
constexpr auto kPollStep = std::chrono::milliseconds(20);

class UrlOpen : public ::testing::Test
{
  protected:
    // The script polls for up to 1500 * 0.02 s = 30 s, longer than kOpenerWait, so it does not
    // give up before Records does. It writes the argument count and the first argument to a tmp
    // file and then renames that to call plus its process id, so a scan never finds a half-written
    // record.
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("UrlGame"));
        m_dir = m_areas.Root() / "opener";
        fs::create_directories(m_dir);
        m_opener = m_dir / "opener.sh";
        std::ofstream script(m_opener);
        script << "#!/bin/sh\n"
               << "i=0\n"
               << "while [ ! -f '" << (m_dir / "go").string() << "' ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); "
               << "done\n"
               << "printf '%s\\n' \"$#\" \"$1\" > '" << m_dir.string() << "/tmp.'$$\n"
               << "mv '" << m_dir.string() << "/tmp.'$$ '" << m_dir.string() << "/call'$$\n";
        // The text must be flushed and the execute bit set before any built-in starts the script;
        // a file made through ofstream has no execute bit.
        script.close();
        chmod(m_opener.c_str(), 0755);
        UrlOpen_SetOpenerForTests(m_opener.c_str());
        Builtin_FreeAll();
        Platform_RegisterBuiltins();
    }
    // Go comes first so that a script still polling ends now instead of running out its 30 s.
    void TearDown() override
    {
        Go();
        Builtin_FreeAll();
        UrlOpen_SetOpenerForTests(nullptr);
    }

    void Go() { std::ofstream(m_dir / "go").put('\n'); }
    int Calls() const
    {
        int n = 0;
        // rfind with position 0 is a prefix test, so the script itself, the go-file and unfinished
        // tmp files are not counted.
        for (const auto& entry : fs::directory_iterator(m_dir))
            n += entry.path().filename().string().rfind("call", 0) == 0 ? 1 : 0;
        return n;
    }
    // Lets the opener run and waits for `count` records; their texts.
    std::vector<std::string> Records(int count)
    {
        Go();
        const auto end = std::chrono::steady_clock::now() + kOpenerWait;
        // Gives up after kOpenerWait and returns what is there, so a missing record shows up as a
        // failed comparison in the caller and not as a hang.
        while (Calls() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(kPollStep);
        std::vector<std::string> texts;
        // Directory order is unspecified; a caller that expects several records has to sort them.
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind("call", 0) == 0)
                texts.push_back(TestFileAreas::ReadFile(entry.path()));
        return texts;
    }
    // Gives the message of the thrown runtime error, or an empty string when the call returns
    // normally; in that case the result must be 0.
    std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            RValue result = GameCall(name, static_cast<Args&&>(args));
            EXPECT_EQ(RealOf(result), 0.0);
        }
        catch (const ZkVLSException& e)
        {
            return e.Message();
        }
        return "";
    }

    TestFileAreas m_areas;
    fs::path m_dir;
    fs::path m_opener;
};

TEST_F(UrlOpen, LaunchesTheOpenerOnceWithTheLinkAsItsOnlyArgumentWithoutWaiting)
{
    // Blank, ampersand, quotes, semicolon and $( ) would each be split or run by a shell. The
    // record must begin with 1, the argument count, followed by the link unchanged.
    const char* link = "https://example.org/a b?x=1&y='2';$(touch nope)";
    EXPECT_EQ(RealOf(GameCall("url_open_ext", Args{S(link), S("_blank")})), 0.0);
    EXPECT_EQ(Calls(), 0); // the opener is still held back
    EXPECT_EQ(Records(1), std::vector<std::string>({std::string("1\n") + link + "\n"}));
    // This is the file that the embedded touch command would leave if a shell had expanded the
    // link.
    EXPECT_FALSE(fs::exists(m_areas.Root() / "work" / "nope"));
}

TEST_F(UrlOpen, SchemesOtherThanFilePassUnchanged)
{
    // The last link has the file scheme but no slash after the colon, and it passes; the forms
    // refused in the next test all have that slash.
    const char* links[] = {"mailto:someone@example.org", "http://example.org", "steam://run/1", "File:relative"};
    for (const char* link : links)
        EXPECT_EQ(RealOf(GameCall("url_open", Args{S(link)})), 0.0) << link;
    auto records = Records(4);
    // The four openers run side by side and finish in no fixed order, so both lists are sorted
    // before they are compared.
    std::sort(records.begin(), records.end());
    std::vector<std::string> expected;
    for (const char* link : links)
        expected.push_back(std::string("1\n") + link + "\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected);
}

TEST_F(UrlOpen, FileSchemeAndBadArgumentsAreRefused)
{
    // The mixed-case spellings show that the scheme is compared without regard to case.
    for (const char* text : {"file:/etc/passwd", "FILE:///x", "fIlE://host/x"})
        EXPECT_EQ(ErrorOf("url_open", Args{S(text)}), kUrlFileProtocolError) << text;
    EXPECT_EQ(ErrorOf("url_open", Args{}), kIllegalArgumentCount);
    EXPECT_EQ(ErrorOf("url_open_full", Args{}), kIllegalArgumentCount);
    EXPECT_EQ(ErrorOf("url_open", Args{S("a"), S("b")}), kIllegalArgumentCount);
    EXPECT_EQ(ErrorOf("url_open", Args{R(3)}), kIllegalArgumentType);
    // Text without a scheme is taken as a file name; as no such file exists, the missing protocol
    // is reported.
    EXPECT_EQ(ErrorOf("url_open", Args{S("no_such_file.txt")}), kUrlMissingProtocolError);
    // A drive-letter form is a file name, not a one-letter scheme.
    EXPECT_EQ(ErrorOf("url_open", Args{S("c:/x.txt")}), kUrlMissingProtocolError);
    EXPECT_EQ(Records(0).size(), 0u);
}

TEST_F(UrlOpen, AGameFileOpensAsAFileUrlSavedCopyFirst)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "readme one.txt", "bundled");
    EXPECT_EQ(RealOf(GameCall("url_open", Args{S("readme one.txt")})), 0.0);
    const std::string bundled = fs::canonical(m_areas.BundleDir() / "readme one.txt").string();
    // Only blanks are encoded here, so the comparison relies on the sandbox path holding no other
    // character that the built-in would escape.
    std::string encoded;
    for (char c : bundled)
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    auto records = Records(1);
    EXPECT_EQ(records, std::vector<std::string>({"1\nfile://" + encoded + "\n"}));

    // The old record must go, or Records(1) would be satisfied by it at once and return the
    // bundled path again. Without the go-file the next opener waits as the first one did.
    fs::remove(m_dir / "go");
    for (const auto& entry : fs::directory_iterator(m_dir))
        if (entry.path().filename().string().rfind("call", 0) == 0)
            fs::remove(entry.path());
    TestFileAreas::WriteFile(m_areas.SaveDir() / "readme one.txt", "saved");
    EXPECT_EQ(RealOf(GameCall("Zekko_OpenURL", Args{S("readme one.txt")})), 0.0);
    records = Records(1);
    ASSERT_EQ(records.size(), 1u);
    const std::string saved = fs::canonical(m_areas.SaveDir() / "readme one.txt").string();
    // Cutting the file name off leaves the save directory with its trailing slash, which tells the
    // saved copy from the bundled one of the same name. The encoded name is checked separately.
    EXPECT_NE(records[0].find(saved.substr(0, saved.size() - std::string("readme one.txt").size())), std::string::npos)
        << records[0];
    EXPECT_NE(records[0].find("readme%20one.txt"), std::string::npos);
}

// Ended children of this process that nobody reaped.
int ZombieChildren()
{
    int zombies = 0;
    const std::string self = std::to_string(getpid());
    // Entries that are not processes, and processes that end during the scan, have no readable
    // stat file and are passed over.
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...; comm may hold blanks.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // Reading starts after the last closing parenthesis, as comm may hold one too: "7 (a) b) Z
        // 5" gives state Z and parent 5.
        std::istringstream rest(line.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        zombies += (state == "Z" && parent == self) ? 1 : 0;
    }
    return zombies;
}

// ZombieChildren looks at every child of the test process, so an opener left unreaped by an
// earlier test in the same process fails this one as well.
TEST_F(UrlOpen, LeavesNoZombieBehind)
{
    EXPECT_EQ(RealOf(GameCall("url_open", Args{S("https://example.org")})), 0.0);
    EXPECT_EQ(Records(1).size(), 1u);
    // The opener may still be ending; give it a moment, then look.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ZombieChildren(), 0);
}

// Uses no fixture: Platform_OpenURL is called directly, without the registry, and the test has to
// reset the opener itself.
TEST(UrlOpenProcess, AnOpenerThatCannotStartLeavesNoZombie)
{
    UrlOpen_SetOpenerForTests("/nonexistent/opener");
    // The result is 0 here too, so a caller cannot tell from it that the opener failed to start.
    EXPECT_EQ(Platform_OpenURL("https://example.org"), 0.0);
    UrlOpen_SetOpenerForTests(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ZombieChildren(), 0);
}

} // namespace
