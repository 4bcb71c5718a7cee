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

// The record of a particle's type, looked up again only when the type index
// differs from the last one asked for: a pass meets the types in runs.
class TypeLookup
{
  public:
    const CPartType* Get(int32_t type)
    {
        if (!known_ || type != index_)
        {
            record_ = ParticleType_Get(type);
            index_ = type;
            known_ = true;
        }
        return record_;
    }

  private:
    bool known_ = false;
    int32_t index_ = 0;
    const CPartType* record_ = nullptr;
};

// Ages particle i and makes its spawns (read by index: spawning may move the
// array). Whether the particle lives on.
bool StepOne(int32_t system, CPartSystem* s, int32_t i, TypeLookup& types)
{
    CPartParticle& p = s->particles[i];
    if (!p.alive)
        return false; // left dead by an earlier pass that was cut short
    ++p.age;
    const CPartType* type = types.Get(p.type);
    if (p.age >= p.lifetime)
    {
        p.alive = 0;
        if (type != nullptr)
            ParticleSystem_CreateParticles(system, type->deathType, SpawnCount(type->deathNumber), p.x, p.y);
        return false;
    }
    if (type == nullptr || type->stepNumber == 0)
        return true;
    int32_t count = SpawnCount(type->stepNumber);
    if (count == 0)
        return true;
    if (type->stepType == p.type)
    {
        RaiseRuntimeError("%s", "Error: a particle cannot spawn another of the same type");
        return true;
    }
    float x = p.x, y = p.y;
    ParticleSystem_CreateParticles(system, type->stepType, count, x, y);
    return true;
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

// std::fmax(value, 0.0f) as the C library gives it (a NaN gives 0, -0 stays
// -0) without the library call.
float NotBelowZero(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

// The unit vector of the particle's direction, computed again only when the
// direction changed since it was last computed.
void UpdateHeading(CPartParticle& p)
{
    if (p.headingKnown != 0)
        return;
    const double radians = p.direction * kDegToRad;
    p.headingCos = std::cos(radians);
    p.headingSin = std::sin(radians);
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
    p.speed = NotBelowZero(p.speed + type.speed.increment);
    const float before = p.direction;
    p.direction += type.direction.increment;
    p.angle += type.orientation.increment;
    if (type.gravityAmount != 0.0f)
        AddGravity(p, type);
    if (std::bit_cast<uint32_t>(p.direction) != std::bit_cast<uint32_t>(before))
        p.headingKnown = 0;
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

float AlphaOverLife(const CPartType& type, int32_t age, int32_t lifetime)
{
    if (lifetime <= 0)
        return type.alpha2;
    double h = 2.0 * age / lifetime;
    return float(h < 1.0 ? h * type.alpha2 + (1.0 - h) * type.alpha1
                         : (2.0 - h) * type.alpha2 + (h - 1.0) * type.alpha3);
}

// The aged colour and the alpha last worked out: both follow from the type,
// the age and the lifetime alone, and a stream's particles come in runs of
// one age and often one lifetime. Lifetime comes before age here, the other
// way round from the record, so that the comparison is not merged into one
// eight-byte read of the record's age and lifetime: that read cannot take
// the age from the store the step has just made and waits for it to reach
// the cache.
struct LooksMemo
{
    const CPartType* type = nullptr;
    int32_t lifetime = 0;
    int32_t age = 0;
    uint32_t colour = 0;
    float alpha = 0.0f;
};

// Size, colour and alpha over life. The colour is blended again only where
// the type's mode follows the age (or the particle is new).
void AgeLooks(CPartParticle& p, const CPartType& type, LooksMemo& memo)
{
    p.size = NotBelowZero(p.size + type.sizeIncrement);
    if (p.age < 1 || p.lifetime < 1)
    {
        CPartParticle::UpdateColour(&p);
        p.alpha = AlphaOverLife(type, p.age, p.lifetime);
        return;
    }
    const bool follows = CPartParticle::ColourFollowsAge(type);
    if (memo.type != &type || memo.age != p.age || memo.lifetime != p.lifetime)
    {
        memo.type = &type;
        memo.age = p.age;
        memo.lifetime = p.lifetime;
        memo.colour = follows ? CPartParticle::AgedColour(type, p) : 0;
        memo.alpha = AlphaOverLife(type, p.age, p.lifetime);
    }
    if (follows)
        p.colour = memo.colour;
    p.alpha = memo.alpha;
}

// Marks dead the records in [live, end) after a pass that moved records down
// was cut short by an error: they are the dead it passed over and stale
// copies of the records moved below live. The count stays; the next pass
// drops them.
void LeaveConsistent(CPartSystem* s, int32_t live, int32_t end)
{
    for (int32_t i = live; i < end; ++i)
        s->particles[i].alive = 0;
}

// Step, Move and UpdateAppearance in one pass: each particle is aged (making
// its spawns, which the pass reaches later), then moved and given its looks,
// then moved down over the dead before it.
void Advance(int32_t system, CPartSystem* s)
{
    TypeLookup types;
    LooksMemo memo;
    int32_t live = 0, i = 0;
    try
    {
        for (; i < s->particleCount; ++i)
        {
            if (!StepOne(system, s, i, types))
                continue;
            CPartParticle& p = s->particles[i];
            if (const CPartType* type = types.Get(p.type))
            {
                MoveOne(p, *type);
                AgeLooks(p, *type, memo);
            }
            if (i != live)
                s->particles[live] = p;
            ++live;
        }
    }
    catch (...)
    {
        LeaveConsistent(s, live, i);
        throw;
    }
    s->particleCount = live;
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

// The three passes below look each particle's type up and work its looks out
// on their own, carrying nothing from one particle to the next as the
// update's single pass does.

void ParticleSystem_Step(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (int32_t i = 0; i < s->particleCount; ++i)
    {
        TypeLookup types;
        StepOne(system, s, i, types);
    }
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
        LooksMemo fresh;
        if (p.alive && type != nullptr)
            AgeLooks(p, *type, fresh);
    }
}

void ParticleSystem_Update(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    Advance(system, s);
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
