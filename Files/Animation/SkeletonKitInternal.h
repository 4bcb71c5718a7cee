// What the skeleton kit's files share and the engine does not see.
#pragma once

#include <cstdint>
#include <new>

#include "Files/Animation/SkeletonKit.h"

SkelPageTextureFn SkelKit_PageTextureHook();
SkelPageDisposeFn SkelKit_PageDisposeHook();

// Runs `body` (which returns a pointer); an allocation failure inside it
// is reported as "out of memory" and gives null.
template <class F> auto SkelKit_Guard(F&& body) -> decltype(body())
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        SkelKit_ReportError("out of memory");
        return nullptr;
    }
}

// The turns an atlas region can be stored in on its page, counter-clockwise.
constexpr int32_t kSkelQuarterTurn = 90;
constexpr int32_t kSkelHalfTurn = 180;
constexpr int32_t kSkelThreeQuarterTurn = 270;

// A two-colour key's values: light r, g, b, a, then dark r, g, b.
constexpr int32_t kSkelTwoColorValues = 7;

constexpr float kSkelPi = 3.14159265358979323846f;
// Degrees to radians.
constexpr float kSkelDegRad = kSkelPi / 180.0f;

// A difference of angles turned into -180..180 degrees.
float SkelKit_WrapDegrees(float degrees);
// Degrees brought into a half turn either way, -180 (inclusive) to 180
// (exclusive), as timelines and mixes turn bones.
float SkelKit_HalfTurn(float degrees);
// -1, 0 or 1.
inline float SkelKit_Sign(float value)
{
    return value > 0 ? 1.0f : (value < 0 ? -1.0f : 0.0f);
}

// ---- Bone transforms (SkeletonKitBoneTransform.cpp) ----

// A 2 x 2 matrix: x' = a x + b y, y' = c x + d y.
struct SkelMat2
{
    float a, b, c, d;
};
SkelMat2 SkelMat2_Multiply(const SkelMat2& p, const SkelMat2& l);
SkelMat2 SkelKit_LocalMatrix(float rotation, float scaleX, float scaleY, float shearX, float shearY);
// The skeleton's scale as the root applies it (y flipped in y-down mode).
void SkelKit_SkeletonScale(const SkelSkeleton* skeleton, float* sx, float* sy);
// The world transform from these local values (which become the applied
// values), through the parent's world transform by the bone's mode.
void SkelBone_UpdateWorldTransformWith(SkelBone* bone, const SkelSkeleton* skeleton, float x, float y, float rotation,
                                       float scaleX, float scaleY, float shearX, float shearY);
void SkelBone_UpdateWorldTransform(SkelBone* bone, const SkelSkeleton* skeleton); // from the pose
// Applied values read back from the world transform; SkelBone_EnsureApplied
// does it when they are out of date.
void SkelBone_UpdateAppliedTransform(SkelBone* bone, const SkelSkeleton* skeleton);
void SkelBone_EnsureApplied(SkelBone* bone, const SkelSkeleton* skeleton);
// Turns the world matrix's axes by `degrees`, or `radians` (the applied
// values go out of date).
void SkelBone_TurnWorld(SkelBone* bone, float degrees);
void SkelBone_TurnWorldRadians(SkelBone* bone, float radians);

// ---- Slots (SkeletonKitPose.cpp, SkeletonKitVertices.cpp) ----

// The attachment whose deform keys move this one: itself, or the one it
// names as its `deformAttachment`; null for one without vertices.
const SkelVertexAttachment* SkelAttachment_DeformKeyed(const SkelAttachment* attachment);
// The attachment the slot shows in the setup pose; null for none.
SkelAttachment* SkelSlot_SetupAttachment(const SkelSkeleton* skeleton, const SkelSlot& slot);

// ---- Constraints (SkeletonKitUpdateCache.cpp and one file per kind) ----

// The skeleton's constraints from its data and its update cache; throw
// std::bad_alloc.
void SkelSkeleton_MakeConstraints(SkelSkeleton* skeleton);
void SkelSkeleton_SetConstraintsToSetupPose(SkelSkeleton* skeleton);
void SkelIkConstraint_Apply(SkelIkConstraint* constraint, const SkelSkeleton* skeleton);
// The local rotation that turns the bone's x axis toward the world point.
float SkelIk_AimRotation(SkelBone* bone, const SkelSkeleton* skeleton, float targetX, float targetY);
// A two-bone limb in the parent's frame before its rotation
// (SkeletonKitIkLimb.cpp): `k` the parent's scale and shear (a, b, c, d),
// the child's origin (v1x, v1y), its length times its x scale. Angles are
// the child's x axis in that frame, in radians.
struct SkelIkLimb
{
    double k[4];
    double v1x, v1y;
    double length;
};
SkelIkLimb SkelIkLimb_Make(const SkelMat2& parentScale, float childX, float childY, float length);
void SkelIkLimb_Tip(const SkelIkLimb& limb, double beta, double* x, double* y);
// The farthest (or nearest) the tip gets from the parent's origin.
double SkelIkLimb_Reach(const SkelIkLimb& limb, bool farthest);
// The child's angle that puts the tip `distance` from the parent's origin,
// bent the given way; out of reach, the angle that gets nearest to it.
double SkelIkLimb_Solve(const SkelIkLimb& limb, double distance, int32_t bendDirection, double current);
void SkelTransformConstraint_Apply(SkelTransformConstraint* constraint, const SkelSkeleton* skeleton);
void SkelPathConstraint_Apply(SkelPathConstraint* constraint);

// A cubic bezier walked in equal steps of its parameter by forward
// differences (SkeletonKitPathGeometry.cpp): from the curve `p` (start,
// two handles, end: x, y pairs) and the step h, the first step's change
// (dx, dy), that change's change per step (ddx, ddy) and its own (dddx,
// dddy, constant). Each _Next moves on one step.
struct SkelBezierSteps
{
    float dx, dy, ddx, ddy, dddx, dddy;
};
SkelBezierSteps SkelBezierSteps_Start(const float* p, float h);
inline void SkelBezierSteps_Next(SkelBezierSteps* s)
{
    s->dx += s->ddx, s->dy += s->ddy;
    s->ddx += s->dddx, s->ddy += s->dddy;
}

// The places of a path constraint along the path attachment of its target
// slot (SkeletonKitPathGeometry.cpp): for each of `count` gaps in its
// `spaces` (the first from its position on), x, y and, with `tangents`
// or after a gap of zero, the path's direction there (radians),
// kSkelPathRealsPerPlace reals per place in its `points`. False when the
// path's vertices cannot be computed or its lengths do not fit. Throws
// std::bad_alloc.
constexpr size_t kSkelPathRealsPerPlace = 3;
bool SkelPath_Places(SkelPathConstraint* constraint, const SkelPathAttachment* path, size_t count, bool tangents);

// ---- Applying timelines (SkeletonKitTimelines.cpp: bones; ...Slots.cpp:
// colours, attachments, deform and draw order; ...More.cpp: constraints) ----

// How a timeline's value meets the value its property holds:
// - Setup: the setup value moved toward the timeline's by alpha (what the
//   property held does not count); before the first key, the setup value.
// - First: the property's value moved toward the timeline's by alpha;
//   before the first key, toward the setup value by alpha (what cannot
//   blend, attachments, draw order, IK bend, compress and stretch, takes
//   the setup's).
// - Replace: as First, but before the first key nothing changes.
enum class SkelMixBlend : int32_t
{
    Setup,
    First,
    Replace,
};
// In: the animation plays, or mixes in. Out: it mixes out; with the Setup
// blend its draw-order keys then give way to the setup order, and IK bend,
// compress and stretch to the setup's; scale keys keep the sign of the
// scale they blend from. The attachment keys of an entry mixing out are
// held back by the animation state (SkeletonKitStateMix.cpp) instead.
enum class SkelMixDirection : int32_t
{
    In,
    Out,
};
struct SkelMix
{
    float alpha;
    SkelMixBlend blend;
    SkelMixDirection direction;
};

// A value of a property (setup value `setup`) after a timeline's `target`:
// before the first key `target` is null.
inline float SkelMix_Value(float value, float setup, const float* target, const SkelMix& m)
{
    if (target == nullptr)
        return m.blend == SkelMixBlend::Setup   ? setup
               : m.blend == SkelMixBlend::First ? value + (setup - value) * m.alpha
                                                : value;
    if (m.alpha == 1)
        return *target;
    return m.blend == SkelMixBlend::Setup ? setup + (*target - setup) * m.alpha : value + (*target - value) * m.alpha;
}

// Whether the timeline indexes bones, slots or constraints the skeleton
// has (timelines index the data they were read with); how many of its kind
// the skeleton has.
bool SkelTimeline_Fits(const SkelTimeline* t, const SkelSkeleton* skeleton);
size_t SkelTimeline_TargetCount(SkelTimelineType type, const SkelSkeleton* skeleton);
// Applies one timeline that fits (events: nothing) at `time`.
void SkelTimeline_Apply(const SkelTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& mix);
void SkelTimeline_ApplySlot(const SkelTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& mix);
void SkelTimeline_ApplyConstraint(const SkelTimeline* t, SkelSkeleton* skeleton, float time, const SkelMix& mix);
// The slot's attachment after an attachment timeline at `time` under the
// blend: `*set` false when the timeline leaves it (Replace before its
// first key); null for no attachment.
SkelAttachment* SkelTimeline_AttachmentAt(const SkelAttachmentTimeline* t, const SkelSkeleton* skeleton, float time,
                                          SkelMixBlend blend, bool* set);
// The rotation a rotate timeline gives the bone at `time`, from its setup
// rotation; `*between` true between two keys (where the bone turns the
// short way; a last key's value, past it, counts as it stands).
float SkelTimeline_RotationAt(const SkelCurveTimeline* t, float time, bool* between);

// Key search: whether `time` comes before the first key; the number of
// keys at or before `time`; the timeline's values at `time` (width reals
// into out), from the first key on: the last key's after it, the curve
// between two keys (angles the short way), true when between two keys.
bool SkelTimeline_BeforeFirst(const SkelTimeline* timeline, float time);
size_t SkelTimeline_KeysUpTo(const SkelTimeline* timeline, float time);
bool SkelTimeline_ValuesAt(const SkelCurveTimeline* t, float time, bool angles, float* out);

// ---- The animation state's mixing (SkeletonKitStatePlan.cpp,
// SkeletonKitStateMix.cpp) ----

// How a timeline of an entry applies while entries mix, planned for every
// entry on the tracks since the tracks last changed.
enum SkelTimelineMode : uint8_t
{
    kSkelModeSubsequent, // an entry applied before it keys the property: blend from what that left
    kSkelModeFirst,      // the first to key it: from the setup pose
    kSkelModeHold,       // the first to key it, fading out under entries that all key it too: not faded
    kSkelModeHoldMix,    // as Hold, faded as the entry in `timelineHoldMix` (which does not key it) fades in
};

// Works out, for every entry on the tracks, how each of its timelines
// applies while entries mix (after any change of the tracks). Throws
// std::bad_alloc.
void SkelState_PlanMixes(SkelAnimationState* state);
// The entry of a chain that fades from the oldest entry (the track's
// entry must fade from something).
SkelTrackEntry* SkelState_LowestFade(SkelTrackEntry* entry);
// Applies the track's entry (after the entries fading out under it, oldest
// first) to the skeleton; the slots' attachment marks of this apply are
// kept in the state. Throws std::bad_alloc.
void SkelState_ApplyTrack(SkelAnimationState* state, size_t track, SkelSkeleton* skeleton);
// Before the tracks: clears the marks. After them: slots whose attachment
// only an outgoing animation keyed show their setup attachment.
void SkelState_BeginAttachments(SkelAnimationState* state, const SkelSkeleton* skeleton);
void SkelState_EndAttachments(SkelAnimationState* state, SkelSkeleton* skeleton);

// A new object appended to an owning list; nothing is lost when either
// allocation fails.
template <class T> T* SkelKit_Append(SkelVec<SkelOwned<T>>& list)
{
    SkelOwned<T> owned(SkelNew<T>());
    list.push_back(std::move(owned));
    return list.back().get();
}
