// The instance-id map (instance id -> instance) and moving an instance to a
// new id.
#include "Files/Code/Instance.h"

#include "Platform/MemoryManager.h"

InstanceIdMap g_InstanceIdMap = {};

namespace
{
// Deletes what the map still holds when the process exits. Made by the first
// InstanceIdMap_Init, so it goes before the statics that existed earlier.
struct InstanceIdMapExitGuard
{
    InstanceIdMapExitGuard() = default;
    InstanceIdMapExitGuard(const InstanceIdMapExitGuard&) = delete;
    InstanceIdMapExitGuard& operator=(const InstanceIdMapExitGuard&) = delete;
    ~InstanceIdMapExitGuard() { g_InstanceIdMap.Destroy(); }
};

// Unlinks and frees the oldest node {key, instance}; nothing when absent.
void DetachInstanceNode(int32_t key, const CInstance* instance)
{
    if (g_InstanceIdMap.buckets == nullptr)
        return;
    InstanceIdMap::Bucket& bucket = g_InstanceIdMap.BucketOf(key);
    for (InstanceIdMap::Node* node = bucket.first; node != nullptr; node = node->next)
    {
        if (node->key != key || node->value != instance)
            continue;
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            bucket.first = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            bucket.last = node->previous;
        --g_InstanceIdMap.count;
        ZK_FREE(node);
        return;
    }
}
} // namespace

void InstanceIdMap_Init()
{
    static InstanceIdMapExitGuard guard;
    if (g_InstanceIdMap.buckets == nullptr)
        g_InstanceIdMap.Init(kInstanceIdMapBuckets);
}

void InstanceIdMap_DeleteAll()
{
    g_InstanceIdMap.DeleteAll();
}

void CInstance::SetId(int32_t newId, bool rehash)
{
    if (!rehash)
    {
        id = newId;
        return;
    }
    InstanceIdMap_Init();
    // Only this instance's own node moves: another instance that shares the
    // old id (a copy before it gets its own id back) keeps its entry.
    DetachInstanceNode(id, this);
    id = newId;
    g_InstanceIdMap.Add(newId, this);
}
