// What the wiring puts in place for the room transitions: the allocator's
// report after the first room starts.
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Wiring.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{

// The report goes to the process-wide console, so it runs in a child process.
void WireAndReport()
{
    RoomTransition_SetServices(nullptr);
    Wire_RoomTransitionServices();
    if (RoomTransition_Services().allocatorMemoryReport == nullptr)
        std::exit(1);
    CapturingConsole console;
    g_pConsole = &console;
    RoomTransition_Services().allocatorMemoryReport();
    std::fprintf(stderr, "%s", console.text.c_str());
    std::exit(0);
}

TEST(WiringFrameDeathTest, TheFirstRoomsStartWritesTheAllocatorReport)
{
    EXPECT_EXIT(WireAndReport(), ::testing::ExitedWithCode(0),
                "^Total memory used = [0-9]+\\(0x[0-9a-f]+\\) bytes [0-9.]+MB");
}

} // namespace
