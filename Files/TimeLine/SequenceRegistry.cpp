// The sequence and instance tables of the sequence registry.
#include "Files/Code/GC.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEventsInternal.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/TrackPathStack.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Registration in a table whose slots may be empty: grows the table when it
// is full, puts the object in the first empty slot (its id = the slot) and
// makes it a permanent root. False when no slot could be had; the object is
// then left to the collector.
template <typename T> bool Register(T**& slots, int32_t& count, int32_t& capacity, T* object)
{
    if (count == capacity)
    {
        const int32_t grown = capacity <= 0 ? 1 : capacity * 2;
        void* block = MemoryManager_Realloc(slots, sizeof(T*) * size_t(grown), __FILE__, __LINE__);
        if (block != nullptr)
        {
            slots = static_cast<T**>(block);
            for (int32_t i = capacity; i < grown; ++i)
                slots[i] = nullptr;
            capacity = grown;
        }
    }
    for (int32_t i = 0; i < capacity; ++i)
    {
        if (slots[i] == nullptr)
        {
            slots[i] = object;
            object->id = i;
            ++count;
            GC_AddRoot(object);
            return true;
        }
    }
    return false;
}

// Takes the object out of the first slot that holds it and out of the root
// set; nothing when no slot holds it (the count only ever counts what the
// table holds).
template <typename T> void Unregister(T** slots, int32_t& count, int32_t capacity, T* object)
{
    if (object == nullptr)
        return;
    for (int32_t i = 0; i < capacity; ++i)
    {
        if (slots[i] == object)
        {
            slots[i] = nullptr;
            --count;
            GC_RemoveRoot(object);
            return;
        }
    }
}

template <typename T> T* SlotAt(T* const* slots, int32_t capacity, int32_t id)
{
    return id < 0 || id >= capacity ? nullptr : slots[id];
}

template <typename T> void ReleaseAll(T**& slots, int32_t& count, int32_t& capacity)
{
    for (int32_t i = 0; i < capacity; ++i)
    {
        if (slots[i] != nullptr)
            GC_RemoveRoot(slots[i]);
    }
    if (slots != nullptr)
        ZK_FREE(slots);
    slots = nullptr;
    count = capacity = 0;
}

} // namespace

// ---- Sequences --------------------------------------------------------------------------------

CSequence* CSequenceManager::NewSequence()
{
    auto* sequence = new CSequence();
    return Register(sequences, sequenceCount, sequenceCapacity, sequence) ? sequence : nullptr;
}

void CSequenceManager::DestroySequence(CSequence* sequence)
{
    Unregister(sequences, sequenceCount, sequenceCapacity, sequence);
}

CSequence* CSequenceManager::GetSequence(int32_t id) const
{
    return SlotAt(sequences, sequenceCapacity, id);
}

CSequence* CSequenceManager::FindSequence(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < sequenceCapacity; ++i)
    {
        CSequence* sequence = sequences[i];
        if (sequence != nullptr && sequence->name != nullptr && std::strcmp(sequence->name, name) == 0)
            return sequence;
    }
    return nullptr;
}

bool CSequenceManager::IsSequence(const void* object) const
{
    if (object == nullptr)
        return false;
    for (int32_t i = 0; i < sequenceCapacity; ++i)
    {
        if (sequences[i] == object)
            return true;
    }
    return false;
}

// ---- Instances --------------------------------------------------------------------------------

CSequenceInstance* CSequenceManager::NewInstance()
{
    auto* instance = new CSequenceInstance();
    return Register(instances, instanceCount, instanceCapacity, instance) ? instance : nullptr;
}

void CSequenceManager::DestroyInstance(CSequenceInstance* instance)
{
    if (instance == nullptr)
        return;
    // The object instances' Destroy events may run script code, even a
    // second destroy of this instance: both maps are settled before they run,
    // and leaving a table that no longer holds the instance changes nothing.
    instance->ClearObjectInstances();
    instance->ClearAudio();
    Unregister(instances, instanceCount, instanceCapacity, instance);
}

CSequenceInstance* CSequenceManager::GetInstance(int32_t id) const
{
    return SlotAt(instances, instanceCapacity, id);
}

// ---- Game end ----------------------------------------------------------------------------------

void Sequences_FreeAll()
{
    CSequenceManager& manager = g_SequenceManager;
    ReleaseAll(manager.sequences, manager.sequenceCount, manager.sequenceCapacity);
    ReleaseAll(manager.instances, manager.instanceCount, manager.instanceCapacity);
    g_AnimCurveManager.FreeAll();
    TrackPathStack_Reset();
    SequencePending_FreeAll();
}
