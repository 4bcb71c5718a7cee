// Uniform and sampler lookups of a user shader, and the setters that hand
// script values to the applied user shader's program.
#include "Files/Shader/Shader.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int kMaxComponents = 4;
constexpr int kMatrixColumns = 4;

// Gathers the reasons a shader has no usable program into one null answer: no shader, not
// compiled, or shaders off. Callers need only that one test.
const ShaderProgram* ProgramOf(const Shader* shader)
{
    if (shader == nullptr || shader->programHandle < 0 || !Gfx_ShadersSupported())
        return nullptr;
    return ShaderProgram_Get(shader->programHandle);
}

// The uniform `handle` of the applied user shader, with that shader's program
// current in GL (glUniform writes to the current program); null when the
// setters must do nothing.
const ShaderUniform* AppliedUniform(int32_t handle)
{
    // Absent uniforms are stored as -1, so this test is what lets callers pass such handles
    // without checking. Together with the count test below, a program with three uniforms accepts
    // handles 0 to 2.
    if (handle < 0)
        return nullptr;
    // Looks at the applied shader, so a request made by Shader_SetPending has no effect on the
    // setters until it is applied.
    const ShaderProgram* program = ProgramOf(g_ShaderSelection.applied);
    if (program == nullptr || handle >= program->uniformCount || program->program == kShaderGLNone)
        return nullptr;
    // A selection still waiting for the flush is carried out first.
    if (g_ShaderProgramState.pending)
        VertexBatch_Flush();
    // The result points into the program's own uniform table; callers read it and must not free
    // it.
    ShaderProgram_Use(program->program);
    return &program->pUniforms[handle];
}

} // namespace

int32_t Shader_GetUniformHandle(const Shader* shader, const char* name, int32_t* outLocation)
{
    // Written before any early return, so a caller that passes outLocation gets -1 on each path
    // that finds nothing.
    if (outLocation != nullptr)
        *outLocation = kShaderNone;
    const ShaderProgram* program = ProgramOf(shader);
    if (program == nullptr || name == nullptr)
        return kShaderNone;
    int location = kShaderNone;
    const int handle = ShaderProgram_GetUniformHandle(program, name, &location);
    // The location is GL's number, while the returned handle is the table index. The setters take
    // the handle and fetch the location themselves, so the two must not be swapped.
    if (outLocation != nullptr)
        *outLocation = handle >= 0 ? location : kShaderNone;
    return handle;
}

int32_t Shader_GetSamplerIndex(const Shader* shader, const char* name)
{
    const ShaderProgram* program = ProgramOf(shader);
    if (program == nullptr || name == nullptr)
        return kShaderNone;
    return ShaderProgram_GetSamplerStage(program, name);
}

void Shader_Select(const Shader* shader)
{
    // Only records a request. During Shader_ApplyPending it is the first successful uniform lookup
    // that flushes the waiting selection and makes the program current.
    ShaderProgram_Request(shader != nullptr && shader->programHandle >= 0 ? shader->programHandle : kShaderNone);
}

bool Shader_SetUniformInt(int32_t handle, int32_t count, const double* values)
{
    const ShaderUniform* uniform = AppliedUniform(handle);
    if (uniform == nullptr)
        return false;
    // The smallest limit wins: four values for a two-column uniform send two. Two values for a
    // three-column uniform also send two, a shape GL rejects, leaving the uniform unchanged.
    const int n = std::min({count, uniform->columns, kMaxComponents});
    if (n <= 0)
        return false;
    int ints[kMaxComponents] = {};
    // A plain cast of a double outside the int range would be undefined behaviour, hence the
    // conversion function.
    for (int i = 0; i < n; i++)
        ints[i] = Double_ToInt32Saturated(values[i]);
    ShaderProgram_SetIntVector(uniform->location, n, 1, ints);
    return true;
}

bool Shader_SetUniformFloat(int32_t handle, int32_t count, const double* values)
{
    const ShaderUniform* uniform = AppliedUniform(handle);
    if (uniform == nullptr)
        return false;
    const int n = std::min({count, uniform->columns, kMaxComponents});
    if (n <= 0)
        return false;
    float floats[kMaxComponents] = {};
    // Narrowing can round: 16777217.0 becomes 16777216.0f.
    for (int i = 0; i < n; i++)
        floats[i] = static_cast<float>(values[i]);
    ShaderProgram_SetVector(uniform->location, n, 1, floats);
    return true;
}

// Sends whole elements only and drops the remainder, where Shader_SetUniformFloatArray pads a
// partial vector instead. For three columns, 7 values give 7 / 3 = 2 vectors and the seventh is
// ignored.
bool Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values)
{
    const ShaderUniform* uniform = AppliedUniform(handle);
    if (uniform == nullptr || count <= 0 || values == nullptr)
        return false;
    if (uniform->rows > 1)
    {
        // With 16 floats per element, 35 values make 2 matrices, so 32 are converted and the last
        // 3 are left out.
        const int matrices = count / uniform->floatsPerElement;
        if (matrices == 0)
            return false;
        const int floatCount = matrices * uniform->floatsPerElement;
        // GL has no integer form of its matrix uniform calls, so the values go through a temporary
        // float array.
        auto* floats = static_cast<float*>(ZK_ALLOC(sizeof(float) * static_cast<size_t>(floatCount)));
        if (floats == nullptr)
            return false;
        for (int i = 0; i < floatCount; i++)
            floats[i] = static_cast<float>(values[i]);
        ShaderProgram_SetMatrix(uniform->location, uniform->rows, matrices, floats);
        ZK_FREE(floats);
        return true;
    }
    const int vectors = count / uniform->columns;
    if (vectors == 0)
        return false;
    ShaderProgram_SetIntVector(uniform->location, uniform->columns, vectors, values);
    return true;
}

// Matrix uniforms are handled first and, as in the integer version, lose any incomplete matrix.
// Vector uniforms are checked against the declared size and may end in a partial vector.
bool Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values)
{
    const ShaderUniform* uniform = AppliedUniform(handle);
    if (uniform == nullptr || count <= 0 || values == nullptr)
        return false;
    if (uniform->rows > 1)
    {
        const int matrices = count / uniform->floatsPerElement;
        if (matrices == 0)
            return false;
        ShaderProgram_SetMatrix(uniform->location, uniform->rows, matrices, values);
        return true;
    }
    // Computed in 64 bits so the product cannot overflow. An array of two four-column vectors has
    // room for 8 floats, and a count of 9 raises the error.
    const int64_t capacity = int64_t(uniform->columns) * uniform->arraySize;
    if (count > capacity)
    {
        RaiseRuntimeError("shader_set_uniform_f_array: Array too large for shader");
        return false;
    }
    // Rounds up so a partial vector still counts: 6 values in four columns give (6 + 3) / 4 = 2
    // vectors.
    const int vectors = (count + uniform->columns - 1) / uniform->columns;
    // An exact multiple can be passed straight from the caller's array, with no allocation.
    if (count % uniform->columns == 0)
    {
        ShaderProgram_SetVector(uniform->location, uniform->columns, vectors, values);
        return true;
    }
    // The last vector is only partly given: GL reads whole vectors, so the
    // values go through a copy whose missing components are zero.
    const size_t padded = size_t(vectors) * size_t(uniform->columns);
    auto* copy = static_cast<float*>(ZK_ALLOC_ZEROED(sizeof(float) * padded));
    if (copy == nullptr)
        return false;
    // Copies only the count values the caller supplied. With 6 values and 8 padded floats, the
    // last two stay zero from the allocation.
    memcpy(copy, values, sizeof(float) * static_cast<size_t>(count));
    ShaderProgram_SetVector(uniform->location, uniform->columns, vectors, copy);
    ZK_FREE(copy);
    return true;
}

// The caller must supply 16 floats for each matrix, as nothing here can check the length of
// values. Shader_ApplyPending uses this to send the full matrix set.
bool Shader_SetUniformMatrix(int32_t handle, int32_t matrixCount, const float* values)
{
    const ShaderUniform* uniform = AppliedUniform(handle);
    if (uniform == nullptr || uniform->columns != kMatrixColumns || matrixCount <= 0 || values == nullptr)
        return false;
    ShaderProgram_SetMatrix(uniform->location, kMatrixColumns, matrixCount, values);
    return true;
}
