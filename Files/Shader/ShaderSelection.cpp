// The current user shader: what scripts requested, what is applied, and the
// uploads that go with applying a shader. Also the entry points compiled game
// code calls instead of the registry.
#include "Files/Shader/Shader.h"

#include <algorithm>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

namespace
{

constexpr int kVectorFloats = 4;
// Lights lie end to end, four floats each, so light n starts at float 4n.
constexpr int kLightFloats = kLightCount * kVectorFloats;
// The uniform handle and at most four values.
constexpr int kUniformSetterMaxValues = 4;

void ApplyIfPending()
{
    if (g_ShaderSelection.pending)
        Shader_ApplyPending();
}

// The direct entry points' shared body: the values are converted (to
// integers for the integer setter), the batch flushed and a pending change
// applied; then the setter gets them.
void SetUniformFromValues(int32_t count, RValue** values, bool integers)
{
    // The count includes the handle. A count of 1 is accepted: the flush and any pending change
    // still happen, then the setter gets zero values and does nothing.
    if (count < 1 || values == nullptr)
        return;
    const int32_t handle = RValue_ToInt32(values[0]);
    // Values past the fourth are ignored: a count of 7 gives min(6, 4) = 4.
    const int32_t n = std::min(count - 1, kUniformSetterMaxValues);
    double numbers[kUniformSetterMaxValues] = {};
    // A double holds every 32-bit integer exactly, so one buffer serves both setters.
    for (int32_t i = 0; i < n; i++)
        numbers[i] = integers ? RValue_ToInt32(values[1 + i]) : RValue_ToReal(values[1 + i]);
    // Vertices already batched must be drawn with the old uniform values, so the flush comes
    // before the write. The pending shader comes next, because the setters look the handle up in
    // the applied shader, not the requested one.
    VertexBatch_Flush();
    ApplyIfPending();
    if (integers)
        Shader_SetUniformInt(handle, n, numbers);
    else
        Shader_SetUniformFloat(handle, n, numbers);
}

} // namespace

void Shader_SetPending(Shader* shader)
{
    if (shader == g_ShaderSelection.requested)
        return;
    g_ShaderSelection.requested = shader;
    // Going back to the applied shader cancels the change: with A applied, requesting B sets
    // pending, and requesting A again clears it without any work.
    g_ShaderSelection.pending = shader != g_ShaderSelection.applied;
}

// The order matters. The batch is drawn under the old selection first; then applied is updated,
// because the uploads at the end find their uniforms through it.
void Shader_ApplyPending()
{
    VertexBatch_Flush();
    g_ShaderSelection.pending = false;
    g_ShaderSelection.applied = g_ShaderSelection.requested;
    Shader* applied = g_ShaderSelection.applied;
    Shader_Select(applied);
    if (applied == nullptr)
    {
        g_ShaderSelection.baseTextureStage = 0;
        return;
    }
    g_ShaderSelection.baseTextureStage = applied->baseTextureStage;
    // No test for a missing uniform is needed here or in the lighting upload: its handle is -1,
    // which the setters turn away.
    Shader_SetUniformMatrix(applied->uniformMatrices, kMatricesMax, Gfx_MatrixData());
    Shader_UploadLighting();
}

// Packs the light set into flat arrays for the applied shader. The same source vector feeds both
// the direction and the position array, whatever kind of light it is.
void Shader_UploadLighting()
{
    const Shader* applied = g_ShaderSelection.applied;
    if (applied == nullptr)
        return;
    const GfxLightSet& set = Gfx_GetLightSet();
    Shader_SetUniformFloatArray(applied->uniformAmbientColour, kVectorFloats, set.ambient);

    float directions[kLightFloats];
    float colours[kLightFloats];
    float positions[kLightFloats];
    for (int light = 0; light < kLightCount; light++)
    {
        const GfxLight& source = set.lights[light];
        // A disabled light keeps its place in the arrays but gets a colour of zero. With bits 0
        // and 2 of the mask set, light 1 is sent as black.
        const float on = (set.enableMask & (1u << light)) != 0 ? 1.0f : 0.0f;
        float* direction = &directions[light * kVectorFloats];
        float* colour = &colours[light * kVectorFloats];
        float* position = &positions[light * kVectorFloats];
        for (int c = 0; c < kVectorFloats; c++)
        {
            direction[c] = source.vector[c];
            colour[c] = source.colour[c] * on;
        }
        position[0] = source.vector[0];
        position[1] = source.vector[1];
        position[2] = source.vector[2];
        // The range takes the fourth component, so the vector's own fourth value reaches the
        // shader only through the direction array.
        position[3] = source.range;
    }
    Shader_SetUniformFloatArray(applied->uniformLightsDirection, kLightFloats, directions);
    Shader_SetUniformFloatArray(applied->uniformLightsColour, kLightFloats, colours);
    Shader_SetUniformFloatArray(applied->uniformLightsPosRange, kLightFloats, positions);
    // Any non-zero state becomes exactly 1 in the shader.
    const double lighting = RenderState_Get(kRSLighting) != 0 ? 1.0 : 0.0;
    Shader_SetUniformInt(applied->uniformLightingEnabled, 1, &lighting);
}

// Unlike Shader_SetPending, this carries the change out at once. An illegal handle raises the
// error and leaves the selection as it was.
void Shader_Set(int32_t index)
{
    Shader* target = nullptr;
    if (index != kShaderNone)
    {
        target = Shader_Get(index);
        if (target == nullptr)
        {
            RaiseRuntimeError("Illegal shader handle");
            return;
        }
    }
    if (target != g_ShaderSelection.requested)
    {
        g_ShaderSelection.requested = target;
        g_ShaderSelection.pending = target != g_ShaderSelection.applied;
    }
    // Tested outside the block above because Shader_SetPending may already have requested this
    // same target without applying it; the request is then unchanged but still has to be carried
    // out.
    if (!g_ShaderSelection.pending)
        return;
    Shader_ApplyPending();
}

void Shader_Reset()
{
    // Shader_Set returns without flushing when nothing is pending, so the flush here makes a reset
    // draw the batch in that case too.
    VertexBatch_Flush();
    Shader_Set(kShaderNone);
}

void Shader_SetUniformI(int32_t count, RValue** values)
{
    SetUniformFromValues(count, values, true);
}

void Shader_SetUniformF(int32_t count, RValue** values)
{
    SetUniformFromValues(count, values, false);
}
