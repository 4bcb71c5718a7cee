// The matrix store, its upload to programs, and the fog and alpha-test
// uniforms of a draw.
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"

#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

namespace
{

constexpr Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
constexpr double kByteMax = 255.0;
// A fog range of 0 or less would divide by zero; the shaders get 1 instead.
constexpr float kDefaultRcpFogRange = 1.0f;

struct MatrixStore
{
    // Contiguous: uploaded as one array of five mat4.
    Matrix matrices[kMatricesMax];
    uint32_t generation;
};
MatrixStore s_Store = {{kIdentity, kIdentity, kIdentity, kIdentity, kIdentity}, 0};

Matrix& At(int index)
{
    return s_Store.matrices[index];
}

void UploadMatrices(int location)
{
    g_GL.UniformMatrix4fv(location, kMatricesMax, GL_FALSE, Gfx_MatrixData());
}

// A user shader that is current receives the matrices at once; built-in
// programs get them lazily at their next draw.
void UploadToUserProgram()
{
    if (!Gfx_ShadersSupported())
        return;
    ShaderProgram* program = ShaderProgram_GetCurrent();
    if (program == nullptr || program->matricesLocation < 0)
        return;
    ShaderProgram_Use(program->program);
    UploadMatrices(program->matricesLocation);
}

// The uniform table entry at a location, for its GL type; null when absent.
const ShaderUniform* FindUniform(const ShaderProgram* program, int location)
{
    for (int i = 0; i < program->uniformCount; ++i)
        if (program->pUniforms[i].location == location)
            return &program->pUniforms[i];
    return nullptr;
}

// Flags and scalars are declared as float, int or bool by the program's
// source; the value is set with the call its declared type takes.
void SetScalar(const ShaderProgram* program, int location, float value)
{
    if (location < 0)
        return;
    const ShaderUniform* uniform = FindUniform(program, location);
    if (uniform != nullptr && uniform->glType == GL_FLOAT)
        g_GL.Uniform1f(location, value);
    else
        g_GL.Uniform1i(location, static_cast<GLint>(value));
}

void SetVector4(int location, const float* values)
{
    if (location >= 0)
        g_GL.Uniform4fv(location, 1, values);
}

} // namespace

void Gfx_GetMatrix(int index, Matrix* out)
{
    if (index < 0 || index >= kMatricesMax)
    {
        *out = kIdentity;
        return;
    }
    *out = At(index);
}

void Gfx_SetMatrix(int index, const Matrix* matrix)
{
    if (!Gfx_IsReady() || index < kMatrixView || index > kMatrixWorld)
        return;
    VertexBatch_Flush();
    At(index) = *matrix;
    if (index == kMatrixProjection)
    {
        Matrix_Multiply(&At(kMatrixWorldViewProjection), &At(kMatrixWorldView), &At(kMatrixProjection));
        // The front face depends on the target's orientation, which a new
        // projection may follow.
        RenderState_ApplyOne(kRSCullMode, g_GLApplied.cullMode);
    }
    else
    {
        Matrix_Multiply(&At(kMatrixWorldView), &At(kMatrixWorld), &At(kMatrixView));
        Matrix_Multiply(&At(kMatrixWorldViewProjection), &At(kMatrixWorldView), &At(kMatrixProjection));
    }
    UploadToUserProgram();
    ++s_Store.generation;
}

const float* Gfx_MatrixData()
{
    return s_Store.matrices[0].m;
}

uint32_t Gfx_MatrixGeneration()
{
    return s_Store.generation;
}

void Gfx_UploadMatricesIfStale(ShaderProgram* program)
{
    if (program == nullptr)
        return;
    // The program's record keeps the generation in its own integer type.
    const auto generation = static_cast<decltype(program->matrixGeneration)>(s_Store.generation);
    if (program->matrixGeneration == generation)
        return;
    if (program->matricesLocation >= 0)
        UploadMatrices(program->matricesLocation);
    program->matrixGeneration = generation;
}

void Gfx_UploadFogUniforms(const ShaderProgram* program)
{
    if (program == nullptr)
        return;
    const float enabled = g_GLApplied.fog != 0 ? 1.0f : 0.0f;
    SetScalar(program, program->vsFogEnabledLocation, enabled);
    SetScalar(program, program->psFogEnabledLocation, enabled);
    if (program->fogStartLocation >= 0)
        g_GL.Uniform1f(program->fogStartLocation, g_GLApplied.fogStart);
    if (program->rcpFogRangeLocation >= 0)
    {
        const float range = g_GLApplied.fogEnd - g_GLApplied.fogStart;
        g_GL.Uniform1f(program->rcpFogRangeLocation, range > 0.0f ? 1.0f / range : kDefaultRcpFogRange);
    }
    SetVector4(program->fogColourLocation, g_GLApplied.fogColour);
}

void Gfx_UploadAlphaTestUniforms(const ShaderProgram* program)
{
    if (program == nullptr)
        return;
    SetScalar(program, program->alphaTestEnabledLocation, 1.0f);
    if (program->alphaRefValueLocation >= 0)
        g_GL.Uniform1f(program->alphaRefValueLocation, static_cast<float>(g_GLApplied.alphaRef / kByteMax));
}

static_assert(sizeof(MatrixStore::matrices) == sizeof(float) * kMatrixElements * kMatricesMax,
              "the five matrices are uploaded as one contiguous array");
