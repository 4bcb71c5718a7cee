#include <gtest/gtest.h>

#include <cstdlib>

// LeakSanitizer's built-in suppressions for the tests: the C library keeps
// no owner for the list it makes of LOCPATH, which a test sets when it has
// to compile a locale the system lacks (support/TestLocale.h).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

int main(int argc, char** argv)
{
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
