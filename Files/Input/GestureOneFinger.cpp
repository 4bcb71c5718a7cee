// The one-finger recognisers: an undecided touch becomes a tap or a drag; a
// tap counts taps or waits for a double tap; a drag moves and ends, as a
// flick when its last step was fast.
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Input/GestureInternal.h"

#include <cmath>

namespace
{

struct RawPoint
{
    float x;
    float y;
};

// Shared base of the one-finger recognisers. It follows a device index rather than a touch id,
// which is why UsesTouch is false.
class CSingleFingerGesture : public CGesture
{
  public:
    CSingleFingerGesture(GestureKind gestureKind, int64_t now, int32_t deviceIndex, RawPoint current, RawPoint start)
        : CGesture(gestureKind, now), device(deviceIndex), cur(current), prev(current), startPos(start)
    {
    }

    bool UsesDevice(int32_t d) const override { return d == device; }
    bool UsesTouch(int32_t) const override { return false; }
    int32_t TouchCount() const override { return 1; }

  protected:
    bool Held() const { return Gesture_DeviceHeld(device); }

    void Track()
    {
        // After release the position and the last step stay frozen, so taps, double taps and drag
        // ends can still report where the finger was.
        if (!Held())
            return;
        prev = cur;
        cur = RawPoint{float(Gesture_RawX(device)), float(Gesture_RawY(device))};
        moveX = cur.x - prev.x;
        moveY = cur.y - prev.y;
        // Once a view is found it is kept, so a finger that slides into another view goes on
        // reporting room positions through the first.
        if (view == kGestureNoView)
            view = ViewPort_FindAtWindowPoint(int32_t(cur.x), int32_t(cur.y));
    }

    // Judges only the step between the last two tracked positions, not the distance from the
    // start; StartDistanceInches gives that one.
    bool Moved() const
    {
        const float x = Gesture_InchesX(moveX);
        const float y = Gesture_InchesY(moveY);
        return std::sqrt(x * x + y * y) > Gesture_Settings().dragDistance;
    }

    bool Elapsed(int64_t now, int64_t limit) const { return now - startTime > limit; }

    // The 20 keys of a single-finger event, in their fixed order.
    int32_t MakeEventMap(RawPoint current, RawPoint previous) const
    {
        float roomX, roomY, roomPrevX, roomPrevY, guiX, guiY, guiPrevX, guiPrevY;
        float guiStartX, guiStartY, viewStartX, viewStartY;
        Gesture_ToRoom(view, current.x, current.y, &roomX, &roomY);
        // The previous point is converted again instead of being remembered, so diffX compares two
        // points mapped in the same call.
        Gesture_ToRoom(view, previous.x, previous.y, &roomPrevX, &roomPrevY);
        Gesture_ToGui(current.x, current.y, &guiX, &guiY);
        Gesture_ToGui(previous.x, previous.y, &guiPrevX, &guiPrevY);
        Gesture_ToGui(startPos.x, startPos.y, &guiStartX, &guiStartY);
        Gesture_ToRoom(view, startPos.x, startPos.y, &viewStartX, &viewStartY);
        const int32_t map = DsMap_Create();
        const struct
        {
            const char* key;
            double value;
        } entries[] = {
            {"gesture", double(id)},
            {"touch", double(device)},
            {"posX", roomX},
            {"posY", roomY},
            {"rawposX", current.x},
            {"rawposY", current.y},
            {"guiposX", guiX},
            {"guiposY", guiY},
            {"diffX", roomX - roomPrevX},
            {"diffY", roomY - roomPrevY},
            {"rawdiffX", current.x - previous.x},
            {"rawdiffY", current.y - previous.y},
            {"guidiffX", guiX - guiPrevX},
            {"guidiffY", guiY - guiPrevY},
            {"rawstartposX", startPos.x},
            {"rawstartposY", startPos.y},
            {"guistartposX", guiStartX},
            {"guistartposY", guiStartY},
            {"viewstartposX", viewStartX},
            {"viewstartposY", viewStartY},
        };
        for (const auto& entry : entries)
            DsMap_AddReal(map, entry.key, entry.value);
        return map;
    }

    // A tap of `count` taps at `at` (hits under it with sub-event 0).
    void QueueTap(RawPoint at, RawPoint previous, int32_t count)
    {
        // Replaces the hit list before queuing, so instances hit by an earlier tap do not carry
        // over when a recogniser reports several.
        HitsBecome(at.x, at.y, kGestureTap);
        const int32_t map = MakeEventMap(at, previous);
        DsMap_AddReal(map, "tapcount", count);
        Queue(kGestureTap, map);
    }

    float StartDistanceInches() const
    {
        const float x = Gesture_InchesX(cur.x - startPos.x);
        const float y = Gesture_InchesY(cur.y - startPos.y);
        return std::sqrt(x * x + y * y);
    }

    int32_t device;
    int32_t view = kGestureNoView;
    RawPoint cur;
    RawPoint prev;
    RawPoint startPos;
    float moveX = 0.0f;
    float moveY = 0.0f;
    int32_t tapCount = 0;
};

class CGestureDrag final : public CSingleFingerGesture
{
  public:
    CGestureDrag(int64_t now, int32_t device, RawPoint start)
        : CSingleFingerGesture(kGestureKindDrag, now, device, start, start)
    {
    }

    // State 0 queues the drag start, state 1 follows the finger until release. The first pass
    // queues nothing else, so a drag start comes before the dragging and end events.
    void Process(int64_t now) override
    {
        Track();
        if (state == 0)
        {
            HitsBecome(startPos.x, startPos.y, kGestureDragStart);
            // The instances for the later drag events are gathered at the start point as well, so
            // they keep getting events after the finger has moved off them.
            for (int32_t sub : {kGestureDragging, kGestureDragEnd, kGestureFlick})
                HitsAdd(startPos.x, startPos.y, sub);
            Queue(kGestureDragStart, MakeEventMap(startPos, startPos));
            state = 1;
        }
        else if (Held())
        {
            // A finger held still queues nothing.
            if (cur.x != prev.x || cur.y != prev.y)
                Queue(kGestureDragging, MakeEventMap(cur, prev));
        }
        else
            End(now);
    }

  private:
    // The last step's speed in inches per second (pixels per second truncated
    // on each axis first).
    float LastSpeed(int64_t now) const
    {
        // Guards the division below against a zero or negative time span.
        if (now <= lastTime)
            return 0.0f;
        const double seconds = double(now - lastTime) / double(kGestureMicrosecondsPerSecond);
        // For example, 7 pixels in 16000 microseconds is 437.5 pixels per second, truncated to 437
        // before the conversion to inches.
        const float x = Gesture_InchesX(float(std::trunc(moveX / seconds)));
        const float y = Gesture_InchesY(float(std::trunc(moveY / seconds)));
        return std::sqrt(x * x + y * y);
    }

    void End(int64_t now)
    {
        // Track leaves moveX and moveY alone once the finger is up, so this rates the last step
        // made while held.
        const bool flick = LastSpeed(now) > Gesture_Settings().flickSpeed;
        const int32_t map = MakeEventMap(cur, prev);
        DsMap_AddReal(map, "isflick", flick ? 1.0 : 0.0);
        Queue(kGestureDragEnd, map);
        if (flick)
        {
            // Instances under the release point join only now, after the drag end has been queued.
            // The flick also gets a map of its own, because clearing the queue frees the map of
            // each event.
            HitsAdd(cur.x, cur.y, kGestureFlick);
            Queue(kGestureFlick, MakeEventMap(cur, prev));
        }
        Finish();
    }
};

// Watches the second press of a pair. Release in time makes it a double tap; holding past dragTime
// or moving makes it something else.
class CGestureDoubleTap final : public CSingleFingerGesture
{
  public:
    CGestureDoubleTap(int64_t now, int32_t device, RawPoint at)
        : CSingleFingerGesture(kGestureKindDoubleTap, now, device, at, at)
    {
    }

    void Process(int64_t now) override
    {
        Track();
        if (Held())
        {
            if (!Elapsed(now, Gesture_Settings().dragTime) && !Moved())
                return;
            // With tap counting off, CGestureTap::Single held back the first tap, so it is
            // reported here and the press goes on as a drag. With counting on, the still running
            // CGestureTap has reported that tap and starts the drag itself, so doing either here
            // would double it.
            if (!Gesture_Settings().tapCount)
            {
                Gesture_Add(std::make_unique<CGestureDrag>(now, device, startPos));
                QueueTap(startPos, startPos, 1);
            }
            Finish();
            return;
        }
        HitsBecome(cur.x, cur.y, kGestureDoubleTap);
        Queue(kGestureDoubleTap, MakeEventMap(cur, prev));
        Finish();
    }
};

// Created when a finger lifts. It keeps claiming the device while the finger is up, so a second
// press comes here instead of starting a CGestureUnknown.
class CGestureTap final : public CSingleFingerGesture
{
  public:
    CGestureTap(int64_t now, int32_t device, RawPoint current, RawPoint start)
        : CSingleFingerGesture(kGestureKindTap, now, device, current, start)
    {
    }

    void Process(int64_t now) override
    {
        Track();
        if (Gesture_Settings().tapCount)
            Counting(now);
        else
            Single(now);
    }

  private:
    // Track has already moved cur to the new press, so this measures from the start of the first
    // touch to that press.
    bool Near() const { return StartDistanceInches() < Gesture_Settings().doubleTapDistance; }

    void StartDoubleTap(int64_t now) { Gesture_Add(std::make_unique<CGestureDoubleTap>(now, device, cur)); }

    // Tap counting off: the tap waits out the double-tap time.
    void Single(int64_t now)
    {
        if (Elapsed(now, Gesture_Settings().doubleTapTime))
        {
            QueueTap(cur, prev, 1);
            Finish();
        }
        else if (Held())
        {
            // A near press hands over to the double tap without queuing a tap; a far one settles
            // the first tap at once.
            if (Near())
                StartDoubleTap(now);
            else
                QueueTap(cur, prev, 1);
            Finish();
        }
    }

    // Tap counting on: every release counts one more tap.
    void Counting(int64_t now)
    {
        const GestureSettings& settings = Gesture_Settings();
        if (state == 0)
            Release(now);
        else if (state == 1)
        {
            // Nothing is queued on these two exits, since Release has already reported the taps so
            // far.
            if (Elapsed(now, settings.doubleTapTime))
                Finish();
            else if (Held() && !Near())
                Finish();
            else if (Held())
            {
                // startTime is restarted at each change of state: from a press it is measured
                // against dragTime, from a release against doubleTapTime. Moved is not tested in
                // this pass, as the step still spans the gap between the old position and the new
                // press.
                startTime = now;
                state = 2;
                // Only the second press may begin a double tap. It runs beside this recogniser,
                // which goes on counting.
                if (tapCount == 1)
                    StartDoubleTap(now);
            }
        }
        else if (Held())
        {
            if (Elapsed(now, settings.dragTime) || Moved())
            {
                Gesture_Add(std::make_unique<CGestureDrag>(now, device, startPos));
                Finish();
            }
        }
        else
            Release(now);
    }

    void Release(int64_t now)
    {
        ++tapCount;
        QueueTap(cur, prev, tapCount);
        startTime = now;
        state = 1;
    }
};

class CGestureUnknown final : public CSingleFingerGesture
{
  public:
    CGestureUnknown(int64_t now, int32_t device, RawPoint at)
        : CSingleFingerGesture(kGestureKindUnknown, now, device, at, at)
    {
    }

    // Decides in this order: a lifted finger is a tap even if dragTime has passed; otherwise time
    // or movement makes a drag. The successor gets now as its start time, so the tap's waiting
    // time runs from the release.
    void Process(int64_t now) override
    {
        Track();
        if (!Held())
            Gesture_Add(std::make_unique<CGestureTap>(now, device, cur, startPos));
        else if (Elapsed(now, Gesture_Settings().dragTime) || Moved())
            Gesture_Add(std::make_unique<CGestureDrag>(now, device, startPos));
        else
            return;
        Finish();
    }
};

bool DeviceInUse(int32_t device)
{
    for (const auto& gesture : Gesture_List())
        if (gesture->UsesDevice(device))
            return true;
    return false;
}

} // namespace

void Gesture_StartUnknowns(int64_t now)
{
    for (int32_t device = 0; device < kGestureDevices; ++device)
    {
        // Without the DeviceInUse test a held finger would get another recogniser on each call.
        if (!Gesture_DeviceHeld(device) || DeviceInUse(device))
            continue;
        const RawPoint at = {float(Gesture_RawX(device)), float(Gesture_RawY(device))};
        Gesture_Add(std::make_unique<CGestureUnknown>(now, device, at));
    }
}
