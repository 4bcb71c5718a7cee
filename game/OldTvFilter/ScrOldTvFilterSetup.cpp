// scr_OLDTVFilter_Setup: takes the application surface's drawing away from
// the engine, makes the two buffers, looks up the shader handles, builds the
// composite kernels and resets the tick timer; and the global body.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/OldTvFilter/OldTvFilterParams.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{

// Fills the filter's globals in one fixed run: the window size first, because the buffers are
// created from it, then the buffers, then the shader handles table by table with the kernels in
// between. The lookup tables pair a shader name with the global that receives its handle, and
// LookUpHandles walks them. SetRepeat reads a sampler's handle back from its global, so a table
// has to be looked up before the SetRepeat calls that use it. The names are passed as shared
// string constants, made at the first look-up and released at exit.
enum class HandleKind : uint8_t
{
    Sampler, // shader_get_sampler_index
    Uniform, // shader_get_uniform
};

// One row of a lookup table: which engine function to ask, the name to ask for and the global that
// receives the answer. The name must also stand in kFilterUniformNames, since FilterUniformName
// aborts on one it does not find.
struct HandleLookup
{
    HandleKind kind;
    const char* name;
    NameRef* variable;
};

// The 25 uniform and sampler names of the filter shaders: string constants of
// the game, made once (on the first set-up) and each holding one reference
// until the process ends.
constexpr const char* kFilterUniformNames[] = {
    "t_texNoise",           "f_magnetudeNoise", "f_offsetNoise",   "t_texStatic",   "f_magnetudeStatic",
    "f_offsetStatic",       "t_texDirt",        "f_magnetudeDirt", "f_screenWidth", "f_screenHeight",
    "f_distortion",         "f_artifact",       "f_fringing",      "a_kernel",      "f_bleeding",
    "f_brightness",         "f_contrast",       "f_saturation",    "f_sharpness",   "t_texChromatic",
    "f_magnetudeChromatic", "t_texScanline",    "f_magnetude",     "t_texMask",     "f_magnetudeTube",
};
constexpr size_t kFilterUniformNameCount = std::size(kFilterUniformNames);
static_assert(kFilterUniformNameCount == 25);

// Runs parallel to kFilterUniformNames: slot i holds the string made from name i.
RValue s_FilterUniformNames[kFilterUniformNameCount];
// True while the strings exist. Making and freeing both test it, so a repeated call of either does
// nothing.
bool s_FilterUniformNamesMade = false;

// Makes the strings if needed, then searches the names in order and returns the constant at the
// same index; "f_offsetNoise" gives slot 2. The result refers to the shared constant, so callers
// must not drop its reference.
const RValue& FilterUniformName(const char* name)
{
    GameConst_InitFilterUniformNames();
    for (size_t i = 0; i < kFilterUniformNameCount; ++i)
        if (std::strcmp(kFilterUniformNames[i], name) == 0)
            return s_FilterUniformNames[i];
    // Every look-up below names one of the constants; an unknown name is a
    // slip in the tables.
    std::abort();
}

constexpr HandleKind S = HandleKind::Sampler;
constexpr HandleKind U = HandleKind::Uniform;

// Rows are looked up from top to bottom, one script line each. The three sampler rows fill the
// globals that set-up then passes to SetRepeat.
const HandleLookup kNoiseLookups[] = {
    {S, "t_texNoise", &GameVar::_noise_pattern},
    {U, "f_magnetudeNoise", &GameVar::_noise_magnetude},
    {U, "f_offsetNoise", &GameVar::_noise_offset},
    {S, "t_texStatic", &GameVar::_static_pattern},
    {U, "f_magnetudeStatic", &GameVar::_static_magnetude},
    {U, "f_offsetStatic", &GameVar::_static_offset},
    {S, "t_texDirt", &GameVar::_dirt_pattern},
    {U, "f_magnetudeDirt", &GameVar::_dirt_magnetude},
};
// "f_screenWidth" also stands in other tables: a handle is asked for per shader, so each table
// stores it in a global of its own.
const HandleLookup kCompositeLookups[] = {
    {U, "f_screenWidth", &GameVar::_composite_width},     {U, "f_screenHeight", &GameVar::_composite_height},
    {U, "f_distortion", &GameVar::_composite_distortion}, {U, "f_artifact", &GameVar::_composite_artifact},
    {U, "f_fringing", &GameVar::_composite_fringing},     {U, "a_kernel", &GameVar::_composite_kernel},
};
const HandleLookup kBleedingLookups[] = {
    {U, "f_screenWidth", &GameVar::_bleeding_width},
    {U, "f_screenHeight", &GameVar::_bleeding_height},
    {U, "f_bleeding", &GameVar::_bleeding_bleeding},
};
const HandleLookup kTelevisionLookups[] = {
    {U, "f_screenWidth", &GameVar::_television_width},   {U, "f_brightness", &GameVar::_television_brightness},
    {U, "f_contrast", &GameVar::_television_contrast},   {U, "f_saturation", &GameVar::_television_saturation},
    {U, "f_sharpness", &GameVar::_television_sharpness},
};
const HandleLookup kChromaticLookups[] = {
    {S, "t_texChromatic", &GameVar::_chromatic_pattern},
    {U, "f_magnetudeChromatic", &GameVar::_chromatic_magnetude},
};
const HandleLookup kScanlineLookups[] = {
    {U, "f_screenWidth", &GameVar::_scanline_width},
    {U, "f_screenHeight", &GameVar::_scanline_height},
    {S, "t_texScanline", &GameVar::_scanline_pattern},
    {U, "f_magnetude", &GameVar::_scanline_magnetude},
};
const HandleLookup kTubeLookups[] = {
    {S, "t_texMask", &GameVar::_tube_mask},
    {U, "f_magnetudeTube", &GameVar::_tube_distortion},
};

// The weights sum to zero, so three equal samples cancel out, while 1, 3, 1 gives -1 + 6 - 1 = 4.
// The other kernel is the same with its signs turned and gives -4.
constexpr double kKernelPositive[] = {-1, 2, -1};
constexpr double kKernelNegative[] = {1, -2, 1};

// The table's length N is deduced from the array argument, so the loop covers exactly the rows of
// the table passed in.
template <size_t N> void LookUpHandles(GameUnitLines& unit, int32_t shader, const HandleLookup (&lookups)[N])
{
    for (const HandleLookup& lookup : lookups)
    {
        unit.Next();
        const NameRef& function =
            lookup.kind == HandleKind::Sampler ? GameFn::shader_get_sampler_index : GameFn::shader_get_uniform;
        // Declared inside the loop, so the engine's result is held until the global has been
        // written and a new holder starts with the next row.
        HeldValue handle;
        handle.value =
            GameCode_Call(unit.self, unit.other, function, {RValue_MakeReal(shader), FilterUniformName(lookup.name)});
        GameCode_SetGlobal(*lookup.variable, handle.value);
    }
}

// Takes the handle from the global that LookUpHandles filled, so it must come after the look-up of
// that sampler.
void SetRepeat(GameUnitLines& unit, const NameRef& stage)
{
    unit.Next();
    RValue* handle = GameCode_GlobalCell(stage);
    // A global that has no cell yet is passed on as undefined instead of being read through a null
    // pointer.
    GameCode_CallVoid(unit.self, unit.other, GameFn::gpu_set_texrepeat_ext,
                      {handle != nullptr ? *handle : RValue_MakeUndefined(), RValue_MakeBool(true)});
}

// Writes the values one element at a time, each on its own script line; the positive kernel
// becomes [0] = -1, [1] = 2, [2] = -1.
template <size_t N> void BuildKernel(GameUnitLines& unit, const NameRef& variable, const double (&values)[N])
{
    for (size_t i = 0; i < N; ++i)
    {
        unit.Next();
        GameCode_SetGlobalElement(variable, static_cast<int32_t>(i), RValue_MakeReal(values[i]));
    }
}

// A new set-up replaces the buffers of an earlier one, and nothing else
// refers to them: free them so that cycling the presets does not leak
// surfaces.
void FreeEarlierBuffers(GameUnitLines& unit)
{
    // Before the first set-up the global has no cell or holds no array, and there is nothing to
    // free.
    RValue* buffers = GameCode_GlobalCell(GameVar::bufferSurface);
    if (buffers == nullptr || RValue_Kind(buffers) != kRValueArray)
        return;
    // An element that holds the application surface's id is passed over below, so the surface that
    // set-up resizes at its end is not freed here.
    HeldValue appSurface;
    appSurface.value = GameCode_GetBuiltin(unit.self, GameBuiltinVar::application_surface);
    const int32_t appSurfaceId = RValue_ToInt32(&appSurface.value);
    for (int32_t i = 0; i < kFilterBufferCount; ++i)
    {
        // The cell is fetched anew on each turn, so no pointer into the globals is kept across the
        // engine calls of the turn before.
        RValue* element = RValue_GetArrayElementPtr(GameCode_GlobalCell(GameVar::bufferSurface), i);
        if (element == nullptr)
            continue;
        // A copy, so the calls below do not read through a pointer into the array.
        const RValue buffer = *element;
        if (RValue_ToInt32(&buffer) == appSurfaceId)
            continue;
        // The surface may be gone already, so it is freed only if it still exists. The answer
        // comes as a real number, hence the comparison with 0.5.
        if (GameCode_CallReal(unit.self, unit.other, GameFn::surface_exists, {buffer}) > 0.5)
            GameCode_CallVoid(unit.self, unit.other, GameFn::surface_free, {buffer});
    }
}

} // namespace

void GameConst_InitFilterUniformNames()
{
    if (s_FilterUniformNamesMade)
        return;
    // Stands behind the test above, so the strings are made and the exit handler registered once
    // for as long as the flag stays set.
    s_FilterUniformNamesMade = true;
    for (size_t i = 0; i < kFilterUniformNameCount; ++i)
        RValue_InitString(&s_FilterUniformNames[i], kFilterUniformNames[i]);
    std::atexit(GameConst_FreeFilterUniformNames);
}

// Runs at exit. References obtained from FilterUniformName must not be used after it; a later
// look-up would make the strings again.
void GameConst_FreeFilterUniformNames()
{
    if (!s_FilterUniformNamesMade)
        return;
    s_FilterUniformNamesMade = false;
    for (RValue& name : s_FilterUniformNames)
        RValue_DropRef(&name);
}

// Ignores its arguments and returns undefined; the results are left in globals and in the engine's
// surfaces. Running it again is allowed, because the earlier buffers are freed before new ones are
// made.
RValue* vls_Script_scr_OLDTVFilter_Setup(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_scr_OLDTVFilter_Setup");
    *result = RValue_MakeUndefined();
    // Works on the frame of this unit, so it has to follow ZK_GAME_UNIT. The helpers get it by
    // reference and go on counting lines where the body stopped.
    GameUnitLines unit{self, other, &zkGameUnitFrame};

    unit.Next();
    GameCode_CallVoid(self, other, GameFn::application_surface_draw_enable, {RValue_MakeBool(false)});
    unit.Next();
    GameCode_SetGlobalReal(GameVar::_oldtv_timer, 0);
    unit.Next();
    // The window's size is read once here. The buffers and the application surface take their size
    // from these globals, so a 1280 by 720 window gives all of them 1280 by 720.
    GameCode_SetGlobalReal(GameVar::surface_width, GameCode_CallReal(self, other, GameFn::window_get_width, {}));
    unit.Next();
    GameCode_SetGlobalReal(GameVar::surface_height, GameCode_CallReal(self, other, GameFn::window_get_height, {}));

    unit.Next();
    // Must come before the loop below, which overwrites the old ids; after that the earlier
    // surfaces could no longer be found.
    FreeEarlierBuffers(unit);
    for (int32_t i = 0; i < kFilterBufferCount; ++i)
    {
        unit.Next();
        const double width = GameCode_GlobalReal(GameVar::surface_width);
        const double height = GameCode_GlobalReal(GameVar::surface_height);
        const double surface =
            GameCode_CallReal(self, other, GameFn::surface_create, {RValue_MakeReal(width), RValue_MakeReal(height)});
        GameCode_SetGlobalElement(GameVar::bufferSurface, i, RValue_MakeReal(surface));
    }

    LookUpHandles(unit, kFilterShaderNoise, kNoiseLookups);
    SetRepeat(unit, GameVar::_noise_pattern);
    SetRepeat(unit, GameVar::_static_pattern);
    SetRepeat(unit, GameVar::_dirt_pattern);

    LookUpHandles(unit, kFilterShaderComposite, kCompositeLookups);
    unit.Next();
    GameCode_SetGlobalBool(GameVar::_composite_kernel_flag, false);
    BuildKernel(unit, GameVar::_composite_kernel_positive, kKernelPositive);
    BuildKernel(unit, GameVar::_composite_kernel_negative, kKernelNegative);

    LookUpHandles(unit, kFilterShaderBleeding, kBleedingLookups);
    LookUpHandles(unit, kFilterShaderTelevision, kTelevisionLookups);
    LookUpHandles(unit, kFilterShaderChromatic, kChromaticLookups);
    SetRepeat(unit, GameVar::_chromatic_pattern);
    LookUpHandles(unit, kFilterShaderScanline, kScanlineLookups);
    SetRepeat(unit, GameVar::_scanline_pattern);
    LookUpHandles(unit, kFilterShaderTube, kTubeLookups);

    unit.Next();
    // Brings the application surface to the same size as the buffers; the holder keeps its value
    // for the length of the call.
    HeldValue appSurface;
    appSurface.value = GameCode_GetBuiltin(self, GameBuiltinVar::application_surface);
    GameCode_CallVoid(self, other, GameFn::surface_resize,
                      {appSurface.value, RValue_MakeReal(GameCode_GlobalReal(GameVar::surface_width)),
                       RValue_MakeReal(GameCode_GlobalReal(GameVar::surface_height))});
    return result;
}

RValue* vls_GlobalScript_scr_OLDTVFilter_Setup(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_GlobalScript_scr_OLDTVFilter_Setup");
    ZK_GAME_LINE(1);
    GameCode_BindGlobalMethod(GameVar::scr_OLDTVFilter_Setup, &vls_Script_scr_OLDTVFilter_Setup, nullptr);
    *result = RValue_MakeUndefined();
    return result;
}
