// The twelve effect kinds: the settings each gives its types for the shot's
// size and speed factor, and the particles it creates. Every number here is
// the design of the effects at 30 steps per second.
#include "Files/Particle/ParticleEffectKinds.h"

#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Room/Room.h"
#include "Files/Support/Random.h"

namespace
{

// Shapes (the built-in shape numbers).
constexpr int32_t kShapeLine = 3;
constexpr int32_t kShapeStar = 4;
constexpr int32_t kShapeRing = 6;
constexpr int32_t kShapeFlare = 8;
constexpr int32_t kShapeSpark = 9;
constexpr int32_t kShapeExplosion = 10;
constexpr int32_t kShapeSnow = 13;

constexpr uint32_t kBlack = 0;

// Places of the types in the creation order: kind 0 has two per size, kinds
// 1..9 one per size, then kind 10 and kind 11.
constexpr int32_t kFirstSingleTypeSlot = 2 * kEffectSizeCount;
// With three sizes the single types begin at slot 6, so rain falls on 6 + 27 = 33 and snow on 34,
// the last of the 35.
constexpr int32_t kRainTypeSlot = kFirstSingleTypeSlot + 9 * kEffectSizeCount;
constexpr int32_t kSnowTypeSlot = kRainTypeSlot + 1;

// `second` is 0 for the flying particles and 1 for the dark centre. The pairs lie side by side, so
// the large size has slots 4 and 5.
int32_t BurstType(int32_t size, int32_t second)
{
    return Effect_TypeAt(2 * size + second);
}

// The type of kinds 1..9 for the size.
int32_t SingleType(int32_t kind, int32_t size)
{
    // Kind 1 small is slot 6 and kind 9 large is 6 + 24 + 2 = 32, just before rain. A kind outside
    // 1..9 would land on another kind's type.
    return Effect_TypeAt(kFirstSingleTypeSlot + (kind - 1) * kEffectSizeCount + size);
}

float Times(double value, double f)
{
    return static_cast<float>(value * f);
}

// Lifetimes are divided by the factor where speeds are multiplied by it, which keeps the distance
// travelled. At 0.5, a speed of 2 for 10 steps becomes 1 for 20 steps, 20 pixels either way.
void SetLife(int32_t type, double min, double max, double f)
{
    ParticleType_SetLife(type, Effect_Lifetime(min, f), Effect_Lifetime(max, f));
}

// Each particle starts at some angle of the full circle and keeps it, as increment and wiggle are
// 0 and the angle does not follow the direction.
void SetFullTurn(int32_t type)
{
    ParticleType_SetOrientation(type, 0.0f, 360.0f, 0.0f, 0.0f, false);
}

// Places all the particles on the shot's own point. Smoke and weather scatter theirs, so they call
// the particle system directly with one particle at a time.
void Create(const EffectShot& shot, int32_t type, uint32_t colour, int32_t number)
{
    ParticleSystem_CreateParticlesColour(shot.system, type, colour, number, shot.x, shot.y);
}

// ---- Kind 0: a burst of explosion shapes with a dark centre --------------------------

struct BurstSize
{
    float size;
    double sizeIncrement;
    double speed;
    double speedIncrement;
    double lifeMin;
    double lifeMax;
    // The centre starts at the same size as the flying particles but grows twice as fast. In the
    // small burst it heads for 0.1 + 15 * 0.1 = 1.6 at factor 1, the others for at most 0.85.
    double centreSizeIncrement;
    // Equal to lifeMax in each row, so the centre lasts as long as the longest-lived flying
    // particle may.
    double centreLife;
};
constexpr BurstSize kBurst[kEffectSizeCount] = {
    {0.1f, 0.05, 2.0, -0.1, 10.0, 15.0, 0.1, 15.0},
    {0.3f, 0.1, 4.0, -0.18, 12.0, 17.0, 0.2, 17.0},
    {0.4f, 0.2, 7.0, -0.2, 15.0, 20.0, 0.4, 20.0},
};
constexpr int32_t kBurstParticles = 20;

// The types are shared by all shots of one size, so their settings are written again before the
// particles are created, with the speed factor of this moment.
void Burst(const EffectShot& shot)
{
    const BurstSize& b = kBurst[shot.size];
    const double f = shot.f;
    const int32_t first = BurstType(shot.size, 0);
    ParticleType_SetShape(first, kShapeExplosion);
    SetFullTurn(first);
    ParticleType_SetSize(first, b.size, b.size, Times(b.sizeIncrement, f), 0.0f);
    ParticleType_SetSpeed(first, Times(b.speed, f), Times(b.speed, f), Times(b.speedIncrement, f), 0.0f);
    ParticleType_SetDirection(first, 0.0f, 360.0f, 0.0f, 0.0f);
    ParticleType_SetAlpha2(first, 0.6f, 0.0f);
    SetLife(first, b.lifeMin, b.lifeMax, f);
    const int32_t centre = BurstType(shot.size, 1);
    ParticleType_SetShape(centre, kShapeExplosion);
    SetFullTurn(centre);
    ParticleType_SetSize(centre, b.size, b.size, Times(b.centreSizeIncrement, f), 0.0f);
    ParticleType_SetAlpha2(centre, 0.8f, 0.0f);
    SetLife(centre, b.centreLife, b.centreLife, f);
    Create(shot, first, shot.colour, kBurstParticles);
    // The centre is black whatever colour the shot asks for.
    Create(shot, centre, kBlack, 1);
}

// ---- Kinds 1 and 2: a growing ring, kind 2 flattened into an ellipse -----------------

constexpr double kRingGrowth[2][kEffectSizeCount] = {{0.15, 0.25, 0.4}, {0.2, 0.35, 0.6}};
// Minimum and maximum life for each size, used by both kinds. With the growth above, a large
// circle heads for size 0.4 * 20 = 8 and a large ellipse for 12 wide and 6 high.
constexpr double kRingLife[kEffectSizeCount][2] = {{10.0, 12.0}, {13.0, 15.0}, {18.0, 20.0}};

// `kind` picks the growth row as well as the type, so it must be 1 or 2.
void Ring(const EffectShot& shot, int32_t kind)
{
    const int32_t type = SingleType(kind, shot.size);
    ParticleType_SetShape(type, kShapeRing);
    // The ring starts at size 0 and is made visible by its increment alone. Growth times the
    // factor and life divided by it cancel out, so the final size stays about the same at any game
    // speed.
    ParticleType_SetSize(type, 0.0f, 0.0f, Times(kRingGrowth[kind - 1][shot.size], shot.f), 0.0f);
    if (kind == 2)
        ParticleType_SetScale(type, 1.0f, 0.5f);
    ParticleType_SetAlpha2(type, 1.0f, 0.0f);
    SetLife(type, kRingLife[shot.size][0], kRingLife[shot.size][1], shot.f);
    Create(shot, type, shot.colour, 1);
}

void Ellipse(const EffectShot& shot)
{
    Ring(shot, 2);
}

void Circle(const EffectShot& shot)
{
    Ring(shot, 1);
}

// ---- Kind 3: a firework (its medium type serves every size) -------------------------

struct FireworkSize
{
    // The lower bound is 0.5 for every size, so a firework fills its disc instead of forming a
    // ring.
    double speedMax;
    double lifeMin;
    double lifeMax;
    double gravity;
    int32_t particles;
};
constexpr FireworkSize kFirework[kEffectSizeCount] = {
    {3.0, 15.0, 25.0, 0.1, 75},
    {6.0, 20.0, 30.0, 0.15, 150},
    {8.0, 30.0, 40.0, 0.17, 250},
};

void Firework(const EffectShot& shot)
{
    const FireworkSize& w = kFirework[shot.size];
    // Always slot 13. The sizes differ only in the values written below and in the particle count.
    const int32_t type = SingleType(3, 1);
    ParticleType_SetShape(type, kShapeFlare);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0.0f, 0.0f);
    ParticleType_SetSpeed(type, Times(0.5, shot.f), Times(w.speedMax, shot.f), 0.0f, 0.0f);
    ParticleType_SetDirection(type, 0.0f, 360.0f, 0.0f, 0.0f);
    ParticleType_SetAlpha2(type, 1.0f, 0.4f);
    SetLife(type, w.lifeMin, w.lifeMax, shot.f);
    // Direction 270 is down the screen, where y grows. The step reads gravity from the type, so a
    // later firework of another size also changes the fall of particles already in flight.
    ParticleType_SetGravity(type, Times(w.gravity, shot.f), 270.0f);
    Create(shot, type, shot.colour, w.particles);
}

// ---- Kinds 4 and 5: a cluster of smoke puffs, kind 5 rising -------------------------

struct SmokeSize
{
    float sizeMin;
    float sizeMax;
    double life;
    int32_t particles;
    int32_t radius;
    // Used by kind 5 only; kind 4 leaves speed and direction alone.
    double riseMin;
    double riseMax;
};
constexpr SmokeSize kSmoke[kEffectSizeCount] = {
    {0.2f, 0.4f, 25.0, 6, 5, 3.0, 4.0},
    {0.4f, 0.7f, 30.0, 11, 15, 5.0, 6.0},
    {0.4f, 1.0f, 50.0, 16, 30, 6.0, 7.0},
};

void Puffs(const EffectShot& shot, int32_t kind)
{
    const SmokeSize& s = kSmoke[shot.size];
    const int32_t type = SingleType(kind, shot.size);
    ParticleType_SetShape(type, kShapeExplosion);
    // Puffs shrink while they fade. A small one loses 0.25 over its 25 steps at factor 1, so one
    // that began at 0.2 reaches 0 near step 20 and is held there by the step's clamp.
    ParticleType_SetSize(type, s.sizeMin, s.sizeMax, Times(-0.01, shot.f), 0.0f);
    ParticleType_SetAlpha2(type, 0.4f, 0.0f);
    SetLife(type, s.life, s.life, shot.f);
    if (kind == 5)
    {
        ParticleType_SetDirection(type, 90.0f, 90.0f, 0.0f, 0.0f);
        ParticleType_SetSpeed(type, Times(s.riseMin, shot.f), Times(s.riseMax, shot.f), 0.0f, 0.0f);
    }
    for (int32_t i = 0; i < s.particles; ++i)
    {
        // Offsets start at minus the radius, which scatters the puffs over a square around the
        // shot, not a disc. x is drawn before y for each puff; swapping them changes what a given
        // random sequence produces.
        const float x = shot.x - static_cast<float>(s.radius) + static_cast<float>(Random_Int(2 * s.radius));
        const float y = shot.y - static_cast<float>(s.radius) + static_cast<float>(Random_Int(2 * s.radius));
        ParticleSystem_CreateParticlesColour(shot.system, type, shot.colour, 1, x, y);
    }
}

void SmokePuffs(const EffectShot& shot)
{
    Puffs(shot, 4);
}

void RisingSmoke(const EffectShot& shot)
{
    Puffs(shot, 5);
}

// ---- Kinds 6, 7 and 8: a single shrinking star, spark or flare ----------------------

struct ShrinkSize
{
    float size;
    double sizeIncrement;
    double life;
};
// Each increment uses up the starting size exactly over the life: 0.4 / 0.02 = 20, 0.75 / 0.03 =
// 25 and 1.2 / 0.04 = 30. Change one value and the shape either pops out while still visible or
// vanishes early.
constexpr ShrinkSize kShrink[kEffectSizeCount] = {{0.4f, -0.02, 20.0}, {0.75f, -0.03, 25.0}, {1.2f, -0.04, 30.0}};
// The small star's range is given backwards; an empty range draws nothing
// and gives its minimum.
constexpr float kSmallStarSizeMax = 0.3f;

void Shrink(const EffectShot& shot, int32_t kind, int32_t shape)
{
    const ShrinkSize& s = kShrink[shot.size];
    const int32_t type = SingleType(kind, shot.size);
    const float max = kind == 6 && shot.size == 0 ? kSmallStarSizeMax : s.size;
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, s.size, max, Times(s.sizeIncrement, shot.f), 0.0f);
    SetFullTurn(type);
    SetLife(type, s.life, s.life, shot.f);
    Create(shot, type, shot.colour, 1);
}

void Star(const EffectShot& shot)
{
    Shrink(shot, 6, kShapeStar);
}

void Spark(const EffectShot& shot)
{
    Shrink(shot, 7, kShapeSpark);
}

void Flare(const EffectShot& shot)
{
    Shrink(shot, 8, kShapeFlare);
}

// ---- Kind 9: a cloud ----------------------------------------------------------------

constexpr float kCloudSize[kEffectSizeCount] = {2.0f, 4.0f, 8.0f};
constexpr double kCloudLife = 100.0;

void Cloud(const EffectShot& shot)
{
    const int32_t type = SingleType(9, shot.size);
    const float size = kCloudSize[shot.size];
    ParticleType_SetShape(type, kShapeExplosion);
    ParticleType_SetSize(type, size, size, 0.0f, 0.0f);
    ParticleType_SetScale(type, 1.0f, 0.5f);
    // Fades in from nothing to 0.3 at half its life and out again. At factor 1, age 25 of 100
    // gives 0.15.
    ParticleType_SetAlpha3(type, 0.0f, 0.3f, 0.0f);
    SetLife(type, kCloudLife, kCloudLife, shot.f);
    Create(shot, type, shot.colour, 1);
}

// ---- Kinds 10 and 11: rain and snow over the whole room ------------------------------

constexpr int32_t kRainParticles[kEffectSizeCount] = {2, 5, 9};
constexpr int32_t kSnowParticles[kEffectSizeCount] = {1, 3, 7};
// Particles start across 1.2 room widths, 10 to 30 pixels above the room.
constexpr double kWeatherSpread = 1.2;
constexpr double kWeatherHeightRange = 20.0;
constexpr double kWeatherAbove = 30.0;
// Snow drifts to both sides, so its span is moved left: in a room 1000 wide it starts at -60 to
// 1140, rain at 0 to 1200.
constexpr double kSnowShift = 60.0;

// Creates `number` particles one at a time over the room (x drawn first).
void Weather(const EffectShot& shot, const CRoomRecord& room, int32_t type, int32_t number, double shift)
{
    for (int32_t i = 0; i < number; ++i)
    {
        const double x = static_cast<double>(room.width) * (Random_Real(1.0) * kWeatherSpread) - shift;
        const double y = Random_Real(kWeatherHeightRange) - kWeatherAbove;
        ParticleSystem_CreateParticlesColour(shot.system, type, shot.colour, 1, static_cast<float>(x),
                                             static_cast<float>(y));
    }
}

void Rain(const EffectShot& shot)
{
    const CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    const int32_t type = Effect_TypeAt(kRainTypeSlot);
    ParticleType_SetShape(type, kShapeLine);
    ParticleType_SetSize(type, 0.2f, 0.3f, 0.0f, 0.0f);
    ParticleType_SetOrientation(type, 0.0f, 0.0f, 0.0f, 0.0f, true);
    ParticleType_SetSpeed(type, Times(7.0, shot.f), Times(7.0, shot.f), 0.0f, 0.0f);
    // Slightly left of straight down, which is why the spread reaches past the room's right edge.
    ParticleType_SetDirection(type, 260.0f, 260.0f, 0.0f, 0.0f);
    ParticleType_SetAlpha1(type, 0.4f);
    // At 7 pixels a step this gives a path of 1.4 room heights, so in a room 1000 high a drop
    // lives 200 steps and falls about 1379 pixels.
    const double life = static_cast<double>(room->height) * 0.2;
    SetLife(type, life, life, shot.f);
    Weather(shot, *room, type, kRainParticles[shot.size], 0.0);
}

void Snow(const EffectShot& shot)
{
    const CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    const int32_t type = Effect_TypeAt(kSnowTypeSlot);
    ParticleType_SetShape(type, kShapeSnow);
    ParticleType_SetSize(type, 0.1f, 0.25f, 0.0f, 0.0f);
    SetFullTurn(type);
    ParticleType_SetSpeed(type, Times(2.5, shot.f), Times(3.0, shot.f), 0.0f, 0.0f);
    // Each flake takes a heading within 30 degrees of straight down and sways up to 20 degrees
    // around it. The sway is worked out anew each step and does not add up.
    ParticleType_SetDirection(type, 240.0f, 300.0f, 0.0f, 20.0f);
    ParticleType_SetAlpha1(type, 0.6f);
    // At the slowest speed, 2.5, the path is 1.25 room heights, which leaves room for slanted
    // falls.
    const double life = static_cast<double>(room->height) / 2.0;
    SetLife(type, life, life, shot.f);
    Weather(shot, *room, type, kSnowParticles[shot.size], kSnowShift);
}

using KindRoutine = void (*)(const EffectShot&);
// Indexed by kind number, so the order is fixed: Circle is 1 and Ellipse 2, though they are
// defined the other way round.
constexpr KindRoutine kKinds[kEffectKindCount] = {Burst, Circle, Ellipse, Firework, SmokePuffs, RisingSmoke,
                                                  Star,  Spark,  Flare,   Cloud,    Rain,       Snow};

} // namespace

// Only the kind is checked here. The size must already be 0, 1 or 2, as the routines index their
// tables with it, and the types must have been made.
void Effect_RunKind(int32_t kind, const EffectShot& shot)
{
    if (kind >= 0 && kind < kEffectKindCount)
        kKinds[kind](shot);
}
