// Counting and finding instances.
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/InstanceCommandsInternal.h"

namespace
{
// Answers how many instances a target names, whether one exists and which is the n-th. Existence
// and finding walk a CWithIterator and skip what is not live, while counting takes a shorter path
// for each kind of target: a flag test, the active cache's length or the object's own instance
// list. Object counts also consult the instance loop's pending lists, because object changes and
// activations reach the other lists only at the list update.
bool IsInstanceId(int32_t target)
{
    return target >= kTargetInstanceIdBase;
}

// Live instances of the pending list that have exactly this object (and,
// with `bit`, carry it).
int32_t CountPending(const InstancePendingList& list, int32_t objectIndex, uint32_t bit)
{
    // The list may contain null entries, which are skipped. A `bit` of 0 lets every instance
    // through the last test, since flags & 0 equals 0.
    int32_t count = 0;
    for (int32_t i = 0; i < list.count; ++i)
    {
        const CInstance* instance = list.items[i];
        if (instance != nullptr && instance->objectIndex == objectIndex && Commands_IsLive(instance) &&
            (instance->instanceFlags & bit) == bit)
            ++count;
    }
    return count;
}

int32_t CountObject(int32_t objectIndex)
{
    const CObjectDefinition* object = Object_Get(objectIndex);
    if (object == nullptr)
        return 0;
    // An instance changing from object 3 to 7 already has objectIndex 7 while the object lists are
    // not updated yet. The pending flag keeps it out of the count for 3, and the object-change
    // list below adds it to the count for 7.
    constexpr uint32_t kNotCounted =
        kInstanceFlagDestroyed | kInstanceFlagDeactivated | kInstanceFlagObjectChangePending;
    int32_t count = 0;
    for (const ObjectInstanceNode* node = object->instancesWithDescendants.head; node != nullptr; node = node->next)
    {
        if (node->instance != nullptr && (node->instance->instanceFlags & kNotCounted) == 0)
            ++count;
    }
    count += CountPending(*InstanceLoop_ObjectChangeList(), objectIndex, 0u);
    // The bit limits this to instances still held in the deactivated list; other entries of the
    // activation list are not added here.
    count += CountPending(*InstanceLoop_ActivationList(), objectIndex, kInstanceFlagInDeactivatedList);
    return count;
}
} // namespace

bool Command_InstanceExists(CInstance* self, CInstance* other, int32_t target)
{
    CWithIterator walk;
    walk.Init(target, self, other, false);
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        walk.Next();
        if (Commands_IsLive(instance))
            return true;
    }
    return false;
}

int32_t Command_InstanceCount(CInstance* self, CInstance* other, int32_t target)
{
    // Null is not live, so a missing `self` or `other` counts 0.
    if (target == kTargetSelf)
        return Commands_IsLive(self) ? 1 : 0;
    if (target == kTargetOther)
        return Commands_IsLive(other) ? 1 : 0;
    return Command_InstanceNumber(target);
}

int32_t Command_InstanceNumber(int32_t target)
{
    if (Commands_Room() == nullptr)
        return 0;
    if (target == kTargetAll)
    {
        int32_t count = 0;
        // Called for its count alone; it rebuilds the cache first when that is stale.
        InstanceCache_Active(&count);
        return count;
    }
    if (IsInstanceId(target))
        return Commands_IsLive(g_InstanceIdMap.Find(target)) ? 1 : 0;
    return CountObject(target);
}

int32_t Command_InstanceFind(CInstance* self, CInstance* other, int32_t target, int32_t n)
{
    if (n < 0)
        return kCommandNoInstance;
    CWithIterator walk;
    walk.Init(target, self, other, false);
    int32_t position = 0;
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        walk.Next();
        if (!Commands_IsLive(instance))
            continue;
        // Only live instances advance the position. If the walk gives live, destroyed, live, live,
        // then n = 2 returns the fourth one.
        if (position == n)
            return instance->id;
        ++position;
    }
    return kCommandNoInstance;
}

int32_t Command_ActiveInstanceCount()
{
    const CRoomRecord* room = Commands_Room();
    return room != nullptr ? room->activeCount : kCommandFailed;
}

int32_t Command_InstanceIdGet(int32_t n)
{
    const CRoomRecord* room = Commands_Room();
    // Valid positions run from 0 to activeCount - 1; with 3 instances, n = 3 gives -4.
    if (room == nullptr || n < 0 || n >= room->activeCount)
        return kCommandNoInstance;
    const CInstance* instance = room->activeFirst;
    // Follows n links from the head, so the cost grows with n. The null test ends the walk should
    // the chain be shorter than the count.
    for (int32_t i = 0; i < n && instance != nullptr; ++i)
        instance = instance->roomNext;
    return instance != nullptr ? instance->id : kCommandNoInstance;
}
