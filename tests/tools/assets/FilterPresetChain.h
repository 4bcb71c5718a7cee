// The filter's pass chain for each preset's parameter values, with the
// uniform values the draw pass uploads for a window of a given size, and a
// colourful test picture: for tests that look at what the whole chain does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/assets/FilterShaderFixture.h"

struct FilterPresetValues
{
    const char* name;
    bool noise;
    double noiseMagnitude, staticMagnitude, dirtMagnitude;
    bool composite;
    double distortion, artifact, fringing, bleeding;
    bool television;
    double brightness, contrast, saturation, sharpness;
    bool chromatic;
    double chromaticMagnitude;
    bool scanline;
    double scanlineMagnitude;
    bool tube;
    double tubeDistortion;
};

constexpr double kGameLines = 224;
constexpr double kScanlineCount = 224;

// The presets in the order of their objects' table (defaults first).
extern const std::vector<FilterPresetValues> kFilterPresets;

// The passes the draw pass runs for `preset` on a width x height window, with
// noise offset `offset` and the positive kernel when `kernelPositive`.
std::vector<FilterPass> FilterPreset_Passes(const FilterPresetValues& preset, int32_t width, int32_t height,
                                            double offset, bool kernelPositive);
// Runs every pass in turn.
Picture FilterPreset_Run(const Picture& input, const std::vector<FilterPass>& passes);

// A picture like a game's: sky, ground, coloured blocks, thin bright lines
// and a checkerboard, with hard pixel edges.
Picture FilterPreset_TestPicture(int32_t width, int32_t height);
