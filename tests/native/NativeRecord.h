// The test library's call log: every entry point of the library records its
// call as one line, which tests read back through the exported functions
// below (found with dlsym on the loaded library).
#pragma once

extern "C"
{
    // The lines recorded since the last clear, each ending in a line feed.
    const char* zktest_log();
    void zktest_log_clear();
}

// Appends one printf-style line (a line feed is added).
void NativeRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
