// The object instances of instance tracks: made when the sequence instance
// is first stepped (or when a script overrides an object), driven while it
// plays, released or destroyed with it.
//
// Making an instance runs its PreCreate and Create events, which may destroy
// the sequence instance, change the track tree or reach the instance map.
// So the tree is walked first into a list of work items (owned path copies,
// no pointers into the tree), and each item looks the sequence instance and
// its map entry up again after every creation or destruction.
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrackWalk.h"
#include "Files/TimeLine/SequenceTracksInternal.h"

#include <vector>

namespace
{

// One instance-track key found by the walk.
struct SpawnItem
{
    TrackPath* path; // owned copy
    CInstanceTrackKey* key;
    int32_t objectIndex;
};

// What one spawn call does to every key.
struct SpawnRules
{
    int32_t replaceObject;
    int32_t replacement;
    int32_t layerId;
};

std::vector<SpawnItem> CollectKeys(CSequenceBaseTrack* firstTrack)
{
    std::vector<SpawnItem> items;
    SequenceTrackWalk(firstTrack,
                      [&items](CSequenceBaseTrack* track)
                      {
                          if (track->type != kTrackTypeInstance)
                              return;
                          SequenceTrackWalk_ForEachKey<CInstanceTrackKey>(
                              track,
                              [&items](int32_t, Keyframe<CInstanceTrackKey*>*, CInstanceTrackKey* key)
                              {
                                  if (key->objectIndex == kSequenceNoObject)
                                      return;
                                  const TrackPath current = TrackPathStack_Current();
                                  if (TrackPath* copy = TrackPath_Copy(&current))
                                      items.push_back({copy, key, key->objectIndex});
                              });
                      });
    return items;
}

// A new instance of the object, owned by the sequence instance from before
// its events; its id, or -1 when none was made.
int32_t CreateFor(CSequenceInstance* owner, int32_t objectIndex, int32_t layerId)
{
    CInstance* made = layerId == -1 ? Command_InstanceCreateDepth(objectIndex, 0, owner, 0.0f, 0.0f)
                                    : Command_InstanceCreateLayer(objectIndex, layerId, owner, 0.0f, 0.0f);
    return made != nullptr ? made->id : kSequenceNoInstance;
}

// Destroys an instance the sequence made (its Destroy and Clean-up events
// run), released from the sequence first.
void DestroyOwned(int32_t instanceId)
{
    CInstance* instance = SequenceTracks_FindInstance(instanceId);
    if (instance == nullptr)
        return;
    SequenceTracks_SetOwner(instance, nullptr);
    CInstance_Destroy(instance);
}

class Spawner
{
  public:
    Spawner(CSequenceInstance* instance, const SpawnRules& rules)
        : m_instance(instance), m_id(instance->id), m_rules(rules)
    {
    }

    // Whether the sequence instance is still the one in its table slot.
    bool Alive() const { return g_SequenceManager.GetInstance(m_id) == m_instance; }

    void Apply(const SpawnItem& item)
    {
        const bool matches =
            m_rules.replaceObject == kSequenceReplaceEveryKey || item.objectIndex == m_rules.replaceObject;
        if (matches)
        {
            Replace(item);
            return;
        }
        const SequenceObjectEntry* entry = Find(item);
        if (entry == nullptr)
            Make(item, item.objectIndex);
        else if (entry->objectIndex != kSequenceNoObject && entry->instanceId == kSequenceNoInstance)
            Make(item, entry->objectIndex);
    }

  private:
    const SequenceObjectEntry* Find(const SpawnItem& item) const
    {
        auto* entry = m_instance->instanceMap.Find(*item.path);
        return entry != nullptr ? &entry->value : nullptr;
    }

    void Replace(const SpawnItem& item)
    {
        int32_t doomed = kSequenceNoInstance;
        if (const SequenceObjectEntry* entry = Find(item))
        {
            if (entry->own)
                doomed = entry->instanceId;
            m_instance->instanceMap.Remove(*item.path);
        }
        const int32_t v = m_rules.replacement;
        SequenceObjectEntry entry{item.key, v, kSequenceNoInstance, true};
        if (v >= kSequenceReplacementInstanceBase)
            entry = SequenceObjectEntry{item.key, kSequenceNoObject, v, false};
        m_instance->instanceMap.Insert(*item.path, entry);
        // Last, as its events may run anything.
        DestroyOwned(doomed);
    }

    // Makes an instance of `objectIndex` for the key and records it in the
    // key's entry, which is looked up again after the Create event.
    void Make(const SpawnItem& item, int32_t objectIndex)
    {
        const int32_t made = CreateFor(m_instance, objectIndex, m_rules.layerId);
        if (made == kSequenceNoInstance)
            return;
        if (!Alive())
        {
            DestroyOwned(made);
            return;
        }
        auto* resident = m_instance->instanceMap.Find(*item.path);
        if (resident == nullptr)
        {
            if (!m_instance->instanceMap.Insert(*item.path,
                                                SequenceObjectEntry{item.key, kSequenceNoObject, made, true}))
                DestroyOwned(made);
            return;
        }
        if (resident->value.instanceId != kSequenceNoInstance)
        {
            // The Create event filled the key in already: this one is spare.
            DestroyOwned(made);
            return;
        }
        resident->value.instanceId = made;
        resident->value.own = true;
    }

    CSequenceInstance* m_instance;
    int32_t m_id;
    SpawnRules m_rules;
};

} // namespace

CInstance* SequenceTracks_FindInstance(int32_t instanceId)
{
    if (instanceId < 0)
        return nullptr;
    CInstance* instance = g_InstanceIdMap.Find(instanceId);
    if (instance == nullptr || (instance->instanceFlags & kInstanceFlagDestroyed) != 0)
        return nullptr;
    return instance;
}

void SequenceTracks_SetOwner(CInstance* instance, CSequenceInstance* owner)
{
    if (owner != nullptr)
    {
        instance->sequenceInstance = owner;
        instance->instanceFlags |= kInstanceFlagInSequence;
        GC_WriteBarrier(instance, owner);
        return;
    }
    instance->sequenceInstance = nullptr;
    instance->instanceFlags &= ~kInstanceFlagInSequence;
}

void CSequenceInstance::SpawnTrackInstances(CSequenceBaseTrack* firstTrack, int32_t replaceObject, int32_t replacement,
                                            int32_t layerId)
{
    std::vector<SpawnItem> items = CollectKeys(firstTrack);
    // Script code runs below: this instance stays alive for the collector.
    GCRootScope keep(this);
    Spawner spawner(this, SpawnRules{replaceObject, replacement, layerId});
    for (const SpawnItem& item : items)
    {
        if (spawner.Alive())
            spawner.Apply(item);
    }
    for (SpawnItem& item : items)
        TrackPath_Free(item.path);
}

void CSequenceInstance::SetInstancesOwner(CSequenceInstance* owner)
{
    for (auto& entry : instanceMap.map)
    {
        if (CInstance* instance = SequenceTracks_FindInstance(entry.value.instanceId))
            SequenceTracks_SetOwner(instance, owner);
    }
}

void CSequenceInstance::ClearObjectInstances()
{
    // Every entry is settled before any Destroy event runs.
    std::vector<int32_t> doomed;
    for (auto& entry : instanceMap.map)
    {
        CInstance* instance = SequenceTracks_FindInstance(entry.value.instanceId);
        if (instance == nullptr)
            continue;
        SequenceTracks_SetOwner(instance, nullptr);
        if (entry.value.own)
            doomed.push_back(entry.value.instanceId);
        entry.value.instanceId = kSequenceNoInstance;
    }
    GCRootScope keep(this);
    for (int32_t instanceId : doomed)
        DestroyOwned(instanceId);
}
