// The old-TV filter's parameter set: one row a parameter, in the order the
// defaults are written, with the default and each preset's own value.
#pragma once

#include "Files/Code/CompiledCode.h"

#include <cstdint>
#include <limits>

class CInstance;

enum class FilterParamKind : uint8_t
{
    Flag,    // a script bool
    Number,  // a real
    Texture, // sprite_get_texture(value, 0)
};

// The filter's shaders, by index in the game data.
constexpr int32_t kFilterShaderChromatic = 0;
constexpr int32_t kFilterShaderTube = 1;
constexpr int32_t kFilterShaderComposite = 2;
constexpr int32_t kFilterShaderTelevision = 3;
constexpr int32_t kFilterShaderBleeding = 4;
constexpr int32_t kFilterShaderScanline = 5;
constexpr int32_t kFilterShaderNoise = 6;

// The two ping-pong buffers of the pass chain.
constexpr int32_t kFilterBufferCount = 2;

// The presets, in the columns of the table.
enum FilterPreset : int32_t
{
    kFilterPresetBase,
    kFilterPresetBW,
    kFilterPresetComposite,
    kFilterPresetRGB,
    kFilterPresetSVideo,
    kFilterPresetVHS,
    kFilterPresetScanlineOnly,
    kFilterPresetTubeOnly,
    kFilterPresetCount
};

// A preset cell the preset does not write: the default stays.
constexpr double kFilterParamKept = std::numeric_limits<double>::quiet_NaN();

struct FilterParamRow
{
    NameRef* variable;
    FilterParamKind kind;
    double defaultValue; // flags 0 / 1, textures the sprite index
    double presetValue[kFilterPresetCount];
};

constexpr int32_t kFilterParamCount = 33;
extern const FilterParamRow kFilterParams[kFilterParamCount];

bool FilterParam_IsWritten(double cell);
// Writes one parameter (a texture is fetched now, from its sprite's frame 0).
void FilterParam_Write(CInstance* self, CInstance* other, const FilterParamRow& row, double value);

// The uniform and sampler names the set-up looks up, as string constants of
// the game: made once, on the first set-up, and released when the process
// ends (Free may also be called earlier; a later set-up makes them again).
void GameConst_InitFilterUniformNames();
void GameConst_FreeFilterUniformNames();
