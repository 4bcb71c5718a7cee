// The recognisers' common part: ids, the list the phase walks, hit lists.
#include "Files/Code/Instance.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Input/GestureInternal.h"
#include "Files/Object/Object.h"
#include "Files/Run/StepInternal.h"

#include <algorithm>

namespace
{

// Owns the recognisers in progress and gives them their shared services. A recogniser collects the
// ids of instances under a window point with HitsBecome and HitsAdd, and Queue sends its current
// hit list along with each event. The list holds pointers, so recognisers stay in place when it
// grows.
std::vector<std::unique_ptr<CGesture>> s_gestures;
int32_t s_nextGestureId = 0;

// Calls found(id) for each instance under the window point whose object has
// (13, sub); instances created during the search are skipped.
template <typename Found> void SearchUnder(float rawX, float rawY, int32_t sub, Found&& found)
{
    int32_t roomX = 0;
    int32_t roomY = 0;
    // The window position loses its fraction before conversion, so 10.9 is searched as 10.
    ViewPort_WindowToRoom(int32_t(rawX), int32_t(rawY), &roomX, &roomY);
    const int64_t mark = DispatchCounter_Advance();
    Step_ForEachWithEvent(kEventGesture, sub, mark,
                          [&](CInstance* instance)
                          {
                              if (instance->CollidePoint(true, float(roomX), float(roomY)))
                                  found(instance->id);
                          });
}

} // namespace

// Ids count up from 0 and are not reset when the list is cleared.
CGesture::CGesture(GestureKind gestureKind, int64_t now)
    : id(s_nextGestureId++), kind(gestureKind), startTime(now), lastTime(now)
{
}

void CGesture::HitsBecome(float rawX, float rawY, int32_t sub)
{
    hits.clear();
    HitsAdd(rawX, rawY, sub);
}

// An instance matching several sub-events is listed once, so it gets each event at most once as a
// hit. Raise later checks whether its object has the event in question.
void CGesture::HitsAdd(float rawX, float rawY, int32_t sub)
{
    SearchUnder(rawX, rawY, sub,
                [&](int32_t instanceId)
                {
                    if (std::find(hits.begin(), hits.end(), instanceId) == hits.end())
                        hits.push_back(instanceId);
                });
}

void CGesture::Queue(int32_t sub, int32_t map)
{
    GestureQueue_Add(sub, map, hits);
}

void Gesture_Add(std::unique_ptr<CGesture> gesture)
{
    s_gestures.push_back(std::move(gesture));
}

std::vector<std::unique_ptr<CGesture>>& Gesture_ListMutable()
{
    return s_gestures;
}

const std::vector<std::unique_ptr<CGesture>>& Gesture_List()
{
    return s_gestures;
}
