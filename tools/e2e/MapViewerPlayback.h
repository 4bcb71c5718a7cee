// Input files for "-playback": a small script of steps turned into one
// frame of input per game step.
//
// Script lines (blank lines and lines starting with '#' are skipped):
//   idle N          N steps without input
//   key NAME        one step with the key pressed (and held), one with it
//                   released; NAME is Right, Left, Up, Down, Enter, Space,
//                   or one letter A-Z
//   click X Y       the pointer at window point (X, Y): one step with the
//                   left button pressed, one with it released
//   roomclick X Y   the same at room point (X, Y): the window point is the
//                   room point times the window's scale, which the script
//                   is built for (the game picks it from the screen size)
//   repeat N ... end   the lines between, N times (may nest)
// The pointer stays where the last click left it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kPlaybackMaxRepeat = 1000000;
// About 28 minutes of game at 60 steps a second; 5146 bytes a step.
constexpr int kPlaybackMaxSteps = 100000;

struct PlaybackResult
{
    bool ok = false;
    std::string error;          // "line N: ..." when not ok
    std::vector<uint8_t> bytes; // the input file
    int64_t steps = 0;
};

// Window pixels per room pixel at the smallest and the largest scale.
constexpr int kPlaybackMinScale = 1;
constexpr int kPlaybackMaxScale = 64;

// Scripts longer than `maxSteps` steps are refused ("too many steps");
// `windowScale` places the room points of "roomclick".
PlaybackResult MapViewerPlayback_Build(const std::string& script, int64_t maxSteps = kPlaybackMaxSteps,
                                       int windowScale = kPlaybackMinScale);
// The engine key code of a script key name; 0 when unknown.
int MapViewerPlayback_KeyCode(const std::string& name);
