// The effects manager's one record, shared by its source files.
#pragma once

#include "Files/Shader/TempSurfaces.h"
#include "Platform/Hash.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;
struct EffectType;

// Type name (own copy) -> type; the map owns both.
using EffectTypeMap = HashMap<const char*, EffectType*, HashStringKey>;

struct EffectsManager
{
    EffectTypeMap* types;     // made on first use
    CInstance* dummyInstance; // a collector root while set
    int32_t frameCounter;
    TempSurfacePool pool;
    uint8_t initialised;
};

extern EffectsManager g_EffectsManager;

// The implementation's "vlAffectsSingleLayerOnly" becomes the 32-bit integer.
void EffectsManager_SetSingleLayer(ZkObjectBase* implementation, int32_t singleLayer);

// The map, made with kEffectTypeMapInitialSize entries when missing.
EffectTypeMap* EffectsManager_TypeMap();
