// Shared constants of the path code.
#pragma once

// Degrees to radians with pi as a single-precision 3.1415927, as orientations
// and rotations of paths are turned everywhere in the path code.
constexpr float kPathPi = 3.1415927f;
constexpr float kPathDegreesToRadians = kPathPi / 180.0f;
