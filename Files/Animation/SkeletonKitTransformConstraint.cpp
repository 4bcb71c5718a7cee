// Transform constraints: the target bone's rotation, position, scale and
// shear copied to each bone, each part by its mix.
//
// In world space the bone's world matrix turns, moves and stretches
// toward the target's (absolute), or by the target's own values (relative:
// its world angle, position, scales less one and y shear are added). In
// local space the same is done to the bone's local values, and its world
// transform follows from its parent. The offsets are the target's own:
// angles measured in its frame, so they turn the other way in a mirrored
// one (as every frame is in the y-down mode).
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

struct Frame
{
    float a, b, c, d, x, y;
};

float AngleX(float a, float c)
{
    return std::atan2(c, a) / kSkelDegRad;
}

// The angle from the x axis to the y axis less a right angle the frame's
// way round (a frame without shear gives 0; a mirrored frame's y shear
// comes out negated, as world angles do).
float ShearOf(float a, float b, float c, float d, float mirror)
{
    return SkelKit_WrapDegrees(AngleX(b, d) - AngleX(a, c) - 90 * mirror);
}

void ScaleAxes(SkelBone* bone, float x, float y)
{
    bone->a *= x, bone->c *= x;
    bone->b *= y, bone->d *= y;
}

// The bone's y axis set to this world angle, its length kept.
void SetAxisY(SkelBone* bone, float degrees)
{
    const float length = std::sqrt(bone->b * bone->b + bone->d * bone->d);
    bone->b = std::cos(degrees * kSkelDegRad) * length;
    bone->d = std::sin(degrees * kSkelDegRad) * length;
}

// A new length of an axis: toward `target` (absolute) or times it.
float Stretch(float length, float target, float offset, float mix, bool relative)
{
    if (relative)
        return (target - 1 + offset) * mix + 1;
    return length > kSkelEpsilon ? (length + (target - length + offset) * mix) / length : 1;
}

void ApplyWorld(const SkelTransformConstraint* c, SkelBone* bone, const Frame& t, float mirror)
{
    const SkelTransformConstraintData* data = c->data;
    const bool relative = data->relative;
    if (c->rotateMix != 0)
    {
        const float goal = AngleX(t.a, t.c) + data->offsetRotation * mirror;
        SkelBone_TurnWorld(bone, SkelKit_WrapDegrees(relative ? goal : goal - AngleX(bone->a, bone->c)) * c->rotateMix);
    }
    if (c->translateMix != 0)
    {
        const float x = t.a * data->offsetX + t.b * data->offsetY + t.x;
        const float y = t.c * data->offsetX + t.d * data->offsetY + t.y;
        bone->worldX += (relative ? x : x - bone->worldX) * c->translateMix;
        bone->worldY += (relative ? y : y - bone->worldY) * c->translateMix;
    }
    if (c->scaleMix != 0)
    {
        const float lengthX = std::sqrt(bone->a * bone->a + bone->c * bone->c);
        const float lengthY = std::sqrt(bone->b * bone->b + bone->d * bone->d);
        ScaleAxes(bone, Stretch(lengthX, std::sqrt(t.a * t.a + t.c * t.c), data->offsetScaleX, c->scaleMix, relative),
                  Stretch(lengthY, std::sqrt(t.b * t.b + t.d * t.d), data->offsetScaleY, c->scaleMix, relative));
    }
    if (c->shearMix != 0)
    {
        const float boneMirror = bone->a * bone->d - bone->b * bone->c < 0 ? -1.0f : 1.0f;
        float shear = ShearOf(t.a, t.b, t.c, t.d, mirror) + data->offsetShearY * mirror;
        if (!relative)
            shear = SkelKit_WrapDegrees(shear - ShearOf(bone->a, bone->b, bone->c, bone->d, boneMirror));
        SetAxisY(bone, AngleX(bone->b, bone->d) + shear * c->shearMix);
    }
    bone->appliedValid = false;
}

void ApplyLocal(const SkelTransformConstraint* c, SkelBone* bone, const SkelBone* t, const SkelSkeleton* skeleton)
{
    const SkelTransformConstraintData* data = c->data;
    SkelBone_EnsureApplied(bone, skeleton);
    float rotation = bone->appliedRotation, x = bone->appliedX, y = bone->appliedY;
    float scaleX = bone->appliedScaleX, scaleY = bone->appliedScaleY, shearY = bone->appliedShearY;
    if (data->relative)
    {
        rotation += (t->appliedRotation + data->offsetRotation) * c->rotateMix;
        x += (t->appliedX + data->offsetX) * c->translateMix;
        y += (t->appliedY + data->offsetY) * c->translateMix;
        scaleX *= (t->appliedScaleX - 1 + data->offsetScaleX) * c->scaleMix + 1;
        scaleY *= (t->appliedScaleY - 1 + data->offsetScaleY) * c->scaleMix + 1;
        shearY += (t->appliedShearY + data->offsetShearY) * c->shearMix;
    }
    else
    {
        rotation += SkelKit_WrapDegrees(t->appliedRotation - rotation + data->offsetRotation) * c->rotateMix;
        x += (t->appliedX - x + data->offsetX) * c->translateMix;
        y += (t->appliedY - y + data->offsetY) * c->translateMix;
        scaleX += (t->appliedScaleX - scaleX + data->offsetScaleX) * c->scaleMix;
        scaleY += (t->appliedScaleY - scaleY + data->offsetScaleY) * c->scaleMix;
        shearY += SkelKit_WrapDegrees(t->appliedShearY - shearY + data->offsetShearY) * c->shearMix;
    }
    SkelBone_UpdateWorldTransformWith(bone, skeleton, x, y, rotation, scaleX, scaleY, bone->appliedShearX, shearY);
}

} // namespace

void SkelTransformConstraint_Apply(SkelTransformConstraint* constraint, const SkelSkeleton* skeleton)
{
    SkelBone* target = constraint->target;
    if (constraint->data->local)
    {
        SkelBone_EnsureApplied(target, skeleton);
        for (SkelBone* bone : constraint->bones)
            ApplyLocal(constraint, bone, target, skeleton);
        return;
    }
    const Frame frame{target->a, target->b, target->c, target->d, target->worldX, target->worldY};
    const float mirror = target->a * target->d - target->b * target->c < 0 ? -1.0f : 1.0f;
    for (SkelBone* bone : constraint->bones)
        ApplyWorld(constraint, bone, frame, mirror);
}
