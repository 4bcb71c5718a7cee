// The script properties of animation curves ("AnimationCurve"), their
// channels ("AnimationCurveChannel") and points ("CurvePoint").
#include "Files/TimeLine/SequenceProperties.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/TimeLine/AnimCurve.h"

#include <vector>

namespace
{

// The entry goes in first and the element count second, both as %d, so the 64-bit index has to be
// cast to int32_t before it is passed. Reading entry 3 of a curve with 3 channels prints both
// numbers as 3.
constexpr const char* kEntryIndex = "Trying to access entry %d in an array with %d elements";
constexpr const char* kNotACurveChannel =
    "Entry %d in array passed to channels property is not an animation curve channel";
constexpr const char* kNotAPoint = "Entry %d in array passed to points property is not a point";

// Compares the kind tag before casting, so a null object or one of another kind gives nullptr
// instead of a mistyped pointer. T and kind must belong together; the three wrappers below fix the
// pairs, and the property functions go through those.
template <typename T> T* As(ZkObjectBase* self, int32_t kind)
{
    return self != nullptr && self->kind == kind ? static_cast<T*>(self) : nullptr;
}

CAnimCurve* Curve(ZkObjectBase* self)
{
    return As<CAnimCurve>(self, kObjectKindAnimCurve);
}

CAnimCurveChannel* Channel(ZkObjectBase* self)
{
    return As<CAnimCurveChannel>(self, kObjectKindAnimCurveChannel);
}

CCurvePoint* Point(ZkObjectBase* self)
{
    return As<CCurvePoint>(self, kObjectKindCurvePoint);
}

// A list of objects read whole (a new array) or by entry.
template <typename T> void GetObjectList(T* const* list, int32_t count, RValue* out, int64_t index)
{
    // The whole-value marker is sorted out before the range test, because any other index is an
    // entry number that must lie in 0..count-1. With 3 entries, index 2 is read, while index 3
    // raises the error and leaves out as it was.
    if (index != kWholeValueIndex)
    {
        if (index < 0 || index >= count)
        {
            RaiseRuntimeError(kEntryIndex, static_cast<int32_t>(index), count);
            return;
        }
        SeqProp_SetObject(out, list[index]);
        return;
    }
    // An empty list skips the loop, so the script receives an array without entries rather than an
    // unset value.
    RValue array = SeqProp_NewArray();
    for (int32_t i = 0; i < count; i++)
    {
        // The value carries the pointer itself, so a script that changes an entry of the returned
        // array changes the curve's own channel or the channel's own point.
        RValue element = RValue_MakeKind(kRValueObject);
        element.ptr = list[i];
        SeqProp_Push(&array, element);
    }
    SeqProp_Set(out, array);
}

// The objects of a list write, all of `kind`; false (after the error) at
// the first entry that is not, or when the value is to be ignored.
template <typename T>
bool TakeObjectList(const RValue* value, int64_t index, const char* name, int32_t kind, const char* notOfKind,
                    std::vector<T*>* out)
{
    if (!SeqProp_WholeList(index, name))
        return false;
    RefDynamicArrayOfRValue* array = SeqProp_ListArray(value, name);
    if (array == nullptr)
        return false;
    // Entries found before a bad one stay in out, so a caller may use the list only when the
    // result is true. For two channels followed by a point, the loop stops at i = 2, reports entry
    // 2 and returns false with two pointers already collected.
    for (int32_t i = 0; i < array->length; i++)
    {
        ZkObjectBase* object = SeqProp_ObjectOf(&array->elements[i]);
        if (object == nullptr || object->kind != kind)
        {
            RaiseRuntimeError(notOfKind, i);
            return false;
        }
        out->push_back(static_cast<T*>(object));
    }
    return true;
}

// ---- AnimationCurve ------------------------------------------------------------------

void GetCurveName(ZkObjectBase* self, RValue* out, int64_t index)
{
    CAnimCurve* curve = Curve(self);
    if (curve != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetText(out, curve->name);
}

void SetCurveName(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CAnimCurve* curve = Curve(self);
    // The checks run from left to right: the curve must be known before SetName is called on it,
    // and when SetName returns false the change stamp and the change mark stay untouched.
    if (curve == nullptr || !SeqProp_WholeValue(index) || !curve->SetName(ZkGS(value, 0)))
        return;
    curve->RefreshChangeStamp();
    curve->MarkChanged();
}

void GetCurveChannels(ZkObjectBase* self, RValue* out, int64_t index)
{
    if (CAnimCurve* curve = Curve(self))
        GetObjectList(curve->channels, curve->channelCount, out, index);
}

void SetCurveChannels(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CAnimCurve* curve = Curve(self);
    // Collects the pointers first, so the curve is touched only after the whole array has passed
    // the kind test. One wrong entry leaves all its channels as they were.
    std::vector<CAnimCurveChannel*> list;
    if (curve == nullptr ||
        !TakeObjectList(value, index, "channels", kObjectKindAnimCurveChannel, kNotACurveChannel, &list))
        return;
    // An empty script array arrives here as count 0, with a data pointer that may be null.
    if (curve->SetChannels(list.data(), static_cast<int32_t>(list.size())))
        curve->MarkChanged();
}

const ObjectPropertyRow kCurveRows[] = {
    {"name", &GetCurveName, &SetCurveName},
    {"channels", &GetCurveChannels, &SetCurveChannels},
};

// ---- AnimationCurveChannel ---------------------------------------------------------------

void GetChannelName(ZkObjectBase* self, RValue* out, int64_t index)
{
    CAnimCurveChannel* channel = Channel(self);
    if (channel != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetText(out, channel->name);
}

void SetChannelName(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CAnimCurveChannel* channel = Channel(self);
    if (channel == nullptr || !SeqProp_WholeValue(index) || !channel->SetName(ZkGS(value, 0)))
        return;
    int32_t count = 0;
    channel->GetSamples(&count);
    channel->MarkChanged();
}

// The member pointer is a template argument, so one body serves both type and iterations while
// each instantiation keeps the plain signature that a property row needs. The integer is handed to
// the script as a real number.
template <int32_t CAnimCurveChannel::*Field> void GetChannelInt(ZkObjectBase* self, RValue* out, int64_t index)
{
    CAnimCurveChannel* channel = Channel(self);
    if (channel != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, channel->*Field);
}

// A new type or iteration count takes effect at the next evaluation, which
// rebuilds the emptied samples.
template <int32_t CAnimCurveChannel::*Field> void SetChannelInt(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CAnimCurveChannel* channel = Channel(self);
    if (channel == nullptr || !SeqProp_WholeValue(index))
        return;
    // The new number is not compared with the old one, so writing the same value again also
    // empties the samples and marks the channel.
    channel->*Field = RValue_ToInt32(value);
    channel->ClearSamples();
    channel->MarkChanged();
}

void GetChannelPoints(ZkObjectBase* self, RValue* out, int64_t index)
{
    if (CAnimCurveChannel* channel = Channel(self))
        GetObjectList(channel->points, channel->pointCount, out, index);
}

void SetChannelPoints(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CAnimCurveChannel* channel = Channel(self);
    std::vector<CCurvePoint*> list;
    if (channel == nullptr || !TakeObjectList(value, index, "points", kObjectKindCurvePoint, kNotAPoint, &list))
        return;
    // The samples are dropped only once the new points are in place. When SetPoints returns false,
    // the channel keeps its samples and is not marked.
    if (!channel->SetPoints(list.data(), static_cast<int32_t>(list.size())))
        return;
    channel->ClearSamples();
    channel->MarkChanged();
}

const ObjectPropertyRow kChannelRows[] = {
    {"name", &GetChannelName, &SetChannelName},
    {"type", &GetChannelInt<&CAnimCurveChannel::type>, &SetChannelInt<&CAnimCurveChannel::type>},
    {"iterations", &GetChannelInt<&CAnimCurveChannel::iterations>, &SetChannelInt<&CAnimCurveChannel::iterations>},
    {"points", &GetChannelPoints, &SetChannelPoints},
};

// ---- CurvePoint --------------------------------------------------------------------------

template <float CCurvePoint::*Field> void GetPointField(ZkObjectBase* self, RValue* out, int64_t index)
{
    CCurvePoint* point = Point(self);
    if (point != nullptr && SeqProp_WholeValue(index))
        SeqProp_SetReal(out, point->*Field);
}

// Channels holding the point rebuild their samples at their next evaluation.
template <float CCurvePoint::*Field> void SetPointField(ZkObjectBase* self, const RValue* value, int64_t index)
{
    CCurvePoint* point = Point(self);
    if (point == nullptr || !SeqProp_WholeValue(index))
        return;
    // The script's double is narrowed to float, so a value of 0.1 reads back as about
    // 0.1000000015.
    point->*Field = static_cast<float>(RValue_ToReal(value));
    // Only the point is marked here; unlike the channel setters, this one clears no samples
    // itself. Leaving out the mark would let channels go on using samples made from the old
    // position or value.
    point->MarkChanged();
}

const ObjectPropertyRow kPointRows[] = {
    {"posx", &GetPointField<&CCurvePoint::posx>, &SetPointField<&CCurvePoint::posx>},
    {"value", &GetPointField<&CCurvePoint::value>, &SetPointField<&CCurvePoint::value>},
};

// N is deduced from the array, so the row count follows when a row is added. The table only points
// at the rows, which must therefore outlive it, as the arrays at namespace scope do; a local array
// would leave it dangling.
template <size_t N> SequencePropertyTable TableOf(const ObjectPropertyRow (&rows)[N])
{
    return {rows, static_cast<int32_t>(N)};
}

} // namespace

SequencePropertyTable SequenceProperties_AnimCurve()
{
    return TableOf(kCurveRows);
}

SequencePropertyTable SequenceProperties_AnimCurveChannel()
{
    return TableOf(kChannelRows);
}

SequencePropertyTable SequenceProperties_CurvePoint()
{
    return TableOf(kPointRows);
}
