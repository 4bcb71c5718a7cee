// The matrix store and its uploads, the light packing, the fog and alpha-test
// uniforms, and clearing, on a real GL context.
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/DeferredClear.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <string>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/CommandLine.h"
#include "support/GraphicsTestContext.h"

namespace
{

// Drives the graphics back end on a real GL context and checks what it leaves in uniforms, pixels
// and its own matrix and light records. A shared fixture starts one 64 by 64 context, builds one
// program from the two sources below, and resets viewport, lights, program and matrices around
// each test. The tests change state through the Gfx_ calls or by writing the applied-state record,
// trigger an upload or a clear, then read the result back through GL. Uniform uploads reach the
// program in use, so tests that upload by hand bind it first.
constexpr int kWindowSize = 64;
using Vec4 = std::array<float, 4>;

// Every built-in uniform the back end sets, each kept active by the shader's
// output. The flags are declared as bool, float and int on purpose: the
// uploads must use the call each declared type takes.
const char* const kVertexSource = R"(#version 120
uniform mat4 vl_Matrices[5];
struct LightEnv
{
    vec4 ambientcol;
    vec4 m_dirLights_dir[4];
    vec4 m_dirLights_diffusecol[4];
    vec4 m_pointLights_posrange[4];
    vec4 m_pointLights_diffusecol[4];
};
uniform LightEnv u_LightEnv;
uniform bool vl_VS_FogEnabled;
uniform float vl_FogStart;
uniform float vl_RcpFogRange;
attribute vec3 in_Position;
varying vec4 v_Colour;
void main()
{
    vec4 sum = u_LightEnv.ambientcol;
    for (int i = 0; i < 4; ++i)
        sum += u_LightEnv.m_dirLights_dir[i] + u_LightEnv.m_dirLights_diffusecol[i] +
               u_LightEnv.m_pointLights_posrange[i] + u_LightEnv.m_pointLights_diffusecol[i];
    if (vl_VS_FogEnabled)
        sum += vec4(vl_FogStart, vl_RcpFogRange, 0.0, 0.0);
    v_Colour = sum;
    gl_Position = vl_Matrices[0] * vl_Matrices[1] * vl_Matrices[2] * vl_Matrices[3] * vl_Matrices[4] *
                  vec4(in_Position, 1.0);
}
)";
// The linker may drop a uniform that does not affect the output, and its location would then be
// -1. So each uniform here feeds either the written colour or the discard, and v_Colour ties in
// the ones summed by the vertex stage.
const char* const kFragmentSource = R"(#version 120
uniform vec4 vl_FogColour;
uniform float vl_PS_FogEnabled;
uniform int vl_AlphaTestEnabled;
uniform float vl_AlphaRefValue;
varying vec4 v_Colour;
void main()
{
    vec4 c = v_Colour + vl_FogColour * vl_PS_FogEnabled;
    if (vl_AlphaTestEnabled != 0 && c.a <= vl_AlphaRefValue)
        discard;
    gl_FragColor = c;
}
)";

// Writes the offsets over an identity matrix, in elements 12 to 14, where a row-vector matrix
// keeps its translation.
Matrix Translation(float x, float y, float z)
{
    Matrix m;
    Matrix_BuildIdentity(&m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix Scaling(float x, float y, float z)
{
    Matrix m;
    Matrix_BuildIdentity(&m);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

// With row vectors the left operand applies first, so Product(world, view) transforms by world and
// then by view.
Matrix Product(const Matrix& a, const Matrix& b)
{
    Matrix out;
    Matrix_Multiply(&out, &a, &b);
    return out;
}

// Returns a copy, so a test can hold a matrix from before a change and compare it afterwards.
Matrix Get(int index)
{
    Matrix m;
    Gfx_GetMatrix(index, &m);
    return m;
}

// Uses the non-fatal check on each element, so one failure reports all the elements that differ,
// each with its index.
void ExpectMatrixEq(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < kMatrixElements; ++i)
        EXPECT_FLOAT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

// Context and program live for the whole suite, so what one test changes is still there for the
// next. SetUp and TearDown reset the shared state listed in them; light definitions and the
// ambient colour are not among it, so a test must define the lights it enables.
class BackEndTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kWindowSize, kWindowSize);
        // Building a program needs a started context. If the start failed, s_program stays -1 and
        // SetUp reports the context error first.
        if (s_started)
            s_program = ShaderProgram_Add(kVertexSource, kFragmentSource, nullptr, nullptr, 0, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, though TearDown still does.
        ASSERT_TRUE(s_started) << s_gl->Error();
        ASSERT_TRUE(Gfx_IsReady());
        ASSERT_GE(s_program, 0) << "the test program did not build";
        // Clears are confined to the viewport, so a small rectangle left by an earlier test would
        // make a full clear miss most of the window.
        Gfx_SetViewport(0, 0, kWindowSize, kWindowSize);
        // Lights left enabled would add to the light count and take slots in the next light test.
        for (int i = 0; i < kLightCount; ++i)
            Gfx_EnableLight(i, false);
    }
    void TearDown() override
    {
        // The option is process-wide. Left on, it would send the colour clears of later tests down
        // the quad path.
        g_RunnerOptions.clearWithQuad = false;
        // Request followed by a flush is also how the tests make a program current; here the same
        // pair takes the test program out before the matrices are reset.
        ShaderProgram_Request(kShaderNoProgram);
        VertexBatch_Flush();
        // The matrices are the process's: later suites start from identity.
        Matrix identity;
        Matrix_BuildIdentity(&identity);
        // These three are the settable matrices. World-view and world-view-projection are derived
        // from them and become identity as well.
        for (int which : {kMatrixWorld, kMatrixView, kMatrixProjection})
            Gfx_SetMatrix(which, &identity);
    }

    static ShaderProgram* Program() { return ShaderProgram_Get(s_program); }

    // The -99 preset differs from the values the tests expect, so a missing uniform cannot pass by
    // chance. GL writes as many floats as the uniform has components, so a scalar fills out[0] and
    // leaves the other three at -99.
    static Vec4 ReadVec4(const std::string& name)
    {
        Vec4 out = {-99.0f, -99.0f, -99.0f, -99.0f};
        const GLint location = g_GL.GetUniformLocation(Program()->program, name.c_str());
        EXPECT_GE(location, 0) << name;
        if (location >= 0)
            g_GL.GetUniformfv(Program()->program, location, out.data());
        return out;
    }
    // glGetUniformfv converts bool and int uniforms to float, so one reader serves the flags
    // whatever type the shader declares: an int holding 1 reads as 1.0.
    static float ReadFloat(const std::string& name) { return ReadVec4(name)[0]; }
    // Asks for the location of one array element by name and reads its 16 floats in GL's
    // column-major order. A row-vector matrix stored by rows has the same layout, with the
    // translation in 12 to 14, so the result compares directly with a Matrix and needs no
    // transpose.
    static Matrix ReadMatrix(int index)
    {
        Matrix m = {};
        const std::string name = "vl_Matrices[" + std::to_string(index) + "]";
        const GLint location = g_GL.GetUniformLocation(Program()->program, name.c_str());
        EXPECT_GE(location, 0) << name;
        if (location >= 0)
            g_GL.GetUniformfv(Program()->program, location, m.m);
        return m;
    }

    static TestGraphics* s_gl;
    static bool s_started;
    static int s_program;
};

TestGraphics* BackEndTest::s_gl = nullptr;
bool BackEndTest::s_started = false;
// Index 0 is a valid program, so -1 stands for none.
int BackEndTest::s_program = -1;

// ---- Matrices ----------------------------------------------------------------------------

TEST(MatricesBeforeStartTest, SettingIsIgnoredAndGenerationStays)
{
    // Uses no fixture, because the fixture would start the context. It also has to run before a
    // suite that does; googletest runs suites in the order they are defined unless told to
    // shuffle, and this assertion stops the test if the back end is already up.
    ASSERT_FALSE(Gfx_IsReady());
    const uint32_t generation = Gfx_MatrixGeneration();
    const Matrix before = Get(kMatrixWorld);
    const Matrix moved = Translation(1, 2, 3);
    Gfx_SetMatrix(kMatrixWorld, &moved);
    EXPECT_EQ(Gfx_MatrixGeneration(), generation);
    ExpectMatrixEq(Get(kMatrixWorld), before);
}

TEST_F(BackEndTest, DerivedMatricesFollowTheRowVectorConvention)
{
    // Scaling and translation do not commute, so a swapped product shows. World then view keeps
    // m[12] at 10, while view then world would scale it to 10 * 2 = 20.
    const Matrix world = Scaling(2, 3, 4);
    const Matrix view = Translation(10, 20, 30);
    const Matrix projection = Scaling(0.5f, 0.25f, 1);
    Gfx_SetMatrix(kMatrixWorld, &world);
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    ExpectMatrixEq(Get(kMatrixWorldView), Product(world, view));
    ExpectMatrixEq(Get(kMatrixWorldViewProjection), Product(Product(world, view), projection));
    // The translation lives in elements 12..14 and applies after the scaling.
    const Matrix worldView = Get(kMatrixWorldView);
    EXPECT_FLOAT_EQ(worldView.m[12], 10.0f);
    EXPECT_FLOAT_EQ(worldView.m[13], 20.0f);
    EXPECT_FLOAT_EQ(worldView.m[14], 30.0f);
    EXPECT_FLOAT_EQ(worldView.m[0], 2.0f);

    // A new projection leaves world-view alone and rebuilds the last one.
    const Matrix other = Translation(0, 0, 5);
    Gfx_SetMatrix(kMatrixProjection, &other);
    ExpectMatrixEq(Get(kMatrixWorldView), Product(world, view));
    ExpectMatrixEq(Get(kMatrixWorldViewProjection), Product(Product(world, view), other));
}

TEST_F(BackEndTest, OnlyViewProjectionAndWorldAreSetAndEachSetCountsOnce)
{
    const uint32_t generation = Gfx_MatrixGeneration();
    const Matrix m = Translation(4, 5, 6);
    const Matrix derived = Get(kMatrixWorldView);
    // The derived matrices and a negative index are refused: neither the stored values nor the
    // generation may change. Counting a refused set would make programs upload again for nothing.
    Gfx_SetMatrix(kMatrixWorldView, &m);
    Gfx_SetMatrix(kMatrixWorldViewProjection, &m);
    Gfx_SetMatrix(-1, &m);
    EXPECT_EQ(Gfx_MatrixGeneration(), generation);
    ExpectMatrixEq(Get(kMatrixWorldView), derived);
    Gfx_SetMatrix(kMatrixWorld, &m);
    Gfx_SetMatrix(kMatrixView, &m);
    EXPECT_EQ(Gfx_MatrixGeneration(), generation + 2);
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    // kMatricesMax is one past the last index; reading there gives identity.
    ExpectMatrixEq(Get(kMatricesMax), identity);
}

TEST_F(BackEndTest, SettingAMatrixFlushesTheBatchFirst)
{
    // Puts three vertices in the batch without drawing them. They share one point, so the triangle
    // has no area and the later flush leaves no mark on the target.
    auto* v =
        static_cast<ColouredVertex*>(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 3));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 3; ++i)
        v[i] = ColouredVertex{0, 0, 0, 0xFFFFFFFFu};
    ASSERT_EQ(g_VertexBatch.vertexCount, 3);
    const Matrix m = Translation(1, 0, 0);
    Gfx_SetMatrix(kMatrixWorld, &m);
    // The queued vertices belong to the old world matrix. If the set did not flush first, they
    // would be drawn with the new one.
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
}

TEST_F(BackEndTest, ProgramsReceiveMatricesOnlyWhenTheyHaveNotSeenTheGeneration)
{
    ShaderProgram* program = Program();
    // Binds the GL program directly and does not request it, so the back end does not count it as
    // the current user program. The lazy path checked below depends on that.
    ShaderProgram_Use(program->program);
    const Matrix first = Translation(7, 8, 9);
    Gfx_SetMatrix(kMatrixWorld, &first);
    // Bound again after the set, because the upload writes to whichever program is in use.
    ShaderProgram_Use(program->program);
    Gfx_UploadMatricesIfStale(program);
    EXPECT_EQ(program->matrixGeneration, static_cast<int>(Gfx_MatrixGeneration()));
    ExpectMatrixEq(ReadMatrix(kMatrixWorld), first);

    // Seen: no second upload overwrites what the program holds.
    const float zeros[kMatrixElements * kMatricesMax] = {};
    // Goes straight through GL, so the generation recorded in the program still matches the
    // current one. The zeros survive the next call only if it skips its upload.
    g_GL.UniformMatrix4fv(program->matricesLocation, kMatricesMax, GL_FALSE, zeros);
    Gfx_UploadMatricesIfStale(program);
    ExpectMatrixEq(ReadMatrix(kMatrixWorld), Matrix{});

    // A set while the program is not the current user program reaches it
    // lazily, at its next upload.
    const Matrix second = Translation(-1, -2, -3);
    Gfx_SetMatrix(kMatrixWorld, &second);
    // The set raised the generation but did not touch this program, so the zeros are still there.
    ExpectMatrixEq(ReadMatrix(kMatrixWorld), Matrix{});
    ShaderProgram_Use(program->program);
    Gfx_UploadMatricesIfStale(program);
    ExpectMatrixEq(ReadMatrix(kMatrixWorld), second);
    ExpectMatrixEq(ReadMatrix(kMatrixWorldView), Get(kMatrixWorldView));
    ExpectMatrixEq(ReadMatrix(kMatrixWorldViewProjection), Get(kMatrixWorldViewProjection));
}

TEST_F(BackEndTest, TheCurrentUserProgramReceivesMatricesAtOnce)
{
    // The flush puts the request into effect, which the assertion below confirms.
    ShaderProgram_Request(s_program);
    VertexBatch_Flush();
    ASSERT_EQ(ShaderProgram_GetCurrent(), Program());
    const Matrix view = Translation(3, 1, 4);
    // No upload call follows: the set itself must send the matrices. World-view is checked too,
    // since it has to be rebuilt before the upload or the program would get the old product.
    Gfx_SetMatrix(kMatrixView, &view);
    ExpectMatrixEq(ReadMatrix(kMatrixView), view);
    ExpectMatrixEq(ReadMatrix(kMatrixWorldView), Get(kMatrixWorldView));
}

// ---- Lights --------------------------------------------------------------------------------

TEST_F(BackEndTest, LightCountPicksTheProgramSlots)
{
    // Indexed by light count. Counts round up to 1, 2, 4 or 8, so 3 lights take 4 slots and 5 take
    // 8; no lights still take one.
    const int expected[kLightCount + 1] = {1, 1, 2, 4, 4, 8, 8, 8, 8};
    for (int n = 0; n <= kLightCount; ++n)
        EXPECT_EQ(Gfx_LightSlotsForCount(n), expected[n]) << n;
    // Counts outside 0 to 8 are held to the nearest end.
    EXPECT_EQ(Gfx_LightSlotsForCount(-3), 1);
    EXPECT_EQ(Gfx_LightSlotsForCount(12), 8);
}

TEST_F(BackEndTest, ThreePointLightsAndOneDirectionalFillFourSlotsTheRestBlack)
{
    // Light colours carry red in the lowest byte. 0xFF336699 therefore arrives as red 0x99, green
    // 0x66, blue 0x33 and alpha 0xFF, each divided by 255.
    Gfx_SetAmbientLight(0xFF336699u);
    Gfx_DefinePointLight(1, 0xFF0000FFu, 1, 2, 3, 50);
    Gfx_DefineDirectionalLight(2, 0xFF00FF00u, 0, 0, 1);
    Gfx_DefinePointLight(4, 0xFFFF0000u, 4, 5, 6, 0);  // range 0 becomes 0.001
    Gfx_DefinePointLight(9, 0xFFFFFFFFu, 7, 8, 9, 10); // index 9 is light 1 again
    Gfx_DefinePointLight(6, 0xFF808080u, -1, -2, -3, 5);
    for (int i : {1, 2, 4, 6})
        Gfx_EnableLight(i, true);
    // Four lights are enabled but the count is 3: the directional light fills a slot of its own
    // kind and does not add to the three point lights.
    EXPECT_EQ(Gfx_GetLightCount(), 3);
    const int slots = Gfx_LightSlotsForCount(Gfx_GetLightCount());
    ASSERT_EQ(slots, 4);

    ShaderProgram_Use(Program()->program);
    Gfx_UploadLights(Program(), slots);

    const Vec4 ambient = ReadVec4("u_LightEnv.ambientcol");
    EXPECT_FLOAT_EQ(ambient[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(ambient[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(ambient[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);

    // Point slots in light order: 1 (redefined), 4, 6, then one unused.
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_posrange[0]"), (Vec4{7, 8, 9, 10}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_diffusecol[0]"), (Vec4{1, 1, 1, 1}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_posrange[1]"), (Vec4{4, 5, 6, 0.001f}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_diffusecol[1]"), (Vec4{0, 0, 1, 1}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_posrange[2]"), (Vec4{-1, -2, -3, 5}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_posrange[3]"), (Vec4{0, 1, 0, 1}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_diffusecol[3]"), (Vec4{0, 0, 0, 0}));

    // The directional light carries the range 1,000,000 in its fourth component.
    EXPECT_EQ(ReadVec4("u_LightEnv.m_dirLights_dir[0]"), (Vec4{0, 0, 1, 1000000.0f}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_dirLights_diffusecol[0]"), (Vec4{0, 1, 0, 1}));
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ(ReadVec4("u_LightEnv.m_dirLights_dir[" + std::to_string(i) + "]"), (Vec4{0, 1, 0, 1})) << i;
        EXPECT_EQ(ReadVec4("u_LightEnv.m_dirLights_diffusecol[" + std::to_string(i) + "]"), (Vec4{0, 0, 0, 0})) << i;
    }
}

TEST_F(BackEndTest, WithoutEnabledLightsTheOneSlotIsBlack)
{
    // Defined but not enabled, so its white colour and range of 100 must not reach the slot. The
    // slot still has to be written, since the program keeps the uniform values of earlier tests
    // until they are replaced.
    Gfx_DefinePointLight(0, 0xFFFFFFFFu, 1, 1, 1, 100);
    EXPECT_EQ(Gfx_GetLightCount(), 0);
    ShaderProgram_Use(Program()->program);
    Gfx_UploadLights(Program(), Gfx_LightSlotsForCount(Gfx_GetLightCount()));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_posrange[0]"), (Vec4{0, 1, 0, 1}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_pointLights_diffusecol[0]"), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(ReadVec4("u_LightEnv.m_dirLights_diffusecol[0]"), (Vec4{0, 0, 0, 0}));
}

TEST_F(BackEndTest, DisablingALightRecountsAndIndicesWrapModuloEight)
{
    Gfx_DefinePointLight(3, 0xFFFFFFFFu, 0, 0, 0, 1);
    Gfx_DefinePointLight(5, 0xFFFFFFFFu, 0, 0, 0, 1);
    Gfx_EnableLight(3, true);
    Gfx_EnableLight(13, true); // light 5
    EXPECT_EQ(Gfx_GetLightSet().enableMask, (1u << 3) | (1u << 5));
    EXPECT_EQ(Gfx_GetLightCount(), 2);
    // The % operator of C++ gives -5 for -5 % 8, so reaching light 3 takes a wrap into 0 to 7.
    Gfx_EnableLight(-5, false); // -5 modulo 8 is 3
    EXPECT_EQ(Gfx_GetLightSet().enableMask, 1u << 5);
    EXPECT_EQ(Gfx_GetLightCount(), 1);
}

// ---- Fog and alpha test ------------------------------------------------------------------------

TEST_F(BackEndTest, FogUniformsComeFromTheAppliedState)
{
    // Edits the applied-state record directly, since the upload takes its values from there. The
    // checks below are non-fatal, so the restore at the end is reached even when one fails.
    const GLAppliedState saved = g_GLApplied;
    g_GLApplied.fog = 1;
    g_GLApplied.fogStart = 10.0f;
    g_GLApplied.fogEnd = 30.0f;
    g_GLApplied.fogColour[0] = 0.5f;
    g_GLApplied.fogColour[1] = 0.25f;
    g_GLApplied.fogColour[2] = 0.125f;
    g_GLApplied.fogColour[3] = 1.0f;
    ShaderProgram_Use(Program()->program);
    Gfx_UploadFogUniforms(Program());
    EXPECT_FLOAT_EQ(ReadFloat("vl_VS_FogEnabled"), 1.0f);
    EXPECT_FLOAT_EQ(ReadFloat("vl_PS_FogEnabled"), 1.0f);
    EXPECT_FLOAT_EQ(ReadFloat("vl_FogStart"), 10.0f);
    // The reciprocal of end minus start: 1 / (30 - 10) = 0.05.
    EXPECT_FLOAT_EQ(ReadFloat("vl_RcpFogRange"), 1.0f / 20.0f);
    EXPECT_EQ(ReadVec4("vl_FogColour"), (Vec4{0.5f, 0.25f, 0.125f, 1.0f}));

    // An empty or inverted range gives 1 instead of a division by zero.
    g_GLApplied.fogEnd = 10.0f;
    g_GLApplied.fog = 0;
    Gfx_UploadFogUniforms(Program());
    EXPECT_FLOAT_EQ(ReadFloat("vl_RcpFogRange"), 1.0f);
    EXPECT_FLOAT_EQ(ReadFloat("vl_VS_FogEnabled"), 0.0f);
    EXPECT_FLOAT_EQ(ReadFloat("vl_PS_FogEnabled"), 0.0f);
    // Calling an integer uniform function on a float uniform, or the reverse, raises
    // GL_INVALID_OPERATION, so a clean error state shows that the calls matched the declared
    // types.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    g_GLApplied = saved;
}

TEST_F(BackEndTest, AlphaTestUniformsCarryTheReferenceOver255)
{
    const GLAppliedState saved = g_GLApplied;
    // 51 / 255 = 0.2, the value expected in vl_AlphaRefValue.
    g_GLApplied.alphaRef = 51;
    ShaderProgram_Use(Program()->program);
    Gfx_UploadAlphaTestUniforms(Program());
    EXPECT_FLOAT_EQ(ReadFloat("vl_AlphaTestEnabled"), 1.0f);
    EXPECT_FLOAT_EQ(ReadFloat("vl_AlphaRefValue"), 0.2f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    g_GLApplied = saved;
}

// ---- Clearing ------------------------------------------------------------------------------

constexpr uint32_t kFirst = 0xFF3366CCu; // 0xAABBGGRR
constexpr uint32_t kSecond = 0xFF00FF00u;
constexpr uint32_t kThird = 0xFFFF0000u;

// A clear of the whole target's depth and stencil is held until a draw tests
// them (DeferredClear.h); reading them straight from GL, as only a test does,
// first does the held clear.
float ReadDepth(int x, int y)
{
    DeferredClear_DoBound();
    float depth = -1.0f;
    // GL counts rows from the bottom while the tests count from the top, so y = 3 reads row 64 - 1
    // - 3 = 60. The preset of -1 lies outside the depth range and shows up a read that did
    // nothing.
    glReadPixels(x, kWindowSize - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

GLint ReadStencil(int x, int y)
{
    DeferredClear_DoBound();
    // Differs from the stencil values the tests write, so a read that stored nothing is noticed.
    GLubyte stencil = 0xEE;
    glReadPixels(x, kWindowSize - 1 - y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    return stencil;
}

TEST_F(BackEndTest, ClearFillsTheTargetWithTheColour)
{
    Gfx_Clear(kFirst, 0, kClearColour, 1.0f);
    EXPECT_EQ(s_gl->ReadPixel(0, 0), kFirst);
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize - 1, kWindowSize - 1), kFirst);
    // Flags 0 clear nothing.
    Gfx_Clear(kSecond, 0, 0, 1.0f);
    EXPECT_EQ(s_gl->ReadPixel(5, 5), kFirst);
}

TEST_F(BackEndTest, ClearInsideAPartialViewportTouchesOnlyItsRectangle)
{
    Gfx_Clear(kFirst, 0, kClearColour, 1.0f);
    // Covers x from 10 to 25 and y from 20 to 27. The checks below take two opposite corners
    // inside and one pixel just beyond each of the four sides.
    Gfx_SetViewport(10, 20, 16, 8);
    Gfx_Clear(kSecond, 0, kClearColour, 1.0f);
    EXPECT_EQ(s_gl->ReadPixel(10, 20), kSecond);
    EXPECT_EQ(s_gl->ReadPixel(25, 27), kSecond);
    EXPECT_EQ(s_gl->ReadPixel(9, 20), kFirst);
    EXPECT_EQ(s_gl->ReadPixel(26, 20), kFirst);
    EXPECT_EQ(s_gl->ReadPixel(10, 19), kFirst);
    EXPECT_EQ(s_gl->ReadPixel(10, 28), kFirst);
}

TEST_F(BackEndTest, DepthClearIgnoresTheDepthArgumentAndSetsTheStencil)
{
    // Seeds the buffers through GL itself with depth 0.25 and stencil 0. glClear obeys the depth
    // mask and the scissor, so writing is enabled and the scissor is off until the seed is done.
    glDepthMask(GL_TRUE);
    glClearDepth(0.25);
    glClearStencil(0);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // Passes 0.5 over a seed of 0.25, so a result of 1.0 can come neither from the argument nor
    // from the old contents.
    Gfx_Clear(kThird, 7, kClearColour | kClearDepthStencil, 0.5f);
    EXPECT_FLOAT_EQ(ReadDepth(3, 3), 1.0f);
    EXPECT_EQ(ReadStencil(3, 3), 7);
    EXPECT_EQ(s_gl->ReadPixel(3, 3), kThird);

    // Depth and stencil only: the colour stays.
    Gfx_Clear(kFirst, 2, kClearDepthStencil, 0.0f);
    EXPECT_EQ(s_gl->ReadPixel(3, 3), kThird);
    EXPECT_EQ(ReadStencil(3, 3), 2);
}

TEST_F(BackEndTest, QuadClearDrawsTheColourAndPutsTheMatricesBack)
{
    // None of the three is identity, and a world offset of 100 would carry a quad far out of view.
    // The clear therefore has to draw with matrices of its own and then restore these.
    const Matrix world = Translation(100, 0, 0);
    const Matrix view = Scaling(3, 3, 3);
    const Matrix projection = Translation(0, 0, 0.5f);
    Gfx_SetMatrix(kMatrixWorld, &world);
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    // Runs before the option is switched on, giving a known background that the quad must replace.
    Gfx_Clear(kFirst, 0, kClearColour, 1.0f);
    g_RunnerOptions.clearWithQuad = true;
    // Makes the test program current. Its output comes from light and fog uniforms, so the exact
    // colour expected below cannot be relied on if the quad is drawn with it.
    ShaderProgram_Request(s_program);
    VertexBatch_Flush();

    Gfx_Clear(kSecond, 0, kClearColour, 0.0f);
    EXPECT_EQ(s_gl->ReadPixel(0, 0), kSecond);
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize / 2, kWindowSize / 2), kSecond);
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize - 1, kWindowSize - 1), kSecond);
    ExpectMatrixEq(Get(kMatrixWorld), world);
    ExpectMatrixEq(Get(kMatrixView), view);
    ExpectMatrixEq(Get(kMatrixProjection), projection);
    // The user program is requested again once the quad is drawn.
    EXPECT_EQ(g_ShaderProgramState.requested, s_program);
}

} // namespace
