// The two-finger recognisers: pinch and rotate over a pair of touches, and
// their detection. A pair carries at most one pinch and one rotation, and a
// touch held by a two-finger recogniser takes no other partner.
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Input/GestureInternal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace
{

// Recognises pinches and rotations from pairs of touches. Detection tests each free pair against
// its sample history and adds a recogniser, which starts on its first Process, queues events as
// the fingers move, and finishes once either touch ends. Both kinds share a base that reads the
// touches, fixes the hit list, view and centre at the start, and builds the event map. Distances
// are measured in inches, while event positions come from raw coordinates.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A fixed bound on how far apart two moving fingers' directions must be.
constexpr double kOpposingAngleDegrees = 45.0;
// Movements shorter than this (inches) count as still.
constexpr double kStillInches = 0.001;

struct Vec
{
    double x;
    double y;
};

double Length(Vec v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// A zero vector stays zero instead of dividing by zero, so its dot products are 0 and it favours
// no direction.
Vec Unit(Vec v)
{
    const double length = Length(v);
    return length > 0.0 ? Vec{v.x / length, v.y / length} : Vec{0.0, 0.0};
}

double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}

double Radians(double degrees)
{
    return degrees / kGestureDegreesPerRadian;
}

// The angle of the line from p to q in [0, 2 pi); none when they coincide.
std::optional<double> LineAngle(Vec p, Vec q)
{
    const Vec d = {q.x - p.x, q.y - p.y};
    if (Length(d) == 0.0)
        return std::nullopt;
    const Vec u = Unit(d);
    // acos covers only [0, pi], so the sign of y picks the half: (0, -1) gives pi / 2 and is
    // returned as 3 pi / 2. The clamp keeps rounding from pushing the argument past 1, where acos
    // yields NaN.
    const double a = std::acos(std::clamp(u.x, -1.0, 1.0));
    return u.y < 0.0 ? kTwoPi - a : a;
}

// An angle difference brought into (-pi, pi].
double Wrap(double difference)
{
    // Corrects by one turn at most, which is enough for the difference of two LineAngle results.
    // Going from 350 to 10 degrees gives -340, which becomes +20.
    if (difference > std::numbers::pi)
        return difference - kTwoPi;
    if (difference <= -std::numbers::pi)
        return difference + kTwoPi;
    return difference;
}

Vec Inches(const GestureSample& sample)
{
    return Vec{sample.x, sample.y};
}

class CTwoFingerGesture : public CGesture
{
  public:
    // Devices are copied because the event map needs them even after a touch is gone. The first
    // Refresh stores positions at once.
    CTwoFingerGesture(GestureKind gestureKind, int64_t now, const GestureTouch& a, const GestureTouch& b)
        : CGesture(gestureKind, now), touch1(a.id), touch2(b.id), device1(a.device), device2(b.device)
    {
        Refresh();
    }

    bool UsesDevice(int32_t d) const override { return d == device1 || d == device2; }
    bool UsesTouch(int32_t t) const override { return t == touch1 || t == touch2; }
    int32_t TouchCount() const override { return 2; }

  protected:
    // Reads both touches' newest samples; false when either has ended or is
    // gone (the last positions read stay).
    bool Refresh()
    {
        // Touches are looked up by id each time, since GestureTouches_Update deletes ended ones
        // and a kept pointer would dangle.
        const GestureTouch* a = GestureTouch_Find(touch1);
        const GestureTouch* b = GestureTouch_Find(touch2);
        if (a == nullptr || b == nullptr || a->Back(0) == nullptr || b->Back(0) == nullptr)
            return false;
        raw1 = Vec{double(a->Back(0)->rawX), double(a->Back(0)->rawY)};
        raw2 = Vec{double(b->Back(0)->rawX), double(b->Back(0)->rawY)};
        inches1 = Inches(*a->Back(0));
        inches2 = Inches(*b->Back(0));
        // One moving finger is enough to count as movement of the pair.
        moved = MovedLast(*a) || MovedLast(*b);
        return !a->ended && !b->ended;
    }

    // Compares raw positions of the last two samples; a touch with a single sample has not moved.
    static bool MovedLast(const GestureTouch& touch)
    {
        const GestureSample* newest = touch.Back(0);
        const GestureSample* older = touch.Back(1);
        return older != nullptr && (older->rawX != newest->rawX || older->rawY != newest->rawY);
    }

    Vec Centre() const { return Vec{(raw1.x + raw2.x) / 2.0, (raw1.y + raw2.y) / 2.0}; }
    double DistanceInches() const { return Length(Vec{inches2.x - inches1.x, inches2.y - inches1.y}); }

    // The 21 leading keys (the two fingers, then the centre under `centreName`),
    // then the two given values.
    int32_t MakeEventMap(const char* const names[8], double first, double second) const
    {
        // The caller passes the new map straight to Queue, which hands it to the event queue for
        // destruction.
        const int32_t map = DsMap_Create();
        DsMap_AddReal(map, "gesture", id);
        // The touch keys carry device numbers, not the internal touch ids.
        DsMap_AddReal(map, "touch1", device1);
        DsMap_AddReal(map, "touch2", device2);
        AddPoint(map, raw1, "posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1");
        AddPoint(map, raw2, "posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2");
        // This is the centre stored by Begin, so every event of a gesture reports the starting
        // centre, while the finger positions above are current.
        AddPoint(map, centre, names[0], names[1], names[2], names[3], names[4], names[5]);
        DsMap_AddReal(map, names[6], first);
        DsMap_AddReal(map, names[7], second);
        return map;
    }

    void AddPoint(int32_t map, Vec raw, const char* x, const char* y, const char* rawX, const char* rawY,
                  const char* guiX, const char* guiY) const
    {
        float roomX, roomY, guiPosX, guiPosY;
        // Both fingers and the centre use the view found at the start, so room positions stay in
        // one view when a finger crosses into another.
        Gesture_ToRoom(view, float(raw.x), float(raw.y), &roomX, &roomY);
        Gesture_ToGui(float(raw.x), float(raw.y), &guiPosX, &guiPosY);
        DsMap_AddReal(map, x, roomX);
        DsMap_AddReal(map, y, roomY);
        DsMap_AddReal(map, rawX, raw.x);
        DsMap_AddReal(map, rawY, raw.y);
        DsMap_AddReal(map, guiX, guiPosX);
        DsMap_AddReal(map, guiY, guiPosY);
    }

    // Fixes the gesture's targets once: the hits are the union over all given sub-events at the
    // starting centre, and later events go to them wherever the fingers move. The anchor must come
    // first because HitsBecome clears the list.
    void Begin(int32_t anchor, std::initializer_list<int32_t> others)
    {
        centre = Centre();
        HitsBecome(float(centre.x), float(centre.y), anchor);
        for (int32_t sub : others)
            HitsAdd(float(centre.x), float(centre.y), sub);
        view = ViewPort_FindAtWindowPoint(int32_t(centre.x), int32_t(centre.y));
    }

    int32_t touch1;
    int32_t touch2;
    int32_t device1;
    int32_t device2;
    int32_t view = kGestureNoView;
    Vec raw1 = {};
    Vec raw2 = {};
    Vec inches1 = {};
    Vec inches2 = {};
    Vec centre = {}; // the midpoint or pivot at the start
    bool moved = false;
};

// The order matters to MakeEventMap: room, raw and GUI position of the centre, then the relative
// and the absolute value.
constexpr const char* kPinchNames[8] = {"midpointX",    "midpointY",    "rawmidpointX",  "rawmidpointY",
                                        "guimidpointX", "guimidpointY", "relativescale", "absolutescale"};
constexpr const char* kRotateNames[8] = {"pivotX",    "pivotY",    "rawpivotX",     "rawpivotY",
                                         "guipivotX", "guipivotY", "relativeangle", "absoluteangle"};

class CGesturePinch final : public CTwoFingerGesture
{
  public:
    using CTwoFingerGesture::CTwoFingerGesture;

    // A pair that ends before it started finishes without any event. A started one queues its end
    // event first, so every pinch start is matched by an end when a touch goes.
    void Process(int64_t) override
    {
        const bool live = Refresh();
        if (state == 0 && live)
            Start();
        else if (!live)
        {
            if (state == 1)
                Queue(kGesturePinchEnd, MakeEventMap(kPinchNames, 1.0, 1.0));
            Finish();
        }
        else if (moved && previousDistance > 0.0)
            Scale();
    }

  private:
    void Start()
    {
        Begin(kGesturePinchIn, {kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd});
        startDistance = previousDistance = DistanceInches();
        Queue(kGesturePinchStart, MakeEventMap(kPinchNames, 1.0, 1.0));
        state = 1;
    }

    // The relative scale compares with the last processed distance, the absolute one with the
    // start. From 2 inches to 3 gives 1.5 and 1.5, a pinch out; then to 2.4 gives 0.8 and 1.2, a
    // pinch in.
    void Scale()
    {
        const double distance = DistanceInches();
        const double ratio = distance / previousDistance;
        previousDistance = distance;
        // An unchanged distance queues nothing, as when both fingers shift together.
        if (ratio == 1.0)
            return;
        const double absolute = startDistance == 0.0 ? 1.0 : distance / startDistance;
        Queue(ratio > 1.0 ? kGesturePinchOut : kGesturePinchIn, MakeEventMap(kPinchNames, ratio, absolute));
    }

    double startDistance = 0.0;
    double previousDistance = 0.0;
};

class CGestureRotate final : public CTwoFingerGesture
{
  public:
    using CTwoFingerGesture::CTwoFingerGesture;

    void Process(int64_t) override
    {
        const bool live = Refresh();
        if (state == 0 && live)
            Start();
        else if (!live)
        {
            // The end event reports no further turn but repeats the accumulated angle.
            if (state == 1)
                Queue(kGestureRotateEnd, MakeEventMap(kRotateNames, 0.0, total * kGestureDegreesPerRadian));
            Finish();
        }
        else
            Turn();
    }

  private:
    void Start()
    {
        Begin(kGestureRotating, {kGestureRotateStart, kGestureRotateEnd});
        // Coinciding fingers have no line angle, so 0 serves as the reference.
        previousAngle = LineAngle(raw1, raw2).value_or(0.0);
        Queue(kGestureRotateStart, MakeEventMap(kRotateNames, 0.0, 0.0));
        state = 1;
    }

    // Adds up wrapped differences, so the total can pass a full turn. With a start at 340 degrees,
    // readings of 350 and 10 give steps of 10 and 20 and a total of 30.
    void Turn()
    {
        const std::optional<double> angle = LineAngle(raw1, raw2);
        // With no angle the reference is left alone, so the next valid reading is measured from
        // the last known one.
        if (!angle || *angle == previousAngle)
            return;
        const double difference = Wrap(*angle - previousAngle);
        total += difference;
        previousAngle = *angle;
        Queue(kGestureRotating, MakeEventMap(kRotateNames, difference * kGestureDegreesPerRadian,
                                             total * kGestureDegreesPerRadian));
    }

    double previousAngle = 0.0;
    // Signed, in radians; converted to degrees only for the event map.
    double total = 0.0;
};

// Whether the pair is taken: a recogniser of `kind` holds both touches, or
// any two-finger recogniser holds exactly one.
bool PairTaken(const GestureTouch& a, const GestureTouch& b, GestureKind kind)
{
    for (const auto& gesture : Gesture_List())
    {
        if (gesture->TouchCount() != 2)
            continue;
        const bool usesA = gesture->UsesTouch(a.id);
        const bool usesB = gesture->UsesTouch(b.id);
        // With a pinch on touches 1 and 2, a rotation on the same two is still free, but any pair
        // of 1 or 2 with touch 3 is taken.
        if ((usesA && usesB && gesture->kind == kind) || usesA != usesB)
            return true;
    }
    return false;
}

// Net displacement in inches since the touch began, not the length of the path: a finger that
// returns to its start counts as unmoved.
Vec Movement(const GestureTouch& touch)
{
    const GestureSample* newest = touch.Back(0);
    if (newest == nullptr)
        return Vec{0.0, 0.0};
    return Vec{double(newest->x) - touch.start.x, double(newest->y) - touch.start.y};
}

// Needs a newest sample in both touches, which DetectPairs checks before calling.
bool IsPinch(const GestureTouch& a, const GestureTouch& b)
{
    const GestureSettings& settings = Gesture_Settings();
    const Vec moveA = Movement(a);
    const Vec moveB = Movement(b);
    // One finger past the distance is enough: with the default 0.1, movements of 0.05 and 0.2 go
    // on to the angle tests.
    if (Length(moveA) <= settings.pinchDistance && Length(moveB) <= settings.pinchDistance)
        return false;
    // Points from a to b, which is why b's movement is compared with the reverse direction below.
    const Vec d = Unit(Vec{double(b.Back(0)->x) - a.Back(0)->x, double(b.Back(0)->y) - a.Back(0)->y});
    const bool stillA = Length(moveA) < kStillInches;
    const bool stillB = Length(moveB) < kStillInches;
    const Vec unitA = Unit(moveA);
    const Vec unitB = Unit(moveB);
    // cos 45 degrees is about 0.707, so two moving fingers must head more than 135 degrees apart.
    // A still finger has no direction and skips the test.
    if (!stillA && !stillB && Dot(unitA, unitB) >= -std::cos(Radians(kOpposingAngleDegrees)))
        return false;
    const double towardsLimit = std::cos(Radians(settings.pinchAngleTowards));
    const double awayLimit = -std::cos(Radians(settings.pinchAngleAway));
    // 1 means straight towards the other finger, -1 straight away and 0 sideways. With the default
    // 45 degrees, values above 0.707 or below -0.707 make a pinch.
    const double towards[2] = {Dot(unitA, d), Dot(unitB, Vec{-d.x, -d.y})};
    const bool still[2] = {stillA, stillB};
    for (int i = 0; i < 2; ++i)
        if (!still[i] && (towards[i] > towardsLimit || towards[i] < awayLimit))
            return true;
    return false;
}

// Walks both histories from newest to oldest, adding up the turn of the line between the fingers.
// Going back in time flips the sign of the sum, which is harmless because only its size is tested.
bool IsRotation(const GestureTouch& a, const GestureTouch& b, int64_t now)
{
    const int64_t since = now - Gesture_Settings().rotateTime;
    int32_t backA = 0;
    int32_t backB = 0;
    std::optional<double> previous;
    double sum = 0.0;
    int64_t oldest = now;
    for (;;)
    {
        const GestureSample* sa = a.Back(backA);
        const GestureSample* sb = b.Back(backB);
        if (sa == nullptr || sb == nullptr)
            break;
        const std::optional<double> angle = LineAngle(Inches(*sa), Inches(*sb));
        if (angle && previous)
        {
            const double next = sum + Wrap(*angle - *previous);
            // Stops where the sum would change sign, leaving out the turn before a reversal. The
            // oldest time is not updated then, so a reversal inside the required time makes the
            // final test fail.
            if ((sum > 0.0 && next < 0.0) || (sum < 0.0 && next > 0.0))
                break;
            sum = next;
        }
        if (angle)
            previous = angle;
        oldest = std::min(sa->time, sb->time);
        if (sa->time < since && sb->time < since)
            break;
        // Steps back in the touch whose sample is newer, or in both when the times match, to keep
        // the two histories aligned. With samples at 300 and 200, only the first moves.
        const bool stepA = sa->time >= sb->time;
        const bool stepB = sb->time >= sa->time;
        // History has run out on a side that must step; the final test then decides on what was
        // covered.
        if ((stepA && a.Back(backA + 1) == nullptr) || (stepB && b.Back(backB + 1) == nullptr))
            break;
        backA += stepA ? 1 : 0;
        backB += stepB ? 1 : 0;
    }
    // Both conditions must hold: with the defaults, the walk reaches back at least 160000
    // microseconds and the turn exceeds 5 degrees. Fingers down for less time cannot pass.
    return oldest <= since && std::abs(sum) > Radians(Gesture_Settings().rotateAngle);
}

// Visits each pair once, earlier touch first. A recogniser is added at once, so PairTaken sees it
// for the remaining pairs and the first matching pair wins a shared touch.
template <typename Test, typename Make> void DetectPairs(GestureKind kind, Test&& test, Make&& make)
{
    const auto& touches = GestureTouches();
    for (size_t i = 0; i < touches.size(); ++i)
        for (size_t j = i + 1; j < touches.size(); ++j)
        {
            const GestureTouch& a = *touches[i];
            const GestureTouch& b = *touches[j];
            // Also guarantees the tests that both touches have a newest sample, which IsPinch
            // reads without checking.
            if (a.ended || b.ended || a.Back(0) == nullptr || b.Back(0) == nullptr || PairTaken(a, b, kind))
                continue;
            if (test(a, b))
                Gesture_Add(make(a, b));
        }
}

} // namespace

void Gesture_DetectPinches(int64_t now)
{
    DetectPairs(
        kGestureKindPinch, IsPinch, [now](const GestureTouch& a, const GestureTouch& b)
        { return std::make_unique<CGesturePinch>(kGestureKindPinch, now, a, b); });
}

// Runs after the pinches in a pass, so a pinch just found on one pair already blocks a rotation
// that shares only one of its touches.
void Gesture_DetectRotations(int64_t now)
{
    DetectPairs(
        kGestureKindRotate, [now](const GestureTouch& a, const GestureTouch& b) { return IsRotation(a, b, now); },
        [now](const GestureTouch& a, const GestureTouch& b)
        { return std::make_unique<CGestureRotate>(kGestureKindRotate, now, a, b); });
}
