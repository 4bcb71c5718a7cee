// Shared by the GPU family's files: the row tables the registrar walks and
// the small result steps every handler uses. Fixed arguments are read
// through BuiltinArgs (Function_Graphics.h), never past the count given.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"

#include <cstdint>
#include <span>

struct Matrix;
class RefDynamicArrayOfRValue;

using GpuRows = std::span<const BuiltinRow>;

// In registration order.
GpuRows GpuMatrixRows();      // the rows every data format gets
GpuRows GpuFlushRows();       // draw_texture_flush, draw_flush
GpuRows GpuMatrixStackRows(); // newer format only, as are the rest
GpuRows GpuStateSetterGetterRows();
GpuRows GpuStateSetRows(); // push, pop, get and set as a ds_map
GpuRows GpuLightRows();

// The result (its old content released) becomes a real, or a new array of
// `count` reals.
void Gpu_SetReal(RValue& result, double x);
void Gpu_SetRealArray(RValue& result, const double* values, int32_t count);
void Gpu_SetMatrixResult(RValue& result, const Matrix& matrix);

// Reads the sixteen elements of an array of exactly 16 into `out` (non-reals
// through RValue_ToReal); false when the array has no storage or another
// length.
bool Gpu_ReadMatrixArray(RefDynamicArrayOfRValue* array, Matrix* out);
