// The skeleton JSON reader: animations, their timelines and key curves.
#include <algorithm>
#include <cstring>

#include "Files/Animation/SkeletonKitJsonInternal.h"

namespace
{

// Fills the skeleton data's animations from the "animations" object of the JSON. Each named
// animation passes through the bone, slot and event readers here and then
// SkelJson_ReadMoreTimelines. A reader looks its names up in the skeleton, so bones, slots, skins
// and events have to be in the data already. For each key it appends a time through
// SkelJson_TimedKey and then the key's values, so that a timeline's lists stay in step by key
// index. SkelJson_AddTimeline takes over the finished timeline and lengthens the animation to fit.
// Any bad key throws out of the whole read.
constexpr int32_t kCurveNumbers = 4;

// Limits to the range 0 to 1: -0.25 gives 0 and 1.5 gives 1. The argument order matters for a NaN,
// which std::max drops in favour of 0.
float Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

} // namespace

SkelJsonKeys SkelJson_Keys(json_object* keys, const SkelString& where)
{
    // json-c hands over a JSON null as a null pointer, so both tests are needed to name the bad
    // place. An empty array passes with a count of 0. The result only points at the array, which
    // has to outlive it.
    if (keys == nullptr || !json_object_is_type(keys, json_type_array))
        SkelJson_Fail(where, "not an array of keys");
    return SkelJsonKeys{keys, json_object_array_length(keys), where};
}

// The key's object and its time, which may not go back.
json_object* SkelJson_TimedKey(const SkelJsonKeys& list, size_t i, SkelTimeline* timeline)
{
    json_object* key = json_object_array_get_idx(list.keys, i);
    const SkelString where = SkelJson_Index(list.where, i);
    if (key == nullptr || !json_object_is_type(key, json_type_object))
        SkelJson_Fail(where, "not an object");
    // A key without "time" counts as time 0, so it passes only while no earlier key has a time
    // above 0.
    const float time = SkelJson_Float(key, "time", 0, where);
    // Equal times are allowed: 0, 0.5, 0.5 passes, while 0.5 followed by 0.25 fails. The check
    // against 0 matters for the first key, which has no earlier one to compare with.
    if (time < 0 || (!timeline->times.empty() && time < timeline->times.back()))
        SkelJson_Fail(SkelJson_Key(where, "time"), "keys out of order");
    timeline->times.push_back(time);
    return key;
}

// Accepts three forms of "curve": the string "stepped", a list of numbers, or a single number with
// the others beside it in "c2", "c3" and "c4". Without the member the key keeps the curve that
// SkelCurve starts with.
SkelCurve SkelJson_Curve(json_object* key, const SkelString& where)
{
    SkelCurve curve;
    json_object* value = SkelJson_Member(key, "curve");
    const SkelString at = SkelJson_Key(where, "curve");
    if (value == nullptr)
        return curve;
    if (json_object_is_type(value, json_type_string))
    {
        if (strcmp(json_object_get_string(value), "stepped") != 0)
            SkelJson_Fail(at, "unknown curve \"%s\"", json_object_get_string(value));
        curve.kind = SkelCurveKind::Stepped;
        return curve;
    }
    float numbers[kCurveNumbers] = {0, 0, 1, 1};
    if (json_object_is_type(value, json_type_array))
    {
        const size_t count = json_object_array_length(value);
        // Whole groups of four only: 4 or 8 numbers pass, 0 or 6 fail. The loop below can then
        // read four elements without running off the end.
        if (count == 0 || count % kCurveNumbers != 0)
            SkelJson_Fail(at, "a bezier curve takes four numbers per value");
        // A key holds one curve for all its values, so of a list of eight only the first four
        // numbers are read.
        for (int32_t i = 0; i < kCurveNumbers; i++)
            numbers[i] = SkelJson_AsFloat(json_object_array_get_idx(value, static_cast<size_t>(i)),
                                          SkelJson_Index(at, static_cast<size_t>(i)));
    }
    else
    {
        // Here "curve" is itself the first number. A key with "curve" 0.25 and "c3" 0.75 gives
        // 0.25, 0, 0.75, 1.
        numbers[0] = SkelJson_AsFloat(value, at);
        numbers[1] = SkelJson_Float(key, "c2", 0, where);
        numbers[2] = SkelJson_Float(key, "c3", 1, where);
        numbers[3] = SkelJson_Float(key, "c4", 1, where);
    }
    curve.kind = SkelCurveKind::Bezier;
    // Only the x numbers are clamped. With both within 0 to 1 the curve's x never runs backwards,
    // so each moment has one y; the y numbers may leave that range to overshoot.
    curve.cx1 = Clamp01(numbers[0]);
    curve.cy1 = numbers[1];
    curve.cx2 = Clamp01(numbers[2]);
    curve.cy2 = numbers[3];
    return curve;
}

// Builds a flat list of values, width numbers per key, so key i starts at i * width. Translate
// keys that give only x = 5 and then only y = 2 are stored as 5, 0, 0, 2. The caller owns the
// result and normally passes it straight to SkelJson_AddTimeline.
SkelTimeline* SkelJson_CurveTimeline(SkelTimelineType type, int32_t index, const SkelJsonKeys& list,
                                     std::initializer_list<SkelJsonValueKey> values)
{
    // Held by an owner until the release at the end, because any key may throw and the half-built
    // timeline has to be freed then.
    SkelOwned<SkelCurveTimeline> timeline(SkelNew<SkelCurveTimeline>(type));
    timeline->index = index;
    timeline->width = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        const SkelString where = SkelJson_Index(list.where, i);
        for (const SkelJsonValueKey& value : values)
        {
            // The alias counts only when the main key is absent: a rotate key with both "angle"
            // and "value" uses "angle". With neither present, the lookup under the alias gives the
            // fallback.
            const char* name =
                value.alias != nullptr && SkelJson_Member(key, value.key) == nullptr ? value.alias : value.key;
            timeline->values.push_back(SkelJson_Float(key, name, value.fallback, where));
        }
        timeline->curves.push_back(SkelJson_Curve(key, where));
    }
    return timeline.release();
}

void SkelJson_AddTimeline(SkelAnimation* animation, SkelTimeline* timeline)
{
    // Ownership is taken before the empty check, so a timeline without keys is freed by the early
    // return.
    SkelOwned<SkelTimeline> owned(timeline);
    if (timeline->times.empty())
        return;
    // Times never go back within a timeline, so the last one is its end. Timelines ending at 0.5
    // and 1.2 give a duration of 1.2, whichever is added first.
    animation->duration = std::max(animation->duration, timeline->times.back());
    animation->timelines.emplace_back(std::move(owned));
}

namespace
{

// Stores four numbers per key, in the order r, g, b, a. Unlike the bone values, a colour has no
// fallback: a key without "color" fails the read.
SkelTimeline* ReadColorTimeline(int32_t index, const SkelJsonKeys& list)
{
    SkelOwned<SkelCurveTimeline> timeline(SkelNew<SkelCurveTimeline>(SkelTimelineType::Color));
    timeline->index = index;
    timeline->width = 4;
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        const SkelString where = SkelJson_Index(list.where, i);
        const SkelColor c =
            SkelJson_Color(SkelJson_RequiredString(key, "color", where), true, SkelJson_Key(where, "color"));
        timeline->values.insert(timeline->values.end(), {c.r, c.g, c.b, c.a});
        timeline->curves.push_back(SkelJson_Curve(key, where));
    }
    return timeline.release();
}

// Keys of a slot's light colour ("light", RRGGBBAA) and dark colour
// ("dark", RRGGBB).
SkelTimeline* ReadTwoColorTimeline(int32_t index, const SkelJsonKeys& list)
{
    SkelOwned<SkelCurveTimeline> timeline(SkelNew<SkelCurveTimeline>(SkelTimelineType::TwoColor));
    timeline->index = index;
    // Has to equal the seven numbers appended per key below, or the values would no longer line up
    // with the times.
    timeline->width = kSkelTwoColorValues;
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        const SkelString where = SkelJson_Index(list.where, i);
        const SkelColor light =
            SkelJson_Color(SkelJson_RequiredString(key, "light", where), true, SkelJson_Key(where, "light"));
        // Read without alpha, so only its r, g and b go into the values; the one alpha kept is the
        // light colour's.
        const SkelColor dark =
            SkelJson_Color(SkelJson_RequiredString(key, "dark", where), false, SkelJson_Key(where, "dark"));
        timeline->values.insert(timeline->values.end(), {light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b});
        timeline->curves.push_back(SkelJson_Curve(key, where));
    }
    return timeline.release();
}

// Keys here switch from one name to another, with nothing to blend, so no curve is read. A key may
// leave out its name, but a name it does give has to belong to the slot in some skin.
SkelTimeline* ReadAttachmentTimeline(const SkelSkeletonData* data, int32_t index, const SkelJsonKeys& list)
{
    SkelOwned<SkelAttachmentTimeline> timeline(SkelNew<SkelAttachmentTimeline>());
    timeline->index = index;
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        const SkelString where = SkelJson_Index(list.where, i);
        const char* name = SkelJson_String(key, "name", where);
        if (name != nullptr)
            SkelJson_CheckAttachmentName(data, index, name, SkelJson_Key(where, "name"));
        // Both lists grow by one for every key, named or not, so index i matches times[i]. hasName
        // is what marks a key without a name.
        timeline->names.emplace_back(name != nullptr ? name : "");
        timeline->hasName.push_back(name != nullptr ? 1 : 0);
    }
    return timeline.release();
}

void ReadBoneTimelines(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map,
                       const SkelString& where)
{
    json_object* bones = SkelJson_Object(map, "bones", where);
    if (bones == nullptr)
        return;
    json_object_object_foreach(bones, boneName, timelines)
    {
        const SkelString boneWhere = SkelJson_Key(SkelJson_Key(where, "bones"), boneName);
        const SkelBoneData* bone = SkelSkeletonData_FindBone(data, boneName);
        if (bone == nullptr)
            SkelJson_Fail(boneWhere, "unknown bone \"%s\"", boneName);
        if (timelines == nullptr || !json_object_is_type(timelines, json_type_object))
            SkelJson_Fail(boneWhere, "not an object");
        json_object_object_foreach(timelines, type, keys)
        {
            // The key list is checked before the type is compared. A type not handled below is
            // therefore passed over if it holds an array, but fails the read if it holds anything
            // else.
            const SkelJsonKeys list = SkelJson_Keys(keys, SkelJson_Key(boneWhere, type));
            // The last number of each value key is what a key gets when it leaves that value out:
            // 0 for angles, offsets and shear, but 1 for scale. A scale key with only x = 2 thus
            // gives 2, 1.
            if (strcmp(type, "rotate") == 0)
                SkelJson_AddTimeline(animation, SkelJson_CurveTimeline(SkelTimelineType::Rotate, bone->index, list,
                                                                       {{"angle", "value", 0}}));
            else if (strcmp(type, "translate") == 0)
                SkelJson_AddTimeline(animation, SkelJson_CurveTimeline(SkelTimelineType::Translate, bone->index, list,
                                                                       {{"x", nullptr, 0}, {"y", nullptr, 0}}));
            else if (strcmp(type, "scale") == 0)
                SkelJson_AddTimeline(animation, SkelJson_CurveTimeline(SkelTimelineType::Scale, bone->index, list,
                                                                       {{"x", nullptr, 1}, {"y", nullptr, 1}}));
            else if (strcmp(type, "shear") == 0)
                SkelJson_AddTimeline(animation, SkelJson_CurveTimeline(SkelTimelineType::Shear, bone->index, list,
                                                                       {{"x", nullptr, 0}, {"y", nullptr, 0}}));
        }
    }
}

void ReadSlotTimelines(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map,
                       const SkelString& where)
{
    json_object* slots = SkelJson_Object(map, "slots", where);
    if (slots == nullptr)
        return;
    json_object_object_foreach(slots, slotName, timelines)
    {
        const SkelString slotWhere = SkelJson_Key(SkelJson_Key(where, "slots"), slotName);
        // Slots are found by index, since the timelines store it and the attachment check needs
        // it; a negative index means no such slot.
        const int32_t slot = SkelSkeletonData_FindSlotIndex(data, slotName);
        if (slot < 0)
            SkelJson_Fail(slotWhere, "unknown slot \"%s\"", slotName);
        if (timelines == nullptr || !json_object_is_type(timelines, json_type_object))
            SkelJson_Fail(slotWhere, "not an object");
        json_object_object_foreach(timelines, type, keys)
        {
            const SkelJsonKeys list = SkelJson_Keys(keys, SkelJson_Key(slotWhere, type));
            if (strcmp(type, "attachment") == 0)
                SkelJson_AddTimeline(animation, ReadAttachmentTimeline(data, slot, list));
            else if (strcmp(type, "color") == 0)
                SkelJson_AddTimeline(animation, ReadColorTimeline(slot, list));
            else if (strcmp(type, "twoColor") == 0)
                SkelJson_AddTimeline(animation, ReadTwoColorTimeline(slot, list));
        }
    }
}

// Unlike bones and slots, events share a single timeline for the whole animation. An empty
// "events" list still builds one, which SkelJson_AddTimeline then drops.
void ReadEventTimeline(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map,
                       const SkelString& where)
{
    json_object* keys = SkelJson_Array(map, "events", where);
    if (keys == nullptr)
        return;
    const SkelJsonKeys list = SkelJson_Keys(keys, SkelJson_Key(where, "events"));
    SkelOwned<SkelEventTimeline> timeline(SkelNew<SkelEventTimeline>());
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        const SkelString keyWhere = SkelJson_Index(list.where, i);
        const char* name = SkelJson_RequiredString(key, "name", keyWhere);
        const SkelEventData* eventData = SkelSkeletonData_FindEvent(data, name);
        if (eventData == nullptr)
            SkelJson_Fail(SkelJson_Key(keyWhere, "name"), "unknown event \"%s\"", name);
        SkelOwned<SkelEvent> event(SkelNew<SkelEvent>());
        event->data = eventData;
        // SkelJson_TimedKey has just appended this key's time, so the last entry is the one that
        // belongs to the event.
        event->time = timeline->times.back();
        // The number and the float fall back to the event's own definition, so a key needs to give
        // only what differs.
        event->intValue = SkelJson_Int(key, "int", eventData->intValue, keyWhere);
        event->floatValue = SkelJson_Float(key, "float", eventData->floatValue, keyWhere);
        // The string is not copied from the definition when absent; hasString is set only when the
        // key brings its own.
        if (const char* string = SkelJson_String(key, "string", keyWhere))
        {
            event->stringValue = string;
            event->hasString = true;
        }
        timeline->events.emplace_back(std::move(event));
    }
    SkelJson_AddTimeline(animation, timeline.release());
}

} // namespace

void SkelJson_ReadAnimations(SkelSkeletonData* data, json_object* root)
{
    json_object* animations = SkelJson_Object(root, "animations", "");
    if (animations == nullptr)
        return;
    json_object_object_foreach(animations, name, map)
    {
        const SkelString where = SkelJson_Key("animations", name);
        if (map == nullptr || !json_object_is_type(map, json_type_object))
            SkelJson_Fail(where, "not an object");
        // Appended before its timelines are read, so a failure further on leaves a partly filled
        // animation in the data. One that ends up without timelines stays in the list.
        SkelAnimation* animation = SkelKit_Append(data->animations);
        animation->name = name;
        // The order of these calls is the order of the timelines within the animation.
        ReadBoneTimelines(data, animation, map, where);
        ReadSlotTimelines(data, animation, map, where);
        ReadEventTimeline(data, animation, map, where);
        SkelJson_ReadMoreTimelines(data, animation, map, where);
    }
}
