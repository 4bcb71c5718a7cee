// The shader built-ins on a real GL context with graphics started: shaders
// loaded from writer-made game data are compiled, selected and fed uniforms,
// and what they draw through the shared batch is read back from the window.
#include "Files/Shader/Shader.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Runner/GameData.h"
#include "support/GameDataChunkAt.h"
#include "support/CapturingConsole.h"
#include "tools/gamedata/GameDataWriter.h"
// Last: Xlib defines names (None) that the headers above use.
#include "support/GLTestContext.h"

namespace
{

// The window is square, and DrawnPixel reads it at (16, 16), half this size on both axes.
constexpr int kWindowSize = 32;
// Two triangles of three vertices each. A triangle list shares none, so the two diagonal corners
// are listed twice.
constexpr int kQuadVertices = 6;
// Window pixels are 0xAABBGGRR.
constexpr uint32_t kBlack = 0xFF000000u;
// Alpha FF, blue 00, green 00, red FF. The red byte is the lowest, so this is not the RRGGBB order
// of web colours.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
// ErrorOf answers this when nothing was raised, so a test can compare one string whether it
// expects an error or not.
constexpr const char* kNoError = "<none>";

// Every fixture shader places the quad straight in clip space, so nothing
// depends on the matrices.
constexpr const char* kVertex = "#version 120\n"
                                "attribute vec3 in_Position;\n"
                                "attribute vec4 in_Colour;\n"
                                "varying vec4 v_colour;\n"
                                "void main()\n"
                                "{\n"
                                "    v_colour = in_Colour;\n"
                                "    gl_Position = vec4(in_Position.xy, 0.0, 1.0);\n"
                                "}\n";

// Both parameters are pasted into the source as GLSL text: `declarations` at global scope,
// `colour` as the expression assigned to gl_FragColor. The varying v_colour is declared for every
// shader built here, so the expression may use it without declaring it again, as sh_sampled does.
std::string Fragment(const std::string& declarations, const std::string& colour)
{
    return "#version 120\nvarying vec4 v_colour;\n" + declarations + "\nvoid main()\n{\n    gl_FragColor = " + colour +
           ";\n}\n";
}

// One shader of the test image. The vertex stage is not stored here because all entries are
// written with kVertex, which also means that sh_broken and sh_empty can only fail through their
// fragment text.
struct FixtureShader
{
    const char* name;
    std::string fragment;
};

// The game data's shaders, in handle order.
const std::vector<FixtureShader>& FixtureShaders()
{
    // Built on the first call and kept for the whole run. SetUpTestSuite writes the entries in
    // this order, and the loading test compares the table's count with this list's size, so
    // entries that fail to compile count too.
    static const std::vector<FixtureShader> shaders = {
        {"sh_green", Fragment("", "vec4(0.0, 1.0, 0.0, 1.0)")},
        {"sh_tint", Fragment("uniform vec4 u_tint;", "u_tint")},
        {"sh_mode",
         Fragment("uniform int u_mode;", "u_mode == 2 ? vec4(0.0, 0.0, 1.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0)")},
        {"sh_matrix", Fragment("uniform mat4 u_m;", "u_m[3]")},
        // Blending is on: the fourth component of u_arr[1] shows in blue.
        {"sh_array", Fragment("uniform vec4 u_arr[2];", "vec4(u_arr[1].x, u_arr[1].y, u_arr[1].w, 1.0)")},
        {"sh_ambient", Fragment("uniform vec4 vl_AmbientColour;", "vl_AmbientColour")},
        {"sh_sampled", Fragment("uniform sampler2D s_A;\nuniform sampler2D vl_BaseTexture;",
                                "texture2D(s_A, vec2(0.5)) * texture2D(vl_BaseTexture, vec2(0.5)) * v_colour")},
        {"sh_broken", "#version 120\nvoid main() { this is not a shader }\n"},
        {"sh_empty", ""},
    };
    return shaders;
}

// Answers -1 for a name the table does not hold, so a misspelt fixture name shows up as a bad
// handle in the test that uses it.
int32_t Handle(const char* name)
{
    return Shader_FindByName(name);
}

// A built-in's result, released when it goes.
struct Result
{
    // The destructor inspects the kind, so the value must hold a definite one even if the call
    // throws before it writes a result.
    RValue value = RValue_MakeUndefined();
    ~Result()
    {
        // Only reference kinds own something that must be released. Numbers and undefined are
        // skipped.
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    double Real() const { return RValue_ToReal(&value); }
};

// Arguments of one call, released with it.
struct Arguments
{
    // The list's values end up here, and the destructor drops one reference for each string or
    // array among them. This also happens when the built-in throws, because the object is
    // destroyed during unwinding.
    std::vector<RValue> values;
    Arguments(std::initializer_list<RValue> list) : values(list) {}
    ~Arguments()
    {
        for (RValue& v : values)
            if (RValue_IsRefKind(RValue_Kind(&v)))
                RValue_DropRef(&v);
    }
};

// Handles, ids and uniform locations all pass through here as doubles. A double holds every int32
// exactly, so a handle is not changed on the way.
RValue R(double x)
{
    return RValue_MakeReal(x);
}

// The string needs an owner that drops it. In these tests that is the Arguments object whose list
// it is written in.
RValue S(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// Builds the array value by hand: a new array is filled number by number and then attached to an
// undefined value. An empty list gives a real array of length zero, which the array setters must
// tell apart from a value that is no array.
RValue Array(std::initializer_list<double> numbers)
{
    RValue v = RValue_MakeUndefined();
    RefDynamicArrayOfRValue* array = Array_New();
    for (double x : numbers)
    {
        const RValue number = RValue_MakeReal(x);
        Array_PushValue(array, &number);
    }
    // Pointer and kind belong together. With the kind still undefined, a built-in would not see an
    // array and the Arguments destructor would not release it.
    v.ptr = array;
    v.kind = kRValueArray;
    return v;
}

// An array of `count` equal numbers, for tests where only the length matters. Numbers(15, 1.0),
// for example, is one short of a 4x4 matrix.
RValue Numbers(int count, double each)
{
    RValue v = Array({});
    for (int i = 0; i < count; i++)
    {
        const RValue number = RValue_MakeReal(each);
        RValue_ArrayPush(&v, &number);
    }
    return v;
}

// Resolves the name to an id, the id to its registry entry, and calls that entry with the
// arguments. The result comes back through a reference because the ASSERT macros need a function
// that returns void. A failed lookup leaves only this function, so the caller goes on with the
// result still undefined.
void Call(const char* name, Result& result, Arguments& args)
{
    int32_t id = kFunctionIdNone;
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Function_FindByName(name, &id)) << name;
    ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr)) << name;
    Builtin_Call(entry, result.value, nullptr, nullptr, static_cast<int>(args.values.size()), args.values.data());
}

// For built-ins that answer a number. The value is converted before `result` is released. A
// runtime error is not caught here and fails the test, so calls expected to raise go through
// ErrorOf instead. Taking the arguments by rvalue reference lets a braced list at the call site
// become one temporary that lives until the call is over.
double Real(const char* name, Arguments&& args)
{
    Result result;
    Call(name, result, args);
    return result.Real();
}

// For calls made for their effect. Whatever they return is released unread.
void Invoke(const char* name, Arguments&& args)
{
    Result result;
    Call(name, result, args);
}

// The message of the runtime error a call raises, or "<none>".
std::string ErrorOf(const char* name, Arguments&& args)
{
    // Only the runtime's own exception type is turned into text. Anything else passes through and
    // fails the test. The Result sits inside the try block, so it is released before the handler
    // runs.
    try
    {
        Result result;
        Call(name, result, args);
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return kNoError;
}

// A quad over the whole window through the shared batch, left in the batch.
void BatchQuad(uint32_t colour = 0xFFFFFFFFu)
{
    // The vertices are written straight into the memory the batch hands out. Nothing reaches the
    // window until something flushes the batch, and several tests depend on that delay.
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, kQuadVertices));
    ASSERT_NE(v, nullptr);
    // The corners are clip-space coordinates, where -1 to 1 spans the window, because the
    // fixture's vertex shader passes them through unchanged. The triangles meet on the diagonal
    // from (-1, -1) to (1, 1) and have the same colour, so it does not matter which one covers a
    // pixel.
    const float corners[kQuadVertices][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < kQuadVertices; ++i)
        v[i] = ColouredVertex{corners[i][0], corners[i][1], 0.0f, colour};
}

// Starting GL and compiling the shaders happens once for the suite, and the results live in static
// members. SetUp only resets the selection, the batch, the window and the log. Uniform values,
// matrices and lighting survive from test to test, so a test sets the uniforms it depends on and
// puts back other global state it changed.
class ShaderBuiltins : public ::testing::Test
{
  protected:
    // The order matters: the context comes before the back end that uses it, and both come before
    // Shader_Load, so that the shaders are compiled during the load. The console is swapped before
    // the load as well, because the compile messages are part of what is tested.
    static void SetUpTestSuite()
    {
        s_gl = new TestGLContext();
        // The && keeps GR_D3D_Init from running without a context. If either step fails, the rest
        // is skipped and SetUp reports the failure for each test.
        s_started = s_gl->Start(kWindowSize, kWindowSize) && GR_D3D_Init(nullptr, kWindowSize, kWindowSize, 0) != 0;
        if (!s_started)
            return;
        s_console = new CapturingConsole();
        s_savedConsole = g_pConsole;
        g_pConsole = s_console;
        // The registry is emptied first, so the names Call looks up, the texture_ ones included,
        // come from the registration on the next line.
        Builtin_FreeAll();
        Shader_RegisterBuiltins();

        s_writer = new CGameDataWriter();
        s_writer->SetHeader(GameDataHeader());
        GameDataShaders shaders;
        for (const FixtureShader& fixture : FixtureShaders())
        {
            GameDataShader shader;
            shader.name = fixture.name;
            // Slots 2 and 3 hold the vertex and fragment texts. The other source slots stay as the
            // writer's record starts them.
            shader.sources[2] = kVertex;
            shader.sources[3] = fixture.fragment;
            shaders.push_back(shader);
        }
        s_writer->SetShaders(shaders);
        // The image is kept until the suite ends because the shader records point into it for
        // their texts instead of copying them.
        s_image = new std::vector<uint8_t>(s_writer->Build());
        g_GameDataImage = {s_image->data(), uint32_t(s_image->size())};
        s_loaded = Shader_Load(TestGameData_ChunkAt(*s_image, s_writer->ChunkOffset("SHDR")));
        // SetUp clears the console text before each test, so the messages of the load are copied
        // here for the loading test.
        s_loadLog = s_console->text;
    }

    // Undoes the setup while everything it needs still exists: the shaders are freed before the
    // graphics shut down, and the context is deleted last.
    static void TearDownTestSuite()
    {
        // When the start failed, the registry, the console and the table were never touched, so
        // there is nothing to undo. The deletes further down then mostly meet null pointers, on
        // which delete does nothing.
        if (s_started)
        {
            Shader_FreeAll();
            Builtin_FreeAll();
            Graphics_Shutdown();
            Gfx_Shutdown();
            // The global must point at the old console again before the capturing one is deleted,
            // or it would dangle.
            g_pConsole = s_savedConsole;
        }
        g_GameDataImage = {nullptr, 0};
        delete s_image;
        delete s_writer;
        delete s_console;
        delete s_gl;
        s_image = nullptr;
        s_writer = nullptr;
        s_console = nullptr;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests may take a
        // running context and a loaded table for granted.
        ASSERT_TRUE(s_started) << s_gl->Error();
        ASSERT_TRUE(s_loaded) << s_loadLog;
        // Anything still batched is flushed before the clear. The other way round, a leftover quad
        // could be drawn over the fresh background later.
        Shader_Reset();
        VertexBatch_Flush();
        // With alpha 1 the cleared window reads back as 0xFF000000, which is exactly kBlack.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        s_console->text.clear();
    }

    void TearDown() override
    {
        // Leaves no vertices behind for the next test. The two flags below are reset here and not
        // in the tests, so they are restored even when an assertion ends a test early.
        VertexBatch_Flush();
        Error_SetSuppressed(false);
        Error_SetRaised(false);
    }

    // Draws a window-covering quad with the current selection and reads the
    // middle pixel.
    static uint32_t DrawnPixel()
    {
        // The quad replaces the pixel only if the current program really draws it; otherwise the
        // old colour stays. A test that expects black after something was drawn must therefore
        // clear the window first.
        BatchQuad();
        VertexBatch_Flush();
        return s_gl->ReadPixel(kWindowSize / 2, kWindowSize / 2);
    }

    static TestGLContext* s_gl;
    static bool s_started;
    static bool s_loaded;
    static std::string s_loadLog;
    static CapturingConsole* s_console;
    static tagIConsole* s_savedConsole;
    static CGameDataWriter* s_writer;
    static std::vector<uint8_t>* s_image;
};

// Static data members that are not inline need one definition outside the class. Null and false
// are also what the teardown relies on when the start failed.
TestGLContext* ShaderBuiltins::s_gl = nullptr;
bool ShaderBuiltins::s_started = false;
bool ShaderBuiltins::s_loaded = false;
std::string ShaderBuiltins::s_loadLog;
CapturingConsole* ShaderBuiltins::s_console = nullptr;
tagIConsole* ShaderBuiltins::s_savedConsole = nullptr;
CGameDataWriter* ShaderBuiltins::s_writer = nullptr;
std::vector<uint8_t>* ShaderBuiltins::s_image = nullptr;

TEST_F(ShaderBuiltins, LoadingCompilesEveryShaderAndReportsTheOnesThatFail)
{
    // Failed shaders keep their slot, so the count covers all fixtures and not just the ones that
    // compiled.
    ASSERT_EQ(Shader_Count(), int32_t(FixtureShaders().size()));
    EXPECT_GE(Shader_Get(Handle("sh_green"))->programHandle, 0);
    EXPECT_EQ(Real("shader_is_compiled", {R(Handle("sh_green"))}), 1.0);
    EXPECT_EQ(Real("shaders_are_supported", {}), 1.0);

    // A compile failure keeps its handle; its log is the error text and went
    // to the console.
    const Shader* broken = Shader_Get(Handle("sh_broken"));
    // ASSERT and not EXPECT, because the pointer is dereferenced on the next line.
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->programHandle, kShaderNone);
    EXPECT_EQ(broken->fragmentFailed, 1);
    ASSERT_NE(broken->errorText, nullptr);
    EXPECT_NE(s_loadLog.find("Error compiling shader:\n"), std::string::npos) << s_loadLog;
    EXPECT_NE(s_loadLog.find(broken->errorText), std::string::npos) << "the log reaches the console";
    EXPECT_EQ(Real("shader_is_compiled", {R(broken->index)}), 0.0);

    // Failing without a log of its own (an empty source makes no GL call)
    // gives the generic line and text.
    const Shader* empty = Shader_Get(Handle("sh_empty"));
    EXPECT_STREQ(empty->errorText, "Invalid shader");
    EXPECT_NE(s_loadLog.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"),
              std::string::npos)
        << s_loadLog;
    // The generic line quotes the shader's name. A shader that failed with a compile log must not
    // get that line as well.
    EXPECT_EQ(s_loadLog.find("\"sh_broken\":"), std::string::npos) << "its own log already says why";
    EXPECT_EQ(Real("shader_is_compiled", {R(empty->index)}), 0.0);
}

TEST_F(ShaderBuiltins, ASelectedShaderDrawsTheBatchAndResetLeavesIt)
{
    EXPECT_EQ(DrawnPixel(), kBlack) << "the built-in programs ignore this fixture's clip-space quad";
    Invoke("shader_set", {R(Handle("sh_green"))});
    EXPECT_EQ(Real("shader_current", {}), Handle("sh_green"));
    EXPECT_EQ(DrawnPixel(), kGreen);

    Invoke("shader_reset", {});
    EXPECT_EQ(Real("shader_current", {}), -1.0);
    // The window still holds the green quad. Without this clear, the next check would read the old
    // green whether or not the reset worked.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(DrawnPixel(), kBlack);
}

TEST_F(ShaderBuiltins, UniformSettersChangeWhatIsDrawn)
{
    const int32_t tint = Handle("sh_tint");
    Invoke("shader_set", {R(tint)});
    // A name that is not found answers -1, so the check below stops the test before it sets values
    // on a location that does not exist.
    const double u = Real("shader_get_uniform", {R(tint), S("u_tint")});
    ASSERT_GE(u, 0.0);
    Invoke("shader_set_uniform_f", {R(u), R(1), R(0), R(0), R(1)});
    EXPECT_EQ(DrawnPixel(), kRed);
    // A fifth value is not read; the first four set the vec4.
    Invoke("shader_set_uniform_f", {R(u), R(0), R(0), R(1), R(1), R(0.5)});
    EXPECT_EQ(DrawnPixel(), kBlue);

    const int32_t mode = Handle("sh_mode");
    Invoke("shader_set", {R(mode)});
    const double m = Real("shader_get_uniform", {R(mode), S("u_mode")});
    ASSERT_GE(m, 0.0);
    // Nothing has set u_mode yet. GL starts uniforms at 0 when a program is linked, so the shader
    // takes its red branch.
    EXPECT_EQ(DrawnPixel(), kRed);
    // 2.7 has to become 2 to reach the blue branch. Rounding would give 3 and leave the quad red.
    Invoke("shader_set_uniform_i", {R(m), R(2.7)});
    EXPECT_EQ(DrawnPixel(), kBlue) << "integer values are truncated";
    Invoke("shader_set_uniform_i_array", {R(m), Array({1})});
    EXPECT_EQ(DrawnPixel(), kRed);
}

TEST_F(ShaderBuiltins, TheBatchIsFlushedBeforeEveryUniformChange)
{
    const int32_t tint = Handle("sh_tint");
    Invoke("shader_set", {R(tint)});
    const double u = Real("shader_get_uniform", {R(tint), S("u_tint")});
    Invoke("shader_set_uniform_f", {R(u), R(0), R(1), R(0), R(1)});
    BatchQuad(); // batched under green
    Invoke("shader_set_uniform_f", {R(u), R(1), R(0), R(0), R(1)});
    // Read without a flush by the test itself. Black would mean that the setter did not flush, and
    // red that it flushed only after changing the uniform. Green needs the flush to come first.
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize / 2, kWindowSize / 2), kGreen);
}

TEST_F(ShaderBuiltins, SelectingTheAppliedShaderAgainCostsNothing)
{
    Invoke("shader_set", {R(Handle("sh_green"))});
    BatchQuad();
    // Taken after the quad is batched, so the count covers only what the following selections
    // cause.
    const int flushes = g_VertexBatchFlushCount;
    Invoke("shader_set", {R(Handle("sh_green"))});
    EXPECT_EQ(g_VertexBatchFlushCount, flushes) << "no extra batch";
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize / 2, kWindowSize / 2), kBlack) << "still batched";

    // Another shader draws what was batched under the first.
    Invoke("shader_set", {R(Handle("sh_tint"))});
    EXPECT_EQ(g_VertexBatchFlushCount, flushes + 1);
    // Green shows that the flush ran before the switch, while sh_green was still applied.
    EXPECT_EQ(s_gl->ReadPixel(kWindowSize / 2, kWindowSize / 2), kGreen);
}

TEST_F(ShaderBuiltins, TheDirectEntryPointsActLikeTheBuiltins)
{
    const int32_t tint = Handle("sh_tint");
    Shader_Set(tint);
    EXPECT_EQ(g_ShaderSelection.applied, Shader_Get(tint));
    RValue handle = R(Real("shader_get_uniform", {R(tint), S("u_tint")}));
    RValue r = R(0), g = R(1), b = R(1), a = R(1);
    // The direct entry point takes pointers to values, with the uniform's handle first. The count
    // of 5 therefore covers the handle and four components.
    RValue* values[] = {&handle, &r, &g, &b, &a};
    Shader_SetUniformF(5, values);
    // Alpha, blue and green are FF and red is 00, which is the cyan set above as (0, 1, 1, 1).
    EXPECT_EQ(DrawnPixel(), 0xFFFFFF00u);
    Shader_Reset();
    EXPECT_EQ(g_ShaderSelection.requested, nullptr);
    EXPECT_EQ(g_ShaderSelection.baseTextureStage, 0);
    // Handles run from 0 to count - 1, so the count itself is the first one that does not exist.
    EXPECT_THROW(Shader_Set(Shader_Count()), ZkVLSException);
}

TEST_F(ShaderBuiltins, MatrixSettersFillMatrixUniforms)
{
    const int32_t shader = Handle("sh_matrix");
    Invoke("shader_set", {R(shader)});
    const double u = Real("shader_get_uniform", {R(shader), S("u_m")});
    ASSERT_GE(u, 0.0);
    // 20 numbers: one matrix from the first 16. GL reads them column by
    // column, so elements 12..15 are the column the fragment shows.
    RValue numbers = Numbers(20, 0.0);
    // Elements 12 to 15 become (0, 1, 0, 1), which the shader shows as opaque green.
    for (int i : {13, 15})
        RValue_GetArrayElementPtr(&numbers, i)->val = 1.0;
    RValue_GetArrayElementPtr(&numbers, 18)->val = 1.0; // beyond the matrix: not read
    Invoke("shader_set_uniform_matrix_array", {R(u), numbers});
    EXPECT_EQ(DrawnPixel(), kGreen);

    EXPECT_EQ(ErrorOf("shader_set_uniform_matrix_array", {R(u), Numbers(15, 1.0)}), "Illegal array count");
    EXPECT_EQ(ErrorOf("shader_set_uniform_matrix_array", {R(u), R(3)}), "Illegal argument type");

    // The world matrix: its translation row is elements 12..14.
    Matrix world;
    Matrix_BuildIdentity(&world);
    world.m[12] = 1.0f;
    world.m[15] = 1.0f;
    Gfx_SetMatrix(kMatrixWorld, &world);
    // Only the handle is passed; the numbers come from the world matrix. Its elements 12 to 15 are
    // (1, 0, 0, 1), hence red.
    Invoke("shader_set_uniform_matrix", {R(u)});
    EXPECT_EQ(DrawnPixel(), kRed);
    // SetUp does not touch the matrices, so the identity is put back here for the tests that
    // follow.
    Matrix_BuildIdentity(&world);
    Gfx_SetMatrix(kMatrixWorld, &world);
}

TEST_F(ShaderBuiltins, FloatArraysFillVectorsUpToTheUniformsSize)
{
    const int32_t shader = Handle("sh_array");
    Invoke("shader_set", {R(shader)});
    const double u = Real("shader_get_uniform", {R(shader), S("u_arr")});
    ASSERT_GE(u, 0.0);
    // The second vector is (0, 0, 1, 1). The shader shows x, y and w as red, green and blue, so
    // the blue comes from the eighth number and not from the seventh.
    Invoke("shader_set_uniform_f_array", {R(u), Array({0, 0, 0, 0, 0, 0, 1, 1})});
    EXPECT_EQ(DrawnPixel(), kBlue);
    // Six values set two vectors; the second's missing components are zero.
    Invoke("shader_set_uniform_f_array", {R(u), Array({0, 0, 0, 0, 1, 1})});
    // The second vector is now (1, 1, 0, 0), which shows as yellow. The call before left its w at
    // 1, so the zero must have been written; a kept 1 would give white.
    EXPECT_EQ(DrawnPixel(), 0xFF00FFFFu);

    // vec4[2] holds eight floats, and nine are refused as a whole. Had the first eight been taken,
    // the next pixel would be white.
    EXPECT_EQ(ErrorOf("shader_set_uniform_f_array", {R(u), Numbers(9, 1.0)}),
              "shader_set_uniform_f_array: Array too large for shader");
    EXPECT_EQ(DrawnPixel(), 0xFF00FFFFu) << "nothing was set";
    EXPECT_EQ(ErrorOf("shader_set_uniform_f_array", {R(u), Array({})}), "Illegal array count");
    EXPECT_EQ(ErrorOf("shader_set_uniform_f_array", {R(u), S("1,2")}), "Illegal argument type");
    EXPECT_EQ(ErrorOf("shader_set_uniform_i_array", {R(u), Array({})}), "Illegal array count");
    EXPECT_EQ(ErrorOf("shader_set_uniform_i_array", {R(u), R(1)}), "Illegal argument type");
}

TEST_F(ShaderBuiltins, ApplyingAShaderUploadsTheLighting)
{
    // The colour has its blue byte in bits 16 to 23. It is set before the shader is selected,
    // because applying the shader is what uploads it.
    Gfx_SetAmbientLight(0x00FF0000u);
    Invoke("shader_set", {R(Handle("sh_ambient"))});
    EXPECT_EQ(DrawnPixel(), kBlue);
    Gfx_SetAmbientLight(0);
}

TEST_F(ShaderBuiltins, LookupsOfNamesTheShaderDoesNotUseAnswerMinusOne)
{
    const int32_t tint = Handle("sh_tint");
    EXPECT_EQ(Real("shader_get_uniform", {R(tint), S("u_missing")}), -1.0);
    EXPECT_EQ(Real("shader_get_sampler_index", {R(tint), S("s_missing")}), -1.0);
    EXPECT_EQ(Real("shader_get_sampler_index", {R(tint), S("u_tint")}), -1.0) << "not a sampler";

    const int32_t sampled = Handle("sh_sampled");
    // vl_BaseTexture gets stage 0 although the fragment source declares s_A first.
    EXPECT_EQ(Real("shader_get_sampler_index", {R(sampled), S("vl_BaseTexture")}), 0.0);
    EXPECT_EQ(Real("shader_get_sampler_index", {R(sampled), S("s_A")}), 1.0);
    EXPECT_EQ(Shader_Get(sampled)->baseTextureStage, 0);

    const int32_t broken = Handle("sh_broken");
    // A shader without a program still has a valid handle, so the lookups answer -1 and do not
    // raise.
    EXPECT_EQ(Real("shader_get_uniform", {R(broken), S("u_tint")}), -1.0);
    EXPECT_EQ(Real("shader_get_sampler_index", {R(broken), S("vl_BaseTexture")}), -1.0);
}

TEST_F(ShaderBuiltins, AShaderThatFailedSelectsNoProgramOfItsOwn)
{
    const int32_t broken = Handle("sh_broken");
    Invoke("shader_set", {R(broken)});
    EXPECT_EQ(Real("shader_current", {}), broken);
    // The failed shader supplies no program to draw with, so the quad leaves the cleared window as
    // it was. The selection still reports the shader's handle.
    EXPECT_EQ(DrawnPixel(), kBlack);
    EXPECT_EQ(g_ShaderProgramState.current, kShaderNoProgram);
}

TEST_F(ShaderBuiltins, BadHandlesRaiseAndChangeNothing)
{
    // One past the last valid handle.
    const double count = Shader_Count();
    Invoke("shader_set", {R(Handle("sh_green"))});
    EXPECT_EQ(ErrorOf("shader_set", {R(count)}), "Illegal shader handle");
    EXPECT_EQ(ErrorOf("shader_set", {R(-2)}), "Illegal shader handle");
    EXPECT_EQ(Real("shader_current", {}), Handle("sh_green")) << "the previous selection stays";
    EXPECT_EQ(DrawnPixel(), kGreen);

    EXPECT_EQ(ErrorOf("shader_get_uniform", {R(count), S("u_tint")}), "Illegal shader handle");
    EXPECT_EQ(ErrorOf("shader_get_sampler_index", {R(-1), S("s_A")}), "Illegal shader handle");
    EXPECT_EQ(ErrorOf("shader_is_compiled", {R(count)}), "Illegal shader handle");
    EXPECT_EQ(ErrorOf("shader_get_name", {R(count)}), "Illegal shader index " + std::to_string(int(count)));
    EXPECT_EQ(ErrorOf("shader_set", {}), "shader_set argument 1 incorrect type (undefined) expecting a Number (ZkGI32)")
        << "a missing argument reads as undefined";

    // With errors suppressed the results stay at their presets.
    Error_SetSuppressed(true);
    EXPECT_EQ(Real("shader_get_uniform", {R(count), S("u_tint")}), -1.0);
    EXPECT_EQ(Real("shader_is_compiled", {R(count)}), 0.0);
    // Call is used directly because the kind of the result is checked here, and Real would have
    // turned it into a number.
    Result name;
    Arguments args{R(count)};
    Call("shader_get_name", name, args);
    EXPECT_EQ(RValue_Kind(&name.value), uint32_t(kRValueUndefined));
}

TEST_F(ShaderBuiltins, NamesAndUniformCallsWithoutAHandle)
{
    Result name;
    Arguments args{R(Handle("sh_tint"))};
    Call("shader_get_name", name, args);
    EXPECT_STREQ(RValue_StringText(&name.value), "sh_tint");
    // No handle at all: nothing to set, nothing raised.
    EXPECT_EQ(ErrorOf("shader_set_uniform_f", {}), kNoError);
    EXPECT_EQ(ErrorOf("shader_set_uniform_i", {}), kNoError);
    EXPECT_EQ(ErrorOf("shader_set_uniform_matrix", {}), kNoError);
    // Values for a handle of -1, or with no user shader applied, are dropped.
    EXPECT_EQ(ErrorOf("shader_set_uniform_f", {R(-1), R(1)}), kNoError);
    EXPECT_EQ(ErrorOf("shader_set_uniform_f_array", {R(0), Array({1, 2})}), kNoError);
}

TEST_F(ShaderBuiltins, TexelSizesFollowTheShaderFamilysTextureRule)
{
    EXPECT_EQ(Real("texture_get_texel_width", {R(-1)}), 1.0);
    const int32_t wide = Texture_CreateEmpty(256, 16, false, false, 0);
    ASSERT_GE(wide, 0);
    // 1/256 and 1/16 are powers of two and exact in a double, so the results can be compared
    // without a tolerance.
    EXPECT_EQ(Real("texture_get_texel_width", {R(wide)}), 0.00390625);
    EXPECT_EQ(Real("texture_get_texel_height", {R(wide)}), 1.0 / 16);

    TexturePageEntry entry = {};
    entry.texturePage = int16_t(wide);
    const int64_t handle = TPE_Register(&entry);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Real("texture_get_texel_width", {R(double(handle))}), 0.00390625) << "an entry gives its page";
    EXPECT_EQ(Real("texture_get_texel_width", {R(double(handle + 1000))}), 1.0) << "no such entry";

    const int32_t gone = Texture_CreateEmpty(64, 64, false, false, 0);
    Texture_Delete(gone);
    EXPECT_EQ(Real("texture_get_texel_width", {R(gone)}), 1.0) << "an id not in use below the count is none";
    // The entry is changed after it was registered, and the lookup through the handle is expected
    // to see the change. The table refers to this local object, so it must stay alive until
    // TPE_Unregister.
    entry.texturePage = int16_t(gone);
    EXPECT_EQ(Real("texture_get_texel_height", {R(double(handle))}), 1.0) << "an entry whose page is gone";

    // texture_set_stage binds on the stage; a value that resolves to nothing
    // leaves the stage as it was.
    Invoke("texture_set_stage", {R(1), R(wide)});
    EXPECT_EQ(g_TextureStages.textures[1], Texture_GetObject(wide));
    // The handle's page is now the deleted texture, so it resolves to nothing and the wide texture
    // stays bound.
    Invoke("texture_set_stage", {R(1), R(double(handle))});
    EXPECT_EQ(g_TextureStages.textures[1], Texture_GetObject(wide));
    Invoke("texture_set_stage", {R(9), R(-1)}); // outside the stages: ignored
    // -1 is not treated like a handle that resolves to nothing: it does take the wide texture off
    // the stage.
    Invoke("texture_set_stage", {R(1), R(-1)});
    EXPECT_NE(g_TextureStages.textures[1], Texture_GetObject(wide));

    TPE_Unregister(handle);
    Texture_Delete(wide);
}

} // namespace
