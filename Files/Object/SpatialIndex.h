// The instance spatial index: one R-tree of instance bounding boxes for the
// current room, filled lazily with the instances that can take part in
// collisions, plus two queues threaded through the instances.
//
// An instance belongs in the tree when it is live (or already entered) and
// either every object is indexed (AllObjectsIndexed), or its object has
// collision events (0x08) or is indexed on demand (0x20), or the instance is
// solid. A moved instance goes onto the dirty queue and is re-entered at the
// next SpatialIndex_Flush, which every user of the tree runs first. Instances
// of objects with collision events also go onto the collision queue, which
// the collision-event phase (Files/Object/CollisionEvents.h) walks.
//
// Main thread only; nothing here takes a lock.
#pragma once

#include "Files/Object/RTree.h"

#include <cstdint>

class CInstance;
struct InstanceBox;

using InstanceTree = RTree<CInstance*, float, float, 6, 2>;
using InstanceTreeRect = InstanceTree::Rect;

// Nodes per pool page of the instance tree.
constexpr int32_t kSpatialIndexPageSize = 1024;

// The instance's two queue links (CInstance::listNodes).
constexpr int32_t kInstanceCollisionQueueNode = 0;
constexpr int32_t kInstanceDirtyQueueNode = 1;

// Set once a query over all instances has entered every object's instances;
// cleared by a rebuild that clears the objects' on-demand marks.
extern bool AllObjectsIndexed;

// The tree, or null before it is first needed (or after SpatialIndex_Delete).
InstanceTree* SpatialIndex_Tree();
// The tree, created empty when there is none.
InstanceTree* SpatialIndex_EnsureTree();
bool SpatialIndex_Exists();

// The instance's box normalised so that min <= max on both axes.
InstanceTreeRect SpatialIndex_BoxOf(const CInstance* instance);
// Whether the instance belongs in the tree (see above).
bool SpatialIndex_IsEligible(const CInstance* instance);
// A non-solid instance stays entered: every object is indexed, or its
// object has flag 0x08 or 0x20.
bool SpatialIndex_KeepsNonSolid(CInstance* instance);

// Creates the tree when needed, recomputes the instance's box (entering it
// when eligible) and queues it for collisions when its object has collision
// events. For instances created or added to the room.
void SpatialIndex_AddInstance(CInstance* instance);
// Re-enters the instance after its box moved from `oldBox` (Compute_BoundingBox
// calls it); nothing for an ineligible instance.
void SpatialIndex_Update(CInstance* instance, const InstanceBox* oldBox);
// Removes an entered instance (by its current box, then anywhere), clears
// flag 0x8000 and takes it out of both queues.
void SpatialIndex_RemoveInstance(CInstance* instance);
// Re-enters every instance of the dirty queue with its current box; dead
// (destroyed or deactivated) ones only leave the queue. The queue ends empty.
void SpatialIndex_Flush();
// An empty tree and both queues emptied. Room end, game end and restart.
void SpatialIndex_Reset();
// An empty tree filled from the current room's active list; with
// `clearMarks`, every object's on-demand mark and AllObjectsIndexed are
// cleared first.
void SpatialIndex_Rebuild(bool clearMarks);
// Frees the tree (none until next needed); the queues stay.
void SpatialIndex_Delete();
// A search callback that stops at the first hit.
bool SpatialIndex_StopSearch(CInstance* instance, void* user);

// ---- The queues ----

// Moves the instance to the front of the queue (out of its old place first).
void SpatialIndex_QueueDirty(CInstance* instance);
void SpatialIndex_QueueCollision(CInstance* instance);
// Takes it out of the queue; nothing when it is not in it.
void SpatialIndex_DequeueCollision(CInstance* instance);
// The front of the collision queue, or null when it is empty.
CInstance* SpatialIndex_CollisionQueueFront();
bool SpatialIndex_InCollisionQueue(const CInstance* instance);
bool SpatialIndex_InDirtyQueue(const CInstance* instance);
// Every queued instance's links are reset to point to itself.
void SpatialIndex_ClearCollisionQueue();
void SpatialIndex_ClearDirtyQueue();

// The body of CInstance::MarkSpatialDirty: queues the instance when its
// object has flag 0x08 or 0x20 or it is solid, and for collisions when its
// object has flag 0x08.
void SpatialIndex_MarkDirty(CInstance* instance);

// The room's rebuild (room reset, mass deletion): the on-demand indexing
// starts afresh.
void SpatialIndex_RebuildClearingMarks();

// interface settled
