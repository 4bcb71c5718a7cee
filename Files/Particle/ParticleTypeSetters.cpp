// The particle type setters: each stores its arguments as given.
#include "Files/Particle/ParticleType.h"

#include <initializer_list>

namespace
{

// Writes the parameters of a particle type into its record. The setters get the record from
// ParticleType_Get and do nothing when that gives null. Colours go through SetColours, which fills
// the leading colour slots and then notes the mode that tells how to read them; alphas go through
// SetAlpha3; speed, direction and orientation write a whole range through SetRange. No argument is
// checked or clamped, so a minimum above its maximum is stored as it comes.
void SetColours(int32_t type, ParticleColourMode mode, std::initializer_list<uint32_t> values)
{
    CPartType* t = ParticleType_Get(type);
    if (t == nullptr)
        return;
    int i = 0;
    // Slots beyond the list keep their old values: SetColourRGB followed by SetColour1 replaces
    // slot 0 and leaves 1 to 5 as they were, so the slots mean nothing without the mode. The
    // longest lists hold six values, which the colour array must have room for.
    for (uint32_t v : values)
        t->colour[i++] = v;
    t->colourMode = mode;
}

// The braces fill by position, so the argument order has to match the field order of
// ParticleRange.
void SetRange(ParticleRange* range, float min, float max, float increment, float wiggle)
{
    *range = ParticleRange{min, max, increment, wiggle};
}

}  // namespace

void ParticleType_SetShape(int32_t type, int32_t shape)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->shape = shape;
        // Drops a sprite set earlier. The reverse order differs: SetSprite leaves the shape value
        // in place beside the new sprite.
        t->sprite = -1;
    }
}

void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomStart)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->sprite = sprite;
        t->animate = animate ? 1 : 0;
        t->stretch = stretch ? 1 : 0;
        t->randomStart = randomStart ? 1 : 0;
    }
}

void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->sizeMin = min;
        t->sizeMax = max;
        t->sizeIncrement = increment;
        t->sizeWiggle = wiggle;
    }
}

void ParticleType_SetScale(int32_t type, float x, float y)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->xScale = x;
        t->yScale = y;
    }
}

void ParticleType_SetLife(int32_t type, int32_t min, int32_t max)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}

// A spawnedType equal to type is accepted here; the runtime error for it comes later, from
// ParticleSystem_Step.
void ParticleType_SetStep(int32_t type, int32_t number, int32_t spawnedType)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->stepNumber = number;
        t->stepType = spawnedType;
    }
}

void ParticleType_SetDeath(int32_t type, int32_t number, int32_t spawnedType)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->deathNumber = number;
        t->deathType = spawnedType;
    }
}

void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle)
{
    if (CPartType* t = ParticleType_Get(type))
        SetRange(&t->speed, min, max, increment, wiggle);
}

void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle)
{
    if (CPartType* t = ParticleType_Get(type))
        SetRange(&t->direction, min, max, increment, wiggle);
}

void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        // The four values and the relative flag belong together, so each call replaces both.
        SetRange(&t->orientation, min, max, increment, wiggle);
        t->orientationRelative = relative ? 1 : 0;
    }
}

void ParticleType_SetGravity(int32_t type, float amount, float direction)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->gravityAmount = amount;
        t->gravityDirection = direction;
    }
}

void ParticleType_SetColour1(int32_t type, uint32_t c1)
{
    SetColours(type, kParticleColourOne, {c1});
}

void ParticleType_SetColour2(int32_t type, uint32_t c1, uint32_t c2)
{
    SetColours(type, kParticleColourTwo, {c1, c2});
}

void ParticleType_SetColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3)
{
    SetColours(type, kParticleColourThree, {c1, c2, c3});
}

void ParticleType_SetColourMix(int32_t type, uint32_t c1, uint32_t c2)
{
    SetColours(type, kParticleColourMix, {c1, c2});
}

void ParticleType_SetColourRGB(int32_t type, uint32_t redMin, uint32_t redMax, uint32_t greenMin, uint32_t greenMax,
                               uint32_t blueMin, uint32_t blueMax)
{
    // The slots hold minimum and maximum in pairs: red in 0 and 1, green in 2 and 3, blue in 4 and
    // 5. The HSV setter uses the same layout.
    SetColours(type, kParticleColourRGB, {redMin, redMax, greenMin, greenMax, blueMin, blueMax});
}

void ParticleType_SetColourHSV(int32_t type, uint32_t hueMin, uint32_t hueMax, uint32_t saturationMin,
                               uint32_t saturationMax, uint32_t valueMin, uint32_t valueMax)
{
    SetColours(type, kParticleColourHSV, {hueMin, hueMax, saturationMin, saturationMax, valueMin, valueMax});
}

void ParticleType_SetAlpha1(int32_t type, float a)
{
    // Three equal values keep the alpha constant and overwrite whatever an earlier two- or
    // three-value call left.
    ParticleType_SetAlpha3(type, a, a, a);
}

void ParticleType_SetAlpha2(int32_t type, float a1, float a3)
{
    // The middle value is the mean, so the two halves change by the same amount: 1 and 0 give 1,
    // 0.5, 0.
    ParticleType_SetAlpha3(type, a1, (a1 + a3) / 2.0f, a3);
}

void ParticleType_SetAlpha3(int32_t type, float a1, float a2, float a3)
{
    if (CPartType* t = ParticleType_Get(type))
    {
        t->alpha1 = a1;
        t->alpha2 = a2;
        t->alpha3 = a3;
    }
}

void ParticleType_SetBlend(int32_t type, bool additive)
{
    if (CPartType* t = ParticleType_Get(type))
        t->additive = additive ? 1 : 0;
}
