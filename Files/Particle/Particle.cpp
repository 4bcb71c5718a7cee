// A particle's creation and its colour over its life.
#include "Files/Particle/Particle.h"

#include "Files/Particle/ParticleType.h"
#include "Files/Support/Colour.h"
#include "Files/Support/Random.h"

#include <algorithm>

namespace
{

// min + (max - min) * r with r from Random_Real(1), drawn only when the
// range is not empty. The limits are doubles so that integer ranges over the
// whole int32 or uint32 span do not overflow.
double DrawRange(double min, double max)
{
    // With limits 2 and 6 and r = 0.25 the result is 2 + 4 * 0.25 = 3.
    double span = max - min;
    if (span > 0.0)
        return min + span * Random_Real(1.0);
    return min;
}

float DrawRange(const ParticleRange& range)
{
    return float(DrawRange(range.min, range.max));
}

// A channel or HSV component drawn from unsigned limits and truncated.
int64_t DrawComponent(uint32_t min, uint32_t max)
{
    return int64_t(DrawRange(double(min), double(max)));
}

float ClampComponent(int64_t value)
{
    // The limits are whole uint32 values, so a drawn component can lie far above the channel
    // range.
    return float(std::clamp<int64_t>(value, 0, int64_t(kColourChannelMax)));
}

uint32_t StartColour(const CPartType& type, uint32_t current)
{
    const uint32_t* c = type.colour;
    switch (type.colourMode)
    {
    case kParticleColourOne:
    case kParticleColourTwo:
    case kParticleColourThree:
        return c[0];
    case kParticleColourRGB:
    {
        // Each channel is drawn in its own statement because C++ does not fix the order in which
        // arguments are evaluated. Drawn inside the Colour_Pack call, a seeded game could get its
        // channels in another order.
        int64_t red = DrawComponent(c[0], c[1]);
        int64_t green = DrawComponent(c[2], c[3]);
        int64_t blue = DrawComponent(c[4], c[5]);
        return Colour_Pack(int(blue), int(green), int(red));
    }
    case kParticleColourHSV:
    {
        int64_t hue = DrawComponent(c[0], c[1]);
        int64_t saturation = DrawComponent(c[2], c[3]);
        int64_t value = DrawComponent(c[4], c[5]);
        return Colour_FromHSV(ClampComponent(hue), ClampComponent(saturation), ClampComponent(value));
    }
    case kParticleColourMix:
        return Colour_Merge(c[0], c[1], float(Random_Real(1.0)));
    default:
        // An unknown mode keeps the colour; for a new, zero-filled particle that is 0.
        return current;
    }
}

} // namespace

uint32_t CPartParticle::AgedColour(const CPartType& type, const CPartParticle& p)
{
    const uint32_t* c = type.colour;
    // Used as a divisor below, so callers need a lifetime of 1 or more; UpdateColour checks that
    // first.
    float lifetime = float(p.lifetime);
    if (type.colourMode == kParticleColourTwo)
        return Colour_Merge(c[0], c[1], std::min(float(p.age) / lifetime, 1.0f));
    if (type.colourMode == kParticleColourThree)
    {
        // h runs from 0 to 2 over the life, one unit per blend. With lifetime 40, age 10 gives
        // 0.5, halfway from c[0] to c[1]; age 30 gives 1.5, halfway from c[1] to c[2]; age 50
        // gives 2.5 and stays at c[2].
        float h = 2.0f * float(p.age) / lifetime;
        if (h < 1.0f)
            return Colour_Merge(c[0], c[1], h);
        if (h <= 2.0f)
            return Colour_Merge(c[1], c[2], h - 1.0f);
        return c[2];
    }
    return p.colour;
}

void CPartParticle::UpdateColour(CPartParticle* particle)
{
    const CPartType* type = ParticleType_Get(particle->type);
    if (type == nullptr)
        return;
    if (particle->age >= 1 && particle->lifetime >= 1)
        particle->colour = AgedColour(*type, *particle);
    else
        particle->colour = StartColour(*type, particle->colour);
}

bool CPartParticle::ColourFollowsAge(const CPartType& type)
{
    // Has to name the same modes that AgedColour blends; a new ageing mode must be added in both.
    return type.colourMode == kParticleColourTwo || type.colourMode == kParticleColourThree;
}

void CPartParticle::Init(int32_t type, CPartParticle* particle, float x, float y)
{
    particle->alive = 1;
    particle->type = type;
    particle->x = x;
    particle->y = y;
    const CPartType* t = ParticleType_Get(type);
    if (t == nullptr)
        return;
    particle->speed = DrawRange(t->speed);
    particle->direction = DrawRange(t->direction);
    particle->angle = DrawRange(t->orientation);
    // Set before UpdateColour, which picks the start colour by the age being below 1. An age left
    // over in a reused record would lead it to AgedColour instead.
    particle->age = 0;
    particle->lifetime = int32_t(DrawRange(double(t->lifeMin), double(t->lifeMax)));
    UpdateColour(particle);
    particle->alpha = t->alpha1;
    particle->size = float(DrawRange(t->sizeMin, t->sizeMax));
    // Draws nothing when randomStart is off, so that setting also shifts which random number the
    // seed gets.
    particle->startFrame = t->randomStart != 0 ? Random_Int(kParticleStartFrames) : 0;
    particle->seed = Random_Int(kParticleSeeds);
}
