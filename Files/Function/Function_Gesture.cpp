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

template <int64_t GestureSettings::*Time> void F_SetTime(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    Gesture_Settings().*Time = int64_t(ZkGR(given, kArgValue) * double(kGestureMicrosecondsPerSecond));
}

template <int64_t GestureSettings::*Time> void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(double(Gesture_Settings().*Time) / double(kGestureMicrosecondsPerSecond));
}

template <float GestureSettings::*Value> void F_SetFloat(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    Gesture_Settings().*Value = ZkGF(given, kArgValue);
}

template <float GestureSettings::*Value> void F_GetFloat(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(Gesture_Settings().*Value);
}

template <bool GestureSettings::*Flag> void F_SetFlag(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    Gesture_Settings().*Flag = ZkGB(given, kArgValue);
}

template <bool GestureSettings::*Flag> void F_GetFlag(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(Gesture_Settings().*Flag ? 1.0 : 0.0);
}

struct GestureRow
{
    const char* setter;
    BuiltinHandler set;
    const char* getter;
    BuiltinHandler get;
};

#define ZK_GESTURE_TIME(name, member)                                                                                  \
    {"gesture_" name, F_SetTime<&GestureSettings::member>, "gesture_get_" name, F_GetTime<&GestureSettings::member>}
#define ZK_GESTURE_FLOAT(name, member)                                                                                 \
    {"gesture_" name, F_SetFloat<&GestureSettings::member>, "gesture_get_" name, F_GetFloat<&GestureSettings::member>}

// The settings in registration order.
constexpr GestureRow kRows[] = {
    ZK_GESTURE_TIME("drag_time", dragTime),
    ZK_GESTURE_FLOAT("drag_distance", dragDistance),
    ZK_GESTURE_FLOAT("flick_speed", flickSpeed),
    ZK_GESTURE_TIME("double_tap_time", doubleTapTime),
    ZK_GESTURE_FLOAT("double_tap_distance", doubleTapDistance),
    ZK_GESTURE_FLOAT("pinch_distance", pinchDistance),
    ZK_GESTURE_FLOAT("pinch_angle_towards", pinchAngleTowards),
    ZK_GESTURE_FLOAT("pinch_angle_away", pinchAngleAway),
    ZK_GESTURE_TIME("rotate_time", rotateTime),
    ZK_GESTURE_FLOAT("rotate_angle", rotateAngle),
    {"gesture_tap_count", F_SetFlag<&GestureSettings::tapCount>, "gesture_get_tap_count",
     F_GetFlag<&GestureSettings::tapCount>},
};

#undef ZK_GESTURE_TIME
#undef ZK_GESTURE_FLOAT

} // namespace

void Gesture_RegisterBuiltins()
{
    for (const GestureRow& row : kRows)
        Builtin_Register(row.setter, row.set, kSetterArgs, 0);
    for (const GestureRow& row : kRows)
        Builtin_Register(row.getter, row.get, kGetterArgs, 0);
}
