// CWithIterator: the walk over the instances a target value names, and the
// room and pending-list services it reads.
#include "Files/Code/GC.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"

namespace
{

// Steps through the instances a target number stands for. Init picks the state and first cursor,
// Current yields an instance and Next moves past it. For an object the walk takes its instance
// list, then pending object changes, pending activations and, if asked for, deactivated instances.
// Next leaves the pending states to Current, which switches once a list is used up, so callers
// alternate the two until Current returns null. Room access goes through g_rooms, which
// Object_SetRoomServices fills.
ObjectRoomServices g_rooms{};

// States of the walk.
constexpr int32_t kStateAll = -2;
constexpr int32_t kStateSingle = -1;
constexpr int32_t kStateObjectList = 0;
constexpr int32_t kStateObjectChanges = 1;
constexpr int32_t kStateActivations = 2;
constexpr int32_t kStateDeactivated = 3;

bool RoomExists()
{
    return g_rooms.roomExists != nullptr && g_rooms.roomExists();
}

// Meant for the two pending states only; any state other than kStateObjectChanges gets the
// activation list.
const InstancePendingList& PendingList(int32_t state)
{
    return *(state == kStateObjectChanges ? InstanceLoop_ObjectChangeList() : InstanceLoop_ActivationList());
}

// The global object is yielded only when it is an instance record; the walk
// hands out instances, nothing else.
CInstance* GlobalInstance()
{
    ZkObjectBase* global = g_pGlobalObject;
    return global != nullptr && global->kind == kObjectKindInstance ? static_cast<CInstance*>(global) : nullptr;
}

// The live instance with that id.
CInstance* LiveInstance(int32_t id)
{
    CInstance* instance = g_InstanceIdMap.Find(id);
    // An id can still be in the map while its instance is destroyed or deactivated. Such an
    // instance is treated as not found.
    if (instance == nullptr || (instance->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) != 0)
        return nullptr;
    return instance;
}

bool IsTargetOrDescendant(const CInstance* instance, int32_t target)
{
    if (instance->objectIndex == target)
        return true;
    return Object_IsDescendant(Object_Get(instance->objectIndex), target);
}

} // namespace

void Object_SetRoomServices(const ObjectRoomServices* services)
{
    // The services are copied, so the caller's struct need not outlive the call. Null clears them,
    // after which RoomExists answers false.
    g_rooms = services != nullptr ? *services : ObjectRoomServices{};
}

const ObjectRoomServices& Object_Rooms()
{
    return g_rooms;
}

void CWithIterator::Init(int32_t newTarget, CInstance* self, CInstance* other, bool include)
{
    target = newTarget;
    // The starting state is a single instance of null, so a target that matches nothing, or the
    // all target without a room, yields an empty walk.
    state = kStateSingle;
    position = 0;
    includeDeactivated = include ? 1 : 0;
    listCursor = nullptr;
    allCursor = nullptr;
    deactivatedCursor = nullptr;
    object = nullptr;
    single = nullptr;
    if (newTarget == kTargetSelf)
        single = self;
    else if (newTarget == kTargetOther)
        single = other;
    else if (newTarget == kTargetAll)
    {
        if (RoomExists())
        {
            state = kStateAll;
            allCursor = g_rooms.activeHead != nullptr ? g_rooms.activeHead() : nullptr;
        }
    }
    else if (newTarget == kTargetGlobal)
        single = GlobalInstance();
    else if (newTarget >= kObjectIndexLimit)
        single = LiveInstance(newTarget);
    else
    {
        // Any other value, negative ones included, is an object index; an
        // index without a definition yields nothing.
        object = Object_Get(newTarget);
        if (object != nullptr)
        {
            state = kStateObjectList;
            listCursor = object->instancesWithDescendants.head;
            // An object without listed instances may still have pending ones, so the walk starts
            // at the next stage.
            if (listCursor == nullptr)
                state = kStateObjectChanges;
        }
    }
}

// Can change the state: the blocks below fall through from one stage to the next. With both
// pending lists empty and deactivated instances not asked for, one call goes from state 1 through
// 2 to 3 and returns null. Calling it again without Next gives the same instance, as the cursors
// stay on the match.
CInstance* CWithIterator::Current()
{
    switch (state)
    {
    case kStateSingle:
        return single;
    case kStateAll:
        return allCursor;
    case kStateObjectList:
        return listCursor != nullptr ? listCursor->instance : nullptr;
    default:
        break;
    }
    if (state == kStateObjectChanges)
    {
        const InstancePendingList& list = PendingList(state);
        for (; position < list.count; ++position)
        {
            CInstance* instance = list.items[position];
            // The pending stages compare the object index exactly, so instances of descendants are
            // passed over here. The deactivated stage accepts descendants as well.
            if (instance != nullptr && instance->objectIndex == target)
                return instance;
        }
        state = kStateActivations;
        position = 0;
    }
    if (state == kStateActivations)
    {
        const InstancePendingList& list = PendingList(state);
        for (; position < list.count; ++position)
        {
            CInstance* instance = list.items[position];
            // A pending activation counts only while the instance is flagged as being in the
            // deactivated list.
            if (instance != nullptr && instance->objectIndex == target &&
                (instance->instanceFlags & kInstanceFlagInDeactivatedList) != 0)
                return instance;
        }
        state = kStateDeactivated;
        position = 0;
        // The head is fetched when the walk gets here and not in Init, so it reflects changes made
        // while the earlier stages ran.
        deactivatedCursor = includeDeactivated != 0 && RoomExists() && g_rooms.deactivatedHead != nullptr
                                ? g_rooms.deactivatedHead()
                                : nullptr;
    }
    if (state == kStateDeactivated)
    {
        for (; deactivatedCursor != nullptr; deactivatedCursor = deactivatedCursor->roomNext)
        {
            if (IsTargetOrDescendant(deactivatedCursor, target))
                return deactivatedCursor;
        }
    }
    return nullptr;
}

void CWithIterator::Next()
{
    switch (state)
    {
    case kStateSingle:
        // A single target yields once; clearing it makes the following Current return null.
        single = nullptr;
        break;
    case kStateAll:
        if (allCursor != nullptr)
            allCursor = allCursor->roomNext;
        break;
    case kStateObjectList:
        listCursor = listCursor != nullptr ? listCursor->next : nullptr;
        // Leaves the list stage as soon as the list ends, because Current would return null in
        // this state and the caller would stop before the pending lists.
        if (listCursor == nullptr || listCursor->instance == nullptr)
        {
            state = kStateObjectChanges;
            position = 0;
        }
        break;
    case kStateObjectChanges:
    case kStateActivations:
    {
        // Keeps the position from passing the count when Next is called at the end of the list.
        if (position < PendingList(state).count)
            ++position;
        // Current moves on to the next state once the position reaches the end.
        break;
    }
    case kStateDeactivated:
        if (deactivatedCursor != nullptr)
            deactivatedCursor = deactivatedCursor->roomNext;
        break;
    default:
        break;
    }
}
