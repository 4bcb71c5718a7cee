// The room's active list kept in ascending depth order (head: lowest depth),
// and the flush's depth step over it.
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

// Maintains a doubly linked list threaded through the instances themselves, sorted by linkedDepth,
// and moves those whose depth changed. The list argument holds pointers to the head, the tail and
// an optional count, so even a const list edits the real ones. linkedDepth is the depth an
// instance was last inserted at, and depth may differ from it until the flush. That flush step
// either hands each changed instance to a layer service or unlinks them and inserts them again,
// then empties the pending list.
bool InstanceRoomList_Contains(const InstanceRoomList& list, const CInstance* instance)
{
    // Only the head has no predecessor; anything else linked has one.
    return instance->roomPrev != nullptr || *list.head == instance;
}

void InstanceRoomList_Unlink(const InstanceRoomList& list, CInstance* instance)
{
    if (!InstanceRoomList_Contains(list, instance))
        return;
    if (instance->roomPrev != nullptr)
        instance->roomPrev->roomNext = instance->roomNext;
    else
        *list.head = instance->roomNext;
    if (instance->roomNext != nullptr)
        instance->roomNext->roomPrev = instance->roomPrev;
    else
        *list.tail = instance->roomPrev;
    // InstanceRoomList_Contains reads roomPrev, so a leftover pointer would make the instance
    // still count as linked.
    instance->roomPrev = nullptr;
    instance->roomNext = nullptr;
    if (list.count != nullptr)
        --*list.count;
}

void InstanceRoomList_InsertByDepth(const InstanceRoomList& list, CInstance* instance)
{
    CInstance* after = *list.tail;
    // With linked depths 0, 10, 10, 20 and a new depth of 10, the walk passes 20 and stops at the
    // second 10, and the instance goes in between them.
    while (after != nullptr && after->linkedDepth > instance->depth)
        after = after->roomPrev;
    instance->roomPrev = after;
    // A null `after` means the instance becomes the head and the old head follows it. In an empty
    // list both neighbours are null, and it becomes head and tail at once.
    instance->roomNext = after != nullptr ? after->roomNext : *list.head;
    if (instance->roomNext != nullptr)
        instance->roomNext->roomPrev = instance;
    else
        *list.tail = instance;
    if (after != nullptr)
        after->roomNext = instance;
    else
        *list.head = instance;
    instance->linkedDepth = instance->depth;
    if (list.count != nullptr)
        ++*list.count;
}

namespace
{
// The instance is in the room's active list (not held as deactivated).
bool InActiveList(const InstanceRoomList& list, const CInstance* instance)
{
    // The link test answers true for an instance with a predecessor in whichever list, so the
    // flags must rule out the deactivated ones.
    return (instance->instanceFlags & (kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList)) == 0 &&
           InstanceRoomList_Contains(list, instance);
}

void ResortByDepth(CRoom* room, InstancePendingList* changed)
{
    InstanceRoomList list{};
    const InstanceLoopServices& services = InstanceLoop_Services();
    if (services.roomActiveList == nullptr || !services.roomActiveList(room, &list))
        return;
    // Take them all out first, so each insertion sees only settled depths;
    // only those taken out go back in.
    bool* taken = static_cast<bool*>(ZK_ALLOC_ZEROED(size_t(changed->count) * sizeof(bool)));
    if (taken == nullptr)
        return;
    for (int32_t i = 0; i < changed->count; ++i)
    {
        // The answer is stored before unlinking, since the same test would be false afterwards and
        // the second pass could not tell which instances to put back.
        taken[i] = InActiveList(list, changed->items[i]);
        if (taken[i])
            InstanceRoomList_Unlink(list, changed->items[i]);
    }
    // Going in list order settles ties: if A and B are listed in that order and both now have
    // depth 5, A ends up before B.
    for (int32_t i = 0; i < changed->count; ++i)
    {
        if (taken[i])
            InstanceRoomList_InsertByDepth(list, changed->items[i]);
    }
    ZK_FREE(taken);
}
} // namespace

void InstanceLoop_ApplyDepthChanges()
{
    InstancePendingList* changed = InstanceLoop_DepthList();
    const InstanceLoopServices& services = InstanceLoop_Services();
    CRoom* room = services.currentRoom != nullptr ? services.currentRoom() : nullptr;
    if (room != nullptr && changed->count > 0)
    {
        if (GameData_IsMajorVersion2())
        {
            for (int32_t i = 0; i < changed->count && services.moveToDepthLayer != nullptr; ++i)
                services.moveToDepthLayer(room, changed->items[i]);
        }
        else
            ResortByDepth(room, changed);
    }
    // Runs without a room too, so entries do not wait for a later flush.
    InstancePendingList_Clear(changed);
}
