// The skeleton JSON reader's constraints: "ik", "transform" and "path",
// each a list of objects with a name, an order, the bones they move and a
// target.
//
// A constraint's target is computed before the constraint moves its
// bones, so a target that is one of those bones or hangs from one would
// have to be computed after them as well: such a cycle fails the read, as
// does an IK of more than two bones or whose second bone is not the first
// one's child.
#include <cstring>
#include <iterator>

#include "Files/Animation/SkeletonKitJsonInternal.h"

namespace
{

// In the order of SkelPositionMode, SkelSpacingMode and SkelRotateMode.
const char* const kPositionModes[] = {"fixed", "percent"};
// A name's position becomes the enum value, so the lists cannot be shared: "percent" is 2 here but
// 1 among the position modes.
const char* const kSpacingModes[] = {"length", "fixed", "percent"};
// A new mode has to go at the same position here and in the enum, since ReadMode casts the index
// without a further check.
const char* const kRotateModes[] = {"tangent", "chain", "chainScale"};

// Compares the text with each name in turn and casts the matching index to Mode: "chainScale"
// matches at 2 and gives the rotate mode of value 2. An absent key gives the fallback, while an
// unknown word fails the read. N is taken from the array, so a longer list needs no change here.
template <class Mode, size_t N>
Mode ReadMode(json_object* map, const char* key, const char* const (&names)[N], Mode fallback, const SkelString& where)
{
    const char* text = SkelJson_String(map, key, where);
    if (text == nullptr)
        return fallback;
    for (size_t i = 0; i < N; i++)
        if (strcmp(text, names[i]) == 0)
            return static_cast<Mode>(i);
    // SkelJson_Fail does not return, so no value is needed after it.
    SkelJson_Fail(SkelJson_Key(where, key), "unknown mode \"%s\"", text);
}

// Turns an unknown name into a read failure, so callers can use the result without a null check.
// The bone still belongs to the skeleton data.
SkelBoneData* Bone(const SkelSkeletonData* data, const char* name, const SkelString& where)
{
    SkelBoneData* bone = SkelSkeletonData_FindBone(data, name);
    if (bone == nullptr)
        SkelJson_Fail(where, "unknown bone \"%s\"", name);
    return bone;
}

// Walks up the parents from the bone itself, so a bone counts as hanging from itself. The walk
// ends at a root, whose parent is null.
bool HangsFrom(const SkelBoneData* bone, const SkelBoneData* ancestor)
{
    for (const SkelBoneData* b = bone; b != nullptr; b = b->parent)
        if (b == ancestor)
            return true;
    return false;
}

// The common part: name, order and bones (at least one), and the check
// that `target` is not moved by the constraint.
template <class Data> void ReadCommon(Data* c, const SkelSkeletonData* data, json_object* map, const SkelString& where)
{
    // A null element also fails here, because json-c treats a null pointer as the null type.
    if (!json_object_is_type(map, json_type_object))
        SkelJson_Fail(where, "not an object");
    c->name = SkelJson_RequiredString(map, "name", where);
    c->order = SkelJson_Int(map, "order", 0, where);
    json_object* bones = SkelJson_Array(map, "bones", where);
    // An absent list and an empty one both count as 0 and fail alike, so the readers can rely on
    // at least one bone.
    const size_t count = bones != nullptr ? json_object_array_length(bones) : 0;
    if (count == 0)
        SkelJson_Fail(SkelJson_Key(where, "bones"), "no bones");
    for (size_t i = 0; i < count; i++)
    {
        const SkelString at = SkelJson_Index(SkelJson_Key(where, "bones"), i);
        json_object* name = json_object_array_get_idx(bones, i);
        if (!json_object_is_type(name, json_type_string))
            SkelJson_Fail(at, "not a string");
        // Bones keep the order of the document, which ReadIk relies on to tell the parent from the
        // child.
        c->bones.push_back(Bone(data, json_object_get_string(name), at));
    }
}

// Goes up from the target once for each moved bone. If an arm is moved, a hand below it fails as
// the target, and so does the arm itself, while the arm's parent passes. It is separate from
// ReadCommon because a path's target is a slot, and its reader has to find the bone first.
void CheckCycle(const SkelString& name, const SkelVec<SkelBoneData*>& bones, const SkelBoneData* target,
                const SkelString& where)
{
    for (const SkelBoneData* bone : bones)
        if (HangsFrom(target, bone))
            SkelJson_Fail(SkelJson_Key(where, "target"), "constraint \"%s\" moves its own target (a cycle)",
                          name.c_str());
}

void ReadIk(SkelSkeletonData* data, json_object* map, const SkelString& where)
{
    SkelOwned<SkelIkConstraintData> c(SkelNew<SkelIkConstraintData>());
    ReadCommon(c.get(), data, map, where);
    // ReadCommon has already refused an empty list, so one or two bones remain after this.
    if (c->bones.size() > static_cast<size_t>(kSkelIkMaxBones))
        SkelJson_Fail(SkelJson_Key(where, "bones"), "an IK moves one or two bones");
    // The order counts: the same two bones listed child first fail, as does a pair with another
    // bone between them.
    if (c->bones.size() == 2 && c->bones[1]->parent != c->bones[0])
        SkelJson_Fail(SkelJson_Key(where, "bones"), "an IK's second bone is the first one's child");
    c->target = Bone(data, SkelJson_RequiredString(map, "target", where), SkelJson_Key(where, "target"));
    CheckCycle(c->name, c->bones, c->target, where);
    c->mix = SkelJson_Float(map, "mix", 1, where);
    c->softness = SkelJson_Float(map, "softness", 0, where);
    // Stored as a sign instead of a flag: 1 when "bendPositive" is true or absent, -1 when it is
    // false.
    c->bendDirection = SkelJson_Bool(map, "bendPositive", true, where) ? 1 : -1;
    c->compress = SkelJson_Bool(map, "compress", false, where);
    c->stretch = SkelJson_Bool(map, "stretch", false, where);
    c->uniform = SkelJson_Bool(map, "uniform", false, where);
    // Added only once everything is read, so a failure above frees the constraint and leaves no
    // partial one in the list.
    data->ikConstraints.emplace_back(std::move(c));
}

// Any number of bones from one up is accepted, and they need not be related to each other; only
// the target is checked against them.
void ReadTransform(SkelSkeletonData* data, json_object* map, const SkelString& where)
{
    SkelOwned<SkelTransformConstraintData> c(SkelNew<SkelTransformConstraintData>());
    ReadCommon(c.get(), data, map, where);
    c->target = Bone(data, SkelJson_RequiredString(map, "target", where), SkelJson_Key(where, "target"));
    CheckCycle(c->name, c->bones, c->target, where);
    c->local = SkelJson_Bool(map, "local", false, where);
    c->relative = SkelJson_Bool(map, "relative", false, where);
    // Offsets default to 0 and mixes to 1, so a constraint that gives just its name, bones and
    // target has full mix and no offset.
    c->offsetRotation = SkelJson_Float(map, "rotation", 0, where);
    c->offsetX = SkelJson_Float(map, "x", 0, where);
    c->offsetY = SkelJson_Float(map, "y", 0, where);
    c->offsetScaleX = SkelJson_Float(map, "scaleX", 0, where);
    c->offsetScaleY = SkelJson_Float(map, "scaleY", 0, where);
    c->offsetShearY = SkelJson_Float(map, "shearY", 0, where);
    c->rotateMix = SkelJson_Float(map, "rotateMix", 1, where);
    c->translateMix = SkelJson_Float(map, "translateMix", 1, where);
    c->scaleMix = SkelJson_Float(map, "scaleMix", 1, where);
    c->shearMix = SkelJson_Float(map, "shearMix", 1, where);
    data->transformConstraints.emplace_back(std::move(c));
}

void ReadPath(SkelSkeletonData* data, json_object* map, const SkelString& where)
{
    SkelOwned<SkelPathConstraintData> c(SkelNew<SkelPathConstraintData>());
    ReadCommon(c.get(), data, map, where);
    const char* target = SkelJson_RequiredString(map, "target", where);
    // The target is a slot, not a bone as in the other two kinds, so the slots have to be in the
    // data by now.
    c->target = SkelSkeletonData_FindSlot(data, target);
    if (c->target == nullptr)
        SkelJson_Fail(SkelJson_Key(where, "target"), "unknown slot \"%s\"", target);
    // A slot moves with its bone, so the slot's bone stands in for the target in the cycle check.
    // The null check above has to come first.
    CheckCycle(c->name, c->bones, c->target->bone, where);
    // The fallbacks are not always the first name of the list: an absent "positionMode" means
    // percent, which is second.
    c->positionMode = ReadMode(map, "positionMode", kPositionModes, SkelPositionMode::Percent, where);
    c->spacingMode = ReadMode(map, "spacingMode", kSpacingModes, SkelSpacingMode::Length, where);
    c->rotateMode = ReadMode(map, "rotateMode", kRotateModes, SkelRotateMode::Tangent, where);
    c->offsetRotation = SkelJson_Float(map, "rotation", 0, where);
    c->position = SkelJson_Float(map, "position", 0, where);
    c->spacing = SkelJson_Float(map, "spacing", 0, where);
    c->rotateMix = SkelJson_Float(map, "rotateMix", 1, where);
    c->translateMix = SkelJson_Float(map, "translateMix", 1, where);
    data->pathConstraints.emplace_back(std::move(c));
}

} // namespace

// Each kind goes into its own list in document order, and a kind missing from the root is skipped.
// The "order" numbers are only stored here; nothing is sorted by them or checked for duplicates.
void SkelJson_ReadConstraints(SkelSkeletonData* data, json_object* root)
{
    SkelJson_ReadList(data, root, "ik", ReadIk);
    SkelJson_ReadList(data, root, "transform", ReadTransform);
    SkelJson_ReadList(data, root, "path", ReadPath);
}
