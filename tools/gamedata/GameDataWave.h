// Sound data for the AUDO chunk (CGameDataWriter::SetAudio takes the bytes):
// a RIFF/WAVE image of a sine tone, which tests and test games play and find
// again in the captured output by its frequency.
#pragma once

#include <cstdint>
#include <vector>

// Longest tone the writer makes, in seconds, so that a slip in the arguments
// cannot ask for gigabytes.
constexpr double kGameDataWaveMaxSeconds = 60.0;

// A mono 16-bit PCM image of `seconds` of a sine at `frequency` Hz sampled at
// `rate` Hz, peak `amplitude` (0..1 of full scale), starting at phase 0.
// False, with `out` left empty, for a rate or a frequency that is not
// positive, a frequency at or above half the rate, a length that is not
// positive or above kGameDataWaveMaxSeconds, or an amplitude outside 0..1.
bool GameDataWave_Sine(double frequency, double seconds, int32_t rate, double amplitude, std::vector<uint8_t>* out);
