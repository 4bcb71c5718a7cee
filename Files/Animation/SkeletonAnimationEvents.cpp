// The animation state's timing questions (durations, frames of events) and
// the user events that reach scripts as Other event 59 with `event_data`.
#include "Files/Animation/Skeleton.h"

#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Object/Object.h"
#include "Files/Run/Event.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/DsTables.h"
#include "Platform/MemoryManager.h"

#include <cmath>

namespace
{

constexpr int32_t kEventSkeletonEvent = 59;
// Map ids are zero or above, so a negative value can mark `event_data` as empty.
constexpr int32_t kNoEventData = -1;

// Warns about a missing animation itself, so callers just return their own empty result. A null
// name or missing skeleton data takes the same path, with an empty name in the message.
const SkelAnimation* FindAnimation(const SkelSkeletonData* data, const char* name)
{
    const SkelAnimation* animation =
        data != nullptr && name != nullptr ? SkelSkeletonData_FindAnimation(data, name) : nullptr;
    if (animation == nullptr)
        g_pConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
    return animation;
}

// Stops at the first event timeline; events in a later one would not be seen. The type tag is
// tested before the cast, which does no check of its own.
const SkelEventTimeline* FirstEventTimeline(const SkelAnimation* animation)
{
    for (const auto& timeline : animation->timelines)
        if (timeline != nullptr && timeline->type == SkelTimelineType::Event)
            return static_cast<const SkelEventTimeline*>(timeline.get());
    return nullptr;
}

// Ends the event's `event_data`: the map it still names is destroyed and
// the variable cleared, also when the event's code raised an error.
class EventDataScope
{
  public:
    explicit EventDataScope(int32_t map) { EventData_Set(map); }
    ~EventDataScope()
    {
        // The id is read again instead of being remembered from the constructor, because the
        // event's code runs in between and may have changed the variable.
        const int32_t held = EventData_Get();
        if (held >= 0)
        {
            // One lock spans the lookup and the destruction, so the map cannot vanish between
            // them. The lookup is needed because the script may already have destroyed the map.
            DsMutexScope lock;
            if (DsMap_Find(held) != nullptr)
                DsMap_Destroy(held);
        }
        EventData_Set(kNoEventData);
    }
    // A copy would end the same event twice, so copying is ruled out.
    EventDataScope(const EventDataScope&) = delete;
    EventDataScope& operator=(const EventDataScope&) = delete;
};

} // namespace

float CSkeletonAnimation::GetAnimationDuration(const char* name) const
{
    const SkelAnimation* animation = FindAnimation(data, name);
    return animation != nullptr ? animation->duration : 0.0f;
}

int32_t CSkeletonAnimation::GetAnimationFrames(const char* name) const
{
    const SkelAnimation* animation = FindAnimation(data, name);
    if (animation == nullptr)
        return 0;
    // The frame rate is cut to a whole number first, then half a frame is added so that the cast
    // rounds to nearest: 1.51 seconds at 60 gives 90.6 + 0.5 = 91.1, hence 91.
    const double frames = double(animation->duration) * std::trunc(Skeleton_GameFrameRate()) + 0.5;
    // A cast of a value outside the int32 range is undefined, so it is refused first. The negated
    // comparisons also catch NaN.
    if (!(frames < 2147483647.0) || !(frames > -2147483648.0))
        return 0;
    return static_cast<int32_t>(frames);
}

// Returns the frames at which the named event fires, in an array from ZK_ALLOC that passes to the
// caller. On failure it returns null with `*count` at 0. Frames may be fractional: an event at
// 0.26 seconds and rate 60 gives 15.6.
double* CSkeletonAnimation::GetEventFrames(const char* animationName, const char* eventName, int32_t* count) const
{
    *count = 0;
    const SkelAnimation* animation = FindAnimation(data, animationName);
    if (animation == nullptr)
        return nullptr;
    if (animation->timelines.empty())
    {
        g_pConsole->Output("WARNING: Animation \"%s\" has no timelines\n", animationName);
        return nullptr;
    }
    const SkelEventTimeline* timeline = FirstEventTimeline(animation);
    if (timeline == nullptr)
    {
        g_pConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", animationName);
        return nullptr;
    }
    const char* wanted = eventName != nullptr ? eventName : "";
    double* frames = nullptr;
    // Sized for the whole timeline, the most that can match, so the loop below needs no bounds
    // check.
    if (!timeline->events.empty())
        frames = static_cast<double*>(ZK_ALLOC(sizeof(double) * timeline->events.size()));
    const double rate = Skeleton_GameFrameRate();
    for (const auto& event : timeline->events)
        if (frames != nullptr && event != nullptr && event->data != nullptr && event->data->name == wanted)
            frames[(*count)++] = double(event->time) * rate;
    if (*count == 0)
    {
        g_pConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", wanted,
                           animationName);
        // Without a match the array is released here, so a null result leaves the caller nothing
        // to free.
        ZK_FREE(frames);
        return nullptr;
    }
    return frames;
}

void CSkeletonAnimation::OnAnimationEvent(SkelAnimationState*, int32_t kind, SkelTrackEntry* entry,
                                          const SkelEvent* event)
{
    if (kind != kSkelEventKindUser || event == nullptr || event->data == nullptr)
        return;
    CInstance* instance = Skeleton_CurrentInstance();
    if (instance == nullptr)
        return;
    const SkelEventData* eventData = event->data;
    // A string set on the event itself wins over the default in its setup data; with neither, the
    // script receives an empty string.
    const char* text = event->hasString       ? event->stringValue.c_str()
                       : eventData->hasString ? eventData->stringValue.c_str()
                                              : "";
    // A typed null keeps the third part of each numeric triple a `const char*`, as it is for the
    // texts.
    const char* none = nullptr;
    const int32_t map = DsMap_CreateWithValues(
        5, "name", 0.0, eventData->name.c_str(), "track", double(entry != nullptr ? entry->trackIndex : 0), none,
        "integer", double(event->intValue), none, "float", double(event->floatValue), none, "string", 0.0, text);
    // Must outlive the call below: the script reads `event_data` while it runs, and the destructor
    // then clears the variable and destroys the map.
    EventDataScope scope(map);
    Instance_PerformEvent(instance, instance, instance->objectIndex, kEventOther, kEventSkeletonEvent);
}
