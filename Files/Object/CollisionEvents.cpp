// The collision-event phase: walks the collision queue, pairs each queued
// instance with the indexed instances its box overlaps, then tests and
// dispatches the pairs.
#include "Files/Object/CollisionEvents.h"

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Run/Event.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace
{
// HandleCollision first empties the collision queue into a pair list through CollectPairs, whose
// tree searches call Collision_PairCallback, and only then hands the pairs to
// Collision_ProcessPair, where events run and instances move. The pass number ties the searches
// together: an instance stamped with it has already searched in this pass, so its pairs are not
// listed a second time from the other side. Instances queued while pairs are processed wait for
// the next pass. The pair and side arrays keep their capacity between passes until
// Collision_FreePairs releases them.
int32_t s_passNumber = 0;
CollisionPair* s_pairs = nullptr;
int32_t s_pairCount = 0;
int32_t s_pairCapacity = 0;

constexpr int32_t kPairGrowthFactor = 2;

// Passes are counted with wrap-around rather than overflow; a stamp only
// ever compares with the pass it was taken in.
void NextPass()
{
    s_passNumber = int32_t(uint32_t(s_passNumber) + 1u);
}

// From an empty list the first growth gives 2 * max(0, 32) = 64 entries, then 128, 256 and so on.
// Growing may move the array, so fetch Collision_Pairs again after a pass.
void AppendPair(CInstance* queued, CInstance* found)
{
    if (s_pairCount >= s_pairCapacity)
    {
        const int32_t capacity = kPairGrowthFactor * std::max(s_pairCapacity, kCollisionPairListMinimum);
        s_pairs = static_cast<CollisionPair*>(ZK_REALLOC(s_pairs, sizeof(CollisionPair) * size_t(capacity)));
        s_pairCapacity = capacity;
    }
    s_pairs[s_pairCount++] = CollisionPair{queued, found};
}

bool HasCollisionEventFor(const CInstance* instance, int32_t otherObject)
{
    return instance->objectDef != nullptr && instance->objectDef->FindEvent(kEventCollision, otherObject) != nullptr;
}

bool IsSolid(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagSolid) != 0;
}

bool IsDeactivated(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDeactivated) != 0;
}

// A precise, animated shape can start or stop touching without moving.
bool NeedsRequeue(const CInstance* instance)
{
    if ((instance->instanceFlags & kInstanceFlagPreciseShape) == 0)
        return false;
    const CSprite* shape = Collision_ShapeSprite(instance);
    return shape != nullptr && shape->frameCount > 1;
}

void MoveBack(CInstance* instance)
{
    instance->SetPosition(instance->xPrevious, instance->yPrevious);
    // The path position goes back together with x and y, so that the two still agree when
    // AdvancePath runs later.
    if (instance->pathTimeline != nullptr)
        instance->pathTimeline->pathPosition = instance->pathTimeline->pathPositionPrevious;
}

void MoveByOwnSpeed(CInstance* instance)
{
    instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
}

// The instances to queue again after the pass; reused from pass to pass.
CInstance** s_side = nullptr;
int32_t s_sideCount = 0;
int32_t s_sideCapacity = 0;

void AppendSide(CInstance* instance)
{
    if (s_sideCount >= s_sideCapacity)
    {
        const int32_t capacity = kPairGrowthFactor * std::max(s_sideCapacity, kCollisionPairListMinimum);
        s_side = static_cast<CInstance**>(ZK_REALLOC(s_side, sizeof(CInstance*) * size_t(capacity)));
        s_sideCapacity = capacity;
    }
    s_side[s_sideCount++] = instance;
}

// Takes every queued instance from the queue, collecting its pairs.
void CollectPairs(InstanceTree* tree)
{
    // The loop ends only because both branches dequeue the front instance. Instances to requeue go
    // to the side list, since queueing them here would keep the queue from ever emptying.
    while (CInstance* queued = SpatialIndex_CollisionQueueFront())
    {
        if ((queued->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) != 0)
        {
            SpatialIndex_DequeueCollision(queued);
            continue;
        }
        int32_t hits = 0;
        tree->Search(SpatialIndex_BoxOf(queued), &hits, Collision_PairCallback, queued);
        SpatialIndex_DequeueCollision(queued);
        if (NeedsRequeue(queued))
            AppendSide(queued);
        // If A and B are both queued and overlap, A's search lists (A, B) and stamps A; B's search
        // then skips A.
        queued->collisionPassStamp = s_passNumber;
    }
}
} // namespace

bool Collision_PairCallback(CInstance* found, void* queuedInstance)
{
    CInstance* queued = static_cast<CInstance*>(queuedInstance);
    if (found == queued || found->collisionPassStamp == s_passNumber)
        return true;
    if (HasCollisionEventFor(queued, found->objectIndex) || HasCollisionEventFor(found, queued->objectIndex))
        AppendPair(queued, found);
    return true;
}

void Collision_ProcessPair(const CollisionPair* pair)
{
    CInstance* p = pair->queued;
    CInstance* q = pair->found;
    // Tested afresh, because the events of earlier pairs may have moved or destroyed either
    // instance since the pair was listed.
    if (!Collision_Instance(p, q, false))
        return;
    if (IsDeactivated(p) || IsDeactivated(q))
        return;
    // Only the partner is queued here: after (p, q) in this pass, q searches in the next, finds p
    // and lists (q, p), which queues p in turn.
    if (q->objectDef != nullptr && (q->objectDef->flags & kObjectDefFlagHasCollisionEvents) != 0)
        SpatialIndex_QueueCollision(q);
    if (IsSolid(p) || IsSolid(q))
    {
        MoveBack(p);
        MoveBack(q);
    }
    PerformEventSafe(p, q, kEventCollision, q->objectIndex);
    PerformEventSafe(q, p, kEventCollision, p->objectIndex);
    // The flags are read again because the events may have changed them.
    if (!IsSolid(p) && !IsSolid(q))
        return;
    p->AdvancePath();
    q->AdvancePath();
    MoveByOwnSpeed(p);
    MoveByOwnSpeed(q);
    // The step was retried from the previous positions; if the two still collide, both give it up.
    if (Collision_Instance(p, q, false))
    {
        MoveBack(p);
        MoveBack(q);
    }
}

void HandleCollision()
{
    ProfilerPhaseScope profile(kPhaseHandleCollision);
    s_pairCount = 0;
    InstanceTree* tree = SpatialIndex_Tree();
    if (tree == nullptr)
    {
        // The pass still counts without a tree, and the queue is dropped rather than carried over.
        NextPass();
        SpatialIndex_ClearCollisionQueue();
        return;
    }
    SpatialIndex_Flush();

    s_sideCount = 0;
    CollectPairs(tree);
    NextPass();
    // No script has run since the side list was made: its instances are
    // all still alive.
    for (int32_t i = 0; i < s_sideCount; ++i)
        SpatialIndex_QueueCollision(s_side[i]);
    s_sideCount = 0;
    for (int32_t i = 0; i < s_pairCount; ++i)
    {
        const CollisionPair pair = s_pairs[i];
        Collision_ProcessPair(&pair);
    }
}

int32_t Collision_PassNumber()
{
    return s_passNumber;
}

void Collision_SetPassNumber(int32_t pass)
{
    // Instances already stamped with this number are skipped by Collision_PairCallback as if they
    // had searched.
    s_passNumber = pass;
}

int32_t Collision_PairCount()
{
    return s_pairCount;
}

const CollisionPair* Collision_Pairs()
{
    return s_pairs;
}

void Collision_FreePairs()
{
    ZK_FREE(s_pairs);
    s_pairs = nullptr;
    s_pairCount = 0;
    s_pairCapacity = 0;
    ZK_FREE(s_side);
    s_side = nullptr;
    s_sideCount = 0;
    s_sideCapacity = 0;
}
