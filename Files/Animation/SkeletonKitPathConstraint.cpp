// Path constraints: the bones placed one after the other along the path
// attachment of the target slot, and turned along it.
//
// The first bone sits at the position (a distance, or a fraction of the
// path's length); each next one a gap further. A bone of setup length L
// and world length W leaves the gap (L + spacing) W / L (length mode) or
// spacing W / L (fixed), a bone of no length none; in percent mode each
// gap is the spacing as a fraction of the path's length (in chain-scale
// mode none after a bone of no length). A bone turns
// along the path's direction at its place (tangent), or toward the next
// place (chain; after a gap of zero, along the direction there), and in
// chain-scale mode also stretches along its length by the distance to it.
// In chain mode without a rotation offset each next bone starts at the
// tip of the one before, as turned, rather than at its own place. The
// translate and rotate mixes blend each part with the bone's own pose; the
// rotation offset is the path bone's own angle, so it turns the other way
// in a mirrored frame.
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

float WorldLength(const SkelBone* bone)
{
    const float x = bone->data->length * bone->a, y = bone->data->length * bone->c;
    return std::sqrt(x * x + y * y);
}

// The gaps before each place (the first, 0, before the first bone) and,
// in chain-scale mode, the bones' world lengths.
void Spaces(SkelPathConstraint* c, size_t count, bool scale)
{
    const SkelSpacingMode mode = c->data->spacingMode;
    c->spaces.assign(count, 0.0f);
    if (scale)
        c->boneLengths.assign(c->bones.size(), 0.0f);
    for (size_t i = 0; i + 1 < count; i++)
    {
        const SkelBone* bone = c->bones[i];
        const float setup = bone->data->length;
        if (mode == SkelSpacingMode::Percent && !scale)
            c->spaces[i + 1] = c->spacing;
        else if (setup < kSkelEpsilon)
            c->spaces[i + 1] = 0;
        else
        {
            const float length = WorldLength(bone);
            if (scale)
                c->boneLengths[i] = length;
            const float gap = mode == SkelSpacingMode::Length ? setup + c->spacing : c->spacing;
            c->spaces[i + 1] = mode == SkelSpacingMode::Percent ? c->spacing : gap * length / setup;
        }
    }
}

// Moves and turns the bones toward their `count` places (x, y from the
// first on); `offset` is the rotation offset in radians, as the path
// bone's frame turns it.
void Follow(SkelPathConstraint* c, size_t count, float offset)
{
    const SkelRotateMode mode = c->data->rotateMode;
    const bool tangents = mode == SkelRotateMode::Tangent, scale = mode == SkelRotateMode::ChainScale;
    const bool tip = c->data->offsetRotation == 0 && mode == SkelRotateMode::Chain;
    const float* places = c->points.data();
    float x = places[0], y = places[1];
    for (size_t i = 0; i < c->bones.size(); i++)
    {
        SkelBone* bone = c->bones[i];
        bone->worldX += (x - bone->worldX) * c->translateMix;
        bone->worldY += (y - bone->worldY) * c->translateMix;
        bone->appliedValid = false;
        // The place after this bone's (in tangent mode the last bone has none).
        const float* here = places + i * kSkelPathRealsPerPlace;
        const float* next = i + 1 < count ? here + kSkelPathRealsPerPlace : here;
        const float dx = next[0] - x, dy = next[1] - y;
        if (scale && c->boneLengths[i] >= kSkelEpsilon)
        {
            const float factor = (std::sqrt(dx * dx + dy * dy) / c->boneLengths[i] - 1) * c->rotateMix + 1;
            bone->a *= factor, bone->c *= factor;
        }
        x = next[0], y = next[1];
        if (c->rotateMix <= 0)
            continue;
        float r = tangents ? here[2] : (c->spaces[i + 1] < kSkelEpsilon ? next[2] : std::atan2(dy, dx));
        r -= std::atan2(bone->c, bone->a);
        if (tip)
        {
            const float length = bone->data->length, cosR = std::cos(r), sinR = std::sin(r);
            x += (length * (cosR * bone->a - sinR * bone->c) - dx) * c->rotateMix;
            y += (length * (sinR * bone->a + cosR * bone->c) - dy) * c->rotateMix;
        }
        else
            r += offset;
        if (r > kSkelPi)
            r -= 2 * kSkelPi;
        else if (r < -kSkelPi)
            r += 2 * kSkelPi;
        SkelBone_TurnWorldRadians(bone, r * c->rotateMix);
    }
}

} // namespace

void SkelPathConstraint_Apply(SkelPathConstraint* constraint)
{
    SkelPathConstraint* c = constraint;
    const SkelAttachment* attachment = c->target->attachment;
    if (attachment == nullptr || attachment->type != SkelAttachmentType::Path || c->bones.empty() ||
        (c->rotateMix <= 0 && c->translateMix <= 0))
        return;
    const SkelRotateMode mode = c->data->rotateMode;
    const bool tangents = mode == SkelRotateMode::Tangent, scale = mode == SkelRotateMode::ChainScale;
    const size_t count = c->bones.size() + (tangents ? 0 : 1);
    try
    {
        Spaces(c, count, scale);
        if (!SkelPath_Places(c, static_cast<const SkelPathAttachment*>(attachment), count, tangents))
            return;
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
        return;
    }
    float offset = c->data->offsetRotation * kSkelDegRad;
    const SkelBone* pathBone = c->target->bone;
    if (pathBone->a * pathBone->d - pathBone->b * pathBone->c <= 0)
        offset = -offset;
    Follow(c, count, offset);
}
