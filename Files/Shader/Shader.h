// The game's own shaders: the table built from the SHDR chunk, the selection
// of the current user shader, and the entry points compiled game code and the
// filters use to select shaders and set their uniforms.
//
// A shader's handle is its position in the table; handles are never reused
// while the table lives. Source texts, names and blobs point into the
// game-data image, which is never freed; a record owns only its attribute-name
// array and its error text.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct GameDataChunk;
struct GPUTexture;

// ---- Limits and layout ----------------------------------------------------------

// Source texts an entry carries: other targets' forms of the same shader, of
// which this system compiles two.
constexpr int kShaderSourceCount = 8;
constexpr int kShaderVertexSource = 2;   // source text 3
constexpr int kShaderFragmentSource = 3; // source text 4
// Blobs of the extension block; only the first four carry a size.
constexpr int kShaderBlobCount = 6;
constexpr int kShaderBlobSizeCount = 4;
// Bit 31 of an entry's type word: an extension block follows the attributes.
constexpr uint32_t kShaderTypeExtensionBit = 0x80000000u;

// No user shader (shader_set's argument, shader_current's answer), no
// program, no uniform, no sampler.
constexpr int32_t kShaderNone = -1;

// The error text of a shader that failed without a log of its own.
constexpr const char* kShaderInvalidText = "Invalid shader";
constexpr const char* kShaderUndefinedName = "<undefined>";

// ---- Records ------------------------------------------------------------------------

struct Shader
{
    int32_t index; // position in the table: the script handle
    const char* name;
    int32_t type;                            // the type word without bit 31; kept, not consulted
    const char* sources[kShaderSourceCount]; // null when absent
    const uint8_t* blobs[kShaderBlobCount];  // null when absent
    int32_t blobSizes[kShaderBlobSizeCount]; // 0 when absent
    char* errorText;                         // null while usable; else owned (engine allocator)
    uint8_t fragmentFailed;                  // the fragment stage was the one that failed
    int32_t attributeCount;
    const char** attributeNames; // owned array; entries point into the image or are null
    int32_t programHandle;       // index in the program table, -1 when not compiled
    int32_t baseTextureStage;    // stage of vl_BaseTexture, -1 when the program has none
    // Uniform handles (indexes in the program's uniform table), -1 when absent.
    int32_t uniformMatrices;        // vl_Matrices
    int32_t uniformLightsDirection; // vl_Lights_Direction
    int32_t uniformLightsPosRange;  // vl_Lights_PosRange
    int32_t uniformLightsColour;    // vl_Lights_Colour
    int32_t uniformAmbientColour;   // vl_AmbientColour
    int32_t uniformLightingEnabled; // vl_LightingEnabled
    // Loaded before the back end could compile it: Shader_CompileAll does.
    uint8_t compilePending;
};

// What Shader_Add makes a record from. Pointers are kept, not copied.
struct ShaderDescription
{
    const char* name;
    int32_t type;
    const char* sources[kShaderSourceCount];
    const uint8_t* blobs[kShaderBlobCount];
    int32_t blobSizes[kShaderBlobSizeCount];
    int32_t attributeCount;
    const char* const* attributeNames; // attributeCount entries (null entries allowed)
};

// The selection of the current user shader. baseTextureStage is the stage
// the batch binds its texture on while the shader is applied (the batch reads
// it from the current program, ShaderProgram_GetBaseTextureStage).
struct ShaderSelection
{
    Shader* requested; // what scripts asked for; null: the built-in programs
    Shader* applied;   // whose program was last selected; null: none
    bool pending;      // requested differs from applied and is not carried out
    // The applied shader's stage of vl_BaseTexture (-1 when its program has
    // none: the batch then binds nothing); 0 when no shader is applied.
    int32_t baseTextureStage;
};
extern ShaderSelection g_ShaderSelection;

// ---- The table --------------------------------------------------------------------------

// The SHDR loader: frees the previous records, reads every entry and adds it,
// compiling each now when the back end has shaders, else marking it for
// Shader_CompileAll. Every offset and count is checked; bad data fails the
// load ("bad game data: SHDR ...") with false and leaves the table empty.
// A shader that fails to compile is not a load failure.
bool Shader_Load(const GameDataChunk& chunk);
// Appends a record (its index is its position); null when memory ran out.
Shader* Shader_Add(const ShaderDescription& description);
Shader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
// "<undefined>" outside the table or for an empty slot.
const char* Shader_GetName(int32_t index);
// First shader whose name equals `name` exactly; -1 when none.
int32_t Shader_FindByName(const char* name);

// Compiles one record through the back end; on a failure that left no error
// text logs "Invalid shader (is it marked as incompatible type for this
// target?) ..." and sets the error text to "Invalid shader".
void Shader_Compile(Shader* shader);
// Graphics start: compiles every record loaded before the back end could.
void Shader_CompileAll();
// Frees every record (the table's array stays for reuse) and clears the
// selection; Shader_FreeAll also frees the array. The programs stay with the
// program table, which owns them.
void Shader_FreeRecords();
void Shader_FreeAll();

// ---- Selection ------------------------------------------------------------------------------

// requested = shader; pending when it differs from applied. Nothing is
// flushed or bound; a shader equal to the request changes nothing.
void Shader_SetPending(Shader* shader);
// Flushes the batch and selects the requested shader's program (or none);
// with a shader applied, uploads the matrices and the lighting.
void Shader_ApplyPending();
// shader_set and shader_reset for compiled game code (errors as the
// built-ins raise them).
void Shader_Set(int32_t index);
void Shader_Reset();
// shader_set_uniform_i / _f for compiled game code: `values` holds `count`
// value pointers, the uniform handle first, then up to four values.
void Shader_SetUniformI(int32_t count, RValue** values);
void Shader_SetUniformF(int32_t count, RValue** values);
// Ambient colour, lights and the lighting switch to the applied shader.
void Shader_UploadLighting();

// ---- Uniforms of the user shader -------------------------------------------------------------

// A uniform handle is the index of the uniform in the program's uniform
// table; a sampler index is the sampler's texture stage. -1: not found (also
// for a null shader, one that did not compile, or with shaders off).
int32_t Shader_GetUniformHandle(const Shader* shader, const char* name, int32_t* outLocation);
int32_t Shader_GetSamplerIndex(const Shader* shader, const char* name);

// Requests the shader's program (none for null or a shader that did not
// compile) as the next current program; it takes effect at the next flush.
void Shader_Select(const Shader* shader);

// Setters acting on the applied user shader. Each answers false and does
// nothing with shaders off, a negative handle, no user shader applied (or one
// without a program) or a handle not below the uniform count. GL itself
// drops values aimed at a uniform of another shape.
//
// Int / Float: count values (of `values[4]`), as many as the uniform has
// components at most, as one element.
bool Shader_SetUniformInt(int32_t handle, int32_t count, const double* values);
bool Shader_SetUniformFloat(int32_t handle, int32_t count, const double* values);
// Matrix uniforms take count / floats-per-element matrices; other uniforms
// count / columns vectors.
bool Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values);
// For vectors: count above columns x array size raises "shader_set_uniform_f_array:
// Array too large for shader" and sets nothing; a count that is not a
// multiple of the columns sets the last vector with zeros after the values.
bool Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values);
// Only for a uniform of four columns: `matrixCount` 4x4 matrices, untransposed.
bool Shader_SetUniformMatrix(int32_t handle, int32_t matrixCount, const float* values);

// ---- Texture arguments ----------------------------------------------------------------------------

// The shader family's reading of a texture value (also the vertex-buffer
// submit's): a texture id in use is that texture; -1 or an id below the
// table's count not in use is no texture (true, *texture null); any other
// value is a texture-page entry handle, whose page is used. False when the
// value resolves to nothing (a bad entry handle, or an entry whose page is
// not in use): the caller does nothing.
bool Shader_ResolveTexture(int64_t value, GPUTexture** texture);

// ---- Built-ins ------------------------------------------------------------------------------------

// Registers the shader built-ins in their fixed order.
void Shader_RegisterBuiltins();

// interface settled
