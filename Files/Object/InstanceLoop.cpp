// The pending instance lists and the object-change step of the flush.
#include "Files/Object/InstanceLoop.h"

#include "Files/Code/Instance.h"
#include "Platform/MemoryManager.h"

namespace
{
// Keeps three global arrays of instance pointers, the array operations they share, and the step
// that works through the object changes. Adding searches the whole array first, which keeps an
// instance from being listed twice and makes the cost grow with the length. Storage appears at the
// first add, survives each clear and goes only when the lists are freed. The arrays do not own
// their instances, so one that is about to be deleted must first leave all three, or a later walk
// would follow a dangling pointer.
constexpr int32_t kPendingListGrowth = 2;

InstancePendingList g_ObjectChanges;
InstancePendingList g_ActivationChanges;
InstancePendingList g_DepthChanges;

int32_t IndexOf(const InstancePendingList* list, const CInstance* instance)
{
    for (int32_t i = 0; i < list->count; ++i)
    {
        if (list->items[i] == instance)
            return i;
    }
    return -1;
}

// Capacity runs 0, 32, 64, 128. The new block goes into a local first, so a failed call leaves
// items and capacity as they were.
bool Grow(InstancePendingList* list)
{
    const int32_t capacity =
        list->capacity == 0 ? kInstancePendingListInitialCapacity : list->capacity * kPendingListGrowth;
    auto* items = static_cast<CInstance**>(ZK_REALLOC(list->items, size_t(capacity) * sizeof(CInstance*)));
    if (items == nullptr)
        return false;
    list->items = items;
    list->capacity = capacity;
    return true;
}
} // namespace

bool InstancePendingList_Add(InstancePendingList* list, CInstance* instance)
{
    // A listed instance counts as success, so false means only that the array could not grow.
    if (IndexOf(list, instance) >= 0)
        return true;
    if (list->count == list->capacity && !Grow(list))
        return false;
    list->items[list->count++] = instance;
    return true;
}

bool InstancePendingList_Contains(const InstancePendingList* list, const CInstance* instance)
{
    return IndexOf(list, instance) >= 0;
}

void InstancePendingList_Remove(InstancePendingList* list, CInstance* instance)
{
    const int32_t index = IndexOf(list, instance);
    if (index < 0)
        return;
    // Closes the gap by shifting instead of moving the last item into it, because the flush works
    // in list order: a, b, c without b becomes a, c.
    for (int32_t j = index + 1; j < list->count; ++j)
        list->items[j - 1] = list->items[j];
    --list->count;
}

void InstancePendingList_Clear(InstancePendingList* list)
{
    list->count = 0;
}

void InstancePendingList_Free(InstancePendingList* list)
{
    ZK_FREE(list->items);
    *list = InstancePendingList{};
}

InstancePendingList* InstanceLoop_ObjectChangeList()
{
    return &g_ObjectChanges;
}

InstancePendingList* InstanceLoop_ActivationList()
{
    return &g_ActivationChanges;
}

InstancePendingList* InstanceLoop_DepthList()
{
    return &g_DepthChanges;
}

void InstanceLoop_RemoveFromPendingLists(CInstance* instance)
{
    InstancePendingList_Remove(&g_ActivationChanges, instance);
    InstancePendingList_Remove(&g_DepthChanges, instance);
    InstancePendingList_Remove(&g_ObjectChanges, instance);
}

void InstanceLoop_FreePendingLists()
{
    InstancePendingList_Free(&g_ObjectChanges);
    InstancePendingList_Free(&g_ActivationChanges);
    InstancePendingList_Free(&g_DepthChanges);
}

void InstanceLoop_ApplyObjectChanges()
{
    // Re-linking runs no script code, so the list cannot change under the
    // walk.
    for (int32_t i = 0; i < g_ObjectChanges.count; ++i)
    {
        CInstance* instance = g_ObjectChanges.items[i];
        instance->RelinkByDepth();
        // The flag and the list entry go together: every entry loses its flag here and the list is
        // emptied right after the walk.
        instance->instanceFlags &= ~kInstanceFlagObjectChangePending;
    }
    InstancePendingList_Clear(&g_ObjectChanges);
}
