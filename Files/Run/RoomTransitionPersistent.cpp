// The persistent-instance list: instances carried from the room being ended
// to the next one, each with a copy of its layer's name.
#include "Files/Run/RoomTransition.h"
#include "Files/Run/RoomTransitionInternal.h"

#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

struct PersistentList
{
    CInstance** instances;
    char** layerNames;
    int32_t count;
    int32_t capacity;
};

PersistentList s_list = {nullptr, nullptr, 0, 0};

// The list's own collector root while it holds instances: a container,
// itself a root, that holds every listed instance. The rooms root the
// instances of their lists on their own, so the room an instance leaves, the
// room it enters and the list each release only their own root, whatever
// the order.
GCObjectContainer* s_roots = nullptr;

void Roots_Hold(CInstance* instance)
{
    if (s_roots == nullptr && g_pRootContainer != nullptr)
    {
        s_roots = new GCObjectContainer();
        GC_AddRoot(s_roots);
    }
    if (s_roots != nullptr)
        s_roots->Insert(instance);
}

// The container goes with every hold it has: the collector frees it (and,
// with the collector off, nothing would).
void Roots_ReleaseAll()
{
    GCObjectContainer* roots = s_roots;
    s_roots = nullptr;
    if (roots == nullptr)
        return;
    GC_RemoveRoot(roots);
    if (!GC_IsEnabled())
        delete roots;
}

char* CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t size = strlen(name) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(size));
    memcpy(copy, name, size);
    return copy;
}

bool Grow()
{
    const int32_t capacity = s_list.capacity > 0 ? s_list.capacity * 2 : kPersistentListInitialCapacity;
    const size_t instanceBytes = sizeof(CInstance*) * static_cast<size_t>(capacity);
    const size_t nameBytes = sizeof(char*) * static_cast<size_t>(capacity);
    auto* instances = static_cast<CInstance**>(ZK_REALLOC(s_list.instances, instanceBytes));
    if (instances == nullptr)
        return false;
    s_list.instances = instances;
    auto* names = static_cast<char**>(ZK_REALLOC(s_list.layerNames, nameBytes));
    if (names == nullptr)
        return false;
    s_list.layerNames = names;
    s_list.capacity = capacity;
    return true;
}

} // namespace

int32_t Run_PersistentInstanceCount()
{
    return s_list.count;
}

CInstance* Run_PersistentInstanceAt(int32_t index)
{
    return index >= 0 && index < s_list.count ? s_list.instances[index] : nullptr;
}

const char* Run_PersistentLayerNameAt(int32_t index)
{
    return index >= 0 && index < s_list.count ? s_list.layerNames[index] : nullptr;
}

bool PersistentList_Append(CInstance* instance, const char* layerName)
{
    if (s_list.count == s_list.capacity && !Grow())
        return false;
    s_list.instances[s_list.count] = instance;
    s_list.layerNames[s_list.count] = CopyName(layerName);
    ++s_list.count;
    Roots_Hold(instance);
    return true;
}

void PersistentList_Reset()
{
    Roots_ReleaseAll();
    for (int32_t i = 0; i < s_list.count; ++i)
        ZK_FREE(s_list.layerNames[i]);
    s_list.count = 0;
    if (s_list.capacity != kPersistentListInitialCapacity)
    {
        PersistentList_Free();
        Grow();
    }
}

void PersistentList_Free()
{
    Roots_ReleaseAll();
    for (int32_t i = 0; i < s_list.count; ++i)
        ZK_FREE(s_list.layerNames[i]);
    ZK_FREE(s_list.instances);
    ZK_FREE(s_list.layerNames);
    s_list = PersistentList{nullptr, nullptr, 0, 0};
}
