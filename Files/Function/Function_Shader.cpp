// The shader built-ins: selecting shaders, looking up their uniforms and
// samplers, setting uniform values, and the texture-stage and texel-size
// built-ins that shader code relies on. Scripts name shaders by table index.
#include "Files/Shader/Shader.h"

#include <algorithm>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"

// Script-side shader calls become engine calls here: each handler reads its arguments, settles a
// default answer if it has one, then hands over to the Shader_, Gfx_ or Texture_ operations.
// Uniform setters share one path: PrepareUniformChange draws the pending batch and applies the
// pending selection, then the values are converted and sent. Array setters convert into a
// ScopedBlock that frees itself on the way out. Shader_ResolveTexture serves the texture
// built-ins; it returns false when a value cannot be resolved, and true with a null texture when
// the value stands for no texture.
bool Shader_ResolveTexture(int64_t value, GPUTexture** texture)
{
    *texture = nullptr;
    // The range test comes before the casts because a narrowed value could match a slot by
    // accident: 4294967297 is 2^32 + 1 and would turn into slot 1.
    const bool inInt32 = value >= INT32_MIN && value <= INT32_MAX;
    const bool namesSlot = inInt32 && Texture_Exists(static_cast<int32_t>(value));
    switch (TextureValue_ClassifyForShaders(value, Texture_Count(), namesSlot))
    {
    // Naming no texture counts as success. texture_set_stage therefore goes on and passes null to
    // Gfx_SetTexture, whereas a false return makes it leave the stage alone.
    case TextureValueKind::None:
        return true;
    // The range is tested again so that a value too wide for a slot number is never narrowed; such
    // a value gives null and still returns true.
    case TextureValueKind::TextureId:
        *texture = inInt32 ? Texture_GetObject(static_cast<int32_t>(value)) : nullptr;
        return true;
    case TextureValueKind::Entry:
    {
        // The entry is only a route to its texture page, so both the entry and the page it names
        // must exist before the page's object is fetched.
        const TexturePageEntry* entry = TPE_FromHandle(value);
        if (entry == nullptr || !Texture_Exists(entry->texturePage))
            return false;
        *texture = Texture_GetObject(entry->texturePage);
        return true;
    }
    }
    // Reached for a kind without a case above; the texture is still the null set at the start.
    return false;
}

namespace
{

// Number of array elements that make up one matrix; shader_set_uniform_matrix_array rounds and
// divides by it.
constexpr int kMatrixFloats = kMatrixElements;
// Size of the value buffer in SetUniformValues and the cap on how many script numbers are copied
// into it.
constexpr int kUniformMaxValues = 4;
constexpr double kTexelUnit = 1.0;


// Handlers may call this twice in one run, first with a default and then with the real answer, so
// the later call replaces the earlier value.
void SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

// The shader a handle argument names; "Illegal shader handle" and null
// outside the table.
Shader* ShaderArg(const RValue* args, int index)
{
    Shader* shader = Shader_Get(ZkGI32(args, index));
    if (shader == nullptr)
        RaiseRuntimeError("Illegal shader handle");
    // Null is still returned after the error has been raised, so callers must test the pointer
    // before using it.
    return shader;
}

// Every uniform setter first draws what was batched under the earlier values
// and carries out a pending selection.
void PrepareUniformChange()
{
    // The flush must come before the selection is applied, otherwise vertices batched earlier
    // would be drawn with the newly selected shader. Applying it then matters because OpenGL's
    // uniform calls write to the program in use.
    VertexBatch_Flush();
    if (g_ShaderSelection.pending)
        Shader_ApplyPending();
}

// The array an argument holds; "Illegal argument type" and null otherwise.
RefDynamicArrayOfRValue* ArrayArg(const RValue* args, int index)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(&args[index]);
    if (array == nullptr)
        RaiseRuntimeError("Illegal argument type");
    // As with ShaderArg, null can come back after the error, and callers return before they flush
    // or convert anything.
    return array;
}

// The index goes to Shader_Set unchecked; unlike the lookups below, this handler does not pass
// through ShaderArg and raises no error of its own.
void shader_set(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<1> view(argc, given);
    RValue* args = view.values;
    Shader_Set(ZkGI32(args, 0));
}

void shader_get_name(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<1> view(argc, given);
    RValue* args = view.values;
    // Undefined is stored first so that an index outside the table leaves the script with
    // undefined and not with an older value.
    const RValue undefined = RValue_MakeUndefined();
    RValue_Assign(&result, &undefined);
    const int32_t index = ZkGI32(args, 0);
    if (!Shader_Exists(index))
    {
        RaiseRuntimeError("Illegal shader index %d", index);
        return;
    }
    RValue_SetString(&result, Shader_GetName(index));
}

void shader_reset(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Shader_Reset();
}

void shader_current(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // This reads the requested shader, not the applied one, so a selection that is still pending
    // is already reported. With nothing requested the answer is kShaderNone.
    const Shader* requested = g_ShaderSelection.requested;
    SetReal(result, requested != nullptr ? requested->index : kShaderNone);
}

void shader_get_uniform(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<2> view(argc, given);
    RValue* args = view.values;
    // kShaderNone is the answer that remains when ShaderArg rejects the handle; the name argument
    // is read only for a valid shader.
    SetReal(result, kShaderNone);
    const Shader* shader = ShaderArg(args, 0);
    if (shader != nullptr)
        SetReal(result, Shader_GetUniformHandle(shader, ZkGS(args, 1), nullptr));
}

void shader_get_sampler_index(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<2> view(argc, given);
    RValue* args = view.values;
    // Same pattern as shader_get_uniform: the default is stored before the handle check, so a bad
    // handle ends with kShaderNone.
    SetReal(result, kShaderNone);
    const Shader* shader = ShaderArg(args, 0);
    if (shader != nullptr)
        SetReal(result, Shader_GetSamplerIndex(shader, ZkGS(args, 1)));
}

// shader_set_uniform_i / _f: the handle, then up to four numbers. Without
// even a handle there is nothing to set.
void SetUniformValues(int argc, RValue* args, bool integers)
{
    if (argc < 1)
        return;
    PrepareUniformChange();
    const int32_t handle = ZkGI32(args, 0);
    // The handle takes one argument and the rest are values: argc 3 gives 2 values, argc 7 gives 6
    // and is cut to 4. With the handle alone the count is 0 and the setter is still called.
    const int count = std::min(argc - 1, kUniformMaxValues);
    // Zero-filled, so slots beyond count hold 0 and not stack contents.
    double values[kUniformMaxValues] = {};
    for (int i = 0; i < count; i++)
        values[i] = ZkGR(args, 1 + i);
    if (integers)
        Shader_SetUniformInt(handle, count, values);
    else
        Shader_SetUniformFloat(handle, count, values);
}

void shader_set_uniform_i(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The raw arguments are passed on without a BuiltinArgs view because the number of values is
    // worked out from the caller's own argc.
    SetUniformValues(argc, args, true);
}

void shader_set_uniform_f(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUniformValues(argc, args, false);
}

// A block of the engine allocator freed when it goes, also when a runtime
// error (a conversion, a setter's size check) leaves the handler.
template <typename T> struct ScopedBlock
{
    T* data;
    // The count is widened to size_t before the multiplication, so the byte size is not computed
    // in 32-bit signed arithmetic where size_t is wider. Callers pass a count above 0; 16 floats
    // ask for 64 bytes.
    explicit ScopedBlock(int32_t count) : data(static_cast<T*>(ZK_ALLOC(sizeof(T) * static_cast<size_t>(count)))) {}
    ~ScopedBlock() { ZK_FREE(data); }
    // Copying is barred because two owners would free the same block.
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;
};

// The first `count` elements of an array argument, converted into `block`.
template <typename T, typename Convert>
bool ConvertArray(RefDynamicArrayOfRValue* array, int32_t count, ScopedBlock<T>& block, Convert convert)
{
    // A failed allocation ends the call quietly: the caller returns without reaching the setter,
    // and no runtime error is raised here.
    if (block.data == nullptr)
        return false;
    // The count must not exceed the array's length, since elements are fetched by index without
    // another check. It must also match the count the block was made with.
    for (int32_t i = 0; i < count; i++)
        block.data[i] = convert(Array_ElementAt(array, i));
    return true;
}

// Script numbers are doubles, so converting to float rounds: 0.1 becomes the nearest float. Both
// the float and the matrix array setters convert through this.
float ToFloat(const RValue* value)
{
    return static_cast<float>(RValue_ToReal(value));
}

void shader_set_uniform_i_array(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<2> view(argc, given);
    RValue* args = view.values;
    RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
    if (array == nullptr)
        return;
    // The array check sits above this line, so a wrong argument type leaves the batch untouched;
    // an empty array is rejected only after the flush.
    PrepareUniformChange();
    const int32_t count = Array_Length(array);
    if (count <= 0)
    {
        RaiseRuntimeError("Illegal array count");
        return;
    }
    // From here on the block is released by its destructor on each way out, including an error
    // raised while an element or the handle is converted.
    ScopedBlock<int32_t> values(count);
    if (!ConvertArray(array, count, values, [](const RValue* v) { return RValue_ToInt32(v); }))
        return;
    Shader_SetUniformIntArray(ZkGI32(args, 0), count, values.data);
}

void shader_set_uniform_f_array(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<2> view(argc, given);
    RValue* args = view.values;
    RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
    if (array == nullptr)
        return;
    PrepareUniformChange();
    const int32_t count = Array_Length(array);
    if (count <= 0)
    {
        RaiseRuntimeError("Illegal array count");
        return;
    }
    ScopedBlock<float> values(count);
    if (!ConvertArray(array, count, values, ToFloat))
        return;
    // The handle is read last, after the elements, so when both the handle and an element are bad
    // the element is the one that fails first.
    Shader_SetUniformFloatArray(ZkGI32(args, 0), count, values.data);
}

// Takes no matrix from the script: the current world matrix is copied and sent to the uniform the
// handle names.
void shader_set_uniform_matrix(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    PrepareUniformChange();
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    Shader_SetUniformMatrix(ZkGI32(args, 0), 1, world.m);
}

void shader_set_uniform_matrix_array(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<2> view(argc, given);
    RValue* args = view.values;
    RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
    if (array == nullptr)
        return;
    PrepareUniformChange();
    // Integer division drops an incomplete matrix at the end. For matrices of 16 floats, 35
    // elements give 35 / 16 * 16 = 32, which is two matrices with 3 values ignored. An array
    // shorter than one matrix gives 0 and raises the same error as an empty one.
    const int32_t count = Array_Length(array) / kMatrixFloats * kMatrixFloats;
    if (count <= 0)
    {
        RaiseRuntimeError("Illegal array count");
        return;
    }
    ScopedBlock<float> values(count);
    if (!ConvertArray(array, count, values, ToFloat))
        return;
    // The setter counts matrices, not floats, hence the division; it is exact because count was
    // rounded down to a multiple above.
    Shader_SetUniformMatrix(ZkGI32(args, 0), count / kMatrixFloats, values.data);
}

void shader_is_compiled(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<1> view(argc, given);
    RValue* args = view.values;
    // The answer stays 0 for a bad handle, for a shader with an error text and for one still
    // pending; 1 needs all three tests to pass.
    SetReal(result, 0.0);
    const Shader* shader = ShaderArg(args, 0);
    // A shader still waiting for the back end is not compiled yet either.
    if (shader != nullptr && shader->errorText == nullptr && shader->compilePending == 0)
        SetReal(result, 1.0);
}

void shaders_are_supported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, Gfx_ShadersSupported() ? 1.0 : 0.0);
}

void texture_set_stage(RValue&, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<2> view(argc, given);
    RValue* args = view.values;
    const int32_t value = ZkGNumberOrPtr(args, 1);
    // What is batched so far must be drawn with the textures bound now. The flush happens before
    // the value is resolved, so it takes place even when the call then changes nothing.
    VertexBatch_Flush();
    GPUTexture* texture = nullptr;
    if (!Shader_ResolveTexture(value, &texture))
        return;
    const int32_t stage = ZkGI32(args, 0);
    // A stage outside 0 to kGPUTextureStageCount - 1 is ignored without an error.
    if (stage >= 0 && stage < kGPUTextureStageCount)
        Gfx_SetTexture(stage, texture);
}

// 1 / the GPU texture's size along one axis; 1 when the value names no
// texture.
void TexelSize(RValue& result, RValue* args, bool width)
{
    // Stored first so that each early way out, and a size of 0 or less, answers 1.
    SetReal(result, kTexelUnit);
    GPUTexture* texture = nullptr;
    // Both tests are needed, because a value that names no texture resolves successfully with a
    // null pointer.
    if (!Shader_ResolveTexture(ZkGNumberOrPtr(args, 0), &texture) || texture == nullptr)
        return;
    const int32_t size = width ? texture->width : texture->height;
    // Guards the division. A width of 256 gives 1 / 256 = 0.00390625.
    if (size > 0)
        SetReal(result, kTexelUnit / size);
}

void texture_get_texel_width(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<1> view(argc, given);
    RValue* args = view.values;
    TexelSize(result, args, true);
}

void texture_get_texel_height(RValue& result, CInstance*, CInstance*, int argc, RValue* given)
{
    BuiltinArgs<1> view(argc, given);
    RValue* args = view.values;
    TexelSize(result, args, false);
}

// Each row holds the script name, the handler and the argument count. The handlers are local to
// this source, so a new one can be reached by scripts only through a row here. The _i and _f
// setters accept any count because they take a handle and a varying number of values.
constexpr BuiltinRow kShaderBuiltins[] = {
    {"shader_set", shader_set, 1},
    {"shader_get_name", shader_get_name, 1},
    {"shader_reset", shader_reset, 1},
    {"shader_current", shader_current, 0},
    {"shader_get_uniform", shader_get_uniform, 2},
    {"shader_get_sampler_index", shader_get_sampler_index, 2},
    {"shader_set_uniform_i", shader_set_uniform_i, kBuiltinAnyArgCount},
    {"shader_set_uniform_i_array", shader_set_uniform_i_array, 2},
    {"shader_set_uniform_f", shader_set_uniform_f, kBuiltinAnyArgCount},
    {"shader_set_uniform_f_array", shader_set_uniform_f_array, 2},
    {"shader_set_uniform_matrix", shader_set_uniform_matrix, 1},
    {"shader_set_uniform_matrix_array", shader_set_uniform_matrix_array, 2},
    {"shader_is_compiled", shader_is_compiled, 1},
    {"shaders_are_supported", shaders_are_supported, 0},
    {"texture_set_stage", texture_set_stage, 2},
    {"texture_get_texel_width", texture_get_texel_width, 1},
    {"texture_get_texel_height", texture_get_texel_height, 1},
};

} // namespace

void Shader_RegisterBuiltins()
{
    Builtin_RegisterRows(kShaderBuiltins);
}
