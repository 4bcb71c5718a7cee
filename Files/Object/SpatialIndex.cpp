// The instance spatial index: the tree, the dirty and collision queues and
// their maintenance.
#include "Files/Object/SpatialIndex.h"

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/Collision.h"
#include "Files/Object/CollisionEvents.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Platform/Assert.h"

#include <cstddef>

// Keeps instances in an R-tree keyed by their bounding boxes, and in two intrusive circular lists
// of instances waiting for a box refresh or for collision work. A flag on the instance records
// whether it has a tree entry; updates and removals rely on it to decide whether an old entry must
// be taken out. Marking an instance dirty queues it, and a flush drains that queue, recomputing
// boxes. Tree and queues are shared file state, so an instance must leave both before its memory
// goes. Setting AllObjectsIndexed makes live instances eligible whatever their object's flags.
bool AllObjectsIndexed = false;

namespace
{
InstanceTree* s_tree = nullptr;

// An empty queue is a head linked to itself. The head's owner stays null, while a queued node's
// owner is its head.
InstanceListNode s_collisionQueue = {&s_collisionQueue, &s_collisionQueue, nullptr};
InstanceListNode s_dirtyQueue = {&s_dirtyQueue, &s_dirtyQueue, nullptr};

// Distance from an instance to its first list node, learnt from the first
// instance queued (it is the same for every instance); a queue can only hold
// nodes once one was queued.
std::ptrdiff_t s_nodeOffset = -1;

constexpr uint32_t kDeadFlags = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
// Either flag on the object definition is enough to index its instances, solid or not.
constexpr uint32_t kIndexedObjectFlags = kObjectDefFlagHasCollisionEvents | kObjectDefFlagIndexedOnDemand;

// The tree check after a change walks every node. A tree of up to
// kTreeCheckAlwaysNodes nodes (a few hundred instances) is checked after every
// change; a bigger one only after every kTreeCheckInterval-th, so that rooms
// of thousands of instances keep the sanitizer build's tests quick.
constexpr int32_t kTreeCheckAlwaysNodes = 128;
constexpr uint32_t kTreeCheckInterval = 256;
// Counts changes across all trees and is not restarted with a new one. Wrapping at 2^32 keeps the
// rhythm, as that is a multiple of 256.
uint32_t s_treeChanges = 0;

// Null when the tree keeps its rules (or is not due for a check), else the
// rule broken.
[[maybe_unused]] const char* CheckTreeAfterChange(const InstanceTree* tree)
{
    ++s_treeChanges;
    // With 129 nodes in use, change 511 is skipped and change 512 is checked; with 128 nodes both
    // are.
    if (tree->NodesInUse() > kTreeCheckAlwaysNodes && s_treeChanges % kTreeCheckInterval != 0)
        return nullptr;
    return tree->Validate();
}

bool IsDead(const CInstance* instance)
{
    return (instance->instanceFlags & kDeadFlags) != 0;
}

uint32_t ObjectFlags(const CInstance* instance)
{
    return instance->objectDef != nullptr ? instance->objectDef->flags : 0u;
}

bool HasCollisionEvents(const CInstance* instance)
{
    return (ObjectFlags(instance) & kObjectDefFlagHasCollisionEvents) != 0;
}

InstanceListNode* NodeOf(CInstance* instance, int32_t which)
{
    InstanceListNode* node = &instance->listNodes[which];
    // Measured from listNodes[0] whichever node was asked for, because InstanceOf steps back to
    // that node before subtracting.
    if (s_nodeOffset < 0)
        s_nodeOffset = reinterpret_cast<char*>(&instance->listNodes[0]) - reinterpret_cast<char*>(instance);
    return node;
}

CInstance* InstanceOf(InstanceListNode* node, int32_t which)
{
    // `which` must be the index this queue links through. For index 1 this steps back one node to
    // listNodes[0]; a mismatched index would yield a pointer that is not an instance.
    InstanceListNode* first = node - which;
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(first) - s_nodeOffset);
}

void Unlink(InstanceListNode* node)
{
    // A null owner means the node is in no queue, so unlinking twice is harmless.
    if (node->owner == nullptr)
        return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node;
    node->prev = node;
    node->owner = nullptr;
}

void PushFront(InstanceListNode* head, InstanceListNode* node)
{
    // Leaving the old place first means a node already queued moves to the front instead of
    // appearing twice. It must precede the read of head->next, which may be this very node.
    Unlink(node);
    node->next = head->next;
    node->prev = head;
    head->next->prev = node;
    head->next = node;
    node->owner = head;
}

CInstance* Front(InstanceListNode* head, int32_t which)
{
    return head->next != head ? InstanceOf(head->next, which) : nullptr;
}

void ClearQueue(InstanceListNode* head)
{
    for (InstanceListNode* node = head->next; node != head;)
    {
        // Read before the reset, so the walk does not depend on the links the reset leaves behind.
        InstanceListNode* next = node->next;
        InstanceListNode_Reset(node);
        node = next;
    }
    InstanceListNode_Reset(head);
}

// Orders the edges, since the tree's overlap test needs min <= max. A mirrored box with left 10
// and right 4 becomes minX 4, maxX 10.
InstanceTreeRect Normalised(float left, float top, float right, float bottom)
{
    InstanceTreeRect rect;
    rect.minX = left < right ? left : right;
    rect.maxX = left < right ? right : left;
    rect.minY = top < bottom ? top : bottom;
    rect.maxY = top < bottom ? bottom : top;
    return rect;
}

void DestroyTree()
{
    delete s_tree;
    s_tree = nullptr;
}

// The skeleton's box in room space with the instance as the current
// skeleton owner; false when none was computed.
bool SkeletonBox(CInstance* instance)
{
    const CollisionSkeletonServices& skeleton = Collision_SkeletonServices();
    SpriteBox box{};
    if (skeleton.boundingBox == nullptr ||
        !skeleton.boundingBox(instance, instance->imageIndex, instance->x, instance->y, instance->imageXScale,
                              instance->imageYScale, instance->imageAngle, &box))
        return false;
    // Written only on success, so after a failure the caller still has the previous box.
    instance->bboxLeft = box.left;
    instance->bboxTop = box.top;
    instance->bboxRight = box.right;
    instance->bboxBottom = box.bottom;
    return true;
}

void RefreshQueued(CInstance* instance)
{
    if (instance->skeleton == nullptr)
    {
        Compute_BoundingBox(instance, true);
        return;
    }
    // Saved before SkeletonBox overwrites the fields, because the tree entry is still filed under
    // the old box.
    const InstanceBox old{instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom};
    if (SkeletonBox(instance))
        instance->instanceFlags &= ~kInstanceFlagBBoxDirty;
    else
        Compute_BoundingBox(instance, true);
    SpatialIndex_Update(instance, &old);
}
} // namespace

// ---- The tree -------------------------------------------------------------------------------

InstanceTree* SpatialIndex_Tree()
{
    return s_tree;
}

InstanceTree* SpatialIndex_EnsureTree()
{
    if (s_tree == nullptr)
        s_tree = new InstanceTree(kSpatialIndexPageSize);
    return s_tree;
}

bool SpatialIndex_Exists()
{
    return s_tree != nullptr;
}

InstanceTreeRect SpatialIndex_BoxOf(const CInstance* instance)
{
    return Normalised(instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom);
}

bool SpatialIndex_IsEligible(const CInstance* instance)
{
    // A dead instance that still has an entry stays eligible, so the entry can follow its box; one
    // without an entry is never added.
    if (IsDead(instance) && (instance->instanceFlags & kInstanceFlagInCollisionTree) == 0)
        return false;
    return AllObjectsIndexed || (ObjectFlags(instance) & kIndexedObjectFlags) != 0 ||
           (instance->instanceFlags & kInstanceFlagSolid) != 0;
}

bool SpatialIndex_KeepsNonSolid(CInstance* instance)
{
    // The eligibility test without the solid flag: true when the instance would qualify even if it
    // were not solid.
    return AllObjectsIndexed || (ObjectFlags(instance) & kIndexedObjectFlags) != 0;
}

void SpatialIndex_AddInstance(CInstance* instance)
{
    SpatialIndex_EnsureTree();
    Compute_BoundingBox(instance, true);
    if (HasCollisionEvents(instance))
        SpatialIndex_QueueCollision(instance);
}

void SpatialIndex_Update(CInstance* instance, const InstanceBox* oldBox)
{
    if (!SpatialIndex_IsEligible(instance))
        return;
    InstanceTree* tree = SpatialIndex_EnsureTree();
    if ((instance->instanceFlags & kInstanceFlagInCollisionTree) != 0)
    {
        // The old box steers the removal to the right branches. A null oldBox means the current
        // box serves as the search area.
        const InstanceTreeRect old = oldBox != nullptr
                                         ? Normalised(oldBox->left, oldBox->top, oldBox->right, oldBox->bottom)
                                         : SpatialIndex_BoxOf(instance);
        // The fallback walks the whole tree if the box misses. Without it a stale entry could
        // survive and the insert below would give the instance two.
        tree->Remove(old, instance, true);
    }
    tree->Insert(SpatialIndex_BoxOf(instance), instance);
    ZK_VALIDATE(CheckTreeAfterChange(tree));
    instance->instanceFlags |= kInstanceFlagInCollisionTree;
}

void SpatialIndex_RemoveInstance(CInstance* instance)
{
    if (s_tree != nullptr && (instance->instanceFlags & kInstanceFlagInCollisionTree) != 0)
    {
        // The box may have changed since the entry was filed; the fallback then still finds it.
        s_tree->Remove(SpatialIndex_BoxOf(instance), instance, true);
        ZK_VALIDATE(CheckTreeAfterChange(s_tree));
    }
    // Without a tree there is no entry left to point at the instance.
    instance->instanceFlags &= ~kInstanceFlagInCollisionTree;
    // Done with or without a tree, so neither queue keeps a pointer to the instance.
    Unlink(&instance->listNodes[kInstanceDirtyQueueNode]);
    Unlink(&instance->listNodes[kInstanceCollisionQueueNode]);
}

void SpatialIndex_Flush()
{
    // Takes the front afresh each round instead of holding a next pointer, so a refresh may change
    // the queue. Instances queued meanwhile are handled in this same flush.
    while (CInstance* instance = Front(&s_dirtyQueue, kInstanceDirtyQueueNode))
    {
        // Out of the queue first: whatever the refresh does, the walk ends.
        Unlink(&instance->listNodes[kInstanceDirtyQueueNode]);
        // Dead instances are dequeued without a refresh.
        if (!IsDead(instance))
            RefreshQueued(instance);
    }
}

void SpatialIndex_Reset()
{
    DestroyTree();
    SpatialIndex_EnsureTree();
    SpatialIndex_ClearDirtyQueue();
    SpatialIndex_ClearCollisionQueue();
}

void SpatialIndex_Rebuild(bool clearMarks)
{
    DestroyTree();
    // Created before the room check, so without a current room the result is an empty tree.
    SpatialIndex_EnsureTree();
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    if (clearMarks)
    {
        // Marks are cleared before the instances are walked, because eligibility reads them.
        const int32_t count = Object_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            CObjectDefinition* definition = Object_Get(i);
            if (definition != nullptr)
                definition->flags &= ~kObjectDefFlagIndexedOnDemand;
        }
        AllObjectsIndexed = false;
    }
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
    {
        // The entry went with the old tree. A flag left set would make the next update search the
        // new tree for nothing.
        instance->instanceFlags &= ~kInstanceFlagInCollisionTree;
        instance->instanceFlags |= kInstanceFlagBBoxDirty;
        instance->MarkSpatialDirty();
        if (!IsDead(instance))
            Compute_BoundingBox(instance, true);
    }
    // These are not reinserted. Clearing the flag also matters for eligibility, which accepts a
    // dead instance that still carries it.
    for (CInstance* instance = room->deactivatedFirst; instance != nullptr; instance = instance->roomNext)
        instance->instanceFlags &= ~kInstanceFlagInCollisionTree;
}

void SpatialIndex_Delete()
{
    DestroyTree();
}

bool SpatialIndex_StopSearch(CInstance*, void*)
{
    // Ends a search at its first hit. The tree counts an entry before calling back, so the counter
    // rises by one at most.
    return false;
}

// ---- The queues -----------------------------------------------------------------------------

void SpatialIndex_QueueDirty(CInstance* instance)
{
    // Goes through NodeOf, not straight to the node, so that the offset is known before anything
    // can be read back from the queue.
    PushFront(&s_dirtyQueue, NodeOf(instance, kInstanceDirtyQueueNode));
}

void SpatialIndex_QueueCollision(CInstance* instance)
{
    PushFront(&s_collisionQueue, NodeOf(instance, kInstanceCollisionQueueNode));
}

void SpatialIndex_DequeueCollision(CInstance* instance)
{
    Unlink(&instance->listNodes[kInstanceCollisionQueueNode]);
}

CInstance* SpatialIndex_CollisionQueueFront()
{
    return Front(&s_collisionQueue, kInstanceCollisionQueueNode);
}

bool SpatialIndex_InCollisionQueue(const CInstance* instance)
{
    return instance->listNodes[kInstanceCollisionQueueNode].owner == &s_collisionQueue;
}

bool SpatialIndex_InDirtyQueue(const CInstance* instance)
{
    return instance->listNodes[kInstanceDirtyQueueNode].owner == &s_dirtyQueue;
}

void SpatialIndex_ClearCollisionQueue()
{
    ClearQueue(&s_collisionQueue);
}

void SpatialIndex_ClearDirtyQueue()
{
    ClearQueue(&s_dirtyQueue);
}

void SpatialIndex_MarkDirty(CInstance* instance)
{
    if (instance->objectDef == nullptr)
        return;
    const uint32_t flags = ObjectFlags(instance);
    if ((flags & kIndexedObjectFlags) == 0 && (instance->instanceFlags & kInstanceFlagSolid) == 0)
        return;
    SpatialIndex_QueueDirty(instance);
    // Each queue has its own node in the instance, so it can wait in both at once.
    if ((flags & kObjectDefFlagHasCollisionEvents) != 0)
        SpatialIndex_QueueCollision(instance);
}

void CInstance::MarkCollisionDirty()
{
    if (HasCollisionEvents(this))
        SpatialIndex_QueueCollision(this);
}

void SpatialIndex_RebuildClearingMarks()
{
    SpatialIndex_Rebuild(true);
}
