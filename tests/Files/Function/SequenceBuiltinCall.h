// Calling the sequence and animation-curve built-ins by name through the
// registry, over the sequence-object fixture: the registry holds the rows
// below while the fixture lives, and the sequence and curve tables and the
// ds_map table start and end empty.
#pragma once

#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/TimeLine/KeyframeTestSupport.h"

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Sequence.h"
#include "Files/Support/DsMap.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"

#include <string>
#include <vector>

namespace seqbuiltins
{

// One built-in to register: the name scripts call it by and the function that answers it. A
// built-in that a test calls needs a row in the table below.
struct SequenceRow
{
    const char* name;
    BuiltinHandler handler;
};

// The table is a static inside an inline function, so it is built on the first call and shared by
// the source files that include this header.
inline const std::vector<SequenceRow>& SequenceRows()
{
    static const std::vector<SequenceRow> rows = {
        {"sequence_length", F_SequenceLength},
        {"sequence_fps", F_SequenceFps},
        {"sequence_loopmode", F_SequenceLoopmode},
        {"sequence_name", F_SequenceName},
        {"sequence_get_length", F_SequenceGetLength},
        {"sequence_get_fps", F_SequenceGetFps},
        {"sequence_get_loopmode", F_SequenceGetLoopmode},
        {"sequence_get_name", F_SequenceGetName},
        {"sequence_get_tracks", F_SequenceGetTracks},
        {"sequence_track_get_name", F_SequenceTrackGetName},
        {"sequence_track_get_type", F_SequenceTrackGetType},
        {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves},
        {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes},
        {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe},
        {"sequence_track_get_tracks", F_SequenceTrackGetTracks},
        {"animcurve_get", F_AnimCurveGet},
        {"animcurve_get_channel", F_AnimCurveGetChannel},
        {"animcurve_get_channel_index", F_AnimCurveGetChannelIndex},
        {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate},
        {"sequence_create", F_SequenceCreate},
        {"sequence_destroy", F_SequenceDestroy},
        {"sequence_get", F_SequenceGet},
        {"sequence_exists", F_SequenceExists},
        {"animcurve_create", F_AnimCurveCreate},
        {"animcurve_destroy", F_AnimCurveDestroy},
        {"animcurve_exists", F_AnimCurveExists},
        {"animcurve_channel_new", F_AnimCurveChannelNew},
        {"animcurve_point_new", F_AnimCurvePointNew},
        {"sequence_keyframe_new", F_SequenceKeyframeNew},
        {"sequence_keyframedata_new", F_SequenceKeyframeDataNew},
        {"sequence_track_new", F_SequenceTrackNew},
        {"sequence_get_objects", F_SequenceGetObjects},
        {"sequence_instance_override_object", F_SequenceInstanceOverrideObject},
    };
    return rows;
}

// A call's result, released with it.
struct Result
{
    // Holds one reference, dropped in the destructor. Copying is deleted because two copies would
    // drop the same reference twice; a move resets its source to undefined, so the reference is
    // dropped once.
    RValue value = RValue_MakeUndefined();
    Result() = default;
    explicit Result(RValue v) : value(v) {}
    ~Result() { RValue_DropRef(&value); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept : value(other.value) { other.value = RValue_MakeUndefined(); }

    double Real() const { return gamebuiltins::RealOf(value); }
    std::string Text() const
    {
        return RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : std::string("<not a string>");
    }
    // The pointer carries no reference of its own. In Call(...).Object() the Result ends with the
    // full expression, so the object must be kept alive by something else, such as its table.
    ZkObjectBase* Object() const
    {
        return RValue_Kind(&value) == kRValueObject ? static_cast<ZkObjectBase*>(value.ptr) : nullptr;
    }
    // A value that is not an array gives the same empty list as an array without elements.
    std::vector<double> Reals() const
    {
        std::vector<double> out;
        RefDynamicArrayOfRValue* array = RValue_Kind(&value) == kRValueArray ? RValue_GetArray(&value) : nullptr;
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
            out.push_back(gamebuiltins::RealOf(*Array_ElementAt(array, i)));
        return out;
    }
};

// The static_cast passes the arguments on as an rvalue, as std::move would.
inline Result Call(const char* name, Args&& args)
{
    return Result(gamebuiltins::GameCall(name, static_cast<Args&&>(args)));
}

// The message of the runtime error the call raises, or "" for none.
inline std::string Raises(const char* name, Args&& args)
{
    // Only ZkVLSException is turned into text; another exception passes through and fails the
    // test. The call's result is released at once.
    try
    {
        Call(name, static_cast<Args&&>(args));
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "";
}

inline RValue O(ZkObjectBase* object)
{
    return objtest::ObjectValue(object);
}

class SequenceBuiltinTest : public seqtest::KeyframeTest
{
  protected:
    // Emptying the tables makes ids start at 0, which the tests use when they pass R(0). The rows
    // are registered with any argument count, so a wrong count reaches the handler and raises the
    // handler's own message.
    void SetUp() override
    {
        KeyframeTest::SetUp();
        Sequences_FreeAll();
        Ds_FreeAll();
        Builtin_FreeAll();
        for (const SequenceRow& row : SequenceRows())
            Builtin_Register(row.name, row.handler, kBuiltinAnyArgCount, 0);
    }

    // Undoes SetUp in reverse: the base fixture is torn down last.
    void TearDown() override
    {
        Builtin_FreeAll();
        Ds_FreeAll();
        Sequences_FreeAll();
        KeyframeTest::TearDown();
    }

    // The entry `key` of ds_map `handle`: its real, or its text in `text`.
    static double MapReal(int32_t handle, const char* key, std::string* text = nullptr)
    {
        CDS_Map* map = DsMap_Get(handle);
        // NaN stands for no map, no entry or an entry that is not a real. It equals nothing, so an
        // EXPECT_EQ against a number fails in each of these cases.
        if (map == nullptr)
            return __builtin_nan("");
        // Find needs the key as a script value, so a temporary string is made and dropped right
        // after the search; the pair found belongs to the map.
        RValue name = RValue_MakeUndefined();
        RValue_InitString(&name, key);
        const DsMapPair* pair = map->Find(&name);
        RValue_DropRef(&name);
        if (pair == nullptr)
            return __builtin_nan("");
        // `text` is left alone when the entry is not a string, and a string entry still returns
        // NaN, so callers after text ignore the return value.
        if (text != nullptr && RValue_Kind(&pair->value) == kRValueString)
            *text = RValue_StringText(&pair->value);
        return RValue_Kind(&pair->value) == kRValueReal ? pair->value.val : __builtin_nan("");
    }
};

} // namespace seqbuiltins
