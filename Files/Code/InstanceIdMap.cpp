// The instance-id map (instance id -> instance) and moving an instance to a
// new id.
#include "Files/Code/Instance.h"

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

void InstanceIdMap_Remove(int32_t id, const CInstance* instance)
{
    g_InstanceIdMap.DetachValue(id, instance);
}

bool InstanceIdMap_Holds(int32_t id, const CInstance* instance)
{
    return g_InstanceIdMap.FindValue(id, instance) != nullptr;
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
    InstanceIdMap_Remove(id, this);
    id = newId;
    g_InstanceIdMap.Add(newId, this);
}
