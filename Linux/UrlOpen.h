// Starting the desktop's opener program for a URL: a child process runs
// "/usr/bin/xdg-open" with the URL as its only argument (never through a
// shell); the caller does not wait for the opener. The opener runs in a
// grandchild: the direct child only forks it and ends at once, so the caller
// reaps that child straight away and the opener, orphaned, is reaped by the
// system; no zombies stay behind. Main thread only.
#pragma once

constexpr const char* kUrlOpenerPath = "/usr/bin/xdg-open";
// Exit status of a child that could not start the opener.
constexpr int kUrlOpenerExecFailedStatus = 127;

// Starts the opener for `url` and returns 0.0 at once, also when the fork
// fails; the opener's success is not learnt.
double Platform_OpenURL(const char* url);

// Test seam: the program started in place of kUrlOpenerPath (null restores
// it; a path longer than kUrlOpenerPathMax - 1 is refused, keeping the
// current one). The launch path itself is unchanged.
constexpr int kUrlOpenerPathMax = 1024;
void UrlOpen_SetOpenerForTests(const char* path);
// The program the next launch starts.
const char* UrlOpen_OpenerPath();

// interface settled
