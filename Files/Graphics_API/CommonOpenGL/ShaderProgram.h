// GLSL programs: compiling and linking from source text, the attribute and
// uniform tables looked up once at link time, the indexed program table, the
// built-in programs used when no script shader is current, and the current
// and requested program.
//
// A program's index is its position in the table and is never reused. Script
// shader changes are requests: they take effect at the next batch flush, so a
// batch is never split by a request alone.
#pragma once

#include <cstdint>

struct Shader;

// GL object names of a program whose objects were deleted (or never made).
constexpr uint32_t kShaderGLNone = 0xFFFFFFFFu;
constexpr int kShaderNoProgram = -1;
constexpr int kShaderGenerationNone = -1;
// Longest uniform name read back from GL, terminator included.
constexpr int kShaderUniformNameSize = 256;
// Texture stages a program's samplers may use.
constexpr int kShaderMaxTextureStages = 8;

// Attribute usages of a custom attribute list (the vertex-format usages).
constexpr int kShaderUsagePosition = 1;
constexpr int kShaderUsageColour = 2;
constexpr int kShaderUsageNormal = 3;
constexpr int kShaderUsageTextureCoord = 4;

struct ShaderSampler
{
    char* pName;
    int location;
    int stage;
};

struct ShaderAttribute
{
    char* pName; // kept so a recreated program looks its location up again
    int location;
    int usage;
    int usageIndex;
};

struct ShaderUniform
{
    char* pName;
    int location;
    uint32_t glType;
    int columns;
    int rows;
    int floatsPerElement;
    int arraySize;
};

struct ShaderProgram
{
    uint32_t vertexShader;   // kShaderGLNone when none
    uint32_t fragmentShader; // kShaderGLNone when none
    uint32_t program;        // kShaderGLNone when none
    char* pVertexSource;
    char* pFragmentSource;

    ShaderSampler* pSamplers;
    int samplerCount;

    // Fixed attribute locations, -1 when absent.
    int positionLocation;
    int normalLocation;
    int textureCoordLocation;
    int colourLocation;

    // Only when attribute names were given with the sources.
    ShaderAttribute* pAttributes;
    int attributeCount;

    // Uniform locations, -1 when absent.
    int matricesLocation;         // vl_Matrices
    int baseTextureLocation;      // vl_BaseTexture
    int lightingEnabledLocation;  // vl_LightingEnabled
    int vsFogEnabledLocation;     // vl_VS_FogEnabled
    int fogStartLocation;         // vl_FogStart
    int rcpFogRangeLocation;      // vl_RcpFogRange
    int psFogEnabledLocation;     // vl_PS_FogEnabled
    int fogColourLocation;        // vl_FogColour
    int alphaTestEnabledLocation; // vl_AlphaTestEnabled
    int alphaRefValueLocation;    // vl_AlphaRefValue
    int lightAmbientLocation;     // u_LightEnv.ambientcol
    int dirLightsDirLocation;     // u_LightEnv.m_dirLights_dir
    int dirLightsColourLocation;  // u_LightEnv.m_dirLights_diffusecol
    int pointLightsPosRangeLocation; // u_LightEnv.m_pointLights_posrange
    int pointLightsColourLocation;   // u_LightEnv.m_pointLights_diffusecol

    // Every active uniform that is not a sampler.
    ShaderUniform* pUniforms;
    int uniformCount;

    // The matrix generation this program last received (as a signed value);
    // kShaderGenerationNone never.
    int matrixGeneration;
};

struct ShaderProgramState
{
    uint32_t glCurrent; // the program GL has current; kShaderGLNone at start
    int current;        // program index in use for drawing; -1 none
    int requested;      // program index asked for; -1 none
    bool pending;       // requested differs from current, not yet applied
};
extern ShaderProgramState g_ShaderProgramState;

// Built-in program families. Variant v: bit 0 fog, bit 1 alpha test; for the
// lit family bits 2..3 give the light class k (the program serves 1 << k
// lights). Every index is -1 until its program is made.
constexpr int kBuiltinVariants = 4;
constexpr int kBuiltinLightClasses = 4;
constexpr int kBuiltinLitVariants = kBuiltinVariants * kBuiltinLightClasses;
constexpr int kBuiltinVariantFog = 1;
constexpr int kBuiltinVariantAlphaTest = 2;
struct BuiltinPrograms
{
    int textured[kBuiltinVariants];
    int texturedNormals[kBuiltinVariants];
    int lit[kBuiltinLitVariants];
    int colourOnly[kBuiltinVariants];
};
extern BuiltinPrograms g_BuiltinPrograms;

// Whether the back end draws with shaders: true once the GL 2 entry points
// are loaded.
bool Gfx_ShadersSupported();

// Compiles and links; returns the new index or -1. On failure the log text
// (engine allocator, the caller frees it) goes to *outError when given, and
// *outFragmentFailed says whether the fragment shader was the one that failed
// to compile.
int ShaderProgram_Add(const char* vertexSource, const char* fragmentSource, char** outError,
                      bool* outFragmentFailed, int attributeCount, const char* const* attributeNames);
ShaderProgram* ShaderProgram_Get(int index);
int ShaderProgram_Count();
void ShaderProgram_Request(int index);
// Called by every batch flush: makes a pending request current.
void ShaderProgram_ApplyPending();
// glUseProgram unless GL already has that program current.
void ShaderProgram_Use(uint32_t glProgram);
// The current program record (the user shader in use for drawing), or null.
ShaderProgram* ShaderProgram_GetCurrent();
// The texture stage the batch binds its texture on: the current program's
// vl_BaseTexture stage (-1 when it has none), 0 when no program is current.
int ShaderProgram_GetBaseTextureStage();
// The texture stage of the named sampler of a program, or -1.
int ShaderProgram_GetSamplerStage(const ShaderProgram* program, const char* name);
// The index in the program's uniform table of the uniform GL finds under
// `name` (*outLocation receives its location when given), or -1.
int ShaderProgram_GetUniformHandle(const ShaderProgram* program, const char* name, int* outLocation);

// Uniform setters; nothing for location -1 or no data. The integer and
// matrix setters flush the batch first.
void ShaderProgram_SetVector(int location, int columns, int count, const float* values);
void ShaderProgram_SetIntVector(int location, int columns, int count, const int* values);
void ShaderProgram_SetMatrix(int location, int dimension, int count, const float* values);

// Context loss: deletes every GL object (records and sources stay), and
// later compiles them again.
void ShaderProgram_DeleteGLObjects();
void ShaderProgram_RecreateAll();
// Shutdown: deletes GL objects and frees every record and the table.
void ShaderProgram_FreeAll();

// Compiles a script shader's vertex and fragment texts with its attribute
// names; fills its program handle, base-texture stage and uniform handles.
// False when shaders are off ("NOGL2!!! Shader_Load\n") or compiling failed
// (the log goes to the shader's error text).
bool Shader_CompileProgram(Shader* shader);

// Creates every built-in family whose first index is still -1.
void BuiltinShaders_Create();
// Sets every built-in index to -1.
void BuiltinShaders_Reset();

// interface settled
