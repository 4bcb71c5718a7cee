// The renderer's five matrices and what the shader programs receive from
// them, the light set, the fog and alpha-test uniforms, and clearing.
//
// Matrices follow Files/Support/Matrix.h: sixteen floats row by row, points
// as row vectors, translation in elements 12..14. View, projection and world
// are set; world-view (world x view) and world-view-projection (world-view x
// projection) are derived on every set. The five are contiguous so that one
// glUniformMatrix4fv call hands them to `vl_Matrices`.
#pragma once

#include <cstdint>

#include "Files/Support/Matrix.h"

struct ShaderProgram;

// ---- Matrices ------------------------------------------------------------------------

constexpr int kMatrixView = 0;
constexpr int kMatrixProjection = 1;
constexpr int kMatrixWorld = 2;
constexpr int kMatrixWorldView = 3;
constexpr int kMatrixWorldViewProjection = 4;
constexpr int kMatricesMax = 5;

// Copies matrix `index` (0..4); an index outside that range gives the identity.
void Gfx_GetMatrix(int index, Matrix* out);
// Sets view, projection or world (index 0..2; other indices are ignored).
// Before graphics start nothing happens. Otherwise the batch is flushed, the
// derived matrices are rebuilt, a current user shader receives all five at
// once, and the matrix generation grows by one. Setting the projection also
// re-applies the cull state so the front face follows the target orientation.
void Gfx_SetMatrix(int index, const Matrix* matrix);
// The five matrices, 80 floats in index order.
const float* Gfx_MatrixData();

// Counts accepted Gfx_SetMatrix calls; a program that remembers another value
// has not seen the current matrices.
uint32_t Gfx_MatrixGeneration();
// For the draw path: when `program` has not seen the current generation,
// uploads the five matrices to its `vl_Matrices` and remembers the generation.
// The program must be current in GL.
void Gfx_UploadMatricesIfStale(ShaderProgram* program);

// ---- Lights --------------------------------------------------------------------------

constexpr int kLightCount = 8;
constexpr int kLightDirectional = 0;
constexpr int kLightPoint = 1;

struct GfxLight
{
    float colour[4]; // r, g, b, 1
    float vector[4]; // x, y, z, w (w 0 directional, 1 point)
    float range;
    int32_t type; // kLightDirectional or kLightPoint
};

struct GfxLightSet
{
    float ambient[4];
    GfxLight lights[kLightCount];
    uint8_t enableMask; // bit i: light i enabled
    int32_t count;      // max(enabled directional, enabled point)
};
// The light set as last defined (read by the user-shader lighting upload).
const GfxLightSet& Gfx_GetLightSet();

// Light indices are taken modulo 8. Colours are 0xAABBGGRR words; every channel
// becomes channel / 255 and the alpha of a light colour is always 1.
void Gfx_SetAmbientLight(uint32_t colour);
void Gfx_DefineDirectionalLight(int index, uint32_t colour, float dx, float dy, float dz);
void Gfx_DefinePointLight(int index, uint32_t colour, float x, float y, float z, float range);
// With shaders off this does nothing.
void Gfx_EnableLight(int index, bool enable);
// The light count n that picks the lit program (0..8).
int Gfx_GetLightCount();
// Slots the lit program for `count` enabled lights has: {1,1,2,4,4,8,8,8,8}[n].
int Gfx_LightSlotsForCount(int count);

// Packs the enabled lights into `slotCount` directional and point slots (the
// rest black) and uploads them with the ambient colour to `program`.
void Gfx_UploadLights(const ShaderProgram* program, int slotCount);
// Fog and alpha-test uniforms from the render state as GL last received it.
void Gfx_UploadFogUniforms(const ShaderProgram* program);
void Gfx_UploadAlphaTestUniforms(const ShaderProgram* program);

// ---- Clearing --------------------------------------------------------------------------

constexpr uint32_t kClearColour = 0x1;
constexpr uint32_t kClearDepthStencil = 0x2;

// Clears the current target: flags bit 0 the colour (0xAABBGGRR), bit 1 depth
// (to 1.0, whatever `depth` says, outside quad mode) and stencil. Nothing
// before graphics start or with flags 0. With the "-intel" option the clear
// draws a full-target quad instead of calling glClear.
void Gfx_Clear(uint32_t colour, int32_t stencil, uint32_t flags, float depth);

// interface settled
