// The game loop's pending instance lists: structural changes made while
// event code runs are recorded here and carried out by the flush after every
// step phase.
//
// - object changes: instances whose object changed in this step (flag
//   0x40000); the flush re-links each into its new object's lists and the
//   room's depth order;
// - activation changes: instances whose move between the room's active and
//   deactivated lists is still to be done (the room applies them);
// - depth changes: instances to be re-sorted by depth (the depth-change list
//   of the built-in `depth` variable).
//
// Each list holds an instance at most once and doubles its capacity when
// full. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct InstanceRoomList;

constexpr int32_t kInstancePendingListInitialCapacity = 32;

// A growable array of instances, each at most once.
struct InstancePendingList
{
    CInstance** items;
    int32_t count;
    int32_t capacity;
};

// Appends the instance unless it is listed; false when memory runs out (the
// list is then unchanged).
bool InstancePendingList_Add(InstancePendingList* list, CInstance* instance);
bool InstancePendingList_Contains(const InstancePendingList* list, const CInstance* instance);
// Takes the instance out, keeping the order of the others; harmless when it
// is not listed.
void InstancePendingList_Remove(InstancePendingList* list, CInstance* instance);
// Empties the list; the capacity stays.
void InstancePendingList_Clear(InstancePendingList* list);
// Frees the storage.
void InstancePendingList_Free(InstancePendingList* list);

InstancePendingList* InstanceLoop_ObjectChangeList();
InstancePendingList* InstanceLoop_ActivationList();
InstancePendingList* InstanceLoop_DepthList();

// Takes an instance that is about to be deleted off all three lists.
void InstanceLoop_RemoveFromPendingLists(CInstance* instance);
// Frees the three lists (end of the run).
void InstanceLoop_FreePendingLists();

// The flush's object-change step: every listed instance is re-linked
// (CInstance::RelinkByDepth) and loses flag 0x40000, in list order; the list
// ends empty.
void InstanceLoop_ApplyObjectChanges();

// The flush's depth step: with the newer data format each listed instance
// moves to the layer of its new depth; with the older one the listed
// instances that are in the room's active list are taken out and put back,
// in list order, by depth. The list ends empty.
void InstanceLoop_ApplyDepthChanges();

// ---- The room's depth-ordered list ----------------------------------------------

// True when the instance is linked into `list`.
bool InstanceRoomList_Contains(const InstanceRoomList& list, const CInstance* instance);
// Unlinks the instance when it is in the list.
void InstanceRoomList_Unlink(const InstanceRoomList& list, CInstance* instance);
// Inserts an unlinked instance so the list stays in ascending depth order:
// walking from the tail, right after the first instance whose linked depth is
// at or below its depth (after the others of equal depth), else at the head.
// Its linked depth becomes its depth.
void InstanceRoomList_InsertByDepth(const InstanceRoomList& list, CInstance* instance);

// ---- Start-up ------------------------------------------------------------------------
