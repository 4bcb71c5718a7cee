// The step's event phases: Step events, alarms, timelines, asynchronous
// events, motion and the animation of the image index.
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/IO/Async.h"
#include "Files/IO/Http.h"
#include "Files/Run/Step.h"
#include "Files/Run/StepInternal.h"
#include "Files/Support/Linux/Timing.h"

#include <cmath>

namespace
{

// One instance's timeline: the moments in [from, to) in moment order.
void RunMomentsForward(CInstance* instance, int32_t timeline, int32_t count, float from, float to)
{
    // The range is half open so that consecutive steps neither repeat nor miss a moment. At speed
    // 1, a moment at time 10 is left out of [9, 10) and runs in the next step's [10, 11).
    const StepServices& services = Step_Services();
    for (int32_t moment = 0; moment < count; ++moment)
    {
        const float time = static_cast<float>(services.timelineMomentTime(timeline, moment));
        if (time >= from && time < to)
            TimeLine_PerformMoment(instance, instance, timeline, moment);
    }
}

// Speed below 0: with a the first moment at or after p + s and b the last at
// or before p, the moments after a up to b, from b downwards.
void RunMomentsBackward(CInstance* instance, int32_t timeline, int32_t count, float position, float speed)
{
    const StepServices& services = Step_Services();
    // The starting values of first and last stand for "none found"; either one leaves the final
    // loop empty.
    int32_t first = count; // a
    for (int32_t moment = 0; moment < count; ++moment)
    {
        if (static_cast<float>(services.timelineMomentTime(timeline, moment)) >= position + speed)
        {
            first = moment;
            break;
        }
    }
    int32_t last = -1; // b
    for (int32_t moment = count - 1; moment >= 0; --moment)
    {
        if (static_cast<float>(services.timelineMomentTime(timeline, moment)) <= position)
        {
            last = moment;
            break;
        }
    }
    for (int32_t moment = last; moment > first; --moment)
        TimeLine_PerformMoment(instance, instance, timeline, moment);
}

// Runs the moments due in this step, then moves the position and wraps a looping timeline.
// HandleTimeLines has already checked that both timeline services exist, so they are called here
// without a test.
void AdvanceTimeline(CInstance* instance)
{
    const StepServices& services = Step_Services();
    PathTimelineState* state = instance->pathTimeline;
    if (state == nullptr || state->timelineIndex < 0)
        return;
    const int32_t timeline = state->timelineIndex;
    const int32_t count = services.timelineMomentCount(timeline);
    if (count <= 0)
        return;
    // Copied before any moment runs, because a moment can change these fields. The rest of the
    // step works with the values it started with.
    const float position = state->timelinePosition;
    const float previous = state->timelinePlaybackMark;
    const float speed = state->timelineSpeed;
    // At speed 0 the position changes only when something sets it, so the moments between the last
    // mark and the position run instead. With the mark at 3 and the position set to 8, moments at
    // 3 up to but not including 8 run; the mark then becomes 8 and the next range is empty.
    if (speed > 0.0f)
        RunMomentsForward(instance, timeline, count, position, position + speed);
    else if (speed == 0.0f)
        RunMomentsForward(instance, timeline, count, previous, position);
    else
        RunMomentsBackward(instance, timeline, count, position, speed);
    // The moments may have ended the timeline state's owner or moved it.
    if (instance->pathTimeline != state)
        return;
    // A position changed by one of the moments is kept; the speed is added only when the position
    // is still the one the step began with.
    if (state->timelinePosition == position)
        state->timelinePosition = position + speed;
    // The mark takes the position from the start of the step, not the advanced one.
    state->timelinePlaybackMark = position;
    if ((instance->instanceFlags & kInstanceFlagTimelineLoop) == 0)
        return;
    const float lastTime = static_cast<float>(services.timelineMomentTime(timeline, count - 1));
    // The comparison is strict because a moment exactly at the position has not run yet. With the
    // last moment at 10 and speed 1, reaching 10 does not wrap; the next step runs that moment,
    // reaches 11 and restarts at 0. The overshoot is dropped.
    if (speed >= 0.0f && state->timelinePosition > lastTime)
        state->timelinePosition = 0.0f;
    else if (speed < 0.0f && state->timelinePosition < 0.0f)
        state->timelinePosition = lastTime;
}

// The playback step of a sprite of the newer data format; false when the
// sprite is unknown (the image speed alone then applies).
bool SpriteStep(const CInstance* instance, float* step)
{
    const StepServices& services = Step_Services();
    float speed = 0.0f;
    int32_t speedType = 0;
    if (services.spritePlaybackSpeed == nullptr ||
        !services.spritePlaybackSpeed(instance->spriteIndex, &speed, &speedType))
        return false;
    constexpr int32_t kSpeedFramesPerGameFrame = 1;
    if (speedType == kSpeedFramesPerGameFrame)
    {
        *step = speed * instance->imageSpeed;
        return true;
    }
    // The sprite's speed is in frames per second here, so it is divided by the game's speed: 15 at
    // a game speed of 60 with image speed 1 advances 0.25 frames per step. A game speed of 0 holds
    // the image still instead of dividing by zero.
    const double gameSpeed = FrameTimer_GetFPS(&g_GameTimer);
    *step = gameSpeed != 0.0 ? static_cast<float>(speed / gameSpeed) * instance->imageSpeed : 0.0f;
    return true;
}

} // namespace

void HandleStep(int32_t kind)
{
    ProfilerPhaseScope node(kPhaseHandleStep);
    // Taken before the walk, so instances created by these events are left out of this phase.
    const int64_t mark = DispatchCounter_Advance();
    Step_ForEachWithEvent(kEventStep, kind, mark,
                          [kind](CInstance* instance) { PerformEventSafe(instance, instance, kEventStep, kind); });
}

void HandleAlarm()
{
    ProfilerPhaseScope node(kPhaseHandleAlarm);
    const int64_t mark = DispatchCounter_Advance();
    // One mark serves all alarms, so an instance created by an early alarm's event gets no
    // countdown for the later ones in this step. An alarm counts down only for objects on its
    // event list.
    for (int32_t alarm = 0; alarm < kInstanceAlarmCount; ++alarm)
    {
        Step_ForEachWithEvent(kEventAlarm, alarm, mark,
                              [alarm](CInstance* instance)
                              {
                                  // A negative alarm is off. An alarm at 1 drops to 0 and fires
                                  // now, one at 2 fires on the next step, and one at 0 drops to -1
                                  // without an event.
                                  if (instance->alarms[alarm] < 0)
                                      return;
                                  --instance->alarms[alarm];
                                  // The event runs after the countdown, so a handler can set the
                                  // same alarm again and the new value waits for the next step. A
                                  // higher-numbered alarm set here can still be counted down in
                                  // this phase.
                                  if (instance->alarms[alarm] == 0)
                                      PerformEventSafe(instance, instance, kEventAlarm, alarm);
                              });
    }
}

void HandleTimeLines()
{
    const StepServices& services = Step_Services();
    if (services.timelineMomentCount == nullptr || services.timelineMomentTime == nullptr)
        return;
    const int64_t mark = DispatchCounter_Advance();
    for (CInstance* instance = Step_ActiveHead(); instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        // The running flag is read when the instance is reached, so a timeline stopped by an
        // earlier instance's moments does not advance.
        if (Step_Visits(instance, mark) && (instance->instanceFlags & kInstanceFlagTimelineRunning) != 0)
            AdvanceTimeline(instance);
        instance = next;
    }
}

void HandleAsyncEvents()
{
    Http_Poll();
    // Takes "HttpMutex" then "DsMutex", and releases both on every way out.
    Async_ProcessRequests();
}

// The result decides whether the step raises the collision events itself: it does so only when
// this returns false.
bool HandleInstanceMovement(bool anyPath)
{
    ProfilerPhaseScope node(kPhaseHandleInstanceMovement);
    const StepServices& services = Step_Services();
    CRoom* room = Step_CurrentRoom();
    if (room != nullptr && services.physicsWorldStep != nullptr)
    {
        // The game's speed with a game-wide speed (newer data), else the
        // room's; a world measured against a speed of 0 moves nothing.
        double speed = 0.0;
        // The fraction is cut off because the physics step takes a whole number of steps per
        // second; 59.94 becomes 59.
        if (Step_NewerData())
            speed = std::trunc(FrameTimer_GetFPS(&g_GameTimer));
        else if (services.roomSpeed != nullptr)
            speed = services.roomSpeed(room);
        if (services.physicsWorldStep(room, speed, anyPath))
            return true;
    }
    const int64_t mark = DispatchCounter_Advance();
    for (CInstance* instance = Step_ActiveHead(); instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        // Tests only for live instances, without the mark: one created during this phase still
        // moves if the walk reaches it, but gets no End of Path event.
        if ((instance->instanceFlags & kStepInstanceNotLive) == 0)
        {
            instance->ApplyFrictionAndGravity();
            const bool pathEnded = services.advancePath != nullptr && services.advancePath(instance);
            if (pathEnded && !Dispatch_CreatedDuringPhase(instance, mark))
                PerformEventSafe(instance, instance, kEventOther, kOtherEndOfPath);
            // Comes after the event, so a position or speed changed by the End of Path handler
            // already counts in this move.
            instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
        }
        instance = next;
    }
    return false;
}

void Instance_AdvanceAnimation(CInstance* instance)
{
    float step = instance->imageSpeed;
    // The result can be ignored: SpriteStep leaves step untouched when it fails, so the plain
    // image speed stays in effect.
    if (Step_NewerData() && instance->spriteIndex >= 0)
        SpriteStep(instance, &step);
    instance->imageIndex += step;
    // Without frames (no sprite) there is nothing to wrap into.
    const float frames = instance->GetImageNumber();
    if (frames <= 0.0f)
        return;
    // The frame count is subtracted rather than resetting to 0, which keeps the fraction: with 4
    // frames, 4.5 becomes 0.5. Playing backwards, -0.25 becomes 3.75.
    if (instance->imageIndex >= frames)
        instance->imageIndex -= frames;
    else if (instance->imageIndex < 0.0f)
        instance->imageIndex += frames;
    else
        return;
    // Reached only after a wrap, in either direction, so the handler sees the wrapped index.
    PerformEventSafe(instance, instance, kEventOther, kOtherAnimationEnd);
}
