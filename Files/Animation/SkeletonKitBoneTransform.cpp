// A bone's world transform from local values, by its transform mode, and
// local values read back from a world transform.
//
// The local matrix turns the x axis by rotation + shearX and the y axis by
// rotation + 90 + shearY, then scales them: a = cos(rx) sx, b = cos(ry) sy,
// c = sin(rx) sx, d = sin(ry) sy. The skeleton's own scale (its scale
// signs, with y flipped in y-down mode) is applied at the root, so every
// bone that takes its parent's matrix has it; a bone that does not (every
// mode but normal) has it applied again to its own matrix.
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

using Mat2 = SkelMat2;

Mat2 Multiply(const Mat2& p, const Mat2& l)
{
    return SkelMat2_Multiply(p, l);
}

// The parent's matrix without the skeleton's scale (rows divided by it).
Mat2 WithoutSkeletonScale(const SkelBone& parent, float sx, float sy)
{
    const float ix = std::fabs(sx) > kSkelEpsilon ? 1 / sx : 0;
    const float iy = std::fabs(sy) > kSkelEpsilon ? 1 / sy : 0;
    return Mat2{parent.a * ix, parent.b * ix, parent.c * iy, parent.d * iy};
}

// The parent's scale along its own axes, without its rotation, shear or
// reflection: R(t) diag(sx, sy) R(-t), t the angle of its x axis.
Mat2 ScaleWithoutRotation(const Mat2& p)
{
    float angle = 0, scaleX = 0, scaleY = 0;
    const float lengthX = std::sqrt(p.a * p.a + p.c * p.c);
    if (lengthX > kSkelEpsilon)
    {
        angle = std::atan2(p.c, p.a);
        scaleX = lengthX;
        scaleY = std::fabs(p.a * p.d - p.b * p.c) / lengthX;
    }
    else
    {
        angle = std::atan2(p.d, p.b) - 90 * kSkelDegRad;
        scaleY = std::sqrt(p.b * p.b + p.d * p.d);
    }
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    const Mat2 rotated{cosA * scaleX, -sinA * scaleY, sinA * scaleX, cosA * scaleY};
    return Multiply(rotated, Mat2{cosA, sinA, -sinA, cosA});
}

// The parent's rotation applied to the bone's own, without the parent's
// scale: the x axis along the parent's matrix times the bone's rotation,
// the y axis a quarter turn on from it (the other way for a reflected
// parent, when the reflection is kept). Then the bone's scale and shear.
Mat2 RotationWithoutScale(const Mat2& p, float rotation, float scaleX, float scaleY, float shearX, float shearY,
                          bool keepReflection)
{
    const float cosR = std::cos(rotation * kSkelDegRad), sinR = std::sin(rotation * kSkelDegRad);
    float zx = p.a * cosR + p.b * sinR, zy = p.c * cosR + p.d * sinR;
    const float length = std::sqrt(zx * zx + zy * zy);
    if (length > kSkelEpsilon)
        zx /= length, zy /= length;
    else
        zx = cosR, zy = sinR;
    const float turn = keepReflection && p.a * p.d - p.b * p.c < 0 ? -1.0f : 1.0f;
    const Mat2 z{zx, -zy * turn, zy, zx * turn};
    return Multiply(z, SkelKit_LocalMatrix(0, scaleX, scaleY, shearX, shearY));
}

void SetApplied(SkelBone* bone, float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                float shearY)
{
    bone->appliedX = x, bone->appliedY = y, bone->appliedRotation = rotation;
    bone->appliedScaleX = scaleX, bone->appliedScaleY = scaleY;
    bone->appliedShearX = shearX, bone->appliedShearY = shearY;
    bone->appliedValid = true;
}

} // namespace

float SkelKit_WrapDegrees(float degrees)
{
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return degrees;
}

// Whole turns off by the nearest number of turns, a half turn going down.
float SkelKit_HalfTurn(float degrees)
{
    const double turns = std::floor(static_cast<double>(degrees / 360) + 0.5);
    return degrees - static_cast<float>(turns * 360);
}

SkelMat2 SkelMat2_Multiply(const SkelMat2& p, const SkelMat2& l)
{
    return SkelMat2{p.a * l.a + p.b * l.c, p.a * l.b + p.b * l.d, p.c * l.a + p.d * l.c, p.c * l.b + p.d * l.d};
}

SkelMat2 SkelKit_LocalMatrix(float rotation, float scaleX, float scaleY, float shearX, float shearY)
{
    const float rx = (rotation + shearX) * kSkelDegRad;
    const float ry = (rotation + 90 + shearY) * kSkelDegRad;
    return SkelMat2{std::cos(rx) * scaleX, std::cos(ry) * scaleY, std::sin(rx) * scaleX, std::sin(ry) * scaleY};
}

void SkelKit_SkeletonScale(const SkelSkeleton* skeleton, float* sx, float* sy)
{
    *sx = skeleton->scaleX;
    *sy = SkelKit_IsYDown() ? -skeleton->scaleY : skeleton->scaleY;
}

void SkelBone_UpdateWorldTransformWith(SkelBone* bone, const SkelSkeleton* skeleton, float x, float y, float rotation,
                                       float scaleX, float scaleY, float shearX, float shearY)
{
    SetApplied(bone, x, y, rotation, scaleX, scaleY, shearX, shearY);
    float sx = 1, sy = 1;
    SkelKit_SkeletonScale(skeleton, &sx, &sy);
    const Mat2 skeletonScale{sx, 0, 0, sy};
    const SkelBone* parent = bone->parent;
    Mat2 m{};
    if (parent == nullptr)
    {
        m = Multiply(skeletonScale, SkelKit_LocalMatrix(rotation, scaleX, scaleY, shearX, shearY));
        bone->worldX = x * sx + skeleton->x;
        bone->worldY = y * sy + skeleton->y;
    }
    else
    {
        const Mat2 p{parent->a, parent->b, parent->c, parent->d};
        bone->worldX = p.a * x + p.b * y + parent->worldX;
        bone->worldY = p.c * x + p.d * y + parent->worldY;
        const Mat2 local = SkelKit_LocalMatrix(rotation, scaleX, scaleY, shearX, shearY);
        switch (bone->data->transformMode)
        {
        case SkelTransformMode::Normal:
            m = Multiply(p, local);
            break;
        case SkelTransformMode::OnlyTranslation:
            m = Multiply(skeletonScale, local);
            break;
        case SkelTransformMode::NoRotationOrReflection:
            m = Multiply(skeletonScale, Multiply(ScaleWithoutRotation(WithoutSkeletonScale(*parent, sx, sy)), local));
            break;
        case SkelTransformMode::NoScale:
        case SkelTransformMode::NoScaleOrReflection:
            m = Multiply(skeletonScale,
                         RotationWithoutScale(WithoutSkeletonScale(*parent, sx, sy), rotation, scaleX, scaleY, shearX,
                                              shearY, bone->data->transformMode == SkelTransformMode::NoScale));
            break;
        }
    }
    bone->a = m.a, bone->b = m.b, bone->c = m.c, bone->d = m.d;
}

void SkelBone_UpdateWorldTransform(SkelBone* bone, const SkelSkeleton* skeleton)
{
    SkelBone_UpdateWorldTransformWith(bone, skeleton, bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY,
                                      bone->shearX, bone->shearY);
}

// The local values that give the world matrix through the parent's
// (exactly for the normal mode): position through the parent's inverse,
// then the local matrix split into rotation, scales and a y shear.
void SkelBone_UpdateAppliedTransform(SkelBone* bone, const SkelSkeleton* skeleton)
{
    Mat2 p{};
    float originX = 0, originY = 0;
    if (bone->parent == nullptr)
    {
        float sx = 1, sy = 1;
        SkelKit_SkeletonScale(skeleton, &sx, &sy);
        p = Mat2{sx, 0, 0, sy};
        originX = skeleton->x, originY = skeleton->y;
    }
    else
    {
        const SkelBone* parent = bone->parent;
        p = Mat2{parent->a, parent->b, parent->c, parent->d};
        originX = parent->worldX, originY = parent->worldY;
    }
    const float det = p.a * p.d - p.b * p.c;
    if (std::fabs(det) < kSkelEpsilon * kSkelEpsilon || !std::isfinite(det))
        return; // nothing to read back through; the values stand
    const Mat2 inverse{p.d / det, -p.b / det, -p.c / det, p.a / det};
    const float dx = bone->worldX - originX, dy = bone->worldY - originY;
    const Mat2 l = Multiply(inverse, Mat2{bone->a, bone->b, bone->c, bone->d});
    float rotation = 0, scaleX = std::sqrt(l.a * l.a + l.c * l.c), scaleY = 0, shearY = 0;
    const float localDet = l.a * l.d - l.b * l.c;
    const float sign = localDet < 0 ? -1.0f : 1.0f;
    scaleY = sign * std::sqrt(l.b * l.b + l.d * l.d);
    if (scaleX > kSkelEpsilon)
    {
        rotation = std::atan2(l.c, l.a) / kSkelDegRad;
        shearY = SkelKit_WrapDegrees(std::atan2(l.d * sign, l.b * sign) / kSkelDegRad - 90 - rotation);
    }
    else
    {
        scaleX = 0;
        rotation = std::atan2(l.d * sign, l.b * sign) / kSkelDegRad - 90;
    }
    SetApplied(bone, inverse.a * dx + inverse.b * dy, inverse.c * dx + inverse.d * dy, rotation, scaleX, scaleY, 0,
               shearY);
}

void SkelBone_EnsureApplied(SkelBone* bone, const SkelSkeleton* skeleton)
{
    if (!bone->appliedValid)
        SkelBone_UpdateAppliedTransform(bone, skeleton);
}

void SkelBone_TurnWorld(SkelBone* bone, float degrees)
{
    SkelBone_TurnWorldRadians(bone, degrees * kSkelDegRad);
}

void SkelBone_TurnWorldRadians(SkelBone* bone, float radians)
{
    const float cosR = std::cos(radians), sinR = std::sin(radians);
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
    bone->a = cosR * a - sinR * c, bone->b = cosR * b - sinR * d;
    bone->c = sinR * a + cosR * c, bone->d = sinR * b + cosR * d;
}
