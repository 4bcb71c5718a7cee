// The built game data through the engine's own loaders: the header's values
// as the runner reads them, the filter scripts found by name at the ids the
// presets run, and (on a GL context) every filter shader compiling with every
// input the filter looks up.
#include "tests/tools/gamebuild/GameBuildFile.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Shader/Shader.h"
#include "game/GameUnits.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Last: Xlib defines names (None) that the headers above use.
#include "support/GraphicsTestContext.h"

namespace
{

constexpr int kContextSize = 32;

// A tag the file lacks gives offset 0 and length 0. The tag is copied as four characters without a
// terminator.
GameDataChunk ChunkOf(const GameBuildFile& file, const char* tag)
{
    GameDataChunk chunk = {};
    std::memcpy(chunk.tag, tag, 4);
    chunk.dataOffset = file.Chunk(tag);
    chunk.length = file.ChunkLength(tag);
    return chunk;
}

// A writable copy of the built image installed as the game data.
class GameBuildEngine : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const GameBuildFile* file = GameBuildFile_Built();
        ASSERT_NE(file, nullptr);
        m_file = file;
        // The engine gets this copy because the file object is const and shared by the tests of
        // the process. g_GameDataImage points into the vector, so m_image must not change size
        // while it is installed.
        m_image = file->Bytes();
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        GameHeader_Reset();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        // The scripts were loaded from pointers into m_image, so they go before the image is
        // uninstalled. The header, the built-ins and the version flag are global and would
        // otherwise reach the next test.
        Script_Free();
        GameHeader_Reset();
        Builtin_FreeAll();
        Variable_SetByteCodeVersionFlag(false);
        g_GameDataImage = {nullptr, 0};
        g_pConsole = m_savedConsole;
    }

    const GameBuildFile* m_file = nullptr;
    std::vector<uint8_t> m_image;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

TEST_F(GameBuildEngine, TheHeaderReadsBackAsTheGameNeedsIt)
{
    const GameDataChunk chunk = ChunkOf(*m_file, "GEN8");
    ASSERT_TRUE(GameHeader_FirstPass(chunk)) << m_console.text;
    ASSERT_TRUE(GameHeader_LoadGen8(chunk)) << m_console.text;
    const GameHeaderInfo& info = GameHeader_Get();
    EXPECT_EQ(GameData_FormatVersion(), 17);
    EXPECT_TRUE(GameData_IsMajorVersion2());
    EXPECT_EQ(info.debugByte, 1);
    EXPECT_EQ(info.windowWidth, 480);
    EXPECT_EQ(info.windowHeight, 270);
    EXPECT_EQ(info.windowFlags, 0x12);
    // The highest id placed in the rooms: rm_start holds 100000 and rm_map 100001.
    EXPECT_EQ(info.lastInstanceId, 100001);
    EXPECT_EQ(info.featureMask, 0u);
    EXPECT_FALSE(GameHeader_UsesPhysics());
    EXPECT_EQ(info.gameSpeed, 60.0f);
    ASSERT_EQ(GameHeader_RoomOrderCount(), 2);
    EXPECT_EQ(GameHeader_RoomOrderAt(0), 0);
    EXPECT_EQ(GameHeader_RoomOrderAt(1), 1);
    EXPECT_STREQ(GameHeader_ConfigName(), "Default");
    // The filter's GPU-state calls exist only for data of major version 2.
    int32_t id = kFunctionIdNone;
    EXPECT_TRUE(Function_FindByName("gpu_set_texrepeat_ext", &id));
}

TEST_F(GameBuildEngine, TheFilterScriptsResolveToTheIdsOfTheirUnits)
{
    const GameDataChunk chunk = ChunkOf(*m_file, "SCPT");
    // The whole image goes in beside the chunk because the record list and the names are given as
    // file offsets, not as offsets into SCPT.
    ASSERT_TRUE(
        Script_Load(m_image.data() + chunk.dataOffset, int32_t(chunk.length), m_image.data(), int64_t(m_image.size())));
    ASSERT_EQ(Script_Count(), 7);
    struct Case
    {
        const char* name;
        int32_t unit;
    };
    const Case cases[] = {
        {"scr_OLDTVFilter_Settings", kGameUnit_Script_scr_OLDTVFilter_Settings},
        {"scr_OLDTVFilter_Setup", kGameUnit_Script_scr_OLDTVFilter_Setup},
        {"scr_OLDTVFilter_Draw", kGameUnit_Script_scr_OLDTVFilter_Draw},
        {"scr_windowSetup", kGameUnit_Script_scr_windowSetup},
        {"scr_windowResizeRatio", kGameUnit_Script_scr_windowResizeRatio},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file stores the name with the vls_Script_ prefix. Lookup must accept both spellings
        // and yield the same id, the script base plus the unit number, while Script_GetName must
        // return the short one.
        EXPECT_EQ(Script_FindByName(c.name), kFunctionIdScriptBase + c.unit);
        EXPECT_EQ(Script_FindByName((std::string("vls_Script_") + c.name).c_str()), kFunctionIdScriptBase + c.unit);
        EXPECT_STREQ(Script_GetName(kFunctionIdScriptBase + c.unit), c.name);
    }
}

// ---- Shaders ------------------------------------------------------------------------------

struct ShaderInputs
{
    // Rows stand in shader index order: the test uses a row's position as the shader index and
    // checks this name against it.
    const char* shader;
    std::vector<const char*> samplers;
    std::vector<const char*> uniforms;
};
// What the filter's set-up looks up in each shader.
const ShaderInputs kShaderInputs[] = {
    {"shd_chromatic", {"t_texChromatic"}, {"f_magnetudeChromatic"}},
    {"shd_tube", {"t_texMask"}, {"f_magnetudeTube"}},
    {"shd_composite", {}, {"f_screenWidth", "f_screenHeight", "f_distortion", "f_artifact", "f_fringing", "a_kernel"}},
    {"shd_television", {}, {"f_screenWidth", "f_brightness", "f_contrast", "f_saturation", "f_sharpness"}},
    {"shd_bleeding", {}, {"f_screenWidth", "f_screenHeight", "f_bleeding"}},
    {"shd_scanline", {"t_texScanline"}, {"f_screenWidth", "f_screenHeight", "f_magnetude"}},
    {"shd_noise",
     {"t_texNoise", "t_texStatic", "t_texDirt"},
     {"f_magnetudeNoise", "f_offsetNoise", "f_magnetudeStatic", "f_offsetStatic", "f_magnetudeDirt"}},
};

// Calls a built-in by name with a shader index and optionally a text; the
// real result (NaN for anything else).
double CallShaderBuiltin(const char* builtin, int32_t shader, const char* text = nullptr)
{
    int32_t id = kFunctionIdNone;
    BuiltinRecord* entry = nullptr;
    // Two lookups: name to id, then id to the record that is called. A miss is reported here and
    // answers NaN, which makes the caller's == and >= checks fail too.
    if (!Function_FindByName(builtin, &id) || !Builtin_Get(id, &entry, nullptr, nullptr))
    {
        ADD_FAILURE() << "no built-in " << builtin;
        return std::nan("");
    }
    std::vector<RValue> args{RValue_MakeReal(shader)};
    if (text != nullptr)
    {
        // The slot is made in the vector first and the string set in place, so the vector holds
        // the one value whose reference is dropped below.
        args.push_back(RValue_MakeUndefined());
        RValue_InitString(&args.back(), text);
    }
    RValue result = RValue_MakeUndefined();
    Builtin_Call(entry, result, nullptr, nullptr, int(args.size()), args.data());
    // The number is taken out before the references are dropped. An answer of another kind, such
    // as undefined, becomes NaN.
    const double answer = RValue_Kind(&result) == kRValueReal ? result.val : std::nan("");
    for (RValue* v : {&result})
        if (RValue_IsRefKind(RValue_Kind(v)))
            RValue_DropRef(v);
    for (RValue& v : args)
        if (RValue_IsRefKind(RValue_Kind(&v)))
            RValue_DropRef(&v);
    return answer;
}

// Compiles the SHDR chunk on a live GL context and then asks for each uniform and sampler of the
// table through the built-ins, found by name as a script would name them.
TEST_F(GameBuildEngine, EveryFilterShaderCompilesWithEveryInputItLooksUp)
{
    TestGraphics gl;
    ASSERT_TRUE(gl.Start(kContextSize, kContextSize)) << gl.Error();
    m_console.text.clear(); // what starting GL wrote
    Shader_FreeAll();
    ASSERT_TRUE(GameHeader_FirstPass(ChunkOf(*m_file, "GEN8"))) << m_console.text;
    m_console.text.clear(); // what registering every family wrote
    ASSERT_TRUE(Shader_Load(ChunkOf(*m_file, "SHDR"))) << m_console.text;
    // Replaces the built-ins registered during the first pass with the shader family alone, which
    // is all that the calls below look up.
    Builtin_FreeAll();
    Shader_RegisterBuiltins();
    EXPECT_EQ(m_console.text, "") << "no compile or link messages";
    // Guards the indexing of kShaderInputs in the loop.
    ASSERT_EQ(Shader_Count(), int32_t(std::size(kShaderInputs)));
    for (int32_t index = 0; index < Shader_Count(); ++index)
    {
        const ShaderInputs& inputs = kShaderInputs[index];
        SCOPED_TRACE(inputs.shader);
        EXPECT_EQ(Shader_FindByName(inputs.shader), index);
        EXPECT_EQ(CallShaderBuiltin("shader_is_compiled", index), 1.0);
        const Shader* shader = Shader_Get(index);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->baseTextureStage, 0) << "the filtered surface arrives on stage 0";
        // A handle of 0 counts as found; a negative answer or NaN fails.
        for (const char* uniform : inputs.uniforms)
            EXPECT_GE(CallShaderBuiltin("shader_get_uniform", index, uniform), 0.0) << uniform;
        // Stage 0 belongs to the drawn surface, so further samplers start at 1 and must differ
        // from one another: shd_noise needs three distinct stages for its three textures.
        // insert().second is false when a stage is already taken.
        std::set<double> stages;
        for (const char* sampler : inputs.samplers)
        {
            const double stage = CallShaderBuiltin("shader_get_sampler_index", index, sampler);
            EXPECT_GE(stage, 1.0) << sampler;
            EXPECT_TRUE(stages.insert(stage).second) << sampler << " shares a stage";
        }
    }
    // Frees the surfaces and shaders while gl still exists; it is destroyed when the test body
    // ends.
    Surface_FreeAll();
    Shader_FreeAll();
    RenderState_Construct();
}

} // namespace
