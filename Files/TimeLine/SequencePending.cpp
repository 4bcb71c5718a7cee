// The pending lists and the root that keeps what they name alive.
#include "Files/Code/GC.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEventsInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

struct PendingArray
{
    SequencePendingEntry* entries;
    int32_t count;
    int32_t capacity;
};

PendingArray g_lists[kPendingListCount] = {};

// A permanent root of the collector while a run has a root container: its
// Mark marks every keyframe and instance on the three lists. Appending to a
// list records the reference with the write barrier, as every store of an
// object into a collected object does.
class PendingRoot final : public ZkObjectBase
{
  public:
    PendingRoot() : ZkObjectBase(0, kRValueUnset)
    {
        kind = kObjectKindContainer;
        ZkObjectBase_Register(this);
        GC_AddRoot(this);
    }

    bool Mark(uint32_t* bitmap, int32_t bitCount) override
    {
        if (!ZkObjectBase::Mark(bitmap, bitCount))
            return false;
        for (const PendingArray& list : g_lists)
        {
            for (int32_t i = 0; i < list.count; ++i)
            {
                GC_MarkObject(list.entries[i].keyframe, false);
                GC_MarkObject(list.entries[i].instance, false);
            }
        }
        return true;
    }

    void Release(bool keepSmallMap) override
    {
        ReleaseMembers(keepSmallMap, nullptr);
        delete this;
    }

    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override
    {
        ReleaseMembers(keepSmallMap, collector);
        delete this;
    }
};

PendingRoot* g_root = nullptr;
ZkObjectBase* g_rootContainer = nullptr; // the container the root was made in

// The run's root container went: the collector frees the root with it.
void ForgetRoot()
{
    g_root = nullptr;
    g_rootContainer = nullptr;
}

// The root of the current run, made on first use; null without a root
// container (no collection can run then).
PendingRoot* Root()
{
    if (g_pRootContainer == nullptr)
        return nullptr;
    if (g_root == nullptr || g_rootContainer != g_pRootContainer)
    {
        GC_AddGlobalRootsReleaseCallback(ForgetRoot);
        g_root = new PendingRoot();
        g_rootContainer = g_pRootContainer;
    }
    return g_root;
}

} // namespace

bool SequencePending_Append(SequencePendingList list, const SequencePendingEntry& entry)
{
    PendingArray& array = g_lists[list];
    if (!GC_GrowArray(array.entries, array.capacity, array.count))
        return false;
    array.entries[array.count++] = entry;
    if (PendingRoot* root = Root())
    {
        GC_WriteBarrier(root, entry.keyframe);
        GC_WriteBarrier(root, entry.instance);
    }
    return true;
}

int32_t SequencePending_Count(SequencePendingList list)
{
    return g_lists[list].count;
}

SequencePendingEntry SequencePending_At(SequencePendingList list, int32_t i)
{
    return g_lists[list].entries[i];
}

void SequencePending_Clear(SequencePendingList list)
{
    g_lists[list].count = 0;
}

void SequencePending_FreeAll()
{
    for (PendingArray& list : g_lists)
    {
        if (list.entries != nullptr)
            ZK_FREE(list.entries);
        list = PendingArray{};
    }
}
