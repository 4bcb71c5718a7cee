// The gesture phase's own types: touches with their sample rings, the
// recognisers, the event queue, and the helpers they share. Recognisers and
// events hold touch ids and instance ids, never pointers: a touch or an
// instance may be gone by the time they look again.
#pragma once

#include "Files/Input/Gestures.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kGestureDevices = 10;
constexpr int32_t kGestureSampleRing = 64;
constexpr int32_t kGestureButton = 1;
constexpr int32_t kGestureStateFinished = -1;
constexpr int32_t kGestureNoView = -1;
constexpr int32_t kGestureNoMap = -1;
// Degrees per radian as the event data gives angles.
constexpr double kGestureDegreesPerRadian = 57.295776;

// ---- Touches --------------------------------------------------------------------------------

struct GestureSample
{
    int64_t time;
    int32_t rawX;
    int32_t rawY;
    float x; // inches
    float y;
};

struct GestureTouch
{
    int32_t device;
    int32_t id;
    GestureSample start;
    // The newest sample is at (first + count - 1) % ring; a full ring drops
    // its oldest.
    GestureSample ring[kGestureSampleRing];
    int32_t first;
    int32_t count;
    bool ended;
    int64_t endTime;

    void Add(const GestureSample& sample);
    // back 0 is the newest; null past the oldest.
    const GestureSample* Back(int32_t back) const;
};

// The touch of that id, or null once it is gone.
const GestureTouch* GestureTouch_Find(int32_t id);
const std::vector<std::unique_ptr<GestureTouch>>& GestureTouches();
void GestureTouches_Update(int64_t now);
void GestureTouches_Clear();

// ---- Device state and conversions ------------------------------------------------------------

bool Gesture_DeviceHeld(int32_t device);
int32_t Gesture_RawX(int32_t device);
int32_t Gesture_RawY(int32_t device);
float Gesture_InchesX(float rawX);
float Gesture_InchesY(float rawY);
// Window -> room through the view slot, or the view under the point at -1.
void Gesture_ToRoom(int32_t view, float rawX, float rawY, float* roomX, float* roomY);
void Gesture_ToGui(float rawX, float rawY, float* guiX, float* guiY);

// ---- Recognisers ----------------------------------------------------------------------------

enum GestureKind : int32_t
{
    kGestureKindUnknown,
    kGestureKindTap,
    kGestureKindDoubleTap,
    kGestureKindDrag,
    kGestureKindPinch,
    kGestureKindRotate,
};

class CGesture
{
  public:
    explicit CGesture(GestureKind kind, int64_t now);
    virtual ~CGesture() = default;
    CGesture(const CGesture&) = delete;
    CGesture& operator=(const CGesture&) = delete;

    virtual void Process(int64_t now) = 0;
    virtual bool UsesDevice(int32_t device) const = 0;
    virtual bool UsesTouch(int32_t touchId) const = 0;
    virtual int32_t TouchCount() const = 0;

    int32_t id;
    GestureKind kind;
    std::vector<int32_t> hits;
    int32_t state = 0;
    int64_t startTime;
    int64_t lastTime;

  protected:
    // The hit list becomes the instances under the window point that have
    // (13, sub); Add appends those not yet in it.
    void HitsBecome(float rawX, float rawY, int32_t sub);
    void HitsAdd(float rawX, float rawY, int32_t sub);
    void Queue(int32_t sub, int32_t map);
    void Finish() { state = kGestureStateFinished; }
};

// Appends a recogniser; the running pass processes it too.
void Gesture_Add(std::unique_ptr<CGesture> gesture);
const std::vector<std::unique_ptr<CGesture>>& Gesture_List();
// The phase's own access: it deletes finished recognisers and all at the end.
std::vector<std::unique_ptr<CGesture>>& Gesture_ListMutable();
// Creates a recogniser for every held device that none uses.
void Gesture_StartUnknowns(int64_t now);
// Pinch and rotate detection over pairs of touches.
void Gesture_DetectPinches(int64_t now);
void Gesture_DetectRotations(int64_t now);

// ---- The event queue ----------------------------------------------------------------------

struct GestureEvent
{
    int32_t sub;
    int32_t map;
    std::vector<int32_t> hits;
};

void GestureQueue_Add(int32_t sub, int32_t map, const std::vector<int32_t>& hits);
void GestureQueue_Raise();
// Frees the queued events and their maps.
void GestureQueue_Clear();
int32_t GestureQueue_Count();
