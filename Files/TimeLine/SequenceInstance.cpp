/*
 * Sets up a sequence instance, reports to the collector what it keeps alive, and releases its
 * audio and maps. The sequence and the object instances are held by id, so marking looks them up
 * anew each time.
 */
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceProperties.h"

CSequenceInstance::CSequenceInstance()
    : id(-1), activeTracks(nullptr), sequence(-1), headPosition(0.0f), lastHeadPosition(0.0f), headDirection(1.0f),
      speedScale(1.0f), volume(1.0f), paused(false), finished(false), spawned(false), wrapped(false),
      elementID(-1), audioMap{}, instanceMap{}
{
    kind = kObjectKindSequenceInstance;
    audioMap.Init(kSequenceInstanceMapCapacity);
    instanceMap.Init(kSequenceInstanceMapCapacity);
    const SequencePropertyTable table = SequenceProperties_Instance();
    SequenceClass_Apply(this, kSequenceClassInstance, table.rows, table.count);
}

CSequenceInstance::~CSequenceInstance()
{
    audioMap.Term();
    instanceMap.Term();
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    // Marking the sequence keeps it from being collected while this instance is reachable, since
    // an id alone holds nothing.
    MarkChild(g_SequenceManager.GetSequence(sequence));
    MarkChild(activeTracks);
    for (const auto& entry : instanceMap.map)
    {
        // An entry whose instance has not been made, or was released, carries a negative id and
        // has nothing to mark.
        if (entry.value.instanceId >= 0)
            MarkChild(g_InstanceIdMap.Find(entry.value.instanceId));
    }
    return true;
}

void CSequenceInstance::ClearWeakRefs()
{
    ClearAudio();
    // The callback takes each entry by address, so it has to run before Term drops them.
    if (audioMap.deleteCallback != nullptr)
    {
        for (auto& entry : audioMap.map)
            audioMap.deleteCallback(&entry);
    }
    // The key paths and the entries; the map is left without buckets.
    audioMap.Term();
}
