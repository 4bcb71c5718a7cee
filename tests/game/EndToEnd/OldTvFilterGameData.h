// Game data for the oldtv_filter test program: the old-TV filter as the game
// ships it (the seven shaders from assets/shaders/, the pattern sprites at
// their indices, the three filter scripts and their global bodies, the nine
// preset objects with their parents) plus the probe objects and the probe's
// copy shader (after the seven), in one room of the picture's size that the
// painter fills and in which, optionally, one preset is placed.
#pragma once

#include "games/oldtv_filter/OldTvFilterProbe.h"

#include <cstdint>
#include <string>
#include <vector>

// The nine preset objects at their game-data indices.
struct OldTvPresetObject
{
    int32_t index;
    const char* name;
    int32_t parent; // -1 for the base
};
constexpr int kOldTvPresetCount = 9;
extern const OldTvPresetObject kOldTvPresets[kOldTvPresetCount];
constexpr int32_t kOldTvPresetBaseObject = 6;
// Object slots of the game data (the highest game object index + 1).
constexpr int32_t kOldTvObjectSlots = 27;

// The filter shaders in index order (their file names without extension).
constexpr int kOldTvShaderCount = 7;
extern const char* const kOldTvShaderNames[kOldTvShaderCount];

struct OldTvFilterGameOptions
{
    std::string assetsDir;     // holds shaders/<name>.vsh and .fsh
    int32_t presetObject = -1; // the preset placed in the room; -1 for none
    int32_t roomSpeed = 60;
    // Window and room size; the painter's layout stays at its place.
    int32_t width = kOldTvPictureWidth;
    int32_t height = kOldTvPictureHeight;
    // A shader index whose fragment source is replaced by text that does not
    // compile (-1: none).
    int32_t brokenShader = -1;
};

// The program's code table: the manifest's units, then the probe units.
std::vector<std::string> OldTvFilterGame_UnitNames();

// The game-data image; false with the reason in `error` (a missing shader
// file, a writer complaint).
bool OldTvFilterGame_Build(const OldTvFilterGameOptions& options, std::vector<uint8_t>* image, std::string* error);
