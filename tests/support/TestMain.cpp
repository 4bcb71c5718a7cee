#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

// LeakSanitizer's built-in suppressions for the tests: the C library keeps
// no owner for the list it makes of LOCPATH, which a test sets when it has
// to compile a locale the system lacks (support/TestLocale.h).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace
{

// The software GL driver that GLX loads for each display. On some
// processors (AMD's among them) it keeps a table of the CPU masks of their
// L3 caches in a static it never frees; loaded and unloaded with every
// display a test opens, each copy of that table would be reported as leaked
// once the driver is gone. Held here for the whole run, it stays reachable.
constexpr const char* kSoftwareGlDriver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";

void HoldSoftwareGlDriver()
{
    // Absent drivers are fine: nothing then loads one either.
    dlopen(kSoftwareGlDriver, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace

int main(int argc, char** argv)
{
    HoldSoftwareGlDriver();
    // Tests never play sound aloud: the system OpenAL library (in this
    // process and in the runners it starts) uses its silent output unless a
    // test captures the output to a file. This also keeps it from probing
    // sound cards that a test machine does not have.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Software GL renders in the calling thread: test processes run side by
    // side already, and the renderer's own threads would only add hand-offs.
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
