// The GPU family registrar, the batch and texture flushes, and the result
// steps the family's handlers share.
#include "Files/Function/Function_GPU.h"

#include "Files/Code/Array.h"
#include "Files/Function/Function_GPUInternal.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Frame.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"

namespace
{

// The draw colour newer data starts with.
constexpr uint32_t kNewerFormatDrawColour = 0xFFFFFFFFu;
// Debugger message kind of the texture notices.
constexpr int32_t kDebuggerMessageTextures = 4;
constexpr const char* kTexturesFlushedText = "Flushed all textures";
// The header's debug byte of a game built for debugging.
constexpr uint8_t kDebugBuildByte = 0;

void F_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Gpu_SetReal(result, 0.0);
    VertexBatch_Flush();
}

// Textures marked to stay resident keep their GL objects; the others are
// uploaded again on next use.
void F_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Gpu_SetReal(result, 0.0);
    VertexBatch_Flush();
    GPUTexture_ReleaseAll(false);
    const FrameServices& frame = Frame_Services();
    if (GameData_IsMajorVersion2() && GameHeader_DebugByte() == kDebugBuildByte && frame.debuggerMessage != nullptr)
        frame.debuggerMessage(kDebuggerMessageTextures, kTexturesFlushedText);
}

constexpr BuiltinRow kFlushRows[] = {
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

} // namespace

GpuRows GpuFlushRows()
{
    return kFlushRows;
}

void Gpu_RegisterBuiltins()
{
    Builtin_RegisterRows(GpuMatrixRows());
    Builtin_RegisterRows(GpuFlushRows());
    if (!GameData_IsMajorVersion2())
        return;
    Draw_SetColour(kNewerFormatDrawColour);
    Builtin_RegisterRows(GpuMatrixStackRows());
    Builtin_RegisterRows(GpuStateSetterGetterRows());
    Builtin_RegisterRows(GpuStateSetRows());
    Builtin_RegisterRows(GpuLightRows());
    MatrixStack_Reset();
}

void Gpu_SetReal(RValue& result, double x)
{
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    result = RValue_MakeReal(x);
}

void Gpu_SetRealArray(RValue& result, const double* values, int32_t count)
{
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    RefDynamicArrayOfRValue* array = Array_New();
    result = RValue_MakeUndefined();
    result.ptr = array;
    result.kind = kRValueArray;
    for (int32_t i = 0; i < count; ++i)
    {
        const RValue entry = RValue_MakeReal(values[i]);
        Array_PushValue(array, &entry);
    }
}

void Gpu_SetMatrixResult(RValue& result, const Matrix& matrix)
{
    double values[kMatrixElements];
    for (int i = 0; i < kMatrixElements; ++i)
        values[i] = matrix.m[i];
    Gpu_SetRealArray(result, values, kMatrixElements);
}
