// The light set the lit built-in programs evaluate: an ambient colour and
// eight directional or point lights, packed per draw into as many slots as
// the chosen program has.
#include <algorithm>

#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"

namespace
{

// Masking works as a wrap only while kLightCount is a power of two. With 8 lights the mask is 7,
// so index 9 reaches light 1 and -1 reaches light 7.
constexpr int kLightIndexMask = kLightCount - 1;
constexpr float kByteScale = 1.0f / 255.0f;
constexpr int kComponents = 4;
// A directional light reaches everything.
constexpr float kDirectionalRange = 1000000.0f;
// Point lights need a positive range.
constexpr float kMinimumPointRange = 0.001f;
// Slots of the lit program chosen for n enabled lights, n = 0..8.
constexpr int kSlotsForCount[kLightCount + 1] = {1, 1, 2, 4, 4, 8, 8, 8, 8};
// What an unused slot holds: a vector that lights nothing, in black.
constexpr float kUnusedVector[kComponents] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr float kUnusedColour[kComponents] = {0.0f, 0.0f, 0.0f, 0.0f};

GfxLightSet s_Lights = {};

// The lowest byte becomes the first component and the top byte is ignored, with the fourth fixed
// at 1. 0x00FF8000 gives 0, 0.502, 1 and 1.
void ColourToFloats(uint32_t colour, float* out)
{
    out[0] = static_cast<float>(colour & 0xFF) * kByteScale;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) * kByteScale;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) * kByteScale;
    out[3] = 1.0f;
}

GfxLight& Light(int index)
{
    return s_Lights.lights[index & kLightIndexMask];
}

void RecountLights()
{
    int directional = 0;
    int point = 0;
    for (int i = 0; i < kLightCount; ++i)
    {
        if ((s_Lights.enableMask & (1u << i)) == 0)
            continue;
        if (s_Lights.lights[i].type == kLightDirectional)
            ++directional;
        else if (s_Lights.lights[i].type == kLightPoint)
            ++point;
    }
    // Directional and point lights fill separate arrays of equal length, so the larger group
    // decides the size. Three directional and one point light count as 3, not 4.
    s_Lights.count = std::max(directional, point);
}

// One array of slots: vectors (x, y, z, range) and colours.
struct LightSlots
{
    float vectors[kLightCount][kComponents];
    float colours[kLightCount][kComponents];
    // Slots are filled from the front without gaps, so this is both the number taken and the index
    // of the next free one.
    int used;
};

void AddToSlots(LightSlots* slots, const GfxLight& light, int slotCount)
{
    // Lights beyond the slots are dropped. As Gfx_UploadLights walks in index order, the
    // lowest-numbered lights of a type are the ones kept.
    if (slots->used >= slotCount)
        return;
    float* vector = slots->vectors[slots->used];
    vector[0] = light.vector[0];
    vector[1] = light.vector[1];
    vector[2] = light.vector[2];
    // The fourth component carries the range here, not the 0 or 1 stored in light.vector[3].
    vector[3] = light.range;
    std::copy(light.colour, light.colour + kComponents, slots->colours[slots->used]);
    ++slots->used;
}

// The slot arrays start uninitialised and a program keeps its uniforms between draws, so slots
// left unwritten would light the scene with stray or old values.
void FillUnused(LightSlots* slots, int slotCount)
{
    for (int i = slots->used; i < slotCount; ++i)
    {
        std::copy(kUnusedVector, kUnusedVector + kComponents, slots->vectors[i]);
        std::copy(kUnusedColour, kUnusedColour + kComponents, slots->colours[i]);
    }
}

// A location of -1 means the program has no such active uniform. The count is in vectors of four
// floats, not in floats.
void Upload(int location, int count, const float* values)
{
    if (location >= 0)
        g_GL.Uniform4fv(location, count, values);
}

} // namespace

const GfxLightSet& Gfx_GetLightSet()
{
    return s_Lights;
}

void Gfx_SetAmbientLight(uint32_t colour)
{
    ColourToFloats(colour, s_Lights.ambient);
}

void Gfx_DefineDirectionalLight(int index, uint32_t colour, float dx, float dy, float dz)
{
    GfxLight& light = Light(index);
    ColourToFloats(colour, light.colour);
    // Without shaders only the colour is recorded; direction, range and type keep their earlier
    // values.
    if (!Gfx_ShadersSupported())
        return;
    light.vector[0] = dx;
    light.vector[1] = dy;
    light.vector[2] = dz;
    light.vector[3] = 0.0f;
    light.range = kDirectionalRange;
    light.type = kLightDirectional;
}

void Gfx_DefinePointLight(int index, uint32_t colour, float x, float y, float z, float range)
{
    GfxLight& light = Light(index);
    light.vector[0] = x;
    light.vector[1] = y;
    light.vector[2] = z;
    light.vector[3] = 1.0f;
    ColourToFloats(colour, light.colour);
    // Zero and negative ranges become 0.001, as does NaN, because the comparison is false for it.
    light.range = range > 0.0f ? range : kMinimumPointRange;
    if (Gfx_ShadersSupported())
        light.type = kLightPoint;
}

void Gfx_EnableLight(int index, bool enable)
{
    if (!Gfx_ShadersSupported())
        return;
    // The bit index is wrapped in the same way as in Light(), so both always mean the same light:
    // index 3 and index 11 both give 8.
    const auto bit = static_cast<uint8_t>(1u << (index & kLightIndexMask));
    if (enable)
        s_Lights.enableMask |= bit;
    else
        s_Lights.enableMask &= static_cast<uint8_t>(~bit);
    // Counting afresh from the mask means that enabling a light twice does not count it twice.
    RecountLights();
}

int Gfx_GetLightCount()
{
    return s_Lights.count;
}

int Gfx_LightSlotsForCount(int count)
{
    // Rounds up to a size a lit program exists for: 3 lights take 4 slots and 5 take 8. Counts
    // outside 0 to 8 are clamped first, which keeps the table index in range.
    return kSlotsForCount[std::clamp(count, 0, kLightCount)];
}

// The program must be in use, because glUniform calls write to the current one. With lights 0 and
// 5 directional, light 2 a point light and two slots, the directional array holds lights 0 and 5,
// while the point array holds light 2 and one filler.
void Gfx_UploadLights(const ShaderProgram* program, int slotCount)
{
    if (program == nullptr)
        return;
    // At least one slot is sent even with no lights enabled, so the program's first slot is
    // blacked out.
    slotCount = std::clamp(slotCount, 1, kLightCount);
    LightSlots directional;
    LightSlots point;
    directional.used = 0;
    point.used = 0;
    for (int i = 0; i < kLightCount; ++i)
    {
        if ((s_Lights.enableMask & (1u << i)) == 0)
            continue;
        const GfxLight& light = s_Lights.lights[i];
        if (light.type == kLightDirectional)
            AddToSlots(&directional, light, slotCount);
        else if (light.type == kLightPoint)
            AddToSlots(&point, light, slotCount);
    }
    FillUnused(&directional, slotCount);
    FillUnused(&point, slotCount);
    Upload(program->lightAmbientLocation, 1, s_Lights.ambient);
    Upload(program->dirLightsDirLocation, slotCount, directional.vectors[0]);
    Upload(program->dirLightsColourLocation, slotCount, directional.colours[0]);
    Upload(program->pointLightsPosRangeLocation, slotCount, point.vectors[0]);
    Upload(program->pointLightsColourLocation, slotCount, point.colours[0]);
}
