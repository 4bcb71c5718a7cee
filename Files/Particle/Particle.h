// One particle: a plain record kept in its system's particle array. Its
// type is an index into the particle type table, so a type destroyed and
// re-created at the same index applies to particles already alive.
#pragma once

#include <cstdint>

struct CPartType;

// Random start frames are drawn from 0 .. kParticleStartFrames - 1 and wiggle
// phases from 0 .. kParticleSeeds - 1.
constexpr int32_t kParticleStartFrames = 10000;
constexpr int32_t kParticleSeeds = 100000;

// Zero-filled when allocated.
struct CPartParticle
{
    uint8_t alive;
    uint8_t headingKnown; // the heading below belongs to the direction
    int32_t type;
    int32_t age;
    int32_t lifetime;
    float x; // relative to the system's offset
    float y;
    float speed;     // never negative
    float direction; // degrees
    float angle;     // before wiggle and relative direction
    uint32_t colour; // 0x00BBGGRR
    float alpha;
    float size; // never negative
    int32_t startFrame;
    int32_t seed; // phase of the wiggles
    // The movement's unit vector: cos and sin of the direction (degrees) in
    // radians; a move that changes the direction clears headingKnown.
    double headingCos;
    double headingSin;

    // Fills a new particle of an existing type at (x, y). Its random numbers
    // are drawn in one fixed order (speed, direction, angle, lifetime, colour,
    // size, start frame, seed), so a seeded game repeats exactly; a range
    // whose max is not above its min draws nothing. A type that does not
    // exist leaves everything but alive, type and position zero.
    static void Init(int32_t type, CPartParticle* particle, float x, float y);
    // The colour for the particle's age from its type's colour mode: a new
    // particle (age or lifetime below 1) gets its start colour, drawing for
    // the RGB, HSV and mix modes; a particle that has lived blends through
    // the two- and three-colour modes and keeps its colour otherwise.
    static void UpdateColour(CPartParticle* particle);
    // The colour UpdateColour gives a particle of this type that has lived.
    static uint32_t AgedColour(const CPartType& type, const CPartParticle& particle);
    // Whether UpdateColour can change the colour of a particle of this type
    // that has lived (age and lifetime 1 or more): only the two- and
    // three-colour modes blend with age.
    static bool ColourFollowsAge(const CPartType& type);
};
