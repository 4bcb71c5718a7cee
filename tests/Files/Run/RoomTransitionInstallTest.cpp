// What the room-transition installer puts in place for the rest of the
// runner: the allocator's report after the first room starts.
#include "Files/Run/RoomTransition.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{

// The installer sets many process-wide hooks, so it runs in a child process.
void InstallAndReport()
{
    RoomTransitionServices cleared = RoomTransition_Services();
    cleared.allocatorMemoryReport = nullptr;
    RoomTransition_SetServices(&cleared);
    RoomTransition_Install();
    if (RoomTransition_Services().allocatorMemoryReport == nullptr)
        std::exit(1);
    CapturingConsole console;
    g_pConsole = &console;
    RoomTransition_Services().allocatorMemoryReport();
    std::fprintf(stderr, "%s", console.text.c_str());
    std::exit(0);
}

TEST(RoomTransitionInstallDeathTest, TheFirstRoomsStartWritesTheAllocatorReport)
{
    EXPECT_EXIT(InstallAndReport(), ::testing::ExitedWithCode(0),
                "^Total memory used = [0-9]+\\(0x[0-9a-f]+\\) bytes [0-9.]+MB");
}

} // namespace
