// Lighting built-ins: a script-side copy of the ambient colour and the eight
// lights, which draw_light_get reads back, with every change handed on to the
// shader-side light set.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Function/Function_GPUInternal.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps the lighting values that scripts set and can read back, and forwards each change to the
// renderer. The define, enable and switch handlers convert their arguments, write s_Lights, then
// call the matching Gfx or RenderState function; the getters read s_Lights alone and never ask the
// renderer. The two sides differ on purpose in places: a direction is stored negated but sent as
// given, and a colour is stored as floats but sent packed. Both sides therefore have to be updated
// together in any handler that changes a light.
constexpr int kVector = 4;
constexpr int kChannels = 4;
constexpr float kByteScale = 1.0f / 255.0f;
constexpr float kByteMax = 255.0f;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
constexpr int kArgIndex = 0;
constexpr int kDirectionArgCount = 5;
constexpr int kPointArgCount = 6;
constexpr int kEnableArgCount = 2;
constexpr int kGetArgCount = 1;
// [enabled, kind, x, y, z, w, colour]
constexpr int kLightGetValues = 7;

// CheckIndex tests against the script-side count and the same index then goes to the Gfx
// functions, so the two counts must agree.
static_assert(kScriptLightCount == kLightCount, "one script-side entry per shader light");

struct ScriptLights
{
    float direction[kScriptLightCount][kVector];
    float position[kScriptLightCount][kVector];
    float colour[kScriptLightCount][kChannels];
    // Decides which vector F_DrawLightGet returns; a value other than kLightPoint selects the
    // direction.
    int32_t kind[kScriptLightCount];
    // Holds 1 or 0. Defining a light does not change it; only F_DrawLightEnable and the reset do.
    float enabled[kScriptLightCount];
    uint32_t ambient;
    uint8_t lighting;
};
// Matches what ScriptLights_Reset restores, so a change to one belongs in the other as well.
ScriptLights s_Lights = {{}, {}, {}, {}, {}, kScriptLightAmbientDefault, 0};

bool CheckIndex(int32_t index)
{
    if (index >= 0 && index < kScriptLightCount)
        return true;
    RaiseRuntimeError("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

void StoreColour(int32_t index, uint32_t colour)
{
    float* out = s_Lights.colour[index];
    // Red is the lowest byte. Colour 0x0080FF gives red 1, green about 0.502 and blue 0. The top
    // byte is ignored and alpha is stored as 1.
    out[0] = float(colour & 0xFF) * kByteScale;
    out[1] = float((colour >> 8) & 0xFF) * kByteScale;
    out[2] = float((colour >> 16) & 0xFF) * kByteScale;
    out[3] = 1.0f;
}

// A colour channel back to its byte: truncated and held to 0..255.
uint32_t ChannelByte(float channel)
{
    return uint32_t(std::clamp(channel * kByteMax, 0.0f, kByteMax));
}

void F_DrawSetLighting(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> view(argc, args);
    const bool on = ZkGB(view, 0);
    s_Lights.lighting = on ? 1 : 0;
    RenderState_SetLighting(on ? 1u : 0u);
}

void F_DrawGetLighting(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Gpu_SetReal(result, s_Lights.lighting != 0 ? 1.0 : 0.0);
}

void F_DrawLightDefineAmbient(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> view(argc, args);
    s_Lights.ambient = ZkGU32(view, 0);
    Gfx_SetAmbientLight(s_Lights.ambient);
}

void F_DrawLightGetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // A double holds every 32-bit value exactly, so the default comes back as 4294967295.
    Gpu_SetReal(result, double(s_Lights.ambient));
}

void F_DrawLightDefineDirection(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kDirectionArgCount> view(argc, args);
    const int32_t index = ZkGI32(view, kArgIndex);
    if (!CheckIndex(index))
        return;
    const float dx = ZkGF(view, 1);
    const float dy = ZkGF(view, 2);
    const float dz = ZkGF(view, 3);
    const uint32_t colour = ZkGU32(view, 4);
    // The vector is scaled to length 1. For (3, 0, 4) the length is 5 and the scale 0.2, giving
    // (0.6, 0, 0.8).
    const float scale = 1.0f / sqrtf(dx * dx + dy * dy + dz * dz);
    const float unit[3] = {dx * scale, dy * scale, dz * scale};
    float* direction = s_Lights.direction[index];
    // The script-side copy points the opposite way from the vector sent below: (0.6, 0, 0.8) is
    // read back by draw_light_get as (-0.6, 0, -0.8) with 1 as fourth value.
    direction[0] = -unit[0];
    direction[1] = -unit[1];
    direction[2] = -unit[2];
    direction[3] = 1.0f;
    // Clears what an earlier point definition of the same index left behind;
    // F_DrawLightDefinePoint does the same for the direction.
    std::fill_n(s_Lights.position[index], kVector, 0.0f);
    s_Lights.kind[index] = kLightDirectional;
    StoreColour(index, colour);
    Gfx_DefineDirectionalLight(index, colour | kOpaqueAlpha, unit[0], unit[1], unit[2]);
}

void F_DrawLightDefinePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kPointArgCount> view(argc, args);
    const int32_t index = ZkGI32(view, kArgIndex);
    if (!CheckIndex(index))
        return;
    float* position = s_Lights.position[index];
    // Arguments 1 to 4 fill the vector and argument 5 is the colour. The fourth element is passed
    // on as the last argument of Gfx_DefinePointLight.
    for (int i = 0; i < kVector; ++i)
        position[i] = ZkGF(view, 1 + i);
    const uint32_t colour = ZkGU32(view, 5);
    std::fill_n(s_Lights.direction[index], kVector, 0.0f);
    s_Lights.kind[index] = kLightPoint;
    StoreColour(index, colour);
    Gfx_DefinePointLight(index, colour | kOpaqueAlpha, position[0], position[1], position[2], position[3]);
}

void F_DrawLightEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kEnableArgCount> view(argc, args);
    const int32_t index = ZkGI32(view, kArgIndex);
    if (!CheckIndex(index))
        return;
    const bool enable = ZkGB(view, 1);
    s_Lights.enabled[index] = enable ? 1.0f : 0.0f;
    Gfx_EnableLight(index, enable);
}

void F_DrawLightGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The arguments are read directly here and not through BuiltinArgs, so the count must be
    // checked before args is touched.
    if (argc != kGetArgCount)
    {
        RaiseRuntimeError("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int32_t index = ZkGI32(args, kArgIndex);
    if (index < 0 || index >= kScriptLightCount)
    {
        RaiseRuntimeError("draw_light_get() - light index out of range");
        return;
    }
    const float* vector = s_Lights.kind[index] == kLightPoint ? s_Lights.position[index] : s_Lights.direction[index];
    const float* colour = s_Lights.colour[index];
    // Reverses StoreColour, red in the lowest byte. A defined light has 255 in the top byte
    // because its alpha is stored as 1; a light that was never defined packs to 0.
    const uint32_t packed = ChannelByte(colour[0]) | ChannelByte(colour[1]) << 8 | ChannelByte(colour[2]) << 16 |
                            ChannelByte(colour[3]) << 24;
    const double values[kLightGetValues] = {
        s_Lights.enabled[index] != 0.0f ? 1.0 : 0.0,
        double(s_Lights.kind[index]),
        vector[0],
        vector[1],
        vector[2],
        vector[3],
        double(packed),
    };
    Gpu_SetRealArray(result, values, kLightGetValues);
}

constexpr BuiltinRow kLightRows[] = {
    {"draw_set_lighting", F_DrawSetLighting, 1},
    {"draw_get_lighting", F_DrawGetLighting, 0},
    {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1},
    {"draw_light_get_ambient", F_DrawLightGetAmbient, 0},
    {"draw_light_define_direction", F_DrawLightDefineDirection, 5},
    {"draw_light_define_point", F_DrawLightDefinePoint, 6},
    {"draw_light_enable", F_DrawLightEnable, 2},
    {"draw_light_get", F_DrawLightGet, 1},
};

} // namespace

GpuRows GpuLightRows()
{
    return kLightRows;
}

void ScriptLights_Reset()
{
    s_Lights = ScriptLights{{}, {}, {}, {}, {}, kScriptLightAmbientDefault, 0};
}
