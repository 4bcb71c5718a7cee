// Sanitizer reports of child programs the tests run. The GL driver of the
// private X server keeps a few blocks past its context once a frame has been
// drawn. The programs keep the driver loaded to the end (Linux/GLDriver.h),
// which leaves those blocks reachable; should a driver that escapes it leak
// them all the same, its libraries carry no frame pointers and the stacks
// stop at the allocator. Children therefore run with the leak checker's exit
// code off, and a test checks their standard error with SanitizerReports_Own
// instead: every error report and every leak stack with a frame of this
// program's own sources still fails it.
#pragma once

#include <string>

// The value for the child's LSAN_OPTIONS: the test's own options (if any)
// with the leak checker's exit code switched off.
std::string SanitizerReports_ChildLeakOptions();

// The lines of `errors` that belong to reports of this program's own faults:
// sanitizer error reports, UBSan runtime errors, and stack frames in the
// project's sources. Empty when there are none.
std::string SanitizerReports_Own(const std::string& errors);
