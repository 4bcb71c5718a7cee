// Compiling, linking and the program table. The built-in program sources are
// in BuiltinPrograms.cpp.
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Shader/Shader.h"
#include "Platform/MemoryManager.h"

// A program is chosen in two steps. requested and current are indices into the program table, and
// pending marks a request not yet applied; glCurrent is the GL name last given to glUseProgram. A
// request changes nothing in GL until ShaderProgram_ApplyPending runs.
ShaderProgramState g_ShaderProgramState = {kShaderGLNone, kShaderNoProgram, kShaderNoProgram, false};

namespace
{
// A GL info log whose reported length is below this is read with the default
// size instead.
constexpr int kMinInfoLogLength = 2;
constexpr int kDefaultInfoLogLength = 1024;
// Colour attribute names carry an optional number up to this.
constexpr int kMaxColourAttributeNumber = 16;

constexpr const char* kNoShaderObjectText = "Could not create GL shader object\n";
constexpr const char* kNoProgramObjectText = "Could not create GL program object\n";
constexpr const char* kBaseTextureName = "vl_BaseTexture";

// Each index handed out is a position here and stays valid until ShaderProgram_FreeAll, because
// entries are appended and not removed singly. The array holds pointers, so growing it does not
// move the records themselves.
ShaderProgram** s_Programs = nullptr;
int s_ProgramCount = 0;

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

void HandErrorToCaller(char** outError, const char* text)
{
    if (outError == nullptr)
        return;
    g_pConsole->Output("Copying error %s\n", text);
    *outError = CopyText(text);
}

// The info log of a shader or program (engine allocator).
char* ReadInfoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        g_GL.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        g_GL.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 or 1 means at most a terminator, so 1024 bytes are offered in case the driver
    // has text it did not count.
    if (length < kMinInfoLogLength)
        length = kDefaultInfoLogLength;
    // Zeroed and one byte longer than the size told to GL, so the text ends properly even if the
    // driver writes nothing.
    auto* log = static_cast<char*>(ZK_ALLOC_ZEROED(static_cast<size_t>(length) + 1));
    GLsizei written = 0;
    if (isProgram)
        g_GL.GetProgramInfoLog(object, length, &written, log);
    else
        g_GL.GetShaderInfoLog(object, length, &written, log);
    return log;
}

// A compiled shader object, or 0.
GLuint CompileShader(GLenum kind, const char* source, char** outError)
{
    const GLuint shader = g_GL.CreateShader(kind);
    if (shader == 0)
    {
        HandErrorToCaller(outError, kNoShaderObjectText);
        return 0;
    }
    g_GL.ShaderSource(shader, 1, &source, nullptr);
    g_GL.CompileShader(shader);
    GLint status = GL_FALSE;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;

    char* log = ReadInfoLog(shader, false);
    g_pConsole->Output("Error compiling shader:\n%s\n", log);
    g_pConsole->Output("\n%s\n", source);
    HandErrorToCaller(outError, log);
    ZK_FREE(log);
    g_GL.DeleteShader(shader);
    return 0;
}

// --- tables built at link time ---

struct UniformShape
{
    GLenum type;
    int columns;
    int rows;
};
constexpr UniformShape kUniformShapes[] = {
    {GL_FLOAT, 1, 1},      {GL_INT, 1, 1},        {GL_BOOL, 1, 1},       {GL_FLOAT_VEC2, 2, 1},
    {GL_INT_VEC2, 2, 1},   {GL_BOOL_VEC2, 2, 1},  {GL_FLOAT_VEC3, 3, 1}, {GL_INT_VEC3, 3, 1},
    {GL_BOOL_VEC3, 3, 1},  {GL_FLOAT_VEC4, 4, 1}, {GL_INT_VEC4, 4, 1},   {GL_BOOL_VEC4, 4, 1},
    {GL_FLOAT_MAT2, 2, 2}, {GL_FLOAT_MAT3, 3, 3}, {GL_FLOAT_MAT4, 4, 4},
};
constexpr UniformShape kOtherUniformShape = {0, 4, 1};

const UniformShape& ShapeOf(GLenum type)
{
    for (const UniformShape& shape : kUniformShapes)
        if (shape.type == type)
            return shape;
    return kOtherUniformShape;
}

struct ActiveUniform
{
    char name[kShaderUniformNameSize];
    GLint arraySize;
    GLenum type;
};

// The name is emptied first so that a failed call cannot leave the one read before. GL cuts longer
// names to fit the buffer, terminator included.
void ReadActiveUniform(GLuint program, GLuint index, ActiveUniform* out)
{
    GLsizei length = 0;
    out->name[0] = '\0';
    g_GL.GetActiveUniform(program, index, kShaderUniformNameSize, &length, &out->arraySize, &out->type, out->name);
}

// Appends at samplerCount, so pSamplers must already have room. glUniform1i writes to the program
// in use, which BuildTables has made this one; the value stored in a sampler uniform is its
// texture unit.
void AddSampler(ShaderProgram* program, const ActiveUniform& uniform, int stage)
{
    ShaderSampler& sampler = program->pSamplers[program->samplerCount++];
    sampler.pName = CopyText(uniform.name);
    sampler.location = g_GL.GetUniformLocation(program->program, uniform.name);
    sampler.stage = stage;
    g_GL.Uniform1i(sampler.location, stage);
}

bool IsBaseTexture(const char* name)
{
    return std::strcmp(name, kBaseTextureName) == 0;
}

// vl_BaseTexture takes stage 0 and the first entry; the others follow in
// GL's order.
void BuildSamplerTable(ShaderProgram* program, GLint uniformCount)
{
    // Works in passes: count the 2D samplers to size the table, place vl_BaseTexture, then append
    // the rest. Active samplers A, vl_BaseTexture, B therefore come out as vl_BaseTexture on stage
    // 0, A on 1 and B on 2; without a base texture A and B take 0 and 1.
    ActiveUniform uniform;
    int samplers = 0;
    bool hasBase = false;
    for (GLint i = 0; i < uniformCount; i++)
    {
        ReadActiveUniform(program->program, static_cast<GLuint>(i), &uniform);
        if (uniform.type != GL_SAMPLER_2D)
            continue;
        samplers++;
        hasBase = hasBase || IsBaseTexture(uniform.name);
    }
    if (samplers == 0)
        return;
    program->pSamplers = static_cast<ShaderSampler*>(ZK_ALLOC_ZEROED(sizeof(ShaderSampler) * samplers));
    if (hasBase)
    {
        for (GLint i = 0; i < uniformCount; i++)
        {
            ReadActiveUniform(program->program, static_cast<GLuint>(i), &uniform);
            if (uniform.type == GL_SAMPLER_2D && IsBaseTexture(uniform.name))
            {
                AddSampler(program, uniform, 0);
                break;
            }
        }
    }
    int nextStage = hasBase ? 1 : 0;
    for (GLint i = 0; i < uniformCount; i++)
    {
        ReadActiveUniform(program->program, static_cast<GLuint>(i), &uniform);
        if (uniform.type == GL_SAMPLER_2D && !IsBaseTexture(uniform.name))
            AddSampler(program, uniform, nextStage++);
    }
}

// Allocates for every active uniform although samplers are skipped, so uniformCount, not the
// allocation, tells how many entries are filled.
void BuildUniformTable(ShaderProgram* program, GLint uniformCount)
{
    if (uniformCount <= 0)
        return;
    program->pUniforms = static_cast<ShaderUniform*>(ZK_ALLOC_ZEROED(sizeof(ShaderUniform) * uniformCount));
    ActiveUniform uniform;
    for (GLint i = 0; i < uniformCount; i++)
    {
        ReadActiveUniform(program->program, static_cast<GLuint>(i), &uniform);
        if (uniform.type == GL_SAMPLER_2D || uniform.type == GL_SAMPLER_CUBE)
            continue;
        const UniformShape& shape = ShapeOf(uniform.type);
        ShaderUniform& entry = program->pUniforms[program->uniformCount++];
        entry.pName = CopyText(uniform.name);
        entry.location = g_GL.GetUniformLocation(program->program, uniform.name);
        entry.glType = uniform.type;
        entry.columns = shape.columns;
        entry.rows = shape.rows;
        // A GL_FLOAT_MAT3 gives 3 x 3 = 9 and a GL_FLOAT_VEC3 gives 3 x 1 = 3; an array holds
        // arraySize times as many.
        entry.floatsPerElement = shape.columns * shape.rows;
        entry.arraySize = uniform.arraySize;
    }
}

// The program has to be in use while its sampler stages are set, and afterwards program 0 is in
// use. Both switches go through ShaderProgram_Use so that glCurrent stays true to GL.
void BuildTables(ShaderProgram* program)
{
    ShaderProgram_Use(program->program);
    GLint uniformCount = 0;
    g_GL.GetProgramiv(program->program, GL_ACTIVE_UNIFORMS, &uniformCount);
    BuildSamplerTable(program, uniformCount);
    BuildUniformTable(program, uniformCount);
    ShaderProgram_Use(0);
}

// Counts go back to 0 because the builders append at the count; a rebuild after this starts at the
// first entry.
void FreeTables(ShaderProgram* program)
{
    for (int i = 0; i < program->samplerCount; i++)
        ZK_FREE(program->pSamplers[i].pName);
    ZK_FREE(program->pSamplers);
    program->pSamplers = nullptr;
    program->samplerCount = 0;
    for (int i = 0; i < program->uniformCount; i++)
        ZK_FREE(program->pUniforms[i].pName);
    ZK_FREE(program->pUniforms);
    program->pUniforms = nullptr;
    program->uniformCount = 0;
}

// Pairs a GLSL name with the record member that takes its location, so NewRecord and
// LookUpLocations can walk one list. A uniform added to that list is reset and looked up without
// further code.
struct UniformSlot
{
    const char* name;
    int ShaderProgram::*location;
};
constexpr UniformSlot kUniformSlots[] = {
    {"vl_Matrices", &ShaderProgram::matricesLocation},
    {"vl_BaseTexture", &ShaderProgram::baseTextureLocation},
    {"vl_LightingEnabled", &ShaderProgram::lightingEnabledLocation},
    {"vl_VS_FogEnabled", &ShaderProgram::vsFogEnabledLocation},
    {"vl_FogStart", &ShaderProgram::fogStartLocation},
    {"vl_RcpFogRange", &ShaderProgram::rcpFogRangeLocation},
    {"vl_PS_FogEnabled", &ShaderProgram::psFogEnabledLocation},
    {"vl_FogColour", &ShaderProgram::fogColourLocation},
    {"vl_AlphaTestEnabled", &ShaderProgram::alphaTestEnabledLocation},
    {"vl_AlphaRefValue", &ShaderProgram::alphaRefValueLocation},
    {"u_LightEnv.ambientcol", &ShaderProgram::lightAmbientLocation},
    {"u_LightEnv.m_dirLights_dir", &ShaderProgram::dirLightsDirLocation},
    {"u_LightEnv.m_dirLights_diffusecol", &ShaderProgram::dirLightsColourLocation},
    {"u_LightEnv.m_pointLights_posrange", &ShaderProgram::pointLightsPosRangeLocation},
    {"u_LightEnv.m_pointLights_diffusecol", &ShaderProgram::pointLightsColourLocation},
};

struct AttributeSlot
{
    const char* name;
    int ShaderProgram::*location;
};
constexpr AttributeSlot kAttributeSlots[] = {
    {"in_Position", &ShaderProgram::positionLocation},
    {"in_Normal", &ShaderProgram::normalLocation},
    {"in_TextureCoord", &ShaderProgram::textureCoordLocation},
    {"in_Colour", &ShaderProgram::colourLocation},
};

// Locations exist once the program is linked. Names the program lacks, or that the GLSL linker
// removed as unused, come back as -1.
void LookUpLocations(ShaderProgram* program)
{
    for (const AttributeSlot& slot : kAttributeSlots)
        program->*slot.location = g_GL.GetAttribLocation(program->program, slot.name);
    for (const UniformSlot& slot : kUniformSlots)
        program->*slot.location = g_GL.GetUniformLocation(program->program, slot.name);
}

// "in_Colour" / "in_Color", alone or followed by 0..16 written plainly.
bool IsColourAttributeName(const char* name)
{
    static constexpr const char* kPrefixes[] = {"in_Colour", "in_Color"};
    for (const char* prefix : kPrefixes)
    {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) != 0)
            continue;
        const char* suffix = name + length;
        if (*suffix == '\0')
            return true;
        // Comparing with the printed number accepts in_Colour16 but turns down in_Colour17,
        // in_Colour01 and in_Colourful.
        for (int n = 0; n <= kMaxColourAttributeNumber; n++)
        {
            char digits[4];
            std::snprintf(digits, sizeof(digits), "%d", n);
            if (std::strcmp(suffix, digits) == 0)
                return true;
        }
    }
    return false;
}

void LookUpAttributeLocations(ShaderProgram* program)
{
    for (int i = 0; i < program->attributeCount; i++)
    {
        ShaderAttribute& attribute = program->pAttributes[i];
        attribute.location =
            attribute.pName != nullptr ? g_GL.GetAttribLocation(program->program, attribute.pName) : -1;
    }
}

// Records the attributes in the caller's order, with a usage and a running number within that
// usage. in_Position, in_TextureCoord0, in_TextureCoord1 become position 0, texture coordinate 0
// and texture coordinate 1.
void BuildAttributeList(ShaderProgram* program, int count, const char* const* names)
{
    if (names == nullptr || count <= 0)
        return;
    program->pAttributes = static_cast<ShaderAttribute*>(ZK_ALLOC_ZEROED(sizeof(ShaderAttribute) * count));
    program->attributeCount = count;
    int usageCounts[kShaderUsageTextureCoord + 1] = {};
    for (int i = 0; i < count; i++)
    {
        ShaderAttribute& attribute = program->pAttributes[i];
        const char* name = names[i];
        attribute.pName = name != nullptr ? CopyText(name) : nullptr;
        // The fallback: null and unknown names count as texture coordinates.
        int usage = kShaderUsageTextureCoord;
        if (name != nullptr && std::strcmp(name, "in_Position") == 0)
            usage = kShaderUsagePosition;
        else if (name != nullptr && IsColourAttributeName(name))
            usage = kShaderUsageColour;
        else if (name != nullptr && std::strcmp(name, "in_Normal") == 0)
            usage = kShaderUsageNormal;
        attribute.usage = usage;
        attribute.usageIndex = usageCounts[usage]++;
    }
    LookUpAttributeLocations(program);
}

// Resetting the names makes a second call do nothing, and it is what ShaderProgram_RecreateAll
// looks for when it decides what to build again.
void DeleteGLObjects(ShaderProgram* program)
{
    if (program->program != kShaderGLNone)
        g_GL.DeleteProgram(program->program);
    if (program->vertexShader != kShaderGLNone)
        g_GL.DeleteShader(program->vertexShader);
    if (program->fragmentShader != kShaderGLNone)
        g_GL.DeleteShader(program->fragmentShader);
    program->program = kShaderGLNone;
    program->vertexShader = kShaderGLNone;
    program->fragmentShader = kShaderGLNone;
}

// Compiles and links the record's kept sources; on failure every GL object
// made is deleted and the names stay kShaderGLNone.
bool CompileAndLink(ShaderProgram* program, char** outError, bool* outFragmentFailed)
{
    // Each name is stored in the record as soon as its step succeeds, so one call of
    // DeleteGLObjects clears up after a later failure. outFragmentFailed becomes true only when
    // the fragment shader fails; vertex, program object and link failures set it to false.
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, program->pVertexSource, outError);
    if (vertex == 0)
    {
        if (outFragmentFailed != nullptr)
            *outFragmentFailed = false;
        return false;
    }
    program->vertexShader = vertex;
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, program->pFragmentSource, outError);
    if (fragment == 0)
    {
        if (outFragmentFailed != nullptr)
            *outFragmentFailed = true;
        DeleteGLObjects(program);
        return false;
    }
    program->fragmentShader = fragment;

    const GLuint linked = g_GL.CreateProgram();
    if (linked == 0)
    {
        HandErrorToCaller(outError, kNoProgramObjectText);
        if (outFragmentFailed != nullptr)
            *outFragmentFailed = false;
        DeleteGLObjects(program);
        return false;
    }
    program->program = linked;
    g_GL.AttachShader(linked, vertex);
    g_GL.AttachShader(linked, fragment);
    g_GL.LinkProgram(linked);
    GLint status = GL_FALSE;
    g_GL.GetProgramiv(linked, GL_LINK_STATUS, &status);
    if (status != GL_TRUE)
    {
        char* log = ReadInfoLog(linked, true);
        g_pConsole->Output("Error linking program:\n%s\n", log);
        HandErrorToCaller(outError, log);
        ZK_FREE(log);
        if (outFragmentFailed != nullptr)
            *outFragmentFailed = false;
        DeleteGLObjects(program);
        return false;
    }
    LookUpLocations(program);
    BuildTables(program);
    // A newly linked program holds none of the current matrices, so the next
    // Gfx_UploadMatricesIfStale must see it as stale.
    program->matrixGeneration = kShaderGenerationNone;
    return true;
}

// Keeps copies of both sources so that ShaderProgram_RecreateAll can compile again without the
// caller. Locations start at -1, the value the setters ignore, since zeroed memory would name
// location 0, which can be real.
ShaderProgram* NewRecord(const char* vertexSource, const char* fragmentSource)
{
    auto* program = static_cast<ShaderProgram*>(ZK_ALLOC_ZEROED(sizeof(ShaderProgram)));
    program->vertexShader = kShaderGLNone;
    program->fragmentShader = kShaderGLNone;
    program->program = kShaderGLNone;
    program->pVertexSource = CopyText(vertexSource);
    program->pFragmentSource = CopyText(fragmentSource);
    for (const AttributeSlot& slot : kAttributeSlots)
        program->*slot.location = -1;
    for (const UniformSlot& slot : kUniformSlots)
        program->*slot.location = -1;
    program->matrixGeneration = kShaderGenerationNone;
    return program;
}

// Frees memory and leaves GL alone, so the GL objects must be deleted first: the record holds the
// names needed to delete them.
void FreeRecord(ShaderProgram* program)
{
    FreeTables(program);
    for (int i = 0; i < program->attributeCount; i++)
        ZK_FREE(program->pAttributes[i].pName);
    ZK_FREE(program->pAttributes);
    ZK_FREE(program->pVertexSource);
    ZK_FREE(program->pFragmentSource);
    ZK_FREE(program);
}

bool IsEmpty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}
} // namespace

bool Gfx_ShadersSupported()
{
    return g_GL.loaded;
}

// Builds a program and returns its table index. A failure adds nothing to the table. With an empty
// source the call returns before any compile, leaving outError and outFragmentFailed as they were.
int ShaderProgram_Add(const char* vertexSource, const char* fragmentSource, char** outError,
                      bool* outFragmentFailed, int attributeCount, const char* const* attributeNames)
{
    if (IsEmpty(vertexSource) || IsEmpty(fragmentSource))
        return kShaderNoProgram;
    ShaderProgram* program = NewRecord(vertexSource, fragmentSource);
    if (!CompileAndLink(program, outError, outFragmentFailed))
    {
        FreeRecord(program);
        return kShaderNoProgram;
    }
    BuildAttributeList(program, attributeCount, attributeNames);
    s_Programs = static_cast<ShaderProgram**>(
        ZK_REALLOC(s_Programs, sizeof(ShaderProgram*) * static_cast<size_t>(s_ProgramCount + 1)));
    s_Programs[s_ProgramCount] = program;
    return s_ProgramCount++;
}

// Gives null for any index outside the table, so callers can pass an index on without checking it
// first.
ShaderProgram* ShaderProgram_Get(int index)
{
    if (index < 0 || index >= s_ProgramCount)
        return nullptr;
    return s_Programs[index];
}

int ShaderProgram_Count()
{
    return s_ProgramCount;
}

// Asking for the current program again withdraws an open request: with 2 current, requesting 5 and
// then 2 leaves pending false and GL untouched.
void ShaderProgram_Request(int index)
{
    g_ShaderProgramState.requested = index;
    g_ShaderProgramState.pending = index != g_ShaderProgramState.current;
}

void ShaderProgram_ApplyPending()
{
    ShaderProgramState& state = g_ShaderProgramState;
    if (!state.pending)
        return;
    const ShaderProgram* program = ShaderProgram_Get(state.requested);
    if (program != nullptr)
    {
        state.current = state.requested;
        ShaderProgram_Use(program->program);
    }
    else
    {
        state.current = kShaderNoProgram;
    }
    state.pending = false;
}

// Skips glUseProgram when the program is in use already. That holds only while each switch goes
// through this function, as glCurrent is not read back from GL.
void ShaderProgram_Use(uint32_t glProgram)
{
    if (g_ShaderProgramState.glCurrent == glProgram)
        return;
    g_GL.UseProgram(glProgram);
    g_ShaderProgramState.glCurrent = glProgram;
}

ShaderProgram* ShaderProgram_GetCurrent()
{
    return ShaderProgram_Get(g_ShaderProgramState.current);
}

// 0 when no user program is current, -1 when the current one has no vl_BaseTexture sampler, and
// otherwise the stage BuildSamplerTable gave it, which is 0.
int ShaderProgram_GetBaseTextureStage()
{
    const ShaderProgram* program = ShaderProgram_GetCurrent();
    if (program == nullptr)
        return 0;
    return ShaderProgram_GetSamplerStage(program, kBaseTextureName);
}

int ShaderProgram_GetSamplerStage(const ShaderProgram* program, const char* name)
{
    if (program == nullptr || name == nullptr)
        return -1;
    for (int i = 0; i < program->samplerCount; i++)
        if (std::strcmp(program->pSamplers[i].pName, name) == 0)
            return program->pSamplers[i].stage;
    return -1;
}

// The handle is an index into pUniforms, not a GL location; the location goes out separately. A
// sampler has a location but no entry in pUniforms, so it gives -1 as handle while outLocation is
// filled.
int ShaderProgram_GetUniformHandle(const ShaderProgram* program, const char* name, int* outLocation)
{
    if (outLocation != nullptr)
        *outLocation = -1;
    if (program == nullptr || name == nullptr || program->program == kShaderGLNone)
        return -1;
    const GLint location = g_GL.GetUniformLocation(program->program, name);
    if (outLocation != nullptr)
        *outLocation = location;
    if (location < 0)
        return -1;
    // Matching by location rather than name lets an array be found as x as well as x[0], the form
    // GL reports.
    for (int i = 0; i < program->uniformCount; i++)
        if (program->pUniforms[i].location == location)
            return i;
    return -1;
}

// Writes to the program in use, as glUniform does, so the owner of the location must be current.
// count is the number of array elements, each of columns floats; columns outside 1..4 do nothing.
void ShaderProgram_SetVector(int location, int columns, int count, const float* values)
{
    if (location == -1 || values == nullptr)
        return;
    switch (columns)
    {
    case 1: g_GL.Uniform1fv(location, count, values); break;
    case 2: g_GL.Uniform2fv(location, count, values); break;
    case 3: g_GL.Uniform3fv(location, count, values); break;
    case 4: g_GL.Uniform4fv(location, count, values); break;
    default: break;
    }
}

void ShaderProgram_SetIntVector(int location, int columns, int count, const int* values)
{
    if (location == -1 || values == nullptr)
        return;
    // Queued vertices were meant for the old value and must be drawn before it changes.
    VertexBatch_Flush();
    switch (columns)
    {
    case 1: g_GL.Uniform1iv(location, count, values); break;
    case 2: g_GL.Uniform2iv(location, count, values); break;
    case 3: g_GL.Uniform3iv(location, count, values); break;
    case 4: g_GL.Uniform4iv(location, count, values); break;
    default: break;
    }
}

void ShaderProgram_SetMatrix(int location, int dimension, int count, const float* values)
{
    if (location == -1 || values == nullptr)
        return;
    VertexBatch_Flush();
    // GL_FALSE takes the floats in stored order, each run of dimension floats as one GLSL column.
    // A matrix kept row by row for row vectors thus works in GLSL as matrix times column vector.
    switch (dimension)
    {
    case 2: g_GL.UniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: g_GL.UniformMatrix3fv(location, count, GL_FALSE, values); break;
    case 4: g_GL.UniformMatrix4fv(location, count, GL_FALSE, values); break;
    default: break;
    }
}

// The records, their sources and their indices stay, so ShaderProgram_RecreateAll can build the
// programs again under the same numbers.
void ShaderProgram_DeleteGLObjects()
{
    if (!g_GL.loaded)
        return;
    // GL puts off deleting a program that is in use, so none may be in use here.
    ShaderProgram_Use(0);
    for (int i = 0; i < s_ProgramCount; i++)
        DeleteGLObjects(s_Programs[i]);
}

// Rebuilds the programs that have lost their GL objects. One that fails to build keeps its place
// in the table without GL objects and is tried again on the next call.
void ShaderProgram_RecreateAll()
{
    for (int i = 0; i < s_ProgramCount; i++)
    {
        ShaderProgram* program = s_Programs[i];
        if (program->program != kShaderGLNone)
            continue;
        // A new GL program has its own locations and default uniform values.
        FreeTables(program);
        if (!CompileAndLink(program, nullptr, nullptr))
            continue;
        // The attribute list survives the rebuild, but the new program may number the locations
        // differently.
        LookUpAttributeLocations(program);
    }
    ShaderProgramState& state = g_ShaderProgramState;
    // BuildTables leaves program 0 in use, so the current program is selected again, or dropped
    // when it could not be rebuilt.
    const ShaderProgram* current = ShaderProgram_Get(state.current);
    if (current != nullptr && current->program != kShaderGLNone)
        ShaderProgram_Use(current->program);
    else
        state.current = kShaderNoProgram;
    state.requested = state.current;
    state.pending = false;
}

void ShaderProgram_FreeAll()
{
    // GL objects go first because their names are stored in the records freed below.
    if (g_GL.loaded)
        ShaderProgram_DeleteGLObjects();
    for (int i = 0; i < s_ProgramCount; i++)
        FreeRecord(s_Programs[i]);
    ZK_FREE(s_Programs);
    s_Programs = nullptr;
    s_ProgramCount = 0;
    g_ShaderProgramState.current = kShaderNoProgram;
    g_ShaderProgramState.requested = kShaderNoProgram;
    g_ShaderProgramState.pending = false;
}

// Fills the engine's Shader from a new table entry: program index, base texture stage and uniform
// handles. A failed build runs through the same lookups with a null program, so the stage and the
// handles all become -1.
bool Shader_CompileProgram(Shader* shader)
{
    if (!Gfx_ShadersSupported())
    {
        g_pConsole->Output("NOGL2!!! Shader_Load\n");
        return false;
    }
    char* error = nullptr;
    bool fragmentFailed = false;
    const int index = ShaderProgram_Add(shader->sources[kShaderVertexSource], shader->sources[kShaderFragmentSource],
                                        &error, &fragmentFailed, shader->attributeCount, shader->attributeNames);
    if (error != nullptr)
    {
        // Ownership of the new text passes to the shader, so the text from an earlier compile is
        // freed first.
        ZK_FREE(shader->errorText);
        shader->errorText = error;
    }
    if (index == kShaderNoProgram)
        shader->fragmentFailed = fragmentFailed ? 1 : 0;
    shader->programHandle = index;
    const ShaderProgram* program = ShaderProgram_Get(index);
    shader->baseTextureStage = ShaderProgram_GetSamplerStage(program, kBaseTextureName);
    shader->uniformMatrices = ShaderProgram_GetUniformHandle(program, "vl_Matrices", nullptr);
    shader->uniformLightsDirection = ShaderProgram_GetUniformHandle(program, "vl_Lights_Direction", nullptr);
    shader->uniformLightsPosRange = ShaderProgram_GetUniformHandle(program, "vl_Lights_PosRange", nullptr);
    shader->uniformLightsColour = ShaderProgram_GetUniformHandle(program, "vl_Lights_Colour", nullptr);
    shader->uniformAmbientColour = ShaderProgram_GetUniformHandle(program, "vl_AmbientColour", nullptr);
    shader->uniformLightingEnabled = ShaderProgram_GetUniformHandle(program, "vl_LightingEnabled", nullptr);
    return index != kShaderNoProgram;
}
