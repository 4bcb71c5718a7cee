// The animation-curve built-ins: making, finding and destroying curves,
// their channels by index or name, evaluating a channel, and new channels
// and points for scripts to fill.
#include "Files/Function/Function_Sequence.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_SequenceInternal.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/SequenceArgs.h"
#include "Files/TimeLine/SequenceProperties.h"

#include <cstring>

namespace
{

constexpr int kArgCurve = 0;
constexpr int kArgChannel = 1;
// Shares slot 1 with kArgChannel, because animcurvechannel_evaluate takes a position where the
// curve built-ins take a channel.
constexpr int kArgPosition = 1;
constexpr int32_t kNoChannel = -1;

constexpr const char* kCreateFailed = "animcurve_create() - could not create new curve";
constexpr const char* kDestroyCount = "animcurve_destroy() - requires a curve ID or object";
constexpr const char* kDestroyInvalid = "animcurve_destroy() - specified curve not valid";
constexpr const char* kDestroyFromData = "animcurve_destroy() - can't delete a curve created in the IDE";
constexpr const char* kExistsCount = "animcurve_exists() - requires an animcurve ID or struct";
constexpr const char* kGetCount = "animcurve_get() - requires a curve ID";
constexpr const char* kGetInvalid = "animcurve_get() - specified curve not valid";
constexpr const char* kChannelCount = "animcurve_get_channel() - wrong number of arguments";
constexpr const char* kChannelBadCurve =
    "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)";
constexpr const char* kChannelOutOfRange = "animcurve_get_channel() - specified channel index out of range";
constexpr const char* kChannelEmpty = "animcurve_get_channel() - specified channel is invalid";
constexpr const char* kChannelIndexCount = "animcurve_get_channel_index() - wrong number of arguments";
constexpr const char* kChannelIndexBadCurve = "animcurve_get_channel_index() - specified curve not valid";
constexpr const char* kChannelIndexBadName = "animcurve_get_channel_index() - channel name must be a string";
constexpr const char* kEvaluateCount = "animcurvechannel_evaluate() - wrong number of arguments";
constexpr const char* kEvaluateBadChannel =
    "animcurvechannel_evaluate() - first parameter is not valid animation curve channel";

// The slot of the first channel named `name` (channels without a name are
// passed over), or -1.
int32_t ChannelIndexOf(const CAnimCurve* curve, const char* name)
{
    if (name == nullptr)
        return kNoChannel;
    // Slots are searched from 0 upward and strcmp respects case, so with the slots null, "A", "a",
    // "a" a search for "a" gives 2. Empty slots are skipped but still count in the index.
    for (int32_t i = 0; i < curve->channelCount; ++i)
    {
        const CAnimCurveChannel* channel = curve->channels[i];
        if (channel != nullptr && channel->name != nullptr && std::strcmp(channel->name, name) == 0)
            return i;
    }
    return kNoChannel;
}

// The curve animcurve_get_channel acts on: an object value must be a curve
// (else the error); a number that names no curve gives null.
CAnimCurve* ChannelCurveArg(const RValue* args)
{
    // A number that names no curve returns null without an error, so the built-in then yields its
    // default result; only an object value can lead to the raise below.
    if (RValue_Kind(&args[kArgCurve]) != kRValueObject)
        return AnimCurve_FromValue(&args[kArgCurve]);
    CAnimCurve* curve = AnimCurve_FromValue(&args[kArgCurve]);
    if (curve == nullptr)
        RaiseRuntimeError("%s", kChannelBadCurve);
    return curve;
}

} // namespace

// No arguments are read. The default result is set first, so a failed creation leaves
// kSequenceBuiltinNone rather than an unset value.
void F_AnimCurveCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    if (curve == nullptr)
    {
        RaiseRuntimeError("%s", kCreateFailed);
        return;
    }
    SeqProp_SetObject(&result, curve);
}

void F_AnimCurveDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    // The count passed is the last slot used plus one, and a false return ends the call before
    // args is touched.
    if (!SeqBuiltin_Count(argc, kArgCurve + 1, kDestroyCount))
        return;
    CAnimCurve* curve = AnimCurve_FromValue(&args[kArgCurve]);
    if (curve == nullptr)
    {
        RaiseRuntimeError("%s", kDestroyInvalid);
        return;
    }
    // The flag can be read only once the curve is known to be non-null, so this test follows the
    // validity check. Curves marked as coming from the game data stay in place; the others go on
    // to DestroyCurve.
    if (curve->fromGameData)
    {
        RaiseRuntimeError("%s", kDestroyFromData);
        return;
    }
    g_AnimCurveManager.DestroyCurve(curve);
}

// An unknown curve is an ordinary answer here: the result is 0.0 and no error is raised for it.
// kSequenceBuiltinNone remains only when the argument count is refused.
void F_AnimCurveExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgCurve + 1, kExistsCount))
        return;
    const RValue* value = &args[kArgCurve];
    bool exists = false;
    // An object must be of the curve kind and also be recognised by the manager, while any other
    // value is read as an integer ID.
    if (RValue_Kind(value) == kRValueObject)
    {
        ZkObjectBase* object = SequenceArg_ObjectOfKind(value, kObjectKindAnimCurve);
        exists = object != nullptr && g_AnimCurveManager.IsCurve(object);
    }
    else
        exists = g_AnimCurveManager.GetCurve(ZkGI32(args, kArgCurve)) != nullptr;
    SeqProp_SetReal(&result, exists ? 1.0 : 0.0);
}

void F_AnimCurveGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgCurve + 1, kGetCount))
        return;
    CAnimCurve* curve = AnimCurve_FromValue(&args[kArgCurve]);
    if (curve == nullptr)
    {
        RaiseRuntimeError("%s", kGetInvalid);
        return;
    }
    SeqProp_SetObject(&result, curve);
}

// A string picks the channel by name and any other value by index. The two fail differently: an
// unknown name quietly leaves kSequenceBuiltinNone, while a bad index raises an error.
void F_AnimCurveGetChannel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgChannel + 1, kChannelCount))
        return;
    const CAnimCurve* curve = ChannelCurveArg(args);
    if (curve == nullptr)
        return;
    int32_t index = kNoChannel;
    if (RValue_Kind(&args[kArgChannel]) == kRValueString)
    {
        index = ChannelIndexOf(curve, RValue_StringText(&args[kArgChannel]));
        if (index == kNoChannel)
            return;
    }
    else
    {
        index = ZkGI32(args, kArgChannel);
        // With channelCount 3 the indices 0 to 2 pass, while -1 and 3 raise. The test must come
        // before channels is indexed.
        if (index < 0 || index >= curve->channelCount)
        {
            RaiseRuntimeError("%s", kChannelOutOfRange);
            return;
        }
    }
    // Only a numeric index can arrive at an empty slot, since ChannelIndexOf skips null channels.
    if (curve->channels[index] == nullptr)
    {
        RaiseRuntimeError("%s", kChannelEmpty);
        return;
    }
    SeqProp_SetObject(&result, curve->channels[index]);
}

// Stricter about the curve than animcurve_get_channel: a number that names no curve raises an
// error here too.
void F_AnimCurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgChannel + 1, kChannelIndexCount))
        return;
    const CAnimCurve* curve = AnimCurve_FromValue(&args[kArgCurve]);
    if (curve == nullptr)
    {
        RaiseRuntimeError("%s", kChannelIndexBadCurve);
        return;
    }
    if (RValue_Kind(&args[kArgChannel]) != kRValueString)
    {
        RaiseRuntimeError("%s", kChannelIndexBadName);
        return;
    }
    // A name that is not found yields -1 as a normal result, with no error.
    SeqProp_SetReal(&result, ChannelIndexOf(curve, RValue_StringText(&args[kArgChannel])));
}

// Slot 0 holds a channel object here, not a curve, although it is read through kArgCurve.
void F_AnimCurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SeqProp_SetReal(&result, kSequenceBuiltinNone);
    if (!SeqBuiltin_Count(argc, kArgPosition + 1, kEvaluateCount))
        return;
    // dynamic_cast of a null pointer gives null, so a refused kind and a failed cast end in the
    // same error below.
    auto* channel =
        dynamic_cast<CAnimCurveChannel*>(SequenceArg_ObjectOfKind(&args[kArgCurve], kObjectKindAnimCurveChannel));
    if (channel == nullptr)
    {
        RaiseRuntimeError("%s", kEvaluateBadChannel);
        return;
    }
    SeqProp_SetReal(&result, channel->Evaluate(ZkGF(args, kArgPosition)));
}

void F_AnimCurveChannelNew(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Plain new reports failure by throwing, so there is no null to test, unlike with NewCurve in
    // F_AnimCurveCreate.
    SeqProp_SetObject(&result, new CAnimCurveChannel());
}

void F_AnimCurvePointNew(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // As with the channel, the only pointer to the new point goes into the result; nothing here
    // keeps or frees it.
    SeqProp_SetObject(&result, new CCurvePoint());
}
