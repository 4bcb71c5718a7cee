/*
 * Reports a broken rule, then ends the process.
 */
#include "Platform/Assert.h"

#include <cstdio>
#include <cstdlib>

void ZkAssert_Fail(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, what);
    // Flushed first because abort() need not write out buffered text.
    std::fflush(stderr);
    std::abort();
}
