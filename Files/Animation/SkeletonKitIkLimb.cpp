// The geometry of a two-bone IK: where the child's tip can reach in its
// parent's frame, and the child's angle that puts the tip at a distance.
//
// In the parent's local frame before its rotation, the child's origin is
// v = K (x, y) and its tip v + K l (cos b, sin b), where K is the parent's
// scale and shear, (x, y) the child's position, l its length times its x
// scale and b the angle of its x axis. The parent's rotation then turns
// the tip toward the target, so a solution is an angle b whose tip lies at
// the target's distance: a crossing of |tip(b)|^2 - d^2 = 0, found among
// samples of the circle and bisected. Of the crossings, the one bent the
// constraint's way (the child turned from v that way) wins, the one
// nearest the child's present angle among equals. No crossing means the
// target is out of reach: the tip goes as far (or as near) as it can.
//
// When the parent's scale and shear keep angles (K is a rotation or a
// reflection times a scale s, as for every bone scaled alike on both axes
// and unsheared) the distance is the law of cosines,
// |tip(b)|^2 = |v|^2 + (s l)^2 + 2 s l |v| cos(b - phi) with phi the angle
// of K^T v, and the two crossings and the extremes are had in closed form;
// the samples are only for the other frames.
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
// Golden-section steps that refine the farthest or nearest reach.
constexpr int32_t kReachSteps = 40;
constexpr double kGolden = 0.6180339887498949;
// How far from a rotation or reflection times a scale a frame may be, as a
// share of that scale, and still take the closed form: the frame comes from
// float sines and cosines (cos 90 deg is -4.4e-8 in float), and a frame
// this near keeps the tip within a hundred-thousandth of the limb's length.
constexpr double kConformalTolerance = 1e-5;

double SquaredReach(const SkelIkLimb& limb, double beta)
{
    double x = 0, y = 0;
    SkelIkLimb_Tip(limb, beta, &x, &y);
    return x * x + y * y;
}

double SampleAngle(int32_t k)
{
    return -kPi + 2 * kPi * k / kSkelIkBendSamples;
}

// The bend of angle b: the side of v (or of the parent's x axis when the
// child sits on the parent's origin) the child turns to.
int32_t BendOf(const SkelIkLimb& limb, double beta)
{
    double refX = limb.v1x, refY = limb.v1y;
    if (std::hypot(refX, refY) < kSkelEpsilon)
        refX = limb.k[0], refY = limb.k[2];
    const double ex = limb.k[0] * std::cos(beta) + limb.k[1] * std::sin(beta);
    const double ey = limb.k[2] * std::cos(beta) + limb.k[3] * std::sin(beta);
    const double cross = (refX * ey - refY * ex) * (limb.length < 0 ? -1 : 1);
    return cross >= 0 ? 1 : -1;
}

double Bisect(const SkelIkLimb& limb, double low, double high, double distance)
{
    const double target = distance * distance;
    const bool lowInside = SquaredReach(limb, low) < target;
    for (int32_t i = 0; i < kSkelIkBisectionSteps; i++)
    {
        const double middle = (low + high) / 2;
        if ((SquaredReach(limb, middle) < target) == lowInside)
            low = middle;
        else
            high = middle;
    }
    return (low + high) / 2;
}

double AngularDistance(double a, double b)
{
    return std::fabs(std::remainder(a - b, 2 * kPi));
}

// The angle of the farthest (or nearest) tip: the best sample, refined by
// golden sections between its neighbours.
double Extreme(const SkelIkLimb& limb, bool farthest)
{
    int32_t best = 0;
    double bestValue = 0;
    for (int32_t k = 0; k < kSkelIkBendSamples; k++)
    {
        const double value = SquaredReach(limb, SampleAngle(k)) * (farthest ? 1 : -1);
        if (k == 0 || value > bestValue)
            best = k, bestValue = value;
    }
    const double step = 2 * kPi / kSkelIkBendSamples;
    double low = SampleAngle(best) - step, high = SampleAngle(best) + step;
    for (int32_t i = 0; i < kReachSteps; i++)
    {
        const double a = high - kGolden * (high - low), b = low + kGolden * (high - low);
        const double fa = SquaredReach(limb, a) * (farthest ? 1 : -1);
        const double fb = SquaredReach(limb, b) * (farthest ? 1 : -1);
        if (fa > fb)
            high = b;
        else
            low = a;
    }
    return (low + high) / 2;
}

// The closed form of a limb whose frame keeps angles: the scaled length
// s l, |v| and phi. False for other frames, or when the tip's distance
// does not depend on the angle (the child on the parent's origin, or of no
// length).
struct ConformalLimb
{
    double scaledLength, origin, phi;
};

bool Conformal(const SkelIkLimb& limb, ConformalLimb* out)
{
    const double a = limb.k[0], b = limb.k[1], c = limb.k[2], d = limb.k[3];
    const double s = std::sqrt(std::fabs(a * d - b * c));
    const double tolerance = kConformalTolerance * s;
    const bool rotation = std::fabs(a - d) <= tolerance && std::fabs(b + c) <= tolerance;
    const bool reflection = std::fabs(a + d) <= tolerance && std::fabs(b - c) <= tolerance;
    if (s < kSkelEpsilon || (!rotation && !reflection))
        return false;
    out->scaledLength = limb.length * s;
    out->origin = std::hypot(limb.v1x, limb.v1y);
    if (std::fabs(out->scaledLength) < kSkelEpsilon || out->origin < kSkelEpsilon)
        return false;
    // K^T v over s: the direction the child's axis must take to point away
    // from the parent's origin.
    out->phi = std::atan2(b * limb.v1x + d * limb.v1y, a * limb.v1x + c * limb.v1y);
    return true;
}

// The angle of the farthest (or nearest) tip in closed form: the child's
// axis along phi when its scaled length is positive, against it otherwise.
double ConformalExtreme(const ConformalLimb& limb, bool farthest)
{
    const bool along = (limb.scaledLength > 0) == farthest;
    return std::remainder(along ? limb.phi : limb.phi + kPi, 2 * kPi);
}

// Of the crossings, the one bent the constraint's way wins, the one
// nearest `current` among equals (as the sampled search chooses).
double Choose(const SkelIkLimb& limb, const double* roots, int32_t count, int32_t bendDirection, double current)
{
    double chosen = 0;
    bool found = false, foundBent = false;
    for (int32_t i = 0; i < count; i++)
    {
        const double root = roots[i];
        const bool bent = BendOf(limb, root) == bendDirection;
        const bool nearer = !found || AngularDistance(root, current) < AngularDistance(chosen, current);
        if ((bent && (!foundBent || nearer)) || (!bent && !foundBent && nearer))
            chosen = root;
        found = true;
        foundBent = foundBent || bent;
    }
    return chosen;
}

double SolveConformal(const SkelIkLimb& limb, const ConformalLimb& form, double distance, int32_t bendDirection,
                      double current)
{
    const double cosine = (distance * distance - form.origin * form.origin - form.scaledLength * form.scaledLength) /
                          (2 * form.scaledLength * form.origin);
    if (cosine < -1 || cosine > 1)
        return ConformalExtreme(form, SquaredReach(limb, current) < distance * distance);
    const double turn = std::acos(cosine);
    const double roots[2] = {std::remainder(form.phi - turn, 2 * kPi), std::remainder(form.phi + turn, 2 * kPi)};
    return Choose(limb, roots, 2, bendDirection, current);
}

} // namespace

SkelIkLimb SkelIkLimb_Make(const SkelMat2& parentScale, float childX, float childY, float length)
{
    SkelIkLimb limb{};
    limb.k[0] = parentScale.a, limb.k[1] = parentScale.b, limb.k[2] = parentScale.c, limb.k[3] = parentScale.d;
    limb.v1x = limb.k[0] * childX + limb.k[1] * childY;
    limb.v1y = limb.k[2] * childX + limb.k[3] * childY;
    limb.length = length;
    return limb;
}

void SkelIkLimb_Tip(const SkelIkLimb& limb, double beta, double* x, double* y)
{
    const double lx = limb.length * std::cos(beta), ly = limb.length * std::sin(beta);
    *x = limb.v1x + limb.k[0] * lx + limb.k[1] * ly;
    *y = limb.v1y + limb.k[2] * lx + limb.k[3] * ly;
}

double SkelIkLimb_Reach(const SkelIkLimb& limb, bool farthest)
{
    ConformalLimb form{};
    if (Conformal(limb, &form))
        return std::fabs(farthest ? form.origin + std::fabs(form.scaledLength)
                                  : form.origin - std::fabs(form.scaledLength));
    return std::sqrt(SquaredReach(limb, Extreme(limb, farthest)));
}

double SkelIkLimb_Solve(const SkelIkLimb& limb, double distance, int32_t bendDirection, double current)
{
    ConformalLimb form{};
    if (Conformal(limb, &form))
        return SolveConformal(limb, form, distance, bendDirection, current);
    const double target = distance * distance;
    double roots[kSkelIkBendSamples];
    int32_t count = 0;
    for (int32_t k = 0; k < kSkelIkBendSamples; k++)
    {
        const double low = SampleAngle(k), high = SampleAngle(k + 1);
        const bool lowInside = SquaredReach(limb, low) < target;
        if (lowInside != (SquaredReach(limb, high) < target))
            roots[count++] = Bisect(limb, low, high, distance);
    }
    if (count > 0)
        return Choose(limb, roots, count, bendDirection, current);
    return Extreme(limb, SquaredReach(limb, current) < target);
}
