// Particle types: shared recipes for particles (image, size, life, motion,
// colour, fading, and the types spawned while a particle lives and when it
// dies). A type's handle is its slot in one global table; a destroyed type
// leaves an empty slot that the next new type takes. Main thread only.
//
// Every operation ignores a handle outside the table or an empty slot (and
// gives 0 or false). No setter checks its values.
#pragma once

#include <cstdint>

// Number of colour values a type holds; their meaning depends on the mode.
constexpr int kParticleTypeColourValues = 6;
// The colour values ParticleType_Clear resets (the rest keep theirs).
constexpr int kParticleTypeClearedColours = 3;

// Defaults set by ParticleType_Clear.
constexpr int32_t kParticleTypeDefaultLife = 100;
constexpr float kParticleTypeDefaultGravityDirection = 270.0f;
constexpr uint32_t kParticleTypeDefaultColour = 0xFFFFFFu;

enum ParticleColourMode : int32_t
{
    kParticleColourOne = 0,
    kParticleColourTwo = 1,
    kParticleColourThree = 2,
    kParticleColourRGB = 3,
    kParticleColourHSV = 4,
    kParticleColourMix = 5,
};

// A value range with a per-step increment and a wiggle amplitude (speed,
// direction, orientation).
struct ParticleRange
{
    float min;
    float max;
    float increment;
    float wiggle;
};

// Zero-filled when allocated. Colour values by mode: one/two/three colours:
// colour 1, 2, 3; RGB: red min, red max, green min, green max, blue min, blue
// max; HSV: hue, saturation and value ranges (0..255) in the same layout;
// mix: colour 1, colour 2. Colours are 0x00BBGGRR.
struct CPartType
{
    int32_t sprite;  // -1 draws the shape
    uint8_t animate;
    uint8_t stretch;
    uint8_t randomStart;
    int32_t shape;
    float sizeMin;
    float sizeMax;
    float sizeIncrement;
    float sizeWiggle;
    float xScale;
    float yScale;
    int32_t lifeMin;
    int32_t lifeMax;
    int32_t deathType;
    int32_t deathNumber;
    int32_t stepType;
    int32_t stepNumber;  // negative: one with chance 1 in -n
    ParticleRange speed;
    ParticleRange direction;
    float gravityAmount;
    float gravityDirection;
    ParticleRange orientation;
    int32_t orientationRelative;
    int32_t colourMode;
    uint32_t colour[kParticleTypeColourValues];
    float alpha1;
    float alpha2;
    float alpha3;
    uint8_t additive;
};

// The first empty slot, else a new slot at the end; the record gets the
// defaults of ParticleType_Clear (and additive off, colour values 4..6 zero).
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
// Resets every field to its default except the additive flag and the last
// three colour values.
void ParticleType_Clear(int32_t type);
// The record of a type, or null.
CPartType* ParticleType_Get(int32_t type);
// Number of occupied slots.
int32_t ParticleTypes_CountInUse();
// Frees every type and the table.
void ParticleTypes_DestroyAll();

// Also sets the sprite to -1.
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomStart);
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t type, float x, float y);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t spawnedType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t spawnedType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);

// Each stores its values from the first colour value on and sets the mode.
void ParticleType_SetColour1(int32_t type, uint32_t c1);
void ParticleType_SetColour2(int32_t type, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourMix(int32_t type, uint32_t c1, uint32_t c2);
void ParticleType_SetColourRGB(int32_t type, uint32_t redMin, uint32_t redMax, uint32_t greenMin, uint32_t greenMax,
                               uint32_t blueMin, uint32_t blueMax);
void ParticleType_SetColourHSV(int32_t type, uint32_t hueMin, uint32_t hueMax, uint32_t saturationMin,
                               uint32_t saturationMax, uint32_t valueMin, uint32_t valueMax);

// All three alphas.
void ParticleType_SetAlpha1(int32_t type, float a);
// Alpha 1 and 3; alpha 2 is their mean.
void ParticleType_SetAlpha2(int32_t type, float a1, float a3);
void ParticleType_SetAlpha3(int32_t type, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t type, bool additive);
