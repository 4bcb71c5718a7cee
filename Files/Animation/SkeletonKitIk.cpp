// IK constraints: one bone turned to aim at the target, or two bones bent
// so that the second one's tip reaches it.
//
// A bone's world matrix is W L: L its local matrix, W the space it turns
// in (its parent's matrix in the normal mode, the skeleton's scale when it
// takes only its parent's position, and so on), so W = M L^-1 read from
// its present world matrix M. Aiming solves in that space, where the
// bone's x axis lies at its rotation plus its x shear; directions keep
// their lines through any linear map, so the aim is exact there. A bone
// that takes its parent's rotation but not its scale turns in a space that
// depends on its own rotation, and is solved through its parent's matrix
// directly. Mixes blend the local rotations the short way.
//
// A two-bone solve places the child where its position puts it in the
// parent's frame, except under a parent whose applied x and y scales
// differ in size by more than kUniformScaleTolerance: there the child
// counts as lying on the parent's x axis (its y taken as 0) for the whole
// solve, the parent's turn and the child's aim alike, and the child is
// posed there too: its applied y is 0 until the next world update.
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// How far apart the sizes of a parent's two scales may be and still count
// as equal in a two-bone solve.
constexpr float kUniformScaleTolerance = 1e-4f;

bool Invert(const SkelMat2& m, SkelMat2* out)
{
    const float det = m.a * m.d - m.b * m.c;
    if (!(std::fabs(det) > kSkelEpsilon * kSkelEpsilon) || !std::isfinite(det))
        return false;
    *out = SkelMat2{m.d / det, -m.b / det, -m.c / det, m.a / det};
    return true;
}

// The space the bone's local matrix turns in: its world matrix times the
// inverse of its local one (from the applied values).
bool SpaceOf(const SkelBone* bone, SkelMat2* space)
{
    SkelMat2 inverse{};
    if (!Invert(SkelKit_LocalMatrix(bone->appliedRotation, bone->appliedScaleX, bone->appliedScaleY,
                                    bone->appliedShearX, bone->appliedShearY),
                &inverse))
        return false;
    *space = SkelMat2_Multiply(SkelMat2{bone->a, bone->b, bone->c, bone->d}, inverse);
    return true;
}

void Refresh(SkelBone* bone, const SkelSkeleton* skeleton, float rotation, float scaleX, float scaleY)
{
    SkelBone_UpdateWorldTransformWith(bone, skeleton, bone->appliedX, bone->appliedY, rotation, scaleX, scaleY,
                                      bone->appliedShearX, bone->appliedShearY);
}

void Refresh(SkelBone* bone, const SkelSkeleton* skeleton)
{
    SkelBone_EnsureApplied(bone, skeleton);
    Refresh(bone, skeleton, bone->appliedRotation, bone->appliedScaleX, bone->appliedScaleY);
}

bool TakesRotationNotScale(const SkelBone* bone)
{
    const SkelTransformMode mode = bone->data->transformMode;
    return bone->parent != nullptr &&
           (mode == SkelTransformMode::NoScale || mode == SkelTransformMode::NoScaleOrReflection);
}

// The x axis of a bone that takes its parent's rotation without its scale
// is the parent's matrix (without the skeleton's scale) applied to the
// rotation's direction, its y axis a quarter turn on, mirrored for a kept
// reflection; the bone's x shear turns its axis from there.
float AimWithoutScale(const SkelBone* bone, const SkelSkeleton* skeleton, float dx, float dy)
{
    float sx = 1, sy = 1;
    SkelKit_SkeletonScale(skeleton, &sx, &sy);
    if (std::fabs(sx) < kSkelEpsilon || std::fabs(sy) < kSkelEpsilon)
        return bone->appliedRotation;
    const SkelBone* p = bone->parent;
    const SkelMat2 parent{p->a / sx, p->b / sx, p->c / sy, p->d / sy};
    const bool mirrored =
        bone->data->transformMode == SkelTransformMode::NoScale && parent.a * parent.d - parent.b * parent.c < 0;
    const float flip = bone->appliedScaleX < 0 ? 180.0f : 0.0f;
    const float axis =
        std::atan2(dy / sy, dx / sx) / kSkelDegRad - (mirrored ? -bone->appliedShearX : bone->appliedShearX) - flip;
    SkelMat2 inverse{};
    if (!Invert(parent, &inverse))
        return bone->appliedRotation;
    const float ux = std::cos(axis * kSkelDegRad), uy = std::sin(axis * kSkelDegRad);
    return std::atan2(inverse.c * ux + inverse.d * uy, inverse.a * ux + inverse.b * uy) / kSkelDegRad;
}

// The bone's world length along its x axis with these local values.
float WorldLength(const SkelBone* bone, const SkelSkeleton* skeleton, float rotation)
{
    SkelBone probe = *bone;
    Refresh(&probe, skeleton, rotation, bone->appliedScaleX, bone->appliedScaleY);
    const float length = bone->data->length;
    return std::sqrt(probe.a * length * probe.a * length + probe.c * length * probe.c * length);
}

float Mixed(float from, float to, float mix)
{
    return from + SkelKit_WrapDegrees(to - from) * mix;
}

void ApplyOne(const SkelIkConstraint* c, SkelBone* bone, const SkelSkeleton* skeleton, float tx, float ty)
{
    Refresh(bone, skeleton);
    const float distance = std::hypot(tx - bone->worldX, ty - bone->worldY);
    if (c->mix == 0 || distance < kSkelEpsilon)
        return;
    const float aimed = SkelIk_AimRotation(bone, skeleton, tx, ty);
    float scaleX = bone->appliedScaleX, scaleY = bone->appliedScaleY;
    if ((c->compress || c->stretch) && bone->data->length > kSkelEpsilon)
    {
        const float reach = WorldLength(bone, skeleton, aimed);
        if (reach > kSkelEpsilon && ((c->compress && distance < reach) || (c->stretch && distance > reach)))
        {
            const float factor = (distance / reach - 1) * c->mix + 1;
            scaleX *= factor;
            if (c->data->uniform)
                scaleY *= factor;
        }
    }
    Refresh(bone, skeleton, Mixed(bone->appliedRotation, aimed, c->mix), scaleX, scaleY);
}

// Softness eases the reach: from `softness` short of the longest reach
// the tip falls behind the target along a quadratic, and straightens
// fully `softness` beyond it.
double Soften(double distance, double reach, double softness)
{
    const double start = reach - softness;
    if (softness <= 0 || distance <= start)
        return distance;
    const double u = std::fmin(1.0, (distance - start) / (2 * softness));
    return start + softness * (1 - (1 - u) * (1 - u));
}

void ApplyTwo(const SkelIkConstraint* c, SkelBone* parent, SkelBone* child, const SkelSkeleton* skeleton, float tx,
              float ty)
{
    Refresh(parent, skeleton);
    Refresh(child, skeleton);
    SkelMat2 space{}, inverse{};
    if (c->mix == 0 || !SpaceOf(parent, &space) || !Invert(space, &inverse))
        return;
    const float ox = tx - parent->worldX, oy = ty - parent->worldY;
    const double targetX = inverse.a * ox + inverse.b * oy, targetY = inverse.c * ox + inverse.d * oy;
    double distance = std::hypot(targetX, targetY);
    if (distance < kSkelEpsilon)
        return;
    float scaleX = parent->appliedScaleX, scaleY = parent->appliedScaleY;
    const float childLength = child->data->length * child->appliedScaleX;
    const float childY =
        std::fabs(std::fabs(scaleX) - std::fabs(scaleY)) <= kUniformScaleTolerance ? child->appliedY : 0.0f;
    auto limbOf = [&]()
    {
        return SkelIkLimb_Make(SkelKit_LocalMatrix(0, scaleX, scaleY, parent->appliedShearX, parent->appliedShearY),
                               child->appliedX, childY, childLength);
    };
    SkelIkLimb limb = limbOf();
    const double reach = SkelIkLimb_Reach(limb, true);
    if (c->stretch && distance > reach && reach > kSkelEpsilon)
    {
        const float factor = static_cast<float>((distance / reach - 1) * c->mix + 1);
        scaleX *= factor;
        if (c->data->uniform)
            scaleY *= factor;
        limb = limbOf();
    }
    else
        distance = Soften(distance, reach, c->softness);
    const double current = (child->appliedRotation + child->appliedShearX) * kSkelDegRad;
    const double beta = SkelIkLimb_Solve(limb, distance, c->bendDirection, current);
    double tipX = 0, tipY = 0;
    SkelIkLimb_Tip(limb, beta, &tipX, &tipY);
    const float solved = static_cast<float>((std::atan2(targetY, targetX) - std::atan2(tipY, tipX)) / kSkelDegRad);
    // The child turns to where the solved tip lies.
    const double along = std::hypot(tipX, tipY) / std::hypot(targetX, targetY);
    const float reachX = parent->worldX + static_cast<float>(space.a * targetX * along + space.b * targetY * along);
    const float reachY = parent->worldY + static_cast<float>(space.c * targetX * along + space.d * targetY * along);
    const float parentRotation = parent->appliedRotation, childRotation = child->appliedRotation;
    Refresh(parent, skeleton, solved, scaleX, scaleY);
    child->appliedY = childY; // the child stays where the solve took it to be
    Refresh(child, skeleton);
    const float aimed = SkelIk_AimRotation(child, skeleton, reachX, reachY);
    Refresh(parent, skeleton, Mixed(parentRotation, solved, c->mix), scaleX, scaleY);
    Refresh(child, skeleton, Mixed(childRotation, aimed, c->mix), child->appliedScaleX, child->appliedScaleY);
}

} // namespace

float SkelIk_AimRotation(SkelBone* bone, const SkelSkeleton* skeleton, float targetX, float targetY)
{
    const float dx = targetX - bone->worldX, dy = targetY - bone->worldY;
    if (TakesRotationNotScale(bone))
        return AimWithoutScale(bone, skeleton, dx, dy);
    SkelMat2 space{}, inverse{};
    if (!SpaceOf(bone, &space) || !Invert(space, &inverse))
        return bone->appliedRotation;
    const float lx = inverse.a * dx + inverse.b * dy, ly = inverse.c * dx + inverse.d * dy;
    const float flip = bone->appliedScaleX < 0 ? 180.0f : 0.0f;
    return std::atan2(ly, lx) / kSkelDegRad - bone->appliedShearX - flip;
}

void SkelIkConstraint_Apply(SkelIkConstraint* constraint, const SkelSkeleton* skeleton)
{
    const SkelBone* target = constraint->target;
    if (constraint->bones.size() == 1)
        ApplyOne(constraint, constraint->bones[0], skeleton, target->worldX, target->worldY);
    else if (constraint->bones.size() == kSkelIkMaxBones)
        ApplyTwo(constraint, constraint->bones[0], constraint->bones[1], skeleton, target->worldX, target->worldY);
}
