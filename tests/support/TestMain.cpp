#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Tests never play sound aloud: the system OpenAL library (in this
    // process and in the runners it starts) uses its silent output unless a
    // test captures the output to a file. This also keeps it from probing
    // sound cards that a test machine does not have.
    setenv("ALSOFT_DRIVERS", "null", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
