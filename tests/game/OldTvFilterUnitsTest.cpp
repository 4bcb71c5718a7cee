// The old-TV filter's compiled units, in process: defaults, preset columns,
// set-up handles and kernels, buffers across set-ups, and the draw pass's
// order of passes, uploads, timer and output buffer.
#include "tests/game/FilterUnitsFixture.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/StackTrace.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/OldTvFilter/OldTvFilterParams.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Values that pass through decimal constants or arithmetic are compared with this margin. Whole
// numbers and handles that are only stored and read back use EXPECT_EQ instead.
constexpr double kTolerance = 1e-9;

// ---- Defaults -----------------------------------------------------------------------------

struct Expected
{
    // Held by address, not by name: PresetTest compares this pointer with the variable pointer of
    // the matching row in kFilterParams.
    const NameRef* variable;
    uint32_t kind;
    double value; // a texture: its sprite index
};

// The order is part of the test. PresetTest walks this array and kFilterParams with one index, so
// a new setting has to go in at the same position in both. The six texture rows also give the
// order in which sprite_get_texture is expected to be called.
const Expected kDefaults[] = {
    {&GameVar::oldtvfilter_enabled, kRValueBool, 1},
    {&GameVar::keep_aspect_ratio, kRValueBool, 1},
    {&GameVar::game_lines, kRValueReal, 224},
    {&GameVar::noise_enabled, kRValueBool, 1},
    {&GameVar::noise_pattern, kRValuePtr, 34},
    {&GameVar::noise_magnetude, kRValueReal, 0.25},
    {&GameVar::noise_offset, kRValueReal, 0},
    {&GameVar::static_pattern, kRValuePtr, 32},
    {&GameVar::static_magnetude, kRValueReal, 0.1},
    {&GameVar::static_offset, kRValueReal, 0},
    {&GameVar::dirt_pattern, kRValuePtr, 34},
    {&GameVar::dirt_magnetude, kRValueReal, 0.35},
    {&GameVar::composite_enabled, kRValueBool, 1},
    {&GameVar::composite_secondpass_enabled, kRValueBool, 1},
    {&GameVar::composite_distortion, kRValueReal, 0.25},
    {&GameVar::composite_artifact, kRValueReal, 0.07},
    {&GameVar::composite_fringing, kRValueReal, 0.8},
    {&GameVar::composite_bleeding, kRValueReal, 1},
    {&GameVar::television_enabled, kRValueBool, 1},
    {&GameVar::television_brightness, kRValueReal, 0},
    {&GameVar::television_contrast, kRValueReal, 0.05},
    {&GameVar::television_saturation, kRValueReal, 0.85},
    {&GameVar::television_sharpness, kRValueReal, -1},
    {&GameVar::chromatic_enabled, kRValueBool, 1},
    {&GameVar::chromatic_pattern, kRValuePtr, 20},
    {&GameVar::chromatic_magnetude, kRValueReal, 0.5},
    {&GameVar::scanline_enabled, kRValueBool, 1},
    {&GameVar::scanline_count, kRValueReal, 224},
    {&GameVar::scanline_pattern, kRValuePtr, 0},
    {&GameVar::scanline_magnetude, kRValueReal, 1},
    {&GameVar::tube_enabled, kRValueBool, 1},
    {&GameVar::tube_mask, kRValuePtr, 29},
    {&GameVar::tube_distortion, kRValueReal, 0.3},
};

TEST_F(FilterUnitsTest, SettingsWritesEveryDefaultWithItsKind)
{
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Settings);
    for (const Expected& e : kDefaults)
    {
        const RValue* cell = Global(*e.variable);
        // ASSERT, not EXPECT: a null cell has to end the test here, because the next lines read
        // its kind and value.
        ASSERT_NE(cell, nullptr) << e.variable->name;
        EXPECT_EQ(RValue_Kind(cell), e.kind) << e.variable->name;
        // For the texture rows the number read back is the sprite index, so one comparison serves
        // flags, reals and textures. The noise_pattern row, for instance, expects 34.
        EXPECT_NEAR(GlobalReal(*e.variable), e.value, kTolerance) << e.variable->name;
    }
    // Textures are fetched in table order, each from its sprite's frame 0.
    std::vector<double> sprites;
    for (const RecordedCall& call : CallsNamed("sprite_get_texture"))
    {
        sprites.push_back(call.args[0]);
        EXPECT_EQ(call.args[1], 0);
        EXPECT_EQ(call.unit, "vls_Script_scr_OLDTVFilter_Settings");
    }
    // These are the six kRValuePtr rows of kDefaults from top to bottom. Sprite 34 appears twice,
    // for noise and for dirt, so each setting makes its own fetch even when the sprite repeats.
    EXPECT_THAT(sprites, ElementsAre(34, 32, 34, 20, 0, 29));
}

TEST_F(FilterUnitsTest, SettingsPutsBackDefaultsThatWereChanged)
{
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Settings);
    // One real and one flag are moved off their defaults, so the second run has to write them
    // again rather than skip cells that already hold a value. game_lines is left alone and must
    // still read 224.
    GameCode_SetGlobalReal(GameVar::scanline_count, 100);
    GameCode_SetGlobalBool(GameVar::oldtvfilter_enabled, false);
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Settings);
    EXPECT_EQ(GlobalReal(GameVar::scanline_count), 224);
    EXPECT_EQ(GlobalReal(GameVar::game_lines), 224);
    EXPECT_TRUE(GameCode_GlobalTrue(GameVar::oldtvfilter_enabled));
}

// ---- Presets ------------------------------------------------------------------------------

struct PresetCase
{
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    int32_t createUnit;
    // Index into FilterParamRow::presetValue; it has to name the same preset as createUnit, or the
    // test compares against another preset's column.
    FilterPreset column;
    // The expected shader sequence of one draw. By kHandles, 6 is noise, 2 composite, 4 bleeding,
    // 3 television, 0 chromatic, 5 scanline and 1 tube, so RGB's {3, 0, 5, 1} means no noise,
    // composite or bleeding pass.
    std::vector<int32_t> shaders; // the passes it runs, by shader
};

// Besides feeding PresetTest, the rows are cycled by ManySetUpsLeaveOnlyTheTwoCurrentBuffers. A
// preset added here is therefore covered by both.
const PresetCase kPresets[] = {
    {"PresetBase", kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0, kFilterPresetBase, {6, 2, 4, 3, 0, 5, 1}},
    {"BW", kGameUnit_Object_obj_OLDTVFilter_BW_Create_0, kFilterPresetBW, {6, 2, 4, 3, 0, 5, 1}},
    {"Composite", kGameUnit_Object_obj_OLDTVFilter_Composite_Create_0, kFilterPresetComposite, {6, 2, 4, 3, 0, 5, 1}},
    {"RGB", kGameUnit_Object_obj_OLDTVFilter_RGB_Create_0, kFilterPresetRGB, {3, 0, 5, 1}},
    {"SVideo", kGameUnit_Object_obj_OLDTVFilter_SVideo_Create_0, kFilterPresetSVideo, {2, 4, 3, 0, 5, 1}},
    {"VHS", kGameUnit_Object_obj_OLDTVFilter_VHS_Create_0, kFilterPresetVHS, {6, 2, 4, 3, 0, 5, 1}},
    {"Scanline_Only", kGameUnit_Object_obj_OLDTVFilter_Scanline_Only_Create_0, kFilterPresetScanlineOnly, {5}},
    {"Tube_Only", kGameUnit_Object_obj_OLDTVFilter_Tube_Only_Create_0, kFilterPresetTubeOnly, {1}},
};

// Joins the fixture to a row of kPresets. Each TEST_P below runs once per row, so eight rows and
// two tests give sixteen cases.
class PresetTest : public FilterUnitsTest, public ::testing::WithParamInterface<PresetCase>
{
};

TEST_P(PresetTest, CreateWritesDefaultsThenItsColumnThenRunsTheSetUp)
{
    const PresetCase& c = GetParam();
    // Switched off beforehand so that the check for true near the end shows the create event wrote
    // the flag, not that it was on already.
    GameCode_SetGlobalBool(GameVar::oldtvfilter_enabled, false);
    RunEvent(c.createUnit);

    std::vector<double> scripts;
    for (const RecordedCall& call : CallsNamed("script_execute"))
        scripts.push_back(call.args[0]);
    // The order matters: the defaults must come before the preset's own values, since a later
    // Settings run would overwrite them. The set-up follows as the second and last script.
    EXPECT_THAT(scripts, ElementsAre(100000 + kFixtureScriptSettings, 100000 + kFixtureScriptSetup));

    // Checked before the loop, which indexes kDefaults up to kFilterParamCount; a shorter
    // kDefaults would be read past its end.
    ASSERT_EQ(std::size(kDefaults), size_t(kFilterParamCount));
    for (int32_t i = 0; i < kFilterParamCount; ++i)
    {
        const FilterParamRow& row = kFilterParams[i];
        ASSERT_EQ(row.variable, kDefaults[i].variable) << "the table follows the defaults' order";
        const double cell = row.presetValue[c.column];
        // A cell that FilterParam_IsWritten rejects means the preset leaves the setting alone, so
        // the default is expected. Tube_Only does this for composite_secondpass_enabled, which
        // therefore stays true.
        const double expected = FilterParam_IsWritten(cell) ? cell : kDefaults[i].value;
        EXPECT_NEAR(GlobalReal(*row.variable), expected, kTolerance) << c.name << " " << row.variable->name;
        // The kind must be the default's even where the column supplies the value. A flag has to
        // stay a bool although presetValue holds plain doubles.
        EXPECT_EQ(RValue_Kind(Global(*row.variable)), kDefaults[i].kind) << c.name << " " << row.variable->name;
    }
    EXPECT_TRUE(GameCode_GlobalTrue(GameVar::oldtvfilter_enabled));
    EXPECT_EQ(LiveSurfaces().size(), 2u) << "the set-up ran last";
}

TEST_P(PresetTest, DrawRunsThePassesItsFlagsSelect)
{
    const PresetCase& c = GetParam();
    RunEvent(c.createUnit);
    // Drops the calls recorded during the create event, so the log read below belongs to the draw
    // alone.
    Clear();
    // The presets share PresetBase's draw event. What differs between the cases is only the
    // globals their create events left behind.
    RunEvent(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Draw_75);
    EXPECT_THAT(ShaderOrder(), ElementsAreArray(c.shaders)) << c.name;
}

// The lambda turns the row's name into the test's suffix, so a failure reads as
// Presets/PresetTest.DrawRunsThePassesItsFlagsSelect/BW rather than ending in a bare index.
INSTANTIATE_TEST_SUITE_P(Presets, PresetTest, ::testing::ValuesIn(kPresets),
                         [](const auto& info) { return std::string(info.param.name); });

// Cells of the preset table checked by hand, so a slip in the shared table
// shows up.
TEST_F(FilterUnitsTest, PresetColumnsHoldTheirDistinctiveValues)
{
    // The four create events run one after another on the same globals with no reset between them.
    // Each group of checks thus also depends on the new preset clearing what the previous one
    // wrote.
    RunEvent(kGameUnit_Object_obj_OLDTVFilter_BW_Create_0);
    EXPECT_EQ(GlobalReal(GameVar::television_saturation), 0);
    EXPECT_NEAR(GlobalReal(GameVar::television_contrast), 0.12, kTolerance);
    EXPECT_NEAR(GlobalReal(GameVar::noise_magnetude), 0.32, kTolerance);
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::composite_secondpass_enabled));

    RunEvent(kGameUnit_Object_obj_OLDTVFilter_Tube_Only_Create_0);
    // BW has just set this flag to false, so reading true here shows that Tube_Only's create event
    // brought the defaults back first.
    EXPECT_TRUE(GameCode_GlobalTrue(GameVar::composite_secondpass_enabled)) << "left at the default";
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::composite_enabled));
    EXPECT_NEAR(GlobalReal(GameVar::tube_distortion), 0.3, kTolerance);
    EXPECT_NEAR(GlobalReal(GameVar::scanline_magnetude), 1, kTolerance);

    RunEvent(kGameUnit_Object_obj_OLDTVFilter_SVideo_Create_0);
    // SVideo halves three defaults: bleeding goes from 1 to 0.5, artifact from 0.07 to 0.035 and
    // sharpness from -1 to -0.5.
    EXPECT_NEAR(GlobalReal(GameVar::composite_bleeding), 0.5, kTolerance);
    EXPECT_NEAR(GlobalReal(GameVar::composite_artifact), 0.035, kTolerance);
    EXPECT_NEAR(GlobalReal(GameVar::television_sharpness), -0.5, kTolerance);

    RunEvent(kGameUnit_Object_obj_OLDTVFilter_VHS_Create_0);
    EXPECT_NEAR(GlobalReal(GameVar::noise_magnetude), 0.125, kTolerance);
    EXPECT_NEAR(GlobalReal(GameVar::chromatic_magnetude), 0.15, kTolerance);
}

TEST_F(FilterUnitsTest, PreCreateUnitsOnlyRunTheInheritedEvent)
{
    const int32_t units[] = {
        kGameUnit_Object_obj_OLDTVFilter_PresetBase_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_BW_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_VHS_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_Composite_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_RGB_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_SVideo_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_Scanline_Only_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_Tube_Only_PreCreate_0,
        kGameUnit_Object_obj_OLDTVFilter_Logo_PreCreate_0,
    };
    for (int32_t unit : units)
    {
        // Cleared for each unit, so the count of one below is that unit's own and not a running
        // total.
        Clear();
        RunEvent(unit);
        // ASSERT guards the Calls()[0] reads that follow. The unit number doubles as an index into
        // the unit table, which supplies the name for the message.
        ASSERT_EQ(Calls().size(), 1u) << GameCode_UnitTable()[unit].name;
        EXPECT_EQ(Calls()[0].name, "event_inherited");
        EXPECT_EQ(Calls()[0].unit, GameCode_UnitTable()[unit].name) << "the unit's frame is on the stack";
    }
}

// ---- Set-up -------------------------------------------------------------------------------

struct HandleCase
{
    const NameRef* variable;
    // Needed beside the name because names repeat between shaders: f_screenWidth is looked up in
    // shaders 2, 3, 4 and 5, and each result goes to its own global.
    int32_t shader;
    const char* name;
    // Selects the kind of lookup: true for a texture sampler found with shader_get_sampler_index,
    // false for a uniform found with shader_get_uniform.
    bool sampler;
};

// Six rows are samplers and 24 are uniforms, 30 in all. No shader and name pair occurs twice,
// which lets the set-up test match the total number of lookups against this table.
const HandleCase kHandles[] = {
    {&GameVar::_noise_pattern, 6, "t_texNoise", true},
    {&GameVar::_noise_magnetude, 6, "f_magnetudeNoise", false},
    {&GameVar::_noise_offset, 6, "f_offsetNoise", false},
    {&GameVar::_static_pattern, 6, "t_texStatic", true},
    {&GameVar::_static_magnetude, 6, "f_magnetudeStatic", false},
    {&GameVar::_static_offset, 6, "f_offsetStatic", false},
    {&GameVar::_dirt_pattern, 6, "t_texDirt", true},
    {&GameVar::_dirt_magnetude, 6, "f_magnetudeDirt", false},
    {&GameVar::_composite_width, 2, "f_screenWidth", false},
    {&GameVar::_composite_height, 2, "f_screenHeight", false},
    {&GameVar::_composite_distortion, 2, "f_distortion", false},
    {&GameVar::_composite_artifact, 2, "f_artifact", false},
    {&GameVar::_composite_fringing, 2, "f_fringing", false},
    {&GameVar::_composite_kernel, 2, "a_kernel", false},
    {&GameVar::_bleeding_width, 4, "f_screenWidth", false},
    {&GameVar::_bleeding_height, 4, "f_screenHeight", false},
    {&GameVar::_bleeding_bleeding, 4, "f_bleeding", false},
    {&GameVar::_television_width, 3, "f_screenWidth", false},
    {&GameVar::_television_brightness, 3, "f_brightness", false},
    {&GameVar::_television_contrast, 3, "f_contrast", false},
    {&GameVar::_television_saturation, 3, "f_saturation", false},
    {&GameVar::_television_sharpness, 3, "f_sharpness", false},
    {&GameVar::_chromatic_pattern, 0, "t_texChromatic", true},
    {&GameVar::_chromatic_magnetude, 0, "f_magnetudeChromatic", false},
    {&GameVar::_scanline_width, 5, "f_screenWidth", false},
    {&GameVar::_scanline_height, 5, "f_screenHeight", false},
    {&GameVar::_scanline_pattern, 5, "t_texScanline", true},
    {&GameVar::_scanline_magnetude, 5, "f_magnetude", false},
    {&GameVar::_tube_mask, 1, "t_texMask", true},
    {&GameVar::_tube_distortion, 1, "f_magnetudeTube", false},
};

std::vector<double> ArrayOf(const RValue* value)
{
    std::vector<double> numbers;
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    // A null array ends the loop at once and gives an empty vector, so a global that holds no
    // array shows up as a size mismatch rather than a crash in this helper.
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        numbers.push_back(RValue_ToReal(Array_ElementAt(array, i)));
    return numbers;
}

TEST_F(FilterUnitsTest, SetUpStoresEachHandleOfItsShaderAndName)
{
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Setup);
    ASSERT_EQ(std::size(kHandles), 30u);
    for (const HandleCase& h : kHandles)
    {
        const double given = HandleOf(h.shader, h.name, h.sampler);
        // HandleOf answers -9 for a pair that was not looked up. Stopping here keeps that answer
        // from being compared with the global as if it were a handle.
        ASSERT_NE(given, -9) << h.variable->name << ": " << h.name << " was not looked up in shader " << h.shader;
        EXPECT_EQ(GlobalReal(*h.variable), given) << h.variable->name;
    }
    // The loop has already found 30 different pairs, so a total of 30 calls means each was looked
    // up exactly once and nothing else was.
    EXPECT_EQ(CallsNamed("shader_get_uniform").size() + CallsNamed("shader_get_sampler_index").size(), 30u);
}

TEST_F(FilterUnitsTest, SetUpBuildsKernelsBuffersTimerAndTakesTheApplicationSurface)
{
    WindowWidth() = 800;
    WindowHeight() = 450;
    // The timer and the kernel flag start at values other than those the set-up should leave, so
    // the checks for 0 and false below prove a reset.
    GameCode_SetGlobalReal(GameVar::_oldtv_timer, 0.75);
    GameCode_SetGlobalBool(GameVar::_composite_kernel_flag, true);
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Setup);

    // The two kernels are exact negatives and each sums to zero: -1 + 2 - 1 and 1 - 2 + 1. The
    // flag picks between them while drawing; cleared, as the set-up leaves it, it selects the
    // negative one.
    EXPECT_THAT(ArrayOf(Global(GameVar::_composite_kernel_positive)), ElementsAre(-1, 2, -1));
    EXPECT_THAT(ArrayOf(Global(GameVar::_composite_kernel_negative)), ElementsAre(1, -2, 1));
    EXPECT_FALSE(GameCode_GlobalTrue(GameVar::_composite_kernel_flag));
    EXPECT_EQ(GlobalReal(GameVar::_oldtv_timer), 0);
    EXPECT_EQ(GlobalReal(GameVar::surface_width), 800);
    EXPECT_EQ(GlobalReal(GameVar::surface_height), 450);

    const std::vector<double> buffers = ArrayOf(Global(GameVar::bufferSurface));
    ASSERT_EQ(buffers.size(), 2u);
    // The buffers must be two separate surfaces, because a pass reads one while it draws into the
    // other.
    EXPECT_NE(buffers[0], buffers[1]);
    for (const RecordedCall& call : CallsNamed("surface_create"))
        EXPECT_THAT(call.args, ElementsAre(800, 450));

    const auto enable = CallsNamed("application_surface_draw_enable");
    ASSERT_EQ(enable.size(), 1u);
    // Zero turns off the runtime's own drawing of the application surface. From then on the
    // filter's draw event is what puts the picture on the screen.
    EXPECT_EQ(enable[0].args[0], 0);
    EXPECT_EQ(Calls().front().name, "application_surface_draw_enable") << "the first step";
    const auto resize = CallsNamed("surface_resize");
    ASSERT_EQ(resize.size(), 1u);
    EXPECT_THAT(resize[0].args, ElementsAre(kFixtureAppSurface, 800, 450));
    EXPECT_EQ(Calls().back().name, "surface_resize") << "the last step";

    std::vector<double> repeated;
    for (const RecordedCall& call : CallsNamed("gpu_set_texrepeat_ext"))
    {
        repeated.push_back(call.args[0]);
        EXPECT_EQ(call.args[1], 1);
    }
    // Five of the six samplers are set to repeat. The tube mask's sampler, t_texMask, is left out,
    // and ElementsAre would fail if it were added or if the order changed.
    EXPECT_THAT(repeated, ElementsAre(HandleOf(6, "t_texNoise", true), HandleOf(6, "t_texStatic", true),
                                      HandleOf(6, "t_texDirt", true), HandleOf(0, "t_texChromatic", true),
                                      HandleOf(5, "t_texScanline", true)));
}

TEST_F(FilterUnitsTest, SetUpNamesItselfAndItsLineInTheStackTrace)
{
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Setup);
    int32_t lastLine = 0;
    for (const RecordedCall& call : Calls())
    {
        EXPECT_EQ(call.unit, "vls_Script_scr_OLDTVFilter_Setup");
        // Recorded lines may stay equal or grow but not go back, which holds as long as the set-up
        // runs straight down. Moving a call into a loop that spans several lines would break this.
        EXPECT_GE(call.line, lastLine) << call.name;
        lastLine = call.line;
    }
    EXPECT_GT(lastLine, 1);
    EXPECT_EQ(StackTrace_Head(), nullptr) << "the frame is popped";
}

// A new set-up frees the buffers of the one before: cycling the presets
// keeps two surfaces, not two more each time.
TEST_F(FilterUnitsTest, ManySetUpsLeaveOnlyTheTwoCurrentBuffers)
{
    // With eight presets, 25 rounds go through the whole list three times and then run the first
    // preset once more, so each preset's set-up also runs after another's.
    constexpr int kCycles = 25;
    for (int i = 0; i < kCycles; ++i)
        RunEvent(kPresets[i % std::size(kPresets)].createUnit);
    const std::vector<double> buffers = ArrayOf(Global(GameVar::bufferSurface));
    ASSERT_EQ(buffers.size(), 2u);
    // Comparing the whole set, not just its size, shows that the two survivors are the surfaces
    // the global names now and not a leftover pair.
    EXPECT_EQ(LiveSurfaces(), (std::set<int32_t>{int32_t(buffers[0]), int32_t(buffers[1])}));
    // The first set-up finds no earlier buffers, so 25 rounds free two surfaces 24 times, 48 in
    // total.
    EXPECT_EQ(CallsNamed("surface_free").size(), size_t(2 * (kCycles - 1)));
    for (const RecordedCall& call : CallsNamed("surface_free"))
        EXPECT_NE(call.args[0], kFixtureAppSurface);
}

TEST_F(FilterUnitsTest, ASetUpAfterLostBuffersFreesNothing)
{
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Setup);
    // Simulates surfaces lost by the runtime: they no longer exist, but bufferSurface still holds
    // their ids. The second set-up must notice this and not free the stale ids.
    LiveSurfaces().clear();
    Clear();
    RunScript(kGameUnit_Script_scr_OLDTVFilter_Setup);
    EXPECT_TRUE(CallsNamed("surface_free").empty());
    EXPECT_EQ(LiveSurfaces().size(), 2u);
}

TEST_F(FilterUnitsTest, GlobalBodiesBindTheScriptsToMethodValues)
{
    const std::pair<int32_t, const NameRef*> bodies[] = {
        {kGameUnit_GlobalScript_scr_OLDTVFilter_Settings, &GameVar::scr_OLDTVFilter_Settings},
        {kGameUnit_GlobalScript_scr_OLDTVFilter_Setup, &GameVar::scr_OLDTVFilter_Setup},
        {kGameUnit_GlobalScript_scr_OLDTVFilter_Draw, &GameVar::scr_OLDTVFilter_Draw},
    };
    for (const auto& [unit, variable] : bodies)
    {
        RunScript(unit);
        // After the global body has run, the variable must hold an object, the form in which a
        // script is kept as a method value.
        EXPECT_EQ(RValue_Kind(Global(*variable)), kRValueObject) << variable->name;
    }
    EXPECT_TRUE(Calls().empty()) << "binding calls nothing";
}

// ---- Draw pass -------------------------------------------------------------------------------

// The values uploaded to a uniform handle, in order.
std::vector<double> UploadsTo(double handle)
{
    std::vector<double> values;
    // Matches on the handle alone, whatever shader was set at the time, and keeps only the first
    // value of each call. An empty result means the uniform was not uploaded since the last Clear.
    for (const RecordedCall& call : FilterUnitsTest::CallsNamed("shader_set_uniform_f"))
        if (call.args[0] == handle)
            values.push_back(call.args[1]);
    return values;
}

// Short form for uniforms only; samplers go through HandleOf with true. The set-up must already
// have run, since it makes the lookups whose handles are returned here.
double Uniform(int32_t shader, const char* name)
{
    return FilterUnitsTest::HandleOf(shader, name, false);
}

class DrawTest : public FilterUnitsTest
{
  public:
    // Runs a preset's create event and then empties the call log. Checks on counts or on the first
    // call in the tests below therefore see draw frames only.
    void Create(int32_t unit)
    {
        RunEvent(unit);
        Clear();
    }
    void DrawFrame() { RunEvent(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Draw_75); }
    // The frames (from 1) on which the timer ticked.
    std::vector<int> TickFrames(int frames)
    {
        std::vector<int> ticks;
        for (int f = 1; f <= frames; ++f)
        {
            Clear();
            DrawFrame();
            // random_range serves as the sign of a tick, since the draw pass calls it to renew the
            // noise offset. The log is cleared before each frame, so after the loop it holds only
            // the last frame's calls.
            if (!CallsNamed("random_range").empty())
                ticks.push_back(f);
        }
        return ticks;
    }
};

TEST_F(DrawTest, TheBasePresetRunsItsSevenPassesInOrderEachBalanced)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    DrawFrame();
    EXPECT_THAT(ShaderOrder(), ElementsAre(6, 2, 4, 3, 0, 5, 1));
    // Equal counts catch a target or shader that is set and not reset, which would leak into
    // whatever the game draws next.
    EXPECT_EQ(CallsNamed("surface_set_target").size(), CallsNamed("surface_reset_target").size());
    EXPECT_EQ(CallsNamed("shader_set").size(), CallsNamed("shader_reset").size());
    EXPECT_EQ(SpriteIndex(), -1) << "the draw event clears the sprite";
    for (const RecordedCall& call : CallsNamed("draw_surface"))
        EXPECT_EQ(call.unit, "vls_Script_scr_OLDTVFilter_Draw");
}

// An application surface smaller than the window: the chain stretches it
// into a buffer first and its result over the GUI layer.
void StretchTheApplicationSurface()
{
    // Halving both sides keeps the window's proportions, so the sizes differ but the aspect does
    // not. Nothing here undoes the change, so it lasts for the rest of the test that calls it.
    FilterUnitsTest::AppWidth() = FilterUnitsTest::WindowWidth() / 2;
    FilterUnitsTest::AppHeight() = FilterUnitsTest::WindowHeight() / 2;
}

TEST_F(DrawTest, EachPassDrawsTheOtherBufferIntoTheCurrentOne)
{
    StretchTheApplicationSurface();
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    DrawFrame();
    const std::vector<double> buffers = ArrayOf(Global(GameVar::bufferSurface));
    const auto targets = CallsNamed("surface_set_target");
    const auto draws = CallsNamed("draw_surface");
    ASSERT_EQ(targets.size(), 8u) << "the copy and seven passes";
    ASSERT_EQ(draws.size(), 7u);
    // The copy starts in buffer 1 so that the first pass can read it there while drawing into
    // buffer 0. A surface cannot reliably be sampled while it is the render target.
    EXPECT_EQ(targets[0].args[0], buffers[1]) << "the copy goes into buffer 1";
    EXPECT_THAT(CallsNamed("draw_surface_stretched")[0].args,
                ElementsAre(kFixtureAppSurface, 0, 0, WindowWidth(), WindowHeight()));
    for (size_t pass = 0; pass < draws.size(); ++pass)
    {
        // Even passes draw into buffer 0 and odd ones into buffer 1, each reading the other.
        // Target numbers run one ahead of pass numbers because targets[0] is the copy.
        const double target = buffers[pass % 2];
        EXPECT_EQ(targets[pass + 1].args[0], target) << pass;
        EXPECT_EQ(draws[pass].args[0], buffers[1 - pass % 2]) << pass;
    }
}

// The shader set when each draw_surface_stretched call was made (-1: none).
std::vector<int32_t> ShadersOfStretchedDraws()
{
    std::vector<int32_t> shaders;
    // Replays the log as a small state machine: shader_set and shader_reset move the current
    // shader, and each stretched draw notes it. Calls are recorded in order, so this gives the
    // state at the moment of the draw.
    int32_t current = -1;
    for (const RecordedCall& call : FilterUnitsTest::Calls())
    {
        if (call.name == "shader_set")
            current = int32_t(call.args[0]);
        else if (call.name == "shader_reset")
            current = -1;
        else if (call.name == "draw_surface_stretched")
            shaders.push_back(current);
    }
    return shaders;
}

TEST_F(DrawTest, AtOneTexelAPixelTheChainRunsFromTheApplicationSurfaceOverTheGuiLayer)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    DrawFrame();
    const std::vector<double> buffers = ArrayOf(Global(GameVar::bufferSurface));
    const auto targets = CallsNamed("surface_set_target");
    const auto draws = CallsNamed("draw_surface");
    ASSERT_EQ(targets.size(), 6u) << "no copy; the last of the seven passes draws over the GUI layer";
    ASSERT_EQ(draws.size(), 6u);
    for (size_t pass = 0; pass < draws.size(); ++pass)
    {
        EXPECT_EQ(targets[pass].args[0], buffers[pass % 2]) << pass;
        // Without a copy, the first pass reads the application surface directly. From the second
        // pass on the two buffers alternate as usual.
        EXPECT_EQ(draws[pass].args[0], pass == 0 ? kFixtureAppSurface : buffers[1 - pass % 2]) << pass;
    }
    const auto output = CallsNamed("draw_surface_stretched");
    ASSERT_EQ(output.size(), 1u);
    // The six passes before it end with pass 5, an odd one, which leaves its result in buffer 1.
    // The seventh pass reads that and draws it straight to the output size.
    EXPECT_THAT(output[0].args, ElementsAre(buffers[1], 0, 0, AppWidth(), AppHeight()));
    EXPECT_THAT(ShadersOfStretchedDraws(), ElementsAre(1)) << "the tube pass draws the output";
}

TEST_F(DrawTest, SevenPassesOutputBufferZeroAndEightPassesBufferOne)
{
    StretchTheApplicationSurface();
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    // Read once before either frame; the ids are compared after both, so the draws must keep using
    // these buffers and not make new ones.
    const std::vector<double> buffers = ArrayOf(Global(GameVar::bufferSurface));
    DrawFrame();
    auto output = CallsNamed("draw_surface_stretched").back();
    EXPECT_THAT(output.args, ElementsAre(buffers[0], 0, 0, AppWidth(), AppHeight()));

    // The base preset leaves the second composite pass off. Turning it on adds another run of
    // shader 2 and makes the count even, so the last pass, number 7 from zero, ends in buffer 1
    // instead of buffer 0.
    GameCode_SetGlobalBool(GameVar::composite_secondpass_enabled, true);
    Clear();
    DrawFrame();
    EXPECT_THAT(ShaderOrder(), ElementsAre(6, 2, 2, 4, 3, 0, 5, 1));
    output = CallsNamed("draw_surface_stretched").back();
    EXPECT_EQ(output.args[0], buffers[1]);
}

// Whether blending was on at each draw of a surface, in order, starting from
// what gpu_get_blendenable answers; and the state left at the end.
struct BlendTrace
{
    std::vector<bool> draws;
    bool after = false;
};

BlendTrace TraceBlending()
{
    BlendTrace trace;
    // The log holds only changes, so the starting state comes from the fixture. Call this before
    // BlendEnable is altered again, and with a log that begins at the frame's start.
    bool on = FilterUnitsTest::BlendEnable() != 0;
    for (const RecordedCall& call : FilterUnitsTest::Calls())
    {
        if (call.name == "gpu_set_blendenable")
            on = call.args[0] != 0;
        else if (call.name == "draw_surface" || call.name == "draw_surface_stretched")
            trace.draws.push_back(on);
    }
    trace.after = on;
    return trace;
}

struct BlendCase
{
    const char* what;
    double enable;
    double mode;
    double alpha;
    // Whether blending should be on for the last pass, the one drawn over the GUI layer. The
    // earlier passes are expected unblended in every case.
    bool lastPassBlends;
};

TEST_F(DrawTest, PassesIntoTheBuffersDrawUnblendedAndTheOutputBlendsOnlyWhereBlendingCanChangeIt)
{
    // Of the cases with blending on, only normal mode at full alpha lets the last pass skip it.
    // Another mode, an unknown mode or an alpha of 0.5 could each change the result, so blending
    // must stay on for them.
    const BlendCase cases[] = {
        {"normal mode at full alpha", 1, 0, 1, false},
        {"another blend mode", 1, 1, 1, true},
        {"no single mode (gpu_get_blendmode answers -1)", 1, -1, 1, true},
        {"half alpha", 1, 0, 0.5, true},
        {"blending off", 0, 0, 1, false},
    };
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    for (const BlendCase& blend : cases)
    {
        BlendEnable() = blend.enable;
        BlendMode() = blend.mode;
        DrawAlpha() = blend.alpha;
        Clear();
        DrawFrame();
        const BlendTrace trace = TraceBlending();
        // Six draws into the buffers and one over the GUI layer. Fixing the count first makes
        // back() below surely the output draw.
        ASSERT_EQ(trace.draws.size(), 7u) << blend.what;
        for (size_t pass = 0; pass + 1 < trace.draws.size(); ++pass)
            EXPECT_FALSE(trace.draws[pass]) << blend.what << ": pass " << pass;
        EXPECT_EQ(trace.draws.back(), blend.lastPassBlends) << blend.what;
        EXPECT_EQ(trace.after, blend.enable != 0) << blend.what << ": the game's state is put back";
    }
}

// The source stage's filtering (linear after gpu_set_tex_filter(true), then
// as gpu_set_tex_filter_ext on stage 0 sets it) at each pass's draw, by the
// shader drawing; and the filtering left at the end.
struct SourceFilterTrace
{
    std::vector<std::pair<int32_t, bool>> passes; // (shader, linear)
    bool after = false;
};

SourceFilterTrace TraceSourceFilter()
{
    SourceFilterTrace trace;
    // Starts as not linear; the filter's own gpu_set_tex_filter call in the frame sets the real
    // state, so a frame that lacked it would show up as false entries.
    bool linear = false;
    int32_t shader = -1;
    for (const RecordedCall& call : FilterUnitsTest::Calls())
    {
        // The general call sets the tracked state outright, while the per-stage call counts only
        // for stage 0, where the drawn surface is bound. Changes to other stages are ignored.
        if (call.name == "gpu_set_tex_filter")
            linear = call.args[0] != 0;
        else if (call.name == "gpu_set_tex_filter_ext" && call.args[0] == 0)
            linear = call.args[1] != 0;
        else if (call.name == "shader_set")
            shader = int32_t(call.args[0]);
        else if (call.name == "shader_reset")
            shader = -1;
        else if ((call.name == "draw_surface" || call.name == "draw_surface_stretched") && shader >= 0)
            trace.passes.emplace_back(shader, linear);
    }
    trace.after = linear;
    return trace;
}

TEST_F(DrawTest, PassesThatReadOnlyTheirOwnTexelPointSampleTheirSource)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    // The unstretched case must come first, because StretchTheApplicationSurface changes the
    // fixture's sizes for good.
    for (const bool stretched : {false, true})
    {
        if (stretched)
            StretchTheApplicationSurface();
        Clear();
        DrawFrame();
        const SourceFilterTrace trace = TraceSourceFilter();
        using Draw = std::pair<int32_t, bool>;
        EXPECT_THAT(trace.passes, ElementsAre(Draw(6, false), Draw(2, true), Draw(4, true), Draw(3, true),
                                              Draw(0, true), Draw(5, false), Draw(1, true)))
            << "noise and scanline read their source at the pixel only; stretched " << stretched;
        EXPECT_TRUE(trace.after) << "linear filtering, as the filter sets it, is put back";
        for (const RecordedCall& call : CallsNamed("gpu_set_tex_filter_ext"))
            EXPECT_EQ(call.args[0], 0) << "only the source stage";
    }
}

TEST_F(DrawTest, StretchedTheCopyIsUnblendedAndTheOutputBlendsAsTheGameHasIt)
{
    StretchTheApplicationSurface();
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    for (const double enable : {1.0, 0.0})
    {
        BlendEnable() = enable;
        Clear();
        DrawFrame();
        const BlendTrace trace = TraceBlending();
        // The output is a separate plain draw in this layout, not the last pass. All seven passes
        // and the copy go into buffers, so only the ninth draw may follow the game's blend state.
        ASSERT_EQ(trace.draws.size(), 9u) << "the copy, seven passes, the output";
        for (size_t draw = 0; draw + 1 < trace.draws.size(); ++draw)
            EXPECT_FALSE(trace.draws[draw]) << draw;
        EXPECT_EQ(trace.draws.back(), enable != 0);
        EXPECT_EQ(trace.after, enable != 0);
    }
}

TEST_F(DrawTest, BlackAndWhiteUploadsFollowTheFormulas)
{
    WindowWidth() = 640;
    WindowHeight() = 360;
    Create(kGameUnit_Object_obj_OLDTVFilter_BW_Create_0);
    DrawFrame();
    // 224 game lines over a window 360 high, about 0.622. Scaling the width by the same ratio
    // gives 640 * 224 / 360, about 398.2, the virtual width behind the expected width uploads.
    const double ratio = 224.0 / 360.0;
    // The upload is not the raw setting: BW's saturation global is 0, yet the shader receives 1.
    // ElementsAre also requires that it is uploaded just once in the frame.
    EXPECT_THAT(UploadsTo(Uniform(3, "f_saturation")), ElementsAre(1.0));
    ASSERT_EQ(UploadsTo(Uniform(3, "f_contrast")).size(), 1u);
    EXPECT_NEAR(UploadsTo(Uniform(3, "f_contrast"))[0], 1.25, kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(3, "f_screenWidth"))[0], 1.0 / (640 * ratio), kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(2, "f_screenHeight"))[0], 1.0 / 224.0, kTolerance);
    // The same number as the television width above, about 0.00251, written out without the ratio:
    // 360 / (640 * 224) equals 1 / (640 * 224 / 360).
    EXPECT_NEAR(UploadsTo(Uniform(4, "f_screenWidth"))[0], 360.0 / (640.0 * 224.0), kTolerance);
    // Noise goes up as it stands, 0.32 being BW's global value, while the dirt magnitude below is
    // expected as a square: 0.35 * 0.35 = 0.1225.
    EXPECT_NEAR(UploadsTo(Uniform(6, "f_magnetudeNoise"))[0], 0.32, kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(6, "f_magnetudeStatic"))[0], 0.01, kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(6, "f_magnetudeDirt"))[0], 0.35 * 0.35, kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(0, "f_magnetudeChromatic"))[0], 0.01, kTolerance);
    // Shader 5 receives the width and height themselves, about 398.2 and 224, whereas shader 2's
    // height and the widths of shaders 3 and 4 are reciprocals.
    EXPECT_NEAR(UploadsTo(Uniform(5, "f_screenWidth"))[0], 640.0 * 224.0 / 360.0, kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(5, "f_screenHeight"))[0], 224, kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(5, "f_magnetude"))[0], 0.25, kTolerance);
    EXPECT_NEAR(UploadsTo(Uniform(1, "f_magnetudeTube"))[0], 0.15, kTolerance);

    // Pattern textures go to the sampler stages the set-up found.
    std::vector<std::pair<double, double>> stages;
    for (const RecordedCall& call : CallsNamed("texture_set_stage"))
        stages.emplace_back(call.args[0], call.args[1]);
    // Each pair is a sampler handle and the texture bound to it, which the fixture numbers by
    // sprite index. The order follows the passes: three for noise, then chromatic, scanline and
    // tube.
    EXPECT_THAT(stages, ElementsAre(std::pair<double, double>(HandleOf(6, "t_texNoise", true), 34),
                                    std::pair<double, double>(HandleOf(6, "t_texStatic", true), 32),
                                    std::pair<double, double>(HandleOf(6, "t_texDirt", true), 34),
                                    std::pair<double, double>(HandleOf(0, "t_texChromatic", true), 20),
                                    std::pair<double, double>(HandleOf(5, "t_texScanline", true), 0),
                                    std::pair<double, double>(HandleOf(1, "t_texMask", true), 29)));
}

TEST_F(DrawTest, PresetsWithNegativeNoiseUploadItUnchanged)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_Composite_Create_0);
    DrawFrame();
    // Compared exactly, as the value should reach the shader without arithmetic. Squaring it like
    // the dirt magnitude would turn -0.2 into 0.04 and lose the sign.
    EXPECT_THAT(UploadsTo(Uniform(6, "f_magnetudeNoise")), ElementsAre(-0.2));
    EXPECT_THAT(UploadsTo(Uniform(3, "f_saturation")), ElementsAre(::testing::DoubleNear(-0.7, kTolerance)));
}

TEST_F(DrawTest, TheTimerTicksOnFramesFiveNineThirteenAtSixty)
{
    RoomSpeed() = 60;
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    // The frames fit a step of 0.25: four frames bring the sum to 1 without a tick, the fifth
    // ticks, and taking off 1 leaves 0.25. Every later tick then needs only four more frames.
    EXPECT_THAT(TickFrames(13), ElementsAre(5, 9, 13));
    EXPECT_NEAR(GlobalReal(GameVar::_oldtv_timer), 0.25, kTolerance) << "a tick uses one unit, not the whole sum";
}

TEST_F(DrawTest, TheTimerTicksOnFramesThreeFiveSevenAtThirty)
{
    RoomSpeed() = 30;
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    // At half the speed the step doubles to 0.5. Two frames reach 1, the third ticks and leaves
    // 0.5 over, and from there a tick comes every second frame.
    EXPECT_THAT(TickFrames(7), ElementsAre(3, 5, 7));
}

TEST_F(DrawTest, ATickRenewsTheNoiseOffsetAndSwitchesTheKernel)
{
    RoomSpeed() = 60;
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    const double kernelHandle = Uniform(2, "a_kernel");
    // Five frames at a room speed of 60 are just enough for one tick, on the last frame. The four
    // before it check that the kernel stays put between ticks.
    for (int frame = 1; frame <= 5; ++frame)
    {
        Clear();
        DrawFrame();
        const auto arrays = CallsNamed("shader_set_uniform_f_array");
        ASSERT_EQ(arrays.size(), 1u);
        EXPECT_EQ(arrays[0].args[0], kernelHandle);
        ASSERT_EQ(arrays[0].arrays.size(), 1u);
        // The kernel is chosen before this frame's passes but after its tick.
        if (frame < 5)
        {
            EXPECT_THAT(arrays[0].arrays[0], ElementsAre(1, -2, 1)) << frame;
        }
        else
        {
            EXPECT_THAT(arrays[0].arrays[0], ElementsAre(-1, 2, -1)) << frame;
        }
    }
    EXPECT_TRUE(GameCode_GlobalTrue(GameVar::_composite_kernel_flag));
    const auto ranges = CallsNamed("random_range");
    // The log was cleared at the start of frame 5, so this counts that frame alone.
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_THAT(ranges[0].args, ElementsAre(0, 10));
    // The noise pass of the ticking frame uploads the new offset.
    EXPECT_THAT(UploadsTo(Uniform(6, "f_offsetNoise")), ElementsAre(GlobalReal(GameVar::noise_offset)));
    // The default offset is 0, so another value shows that the tick really stored the random
    // result.
    EXPECT_NE(GlobalReal(GameVar::noise_offset), 0);
}

TEST_F(DrawTest, WithTheFilterOffOnlyTheApplicationSurfaceIsStretched)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    GameCode_SetGlobalBool(GameVar::oldtvfilter_enabled, false);
    // A marker value: had a tick happened, the offset would have been replaced. Reading 3
    // afterwards shows that the timer branch was not entered.
    GameCode_SetGlobalReal(GameVar::noise_offset, 3);
    // The buffers are taken away on purpose. With the filter off, the draw must neither look for
    // them nor create new ones, as the empty surface_exists and surface_create lists confirm.
    LiveSurfaces().clear();
    DrawFrame();
    std::vector<std::string> names;
    for (const RecordedCall& call : Calls())
        names.push_back(call.name);
    EXPECT_THAT(names, ::testing::Contains("draw_surface_stretched").Times(1));
    EXPECT_TRUE(CallsNamed("surface_exists").empty());
    EXPECT_TRUE(CallsNamed("surface_create").empty());
    EXPECT_TRUE(CallsNamed("shader_set").empty());
    EXPECT_EQ(GlobalReal(GameVar::_oldtv_timer), 0);
    EXPECT_EQ(GlobalReal(GameVar::noise_offset), 3);
    EXPECT_THAT(CallsNamed("draw_surface_stretched")[0].args,
                ElementsAre(kFixtureAppSurface, 0, 0, AppWidth(), AppHeight()));
    EXPECT_THAT(CallsNamed("display_set_gui_size")[0].args, ElementsAre(AppWidth(), AppHeight()));
}

TEST_F(DrawTest, AWindowWithoutSizeDrawsNothing)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    // Width and height are set to zero in turn, since either alone must stop the frame. With a
    // height of 0, the ratio of game lines to window height would divide by zero.
    for (auto [w, h] : {std::pair{0, 360}, std::pair{640, 0}})
    {
        WindowWidth() = w;
        WindowHeight() = h;
        Clear();
        DrawFrame();
        EXPECT_TRUE(CallsNamed("draw_surface_stretched").empty());
        EXPECT_TRUE(CallsNamed("display_set_gui_size").empty());
        EXPECT_TRUE(CallsNamed("shader_set").empty());
        // The set-up left the timer at 0, so it must still be 0: the frame ends before time is
        // added.
        EXPECT_EQ(GlobalReal(GameVar::_oldtv_timer), 0);
    }
}

TEST_F(DrawTest, LostBuffersAreRecreatedAndSizeChangesResizeThem)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    // The ids in bufferSurface are now stale, so the next draw has to create two fresh surfaces
    // before its first pass uses them.
    LiveSurfaces().clear();
    DrawFrame();
    EXPECT_EQ(CallsNamed("surface_create").size(), 2u);
    EXPECT_EQ(LiveSurfaces().size(), 2u);

    // The application surface keeps its size while the aspect is kept; the
    // buffers follow the window.
    WindowWidth() = 1280;
    WindowHeight() = 720;
    Clear();
    DrawFrame();
    const auto resizes = CallsNamed("surface_resize");
    ASSERT_EQ(resizes.size(), 2u);
    for (const RecordedCall& call : resizes)
    {
        EXPECT_NE(call.args[0], kFixtureAppSurface);
        EXPECT_EQ(call.args[1], 1280);
        EXPECT_EQ(call.args[2], 720);
    }

    GameCode_SetGlobalBool(GameVar::keep_aspect_ratio, false);
    Clear();
    DrawFrame();
    // With the aspect no longer kept, the application surface is resized to the window as well,
    // and before the others. That makes three calls, the first of them on kFixtureAppSurface.
    EXPECT_EQ(CallsNamed("surface_resize").size(), 3u);
    EXPECT_THAT(CallsNamed("surface_resize")[0].args, ElementsAre(kFixtureAppSurface, 1280, 720));
}

TEST_F(DrawTest, NoBleedingAtZeroAndNeitherSecondPassNorBleedingWithoutComposite)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    GameCode_SetGlobalReal(GameVar::composite_bleeding, 0);
    DrawFrame();
    EXPECT_THAT(ShaderOrder(), ElementsAre(6, 2, 3, 0, 5, 1));

    GameCode_SetGlobalReal(GameVar::composite_bleeding, 1);
    // Both dependent settings are switched on while composite itself is off. Shaders 2 and 4 must
    // still be missing, which shows that composite_enabled gates the second pass and bleeding too.
    GameCode_SetGlobalBool(GameVar::composite_secondpass_enabled, true);
    GameCode_SetGlobalBool(GameVar::composite_enabled, false);
    Clear();
    DrawFrame();
    EXPECT_THAT(ShaderOrder(), ElementsAre(6, 3, 0, 5, 1));
}

TEST_F(DrawTest, WithEveryPassOffThePlainCopyIsShown)
{
    Create(kGameUnit_Object_obj_OLDTVFilter_PresetBase_Create_0);
    // Six flags are enough: bleeding and the second composite pass have no entry here because they
    // do not run once composite_enabled is false.
    for (const NameRef* flag : {&GameVar::noise_enabled, &GameVar::composite_enabled, &GameVar::television_enabled,
                                &GameVar::chromatic_enabled, &GameVar::scanline_enabled, &GameVar::tube_enabled})
        GameCode_SetGlobalBool(*flag, false);
    DrawFrame();
    EXPECT_TRUE(ShaderOrder().empty());
    EXPECT_TRUE(CallsNamed("surface_set_target").empty()) << "at one texel a pixel nothing is copied";
    auto stretched = CallsNamed("draw_surface_stretched");
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_THAT(stretched[0].args, ElementsAre(kFixtureAppSurface, 0, 0, AppWidth(), AppHeight()));
    EXPECT_TRUE(TraceBlending().draws.back()) << "drawn as the game blends";

    StretchTheApplicationSurface();
    Clear();
    DrawFrame();
    const std::vector<double> buffers = ArrayOf(Global(GameVar::bufferSurface));
    stretched = CallsNamed("draw_surface_stretched");
    // One draw copies the application surface into buffer 1 at window size, the other shows that
    // buffer at the application surface's size. With no pass between them, the output reads the
    // very buffer the copy filled.
    ASSERT_EQ(stretched.size(), 2u);
    EXPECT_THAT(stretched[0].args, ElementsAre(kFixtureAppSurface, 0, 0, WindowWidth(), WindowHeight()));
    EXPECT_THAT(stretched[1].args, ElementsAre(buffers[1], 0, 0, AppWidth(), AppHeight()));
}

// ---- Link record ----------------------------------------------------------------------------------

void NoEvent(CInstance*, CInstance*) {}

// Needs no fixture, as it runs no unit and only inspects the record that is filled in. Unit
// constants index the code table directly, so the manifest must come first and in order, with
// extra units after it.
TEST(GameLinkRecord, TheTableHoldsTheManifestThenTheExtraUnits)
{
    const CompiledCodeEntry extra[] = {{"vls_Object_obj_probe_Draw_0", CompiledFunction_FromEvent(&NoEvent), nullptr}};
    CompiledCodeLink record = {};
    ASSERT_EQ(GameCode_FillLinkRecordWithUnits(&record, extra, 1), &record);
    ASSERT_EQ(record.codeCount, kGameUnitCount + 1);
    EXPECT_STREQ(record.codeTable[kGameUnit_Script_scr_OLDTVFilter_Settings].name,
                 "vls_Script_scr_OLDTVFilter_Settings");
    EXPECT_STREQ(record.codeTable[kGameUnit_Object_obj_OLDTVFilter_PresetBase_Draw_75].name,
                 "vls_Object_obj_OLDTVFilter_PresetBase_Draw_75");
    // The first extra unit sits at index kGameUnitCount, right behind the manifest, so adding
    // extras does not shift the number of a built-in unit.
    EXPECT_STREQ(record.codeTable[kGameUnitCount].name, "vls_Object_obj_probe_Draw_0");
    for (int32_t i = 0; i < kGameUnitCount; ++i)
    {
        EXPECT_NE(record.codeTable[i].function, nullptr);
        EXPECT_EQ(std::strncmp(record.codeTable[i].name, "vls_", 4), 0);
    }
    EXPECT_EQ(record.globalVariableCount, kGameGlobalVariableCount);
    EXPECT_EQ(record.stackTraceHead, GameCode_StackHead());
    // Each reference list carries a null entry just past its counted end, so a reader can stop
    // there without knowing the count.
    EXPECT_EQ(record.variableRefs[kGameVariableRefCount], nullptr);
    EXPECT_EQ(record.functionRefs[kGameFunctionRefCount], nullptr);

    CompiledCodeLink untouched = {};
    // The count passed is one over the limit, while the array holds a single entry. The limit
    // therefore has to be tested before any unit is read, and a refusal must leave the record as
    // it was, here with a null codeTable.
    EXPECT_EQ(GameCode_FillLinkRecordWithUnits(&untouched, extra, kGameExtraUnitLimit + 1), nullptr);
    EXPECT_EQ(untouched.codeTable, nullptr);
}

} // namespace
