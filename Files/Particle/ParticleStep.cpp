// Ageing, death and step spawns, movement and appearance of particles.
#include "Files/Code/RuntimeError.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemCheck.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Support/Random.h"
#include "Platform/Assert.h"

#include <bit>
#include <cmath>

namespace
{

constexpr double kDegToRad = M_PI / 180.0;
constexpr int32_t kDirectionWigglePeriod = 24;
constexpr int32_t kSpeedWigglePeriod = 20;

// How many particles a spawn number makes: n when positive, one with chance
// 1 in -n when negative.
int32_t SpawnCount(int32_t n)
{
    if (n >= 0)
        return n;
    return int64_t(-double(n) * Random_Real(1.0)) == 0 ? 1 : 0;
}

// Spawns of particle i (read by index: spawning may move the array).
void StepOne(int32_t system, CPartSystem* s, int32_t i)
{
    CPartParticle& p = s->particles[i];
    if (!p.alive)
        return; // left dead by an earlier pass that was cut short
    ++p.age;
    const CPartType* type = ParticleType_Get(p.type);
    if (p.age >= p.lifetime)
    {
        p.alive = 0;
        if (type != nullptr)
            ParticleSystem_CreateParticles(system, type->deathType, SpawnCount(type->deathNumber), p.x, p.y);
        return;
    }
    if (type == nullptr || type->stepNumber == 0)
        return;
    int32_t count = SpawnCount(type->stepNumber);
    if (count == 0)
        return;
    if (type->stepType == p.type)
    {
        RaiseRuntimeError("%s", "Error: a particle cannot spawn another of the same type");
        return;
    }
    float x = p.x, y = p.y;
    ParticleSystem_CreateParticles(system, type->stepType, count, x, y);
}

void Compact(CPartSystem* s)
{
    int32_t live = 0;
    for (int32_t i = 0; i < s->particleCount; ++i)
    {
        if (!s->particles[i].alive)
            continue;
        if (i != live)
            s->particles[live] = s->particles[i];
        ++live;
    }
    s->particleCount = live;
    ZK_VALIDATE(ParticleSystem_CheckStorage(s));
}

// The unit vector of the particle's direction, computed again only when the
// direction changed since the last move.
void UpdateHeading(CPartParticle& p)
{
    if (p.headingKnown != 0 && std::bit_cast<uint32_t>(p.headingDirection) == std::bit_cast<uint32_t>(p.direction))
        return;
    const double radians = p.direction * kDegToRad;
    p.headingCos = std::cos(radians);
    p.headingSin = std::sin(radians);
    p.headingDirection = p.direction;
    p.headingKnown = 1;
}

void AddGravity(CPartParticle& p, const CPartType& type)
{
    double d = p.direction * kDegToRad, g = type.gravityDirection * kDegToRad;
    double vx = p.speed * std::cos(d) + type.gravityAmount * std::cos(g);
    double vy = -p.speed * std::sin(d) - type.gravityAmount * std::sin(g);
    Particle_VectorToDirectionSpeed(&p.direction, &p.speed, vx, vy);
}

// Speed, direction and angle take their increments and gravity; the position
// moves by the wiggled speed along the wiggled direction. A wiggle of 0 adds
// nothing, so its term is left out, and without a direction wiggle the move
// uses the kept unit vector instead of a new sine and cosine.
void MoveOne(CPartParticle& p, const CPartType& type)
{
    p.speed = std::fmax(p.speed + type.speed.increment, 0.0f);
    p.direction += type.direction.increment;
    p.angle += type.orientation.increment;
    if (type.gravityAmount != 0.0f)
        AddGravity(p, type);
    const double seed = p.seed;
    double speed = p.speed;
    if (type.speed.wiggle != 0.0f)
        speed += Particle_Wiggle(int64_t(p.age + 4 * seed), kSpeedWigglePeriod) * type.speed.wiggle;
    if (type.direction.wiggle != 0.0f)
    {
        const double direction =
            p.direction + Particle_Wiggle(int64_t(p.age + 3 * seed), kDirectionWigglePeriod) * type.direction.wiggle;
        p.x = float(p.x + speed * std::cos(direction * kDegToRad));
        p.y = float(p.y - speed * std::sin(direction * kDegToRad));
        return;
    }
    UpdateHeading(p);
    p.x = float(p.x + speed * p.headingCos);
    p.y = float(p.y - speed * p.headingSin);
}

// Size, colour and alpha over life. The colour is blended again only where
// the type's mode follows the age (or the particle is new).
void AgeLooks(CPartParticle& p, const CPartType& type)
{
    p.size = std::fmax(p.size + type.sizeIncrement, 0.0f);
    if (p.age < 1 || p.lifetime < 1 || CPartParticle::ColourFollowsAge(type))
        CPartParticle::UpdateColour(&p);
    if (p.lifetime <= 0)
    {
        p.alpha = type.alpha2;
        return;
    }
    double h = 2.0 * p.age / p.lifetime;
    p.alpha =
        float(h < 1.0 ? h * type.alpha2 + (1.0 - h) * type.alpha1 : (2.0 - h) * type.alpha2 + (h - 1.0) * type.alpha3);
}

} // namespace

double Particle_Wiggle(int64_t phase, int32_t period)
{
    double w = double(phase % period) * 4.0 / period;
    return (w <= 2.0 ? w : 4.0 - w) - 1.0;
}

void Particle_VectorToDirectionSpeed(float* direction, float* speed, double vx, double vy)
{
    *speed = float(std::sqrt(vx * vx + vy * vy));
    if (vx != 0.0)
    {
        double a = std::atan2(vy, vx) / kDegToRad;
        double d = a <= 0.0 ? -a : 360.0 - a;
        d -= 360.0 * std::trunc(d / 360.0);
        *direction = float(d);
    }
    else if (vy > 0.0)
        *direction = 270.0f;
    else if (vy < 0.0)
        *direction = 90.0f;
}

void ParticleSystem_Step(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (int32_t i = 0; i < s->particleCount; ++i)
        StepOne(system, s, i);
    Compact(s);
}

void ParticleSystem_Move(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (int32_t i = 0; i < s->particleCount; ++i)
    {
        CPartParticle& p = s->particles[i];
        const CPartType* type = ParticleType_Get(p.type);
        if (p.alive && type != nullptr)
            MoveOne(p, *type);
    }
}

void ParticleSystem_UpdateAppearance(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (int32_t i = 0; i < s->particleCount; ++i)
    {
        CPartParticle& p = s->particles[i];
        const CPartType* type = ParticleType_Get(p.type);
        if (p.alive && type != nullptr)
            AgeLooks(p, *type);
    }
}

void ParticleSystem_Update(int32_t system)
{
    if (!ParticleSystem_Exists(system))
        return;
    ParticleSystem_Step(system);
    ParticleSystem_Move(system);
    ParticleSystem_UpdateAppearance(system);
    for (int32_t e = 0; ParticleSystem_Get(system) != nullptr && e < ParticleSystem_Get(system)->emitterCount; ++e)
    {
        const CPartEmitter* emitter = ParticleEmitter_Get(system, e);
        if (emitter != nullptr && emitter->inUse && emitter->streamNumber != 0)
            ParticleEmitter_Burst(system, e, emitter->streamType, emitter->streamNumber);
    }
}

void ParticleSystem_UpdateAll()
{
    for (int32_t i = 0; i < ParticleSystems_TableLength(); ++i)
    {
        CPartSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticUpdate)
            ParticleSystem_Update(i);
    }
}
