// The GPU family of built-ins: the renderer's matrices and a script-side
// matrix stack, the GPU state setters and getters with their state stack and
// ds_map forms, the batch and texture flushes, and the script-side lights.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Files/Support/Matrix.h"

// Registers the family in its fixed order. The matrix, transform and flush
// rows always; the matrix stack, GPU state and lighting rows only for data of
// the newer format, which also makes the draw colour opaque white.
void Gpu_RegisterBuiltins();

// ---- Matrix stack ---------------------------------------------------------------------

// Levels 0..kMatrixStackTopMax; level 0 is the bottom.
constexpr int32_t kMatrixStackLevels = 51;
constexpr int32_t kMatrixStackTopMax = kMatrixStackLevels - 1;

// Top index 0 and level 0 the identity.
void MatrixStack_Reset();
int32_t MatrixStack_TopIndex();
const Matrix& MatrixStack_Top();

// ---- Script-side lights ------------------------------------------------------------------

constexpr int32_t kScriptLightCount = 8;
constexpr uint32_t kScriptLightAmbientDefault = 0xFFFFFFFFu;

// Every table zeroed, ambient back to white, lighting switch off. The
// shader-side light set is not touched.
void ScriptLights_Reset();

// interface settled
