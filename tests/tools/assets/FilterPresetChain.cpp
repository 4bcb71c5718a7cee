/*
 * Turns a preset's parameter values into an ordered list of shader passes and runs a picture
 * through that list. FilterPreset_Passes tests the switches of one kFilterPresets row and appends
 * a pass for each stage that is on, with texture ids and uniform values worked out for the window
 * size. FilterPreset_Run then feeds each pass the picture the previous one gave, and
 * FilterPreset_TestPicture draws a suitable input. Pattern textures are looked up while the list
 * is built, so FilterShaders_Start must have succeeded first.
 */
#include "tests/tools/assets/FilterPresetChain.h"

const std::vector<FilterPresetValues> kFilterPresets = {
    // name, noise: on, mag, static, dirt; composite: on, distortion, artifact, fringing, bleeding;
    // television: on, brightness, contrast, saturation, sharpness; chromatic: on, mag;
    // scanline: on, mag; tube: on, distortion
    {"Defaults", true, 0.25, 0.1, 0.35, true, 0.25, 0.07, 0.8,  1.0, true,
     0,          0.05, 0.85, -1,  true, 0.5,  true, 1.0,  true, 0.3},
    {"PresetBase", true, -0.2, 0.1,  0.35, true, 0.25, 0.07, 0.4, 1.0, true, 0,
     0.05,         0.85, -1,   true, 0.1,  true, 0.5,  true, 0.3},
    {"BW", true, 0.32, 0.1, 0.35, true, 0.5, 0.2, 0.7, 1.0, true, 0, 0.12, 0.0, -1, true, 0.1, true, 0.75, true, 0.15},
    {"Composite", true, -0.2, 0,  0,    true, 0.25, 0.07, 0.4,  1.0, true,
     0,           0.05, 0.85, -1, true, 0.12, true, 0.75, true, 0.15},
    {"RGB", false, -0.2, 0, 0, false, 0.25, 0.07, 0.4, 1.0, true, 0, 0, 0.5, 0.3, true, 0.1, true, 0.75, true, 0.15},
    {"SVideo", false, 0.1, 0,    0,    true, 0.5,  0.035, 0.25, 0.5, true,
     0,        0.05,  0.7, -0.5, true, 0.1,  true, 0.75,  true, 0.15},
    {"VHS", true, 0.125, 0.1, 0.35, true, 0.5, 0.2, 0.7, 1.0, true, 0, 0, 0.5, -1, true, 0.15, true, 0.75, true, 0.15},
    {"Scanline_Only", false, 0.25, 0.1, 0.35,  false, 0.25, 0.07, 0.8, 1.0, false, 0, 0.05, 0.85, -1,
     false,           0.5,   true, 0.5, false, 0.3},
    {"Tube_Only", false, 0.25, 0.1, 0.35,  false, 0.25,  0.07, 0.8,  1.0, false,
     0,           0.05,  0.85, -1,  false, 0.5,   false, 1.0,  true, 0.3},
};

std::vector<FilterPass> FilterPreset_Passes(const FilterPresetValues& p, int32_t width, int32_t height, double offset,
                                            bool kernelPositive)
{
    const double w = width;
    const double h = height;
    // Scales window pixels to game lines. At 640x360 it is 224 / 360 = 0.622, so w * ratio is
    // 398.2 and h * ratio is 224 at whatever height; the passes below take the reciprocals as the
    // size of one texel step.
    const double ratio = kGameLines / h;
    // The two kernels are negatives of each other and both sum to zero, so swapping them flips the
    // sign of the response without shifting its mean.
    const std::vector<double> kernel = kernelPositive ? std::vector<double>{-1, 2, -1} : std::vector<double>{1, -2, 1};
    std::vector<FilterPass> passes;
    if (p.noise)
    {
        // Static and dirt strengths are squared (0.35 becomes 0.1225), while the noise strength
        // goes through as it is because it may be negative, as in PresetBase, and squaring would
        // lose the sign. The caller's offset moves the noise; the static's offset stays at 0.
        passes.push_back({kShdNoise,
                          {{"t_texNoise", FilterShaders_PatternTexture(34)},
                           {"t_texStatic", FilterShaders_PatternTexture(32)},
                           {"t_texDirt", FilterShaders_PatternTexture(34)}},
                          {{"f_magnetudeNoise", {p.noiseMagnitude}},
                           {"f_offsetNoise", {offset}},
                           {"f_magnetudeStatic", {p.staticMagnitude * p.staticMagnitude}},
                           {"f_offsetStatic", {0}},
                           {"f_magnetudeDirt", {p.dirtMagnitude * p.dirtMagnitude}}}});
    }
    if (p.composite)
    {
        passes.push_back({kShdComposite,
                          {},
                          {{"f_screenWidth", {1 / (w * ratio)}},
                           {"f_screenHeight", {1 / (h * ratio)}},
                           {"f_distortion", {p.distortion}},
                           {"f_artifact", {p.artifact}},
                           {"f_fringing", {p.fringing}},
                           {"a_kernel", kernel}}});
        // Bleeding has no switch of its own and hangs on the composite one: RGB has bleeding 1.0
        // but composite off, so it gets neither pass.
        if (p.bleeding != 0)
        {
            passes.push_back({kShdBleeding,
                              {},
                              {{"f_screenWidth", {1 / (w * ratio)}},
                               {"f_screenHeight", {1 / (h * ratio)}},
                               {"f_bleeding", {p.bleeding}}}});
        }
    }
    if (p.television)
    {
        const double c = p.contrast;
        // The factor 1.016 cancels, leaving (c + 1) / (1.016 - c): contrast 0.05 gives 1.05 /
        // 0.966 = 1.087, and c must stay below 1.016. Saturation is mapped from 0..1 to 1..-1, so
        // BW's 0 is sent as 1 and 0.85 as -0.7.
        passes.push_back({kShdTelevision,
                          {},
                          {{"f_screenWidth", {1 / (w * ratio)}},
                           {"f_brightness", {p.brightness}},
                           {"f_contrast", {(1.016 * (c + 1)) / (1.016 * (1.016 - c))}},
                           {"f_saturation", {-(2 * p.saturation - 1)}},
                           {"f_sharpness", {p.sharpness}}}});
    }
    if (p.chromatic)
    {
        passes.push_back({kShdChromatic,
                          {{"t_texChromatic", FilterShaders_PatternTexture(20)}},
                          {{"f_magnetudeChromatic", {p.chromaticMagnitude * p.chromaticMagnitude}}}});
    }
    if (p.scanline)
    {
        // Here the size is sent directly, not as a reciprocal: 398.2 by 224 for a 640x360 window.
        // The strength is inverted, so 0.75 is uploaded as 0.25 and the full 1.0 as 0.
        passes.push_back({kShdScanline,
                          {{"t_texScanline", FilterShaders_PatternTexture(0)}},
                          {{"f_screenWidth", {w * (kScanlineCount / h)}},
                           {"f_screenHeight", {kScanlineCount}},
                           {"f_magnetude", {1 - p.scanlineMagnitude}}}});
    }
    if (p.tube)
    {
        passes.push_back(
            {kShdTube, {{"t_texMask", FilterShaders_PatternTexture(29)}}, {{"f_magnetudeTube", {p.tubeDistortion}}}});
    }
    return passes;
}

Picture FilterPreset_Run(const Picture& input, const std::vector<FilterPass>& passes)
{
    // Works on a copy, so the caller's picture is untouched and an empty pass list gives it back
    // unchanged.
    Picture picture = input;
    for (const FilterPass& pass : passes)
        picture = FilterShaders_Run(picture, pass);
    return picture;
}

Picture FilterPreset_TestPicture(int32_t width, int32_t height)
{
    Picture picture = Picture::Filled(width, height, 0, 0, 0);
    // Sky in bands, ground below.
    const int32_t horizon = height * 2 / 3;
    // Multiplying before dividing makes each band start on the row where the last one ended, and
    // the sixth end exactly at the horizon. At height 360 the horizon is 240 and each band is 40
    // rows.
    for (int32_t band = 0; band < 6; band++)
    {
        const uint8_t blue = uint8_t(250 - band * 20);
        picture.FillRect(0, horizon * band / 6, width, horizon * (band + 1) / 6, uint8_t(60 + band * 20),
                         uint8_t(110 + band * 15), blue);
    }
    picture.FillRect(0, horizon, width, height, 40, 150, 50);
    picture.FillRect(0, horizon, width, horizon + height / 40, 120, 80, 30);
    // Coloured blocks.
    const uint8_t blocks[][3] = {{220, 30, 30}, {250, 220, 40}, {30, 60, 220}, {240, 240, 240}, {200, 40, 200}};
    for (int32_t i = 0; i < 5; i++)
    {
        // At 640x360 the blocks start at x = 53, 159, 266, 373 and 479, are 64 wide and stand on
        // the horizon from row 168. A dark patch is drawn over each afterwards, giving edges
        // inside the block too.
        const int32_t x = width / 12 + i * width / 6;
        picture.FillRect(x, horizon - height / 5, x + width / 10, horizon, blocks[i][0], blocks[i][1], blocks[i][2]);
        picture.FillRect(x + width / 40, horizon - height / 5 + height / 40, x + width / 20, horizon - height / 10, 20,
                         20, 20);
    }
    // Thin bright lines, like text.
    for (int32_t i = 0; i < 4; i++)
    {
        // At 640x360 these are 4 rows thick at y = 30, 39, 48 and 57, each 32 pixels shorter than
        // the one above. The + 1 keeps them at least 2 rows thick in small pictures.
        const int32_t y = height / 12 + i * height / 40;
        picture.FillRect(width / 10, y, width / 10 + width / 3 - i * width / 20, y + 2 * (height / 270 + 1), 255, 255,
                         255);
    }
    // A checkerboard of fine detail.
    const int32_t cell = width / 240 + 1;
    // The cell is 3 pixels at width 640, and its + 1 keeps the divisor from being zero at small
    // widths. Odd cells keep the ground colour.
    for (int32_t y = height * 8 / 10; y < height * 9 / 10; y++)
        for (int32_t x = width * 6 / 10; x < width * 9 / 10; x++)
            if (((x / cell) + (y / cell)) % 2 == 0)
                picture.FillRect(x, y, x + 1, y + 1, 250, 250, 250);
    return picture;
}
