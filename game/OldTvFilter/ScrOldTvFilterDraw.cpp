// scr_OLDTVFilter_Draw: runs the enabled passes through the filter shaders
// (ping-pong between two window-sized buffers) from the application surface
// to the GUI layer; and the global body.
//
// While the application surface has the window's size every draw of the
// chain is one texel to one pixel: the first pass reads the application
// surface itself and the last draws straight over the GUI layer, so the
// chain costs one full-window draw per pass and no copies. Otherwise the
// application surface is first stretched into a buffer and the result
// stretched over the GUI layer. The passes write opaque pixels into the
// buffers, which hold nothing else, so they draw unblended; the draw onto the
// GUI layer blends as the game has it set, except where blending cannot
// change a pixel: a pass's shader writes the draw alpha, so at full alpha in
// the normal blend mode its pixels replace the GUI layer's unblended.
//
// Every pass reads a window-sized source into a window-sized target, so a
// pixel's own texture coordinate falls on its texel's centre, where linear
// filtering gives that texel alone. Passes that read their source only there
// (noise, scanline) point-sample it, which costs less and gives the same
// pixels; the others sample between texels and keep the filter's linear
// filtering.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValueCompare.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/OldTvFilter/OldTvFilterParams.h"

namespace
{

// The timer advances by this many units a second; each tick uses one unit.
constexpr double kTicksPerSecond = 15.0;
constexpr double kTickUnit = 1.0;
constexpr double kNoiseOffsetLow = 0.0;
constexpr double kNoiseOffsetHigh = 10.0;
constexpr double kSecondPassScale = 0.5;
// Picture controls: contrast remap constant (kept in numerator and
// denominator, as the filter has always uploaded it).
constexpr double kContrastScale = 1.016;
// gpu_get_blendmode's answer for the normal mode (source alpha, inverse
// source alpha, for colour and alpha alike); the full draw alpha.
constexpr double kBlendModeNormal = 0.0;
constexpr double kFullAlpha = 1.0;
// The shaders' vl_BaseTexture, the pass's source, is always on stage 0.
constexpr double kSourceStage = 0.0;

struct Frame
{
    CInstance* self;
    CInstance* other;
    StackTraceScope* trace;
    int32_t line = 0;
    double windowWidth = 0;
    double windowHeight = 0;
    double surfaceWidth = 0;
    double surfaceHeight = 0;
    double lineRatio = 0;
    int32_t current = 0;  // the buffer the next pass draws into
    double source = -1;   // the surface the next pass reads
    bool blending = true; // as the game had it: the draw onto the GUI layer
    bool lastPassBlends = true;

    void Next() { trace->SetLine(++line); }
};

RValue Real(double value)
{
    return RValue_MakeReal(value);
}

int32_t BufferId(int32_t index)
{
    const RValue* element = GameCode_GlobalElement(GameVar::bufferSurface, index);
    return element != nullptr ? RValue_ToInt32(element) : -1;
}

RValue BufferValue(int32_t index)
{
    const RValue* element = GameCode_GlobalElement(GameVar::bufferSurface, index);
    return element != nullptr ? *element : Real(-1);
}

RValue GlobalValue(const NameRef& variable)
{
    const RValue* cell = GameCode_GlobalCell(variable);
    return cell != nullptr ? *cell : RValue_MakeUndefined();
}

// Script comparison against a number, with the engine's epsilon.
int32_t CompareGlobal(const NameRef& variable, double number)
{
    const RValue value = GlobalValue(variable);
    const RValue other = Real(number);
    return RValue_Compare(&value, &other, true, Math_Epsilon);
}

void Uniform(const NameRef& handle, double value)
{
    GameCode_ShaderSetUniformF(GlobalValue(handle), value);
}

void Texture(Frame& frame, const NameRef& stage, const NameRef& texture)
{
    GameCode_CallVoid(frame.self, frame.other, GameFn::texture_set_stage, {GlobalValue(stage), GlobalValue(texture)});
}

void Repeat(Frame& frame, const NameRef& stage)
{
    GameCode_CallVoid(frame.self, frame.other, GameFn::gpu_set_texrepeat_ext,
                      {GlobalValue(stage), RValue_MakeBool(true)});
}

double Squared(const NameRef& variable)
{
    const double value = GameCode_GlobalReal(variable);
    return value * value;
}

// ---- The passes --------------------------------------------------------------------------------

void NoiseBefore(Frame& frame)
{
    Repeat(frame, GameVar::_noise_pattern);
    Repeat(frame, GameVar::_static_pattern);
    Repeat(frame, GameVar::_dirt_pattern);
}

void NoiseUploads(Frame& frame)
{
    Texture(frame, GameVar::_noise_pattern, GameVar::noise_pattern);
    Uniform(GameVar::_noise_magnetude, GameCode_GlobalReal(GameVar::noise_magnetude));
    Uniform(GameVar::_noise_offset, GameCode_GlobalReal(GameVar::noise_offset));
    Texture(frame, GameVar::_static_pattern, GameVar::static_pattern);
    Uniform(GameVar::_static_magnetude, Squared(GameVar::static_magnetude));
    Uniform(GameVar::_static_offset, GameCode_GlobalReal(GameVar::static_offset));
    Texture(frame, GameVar::_dirt_pattern, GameVar::dirt_pattern);
    Uniform(GameVar::_dirt_magnetude, Squared(GameVar::dirt_magnetude));
}

void CompositeUploads(Frame& frame, double texelScale)
{
    Uniform(GameVar::_composite_width, texelScale / (frame.windowWidth * frame.lineRatio));
    Uniform(GameVar::_composite_height, texelScale / (frame.windowHeight * frame.lineRatio));
    Uniform(GameVar::_composite_distortion, GameCode_GlobalReal(GameVar::composite_distortion));
    Uniform(GameVar::_composite_artifact, GameCode_GlobalReal(GameVar::composite_artifact));
    Uniform(GameVar::_composite_fringing, GameCode_GlobalReal(GameVar::composite_fringing));
    const NameRef& kernel = GameCode_GlobalTrue(GameVar::_composite_kernel_flag) ? GameVar::_composite_kernel_positive
                                                                                 : GameVar::_composite_kernel_negative;
    GameCode_CallVoid(frame.self, frame.other, GameFn::shader_set_uniform_f_array,
                      {GlobalValue(GameVar::_composite_kernel), GlobalValue(kernel)});
}

void CompositeFirstUploads(Frame& frame)
{
    CompositeUploads(frame, 1.0);
}

void CompositeSecondUploads(Frame& frame)
{
    CompositeUploads(frame, kSecondPassScale);
}

void BleedingUploads(Frame& frame)
{
    Uniform(GameVar::_bleeding_width, 1.0 / (frame.windowWidth * frame.lineRatio));
    Uniform(GameVar::_bleeding_height, 1.0 / (frame.windowHeight * frame.lineRatio));
    Uniform(GameVar::_bleeding_bleeding, GameCode_GlobalReal(GameVar::composite_bleeding));
}

void TelevisionUploads(Frame& frame)
{
    const double contrast = GameCode_GlobalReal(GameVar::television_contrast);
    const double saturation = GameCode_GlobalReal(GameVar::television_saturation);
    Uniform(GameVar::_television_width, 1.0 / (frame.windowWidth * frame.lineRatio));
    Uniform(GameVar::_television_brightness, GameCode_GlobalReal(GameVar::television_brightness));
    Uniform(GameVar::_television_contrast,
            (kContrastScale * (contrast + 1.0)) / (kContrastScale * (kContrastScale - contrast)));
    Uniform(GameVar::_television_saturation, -(2.0 * saturation - 1.0));
    Uniform(GameVar::_television_sharpness, GameCode_GlobalReal(GameVar::television_sharpness));
}

void ChromaticBefore(Frame& frame)
{
    Repeat(frame, GameVar::_chromatic_pattern);
}

void ChromaticUploads(Frame& frame)
{
    Texture(frame, GameVar::_chromatic_pattern, GameVar::chromatic_pattern);
    Uniform(GameVar::_chromatic_magnetude, Squared(GameVar::chromatic_magnetude));
}

void ScanlineBefore(Frame& frame)
{
    Repeat(frame, GameVar::_scanline_pattern);
}

void ScanlineUploads(Frame& frame)
{
    const double count = GameCode_GlobalReal(GameVar::scanline_count);
    Uniform(GameVar::_scanline_width, frame.windowWidth * (count / frame.windowHeight));
    Uniform(GameVar::_scanline_height, count);
    Texture(frame, GameVar::_scanline_pattern, GameVar::scanline_pattern);
    Uniform(GameVar::_scanline_magnetude, 1.0 - GameCode_GlobalReal(GameVar::scanline_magnetude));
}

void TubeUploads(Frame& frame)
{
    Texture(frame, GameVar::_tube_mask, GameVar::tube_mask);
    Uniform(GameVar::_tube_distortion, GameCode_GlobalReal(GameVar::tube_distortion));
}

bool CompositeOn()
{
    return GameCode_GlobalTrue(GameVar::composite_enabled);
}

bool NoiseOn()
{
    return GameCode_GlobalTrue(GameVar::noise_enabled);
}

bool CompositeSecondOn()
{
    return CompositeOn() && GameCode_GlobalTrue(GameVar::composite_secondpass_enabled);
}

bool BleedingOn()
{
    return CompositeOn() && CompareGlobal(GameVar::composite_bleeding, 0.0) != 0;
}

bool TelevisionOn()
{
    return GameCode_GlobalTrue(GameVar::television_enabled);
}

bool ChromaticOn()
{
    return GameCode_GlobalTrue(GameVar::chromatic_enabled);
}

bool ScanlineOn()
{
    return GameCode_GlobalTrue(GameVar::scanline_enabled);
}

bool TubeOn()
{
    return GameCode_GlobalTrue(GameVar::tube_enabled);
}

enum class SourceReads
{
    kOwnTexel,     // only at the pixel's own texture coordinate: point-sampled
    kBetweenTexels // anywhere: linearly filtered
};

struct Pass
{
    bool (*enabled)();
    int32_t shader;
    void (*before)(Frame& frame); // before the target is set, or null
    void (*uploads)(Frame& frame);
    SourceReads reads;
};

// In the order they run.
const Pass kPasses[] = {
    {&NoiseOn, kFilterShaderNoise, &NoiseBefore, &NoiseUploads, SourceReads::kOwnTexel},
    {&CompositeOn, kFilterShaderComposite, nullptr, &CompositeFirstUploads, SourceReads::kBetweenTexels},
    {&CompositeSecondOn, kFilterShaderComposite, nullptr, &CompositeSecondUploads, SourceReads::kBetweenTexels},
    {&BleedingOn, kFilterShaderBleeding, nullptr, &BleedingUploads, SourceReads::kBetweenTexels},
    {&TelevisionOn, kFilterShaderTelevision, nullptr, &TelevisionUploads, SourceReads::kBetweenTexels},
    {&ChromaticOn, kFilterShaderChromatic, &ChromaticBefore, &ChromaticUploads, SourceReads::kBetweenTexels},
    {&ScanlineOn, kFilterShaderScanline, &ScanlineBefore, &ScanlineUploads, SourceReads::kOwnTexel},
    {&TubeOn, kFilterShaderTube, nullptr, &TubeUploads, SourceReads::kBetweenTexels},
};

constexpr int32_t kPassCount = static_cast<int32_t>(sizeof(kPasses) / sizeof(kPasses[0]));
constexpr int32_t kNoPass = -1;

void SetBlending(Frame& frame, bool enabled)
{
    GameCode_CallVoid(frame.self, frame.other, GameFn::gpu_set_blendenable, {RValue_MakeBool(enabled)});
}

// The source stretched over the GUI layer (the surface's size in GUI units).
void DrawOverGui(Frame& frame)
{
    GameCode_CallVoid(frame.self, frame.other, GameFn::draw_surface_stretched,
                      {Real(frame.source), Real(0), Real(0), Real(frame.surfaceWidth), Real(frame.surfaceHeight)});
}

void SetSourceFilter(Frame& frame, bool linear)
{
    GameCode_CallVoid(frame.self, frame.other, GameFn::gpu_set_tex_filter_ext,
                      {Real(kSourceStage), RValue_MakeBool(linear)});
}

// The pass's shader and uniforms around one draw of the source: over the GUI
// layer, or into the current target.
void DrawPass(Frame& frame, const Pass& pass, bool overGui)
{
    GameCode_ShaderSet(pass.shader);
    pass.uploads(frame);
    if (overGui)
        DrawOverGui(frame);
    else
        GameCode_CallVoid(frame.self, frame.other, GameFn::draw_surface, {Real(frame.source), Real(0), Real(0)});
    GameCode_ShaderReset();
}

// The last pass draws over the GUI layer; the others into the next buffer.
void RunPass(Frame& frame, const Pass& pass, bool enabled, bool last)
{
    frame.Next();
    if (!enabled)
        return;
    if (pass.before != nullptr)
        pass.before(frame);
    const bool pointSource = pass.reads == SourceReads::kOwnTexel;
    if (pointSource)
        SetSourceFilter(frame, false);
    if (last)
    {
        SetBlending(frame, frame.lastPassBlends);
        DrawPass(frame, pass, true);
        SetBlending(frame, frame.blending);
    }
    else
    {
        GameCode_SurfaceSetTarget(BufferId(frame.current));
        DrawPass(frame, pass, false);
        GameCode_SurfaceResetTarget();
        frame.source = BufferId(frame.current);
        frame.current = 1 - frame.current;
    }
    if (pointSource)
        SetSourceFilter(frame, true);
}

// Whether the last pass's draw over the GUI layer must blend: its pixels
// carry the draw alpha, and at full alpha the normal mode gives the source.
bool LastPassBlends(Frame& frame)
{
    if (!frame.blending)
        return false;
    const double mode = GameCode_CallReal(frame.self, frame.other, GameFn::gpu_get_blendmode, {});
    const double alpha = GameCode_CallReal(frame.self, frame.other, GameFn::draw_get_alpha, {});
    return mode != kBlendModeNormal || alpha != kFullAlpha;
}

// Which passes run this frame (read once: the passes change none of it).
struct EnabledPasses
{
    bool on[kPassCount] = {};

    EnabledPasses()
    {
        for (int32_t i = 0; i < kPassCount; ++i)
            on[i] = kPasses[i].enabled();
    }
    int32_t Last() const
    {
        for (int32_t i = kPassCount - 1; i >= 0; --i)
            if (on[i])
                return i;
        return kNoPass;
    }
};

// Buffers follow the window: recreated when lost, resized while the
// application surface's size differs from the window's.
void KeepBuffers(Frame& frame)
{
    const bool sizeDiffers = frame.surfaceWidth != frame.windowWidth || frame.surfaceHeight != frame.windowHeight;
    for (int32_t i = 0; i < kFilterBufferCount; ++i)
    {
        frame.Next();
        const RValue buffer = BufferValue(i);
        if (GameCode_CallReal(frame.self, frame.other, GameFn::surface_exists, {buffer}) > 0.5)
        {
            if (sizeDiffers)
                GameCode_CallVoid(frame.self, frame.other, GameFn::surface_resize,
                                  {buffer, Real(frame.windowWidth), Real(frame.windowHeight)});
        }
        else
        {
            const double surface = GameCode_CallReal(frame.self, frame.other, GameFn::surface_create,
                                                     {Real(frame.windowWidth), Real(frame.windowHeight)});
            GameCode_SetGlobalElement(GameVar::bufferSurface, i, Real(surface));
        }
    }
}

void Tick(Frame& frame)
{
    frame.Next();
    HeldValue roomSpeed;
    roomSpeed.value = GameCode_GetBuiltin(frame.self, GameBuiltinVar::room_speed);
    GameCode_SetGlobalReal(GameVar::_oldtv_timer, GameCode_GlobalReal(GameVar::_oldtv_timer) +
                                                      kTicksPerSecond / RValue_ToReal(&roomSpeed.value));
    frame.Next();
    if (CompareGlobal(GameVar::_oldtv_timer, kTickUnit) <= 0)
        return;
    GameCode_SetGlobalReal(GameVar::_oldtv_timer, GameCode_GlobalReal(GameVar::_oldtv_timer) - kTickUnit);
    frame.Next();
    GameCode_SetGlobalReal(GameVar::noise_offset, GameCode_RandomRange(kNoiseOffsetLow, kNoiseOffsetHigh));
    frame.Next();
    GameCode_SetGlobalBool(GameVar::_composite_kernel_flag, !GameCode_GlobalTrue(GameVar::_composite_kernel_flag));
}

// The application surface stretched into the second buffer, the first
// pass's source.
void CopyApplicationSurface(Frame& frame, const RValue& appSurface)
{
    GameCode_SurfaceSetTarget(BufferId(1 - frame.current));
    GameCode_CallVoid(frame.self, frame.other, GameFn::draw_surface_stretched,
                      {appSurface, Real(0), Real(0), Real(frame.windowWidth), Real(frame.windowHeight)});
    GameCode_SurfaceResetTarget();
    frame.source = BufferId(1 - frame.current);
}

void DrawFiltered(Frame& frame, const RValue& appSurface)
{
    frame.Next();
    frame.current = 0;
    const bool oneToOne = frame.surfaceWidth == frame.windowWidth && frame.surfaceHeight == frame.windowHeight;
    frame.Next();
    if (!GameCode_GlobalTrue(GameVar::keep_aspect_ratio) && !oneToOne)
        GameCode_CallVoid(frame.self, frame.other, GameFn::surface_resize,
                          {appSurface, Real(frame.windowWidth), Real(frame.windowHeight)});
    KeepBuffers(frame);

    frame.Next();
    frame.blending = GameCode_CallReal(frame.self, frame.other, GameFn::gpu_get_blendenable, {}) > 0.5;
    frame.lastPassBlends = LastPassBlends(frame);
    SetBlending(frame, false);
    if (oneToOne)
        frame.source = RValue_ToReal(&appSurface);
    else
        CopyApplicationSurface(frame, appSurface);

    Tick(frame);
    const EnabledPasses enabled;
    const int32_t last = oneToOne ? enabled.Last() : kNoPass;
    for (int32_t i = 0; i < kPassCount; ++i)
        RunPass(frame, kPasses[i], enabled.on[i], i == last);

    frame.Next();
    if (last != kNoPass)
        return;
    SetBlending(frame, frame.blending);
    DrawOverGui(frame);
}

} // namespace

RValue* vls_Script_scr_OLDTVFilter_Draw(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_scr_OLDTVFilter_Draw");
    *result = RValue_MakeUndefined();
    Frame frame{self, other, &zkGameUnitFrame};

    frame.Next();
    GameCode_CallVoid(self, other, GameFn::gpu_set_tex_filter, {RValue_MakeBool(true)});
    frame.Next();
    HeldValue appSurface;
    appSurface.value = GameCode_GetBuiltin(self, GameBuiltinVar::application_surface);
    frame.windowWidth = GameCode_CallReal(self, other, GameFn::window_get_width, {});
    frame.windowHeight = GameCode_CallReal(self, other, GameFn::window_get_height, {});
    frame.surfaceWidth = GameCode_CallReal(self, other, GameFn::surface_get_width, {appSurface.value});
    frame.surfaceHeight = GameCode_CallReal(self, other, GameFn::surface_get_height, {appSurface.value});
    frame.Next();
    if (frame.windowWidth < 1 || frame.windowHeight < 1)
        return result;
    frame.Next();
    frame.lineRatio = GameCode_GlobalReal(GameVar::game_lines) / frame.windowHeight;
    frame.Next();
    GameCode_CallVoid(self, other, GameFn::display_set_gui_size, {Real(frame.surfaceWidth), Real(frame.surfaceHeight)});
    frame.Next();
    if (!GameCode_GlobalTrue(GameVar::oldtvfilter_enabled))
    {
        GameCode_CallVoid(self, other, GameFn::draw_surface_stretched,
                          {appSurface.value, Real(0), Real(0), Real(frame.surfaceWidth), Real(frame.surfaceHeight)});
        return result;
    }
    DrawFiltered(frame, appSurface.value);
    return result;
}

RValue* vls_GlobalScript_scr_OLDTVFilter_Draw(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_GlobalScript_scr_OLDTVFilter_Draw");
    ZK_GAME_LINE(1);
    GameCode_BindGlobalMethod(GameVar::scr_OLDTVFilter_Draw, &vls_Script_scr_OLDTVFilter_Draw, nullptr);
    *result = RValue_MakeUndefined();
    return result;
}
