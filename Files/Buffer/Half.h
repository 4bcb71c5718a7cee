// 16-bit floats as buffers store them (1 sign bit, 5 exponent bits, 10
// mantissa bits).
#pragma once

#include <cstdint>

// Narrows a float: magnitudes of 65520 and above become infinity, a tie in
// the last normal bit rounds away from zero, subnormal results are cut (not
// rounded), and every NaN becomes 0x7E00 with the sign.
uint16_t Half_FromFloat(float value);
// Exact widening of a 16-bit float.
float Half_ToFloat(uint16_t half);
