// The pattern textures the old-TV filter samples, made deterministically
// (the same pixels on every run and every machine): used by the game-data
// builder for the pattern sprites and by tests.
//
// Every pattern is a power-of-two RGBA image, rows top to bottom, 4 bytes a
// pixel (R, G, B, A), fully opaque. The filter samples each one over the
// whole 0..1 texture range, so a pattern sprite must sit alone on its page,
// untrimmed.
#pragma once

#include <cstdint>
#include <vector>

struct FilterPattern
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes
};

// Sprite 0, 8 x 8: one scanline period down the rows (bright middle, dark
// edges), the same in every column.
FilterPattern FilterPattern_Scanline();
// Sprite 20, 256 x 256: per-channel displacement of the chromatic pass.
// Channel value 128 = no shift; red lies above 128 and blue below it (the
// pass reads them from opposite sides), green near 128; the shift grows
// towards the edges.
FilterPattern FilterPattern_Chromatic();
// Sprite 29, 512 x 512: the tube's visible area, white inside a rectangle
// with rounded corners, falling smoothly to black at the border.
FilterPattern FilterPattern_TubeMask();
// Sprite 32, 256 x 256: static, horizontal streaks of varying length and
// brightness on black.
FilterPattern FilterPattern_Static();
// Sprite 34, 256 x 256: noise and dirt (one sprite serves both). Red: fine
// white noise, mean about 128; green: soft low-frequency blotches (dirt),
// mostly 0; blue: sparse dark specks (dust), mostly 0.
FilterPattern FilterPattern_Noise();

// The pattern sprites, in sprite-index order: one table for the builder and
// the tests.
struct FilterPatternSprite
{
    int32_t spriteIndex;
    const char* name;
    FilterPattern (*make)();
};
constexpr int kFilterPatternSpriteCount = 5;
extern const FilterPatternSprite kFilterPatternSprites[kFilterPatternSpriteCount];

// interface settled
