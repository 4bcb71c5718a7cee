// The particle built-ins' handlers. Each reads its arguments with the shared
// readers, calls one particle operation and, when it has a result, stores it
// as a real (its default stored first). None raises an error of its own: bad
// handles are the operations' business.
#pragma once

#include "Files/Code/FunctionRegistry.h"

#define ZK_PARTICLE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---- Types (ParticleBuiltinsTypes.cpp) ------------------------------------------------

ZK_PARTICLE_HANDLER(F_PartTypeCreate);
ZK_PARTICLE_HANDLER(F_PartTypeDestroy);
ZK_PARTICLE_HANDLER(F_PartTypeExists);
ZK_PARTICLE_HANDLER(F_PartTypeClear);
ZK_PARTICLE_HANDLER(F_PartTypeShape);
ZK_PARTICLE_HANDLER(F_PartTypeSprite);
ZK_PARTICLE_HANDLER(F_PartTypeSize);
ZK_PARTICLE_HANDLER(F_PartTypeScale);
ZK_PARTICLE_HANDLER(F_PartTypeLife);
ZK_PARTICLE_HANDLER(F_PartTypeStep);
ZK_PARTICLE_HANDLER(F_PartTypeDeath);
ZK_PARTICLE_HANDLER(F_PartTypeSpeed);
ZK_PARTICLE_HANDLER(F_PartTypeDirection);
ZK_PARTICLE_HANDLER(F_PartTypeOrientation);
ZK_PARTICLE_HANDLER(F_PartTypeGravity);
ZK_PARTICLE_HANDLER(F_PartTypeColourMix);
ZK_PARTICLE_HANDLER(F_PartTypeColourRGB);
ZK_PARTICLE_HANDLER(F_PartTypeColourHSV);
ZK_PARTICLE_HANDLER(F_PartTypeColour1);
ZK_PARTICLE_HANDLER(F_PartTypeColour2);
ZK_PARTICLE_HANDLER(F_PartTypeColour3);
ZK_PARTICLE_HANDLER(F_PartTypeAlpha1);
ZK_PARTICLE_HANDLER(F_PartTypeAlpha2);
ZK_PARTICLE_HANDLER(F_PartTypeAlpha3);
ZK_PARTICLE_HANDLER(F_PartTypeBlend);

// ---- Systems (ParticleBuiltinsSystems.cpp) --------------------------------------------

ZK_PARTICLE_HANDLER(F_PartSystemCreate);
ZK_PARTICLE_HANDLER(F_PartSystemDestroy);
ZK_PARTICLE_HANDLER(F_PartSystemExists);
ZK_PARTICLE_HANDLER(F_PartSystemClear);
ZK_PARTICLE_HANDLER(F_PartSystemDrawOrder);
ZK_PARTICLE_HANDLER(F_PartSystemDepth);
ZK_PARTICLE_HANDLER(F_PartSystemPosition);
ZK_PARTICLE_HANDLER(F_PartSystemAutomaticUpdate);
ZK_PARTICLE_HANDLER(F_PartSystemAutomaticDraw);
ZK_PARTICLE_HANDLER(F_PartSystemUpdate);
ZK_PARTICLE_HANDLER(F_PartSystemDrawIt);
ZK_PARTICLE_HANDLER(F_PartSystemCreateLayer);
ZK_PARTICLE_HANDLER(F_PartSystemGetLayer);
ZK_PARTICLE_HANDLER(F_PartSystemLayer);

// ---- Particles and emitters (ParticleBuiltinsEmitters.cpp) ----------------------------

ZK_PARTICLE_HANDLER(F_PartParticlesCreate);
ZK_PARTICLE_HANDLER(F_PartParticlesCreateColour);
ZK_PARTICLE_HANDLER(F_PartParticlesClear);
ZK_PARTICLE_HANDLER(F_PartParticlesCount);
ZK_PARTICLE_HANDLER(F_PartEmitterCreate);
ZK_PARTICLE_HANDLER(F_PartEmitterDestroy);
ZK_PARTICLE_HANDLER(F_PartEmitterDestroyAll);
ZK_PARTICLE_HANDLER(F_PartEmitterExists);
ZK_PARTICLE_HANDLER(F_PartEmitterClear);
ZK_PARTICLE_HANDLER(F_PartEmitterRegion);
ZK_PARTICLE_HANDLER(F_PartEmitterBurst);
ZK_PARTICLE_HANDLER(F_PartEmitterStream);

// ---- Effects (ParticleBuiltinsEffects.cpp) --------------------------------------------

ZK_PARTICLE_HANDLER(F_EffectCreateBelow);
ZK_PARTICLE_HANDLER(F_EffectCreateAbove);
ZK_PARTICLE_HANDLER(F_EffectClear);
