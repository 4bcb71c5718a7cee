// The particle system built-ins: making, asking and setting systems, and
// placing them on layers.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Particle/ParticleBuiltinsInternal.h"
#include "Files/Particle/ParticleDraw.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerBuiltinsInternal.h"

namespace
{

constexpr double kNoResult = -1.0;
// A system made by part_system_create sits on no layer of its own.
constexpr int32_t kNoLayer = -1;
constexpr bool kPersistent = true;

int32_t SystemArg(const RValue* args)
{
    return ZkGI32(args, 0);
}

// A layer argument (a name, any letter case, or an id) in the target room.
CLayerRecord* LayerArg(const RValue& value)
{
    return LayerArgs_Layer(RoomLayers_GetTargetRoom(), value);
}

} // namespace

void F_PartSystemCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(double(ParticleSystem_Create(kNoLayer, kPersistent)));
}

void F_PartSystemDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_Destroy(SystemArg(args));
}

void F_PartSystemExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(ParticleSystem_Exists(SystemArg(args)) ? 1.0 : 0.0);
}

void F_PartSystemClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_Clear(SystemArg(args), true);
}

void F_PartSystemDrawOrder(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_SetDrawOrder(SystemArg(args), ZkGB(args, 1));
}

void F_PartSystemDepth(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_SetDepth(SystemArg(args), ZkGF(args, 1));
}

void F_PartSystemPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_SetPosition(SystemArg(args), ZkGF(args, 1), ZkGF(args, 2));
}

void F_PartSystemAutomaticUpdate(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_SetAutomaticUpdate(SystemArg(args), ZkGB(args, 1));
}

void F_PartSystemAutomaticDraw(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_SetAutomaticDraw(SystemArg(args), ZkGB(args, 1));
}

void F_PartSystemUpdate(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_Update(SystemArg(args));
}

void F_PartSystemDrawIt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_DrawIt(SystemArg(args));
}

// (layer, persistent): a missing second argument means not persistent.
void F_PartSystemCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (argc < 1)
        return;
    CLayerRecord* layer = LayerArg(args[0]);
    if (layer == nullptr)
        return;
    const bool persistent = argc >= 2 && ZkGB(args, 1);
    result = RValue_MakeReal(double(ParticleSystem_Create(layer->id, persistent)));
}

void F_PartSystemGetLayer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(double(ParticleSystem_GetLayer(SystemArg(args))));
}

// (system, layer): moves the system when the layer is found; the result is
// always -1.
void F_PartSystemLayer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (CLayerRecord* layer = LayerArg(args[1]))
        ParticleSystem_SetLayer(SystemArg(args), layer->id);
}
