// Colour helpers. A colour is 0x00BBGGRR: red in the lowest byte, green in
// the next, blue in the third; the top byte is not part of the colour.
#pragma once

#include <cstdint>

// Every channel and every HSV component is scaled to 0..255.
constexpr float kColourChannelMax = 255.0f;
// Hue in degrees is mapped onto 0..255.
constexpr float kColourHueDegrees = 360.0f;

struct ColourHSV
{
    float hue;
    float saturation;
    float value;
};

ColourHSV Colour_ToHSV(uint32_t colour);
uint32_t Colour_FromHSV(float hue, float saturation, float value);
// Clamps each of the three floats to 0..255 in place (NaN becomes 0).
void Colour_ClampRGB(float* a, float* b, float* c);
// Per channel: round(b x amount + a x (1 - amount)), cut to 8 bits.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);
// (x & 0xFF) << 16 | (y & 0xFF) << 8 | (z & 0xFF)
uint32_t Colour_Pack(int x, int y, int z);
uint32_t Colour_PackBytes(uint8_t first, uint8_t second, uint8_t third);
