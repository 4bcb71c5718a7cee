// The plain settings of a particle system: draw order, offset and the
// automatic update and draw flags.
#include "Files/Particle/ParticleSystem.h"

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew)
{
    if (CPartSystem* s = ParticleSystem_Get(system))
        s->drawOldToNew = oldToNew ? 1 : 0;
}

void ParticleSystem_SetPosition(int32_t system, float x, float y)
{
    if (CPartSystem* s = ParticleSystem_Get(system))
    {
        s->x = x;
        s->y = y;
    }
}

void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on)
{
    if (CPartSystem* s = ParticleSystem_Get(system))
        s->automaticUpdate = on ? 1 : 0;
}

void ParticleSystem_SetAutomaticDraw(int32_t system, bool on)
{
    if (CPartSystem* s = ParticleSystem_Get(system))
        s->automaticDraw = on ? 1 : 0;
}
