// GPU state built-ins: the requested render and sampler states they set and
// read, their argument checks, the state stack and the ds_map round trip.
#include "tests/Files/Function/GPU/GpuBuiltinTestSupport.h"
#include "tests/support/CapturingConsole.h"

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsMap.h"

#include <algorithm>
#include <string>

namespace
{

using namespace gputest;

using GpuStateTest = GpuBuiltinTest;

// Calls the GPU state built-ins by name and checks their effect on the requested states in
// g_RenderState, through the matching getters and by reading the state directly. Render states
// exist once, while sampler states exist per stage and are set for one stage by the _ext functions
// or for the whole range by the plain ones. Where a call must change nothing, the tests copy the
// state arrays first and compare them afterwards. Push and pop and the ds_map functions then save
// and restore both kinds of state together.
uint32_t Sampler(int stage, int id)
{
    return RenderState_GetSampler(stage, id);
}

// Modes outside 0 to 3, here 7 and -1, fall back to the factors of mode 0 and also read back as 0,
// not as the number passed in.
TEST_F(GpuStateTest, BlendModePresetsSetAllFourFactorsAndReadBack)
{
    struct ModeCase
    {
        int mode;
        uint32_t source;
        uint32_t destination;
        double answer;
    };
    const ModeCase cases[] = {
        {0, 5, 6, 0}, {1, 5, 2, 1}, {2, 5, 4, 2}, {3, 1, 4, 3}, {7, 5, 6, 0}, {-1, 5, 6, 0},
    };
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Switched on first so that the check below proves the preset switches separate alpha off.
        RenderState_Set(kRSSepAlphaEnable, 1);
        CallReal("gpu_set_blendmode", Args{R(c.mode)});
        EXPECT_EQ(RenderState_Get(kRSSrcBlend), c.source);
        EXPECT_EQ(RenderState_Get(kRSDestBlend), c.destination);
        EXPECT_EQ(RenderState_Get(kRSSrcBlendAlpha), c.source);
        EXPECT_EQ(RenderState_Get(kRSDestBlendAlpha), c.destination);
        EXPECT_EQ(RenderState_Get(kRSSepAlphaEnable), 0u);
        EXPECT_EQ(CallReal("gpu_get_blendmode"), c.answer);
    }
}

TEST_F(GpuStateTest, ExtendedBlendFactorsTakeArgumentsOrOneArray)
{
    // Four different factors show that none is stored in another's place. The colour pair (2, 3)
    // and the alpha pair (7, 8) differ and match no preset, so the mode reads back as -1.
    CallReal("gpu_set_blendmode_ext_sepalpha", Args{R(2), R(3), R(7), R(8)});
    EXPECT_EQ(RenderState_Get(kRSSepAlphaEnable), 1u);
    EXPECT_EQ(CallReal("gpu_get_blendmode"), -1.0);
    EXPECT_EQ(CallArray("gpu_get_blendmode_ext_sepalpha", Args{}), (std::vector<double>{2, 3, 7, 8}));
    EXPECT_EQ(CallReal("gpu_get_blendmode_destalpha"), 8.0);

    // An array of at least two; factors of a preset pair answer the preset.
    CallReal("gpu_set_blendmode_ext", Args{A({5, 2, 99})});
    // The third element, 99, is ignored, and the separate alpha left on by the call above is
    // cleared.
    EXPECT_EQ(RenderState_Get(kRSSepAlphaEnable), 0u);
    EXPECT_EQ(CallArray("gpu_get_blendmode_ext", Args{}), (std::vector<double>{5, 2}));
    EXPECT_EQ(CallReal("gpu_get_blendmode"), 1.0);

    // Set through the separate-alpha call, but both pairs are the 1 and 4 of mode 3, so the getter
    // still recognises the preset.
    CallReal("gpu_set_blendmode_ext_sepalpha", Args{A({1, 4, 1, 4})});
    EXPECT_EQ(CallReal("gpu_get_blendmode"), 3.0);
}

TEST_F(GpuStateTest, ColourWriteMaskAndFog)
{
    CallReal("gpu_set_colourwriteenable", Args{A({1, 0, 1, 1})});
    // The first element is bit 0 and the fourth bit 3, so {1, 0, 1, 1} gives 1 + 4 + 8 = 13. The
    // call with only the second element set gives 2.
    EXPECT_EQ(RenderState_Get(kRSColourWriteEnable), 13u);
    EXPECT_EQ(CallArray("gpu_get_colorwriteenable", Args{}), (std::vector<double>{1, 0, 1, 1}));
    CallReal("gpu_set_colorwriteenable", Args{R(0), R(1), R(0), R(0)});
    EXPECT_EQ(RenderState_Get(kRSColourWriteEnable), 2u);

    CallReal("gpu_set_fog", Args{R(1), R(255), R(10), R(20)});
    // The colour 255 is stored with full alpha, as 0xFF0000FF.
    EXPECT_EQ(CallArray("gpu_get_fog", Args{}), (std::vector<double>{1, 4278190335.0, 10, 20}));
    // Switching fog off keeps colour, start and end.
    CallReal("gpu_set_fog", Args{A({0, 0xFF00, 1, 2})});
    // The colour, start and end passed along with the 0 are dropped, so the values of the first
    // call remain.
    EXPECT_EQ(CallArray("gpu_get_fog", Args{}), (std::vector<double>{0, 4278190335.0, 10, 20}));
}

TEST_F(GpuStateTest, FilterAndRepeatForAllStagesOrOne)
{
    CallReal("gpu_set_tex_filter", Args{R(0)});
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
    {
        EXPECT_EQ(Sampler(stage, kSSMagFilter), kFilterPoint);
        EXPECT_EQ(Sampler(stage, kSSMinFilter), kFilterPoint);
    }
    EXPECT_EQ(CallReal("gpu_get_texfilter"), 0.0);
    // The stage comes first, then the value. Stage 1 is read below as the neighbour that must keep
    // the point filter.
    CallReal("gpu_set_texfilter_ext", Args{R(2), R(1)});
    EXPECT_EQ(Sampler(2, kSSMinFilter), kFilterLinear);
    EXPECT_EQ(Sampler(1, kSSMinFilter), kFilterPoint);
    EXPECT_EQ(CallReal("gpu_get_tex_filter_ext", Args{R(2)}), 1.0);

    CallReal("gpu_set_texrepeat", Args{R(0)});
    EXPECT_EQ(CallReal("gpu_get_texrepeat"), 0.0);
    CallReal("gpu_set_texrepeat_ext", Args{R(3), R(1)});
    // One repeat flag drives both the U and the V address mode.
    EXPECT_EQ(Sampler(3, kSSAddressU), kAddressRepeat);
    EXPECT_EQ(Sampler(3, kSSAddressV), kAddressRepeat);
    EXPECT_EQ(Sampler(4, kSSAddressU), kAddressClamp);
    EXPECT_EQ(CallReal("gpu_get_tex_repeat_ext", Args{R(3)}), 1.0);
    EXPECT_EQ(CallReal("gpu_get_texrepeat_ext", Args{R(0)}), 0.0);
}

// A bad stage raises no error in the setters or the getters, so only the stored state and the
// answers can show what happened.
TEST_F(GpuStateTest, StageOutsideTheEightIsIgnoredAndAnswersTheDefault)
{
    uint32_t samplers[kSamplerSlotCount];
    for (int i = 0; i < kSamplerSlotCount; ++i)
        samplers[i] = g_RenderState.requestedSamplers[i];
    EXPECT_EQ(ErrorOf("gpu_set_texrepeat_ext", Args{R(9), R(1)}), "<no error>");
    EXPECT_EQ(ErrorOf("gpu_set_tex_mip_bias_ext", Args{R(-1), R(2)}), "<no error>");
    // Comparing the whole array also catches a write that landed on some other stage.
    for (int i = 0; i < kSamplerSlotCount; ++i)
        EXPECT_EQ(g_RenderState.requestedSamplers[i], samplers[i]) << i;
    // The valid stages start out linear, which reads as 1, so 0 here is the fixed answer for a bad
    // stage. For the mip bias that answer is -1.
    EXPECT_EQ(CallReal("gpu_get_texfilter_ext", Args{R(9)}), 0.0);
    EXPECT_EQ(CallReal("gpu_get_tex_mip_bias_ext", Args{R(8)}), -1.0);
}

TEST_F(GpuStateTest, MipSettingsPerStageWithFloatsAndAnisotropyRange)
{
    CallReal("gpu_set_tex_mip_bias_ext", Args{R(1), R(-0.5)});
    // Sampler slots are uint32_t, so getting -0.5 back shows that the fraction and the sign
    // survive storage. The value is exact in binary, hence the exact comparison.
    EXPECT_EQ(CallReal("gpu_get_tex_mip_bias_ext", Args{R(1)}), -0.5);
    CallReal("gpu_set_tex_max_mip", Args{R(3)});
    // Read from stage 7 to show that the plain setter reaches the last stage too.
    EXPECT_EQ(CallReal("gpu_get_tex_max_mip_ext", Args{R(7)}), 3.0);
    CallReal("gpu_set_tex_mip_enable", Args{R(1)});
    EXPECT_EQ(CallReal("gpu_get_tex_mip_enable"), 1.0);

    CallReal("gpu_set_tex_max_aniso", Args{R(4)});
    EXPECT_EQ(CallReal("gpu_get_tex_max_aniso"), 4.0);
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    // An anisotropy out of range is reported on the console, not raised as an error, so the output
    // has to be captured to see it.
    g_pConsole = &console;
    const std::string error = ErrorOf("gpu_set_tex_max_aniso", Args{R(17)});
    CallReal("gpu_set_tex_max_aniso_ext", Args{R(2), R(0)});
    // The capturing console is a local, so the global pointer must be put back before the test can
    // end; no assertion that could return early stands in between.
    g_pConsole = saved;
    EXPECT_EQ(error, "<no error>");
    // 17 and 0 lie just outside the range. The _ext call reports itself under the plain name.
    EXPECT_EQ(console.text, "gpu_set_tex_max_aniso() - value must be between 1 and 16\n"
                            "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    // The earlier value 4 survives both refused calls, on stage 2 as well.
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
        EXPECT_EQ(Sampler(stage, kSSMaxAniso), 4u);
}

// The reads come after the whole run of writes, so a setter that wrote into another's state would
// show up as a wrong answer.
TEST_F(GpuStateTest, PlainStatesSetAndReadBack)
{
    CallReal("gpu_set_ztestenable", Args{R(1)});
    CallReal("gpu_set_zfunc", Args{R(kCmpGreater)});
    CallReal("gpu_set_zwriteenable", Args{R(0)});
    CallReal("gpu_set_cullmode", Args{R(2)});
    CallReal("gpu_set_alphatestenable", Args{R(1)});
    CallReal("gpu_set_alphatestref", Args{R(128)});
    CallReal("gpu_set_blendenable", Args{R(0)});
    EXPECT_EQ(CallReal("gpu_get_ztestenable"), 1.0);
    EXPECT_EQ(CallReal("gpu_get_zfunc"), double(kCmpGreater));
    EXPECT_EQ(CallReal("gpu_get_zwriteenable"), 0.0);
    EXPECT_EQ(CallReal("gpu_get_cullmode"), 2.0);
    EXPECT_EQ(CallReal("gpu_get_alphatestenable"), 1.0);
    EXPECT_EQ(CallReal("gpu_get_alphatestref"), 128.0);
    EXPECT_EQ(CallReal("gpu_get_blendenable"), 0.0);
    // Setters answer -1.
    EXPECT_EQ(CallReal("gpu_set_blendenable", Args{R(1)}), -1.0);
}

// The name in a message is not always the one called: gpu_set_tex_filter reports
// gpu_set_texfilter(), and gpu_get_colourwriteenable reports gpu_get_colorwriteenable_r(). Array
// lengths follow different rules: the two-factor call accepts extra elements, as shown earlier,
// while the four-factor call refuses five.
TEST_F(GpuStateTest, WrongArgumentCountsRaiseTheirMessagesAndChangeNothing)
{
    struct CountCase
    {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    const CountCase cases[] = {
        {"gpu_set_zfunc", {}, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_blendmode", {R(1), R(2)}, "gpu_set_blendmode() - should be passed a single parameter"},
        {"gpu_set_blendmode_ext", {R(1)}, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", {A({1})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext_sepalpha", {A({1, 2, 3, 4, 5})},
         "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
        {"gpu_set_colourwriteenable", {R(1), R(1), R(1)},
         "gpu_set_colourwriteenable() - should be passed four parameters"},
        {"gpu_set_fog", {R(1), R(2)},
         "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_tex_filter", {}, "gpu_set_texfilter() - should be passed a single parameter"},
        {"gpu_set_texrepeat_ext", {R(1)},
         "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {"gpu_get_blendmode", {R(1)}, "gpu_get_blendmode() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", {R(1)}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_texfilter_ext", {}, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_tex_max_aniso", {R(0)}, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
    };
    uint32_t states[kRenderStateCount];
    uint32_t samplers[kSamplerSlotCount];
    // Copied once before the loop, so the comparison after it covers the combined effect of the
    // failing calls.
    std::copy(g_RenderState.requestedStates, g_RenderState.requestedStates + kRenderStateCount, states);
    std::copy(g_RenderState.requestedSamplers, g_RenderState.requestedSamplers + kSamplerSlotCount, samplers);
    for (const CountCase& c : cases)
        EXPECT_EQ(ErrorOf(c.name, Args(c.args)), c.message) << c.name;
    EXPECT_TRUE(std::equal(states, states + kRenderStateCount, g_RenderState.requestedStates));
    EXPECT_TRUE(std::equal(samplers, samplers + kSamplerSlotCount, g_RenderState.requestedSamplers));
    // The four boolean setters without a message of their own.
    for (const char* name : {"gpu_set_blendenable", "gpu_set_ztestenable", "gpu_set_zwriteenable",
                             "gpu_set_alphatestenable"})
    {
        const std::string expected = std::string(name) + "() - wrong number of parameters";
        // rfind from position 0 matches only at the start, so this fixes the beginning of the
        // message and leaves its remaining text open.
        EXPECT_EQ(ErrorOf(name, Args{}).rfind(expected, 0), 0u) << name;
    }
}

// Changes a render state, a sampler state across the stages and one on a single stage, so the pop
// has to bring back both arrays. The expected answers 0, 1 and 0 are the values the fixture starts
// with.
TEST_F(GpuStateTest, PushAndPopRestoreTheStates)
{
    CallReal("gpu_push_state");
    CallReal("gpu_set_blendmode", Args{R(1)});
    CallReal("gpu_set_tex_filter", Args{R(0)});
    CallReal("gpu_set_texrepeat_ext", Args{R(5), R(1)});
    CallReal("gpu_pop_state");
    EXPECT_EQ(CallReal("gpu_get_blendmode"), 0.0);
    EXPECT_EQ(CallReal("gpu_get_texfilter"), 1.0);
    EXPECT_EQ(CallReal("gpu_get_texrepeat_ext", Args{R(5)}), 0.0);
}

TEST_F(GpuStateTest, StateMapRoundTripRestoresEveryState)
{
    CallReal("gpu_set_fog", Args{R(1), R(0x00FF00), R(2.5), R(9)});
    CallReal("gpu_set_tex_mip_bias_ext", Args{R(3), R(-1.5)});
    CallReal("gpu_set_texfilter_ext", Args{R(6), R(0)});
    // The call creates a new map and hands over its index; the caller has to destroy it, as is
    // done at the end.
    const int32_t map = int32_t(CallReal("gpu_get_state"));
    ASSERT_GE(map, 0);
    CDS_Map* contents = DsMap_Find(map);
    ASSERT_NE(contents, nullptr);
    // One entry per render state key, plus each sampler key once per stage with the stage number
    // appended, as in mipbias3.
    EXPECT_EQ(contents->Size(), kRenderStateKeyCount + kSamplerStateKeyCount * kSamplerStageCount);
    RValue key = RValue_MakeUndefined();
    RValue_InitString(&key, "mipbias3");
    DsMapPair* pair = contents->Find(&key);
    // Released before the assertion, which would otherwise return early and leak the string.
    RValue_DropRef(&key);
    ASSERT_NE(pair, nullptr);
    // The map holds the bias as a plain real, not as the raw bits of its sampler slot.
    EXPECT_EQ(pair->value.val, -1.5);

    uint32_t states[kRenderStateCount];
    uint32_t samplers[kSamplerSlotCount];
    std::copy(g_RenderState.requestedStates, g_RenderState.requestedStates + kRenderStateCount, states);
    std::copy(g_RenderState.requestedSamplers, g_RenderState.requestedSamplers + kSamplerSlotCount, samplers);
    // Puts the defaults back, so that the fog, bias and filter values set above can only return
    // through the map.
    RenderState_Construct();
    CallReal("gpu_set_state", Args{R(map)});
    for (int id = 0; id < kRenderStateCount; ++id)
        EXPECT_EQ(g_RenderState.requestedStates[id], states[id]) << "state " << id;
    for (int i = 0; i < kSamplerSlotCount; ++i)
        EXPECT_EQ(g_RenderState.requestedSamplers[i], samplers[i]) << "sampler slot " << i;
    // 0x00FF00 was stored with full alpha. The result is too large for a signed 32-bit integer, so
    // the way through the map must keep the top bit.
    EXPECT_EQ(RenderState_Get(kRSFogColour), 0xFF00FF00u);
    DsMap_Destroy(map);
}

// Unknown keys are passed over without an error and without stopping the rest: minfilter2 and
// zfunc still take effect among them.
TEST_F(GpuStateTest, StateMapSkipsKeysThatNameNoState)
{
    const int32_t map = DsMap_Create();
    DsMap_AddDouble(map, "minfilter2", 0);
    DsMap_AddDouble(map, "minfilter", 0);   // no stage
    DsMap_AddDouble(map, "minfilter2x", 0); // not a stage number
    DsMap_AddDouble(map, "magfilter12", 0); // stage outside the eight
    DsMap_AddDouble(map, "zfunc", kCmpNever);
    DsMap_AddDouble(map, "nothing", 3);
    // Keys are matched as strings, so an entry with a real key must be skipped as well.
    const RValue realKey = RValue_MakeReal(1);
    const RValue value = RValue_MakeReal(7);
    DsMap_AddKeyValue(map, &realKey, &value);
    CallReal("gpu_set_state", Args{R(map)});
    EXPECT_EQ(Sampler(2, kSSMinFilter), kFilterPoint);
    // Still linear, so minfilter without a number was not taken as stage 0.
    EXPECT_EQ(Sampler(0, kSSMinFilter), kFilterLinear);
    // Shows that magfilter12 was neither cut down to stage 1 nor wrapped round to another one.
    for (int stage = 0; stage < kSamplerStageCount; ++stage)
        EXPECT_EQ(Sampler(stage, kSSMagFilter), kFilterLinear) << stage;
    EXPECT_EQ(RenderState_Get(kRSZFunc), kCmpNever);
    DsMap_Destroy(map);
    // The index was valid a moment ago; once the map is destroyed it is refused with the same
    // message as -1.
    EXPECT_EQ(ErrorOf("gpu_set_state", Args{R(map)}), "gpu_set_state() - ds_map index is invalid");
    EXPECT_EQ(ErrorOf("gpu_set_state", Args{R(-1)}), "gpu_set_state() - ds_map index is invalid");
}

// Unlike the state setters, which answer -1, both flush calls answer 0.
TEST_F(GpuStateTest, FlushesAnswerZero)
{
    EXPECT_EQ(CallReal("draw_flush"), 0.0);
    EXPECT_EQ(CallReal("draw_texture_flush"), 0.0);
}

} // namespace
