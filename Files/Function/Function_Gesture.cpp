// The gesture built-ins: eleven setters (one argument each) and eleven
// getters (none) of the recognisers' settings. Times are given and read in
// seconds and kept in microseconds; the setters leave their result undefined.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Input/Gestures.h"

namespace
{

constexpr int kArgValue = 0;
constexpr int kSetterArgs = 1;
constexpr int kGetterArgs = 0;

// The member is a template argument, so one body serves all the time settings, and each instance
// is a plain function that a registry row can point to.
template <int64_t GestureSettings::*Time> void F_SetTime(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    // The product is formed in double and only then cut to a whole number, so parts of a second
    // survive: 0.25 becomes 250000. What is left below one microsecond is dropped.
    Gesture_Settings().*Time = int64_t(ZkGR(given, kArgValue) * double(kGestureMicrosecondsPerSecond));
}

template <int64_t GestureSettings::*Time> void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Both sides become double before the division; in integers 250000 microseconds would read
    // back as 0 instead of 0.25.
    result = RValue_MakeReal(double(Gesture_Settings().*Time) / double(kGestureMicrosecondsPerSecond));
}

template <float GestureSettings::*Value> void F_SetFloat(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    Gesture_Settings().*Value = ZkGF(given, kArgValue);
}

// The setting is kept as a float, so a script may read back a slightly different number than it
// set: 0.1 returns as about 0.1000000015.
template <float GestureSettings::*Value> void F_GetFloat(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(Gesture_Settings().*Value);
}

template <bool GestureSettings::*Flag> void F_SetFlag(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    Gesture_Settings().*Flag = ZkGB(given, kArgValue);
}

// Only a bool is kept, so the script reads back 1 or 0 and not the value it once passed.
template <bool GestureSettings::*Flag> void F_GetFlag(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(Gesture_Settings().*Flag ? 1.0 : 0.0);
}

// The settings in registration order: kind (Time, Float or Flag), the name
// after "gesture_" (or "gesture_get_"), the member.
#define ZK_GESTURE_SETTINGS(X)                                                                                         \
    X(Time, "drag_time", dragTime)                                                                                     \
    X(Float, "drag_distance", dragDistance)                                                                            \
    X(Float, "flick_speed", flickSpeed)                                                                                \
    X(Time, "double_tap_time", doubleTapTime)                                                                          \
    X(Float, "double_tap_distance", doubleTapDistance)                                                                 \
    X(Float, "pinch_distance", pinchDistance)                                                                          \
    X(Float, "pinch_angle_towards", pinchAngleTowards)                                                                 \
    X(Float, "pinch_angle_away", pinchAngleAway)                                                                       \
    X(Time, "rotate_time", rotateTime)                                                                                 \
    X(Float, "rotate_angle", rotateAngle)                                                                              \
    X(Flag, "tap_count", tapCount)

// The kind is pasted onto F_Set and the adjacent literals join, so X(Time, "drag_time", dragTime)
// becomes {"gesture_drag_time", F_SetTime<&GestureSettings::dragTime>, 1}. A kind that does not
// fit the member's type fails to compile.
#define ZK_GESTURE_SETTER(kind, name, member) {"gesture_" name, F_Set##kind<&GestureSettings::member>, kSetterArgs},
#define ZK_GESTURE_GETTER(kind, name, member) {"gesture_get_" name, F_Get##kind<&GestureSettings::member>, kGetterArgs},

// Every setter registers before every getter.
constexpr BuiltinRow kSetterRows[] = {ZK_GESTURE_SETTINGS(ZK_GESTURE_SETTER)};
// Both tables expand the same list, so a new line in it adds a setter and its getter at the same
// position in each.
constexpr BuiltinRow kGetterRows[] = {ZK_GESTURE_SETTINGS(ZK_GESTURE_GETTER)};

#undef ZK_GESTURE_SETTER
#undef ZK_GESTURE_GETTER
#undef ZK_GESTURE_SETTINGS

} // namespace

// Registration order fixes the ids, so swapping these two calls or reordering the list would give
// the built-ins other ids.
void Gesture_RegisterBuiltins()
{
    Builtin_RegisterRows(kSetterRows);
    Builtin_RegisterRows(kGetterRows);
}
