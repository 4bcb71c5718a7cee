// Deactivating and activating instances, and the two cached instance lists
// the activation commands and instance_number walk.
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/InstanceCommandsInternal.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <vector>

namespace
{
// Keeps two growable arrays of instance pointers, the live instances and the dormant ones, and
// switches instances between those states by target or by region. Marking a cache stale only sets
// a bool; the next request through InstanceCache_Active or InstanceCache_Deactivated walks the
// room's lists again. An activated instance can stay linked in the room's deactivated list until
// the list update, so the walks over the room's lists read both lists while activations are
// pending. The caches and the region are globals shared by the commands here, so a region command
// sets its region before testing anything.
constexpr int32_t kCacheInitialCapacity = 32;

// The cache owns the array but not the instances in it. While stale is true, items and count may
// differ from the room.
struct InstanceCache
{
    CInstance** items;
    int32_t count;
    int32_t capacity;
    bool stale;
};

// Both start stale, so the first request builds them.
InstanceCache g_Active = {nullptr, 0, 0, true};
InstanceCache g_Deactivated = {nullptr, 0, 0, true};

// The region of the region commands: left, top, left + width, top + height.
struct ActivationRegion
{
    float x1;
    float y1;
    float x2;
    float y2;
    bool inside;
};
// Holds good for one region command: SetRegion overwrites it at the start, and the box and
// position tests read it from here.
ActivationRegion g_Region = {};

void Cache_Append(InstanceCache* cache, CInstance* instance)
{
    // Capacity goes from 0 to 32, then 64, 128 and so on. Growing may move the array, so a pointer
    // handed out earlier must not be used after an append.
    if (cache->count == cache->capacity)
    {
        const int32_t capacity = cache->capacity == 0 ? kCacheInitialCapacity : cache->capacity * 2;
        cache->items = static_cast<CInstance**>(ZK_REALLOC(cache->items, sizeof(CInstance*) * size_t(capacity)));
        cache->capacity = capacity;
    }
    cache->items[cache->count++] = instance;
}

bool ActivationsPending()
{
    return InstanceLoop_ActivationList()->count > 0;
}

bool IsMarked(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDestroyed) != 0;
}

bool IsDeactivated(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDeactivated) != 0;
}

// Deactivated and not marked for deletion.
bool IsDormant(const CInstance* instance)
{
    return IsDeactivated(instance) && !IsMarked(instance);
}

void RebuildActive()
{
    // Emptying comes before the room test, so without a room the cache is empty and fresh. The
    // array itself is kept and refilled.
    g_Active.count = 0;
    g_Active.stale = false;
    CRoomRecord* room = Commands_Room();
    if (room == nullptr)
        return;
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
    {
        if (Commands_IsLive(instance))
            Cache_Append(&g_Active, instance);
    }
    // An instance activated since the last list update has lost its deactivated bit but may still
    // be linked in the deactivated list. Without this second walk it would be missing from the
    // cache.
    if (!ActivationsPending())
        return;
    for (CInstance* instance = room->deactivatedFirst; instance != nullptr; instance = instance->roomNext)
    {
        if (Commands_IsLive(instance))
            Cache_Append(&g_Active, instance);
    }
}

void RebuildDeactivated()
{
    g_Deactivated.count = 0;
    g_Deactivated.stale = false;
    CRoomRecord* room = Commands_Room();
    if (room == nullptr)
        return;
    // With an empty activation list the cache is filled from the room's deactivated list alone.
    // Otherwise dormant instances still linked in the active list are taken first.
    if (ActivationsPending())
    {
        for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
        {
            if (IsDormant(instance))
                Cache_Append(&g_Deactivated, instance);
        }
    }
    for (CInstance* instance = room->deactivatedFirst; instance != nullptr; instance = instance->roomNext)
    {
        if (IsDormant(instance))
            Cache_Append(&g_Deactivated, instance);
    }
}

void SetRegion(float left, float top, float width, float height, bool inside)
{
    // Left 100, top 20, width 50 and height 30 are kept as x from 100 to 150 and y from 20 to 50.
    g_Region = ActivationRegion{left, top, left + width, top + height, inside};
}

// The box, brought up to date first; touching the region counts as inside.
bool BoxOutside(CInstance* instance)
{
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Instance_ComputeBoundingBox(instance);
    // A gap on one axis is enough to be outside. The comparisons are strict: with x2 at 150, a box
    // whose left edge is 150 still touches the region, and one starting at 151 is outside.
    return instance->bboxLeft > g_Region.x2 || instance->bboxRight < g_Region.x1 || instance->bboxTop > g_Region.y2 ||
           instance->bboxBottom < g_Region.y1;
}

// An instance with neither sprite nor mask is tested by its position.
bool PositionOutside(const CInstance* instance)
{
    return instance->y > g_Region.y2 || instance->x > g_Region.x2 || instance->x < g_Region.x1 ||
           instance->y < g_Region.y1;
}

// Index 0 is a valid sprite or mask; a negative one means none. Either of the two is enough for
// the box test to be used.
bool HasShape(const CInstance* instance)
{
    return instance->spriteIndex >= 0 || instance->maskIndex >= 0;
}

// Works for both modes despite its name. With inside true, an overlapping box gives outside false,
// the values differ and the instance is deactivated; with inside false, a box wholly outside gives
// true and is deactivated.
void DeactivateOutsideTest(CInstance* instance)
{
    if (Commands_IsLive(instance) && BoxOutside(instance) != g_Region.inside)
        instance->Deactivate();
}

// Re-activates `self` after a deactivation that was not meant for it.
void KeepSelf(CInstance* self)
{
    // Looks only at the present flags, so a `self` that was already deactivated before the command
    // is activated too.
    if (self != nullptr && self->kind == kObjectKindInstance && IsDormant(self))
        self->Activate();
}

bool IsTargetOrDescendant(const CInstance* instance, int32_t target)
{
    // An instance of object 9 matches target 5 when 5 is an ancestor of 9. The equality test comes
    // first and spares the ancestor lookup.
    return instance->objectIndex == target || Object_IsDescendant(Object_Get(instance->objectIndex), target);
}

// Accepts null, so the result of an id lookup can be passed straight in. An instance marked for
// deletion is not brought back.
void ActivateIfDormant(CInstance* instance)
{
    if (instance != nullptr && instance->kind == kObjectKindInstance && IsDormant(instance))
        instance->Activate();
}
} // namespace

// ---- Caches --------------------------------------------------------------------------------

CInstance** InstanceCache_Active(int32_t* count)
{
    // The array stays the property of the cache and may be null when the count is 0. Callers must
    // not free it or keep it past the next rebuild.
    if (g_Active.stale)
        RebuildActive();
    *count = g_Active.count;
    return g_Active.items;
}

CInstance** InstanceCache_Deactivated(int32_t* count)
{
    if (g_Deactivated.stale)
        RebuildDeactivated();
    *count = g_Deactivated.count;
    return g_Deactivated.items;
}

// Leaves the arrays and counts alone, which lets a command go on walking the items it already
// fetched.
void InstanceCache_MarkStale()
{
    g_Active.stale = true;
    g_Deactivated.stale = true;
}

void InstanceCache_MarkSideStale(const CInstance* instance)
{
    // The side is read from the bit as it stands now, so a caller that also changes the bit must
    // mind the order.
    if (IsDeactivated(instance))
        g_Deactivated.stale = true;
    else
        g_Active.stale = true;
}

void InstanceCache_Reset()
{
    // Drops the entries but keeps the arrays, so the next rebuild can reuse their capacity.
    g_Active.count = 0;
    g_Deactivated.count = 0;
    InstanceCache_MarkStale();
}

// A cache that is not stale must hold the instances a rebuild would.
const char* InstanceCache_Check()
{
    constexpr const char* kActiveCacheWrong = "the active-instance cache is not stale but differs from a rebuild";
    constexpr const char* kDeactivatedCacheWrong =
        "the deactivated-instance cache is not stale but differs from a rebuild";
    const InstanceCache* caches[2] = {&g_Active, &g_Deactivated};
    const char* broken[2] = {kActiveCacheWrong, kDeactivatedCacheWrong};
    for (int32_t side = 0; side < 2; ++side)
    {
        // The copy holds on to the cached array while the global gets an empty one. The rebuild
        // functions write to the globals and would otherwise overwrite the very entries to be
        // compared.
        const InstanceCache kept = *caches[side];
        if (kept.stale)
            continue;
        InstanceCache* cache = side == 0 ? &g_Active : &g_Deactivated;
        *cache = InstanceCache{nullptr, 0, 0, true};
        if (side == 0)
            RebuildActive();
        else
            RebuildDeactivated();
        // A depth change re-sorts the lists without a rebuild: the order of
        // the instances may differ, not which they are.
        std::vector<CInstance*> held(kept.items, kept.items + kept.count);
        std::vector<CInstance*> rebuilt(cache->items, cache->items + cache->count);
        std::sort(held.begin(), held.end());
        std::sort(rebuilt.begin(), rebuilt.end());
        const bool same = held == rebuilt;
        // The trial array is freed before the kept cache goes back; after the assignment its
        // pointer would be lost. Restoring before the return leaves the cache unchanged on failure
        // as well.
        ZK_FREE(cache->items);
        *cache = kept;
        if (!same)
            return broken[side];
    }
    return nullptr;
}

void InstanceCache_Free()
{
    ZK_FREE(g_Active.items);
    ZK_FREE(g_Deactivated.items);
    // Null arrays with zero capacity and the stale mark make a later request allocate and build
    // from nothing.
    g_Active = InstanceCache{nullptr, 0, 0, true};
    g_Deactivated = InstanceCache{nullptr, 0, 0, true};
}

// ---- Deactivation ----------------------------------------------------------------------------

// The walks below take a snapshot of the cache's length: deactivating marks
// the caches stale but never rebuilds them while they are walked.
void Command_InstanceDeactivateAll(CInstance* self, bool notMe)
{
    int32_t count = 0;
    CInstance** items = InstanceCache_Active(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        if (Commands_IsLive(items[i]))
            items[i]->Deactivate();
    }
    // The walk does not skip `self`: it is deactivated with the rest and activated again here,
    // unless it is marked for deletion.
    if (notMe && self != nullptr && self->kind == kObjectKindInstance && !IsMarked(self))
        self->Activate();
}

void Command_InstanceDeactivateObject(CInstance* self, CInstance* other, int32_t target)
{
    CWithIterator walk;
    walk.Init(target, self, other, false);
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        // The iterator moves on before the instance is changed, so finding the next one does not
        // depend on what Deactivate does to this one.
        walk.Next();
        if (Commands_IsLive(instance))
            instance->Deactivate();
    }
}

void Command_InstanceDeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                                      bool notMe)
{
    SetRegion(left, top, width, height, inside);
    // Set whether or not an instance ends up deactivated. The walk below reads the room's lists
    // and not this cache.
    g_Active.stale = true;
    CRoomRecord* room = Commands_Room();
    if (room != nullptr)
    {
        // Read once before the first walk, so deactivations made there cannot change whether the
        // second list is visited.
        const bool pending = ActivationsPending();
        for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
            DeactivateOutsideTest(instance);
        if (pending)
        {
            for (CInstance* instance = room->deactivatedFirst; instance != nullptr; instance = instance->roomNext)
                DeactivateOutsideTest(instance);
        }
    }
    if (notMe)
        KeepSelf(self);
}

// ---- Activation ---------------------------------------------------------------------------------

void Command_InstanceActivateAll()
{
    int32_t count = 0;
    CInstance** items = InstanceCache_Deactivated(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        CInstance* instance = items[i];
        if (!IsDormant(instance))
            continue;
        // The instance is queued for the list update, then loses its bit. From then on it counts
        // as live, though it can still be linked in the deactivated list.
        InstancePendingList_Add(InstanceLoop_ActivationList(), instance);
        instance->SetDeactivated(false);
    }
}

void Command_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target)
{
    if (target == kTargetSelf || target == kTargetOther)
    {
        CInstance* instance = target == kTargetSelf ? self : other;
        if (instance != nullptr && instance->kind == kObjectKindInstance && !IsMarked(instance))
            instance->Activate();
        // Returns even when nothing was activated, so these two special targets never reach the
        // object lookup below.
        return;
    }
    if (target >= kTargetInstanceIdBase)
    {
        ActivateIfDormant(g_InstanceIdMap.Find(target));
        return;
    }
    // A number that names no object ends here, before the cache is built or walked.
    if (target != kTargetAll && Object_Get(target) == nullptr)
        return;
    int32_t count = 0;
    CInstance** items = InstanceCache_Deactivated(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        CInstance* instance = items[i];
        if (target == kTargetAll || IsTargetOrDescendant(instance, target))
            ActivateIfDormant(instance);
    }
}

void Command_InstanceActivateRegion(float left, float top, float width, float height, bool inside)
{
    SetRegion(left, top, width, height, inside);
    // The walk rebuilds the deactivated cache; an activation on the way marks
    // it stale again.
    g_Deactivated.count = 0;
    // Must be cleared before the walk. Clearing it afterwards would wipe out the mark set by an
    // activation and leave activated instances in a cache taken as fresh.
    g_Deactivated.stale = false;
    CRoomRecord* room = Commands_Room();
    if (room == nullptr)
        return;
    auto visit = [](CInstance* instance)
    {
        if (!IsDormant(instance))
            return;
        Cache_Append(&g_Deactivated, instance);
        const bool outside = HasShape(instance) ? BoxOutside(instance) : PositionOutside(instance);
        // With inside true, an instance touching the region gives false against true and is
        // activated; with inside false, only one wholly outside is.
        if (outside != g_Region.inside)
            instance->Activate();
    };
    // The lists and their order match RebuildDeactivated. Keep the two alike, since a cache left
    // fresh here must equal a rebuild.
    if (ActivationsPending())
    {
        for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
            visit(instance);
    }
    for (CInstance* instance = room->deactivatedFirst; instance != nullptr; instance = instance->roomNext)
        visit(instance);
}
