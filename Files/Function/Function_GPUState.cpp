// GPU state setters and getters: blend, depth, cull, alpha test, colour mask
// and fog, and the per-stage sampler states. They only request or read the
// render state's values; the render state brings them to GL.
//
// The plain setters and getters are rows of tables below; each row gets its
// own handler through a template over the row's index.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_GPUInternal.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/RenderState.h"

namespace
{

// Each setter stores this before it checks its arguments and never replaces it, so a script gets
// -1 whether the state was written, the value was refused or an error was raised.
constexpr double kSetterResult = -1.0;
constexpr double kGetterResult = 0.0;
// The preset of the blend factor getters, the mip getters and the anisotropy getters. It stays in
// the result when such a getter stops early, and for gpu_get_blendmode also when no preset
// matches.
constexpr double kNoModeResult = -1.0;
constexpr int kSingleArg = 1;
constexpr int kStageArgCount = 2;
constexpr int kArgStage = 0;
constexpr int kArgStageValue = 1;
constexpr uint32_t kFogColourAlpha = 0xFF000000u;
// Keeps the low 24 bits of a script colour. The top byte is then filled from kFogColourAlpha, so
// whatever the script put there has no effect on the stored fog colour.
constexpr uint32_t kColourRGBMask = 0x00FFFFFFu;
// The accepted range includes both ends. The refusal message in ReadSamplerValue spells out 1 and
// 16 as text, so changing either limit means changing that string too.
constexpr int32_t kAnisoMin = 1;
constexpr int32_t kAnisoMax = 16;
constexpr int kBlendPairValues = 2;
constexpr int kBlendSepValues = 4;
constexpr int kColourMaskChannels = 4;
constexpr int kFogValues = 4;

// Stage numbers come straight from script arguments as signed integers, so negatives have to be
// ruled out as well as numbers past the end. Callers drop the request quietly on false; no runtime
// error is raised for a bad stage.
bool ValidStage(int32_t stage)
{
    return stage >= 0 && stage < kSamplerStageCount;
}

// ---- Plain render-state setters --------------------------------------------------------

enum class StateValue
{
    Int,
    Bool,
};

// One plain setter: which state it writes, how its single argument is converted, and the error
// text for a wrong argument count. The text is passed to RaiseRuntimeError through "%s", so a
// percent sign in it would be printed as it stands.
struct StateSetter
{
    int id;
    StateValue kind;
    const char* countError;
};

// A row's position is its identity: F_SetState<3> is the fourth row, the depth write setter.
// kStateRows below refers to these positions by number, so inserting or reordering rows here means
// renumbering there.
constexpr StateSetter kStateSetters[] = {
    {kRSBlendEnable, StateValue::Int, "gpu_set_blendenable() - wrong number of parameters (takes a single parameter)"},
    {kRSZTestEnable, StateValue::Int, "gpu_set_ztestenable() - wrong number of parameters (takes a single parameter)"},
    {kRSZFunc, StateValue::Int, "gpu_set_zfunc() - should be passed a single parameter"},
    {kRSZWriteEnable, StateValue::Bool,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single parameter)"},
    {kRSCullMode, StateValue::Int, "gpu_set_cullmode() - should be passed a single parameter"},
    {kRSAlphaTestEnable, StateValue::Bool,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single parameter)"},
    {kRSAlphaRef, StateValue::Int,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
};

// One instance is made per row of kStateSetters, which gives every row its own plain function
// pointer to put in kStateRows. The row index is fixed at compile time, so no lookup by name
// happens during the call.
template <int I> void F_SetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const StateSetter& setter = kStateSetters[I];
    // The result is set before the argument check so that it already holds a defined value if the
    // function leaves through the error path.
    Gpu_SetReal(result, kSetterResult);
    if (argc != kSingleArg)
    {
        RaiseRuntimeError("%s", setter.countError);
        return;
    }
    // Bool rows normalise to exactly 1 or 0. Int rows keep the integer's bits, so 2 is passed on
    // as 2 and -1 as 0xFFFFFFFF; that is why the blend and depth test getters reduce their value
    // to 1 or 0 when reading.
    const uint32_t value = setter.kind == StateValue::Bool ? (ZkGB(args, 0) ? 1u : 0u) : uint32_t(ZkGI32(args, 0));
    RenderState_Set(setter.id, value);
}

// ---- Sampler setters ------------------------------------------------------------------------

enum class SamplerValue
{
    LinearFilter, // bool: 1 linear, 0 point
    Repeat,       // bool: 0 repeat, 1 clamp
    Int,
    Float,
    Aniso, // int in kAnisoMin..kAnisoMax, else refused with a console line
};

// One sampler setter. The same converted value goes to the first idCount entries of ids, which
// lets one call set both the magnify and minify filter, or both the U and V address mode.
struct SamplerSetter
{
    // When a row names a single state, the second entry is zero-filled by the initialiser. It is
    // not a state to write, and idCount is what keeps the loop in SetSamplerOnStage away from it.
    int ids[2];
    int idCount;
    SamplerValue kind;
    bool oneStage; // (stage, value) rather than (value) for every stage
    const char* countError;
};

// Rows come in pairs: an even index writes every stage and the odd index after it takes a stage
// first. For example F_SetSampler<6> sets the mip bias on all stages and F_SetSampler<7> sets it
// on one. The numbers in kStateRows depend on this order.
constexpr SamplerSetter kSamplerSetters[] = {
    {{kSSMagFilter, kSSMinFilter}, 2, SamplerValue::LinearFilter, false,
     "gpu_set_texfilter() - should be passed a single parameter"},
    {{kSSMagFilter, kSSMinFilter}, 2, SamplerValue::LinearFilter, true,
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {{kSSAddressU, kSSAddressV}, 2, SamplerValue::Repeat, false,
     "gpu_set_texrepeat() - should be passed a single parameter"},
    {{kSSAddressU, kSSAddressV}, 2, SamplerValue::Repeat, true,
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {{kSSMipFilter}, 1, SamplerValue::Int, false, "gpu_set_texmipfilter() - should be passed a single parameter"},
    {{kSSMipFilter}, 1, SamplerValue::Int, true,
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {{kSSMipBias}, 1, SamplerValue::Float, false, "gpu_set_texmipbias() - should be passed a single parameter"},
    {{kSSMipBias}, 1, SamplerValue::Float, true,
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {{kSSMinMip}, 1, SamplerValue::Float, false, "gpu_set_texminmip() - should be passed a single parameter"},
    {{kSSMinMip}, 1, SamplerValue::Float, true,
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {{kSSMaxMip}, 1, SamplerValue::Float, false, "gpu_set_texmaxmip() - should be passed a single parameter"},
    {{kSSMaxMip}, 1, SamplerValue::Float, true,
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {{kSSMaxAniso}, 1, SamplerValue::Aniso, false, "gpu_set_texmaxaniso() - should be passed a single parameter"},
    {{kSSMaxAniso}, 1, SamplerValue::Aniso, true,
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {{kSSMipEnable}, 1, SamplerValue::Int, false, "gpu_set_texmipenable() - should be passed a single parameter"},
    {{kSSMipEnable}, 1, SamplerValue::Int, true,
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// The sampler value of argument `index`; false when it is refused.
bool ReadSamplerValue(SamplerValue kind, const RValue* args, int index, uint32_t* out)
{
    // Every kind ends up as a uint32_t, because that is the form in which all sampler states are
    // stored. Only the anisotropy case can refuse a value, and it then leaves *out untouched, so
    // callers must test the return value before using it.
    switch (kind)
    {
    case SamplerValue::LinearFilter:
        *out = ZkGB(args, index) ? kFilterLinear : kFilterPoint;
        return true;
    // The script passes a yes or no, but an address mode constant is what gets stored. The
    // matching getter therefore compares the stored value with kAddressRepeat instead of returning
    // it directly.
    case SamplerValue::Repeat:
        *out = ZkGB(args, index) ? kAddressRepeat : kAddressClamp;
        return true;
    case SamplerValue::Int:
        *out = uint32_t(ZkGI32(args, index));
        return true;
    // The float travels as its bit pattern and the getter turns it back with
    // RenderState_BitsFloat. A numeric cast to uint32_t would lose the fraction, making a bias of
    // 0.5 into 0.
    case SamplerValue::Float:
        *out = RenderState_FloatBits(ZkGF(args, index));
        return true;
    case SamplerValue::Aniso:
    {
        const int32_t value = ZkGI32(args, index);
        // The check runs on the signed value, before the cast, so -1 is refused here rather than
        // turning into a huge unsigned number. 0 and 17 are refused too, while 1 and 16 pass.
        if (value < kAnisoMin || value > kAnisoMax)
        {
            g_pConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
            return false;
        }
        *out = uint32_t(value);
        return true;
    }
    }
    // Reached only if kind holds none of the listed enumerators; the value then counts as refused
    // and nothing is stored.
    return false;
}

// Does not check the stage itself. F_SetSampler either loops over the valid range or calls
// ValidStage first, and a new caller has to do the same.
void SetSamplerOnStage(const SamplerSetter& setter, int stage, uint32_t value)
{
    for (int i = 0; i < setter.idCount; ++i)
        RenderState_SetSampler(stage, setter.ids[i], value);
}

// Handles both argument shapes of a sampler setter, chosen by the row's oneStage flag: (value)
// goes to every stage, (stage, value) to one. The value is read once and then written as many
// times as needed.
template <int I> void F_SetSampler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const SamplerSetter& setter = kSamplerSetters[I];
    Gpu_SetReal(result, kSetterResult);
    if (argc != (setter.oneStage ? kStageArgCount : kSingleArg))
    {
        RaiseRuntimeError("%s", setter.countError);
        return;
    }
    uint32_t value = 0;
    if (!setter.oneStage)
    {
        // The value is converted and checked ahead of the loop, so a refused anisotropy prints one
        // console line and leaves all stages as they were, instead of repeating the message for
        // each stage.
        if (!ReadSamplerValue(setter.kind, args, 0, &value))
            return;
        for (int stage = 0; stage < kSamplerStageCount; ++stage)
            SetSamplerOnStage(setter, stage, value);
        return;
    }
    const int32_t stage = ZkGI32(args, kArgStage);
    // The value is read before the stage is tested. An anisotropy outside the range therefore
    // prints its console line even when the stage is invalid as well, whereas a good value with a
    // bad stage is dropped without a message.
    if (!ReadSamplerValue(setter.kind, args, kArgStageValue, &value) || !ValidStage(stage))
        return;
    SetSamplerOnStage(setter, stage, value);
}

// ---- Blend modes, colour mask and fog ------------------------------------------------------

// The preset modes' factors; any mode outside the table is mode 0.
struct BlendPreset
{
    uint32_t source;
    uint32_t destination;
};
// The index in this table is the mode number that gpu_get_blendmode returns, so the order of the
// rows is visible to scripts. F_GetBlendMode searches it from the front and the first match wins.
constexpr BlendPreset kBlendPresets[] = {
    {kBlendSrcAlpha, kBlendInvSrcAlpha},
    {kBlendSrcAlpha, kBlendOne},
    {kBlendSrcAlpha, kBlendInvSrcColour},
    {kBlendZero, kBlendInvSrcColour},
};
constexpr int kBlendPresetCount = sizeof(kBlendPresets) / sizeof(kBlendPresets[0]);

void F_SetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Gpu_SetReal(result, kSetterResult);
    if (argc != kSingleArg)
    {
        RaiseRuntimeError("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    RenderState_SetBlendMode(ZkGI32(args, 0));
    // A preset has one pair of factors for colour and alpha alike, so separate alpha blending left
    // on by an earlier gpu_set_blendmode_ext_sepalpha has to be switched off here.
    RenderState_Set(kRSSepAlphaEnable, 0);
}

// Where the values of a built-in that takes either its values or one array of
// them come from; null after the runtime error when neither form fits.
struct ValueForm
{
    int count;      // values as separate arguments
    bool atLeast;   // an array may hold more than `count`
    const char* countError;
    const char* arrayError;
};

// Lets the callers read values[0] to values[count - 1] without caring which form the script used.
// Nothing is copied: the pointer returned is either args itself or the array's own element
// storage, so it must be used while that array is still alive and unchanged.
const RValue* ValuesOf(const ValueForm& form, int argc, const RValue* args)
{
    if (argc == kSingleArg)
    {
        // args[0] may be looked at only because argc is known to be 1 here. When it is no array,
        // control falls through to the count check, and since every form below wants two or four
        // values, a lone number ends in countError.
        RefDynamicArrayOfRValue* array = RValue_GetArray(&args[0]);
        if (array != nullptr)
        {
            const int32_t length = Array_Length(array);
            // With atLeast, extra elements are accepted and simply not read: a three-element array
            // works for gpu_set_blendmode_ext, using the first two. The other forms need an exact
            // length, so five elements for the colour mask raise arrayError.
            const bool fits = form.atLeast ? length >= form.count : length == form.count;
            // The storage pointer is tested along with the length, so callers never receive a null
            // elements pointer that they could not tell apart from an error already raised.
            if (array->elements == nullptr || !fits)
            {
                RaiseRuntimeError("%s", form.arrayError);
                return nullptr;
            }
            return array->elements;
        }
    }
    if (argc != form.count)
    {
        RaiseRuntimeError("%s", form.countError);
        return nullptr;
    }
    return args;
}

constexpr ValueForm kBlendExtForm = {kBlendPairValues, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                                     "gpu_set_blendmode_ext() - invalid array (must be 2 values)"};
constexpr ValueForm kBlendSepForm = {kBlendSepValues, false,
                                     "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                                     "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"};
constexpr ValueForm kColourMaskForm = {kColourMaskChannels, false,
                                       "gpu_set_colourwriteenable() - should be passed four parameters",
                                       "gpu_set_colourwriteenable() - invalid array (must be 4 values)"};
constexpr ValueForm kFogForm = {kFogValues, false,
                                "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                                "gpu_set_fog() - invalid array (must be 4 values)"};

void F_SetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Gpu_SetReal(result, kSetterResult);
    const RValue* values = ValuesOf(kBlendExtForm, argc, args);
    if (values == nullptr)
        return;
    const uint32_t source = uint32_t(ZkGI32(values, 0));
    const uint32_t destination = uint32_t(ZkGI32(values, 1));
    RenderState_SetBlendFactors(source, destination);
    // Clears the flag that F_SetBlendModeExtSepAlpha sets, so that the factor pair given here is
    // not combined with separate alpha blending from an earlier call.
    RenderState_Set(kRSSepAlphaEnable, 0);
}

void F_SetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Gpu_SetReal(result, kSetterResult);
    const RValue* values = ValuesOf(kBlendSepForm, argc, args);
    if (values == nullptr)
        return;
    // The order matches the script's argument order: colour source, colour destination, alpha
    // source, alpha destination. F_GetBlendModeExtSepAlpha lists the same order, so its array can
    // be passed straight back to this setter.
    constexpr int kIds[kBlendSepValues] = {kRSSrcBlend, kRSDestBlend, kRSSrcBlendAlpha, kRSDestBlendAlpha};
    uint32_t factors[kBlendSepValues];
    // All four values are converted before the first one is stored, which keeps reading the
    // script's values apart from changing the render state.
    for (int i = 0; i < kBlendSepValues; ++i)
        factors[i] = uint32_t(ZkGI32(values, i));
    for (int i = 0; i < kBlendSepValues; ++i)
        RenderState_Set(kIds[i], factors[i]);
    RenderState_Set(kRSSepAlphaEnable, 1);
}

void F_SetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Gpu_SetReal(result, kSetterResult);
    const RValue* values = ValuesOf(kColourMaskForm, argc, args);
    if (values == nullptr)
        return;
    // Packs four flags into one word, with the channel number as the bit number. Any non-zero
    // integer counts as on: (1, 0, 1, 1) gives 1 | 4 | 8 = 13. F_GetColourWriteEnable unpacks the
    // bits in the same order.
    uint32_t mask = 0;
    for (int channel = 0; channel < kColourMaskChannels; ++channel)
    {
        if (ZkGI32(values, channel) != 0)
            mask |= 1u << channel;
    }
    RenderState_Set(kRSColourWriteEnable, mask);
}

void F_SetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Gpu_SetReal(result, kSetterResult);
    const RValue* values = ValuesOf(kFogForm, argc, args);
    if (values == nullptr)
        return;
    const int32_t enable = ZkGI32(values, 0);
    const uint32_t colour = ZkGU32(values, 1);
    const float start = ZkGF(values, 2);
    const float end = ZkGF(values, 3);
    // The enable value is stored as given, so 5 stays 5, and F_GetFog reduces it to 1 or 0 when
    // reading.
    RenderState_Set(kRSFogEnable, uint32_t(enable));
    // Switching fog off leaves the stored colour, start and end alone, although all four values
    // must still be supplied. gpu_get_fog therefore keeps reporting the previous colour and
    // distances.
    if (enable == 0)
        return;
    // Forces the top byte to 0xFF whatever the script passed: 0x000080FF is stored as 0xFF0080FF.
    RenderState_Set(kRSFogColour, (colour & kColourRGBMask) | kFogColourAlpha);
    RenderState_Set(kRSFogStart, RenderState_FloatBits(start));
    RenderState_Set(kRSFogEnd, RenderState_FloatBits(end));
}

// ---- Plain render-state getters --------------------------------------------------------------

struct StateGetter
{
    int id;
    bool asBool; // 1 or 0 rather than the value
    double preset;
    const char* countError;
};

// Positions are used as template arguments in kStateRows, just as with the setters, but the
// numbering differs: the alpha test is row 5 among the setters and row 9 here, because the four
// blend factors come in between.
constexpr StateGetter kStateGetters[] = {
    {kRSBlendEnable, true, kGetterResult, "gpu_get_blendenable() - shouldn't take any arguments"},
    {kRSZTestEnable, true, kGetterResult, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {kRSZFunc, false, kGetterResult, "gpu_get_zfunc() - shouldn't take any arguments"},
    {kRSZWriteEnable, true, kGetterResult, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {kRSCullMode, false, kGetterResult, "gpu_get_cullmode() - shouldn't take any arguments"},
    {kRSSrcBlend, false, kNoModeResult, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {kRSDestBlend, false, kNoModeResult, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {kRSSrcBlendAlpha, false, kNoModeResult, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {kRSDestBlendAlpha, false, kNoModeResult, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
    {kRSAlphaTestEnable, true, kGetterResult, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {kRSAlphaRef, false, kGetterResult, "gpu_get_alphatestref() - shouldn't take any arguments"},
};

// Presets the result; false after the runtime error when arguments were given.
bool NoArguments(RValue& result, double preset, int argc, const char* countError)
{
    Gpu_SetReal(result, preset);
    if (argc == 0)
        return true;
    RaiseRuntimeError("%s", countError);
    return false;
}

template <int I> void F_GetState(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    const StateGetter& getter = kStateGetters[I];
    if (!NoArguments(result, getter.preset, argc, getter.countError))
        return;
    const uint32_t value = RenderState_Get(getter.id);
    // Values that are not flags are returned as unsigned numbers, so a state holding 0xFFFFFFFF
    // reads as 4294967295 and not as -1. A double holds every uint32_t exactly.
    Gpu_SetReal(result, getter.asBool ? (value != 0 ? 1.0 : 0.0) : double(value));
}

void F_GetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, kNoModeResult, argc, "gpu_get_blendmode() - shouldn't take any arguments"))
        return;
    const uint32_t source = RenderState_Get(kRSSrcBlend);
    const uint32_t destination = RenderState_Get(kRSDestBlend);
    // A preset uses the same factors for alpha as for colour, so differing pairs cannot be a
    // preset and the -1 already in the result stands. Only the factors are compared, not
    // kRSSepAlphaEnable: four separate factors whose alpha pair repeats the colour pair can still
    // match.
    if (RenderState_Get(kRSSrcBlendAlpha) != source || RenderState_Get(kRSDestBlendAlpha) != destination)
        return;
    for (int mode = 0; mode < kBlendPresetCount; ++mode)
    {
        // Both factors must match. Source kBlendSrcAlpha alone fits rows 0, 1 and 2, and it takes
        // destination kBlendOne to settle on mode 1.
        if (kBlendPresets[mode].source == source && kBlendPresets[mode].destination == destination)
        {
            Gpu_SetReal(result, mode);
            return;
        }
    }
}

// A getter's answer: a new array of the listed states' values.
void StatesArray(RValue& result, const int* ids, int count)
{
    // Room for the longest list in use, the four separate blend factors. The count is not checked
    // against it, so a caller with more states needs a larger buffer.
    double values[kBlendSepValues];
    for (int i = 0; i < count; ++i)
        values[i] = RenderState_Get(ids[i]);
    Gpu_SetRealArray(result, values, count);
}

void F_GetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, kNoModeResult, argc, "gpu_get_blendmode_ext() - shouldn't take any arguments"))
        return;
    constexpr int kIds[] = {kRSSrcBlend, kRSDestBlend};
    StatesArray(result, kIds, kBlendPairValues);
}

void F_GetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, kNoModeResult, argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"))
        return;
    constexpr int kIds[] = {kRSSrcBlend, kRSDestBlend, kRSSrcBlendAlpha, kRSDestBlendAlpha};
    StatesArray(result, kIds, kBlendSepValues);
}

void F_GetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!NoArguments(result, kGetterResult, argc, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"))
        return;
    const uint32_t mask = RenderState_Get(kRSColourWriteEnable);
    double values[kColourMaskChannels];
    // Undoes the packing of F_SetColourWriteEnable: a mask of 13 becomes the array 1, 0, 1, 1.
    for (int channel = 0; channel < kColourMaskChannels; ++channel)
        values[channel] = (mask >> channel) & 1u;
    Gpu_SetRealArray(result, values, kColourMaskChannels);
}

// Arguments are not read.
void F_GetFog(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The array has the order that gpu_set_fog accepts: enable, colour, start, end. The colour is
    // the stored word with its top byte set, so 0x000080FF given to the setter comes back as
    // 0xFF0080FF, which is 4278223103.
    const double values[kFogValues] = {
        RenderState_Get(kRSFogEnable) != 0 ? 1.0 : 0.0,
        double(RenderState_Get(kRSFogColour)),
        RenderState_BitsFloat(RenderState_Get(kRSFogStart)),
        RenderState_BitsFloat(RenderState_Get(kRSFogEnd)),
    };
    Gpu_SetRealArray(result, values, kFogValues);
}

// ---- Sampler getters ---------------------------------------------------------------------------

enum class SamplerAnswer
{
    IsLinear, // 1 when the value is the linear filter
    IsRepeat, // 1 when the value is repeat
    Int,
    Float,
};

struct SamplerGetter
{
    // A single state answers even where the setter writes two: the magnify filter speaks for both
    // filters and the U address mode for both directions, which works because the setters here
    // give both the same value.
    int id;
    SamplerAnswer answer;
    bool oneStage; // takes the stage; without, stage 0 and no arguments
    double preset;
    const char* countError;
};

// The even and odd pairing is that of kSamplerSetters, so the same index names the same property
// in both tables. Positions are again referred to by number in kStateRows.
constexpr SamplerGetter kSamplerGetters[] = {
    {kSSMagFilter, SamplerAnswer::IsLinear, false, kGetterResult, "gpu_get_texfilter() - shouldn't take any arguments"},
    {kSSMagFilter, SamplerAnswer::IsLinear, true, kGetterResult,
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {kSSAddressU, SamplerAnswer::IsRepeat, false, kGetterResult, "gpu_get_texrepeat() - shouldn't take any arguments"},
    {kSSAddressU, SamplerAnswer::IsRepeat, true, kGetterResult,
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {kSSMipFilter, SamplerAnswer::Int, false, kNoModeResult, "gpu_get_texmipfilter() - shouldn't take any arguments"},
    {kSSMipFilter, SamplerAnswer::Int, true, kNoModeResult,
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {kSSMipBias, SamplerAnswer::Float, false, kNoModeResult, "gpu_get_texmipbias() - shouldn't take any parameters"},
    {kSSMipBias, SamplerAnswer::Float, true, kNoModeResult,
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {kSSMinMip, SamplerAnswer::Float, false, kNoModeResult, "gpu_get_texminmip() - shouldn't take any parameters"},
    {kSSMinMip, SamplerAnswer::Float, true, kNoModeResult,
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {kSSMaxMip, SamplerAnswer::Float, false, kNoModeResult, "gpu_get_texmaxmip() - shouldn't take any parameters"},
    {kSSMaxMip, SamplerAnswer::Float, true, kNoModeResult, "gpu_get_texmaxmip_ext() - should take stage index"},
    {kSSMaxAniso, SamplerAnswer::Int, false, kNoModeResult, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
    {kSSMaxAniso, SamplerAnswer::Int, true, kNoModeResult, "gpu_get_texmaxaniso_ext() - should take stage index"},
    {kSSMipEnable, SamplerAnswer::Int, false, kNoModeResult, "gpu_get_texmipenable() - shouldn't take any parameters"},
    {kSSMipEnable, SamplerAnswer::Int, true, kNoModeResult, "gpu_get_texmipenable_ext() - should take stage index"},
};

// Turns a stored word back into what a script understands, reversing ReadSamplerValue: constants
// become 1 or 0, float bits become the float, and integers pass through as unsigned.
double SamplerAnswerOf(SamplerAnswer answer, uint32_t value)
{
    switch (answer)
    {
    case SamplerAnswer::IsLinear:
        return value == kFilterLinear ? 1.0 : 0.0;
    case SamplerAnswer::IsRepeat:
        return value == kAddressRepeat ? 1.0 : 0.0;
    case SamplerAnswer::Int:
        return double(value);
    case SamplerAnswer::Float:
        return RenderState_BitsFloat(value);
    }
    return 0.0;
}

template <int I> void F_GetSampler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const SamplerGetter& getter = kSamplerGetters[I];
    Gpu_SetReal(result, getter.preset);
    if (argc != (getter.oneStage ? kSingleArg : 0))
    {
        RaiseRuntimeError("%s", getter.countError);
        return;
    }
    // A getter without a stage reads stage 0. The matching setter writes all stages, so this
    // agrees with it until a one-stage setter gives another stage a different value; such a change
    // to a later stage does not show here.
    const int32_t stage = getter.oneStage ? ZkGI32(args, kArgStage) : 0;
    // An out-of-range stage returns the row's preset without an error: stage -1 gives 0 for the
    // filter and repeat getters and -1 for the mip ones. For the mip bias, -1 can equally be a
    // real value.
    if (!ValidStage(stage))
        return;
    Gpu_SetReal(result, SamplerAnswerOf(getter.answer, RenderState_GetSampler(stage, getter.id)));
}

// These checks catch a row added or removed without a look at kStateRows. They compare counts
// only, so swapping two rows still compiles and silently ties script names to the wrong states.
static_assert(sizeof(kStateSetters) / sizeof(kStateSetters[0]) == 7, "the rows below name every setter");
static_assert(sizeof(kSamplerSetters) / sizeof(kSamplerSetters[0]) == 16, "the rows below name every setter");
static_assert(sizeof(kStateGetters) / sizeof(kStateGetters[0]) == 11, "the rows below name every getter");
static_assert(sizeof(kSamplerGetters) / sizeof(kSamplerGetters[0]) == 16, "the rows below name every getter");

// Connects script names to handlers. Several names share a handler, such as the texfilter and
// tex_filter spellings and the two spellings of colour. kBuiltinAnyArgCount marks the setters that
// take either separate values or one array; their count varies, so ValuesOf does the checking.
constexpr BuiltinRow kStateRows[] = {
    // Setters
    {"gpu_set_blendenable", F_SetState<0>, 1},
    {"gpu_set_ztestenable", F_SetState<1>, 1},
    {"gpu_set_zfunc", F_SetState<2>, 1},
    {"gpu_set_zwriteenable", F_SetState<3>, 1},
    {"gpu_set_cullmode", F_SetState<4>, 1},
    {"gpu_set_blendmode", F_SetBlendMode, 1},
    {"gpu_set_blendmode_ext", F_SetBlendModeExt, kBuiltinAnyArgCount},
    {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, kBuiltinAnyArgCount},
    {"gpu_set_colourwriteenable", F_SetColourWriteEnable, kBuiltinAnyArgCount},
    {"gpu_set_colorwriteenable", F_SetColourWriteEnable, kBuiltinAnyArgCount},
    {"gpu_set_alphatestenable", F_SetState<5>, 1},
    {"gpu_set_alphatestref", F_SetState<6>, 1},
    {"gpu_set_fog", F_SetFog, kBuiltinAnyArgCount},
    {"gpu_set_texfilter", F_SetSampler<0>, 1},
    {"gpu_set_tex_filter", F_SetSampler<0>, 1},
    {"gpu_set_texfilter_ext", F_SetSampler<1>, 2},
    {"gpu_set_tex_filter_ext", F_SetSampler<1>, 2},
    {"gpu_set_texrepeat", F_SetSampler<2>, 1},
    {"gpu_set_tex_repeat", F_SetSampler<2>, 1},
    {"gpu_set_texrepeat_ext", F_SetSampler<3>, 2},
    {"gpu_set_tex_repeat_ext", F_SetSampler<3>, 2},
    {"gpu_set_tex_mip_filter", F_SetSampler<4>, 1},
    {"gpu_set_tex_mip_filter_ext", F_SetSampler<5>, 2},
    {"gpu_set_tex_mip_bias", F_SetSampler<6>, 1},
    {"gpu_set_tex_mip_bias_ext", F_SetSampler<7>, 2},
    {"gpu_set_tex_min_mip", F_SetSampler<8>, 1},
    {"gpu_set_tex_min_mip_ext", F_SetSampler<9>, 2},
    {"gpu_set_tex_max_mip", F_SetSampler<10>, 1},
    {"gpu_set_tex_max_mip_ext", F_SetSampler<11>, 2},
    {"gpu_set_tex_max_aniso", F_SetSampler<12>, 1},
    {"gpu_set_tex_max_aniso_ext", F_SetSampler<13>, 2},
    {"gpu_set_tex_mip_enable", F_SetSampler<14>, 1},
    {"gpu_set_tex_mip_enable_ext", F_SetSampler<15>, 2},
    // Getters
    {"gpu_get_blendenable", F_GetState<0>, 0},
    {"gpu_get_ztestenable", F_GetState<1>, 0},
    {"gpu_get_zfunc", F_GetState<2>, 0},
    {"gpu_get_zwriteenable", F_GetState<3>, 0},
    {"gpu_get_cullmode", F_GetState<4>, 0},
    {"gpu_get_blendmode", F_GetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GetState<5>, 0},
    {"gpu_get_blendmode_dest", F_GetState<6>, 0},
    {"gpu_get_blendmode_srcalpha", F_GetState<7>, 0},
    {"gpu_get_blendmode_destalpha", F_GetState<8>, 0},
    {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_alphatestenable", F_GetState<9>, 0},
    {"gpu_get_alphatestref", F_GetState<10>, 0},
    {"gpu_get_fog", F_GetFog, 0},
    {"gpu_get_texfilter", F_GetSampler<0>, 0},
    {"gpu_get_tex_filter", F_GetSampler<0>, 0},
    {"gpu_get_texfilter_ext", F_GetSampler<1>, 1},
    {"gpu_get_tex_filter_ext", F_GetSampler<1>, 1},
    {"gpu_get_texrepeat", F_GetSampler<2>, 0},
    {"gpu_get_tex_repeat", F_GetSampler<2>, 0},
    {"gpu_get_texrepeat_ext", F_GetSampler<3>, 1},
    {"gpu_get_tex_repeat_ext", F_GetSampler<3>, 1},
    {"gpu_get_tex_mip_filter", F_GetSampler<4>, 0},
    {"gpu_get_tex_mip_filter_ext", F_GetSampler<5>, 1},
    {"gpu_get_tex_mip_bias", F_GetSampler<6>, 0},
    {"gpu_get_tex_mip_bias_ext", F_GetSampler<7>, 1},
    {"gpu_get_tex_min_mip", F_GetSampler<8>, 0},
    {"gpu_get_tex_min_mip_ext", F_GetSampler<9>, 1},
    {"gpu_get_tex_max_mip", F_GetSampler<10>, 0},
    {"gpu_get_tex_max_mip_ext", F_GetSampler<11>, 1},
    {"gpu_get_tex_max_aniso", F_GetSampler<12>, 1},
    {"gpu_get_tex_max_aniso_ext", F_GetSampler<13>, 2},
    {"gpu_get_tex_mip_enable", F_GetSampler<14>, 0},
    {"gpu_get_tex_mip_enable_ext", F_GetSampler<15>, 1},
};

} // namespace

// The only function here outside the unnamed namespace, and so the way other code reaches these
// handlers. The table has static storage, so its rows stay in place for the whole run of the
// program.
GpuRows GpuStateSetterGetterRows()
{
    return kStateRows;
}
