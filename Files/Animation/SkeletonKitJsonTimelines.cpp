// The skeleton JSON reader's deform, draw-order and constraint timelines:
// "deform" (skin, slot, attachment, keys of "offset" and "vertices"),
// "drawOrder" (keys of "offsets": slots moved from their setup place),
// "ik", "transform" and "path" (by constraint name; a path constraint's
// "position", "spacing" and "mix").
#include <cstring>

#include "Files/Animation/SkeletonKitJsonInternal.h"

namespace
{

// Timelines refer to their constraint by its place in the data's list rather than by pointer. The
// first match wins, and -1 tells the caller to fail with a message of its own.
template <class List> int32_t IndexByName(const List& list, const char* name)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i]->name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// Per vertex of a weighted attachment one offset per bone, else one per
// vertex: two reals each.
size_t DeformLength(const SkelVertexAttachment* attachment)
{
    // Weighted vertices hold three floats per bone, of which two can be offset: 12 bone entries
    // are 36 floats and give 24 offsets. A plain attachment of 4 vertices has 8 floats and 8
    // offsets.
    return attachment->bones.empty() ? attachment->vertices.size() : attachment->vertices.size() / 3 * 2;
}

// A key's offsets: zeros, with "vertices" laid in from "offset" on.
SkelVec<float> DeformKey(json_object* key, size_t length, const SkelString& where)
{
    SkelVec<float> offsets(length, 0.0f);
    json_object* vertices = SkelJson_Array(key, "vertices", where);
    // A key without "vertices" is still a full-length key of zeros, meaning no deformation at that
    // time, and its "offset" is not looked at.
    if (vertices == nullptr)
        return offsets;
    const int32_t start = SkelJson_Int(key, "offset", 0, where);
    const size_t count = json_object_array_length(vertices);
    // start is compared with length before the subtraction, which is unsigned and would otherwise
    // wrap to a huge number. With a length of 8 and a start of 4, four values fit and five fail.
    if (start < 0 || static_cast<size_t>(start) > length || count > length - static_cast<size_t>(start))
        SkelJson_Fail(SkelJson_Key(where, "vertices"), "%zu values from %d do not fit %zu", count, start, length);
    for (size_t i = 0; i < count; i++)
        offsets[static_cast<size_t>(start) + i] = SkelJson_AsFloat(json_object_array_get_idx(vertices, i),
                                                                   SkelJson_Index(SkelJson_Key(where, "vertices"), i));
    return offsets;
}

// Every key adds one full-length list of offsets and one curve, so entry i of both belongs to key
// i. The length comes from the attachment's own vertices, so linked meshes must have been given
// their parent's vertices by SkelJson_ResolveLinkedMeshes before animations are read.
void ReadDeformTimeline(SkelAnimation* animation, int32_t slot, const SkelVertexAttachment* attachment,
                        json_object* keys, const SkelString& where)
{
    const SkelJsonKeys list = SkelJson_Keys(keys, where);
    SkelOwned<SkelDeformTimeline> timeline(SkelNew<SkelDeformTimeline>());
    timeline->index = slot;
    timeline->attachment = attachment;
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        const SkelString at = SkelJson_Index(where, i);
        timeline->offsets.push_back(DeformKey(key, DeformLength(attachment), at));
        timeline->curves.push_back(SkelJson_Curve(key, at));
    }
    SkelJson_AddTimeline(animation, timeline.release());
}

// The cast at the end holds only for the four types let through, so a new attachment type with
// vertices must be added to the test. A linked mesh passes as a mesh, and can thus have deform
// keys of its own.
const SkelVertexAttachment* DeformAttachment(const SkelSkin* skin, int32_t slot, const char* name,
                                             const SkelString& where)
{
    const SkelAttachment* attachment = SkelSkin_GetAttachment(skin, slot, name);
    if (attachment == nullptr)
        SkelJson_Fail(where, "unknown attachment \"%s\"", name);
    if (attachment->type != SkelAttachmentType::Mesh && attachment->type != SkelAttachmentType::BoundingBox &&
        attachment->type != SkelAttachmentType::Clipping && attachment->type != SkelAttachmentType::Path)
        SkelJson_Fail(where, "attachment \"%s\" has no vertices to deform", name);
    return static_cast<const SkelVertexAttachment*>(attachment);
}

// The nesting is skin, slot, attachment, then keys. The skin matters because two skins can file
// different attachments, with different vertex counts, under the same slot and key. Slots and
// skins must be read beforehand, as an unknown name at any level fails the read with its full
// place in the JSON.
void ReadDeform(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map, const SkelString& where)
{
    json_object* skins = SkelJson_Object(map, "deform", where);
    if (skins == nullptr)
        return;
    json_object_object_foreach(skins, skinName, slots)
    {
        const SkelString skinWhere = SkelJson_Key(SkelJson_Key(where, "deform"), skinName);
        const SkelSkin* skin = SkelSkeletonData_FindSkin(data, skinName);
        if (skin == nullptr)
            SkelJson_Fail(skinWhere, "unknown skin \"%s\"", skinName);
        if (slots == nullptr || !json_object_is_type(slots, json_type_object))
            SkelJson_Fail(skinWhere, "not an object");
        json_object_object_foreach(slots, slotName, attachments)
        {
            const SkelString slotWhere = SkelJson_Key(skinWhere, slotName);
            const int32_t slot = SkelSkeletonData_FindSlotIndex(data, slotName);
            if (slot < 0)
                SkelJson_Fail(slotWhere, "unknown slot \"%s\"", slotName);
            if (attachments == nullptr || !json_object_is_type(attachments, json_type_object))
                SkelJson_Fail(slotWhere, "not an object");
            json_object_object_foreach(attachments, name, keys)
            {
                const SkelString at = SkelJson_Key(slotWhere, name);
                ReadDeformTimeline(animation, slot, DeformAttachment(skin, slot, name, at), keys, at);
            }
        }
    }
}

// The slots named in "offsets" (in setup order) move by their offsets;
// the others keep their setup order in the places left.
SkelVec<int32_t> DrawOrderKey(const SkelSkeletonData* data, json_object* key, const SkelString& where)
{
    // Without "offsets" no slot moves, and the result is an empty list rather than the setup order
    // written out.
    json_object* offsets = SkelJson_Array(key, "offsets", where);
    if (offsets == nullptr)
        return {};
    const int32_t count = static_cast<int32_t>(data->slots.size());
    // order maps a place in the drawing order to a slot index, with -1 for a place still free.
    // Take 5 slots with slot 3 moved by -2: order[1] becomes 3, unchanged collects 0, 1, 2 and 4,
    // and filling the gaps gives 0, 3, 1, 2, 4.
    SkelVec<int32_t> order(static_cast<size_t>(count), -1), unchanged;
    int32_t original = 0;
    for (size_t i = 0; i < json_object_array_length(offsets); i++)
    {
        json_object* move = json_object_array_get_idx(offsets, i);
        const SkelString at = SkelJson_Index(SkelJson_Key(where, "offsets"), i);
        const char* name = SkelJson_RequiredString(move, "slot", at);
        const int32_t slot = SkelSkeletonData_FindSlotIndex(data, name);
        if (slot < 0)
            SkelJson_Fail(SkelJson_Key(at, "slot"), "unknown slot \"%s\"", name);
        // original is the first slot not dealt with yet, so the moves must come in rising setup
        // order. A slot named twice fails here as well, because original has already passed it.
        if (slot < original)
            SkelJson_Fail(SkelJson_Key(at, "slot"), "slot \"%s\" out of order", name);
        // The slots skipped on the way to this one do not move. Afterwards original equals slot,
        // which the sum below depends on.
        while (original < slot)
            unchanged.push_back(original++);
        // The sum is made in 64 bits so that a huge offset cannot overflow before the range check.
        // A place already taken by an earlier move is refused too, or that slot would be lost from
        // the order.
        const int64_t place = static_cast<int64_t>(original) + SkelJson_Int(move, "offset", 0, at);
        if (place < 0 || place >= count || order[static_cast<size_t>(place)] != -1)
            SkelJson_Fail(SkelJson_Key(at, "offset"), "slot \"%s\" moved outside the order", name);
        order[static_cast<size_t>(place)] = original++;
    }
    while (original < count)
        unchanged.push_back(original++);
    // Filling from the last place down while taking from the back of unchanged keeps those slots
    // in setup order. Each slot was put either in order or in unchanged, so there are as many free
    // places as slots left and back() is never called on an empty list.
    for (int32_t i = count - 1; i >= 0; i--)
        if (order[static_cast<size_t>(i)] == -1)
        {
            order[static_cast<size_t>(i)] = unchanged.back();
            unchanged.pop_back();
        }
    return order;
}

void ReadDrawOrder(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map, const SkelString& where)
{
    // Both spellings of the key are accepted, and "drawOrder" wins when both are present. With
    // neither, the lookup below finds nothing and the animation gets no draw-order timeline.
    const char* name = SkelJson_Member(map, "drawOrder") != nullptr ? "drawOrder" : "draworder";
    json_object* keys = SkelJson_Array(map, name, where);
    if (keys == nullptr)
        return;
    const SkelJsonKeys list = SkelJson_Keys(keys, SkelJson_Key(where, name));
    SkelOwned<SkelDrawOrderTimeline> timeline(SkelNew<SkelDrawOrderTimeline>());
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        timeline->orders.push_back(DrawOrderKey(data, key, SkelJson_Index(list.where, i)));
    }
    SkelJson_AddTimeline(animation, timeline.release());
}

// IK keys are read here rather than through SkelJson_CurveTimeline because they also carry three
// flags. All the lists grow by one entry per key except values, which grows by two, so key i has
// its mix at values[2 * i] and its softness at values[2 * i + 1]. The width of 2 must match the
// number of values pushed.
void ReadIkKeys(SkelAnimation* animation, int32_t index, const SkelJsonKeys& list)
{
    SkelOwned<SkelIkTimeline> timeline(SkelNew<SkelIkTimeline>());
    timeline->index = index;
    timeline->width = 2;
    for (size_t i = 0; i < list.count; i++)
    {
        json_object* key = SkelJson_TimedKey(list, i, timeline.get());
        const SkelString at = SkelJson_Index(list.where, i);
        timeline->values.push_back(SkelJson_Float(key, "mix", 1, at));
        timeline->values.push_back(SkelJson_Float(key, "softness", 0, at));
        // Mix and softness share the one curve of their key.
        timeline->curves.push_back(SkelJson_Curve(key, at));
        // The bend is kept as a sign, 1 or -1, unlike the two flags after it, which are 1 or 0. A
        // key that leaves it out bends the positive way.
        timeline->bendDirections.push_back(SkelJson_Bool(key, "bendPositive", true, at) ? 1 : -1);
        timeline->compress.push_back(SkelJson_Bool(key, "compress", false, at) ? 1 : 0);
        timeline->stretch.push_back(SkelJson_Bool(key, "stretch", false, at) ? 1 : 0);
    }
    SkelJson_AddTimeline(animation, timeline.release());
}

// Both sections map a constraint's name to its keys. The constraints must already be in data,
// since each name is turned into an index there and an unknown one fails the read.
void ReadConstraintTimelines(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map,
                             const SkelString& where)
{
    const SkelString ikWhere = SkelJson_Key(where, "ik");
    json_object* ik = SkelJson_Object(map, "ik", where);
    if (ik != nullptr)
    {
        json_object_object_foreach(ik, name, keys)
        {
            const int32_t index = IndexByName(data->ikConstraints, name);
            if (index < 0)
                SkelJson_Fail(SkelJson_Key(ikWhere, name), "unknown IK constraint \"%s\"", name);
            ReadIkKeys(animation, index, SkelJson_Keys(keys, SkelJson_Key(ikWhere, name)));
        }
    }
    const SkelString transformWhere = SkelJson_Key(where, "transform");
    json_object* transform = SkelJson_Object(map, "transform", where);
    if (transform != nullptr)
    {
        json_object_object_foreach(transform, name, keys)
        {
            const int32_t index = IndexByName(data->transformConstraints, name);
            if (index < 0)
                SkelJson_Fail(SkelJson_Key(transformWhere, name), "unknown transform constraint \"%s\"", name);
            // The four mixes go into a single timeline for the constraint, whereas the values of a
            // path constraint are split over up to three.
            SkelJson_AddTimeline(animation,
                                 SkelJson_CurveTimeline(SkelTimelineType::TransformConstraint, index,
                                                        SkelJson_Keys(keys, SkelJson_Key(transformWhere, name)),
                                                        {{"rotateMix", nullptr, 1},
                                                         {"translateMix", nullptr, 1},
                                                         {"scaleMix", nullptr, 1},
                                                         {"shearMix", nullptr, 1}}));
        }
    }
}

// Path constraints have one level more than the others: the name leads to an object of timeline
// types, and each of those to its keys. One constraint can so give several timelines with the same
// index. A type other than the three below adds no timeline.
void ReadPathTimelines(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map,
                       const SkelString& where)
{
    json_object* paths = SkelJson_Object(map, "path", where);
    if (paths == nullptr)
        return;
    json_object_object_foreach(paths, name, timelines)
    {
        const SkelString pathWhere = SkelJson_Key(SkelJson_Key(where, "path"), name);
        const int32_t index = IndexByName(data->pathConstraints, name);
        if (index < 0)
            SkelJson_Fail(pathWhere, "unknown path constraint \"%s\"", name);
        if (timelines == nullptr || !json_object_is_type(timelines, json_type_object))
            SkelJson_Fail(pathWhere, "not an object");
        json_object_object_foreach(timelines, type, keys)
        {
            // The keys are listed before the type is looked at, so the three branches share one
            // list and one place for messages.
            const SkelJsonKeys list = SkelJson_Keys(keys, SkelJson_Key(pathWhere, type));
            if (strcmp(type, "position") == 0)
                SkelJson_AddTimeline(animation, SkelJson_CurveTimeline(SkelTimelineType::PathPosition, index, list,
                                                                       {{"position", nullptr, 0}}));
            else if (strcmp(type, "spacing") == 0)
                SkelJson_AddTimeline(animation, SkelJson_CurveTimeline(SkelTimelineType::PathSpacing, index, list,
                                                                       {{"spacing", nullptr, 0}}));
            else if (strcmp(type, "mix") == 0)
                SkelJson_AddTimeline(animation,
                                     SkelJson_CurveTimeline(SkelTimelineType::PathMix, index, list,
                                                            {{"rotateMix", nullptr, 1}, {"translateMix", nullptr, 1}}));
        }
    }
}

} // namespace

// Needs the slots, the skins with their linked meshes joined, and the constraints in data, as the
// four readers look names up in them. A section missing from the animation is skipped by its own
// reader. The timelines are handed to the animation in this order: deform, draw order, IK,
// transform, path.
void SkelJson_ReadMoreTimelines(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map,
                                const SkelString& where)
{
    ReadDeform(data, animation, map, where);
    ReadDrawOrder(data, animation, map, where);
    ReadConstraintTimelines(data, animation, map, where);
    ReadPathTimelines(data, animation, map, where);
}
