// Path and timeline state of `self`, and the instance rows that read the
// running context (async_load, event_data, delta_time, layer, sequences).
#include "Files/Code/Instance.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/IO/Async.h"

namespace
{
// iap_data starts at -1 and nothing sets it.
constexpr double kIapDataNone = -1.0;
// Constant answer for webgl_enabled, whatever self is.
constexpr double kWebGLEnabled = 1.0;
// What layer reads when GetLayer finds no layer it may report.
constexpr double kNoLayer = -1.0;

using StateField = float PathTimelineState::*;
using StateIndexField = int32_t PathTimelineState::*;

// Reading does not create the state. While it is absent the getter answers Absent, which is given
// per row: 0 for path_speed, -1 for timeline_speed. Absent is an int because floating-point
// template arguments are not allowed before C++20.
template <StateField Field, int Absent> bool GetStateFloat(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    const PathTimelineState* state = instance->pathTimeline;
    BuiltinOut_Real(out, state != nullptr ? double(state->*Field) : double(Absent));
    return true;
}

// The integer twin of GetStateFloat. An instance without state reads kInstanceNoPath for
// path_index and kInstanceNoTimeline for timeline_index.
template <StateIndexField Field, int Absent> bool GetStateInt(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    const PathTimelineState* state = instance->pathTimeline;
    BuiltinOut_Real(out, state != nullptr ? double(state->*Field) : double(Absent));
    return true;
}

// The state the setters write into, made with its defaults when absent.
PathTimelineState* StateFor(CInstance* self, const RValue* value, double* x)
{
    CInstance* instance;
    // Checked first, so a refused value does not create a state as a side effect. Null from this
    // helper therefore means either a refused input or no state, and the setters return false for
    // both.
    if (!BuiltinSetterInput(self, value, &instance, x))
        return nullptr;
    return instance->GetOrCreatePathTimeline();
}

// The first successful write creates the whole state, not just one field. After path_speed is
// written, path_scale no longer reads the getter's 0 for a missing state but the value held in the
// new one.
template <StateField Field> bool SetStateFloat(CInstance* self, int32_t, RValue* value)
{
    double x;
    PathTimelineState* state = StateFor(self, value, &x);
    if (state == nullptr)
        return false;
    state->*Field = BuiltinReal_Float(x);
    return true;
}

// For whole-number fields. The value goes through BuiltinReal_FloatRounded before the truncation,
// the same conversion that SetMaskIndex uses.
template <StateIndexField Field> bool SetStateRounded(CInstance* self, int32_t, RValue* value)
{
    double x;
    PathTimelineState* state = StateFor(self, value, &x);
    if (state == nullptr)
        return false;
    state->*Field = BuiltinReal_Truncated(BuiltinReal_FloatRounded(x));
    return true;
}

template <uint32_t Bit> bool SetFlagRounded(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    // The threshold is 1, not "anything but 0": a rounded value of 2 sets the bit, while 0 and -3
    // both clear it.
    if (BuiltinReal_Rounded(x) < 1)
        instance->instanceFlags &= ~Bit;
    else
        instance->instanceFlags |= Bit;
    return true;
}

// Like the event data, delta time and display getters, this ignores self, so it works without an
// instance and cannot fail.
bool GetAsyncLoad(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Async_GetAsyncLoad());
    return true;
}

bool GetEventData(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, EventData_Get());
    return true;
}

bool GetIapData(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, kIapDataNone);
    return true;
}

bool GetDisplayAntiAlias(CInstance*, int32_t, RValue* out)
{
    const InstanceVariableServices& services = InstanceVariables_Services();
    // Reads 0 while the service is not installed.
    BuiltinOut_Real(out, services.displayAntiAlias != nullptr ? services.displayAntiAlias() : 0);
    return true;
}

bool GetDeltaTime(CInstance*, int32_t, RValue* out)
{
    const InstanceVariableServices& services = InstanceVariables_Services();
    // The microsecond count is an int64; a double holds it exactly up to 2 to the power 53, far
    // beyond any frame time. Without the service the value is 0.
    BuiltinOut_Real(out, services.deltaTime != nullptr ? double(services.deltaTime()) : 0.0);
    return true;
}

bool GetWebGLEnabled(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, kWebGLEnabled);
    return true;
}

// Reports the layer id only if the on-layer flag is set, the id names an existing layer and that
// layer is not managed. In any other case the read still succeeds, with -1.
bool GetLayer(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    const InstanceVariableServices& services = InstanceVariables_Services();
    bool managed = false;
    // The order of the tests matters: the null check guards the call, and managed is read only
    // after findLayer has had the chance to fill it.
    const bool found = (instance->instanceFlags & kInstanceFlagOnLayer) != 0 && services.findLayer != nullptr &&
                       services.findLayer(instance->layerId, &managed) && !managed;
    BuiltinOut_Real(out, found ? double(instance->layerId) : kNoLayer);
    return true;
}

// Moves the instance in three steps: off the old layer, store the new id, onto the new layer. If 7
// names no layer, writing 7 leaves the instance detached with layerId 7, and the write still
// counts as done.
bool SetLayer(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    const InstanceVariableServices& services = InstanceVariables_Services();
    // Must come before layerId is overwritten, so that the service still finds the old id in the
    // instance.
    if (services.detachFromLayer != nullptr)
        services.detachFromLayer(instance);
    instance->layerId = BuiltinReal_Truncated(x);
    bool managed = false;
    if (services.findLayer != nullptr && services.findLayer(instance->layerId, &managed) &&
        services.attachToLayer != nullptr)
        services.attachToLayer(instance, instance->layerId);
    return true;
}

bool GetSequenceInstance(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    // Having no sequence is an ordinary state: the variable reads undefined and the read succeeds.
    if (instance->sequenceInstance == nullptr)
    {
        BuiltinOut_Undefined(out);
        return true;
    }
    // Wraps the raw pointer in a temporary object value, so that out is filled by BuiltinOut_Copy
    // like any other value copy.
    RValue object = RValue_MakeKind(kRValueObject);
    object.ptr = instance->sequenceInstance;
    BuiltinOut_Copy(out, &object);
    return true;
}
} // namespace

// path_position and path_positionprevious are written through the clamping functions; the other
// writable path and timeline fields are stored without a range check here. path_index has no
// setter. timeline_running and timeline_loop are bits in the instance flags, so using them neither
// needs nor creates the path-and-timeline state.
const BuiltinAccessorEntry kContextVariableRows[] = {
    {"path_index", GetStateInt<&PathTimelineState::pathIndex, kInstanceNoPath>, nullptr},
    {"path_position", GetStateFloat<&PathTimelineState::pathPosition, 0>, BuiltinSetThrough<Instance_SetPathPosition>},
    {"path_positionprevious", GetStateFloat<&PathTimelineState::pathPositionPrevious, 0>,
     BuiltinSetThrough<Instance_SetPathPositionPrevious>},
    {"path_speed", GetStateFloat<&PathTimelineState::pathSpeed, 0>, SetStateFloat<&PathTimelineState::pathSpeed>},
    {"path_scale", GetStateFloat<&PathTimelineState::pathScale, 0>, SetStateFloat<&PathTimelineState::pathScale>},
    {"path_orientation", GetStateFloat<&PathTimelineState::pathOrientation, 0>,
     SetStateFloat<&PathTimelineState::pathOrientation>},
    {"path_endaction", GetStateInt<&PathTimelineState::pathEndAction, 0>,
     SetStateRounded<&PathTimelineState::pathEndAction>},
    {"timeline_index", GetStateInt<&PathTimelineState::timelineIndex, kInstanceNoTimeline>,
     SetStateRounded<&PathTimelineState::timelineIndex>},
    {"timeline_position", GetStateFloat<&PathTimelineState::timelinePosition, -1>,
     SetStateFloat<&PathTimelineState::timelinePosition>},
    {"timeline_speed", GetStateFloat<&PathTimelineState::timelineSpeed, -1>,
     SetStateFloat<&PathTimelineState::timelineSpeed>},
    {"timeline_running", BuiltinGetFlag<kInstanceFlagTimelineRunning>, SetFlagRounded<kInstanceFlagTimelineRunning>},
    {"timeline_loop", BuiltinGetFlag<kInstanceFlagTimelineLoop>, SetFlagRounded<kInstanceFlagTimelineLoop>},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
    {"iap_data", GetIapData, nullptr},
    {"display_aa", GetDisplayAntiAlias, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebGLEnabled, nullptr},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", BuiltinGetFlag<kInstanceFlagInSequence>, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
};
// Taken from the array itself, so a new row is counted without further change.
const int32_t kContextVariableRowCount = int32_t(sizeof(kContextVariableRows) / sizeof(kContextVariableRows[0]));
