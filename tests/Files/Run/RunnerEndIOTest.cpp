// The end of input at shutdown: the profile is written while the profiler
// still holds its tree, and the profiler is shut down after it, with or
// without a dump file named.
#include "Files/Debug/Profiler.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Runner.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// At file level because RecordDump is a free function with no fixture to write into; SetUp empties
// it so one parameter's calls never count in the next.
std::vector<std::string> s_calls;

void RecordDump()
{
    // Records the profiler's state at the moment of the call, so a shutdown ahead of the dump
    // shows up as "dump while off".
    s_calls.push_back(Profiler_IsEnabled() ? "dump while on" : "dump while off");
}

class RunnerEndIOTest : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override
    {
        m_savedRunner = Runner_Services();
        m_savedDumpFile = g_RunnerOptions.profileDumpFile;
        Wire_RunnerServices();
        // Replaced after the wiring, which could otherwise put another writer over it.
        Runner_Services().profilerWriteDump = RecordDump;
        s_calls.clear();
    }
    void TearDown() override
    {
        // Matters when the ASSERT ends the test early, with the profiler possibly still up.
        Profiler_Shutdown();
        g_RunnerOptions.profileDumpFile = m_savedDumpFile;
        Runner_Services() = m_savedRunner;
    }

    RunnerServices m_savedRunner = {};
    char* m_savedDumpFile = nullptr;
};

TEST_P(RunnerEndIOTest, TheProfilerIsShutDownAfterTheDump)
{
    const bool dumpNamed = GetParam();
    char name[] = "profile.txt";
    g_RunnerOptions.profileDumpFile = dumpNamed ? name : nullptr;
    Profiler_Init(nullptr, 0);
    Profiler_SetEnabled(true);
    // Without this, a profiler that never came on would pass the checks below.
    ASSERT_TRUE(Profiler_IsEnabled());

    Runner_EndIO();

    // Comparing the whole list also catches a second dump, or one made with no file named.
    const std::vector<std::string> expected =
        dumpNamed ? std::vector<std::string>{"dump while on"} : std::vector<std::string>{};
    EXPECT_EQ(s_calls, expected);
    EXPECT_FALSE(Profiler_IsEnabled()) << "the profiler outlived the runner's shutdown";
    EXPECT_FALSE(g_profilingActive.load());
}

INSTANTIATE_TEST_SUITE_P(DumpFile, RunnerEndIOTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("Named") : std::string("None"); });

} // namespace
