// FilterHost on a real GL context with graphics started: its object shape
// and native members, the handles it looks up, and both drawing sequences
// with the uniforms and samplers they feed, read back from GL.
#include "Files/Shader/FilterHost.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variables.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/Event.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Shader/EffectType.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Shader/EffectsManagerInternal.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/TempSurfaces.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"
// Last: Xlib defines names (None) that the headers above use.
#include "support/GraphicsTestContext.h"

namespace
{

// The window is far smaller than the 640x360 targets, so a pass that took its size from the window
// instead of the current target would fail the dimension checks and leave pixels beyond 64
// untouched.
constexpr int kWindowSize = 64;
constexpr int32_t kTargetWidth = 640;
constexpr int32_t kTargetHeight = 360;
// Type 8 with number 0 is the one event pair under which these tests see the layer methods draw.
// SetUp makes it current, and one test changes the type and the number separately to show that
// both must match.
constexpr int32_t kDrawEventType = 8;
constexpr int32_t kDrawEventNumber = 0;
constexpr int32_t kStepEventType = 3;
// Width and height differ, so swapped dimensions would be noticed, and both are powers of two, so
// the texel sizes 1/4 and 1/8 are exact in a float.
constexpr int32_t kPatternWidth = 4;
constexpr int32_t kPatternHeight = 8;
// Draw_ClearAlpha colours and read-back pixels are 0xAABBGGRR.
constexpr uint32_t kRed = 0x0000FFu;
constexpr uint32_t kGreen = 0x00FF00u;
constexpr uint32_t kBlue = 0xFF0000u;
// ORed into a colour so that the same constant can be compared with a read-back pixel: kRed |
// kOpaque is 0xFF0000FF, which is red 255, green 0, blue 0 and alpha 255.
constexpr uint32_t kOpaque = 0xFF000000u;
// An absolute tolerance. The smallest non-zero value compared is 1/640 = 0.0015625, more than a
// hundred times larger, so a texel size of zero cannot pass by accident.
constexpr float kTolerance = 1e-5f;

// Shared by all the fixture shaders. Positions go through vl_Matrices[4] alone, so the view and
// world set through the Gfx calls decide where vertices land. A fragment shader may ignore both
// varyings, as the bare one does; GLSL allows a varying that is written and not read.
constexpr const char* kVertex = "#version 120\n"
                                "attribute vec3 in_Position;\n"
                                "attribute vec4 in_Colour;\n"
                                "attribute vec2 in_TextureCoord;\n"
                                "uniform mat4 vl_Matrices[5];\n"
                                "varying vec2 v_uv;\n"
                                "varying vec4 v_colour;\n"
                                "void main()\n"
                                "{\n"
                                "    v_uv = in_TextureCoord;\n"
                                "    v_colour = in_Colour;\n"
                                "    gl_Position = vl_Matrices[4] * vec4(in_Position, 1.0);\n"
                                "}\n";

// Every uniform the host feeds, used so that GL keeps it; the test values
// never reach the impossible bound, so the colour is `colour`.
std::string ProbeFragment(const char* colour)
{
    // `colour` is pasted in as a GLSL expression and may use the locals `base` and `pattern` and
    // the varying `v_colour`. A uniform dropped from the sum `k` could be optimised away by the GL
    // compiler, and its location would then be -1, which breaks the handle tests. u_missing is
    // left undeclared because the tests need a parameter without a uniform.
    return std::string("#version 120\n"
                       "varying vec2 v_uv;\n"
                       "varying vec4 v_colour;\n"
                       "uniform sampler2D vl_BaseTexture;\n"
                       "uniform float vl_vTime;\n"
                       "uniform float vl_pTime;\n"
                       "uniform vec2 vl_pSurfaceDimensions;\n"
                       "uniform vec2 vl_pSurfaceTexelSize;\n"
                       "uniform vec2 vl_pCamOffset;\n"
                       "uniform float vl_pPreMultiplyAlpha;\n"
                       "uniform float u_amount;\n"
                       "uniform float u_weights[4];\n"
                       "uniform int u_count;\n"
                       "uniform sampler2D s_pattern;\n"
                       "uniform vec2 s_patternDimensions;\n"
                       "uniform vec2 s_patternTexelSize;\n"
                       "void main()\n"
                       "{\n"
                       "    vec4 base = texture2D(vl_BaseTexture, v_uv);\n"
                       "    vec4 pattern = texture2D(s_pattern, vec2(0.5));\n"
                       "    float k = vl_vTime + vl_pTime + vl_pSurfaceDimensions.x + vl_pSurfaceDimensions.y\n"
                       "        + vl_pSurfaceTexelSize.x + vl_pSurfaceTexelSize.y + vl_pCamOffset.x + vl_pCamOffset.y\n"
                       "        + vl_pPreMultiplyAlpha + u_amount + u_weights[0] + u_weights[1] + u_weights[2]\n"
                       "        + u_weights[3] + float(u_count) + s_patternDimensions.x + s_patternDimensions.y\n"
                       "        + s_patternTexelSize.x + s_patternTexelSize.y + pattern.a;\n"
                       "    gl_FragColor = ") +
           colour +
           ";\n"
           "    if (k < -1.0e30)\n"
           "        gl_FragColor = vec4(0.5);\n"
           "}\n";
}

// One shader of the test game data. The name is both what the writer stores and what the tests
// later pass to Shader_FindByName, so the two must stay identical.
struct FixtureShader
{
    const char* name;
    std::string fragment;
};

// Inverting (whole-target), passing through (single-layer), showing the
// pattern sampler, and one without any of the uniforms.
const std::vector<FixtureShader>& FixtureShaders()
{
    // Built once, on first use, and then shared by the code that writes the shaders into the game
    // data and the check in SetUp that each of them compiled. For the inverting shader, opaque red
    // (1, 0, 0) comes out as (0, 1, 1), which reads back as 0xFFFFFF00.
    static const std::vector<FixtureShader> shaders = {
        {"fx_invert_shader", ProbeFragment("vec4(1.0 - base.rgb, 1.0)")},
        {"fx_pass_shader", ProbeFragment("base * v_colour")},
        {"fx_pattern_shader", ProbeFragment("vec4(pattern.rgb, 1.0)")},
        {"fx_bare_shader", "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n"},
    };
    return shaders;
}

char* Text(const char* text)
{
    // The name fields take a non-const pointer, while the tests pass string literals. Nothing may
    // write to or free a name made this way.
    return const_cast<char*>(text);
}

// The parameters of the probe type: a float, a float array of 4, an int,
// a sampler and a parameter the shader lacks.
struct ProbeType
{
    // `type.params` points at this array inside the same object, so a copied ProbeType would still
    // refer to the original's parameters. The fixture keeps one as a member and deletes its hosts
    // in TearDown, before that member goes away.
    EffectParam params[5] = {};
    EffectType type = {};

    ProbeType()
    {
        // The tests rely on these positions: index 3 must stay the sampler, because the handle
        // test reads its suffix handles there and the sampler test sets its options there, and
        // index 4 must stay the parameter without a uniform.
        params[0].name = Text("u_amount");
        params[0].type = kEffectParamFloat;
        params[0].elements = 1;
        params[1].name = Text("u_weights");
        params[1].type = kEffectParamFloat;
        params[1].elements = 1;
        // The array length is separate from the element size: one float per entry and four
        // entries, matching `uniform float u_weights[4]`.
        params[1].arraySize = 4;
        params[2].name = Text("u_count");
        params[2].type = kEffectParamInt;
        params[2].elements = 1;
        params[3].name = Text("s_pattern");
        params[3].type = kEffectParamSampler;
        params[3].elements = 1;
        params[4].name = Text("u_missing");
        params[4].type = kEffectParamFloat;
        params[4].elements = 1;
        type.name = Text("fx_probe");
        type.kind = kEffectKindFilter;
        type.paramCount = 5;
        type.params = params;
    }
};

RValue RealArray(std::initializer_list<double> numbers)
{
    // Returns a value that holds a reference to a new array. The caller gives it up with
    // RValue_DropRef once the value has been stored in a member.
    RValue v = RValue_MakeUndefined();
    RefDynamicArrayOfRValue* array = Array_New();
    for (double x : numbers)
    {
        const RValue number = RValue_MakeReal(x);
        Array_PushValue(array, &number);
    }
    v.ptr = array;
    v.kind = kRValueArray;
    return v;
}

// GL, the game data image and the compiled shaders are made once per suite, since starting them is
// costly, while consoles, services, events, surfaces and hosts are set up and undone around each
// test. Uniform values live in the shared programs and so carry over from one test to the next
// within a suite.
class FilterHostTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        // On failure the rest is skipped but s_gl is kept, because SetUp needs it to report the
        // error text for each test.
        s_started = s_gl->Start(kWindowSize, kWindowSize);
        if (!s_started)
            return;
        s_writer = new CGameDataWriter();
        s_writer->SetHeader(GameDataHeader());
        GameDataShaders shaders;
        for (const FixtureShader& fixture : FixtureShaders())
        {
            GameDataShader shader;
            shader.name = fixture.name;
            shader.sources[2] = kVertex;
            shader.sources[3] = fixture.fragment;
            shaders.push_back(shader);
        }
        s_writer->SetShaders(shaders);
        // The image lives on the heap until the suite ends, because g_GameDataImage refers to its
        // bytes without owning them. It has to be built before the offset of the shader chunk is
        // asked for below.
        s_image = new std::vector<uint8_t>(s_writer->Build());
        g_GameDataImage = {s_image->data(), uint32_t(s_image->size())};
        // Messages printed while the shaders load are caught here. The old console must be put
        // back before this local one goes out of scope, or g_pConsole would dangle; the text is
        // copied to s_loadLog so that SetUp can show it.
        CapturingConsole console;
        tagIConsole* saved = g_pConsole;
        g_pConsole = &console;
        s_loaded = Shader_Load(TestGameData_ChunkAt(*s_image, s_writer->ChunkOffset("SHDR")));
        g_pConsole = saved;
        s_loadLog = console.text;
    }

    // The shaders are freed while the GL context still exists, and the global image reference is
    // cleared before its bytes are deleted. The pointers are reset because the derived sampler
    // suite runs the same set-up and tear-down again on the same statics.
    static void TearDownTestSuite()
    {
        if (s_started)
            Shader_FreeAll();
        g_GameDataImage = {nullptr, 0};
        delete s_image;
        delete s_writer;
        delete s_gl;
        s_image = nullptr;
        s_writer = nullptr;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        ASSERT_TRUE(s_loaded) << s_loadLog;
        // A fixture that did not compile would make later pixel and uniform checks fail in
        // confusing ways, so the test stops here and names the shader.
        for (const FixtureShader& fixture : FixtureShaders())
            ASSERT_EQ(Shader_Get(Shader_FindByName(fixture.name))->errorText, nullptr) << fixture.name;
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        // The tests reach host members by name, so the variable tables and the name, property and
        // object services are all in place before a test creates its first host.
        Variable_InitTables(0, 0);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        m_savedContext = Event_GetContext();
        SetEvent(kDrawEventType, kDrawEventNumber);
        Shader_Reset();
        Gfx_SetViewport(0, 0, kWindowSize, kWindowSize);
        Gfx_SetViewMatrices2D(0, 0, kWindowSize, kWindowSize, 0);
        Gfx_SetWorldIdentity();
        Gfx_SetDepth(0.0f);
        // Pool entries record the frame of their release, so each test starts counting from zero
        // and can state frame numbers outright.
        g_EffectsManager.frameCounter = 0;
        // Taken last, after the resets above, as the depth that TearDown compares with.
        m_stateDepth = g_RenderState.depth;
    }

    void TearDown() override
    {
        // Every pass leaves the render-state stack as it found it.
        EXPECT_EQ(g_RenderState.depth, m_stateDepth);
        // Surplus levels are popped after the failure has been reported, so that one unbalanced
        // test does not make the following ones fail too.
        while (g_RenderState.depth > m_stateDepth)
            RenderState_Pop();
        // Hosts are deleted while the object services and variable tables they were created with
        // are still installed; those are taken down further below.
        for (FilterHost* host : m_hosts)
            delete host;
        // Vertices still waiting in the batch belong to the current target, so they are drawn
        // before the target changes and the surfaces disappear.
        VertexBatch_Flush();
        // NewTarget pushes a target and does not pop it, so a test may leave several on the stack.
        // They are unwound before any surface is freed.
        while (Surface_GetStackDepth() > 0)
            Surface_ResetTarget();
        // The pool goes first because its entries refer to surfaces by id; after Surface_FreeAll
        // those ids would name nothing.
        TempSurfacePool_FreeAll(&g_EffectsManager.pool);
        Surface_FreeAll();
        if (m_sprite >= 0)
        {
            CSprite* sprite = Sprite_Get(m_sprite);
            // The sprite only borrowed the texture of a pattern surface, which Surface_FreeAll has
            // already dealt with. Its texture list is freed by hand and the counts are set to
            // zero, so Sprite_Delete gets a sprite that no longer refers to that texture.
            ZK_FREE(sprite->textures);
            sprite->textures = nullptr;
            sprite->textureCount = 0;
            sprite->frameCount = 0;
            Sprite_Delete(m_sprite);
        }
        Event_SetContext(m_savedContext);
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        g_pConsole = m_savedConsole;
        Error_SetRaised(false);
    }

    static void SetEvent(int32_t type, int32_t number)
    {
        EventContext context;
        context.type = type;
        context.number = number;
        context.object = kEventContextNoObject;
        Event_SetContext(context);
    }

    // Creates a host that the fixture owns: TearDown deletes it, so a test must not. A null name
    // gives a host without a shader, and `type` may be null as well.
    FilterHost* NewHost(const char* shaderName, EffectType* type)
    {
        Shader* shader = shaderName != nullptr ? Shader_Get(Shader_FindByName(shaderName)) : nullptr;
        auto* host = new FilterHost(shader, type);
        m_hosts.push_back(host);
        return host;
    }

    // Invokes a member by its name, the way a function stored in a variable is called, rather than
    // through C++. Only one argument value exists, so argc must be 0 or 1; a larger count would
    // let the callee read past it.
    static void Call(FilterHost* host, const char* member, int32_t argc = 0)
    {
        RValue layer = RValue_MakeReal(7.0);
        Object_CallMethodByName(host, member, argc, argc > 0 ? &layer : nullptr);
    }

    // A surface of the target size filled with `colour`, made the target.
    static int32_t NewTarget(uint32_t colour, int32_t w = kTargetWidth, int32_t h = kTargetHeight)
    {
        const int32_t id = Surface_Create(w, h, -1);
        // An EXPECT and not an ASSERT, because the fatal assertions of GoogleTest can only be used
        // in functions that return void.
        EXPECT_GE(id, 0);
        Surface_SetTarget(0, id);
        Draw_ClearAlpha(colour, 1.0);
        return id;
    }

    // The surface's pixel at (x, y), rows counted from the top of what was
    // drawn into it.
    static uint32_t SurfacePixel(int32_t id, int x, int y)
    {
        // Drawing is batched, so pending vertices are flushed first; otherwise the pixel could
        // show the surface as it was before the last draw.
        VertexBatch_Flush();
        GPUTexture* texture = Texture_GetObject(Surface_GetTexture(id));
        // The marker value matches none of the colours the tests expect, so a missing texture or a
        // failed read shows up as a failed comparison instead of a crash.
        if (texture == nullptr)
            return 0xDEADBEEFu;
        uint8_t* block = Surface_ReadPixels(texture, x, y, 1, 1);
        if (block == nullptr)
            return 0xDEADBEEFu;
        // The block holds the bytes in the order red, green, blue, alpha. Opaque red is FF 00 00
        // FF and becomes 0xFF0000FF, the same layout as the colour constants. The block belongs to
        // the caller, hence the free afterwards.
        const uint32_t pixel =
            uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
        ZK_FREE(block);
        return pixel;
    }

    // What GL holds in a uniform of a fixture shader's program.
    static std::vector<float> Uniform(const char* shaderName, const char* uniform, int count)
    {
        const Shader* shader = Shader_Get(Shader_FindByName(shaderName));
        const ShaderProgram* program = ShaderProgram_Get(shader->programHandle);
        int location = -1;
        ShaderProgram_GetUniformHandle(program, uniform, &location);
        // Sixteen floats hold the largest single uniform, a mat4. The filler stays in place when
        // the uniform has no location, so the comparison fails clearly instead of reading a
        // plausible zero. GL returns integer uniforms converted to float, and only one array
        // element per location, which is why tests name u_weights[0] and u_weights[3] separately.
        std::vector<float> values(16, -12345.0f);
        if (location >= 0)
            g_GL.GetUniformfv(program->program, location, values.data());
        values.resize(static_cast<size_t>(count));
        return values;
    }

    static void ExpectUniform(const char* shaderName, const char* uniform, std::vector<float> expected)
    {
        // The number of expected values sets how many components are compared: one for a float,
        // two for a vec2.
        const std::vector<float> got = Uniform(shaderName, uniform, static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); i++)
            EXPECT_NEAR(got[i], expected[i], kTolerance) << uniform << "[" << i << "]";
    }

    // A sprite of kPatternWidth x kPatternHeight whose frame 0 is a surface
    // filled with `colour`.
    int32_t NewPatternSprite(uint32_t colour)
    {
        // The surface has to stay alive as long as the sprite is drawn, because the sprite only
        // refers to its texture. The target is reset after the fill, so whichever target was
        // current before is current again. The fixture remembers one sprite, so call this at most
        // once per test.
        const int32_t surface = Surface_Create(kPatternWidth, kPatternHeight, -1);
        Surface_SetTarget(0, surface);
        Draw_ClearAlpha(colour, 1.0);
        Surface_ResetTarget();
        m_sprite = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->width = kPatternWidth;
        sprite->height = kPatternHeight;
        sprite->frameCount = 1;
        sprite->textureCount = 1;
        // Allocated with ZK_ALLOC to match the ZK_FREE in TearDown.
        sprite->textures = static_cast<int32_t*>(ZK_ALLOC(sizeof(int32_t)));
        sprite->textures[0] = Surface_GetTexture(surface);
        m_patternTexture = Texture_GetObject(sprite->textures[0]);
        return m_sprite;
    }

    static int32_t PoolCount() { return g_EffectsManager.pool.count; }
    // Gives direct access to a pool entry; `i` must be below PoolCount().
    static const TempSurfaceEntry* PoolEntry(int32_t i) { return g_EffectsManager.pool.entries[i]; }

    static TestGraphics* s_gl;
    static bool s_started;
    static bool s_loaded;
    static std::string s_loadLog;
    static CGameDataWriter* s_writer;
    static std::vector<uint8_t>* s_image;

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    EventContext m_savedContext{};
    std::vector<FilterHost*> m_hosts;
    ProbeType m_type;
    int32_t m_sprite = -1;
    int m_stateDepth = 0;
    GPUTexture* m_patternTexture = nullptr;
};

TestGraphics* FilterHostTest::s_gl = nullptr;
bool FilterHostTest::s_started = false;
bool FilterHostTest::s_loaded = false;
std::string FilterHostTest::s_loadLog;
CGameDataWriter* FilterHostTest::s_writer = nullptr;
std::vector<uint8_t>* FilterHostTest::s_image = nullptr;

// ---- The object ----------------------------------------------------------------------

TEST_F(FilterHostTest, ANewHostIsAFilterHostObjectWithItsSevenMembers)
{
    // In a new host -1 stands for "no surface held" and for "clock not started". Zero would not do
    // for either, since 0 can be a valid surface id and a valid start time.
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    EXPECT_EQ(host->kind, kObjectKindFilterHost);
    EXPECT_STREQ(host->className, "FilterHost");
    EXPECT_GE(host->slotIndex, 0);
    EXPECT_EQ(host->tempSurface, -1);
    EXPECT_EQ(host->startTime, -1);
    EXPECT_EQ(host->elapsedTime, 0);
    EXPECT_EQ(FilterHost_Cast(host), host);
    for (const char* name : {"cleanup", "step", "layer_begin", "layer_end", "room_start", "room_end", "@@Dispose@@"})
    {
        RValue* member = host->FindMemberByName(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(RValue_Kind(member), kRValueObject) << name;
        EXPECT_TRUE(Object_IsFunction(static_cast<ZkObjectBase*>(member->ptr))) << name;
    }
}

TEST_F(FilterHostTest, CastRejectsOtherObjects)
{
    // Both null and an object of another kind give null, so a caller can pass any object and test
    // only the result.
    EXPECT_EQ(FilterHost_Cast(nullptr), nullptr);
    ZkObjectBase* plain = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    EXPECT_EQ(FilterHost_Cast(plain), nullptr);
    delete plain;
}

TEST_F(FilterHostTest, HandlesAreLookedUpByNameWithTheSamplerSuffixes)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    const Shader* shader = host->shader;
    // passUniforms runs parallel to kFilterPassUniformNames, so each handle is compared with a
    // fresh lookup of the name at the same index.
    for (int u = 0; u < kFilterPassUniformCount; u++)
    {
        EXPECT_GE(host->passUniforms[u], 0) << kFilterPassUniformNames[u];
        EXPECT_EQ(host->passUniforms[u], Shader_GetUniformHandle(shader, kFilterPassUniformNames[u], nullptr));
    }
    ASSERT_EQ(host->handleCount, 5);
    EXPECT_EQ(host->paramHandles[0], Shader_GetUniformHandle(shader, "u_amount", nullptr));
    EXPECT_EQ(host->paramHandles[1], Shader_GetUniformHandle(shader, "u_weights", nullptr));
    EXPECT_EQ(host->paramHandles[2], Shader_GetUniformHandle(shader, "u_count", nullptr));
    // A sampler parameter stores a sampler index here and not a uniform handle. Its size uniforms
    // are found by appending "Dimensions" and "TexelSize" to its name.
    EXPECT_EQ(host->paramHandles[3], Shader_GetSamplerIndex(shader, "s_pattern"));
    // The base texture is a sampler of the same shader. If the pattern had index 0, binding it
    // could replace the picture being filtered.
    EXPECT_GE(host->paramHandles[3], 1);
    EXPECT_EQ(host->dimensionHandles[3], Shader_GetUniformHandle(shader, "s_patternDimensions", nullptr));
    EXPECT_EQ(host->texelSizeHandles[3], Shader_GetUniformHandle(shader, "s_patternTexelSize", nullptr));
    EXPECT_GE(host->dimensionHandles[3], 0);
    EXPECT_GE(host->texelSizeHandles[3], 0);
    // The first three parameters are plain numbers: they have a handle of their own, but no suffix
    // handles, which stay at -1.
    for (int i = 0; i < 3; i++)
    {
        EXPECT_GE(host->paramHandles[i], 0);
        EXPECT_EQ(host->dimensionHandles[i], -1);
        EXPECT_EQ(host->texelSizeHandles[i], -1);
    }
    EXPECT_EQ(host->paramHandles[4], -1);
}

TEST_F(FilterHostTest, WithoutShaderOrTypeOrUniformsNoHandlesExist)
{
    // Two different outcomes are told apart. Without a shader or a type there is no handle array
    // at all and the count is 0; with both present but no matching uniforms, the array has its
    // five entries and each is -1.
    FilterHost* noShader = NewHost(nullptr, &m_type.type);
    FilterHost* noType = NewHost("fx_invert_shader", nullptr);
    FilterHost* bare = NewHost("fx_bare_shader", &m_type.type);
    for (FilterHost* host : {noShader, noType})
    {
        for (int32_t handle : host->passUniforms)
            EXPECT_EQ(handle, -1);
        EXPECT_EQ(host->paramHandles, nullptr);
        EXPECT_EQ(host->handleCount, 0);
    }
    for (int32_t handle : bare->passUniforms)
        EXPECT_EQ(handle, -1);
    ASSERT_EQ(bare->handleCount, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(bare->paramHandles[i], -1);
}

TEST_F(FilterHostTest, StepStartsTheClockAndThenMeasuresFromIt)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    // The start time must lie between two readings of the same clock, one taken before the call
    // and one after, so the check needs no fixed allowance for delay.
    const int64_t before = Timing_Time();
    Call(host, "step");
    EXPECT_GE(host->startTime, before);
    EXPECT_LE(host->startTime, Timing_Time());
    EXPECT_EQ(host->elapsedTime, 0);
    const int64_t start = host->startTime;
    // Times are in microseconds: the sleep of 2000 has to show up as at least 2000 in elapsedTime,
    // and elsewhere 2500000 is sent as 2.5 seconds. There is no upper bound, because a busy
    // machine may sleep longer.
    Timing_Sleep(2000, false);
    Call(host, "step");
    EXPECT_EQ(host->startTime, start);
    EXPECT_GE(host->elapsedTime, 2000);
}

TEST_F(FilterHostTest, CleanupDisposeAndRoomStartLeaveTheSurfaceAlone)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    // The surface is created by the test and does not come from the pool, so its continued
    // existence shows that these members only forget the id. Freeing a held surface is the work of
    // room_end.
    const int32_t surface = Surface_Create(8, 8, -1);
    for (const char* member : {"cleanup", "@@Dispose@@"})
    {
        host->tempSurface = surface;
        Call(host, member);
        EXPECT_EQ(host->tempSurface, -1) << member;
        EXPECT_TRUE(Surface_Exists(surface)) << member;
    }
    host->tempSurface = surface;
    Call(host, "room_start");
    EXPECT_EQ(host->tempSurface, surface);
}

TEST_F(FilterHostTest, RoomEndFreesAHeldSurface)
{
    FilterHost* host = NewHost("fx_pass_shader", &m_type.type);
    host->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
    const int32_t target = NewTarget(kBlue | kOpaque);
    // Leaves the host in the middle of a layer, holding a pool surface, with a render state and a
    // target pushed. That is the situation room_end has to clean up.
    Call(host, "layer_begin", 1);
    const int32_t held = host->tempSurface;
    ASSERT_GE(held, 0);
    // What the layer's "layer_end" would have undone.
    RenderState_Pop();
    Surface_ResetTarget();
    Call(host, "room_end");
    EXPECT_EQ(host->tempSurface, -1);
    EXPECT_FALSE(Surface_Exists(held));
    EXPECT_TRUE(Surface_Exists(target));
    // The pool lets go of the entry at its next collection.
    EffectsManager_CollectTempSurfaces();
    EXPECT_EQ(PoolCount(), 0);
}

// ---- Whole-target mode ---------------------------------------------------------------

TEST_F(FilterHostTest, WholeTargetModeRedrawsTheTargetThroughTheShader)
{
    // The single-layer member is not set on this host, which selects the whole-target mode, where
    // layer_end does all the drawing.
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    const int32_t target = NewTarget(kRed | kOpaque);
    Call(host, "layer_end", 1);
    // The target stays the target and now holds the inverted picture.
    EXPECT_EQ(Surface_GetTarget(), target);
    EXPECT_EQ(SurfacePixel(target, 5, 5), 0xFFFFFF00u);
    // The pixel (637, 357) lies near the far corner, so it shows that the pass covers the whole
    // target and not just an area the size of the window.
    EXPECT_EQ(SurfacePixel(target, kTargetWidth - 3, kTargetHeight - 3), 0xFFFFFF00u);
    ExpectUniform("fx_invert_shader", "vl_pSurfaceDimensions", {640.0f, 360.0f});
    ExpectUniform("fx_invert_shader", "vl_pSurfaceTexelSize", {1.0f / 640.0f, 1.0f / 360.0f});
    ExpectUniform("fx_invert_shader", "vl_pPreMultiplyAlpha", {0.0f});
    // The destination went back to the pool.
    ASSERT_EQ(PoolCount(), 1);
    EXPECT_EQ(PoolEntry(0)->inUse, 0);
    EXPECT_EQ(PoolEntry(0)->width, kTargetWidth);
    EXPECT_EQ(PoolEntry(0)->height, kTargetHeight);
}

TEST_F(FilterHostTest, TheOrientationOfThePictureIsKept)
{
    // Top half red, bottom half green: after two inversions the halves are
    // where they were.
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    const int32_t target = NewTarget(kGreen | kOpaque, 16, 16);
    Gfx_SetViewMatrices2D(0, 0, 16, 16, 0);
    // Two triangles cover x 0 to 16 and y 0 to 8, the upper half of the target. The check right
    // after the flush proves that row 2 is red before any filter has run.
    auto* v =
        static_cast<ColouredVertex*>(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 6));
    const float corners[6][2] = {{0, 0}, {16, 0}, {16, 8}, {16, 8}, {0, 8}, {0, 0}};
    for (int i = 0; i < 6; ++i)
        v[i] = ColouredVertex{corners[i][0], corners[i][1], 0.0f, kRed | kOpaque};
    VertexBatch_Flush();
    ASSERT_EQ(SurfacePixel(target, 4, 2), kRed | kOpaque);
    Call(host, "layer_end", 1);
    Call(host, "layer_end", 1);
    EXPECT_EQ(SurfacePixel(target, 4, 2), kRed | kOpaque);
    EXPECT_EQ(SurfacePixel(target, 4, 13), kGreen | kOpaque);
}

TEST_F(FilterHostTest, DrawingStateIsRestoredAfterThePass)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    NewTarget(kRed | kOpaque);
    Shader* before = Shader_Get(Shader_FindByName("fx_pass_shader"));
    // Makes another shader current first, so that the test sees the previous one come back and not
    // merely that no shader is left set.
    Shader_SetPending(before);
    Shader_ApplyPending();
    Gfx_SetDepth(123.0f);
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    // Together with the depth of 123, this gives the state values that differ from the defaults of
    // SetUp; a pass that reset them instead of restoring them would be caught.
    world.m[12] = 17.0f;
    Gfx_SetMatrix(kMatrixWorld, &world);
    Matrix view;
    Matrix projection;
    Gfx_GetMatrix(kMatrixView, &view);
    Gfx_GetMatrix(kMatrixProjection, &projection);
    const uint32_t blend = RenderState_Get(kRSBlendEnable);

    Call(host, "layer_end", 1);

    EXPECT_EQ(g_ShaderSelection.applied, before);
    EXPECT_EQ(Gfx_GetDepth(), 123.0f);
    Matrix after;
    Gfx_GetMatrix(kMatrixWorld, &after);
    EXPECT_EQ(after.m[12], 17.0f);
    Gfx_GetMatrix(kMatrixView, &after);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(after.m[i], view.m[i]);
    Gfx_GetMatrix(kMatrixProjection, &after);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(after.m[i], projection.m[i]);
    EXPECT_EQ(RenderState_Get(kRSBlendEnable), blend);
    // The shader, world and depth changed above are put back by hand.
    Shader_Reset();
    Gfx_SetWorldIdentity();
    Gfx_SetDepth(0.0f);
}

TEST_F(FilterHostTest, NothingHappensWithTheWindowAsTargetOrOutsideTheDrawEvent)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    // No target has been set yet, so the window is the target. In whole-target mode there is then
    // no surface to redraw, and not even a pool surface is taken.
    Call(host, "layer_end", 1);
    EXPECT_EQ(PoolCount(), 0);

    const int32_t target = NewTarget(kRed | kOpaque);
    // Each pair gets one half wrong: the first has the step type with number 0, the second the
    // draw type with number 64. In both cases layer_begin must take no surface, and layer_end must
    // leave the red target as it was.
    for (auto [type, number] : {std::pair{kStepEventType, 0}, std::pair{kDrawEventType, 64}})
    {
        SetEvent(type, number);
        host->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
        Call(host, "layer_begin", 1);
        EXPECT_EQ(host->tempSurface, -1);
        Call(host, "layer_end", 1);
        EXPECT_EQ(SurfacePixel(target, 5, 5), kRed | kOpaque);
        EXPECT_EQ(PoolCount(), 0);
    }
}

TEST_F(FilterHostTest, AHostNotYetSteppedSendsTimeZeroAndThenItsElapsedSeconds)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    NewTarget(kRed | kOpaque);
    Call(host, "layer_end", 1);
    ExpectUniform("fx_invert_shader", "vl_vTime", {0.0f});
    ExpectUniform("fx_invert_shader", "vl_pTime", {0.0f});
    // The clock is set by hand for an exact result: startTime 0 counts as started, and 2500000
    // microseconds divided by 1000000 gives 2.5. No step runs in between, so elapsedTime is not
    // recalculated.
    host->startTime = 0;
    host->elapsedTime = 2500000;
    Call(host, "layer_end", 1);
    ExpectUniform("fx_invert_shader", "vl_vTime", {2.5f});
    ExpectUniform("fx_invert_shader", "vl_pTime", {2.5f});
}

TEST_F(FilterHostTest, TheCameraOffsetIsTheActiveCamerasViewPosition)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    NewTarget(kRed | kOpaque);
    CViewCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetViewX(30.0f);
    camera->SetViewY(-12.5f);
    g_CameraManager.SetActiveCamera(camera->GetId());
    Call(host, "layer_end", 1);
    ExpectUniform("fx_invert_shader", "vl_pCamOffset", {30.0f, -12.5f});
    // The camera is deactivated before it is destroyed, so the manager is not left naming a camera
    // that is gone. The next pass has no active camera and sends (0, 0).
    g_CameraManager.SetActiveCamera(-1);
    g_CameraManager.DestroyCamera(camera->GetId());
    Call(host, "layer_end", 1);
    ExpectUniform("fx_invert_shader", "vl_pCamOffset", {0.0f, 0.0f});
}

// ---- Parameters -------------------------------------------------------------------------

TEST_F(FilterHostTest, ParameterMembersAreSentByTheirTypes)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    host->SetMemberReal("u_amount", 0.75, 0);
    RValue weights = RealArray({0.5, 1.5, 2.5, 3.5});
    host->SetMemberValue("u_weights", &weights, 0);
    // Only the test's own reference is dropped; the member still holds the array, as the later
    // check of its entries 0.5 and 3.5 confirms.
    RValue_DropRef(&weights);
    host->SetMemberReal("u_count", 3.9, 0);
    // The shader has no such uniform, so this handle is -1. The member is set to show that such a
    // value does not disturb the parameters that do exist.
    host->SetMemberReal("u_missing", 9.0, 0);
    NewTarget(kRed | kOpaque);
    Call(host, "layer_end", 1);
    ExpectUniform("fx_invert_shader", "u_amount", {0.75f});
    ExpectUniform("fx_invert_shader", "u_weights[0]", {0.5f});
    ExpectUniform("fx_invert_shader", "u_weights[3]", {3.5f});
    // Int parameters are sent as integers (truncated).
    ExpectUniform("fx_invert_shader", "u_count", {3.0f});
}

TEST_F(FilterHostTest, IntArraysAreSentAsIntegers)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    // u_count is declared without an array size, yet its member holds an array here. The entry 5.7
    // must still arrive as the integer 5.
    RValue count = RealArray({5.7});
    host->SetMemberValue("u_count", &count, 0);
    RValue_DropRef(&count);
    NewTarget(kRed | kOpaque);
    Call(host, "layer_end", 1);
    ExpectUniform("fx_invert_shader", "u_count", {5.0f});
}

TEST_F(FilterHostTest, AMissingMemberSendsNothing)
{
    FilterHost* host = NewHost("fx_invert_shader", &m_type.type);
    host->SetMemberReal("u_amount", 0.25, 0);
    NewTarget(kRed | kOpaque);
    Call(host, "layer_end", 1);
    // Uniforms keep their values in the GL program between draws. The second host has no u_amount
    // member, so the 0.25 sent by the first must survive; a host that sent a default of zero would
    // overwrite it.
    FilterHost* other = NewHost("fx_invert_shader", &m_type.type);
    Call(other, "layer_end", 1);
    ExpectUniform("fx_invert_shader", "u_amount", {0.25f});
}

// Pairs the two options of a sampler parameter with the GL wrap mode and magnification filter they
// must produce.
struct SamplerCase
{
    uint8_t repeat;
    uint8_t filter;
    GLint wrap;
    GLint magnify;
};

// Adds parameters to the fixture. It counts as a suite of its own, so the shaders are loaded anew
// and uniforms set here do not reach the tests of the plain fixture.
class FilterHostSamplerTest : public FilterHostTest, public ::testing::WithParamInterface<SamplerCase>
{
};

TEST_P(FilterHostSamplerTest, ASamplerParameterBindsItsSpriteWithItsOptions)
{
    const SamplerCase c = GetParam();
    // The options are set before the host is created, so they are in place however early the host
    // reads its type.
    m_type.params[3].repeat = c.repeat;
    m_type.params[3].filter = c.filter;
    FilterHost* host = NewHost("fx_pattern_shader", &m_type.type);
    // The pattern sprite is made before the filter's target, because making it switches targets
    // for a moment.
    host->SetMemberReal("s_pattern", NewPatternSprite(kGreen | kOpaque), 0);
    const int32_t target = NewTarget(kRed | kOpaque);
    Call(host, "layer_end", 1);
    // This shader outputs the pattern's colour, so green on a target that was red proves that the
    // sprite's texture was bound to the right sampler.
    EXPECT_EQ(SurfacePixel(target, 100, 100), kGreen | kOpaque);
    ExpectUniform("fx_pattern_shader", "s_patternDimensions", {4.0f, 8.0f});
    ExpectUniform("fx_pattern_shader", "s_patternTexelSize", {0.25f, 0.125f});
    ASSERT_NE(m_patternTexture, nullptr);
    EXPECT_EQ(m_patternTexture->wrapS, c.wrap);
    EXPECT_EQ(m_patternTexture->wrapT, c.wrap);
    EXPECT_EQ(m_patternTexture->magFilter, c.magnify);
}

INSTANTIATE_TEST_SUITE_P(Options, FilterHostSamplerTest,
                         ::testing::Values(SamplerCase{1, 1, GL_REPEAT, GL_LINEAR},
                                           SamplerCase{0, 0, GL_CLAMP_TO_EDGE, GL_NEAREST}));

TEST_F(FilterHostTest, ASamplerNamingNoSpriteLeavesTheStageAlone)
{
    FilterHost* host = NewHost("fx_pattern_shader", &m_type.type);
    // 999 names no sprite. The zeros checked below are the values GL gives uniforms at link time,
    // so this test depends on no other test in its suite feeding a pattern sprite to this shader.
    host->SetMemberReal("s_pattern", 999.0, 0);
    NewTarget(kRed | kOpaque);
    Call(host, "layer_end", 1);
    ExpectUniform("fx_pattern_shader", "s_patternDimensions", {0.0f, 0.0f});
}

// ---- Single-layer mode ------------------------------------------------------------------

TEST_F(FilterHostTest, SingleLayerModeOnA640By360Target)
{
    FilterHost* host = NewHost("fx_pass_shader", &m_type.type);
    host->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
    const int32_t target = NewTarget(kBlue | kOpaque);
    // A non-zero frame, so that a release frame copied from the counter can be told from one left
    // at zero.
    g_EffectsManager.frameCounter = 4;

    Call(host, "layer_begin", 1);
    const int32_t temp = host->tempSurface;
    ASSERT_GE(temp, 0);
    EXPECT_NE(temp, target);
    EXPECT_EQ(Surface_GetTarget(), temp);
    EXPECT_EQ(Surface_GetWidth(temp), kTargetWidth);
    EXPECT_EQ(Surface_GetHeight(temp), kTargetHeight);
    // Cleared to transparent; alpha accumulates while the layer draws.
    EXPECT_EQ(SurfacePixel(temp, 10, 10), 0u);
    // With these factors the stored alpha becomes source * (1 - stored) + stored. Drawing 0.5 over
    // a cleared pixel gives 0.5, and another 0.5 on top gives 0.75, so coverage builds up and
    // never passes 1.
    EXPECT_EQ(RenderState_Get(kRSSepAlphaEnable), 1u);
    EXPECT_EQ(RenderState_Get(kRSSrcBlendAlpha), uint32_t(kBlendInvDestAlpha));
    EXPECT_EQ(RenderState_Get(kRSDestBlendAlpha), uint32_t(kBlendOne));

    // The "layer": a red rectangle over the left half.
    Gfx_SetViewMatrices2D(0, 0, kTargetWidth, kTargetHeight, 0);
    auto* v =
        static_cast<ColouredVertex*>(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 6));
    const float corners[6][2] = {{0, 0}, {320, 0}, {320, 360}, {320, 360}, {0, 360}, {0, 0}};
    for (int i = 0; i < 6; ++i)
        v[i] = ColouredVertex{corners[i][0], corners[i][1], 0.0f, kRed | kOpaque};
    VertexBatch_Flush();

    Call(host, "layer_end", 1);
    EXPECT_EQ(host->tempSurface, -1);
    EXPECT_EQ(Surface_GetTarget(), target);
    EXPECT_EQ(RenderState_Get(kRSSepAlphaEnable), 0u);
    ExpectUniform("fx_pass_shader", "vl_pSurfaceDimensions", {640.0f, 360.0f});
    ExpectUniform("fx_pass_shader", "vl_pSurfaceTexelSize", {0.0015625f, 1.0f / 360.0f});
    // The layer surface holds colours already multiplied by alpha, so this flag is 1 here, while
    // the whole-target pass sends 0.
    ExpectUniform("fx_pass_shader", "vl_pPreMultiplyAlpha", {1.0f});
    // Laid over the target: red where the layer drew, the target elsewhere.
    EXPECT_EQ(SurfacePixel(target, 100, 180), kRed | kOpaque);
    EXPECT_EQ(SurfacePixel(target, 500, 180), kBlue | kOpaque);

    // Released at frame 4; two effect steps later, unused, it is freed.
    ASSERT_EQ(PoolCount(), 1);
    EXPECT_EQ(PoolEntry(0)->surfaceId, temp);
    EXPECT_EQ(PoolEntry(0)->inUse, 0);
    EXPECT_EQ(PoolEntry(0)->lastReleaseFrame, 4);
    // The age at collection is 0 at frame 4 and 1 at frame 5, and the surface is kept both times;
    // at frame 6 the age is 2 and both the surface and its pool entry go.
    EffectsManager_CollectTempSurfaces();
    g_EffectsManager.frameCounter = 5;
    EffectsManager_CollectTempSurfaces();
    EXPECT_TRUE(Surface_Exists(temp));
    g_EffectsManager.frameCounter = 6;
    EffectsManager_CollectTempSurfaces();
    EXPECT_FALSE(Surface_Exists(temp));
    EXPECT_EQ(PoolCount(), 0);
}

int CameraCount()
{
    int count = 0;
    // Slots may be empty, so the loop walks the whole capacity and counts only those that hold a
    // camera.
    for (int32_t slot = 0; slot < g_CameraManager.GetCapacity(); slot++)
        count += g_CameraManager.GetSlot(slot) != nullptr ? 1 : 0;
    return count;
}

TEST_F(FilterHostTest, SingleLayerModeDrawsTheLayerThroughTheActiveCamerasView)
{
    FilterHost* host = NewHost("fx_pass_shader", &m_type.type);
    host->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
    CViewCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    Camera_SetViewAreaChecked(camera, 320, 0, 640, 360, 0);
    g_CameraManager.SetActiveCamera(camera->GetId());
    // Counted after the test's own camera was created, so any difference after layer_begin would
    // be a temporary camera left behind.
    const int cameras = CameraCount();
    const int32_t target = NewTarget(kBlue | kOpaque);

    Call(host, "layer_begin", 1);
    // The clone made for the view is gone again; the view is the camera's.
    EXPECT_EQ(CameraCount(), cameras);
    EXPECT_EQ(camera->GetViewX(), 320.0f);
    EXPECT_EQ(camera->GetViewWidth(), 640.0f);
    // Room x 320..640 is the left half of the view.
    auto* v =
        static_cast<ColouredVertex*>(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 6));
    // The view starts at room x 320, so room x 320 to 640 falls on target columns 0 to 320. Column
    // 100 shows room x 420 and is red; column 500 shows room x 820, where nothing was drawn, and
    // stays blue.
    const float corners[6][2] = {{320, 0}, {640, 0}, {640, 360}, {640, 360}, {320, 360}, {320, 0}};
    for (int i = 0; i < 6; ++i)
        v[i] = ColouredVertex{corners[i][0], corners[i][1], 0.0f, kRed | kOpaque};
    VertexBatch_Flush();
    Call(host, "layer_end", 1);

    EXPECT_EQ(SurfacePixel(target, 100, 180), kRed | kOpaque);
    EXPECT_EQ(SurfacePixel(target, 500, 180), kBlue | kOpaque);
    ExpectUniform("fx_pass_shader", "vl_pCamOffset", {320.0f, 0.0f});
    g_CameraManager.SetActiveCamera(-1);
    g_CameraManager.DestroyCamera(camera->GetId());
}

TEST_F(FilterHostTest, TwoFiltersOfOneFrameShareThePoolSurface)
{
    FilterHost* first = NewHost("fx_pass_shader", &m_type.type);
    FilterHost* second = NewHost("fx_pass_shader", &m_type.type);
    first->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
    second->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
    NewTarget(kBlue | kOpaque);
    Call(first, "layer_begin", 1);
    const int32_t used = first->tempSurface;
    // The first filter must end before the second begins, since ending returns the surface to the
    // pool. Only then can the second get the same id, leaving a single pool entry for both.
    Call(first, "layer_end", 1);
    Call(second, "layer_begin", 1);
    EXPECT_EQ(second->tempSurface, used);
    Call(second, "layer_end", 1);
    EXPECT_EQ(PoolCount(), 1);
}

TEST_F(FilterHostTest, SingleLayerModeTakesTheWindowSizeWhenTheWindowIsTheTarget)
{
    FilterHost* host = NewHost("fx_pass_shader", &m_type.type);
    host->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
    // No target is set, so the window is drawn to. Unlike the whole-target mode, this mode still
    // works then: the layer goes to a surface of the window's size, and afterwards the target is
    // -1, the window, again.
    Call(host, "layer_begin", 1);
    ASSERT_GE(host->tempSurface, 0);
    EXPECT_EQ(Surface_GetWidth(host->tempSurface), Gfx_GetDefaultTargetWidth());
    EXPECT_EQ(Surface_GetHeight(host->tempSurface), Gfx_GetDefaultTargetHeight());
    Call(host, "layer_end", 1);
    EXPECT_EQ(host->tempSurface, -1);
    EXPECT_EQ(Surface_GetTarget(), -1);
}

TEST_F(FilterHostTest, ASeparateAlphaBlendAlreadyOnIsLeftAsItIs)
{
    FilterHost* host = NewHost("fx_pass_shader", &m_type.type);
    host->SetMemberInt(kFilterHostSingleLayerMember, 1, 0);
    NewTarget(kBlue | kOpaque);
    // The source factor is One in place of the usual source alpha. With it, layer_begin must leave
    // separate alpha blending off, and layer_end must leave the factor unchanged.
    RenderState_Set(kRSSrcBlend, kBlendOne);
    Call(host, "layer_begin", 1);
    EXPECT_EQ(RenderState_Get(kRSSepAlphaEnable), 0u);
    Call(host, "layer_end", 1);
    EXPECT_EQ(RenderState_Get(kRSSrcBlend), uint32_t(kBlendOne));
    // TearDown checks only the depth of the state stack, not the values in it, so the factor is
    // put back here for the tests that follow.
    RenderState_Set(kRSSrcBlend, kBlendSrcAlpha);
}

} // namespace
