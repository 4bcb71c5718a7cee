// The particle and emitter built-ins: making and counting particles, and
// the emitters of a system.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Particle/ParticleBuiltinsInternal.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleUpdate.h"

namespace
{

// Argument 0 is the system handle in every handler here. It is passed on unchecked, so a bad one
// is dealt with by the operation it reaches.
int32_t SystemArg(const RValue* args)
{
    return ZkGI32(args, 0);
}

// Argument 1 picks an emitter within the system of argument 0, so the two always travel together.
int32_t EmitterArg(const RValue* args)
{
    return ZkGI32(args, 1);
}

} // namespace

// (system, x, y, type, number)
void F_PartParticlesCreate(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The operation wants type and number (arguments 3 and 4) ahead of x and y (arguments 1 and
    // 2), so the reads are deliberately out of script order.
    ParticleSystem_CreateParticles(SystemArg(args), ZkGI32(args, 3), ZkGI32(args, 4), ZkGF(args, 1), ZkGF(args, 2));
}

// (system, x, y, type, colour, number)
void F_PartParticlesCreateColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The colour at index 4 pushes the number to index 5, one later than in the handler without a
    // colour.
    ParticleSystem_CreateParticlesColour(SystemArg(args), ZkGI32(args, 3), uint32_t(ZkGI32(args, 4)), ZkGI32(args, 5),
                                         ZkGF(args, 1), ZkGF(args, 2));
}

void F_PartParticlesClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // This frees the system's particle array as well as emptying it; the system itself stays.
    ParticleSystem_ClearParticles(SystemArg(args));
}

void F_PartParticlesCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A system that does not exist counts as 0, the same result as an empty one.
    result = RValue_MakeReal(double(ParticleSystem_ParticleCount(SystemArg(args))));
}

void F_PartEmitterCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result = RValue_MakeReal(double(ParticleEmitter_Create(SystemArg(args))));
}

void F_PartEmitterDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleEmitter_Destroy(SystemArg(args), EmitterArg(args));
}

void F_PartEmitterDestroyAll(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleEmitter_DestroyAll(SystemArg(args));
}

void F_PartEmitterExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The yes or no becomes a real, 1.0 or 0.0.
    result = RValue_MakeReal(ParticleEmitter_Exists(SystemArg(args), EmitterArg(args)) ? 1.0 : 0.0);
}

void F_PartEmitterClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleEmitter_Clear(SystemArg(args), EmitterArg(args));
}

// (system, emitter, x min, x max, y min, y max, shape, distribution)
void F_PartEmitterRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Shape and distribution come last in the script call but go before the four bounds here; the
    // bounds keep their order.
    ParticleEmitter_SetRegion(SystemArg(args), EmitterArg(args), ZkGI32(args, 6), ZkGI32(args, 7), ZkGF(args, 2),
                              ZkGF(args, 3), ZkGF(args, 4), ZkGF(args, 5));
}

// (system, emitter, type, number)
void F_PartEmitterBurst(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A number of 0 makes nothing, and a negative one makes a single particle or none, decided by
    // a random draw in the burst.
    ParticleEmitter_Burst(SystemArg(args), EmitterArg(args), ZkGI32(args, 2), ZkGI32(args, 3));
}

void F_PartEmitterStream(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments 2 and 3 go through in script order, read as whole numbers like those of the burst.
    ParticleEmitter_SetStream(SystemArg(args), EmitterArg(args), ZkGI32(args, 2), ZkGI32(args, 3));
}
