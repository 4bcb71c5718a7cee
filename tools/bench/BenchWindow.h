// The window the graphics benchmarks draw into: a private Xvfb when there
// is no display, the built-in images registered, the window open and the
// graphics started around the benchmark's own work.
#pragma once

#include <functional>

// The frame count from the first argument (at least 1), else the default.
int BenchWindow_Frames(int argc, char** argv, int defaultFrames);

// Runs `body` in a width x height window with the graphics up, then shuts
// the graphics and the window down. Returns the body's status, or 1 (with
// a line on stderr) when the X server, window or graphics cannot start.
int BenchWindow_Run(int width, int height, const std::function<int()>& body);
