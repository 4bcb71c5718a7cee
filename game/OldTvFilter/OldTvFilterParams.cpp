/*
 * Holds the constant table of filter parameters and writes single values from it into the game's
 * globals. A caller walks the rows, picks a default or a preset cell, asks FilterParam_IsWritten
 * whether a preset cell holds a value, and passes that value with its row to FilterParam_Write.
 * The row's kind then decides whether the global receives a bool, a real or a texture fetched from
 * a sprite. The table only points at the variables, so the values in force live in the globals.
 */
#include "game/OldTvFilter/OldTvFilterParams.h"

#include "Files/Code/RValue.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"

#include <cmath>

namespace
{

// Short names keep the table's columns narrow. K is NaN and not a number such as 0 or -1, because
// both of those are real settings in the table, for example -1 for television_sharpness.
constexpr double K = kFilterParamKept;
constexpr FilterParamKind F = FilterParamKind::Flag;
constexpr FilterParamKind N = FilterParamKind::Number;
constexpr FilterParamKind T = FilterParamKind::Texture;

// Pattern sprites of the game data.
constexpr double kSpriteScanline = 0;
// Sprite indices are doubles because they share the cell arrays with flags and numbers. They must
// match the sprite order in the game data.
constexpr double kSpriteChromatic = 20;
constexpr double kSpriteTubeMask = 29;
constexpr double kSpriteStatic = 32;
// Used by both the noise_pattern and the dirt_pattern rows, so a change here alters both.
constexpr double kSpriteNoise = 34;

constexpr int32_t kTextureFrame = 0;

} // namespace

// Columns: Base, BW, Composite, RGB, SVideo, VHS, Scanline_Only, Tube_Only.
// clang-format off
const FilterParamRow kFilterParams[kFilterParamCount] = {
    {&GameVar::oldtvfilter_enabled, F, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
    {&GameVar::keep_aspect_ratio, F, 1, {1, K, K, K, K, K, K, K}},
    {&GameVar::game_lines, N, 224, {224, 224, 224, 224, 224, 224, 224, 224}},
    {&GameVar::noise_enabled, F, 1, {1, 1, 1, 0, 0, 1, 0, 0}},
    {&GameVar::noise_pattern, T, kSpriteNoise, {kSpriteNoise, kSpriteNoise, kSpriteNoise, kSpriteNoise, kSpriteNoise, kSpriteNoise, K, K}},
    {&GameVar::noise_magnetude, N, 0.25, {-0.2, 0.32, -0.2, -0.2, 0.1, 0.125, K, K}},
    {&GameVar::noise_offset, N, 0, {K, K, K, K, K, K, K, K}},
    {&GameVar::static_pattern, T, kSpriteStatic, {kSpriteStatic, kSpriteStatic, kSpriteStatic, kSpriteStatic, kSpriteStatic, kSpriteStatic, K, K}},
    {&GameVar::static_magnetude, N, 0.1, {0.1, 0.1, 0, 0, 0, 0.1, K, K}},
    {&GameVar::static_offset, N, 0, {0, 0, 0, 0, 0, 0, K, K}},
    {&GameVar::dirt_pattern, T, kSpriteNoise, {kSpriteNoise, kSpriteNoise, kSpriteNoise, kSpriteNoise, kSpriteNoise, kSpriteNoise, K, K}},
    {&GameVar::dirt_magnetude, N, 0.35, {0.35, 0.35, 0, 0, 0, 0.35, K, K}},
    {&GameVar::composite_enabled, F, 1, {1, 1, 1, 0, 1, 1, 0, 0}},
    {&GameVar::composite_secondpass_enabled, F, 1, {0, 0, 0, 0, 0, 0, K, K}},
    {&GameVar::composite_distortion, N, 0.25, {0.25, 0.5, 0.25, 0.25, 0.5, 0.5, K, K}},
    {&GameVar::composite_artifact, N, 0.07, {0.07, 0.2, 0.07, 0.07, 0.035, 0.2, K, K}},
    {&GameVar::composite_fringing, N, 0.8, {0.4, 0.7, 0.4, 0.4, 0.25, 0.7, K, K}},
    {&GameVar::composite_bleeding, N, 1, {1, 1, 1, 1, 0.5, 1, K, K}},
    {&GameVar::television_enabled, F, 1, {1, 1, 1, 1, 1, 1, 0, 0}},
    {&GameVar::television_brightness, N, 0, {0, 0, 0, 0, 0, 0, K, K}},
    {&GameVar::television_contrast, N, 0.05, {0.05, 0.12, 0.05, 0, 0.05, 0, K, K}},
    {&GameVar::television_saturation, N, 0.85, {0.85, 0, 0.85, 0.5, 0.7, 0.5, K, K}},
    {&GameVar::television_sharpness, N, -1, {-1, -1, -1, 0.3, -0.5, -1, K, K}},
    {&GameVar::chromatic_enabled, F, 1, {1, 1, 1, 1, 1, 1, 0, 0}},
    {&GameVar::chromatic_pattern, T, kSpriteChromatic, {kSpriteChromatic, kSpriteChromatic, kSpriteChromatic, kSpriteChromatic, kSpriteChromatic, kSpriteChromatic, K, K}},
    {&GameVar::chromatic_magnetude, N, 0.5, {0.1, 0.1, 0.12, 0.1, 0.1, 0.15, K, K}},
    {&GameVar::scanline_enabled, F, 1, {1, 1, 1, 1, 1, 1, 1, 0}},
    {&GameVar::scanline_count, N, 224, {224, 224, 224, 224, 224, 224, 224, K}},
    {&GameVar::scanline_pattern, T, kSpriteScanline, {kSpriteScanline, kSpriteScanline, kSpriteScanline, kSpriteScanline, kSpriteScanline, kSpriteScanline, kSpriteScanline, K}},
    {&GameVar::scanline_magnetude, N, 1, {0.5, 0.75, 0.75, 0.75, 0.75, 0.75, 0.5, K}},
    {&GameVar::tube_enabled, F, 1, {1, 1, 1, 1, 1, 1, 0, 1}},
    {&GameVar::tube_mask, T, kSpriteTubeMask, {kSpriteTubeMask, kSpriteTubeMask, kSpriteTubeMask, kSpriteTubeMask, kSpriteTubeMask, kSpriteTubeMask, K, kSpriteTubeMask}},
    {&GameVar::tube_distortion, N, 0.3, {0.3, 0.15, 0.15, 0.15, 0.15, 0.15, K, 0.3}},
};
// clang-format on

bool FilterParam_IsWritten(double cell)
{
    // NaN is unequal even to itself, so comparing the cell with kFilterParamKept by == would never
    // match. Zero and negative cells count as written.
    return !std::isnan(cell);
}

// The value must not be NaN: test preset cells with FilterParam_IsWritten first. A kept cell
// passed for a Flag row would store true, since NaN != 0 holds.
void FilterParam_Write(CInstance* self, CInstance* other, const FilterParamRow& row, double value)
{
    // There is no default branch, so a new kind needs its own case or its rows write nothing.
    switch (row.kind)
    {
    case FilterParamKind::Flag:
        // Turns the table's 0 or 1 into a script bool, so the global's type differs from that of a
        // Number row.
        GameCode_SetGlobalBool(*row.variable, value != 0);
        return;
    case FilterParamKind::Number:
        GameCode_SetGlobalReal(*row.variable, value);
        return;
    case FilterParamKind::Texture:
    {
        // The global receives the fetched texture, not the sprite index: tube_mask with cell 29
        // stores the result of sprite_get_texture(29, 0). The draw pass hands that global straight
        // to texture_set_stage.
        HeldValue texture;
        texture.value = GameCode_Call(self, other, GameFn::sprite_get_texture,
                                      {RValue_MakeReal(value), RValue_MakeReal(kTextureFrame)});
        GameCode_SetGlobal(*row.variable, texture.value);
        return;
    }
    }
}
