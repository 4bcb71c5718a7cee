// Making particles: appending to a system's one contiguous particle array.
#include "Files/Base/Console.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemCheck.h"
#include "Files/Particle/ParticleType.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <limits>

namespace
{

// Counts and capacities are held as int32_t, so this is the most an array can record.
constexpr int64_t kMaxParticles = std::numeric_limits<int32_t>::max();

// The system's record, or null after the console line naming the bad handle.
CPartSystem* CheckedTarget(int32_t system, int32_t type)
{
    CPartSystem* s = ParticleSystem_Get(system);
    // The system is checked first, so with two bad handles only the system's line is printed.
    if (s == nullptr)
    {
        g_pConsole->Output("part_particles_create :: particle system does not exist!\n");
        return nullptr;
    }
    if (!ParticleType_Exists(type))
    {
        g_pConsole->Output("part_particles_create :: particle type does not exist!\n");
        return nullptr;
    }
    return s;
}

// The new particle's record, or null when the array is at its limit.
CPartParticle* Append(CPartSystem* s, int32_t type, float x, float y)
{
    // Grows only when full, by a block at a time. The sum is 64-bit so that it cannot overflow
    // near the limit.
    if (s->particleCount >= s->particleCapacity &&
        !ParticleSystem_Reserve(s, int64_t(s->particleCount) + kParticleArrayGrowth))
        return nullptr;
    // Taken after the reserve, which may move the array; the pointer holds only until the next
    // growth.
    CPartParticle* p = &s->particles[s->particleCount++];
    // The slot may hold old bytes, so whatever Init does not set starts at 0.
    std::memset(p, 0, sizeof(*p));
    CPartParticle::Init(type, p, x, y);
    ZK_VALIDATE(ParticleSystem_CheckStorage(s));
    return p;
}

void CreateMany(int32_t system, int32_t type, int32_t number, float x, float y, const uint32_t* colour)
{
    // Returns before the handles are checked, so a count of 0 or less prints nothing even for bad
    // handles.
    if (number <= 0)
        return;
    CPartSystem* s = CheckedTarget(system, type);
    if (s == nullptr)
        return;
    for (int32_t i = 0; i < number; ++i)
    {
        CPartParticle* p = Append(s, type, x, y);
        if (p == nullptr)
            return;
        // Must come after Append, whose memset and Init would overwrite it. A null colour keeps
        // what Init left.
        if (colour != nullptr)
            p->colour = *colour;
    }
}

}  // namespace

// Here slots is the total capacity wanted, not the number to add. The array never shrinks.
bool ParticleSystem_Reserve(CPartSystem* s, int64_t slots)
{
    if (slots <= s->particleCapacity)
        return true;
    if (s->particleCount >= kMaxParticles)
        return false;
    // A request past the limit is cut down to it, so true can mean fewer slots than asked for,
    // though at least one is free.
    if (slots > kMaxParticles)
        slots = kMaxParticles;
    size_t bytes = sizeof(CPartParticle) * size_t(slots);
    // Updates s->particles through the reference, so particle pointers taken earlier must not be
    // used afterwards.
    MemoryManager_ReallocInPlace(reinterpret_cast<void*&>(s->particles), bytes, __FILE__, __LINE__);
    s->particleCapacity = int32_t(slots);
    return true;
}

void ParticleSystem_CreateParticles(int32_t system, int32_t type, int32_t number, float x, float y)
{
    CreateMany(system, type, number, x, y, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t system, int32_t type, uint32_t colour, int32_t number, float x,
                                          float y)
{
    CreateMany(system, type, number, x, y, &colour);
}

void ParticleSystem_CreateParticle(int32_t system, int32_t type, float x, float y)
{
    CPartSystem* s = CheckedTarget(system, type);
    if (s != nullptr)
        Append(s, type, x, y);
}

void ParticleSystem_ClearParticles(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    // Pointer, capacity and count are reset together: a capacity left above 0 would let the next
    // append write through a null pointer instead of reserving.
    MemoryManager_Free(s->particles);
    s->particles = nullptr;
    s->particleCapacity = 0;
    s->particleCount = 0;
}

int32_t ParticleSystem_ParticleCount(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    return s != nullptr ? s->particleCount : 0;
}
