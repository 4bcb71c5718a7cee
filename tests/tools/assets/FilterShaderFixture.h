// The seven old-TV filter shaders of assets/shaders, loaded the way the game
// loads them (an SHDR chunk made by the writer, read by the engine's loader
// and compiled by the GL back end) on a Mesa context, with the pattern
// textures of the filter and a helper that runs one filter pass the way the
// draw pass does: a picture in one surface, drawn through the shader into
// another, read back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/assets/FilterPatterns.h"

// Shader indices of the game data.
constexpr int32_t kShdChromatic = 0;
constexpr int32_t kShdTube = 1;
constexpr int32_t kShdComposite = 2;
constexpr int32_t kShdTelevision = 3;
constexpr int32_t kShdBleeding = 4;
constexpr int32_t kShdScanline = 5;
constexpr int32_t kShdNoise = 6;
constexpr int32_t kFilterShaderCount = 7;
// File names under assets/shaders, in index order.
extern const char* const kFilterShaderNames[kFilterShaderCount];

// An RGBA picture, rows top to bottom as they were written into a surface.
struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    static Picture Filled(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b);
    uint8_t* At(int32_t x, int32_t y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    const uint8_t* At(int32_t x, int32_t y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);
    // 0.299 R + 0.587 G + 0.114 B, in 0..255.
    double Luma(int32_t x, int32_t y) const;
};

// One pass: the shader, its sampler bindings (sampler name, texture id; the
// stages are set to repeat as the filter does) and its float uniforms (name,
// values: one value for a float, three for a_kernel, sent as an array).
struct FilterPass
{
    int32_t shader = -1;
    std::vector<std::pair<std::string, int32_t>> samplers;
    std::vector<std::pair<std::string, std::vector<double>>> uniforms;
};

// Starts GL and graphics, registers the shader, surface and GPU built-ins,
// loads the shaders and makes the pattern textures. False with the reason.
bool FilterShaders_Start(std::string& error);
void FilterShaders_Stop();
// Everything the shader loader and compiler wrote to the console.
const std::string& FilterShaders_LoadLog();
// Texture id of the pattern of sprite `spriteIndex`.
int32_t FilterShaders_PatternTexture(int32_t spriteIndex);
// The source text of assets/shaders/<name>.<extension>; empty when missing.
std::string FilterShaders_ReadSource(const std::string& name, const char* extension);

// Built-ins called by name through the registry, as compiled code reaches them.
double FilterShaders_CallReal(const char* name, std::vector<double> reals, const char* text = nullptr);
// With `shader` set: uploads `count` floats to the array uniform `uniform`
// with shader_set_uniform_f_array and answers the runtime error it raised
// (empty when none).
std::string FilterShaders_ErrorOfArrayUpload(int32_t shader, const char* uniform, int32_t count);

// Runs `pass` on `input` and answers what the target surface holds.
Picture FilterShaders_Run(const Picture& input, const FilterPass& pass);
// Writes a PNG (for looking at results while tuning; tests do not call it).
bool FilterShaders_SavePng(const Picture& picture, const std::string& path);
