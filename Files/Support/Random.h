// The engine's pseudo-random generator (WELL512a over a 16-word state) and
// the integer-to-text routine.
//
// One generator per process, seeded with 0 during static initialisation, so a
// game that never seeds draws the same sequence on every run. Only the main
// thread draws; the state is not locked.
#pragma once

#include <cstdint>

constexpr int kRandomStateWords = 16;
// Buffer size IntToString needs in the worst case: 32 binary digits, the sign
// and the terminator.
constexpr int kIntToStringBufferSize = 34;
constexpr int kIntToStringMinBase = 2;
constexpr int kIntToStringMaxBase = 36;

// Keeps the seed and refills the state from it; the next draw starts at word 0.
void Random_SetSeed(uint32_t seed);
// The last seed given to Random_SetSeed (0 until one is set).
uint32_t Random_GetSeed();
// Copies the sixteen state words and the current index (diagnostics).
void Random_CopyState(uint32_t words[kRandomStateWords], uint32_t* index);
// Puts a saved state back (input replays): seed, index (taken modulo the
// word count) and the state words.
void Random_SetState(uint32_t seed, uint32_t index, const uint32_t words[kRandomStateWords]);
// One WELL512a step.
uint32_t Random_Next();
// A value in [0, x): one draw scaled by 2^-32 * x.
double Random_Real(double x);
// A value in 0 .. |n| - 1 (an unsigned remainder of one draw by |n|). n = 0
// still consumes a draw and gives 0.
int32_t Random_Int(int32_t n);

// Writes `value` in `base` (2 to 36, lower-case digits, '-' first when
// negative) into `buffer`, which must hold kIntToStringBufferSize characters,
// and returns `buffer`. Any other base writes an empty text.
char* IntToString(int32_t value, char* buffer, int base);
