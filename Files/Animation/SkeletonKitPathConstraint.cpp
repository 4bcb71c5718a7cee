// Path constraints: the bones placed one after the other along the path
// attachment of the target slot, and turned along it.
//
// The first bone sits at the position (a distance, or a fraction of the
// path's length); each next one a gap further: the bone's world length
// plus the spacing scaled alike (length), the spacing (fixed), or the
// spacing as a fraction of the path's length (percent). A bone turns along
// the path's direction at its place (tangent) or toward the next place
// (chain, for which the place after the last bone is found too), and in
// chain-scale mode also stretches along its length to reach it. The
// translate and rotate mixes blend each part with the bone's own pose; the
// rotation offset is the path bone's own angle, so it turns the other way
// in a mirrored frame.
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

constexpr size_t kRealsPerPlace = 3; // x, y, direction

float WorldLength(const SkelBone* bone)
{
    return bone->data->length * std::sqrt(bone->a * bone->a + bone->c * bone->c);
}

float Gap(const SkelPathConstraint* c, const SkelBone* bone, float total)
{
    switch (c->data->spacingMode)
    {
    case SkelSpacingMode::Length:
    {
        const float setup = bone->data->length;
        return setup > kSkelEpsilon ? (setup + c->spacing) * WorldLength(bone) / setup : c->spacing;
    }
    case SkelSpacingMode::Fixed:
        return c->spacing;
    case SkelSpacingMode::Percent:
        return c->spacing * total;
    }
    return 0;
}

// The places of the bones (and the one after the last in chain modes).
void Place(SkelPathConstraint* c, const SkelPathShape& shape, size_t places)
{
    const float total = shape.curveEnds[shape.curveCount - 1];
    float distance = c->data->positionMode == SkelPositionMode::Percent ? c->position * total : c->position;
    c->points.resize(places * kRealsPerPlace);
    for (size_t i = 0; i < places; i++)
    {
        if (i > 0)
            distance += Gap(c, c->bones[i - 1], total);
        float* at = &c->points[i * kRealsPerPlace];
        SkelPath_PointAt(shape, distance, &at[0], &at[1], &at[2]);
    }
}

void Follow(const SkelPathConstraint* c, SkelBone* bone, size_t i, float offset)
{
    const float* here = &c->points[i * kRealsPerPlace];
    const float length = WorldLength(bone);
    bone->worldX += (here[0] - bone->worldX) * c->translateMix;
    bone->worldY += (here[1] - bone->worldY) * c->translateMix;
    bone->appliedValid = false;
    if (c->rotateMix == 0)
        return;
    const SkelRotateMode mode = c->data->rotateMode;
    float degrees = here[2];
    float reach = 0;
    if (mode != SkelRotateMode::Tangent)
    {
        const float* next = here + kRealsPerPlace;
        reach = std::hypot(next[0] - here[0], next[1] - here[1]);
        if (reach > kSkelEpsilon)
            degrees = std::atan2(next[1] - here[1], next[0] - here[0]) / kSkelDegRad;
    }
    const float current = std::atan2(bone->c, bone->a) / kSkelDegRad;
    SkelBone_TurnWorld(bone, SkelKit_WrapDegrees(degrees + offset - current) * c->rotateMix);
    if (mode == SkelRotateMode::ChainScale && length > kSkelEpsilon)
    {
        const float factor = (reach / length - 1) * c->rotateMix + 1;
        bone->a *= factor, bone->c *= factor;
    }
}

} // namespace

void SkelPathConstraint_Apply(SkelPathConstraint* constraint)
{
    const SkelAttachment* attachment = constraint->target->attachment;
    if (attachment == nullptr || attachment->type != SkelAttachmentType::Path || constraint->bones.empty() ||
        (constraint->rotateMix == 0 && constraint->translateMix == 0))
        return;
    const bool tangents = constraint->data->rotateMode == SkelRotateMode::Tangent;
    const size_t places = constraint->bones.size() + (tangents ? 0 : 1);
    try
    {
        SkelPathShape shape{};
        if (!SkelPath_Measure(constraint, static_cast<const SkelPathAttachment*>(attachment), constraint->target,
                              &shape))
            return;
        Place(constraint, shape, places);
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
        return;
    }
    const SkelBone* pathBone = constraint->target->bone;
    const float mirror = pathBone->a * pathBone->d - pathBone->b * pathBone->c < 0 ? -1.0f : 1.0f;
    for (size_t i = 0; i < constraint->bones.size(); i++)
        Follow(constraint, constraint->bones[i], i, constraint->data->offsetRotation * mirror);
}
