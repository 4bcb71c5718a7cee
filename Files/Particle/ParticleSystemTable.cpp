// The particle system table: slots, records and their contents.
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"

#include "Platform/MemoryManager.h"

namespace
{

// Table of separately allocated records. Growing it may move the table but not the records, so a
// pointer from ParticleSystem_Get lasts until that system is freed.
CPartSystem** g_systems = nullptr;
int32_t g_systemCount = 0;

// Returns an index whose slot is null but does not reserve it: the caller must store a record
// before the next call, or the same slot is handed out again. With slots 0 to 2 and slot 1 empty
// it returns 1; with all three full it grows the table and returns 3.
int32_t TakeSlot()
{
    for (int32_t i = 0; i < g_systemCount; ++i)
        if (g_systems[i] == nullptr)
            return i;
    size_t size = sizeof(CPartSystem*) * (size_t(g_systemCount) + 1);
    MemoryManager_ReallocInPlace(reinterpret_cast<void*&>(g_systems), size, __FILE__, __LINE__);
    g_systems[g_systemCount] = nullptr;
    return g_systemCount++;
}

}  // namespace

CPartSystem* ParticleSystem_Get(int32_t system)
{
    if (system < 0 || system >= g_systemCount)
        return nullptr;
    return g_systems[system];
}

bool ParticleSystem_Exists(int32_t system)
{
    return ParticleSystem_Get(system) != nullptr;
}

int32_t ParticleSystems_TableLength()
{
    return g_systemCount;
}

int32_t ParticleSystems_CountInUse()
{
    int32_t count = 0;
    for (int32_t i = 0; i < g_systemCount; ++i)
        count += g_systems[i] != nullptr ? 1 : 0;
    return count;
}

int32_t ParticleSystem_NewRecord()
{
    int32_t index = TakeSlot();
    auto* record = static_cast<CPartSystem*>(MemoryManager_Alloc(sizeof(CPartSystem), __FILE__, __LINE__, true));
    // Set here because ParticleSystem_ClearContents leaves the element id alone, and the zero fill
    // would make it look like a real id.
    record->elementId = -1;
    // Must precede the call below, which finds the record through the table.
    g_systems[index] = record;
    ParticleSystem_ClearContents(index);
    return index;
}

void ParticleSystem_ClearContents(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    ParticleSystem_ClearParticles(system);
    ParticleEmitter_DestroyAll(system);
    s->drawOldToNew = 1;
    s->depth = 0.0f;
    s->x = s->y = 0.0f;
    s->automaticUpdate = 1;
    s->automaticDraw = 1;
}

void ParticleSystem_FreeRecord(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    // Runs while the slot still points to the record, since the particle and emitter cleanup looks
    // it up by handle.
    ParticleSystem_ClearContents(system);
    MemoryManager_Free(s);
    g_systems[system] = nullptr;
}

void ParticleSystems_FreeAll()
{
    for (int32_t i = 0; i < g_systemCount; ++i)
        ParticleSystem_FreeRecord(i);
    MemoryManager_Free(g_systems);
    g_systems = nullptr;
    g_systemCount = 0;
}
