// The seven filter shaders through the engine's own loading on Mesa: each
// compiles and links, and every look-up the filter set-up makes finds its
// uniform or sampler (GL drops what a shader does not use, and the game would
// then upload into nothing without a word).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Files/Shader/Shader.h"
#include "tests/tools/assets/FilterShaderFixture.h"

namespace
{

// Chooses the built-in that EverySetupLookupFindsItsInput asks: shader_get_uniform for one kind,
// shader_get_sampler_index for the other.
enum class Kind
{
    Uniform,
    Sampler
};

// One name the filter asks a shader for. The shader field also indexes kFilterShaderNames when a
// failure is traced, so it must be a valid kShd constant.
struct Lookup
{
    int32_t shader;
    const char* name;
    Kind kind;
};

// The set-up's look-ups, in its order.
const Lookup kSetupLookups[] = {
    {kShdNoise, "t_texNoise", Kind::Sampler},         {kShdNoise, "f_magnetudeNoise", Kind::Uniform},
    {kShdNoise, "f_offsetNoise", Kind::Uniform},      {kShdNoise, "t_texStatic", Kind::Sampler},
    {kShdNoise, "f_magnetudeStatic", Kind::Uniform},  {kShdNoise, "f_offsetStatic", Kind::Uniform},
    {kShdNoise, "t_texDirt", Kind::Sampler},          {kShdNoise, "f_magnetudeDirt", Kind::Uniform},
    {kShdComposite, "f_screenWidth", Kind::Uniform},  {kShdComposite, "f_screenHeight", Kind::Uniform},
    {kShdComposite, "f_distortion", Kind::Uniform},   {kShdComposite, "f_artifact", Kind::Uniform},
    {kShdComposite, "f_fringing", Kind::Uniform},     {kShdComposite, "a_kernel", Kind::Uniform},
    {kShdBleeding, "f_screenWidth", Kind::Uniform},   {kShdBleeding, "f_screenHeight", Kind::Uniform},
    {kShdBleeding, "f_bleeding", Kind::Uniform},      {kShdTelevision, "f_screenWidth", Kind::Uniform},
    {kShdTelevision, "f_brightness", Kind::Uniform},  {kShdTelevision, "f_contrast", Kind::Uniform},
    {kShdTelevision, "f_saturation", Kind::Uniform},  {kShdTelevision, "f_sharpness", Kind::Uniform},
    {kShdChromatic, "t_texChromatic", Kind::Sampler}, {kShdChromatic, "f_magnetudeChromatic", Kind::Uniform},
    {kShdScanline, "f_screenWidth", Kind::Uniform},   {kShdScanline, "f_screenHeight", Kind::Uniform},
    {kShdScanline, "t_texScanline", Kind::Sampler},   {kShdScanline, "f_magnetude", Kind::Uniform},
    {kShdTube, "t_texMask", Kind::Sampler},           {kShdTube, "f_magnetudeTube", Kind::Uniform},
};

// Starts the fixture once for the suite, as nothing here changes the loaded shaders. The stop also
// runs after a failed start, and SetUp then fails each test with the reason before its body runs.
class FilterShaderLoad : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { s_started = FilterShaders_Start(s_error); }
    static void TearDownTestSuite() { FilterShaders_Stop(); }
    void SetUp() override { ASSERT_TRUE(s_started) << s_error; }

    static bool s_started;
    static std::string s_error;
};

bool FilterShaderLoad::s_started = false;
std::string FilterShaderLoad::s_error;

TEST_F(FilterShaderLoad, EveryShaderCompilesAndLinksWithoutAWord)
{
    // Fatal on purpose: with another count the indices checked in the loop would no longer mean
    // the shaders they are named after.
    ASSERT_EQ(Shader_Count(), kFilterShaderCount);
    for (int32_t index = 0; index < kFilterShaderCount; index++)
    {
        SCOPED_TRACE(kFilterShaderNames[index]);
        // Ties the name table to the kShd constants. Swapping two names in one place but not in
        // the other would otherwise run a pass through the wrong shader.
        EXPECT_EQ(Shader_FindByName(kFilterShaderNames[index]), index);
        const Shader* shader = Shader_Get(index);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->errorText, nullptr) << shader->errorText;
        // The handle and the error text come from the loader's record; the built-in below asks the
        // same question the way game code does, so the two must agree.
        EXPECT_GE(shader->programHandle, 0);
        EXPECT_EQ(FilterShaders_CallReal("shader_is_compiled", {double(index)}), 1.0);
        // The surface being filtered arrives on stage 0; the matrices reach
        // the vertex stage.
        EXPECT_EQ(shader->baseTextureStage, 0);
        EXPECT_GE(shader->uniformMatrices, 0);
    }
    // Compared with the empty string, so even a compiler warning that did not stop the link fails
    // the test.
    EXPECT_EQ(FilterShaders_LoadLog(), "") << "no compile or link messages";
}

TEST_F(FilterShaderLoad, EverySetupLookupFindsItsInput)
{
    // Holds pairs of shader and stage, because stages may repeat between shaders but not within
    // one: two samplers on one stage would read the same texture.
    std::set<std::pair<int32_t, int32_t>> stages;
    for (const Lookup& lookup : kSetupLookups)
    {
        SCOPED_TRACE(std::string(kFilterShaderNames[lookup.shader]) + " " + lookup.name);
        if (lookup.kind == Kind::Uniform)
        {
            // A name that is not found must not yield a handle of 0 or more. If the built-in gave
            // no real at all, the NaN from the call fails this check too.
            EXPECT_GE(FilterShaders_CallReal("shader_get_uniform", {double(lookup.shader)}, lookup.name), 0.0);
            // A sampler name is no uniform handle the game could upload to.
            continue;
        }
        const double stage = FilterShaders_CallReal("shader_get_sampler_index", {double(lookup.shader)}, lookup.name);
        EXPECT_GE(stage, 1.0) << "stage 0 belongs to the surface being filtered";
        // insert reports false when the pair is already there, which would happen if, say,
        // t_texNoise and t_texDirt shared a stage.
        EXPECT_TRUE(stages.insert({lookup.shader, int32_t(stage)}).second) << "stages are distinct within a shader";
    }
    // Three samplers in the noise shader and one each in the chromatic, scanline and tube shaders.
    // A sampler added to kSetupLookups changes this number.
    EXPECT_EQ(stages.size(), 6u);
}

TEST_F(FilterShaderLoad, TheKernelTakesThreeFloatsAndNoMore)
{
    // Three is the length of both kernels that FilterPreset_Passes builds. One float more must
    // raise an error instead of being cut off silently, so the second check looks for the message
    // itself.
    EXPECT_EQ(FilterShaders_ErrorOfArrayUpload(kShdComposite, "a_kernel", 3), "");
    EXPECT_NE(FilterShaders_ErrorOfArrayUpload(kShdComposite, "a_kernel", 4).find("Array too large for shader"),
              std::string::npos);
}

TEST_F(FilterShaderLoad, EverySourceIsGlsl120AndUsesTheEngineInputs)
{
    for (const char* name : kFilterShaderNames)
    {
        SCOPED_TRACE(name);
        const std::string vertex = FilterShaders_ReadSource(name, "vsh");
        const std::string fragment = FilterShaders_ReadSource(name, "fsh");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. It also pins the line ending: a carriage return after 120 would fail it.
        EXPECT_EQ(vertex.rfind("#version 120\n", 0), 0u);
        EXPECT_EQ(fragment.rfind("#version 120\n", 0), 0u);
        // The three in_ names are the attributes LoadShaders lists for every shader, so a vertex
        // source that spelled one differently would not receive that input. The matrices must be
        // declared as an array of four.
        for (const char* input : {"in_Position", "in_Colour", "in_TextureCoord", "vl_Matrices[4]"})
            EXPECT_NE(vertex.find(input), std::string::npos) << input;
        // The sampler through which a shader reads the surface being filtered; the load test above
        // expects it on stage 0.
        EXPECT_NE(fragment.find("vl_BaseTexture"), std::string::npos);
    }
}

} // namespace
