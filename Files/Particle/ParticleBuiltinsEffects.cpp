// The effect built-ins: firing a ready-made effect below or above
// everything, and clearing every effect particle.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Particle/ParticleBuiltinsInternal.h"
#include "Files/Particle/ParticleEffect.h"

namespace
{

// (kind, x, y, size, colour)
void Fire(bool below, const RValue* args)
{
    Effect_Create(below, ZkGI32(args, 0), ZkGF(args, 1), ZkGF(args, 2), ZkGI32(args, 3),
                  static_cast<uint32_t>(ZkGI32(args, 4)));
}

} // namespace

void F_EffectCreateBelow(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Fire(true, args);
}

void F_EffectCreateAbove(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Fire(false, args);
}

void F_EffectClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Effect_Clear();
}
