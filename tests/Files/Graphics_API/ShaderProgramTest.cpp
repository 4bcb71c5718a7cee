// Program compiling and linking, the attribute/sampler/uniform tables, the
// built-in programs and the current/requested program, on a real GL context.
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <string>

#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/GLTestContext.h"

namespace
{

constexpr int kWindowSize = 32;

// Has no samplers and no uniforms, and its one attribute is in_Position. Tests use it with
// kPlainFragment where any linked program will do, and where a listed attribute or the base
// texture has to be absent.
constexpr const char* kPlainVertex = R"(#version 120
attribute vec2 in_Position;
void main() { gl_Position = vec4(in_Position, 0.0, 1.0); }
)";
constexpr const char* kPlainFragment = R"(#version 120
void main() { gl_FragColor = vec4(1.0); }
)";

// Uses every listed attribute so that the linker keeps them.
constexpr const char* kAttributeVertex = R"(#version 120
attribute vec2 in_Position;
attribute vec4 in_Colour0;
attribute vec4 in_Colour1;
attribute vec4 in_BlendWeight;
varying vec4 v_colour;
void main()
{
    v_colour = in_Colour0 + in_Colour1 + in_BlendWeight;
    gl_Position = vec4(in_Position, 0.0, 1.0);
}
)";
// Links with kAttributeVertex and with kUniformVertex, since both write a vec4 v_colour. A varying
// declared with a different type on one side would make the link fail.
constexpr const char* kAttributeFragment = R"(#version 120
varying vec4 v_colour;
void main() { gl_FragColor = v_colour; }
)";

// Declares vl_BaseTexture between the two other samplers, so its stage 0 cannot come from
// declaration order alone. All three are sampled into the result, because the linker may drop a
// uniform that does not affect the output.
constexpr const char* kSamplerFragment = R"(#version 120
uniform sampler2D s_A;
uniform sampler2D vl_BaseTexture;
uniform sampler2D s_B;
void main()
{
    gl_FragColor = texture2D(s_A, vec2(0.0)) + texture2D(vl_BaseTexture, vec2(0.5)) + texture2D(s_B, vec2(1.0));
}
)";

// Holds one uniform of each shape the table has to describe, plus a cube sampler. Every one feeds
// v_colour, and both elements of u_Array are read, so that the linker keeps them active with their
// full array size.
constexpr const char* kUniformVertex = R"(#version 120
attribute vec2 in_Position;
uniform float u_Float;
uniform vec3 u_Vec3;
uniform ivec2 u_IVec2;
uniform mat3 u_Mat3;
uniform mat4 u_Mat4;
uniform vec4 u_Array[2];
uniform samplerCube u_Cube;
varying vec4 v_colour;
void main()
{
    vec4 p = u_Mat4 * vec4(u_Mat3 * u_Vec3 * u_Float, float(u_IVec2.x));
    v_colour = p + u_Array[0] + u_Array[1] + textureCube(u_Cube, vec3(1.0));
    gl_Position = vec4(in_Position, 0.0, 1.0);
}
)";

using PFNGetUniformiv = void (*)(GLuint, GLint, GLint*);

// Reads back the first component of a uniform as an integer, asking the driver for the entry point
// by name. It returns -99 if there is no entry point or GL rejects the location, so a failed read
// does not look like a stage number.
GLint UniformInt(GLuint program, GLint location)
{
    auto getUniformiv = reinterpret_cast<PFNGetUniformiv>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetUniformiv")));
    // GL writes as many values as the uniform has components, up to 16 for a mat4, whatever the
    // caller wants. Only the first entry starts at -99; the rest start at 0.
    GLint values[16] = {-99}; // room for the widest uniform
    if (getUniformiv != nullptr)
        getUniformiv(program, location, values);
    return values[0];
}

// Shares one GL context between all tests of the suite. The program table is global and outlives a
// test, so the tests compare against a count taken at their own start instead of expecting fixed
// totals or indices.
class ShaderProgramTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGLContext();
        // The result has to be stored before ForgetPrograms runs, because that function frees
        // programs only when a context was started.
        s_started = s_gl->Start(kWindowSize, kWindowSize);
        // Programs of another suite's context mean nothing here.
        ForgetPrograms();
    }
    static void TearDownTestSuite()
    {
        // Runs while the context still exists: freeing the programs is work for a live context,
        // and the next line deletes it.
        ForgetPrograms();
        delete s_gl;
        s_gl = nullptr;
    }
    // Clears three pieces of global state together. The built-in tables hold indices into the
    // program table, and so does the current and requested state, so clearing the program table
    // alone would leave indices that name nothing or a later, different program.
    static void ForgetPrograms()
    {
        if (s_started)
            ShaderProgram_FreeAll();
        BuiltinShaders_Reset();
        g_ShaderProgramState = {kShaderGLNone, kShaderNoProgram, kShaderNoProgram, false};
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test makes GL calls
        // without a context.
        if (!s_started)
            GTEST_FAIL() << "no GL context: " << s_gl->Error();
    }

    static TestGLContext* s_gl;
    static bool s_started;
};
TestGLContext* ShaderProgramTest::s_gl = nullptr;
bool ShaderProgramTest::s_started = false;

TEST_F(ShaderProgramTest, EveryBuiltinProgramCompilesAndLinks)
{
    // From none, whatever another test of the suite made.
    ForgetPrograms();
    // Must exist before the programs are created, since compile and link failures are reported as
    // console text starting with "Error". The text is also printed if the check fails.
    ConsoleCapture capture;
    BuiltinShaders_Create();
    EXPECT_EQ(capture.console.text.find("Error"), std::string::npos) << capture.console.text;

    // States what a family's programs must contain. A textured family needs a texture coordinate
    // and the base sampler, and a lit one needs the normal and the light uniforms. "Textured with
    // normals" is not lit: its vertices carry normals, but its shader has no normal attribute.
    struct Family
    {
        const char* name;
        const int* indices;
        int count;
        bool textured;
        bool lit;
    };
    const Family families[] = {
        {"textured", g_BuiltinPrograms.textured, kBuiltinVariants, true, false},
        {"textured with normals", g_BuiltinPrograms.texturedNormals, kBuiltinVariants, true, false},
        {"lit", g_BuiltinPrograms.lit, kBuiltinLitVariants, true, true},
        {"colour-only", g_BuiltinPrograms.colourOnly, kBuiltinVariants, false, false},
    };
    for (const Family& family : families)
    {
        for (int v = 0; v < family.count; v++)
        {
            SCOPED_TRACE(std::string(family.name) + " variant " + std::to_string(v));
            const ShaderProgram* program = ShaderProgram_Get(family.indices[v]);
            // Stops the whole test on a missing program, because the checks below dereference the
            // pointer.
            ASSERT_NE(program, nullptr);
            EXPECT_NE(program->program, kShaderGLNone);
            EXPECT_GE(program->positionLocation, 0);
            EXPECT_GE(program->colourLocation, 0);
            EXPECT_GE(program->matricesLocation, 0);
            EXPECT_EQ(program->textureCoordLocation >= 0, family.textured);
            EXPECT_EQ(program->normalLocation >= 0, family.lit);
            EXPECT_EQ(ShaderProgram_GetSamplerStage(program, "vl_BaseTexture"), family.textured ? 0 : -1);
            EXPECT_EQ(program->samplerCount, family.textured ? 1 : 0);
            // The switches are compiled in: their uniforms exist only in the
            // variants that use them.
            const bool fog = (v & kBuiltinVariantFog) != 0;
            const bool alphaTest = (v & kBuiltinVariantAlphaTest) != 0;
            EXPECT_EQ(program->fogStartLocation >= 0, fog);
            EXPECT_EQ(program->fogColourLocation >= 0, fog);
            EXPECT_EQ(program->alphaRefValueLocation >= 0, alphaTest);
            EXPECT_EQ(program->dirLightsDirLocation >= 0, family.lit);
            EXPECT_EQ(program->pointLightsPosRangeLocation >= 0, family.lit);
            EXPECT_EQ(program->lightAmbientLocation >= 0, family.lit);
            // No draw has used these programs yet, so none of them may claim to hold uploaded
            // matrices.
            EXPECT_EQ(program->matrixGeneration, kShaderGenerationNone);
        }
    }

    // The lit family's light classes serve 1, 2, 4 and 8 lights.
    for (int k = 0; k < kBuiltinLightClasses; k++)
    {
        // Index k * kBuiltinVariants is the first variant of light class k, the one without fog
        // and alpha test.
        const ShaderProgram* program = ShaderProgram_Get(g_BuiltinPrograms.lit[k * kBuiltinVariants]);
        ASSERT_NE(program, nullptr);
        const int handle = ShaderProgram_GetUniformHandle(program, "u_LightEnv.m_dirLights_dir", nullptr);
        ASSERT_GE(handle, 0);
        // The size comes from the linked program while the define is text in the source, so the
        // two checks together show that the define really sizes the array. Class 3, for example,
        // gives 1 << 3 = 8 lights in both.
        EXPECT_EQ(program->pUniforms[handle].arraySize, 1 << k) << "light class " << k;
        // The newline closes the number. Without it, a search for 1 would also accept a longer
        // number that begins with 1.
        EXPECT_NE(std::string(program->pVertexSource).find("#define MAX_VS_LIGHTS " + std::to_string(1 << k) + "\n"),
                  std::string::npos);
    }

    // Creating again leaves built families alone.
    const int count = ShaderProgram_Count();
    BuiltinShaders_Create();
    EXPECT_EQ(ShaderProgram_Count(), count);
    // Program 0 is current after linking.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ShaderProgramTest, BuiltinTextsCarryTheHeaderAndDefinesInOrder)
{
    // Creates whatever is not built yet, so this test does not depend on another one having run
    // before it.
    BuiltinShaders_Create();
    // Variant 3 has both switch bits set, fog and alpha test. Adding 2 * kBuiltinVariants selects
    // light class 2, which is 1 << 2 = 4 lights.
    const ShaderProgram* program = ShaderProgram_Get(g_BuiltinPrograms.lit[3 + 2 * kBuiltinVariants]);
    ASSERT_NE(program, nullptr);
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the text starts with this header. GLSL needs #version ahead of the defines, which is
    // why the order matters.
    EXPECT_EQ(std::string(program->pVertexSource)
                  .rfind("#version 120\n#define LOWPREC \n#define USE_FOG\n#define USE_ALPHATEST\n"
                         "#define MAX_VS_LIGHTS 4\n",
                         0),
              0u);
    EXPECT_EQ(std::string(program->pFragmentSource)
                  .rfind("#version 120\n#define HIGHPREC \n#define LOWPREC \n#define USE_FOG\n#define USE_ALPHATEST\n",
                         0),
              0u);
    const ShaderProgram* plain = ShaderProgram_Get(g_BuiltinPrograms.colourOnly[0]);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(plain->pVertexSource).find("#define USE_"), std::string::npos);
}

TEST_F(ShaderProgramTest, AttributeListTakesUsagesFromNamesInListOrder)
{
    // The list order differs from the shader's order and from the digits in the names. in_Colour1
    // comes first among the colours and so gets usage index 0, while in_Colour0 gets index 1.
    // in_BlendWeight is no recognised name and falls back to a texture coordinate.
    const char* names[] = {"in_Colour1", "in_Position", "in_Colour0", "in_BlendWeight"};
    const int index = ShaderProgram_Add(kAttributeVertex, kAttributeFragment, nullptr, nullptr, 4, names);
    const ShaderProgram* program = ShaderProgram_Get(index);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->attributeCount, 4);
    struct Expected
    {
        int usage;
        int usageIndex;
    };
    const Expected expected[] = {{kShaderUsageColour, 0}, {kShaderUsagePosition, 0}, {kShaderUsageColour, 1},
                                 {kShaderUsageTextureCoord, 0}};
    for (int i = 0; i < 4; i++)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(program->pAttributes[i].usage, expected[i].usage);
        EXPECT_EQ(program->pAttributes[i].usageIndex, expected[i].usageIndex);
        // The location has to belong to the name at the same place in the list, whatever usage
        // index was given out. GL assigns the numbers, so they are compared with a fresh query
        // instead of constants.
        EXPECT_EQ(program->pAttributes[i].location, g_GL.GetAttribLocation(program->program, names[i]));
        EXPECT_GE(program->pAttributes[i].location, 0);
    }
    // Without names there is no list.
    const ShaderProgram* unnamed =
        ShaderProgram_Get(ShaderProgram_Add(kAttributeVertex, kAttributeFragment, nullptr, nullptr, 0, nullptr));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->pAttributes, nullptr);
    EXPECT_EQ(unnamed->attributeCount, 0);
}

TEST_F(ShaderProgramTest, ColourNamesAreRecognisedUpToSixteen)
{
    struct Case
    {
        const char* name;
        int usage;
    };
    // A number up to 16 after either spelling still means a colour. 17 is past the limit and the
    // "s" of in_Colours is not a number, so both fall back to a texture coordinate like any other
    // unknown name.
    const Case cases[] = {{"in_Colour", kShaderUsageColour},       {"in_Color", kShaderUsageColour},
                          {"in_Colour16", kShaderUsageColour},     {"in_Color7", kShaderUsageColour},
                          {"in_Colour17", kShaderUsageTextureCoord}, {"in_Colours", kShaderUsageTextureCoord},
                          {"in_Normal", kShaderUsageNormal},       {"in_TextureCoord", kShaderUsageTextureCoord}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const char* names[] = {c.name};
        const ShaderProgram* program =
            ShaderProgram_Get(ShaderProgram_Add(kPlainVertex, kPlainFragment, nullptr, nullptr, 1, names));
        ASSERT_NE(program, nullptr);
        // The usage follows from the name alone: kPlainVertex has none of these attributes, yet
        // the entry exists with its usage and a location of -1.
        EXPECT_EQ(program->pAttributes[0].usage, c.usage);
        EXPECT_EQ(program->pAttributes[0].location, -1); // not in the source
    }
}

TEST_F(ShaderProgramTest, BaseTextureTakesStageZeroAndOtherSamplersFollowInGLOrder)
{
    const int index = ShaderProgram_Add(kPlainVertex, kSamplerFragment, nullptr, nullptr, 0, nullptr);
    const ShaderProgram* program = ShaderProgram_Get(index);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->samplerCount, 3);
    EXPECT_STREQ(program->pSamplers[0].pName, "vl_BaseTexture");
    EXPECT_EQ(program->pSamplers[0].stage, 0);
    EXPECT_EQ(program->pSamplers[1].stage, 1);
    EXPECT_EQ(program->pSamplers[2].stage, 2);

    // The others keep the order GL reports them in.
    GLint uniforms = 0;
    // All active uniforms of this program are samplers, so leaving out vl_BaseTexture leaves
    // exactly the two names to compare.
    g_GL.GetProgramiv(program->program, GL_ACTIVE_UNIFORMS, &uniforms);
    std::string glOrder;
    for (GLint i = 0; i < uniforms; i++)
    {
        char name[64];
        GLint size = 0;
        GLenum type = 0;
        g_GL.GetActiveUniform(program->program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
        if (std::string(name) != "vl_BaseTexture")
            glOrder += name;
    }
    // GL may report s_A and s_B in either order, so the test accepts "s_As_B" or "s_Bs_A" as long
    // as stages 1 and 2 follow the same order.
    EXPECT_EQ(glOrder, std::string(program->pSamplers[1].pName) + program->pSamplers[2].pName);

    // Each sampler uniform holds its stage.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(UniformInt(program->program, program->pSamplers[i].location), program->pSamplers[i].stage)
            << program->pSamplers[i].pName;
    // Samplers live in their own table and must not appear a second time among the uniforms.
    EXPECT_EQ(program->uniformCount, 0);
}

TEST_F(ShaderProgramTest, UniformTableDescribesEachShape)
{
    const int index = ShaderProgram_Add(kUniformVertex, kAttributeFragment, nullptr, nullptr, 0, nullptr);
    const ShaderProgram* program = ShaderProgram_Get(index);
    ASSERT_NE(program, nullptr);
    struct Expected
    {
        const char* name;
        int columns;
        int rows;
        int floats;
        int arraySize;
    };
    // A vector counts its components as columns with one row, and a matrix has both. The float
    // count is for one array element: u_Array is 4 floats with an array size of 2, not 8 floats.
    const Expected expected[] = {{"u_Float", 1, 1, 1, 1}, {"u_Vec3", 3, 1, 3, 1}, {"u_IVec2", 2, 1, 2, 1},
                                 {"u_Mat3", 3, 3, 9, 1},  {"u_Mat4", 4, 4, 16, 1}, {"u_Array", 4, 1, 4, 2}};
    EXPECT_EQ(program->uniformCount, 6); // the cube sampler has no entry
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.name);
        // Starts at a value that is neither a GL location nor the -1 for "missing", so a lookup
        // that fails to write the location shows up below.
        int location = -2;
        const int handle = ShaderProgram_GetUniformHandle(program, e.name, &location);
        ASSERT_GE(handle, 0);
        const ShaderUniform& entry = program->pUniforms[handle];
        EXPECT_EQ(entry.location, location);
        EXPECT_EQ(entry.columns, e.columns);
        EXPECT_EQ(entry.rows, e.rows);
        EXPECT_EQ(entry.floatsPerElement, e.floats);
        EXPECT_EQ(entry.arraySize, e.arraySize);
    }
    // The location pointer may be null when only the handle is wanted. An unknown name and a
    // sampler both give -1.
    EXPECT_EQ(ShaderProgram_GetUniformHandle(program, "u_Missing", nullptr), -1);
    EXPECT_EQ(ShaderProgram_GetUniformHandle(program, "u_Cube", nullptr), -1);
}

TEST_F(ShaderProgramTest, EmptySourceFailsWithoutGLOrMessage)
{
    ConsoleCapture capture;
    const int count = ShaderProgram_Count();
    char* error = nullptr;
    // Starts as true and error starts as null, so that a write by either failing call would be
    // noticed.
    bool fragmentFailed = true;
    EXPECT_EQ(ShaderProgram_Add(kPlainVertex, "", &error, &fragmentFailed, 0, nullptr), kShaderNoProgram);
    EXPECT_EQ(ShaderProgram_Add(nullptr, kPlainFragment, &error, &fragmentFailed, 0, nullptr), kShaderNoProgram);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(fragmentFailed); // untouched
    EXPECT_EQ(capture.console.text, "");
    EXPECT_EQ(ShaderProgram_Count(), count);
}

TEST_F(ShaderProgramTest, CompileFailuresReportWhichStageFailed)
{
    // Pairs a source couple with the stage to blame. A link failure belongs to neither shader and
    // is reported with fragmentFailed false, so only the logged text tells it apart from a vertex
    // failure.
    struct Case
    {
        const char* vertex;
        const char* fragment;
        bool fragmentFailed;
        const char* logged;
    };
    const Case cases[] = {
        {"#version 120\nvoid main() { gl_Position = undefined_thing; }\n", kPlainFragment, false,
         "Error compiling shader:\n"},
        {kPlainVertex, "#version 120\nvoid main() { gl_FragColor = nope; }\n", true, "Error compiling shader:\n"},
        // Both compile; linking fails on a varying the vertex shader never writes
        // with a type mismatch.
        {"#version 120\nvarying vec2 v;\nvoid main() { v = vec2(0.0); gl_Position = vec4(0.0); }\n",
         "#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n", false, "Error linking program:\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        ConsoleCapture capture;
        const int count = ShaderProgram_Count();
        char* error = nullptr;
        // Starts as the opposite of the expected value, so the check passes only if
        // ShaderProgram_Add really wrote the flag.
        bool fragmentFailed = !c.fragmentFailed;
        EXPECT_EQ(ShaderProgram_Add(c.vertex, c.fragment, &error, &fragmentFailed, 0, nullptr), kShaderNoProgram);
        EXPECT_EQ(fragmentFailed, c.fragmentFailed);
        // Has to stop here on null, because the next lines build a std::string from the pointer.
        ASSERT_NE(error, nullptr);
        EXPECT_GT(std::string(error).size(), 0u);
        EXPECT_NE(capture.console.text.find(c.logged), std::string::npos) << capture.console.text;
        EXPECT_NE(capture.console.text.find(std::string("Copying error ") + error), std::string::npos);
        EXPECT_EQ(ShaderProgram_Count(), count);
        // The error text is a copy that the caller owns and must release with ZK_FREE. A failed
        // add leaves no entry in the table, so there is nothing else to clean up.
        ZK_FREE(error);
    }
}

TEST_F(ShaderProgramTest, RequestsWaitForApplyAndSameRequestIsNotPending)
{
    const int a = ShaderProgram_Add(kPlainVertex, kPlainFragment, nullptr, nullptr, 0, nullptr);
    const int b = ShaderProgram_Add(kPlainVertex, kPlainFragment, nullptr, nullptr, 0, nullptr);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Another test may have left a program current, so the state is put back by hand to give the
    // first request something to change.
    g_ShaderProgramState.current = kShaderNoProgram;
    g_ShaderProgramState.pending = false;

    ShaderProgram_Request(a);
    EXPECT_TRUE(g_ShaderProgramState.pending);
    EXPECT_EQ(g_ShaderProgramState.current, kShaderNoProgram);
    ShaderProgram_ApplyPending();
    EXPECT_FALSE(g_ShaderProgramState.pending);
    EXPECT_EQ(g_ShaderProgramState.current, a);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<uint32_t>(current), ShaderProgram_Get(a)->program);
    EXPECT_EQ(ShaderProgram_GetCurrent(), ShaderProgram_Get(a));

    // Requesting the program that is already current is no change, so nothing becomes pending.
    ShaderProgram_Request(a);
    EXPECT_FALSE(g_ShaderProgramState.pending);
    // A request taken back before the flush leaves nothing pending.
    ShaderProgram_Request(b);
    // Pending means that the request differs from the current program; it is not a flag that stays
    // set once raised. Requesting b raises it, and going back to a lowers it without any GL work.
    ShaderProgram_Request(a);
    EXPECT_FALSE(g_ShaderProgramState.pending);

    // A request naming no program makes none current.
    ShaderProgram_Request(ShaderProgram_Count() + 5);
    EXPECT_TRUE(g_ShaderProgramState.pending);
    ShaderProgram_ApplyPending();
    EXPECT_EQ(g_ShaderProgramState.current, kShaderNoProgram);
    EXPECT_EQ(ShaderProgram_GetCurrent(), nullptr);
    // With no program current the answer is stage 0. That differs from a current program without a
    // base texture, which gives -1 in the next test.
    EXPECT_EQ(ShaderProgram_GetBaseTextureStage(), 0);
    EXPECT_EQ(ShaderProgram_Get(-1), nullptr);
}

TEST_F(ShaderProgramTest, BaseTextureStageOfTheCurrentProgram)
{
    const int without = ShaderProgram_Add(kPlainVertex, kPlainFragment, nullptr, nullptr, 0, nullptr);
    BuiltinShaders_Create();
    ShaderProgram_Request(without);
    ShaderProgram_ApplyPending();
    EXPECT_EQ(ShaderProgram_GetBaseTextureStage(), -1);
    ShaderProgram_Request(g_BuiltinPrograms.textured[0]);
    ShaderProgram_ApplyPending();
    EXPECT_EQ(ShaderProgram_GetBaseTextureStage(), 0);
    // Leaves no program current, so that the next test does not start with this one's choice.
    ShaderProgram_Request(kShaderNoProgram);
    ShaderProgram_ApplyPending();
}

TEST_F(ShaderProgramTest, DeletedProgramsAreRecreatedFromTheirSources)
{
    const char* names[] = {"in_Position", "in_Colour0"};
    const int index = ShaderProgram_Add(kAttributeVertex, kAttributeFragment, nullptr, nullptr, 2, names);
    const int other = ShaderProgram_Add(kPlainVertex, kSamplerFragment, nullptr, nullptr, 0, nullptr);
    ASSERT_GE(index, 0);
    ShaderProgram_Request(index);
    ShaderProgram_ApplyPending();
    // Any value other than kShaderGenerationNone will do: it stands for matrices already uploaded,
    // so the reset by the recreation can be seen.
    ShaderProgram_Get(index)->matrixGeneration = 7;

    // Drops the GL objects but keeps the table entries with their sources, names and indices. The
    // loop below therefore covers the same count as before, including programs added by earlier
    // tests.
    ShaderProgram_DeleteGLObjects();
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    for (int i = 0; i < ShaderProgram_Count(); i++)
    {
        EXPECT_EQ(ShaderProgram_Get(i)->program, kShaderGLNone);
        EXPECT_EQ(ShaderProgram_Get(i)->vertexShader, kShaderGLNone);
        EXPECT_EQ(ShaderProgram_Get(i)->fragmentShader, kShaderGLNone);
    }

    ShaderProgram_RecreateAll();
    const ShaderProgram* program = ShaderProgram_Get(index);
    ASSERT_NE(program->program, kShaderGLNone);
    // Both fields are table indices, not GL names, so they stay valid although the GL program
    // behind them is new.
    EXPECT_EQ(g_ShaderProgramState.current, index);
    EXPECT_EQ(g_ShaderProgramState.requested, index);
    EXPECT_FALSE(g_ShaderProgramState.pending);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // Recreating also makes the program current in GL again, without another request.
    EXPECT_EQ(static_cast<uint32_t>(current), program->program);
    // A new GL program has not seen any matrices.
    EXPECT_EQ(program->matrixGeneration, kShaderGenerationNone);
    // A new link may hand out different locations, so the stored ones have to be looked up again.
    EXPECT_EQ(program->pAttributes[1].location, g_GL.GetAttribLocation(program->program, "in_Colour0"));
    const ShaderProgram* samplers = ShaderProgram_Get(other);
    ASSERT_EQ(samplers->samplerCount, 3);
    // Sampler uniforms start at 0 in a newly linked program. Reading 2 shows that the stages were
    // written again, without which all samplers would read stage 0.
    EXPECT_EQ(UniformInt(samplers->program, samplers->pSamplers[2].location), 2);

    ShaderProgram_Request(kShaderNoProgram);
    ShaderProgram_ApplyPending();
}

TEST_F(ShaderProgramTest, SettersIgnoreMissingLocationsAndData)
{
    const int index = ShaderProgram_Add(kUniformVertex, kAttributeFragment, nullptr, nullptr, 0, nullptr);
    const ShaderProgram* program = ShaderProgram_Get(index);
    ASSERT_NE(program, nullptr);
    // Uniform calls act on the program current in GL, so it is bound first. This takes the GL
    // program name, unlike ShaderProgram_Request, which takes a table index.
    ShaderProgram_Use(program->program);
    const float vec3[] = {1.0f, 2.0f, 3.0f};
    ShaderProgram_SetVector(-1, 3, 1, vec3);
    // The location is valid here, so only the null data can stop the call. The call before it
    // tests the opposite case, good data with location -1.
    ShaderProgram_SetVector(g_GL.GetUniformLocation(program->program, "u_Vec3"), 3, 1, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ShaderProgram_SetVector(g_GL.GetUniformLocation(program->program, "u_Vec3"), 3, 1, vec3);
    const int ivec2[] = {4, 5};
    ShaderProgram_SetIntVector(g_GL.GetUniformLocation(program->program, "u_IVec2"), 2, 1, ivec2);
    float identity[16] = {};
    // Steps of 5 walk the diagonal of a 4x4 matrix: elements 0, 5, 10 and 15.
    for (int i = 0; i < 4; i++)
        identity[i * 5] = 1.0f;
    ShaderProgram_SetMatrix(g_GL.GetUniformLocation(program->program, "u_Mat4"), 4, 1, identity);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Reads back the first component, the 4 of {4, 5}, which shows that the valid call was not
    // ignored along with the others.
    EXPECT_EQ(UniformInt(program->program, g_GL.GetUniformLocation(program->program, "u_IVec2")), 4);
    ShaderProgram_Use(0);
}

} // namespace
