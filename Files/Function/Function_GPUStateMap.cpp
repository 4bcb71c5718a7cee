// The GPU state set as a whole: the state stack, and the state set moved out
// of and into a ds_map keyed by the state names (sampler names followed by
// the stage number).
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_GPUInternal.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Support/DsMap.h"

#include <cstdio>
#include <cstring>

namespace
{

// The order the map is filled in (it shows in the map's iteration order for
// keys that share a bucket), as ids into the render state's key table.
constexpr int kMapStateOrder[kRenderStateKeyCount] = {
    kRSBlendEnable,    kRSZTestEnable,     kRSZFunc,          kRSZWriteEnable,      kRSFogEnable,
    kRSFogColour,      kRSFogStart,        kRSFogEnd,         kRSCullMode,          kRSSrcBlend,
    kRSDestBlend,      kRSSrcBlendAlpha,   kRSDestBlendAlpha, kRSSepAlphaEnable,    kRSColourWriteEnable,
    kRSAlphaTestEnable, kRSAlphaRef,       kRSAlphaFunc,
};
constexpr int kMapSamplerOrder[kSamplerStateKeyCount] = {
    kSSMagFilter, kSSMinFilter, kSSMipFilter, kSSAddressU, kSSAddressV,
    kSSMinMip,    kSSMaxMip,    kSSMipBias,   kSSMaxAniso, kSSMipEnable,
};
// "%s%d" of the longest sampler key and a stage number.
constexpr int kSamplerKeySize = 32;
constexpr int kDecimalBase = 10;

const RenderStateKey& StateKey(int id)
{
    for (int i = 0; i < kRenderStateKeyCount; ++i)
    {
        if (g_GPUStateKeys[i].id == id)
            return g_GPUStateKeys[i];
    }
    return g_GPUStateKeys[0];
}

const RenderStateKey& SamplerKey(int id)
{
    for (int i = kRenderStateKeyCount; i < kGPUStateKeyCount; ++i)
    {
        if (g_GPUStateKeys[i].id == id)
            return g_GPUStateKeys[i];
    }
    return g_GPUStateKeys[kRenderStateKeyCount];
}

// Float states as their float value, the others as unsigned numbers.
double ValueOf(const RenderStateKey& key, uint32_t bits)
{
    return key.isFloat ? double(RenderState_BitsFloat(bits)) : double(bits);
}

// The inverse of ValueOf. Integers go through 64 bits so that unsigned
// values above the int32 range (colours with their alpha byte) come back
// unchanged.
uint32_t BitsOf(const RenderStateKey& key, const RValue* value)
{
    if (key.isFloat)
        return RenderState_FloatBits(float(RValue_ToReal(value)));
    return uint32_t(RValue_ToInt64(value));
}

void F_PushState(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RenderState_PushForGame();
}

void F_PopState(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RenderState_PopForGame();
}

void F_GetState(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DsMutexScope lock;
    const int32_t handle = DsMap_Create();
    for (int id : kMapStateOrder)
    {
        const RenderStateKey& key = StateKey(id);
        DsMap_AddDouble(handle, key.key, ValueOf(key, RenderState_Get(id)));
    }
    char text[kSamplerKeySize];
    for (int id : kMapSamplerOrder)
    {
        const RenderStateKey& key = SamplerKey(id);
        for (int stage = 0; stage < kSamplerStageCount; ++stage)
        {
            snprintf(text, sizeof(text), "%s%d", key.key, stage);
            DsMap_AddDouble(handle, text, ValueOf(key, RenderState_GetSampler(stage, id)));
        }
    }
    Gpu_SetReal(result, handle);
}

// The stage number after a sampler prefix: decimal digits to the end of the
// key. A key with anything else after its prefix names no sampler.
bool StageAfterPrefix(const char* rest, int* stage)
{
    if (*rest < '0' || *rest > '9')
        return false;
    char* end = nullptr;
    const long value = strtol(rest, &end, kDecimalBase);
    if (*end != '\0')
        return false;
    *stage = value > kSamplerStageCount ? kSamplerStageCount : int(value);
    return true;
}

void ApplyEntry(const char* name, const RValue* value)
{
    for (int i = 0; i < kRenderStateKeyCount; ++i)
    {
        if (strcmp(name, g_GPUStateKeys[i].key) == 0)
        {
            RenderState_Set(g_GPUStateKeys[i].id, BitsOf(g_GPUStateKeys[i], value));
            return;
        }
    }
    for (int id : kMapSamplerOrder)
    {
        const RenderStateKey& key = SamplerKey(id);
        const size_t length = strlen(key.key);
        if (strncmp(name, key.key, length) != 0)
            continue;
        int stage = 0;
        if (StageAfterPrefix(name + length, &stage))
            RenderState_SetSampler(stage, id, BitsOf(key, value));
        return;
    }
}

void F_SetState(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> view(argc, args);
    const int32_t handle = ZkGI32(view, 0);
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(handle);
    if (map == nullptr)
    {
        RaiseRuntimeError("gpu_set_state() - ds_map index is invalid");
        return;
    }
    const DsMapTable* table = map->Table();
    for (int32_t bucket = 0; bucket <= table->mask; ++bucket)
    {
        for (const DsMapEntry* entry = table->buckets[bucket].first; entry != nullptr; entry = entry->next)
        {
            if (RValue_Kind(&entry->pair->key) != kRValueString)
                continue;
            const char* name = RValue_StringText(&entry->pair->key);
            if (name != nullptr)
                ApplyEntry(name, &entry->pair->value);
        }
    }
}

constexpr BuiltinRow kStateSetRows[] = {
    {"gpu_push_state", F_PushState, 0},
    {"gpu_pop_state", F_PopState, 0},
    {"gpu_get_state", F_GetState, 0},
    {"gpu_set_state", F_SetState, 1},
};

} // namespace

GpuRows GpuStateSetRows()
{
    return kStateSetRows;
}
