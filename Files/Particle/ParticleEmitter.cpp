// Emitter lists of particle systems, and the global count of emitters in use.
#include "Files/Particle/ParticleEmitter.h"

#include "Files/Base/Console.h"
#include "Files/Particle/ParticleSystem.h"
#include "Platform/MemoryManager.h"

namespace
{

// Keeps each particle system's emitters as an array of pointers to separately allocated records,
// with the array index as the handle. Destroying one emitter only clears its flag, so the other
// handles stay valid, and creation fills such gaps before it grows the array. The count below
// covers all systems and must change together with the flags.
int32_t g_emittersInUse = 0;

// The emitter in use at that index, or null.
CPartEmitter* InUse(int32_t system, int32_t emitter)
{
    CPartEmitter* e = ParticleEmitter_Get(system, emitter);
    return e != nullptr && e->inUse != 0 ? e : nullptr;
}

int32_t FirstFreeEmitter(const CPartSystem* s)
{
    for (int32_t i = 0; i < s->emitterCount; ++i)
        if (s->emitters[i]->inUse == 0)
            return i;
    return -1;
}

// Only the pointer array may move when it grows; existing records keep their addresses. The length
// is raised last, once the new slot is filled.
int32_t AppendEmitter(CPartSystem* s)
{
    size_t size = sizeof(CPartEmitter*) * (size_t(s->emitterCount) + 1);
    MemoryManager_ReallocInPlace(reinterpret_cast<void*&>(s->emitters), size, __FILE__, __LINE__);
    s->emitters[s->emitterCount] =
        static_cast<CPartEmitter*>(MemoryManager_Alloc(sizeof(CPartEmitter), __FILE__, __LINE__, true));
    return s->emitterCount++;
}

}  // namespace

CPartEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || emitter < 0 || emitter >= s->emitterCount)
        return nullptr;
    return s->emitters[emitter];
}

int32_t ParticleEmitter_Create(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return -1;
    int32_t index = FirstFreeEmitter(s);
    if (index < 0)
        index = AppendEmitter(s);
    *s->emitters[index] = CPartEmitter{};
    // The reset above clears the flag too, so it has to be set afterwards.
    s->emitters[index]->inUse = 1;
    ++g_emittersInUse;
    return index;
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    // Looking up only emitters in use keeps a second destroy of the same handle from lowering the
    // count again.
    if (CPartEmitter* e = InUse(system, emitter))
    {
        e->inUse = 0;
        --g_emittersInUse;
    }
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (int32_t i = 0; i < s->emitterCount; ++i)
    {
        // Emitters destroyed earlier have left the count already: a list of three with one
        // destroyed takes off two.
        g_emittersInUse -= s->emitters[i]->inUse != 0 ? 1 : 0;
        MemoryManager_Free(s->emitters[i]);
    }
    MemoryManager_Free(s->emitters);
    s->emitters = nullptr;
    s->emitterCount = 0;
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter)
{
    return InUse(system, emitter) != nullptr;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    if (CPartEmitter* e = InUse(system, emitter))
    {
        *e = CPartEmitter{};
        // The emitter never stopped being in use, so the flag is restored without touching the
        // count.
        e->inUse = 1;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, int32_t shape, int32_t distribution, float xMin,
                               float xMax, float yMin, float yMax)
{
    CPartEmitter* e = InUse(system, emitter);
    if (e == nullptr)
        return;
    e->shape = shape;
    e->distribution = distribution;
    e->xMin = xMin;
    e->xMax = xMax;
    e->yMin = yMin;
    e->yMax = yMax;
}

bool ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    if (!ParticleSystem_Exists(system))
    {
        g_pConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return false;
    }
    // A stream stored on a destroyed emitter makes nothing, since the update skips records not in
    // use, and it is wiped when creation takes the slot again.
    CPartEmitter* e = ParticleEmitter_Get(system, emitter);
    if (e == nullptr)
    {
        g_pConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
        return false;
    }
    e->streamType = type;
    e->streamNumber = number;
    return true;
}

int32_t ParticleEmitters_CountInUse()
{
    return g_emittersInUse;
}
