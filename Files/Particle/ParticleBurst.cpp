// Emitter bursts: particles placed in a region by a distribution and shape.
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Support/Random.h"

#include <cmath>

namespace
{

// One gaussian draw: a in [-3, 3) accepted with probability exp(-a^2 / 2).
double GaussianSpread()
{
    // Rejected draws are simply repeated. A value of 0 is always kept, while one near 3 or -3 is
    // kept about once in 90 tries.
    for (;;)
    {
        double a = (Random_Real(1.0) - 0.5) * 6.0;
        if (Random_Real(1.0) < std::exp(-a * a / 2.0))
            return a;
    }
}

// A point (u, v) of the unit square inside the emitter's shape.
void DrawPoint(const CPartEmitter& e, double* u, double* v)
{
    // Both coordinates are drawn again after a rejection, which keeps the spread inside the shape
    // true to the distribution.
    for (;;)
    {
        *u = Particle_RandomByDistribution(e.distribution);
        *v = Particle_RandomByDistribution(e.distribution);
        // The line is left out because v is overwritten by u below; evening out u would lose the
        // clustering at the ends.
        if (e.distribution == kEmitterInverseGaussian && e.shape != kEmitterLine)
        {
            // One axis clusters at the edges, the other is even.
            if (Random_Real(1.0) < 0.5)
                *u = Random_Real(1.0);
            else
                *v = Random_Real(1.0);
        }
        double du = *u - 0.5, dv = *v - 0.5;
        // The circle of radius 0.5 in the unit square becomes the ellipse once scaled to the
        // region. Point (0.9, 0.9) gives 0.16 + 0.16 = 0.32 and is redrawn.
        if (e.shape == kEmitterEllipse && du * du + dv * dv > 0.25)
            continue;
        if (e.shape == kEmitterDiamond && std::fabs(du) + std::fabs(dv) > 0.5)
            continue;
        // Equal coordinates put the point on the diagonal from (xMin, yMin) to (xMax, yMax).
        if (e.shape == kEmitterLine)
            *v = *u;
        return;
    }
}

}  // namespace

double Particle_RandomByDistribution(int32_t distribution)
{
    if (distribution == kEmitterGaussian)
        return (GaussianSpread() + 3.0) / 6.0;
    if (distribution == kEmitterInverseGaussian)
    {
        double a = GaussianSpread();
        // Negative draws wrap to the top, so values crowd both ends: 0.6 gives 0.1 and -0.6 gives
        // 0.9.
        return (a < 0.0 ? a + 6.0 : a) / 6.0;
    }
    return Random_Real(1.0);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    CPartSystem* s = ParticleSystem_Get(system);
    const CPartEmitter* e = ParticleEmitter_Get(system, emitter);
    if (s == nullptr || e == nullptr || !e->inUse)
        return;
    if (number < 0)
    {
        if (Random_Int(number) != 0)
            return;
        number = 1;
    }
    if (number == 0)
        return;
    // Growing once here spares repeated reallocation in the loop. The result can be ignored
    // because each append checks for room itself.
    ParticleSystem_Reserve(s, int64_t(s->particleCount) + number);
    for (int32_t i = 0; i < number; ++i)
    {
        double u = 0.0, v = 0.0;
        DrawPoint(*e, &u, &v);
        float x = float(e->xMin + (double(e->xMax) - e->xMin) * u);
        float y = float(e->yMin + (double(e->yMax) - e->yMin) * v);
        ParticleSystem_CreateParticle(system, type, x, y);
    }
}
