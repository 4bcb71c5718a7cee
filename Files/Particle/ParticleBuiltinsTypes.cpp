// The particle type built-ins: making, asking and clearing types and their
// setters.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Particle/ParticleBuiltinsInternal.h"
#include "Files/Particle/ParticleType.h"

namespace
{

// Argument 0 is the type handle for every handler below except the create one, which reads no
// arguments.
int32_t TypeArg(const RValue* args)
{
    return ZkGI32(args, 0);
}

// Reads a signed 32-bit value and keeps its bits as unsigned, so -1 arrives as 0xFFFFFFFF.
uint32_t ColourArg(const RValue* args, int index)
{
    return uint32_t(ZkGI32(args, index));
}

} // namespace

void F_PartTypeCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The new handle goes back as a real, and scripts hand it in again as argument 0 of the other
    // type built-ins.
    result = RValue_MakeReal(double(ParticleType_Create()));
}

void F_PartTypeDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_Destroy(TypeArg(args));
}

void F_PartTypeExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Like the other existence queries, this answers with a real, 1.0 or 0.0.
    result = RValue_MakeReal(ParticleType_Exists(TypeArg(args)) ? 1.0 : 0.0);
}

void F_PartTypeClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_Clear(TypeArg(args));
}

void F_PartTypeShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The shape number is not range-checked here. When drawing, a shape of kParticleShapeCount or
    // more ends the whole pass, not just that particle.
    ParticleType_SetShape(TypeArg(args), ZkGI32(args, 1));
}

void F_PartTypeSprite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // While the type's sprite is valid, drawing uses it and does not look at the shape. The last
    // three arguments are flags, read as booleans.
    ParticleType_SetSprite(TypeArg(args), ZkGI32(args, 1), ZkGB(args, 2), ZkGB(args, 3), ZkGB(args, 4));
}

void F_PartTypeSize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Four reals in script order. Drawing adds a wiggle of the type's sizeWiggle to each
    // particle's own size.
    ParticleType_SetSize(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2), ZkGF(args, 3), ZkGF(args, 4));
}

void F_PartTypeScale(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Drawing multiplies the particle's size by these: size 2 with an x scale of 0.5 draws at x
    // scale 1.
    ParticleType_SetScale(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2));
}

void F_PartTypeLife(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Both bounds are read as whole numbers. Drawing stops its pass at a particle whose lifetime
    // is 0 or less.
    ParticleType_SetLife(TypeArg(args), ZkGI32(args, 1), ZkGI32(args, 2));
}

void F_PartTypeStep(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Both values are whole numbers passed in script order, with none of the reordering that the
    // particle-creating built-ins do.
    ParticleType_SetStep(TypeArg(args), ZkGI32(args, 1), ZkGI32(args, 2));
}

void F_PartTypeDeath(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_SetDeath(TypeArg(args), ZkGI32(args, 1), ZkGI32(args, 2));
}

void F_PartTypeSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_SetSpeed(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2), ZkGF(args, 3), ZkGF(args, 4));
}

void F_PartTypeDirection(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Direction takes the same four reals as speed. It also turns the drawn image when the type's
    // orientationRelative is set.
    ParticleType_SetDirection(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2), ZkGF(args, 3), ZkGF(args, 4));
}

void F_PartTypeOrientation(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Four reals, then a flag at index 5. With orientationRelative set, drawing adds the direction
    // to the angle: angle 10 and direction 90 give 100 before any wiggle.
    ParticleType_SetOrientation(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2), ZkGF(args, 3), ZkGF(args, 4),
                                ZkGB(args, 5));
}

void F_PartTypeGravity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_SetGravity(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2));
}

void F_PartTypeColourMix(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Two whole colours, each taken as one packed value and not as separate components.
    ParticleType_SetColourMix(TypeArg(args), ColourArg(args, 1), ColourArg(args, 2));
}

void F_PartTypeColourRGB(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Six separate numbers that also go through ColourArg, so a negative one becomes a large
    // unsigned value.
    ParticleType_SetColourRGB(TypeArg(args), ColourArg(args, 1), ColourArg(args, 2), ColourArg(args, 3),
                              ColourArg(args, 4), ColourArg(args, 5), ColourArg(args, 6));
}

void F_PartTypeColourHSV(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Same six slots in the same order as the RGB handler; only the operation called differs.
    ParticleType_SetColourHSV(TypeArg(args), ColourArg(args, 1), ColourArg(args, 2), ColourArg(args, 3),
                              ColourArg(args, 4), ColourArg(args, 5), ColourArg(args, 6));
}

void F_PartTypeColour1(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The one, two and three colour forms are separate handlers, because none of them looks at the
    // argument count.
    ParticleType_SetColour1(TypeArg(args), ColourArg(args, 1));
}

void F_PartTypeColour2(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_SetColour2(TypeArg(args), ColourArg(args, 1), ColourArg(args, 2));
}

void F_PartTypeColour3(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_SetColour3(TypeArg(args), ColourArg(args, 1), ColourArg(args, 2), ColourArg(args, 3));
}

void F_PartTypeAlpha1(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Alpha is a fraction: for the built-in textures drawing scales it by 255 and truncates, so
    // 0.5 becomes 127, and values outside 0 to 1 are clamped.
    ParticleType_SetAlpha1(TypeArg(args), ZkGF(args, 1));
}

void F_PartTypeAlpha2(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_SetAlpha2(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2));
}

void F_PartTypeAlpha3(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleType_SetAlpha3(TypeArg(args), ZkGF(args, 1), ZkGF(args, 2), ZkGF(args, 3));
}

void F_PartTypeBlend(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Drawing picks add or normal blending from the type's additive flag, and switches only where
    // the flag differs from the particle drawn before.
    ParticleType_SetBlend(TypeArg(args), ZkGB(args, 1));
}
