// The sequence instance a sequence element plays: made from the element's
// settings, told of its Create, Destroy and Clean-up events, and ended with
// its object instances and voices (SequenceLayer.h).
#include "Files/TimeLine/SequenceLayer.h"
#include "Files/Code/GC.h"
#include "Files/Room/LayerTypes.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr int32_t kNoInstance = -1;

// Instances whose Clean-up event is running (innermost last).
std::vector<int32_t>& Ending()
{
    static std::vector<int32_t> ids;
    return ids;
}

bool IsEnding(int32_t id)
{
    const std::vector<int32_t>& ids = Ending();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Marks an instance as ending while it lives, also when a script error
// leaves the event.
class EndingScope
{
  public:
    explicit EndingScope(int32_t id) { Ending().push_back(id); }
    ~EndingScope() { Ending().pop_back(); }
    EndingScope(const EndingScope&) = delete;
    EndingScope& operator=(const EndingScope&) = delete;
};

void SendEvent(int32_t instanceId, int32_t eventType)
{
    CSequenceInstance* instance = g_SequenceManager.GetInstance(instanceId);
    if (instance != nullptr)
        g_SequenceManager.PerformSequenceEvent(instance, eventType, 0);
}

} // namespace

int32_t SequenceLayer_CreateInstance(SequenceElement* element)
{
    if (element == nullptr)
        return kNoInstance;
    CSequenceInstance* instance = g_SequenceManager.NewInstance();
    if (instance == nullptr)
        return kNoInstance;
    instance->sequence = element->sequence;
    instance->headPosition = element->headPosition;
    if (CSequence* sequence = g_SequenceManager.GetSequence(element->sequence))
    {
        GC_WriteBarrier(instance, sequence);
        instance->speedScale = element->speedScale;
    }
    return instance->id;
}

void SequenceLayer_CreateEvent(int32_t instanceId)
{
    SendEvent(instanceId, kSequenceEventCreate);
}

void SequenceLayer_DestroyEvent(int32_t instanceId)
{
    SendEvent(instanceId, kSequenceEventDestroy);
}

void SequenceLayer_DestroyInstance(int32_t instanceId)
{
    if (g_SequenceManager.GetInstance(instanceId) == nullptr || IsEnding(instanceId))
        return;
    {
        const EndingScope ending(instanceId);
        SendEvent(instanceId, kSequenceEventCleanUp);
    }
    CSequenceInstance* instance = g_SequenceManager.GetInstance(instanceId);
    if (instance == nullptr)
        return;
    instance->ClearObjectInstances();
    instance->ClearAudio();
    g_SequenceManager.DestroyInstance(instance);
}
