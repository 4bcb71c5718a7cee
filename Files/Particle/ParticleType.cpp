// The particle type table: creation, defaults, destruction.
#include "Files/Particle/ParticleType.h"

#include "Platform/MemoryManager.h"

namespace
{

// The table holds pointers to separately allocated records, so growing it leaves pointers from
// ParticleType_Get valid; destroying the type ends them.
CPartType** g_types = nullptr;
int32_t g_typeCount = 0;

// Takes the lowest free index, so handles are reused: after destroying type 1 of 0 to 2, the next
// new type is 1 and the one after it 3.
int32_t FirstEmptySlot()
{
    for (int32_t i = 0; i < g_typeCount; ++i)
        if (g_types[i] == nullptr)
            return i;
    return -1;
}

// Grows the table by one null slot and returns its index.
int32_t AppendSlot()
{
    size_t size = sizeof(CPartType*) * (size_t(g_typeCount) + 1);
    MemoryManager_ReallocInPlace(reinterpret_cast<void*&>(g_types), size, __FILE__, __LINE__);
    g_types[g_typeCount] = nullptr;
    return g_typeCount++;
}

// Serves both new and cleared types. It does not write the additive flag or the last three colour
// values: a new record has them zero from its allocation, a cleared one keeps what it had.
void SetDefaults(CPartType* t)
{
    t->sprite = -1;
    t->animate = 1;
    t->stretch = 0;
    t->randomStart = 0;
    t->shape = 0;
    t->sizeMin = t->sizeMax = 1.0f;
    t->sizeIncrement = t->sizeWiggle = 0.0f;
    t->xScale = t->yScale = 1.0f;
    t->lifeMin = t->lifeMax = kParticleTypeDefaultLife;
    t->deathType = t->deathNumber = 0;
    t->stepType = t->stepNumber = 0;
    // The empty braces zero all four members: min, max, increment and wiggle.
    t->speed = ParticleRange{};
    t->direction = ParticleRange{};
    t->gravityAmount = 0.0f;
    t->gravityDirection = kParticleTypeDefaultGravityDirection;
    t->orientation = ParticleRange{};
    t->orientationRelative = 0;
    t->colourMode = kParticleColourOne;
    for (int i = 0; i < kParticleTypeClearedColours; ++i)
        t->colour[i] = kParticleTypeDefaultColour;
    t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
}

}  // namespace

CPartType* ParticleType_Get(int32_t type)
{
    if (type < 0 || type >= g_typeCount)
        return nullptr;
    return g_types[type];
}

int32_t ParticleType_Create()
{
    int32_t index = FirstEmptySlot();
    if (index < 0)
        index = AppendSlot();
    // The last argument asks for zeroed memory, which the fields skipped by SetDefaults depend on.
    auto* record = static_cast<CPartType*>(MemoryManager_Alloc(sizeof(CPartType), __FILE__, __LINE__, true));
    SetDefaults(record);
    g_types[index] = record;
    return index;
}

// Other types that name this handle as their step or death type are not changed; the number then
// refers to whichever type next takes the slot.
void ParticleType_Destroy(int32_t type)
{
    CPartType* record = ParticleType_Get(type);
    if (record == nullptr)
        return;
    MemoryManager_Free(record);
    g_types[type] = nullptr;
}

bool ParticleType_Exists(int32_t type)
{
    return ParticleType_Get(type) != nullptr;
}

void ParticleType_Clear(int32_t type)
{
    // Works in place, so the handle and pointers to the record stay valid.
    if (CPartType* record = ParticleType_Get(type))
        SetDefaults(record);
}

int32_t ParticleTypes_CountInUse()
{
    int32_t count = 0;
    for (int32_t i = 0; i < g_typeCount; ++i)
        count += g_types[i] != nullptr ? 1 : 0;
    return count;
}

void ParticleTypes_DestroyAll()
{
    for (int32_t i = 0; i < g_typeCount; ++i)
        MemoryManager_Free(g_types[i]);
    MemoryManager_Free(g_types);
    // Pointer and count are reset together, so every old handle is out of range and the next type
    // created gets index 0.
    g_types = nullptr;
    g_typeCount = 0;
}
